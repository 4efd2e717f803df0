// puffkin-sim: plays one level of the real game headlessly (60 frames per second, 1920x1080, a
// headless microphone) and prints the result as one JSON line.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>

#include "gameplay/GameplayScene.h"
#include "headless/ChartPicture.h"
#include "headless/Flow.h"
#include "headless/FrameWriter.h"
#include "headless/SimCore.h"
#include "levels/ContentLoader.h"
#include "levels/UserSongs.h"
#include "platform/engine/Container.h"
#include "platform/engine/Engine.h"
#include "platform/storage/TextStore.h"
#include "platform/system/CommandLine.h"
#include "platform/system/Log.h"

using namespace puffkin;

namespace {

// Formatted output is needed for the one %s, the default songs folder. Any literal percent sign
// added to this text must therefore be doubled.
void Usage(FILE* to) {
    std::fprintf(
        to,
        "usage: puffkin-sim (--song ID --difficulty Kids|Normal|Maestro | --tutorial) [options]\n"
        "       puffkin-sim --list\n"
        "       puffkin-sim --flow first-start [--frames DIR] [--every SECONDS]  a whole flow through the menus\n"
        "  --voice bot|human|careless|FILE.wav  who sings: the bot (default: every note at the last\n"
        "                        moment the rules allow), a person who reacts to what they see, a\n"
        "                        careless person (twice the spreads), or a recording fed to the\n"
        "                        microphone from the moment the level starts\n"
        "  --seed N              which performance of the person (default 1)\n"
        "  --late S              the built-in singer sings every note S seconds late\n"
        "  --detune CENTS        ... and CENTS sharp (negative: flat)\n"
        "  --lead S              the built-in singer starts each phrase after a rest S seconds\n"
        "                        before its first gap arrives (a late start; default: the person\n"
        "                        draws 1.0-1.5 s, the bot takes 1.6 s)\n"
        "  --silent              nobody sings\n"
        "  --wrong K             the singer sings two lanes off at the K-th obstacle\n"
        "  --anticipate S        the singer moves on to the next note S seconds before leaving a gap\n"
        "  --range LOW HIGH      calibrated voice range (MIDI numbers) stored before the level starts\n"
        "  --steering MODE       quick (the fish follows the fast reading first) or steady (only the\n"
        "                        tracker's settled notes); default: the game's\n"
        "  --leak GAIN           mix the game's own sound into the microphone at GAIN (a phone's\n"
        "  --leak-db DB          speaker heard by its microphone); --leak-db gives the gain in dB\n"
        "  --report FILE.png     also draw the chart of the run (pitch against the gaps, scrapes,\n"
        "                        the crash, the three figures) into FILE.png\n"
        "  --timeline            print the level's timeline as JSON lines and exit\n"
        "  --frames DIR          also write PNG frames of the run into DIR ...\n"
        "  --every SECONDS       ... one every SECONDS of game time (default 1)\n"
        "  --content DIR         content folder (default: the game's)\n"
        "  --songs DIR           imported songs after the built-in ones (default: the game's own,\n"
        "                        %s, as the player's song table shows them)\n"
        "  --no-songs            the built-in songs only\n"
        "  --trace               one line per pitch event on stderr\n"
        "  --log                 show the game's debug log on stderr\n"
        "exit status: 0 when the run completed (won or lost), 1 when it could not run, 2 for bad arguments\n",
        UserSongs::DefaultFolder().c_str());
}

// Prints the message and the usage text to stderr and returns the status for bad arguments, ready
// to be returned by the caller.
int Bad(const std::string& message) {
    std::fprintf(stderr, "puffkin-sim: %s\n", message.c_str());
    Usage(stderr);
    return 2;
}

// Parses and checks the options, loads the content, then does one of three things: list the
// levels, print a timeline, or run the level. Listing is tested before the timeline, so --list
// wins when both are given. It is kept apart from main so that exceptions from any step can be
// turned into an exit status there.
int SimMain(int argc, char** argv) {
    // Looks for --flow at any position before normal parsing starts, and hands over the whole
    // command line unchanged. The options below are then never parsed here.
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--flow") return sim::FlowMain(argc, argv);
    sim::RunOptions o;
    bool list = false, timeline = false, haveSong = false, haveDifficulty = false, log = false, haveSeed = false;
    std::filesystem::path contentDir = ContentLoader::DefaultContentDir();
    std::string songsDir = UserSongs::DefaultFolder();
    std::string voice = "bot";
    std::string report;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Tells whether count more arguments follow the current one. It captures i by reference,
        // so it follows the loop: with argc 4 and i 2, need(1) is true (3 < 4) and need(2) is
        // false (4 < 4).
        auto need = [&](int count) { return i + count < argc; };
        std::string error;
        if (a == "--help" || a == "-h") {
            Usage(stdout);
            return 0;
        } else if (a == "--list") {
            list = true;
        } else if (a == "--timeline") {
            timeline = true;
        } else if (a == "--tutorial") {
            o.tutorial = true;
        } else if (a == "--log") {
            log = true;
        } else if (a == "--trace") {
            o.trace = true;
        } else if (a == "--silent") {
            o.silent = true;
        } else if (a == "--song") {
            if (!need(1)) return Bad("--song needs a song id (see --list)");
            o.songId = argv[++i];
            haveSong = true;
        } else if (a == "--difficulty") {
            if (!need(1)) return Bad("--difficulty needs Kids, Normal or Maestro");
            auto d = sim::ParseDifficulty(argv[++i]);
            if (!d) return Bad(std::string("unknown difficulty \"") + argv[i] + "\"; use Kids, Normal or Maestro");
            o.difficulty = *d;
            haveDifficulty = true;
        } else if (a == "--voice") {
            if (!need(1)) return Bad("--voice needs bot, human, careless or a WAV file");
            voice = argv[++i];
        } else if (a == "--seed") {
            // Read into a wider type so the full range up to 4294967295 can be checked before
            // narrowing to 32 bits.
            long long seed = 0;
            if (!need(1)) return Bad("--seed needs a number from 0");
            if (!ReadWholeNumberArg(a, argv[++i], 0, 4294967295LL, seed, error)) return Bad(error);
            o.seed = std::uint32_t(seed);
            haveSeed = true;
        } else if (a == "--late" || a == "--detune") {
            if (!need(1)) return Bad(a + " needs a number");
            // One branch serves two options with different limits: -1 to 2 seconds for --late,
            // -200 to 200 cents for --detune. The same flag then picks the field to store into.
            const bool late = a == "--late";
            double v = 0;
            if (!ReadRealArg(a, argv[++i], late ? -1 : -200, late ? 2 : 200, v, error)) return Bad(error);
            (late ? o.late : o.detuneCents) = v;
        } else if (a == "--lead") {
            if (!need(1)) return Bad("--lead needs seconds");
            // The range starts at 0 because the later check takes any lead of 0 or more to mean
            // that the option was given.
            if (!ReadRealArg(a, argv[++i], 0, 3, o.lead, error)) return Bad(error);
        } else if (a == "--wrong") {
            if (!need(1)) return Bad("--wrong needs an obstacle number from 1");
            // Counting starts at 1, which leaves 0 to mean that no obstacle is sung wrong; the
            // checks after the loop test it that way.
            if (!ReadIntArg(a, argv[++i], 1, 1000000, o.wrongObstacle, error)) return Bad(error);
        } else if (a == "--anticipate") {
            if (!need(1)) return Bad("--anticipate needs seconds");
            if (!ReadRealArg(a, argv[++i], 0, 2, o.anticipate, error)) return Bad(error);
        } else if (a == "--steering") {
            if (!need(1)) return Bad("--steering needs quick or steady");
            const std::string mode = argv[++i];
            if (mode != "quick" && mode != "steady")
                return Bad("unknown steering \"" + mode + "\"; use quick or steady");
            // Assigned only when the option is present, so otherwise the default in the run
            // options stands.
            o.quickSteering = mode == "quick";
        } else if (a == "--range") {
            if (!need(2)) return Bad("--range needs two MIDI numbers, LOW HIGH");
            // The || runs left to right, so the first value read is the low end, and the second is
            // read only if the first was valid.
            if (!ReadIntArg(a, argv[++i], 0, 127, o.rangeLow, error) ||
                !ReadIntArg(a, argv[++i], 0, 127, o.rangeHigh, error))
                return Bad(error);
            // Equal ends are accepted: 60 60 passes, 61 60 does not.
            if (o.rangeLow > o.rangeHigh) return Bad("--range wants 0 <= LOW <= HIGH <= 127");
        } else if (a == "--leak" || a == "--leak-db") {
            if (!need(1)) return Bad(a + " needs a number");
            double v = 0;
            // Only the chosen side of the conditional is evaluated, so i advances once although
            // ++i is written twice.
            if (a == "--leak" ? !ReadRealArg(a, argv[++i], 0, 10, v, error)
                              : !ReadRealArg(a, argv[++i], -200, 20, v, error))
                return Bad(error);
            // Decibels become an amplitude factor: -20 dB gives 0.1, 0 dB gives 1, and the upper
            // limit of 20 dB gives 10, the same ceiling as --leak.
            o.leakGain = float(a == "--leak" ? v : std::pow(10.0, v / 20.0));
        } else if (a == "--frames") {
            if (!need(1)) return Bad("--frames needs a folder");
            o.framesDir = argv[++i];
            // Fills in the interval only when none is set, so "--every 0.5 --frames out" keeps
            // 0.5. In the other order --every overwrites the 1.0.
            if (o.framesEvery <= 0) o.framesEvery = 1.0;
        } else if (a == "--every") {
            if (!need(1)) return Bad("--every needs seconds");
            if (!ReadRealArg(a, argv[++i], 0.001, 3600, o.framesEvery, error)) return Bad(error);
        } else if (a == "--report") {
            if (!need(1)) return Bad("--report needs a PNG file name");
            report = argv[++i];
            // Checked while parsing, so a wrong folder is reported before the run and not after
            // it. A bare file name has an empty parent path and is let through.
            const std::filesystem::path folder = std::filesystem::path(report).parent_path();
            if (!folder.empty() && !std::filesystem::is_directory(folder))
                return Bad("--report: the folder " + folder.string() + " does not exist");
        } else if (a == "--content") {
            if (!need(1)) return Bad("--content needs a folder");
            contentDir = argv[++i];
        } else if (a == "--songs") {
            if (!need(1)) return Bad("--songs needs a folder");
            songsDir = argv[++i];
        } else if (a == "--no-songs") {
            // An empty folder name switches imported songs off. Of --songs and --no-songs, the
            // later one on the command line decides.
            songsDir.clear();
        } else {
            return Bad("unknown argument \"" + a + "\"");
        }
    }
    Debug::SetDebugLines(log);
    if (!log) Debug::SetSilent(true);
    // Listing needs no level or singer, so none of the checks on combinations apply to it.
    if (!list) {
        if (o.tutorial && (haveSong || haveDifficulty)) return Bad("--tutorial takes no --song or --difficulty");
        if (!o.tutorial && (!haveSong || !haveDifficulty))
            return Bad("say which level: --song ID --difficulty Kids|Normal|Maestro, or --tutorial");
        // The two person-like singers share one path and differ in the enum value. The seed
        // matters only for them, hence its rejection in the other branch.
        if (voice == "human" || voice == "careless") {
            o.singer = voice == "human" ? sim::RunOptions::Singer::Human : sim::RunOptions::Singer::Careless;
            if (o.silent) return Bad("--silent and --voice " + voice + " exclude each other");
            if (o.wrongObstacle) return Bad("--wrong works with the bot only");
        } else if (haveSeed) {
            return Bad("--seed picks a performance of --voice human or careless");
        }
        // Any word other than the three singer names is taken as a recording's path, so a misspelt
        // "humann" is reported as a missing voice file. A recording is fixed sound, so the options
        // that shape a singer's timing or pitch are refused.
        if (voice != "bot" && voice != "human" && voice != "careless") {
            if (o.late != 0 || o.detuneCents != 0 || o.lead >= 0)
                return Bad("--late, --detune and --lead work with a built-in singer only");
            if (o.silent) return Bad("--silent and --voice FILE exclude each other");
            if (o.wrongObstacle) return Bad("--wrong works with the built-in singer only");
            if (!std::filesystem::is_regular_file(voice)) return Bad("no voice file \"" + voice + "\"");
            o.voiceFile = voice;
        }
    }

