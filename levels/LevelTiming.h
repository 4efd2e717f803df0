#pragma once
// The rules of time and space of a level, in one place: how a notation line reads, when the
// scheduler handles each mark (its float countdown, frame by frame), how far the items have
// scrolled under the start ramp, when each item reaches and leaves the avatar, where the lanes lie,
// how long the avatar swims between two heights, and the star rule. The game's scheduler, the
// level checker, the simulator and the tools all call these; none keeps a copy.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "levels/LevelSO.h"

namespace puffkin {

// ---- Notation lines ----

// One cleaned notation line (comment cut, trimmed, not empty) as the compiler reads it.
struct NotationLineReading {
    LevelSO::Mark mark;     // type, midi and length as compiled; midi 0 when dropped
    bool kept = false;      // false: the compiler drops the line
    std::string_view note;  // the note text without its stars, for kinds that carry a note
};
NotationLineReading ReadNotationLine(std::string_view cleanLine);

// ---- The scheduler ----

inline constexpr int kFrameRate = 60;             // the game's target frame rate
inline constexpr float kSpeedRampSeconds = 1.0f;  // the scroll speed eases in (and out) this long
inline constexpr double kHintDelaySeconds = 0.5;  // a hint's note starts this long after its marker
inline constexpr float kAfterHintSeconds = 0.1f;  // added to a hint's own length

bool IsItem(LevelSO::MarkType type);  // obstacles, movable obstacles and bonuses

// Seconds an item needs at the level's nominal speed from the right screen edge (x = W/2) to the
// avatar at playX; the wait before a passage of hints.
float TravelTime(float screenWidth, float playX, float speed);

// True when the mark at index takes the travel wait instead of its own pause: it is an obstacle,
// movable obstacle, pause or bonus and the next mark is a hint.
bool TakesTravelPause(const LevelSO& level, std::size_t index);

// Adds the wait after the mark at index to the countdown, in the game's own float operations
// and order, so that anyone replaying the countdown lands on the same frames.
void AddMarkWait(float& countdown, const LevelSO& level, std::size_t index, float travel);

// Frames after which the tools stop replaying a level's countdown: well past the longest level the
// loader accepts, so a level that was never loaded (a fuzzed one) cannot make them run for ever.
int LastFrame(const LevelSO& level);

// The frame (1 = the first frame after the level starts) in which each mark is handled, and in
// `end` the first frame at which the countdown after the last mark has run out.
std::vector<int> HandledFrames(const LevelSO& level, float travel, int* end = nullptr);

// ---- Scrolling ----

// Distance scrolled since the start of a level, frame by frame as the game moves its items: the
// speed written by frame k's tween step (InOutSine over the ramp) moves the items in frame k + 1.
class ScrollRamp {
public:
    ScrollRamp(float speed, float rampSeconds, int frames);
    double DistanceAt(int frame) const;  // scrolled by the end of frame
    // The first frame after `from` at whose end an item spawned in `from` has moved at least d.
    int FrameReaching(int from, double d) const;

    struct Distances;  // shared by the ramps of one speed in a thread, made as far as asked

private:
    std::shared_ptr<Distances> _distances;
    std::size_t _size;  // this ramp's frames and one
    bool _rising;       // never falls: the speed is not negative
};

// ---- Space ----

// Where things are on screen: the game scene's values on a 16:9 screen 10 units tall.
struct LevelGeometry {
    float screenWidth = 160.0f / 9.0f;  // W
    float screenHeight = 10.0f;         // H; the world is centred on 0
    float playX = -40.0f / 9.0f;        // the avatar's x while playing (-W/4)
    float laneTop = 4.4f;               // top of the lane band
    float laneBottom = -4.4f;           // its bottom
    float obstacleMargin = 0.36f;       // spikes add this to an obstacle's block width (both ends)
    float bonusWidth = 0.6f;
    float rampSeconds = kSpeedRampSeconds;
    float moveSpeed = 10.0f;      // the avatar's vertical swimming speed
    float fishHeight = 0.5f;      // the deflated avatar
    float holeSize = 1.1f;        // the gap of an obstacle
    float startY = 1.5f;          // where the avatar waits when a level starts
    float deflateSeconds = 0.1f;  // inflated to small

    // The band between the screen's edges less the padding (a fraction of H) above and below.
    void SetPadding(float relativeVerticalPadding);
};

float LaneHeight(float top, float bottom, int lanes);
// Centre of lane `lane` of `lanes` between bottom and top (lane 0 at the bottom).
float LaneCentre(float top, float bottom, int lanes, int lane);
// Seconds the avatar swims from one height to another.
double SwimSeconds(float fromY, float toY, float moveSpeed);

// The lane of a mark's pitch is LevelSO::LaneOf.

// ---- Items in time ----

struct MarkTime {
    std::size_t mark = 0;
    LevelSO::MarkType type = LevelSO::MarkType::Pause;
    int handledFrame = 0;
    double handled = 0;  // seconds from the start of the level
    int lane = -1;       // items and hints
    double arrive = 0;   // items: the left end of the blocks reaches the avatar's x
    double leave = 0;    // items: the right end, spikes included, has passed it
    bool item() const { return IsItem(type); }
};

// Every mark of a compiled level in time, at the geometry's screen.
std::vector<MarkTime> TimeMarks(const LevelSO& level, const LevelGeometry& g, int* endFrame = nullptr);

// Seconds from the start until every mark is handled and the last item has passed the avatar;
// the second form from the level's times and end frame, where they are at hand.
double PlayingTime(const LevelSO& level, const LevelGeometry& g);
double PlayingTime(const std::vector<MarkTime>& times, int endFrame);

// ---- Stars ----

// One for finishing, one for a clean run, one for every bonus picked.
int LevelStars(bool touchedEdge, int bonusesPicked, int bonusCount);

}  // namespace puffkin
