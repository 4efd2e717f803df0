/*
 * Plays a level without a display and with a simulated singer, then reports the outcome.
 * BuildTimeline turns the level's marks into times, PlanSinging turns these into notes, and
 * BotVoice turns the notes into samples for the headless microphone, from which the game's own
 * pitch detector steers the avatar. Session owns the engine, store and scene of one run: Start
 * must succeed before Play, and the voice is planned after Play because it needs the current level
 * and its transposition. RunLevel ties these together and fills a RunResult, which the last
 * functions write as JSON. The timeline and the planner also work on a scene built elsewhere.
 */
#include "headless/SimCore.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "gameplay/Bonus.h"
#include "gameplay/GameController.h"
#include "gameplay/GameplayScene.h"
#include "gameplay/Obstacle.h"
#include "gameplay/ObstacleHalf.h"
#include "gameplay/Puffkin.h"
#include "gameplay/RunRecorder.h"
#include "gameplay/ScreenService.h"
#include "headless/HumanSinger.h"
#include "levels/LevelTiming.h"
#include "levels/SaveGame.h"
#include "pitch/FastPitch.h"
#include "pitch/MicrophonePitchDetector.h"
#include "pitch/RAPTPitchDetectorExtensions.h"
#include "platform/engine/Engine.h"
#include "platform/engine/HeadlessBackend.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/Tween.h"
#include "platform/storage/MemoryPreferenceStore.h"

