// puffkin-pitch FILE [--midi] [--whole] [--summary]
// Reads a WAV, FLAC or OGG file, mixes it to mono, resamples it to 16000 Hz and prints the
// settled F0 of every 15 ms frame, as the game's microphone loop would see it.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "gameplay/RunRecord.h"
#include "headless/ChartPicture.h"
#include "levels/ContentLoader.h"
#include "pitch/RAPTPitchDetector.h"
#include "pitch/RAPTPitchDetectorExtensions.h"
#include "pitch/StreamReplay.h"
#include "platform/audio/AudioFile.h"
#include "platform/system/CommandLine.h"
#include "platform/system/Log.h"

using namespace puffkin;
using Ext = RAPTPitchDetectorExtensions;

namespace {

// The one sample rate of the tool: files are resampled to it, and the tracker, the length check
// and the replay all count in it.
constexpr int kRate = 16000;

const char* kUsage =
    "usage: puffkin-pitch FILE [--midi] [--whole] [--summary] [--plot FILE.png]\n"
    "  Prints time_s,f0_hz for every settled 15 ms frame (0 Hz = unvoiced).\n"
    "  --midi     add the columns midi,note\n"
    "  --whole    analyse the file in one call instead of streaming it like the microphone\n"
    "  --summary  print the voiced share, the median F0 and the most frequent notes instead\n"
    "  --plot FILE.png  also draw the sung pitch over time, with note names, into FILE.png\n";

// A message ready for the user. main prints it after the program's name only, without adding the
// path, so the text itself has to say which file it is about.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Looks for a missing file and a folder first, so that these get a plain message instead of a
// decoder's reason. What it returns is never empty.
std::vector<float> ReadAt16k(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) throw Failure(path + ": no such file");
    if (std::filesystem::is_directory(path, ec)) throw Failure(path + " is a folder, not an audio file");
    std::vector<float> samples;
    std::string why;
    if (!ReadMonoAudio(path, kRate, samples, why))
        throw Failure("cannot read " + path + " as audio (" + why + "); give a WAV, FLAC or OGG file");
    if (samples.empty()) throw Failure(path + " holds no audio samples");
    return samples;
}

// Exactly 0 marks an unvoiced frame and prints as a bare "0"; a voiced 220 Hz prints as "220.00".
std::string Hz(float f) {
    if (f == 0.0f) return "0";
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", static_cast<double>(f));
    return b;
}

// Builds the whole CSV text in memory, a heading and then one row for each frame, voiced or not.
std::string Frames(const std::vector<float>& f0, float period, bool midi) {
    std::string out = midi ? "time_s,f0_hz,midi,note\n" : "time_s,f0_hz\n";
    char t[32];
    for (std::size_t k = 0; k < f0.size(); ++k) {
        // The time is worked out from the frame's index instead of being summed up, so rounding
        // does not pile up over a long file. With a period of 0.015 s, frame 200 is at 3.000.
        std::snprintf(t, sizeof t, "%.3f", static_cast<double>(k) * period);
        out += t;
        out += ',';
        out += Hz(f0[k]);
        if (midi) {
            const int m = Ext::HerzToMidi(f0[k]);
            // A frame that is unvoiced or has no MIDI number gets "?,?", which keeps four columns
            // in the row. An unvoiced third frame reads "0.030,0,?,?".
            if (f0[k] > 0.0f && m != Ext::UndefinedMidi) {
                out += ',';
                out += std::to_string(m);
                out += ',';
                out += Ext::MidiToNote(m);
            } else out += ",?,?";
        }
        out += '\n';
    }
    return out;
}

