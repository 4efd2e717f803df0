#pragma once
// What the two modes of puffkin-play-level share: which level, how it is started, and the layout
// of a voice file (a count-in beep, then the singing from the level's start on).
#include <string>

#include "headless/SimCore.h"
#include "levels/ContentLoader.h"
#include "levels/LevelContainerSO.h"

namespace puffkin {
struct GameplayScene;
}

namespace puffkin::play {

// A voice file starts with a short beep; the level's time 0 lies a fixed stretch after its onset.
// A player starting the file and the game need not agree on a clock: the game starts the level
// when the capture stream has carried that stretch past the beep, so every constant delay of the
// playback and capture path cancels out.
constexpr double kCountInAt = 0.25;  // seconds into the file
constexpr double kCountInSeconds = 0.08;
constexpr double kCountInHz = 1000.0;
constexpr float kCountInAmplitude = 0.5f;
constexpr float kCountInThreshold = 0.1f;  // well above the singer's room noise and silence
constexpr double kLevelAt = 1.75;          // the level's time 0, seconds into the file
constexpr int kVoiceFileRate = 44100;

struct LevelChoice {
    std::string songId;
    LevelContainerSO::Difficulty difficulty = LevelContainerSO::Difficulty::Kids;
    bool tutorial = false;
    int width = 1280, height = 720;  // pixels; the world's width follows the aspect ratio
};

// The song's index in the pack (-1 for the tutorial); -2 with a message when it cannot be played.
int FindLevel(const LoadedContent& content, const LevelChoice& choice, std::string& error);

// Puts the avatar in the play pose, as the menu leaves it, and starts the level.
void StartLevel(GameplayScene& scene, int songIndex, const LevelChoice& choice);

// Where things are on screen, read from the running scene.
sim::TimelineGeometry Geometry(const GameplayScene& scene);

// Stars of a won level, read back from the progress store (the tutorial stores none).
int StarsOfWin(const GameplayScene& scene, const LoadedContent& content, int songIndex, const LevelChoice& choice);

// Writes the simulator's singer for the level to a mono WAV file; prints a JSON line. Exit status.
int WriteVoice(const LoadedContent& content, const LevelChoice& choice, const std::string& path);

struct RealtimeOptions {
    std::string contentDir;  // where the scene's pictures are found
    std::string microphone;  // empty: the default capture device
    double warmup = 1.0;     // seconds of captured sound before the game says it is ready
    double wait = 15.0;      // how long to wait for the first capture and for the count-in
    bool trace = false;
};
// Plays the level in real time on the SDL backend; prints "ready" and then the result as JSON.
int PlayRealtime(const LoadedContent& content, const LevelChoice& choice, const RealtimeOptions& options);

}  // namespace puffkin::play