namespace puffkin::sim {

namespace {
constexpr double kPi = 3.14159265358979323846;

// Three decimals keep times to the millisecond: 1.23456 becomes 1.235.
double Num(double v) { return JsonRounded(v, 3); }

}  // namespace

const char* MarkTypeName(LevelSO::MarkType type) {
    // There is no default case, so a compiler that checks enum switches can point out a new mark
    // type without a name.
    switch (type) {
    case LevelSO::MarkType::Obstacle: return "Obstacle";
    case LevelSO::MarkType::MovableObstacle: return "MovableObstacle";
    case LevelSO::MarkType::Pause: return "Pause";
    case LevelSO::MarkType::Bonus: return "Bonus";
    case LevelSO::MarkType::Sound: return "Sound";
    case LevelSO::MarkType::SoundPause: return "SoundPause";
    }
    return "?";
}

// Makes one item for each entry of TimeMarks, which does the timing from the geometry given here.
// The geometry must come from the scene that will be played, or the arrival times will not fit the
// avatar.
std::vector<TimelineItem> BuildTimeline(const LevelSO& level, int transposition, const TimelineGeometry& g) {
    LevelGeometry lg;
    lg.screenWidth = g.width;
    lg.playX = g.playX;
    lg.obstacleMargin = g.obstacleMargin;
    lg.bonusWidth = g.bonusWidth;
    lg.rampSeconds = g.rampSeconds;
    std::vector<TimelineItem> out;
    for (const MarkTime& t : TimeMarks(level, lg)) {
        const auto& m = level.notation()[t.mark];
        TimelineItem it;
        it.mark = int(t.mark);
        it.type = m.type;
        it.handled = t.handled;
        it.songMidi = int(m.midi);
        // The level is written in song notes, while the singer needs them shifted to the own
        // voice: song note 60 with a transposition of -5 is sung as 55.
        it.voiceMidi = int(m.midi) + transposition;
        it.lane = t.lane;
        if (it.item()) {
            // PlanSinging counts a bonus's bobbing from this time.
            it.spawnTime = it.handled;
            it.arrive = t.arrive;
            it.leave = t.leave;
        } else if (m.type == LevelSO::MarkType::Sound) {
            // A hint sounds a fixed delay after its mark is handled. Its length is a multiple of
            // the level's sound length: 0.5 s times 4 gives 2 s.
            it.play = it.handled + kHintDelaySeconds;
            it.length = double(level.soundLength()) * m.length;
        }
        out.push_back(it);
    }
    return out;
}

// The fields depend on the kind of mark. Items get lane, notes and passage times, sounds get their
// note and playing time, and the rest only mark, type and time.
std::string TimelineJson(const TimelineItem& it) {
    Json j = {{"mark", it.mark}, {"type", MarkTypeName(it.type)}, {"handled_s", Num(it.handled)}};
    if (it.item()) {
        j["lane"] = it.lane;
        j["songMidi"] = it.songMidi;
        j["voiceMidi"] = it.voiceMidi;
        j["arrive_s"] = Num(it.arrive);
        j["leave_s"] = Num(it.leave);
    } else if (it.type == LevelSO::MarkType::Sound) {
        j["voiceMidi"] = it.voiceMidi;
        j["play_s"] = Num(it.play);
        j["length_s"] = Num(it.length);
    }
    return JsonText(j);
}

namespace {

// When to move on from item a to the next one, as a singer who knows the steering's rules does:
// hold the note until the avatar is through a's gap. Any other note heard inside a fixed gap is
// trouble, even in passing: the slide between two notes crosses the gap's edge note (sparks).
// The note sung at s reaches the events from s + settle on, so moving on at a.leave - settle
// keeps every event inside the gap clean; the steering then moves the avatar at the first event
// that no longer holds a's note, or, when the new note lies in a's range, once it has turned to
// the next item.
double SwitchTime(const TimelineItem& a, const BotPlan& plan) {
    // A movable gap follows the voice once the avatar is inside it, and only then.
    if (a.type == LevelSO::MarkType::MovableObstacle) return a.arrive - plan.settle - plan.anticipate;
    // With leave at 10.0, settle at 0.1 and no anticipation the singer moves on at 9.9, so the new
    // note is first heard as the avatar leaves the gap.
    return a.leave - plan.settle - plan.anticipate;
}

}  // namespace

// Gives the notes in time order, already in the singer's own pitch. The timeline must be in time
// order with lanes that exist in this level, and bonusBobSeconds must not be 0 if it holds a
// bonus. A level without lanes gives an empty plan.
std::vector<SungNote> PlanSinging(const LevelSO& level, const std::vector<TimelineItem>& timeline, int transposition,
                                  float top, float bottom, float holeSize, float implodedHeight, float bonusBob,
                                  float bonusBobSeconds, const BotPlan& plan) {
    const auto& lanes = level.levels();
    const int n = int(lanes.size());
    std::vector<SungNote> notes;
    if (n == 0) return notes;
    const double laneHeight = double(top - bottom) / n;
    // Lanes count upwards from the bottom. With top 4, bottom -4 and four lanes a lane is 2 high,
    // so lane 0 is centred at -3 and lane 3 at 3.
    auto centre = [&](int lane) { return double(bottom) + laneHeight * (lane + 0.5); };
    // How far the avatar can sit off the centre and still fit the hole: a hole of 2 and an avatar
    // of 1.2 leave 0.4 to each side.
    const double edge = (double(holeSize) - double(implodedHeight)) * 0.5;
    int obstacleCount = 0;
    // The last item handled, whose gap decides when the voice may move on. It is not the same as
    // the last note, which may cover several items.
    const TimelineItem* previous = nullptr;
    for (const TimelineItem& it : timeline) {
        if (!it.item()) continue;
        const auto& lane = lanes[std::size_t(it.lane)];
        int song = int(lane.note);
        if (it.type != LevelSO::MarkType::Bonus) {
            // Both kinds of obstacle count, from 1, and bonuses do not. FindLostAt counts the same
            // way, so the numbers can be compared.
            ++obstacleCount;
            if (plan.wrongObstacle == obstacleCount) {
                // Tries two lanes up, then two down, then one up, then one down. With five lanes,
                // lane 3 becomes lane 1; with two lanes, lane 1 becomes lane 0; with a single lane
                // the result is -1, which the test below catches.
                int off = it.lane + 2 < n
                              ? it.lane + 2
                              : (it.lane - 2 >= 0 ? it.lane - 2 : (it.lane + 1 < n ? it.lane + 1 : it.lane - 1));
                if (off >= 0 && off < n) song = int(lanes[std::size_t(off)].note);
                else song = int(lane.end) + 3;  // a single lane: well above its range
            }
        } else {
            // A bonus bobs below its lane centre; aim at where it will be when the avatar meets it.
            const double meet = (it.arrive + it.leave) * 0.5 - it.spawnTime;
            // Whole legs of the bob since the bonus appeared. Arriving at 5, leaving at 6 and
            // spawned at 1, it is met after 4.5 s; with legs of 2 s that is 2.25, so leg 2 and a
            // quarter of the way through it.
            const double legs = meet / bonusBobSeconds;
            const int leg = int(std::floor(legs));
            double frac = legs - leg;
            // Odd legs run backwards: 3.5 s is 1.75 legs, and the 0.75 of leg 1 becomes 0.25 of
            // the way up.
            if (leg % 2 == 1) frac = 1.0 - frac;
            // A fraction of 0 is the lowest point, one bob below the centre, and 1 is the centre
            // itself.
            const double y = centre(it.lane) - bonusBob + bonusBob * double(Evaluate(Ease::InOutSine, float(frac)));
            // The lane's own note is the first candidate; the checks below replace it only with a
            // note that brings the avatar closer.
            double best = std::abs(centre(it.lane) - y);
            // The lane's own range: its lower and upper edge notes put the avatar nearer the edges.
            if (std::abs(centre(it.lane) - edge - y) < best) {
                best = std::abs(centre(it.lane) - edge - y);
                song = int(lane.start);
            }
            if (std::abs(centre(it.lane) + edge - y) < best) {
                best = std::abs(centre(it.lane) + edge - y);
                song = int(lane.end);
            }
            // A deep bob can bring the bonus nearer to another lane. With centres at 3 and 1, an
            // edge of 0.4 and the bonus at 1.4, the own lane's best is its lower edge, 1.2 away,
            // while the lane below is 0.4 away and wins. The small margin keeps the earlier choice
            // on a tie.
            for (int j = 0; j < n; ++j)
                if (std::abs(centre(j) - y) < best - 1e-6) {
                    best = std::abs(centre(j) - y);
                    song = int(lanes[std::size_t(j)].note);
                }
        }
        SungNote note;
        note.midi = song + transposition;
        // The singer starts a little before the item arrives, but not before the level's time
        // zero.
        note.start = std::max(0.0, it.arrive - plan.lead);
        note.end = it.leave + plan.tail;
        if (!notes.empty()) {
            SungNote& prev = notes.back();
            // Also true for a short rest below legato, which is sung through instead of breathing.
            if (note.start < prev.end + plan.legato) {
                // Keep singing and move on at the moment the steering's rules make right.
                const double at = SwitchTime(*previous, plan);
                // The previous note is cut at the switch time but not before its own start. One
                // from 2.0 to 6.3 whose gap is left at 6.0 ends at 5.9 with settle 0.1, and the
                // next begins exactly there.
                prev.end = std::max(prev.start, std::min(prev.end, at));
                note.start = prev.end;
                // Moving the start must not leave a note of negative length.
                if (note.end < note.start) note.end = note.start;
            }
        }
        // A repeated pitch that touches or overlaps extends the last note, so the voice does not
        // start afresh in the middle of a held tone.
        if (!notes.empty() && notes.back().midi == note.midi && notes.back().end >= note.start)
            notes.back().end = std::max(notes.back().end, note.end);
        else notes.push_back(note);
        previous = &it;
    }
    return notes;
}

// ---- The voice ----

BotVoice::BotVoice(std::vector<SungNote> notes, int sampleRate, std::uint32_t seed)
    : _notes(std::move(notes)), _rate(sampleRate), _rng(seed), _tone(sampleRate) {}

// Must be called once for each sample with rising t: the cursor does not go back, and the vibrato
// and tone advance one step a call. Passed notes are dropped only after their release, so the
// fade-out still belongs to the note that ended.
float BotVoice::Sample(double t) {
    constexpr double kAttack = 0.06, kRelease = 0.08, kGlide = 0.04;
    constexpr double kNoise = 1e-4;
    while (_cursor < _notes.size() && t >= _notes[_cursor].end + kRelease) ++_cursor;
    // Added in rests as well, so the microphone does not deliver exact zeros between notes.
    const double noise = kNoise * _gauss(_rng);
    if (_cursor >= _notes.size() || t < _notes[_cursor].start) {
        // Marks a rest; while a note sounds the field holds the pitch with its vibrato and wander.
        _currentMidi = -1;
        return float(noise);
    }
    const SungNote& note = _notes[_cursor];
    // PlanSinging makes a following note start at the very end of the one before, and such
    // neighbours count as one breath. The tolerance allows for rounding when the notes are shifted
    // afterwards.
    const bool joinedBefore = _cursor > 0 && std::abs(_notes[_cursor - 1].end - note.start) < 1e-9;
    const bool joinedAfter = _cursor + 1 < _notes.size() && std::abs(_notes[_cursor + 1].start - note.end) < 1e-9;
    const double since = t - note.start;
    double amp = 1.0;
    // A raised cosine avoids a click at the onset: halfway through the attack, at 0.03 s, the
    // level is 0.5. A joined note keeps full level.
    if (!joinedBefore && since < kAttack) amp = 0.5 - 0.5 * std::cos(kPi * since / kAttack);
    // The fade-out lies after the written end, so the note keeps its full length.
    if (!joinedAfter && t > note.end) amp *= 0.5 + 0.5 * std::cos(kPi * std::min(1.0, (t - note.end) / kRelease));
    double midi = note.pitch();
    if (joinedBefore && since < kGlide) {
        const double from = _notes[_cursor - 1].pitch();
        midi = from + (note.pitch() - from) * (0.5 - 0.5 * std::cos(kPi * since / kGlide));
    }
    // Vibrato that grows in after the onset, and a slow random wander of pitch and level.
    const double vibratoDepth = 0.22 * std::min(1.0, std::max(0.0, (since - 0.15) / 0.3));
    _vibratoPhase += 2 * kPi * 5.3 / _rate;
    // Each sample keeps nearly all of the last value and adds a little chance, which gives a slow
    // drift instead of hiss. Pitch and level both use it and so wander together.
    _jitter = 0.999 * _jitter + 0.02 * _gauss(_rng);
    midi += vibratoDepth * std::sin(_vibratoPhase) + 0.04 * _jitter;
    amp *= 1.0 + 0.03 * _jitter;
    const double sum = _tone.Next(midi);
    _currentMidi = midi;
    return float(amp * sum + noise);
}

// ---- The run loop ----

std::vector<std::string> ListLevels(const LoadedContent& content) {
    std::vector<std::string> out;
    // Gives one "id difficulty" line for each level that exists; difficulties a song lacks are
    // left out.
    for (auto& song : content.pack.levelContainers())
        for (auto d : LevelContainerSO::kDifficulties)
            if (song->GetLevel(d)) out.push_back(song->_uniqueId + " " + LevelContainerSO::DifficultyName(d));
    if (content.tutorial) out.push_back("tutorial");
    return out;
}

namespace {

// The order of the members matters: the engine is built on the backend, and the scene on the
// engine and the store. Destruction runs the other way, so the scene goes first.
struct Session {
    HeadlessBackend backend{1920, 1080};
    Engine engine{backend};
    MemoryPreferenceStore store;
    GameplayScene scene;
    int songIndex = -1;
    std::string levelName;

