// The game as a player installs it: `cmake --install` into a fresh prefix puts the programs, the
// content, the desktop entry and the icon in place, and the installed game, started from an
// unrelated folder (and after the whole prefix has been moved), loads its content from the prefix.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs a shell command in `dir`; returns the exit status and the output (stdout and stderr).
int Shell(const std::string& command, const fs::path& dir, std::string& output) {
    const std::string line = "cd " + Quote(dir.string()) + " && env -u PUFFKIN_CONTENT_DIR " + command + " 2>&1";
    output.clear();
    FILE* p = popen(line.c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) output.append(buf, n);
    const int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Install : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("puffkin-install-" + std::to_string(::getpid()));
        fs::remove_all(root);
        prefix = root / "prefix";
        elsewhere = root / "elsewhere";
        fs::create_directories(elsewhere);
        std::string out;
        const int rc = Shell(
            Quote(PUFFKIN_CMAKE) + " --install " + Quote(PUFFKIN_BUILD_DIR) + " --prefix " + Quote(prefix.string()),
            elsewhere, out);
        ASSERT_EQ(rc, 0) << out;
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path root, prefix, elsewhere;
};

TEST_F(Install, PutsTheGameItsContentADesktopEntryAndTheIconInPlace) {
    EXPECT_TRUE(fs::exists(prefix / "bin/puffkin"));
    EXPECT_TRUE(fs::exists(prefix / "bin/puffkin-sim"));
    const fs::path content = prefix / "share/puffkin/content";
    for (const char* f : {"pack.toml", "settings.toml", "tutorial.toml", "art/puffkin-body.svg", "sounds/inflate.ogg"})
        EXPECT_TRUE(fs::exists(content / f)) << f;
    EXPECT_FALSE(fs::is_empty(content / "songs"));
    EXPECT_FALSE(fs::is_empty(content / "piano"));

    const std::string desktop = Read(prefix / "share/applications/puffkin.desktop");
    for (const char* line :
         {"[Desktop Entry]", "Type=Application", "Name=Puffkin", "Exec=puffkin", "Icon=puffkin", "Categories=Game;"})
        EXPECT_NE(desktop.find(line), std::string::npos) << line;
    const std::string icon = Read(prefix / "share/icons/hicolor/scalable/apps/puffkin.svg");
    EXPECT_NE(icon.find("<svg"), std::string::npos);
}

TEST_F(Install, TheInstalledGameFindsItsContentFromAnyFolderAndAfterAMove) {
    std::string out;
    ASSERT_EQ(Shell(Quote((prefix / "bin/puffkin").string()) + " --paths", elsewhere, out), 0) << out;
    EXPECT_NE(out.find("content: " + fs::weakly_canonical(prefix / "share/puffkin/content").string()),
              std::string::npos)
        << out;

    // The prefix is relocatable: nothing points back at where it was installed.
    const fs::path moved = root / "moved";
    fs::rename(prefix, moved);
    ASSERT_EQ(Shell(Quote((moved / "bin/puffkin").string()) + " --paths", elsewhere, out), 0) << out;
    EXPECT_NE(out.find("content: " + fs::weakly_canonical(moved / "share/puffkin/content").string()), std::string::npos)
        << out;

    // And draws the game from there.
    const fs::path shot = elsewhere / "title.png";
    ASSERT_EQ(Shell(Quote((moved / "bin/puffkin").string()) + " --screenshot title.png --frames 40", elsewhere, out), 0)
        << out;
    const std::string png = Read(shot);
    ASSERT_GT(png.size(), 10000u);
    EXPECT_EQ(png.substr(1, 3), "PNG");

    // The installed level checker reads the installed content too.
    ASSERT_EQ(Shell(Quote((moved / "bin/puffkin-levels").string()), elsewhere, out), 0) << out;
    EXPECT_NE(out.find((fs::weakly_canonical(moved / "share/puffkin/content") / "tutorial.toml").string()),
              std::string::npos)
        << out;
}

// The game's offscreen runs from the build tree: frame timing and wrong options.
TEST(GameCommandLine, BenchFramesPrintsUpdateRenderAndStartUpFigures) {
    const fs::path dir = fs::temp_directory_path();
    const std::string game = Quote(std::string(PUFFKIN_BUILD_DIR) + "/bin/puffkin");
    std::string out;
    ASSERT_EQ(Shell(game + " --bench-frames 20 --level twinkle Kids --size 320x180", dir, out), 0) << out;
    for (const char* line : {"frames 20 at 320x180 (twinkle Kids)", "update ms: median ", "render ms: median ",
                             "start-up to the first intro frame: "})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;

    struct Bad {
        const char* args;
        const char* says;
    };
    const Bad bad[] = {
        {"--bench-frames 0", "--bench-frames needs a whole number from 1"},
        {"--at lobby --screenshot x.png", "--at wants one of title, quit-question, calibration-question, calibration"},
        {"--at menu", "--at needs --screenshot FILE"},
        {"--level twinkle Hard --bench-frames 5", "Kids, Normal or Maestro"},
        {"--level no-such-song Kids --bench-frames 5", "no song \"no-such-song\""},
        {"--seconds -3 --at level --screenshot x.png", "--seconds needs a number from 0.01 to 600"},
    };
    for (const Bad& b : bad) {
        const int rc = Shell(game + " " + b.args, dir, out);
        EXPECT_EQ(rc, 2) << b.args << "\n" << out;
        EXPECT_NE(out.find(b.says), std::string::npos) << b.args << "\n" << out;
    }
}

// The installed game speaks the system's language (its catalogues came along), and a language
// chosen on the menu and saved wins over it.
TEST_F(Install, TheInstalledGameStartsInTheSystemsLanguageUnlessOneWasChosen) {
    const fs::path data = root / "data";
    const std::string game = "env -u LANGUAGE -u LC_ALL -u LC_MESSAGES PUFFKIN_DATA_DIR=" + Quote(data.string()) + " ";
    const std::string paths = Quote((prefix / "bin/puffkin").string()) + " --paths";
    struct Case {
        const char* lang;
        const char* language;
    };
    for (const Case& c : {Case{"de_DE.UTF-8", "de"}, Case{"fr_FR.UTF-8", "fr"}, Case{"C", "en"}}) {
        std::string out;
        ASSERT_EQ(Shell(game + "LANG=" + c.lang + " " + paths, elsewhere, out), 0) << out;
        EXPECT_NE(out.find(std::string("language: ") + c.language + "\n"), std::string::npos) << c.lang << ": " << out;
    }
    // Italian chosen on the menu: "Language" holds its two letters, 'i' * 256 + 't'.
    fs::create_directories(data);
    std::ofstream(data / "preferences.txt") << "# puffkin preferences 1\nLanguage=" << ('i' * 256 + 't') << "\n# end\n";
    std::string out;
    ASSERT_EQ(Shell(game + "LANG=de_DE.UTF-8 " + paths, elsewhere, out), 0) << out;
    EXPECT_NE(out.find("language: it\n"), std::string::npos) << out;
}

}  // namespace
