#pragma once
// Whole flows of the game, played headless through the full scene (menus included) as a player
// would: clicks on the widgets through the engine's input routing and a bot's voice in the
// headless microphone.
#include <functional>
#include <string>
#include <vector>

#include "levels/ContentLoader.h"

namespace puffkin {
class Engine;
}

namespace puffkin::sim {

struct FlowOptions {
    // The tones the bot holds in the calibration (MIDI numbers).
    int lowTone = 48;
    int highTone = 64;
    // Called after every frame with the engine and the seconds since the start.
    std::function<void(Engine&, double seconds)> onFrame;
};

struct FlowResult {
    bool ok = false;
    std::vector<std::string> states;  // in the order they were reached
    std::string stuck;                // the state the flow stuck in, when not ok
    std::string reason;               // what it was waiting for
    int rangeLowest = -1, rangeHighest = -1;
    double seconds = 0;
};

// The names --flow accepts.
const std::vector<std::string>& FlowNames();

// First start: intro, play, calibration question, accept, a low then a high tone, tutorial
// question, accept, the tutorial sung to the end, quit from its banner to the menu.
FlowResult RunFirstStartFlow(const LoadedContent& content, const FlowOptions& options = {});
// By name; an unknown name gives a result with reason set and ok false.
FlowResult RunFlow(const std::string& name, const LoadedContent& content, const FlowOptions& options = {});

std::string FlowJson(const FlowResult& r);

// The command line of `puffkin-sim --flow NAME [--tones LOW HIGH] [--frames DIR] [--every SECONDS]
// [--content DIR] [--log]`: runs the flow, prints FlowJson as one line; exit status 0 when it reached its end, 1
// when it stuck or could not run, 2 for bad arguments.
int FlowMain(int argc, char** argv);

}  // namespace puffkin::sim