    // Checks the options before anything is built, so on false there is an error text and no
    // scene. On true the scene has run one frame and no level is playing yet.
    bool Start(const LoadedContent& content, const RunOptions& o, std::string& error) {
        if (!o.tutorial) {
            const auto& songs = content.pack.levelContainers();
            for (std::size_t i = 0; i < songs.size(); ++i)
                if (songs[i]->_uniqueId == o.songId) songIndex = int(i);
            // Still -1 means that no id matched. A tutorial run skips this and keeps -1, so
            // songIndex must not be used as an index there.
            if (songIndex < 0) {
                error = "no song \"" + o.songId + "\" in the pack (see --list)";
                return false;
            }
            if (!songs[std::size_t(songIndex)]->GetLevel(o.difficulty)) {
                error = "song \"" + o.songId + "\" has no " + LevelContainerSO::DifficultyName(o.difficulty) + " level";
                return false;
            }
        } else if (!content.tutorial) {
            error = "the content has no tutorial";
            return false;
        }
        // Fresh copies of the levels: a run compiles them and must not share state with others.
        GameplayContent gc = GameplayContent::Fresh(content);
        // A negative low tone leaves both keys unset. Only the low one is tested, so a range has
        // to be given with both ends. The settings go in before the scene is built on this store.
        if (o.rangeLow >= 0) {
            store.SetInt(SaveGame::kRangeLowestTone, o.rangeLow);
            store.SetInt(SaveGame::kRangeHighestTone, o.rangeHigh);
        }
        // Three cases: on, off, or not given, which leaves the choice to the game.
        if (o.quickSteering) store.SetInt(SaveGame::kQuickSteering, *o.quickSteering ? 1 : 0);
        scene = BuildGameplayScene(engine, gc, store);
        engine.StepFrames(1, 1.0 / kFrameRate);  // start-up: compile, geometry, microphone on
        // The avatar arrives in the play pose inflated, as after the menu.
        scene.puffkin->HardRestart();
        scene.puffkin->Explode();
        return true;
    }

