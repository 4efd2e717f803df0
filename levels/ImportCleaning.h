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
// A longer rest is shortened to this (a few bars): a long silence is no part of a song.
inline constexpr double kLongestRest = 8.0;

// Merges ornaments into the note they lead to; returns how many went.
int MergeOrnaments(std::vector<Note>& melody);

// Shortens every rest longer than kLongestRest to that; returns how many.
int CloseLongRests(std::vector<Note>& melody);

// Brings every note inside the two octaves holding most of them: a phrase that lies above or
// below moves by whole octaves as one, and a note still outside moves alone.
void FoldIntoTwoOctaves(std::vector<Note>& melody, std::vector<std::string>& changes);

// Moves the melody by whole octaves to where the tracker hears every note; the key stays.
void MoveIntoHearing(std::vector<Note>& melody, std::vector<std::string>& changes);

}  // namespace puffkin::songimport
