// End to end through the simulator: the real scene, headless microphone, tracker and steering.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "SimLevelCases.h"
#include "gameplay/GameController.h"
#include "gameplay/GameplayScene.h"
#include "gameplay/Obstacle.h"
#include "gameplay/Puffkin.h"
#include "headless/SimCore.h"
#include "levels/ContentLoader.h"
#include "levels/LevelTiming.h"
#include "pitch/MicrophonePitchDetector.h"
#include "pitch/RAPTPitchDetectorExtensions.h"
#include "platform/audio/HeadlessMicrophone.h"
#include "platform/engine/Engine.h"
#include "platform/engine/HeadlessBackend.h"
#include "platform/system/Json.h"
#include "platform/system/Log.h"

namespace puffkin::test {
namespace {

using Difficulty = LevelContainerSO::Difficulty;

// Hands out the one shared copy, so the content is parsed once however many runs the tests make.
const LoadedContent& Content() { return sim::GameContent(); }

// Sets only the song and the difficulty. The other options keep their defaults, and a test changes
// just the ones it is about.
sim::RunOptions Level(const std::string& song, Difficulty d) {
    sim::RunOptions o;
    o.songId = song;
    o.difficulty = d;
    return o;
}

struct SimulatorTest : ::testing::Test {
    void SetUp() override {
        Debug::SetSilent(true);
        // A fatal failure in SetUp makes googletest skip the test body, so no test goes on to run
        // levels from content that did not load.
        ASSERT_TRUE(Content().ok()) << Content().fatalError;
    }
};

// Every level of the pack, Kids, Normal and Maestro alike, at the three voice ranges the game
// must serve: no calibration, a bass (the songs lie above it) and a soprano (they lie below).
struct EveryLevel : SimulatorTest, ::testing::WithParamInterface<std::string> {};

// One set of options serves all three ranges: the level is set once, and each turn of the loop
// overwrites only the two range limits. A simulator error ends the test at once, while a missed
// star or bonus is recorded and the next range is still tried.
TEST_P(EveryLevel, IsWonWithThreeStarsAtEveryRange) {
    sim::RunOptions o;
    const std::string level = GetParam();
    ASSERT_TRUE(sim::SetLevel(level, o)) << level;
    for (const sim::VoiceRange& range : sim::kVoiceRanges) {
        SCOPED_TRACE(range.name);
        o.rangeLow = range.low;
        o.rangeHigh = range.high;
        const sim::RunResult r = sim::RunLevel(Content(), o);
        ASSERT_TRUE(r.error.empty()) << r.error;
        const std::string what = sim::ResultJson(r);
        EXPECT_TRUE(r.won) << what;
        EXPECT_EQ(r.stars, 3) << what;
        EXPECT_FALSE(r.touched) << what;
        EXPECT_EQ(r.bonusesPicked, r.bonusCount) << what;
        if (o.tutorial) {
            EXPECT_EQ(r.level, "Tutorial");
        }
        // The range is recognised by its upper limit: 55 occurs only in the bass entry of
        // kVoiceRanges. Changing that entry without changing this line would silently drop the
        // check.
        if (range.high == 55) {
            EXPECT_LT(r.transposition, 0) << what;  // every song lies above a bass voice
        }
        // The low limit of 60 marks the soprano. Unlike the bass, a soprano may get a song
        // untransposed, so zero is accepted, but any shift there is must go upwards.
        if (range.low == 60 && r.transposition != 0) {
            EXPECT_GT(r.transposition, 0) << what;
        }
    }
}

// Googletest asks for these values while it registers the tests, before any SetUp has run.
// GameContent therefore has to load the content and silence the log without the fixture's help.
std::vector<std::string> AllLevels() { return sim::ListLevels(Content()); }

// Googletest takes only letters, digits and underscores in a parameter's name, and each name must
// be unique. Every other character becomes an underscore, so "a-b c" gives "a_b_c"; two levels
// that differ only in such characters would collide. The cast is needed because isalnum is
// undefined for a negative char.
std::string TestName(const ::testing::TestParamInfo<std::string>& info) {
    std::string name;
    for (char c : info.param) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Pack, EveryLevel, ::testing::ValuesIn(AllLevels()), TestName);

TEST_F(SimulatorTest, AWrongNoteLoses) {
    const std::pair<const char*, Difficulty> levels[] = {
        {"twinkle", Difficulty::Kids}, {"ode-to-joy", Difficulty::Normal}, {"jingle-bells", Difficulty::Maestro}};
    for (const auto& [song, difficulty] : levels) {
        SCOPED_TRACE(song);
        sim::RunOptions o = Level(song, difficulty);
        // Counted from 1, so 3 means the obstacle at index 2 of the list built below.
        o.wrongObstacle = 3;
        const sim::RunResult r = sim::RunLevel(Content(), o);
        EXPECT_TRUE(r.completed);
        EXPECT_FALSE(r.won) << sim::ResultJson(r);
        EXPECT_EQ(r.stars, 0);
        // The result names the place: the third obstacle, its note, and the wrong note heard.
        std::string error;
        // The timeline also holds marks that are not obstacles, so these are filtered out before
        // counting. The mark number the result reports is still the one from the full timeline,
        // kept in each item.
        const auto timeline = sim::LevelTimeline(Content(), o, &error);
        std::vector<sim::TimelineItem> obstacles;
        for (const auto& it : timeline)
            if (it.type == LevelSO::MarkType::Obstacle || it.type == LevelSO::MarkType::MovableObstacle)
                obstacles.push_back(it);
        ASSERT_TRUE(r.lostAt.has_value()) << sim::ResultJson(r);
        // Must come before the reads of obstacles[2] below, which would otherwise run past the end
        // of a short list.
        ASSERT_GE(obstacles.size(), 3u);
        EXPECT_EQ(r.lostAt->obstacle, 3);
        EXPECT_EQ(r.lostAt->mark, obstacles[2].mark);
        EXPECT_EQ(r.lostAt->gapMidi, obstacles[2].voiceMidi);
        // The note heard has to be at least two semitones from the gap's note, in either
        // direction, to count as the wrong one.
        EXPECT_GE(std::abs(r.lostAt->heardMidi - r.lostAt->gapMidi), 2) << sim::ResultJson(r);
        EXPECT_NEAR(r.lostAt->time, obstacles[2].arrive, 0.5);
        const Json json = Json::parse(sim::ResultJson(r));
        EXPECT_EQ(json["lostAt"]["obstacle"], 3);
        EXPECT_EQ(json["lostAt"]["gapNote"], RAPTPitchDetectorExtensions::MidiToNote(obstacles[2].voiceMidi));
    }
    // The counterpart: a won run has no place of loss, and its JSON shows null there.
    const sim::RunResult won = sim::RunLevel(Content(), Level("twinkle", Difficulty::Kids));
    EXPECT_TRUE(won.won);
    EXPECT_FALSE(won.lostAt.has_value());
    EXPECT_TRUE(Json::parse(sim::ResultJson(won))["lostAt"].is_null());
}

TEST_F(SimulatorTest, SilenceInflatesTheAvatarIntoTheFirstObstacle) {
    sim::RunOptions o = Level("twinkle", Difficulty::Kids);
    o.silent = true;
    std::string error;
    const auto timeline = sim::LevelTimeline(Content(), o, &error);
    // Finds when the first obstacle is due, from the same options as the run, so that the time of
    // the loss can be compared with it.
    const auto first = std::find_if(timeline.begin(), timeline.end(), [](const sim::TimelineItem& it) {
        return it.type == LevelSO::MarkType::Obstacle || it.type == LevelSO::MarkType::MovableObstacle;
    });
    ASSERT_NE(first, timeline.end());
    bool inflated = false;
    // The scene is handed out only during the run, so the exploded state is noted in the frame
    // where it is seen and checked afterwards.
    o.onFrame = [&](Engine&, GameplayScene& scene, double) {
        if (scene.puffkin->state() == Puffkin::State::Exploded) inflated = true;
    };
    const sim::RunResult r = sim::RunLevel(Content(), o);
    EXPECT_TRUE(r.completed);
    EXPECT_FALSE(r.won);
    EXPECT_TRUE(inflated);
    // The touch comes as the first obstacle reaches the avatar, not later.
    EXPECT_LT(r.duration, first->arrive + 0.2) << sim::ResultJson(r);
    // Together with the line above this frames the loss: for an obstacle due at 10.0 s the run
    // must end between 9.0 and 10.2 s. An earlier end would mean that something other than the
    // obstacle stopped the level.
    EXPECT_GT(r.duration, first->arrive - 1.0) << sim::ResultJson(r);
    ASSERT_TRUE(r.lostAt.has_value());
    EXPECT_EQ(r.lostAt->obstacle, 1);
    EXPECT_EQ(r.lostAt->heardMidi, -1);  // nothing heard
}

TEST_F(SimulatorTest, AnUnreadableVoiceFileIsAnErrorWithItsReason) {
    // A header claiming 100 Hz once took gigabytes to resample, and bad_alloc aborted the run.
    const std::string path = ::testing::TempDir() + "/voice-100hz.wav";
    {
        SF_INFO info{};
        info.samplerate = 100;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr);
        // At 100 Hz these 50,000 samples stand for 500 seconds of sound. The file itself is a
        // well-formed WAV, so it is the rate that has to be refused.
        std::vector<short> samples(50000, 1000);
        sf_write_short(f, samples.data(), sf_count_t(samples.size()));
        // Closing completes the file on disk, so it has to happen before the simulator opens it.
        sf_close(f);
    }
    const std::string text = ::testing::TempDir() + "/voice-words.wav";
    std::FILE* t = std::fopen(text.c_str(), "w");
    ASSERT_NE(t, nullptr);
    std::fputs("not a recording\n", t);
    std::fclose(t);
    // The two files fail in different ways: one is a WAV with an unusable rate, the other is no
    // sound file at all. In both cases the error must name the file as well as the reason.
    for (const auto& [file, reason] :
         {std::pair<std::string, std::string>{path, "sample rate of 100 Hz"}, {text, "Format not recognised"}}) {
        sim::RunOptions o = Level("twinkle", Difficulty::Kids);
        o.voiceFile = file;
        const sim::RunResult r = sim::RunLevel(Content(), o);
        EXPECT_NE(r.error.find(file), std::string::npos) << r.error;
        EXPECT_NE(r.error.find(reason), std::string::npos) << r.error;
    }
}

TEST_F(SimulatorTest, ALevelWaitsForAnUnpluggedMicrophoneAndIsWonOnceItIsBack) {
    // Pulled out mid-level for eight seconds: nothing moves, nothing is lost, and once it is
    // plugged in again (reopened by the capture loop) the level goes on and is won.
    sim::RunOptions o = Level("twinkle", Difficulty::Kids);
    // -1 means "not yet" for all three times, and the callback uses that to do each step once and
    // in order: unplug, plug in, resume.
    double unpluggedAt = -1, pluggedAt = -1, resumedAt = -1;
    int pausedFrames = 0;
    float xAtPause = 0;
    bool movedWhilePaused = false, failedWhilePaused = false;
    o.onFrame = [&](Engine& engine, GameplayScene& scene, double now) {
        // The cast is unchecked and holds only because these runs use the headless microphone;
        // Plug and Unplug are called through that type.
        auto& mic = static_cast<HeadlessMicrophone&>(engine.Microphone());
        GameController& gc = *scene.controller;
        // The first frame at or after 6 s unplugs the device, and the first frame at least 8 s
        // later plugs it in again. The wait is measured from the real time of unplugging, not from
        // 6.0.
        if (unpluggedAt < 0 && now >= 6.0) {
            mic.Unplug();
            unpluggedAt = now;
        } else if (pluggedAt < 0 && unpluggedAt >= 0 && now >= unpluggedAt + 8.0) {
            mic.Plug();
            pluggedAt = now;
        }
        if (gc.pausedForMicrophone()) {
            if (!gc.obstacles().empty()) {
                const float x = gc.obstacles().front()->transform().position().x;
                // The first paused frame gives the position to hold. Comparing floats exactly is
                // right here, because an obstacle that is not moved keeps the very same value.
                if (pausedFrames == 0) xAtPause = x;
                else if (x != xAtPause) movedWhilePaused = true;
            }
            ++pausedFrames;
            if (!gc.isRunning()) failedWhilePaused = true;
        } else if (pluggedAt >= 0 && resumedAt < 0) {
            resumedAt = now;
        }
    };
    const sim::RunResult r = sim::RunLevel(Content(), o);
    // Checked first, because if the level ended before the device was plugged in again, the
    // figures below would mean nothing.
    ASSERT_GE(pluggedAt, 0) << sim::ResultJson(r);
    EXPECT_TRUE(r.won) << sim::ResultJson(r);
    EXPECT_FALSE(failedWhilePaused);
    EXPECT_FALSE(movedWhilePaused);
    // Paused for the whole time the device was away, and going on within the retry period.
    EXPECT_GE(pausedFrames, int(8.0 * sim::kFrameRate) - 2);
    ASSERT_GE(resumedAt, 0);
    EXPECT_LE(resumedAt - pluggedAt, MicrophonePitchDetector::kReopenSeconds + 0.1);
}

// The bot plans from the timeline, so the timeline must agree with the game to the frame.
TEST_F(SimulatorTest, TheTimelineMatchesTheGame) {
    sim::RunOptions o = Level("deck-the-halls", Difficulty::Kids);
    std::string error;
    const auto timeline = sim::LevelTimeline(Content(), o, &error);
    ASSERT_TRUE(error.empty()) << error;
    // Entry i is the time of the first frame by which the game had passed mark i. If the index
    // rises by two within one frame, that time is entered twice, so entries stay in step with the
    // marks.
    std::vector<double> handled;
    o.onFrame = [&](Engine&, GameplayScene& scene, double now) {
        while (int(handled.size()) < scene.controller->nextMarkIndex()) handled.push_back(now);
    };
    const sim::RunResult r = sim::RunLevel(Content(), o);
    ASSERT_TRUE(r.won) << sim::ResultJson(r);
    // Equal sizes are required before the loop below reads both lists with one index.
    ASSERT_EQ(handled.size(), timeline.size());
    for (std::size_t i = 0; i < handled.size(); ++i) EXPECT_NEAR(handled[i], timeline[i].handled, 1e-6) << i;
}

// The checker and the passage rule measure on LevelGeometry's defaults: they must be the scene's.
TEST_F(SimulatorTest, TheCheckersScreenIsTheGames) {
    sim::RunOptions o = Level("twinkle", Difficulty::Kids);
    // Silence loses this level at the first obstacle, which keeps the run short; all the measuring
    // is done in the first frame.
    o.silent = true;
    bool seen = false;
    o.onFrame = [&](Engine&, GameplayScene& scene, double) {
        if (seen) return;
        seen = true;
        const LevelGeometry g;
        const sim::TimelineGeometry t = sim::SceneGeometry(scene);
        EXPECT_FLOAT_EQ(g.screenWidth, t.width);
        EXPECT_FLOAT_EQ(g.playX, t.playX);
        EXPECT_NEAR(g.obstacleMargin, t.obstacleMargin, 1e-5);
        EXPECT_NEAR(g.bonusWidth, t.bonusWidth, 1e-5);
        const GameController& gc = *scene.controller;
        // The play bounds are a vector with the top in x and the bottom in y.
        EXPECT_NEAR(g.laneTop, gc.verticalPlayBounds().x, 1e-5);
        EXPECT_NEAR(g.laneBottom, gc.verticalPlayBounds().y, 1e-5);
        EXPECT_NEAR(g.holeSize, gc.holeSize(), 1e-5);
        EXPECT_FLOAT_EQ(g.moveSpeed, scene.puffkin->moveSpeed());
        EXPECT_NEAR(g.fishHeight, scene.puffkin->implodedHeight(), 1e-5);
        EXPECT_NEAR(g.startY, scene.puffkin->playPosition().y, 1e-5);
    };
    sim::RunLevel(Content(), o);
    // Without this the test would pass even if the callback were never called and nothing had been
    // compared.
    EXPECT_TRUE(seen);
}

// Figure: from a sung note change to the avatar's lane changing, over a melody with nothing ahead.
TEST_F(SimulatorTest, SteeringLatency) {
    sim::RunOptions o = Level("ode-to-joy", Difficulty::Kids);
    o.silent = true;  // the melody below is pushed in instead of the level's own
    std::vector<sim::SungNote> melody;
    // Neighbouring entries always differ, so each note asks for a lane change. They still differ
    // when a level has only three lanes and 3 is cut down to 2 below.
    const int lanes[] = {0, 2, 1, 3, 0, 1, 2, 0, 3, 1};
    std::vector<double> latencies;
    std::size_t next = 0;
    // The lane the avatar is expected to reach, or -1 while no change is being timed.
    int target = -1;
    std::shared_ptr<sim::BotVoice> voice;
    double micOffset = 0;
    o.onFrame = [&](Engine& engine, GameplayScene& scene, double now) {
        GameController& gc = *scene.controller;
        LevelSO& level = *gc.currentLevel();
        // The melody is built in the first frame rather than before the run, because it needs the
        // loaded level's lanes and the transposition. The empty pointer marks that this is still
        // to be done.
        if (!voice) {
            // Before the first obstacle arrives: sing one note per 0.8 s, a lane apart or more.
            double t = now + 0.5;
            for (int lane : lanes) {
                const int l = std::min(lane, int(level.levels().size()) - 1);
                melody.push_back({t, t + 0.8, int(level.levels()[std::size_t(l)].note) + gc.transposition()});
                t += 0.8;
            }
            for (std::size_t i = 1; i < melody.size(); ++i) melody[i].start = melody[i - 1].end;
            auto& mic = static_cast<HeadlessBackend&>(engine.backend()).microphone();
            // The generator is asked for sound by the microphone's clock, but the melody is
            // written in scene time. If the microphone has recorded 2.1 s when the scene is at
            // 2.0, the offset is 0.1, and a request for 3.1 s gives the melody at 3.0.
            micOffset = double(mic.totalSamplesRecorded()) / mic.sampleRate() - now;
            voice = std::make_shared<sim::BotVoice>(melody, mic.sampleRate());
            // Both values are captured by copy, since the generator goes on being called after
            // this frame; its share of the pointer keeps the voice alive.
            mic.SetGenerator([v = voice, off = micOffset](double t) { return v->Sample(t - off); });
        }
        while (next < melody.size() && now >= melody[next].start) {
            target = gc.MidiToSlot(melody[next].midi - gc.transposition());
            // A note in the same lane as the one before causes no movement to time, so it is not
            // waited for.
            if (next > 0 && gc.MidiToSlot(melody[next - 1].midi - gc.transposition()) == target) target = -1;
            ++next;
        }
        // Each change is counted once, in the first frame where the avatar's level matches. If the
        // next note starts before that, its target replaces this one and the slower change goes
        // uncounted, which is why a minimum number of measurements is required below.
        if (target >= 0 && scene.puffkin->level() == target && next > 0) {
            latencies.push_back((now - melody[next - 1].start) * 1000.0);
            target = -1;
        }
    };
    sim::RunLevel(Content(), o);
    ASSERT_GE(latencies.size(), 6u);
    std::sort(latencies.begin(), latencies.end());
    // With an even count this takes the upper of the two middle values: index 5 of ten.
    const double median = latencies[latencies.size() / 2];
    const double worst = latencies.back();
    std::printf("steering latency over %zu note changes: median %.0f ms, worst %.0f ms\n", latencies.size(), median,
                worst);
    RecordProperty("latency_median_ms", int(median));
    RecordProperty("latency_worst_ms", int(worst));
    // One event every 0.18 s plus the tracker's settling: well under half a second.
    EXPECT_LT(worst, 500.0);
}

}  // namespace
}  // namespace puffkin::test