    void Play(const RunOptions& o) {
        if (o.tutorial) scene.controller->PlayTutorial();
        else scene.controller->PlayLevel(songIndex, o.difficulty);
        // Read after the start, when the controller has its current level.
        levelName = scene.controller->currentLevelName();
    }

    TimelineGeometry Geometry() const { return SceneGeometry(scene); }
};

}  // namespace

// Measures the built scene, so that the timeline follows the real sprites. Where a template or one
// of its parts is absent, the default of TimelineGeometry stays.
TimelineGeometry SceneGeometry(const GameplayScene& scene) {
    TimelineGeometry g;
    g.width = ScreenService::ScreenSizeWorld().x;
    g.playX = scene.puffkin->playPosition().x;
    if (auto* o = scene.templates.obstacle ? scene.templates.obstacle->GetComponent<Obstacle>() : nullptr)
        if (o->_upperObstacle && !o->_upperObstacle->_spikeTemplates.empty())
            g.obstacleMargin = 2.0f * o->_upperObstacle->_spikeTemplates[0]->bounds().width();
    if (auto* b = scene.templates.bonus ? scene.templates.bonus->GetComponent<Bonus>() : nullptr)
        if (b->_spriteRenderer) g.bonusWidth = b->_spriteRenderer->bounds().width();
    return g;
}

// Collects from the scene what PlanSinging needs. The timeline must belong to the level being
// played; with no current level the plan is empty.
std::vector<SungNote> PlanSingingForCurrentLevel(const GameplayScene& scene, const std::vector<TimelineItem>& timeline,
                                                 const BotPlan& plan) {
    const GameController& gc = *scene.controller;
    const LevelSO* level = gc.currentLevel();
    if (!level) return {};
    // x is the upper bound and y the lower one, as the call below passes them on as top and
    // bottom.
    const Vec2 bounds = gc.verticalPlayBounds();
    const Bonus* bonus = scene.templates.bonus ? scene.templates.bonus->GetComponent<Bonus>() : nullptr;
    const float H = ScreenService::ScreenSizeWorld().y;
    // The movement is stored as a share of the screen height: 0.1 on a screen 10 units high is a
    // bob of 1.
    const float bob = bonus ? bonus->_relativeYMovement * H : 0.0f;
    // PlanSinging divides by this, so the fallback without a bonus template must not be 0.
    const float bobSeconds = bonus ? bonus->_yMovementDuration : 2.0f;
    return PlanSinging(*level, timeline, gc.transposition(), bounds.x, bounds.y, gc.holeSize(),
                       scene.puffkin->implodedHeight(), bob, bobSeconds, plan);
}

// Starts the level in a session of its own and reads the times without stepping through the song.
// An empty result with error set means that the options did not fit the content; error may be
// null.
std::vector<TimelineItem> LevelTimeline(const LoadedContent& content, const RunOptions& options, std::string* error) {
    Session s;
    std::string err;
    if (!s.Start(content, options, err)) {
        if (error) *error = err;
        return {};
    }
    s.Play(options);
    return BuildTimeline(*s.scene.controller->currentLevel(), s.scene.controller->transposition(), s.Geometry());
}

namespace {

// The obstacle hit (the recorder's count), when, and the last note heard in the second before.
LostAt FindLostAt(const RunRecord& record, const std::vector<TimelineItem>& timeline, int obstacle) {
    LostAt at;
    at.obstacle = obstacle;
    // There is no break, so the last crash in the record counts.
    for (const RunRecord::Mark& m : record.marks)
        if (m.kind == RunRecord::MarkKind::Crash) at.time = m.t;
    int count = 0;
    for (const TimelineItem& it : timeline)
        if (it.type == LevelSO::MarkType::Obstacle || it.type == LevelSO::MarkType::MovableObstacle)
            if (++count == obstacle) {
                at.mark = it.mark;
                at.gapMidi = it.voiceMidi;
                break;
            }
    for (const RunRecord::Pitch& p : record.pitch) {
        // The readings are in time order, so the last one up to the crash is what remains. For a
        // crash at 12.0 those from 11.0 on count, and an unvoiced last reading gives -1 even if a
        // note came shortly before.
        if (p.t > at.time) break;
        if (p.t >= at.time - 1.0) at.heardMidi = p.midi > 0 ? int(std::lround(p.midi)) : -1;
    }
    return at;
}

}  // namespace

// Runs one level to a win, a loss or the frame limit. If r.error is set, the run did not take
// place and the other fields mean little; otherwise completed tells whether the game reached an
// end.
RunResult RunLevel(const LoadedContent& content, const RunOptions& o) {
    RunResult r;
    Session s;
    if (!s.Start(content, o, r.error)) return r;
    GameController& gc = *s.scene.controller;
    Puffkin& puffkin = *s.scene.puffkin;
    HeadlessMicrophone& mic = s.backend.microphone();
    mic.SetMixerLeakGain(o.leakGain);

    bool won = false, failed = false;
    // Negative until the run ends, so the first end time can be told from a real 0.
    double endedAt = -1;
    // The handlers below capture this by reference and see the value set just before Play, not
    // this 0.
    double t0 = 0;
    gc.onWinGame += [&] {
        won = true;
        endedAt = s.engine.Time() - t0;
    };
    gc.onFailGame += [&] { failed = true; };
    int events = 0;
    s.scene.pitchDetector->onPitchDetected += [&](const std::vector<float>&, int, float) {
        // Readings before the start and after the end are not counted.
        if (gc.isRunning()) ++events;
    };
    if (o.trace)
        s.scene.pitchDetector->onPitchDetected += [&](const std::vector<float>& hz, int, float db) {
            // Frequencies are shown as MIDI numbers, where 440 Hz is 69 and 220 Hz is 57; an
            // unvoiced candidate shows as "-".
            std::string heard;
            for (float f : hz)
                heard += (f > 0 ? std::to_string(int(std::lround(12 * std::log2(f / 440.0) + 69))) : "-") + " ";
            const Vec3 p = puffkin.transform().position();
            // With a leak, what the speaker was playing: the loudest output sample of the last frame.
            char speaker[32] = "";
            if (o.leakGain != 0) std::snprintf(speaker, sizeof speaker, " speaker=%.3f", s.backend.lastMixPeak());
            std::fprintf(stderr, "t=%.3f db=%.1f heard=[%s] lane=%d y=%.2f desired=%.2f state=%d obstacles=%zu%s%s\n",
                         s.engine.Time() - t0, db, heard.c_str(), puffkin.level(), p.y, puffkin.desiredPosition(),
                         int(puffkin.state()), gc.obstacles().size(), speaker,
                         puffkin.wasTouchedObstacleDuringGame() ? " touched" : "");
        };
    if (o.trace)
        s.scene.pitchDetector->onFastPitch += [&](const FastReading& f) {
            if (!gc.isRunning()) return;
            std::fprintf(stderr, "t=%.3f fast midi=%.2f confidence=%.2f db=%.1f lane=%d desired=%.2f\n",
                         s.engine.Time() - t0, f.hz > 0 ? 12 * std::log2(f.hz / 440.0) + 69 : 0.0, f.confidence, f.db,
                         puffkin.level(), puffkin.desiredPosition());
        };

    // Taken after start-up and just before Play, so all reported times count from the start of the
    // level.
    t0 = s.engine.Time();
    s.Play(o);
    LevelSO& level = *gc.currentLevel();
    r.level = s.levelName;
    r.transposition = gc.transposition();
    r.quickSteering = gc.steering() == GameController::Steering::Quick;
    r.bonusCount = level.bonusCount();
    // Must follow Play, which sets the current level and its transposition.
    const auto timeline = BuildTimeline(level, gc.transposition(), s.Geometry());

    // The microphone's clock started at start-up; the voice starts at PlayLevel.
    const double micOffset = mic.sampleRate() > 0 ? double(mic.totalSamplesRecorded()) / mic.sampleRate() : 0.0;
    // The first source that applies wins: voice file, silence, human singer, bot. Lateness and
    // detuning act only on the last two.
    if (!o.voiceFile.empty()) {
        std::string why;
        if (!mic.SetWavFile(o.voiceFile, &why)) {
            r.error = "cannot read the voice file " + o.voiceFile + " (" + why + ")";
            return r;
        }
    } else if (o.silent) {
        mic.ClearSource();
    } else if (o.singer != RunOptions::Singer::Bot) {
        HumanStyle style = o.singer == RunOptions::Singer::Careless ? HumanStyle::Careless() : HumanStyle::Careful();
        style.late = o.late;
        style.offsetCents = o.detuneCents;
        // Equal limits leave nothing to choose, so the lead is fixed; a negative option keeps the
        // style's own range.
        if (o.lead >= 0) style.leadMin = style.leadMax = o.lead;
        const auto plan = PlanHumanSinging(level, timeline, gc.transposition(), style, o.seed);
        r.sung = SungNotes(plan);
        // The plan and the voice take the same seed, so a run can be repeated from its options.
        auto voice = std::make_shared<HumanVoice>(plan, style, mic.sampleRate() > 0 ? mic.sampleRate() : 16000, o.seed);
        mic.SetGenerator([voice, micOffset](double t) { return voice->Sample(t - micOffset); });
    } else {
        BotPlan plan;
        plan.wrongObstacle = o.wrongObstacle;
        plan.anticipate = o.anticipate;
        if (o.lead >= 0) plan.lead = o.lead;
        // With quick steering the fast readings carry the newest 32 ms: the bot holds on that long.
        if (gc.steering() == GameController::Steering::Quick) plan.settle = FastPitch::kWindowSeconds;
        r.sung = PlanSingingForCurrentLevel(s.scene, timeline, plan);
        // Applied after planning: the plan is made for perfect timing, and then the whole
        // performance is shifted and detuned.
        Offset(r.sung, o.late, o.detuneCents);
        auto voice = std::make_shared<BotVoice>(r.sung, mic.sampleRate() > 0 ? mic.sampleRate() : 16000);
        mic.SetGenerator([voice, micOffset](double t) { return voice->Sample(t - micOffset); });
    }

    double lastEnd = 0;
    // Takes in hint sounds as well as items, with half a second to spare after each.
    for (auto& it : timeline) lastEnd = std::max({lastEnd, it.leave, it.handled + it.length + 0.5});
    // A limit for runs that neither win nor lose: 30 s of game time after the last event, so a
    // timeline ending at 60 s is given up at 90 s.
    const int maxFrames = int((lastEnd + 30.0) * kFrameRate);
    double nextFrame = 0;
    for (int f = 0; f < maxFrames && !won && !failed; ++f) {
        s.engine.StepFrames(1, 1.0 / kFrameRate);
        const double now = s.engine.Time() - t0;
        if (!gc.isRunning() && endedAt < 0 && !won) endedAt = now;  // the touch; the fail event follows
        if (o.onFrame) o.onFrame(s.engine, s.scene, now);
        if (!o.framesDir.empty() && o.framesEvery > 0 && now + 1e-9 >= nextFrame) {
            nextFrame += o.framesEvery;
            ++r.framesWritten;
        }
    }
    r.completed = won || failed;
    r.won = won;
    // The moment of the win or the touch; at the frame limit, the time played so far.
    r.duration = endedAt < 0 ? s.engine.Time() - t0 : endedAt;
    r.bonusesPicked = puffkin.bonusCounter();
    r.touched = puffkin.wasTouchedObstacleDuringGame();
    r.pitchEvents = events;
    r.record = s.scene.recorder->record();
    r.figures = s.scene.recorder->figures();
    // Filled in for a loss only, so the JSON has null here after a win.
    if (failed) r.lostAt = FindLostAt(r.record, timeline, s.scene.recorder->crashedObstacle());
    if (won) {
        if (o.tutorial)  // never saved: the game's star rule on the run's own counts
            r.stars = LevelStars(r.touched, r.bonusesPicked, r.bonusCount);
        else
            r.stars = s.scene.saveGame->GetStarsForLevel(
                content.pack.levelContainers()[std::size_t(s.songIndex)]->GetUniqueId(o.difficulty));
    }
    return r;
}

namespace {
// Anything not above 0 means that no note was heard or known, and becomes null, as with the -1
// from FindLostAt.
Json NoteJson(int midi) { return midi > 0 ? Json(RAPTPitchDetectorExtensions::MidiToNote(midi)) : Json(nullptr); }

Json LostAtJson(const LostAt& at) {
    return {{"obstacle", at.obstacle},
            {"mark", at.mark},
            {"time_s", Num(at.time)},
            {"gapNote", NoteJson(at.gapMidi)},
            {"heard", NoteJson(at.heardMidi)}};
}
}  // namespace

// Figures that could not be measured become null, not 0, so a reader can tell no note changes from
// a lateness of zero.
Json ResultFields(const RunResult& r) {
    const RunFigures& f = r.figures;
    return {{"level", r.level},
            {"result", r.won ? "won" : "lost"},
            {"stars", r.stars},
            {"steering", r.quickSteering ? "quick" : "steady"},
            {"bonusesPicked", r.bonusesPicked},
            {"bonusCount", r.bonusCount},
            {"touched", r.touched},
            {"transposition", r.transposition},
            {"duration_s", Num(r.duration)},
            {"pitchEvents", r.pitchEvents},
            {"onNoteShare", f.hasOnNote ? Json(Num(f.onNoteShare)) : Json(nullptr)},
            {"noteChanges", f.changes},
            {"lateness_s", f.changes > 0 ? Json(Num(f.lateness)) : Json(nullptr)},
            {"deviationCents", f.hasDeviation ? Json(Num(f.deviationCents)) : Json(nullptr)},
            {"lostAt", r.lostAt ? LostAtJson(*r.lostAt) : Json(nullptr)}};
}

std::string ResultJson(const RunResult& r) { return JsonText(ResultFields(r)); }

}  // namespace puffkin::sim
