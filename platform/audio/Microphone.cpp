/*
 * Builds the notice shown when the desktop microphone cannot be used: an empty name or "default"
 * gets the general line, any other name is quoted.
 */
#include "platform/audio/Microphone.h"

#include "platform/system/Translation.h"

namespace puffkin {

std::string DesktopMicrophoneNotice(const std::string& deviceName) {
    if (deviceName.empty() || deviceName == "default")
        return Tr("No microphone found \u2014 plug one in, or start with --mic NAME (see --list-mics).");
    return TrFill("Microphone \"{0}\" cannot be opened \u2014 plug it in, or start with --mic NAME (see --list-mics).",
                  {deviceName});
}

}  // namespace puffkin
