/*
 * Reads single notation lines and works out when and where the marks of a compiled level happen.
 * HandledFrames replays the scheduler's float countdown to find the frame of each mark, and
 * ScrollRamp turns frames into scrolled distance. TimeMarks joins the two: an item spawned in its
 * handled frame arrives once the scroll has covered the way to the avatar, and leaves after its
 * width as well. PlayingTime takes the latest of these times. Ramps of equal speed and ramp time
 * share a table of distances that is cached per thread and grows on demand.
 */
#include "levels/LevelTiming.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <memory>

#include "platform/engine/Tween.h"

namespace puffkin {

using MarkType = LevelSO::MarkType;

// The first character picks the kind, and anything unmarked is tried as an obstacle. The returned
// note is a view into s and must not outlive its text.
NotationLineReading ReadNotationLine(std::string_view s) {
    NotationLineReading r;
    LevelSO::Mark& mark = r.mark;
    if (s.empty()) return r;
    const char c = s.front();
    auto starsOff = [](std::string_view t) {
        return t.substr(0, t.size() - LevelSO::GetAdditionalLengthFromCharacter(t, '*'));
    };
    if (c == '-') {
        mark.type = MarkType::Pause;
        // "---" is a pause of length 3.
        mark.length = LevelSO::GetAdditionalLengthFromCharacter(s, '-');
        r.kept = true;
    } else if (c == '+') {
        mark.type = MarkType::Bonus;
        mark.length = 1;
        // Stars are not cut off here, so "+C4*" does not read as a note and is dropped.
        r.note = s.substr(1);
        const auto midi = static_cast<std::uint32_t>(LevelSO::NoteMidi(r.note));
        r.kept = midi <= 127;
        if (r.kept) mark.midi = midi;
    } else if (c == '|') {
        mark.type = MarkType::MovableObstacle;
        r.kept = LevelSO::ParseObstacle(mark, s.substr(1));
        // Set after ParseObstacle, which stores 1 plus the stars: "|C4**" is accepted, yet its
        // length is 1.
        mark.length = 1;
        r.note = starsOff(s.substr(1));
    } else if ((c == '%' || c == '*') && s.size() >= 2 && s[1] == '-') {
        mark.type = MarkType::SoundPause;
        // "%-**" gives a length of 3. This branch must stand before the one for hints, which would
        // take "-" for a note and drop the line.
        mark.length = 1 + LevelSO::GetAdditionalLengthFromCharacter(s.substr(1), '*');
        r.kept = true;
    } else if (c == '%' || c == '*') {
        mark.type = MarkType::Sound;
        r.kept = LevelSO::ParseObstacle(mark, s.substr(1));
        r.note = starsOff(s.substr(1));
    } else {
        mark.type = MarkType::Obstacle;
        r.kept = LevelSO::ParseObstacle(mark, s);
        r.note = starsOff(s);
    }
    if (!r.kept) mark.midi = 0;
    return r;
}

bool IsItem(MarkType t) { return t == MarkType::Obstacle || t == MarkType::MovableObstacle || t == MarkType::Bonus; }

// The bracket is the avatar's distance from the left edge, for a playX left of the centre. With W
// = 17.78 and playX = -4.44 the way is 13.33 units, or about 3.8 s at speed 3.5. The speed must
// not be 0.
float TravelTime(float w, float playX, float speed) { return (w - (w * 0.5f - std::abs(playX))) / speed; }

// Only a hint directly after the mark counts; a hint pause in between does not. The last mark has
// no successor and gets false.
bool TakesTravelPause(const LevelSO& level, std::size_t index) {
    const auto& marks = level.notation();
    if (index >= marks.size() || index + 1 >= marks.size()) return false;
    const MarkType t = marks[index].type;
    if (t == MarkType::Sound || t == MarkType::SoundPause) return false;
    return marks[index + 1].type == MarkType::Sound;
}

// The index must be valid. The waits are added one by one on purpose: summing them first could
// round differently and shift a mark by a frame.
void AddMarkWait(float& countdown, const LevelSO& level, std::size_t index, float travel) {
    const auto& m = level.notation()[index];
    const float length = float(m.length);
    const bool travelPause = TakesTravelPause(level, index);
    switch (m.type) {
    case MarkType::Obstacle:
        countdown += level.noteLength() * length;
        countdown += travelPause ? travel : level.pauseLength();
        break;
    case MarkType::MovableObstacle:
        countdown += level.noteLength() * length;
        countdown += travelPause ? travel : level.afterMovablePauseLength();
        break;
    // The travel wait replaces the whole pause whatever its length, so "---" before a hint waits
    // no longer than "-".
    case MarkType::Pause: countdown += travelPause ? travel : level.pauseLength() * length; break;
    case MarkType::Bonus: countdown += travelPause ? travel : level.pauseLength(); break;
    case MarkType::Sound: countdown += level.soundLength() * length + kAfterHintSeconds; break;
    case MarkType::SoundPause: countdown += level.soundPauseLength() * length; break;
    }
}

// Twice the longest level plus 600 s makes 468000 frames, and one more is allowed per mark since
// each mark takes a frame of its own. The cap of 2^24 marks keeps the sum within an int.
int LastFrame(const LevelSO& level) {
    const double marks = double(std::min(level.notation().size(), std::size_t(1) << 24));
    return int((LevelSO::kLongestLevelSeconds * 2 + 600) * kFrameRate + marks);
}

// Handles at most one mark a frame, so marks with zero waits still land on successive frames.
std::vector<int> HandledFrames(const LevelSO& level, float travel, int* end) {
    const auto& marks = level.notation();
    // 0 means not handled yet, as real frames count from 1.
    std::vector<int> frames(marks.size(), 0);
    const float dt = float(1.0 / kFrameRate);
    float remaining = level.pauseLength();
    int frame = 0;
    // The loader refuses levels longer than an hour; this bound keeps the tools finite (and the
    // counter far from overflowing) on a level nobody loaded, where the countdown could stall.
    const int lastFrame = LastFrame(level);
    // The round with i equal to the number of marks runs down the wait after the last one.
    for (std::size_t i = 0; i <= marks.size() && frame < lastFrame;) {
        ++frame;
        remaining -= dt;
        if (remaining > 0) continue;
        if (i == marks.size()) break;
        frames[i] = frame;
        // Added to what is left, which is zero or negative, so the overshoot of one wait shortens
        // the next instead of piling up as delay.
        AddMarkWait(remaining, level, i, travel);
        ++i;
    }
    // Marks the countdown did not reach before the bound get the frame at which it stopped.
    for (auto& f : frames)
        if (f == 0) f = frame;
    if (end) *end = frame;
    return frames;
}

// The distances of one speed's ramp, computed frame by frame as far as anyone has asked.
struct ScrollRamp::Distances {
    // The cache keys, held as bit patterns so that only exactly equal floats match.
    std::uint32_t speedBits = 0, rampBits = 0;
    float speed = 0, ramp = 0;
    std::vector<double> distance{0.0};
    double speedNow = 0;   // written by the previous frame's tween step
    bool settled = false;  // the ramp is over: the speed stays what the ease gives at its end

