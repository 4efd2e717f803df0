// Runs the game the way a tool or a player without a display would.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "tests/platform_sdl/SdlOwned.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string output;
};

Outcome Sh(const std::string& command) {
    Outcome r;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return r;
    std::array<char, 512> buf{};
    while (fgets(buf.data(), int(buf.size()), p)) r.output += buf.data();
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

const std::string kProgram = PUFFKIN_PROGRAM;
#if defined(__SANITIZE_ADDRESS__)
// A real X11 window makes SDL load libX11's extensions and the GL driver at run time and unload
// them at SDL_Quit; LeakSanitizer then finds a few hundred bytes of theirs it can no longer name
// (no suppression can match an unloaded module). Our code is never unloaded, and every other
// run of the game is checked for leaks.
const std::string kRealWindowLeakOptions = "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 ";
#else
const std::string kRealWindowLeakOptions;
#endif
const std::string kEnv = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ";

class GameScreenshot : public testing::Test {
protected:
    void SetUp() override {
        _dir = fs::temp_directory_path() / ("puffkin-shot-" + std::to_string(::getpid()));
        fs::create_directories(_dir);
    }
    void TearDown() override { fs::remove_all(_dir); }
    fs::path _dir;
};

TEST_F(GameScreenshot, WritesAPictureOfTheWindowSizeThatShowsTheScene) {
    const struct { int w, h; } sizes[] = {{640, 360}, {480, 640}};
    for (auto s : sizes) {
        const std::string file = (_dir / "game.png").string();
        fs::remove(file);
        const std::string size = std::to_string(s.w) + "x" + std::to_string(s.h);
        const Outcome r = Sh(kEnv + "'" + kProgram + "' --screenshot '" + file + "' --frames 30 --size " + size);
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_TRUE(fs::exists(file)) << r.output;

        const puffkin::sdltest::Surface img = puffkin::sdltest::LoadArgb(file);
        ASSERT_NE(img, nullptr) << IMG_GetError();
        EXPECT_EQ(img->w, s.w);
        EXPECT_EQ(img->h, s.h);
        // Not one flat colour: the sea, the scenery, the logo and the credit give many colours.
        std::set<Uint32> colours;
        for (int y = 0; y < img->h; y += 3)
            for (int x = 0; x < img->w; x += 3) colours.insert(puffkin::sdltest::PixelAt(*img, x, y) & 0xF0F0F0u);
        EXPECT_GT(colours.size(), 20u);
        // Nothing was missing: a missing picture or font would have logged its name.
        EXPECT_EQ(r.output.find("missing"), std::string::npos) << r.output;
    }
}

TEST_F(GameScreenshot, WithoutADisplaySaysHowToSeeTheGame) {
    const Outcome r =
        Sh("env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy '" + kProgram + "' --frames 1");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("--screenshot"), std::string::npos) << r.output;
}

TEST_F(GameScreenshot, WithoutItsContentSaysWhatIsMissingAndHowToGoOn) {
    const Outcome r = Sh(kEnv + "PUFFKIN_CONTENT_DIR='" + (_dir / "nothing-here").string() + "' '" + kProgram +
                         "' --screenshot '" + (_dir / "x.png").string() + "' --frames 2");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("pack.toml"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("PUFFKIN_CONTENT_DIR"), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(_dir / "x.png"));
}

TEST_F(GameScreenshot, BadOptionsAreExplained) {
    const char* bad[] = {"--frames", "--frames zero", "--size 12", "--bogus", "--screenshot"};
    for (const char* args : bad) {
        const Outcome r = Sh(kEnv + "'" + kProgram + "' " + args);
        EXPECT_EQ(r.status, 2) << args << ": " << r.output;
        EXPECT_NE(r.output.find("puffkin:"), std::string::npos) << args << ": " << r.output;
    }
    // Numbers are read whole and in range: 99999999999 once ran for minutes, "12abc" as 12.
    const struct {
        const char* args;
        const char* option;
    } numbers[] = {{"--frames 99999999999", "--frames"},   {"--frames 12abc", "--frames"},
                   {"--frames 1e3", "--frames"},           {"--frames ' 5'", "--frames"},
                   {"--size 640x360x", "--size"},          {"--size 99999999999x9", "--size"},
                   {"--seconds nan", "--seconds"},         {"--seconds 1e999", "--seconds"},
                   {"--bench-frames -5", "--bench-frames"}};
    for (const auto& n : numbers) {
        const Outcome r = Sh(kEnv + "timeout 20 '" + kProgram + "' " + n.args);
        EXPECT_EQ(r.status, 2) << n.args << ": " << r.output;
        EXPECT_NE(r.output.find(std::string("puffkin: ") + n.option), std::string::npos) << n.args << ": " << r.output;
    }
    const std::string file = (_dir / "nowhere" / "x.png").string();
    const Outcome r = Sh(kEnv + "'" + kProgram + "' --frames 2 --screenshot '" + file + "'");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("x.png"), std::string::npos) << r.output;
}

TEST_F(GameScreenshot, StopsCleanlyOnSigtermAndSigintWithoutAPicture) {
    for (const char* signal : {"TERM", "INT"}) {
        const std::string file = (_dir / "stopped.png").string();
        // A run of a million frames, stopped a moment after it starts; it must end within
        // seconds, say so, leave no picture and exit with 128 + the signal's number.
        const Outcome r = Sh(kEnv + "'" + kProgram + "' --screenshot '" + file +
                             "' --frames 1000000 2>&1 & pid=$!; sleep 2; kill -" + signal +
                             " $pid; for i in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done;"
                             " kill -0 $pid 2>/dev/null && { kill -KILL $pid; echo still running; exit 99; };"
                             " wait $pid; exit $?");
        EXPECT_EQ(r.status, std::string(signal) == "TERM" ? 128 + SIGTERM : 128 + SIGINT) << signal << ": " << r.output;
        EXPECT_NE(r.output.find(std::string("stopped by SIG") + signal), std::string::npos) << r.output;
        EXPECT_FALSE(fs::exists(file)) << signal;
    }
}

TEST_F(GameScreenshot, OpensARealWindowUnderAVirtualDisplay) {
    if (Sh("command -v xvfb-run").status != 0) GTEST_SKIP() << "xvfb-run is not installed (scripts/setup installs it)";
    const Outcome r = Sh("env -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy " + kRealWindowLeakOptions +
                         "xvfb-run -a -s '-screen 0 1024x768x24' '" + kProgram + "' --frames 20 --size 800x450");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("no display"), std::string::npos) << r.output;
}

TEST_F(GameScreenshot, ListsCaptureDevicesWithoutFailing) {
    const Outcome r = Sh(kEnv + "'" + kProgram + "' --list-mics");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_FALSE(r.output.empty());
}

}  // namespace
