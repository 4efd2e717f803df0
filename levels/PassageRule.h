#pragma once
// The passage rule: can a person sing a level? Between leaving one gap and reaching the next the
// time must cover the singer's reaction, the tracker's settling, the swim between the two lanes and
// a margin. After a rest the fish waits on the lane of the gap ahead (it swims there while the voice
// is silent): a singer who starts late, by the difficulty's entry lead, must be heard and shrink
// the fish before the gap; where the silent swim cannot end in time, the settled note must take it.
//
// Use: compile the level (InitForGame), then
//     const auto broken = BrokenPassages(level, LevelGeometry{}, Difficulty::Kids);
// An empty list means every passage can be sung at that difficulty's pace. Everything is measured
// with the timing rules of levels/LevelTiming.h, so it agrees with the game to the frame.
#include <cstddef>
#include <vector>

#include "levels/LevelContainerSO.h"
#include "levels/LevelSO.h"
#include "levels/LevelTiming.h"

namespace puffkin {

// Seconds from a change of the sung note until a pitch event carries the new note and the steering
// turns the fish: the p95 of the tracker's settling (its 2880-sample step and its traceback), as
// the latency benchmark (bench/gameplay/LatencyBench.cpp, docs/latency.md) measures it headless and
// through the capture device. Measure again and update this after changing the tracker.
inline constexpr double kTrackerSettleSeconds = 0.41;

// Seconds from the start of a phrase until a pitch event reports sound and the fish starts to
// shrink: the p95 of the singers' onsets (0.22 s careful, 0.25 s careless; the events come every
// 0.18 s and their level takes in the newest block).
inline constexpr double kSoundHeardSeconds = 0.25;
// Seconds from the end of a note until a pitch event reports the silence (one event's stretch).
inline constexpr double kSilenceHeardSeconds = 0.18;

// The latest a person may start a phrase after a rest and still make its first gap, by difficulty:
// a child starts later than a practised singer.
double EntryLead(LevelContainerSO::Difficulty difficulty);
// How a singer of one difficulty is expected to sing: the slow end of each spread.
struct SingerPace {
    double reaction = 0.35;  // s after the fish has left a gap until the note changes
    double leadMin = 1.0;    // a phrase after a rest starts this long before its first item arrives
    double leadMax = 1.5;    // (leadMin: the difficulty's entry lead)
    double tailMin = 0.2;    // the last note of a phrase is held this long after its gap
    double tailMax = 0.5;
    double breath = 0.6;  // a shorter silence between two notes is sung through
    double margin = 0.1;  // kept in hand on every passage

    // The careful player's spreads, starting a phrase as late as the difficulty's entry lead;
    // a margin of 0.1 s on Kids, 0.05 s on Normal, none on Maestro.
    static SingerPace For(LevelContainerSO::Difficulty difficulty);
};

struct Passage {
    static constexpr std::size_t kStart = static_cast<std::size_t>(-1);
    std::size_t fromMark = kStart;  // index in the compiled notation; kStart: the level's start
    std::size_t toMark = 0;
    int fromLane = -1, toLane = 0;  // fromLane -1: the avatar's start height
    double leave = 0;               // s: the fish leaves the first gap (0 at the start)
    double arrive = 0;              // s: the next item reaches the fish
    double available = 0;           // s the rule can use: the gap's time, or the singer's lead after a rest
    double needed = 0;              // s the passage takes at the pace
    bool afterRest = false;
    double slack() const { return available - needed; }
    bool broken() const { return needed > available + 1e-6; }
};

// Every passage of a compiled level in order, from the start to the first item and from each item
// to the next, each with the stricter of its legato and its rest reading.
std::vector<Passage> Passages(const LevelSO& level, const LevelGeometry& g, const SingerPace& pace);
// The same from the level's times (TimeMarks), where they are at hand.
std::vector<Passage> Passages(const LevelSO& level, const LevelGeometry& g, const SingerPace& pace,
                              const std::vector<MarkTime>& times);

// The passages a singer at the difficulty's pace cannot make.
std::vector<Passage> BrokenPassages(const LevelSO& level, const LevelGeometry& g,
                                    LevelContainerSO::Difficulty difficulty);

// What a level asks of the singer, so difficulties can be compared.
struct LevelDemand {
    double playingTime = 0;  // s from the start until the last item has passed
    int laneChanges = 0;     // passages between two different lanes
    double laneChangesPerMinute = 0;
    double tightestSlack = 0;  // the smallest slack of any lane change (0 without one)
    std::size_t tightestToMark = 0;
};
LevelDemand MeasureDemand(const LevelSO& level, const LevelGeometry& g, const std::vector<Passage>& passages);
LevelDemand MeasureDemand(const std::vector<Passage>& passages, double playingTime);

}  // namespace puffkin
