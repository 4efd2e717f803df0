#pragma once
// The notes the tracker reads reliably at 16000 Hz. Above the top its period search locks onto
// twice the period (784 Hz and up reads an octave low); below about 55 Hz too few periods fit a
// frame. Calibration, saved ranges and transposition keep sung notes inside this band.
#include <cstdint>

namespace puffkin {

struct HearingBand {
    static constexpr std::int32_t kLowestMidi = 33;   // A1, 55 Hz
    static constexpr std::int32_t kHighestMidi = 78;  // F#5, 740 Hz

    static constexpr bool Contains(std::int32_t midi) { return midi >= kLowestMidi && midi <= kHighestMidi; }
};

}  // namespace puffkin