std::string Summary(const std::vector<float>& f0, float period) {
    std::vector<float> voiced;
    std::vector<int> notes;
    for (float f : f0)
        if (f > 0.0f) {
            voiced.push_back(f);
            const int m = Ext::HerzToMidi(f);
            // A voiced pitch without a MIDI number still counts as voiced, so notes can be shorter
            // than voiced.
            if (m != Ext::UndefinedMidi) notes.push_back(m);
        }
    char b[256];
    std::string out;
    std::snprintf(b, sizeof b, "frames: %zu (%.2f s)\n", f0.size(), static_cast<double>(f0.size()) * period);
    out += b;
    // Without frames the share is given as 0 instead of dividing by zero.
    const double share = f0.empty() ? 0.0 : 100.0 * static_cast<double>(voiced.size()) / static_cast<double>(f0.size());
    std::snprintf(b, sizeof b, "voiced: %.1f%%\n", share);
    out += b;
    // Has to return here, because the median below reads sorted[n / 2], which does not exist in an
    // empty list.
    if (voiced.empty()) {
        out += "median_f0_hz: none (no voiced frame)\ntop_notes: none\n";
        return out;
    }
    std::vector<float> sorted = voiced;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    // An even count takes the mean of the two middle values: 200, 210, 220 and 400 Hz give 215, so
    // one stray high frame hardly moves the result.
    const float median = n % 2 ? sorted[n / 2] : 0.5f * (sorted[n / 2 - 1] + sorted[n / 2]);
    std::snprintf(b, sizeof b, "median_f0_hz: %.2f (%s)\n", static_cast<double>(median),
                  Ext::MidiToNote(Ext::HerzToMidi(median)).c_str());
    out += b;
    std::map<int, int> counts;
    for (int m : notes) ++counts[m];
    out += "top_notes:";
    bool firstNote = true;
    for (int m : Ext::GetDominantValues(notes, 5)) {
        // The share is of the voiced frames, not of all frames: a note held for 50 of 200 voiced
        // frames shows 25.0%, however much silence the file has. The first note gets no comma
        // before it.
        std::snprintf(b, sizeof b, "%s %s %.1f%%", firstNote ? "" : ",", Ext::MidiToNote(m).c_str(),
                      100.0 * counts[m] / static_cast<double>(voiced.size()));
        out += b;
        firstNote = false;
    }
    out += '\n';
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    ExitOnStopSignals();  // a long run ends at once on SIGINT or SIGTERM, with 128 + its number
    std::string path, plot;
    bool midi = false, whole = false, summary = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--midi") midi = true;
        else if (a == "--whole") whole = true;
        else if (a == "--summary") summary = true;
        else if (a == "--plot") {
            // Whatever follows --plot is taken as the file name, even if it starts with a dash.
            if (i + 1 >= argc) {
                std::fprintf(stderr, "puffkin-pitch: --plot needs a PNG file name\n");
                return 2;
            }
            plot = argv[++i];
        } else if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (!a.empty() && a[0] == '-') {
            // Unlike an ordinary name, a lone "-" ends up here too, so there is no reading from
            // standard input.
            std::fprintf(stderr, "puffkin-pitch: unknown option %s (see --help)\n", a.c_str());
            return 2;
        } else if (path.empty()) path = a;
        else {
            std::fprintf(stderr, "puffkin-pitch: one file at a time (got %s and %s)\n", path.c_str(), a.c_str());
            return 2;
        }
    }
    if (path.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (!plot.empty()) {
        // Said before the file is analysed, so that nothing is printed for a run that fails.
        const std::filesystem::path folder = std::filesystem::path(plot).parent_path();
        std::error_code ec;
        // A bare "plot.png" has an empty parent path, which means the current folder and is
        // accepted without a check.
        if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
            std::fprintf(stderr, "puffkin-pitch: cannot write %s: the folder %s does not exist\n", plot.c_str(),
                         folder.string().c_str());
            return 2;
        }
    }
    Debug::SetSilent(true);  // the tracker's diagnostics are not part of the output
    try {
        const std::vector<float> samples = ReadAt16k(path);
        RAPTPitchDetector tracker(static_cast<float>(kRate), 50.0f, 800.0f);
        const int need = RAPTPitchDetector::RequiredSampleCount(static_cast<float>(kRate));
        // Tested for both modes before the tracker sees the samples, so that the message can give
        // the file's length next to the length needed.
        if (static_cast<int>(samples.size()) < need) {
            char b[160];
            std::snprintf(b, sizeof b, "%.3f s of audio, the tracker needs at least %.3f s (%d samples at 16000 Hz)",
                          static_cast<double>(samples.size()) / kRate, static_cast<double>(need) / kRate, need);
            throw Failure(path + " is too short: " + b);
        }
        std::vector<float> f0;
        if (whole) {
            float db = 0;
            // The tracker also fills in db, which this tool does not print.
            f0 = tracker.getPitch(samples, db, static_cast<float>(kRate));
        } else {
            // The last argument is the number of samples in one frame at 60 frames a second,
            // rounded up: 16059 / 60 gives 267. With 266, sixty frames would carry 15960 samples,
            // 40 short of a second.
            f0 = ReplayAsMicrophone(tracker, samples, kRate, (kRate + 59) / 60).f0;
        }
        // Seconds from one pitch value to the next. It is taken from the tracker's own parameters,
        // so the printed times and the chart follow if its step changes.
        const float period = static_cast<float>(tracker.par.step()) / tracker.par.freq();
        // With --summary the --midi switch has no effect, as the summary names its notes anyway.
        const std::string out = summary ? Summary(f0, period) : Frames(f0, period, midi);
        // The text goes out before the picture is drawn, so if the drawing fails the results are
        // already on stdout although the status is 2.
        std::fwrite(out.data(), 1, out.size(), stdout);
        if (!plot.empty()) {
            RunRecord take;
            take.title = std::filesystem::path(path).filename().string();
            take.duration = static_cast<double>(f0.size()) * period;
            take.pitch.reserve(f0.size());
            // The chart takes pitch as fractional MIDI numbers, not rounded to notes, with 0 for
            // an unvoiced frame.
            for (std::size_t k = 0; k < f0.size(); ++k)
                take.pitch.push_back({static_cast<double>(k) * period, f0[k] > 0 ? Ext::HerzToFloatMidi(f0[k]) : 0.0f});
            std::string error;
            if (!sim::WriteChartPicture(take, ComputeRunFigures(take), plot, ContentLoader::DefaultContentDir(), error))
                throw Failure(error);
        }
        // stdout is buffered, so a full disk or a closed pipe may show up only at this flush; it
        // then gives status 1.
        return std::fflush(stdout) == 0 ? 0 : 1;
    } catch (const Failure& e) {
        std::fprintf(stderr, "puffkin-pitch: %s\n", e.what());
    } catch (const std::invalid_argument& e) {
        // This exception's text comes from library or tracker code and need not name the file, so
        // the path is added here.
        std::fprintf(stderr, "puffkin-pitch: %s: %s\n", path.c_str(), e.what());
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "puffkin-pitch: %s: not enough memory to analyse the file\n", path.c_str());
    }
    // Reached only from the handlers above: each prints its message and then falls through to
    // status 2.
    return 2;
}
