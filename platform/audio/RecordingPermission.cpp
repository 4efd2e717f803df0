#include "platform/audio/RecordingPermission.h"

#include "platform/system/Log.h"

namespace puffkin {

bool RecordingPermission::HasUserAuthorizedPermission(const std::string& permission) const {
    return permission == kMicrophone && _mic.IsAvailable();
}

void RecordingPermission::RequestUserPermission(const std::string& permission, std::function<void()> granted) {
    if (HasUserAuthorizedPermission(permission)) {
        if (granted) granted();
        return;
    }
    // The permission's name is the phone's; here the capture backend says what is wrong in this
    // platform's terms.
    if (permission == kMicrophone) Debug::LogWarning("Recording is not possible: " + _mic.UnavailableNotice());
    else Debug::LogWarning("Unknown permission " + permission + " not granted");
}

}  // namespace puffkin
