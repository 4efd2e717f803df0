#include "levels/PassageRule.h"

#include <algorithm>
#include <cmath>

namespace puffkin {

double EntryLead(LevelContainerSO::Difficulty difficulty) {
    switch (difficulty) {
    case LevelContainerSO::Difficulty::Kids: return 0.5;
    case LevelContainerSO::Difficulty::Normal: return 0.65;
    default: return 0.75;
    }
}

SingerPace SingerPace::For(LevelContainerSO::Difficulty difficulty) {
    SingerPace p;  // the careful player's spreads
    p.leadMin = EntryLead(difficulty);
    switch (difficulty) {
    case LevelContainerSO::Difficulty::Kids: p.margin = 0.1; break;
    case LevelContainerSO::Difficulty::Normal: p.margin = 0.05; break;
    default: p.margin = 0.0; break;
    }
    return p;
}

namespace {

// Seconds the level's items scroll while the fish's front (half its deflated height) and the spikes
// in front of a block close the distance to the block: the fish must be in the lane by then. A
// bonus has no spikes and is picked by touching it anywhere along its width: being in its lane
// when it arrives is enough.
double FrontSeconds(const LevelSO& level, const LevelGeometry& g, LevelSO::MarkType to) {
    if (to == LevelSO::MarkType::Bonus) return 0.0;
    return (g.obstacleMargin * 0.5 + g.fishHeight * 0.5) / std::max(0.1f, level.speed());
}

// The swim from one height to a lane's gap: it is enough to be inside the gap's clear part.
double SwimToGap(const LevelGeometry& g, float fromY, float toY) {
    const double slack = std::max(0.0f, (g.holeSize - g.fishHeight) * 0.5f);
    const double distance = std::max(0.0, std::abs(double(toY) - double(fromY)) - slack);
    return g.moveSpeed > 0 ? distance / g.moveSpeed : 0.0;
}

}  // namespace

std::vector<Passage> Passages(const LevelSO& level, const LevelGeometry& g, const SingerPace& pace) {
    return Passages(level, g, pace, TimeMarks(level, g));
}

std::vector<Passage> Passages(const LevelSO& level, const LevelGeometry& g, const SingerPace& pace,
                              const std::vector<MarkTime>& times) {
    const int lanes = int(level.levels().size());
    auto laneY = [&](int lane) { return lane < 0 ? g.startY : LaneCentre(g.laneTop, g.laneBottom, lanes, lane); };
    std::vector<Passage> out;
    const MarkTime* previous = nullptr;
    for (const MarkTime& t : times) {
        if (!t.item()) continue;
        Passage p;
        p.toMark = t.mark;
        p.toLane = t.lane;
        p.arrive = t.arrive;
        if (previous) {
            p.fromMark = previous->mark;
            p.fromLane = previous->lane;
            p.leave = previous->leave;
        }
        const double swim = SwimToGap(g, laneY(p.fromLane), laneY(p.toLane));
        const double front = FrontSeconds(level, g, t.type);
        const double gap = p.arrive - p.leave;
        // Sung through when even the longest lead and tail leave less than a breath between them;
        // a rest when even the shortest leave one. In between a singer may do either.
        const bool mayRest = !previous || gap - pace.leadMin - pace.tailMin >= pace.breath;
        const bool maySingOn = previous && gap - pace.leadMax - pace.tailMax < pace.breath;
        p.available = gap;
        p.needed = 0;
        if (maySingOn && p.fromLane != p.toLane)
            p.needed = pace.reaction + kTrackerSettleSeconds + swim + front + pace.margin;
        if (mayRest) {
            // The late singer is heard and the fish, puffed up in the silence, shrinks to fit before
            // its middle reaches the gap. It has swum to the gap's lane in the silence once the item
            // was on screen and the voice had stopped; if that swim cannot end before the spikes
            // close in, the settled note must take it there.
            const double lead = std::min(pace.leadMin, p.arrive);
            const double silentFrom =
                previous ? std::max(t.handled, p.leave + pace.tailMax + kSilenceHeardSeconds) : t.handled;
            const bool waitsThere = silentFrom + swim + front + pace.margin <= p.arrive + 1e-9;
            double needed = kSoundHeardSeconds + g.deflateSeconds;
            if (!waitsThere) needed = std::max(needed, kTrackerSettleSeconds + swim + front);
            needed += pace.margin;
            if (!maySingOn || needed - lead > p.needed - p.available) {
                p.afterRest = true;
                p.available = lead;
                p.needed = needed;
            }
        }
        out.push_back(p);
        previous = &t;
    }
    return out;
}

std::vector<Passage> BrokenPassages(const LevelSO& level, const LevelGeometry& g,
                                    LevelContainerSO::Difficulty difficulty) {
    std::vector<Passage> broken;
    for (const Passage& p : Passages(level, g, SingerPace::For(difficulty)))
        if (p.broken()) broken.push_back(p);
    return broken;
}

LevelDemand MeasureDemand(const LevelSO& level, const LevelGeometry& g, const std::vector<Passage>& passages) {
    return MeasureDemand(passages, PlayingTime(level, g));
}

LevelDemand MeasureDemand(const std::vector<Passage>& passages, double playingTime) {
    LevelDemand d;
    d.playingTime = playingTime;
    bool any = false;
    for (const Passage& p : passages) {
        if (p.fromMark == Passage::kStart || p.fromLane == p.toLane) continue;
        ++d.laneChanges;
        if (!any || p.slack() < d.tightestSlack) {
            d.tightestSlack = p.slack();
            d.tightestToMark = p.toMark;
            any = true;
        }
    }
    d.laneChangesPerMinute = d.playingTime > 0 ? d.laneChanges * 60.0 / d.playingTime : 0;
    return d;
}

}  // namespace puffkin
