// Audio input: any bytes as a sound file, read as the tools and the headless microphone read
// a recording and as the clip library reads a sound. A crash, sanitizer report, an output
// that does not match the claimed length, or a sample that is not finite is a finding.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzFile.h"
#include "platform/audio/AudioFile.h"
#include "platform/audio/ClipLibrary.h"
#include "platform/audio/HeadlessMicrophone.h"
#include "platform/system/Log.h"

using namespace puffkin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (Debug::SetSilent(true), true);
    (void)quiet;
    static const std::string path = fuzz::ScratchPath(".snd");
    fuzz::WriteScratch(path, data, size);
    // The last byte picks the reader, so each run pays for one decode only.
    const int reader = size ? data[size - 1] % 3 : 0;
    std::string error;
    if (reader == 0) {
        std::vector<float> mono;
        // A short limit keeps each run quick; the limit's own check is exercised all the same.
        if (ReadMonoAudio(path, 16000, mono, error, 30.0)) {
            for (float s : mono)
                if (!std::isfinite(s)) __builtin_trap();
            if (mono.size() > std::size_t(30.0 * 16000 + 64)) __builtin_trap();
        } else if (error.empty() || !mono.empty()) {
            __builtin_trap();  // a failure must say why and hand back nothing
        }
    } else if (reader == 1) {
        if (auto clip = ClipLibrary::ReadFile(path, &error)) {
            if (clip->channels < 1 || clip->channels > 2 || clip->samples.size() % std::size_t(clip->channels))
                __builtin_trap();
        }
    } else {
        HeadlessMicrophone mic;
        if (mic.SetWavFile(path, &error) && mic.Start(1, 16000)) {
            mic.AdvanceTo(HeadlessMicrophone::kFlicksPerSecond / 4);
            std::vector<float> buffer;
            mic.GetData(buffer);
            for (float s : buffer)
                if (!std::isfinite(s)) __builtin_trap();
        }
    }
    return 0;
}
