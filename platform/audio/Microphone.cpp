#include "platform/audio/Microphone.h"

namespace puffkin {

std::string DesktopMicrophoneNotice(const std::string& deviceName) {
    if (deviceName.empty() || deviceName == "default")
        return "No microphone found \u2014 plug one in, or start with --mic NAME (see --list-mics).";
    return "Microphone \"" + deviceName +
           "\" cannot be opened \u2014 plug it in, or start with --mic NAME (see --list-mics).";
}

}  // namespace puffkin
