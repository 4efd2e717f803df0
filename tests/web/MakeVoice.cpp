// puffkin-web-voice: writes the simulator's bot singing one level as a WAV file, for the browser
// test's fake microphone. The level is played headlessly first with the same voice (the bot must
// win it there), then the voice is rendered at the browser's capture rate after a lead of silence
// and followed by a tail of silence. Prints one JSON line with the level, the result and timings.
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "headless/SimCore.h"
#include "levels/ContentLoader.h"
#include "platform/system/Json.h"
#include "platform/system/Log.h"

using namespace puffkin;

namespace {
// Returns 2 so that main can end with "return Usage()", which keeps bad arguments apart from the
// later failures that return 1.
int Usage() {
    std::fputs(
        "usage: puffkin-web-voice OUT.wav (--tutorial | --song ID --difficulty Kids|Normal|Maestro)\n"
        "                         [--rate HZ (48000)] [--lead SECONDS (20)] [--tail SECONDS (10)]\n",
        stderr);
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string out = argv[1];
    sim::RunOptions o;
    int rate = 48000;
    double lead = 20, tail = 10;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        // Guards every argv[++i] below: an option given last without its value matches no branch
        // and falls through to the usage text.
        const bool more = i + 1 < argc;
        if (a == "--tutorial") {
            o.tutorial = true;
        } else if (a == "--song" && more) {
            o.songId = argv[++i];
        } else if (a == "--difficulty" && more) {
            auto d = sim::ParseDifficulty(argv[++i]);
            if (!d) return Usage();
            o.difficulty = *d;
        } else if (a == "--rate" && more) {
            rate = std::atoi(argv[++i]);
        } else if (a == "--lead" && more) {
            lead = std::atof(argv[++i]);
        } else if (a == "--tail" && more) {
            tail = std::atof(argv[++i]);
        } else {
            return Usage();
        }
    }
    // Text that is not a number makes atoi give 0, which the lower rate bound rejects. The negated
    // comparisons also turn away NaN, which atof can return and which a plain "lead < 0" would let
    // through.
    if (rate < 8000 || rate > 192000 || !(lead >= 0) || !(tail >= 0) || (!o.tutorial && o.songId.empty()))
        return Usage();

    Debug::SetSilent(true);
    ContentLoader loader(false);
    const LoadedContent content = loader.LoadContent(ContentLoader::DefaultContentDir());
    if (!content.ok()) {
        std::fprintf(stderr, "puffkin-web-voice: cannot load the content: %s\n", content.fatalError.c_str());
        return 1;
    }
    const sim::RunResult r = sim::RunLevel(content, o);
    // The empty check also protects r.sung.back() below, which needs at least one entry.
    if (!r.error.empty() || r.sung.empty()) {
        std::fprintf(stderr, "puffkin-web-voice: %s\n",
                     r.error.empty() ? "the bot sings nothing here" : r.error.c_str());
        return 1;
    }
    // A lost level stops here, before the output is opened, so no WAV is written for it.
    if (!r.won) {
        std::fprintf(stderr, "puffkin-web-voice: the bot does not win %s in the simulator\n", r.level.c_str());
        return 1;
    }

    // Counts from the level's zero to one second past the end of the last sung entry. With an end
    // of 60, a lead of 20 and a tail of 10 at 48000 Hz, total is 91 * 48000 = 4368000 samples.
    const double song = r.sung.back().end + 1.0;
    const std::size_t total = std::size_t(std::ceil((lead + song + tail) * rate));
    std::vector<short> pcm(total, 0);
    sim::BotVoice voice(r.sung, rate);
    // Samples before this index keep the zeros from the vector, which makes the lead silent.
    // Subtracting lead puts t = 0 at the start of the level.
    for (std::size_t i = std::size_t(lead * rate); i < total; ++i) {
        const double t = double(i) / rate - lead;
        // Clamping must come before scaling: 1.2 would become 39320, which does not fit a 16-bit
        // short.
        const double v = std::fmax(-1.0, std::fmin(1.0, double(voice.Sample(t))));
        pcm[i] = short(std::lround(v * 32767.0));
    }
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(out.c_str(), SFM_WRITE, &info);
    if (!f) {
        // There is no handle after a failed open, so the null argument asks libsndfile for the
        // error of that open.
        std::fprintf(stderr, "puffkin-web-voice: cannot write %s: %s\n", out.c_str(), sf_strerror(nullptr));
        return 1;
    }
    // With one channel, items and frames are the same count, so the result compares directly with
    // pcm.size().
    const sf_count_t written = sf_write_short(f, pcm.data(), sf_count_t(pcm.size()));
    sf_close(f);
    if (written != sf_count_t(pcm.size())) {
        std::fprintf(stderr, "puffkin-web-voice: %s was cut short\n", out.c_str());
        return 1;
    }
    // Reached only once the whole file is written, so "won" can be a constant.
    const Json line = {{"level", r.level},
                       {"simulated", "won"},
                       {"stars", r.stars},
                       {"rate", rate},
                       {"lead_s", JsonRounded(lead, 3)},
                       {"song_s", JsonRounded(song, 3)},
                       {"duration_s", JsonRounded(double(total) / rate, 3)},
                       {"level_s", JsonRounded(r.duration, 3)}};
    std::printf("%s\n", JsonText(line).c_str());
    return 0;
}
