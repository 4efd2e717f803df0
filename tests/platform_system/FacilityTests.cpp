/*
 * Tests for the random generator, the log, the analytics file and the content and data folders.
 * The log and analytics tests write below PUFFKIN_TEST_TMP, clear what an earlier run left there,
 * and compare what was really written. Log sink, debug switch and environment are shared by the
 * whole process, so a test that changes them sets them again before it ends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/system/Analytics.h"
#include "platform/system/Log.h"
#include "platform/system/Paths.h"
#include "platform/system/Random.h"

using namespace puffkin;

TEST(Random, RangesIncludeTheRightEndsAndSeedsRepeat) {
    Random r(42), same(42);
    std::map<int, int> ints;
    // Each starts at the opposite end of the range, so the first draw replaces both.
    float lo = 1, hi = 0;
    for (int i = 0; i < 200000; ++i) {
        int k = r.Range(0, 4);
        ASSERT_GE(k, 0);
        ASSERT_LT(k, 4);
        ints[k]++;
        float f = r.Range(0.0f, 1.0f);
        ASSERT_GE(f, 0.0f);
        ASSERT_LE(f, 1.0f);
        lo = std::min(lo, f);
        hi = std::max(hi, f);
    }
    EXPECT_EQ(ints.size(), 4u);
    // 200000 draws over 4 values give 50000 each. The standard deviation is about 194, so a margin
    // of 1500 leaves an even generator ample room.
    for (auto& [k, n] : ints) EXPECT_NEAR(n, 50000, 1500) << k;
    // About 20 of the 200000 draws should fall within 1e-4 of either end, so missing one entirely
    // is practically impossible.
    EXPECT_LT(lo, 1e-4f);
    EXPECT_GT(hi, 1 - 1e-4f);
    // An empty integer range returns its start.
    EXPECT_EQ(r.Range(3, 3), 3);
    Random a(7), b(7);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(a.Range(-5.0f, 5.0f), b.Range(-5.0f, 5.0f));
    (void)same;
}

// Debug lines stay out of a player's log unless asked for; warnings and errors always reach it.
TEST(DebugLog, DebugLinesAreOffUntilAskedForWarningsAndErrorsAlwaysShow) {
    const std::string path = std::string(PUFFKIN_TEST_TMP) + "/log-levels.log";
    std::filesystem::remove(path);
    ASSERT_FALSE(Debug::DebugLines()) << "debug lines must be off by default";
    ASSERT_TRUE(Debug::SetSinkFile(path));
    Debug::Log("trace one");
    Debug::LogWarning("a warning");
    Debug::LogWarning("warning: passed on");  // prefixed once, not twice
    Debug::LogError("an error");
    Debug::SetDebugLines(true);
    Debug::Log("trace two");
    Debug::SetDebugLines(false);
    Debug::Log("trace three");
    Debug::SetSinkStderr();
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Debug lines carry no prefix, and of the three traces only the one logged while the switch
    // was on is present.
    EXPECT_EQ(text, "warning: a warning\nwarning: passed on\nerror: an error\ntrace two\n");
}

TEST(Analytics, AppendsOneLinePerEvent) {
    std::string path = std::string(PUFFKIN_TEST_TMP) + "/analytics-test/analytics.log";
    // Removing the folder as well as the file makes Analytics create it again.
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
    Analytics a(path);
    a.LevelComplete("Tutorial");
    a.LevelFail("Twinkle Normal");
    a.LevelFail("bad\nname");
    // The file is read while the Analytics object is still alive, so each event must have reached
    // it by the time its call returned.
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("\tlevel_complete\tTutorial"), std::string::npos);
    EXPECT_NE(lines[1].find("\tlevel_fail\tTwinkle Normal"), std::string::npos);
    // The line break inside the name became a space; otherwise this event would take up two lines.
    EXPECT_NE(lines[2].find("\tlevel_fail\tbad name"), std::string::npos);
}

TEST(Analytics, AFolderThatCannotBeMadeIsNamedWithItsCauseOnce) {
    const std::filesystem::path dir = std::string(PUFFKIN_TEST_TMP) + "/analytics-blocked";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "file") << "a file where the folder should be";
    Debug::StartCapture();
    // The path runs through a regular file, so creating the folder fails with "Not a directory".
    // Two events are then logged, but the cause may be reported only once.
    Analytics blocked((dir / "file" / "sub" / "analytics.log").string());
    blocked.LevelFail("Tutorial");
    blocked.LevelFail("Tutorial");
    const std::string log = Debug::TakeCaptured();
    Debug::SetSinkStderr();
    EXPECT_NE(log.find("cannot be created (Not a directory)"), std::string::npos) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    std::filesystem::remove_all(dir);
}

TEST(Paths, ContentAndDataFolderFollowTheEnvironment) {
    setenv("PUFFKIN_CONTENT_DIR", "/opt/content", 1);
    EXPECT_EQ(ContentPath("levels/a.txt"), "/opt/content/levels/a.txt");
    // An absolute path is passed through without the content folder in front.
    EXPECT_EQ(ContentPath("/abs/file"), "/abs/file");
    unsetenv("PUFFKIN_CONTENT_DIR");
    EXPECT_EQ(ContentDir(), PUFFKIN_SOURCE_CONTENT_DIR);  // no content/ next to the test binary
    setenv("PUFFKIN_DATA_DIR", "/tmp/pd", 1);
    EXPECT_EQ(DataFolder(), "/tmp/pd");
    EXPECT_EQ(Analytics::DefaultPath(), "/tmp/pd/analytics.log");
    unsetenv("PUFFKIN_DATA_DIR");
}
