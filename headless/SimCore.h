#pragma once
// The headless game simulator's reusable core: a level's timeline (when each item reaches the
// avatar, on which note), a bot singer that sings it with a voice-like signal, and the run loop
// that plays one level through the real scene, microphone path, tracker and steering.
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "gameplay/RunRecord.h"
#include "headless/VoiceTone.h"
#include "levels/ContentLoader.h"
#include "levels/LevelContainerSO.h"
#include "levels/LevelSO.h"
#include "levels/LevelTiming.h"
#include "platform/system/Json.h"

namespace puffkin {
class Engine;
struct GameplayScene;
}  // namespace puffkin

namespace puffkin::sim {

constexpr int kFrameRate = puffkin::kFrameRate;

// Where things are on screen, taken from the running scene.
struct TimelineGeometry {
    float width = 0;           // visible world width W
    float playX = 0;           // the avatar's x while playing
    float obstacleMargin = 0;  // spike margin an obstacle adds to its block width
    float bonusWidth = 0;      // width of the bonus picture
    float rampSeconds = 1.0f;  // the scroll speed eases in over this long at the start
};

struct TimelineItem {
    int mark = 0;
    LevelSO::MarkType type = LevelSO::MarkType::Pause;
    double handled = 0;  // seconds from PlayLevel
    int lane = -1;       // obstacles and bonuses
    int songMidi = 0;
    int voiceMidi = 0;     // songMidi + transposition (hints: the note played)
    double arrive = 0;     // left edge reaches the avatar's x
    double leave = 0;      // right edge has passed it
    double spawnTime = 0;  // obstacles and bonuses: when the item appeared
    double play = 0;       // hints: when the piano starts
    double length = 0;     // hints: how long it sounds
    bool item() const {
        return type == LevelSO::MarkType::Obstacle || type == LevelSO::MarkType::MovableObstacle ||
               type == LevelSO::MarkType::Bonus;
    }
};

const char* MarkTypeName(LevelSO::MarkType type);

// The level's marks in time (levels/LevelTiming.h replays the scheduler's countdown and the scroll
// ramp frame by frame, so the times agree with the game to the frame) with the notes they ask for.
std::vector<TimelineItem> BuildTimeline(const LevelSO& level, int transposition, const TimelineGeometry& g);
std::string TimelineJson(const TimelineItem& item);

// One sung note of the bot, in voice MIDI numbers and seconds from PlayLevel.
struct SungNote {
    double start = 0, end = 0;
    int midi = 0;
    double cents = 0;  // sung this far off the note
    double pitch() const { return midi + cents / 100.0; }
};

struct BotPlan {
    int wrongObstacle = 0;  // 1-based obstacle sung two lanes off; 0 for none
    // What the singer knows of the game, as a practised player does: a pitch event comes every
    // 0.18 s and carries only audio older than this (the tracker settles its frames that late).
    double settle = 0.15;
    // Start this long before an item reaches the avatar after a silence: a whole event late, then
    // the swim across the lane band.
    double lead = 1.6;
    double tail = 0.3;      // keep going this long after the last item has passed
    double legato = 0.6;    // join notes whose silence would be shorter than this
    double anticipate = 0;  // move on to the next note this much earlier than the rule says
};
// The notes to sing for a level, in time order, without overlaps.
std::vector<SungNote> PlanSinging(const LevelSO& level, const std::vector<TimelineItem>& timeline, int transposition,
                                  float laneAreaTop, float laneAreaBottom, float holeSize, float implodedHeight,
                                  float bonusBob, float bonusBobSeconds, const BotPlan& plan);

// The timeline geometry of a built scene: screen width, the avatar's x, spike margin, bonus width.
TimelineGeometry SceneGeometry(const GameplayScene& scene);
// The notes to sing for the level the scene's controller has just started, planned against that
// scene's lanes, gap and bonus bob.
std::vector<SungNote> PlanSingingForCurrentLevel(const GameplayScene& scene, const std::vector<TimelineItem>& timeline,
                                                 const BotPlan& plan = {});

// A voice-like signal: harmonics under a vowel formant envelope, vibrato, slight pitch and level
// jitter, soft onsets and releases, glides between joined notes and a faint room noise.
class BotVoice {
public:
    BotVoice(std::vector<SungNote> notes, int sampleRate, std::uint32_t seed = 1);
    // The next sample; t (seconds from PlayLevel) must not go backwards.
    float Sample(double t);

private:
    float Amplitude(double t, std::size_t& idx) const;
    std::vector<SungNote> _notes;
    int _rate;
    std::size_t _cursor = 0;
    double _vibratoPhase = 0;
    double _jitter = 0;
    double _currentMidi = -1;
    std::mt19937 _rng;
    std::normal_distribution<double> _gauss{0.0, 1.0};
    VoiceTone _tone;
};

struct RunOptions {
    std::string songId;  // empty with tutorial
    LevelContainerSO::Difficulty difficulty = LevelContainerSO::Difficulty::Normal;
    bool tutorial = false;
    std::string voiceFile;  // empty: a built-in singer sings
    bool silent = false;    // no voice at all
    // The built-in singer: the bot (every note at the last moment the rules allow: the ceiling),
    // a person, or a careless person; the seed picks the person's performance.
    enum class Singer { Bot, Human, Careless };
    Singer singer = Singer::Bot;
    std::uint32_t seed = 1;
    double late = 0;         // the built-in singer sings every note this many seconds late ...
    double detuneCents = 0;  // ... and this many cents sharp
    // The built-in singer starts every phrase after a rest this many seconds before its first
    // gap arrives (negative: the person's drawn lead, the bot's own).
    double lead = -1;
    int wrongObstacle = 0;
    double anticipate = BotPlan{}.anticipate;  // extra seconds the bot moves on early
    bool trace = false;  // one line per pitch event on stderr: what was heard and where the avatar goes
    int rangeLow = -1, rangeHigh = -1;
    // Quick or steady steering, stored before the level starts as the menu toggle stores it;
    // unset: the game's default.
    std::optional<bool> quickSteering;
    // The game's own sound output added to the microphone at this gain (0 = off), as a phone's
    // speaker leaks into its microphone.
    float leakGain = 0;
    std::string framesDir;
    double framesEvery = 0;
    // Optional: called after every frame with the engine and the scene (figures, tests).
    std::function<void(Engine&, GameplayScene&, double secondsFromPlay)> onFrame;
};

// Where a lost run ended: the obstacle the fish hit and what it heard then.
struct LostAt {
    int obstacle = 0;    // 1-based, counting obstacles as --wrong does
    int mark = -1;       // its mark in the level's notation (the timeline's "mark")
    double time = 0;     // s from the start of the level
    int gapMidi = -1;    // the gap's note, in the voice (after transposition)
    int heardMidi = -1;  // the last note heard before the crash, in the voice; -1: silence
};

struct RunResult {
    std::string level;
    bool completed = false;  // the level ended in a win or a loss
    bool won = false;
    int stars = 0;
    int bonusesPicked = 0;
    int bonusCount = 0;
    bool touched = false;
    int transposition = 0;
    bool quickSteering = false;
    double duration = 0;
    int pitchEvents = 0;
    int framesWritten = 0;
    std::string error;  // set when the run could not start (unknown song, unreadable file)
    std::vector<SungNote> sung;
    RunRecord record;  // what was sung against which gap, as the game recorded it
    RunFigures figures;
    std::optional<LostAt> lostAt;  // a lost run only
};

// Every playable level of the content, "SONG_ID DIFFICULTY" in pack order, then "tutorial".
std::vector<std::string> ListLevels(const LoadedContent& content);

// The timeline of a level as the simulator would play it (with the given voice range).
std::vector<TimelineItem> LevelTimeline(const LoadedContent& content, const RunOptions& options, std::string* error);

RunResult RunLevel(const LoadedContent& content, const RunOptions& options);
// The run's result as the tools print it; ResultFields for a tool that adds its own fields.
Json ResultFields(const RunResult& r);
std::string ResultJson(const RunResult& r);

inline std::optional<LevelContainerSO::Difficulty> ParseDifficulty(const std::string& name) {
    return LevelContainerSO::ParseDifficulty(name);
}

}  // namespace puffkin::sim
