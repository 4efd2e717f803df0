#pragma once
// Offscreen runs of the game that reach a given screen on their own: the pictures for the README
// and the frame-time measurement. A bot sings into a microphone without hardware (the one the
// simulator uses) while everything else is the real game on the SDL backend: the whole scene,
// the software renderer, the art and the texts.
#include <string>

#include "levels/LevelContainerSO.h"

namespace puffkin {

struct LoadedContent;
class IPreferenceStore;

struct ScriptedRun {
    // Where the run goes: a stop of the screen tour ("title", "menu", "calibration", "level" some
    // seconds into a level, "success" the banner after the bot has won it, ...).
    std::string at = "title";
    std::string sheet;         // set: every stop, side by side in this PNG, instead of one picture
    int sheetCellWidth = 480;  // width of one picture on the sheet
    std::string levelId;       // song id; empty: the pack's first song
    LevelContainerSO::Difficulty difficulty = LevelContainerSO::Difficulty::Normal;
    double seconds = -1;   // "level": seconds into the level (default 12)
    int failObstacle = 0;  // "fail": lost by singing this obstacle wrong (0: in silence at the first)
    int width = 1280, height = 720;
    std::string screenshot;   // PNG written when the screen is reached
    int benchFrames = 0;      // > 0: time this many frames of the level instead of a picture
    double startSeconds = 0;  // process clock at main(), for the start-up figure
    std::string drop;         // a MIDI file dropped on the window at the start; its song opens on the menu
};

// The screen names `at` accepts.
const char* ScriptedScreens();
bool IsScriptedScreen(const std::string& at);

// Runs it; prints what it wrote or measured. Returns the exit status.
int RunScripted(const ScriptedRun& run, const LoadedContent& content);

}  // namespace puffkin
