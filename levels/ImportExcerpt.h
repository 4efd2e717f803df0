#pragma once
// The melody as phrases, split where a singer breathes, and the excerpt of them a song plays: by
// default the opening up to about two minutes of the level at Normal, ending at a phrase's end.
#include <functional>
#include <string>
#include <vector>

#include "levels/ImportParts.h"

namespace puffkin::songimport {

// A rest at least this long ends a phrase.
inline constexpr double kPhraseRest = 0.3;
inline constexpr std::size_t kLongestPhrase = 16;

// Phrases end at rests, after a note held at least twice as long as the melody's usual note
// once the phrase has a few notes, and within kLongestPhrase notes.
std::vector<Phrase> SplitPhrases(const std::vector<Note>& notes);

// The default length of an excerpt: seconds of the Normal level.
inline constexpr double kExcerptSeconds = 120;

struct PhraseSpan {
    std::size_t first = 0, count = 0;  // phrases
};

// The phrases from the first one starting at or after `fromSeconds` (of the file), as many as fit
// `lengthSeconds` of the level that `levelSeconds` measures, at least one. `levelSeconds` grows
// with the phrases it is given. False (with `error`) when no phrase starts there.
bool ChooseExcerpt(const std::vector<Phrase>& phrases, double fromSeconds, double lengthSeconds,
                   const std::function<double(const std::vector<Phrase>&)>& levelSeconds, PhraseSpan& out,
                   std::string& error);

}  // namespace puffkin::songimport