    ContentLoader loader(log);
    // Not const, because imported songs are added to it below.
    LoadedContent content = loader.LoadContent(contentDir);
    if (!content.ok()) {
        std::fprintf(stderr, "puffkin-sim: cannot load the content in %s: %s\n", contentDir.string().c_str(),
                     content.fatalError.c_str());
        return 1;
    }
    if (!songsDir.empty()) {
        std::vector<std::string> errors;
        UserSongs::AddTo(content, FolderTextStore(songsDir, ".toml"), errors);
        // Problems with imported songs are reported but do not stop the program; it goes on with
        // the content it has.
        for (const auto& line : errors) std::fprintf(stderr, "puffkin-sim: %s\n", line.c_str());
    }
    // Comes after the imported songs are added, so they can appear in the list.
    if (list) {
        for (const auto& line : sim::ListLevels(content)) std::printf("%s\n", line.c_str());
        return 0;
    }
    if (timeline) {
        std::string error;
        auto items = sim::LevelTimeline(content, o, &error);
        // A timeline that cannot be built counts as a bad argument, status 2 with the usage text.
        if (!error.empty()) return Bad(error);
        for (const auto& it : items) std::printf("%s\n", sim::TimelineJson(it).c_str());
        return 0;
    }

    // Declared outside the block because the frame callback captures it by reference and is called
    // during the run, after the block has ended.
    std::unique_ptr<sim::FrameWriter> frames;
    if (!o.framesDir.empty()) {
        std::string error;
        bool folderError = false;
        frames = sim::FrameWriter::Open(o.framesDir, contentDir, o.framesEvery, error, folderError);
        if (!frames) {
            // Open separates a problem with the folder, treated as a bad argument, from other
            // failures, which exit with 1.
            if (folderError) return Bad(error);
            std::fprintf(stderr, "puffkin-sim: %s\n", error.c_str());
            return 1;
        }
        o.onFrame = [&](Engine& engine, GameplayScene&, double now) { frames->OnFrame(engine, now); };
    }

