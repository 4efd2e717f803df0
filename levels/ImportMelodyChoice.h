#pragma once
// Choosing the melody among a file's parts, on the evidence a musician reads: the track's name,
// the instrument (General MIDI program family), the pitch against the other parts, single notes
// against chords, stepwise motion, note density and a short figure repeated all through (an
// accompaniment). The rule and its weights are described in docs/importer.md.
#include <string>
#include <vector>

#include "levels/ImportParts.h"

namespace puffkin::songimport {

// A melody needs this many notes (after ornaments are merged) for three difficulties.
inline constexpr int kMinMelodyNotes = 12;

struct PartScore {
    double score = 0;
    std::vector<std::string> reasons;  // "+3.0 name says melody", one per piece of evidence that counted
    bool singable = false;             // the part would import
    std::string refusal;               // when not: why, in a few words ("the drum channel")
};

// One score for each part of `parts` (as ListParts gives them).
std::vector<PartScore> ScoreParts(const MidiFile& file, const std::vector<MidiPart>& parts);

// The index of the melody: the singable part with the best score. -1 when no part can be sung,
// with `error` naming the parts and why.
int ChooseMelody(const std::vector<MidiPart>& parts, const std::vector<PartScore>& scores, std::string& error);

}  // namespace puffkin::songimport
