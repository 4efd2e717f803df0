// puffkin-sim --flow: the first start played by the bot, reported as one JSON line.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

namespace {

struct Outcome {
    int status = -1;
    std::string out;
};

Outcome Sim(const std::string& args, const std::string& env = "") {
    Outcome r;
    FILE* p = popen((env + " '" + std::string(PUFFKIN_SIM) + "' " + args + " 2>/dev/null").c_str(), "r");
    if (!p) return r;
    std::array<char, 1024> buf{};
    while (fgets(buf.data(), int(buf.size()), p)) r.out += buf.data();
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

TEST(SimFlow, FirstStartReachesTheMenuAndReportsTheStatesAndTheRangeSung) {
    const Outcome r = Sim("--flow first-start");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out,
              "{\"result\":\"ok\",\"states\":[\"intro\",\"title\",\"calibration question\",\"first calibration\","
              "\"tutorial question\",\"playing\",\"level over\",\"menu\"],\"rangeLowest\":48,\"rangeHighest\":64}\n");

    const Outcome other = Sim("--flow first-start --tones 45 60");
    EXPECT_EQ(other.status, 0) << other.out;
    EXPECT_NE(other.out.find("\"rangeLowest\":45,\"rangeHighest\":60}"), std::string::npos) << other.out;
}

// The bot's games are not the player's: nothing lands in the player's data folder.
TEST(SimFlow, LeavesThePlayersFilesAlone) {
    char tmpl[] = "/tmp/puffkin-simflow-XXXXXX";
    const std::filesystem::path data = mkdtemp(tmpl);
    const Outcome r = Sim("--flow first-start", "PUFFKIN_DATA_DIR='" + data.string() + "'");
    EXPECT_EQ(r.status, 0) << r.out;
    for (const auto& e : std::filesystem::directory_iterator(data)) ADD_FAILURE() << "wrote " << e.path();
    std::filesystem::remove_all(data);
}

// --list shows the songs of the player's table: the imported ones in the game's data folder too,
// unless --songs names another folder or --no-songs none.
TEST(SimList, ListsThePlayersImportedSongsLikeTheGamesTable) {
    namespace fs = std::filesystem;
    char tmpl[] = "/tmp/puffkin-simlist-XXXXXX";
    const fs::path data = mkdtemp(tmpl);
    fs::create_directories(data / "songs");
    fs::create_directories(data / "other");
    std::ifstream in(fs::path(PUFFKIN_SOURCE_DIR) / "content/songs/twinkle.toml");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto at = text.find("id = \"twinkle\"");
    ASSERT_NE(at, std::string::npos);
    std::ofstream(data / "songs" / "my-star.toml") << std::string(text).replace(at, 14, "id = \"my-star\"");
    std::ofstream(data / "other" / "my-moon.toml") << std::string(text).replace(at, 14, "id = \"my-moon\"");
    const std::string env = "PUFFKIN_DATA_DIR='" + data.string() + "'";

    const struct {
        std::string args;
        bool star, moon;
    } cases[] = {
        {"--list", true, false},
        {"--list --no-songs", false, false},
        {"--list --songs '" + (data / "other").string() + "'", false, true},
    };
    for (const auto& c : cases) {
        const Outcome r = Sim(c.args, env);
        EXPECT_EQ(r.status, 0) << c.args;
        EXPECT_NE(r.out.find("twinkle Kids\n"), std::string::npos) << c.args << "\n" << r.out;
        EXPECT_EQ(r.out.find("my-star Maestro\n") != std::string::npos, c.star) << c.args << "\n" << r.out;
        EXPECT_EQ(r.out.find("my-moon Maestro\n") != std::string::npos, c.moon) << c.args << "\n" << r.out;
    }
    fs::remove_all(data);
}

TEST(SimFlow, AFlowThatSticksSaysWhere) {
    // The high tone has to lie above the low one: the same tone twice never fills the upper bar.
    const Outcome r = Sim("--flow first-start --tones 52 52");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("\"result\":\"failed\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"stuck\":\"first calibration\""), std::string::npos) << r.out;
    // Nothing is stored before both tones are found.
    EXPECT_NE(r.out.find("\"rangeLowest\":-1,\"rangeHighest\":-1"), std::string::npos) << r.out;
}

TEST(SimFlow, BadArgumentsAreExplained) {
    for (const char* args : {"--flow", "--flow nowhere", "--flow first-start --tones 60", "--flow first-start --bogus",
                             "--flow first-start --tones 70 50"}) {
        const Outcome r = Sim(args);
        EXPECT_EQ(r.status, 2) << args;
    }
}

// --report: the chart of the run as a PNG next to the JSON line with the run's three figures.
TEST(SimReport, TheChartOfARunIsWrittenAsAPicture) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("puffkin-report-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path png = dir / "run.png";
    // Steady: the fish enters the gap before the wrong note moves it, so the share is below 1.
    const Outcome r =
        Sim("--song twinkle --difficulty Kids --wrong 3 --steering steady --report '" + png.string() + "'");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("\"result\":\"lost\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"onNoteShare\":0."), std::string::npos) << r.out;
    std::ifstream in(png, std::ios::binary);
    char magic[8] = {};
    in.read(magic, 8);
    EXPECT_EQ(std::string(magic + 1, 3), "PNG");
    EXPECT_GT(fs::file_size(png), 10000u);  // a drawn chart, not an empty frame

    // A folder that is not there is the caller's mistake, said before the run.
    const Outcome bad = Sim("--song twinkle --difficulty Kids --report '" + (dir / "no" / "run.png").string() + "'");
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "");
    fs::remove_all(dir);
}

}  // namespace
