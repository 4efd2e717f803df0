/*
 * Turns a level choice into a running scene and renders the built-in singer for that level to a
 * mono WAV file. WriteVoice carries the main path: FindLevel maps the choice to a song index, a
 * headless scene is built and stepped, StartLevel launches the level, and only then are the
 * timeline and the notes planned from that scene. The index is -1 for the tutorial, so code that
 * indexes the song list tests the tutorial flag first.
 */
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "PlayLevel.h"
#include "gameplay/Bonus.h"
#include "gameplay/GameController.h"
#include "gameplay/GameplayScene.h"
#include "gameplay/Obstacle.h"
#include "gameplay/ObstacleHalf.h"
#include "gameplay/Puffkin.h"
#include "gameplay/ScreenService.h"
#include "levels/LevelTiming.h"
#include "levels/SaveGame.h"
#include "platform/engine/Engine.h"
#include "platform/engine/HeadlessBackend.h"
#include "platform/engine/Renderer.h"
#include "platform/storage/MemoryPreferenceStore.h"
#include "platform/system/Json.h"

namespace puffkin::play {

// Returns the song's position in the pack, -1 for the tutorial, or -2 with error filled in. The
// first song with a matching id decides: if it lacks the difficulty, the search stops there.
int FindLevel(const LoadedContent& content, const LevelChoice& choice, std::string& error) {
    if (choice.tutorial) {
        if (content.tutorial) return -1;
        error = "the content has no tutorial";
        return -2;
    }
    const auto& songs = content.pack.levelContainers();
    for (std::size_t i = 0; i < songs.size(); ++i) {
        if (songs[i]->_uniqueId != choice.songId) continue;
        if (songs[i]->GetLevel(choice.difficulty)) return int(i);
        error =
            "song \"" + choice.songId + "\" has no " + LevelContainerSO::DifficultyName(choice.difficulty) + " level";
        return -2;
    }
    error = "no song \"" + choice.songId + "\" in the pack (see puffkin-sim --list)";
    return -2;
}

// Needs an index from a successful FindLevel. The tutorial branch never reads it, so -1 is fine
// there.
void StartLevel(GameplayScene& scene, int songIndex, const LevelChoice& choice) {
    scene.puffkin->HardRestart();
    scene.puffkin->Explode();
    if (choice.tutorial) scene.controller->PlayTutorial();
    else scene.controller->PlayLevel(songIndex, choice.difficulty);
}

sim::TimelineGeometry Geometry(const GameplayScene& scene) { return sim::SceneGeometry(scene); }

// A tutorial's stars are computed from the run itself, while a song's stars are whatever the save
// game holds at the time of the call.
int StarsOfWin(const GameplayScene& scene, const LoadedContent& content, int songIndex, const LevelChoice& choice) {
    const Puffkin& p = *scene.puffkin;
    if (choice.tutorial) {
        const LevelSO* level = scene.controller->currentLevel();
        const int bonuses = level ? int(level->bonusCount()) : 0;
        return LevelStars(p.wasTouchedObstacleDuringGame(), p.bonusCounter(), bonuses);
    }
    return scene.saveGame->GetStarsForLevel(
        content.pack.levelContainers()[std::size_t(songIndex)]->GetUniqueId(choice.difficulty));
}

int WriteVoice(const LoadedContent& content, const LevelChoice& choice, const std::string& path) {
    std::string error;
    const int songIndex = FindLevel(content, choice, error);
    // -1 is the tutorial and valid, so only values below it are failures.
    if (songIndex < -1) {
        std::fprintf(stderr, "puffkin-play-level: %s\n", error.c_str());
        return 2;
    }
    // The singer plans against the scene exactly as the real-time run will lay it out.
    HeadlessBackend backend(choice.width, choice.height);
    Engine engine(backend);
    MemoryPreferenceStore store;
    GameplayScene scene = BuildGameplayScene(engine, GameplayContent::From(content), store);
    engine.StepFrames(1, 1.0 / sim::kFrameRate);
    StartLevel(scene, songIndex, choice);
    GameController& gc = *scene.controller;
    // The dereference relies on StartLevel having given the controller a current level.
    LevelSO& level = *gc.currentLevel();
    const auto timeline = sim::BuildTimeline(level, gc.transposition(), Geometry(scene));

    const auto notes = sim::PlanSingingForCurrentLevel(scene, timeline);
    if (notes.empty()) {
        std::fprintf(stderr, "puffkin-play-level: the level \"%s\" has nothing to sing\n",
                     gc.currentLevelName().c_str());
        return 1;
    }

    // Note times count from the level start. With a last note ending at 60 s, the file ends 60.5 s
    // after kLevelAt.
    const double sung = notes.back().end + 0.5;  // the release, then a little room
    const std::size_t total = std::size_t((kLevelAt + sung) * kVoiceFileRate);
    std::vector<float> samples(total, 0.0f);
    const std::size_t beepFrom = std::size_t(kCountInAt * kVoiceFileRate);
    const std::size_t beepLength = std::size_t(kCountInSeconds * kVoiceFileRate);
    // The loop has no bounds check, so kCountInAt + kCountInSeconds must stay within the buffer.
    for (std::size_t i = 0; i < beepLength; ++i) {
        // Starts at full height, so the onset is one sample sharp; ends softly.
        const double t = double(i) / kVoiceFileRate;
        // Stays at 1 until the last 10 ms, then falls linearly: with 5 ms left it is 0.5.
        const double fade = std::min(1.0, double(beepLength - i) / (0.01 * kVoiceFileRate));
        samples[beepFrom + i] = float(kCountInAmplitude * fade * std::cos(2 * 3.14159265358979323846 * kCountInHz * t));
    }
    sim::BotVoice voice(notes, kVoiceFileRate);
    const std::size_t levelFrom = std::size_t(kLevelAt * kVoiceFileRate);
    // Level time 0 falls on sample levelFrom; the gap after the beep keeps its zeros.
    for (std::size_t i = levelFrom; i < total; ++i) samples[i] = voice.Sample(double(i - levelFrom) / kVoiceFileRate);

    SF_INFO info{};
    info.samplerate = kVoiceFileRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) {
        std::fprintf(stderr, "puffkin-play-level: cannot write %s: %s\n", path.c_str(), sf_strerror(nullptr));
        return 1;
    }
    const sf_count_t written = sf_writef_float(f, samples.data(), sf_count_t(samples.size()));
    // Closed before either result is tested, so the handle is released even after a short write.
    const int closed = sf_close(f);
    if (written != sf_count_t(samples.size()) || closed != 0) {
        std::fprintf(stderr, "puffkin-play-level: writing %s failed (disk full?)\n", path.c_str());
        return 1;
    }
    const Json line = {{"voice", path},
                       {"level", gc.currentLevelName()},
                       {"notes", notes.size()},
                       {"countIn_s", JsonRounded(kCountInAt, 3)},
                       {"levelStart_s", JsonRounded(kLevelAt, 3)},
                       {"length_s", JsonRounded(double(total) / kVoiceFileRate, 3)}};
    std::printf("%s\n", JsonText(line).c_str());
    return 0;
}

}  // namespace puffkin::play
