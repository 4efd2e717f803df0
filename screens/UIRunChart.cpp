/*
 * Turns a run's record into draw items anew at each Draw, in coordinates centred on the object.
 * Show keeps only a pointer to the record, so the picture follows later changes to it, while the
 * three figure labels keep their text until the next Show. Draw first settles the margins and the
 * two scales, X for time and Y for lanes or semitones, and everything after that is placed through
 * them. Box and Label do the placing and tint each item with the component's own colour.
 */
#include "screens/UIRunChart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "gameplay/ScreenService.h"
#include "pitch/RAPTPitchDetectorExtensions.h"
#include "platform/engine/CloneMap.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Transform.h"
#include "platform/system/Translation.h"

namespace puffkin {

namespace {
constexpr Color kPanel{0.03f, 0.1f, 0.2f, 0.93f};
constexpr Color kBandLight{1, 1, 1, 0.07f};
constexpr Color kBandDark{1, 1, 1, 0.02f};
constexpr Color kGap{1.0f, 0.85f, 0.35f, 0.32f};
constexpr Color kGapEdge{1.0f, 0.85f, 0.35f, 0.9f};
constexpr Color kLine{0.55f, 0.95f, 1.0f, 1};
// Inside a gap the line says at a glance whether it was on the gap's note.
constexpr Color kLineOnNote{0.45f, 1.0f, 0.55f, 1};
constexpr Color kLineOffNote{1.0f, 0.55f, 0.3f, 1};
constexpr Color kScrape{1.0f, 0.6f, 0.15f, 1};
constexpr Color kCrash{1.0f, 0.3f, 0.3f, 1};
constexpr Color kInk{1, 1, 1, 0.9f};
constexpr Color kFaint{1, 1, 1, 0.55f};
// Most line segments drawn for a run, whatever its length: a point every 15 ms of a long song
// would be far finer than the picture.
constexpr std::size_t kMaxSegments = 480;
constexpr float kLineWidth = 0.05f;
// A silence or a jump this long breaks the line.
constexpr double kBreakSeconds = 0.06;

Color Scaled(Color c, float a) {
    c.a *= a;
    return c;
}
}  // namespace

// The sign is printed for plus as well: 92 percent, 90 ms and -1 cent give "92%  +0.09 s  -1 ct".
// The two spaces go in only when something precedes them, so a missing first figure leaves no
// indent.
std::string FormatBestFigures(const SaveGame::BestFigures& b) {
    if (!b.any()) return "";
    char buf[64];
    std::string out;
    if (b.hasOnNote) out += std::to_string(b.onNotePercent) + "%";
    if (b.hasLateness) {
        std::snprintf(buf, sizeof buf, "%s%+.2f s", out.empty() ? "" : "  ", double(b.latenessMs) / 1000.0);
        out += buf;
    }
    if (b.hasDeviation) {
        std::snprintf(buf, sizeof buf, "%s%+d ct", out.empty() ? "" : "  ", int(b.deviationCents));
        out += buf;
    }
    return out;
}

void UIRunChart::Show(const RunRecord& record, const RunFigures& figures) {
    _record = &record;
    if (_onNoteText) _onNoteText->SetText(OnNoteLine(figures));
    if (_latenessText) _latenessText->SetText(LatenessLine(figures));
    if (_deviationText) _deviationText->SetText(DeviationLine(figures));
}

float UIRunChart::MinTextHeight(const Engine& engine) {
    const int px = const_cast<Engine&>(engine).backend().PixelHeight();
    const float world = ScreenService::ScreenSizeWorld().y;
    // On a screen 1000 pixels and 10 units high this gives 0.125; the fixed 0.2 avoids dividing by
    // a pixel height of zero.
    return px > 0 ? 12.5f * world / float(px) : 0.2f;
}

std::string UIRunChart::OnNoteLine(const RunFigures& f) { return TrFill("On the note: {0}", {FormatOnNote(f)}); }
std::string UIRunChart::LatenessLine(const RunFigures& f) { return TrFill("Changes: {0}", {FormatLateness(f)}); }
std::string UIRunChart::DeviationLine(const RunFigures& f) { return TrFill("Tuning: {0}", {FormatDeviation(f)}); }

Rect UIRunChart::bounds() const {
    const Vec3 p = transform().position();
    const Vec3 s = transform().lossyScale();
    const float sy = std::fabs(s.y);
    // The footer extends the box downwards only: with a height of 3 and a footer of 1 it runs from
    // 1.5 above the object to 2.5 below, so the centre sinks by half the footer.
    return Rect::FromCenterSize({p.x, p.y - footer * sy / 2}, {size.x * std::fabs(s.x), (size.y + footer) * sy});
}

void UIRunChart::Box(DrawList& out, std::size_t& count, Vec2 center, Vec2 boxSize, float rotation, Color c) const {
    DrawItem& d = NextItem(out, count);
    d.kind = DrawItem::Kind::Rect;
    PlaceItem(d, center, boxSize);
    // Degrees, added to whatever turn the placing gave the item, so marks and line pieces turn
    // with the chart.
    d.rotation += rotation;
    Color k = DrawColor();
    d.color = {c.r * k.r, c.g * k.g, c.b * k.b, c.a * k.a};
    d.image.clear();
    d.text.clear();
    d.tileWidth = d.tileHeight = 0;
    d.screenSpace = screenSpace;
}

void UIRunChart::Label(DrawList& out, std::size_t& count, Vec2 at, const std::string& text, float font, int align,
                       Color c) const {
    DrawItem& d = NextItem(out, count);
    d.kind = DrawItem::Kind::Text;
    // An estimate of 0.55 of the font size per byte: "120 s" at 0.2 comes to 0.55.
    const float width = 0.55f * font * float(text.size());
    // The item's box is centred on the text whatever the alignment; (x, y) is its anchor.
    PlaceItem(d, at, {width, font});
    // Text must stay readable even if the placing mirrored the item.
    d.flipX = false;
    Color k = DrawColor();
    d.color = {c.r * k.r, c.g * k.g, c.b * k.b, c.a * k.a};
    d.image.clear();
    d.text = text;
    d.fontSize = font * std::fabs(transform().lossyScale().y);
    d.align = align;
    d.tileWidth = d.tileHeight = 0;
    d.screenSpace = screenSpace;
}

void UIRunChart::Draw(DrawList& out, std::size_t& count) const {
    const float w = size.x, h = size.y;
    Box(out, count, {0, -footer / 2}, {w, h + footer}, 0, kPanel);
    if (!_record) return;
    const RunRecord& r = *_record;

    // The plot: note names on the left, a line of times underneath.
    const float minText = MinTextHeight(engine());
    // The legible minimum is applied last, so on a small screen the font may exceed the 0.3 cap.
    // The plot's margins are multiples of it and grow along with the labels.
    const float font = std::max(minText, std::clamp(h * 0.085f, 0.2f, 0.3f));
    const float small = std::max(minText, font * 0.85f);
    const float left = -w / 2 + font * 2.6f, right = w / 2 - font * 0.6f;
    const float bottom = -h / 2 + font * 1.5f, top = h / 2 - font * 0.6f;
    // At least one second, so that X never divides by zero on an empty record.
    const double duration = std::max(1.0, r.duration);
    auto X = [&](double t) { return left + float(std::clamp(t / duration, 0.0, 1.0)) * (right - left); };

    // The vertical scale: the lanes, or for a recording the semitones that were sung.
    float low = 0, high = 1;
    const bool lanes = !r.lanes.empty();
    if (lanes) {
        // Lane i covers i to i + 1 on this scale; 0.3 of a lane stays free at either end.
        low = -0.3f;
        high = float(r.lanes.size()) + 0.3f;
    } else {
        // The range sung, without the odd stray frame (a breath, an octave slip).
        std::vector<float> voiced;
        voiced.reserve(r.pitch.size());
        for (const auto& p : r.pitch)
            if (p.midi > 0) voiced.push_back(p.midi);
        // With nothing voiced these give a scale from 58 to 62.
        float mn = 59, mx = 61;
        if (!voiced.empty()) {
            std::sort(voiced.begin(), voiced.end());
            // Leaves out a hundredth at each end: of 500 sorted values it takes numbers 5 and 494,
            // counted from 0. Below 100 values nothing is left out. Y later clamps the stray ones
            // to the edge.
            mn = voiced[voiced.size() / 100];
            mx = voiced[voiced.size() - 1 - voiced.size() / 100];
        }
        low = std::floor(mn) - 1.0f;
        high = std::ceil(mx) + 1.0f;
    }
    auto Y = [&](float v) { return bottom + (std::clamp(v, low, high) - low) / (high - low) * (top - bottom); };
    // Lane notes are stored untransposed, so the transposition comes off the voice here and is
    // added to the names below. With 3 semitones, a lane of note 60 is labelled as 63 and a sung
    // 63 lands in it.
    auto Coordinate = [&](float voiceMidi) {
        return lanes ? r.LaneCoordinate(voiceMidi - float(r.transposition)) : voiceMidi;
    };

    // Bands with their note names (as sung, so a transposed song names the singer's notes).
    if (lanes) {
        const std::size_t n = r.lanes.size();
        // Names thin out when the bands get too narrow for them.
        const float band = (Y(1) - Y(0));
        // At font 0.25 a name needs about 0.26; bands 0.1 high then get every third name.
        const std::size_t every =
            band >= font * 1.05f ? 1 : std::size_t(std::ceil(font * 1.05f / std::max(band, 1e-3f)));
        for (std::size_t i = 0; i < n; ++i) {
            const float y0 = Y(float(i)), y1 = Y(float(i + 1));
            Box(out, count, {(left + right) / 2, (y0 + y1) / 2}, {right - left, y1 - y0}, 0,
                i % 2 ? kBandLight : kBandDark);
            if (i % every == 0)
                Label(out, count, {left - font * 0.3f, (y0 + y1) / 2},
                      RAPTPitchDetectorExtensions::MidiToNote(r.lanes[i].note + r.transposition), font, 1, kInk);
        }
    } else {
        // From 58 to 62 this draws 59, 60 and 61; the outermost semitones are only margin.
        const int first = int(low) + 1, last = int(high) - 1;
        const int every = std::max(1, int(std::ceil(font * 1.1f / std::max(1e-3f, Y(low + 1) - Y(low)))));
        for (int m = first; m <= last; ++m) {
            Box(out, count, {(left + right) / 2, Y(float(m))}, {right - left, 0.015f}, 0, kBandLight);
            if ((m - first) % every == 0)
                Label(out, count, {left - font * 0.3f, Y(float(m))}, RAPTPitchDetectorExtensions::MidiToNote(m), font,
                      1, kInk);
        }
    }

    // The gaps.
    for (const auto& g : r.gaps) {
        // A recording without lanes skips all its gaps here, as does a gap whose lane is out of
        // range.
        if (g.lane < 0 || std::size_t(g.lane) >= r.lanes.size()) continue;
        // A negative leave marks a gap not yet left, whose box then reaches to the end of the
        // record.
        const float x0 = X(g.arrive), x1 = X(g.leave >= 0 ? g.leave : r.duration);
        const float y0 = Y(float(g.lane) + 0.1f), y1 = Y(float(g.lane) + 0.9f);
        const Vec2 c{(x0 + x1) / 2, (y0 + y1) / 2};
        const Vec2 s{std::max(0.04f, x1 - x0), y1 - y0};
        Box(out, count, c, s, 0, g.movable ? Scaled(kGap, 0.5f) : kGap);
        Box(out, count, {c.x, y0}, {s.x, 0.03f}, 0, kGapEdge);
        Box(out, count, {c.x, y1}, {s.x, 0.03f}, 0, kGapEdge);
    }

    // The sung pitch, decimated to the picture's resolution.
    const std::size_t step = std::max<std::size_t>(1, (r.pitch.size() + kMaxSegments - 1) / kMaxSegments);
    bool have = false;
    Vec2 prev{0, 0};
    double prevT = 0;
    // This cursor only moves forward, past gaps already left, so it relies on pitch and gaps both
    // being in order of time.
    std::size_t gap = 0;
    for (std::size_t i = 0; i < r.pitch.size(); i += step) {
        const auto& p = r.pitch[i];
        if (p.midi <= 0) {
            have = false;
            continue;
        }
        const Vec2 at{X(p.t), Y(Coordinate(p.midi))};
        while (gap < r.gaps.size() && r.gaps[gap].leave >= 0 && r.gaps[gap].leave < p.t) ++gap;
        Color line = kLine;
        // Only fixed gaps judge the line; in a movable one it keeps its plain colour. A negative
        // lane turns huge in the cast and fails the range test.
        if (gap < r.gaps.size() && r.gaps[gap].arrive <= p.t && !r.gaps[gap].movable &&
            std::size_t(r.gaps[gap].lane) < r.lanes.size()) {
            // Rounded to the nearest semitone: 62.6 sung with a transposition of 3 is 59.6 and
            // counts as note 60.
            const int sung = int(std::lround(double(p.midi) - double(r.transposition)));
            line = sung == r.lanes[std::size_t(r.gaps[gap].lane)].note ? kLineOnNote : kLineOffNote;
        }
        // The allowed pause grows with the decimation, or skipped readings would count as breaks:
        // 12000 readings give a step of 25, 0.375 s between points at 15 ms each, and a limit of
        // 1.5 s.
        if (have && p.t - prevT <= kBreakSeconds * double(step)) {
            const Vec2 d = at - prev;
            const float len = std::sqrt(d.x * d.x + d.y * d.y);
            if (len > 1e-4f) {
                const float angle = std::atan2(d.y, d.x) * 57.29578f;
                // Half a line width longer than the distance, so that neighbouring pieces overlap
                // at the bends.
                Box(out, count, (at + prev) * 0.5f, {len + kLineWidth * 0.5f, kLineWidth}, angle, line);
            }
        } else {
            // The first point after a break has nothing to join to; a dot keeps even a single
            // reading visible.
            Box(out, count, at, {kLineWidth, kLineWidth}, 0, line);
        }
        prev = at;
        prevT = p.t;
        have = true;
    }

    // Scrapes as small diamonds, the crash as a cross.
    for (const auto& m : r.marks) {
        // A mark's lane is already a value on the vertical scale, so it skips Coordinate.
        const Vec2 at{X(m.t), Y(m.lane)};
        if (m.kind == RunRecord::MarkKind::Scrape) {
            Box(out, count, at, {0.16f, 0.16f}, 45, kScrape);
        } else {
            Box(out, count, at, {0.5f, 0.09f}, 45, kCrash);
            Box(out, count, at, {0.5f, 0.09f}, -45, kCrash);
        }
    }

    // Times underneath: the start, a tick every 10, 20, 30 or 60 s (as far apart as two labels
    // need), and the end.
    char buf[16];
    const float ty = -h / 2 + font * 0.75f;
    const float labelWidth = 0.55f * small * 5;  // "120 s"
    int every = 10;
    // For 180 s on a plot 7.2 wide, labels 0.55 wide need 0.88: 10 s gives 0.4, 20 s gives 0.8,
    // and 30 s is taken with 1.2. If none is wide enough, 120 stays.
    for (int candidate : {10, 20, 30, 60, 120}) {
        every = candidate;
        if (float(candidate / duration) * (right - left) >= labelWidth * 1.6f) break;
    }
    for (int s = 0; s <= int(duration); s += every) {
        // Stops before a tick whose label would run into the end label; the one at 0 is kept
        // regardless.
        if (s > 0 && float((duration - s) / duration) * (right - left) < labelWidth * 1.3f) break;
        std::snprintf(buf, sizeof buf, "%d s", s);
        Box(out, count, {X(s), bottom}, {0.02f, font * 0.35f}, 0, kFaint);
        Label(out, count, {X(s), ty}, buf, small, 0, kFaint);
    }
    // Uses the raised duration, so an empty record reads "1 s".
    std::snprintf(buf, sizeof buf, "%.0f s", duration);
    Label(out, count, {X(duration) + font * 0.5f, ty}, buf, small, 1, kFaint);
}

void UIRunChart::RemapReferences(const CloneMap& map) {
    map.Remap(_onNoteText);
    map.Remap(_latenessText);
    map.Remap(_deviationText);
}

}  // namespace puffkin
