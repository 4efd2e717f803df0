#include "levels/ImportCleaning.h"

#include <algorithm>
#include <cstdlib>

#include "levels/ImportDifficulty.h"
#include "pitch/HearingBand.h"

namespace puffkin::songimport {

int MergeOrnaments(std::vector<Note>& melody) {
    int ornaments = 0;
    for (std::size_t i = 0; i + 1 < melody.size();) {
        if (melody[i + 1].start - melody[i].start < kOrnament) {
            melody[i + 1].start = melody[i].start;
            melody.erase(melody.begin() + std::ptrdiff_t(i));
            ++ornaments;
        } else {
            ++i;
        }
    }
    return ornaments;
}

bool FitTwoOctaves(std::vector<Note>& melody, std::vector<std::string>& changes, std::string& error) {
    int inside = 0;
    const int low = BestWindow(melody, &inside);
    const int outside = int(melody.size()) - inside;
    if (outside > kOutsideShare * double(melody.size())) {
        int lo = 127, hi = 0;
        for (const auto& n : melody) lo = std::min(lo, n.pitch), hi = std::max(hi, n.pitch);
        error = "the melody spans " + NoteName(lo) + " to " + NoteName(hi) + " (" + std::to_string(hi - lo) +
                " semitones) and " + std::to_string(outside) +
                " of its notes lie outside any two octaves: no voice sings that; pick another part with --track";
        return false;
    }
    if (outside > 0) {
        for (auto& n : melody) {
            while (n.pitch < low) n.pitch += 12;
            while (n.pitch > low + kSingableSpan) n.pitch -= 12;
        }
        changes.push_back(std::to_string(outside) + " notes moved by an octave to keep the melody within two octaves");
    }
    return true;
}

void MoveIntoHearing(std::vector<Note>& melody, std::vector<std::string>& changes) {
    int lo = 127, hi = 0;
    for (const auto& n : melody) lo = std::min(lo, n.pitch), hi = std::max(hi, n.pitch);
    int shift = 0;
    while (hi + shift > HearingBand::kHighestMidi && lo + shift - 12 >= HearingBand::kLowestMidi) shift -= 12;
    while (lo + shift < HearingBand::kLowestMidi && hi + shift + 12 <= HearingBand::kHighestMidi) shift += 12;
    if (shift == 0) return;
    for (auto& n : melody) n.pitch += shift;
    changes.push_back(std::string("the melody moved ") + (shift > 0 ? "up " : "down ") +
                      std::to_string(std::abs(shift) / 12) + " octave" + (std::abs(shift) > 12 ? "s" : "") + " (to " +
                      NoteName(lo + shift) + ".." + NoteName(hi + shift) + "), where the pitch tracker hears every note");
}

}  // namespace puffkin::songimport
