#pragma once
// The melody as phrases: split where a singer breathes.
#include <vector>

#include "levels/ImportParts.h"

namespace puffkin::songimport {

// A rest at least this long ends a phrase.
inline constexpr double kPhraseRest = 0.3;

// Phrases end at rests, and after a note held at least twice as long as the melody's usual note
// once the phrase has a few notes.
std::vector<Phrase> SplitPhrases(const std::vector<Note>& notes);

}  // namespace puffkin::songimport
