// Runs the command-line tracker on files written here and checks what a user would see.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "tests/pitch/Signals.h"

namespace fs = std::filesystem;

namespace {

// What one run of the tool left behind; the status stays -1 unless the process exited by itself.
struct CliRun {
    int status = -1;
    std::string out, err;
};

// Runs the tool through the shell and waits for it. popen hands back only standard output, so the
// error text takes a detour through a temporary file, which is read and deleted here.
CliRun Cli(const std::string& args) {
    // The process id keeps test processes running side by side apart; within one process the calls
    // follow each other and can reuse the name.
    const fs::path errFile = fs::temp_directory_path() / ("puffkin-pitch-err-" + std::to_string(::getpid()));
    const std::string cmd = std::string(PUFFKIN_PITCH_CLI) + " " + args + " 2>" + errFile.string();
    CliRun r;
    FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    // Has to come before the error file is read: pclose waits for the child to end, and until then
    // the text may be incomplete.
    const int st = pclose(p);
    // A run killed by a signal becomes -1, which matches neither the 0 nor the 2 expected below,
    // so a crash fails the test.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream e(errFile);
    std::stringstream ss;
    ss << e.rdbuf();
    r.err = ss.str();
    fs::remove(errFile);
    return r;
}

// Writes the mono signal to a temporary file with the same samples in every channel. The caller
// removes the file.
fs::path Write(const std::string& name, const std::vector<float>& mono, int rate, int channels, int format) {
    const fs::path path = fs::temp_directory_path() / ("puffkin-" + std::to_string(::getpid()) + "-" + name);
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
    // libsndfile takes interleaved samples: for two channels, a, b becomes a, a, b, b.
    std::vector<float> inter;
    for (float v : mono)
        for (int c = 0; c < channels; ++c) inter.push_back(v);
    // The count is in frames, not floats, hence the size of mono and not of inter, which is larger
    // by the number of channels.
    sf_writef_float(f, inter.data(), static_cast<sf_count_t>(mono.size()));
    sf_close(f);
    return path;
}

std::vector<std::string> Lines(const std::string& s) {
    std::vector<std::string> out;
    std::stringstream ss(s);
    for (std::string l; std::getline(ss, l);) out.push_back(l);
    return out;
}

}  // namespace

TEST(PitchCli, StereoFileAtAnotherRateComesOutOnItsNote) {
    const auto tone = puffkin::testsignals::Tone(329.63, 1.5, 44100.0, 0.4, 4);
    const fs::path wav = Write("e4.wav", tone, 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const CliRun r = Cli(wav.string() + " --midi");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.front(), "time_s,f0_hz,midi,note");
    // One row per 15 ms makes 1.5 / 0.015 = 100 rows; the header is subtracted, and 5 rows of
    // slack cover the ends of the take.
    EXPECT_NEAR(static_cast<double>(lines.size() - 1), 1.5 / 0.015, 5.0);
    EXPECT_EQ(lines[1].substr(0, 6), "0.000,");
    EXPECT_EQ(lines[2].substr(0, 6), "0.015,");
    int onNote = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) onNote += lines[i].find(",64,E4") != std::string::npos;
    // The size includes the header, so with 100 rows the limit is 101 - 5 = 96 rows on E4, leaving
    // a few for the onset and the end.
    EXPECT_GE(onNote, static_cast<int>(lines.size()) - 5);

    const CliRun s = Cli(wav.string() + " --summary");
    ASSERT_EQ(s.status, 0);
    EXPECT_NE(s.out.find("voiced: 100.0%"), std::string::npos) << s.out;
    EXPECT_NE(s.out.find("(E4)"), std::string::npos) << s.out;
    EXPECT_NE(s.out.find("top_notes: E4"), std::string::npos) << s.out;
    fs::remove(wav);
}

