/*
 * Tidies an imported melody in place, in passes that share nothing but the note list. Two work on
 * timing, merging ornaments and shortening rests; two work on pitch, moving notes by whole octaves
 * so that the key is kept. Neighbours are compared by index, so the notes must be in time order.
 * The timing passes return a count, the pitch passes add a sentence to the changes when something
 * moved.
 */
#include "levels/ImportCleaning.h"

#include <algorithm>
#include <cstdlib>

#include "levels/ImportDifficulty.h"
#include "levels/ImportExcerpt.h"
#include "pitch/HearingBand.h"

namespace puffkin::songimport {

int MergeOrnaments(std::vector<Note>& melody) {
    int ornaments = 0;
    // The index stays put after a merge, so a run is measured from its first start: of notes at 0,
    // 0.06 and 0.12 the second takes start 0, and the third, now 0.12 away, stays.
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

int CloseLongRests(std::vector<Note>& melody) {
    int closed = 0;
    double shift = 0;
    for (std::size_t i = 0; i < melody.size(); ++i) {
        if (i > 0) {
            // The previous note has already been moved and this one has not, hence the
            // subtraction. A rest of 20 s adds 12 to the shift.
            const double rest = melody[i].start - shift - melody[i - 1].end;
            if (rest > kLongestRest) {
                shift += rest - kLongestRest;
                ++closed;
            }
        }
        melody[i].start -= shift;
        melody[i].end -= shift;
    }
    return closed;
}

void FoldIntoTwoOctaves(std::vector<Note>& melody, std::vector<std::string>& changes) {
    int inside = 0;
    const int low = BestWindow(melody, &inside);
    if (inside == int(melody.size())) return;
    const auto in = [&](int pitch) { return pitch >= low && pitch <= low + kSingableSpan; };
    int phrasesMoved = 0, notesMoved = 0;
    std::size_t begin = 0;
    for (const auto& phrase : SplitPhrases(melody)) {
        const std::size_t end = begin + phrase.size();
        int best = 0, bestInside = -1;
        // Zero comes first and only a strictly better count replaces it, so on a tie the phrase
        // stays put or takes the smaller shift.
        for (int shift : {0, -12, 12, -24, 24, -36, 36, -48, 48}) {
            int c = 0;
            for (std::size_t i = begin; i < end; ++i) c += in(melody[i].pitch + shift);
            if (c > bestInside) bestInside = c, best = shift;
        }
        if (best != 0) {
            ++phrasesMoved;
            for (std::size_t i = begin; i < end; ++i) melody[i].pitch += best;
        }
        for (std::size_t i = begin; i < end; ++i) {
            auto& n = melody[i];
            if (in(n.pitch)) continue;
            while (n.pitch < low) n.pitch += 12;
            while (n.pitch > low + kSingableSpan) n.pitch -= 12;
            ++notesMoved;
        }
        begin = end;
    }
    if (phrasesMoved)
        changes.push_back(std::to_string(phrasesMoved) + " phrases moved by octaves into the two octaves (" +
                          NoteName(low) + ".." + NoteName(low + kSingableSpan) + ") that hold most of the melody");
    if (notesMoved)
        changes.push_back(std::to_string(notesMoved) +
                          " notes moved by an octave to keep the melody within two octaves");
}

void MoveIntoHearing(std::vector<Note>& melody, std::vector<std::string>& changes) {
    int lo = 127, hi = 0;
    for (const auto& n : melody) lo = std::min(lo, n.pitch), hi = std::max(hi, n.pitch);
    // An octave is added only while the far end stays inside the band, so a melody too wide for it
    // is not pushed out at the other side.
    int shift = 0;
    while (hi + shift > HearingBand::kHighestMidi && lo + shift - 12 >= HearingBand::kLowestMidi) shift -= 12;
    while (lo + shift < HearingBand::kLowestMidi && hi + shift + 12 <= HearingBand::kHighestMidi) shift += 12;
    if (shift == 0) return;
    for (auto& n : melody) n.pitch += shift;
    changes.push_back(std::string("the melody moved ") + (shift > 0 ? "up " : "down ") +
                      std::to_string(std::abs(shift) / 12) + " octave" + (std::abs(shift) > 12 ? "s" : "") + " (to " +
                      NoteName(lo + shift) + ".." + NoteName(hi + shift) +
                      "), where the pitch tracker hears every note");
}

}  // namespace puffkin::songimport
