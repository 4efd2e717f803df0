#pragma once
// Repairs that make an imported level singable, decided by the checker's passage rule: a longer
// pause before a lane change that comes too soon; for a phrase after a rest that starts out of
// the fish's reach, a shorter rest or a lead-in note.
#include <chrono>
#include <string>

#include "levels/ImportDifficulty.h"
#include "levels/LevelChecker.h"

namespace puffkin::songimport {

// Repairs `built` until no passage is broken at the difficulty's pace, counting the changes in
// `out`; false (with `error`) when that cannot be done or the deadline passes.
bool MakeSingable(Built& built, const Style& style, LevelContainerSO::Difficulty difficulty, const LevelGeometry& g,
                  std::chrono::steady_clock::time_point deadline, ImportedLevel& out, LevelReport& report,
                  std::string& error);

}  // namespace puffkin::songimport
