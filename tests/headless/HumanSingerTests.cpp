// The simulator's human singer: it reacts to what it sees, inside the spreads it is given, and a
// seed fixes its performance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "SimLevelCases.h"
#include "gameplay/GameController.h"
#include "gameplay/GameplayScene.h"
#include "gameplay/Puffkin.h"
#include "headless/HumanSinger.h"
#include "headless/SimCore.h"
#include "levels/ContentLoader.h"
#include "pitch/RAPTPitchDetector.h"
#include "platform/engine/Transform.h"
#include "platform/system/Log.h"

namespace puffkin::test {
namespace {

const LoadedContent& Content() { return sim::GameContent(); }

// One level's plan for one case. The item and after fields of a note are indices into this
// timeline, so the two vectors belong together.
struct Planned {
    std::string level;
    std::vector<sim::TimelineItem> timeline;
    std::vector<sim::HumanNote> notes;
};

struct PlanCase {
    sim::HumanStyle style;
    std::uint32_t seed;
};

// Plans every level for each case against the level's real scene (lanes, transposition):
// out[case][level].
std::vector<std::vector<Planned>> PlanEveryLevel(const std::vector<PlanCase>& cases) {
    // Sized up front because the frame callback appends to out[c] by index.
    std::vector<std::vector<Planned>> out(cases.size());
    for (const std::string& name : sim::ListLevels(Content())) {
        sim::RunOptions o;
        // EXPECT rather than ASSERT: a fatal assertion returns without a value, which does not
        // compile in a function that returns one.
        EXPECT_TRUE(sim::SetLevel(name, o)) << name;
        o.silent = true;
        bool done = false;
        // Called on every frame, but the plans are made on the first one only; without the flag
        // each level would be appended once per frame. By then the controller must already have
        // its level, which is dereferenced here.
        o.onFrame = [&](Engine&, GameplayScene& scene, double) {
            if (done) return;
            done = true;
            const GameController& gc = *scene.controller;
            // Built once per level and copied into each case, so differences between cases come
            // from the style and the seed alone.
            const auto timeline = sim::BuildTimeline(*gc.currentLevel(), gc.transposition(), sim::SceneGeometry(scene));
            for (std::size_t c = 0; c < cases.size(); ++c)
                out[c].push_back({name, timeline,
                                  sim::PlanHumanSinging(*gc.currentLevel(), timeline, gc.transposition(),
                                                        cases[c].style, cases[c].seed)});
        };
        // The run serves only to bring up the scene; its result is dropped. The callback holds
        // references to locals, which live until this returns.
        sim::RunLevel(Content(), o);
    }
    return out;
}

// Range of the values seen so far. It starts inverted, so the first value sets both ends, and a
// range that got no value fails the end-to-end checks instead of passing them unnoticed.
struct Spread {
    double lo = 1e9, hi = -1e9;
    void Add(double v) { lo = std::min(lo, v), hi = std::max(hi, v); }
};

struct StyleCase {
    const char* name;
    sim::HumanStyle style;
};

// Bounds are checked note by note, while the spreads are pooled over five seeds and all levels of
// a style, since a single plan has too few draws to show that a range is used up to its ends.
TEST(HumanSinger, MovesOnOnlyAfterTheFishHasLeftAGapAndWithinItsSpreads) {
    Debug::SetSilent(true);
    ASSERT_TRUE(Content().ok()) << Content().fatalError;
    const StyleCase cases[] = {{"human", sim::HumanStyle::Careful()}, {"careless", sim::HumanStyle::Careless()}};
    for (const StyleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const sim::HumanStyle& s = c.style;
        Spread reaction, lead, detune;
        std::vector<PlanCase> seeds;
        for (std::uint32_t seed = 1; seed <= 5; ++seed) seeds.push_back({s, seed});
        const auto plans = PlanEveryLevel(seeds);
        for (std::uint32_t seed = 1; seed <= 5; ++seed) {
            // Seeds count from 1, cases from 0.
            for (const Planned& p : plans[seed - 1]) {
                SCOPED_TRACE(p.level + " seed " + std::to_string(seed));
                ASSERT_FALSE(p.notes.empty());
                for (std::size_t k = 0; k < p.notes.size(); ++k) {
                    const sim::HumanNote& n = p.notes[k];
                    ASSERT_LT(n.note.start, n.note.end);
                    if (k > 0) {
                        // Notes may touch, as legato ones do, so only a real overlap fails; 1e-9
                        // allows for rounding.
                        ASSERT_GE(n.note.start, p.notes[k - 1].note.end - 1e-9) << "notes overlap at " << k;
                        // Strictly rising: an item gets at most one note, though items may be
                        // skipped.
                        ASSERT_GT(n.item, p.notes[k - 1].item);
                    }
                    detune.Add(n.note.cents);
                    EXPECT_LE(std::abs(n.note.cents), s.detuneCents + 1e-9);
                    // No note for a later item is sung while the fish is inside an earlier gap.
                    for (int i = 0; i < n.item; ++i) {
                        const sim::TimelineItem& it = p.timeline[std::size_t(i)];
                        if (it.item()) {
                            EXPECT_GE(n.note.start, it.leave + s.reactionMin - 1e-9) << "item " << i;
                        }
                    }
                    const sim::TimelineItem& it = p.timeline[std::size_t(n.item)];
                    // This note was prompted by leaving the gap at index after, so its delay
                    // counts as reaction time. It takes over from the note before it, which must
                    // therefore exist.
                    if (n.after >= 0) {
                        const double r = n.note.start - p.timeline[std::size_t(n.after)].leave;
                        reaction.Add(r);
                        EXPECT_LE(r, s.reactionMax + 1e-9);
                        EXPECT_DOUBLE_EQ(p.notes[k - 1].note.end, n.note.start) << "a change is sung legato";
                    } else if (n.note.start > 0) {
                        const double l = it.arrive - n.note.start;
                        lead.Add(l);
                        EXPECT_GE(l, s.leadMin - 1e-9);
                        EXPECT_LE(l, s.leadMax + 1e-9);
                    }
                }
            }
        }
        // Over some hundred draws the spreads are used from end to end.
        const double rw = s.reactionMax - s.reactionMin, lw = s.leadMax - s.leadMin;
        EXPECT_LT(reaction.lo, s.reactionMin + 0.1 * rw);
        EXPECT_GT(reaction.hi, s.reactionMax - 0.1 * rw);
        EXPECT_LT(lead.lo, s.leadMin + 0.1 * lw);
        EXPECT_GT(lead.hi, s.leadMax - 0.1 * lw);
        // Detune goes both ways from zero, so each side is checked: with a limit of 30 cents, some
        // note must be above 24 and some below -24.
        EXPECT_GT(detune.hi, 0.8 * s.detuneCents);
        EXPECT_LT(detune.lo, -0.8 * s.detuneCents);
    }
    // The careless singer's spreads are twice the careful one's, about the same middles.
    const sim::HumanStyle h = sim::HumanStyle::Careful(), c = sim::HumanStyle::Careless();
    EXPECT_DOUBLE_EQ(c.reactionMax - c.reactionMin, 2 * (h.reactionMax - h.reactionMin));
    EXPECT_DOUBLE_EQ(c.leadMax - c.leadMin, 2 * (h.leadMax - h.leadMin));
    // Equal sums mean equal middles: 0.15 to 0.35 s widened to twice its width is 0.05 to 0.45 s,
    // and both add up to 0.5.
    EXPECT_DOUBLE_EQ(c.reactionMin + c.reactionMax, h.reactionMin + h.reactionMax);
    EXPECT_DOUBLE_EQ(c.detuneCents, 2 * h.detuneCents);
}

TEST(HumanSinger, LateAndDetunedByAKnownAmount) {
    Debug::SetSilent(true);
    sim::HumanStyle late = sim::HumanStyle::Careful();
    late.late = 0.25;
    late.offsetCents = -40;
    // The shared seed gives both plans the same random draws, which leaves the lateness and the
    // offset as the only differences.
    const auto plans = PlanEveryLevel({{sim::HumanStyle::Careful(), 3}, {late, 3}});
    const auto &plain = plans[0], &shifted = plans[1];
    ASSERT_EQ(plain.size(), shifted.size());
    for (std::size_t l = 0; l < plain.size(); ++l) {
        ASSERT_EQ(plain[l].notes.size(), shifted[l].notes.size()) << plain[l].level;
        for (std::size_t k = 0; k < plain[l].notes.size(); ++k) {
            const sim::SungNote &a = plain[l].notes[k].note, &b = shifted[l].notes[k].note;
            EXPECT_NEAR(b.start - a.start, 0.25, 1e-9);
            // Start and end move together, so each note keeps its length.
            EXPECT_NEAR(b.end - a.end, 0.25, 1e-9);
            EXPECT_NEAR(b.cents - a.cents, -40, 1e-9);
            EXPECT_EQ(a.midi, b.midi);
        }
    }
}

// The voice sings each note where the plan puts it: the tracker hears its detune, under the scoop,
// the vibrato and the breath.
TEST(HumanSinger, TheTrackerHearsEachNoteAsDetunedAsPlanned) {
    const sim::HumanStyle style = sim::HumanStyle::Careful();
    struct Case {
        int midi;
        double cents;
    };
    const Case cases[] = {{57, -40}, {64, 0}, {72, 25}, {60, -15}};
    std::vector<sim::HumanNote> notes;
    // Each note lasts 1.6 s and the next starts 2.2 s after it, leaving 0.6 s of rest. The starts
    // are 0.5, 2.7, 4.9 and 7.1 s, and t ends at 9.3 s, the length of the recording.
    double t = 0.5;
    for (const Case& c : cases) {
        sim::HumanNote n;
        n.note = {t, t + 1.6, c.midi, c.cents};
        // The scoop and the attack are set to the style's maximum, the hardest case for hearing
        // the planned pitch.
        n.scoopCents = style.scoopMaxCents;
        n.attack = style.attackMax;
        n.vibratoHz = style.vibratoHz;
        notes.push_back(n);
        t += 2.2;
    }
    constexpr int kRate = 16000;
    sim::HumanVoice voice(notes, style, kRate, 5);
    std::vector<float> samples(std::size_t(t * kRate));
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = voice.Sample(double(i) / kRate);
    RAPTPitchDetector tracker;
    float db = 0;
    const std::vector<float> f0 = tracker.getPitch(samples, db, float(kRate));
    // Seconds per pitch value, worked out from the number of values returned, so the test does not
    // depend on the tracker's step size.
    const double frame = double(samples.size()) / kRate / double(f0.size());
    for (const sim::HumanNote& n : notes) {
        SCOPED_TRACE(n.note.midi);
        std::vector<double> cents;
        // Skips the first 0.4 s, where scoop and attack bend the pitch, and the last 0.2 s, which
        // leaves 1.0 s of each note. Values of 0 carry no pitch and would break the logarithm. The
        // rest become cents from the note's exact pitch: 57 is 220 Hz, so 215 Hz comes out at
        // about -40.
        for (std::size_t i = std::size_t((n.note.start + 0.4) / frame); i < std::size_t((n.note.end - 0.2) / frame);
             ++i)
            if (f0[i] > 0)
                cents.push_back(1200.0 * std::log2(f0[i] / (440.0 * std::pow(2.0, (n.note.midi - 69) / 12.0))));
        // Also protects the indexing below from an empty list.
        ASSERT_GT(cents.size(), 50u);
        std::sort(cents.begin(), cents.end());
        // The median ignores a few stray frames, and the swings of the vibrato to either side
        // cancel out in it.
        EXPECT_NEAR(cents[cents.size() / 2], n.note.cents, 10.0);
        // Vibrato around it, not a steady tone.
        EXPECT_GT(cents[cents.size() * 9 / 10] - cents[cents.size() / 10], 15.0);
    }
}

// What the fish did, frame by frame, and the pitch the game heard: enough to tell two runs apart.
std::vector<float> Track(sim::RunOptions o, sim::RunResult& r) {
    std::vector<float> y;
    // The options are a copy, so replacing the callback leaves the caller's untouched.
    o.onFrame = [&](Engine&, GameplayScene& scene, double) { y.push_back(scene.puffkin->transform().position().y); };
    r = sim::RunLevel(Content(), o);
    // Appended to the same vector, so one comparison covers both the movement and the pitch, and a
    // run of another length differs too.
    for (const auto& p : r.record.pitch) y.push_back(p.midi);
    return y;
}

TEST(HumanSinger, TheSameSeedSingsTheSameRunAndOthersDiffer) {
    Debug::SetSilent(true);
    sim::RunOptions o;
    ASSERT_TRUE(sim::SetLevel("twinkle Kids", o));
    o.singer = sim::RunOptions::Singer::Human;
    o.seed = 7;
    sim::RunResult a, b, other, careless;
    const auto ya = Track(o, a), yb = Track(o, b);
    EXPECT_EQ(sim::ResultJson(a), sim::ResultJson(b));
    // Exact equality of floats: a repeated run must match bit for bit, not just closely.
    EXPECT_EQ(ya, yb);
    ASSERT_EQ(a.sung.size(), b.sung.size());
    for (std::size_t i = 0; i < a.sung.size(); ++i) EXPECT_EQ(a.sung[i].start, b.sung[i].start) << i;

    o.seed = 8;
    const auto yo = Track(o, other);
    // Back to the first seed, so that the careless run differs from run a by its style alone.
    o.seed = 7;
    o.singer = sim::RunOptions::Singer::Careless;
    const auto yc = Track(o, careless);
    EXPECT_NE(ya, yo);
    EXPECT_NE(ya, yc);
    ASSERT_FALSE(careless.sung.empty());
    EXPECT_NE(a.sung.front().start, careless.sung.front().start);
    // The tracker hears the person: the fish gets through the first gaps.
    EXPECT_TRUE(a.completed);
    EXPECT_GT(a.duration, 20.0) << sim::ResultJson(a);
}

}  // namespace
}  // namespace puffkin::test