    // Makes at least count entries, where entry k is the distance at the end of frame k. Growth
    // may move the vector, so iterators into it do not survive a call.
    void Extend(std::size_t count) {
        if (count <= distance.size()) return;
        const double dt = 1.0 / kFrameRate;
        const double step = double(float(dt));
        distance.reserve(std::max(count, 2 * distance.size()));
        for (std::size_t k = distance.size(); k < count; ++k) {
            // Must come before the new speed is set, because a frame moves by the speed of the
            // frame before. Frame 1 therefore moves nothing.
            distance.push_back(distance[k - 1] + step * speedNow);
            if (settled) continue;
            // Without a ramp the full speed is written in frame 1 and moves the items from frame 2
            // on.
            const double t = ramp > 0 ? std::min(1.0, double(k) * dt / ramp) : 1.0;
            speedNow = double(speed) * double(Evaluate(Ease::InOutSine, float(t)));
            settled = t >= 1.0;
        }
    }
};

namespace {

// The checker times a level after every change the importer makes, always at the same few speeds,
// and only as far as its items go: each thread keeps the distances of the last speeds asked.
std::shared_ptr<ScrollRamp::Distances> SharedDistances(float speed, float ramp) {
    constexpr std::size_t kKept = 4;
    // Distances grown beyond this many frames (over 4 hours) are not kept for later levels.
    constexpr std::size_t kMostKeptFrames = std::size_t(1) << 20;
    // One cache per thread needs no lock, but ramps share and extend these tables, so a ramp
    // should stay on the thread that made it.
    thread_local std::array<std::shared_ptr<ScrollRamp::Distances>, kKept> kept;
    thread_local std::size_t next = 0;
    const auto bits = [](float f) { return std::bit_cast<std::uint32_t>(f); };
    for (auto& e : kept) {
        if (e && e->speedBits == bits(speed) && e->rampBits == bits(ramp)) {
            if (e->distance.size() <= kMostKeptFrames) return e;
            // Releases only the cache's hold; ramps still using the table keep it alive.
            e.reset();
        }
    }
    auto fresh = std::make_shared<ScrollRamp::Distances>();
    fresh->speedBits = bits(speed), fresh->rampBits = bits(ramp);
    fresh->speed = speed, fresh->ramp = ramp;
    // Slots are refilled in turn, however recently the old entry was used.
    kept[next] = fresh;
    next = (next + 1) % kKept;
    return fresh;
}

}  // namespace

// One entry more than the frames, for the start at frame 0. A negative count is treated as 0.
ScrollRamp::ScrollRamp(float speed, float ramp, int frames)
    : _distances(SharedDistances(speed, ramp)), _size(std::size_t(std::max(0, frames)) + 1), _rising(speed >= 0) {}

// Frames outside the ramp are clamped to its first or last one. Though const, the call may extend
// the shared table.
double ScrollRamp::DistanceAt(int frame) const {
    const auto k = std::size_t(std::clamp(frame, 0, int(_size) - 1));
    _distances->Extend(k + 1);
    return _distances->distance[k];
}

// Returns the ramp's last frame when d is not reached within it, so that result alone does not
// prove arrival. A d of 0 or less gives from itself.
int ScrollRamp::FrameReaching(int from, double d) const {
    const double base = DistanceAt(from);
    std::size_t first = std::min(std::size_t(std::max(0, from)), _size);
    const auto& distance = _distances->distance;
    // The distances are made as the search needs them, twice as many at a time; while the speed
    // is not negative they never fall, and a binary search finds the frame among them.
    for (;;) {
        // Searches all that is already computed, at least one entry and never beyond this ramp's
        // own end, even if the shared table is longer.
        const std::size_t known = std::min(_size, std::max(distance.size(), first + 1));
        _distances->Extend(known);
        if (_rising) {
            const auto begin = distance.begin();
            const auto it = std::partition_point(begin + std::ptrdiff_t(first), begin + std::ptrdiff_t(known),
                                                 [&](double x) { return x - base < d; });
            if (it != begin + std::ptrdiff_t(known)) return int(it - begin);
        } else {
            // With a negative speed the distances fall, so the order a binary search needs is
            // missing and each one is tried.
            for (std::size_t k = first; k < known; ++k)
                if (distance[k] - base >= d) return int(k);
        }
        if (known >= _size) return int(_size) - 1;
        first = known;
        _distances->Extend(std::min(_size, 2 * known));
    }
}

// A padding of 0.06 on a height of 10 gives lanes from -4.4 to 4.4.
void LevelGeometry::SetPadding(float relativeVerticalPadding) {
    laneTop = screenHeight * 0.5f - screenHeight * relativeVerticalPadding;
    laneBottom = -screenHeight * 0.5f + screenHeight * relativeVerticalPadding;
}

// No lanes count as one, which avoids dividing by zero.
float LaneHeight(float top, float bottom, int lanes) { return (top - bottom) / float(lanes > 0 ? lanes : 1); }

// Four lanes from -4.4 to 4.4 are 2.2 high, so lane 0 is centred on -3.3.
float LaneCentre(float top, float bottom, int lanes, int lane) {
    const float h = LaneHeight(top, bottom, lanes);
    return bottom + h * float(lane) + h * 0.5f;
}

// A speed of 0 or less gives 0 s instead of a division by zero.
double SwimSeconds(float fromY, float toY, float moveSpeed) {
    return moveSpeed > 0 ? std::abs(double(toY) - double(fromY)) / double(moveSpeed) : 0.0;
}

std::vector<MarkTime> TimeMarks(const LevelSO& level, const LevelGeometry& g, int* endFrame) {
    const auto& marks = level.notation();
    const float s = level.speed();
    int end = 0;
    const std::vector<int> frames = HandledFrames(level, TravelTime(g.screenWidth, g.playX, s), &end);
    if (endFrame) *endFrame = end;
    const double toAvatar = double(g.screenWidth) * 0.5 - double(g.playX);
    double longest = 0;
    // Pauses are included too, which can only make the horizon longer.
    for (const auto& m : marks) longest = std::max(longest, double(level.noteLength()) * std::max(1u, m.length));
    // Frames the last item may need to pass the avatar, with four screen widths to spare. The
    // speed counts as at least 0.1 and the result is capped at an hour, so the cast to int stays
    // in range.
    const double tail = std::min((toAvatar + longest * s + 4 * g.screenWidth) / std::max(0.1f, s) * kFrameRate,
                                 LevelSO::kLongestLevelSeconds * kFrameRate);
    const int horizon = end + int(tail) + kFrameRate;
    // A generous horizon costs little, as distances are computed only as far as the searches below
    // ask.
    const ScrollRamp scroll(s, g.rampSeconds, horizon);
    std::vector<MarkTime> out;
    out.reserve(marks.size());
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const auto& m = marks[i];
        MarkTime t;
        t.mark = i;
        t.type = m.type;
        t.handledFrame = frames[i];
        t.handled = frames[i] / double(kFrameRate);
        // Pauses keep lane -1.
        if (t.item() || m.type == MarkType::Sound) t.lane = int(level.LaneOf(m.midi));
        if (t.item()) {
            // A plain obstacle of length 1 at 0.6 s and speed 3.5 is 2.1 + 0.36 = 2.46 units wide.
            const double width = m.type == MarkType::Bonus
                                     ? double(g.bonusWidth)
                                     : double(level.noteLength()) * s * std::max(1u, m.length) + g.obstacleMargin;
            // Items first move in the frame after they were spawned.
            t.arrive = scroll.FrameReaching(frames[i], toAvatar) / double(kFrameRate);
            t.leave = scroll.FrameReaching(frames[i], toAvatar + width) / double(kFrameRate);
        }
        out.push_back(t);
    }
    return out;
}

double PlayingTime(const LevelSO& level, const LevelGeometry& g) {
    int end = 0;
    const auto times = TimeMarks(level, g, &end);
    return PlayingTime(times, end);
}

// Looks at all items because the last one need not leave last: a long obstacle can outlast a bonus
// spawned after it. Without items the end frame decides.
double PlayingTime(const std::vector<MarkTime>& times, int endFrame) {
    double last = endFrame / double(kFrameRate);
    for (const auto& t : times)
        if (t.item()) last = std::max(last, t.leave);
    return last;
}

// Gives 1 to 3 stars. A level without bonuses grants the bonus star, since 0 equals 0.
int LevelStars(bool touchedEdge, int bonusesPicked, int bonusCount) {
    return 1 + (touchedEdge ? 0 : 1) + (bonusesPicked == bonusCount ? 1 : 0);
}

}  // namespace puffkin
