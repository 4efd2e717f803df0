#include "gameplay/RunRecord.h"

#include "platform/system/Translation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace puffkin {

namespace {

// Frames in a row on the new note before a change counts as made: a glide passing through the
// note on its way elsewhere is not a change.
constexpr int kSettledFrames = 3;
constexpr double kWithinSemitoneCents = 100.0;

bool Voiced(const RunRecord::Pitch& p) { return p.midi > 0; }

int SongNote(const RunRecord& r, const RunRecord::Pitch& p) {
    return int(std::lround(double(p.midi) - double(r.transposition)));
}

std::vector<RunRecord::Pitch>::const_iterator FirstAt(const RunRecord& r, double t) {
    return std::lower_bound(r.pitch.begin(), r.pitch.end(), t,
                            [](const RunRecord::Pitch& p, double v) { return p.t < v; });
}

double GapEnd(const RunRecord& r, const RunRecord::Gap& g) { return g.leave >= 0 ? g.leave : r.duration; }

}  // namespace

void RunRecord::Clear() {
    title.clear();
    levelId.clear();
    lanes.clear();
    transposition = 0;
    duration = 0;
    finished = won = practice = false;
    pitch.clear();
    gaps.clear();
    marks.clear();
}

float RunRecord::LaneCoordinate(float songMidi) const {
    const std::size_t n = lanes.size();
    if (n == 0) return 0;
    if (n == 1) return 0.5f + (songMidi - float(lanes[0].note)) / 4.0f;
    auto note = [&](std::size_t i) { return float(lanes[i].note); };
    std::size_t i = 0;
    if (songMidi >= note(n - 1)) i = n - 2;
    else
        while (i + 2 < n && songMidi >= note(i + 1)) ++i;
    const float span = std::max(1.0f, note(i + 1) - note(i));
    return float(i) + 0.5f + (songMidi - note(i)) / span;
}

RunFigures ComputeRunFigures(const RunRecord& r) {
    RunFiguresTally tally;
    tally.Advance(r, true);
    return tally.Figures();
}

namespace {
// Whether the record holds every frame up to t: a newer one has come in.
bool HeardPast(const RunRecord& r, double t) { return !r.pitch.empty() && r.pitch.back().t > t; }
}  // namespace

void RunFiguresTally::Advance(const RunRecord& r, bool whole) {
    for (; _shareGap < r.gaps.size(); ++_shareGap) {
        const RunRecord::Gap& g = r.gaps[_shareGap];
        if (!whole && (g.leave < 0 || !HeardPast(r, g.leave))) break;
        // A movable gap follows whatever is sung: there is no right note to be on.
        if (g.movable || g.lane < 0 || std::size_t(g.lane) >= r.lanes.size()) continue;
        const std::int32_t note = r.lanes[std::size_t(g.lane)].note;
        const double end = GapEnd(r, g);
        for (auto it = FirstAt(r, g.arrive); it != r.pitch.end() && it->t <= end; ++it) {
            ++_inside;
            if (!Voiced(*it)) continue;
            if (SongNote(r, *it) == note) ++_onNote;
            const double cents = (double(it->midi) - double(note + r.transposition)) * 100.0;
            if (std::abs(cents) <= kWithinSemitoneCents) {
                ++_near;
                _centsSum += cents;
            }
        }
    }
    for (; _changeGap + 1 < r.gaps.size(); ++_changeGap) {
        const RunRecord::Gap& b = r.gaps[_changeGap + 1];
        if (!whole && (b.leave < 0 || !HeardPast(r, b.leave))) break;
        CountChange(r, _changeGap);
    }
}

double RunFiguresTally::NeededFrom(const RunRecord& r) const {
    double from = std::numeric_limits<double>::infinity();
    if (_shareGap < r.gaps.size()) from = std::min(from, r.gaps[_shareGap].arrive);
    if (_changeGap < r.gaps.size()) from = std::min(from, r.gaps[_changeGap].arrive);
    return from;
}

RunFigures RunFiguresTally::Figures() const {
    RunFigures f;
    if (_inside > 0) {
        f.hasOnNote = true;
        f.onNoteShare = double(_onNote) / double(_inside);
    }
    if (_near > 0) {
        f.hasDeviation = true;
        f.deviationCents = _centsSum / double(_near);
    }
    f.changes = _changes;
    if (_changes > 0) f.lateness = _lateSum / _changes;
    return f;
}

void RunFiguresTally::CountChange(const RunRecord& r, std::size_t k) {
    const RunRecord::Gap& a = r.gaps[k];
    const RunRecord::Gap& b = r.gaps[k + 1];
    if (a.movable || b.movable || a.leave < 0) return;
    if (a.lane < 0 || b.lane < 0 || std::size_t(std::max(a.lane, b.lane)) >= r.lanes.size()) return;
    const std::int32_t from = r.lanes[std::size_t(a.lane)].note, to = r.lanes[std::size_t(b.lane)].note;
    if (from == to) return;
    // The first moment the voice holds the new note, after it last held the old one in the
    // first gap (so that singing the new note earlier in the level does not count).
    double since = a.arrive;
    for (auto it = FirstAt(r, a.arrive); it != r.pitch.end() && it->t <= a.leave; ++it)
        if (Voiced(*it) && SongNote(r, *it) == from) since = it->t;
    double reached = -1;
    int run = 0;
    double runStart = 0;
    double silentSince = -1;
    bool rested = false;
    const double end = GapEnd(r, b);
    for (auto it = FirstAt(r, since); it != r.pitch.end() && it->t <= end; ++it) {
        if (!Voiced(*it)) {
            if (silentSince < 0) silentSince = it->t;
        } else {
            // The voice comes back after a rest: a new phrase, not a change of note.
            if (silentSince >= 0 && it->t - silentSince >= kRestSeconds) {
                rested = true;
                break;
            }
            silentSince = -1;
        }
        if (Voiced(*it) && SongNote(r, *it) == to) {
            if (run++ == 0) runStart = it->t;
            if (run >= kSettledFrames) {
                reached = runStart;
                break;
            }
        } else {
            run = 0;
        }
    }
    if (rested) return;
    if (reached < 0) {
        // Never on the new note: as late as the whole second gap, if the run got through it.
        if (b.leave < 0) return;
        reached = b.leave;
    }
    _lateSum += reached - a.leave;
    ++_changes;
}

std::string FormatOnNote(const RunFigures& f) {
    if (!f.hasOnNote) return "-";
    char b[16];
    std::snprintf(b, sizeof b, "%d%%", int(std::lround(f.onNoteShare * 100)));
    return b;
}

std::string FormatLateness(const RunFigures& f) {
    if (f.changes == 0) return "-";
    char b[32];
    const double v = std::abs(f.lateness);
    if (v < 0.005) return Tr("on time");
    std::snprintf(b, sizeof b, "%.2f", v);
    return TrFill(f.lateness > 0 ? "{0} s late" : "{0} s early", {b});
}

std::string FormatDeviation(const RunFigures& f) {
    if (!f.hasDeviation) return "-";
    char b[32];
    const int c = int(std::lround(f.deviationCents));
    if (c == 0) return Tr("in tune");
    std::snprintf(b, sizeof b, "%+d", c);
    return TrFill("{0} cents", {b});
}

}  // namespace puffkin