TEST(PitchCli, PlotDrawsTheTakeAsAPicture) {
    const auto tone = puffkin::testsignals::Tone(329.63, 1.5, 16000.0, 0.4, 4);
    const fs::path wav = Write("plot.wav", tone, 16000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const fs::path png = fs::temp_directory_path() / ("puffkin-plot-" + std::to_string(::getpid()) + ".png");
    const CliRun r = Cli(wav.string() + " --summary --plot " + png.string());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("(E4)"), std::string::npos) << r.out;  // the usual output as well
    std::ifstream in(png, std::ios::binary);
    // Zero-filled, so if the picture is missing the comparison fails on known bytes.
    char magic[4] = {};
    in.read(magic, 4);
    // The PNG signature starts with a non-ASCII byte, and the three letters follow it, hence the +
    // 1.
    EXPECT_EQ(std::string(magic + 1, 3), "PNG");

    // An option without its value, then a folder that does not exist. The recording itself is
    // fine, so the empty output shows that no table is printed when the plot cannot be made.
    for (const std::string& args : {wav.string() + " --plot", wav.string() + " --plot /no/such/folder/take.png"}) {
        const CliRun bad = Cli(args);
        EXPECT_EQ(bad.status, 2) << args;
        EXPECT_TRUE(bad.out.empty()) << args;
        EXPECT_EQ(std::count(bad.err.begin(), bad.err.end(), '\n'), 1) << bad.err;
    }
    EXPECT_NE(Cli(wav.string() + " --plot /no/such/folder/take.png").err.find("/no/such/folder"), std::string::npos);
    fs::remove(wav);
    fs::remove(png);
}

TEST(PitchCli, StreamingAndWholeAgreeOnAFlacFile) {
    auto voice = puffkin::testsignals::VoiceLike(4.0, 16000.0, 31);
    // At 16 kHz, samples 32000 to 41600 run from 2.0 s to 2.6 s, so the gap has voice on both
    // sides.
    std::fill(voice.begin() + 32000, voice.begin() + 41600, 0.0f);  // 0.6 s of silence
    const fs::path flac = Write("voice.flac", voice, 16000, 1, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
    const CliRun streamed = Cli(flac.string());
    const CliRun whole = Cli(flac.string() + " --whole");
    ASSERT_EQ(streamed.status, 0) << streamed.err;
    ASSERT_EQ(whole.status, 0) << whole.err;
    const auto a = Lines(streamed.out), b = Lines(whole.out);
    // Must stop the test on failure, because the loop below indexes b by the size of a.
    ASSERT_EQ(a.size(), b.size());
    // Only the first frames of a stream can differ: the microphone loop drops the result of
    // its first call, which sees too little audio to consume any.
    for (std::size_t i = 21; i < a.size(); ++i) EXPECT_EQ(a[i], b[i]) << i;
    int silent = 0;
    // An unvoiced row ends in a frequency of 0. The length check comes first because size() - 2
    // would wrap around on a very short line.
    for (std::size_t i = 1; i < a.size(); ++i) silent += a[i].size() > 6 && a[i].substr(a[i].size() - 2) == ",0";
    // 0.6 s at 15 ms per row is 40 rows; asking for more than 30 leaves room where the tracker
    // enters and leaves the gap.
    EXPECT_GT(silent, 30);  // the silence comes out unvoiced
    fs::remove(flac);
}

TEST(PitchCli, UnusableFilesGiveOneLineAndStatus2) {
    const fs::path dir = fs::temp_directory_path();
    const fs::path empty = dir / ("puffkin-empty-" + std::to_string(::getpid()) + ".wav");
    // A file of zero bytes has no header at all, whereas the next one has a valid header and no
    // samples.
    std::ofstream(empty).close();
    const fs::path noFrames = Write("noframes.wav", {}, 16000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // 600 samples at 16 kHz are 37.5 ms: a readable file that fails only because of its length.
    const fs::path shortFile =
        Write("short.wav", std::vector<float>(600, 0.2f), 16000, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    for (const std::string& arg : {(dir / "puffkin-no-such-file.wav").string(), empty.string(), noFrames.string(),
                                   shortFile.string(), std::string("--bogus")}) {
        const CliRun r = Cli(arg);
        EXPECT_EQ(r.status, 2) << arg;
        EXPECT_TRUE(r.out.empty()) << arg;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    EXPECT_NE(Cli(shortFile.string()).err.find("too short"), std::string::npos);
    fs::remove(empty);
    fs::remove(noFrames);
    fs::remove(shortFile);
}
