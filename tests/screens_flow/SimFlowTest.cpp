// puffkin-sim --flow: the first start played by the bot, reported as one JSON line.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <stdlib.h>
#include <string>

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

}  // namespace
