#pragma once
// A first start played through every screen a player reaches, stopping at each as the player
// sees it: the title, the question Escape asks there, the calibration question, the calibration (low tone, then high tone), the
// tutorial question, the menu with a song opened and the question Escape asks there, a level in play, a cancelled level, a lost one
// and a won one. The bot sings into a headless microphone; everything else is the real scene on
// whatever backend the engine has. Pictures (`puffkin --screenshot --at`, the contact sheets) and
// the layout check take their frames from it, so they all look at the same screens.
#include <functional>
#include <string>
#include <vector>

#include "levels/LevelContainerSO.h"

namespace puffkin {

class Engine;
class HeadlessMicrophone;
struct GameScene;
class IPreferenceStore;

namespace tour {

enum class Stop {
    Title,
    QuitQuestion,
    CalibrationQuestion,
    CalibrationLow,
    CalibrationHigh,
    TutorialQuestion,
    Menu,
    MenuQuitQuestion,
    Level,
    Cancel,
    Fail,
    Success,
    MenuAfterLevel,
};

// In the order the tour reaches them.
const std::vector<Stop>& AllStops();
const char* StopName(Stop stop);  // "title", "calibration-question", ... as the command line takes them
bool ParseStop(const std::string& name, Stop& out);
std::string StopNames();  // all names, comma separated

struct Options {
    std::string songId;  // song of the menu and the levels; empty: the pack's first song
    LevelContainerSO::Difficulty difficulty = LevelContainerSO::Difficulty::Kids;
    double levelSeconds = 12;  // how far into the level the Level stop is
    // The lost level: 0 in silence (the Puffkin meets the first obstacle); K sung, with the K-th
    // obstacle two lanes off, so that the loss comes mid-song with a phrase to practise.
    int failObstacle = 0;
    // false: only the frame at each stop is drawn (pictures of slow backends come much sooner).
    bool drawEveryFrame = true;
};

// What a first start stores before the tour begins: nothing (the questions are asked).
void PrepareStore(IPreferenceStore& store);

class Tour {
public:
    Tour(Engine& engine, GameScene& scene, HeadlessMicrophone& mic, Options options);
    // Plays on from the start and calls atStop at every stop reached, in order, until `last` has
    // been seen. Returns false with a message in error() when a stop could not be reached.
    bool Run(const std::function<void(Stop)>& atStop, Stop last = Stop::MenuAfterLevel);
    const std::string& error() const { return _error; }
    // Song index the options name, -2 when the pack has no such song.
    int songIndex() const { return _song; }

private:
    void Frame();
    bool RunUntil(const std::function<bool()>& pred, double maxSeconds);
    void Run(double seconds);
    void Sing(int midi);
    void Silence();
    void SingCurrentLevel(int wrongObstacle = 0);
    bool Fail(const std::string& what);

    Engine& _engine;
    GameScene& _scene;
    HeadlessMicrophone& _mic;
    Options _options;
    int _song = 0;
    std::string _error;
};

}  // namespace tour
}  // namespace puffkin
