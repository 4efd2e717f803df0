#pragma once
// Cleaning the chosen melody so that a voice can sing it: ornaments merged into the note they
// lead to, the notes brought inside two octaves, the whole moved by octaves to where the tracker
// hears every note. Each step says what it changed in a sentence for the importer's report.
#include <string>
#include <vector>

#include "levels/ImportParts.h"

namespace puffkin::songimport {

// A note followed by the next one this soon is an ornament (a grace note, a trill).
inline constexpr double kOrnament = 0.1;
// A few notes outside two octaves are moved by an octave; more than this share is refused.
inline constexpr double kOutsideShare = 0.1;

// Merges ornaments into the note they lead to; returns how many went.
int MergeOrnaments(std::vector<Note>& melody);

// Brings every note inside the best two-octave window. False (with `error`) when too many lie
// outside; `changes` gets a line when notes moved.
bool FitTwoOctaves(std::vector<Note>& melody, std::vector<std::string>& changes, std::string& error);

// Moves the melody by whole octaves to where the tracker hears every note; the key stays.
void MoveIntoHearing(std::vector<Note>& melody, std::vector<std::string>& changes);

}  // namespace puffkin::songimport
