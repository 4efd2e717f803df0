/*
 * Counts the microphone as permitted exactly while the microphone is available, and refuses every
 * other permission name. A refused request logs a warning and never runs the callback.
 */
#include "platform/RecordingPermission.h"

#include "platform/Log.h"

namespace puffkin {

bool RecordingPermission::HasUserAuthorizedPermission(const std::string& permission) const {
    return permission == kMicrophone && _mic.IsAvailable();
}

void RecordingPermission::RequestUserPermission(const std::string& permission, std::function<void()> granted) {
    if (HasUserAuthorizedPermission(permission)) {
        if (granted) granted();
        return;
    }
    Debug::LogWarning("Permission " + permission + " not granted: no microphone can be opened");
}

}  // namespace puffkin
