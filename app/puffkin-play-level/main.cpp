// puffkin-play-level: plays one level of the game in real time through the real capture path and
// prints the result as one JSON line; or writes the simulator's singer for that level to a WAV
// file, which can then be played into a capture device (a virtual one: scripts/virtual-mic).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "PlayLevel.h"
#include "levels/ContentLoader.h"
#include "platform/system/CommandLine.h"
#include "platform/system/Log.h"

using namespace puffkin;

namespace {

// The caller picks the stream: stdout when help was asked for, stderr after a bad argument.
void Usage(FILE* to) {
    std::fputs(
        "usage: puffkin-play-level (--song ID --difficulty Kids|Normal|Maestro | --tutorial) [options]\n"
        "  --write-voice FILE.wav  write the built-in singer for the level (after a count-in beep) and exit\n"
        "  otherwise the level is played in real time with the voice from the capture device: the\n"
        "  program prints a \"ready\" JSON line once capture runs, starts the level a fixed time after\n"
        "  the voice file's count-in beep arrives, and prints the result as a JSON line\n"
        "  --mic NAME              capture device (default: the system's default device)\n"
        "  --warmup SECONDS        captured sound to wait for before \"ready\" (default 1)\n"
        "  --wait SECONDS          how long to wait for capture and for the count-in (default 15)\n"
        "  --size WxH              scene size in pixels (default 1280x720)\n"
        "  --content DIR           content folder (default: the game's)\n"
        "  --trace                 one line per pitch event on stderr\n"
        "  --log                   show the game's debug log on stderr\n"
        "exit status: 0 when the level ended (won or lost) or the file was written, 1 when it could\n"
        "not run, 2 for bad arguments\n",
        to);
}

// Hands back the exit status for bad arguments, so a caller can report and leave with a single
// return.
int Bad(const std::string& message) {
    std::fprintf(stderr, "puffkin-play-level: %s\n", message.c_str());
    Usage(stderr);
    return 2;
}

}  // namespace

// Reads the options, checks how they combine, loads the content, then either writes the voice file
// or plays in real time. The exit status comes from whichever of the two ran.
int main(int argc, char** argv) {
    play::LevelChoice choice;
    play::RealtimeOptions realtime;
    // Stays empty unless --write-voice is given, and that emptiness later selects the real-time
    // run.
    std::string voiceFile;
    std::filesystem::path contentDir = ContentLoader::DefaultContentDir();
    bool haveSong = false, haveDifficulty = false, log = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Tells whether a value can follow the option. The next argument is then taken as it
        // stands, even if it begins with dashes: "--song --log" asks for a song called "--log".
        const bool more = i + 1 < argc;
        std::string error;
        // Help wins at the point where it is met: later arguments are not looked at, but an error
        // in an earlier one has already ended the program.
        if (a == "--help" || a == "-h") {
            Usage(stdout);
            return 0;
        } else if (a == "--tutorial") {
            choice.tutorial = true;
        } else if (a == "--song") {
            if (!more) return Bad("--song needs a song id");
            choice.songId = argv[++i];
            haveSong = true;
        } else if (a == "--difficulty") {
            if (!more) return Bad("--difficulty needs Kids, Normal or Maestro");
            auto d = sim::ParseDifficulty(argv[++i]);
            // The index has already moved on, so argv[i] is the rejected word and not the option
            // name.
            if (!d) return Bad(std::string("unknown difficulty \"") + argv[i] + "\"; use Kids, Normal or Maestro");
            choice.difficulty = *d;
            haveDifficulty = true;
        } else if (a == "--write-voice") {
            if (!more) return Bad("--write-voice needs a file name");
            voiceFile = argv[++i];
        } else if (a == "--mic") {
            if (!more) return Bad("--mic needs a device name");
            realtime.microphone = argv[++i];
        } else if (a == "--warmup") {
            if (!more) return Bad("--warmup needs seconds from 0 to 30");
            if (!ReadRealArg(a, argv[++i], 0, 30, realtime.warmup, error)) return Bad(error);
        } else if (a == "--wait") {
            if (!more) return Bad("--wait needs seconds from 1 to 300");
            if (!ReadRealArg(a, argv[++i], 1, 300, realtime.wait, error)) return Bad(error);
        } else if (a == "--size") {
            if (!more) return Bad("--size needs WIDTHxHEIGHT");
            if (!ReadSizeArg(a, argv[++i], 160, 120, 8192, choice.width, choice.height, error)) return Bad(error);
        } else if (a == "--content") {
            if (!more) return Bad("--content needs a folder");
            contentDir = argv[++i];
        } else if (a == "--trace") {
            realtime.trace = true;
        } else if (a == "--log") {
            log = true;
        } else {
            return Bad("unknown argument \"" + a + "\"");
        }
    }
    // Checked after the loop, so the options may come in any order. The two flags record that an
    // option was given, which the values in choice alone could not show.
    if (choice.tutorial && (haveSong || haveDifficulty)) return Bad("--tutorial takes no --song or --difficulty");
    if (!choice.tutorial && (!haveSong || !haveDifficulty))
        return Bad("say which level: --song ID --difficulty Kids|Normal|Maestro, or --tutorial");
    // Set before the loader runs, so that the logging choice already holds while the content is
    // read.
    Debug::SetDebugLines(log);
    if (!log) Debug::SetSilent(true);

    ContentLoader loader(log);
    const LoadedContent content = loader.LoadContent(contentDir);
    // Unusable content is a failure to run, status 1, and does not print the usage text as a bad
    // argument would.
    if (!content.ok()) {
        std::fprintf(stderr, "puffkin-play-level: cannot load the content in %s: %s\n", contentDir.string().c_str(),
                     content.fatalError.c_str());
        return 1;
    }
    // Writing the voice takes precedence: the microphone, warm-up, wait and trace options are
    // still parsed and range-checked, but have no effect on this path.
    if (!voiceFile.empty()) return play::WriteVoice(content, choice, voiceFile);
    realtime.contentDir = contentDir.string();
    return play::PlayRealtime(content, choice, realtime);
}
