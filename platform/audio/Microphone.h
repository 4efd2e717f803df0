#pragma once
// Microphone capture into a looping buffer, as the pitch loop expects it.
#include <string>
#include <vector>

namespace puffkin {

class IMicrophone {
public:
    virtual ~IMicrophone() = default;
    // Starts recording on the default (or configured) device into a looping buffer of
    // lengthSeconds * sampleRate mono samples, filled circularly from index 0.
    // Returns false when no device could be opened (the game goes on without a voice).
    virtual bool Start(int lengthSeconds, int sampleRate) = 0;
    virtual void End() = 0;
    virtual bool IsRecording() const = 0;
    // Index at which the next sample will be written.
    virtual int GetPosition() const = 0;
    // Length of the looping buffer in samples (0 when not started).
    virtual int SampleCount() const = 0;
    // Copies the whole looping buffer into target (resized to SampleCount()).
    virtual void GetData(std::vector<float>& target) const = 0;
    // Whether any capture device can be opened at all (used as the recording permission).
    virtual bool IsAvailable() const = 0;
    virtual std::string DeviceName() const = 0;
    // The line the title shows while nothing records: what is wrong and how to fix it, in the
    // terms of this platform (a command-line option on the desktop, a site setting in a browser).
    virtual std::string UnavailableNotice() const = 0;
    // True from the moment the recording device goes away (unplugged, its sound server stopped,
    // or it stopped delivering samples) until Start records again; IsRecording is false meanwhile.
    // Start then opens the same device if it is back, else another one.
    virtual bool IsLost() const { return false; }
    // How often that has happened since the program started (a capture health figure).
    virtual int LossCount() const { return 0; }
};

// The desktop's line: the device is chosen with --mic NAME.
std::string DesktopMicrophoneNotice(const std::string& deviceName);

}  // namespace puffkin