    sim::RunResult r = sim::RunLevel(content, o);
    if (!r.error.empty()) {
        std::fprintf(stderr, "puffkin-sim: %s\n", r.error.c_str());
        // An error that comes without a level name exits with 2, like a bad argument; one that
        // comes with a level name exits with 1.
        return r.level.empty() ? 2 : 1;
    }
    // Printed before the chart and the completion check, so a run that fails at either of those
    // still leaves its result line on stdout.
    std::printf("%s\n", sim::ResultJson(r).c_str());
    if (!report.empty()) {
        std::string error;
        // Drawn even for a run that did not complete. If the picture fails, the program exits here
        // and the completion message is not printed.
        if (!sim::WriteChartPicture(r.record, r.figures, report, contentDir, error)) {
            std::fprintf(stderr, "puffkin-sim: %s\n", error.c_str());
            return 1;
        }
    }
    // Completed is not the same as won: a lost level that reached its end still exits with 0.
    if (!r.completed) {
        std::fprintf(stderr, "puffkin-sim: the level did not end within the time it should take\n");
        return 1;
    }
    return 0;
}

}  // namespace

// Turns two expected exceptions into a message and status 1: running out of memory, and a
// WiringError. Other exception types are not caught here.
int main(int argc, char** argv) {
    ExitOnStopSignals();  // a long run ends at once on SIGINT or SIGTERM, with 128 + its number
    try {
        return SimMain(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "puffkin-sim: not enough memory for this run\n");
        return 1;
    } catch (const WiringError& e) {
        std::fprintf(stderr, "puffkin-sim: cannot run: %s\n", e.what());
        return 1;
    }
}
