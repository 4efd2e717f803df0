// Input layout: [rate selector u16][flags u8][start u16][end u16] then samples as int16 (or raw
// floats when flag bit 2 is set, NaN and infinity included). Any crash, out-of-bounds read,
// undefined behaviour or error other than std::invalid_argument is a finding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "pitch/RAPTPitchDetector.h"
#include "platform/system/Log.h"

using puffkin::RAPTPitchDetector;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 7) return 0;
    static bool quiet = (puffkin::Debug::SetSilent(true), true);
    (void)quiet;
    std::uint16_t sel, s16, e16;
    std::memcpy(&sel, data, 2);
    const std::uint8_t flags = data[2];
    std::memcpy(&s16, data + 3, 2);
    std::memcpy(&e16, data + 5, 2);
    data += 7;
    size -= 7;
    const float rate = 2000.0f + static_cast<float>(sel % 47001);  // 2000 .. 49000 Hz
    std::vector<float> wav;
    if (flags & 4) {
        wav.resize(size / 4);
        if (!wav.empty()) std::memcpy(wav.data(), data, wav.size() * 4);
    } else {
        wav.resize(size / 2);
        for (std::size_t i = 0; i < wav.size(); ++i) {
            std::int16_t v;
            std::memcpy(&v, data + 2 * i, 2);
            wav[i] = static_cast<float>(v) / 32768.0f;
        }
    }
    // Short inputs are stretched by repetition so that the analysis itself is reached often.
    if ((flags & 8) && !wav.empty())
        while (wav.size() < 4000)
            wav.insert(wav.end(), wav.begin(), wav.begin() + std::min<std::size_t>(wav.size(), 4000));
    RAPTPitchDetector t(rate, 50.0f, 800.0f);
    float db = 0;
    try {
        t.getPitch(wav, db, rate);
    } catch (const std::invalid_argument&) {}
    const int L = static_cast<int>(wav.size());
    int start = L ? s16 % (L + 1) : 0;
    int end = L ? e16 % (L + 1) : 0;
    for (int round = 0; round < 3; ++round) {
        try {
            t.getPitch(wav, start, end, db, rate, true, (flags & 1) && round == 2);
        } catch (const std::invalid_argument&) {}
        start = end;
        end = L ? (end + 1 + s16 % 5000) % L : 0;
    }
    return 0;
}
