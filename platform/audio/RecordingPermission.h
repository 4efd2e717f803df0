#pragma once
// The recording permission. On the desktop it is granted exactly when a capture device can be opened.
#include <functional>
#include <string>

#include "platform/audio/Microphone.h"

namespace puffkin {

class RecordingPermission {
public:
    static constexpr const char* kMicrophone = "android.permission.RECORD_AUDIO";

    explicit RecordingPermission(IMicrophone& mic) : _mic(mic) {}
    bool HasUserAuthorizedPermission(const std::string& permission) const;
    // Calls granted at once when the permission is available; otherwise logs one line (the capture
    // backend's own notice) and the callback is never called.
    void RequestUserPermission(const std::string& permission, std::function<void()> granted);

private:
    IMicrophone& _mic;
};

}  // namespace puffkin
