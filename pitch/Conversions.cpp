/*
 * Converts between frequencies in hertz, MIDI note numbers and note names, and condenses or cleans
 * up lists of notes. The scale is anchored at 440 Hz = MIDI 69 with twelve steps per octave.
 * UndefinedMidi marks an entry without a pitch, so the list functions can meet that extreme value
 * next to ordinary notes. RemoveGlitches edits its argument in place, while the others return new
 * values.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "pitch/RAPTPitchDetectorExtensions.h"

namespace puffkin {

using Ext = RAPTPitchDetectorExtensions;

const char* const Ext::notes[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// Each doubling adds 12: 220 Hz gives log2(0.5) = -1 and so 57. Zero gives minus infinity and a
// negative input NaN, which HerzToMidi keeps away from its cast to int.
float Ext::HerzToFloatMidi(float hz) {
    const float q = hz / 440.0f;
    const float l = static_cast<float>(std::log2(static_cast<double>(q)));
    return 12.0f * l + 69.0f;
}

int Ext::HerzToMidi(float hz) {
    if (hz == 0.0f) return UndefinedMidi;
    const float m = std::nearbyint(HerzToFloatMidi(hz));  // ties to even
    // A negative, infinite or NaN frequency has no note.
    if (!(m > -2147483648.0f && m < 2147483648.0f)) return UndefinedMidi;
    return static_cast<int>(m);
}

std::vector<int> Ext::HerzToMidi(const std::vector<float>& hzList) {
    std::vector<int> out;
    out.reserve(hzList.size());
    for (float hz : hzList) out.push_back(HerzToMidi(hz));
    return out;
}

float Ext::MidiToHerz(int midi) {
    // Widened before subtracting, because UndefinedMidi - 69 would overflow an int. The power then
    // underflows and the result is 0 Hz.
    const float e = static_cast<float>(static_cast<long long>(midi) - 69) / 12.0f;
    return 440.0f * static_cast<float>(std::pow(2.0, static_cast<double>(e)));
}

std::string Ext::MidiToNote(int midi) {
    if (midi < 0) return "?";
    // For 69, 69 % 12 = 9 picks A and 69 / 12 - 1 = 4 is the octave, giving A4; note 0 is C-1.
    return std::string(notes[midi % 12]) + std::to_string(midi / 12 - 1);
}

std::string Ext::NoteString(const std::vector<int>& data) {
    std::string out;
    for (int m : data) {
        char hz[64];
        std::snprintf(hz, sizeof hz, "%.1f", static_cast<double>(MidiToHerz(m)));
        out += MidiToNote(m);
        out += " midi:";
        out += (m == UndefinedMidi) ? std::string("?") : std::to_string(m);
        out += " (";
        out += hz;
        out += "Hz)\n";
    }
    return out;
}

std::vector<int> Ext::GetDominantValues(const std::vector<int>& data, int count) {
    std::vector<std::pair<int, int>> seen;  // value, occurrences, in order of first occurrence
    for (int v : data) {
        auto it = std::find_if(seen.begin(), seen.end(), [v](const auto& p) { return p.first == v; });
        if (it == seen.end()) seen.emplace_back(v, 1);
        else ++it->second;
    }
    // The sort must be stable so that ties keep their order of first occurrence: {62, 60, 60, 62,
    // 64} with count 2 gives {62, 60}.
    std::stable_sort(seen.begin(), seen.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<int> out;
    const int n = std::min(std::max(count, 0), static_cast<int>(seen.size()));
    for (int i = 0; i < n; ++i) out.push_back(seen[static_cast<std::size_t>(i)].first);
    return out;
}

void Ext::RemoveGlitches(std::vector<int>& data, int threshold, int glitchWidth) {
    const long long n = static_cast<long long>(data.size());
    if (static_cast<long long>(glitchWidth) + 1 >= n) return;
    // Differences in 64 bits: an unvoiced entry is the smallest int.
    auto far = [&](long long a, long long b) { return std::llabs(a - b) >= threshold; };
    long long i = 0;
    while (true) {
        const long long ref = data[static_cast<std::size_t>(i)];
        long long k = 0;
        long long j = i + 1;
        // Stops after glitchWidth + 1 far entries, enough to tell a lasting change from a glitch.
        // With threshold 5 and width 1, {60, 60, 72, 60, 60} gets its 72 replaced by 60, while two
        // 72s in a row stay.
        while (j < n && far(data[static_cast<std::size_t>(j)], ref) && k <= glitchWidth) {
            ++k;
            ++j;
        }
        if (j >= n) return;  // the list ended inside the run
        if (!far(data[static_cast<std::size_t>(j)], ref) && k >= 1 && k <= glitchWidth)
            for (long long q = i + 1; q <= i + k; ++q) data[static_cast<std::size_t>(q)] = static_cast<int>(ref);
        // The entry that ended the run becomes the next reference, provided a full run of
        // glitchWidth entries and its closing neighbour still fit behind it.
        if (!(j + glitchWidth + 1 < n)) return;
        i = j;
    }
}

std::vector<int> Ext::GetAverageBuckets(const std::vector<int>& data, int numBuckets) {
    const int len = static_cast<int>(data.size());
    if (len == 0) return {};
    const int n = std::clamp(numBuckets, 1, len);
    // Integer division: 10 values in 4 buckets give 2 each, and the 2 left over at the end enter
    // no bucket.
    const int s = len / n;
    std::vector<int> out;
    out.reserve(static_cast<std::size_t>(n));
    for (int b = 0; b < n; ++b) {
        long long sum = 0;
        for (int i = b * s; i < b * s + s; ++i) sum += data[static_cast<std::size_t>(i)];
        out.push_back(static_cast<int>(sum / s));
    }
    return out;
}

float Ext::GetAverageDelta(const std::vector<int>& data) {
    if (data.empty()) return 2147483648.0f;
    long long sum = 0;
    for (std::size_t i = 0; i + 1 < data.size(); ++i) sum += std::llabs(static_cast<long long>(data[i + 1]) - data[i]);
    return static_cast<float>(sum) / static_cast<float>(data.size());
}

int Ext::CombinedSize(const std::deque<std::vector<float>>& arrayList) {
    long long total = 0;
    for (const auto& a : arrayList) total += static_cast<long long>(a.size());
    return static_cast<int>(total);
}

std::vector<float> Ext::CombinedArray(const std::deque<std::vector<float>>& arrayList) {
    if (arrayList.size() == 1) return arrayList.front();
    std::vector<float> out;
    out.reserve(static_cast<std::size_t>(CombinedSize(arrayList)));
    for (const auto& a : arrayList) out.insert(out.end(), a.begin(), a.end());
    return out;
}

}  // namespace puffkin
