#include "levels/ImportParts.h"

#include <algorithm>
#include <array>

namespace puffkin {
namespace songimport {

std::vector<Note> TopLine(const MidiFile& file, int track, int channel, int* chordOnsets, int* fastOnsets) {
    std::vector<Note> out;
    int chords = 0, fast = 0;
    const auto& notes = file.tracks[std::size_t(track)].notes;
    std::size_t i = 0;
    std::vector<const MidiNote*> part;
    for (const auto& n : notes)
        if (n.channel == channel) part.push_back(&n);
    while (i < part.size()) {
        const double start = file.Seconds(part[i]->startTick);
        const MidiNote* top = part[i];
        std::size_t j = i + 1;
        bool together = false;
        int onsets = 1;
        for (; j < part.size() && file.Seconds(part[j]->startTick) - start < kChordWindow; ++j) {
            if (part[j]->pitch > top->pitch) top = part[j];
            // A chord sounds together; a run of very quick notes has each end before the next.
            together =
                together || part[j]->startTick == part[j - 1]->startTick || part[j - 1]->endTick > part[j]->startTick;
            onsets += part[j]->startTick != part[j - 1]->startTick;
        }
        // More separate onsets than a rolled chord has: a flood of notes, however they overlap.
        if (onsets > kMostRolledOnsets) together = false;
        if (j - i > 1) ++(together ? chords : fast);
        const double end = std::max(start, file.Seconds(top->endTick));
        // The top voice: a lower note under a higher one still held (a left hand under a held
        // tune note) is accompaniment, not the next note of the line.
        if (!out.empty() && top->pitch < out.back().pitch && out.back().end - start > kUnderHeld) {
            i = j;
            continue;
        }
        out.push_back({start, end, top->pitch});
        i = j;
    }
    // One line: a note ends where the next begins.
    for (std::size_t k = 0; k + 1 < out.size(); ++k) out[k].end = std::min(out[k].end, out[k + 1].start);
    if (chordOnsets) *chordOnsets = chords;
    if (fastOnsets) *fastOnsets = fast;
    return out;
}

int BestWindow(const std::vector<Note>& notes, int* inside) {
    int best = 0, bestCount = -1;
    std::array<int, 128> count{};
    for (const auto& n : notes) ++count[std::size_t(n.pitch)];
    for (int lo = 0; lo < 128; ++lo) {
        int c = 0;
        for (int p = lo; p <= std::min(127, lo + kSingableSpan); ++p) c += count[std::size_t(p)];
        if (c > bestCount) {
            bestCount = c;
            best = lo;
        }
    }
    if (inside) *inside = std::max(0, bestCount);
    return best;
}

}  // namespace songimport

std::vector<MidiPart> ListParts(const MidiFile& file) {
    std::vector<MidiPart> parts;
    for (std::size_t t = 0; t < file.tracks.size(); ++t) {
        std::array<int, 16> counts{};
        for (const auto& n : file.tracks[t].notes) ++counts[n.channel];
        for (int ch = 0; ch < 16; ++ch) {
            if (!counts[std::size_t(ch)]) continue;
            MidiPart p;
            p.number = int(parts.size()) + 1;
            p.track = int(t) + 1;
            p.channel = ch + 1;
            p.name = file.tracks[t].name;
            p.notes = counts[std::size_t(ch)];
            p.drums = ch == 9;
            p.program = file.tracks[t].programs[std::size_t(ch)];
            const auto melody = songimport::TopLine(file, int(t), ch, &p.chordOnsets, &p.fastOnsets);
            p.melodyNotes = int(melody.size());
            for (const auto& n : melody) {
                p.lowest = std::min(p.lowest, n.pitch);
                p.highest = std::max(p.highest, n.pitch);
            }
            songimport::BestWindow(melody, &p.singableNotes);
            parts.push_back(std::move(p));
        }
    }
    return parts;
}

}  // namespace puffkin
