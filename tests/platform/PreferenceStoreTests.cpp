/*
 * Tests a key-value store of 32-bit integers kept either in memory or in a text file. The
 * file-backed cases share one pattern: make a temporary folder, write through one store object,
 * then open a second on the same path, because only a fresh object proves that the values reached
 * the disk. Further cases feed in damaged files, block writing, change the environment and kill a
 * writing process. Log output is captured where the number of reported lines matters.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/FilePreferenceStore.h"
#include "platform/Log.h"
#include "platform/MemoryPreferenceStore.h"

namespace fs = std::filesystem;
using namespace puffkin;

namespace {

// Owns one uniquely named folder for the length of a test, so cases can't see each other's files.
// The destructor also runs when an ASSERT leaves the test early.
class TempDir {
public:
    TempDir() {
        // mkdtemp overwrites the six X characters in place, so this must be a writable array and
        // not a pointer to a literal.
        char tmpl[] = "/tmp/puffkin-prefs-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() {
        // The error_code overloads keep the destructor from throwing. Owner permissions are put
        // back first, since a folder without them could not be emptied.
        std::error_code ec;
        fs::permissions(path, fs::perms::owner_all, ec);
        fs::remove_all(path, ec);
    }
    std::string path;
};

// Reads in binary so that byte comparisons are exact. A file that can't be opened gives an empty
// string, not an error.
std::string ReadFile(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const std::string& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// Looks at the direct entries of dir, not at subfolders. The folder has to exist, as
// directory_iterator throws otherwise.
std::vector<std::string> BrokenFiles(const std::string& dir) {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().find(".broken-") != std::string::npos) out.push_back(e.path().string());
    return out;
}

// Ties log capture to a scope, so stderr logging returns even when an ASSERT ends the test early.
struct LogCapture {
    LogCapture() { Debug::StartCapture(); }
    ~LogCapture() { Debug::SetSinkStderr(); }
    std::string Take() { return Debug::TakeCaptured(); }
};

}  // namespace

TEST(MemoryPreferenceStore, GetSetDefaultDeleteAll) {
    MemoryPreferenceStore s;
    EXPECT_EQ(s.GetInt("a", -1), -1);
    EXPECT_FALSE(s.HasKey("a"));
    s.SetInt("a", 5);
    s.SetInt("a", INT32_MIN);
    EXPECT_EQ(s.GetInt("a", -1), INT32_MIN);
    EXPECT_TRUE(s.HasKey("a"));
    s.DeleteAll();
    EXPECT_EQ(s.GetInt("a", 7), 7);
}

TEST(FilePreferenceStore, ValuesSurviveAReopenWithAwkwardKeys) {
    TempDir dir;
    std::string path = dir.path + "/nested/folder/preferences.txt";  // folder does not exist yet
    // Each key attacks one part of a line-based "key=value" format: the separator, the line end,
    // the escape sign, the end marker, outer spaces or an empty name. The NUL key passes its
    // length of 8, because a plain literal would stop at the NUL. The values include both ends of
    // the 32-bit range.
    const std::vector<std::pair<std::string, std::int32_t>> cases = {
        {"Level_abcKids", 3}, {"RangeLowest", -1}, {"", 1}, {"key=with=equals", 2},
        {"line\nbreak", 4}, {"percent%41", 5}, {"# end", 6}, {"ünïcode ✓", INT32_MAX},
        {std::string("nul\0byte", 8), INT32_MIN}, {" spaces ", 0}};
    {
        FilePreferenceStore s(path);
        for (auto& [k, v] : cases) s.SetInt(k, v);
        EXPECT_TRUE(s.lastWriteSucceeded());
    }
    FilePreferenceStore again(path);
    for (auto& [k, v] : cases) {
        EXPECT_TRUE(again.HasKey(k)) << k;
        EXPECT_EQ(again.GetInt(k, 99), v) << k;
    }
    // Catches two keys that fall together after escaping, as well as extra entries.
    EXPECT_EQ(again.values().size(), cases.size());
    again.DeleteAll();
    // A third store shows that DeleteAll cleared the file and not just the memory of the second
    // one.
    FilePreferenceStore third(path);
    EXPECT_TRUE(third.values().empty());
    EXPECT_TRUE(BrokenFiles(dir.path + "/nested/folder").empty());
}

TEST(FilePreferenceStore, EscapingRoundTripsEveryByte) {
    std::string all;
    for (int c = 0; c < 256; ++c) all.push_back(char(c));
    std::string back;
    ASSERT_TRUE(FilePreferenceStore::UnescapeKey(FilePreferenceStore::EscapeKey(all), back));
    EXPECT_EQ(back, all);
    EXPECT_EQ(FilePreferenceStore::EscapeKey("Level_x"), "Level_x");  // plain keys stay readable
}

// Each text breaks one rule of the format: the header line, the end line with nothing after it, an
// integer that fits 32 bits (2147483648 is one above INT32_MAX), the equals sign, a complete
// escape. Loading is all or nothing: "a=1" is valid in several texts, yet the store must start
// empty.
TEST(FilePreferenceStore, BrokenFilesAreMovedAsideAndTheStoreStartsEmpty) {
    const std::vector<std::pair<const char*, std::string>> broken = {
        {"empty", ""},
        {"no header", "a=1\n# end\n"},
        {"cut before end line", "# puffkin preferences 1\na=1\n"},
        {"cut inside a line", "# puffkin preferences 1\na=1\nb="},
        {"value not a number", "# puffkin preferences 1\na=x\n# end\n"},
        {"value out of range", "# puffkin preferences 1\na=2147483648\n# end\n"},
        {"no equals sign", "# puffkin preferences 1\nabc\n# end\n"},
        {"bad escape", "# puffkin preferences 1\na%4=1\n# end\n"},
        {"text after end", "# puffkin preferences 1\na=1\n# end\nb=2\n"},
        {"binary junk", std::string("\x00\xff\x13garbage", 10)},
    };
    for (auto& [what, text] : broken) {
        SCOPED_TRACE(what);
        // A new folder for each case keeps the count of moved files at exactly one.
        TempDir dir;
        std::string path = dir.path + "/preferences.txt";
        WriteFile(path, text);
        LogCapture log;
        FilePreferenceStore s(path);
        EXPECT_TRUE(s.values().empty());
        auto moved = BrokenFiles(dir.path);
        ASSERT_EQ(moved.size(), 1u);
        EXPECT_EQ(s.movedAsidePath(), moved[0]);
        EXPECT_EQ(ReadFile(moved[0]), text);  // nothing lost: the old bytes are kept
        std::string line = log.Take();
        EXPECT_NE(line.find(path), std::string::npos) << line;
        EXPECT_NE(line.find(moved[0]), std::string::npos) << line;
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
        // The next write succeeds and the file is healthy again.
        s.SetInt("a", 2);
        EXPECT_TRUE(s.lastWriteSucceeded());
        FilePreferenceStore again(path);
        EXPECT_EQ(again.GetInt("a", 0), 2);
        // Still one: reopening the rewritten file must not move anything aside again.
        EXPECT_EQ(BrokenFiles(dir.path).size(), 1u);
    }
}

TEST(FilePreferenceStore, UnwritableFolderKeepsValuesInMemoryAndLogsOnce) {
    TempDir dir;
    std::string path = dir.path + "/preferences.txt";
    {
        FilePreferenceStore s(path);
        s.SetInt("kept", 1);
    }
    // A directory where the temporary file would go makes every write fail, even for root.
    fs::create_directory(path + ".tmp");
    LogCapture log;
    // Loading still works, as the preferences file itself is intact; just the two writes below
    // fail.
    FilePreferenceStore s(path);
    s.SetInt("a", 1);
    s.SetInt("b", 2);
    EXPECT_FALSE(s.lastWriteSucceeded());
    EXPECT_EQ(s.GetInt("a", 0), 1);
    EXPECT_EQ(s.GetInt("b", 0), 2);
    EXPECT_EQ(s.GetInt("kept", 0), 1);
    std::string lines = log.Take();
    // Two failed writes but one line, so a lasting fault doesn't flood the log.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
    EXPECT_NE(lines.find(path), std::string::npos);
    fs::remove(path + ".tmp");
    FilePreferenceStore reread(path);
    EXPECT_EQ(reread.GetInt("kept", 0), 1);  // the old file was not damaged
    EXPECT_FALSE(reread.HasKey("a"));
}

// Checks the order of precedence by removing one variable at a time: PUFFKIN_DATA_DIR, then
// XDG_DATA_HOME, then HOME.
TEST(FilePreferenceStore, DefaultPathFollowsTheEnvironment) {
    const char* keepData = std::getenv("PUFFKIN_DATA_DIR");
    const char* keepXdg = std::getenv("XDG_DATA_HOME");
    // Copied into strings because the pointers from getenv may become invalid once setenv changes
    // the variable.
    std::string savedData = keepData ? keepData : "", savedXdg = keepXdg ? keepXdg : "";
    setenv("PUFFKIN_DATA_DIR", "/x/data", 1);
    setenv("XDG_DATA_HOME", "/x/xdg", 1);
    EXPECT_EQ(FilePreferenceStore::DefaultPath(), "/x/data/preferences.txt");
    unsetenv("PUFFKIN_DATA_DIR");
    EXPECT_EQ(FilePreferenceStore::DefaultPath(), "/x/xdg/puffkin/preferences.txt");
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", getenv("HOME") ? getenv("HOME") : "/home/u", 1);
    EXPECT_EQ(FilePreferenceStore::DefaultPath(), std::string(getenv("HOME")) + "/.local/share/puffkin/preferences.txt");
    // A variable that was not set before stays unset, which the unsetenv calls above have already
    // seen to.
    if (keepData) setenv("PUFFKIN_DATA_DIR", savedData.c_str(), 1);
    if (keepXdg) setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
}

// A child process writes as fast as it can and is killed at a random moment. Whatever moment
// that was, the file parses and holds one complete generation of values.
TEST(FilePreferenceStore, KillDuringWritesLeavesOldOrNewContent) {
    TempDir dir;
    std::string path = dir.path + "/preferences.txt";
    std::mt19937 rng(1234);
    std::int32_t lastSeen = -1;
    for (int round = 0; round < 25; ++round) {
        // The pipe carries one byte from child to parent: "a full generation has been written".
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(ready[0]);
            Debug::SetSilent(true);
            FilePreferenceStore s(path);
            std::int32_t gen = s.GetInt("generation", 0);
            // Never ends by itself. The child leaves through SIGKILL or _exit, so it can't run on
            // into the parent's part of the test.
            for (bool first = true;; first = false) {
                ++gen;
                // Every key carries the generation, so a mix of two writes would show.
                for (int k = 0; k < 4; ++k) s.SetInt("filler_" + std::to_string(k), gen);
                s.SetInt("generation", gen);
                if (first) {
                    // One whole generation is on disk: the kill may come from now on.
                    char c = 1;
                    if (write(ready[1], &c, 1) != 1) _exit(1);
                    close(ready[1]);
                }
            }
        }
        // With the parent's copy of the write end closed, a child that dies early makes the read
        // below return 0 instead of blocking for good.
        close(ready[1]);
        char c = 0;
        // Waiting for the first write keeps a slow, loaded disk from turning every round into a
        // kill before anything was written.
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
        // Waits between 0 and 19999 microseconds. The fixed seed repeats the delays, though not
        // the exact point of the kill.
        usleep(rng() % 20000);
        kill(pid, SIGKILL);
        int status = 0;
        // Reaps the child and makes sure it is gone before the file is read.
        waitpid(pid, &status, 0);

        std::map<std::string, std::int32_t> values;
        std::string text = ReadFile(path);
        ASSERT_TRUE(FilePreferenceStore::Parse(text, values)) << "round " << round << ":\n" << text;
        std::int32_t gen = values.count("generation") ? values["generation"] : 0;
        // The child continues from the stored generation and signals after finishing at least one
        // more, so the number must grow in every round.
        EXPECT_GT(gen, lastSeen) << "round " << round;
        lastSeen = gen;
        // Keys written before "generation" in the same generation may be one ahead of it.
        for (auto& [k, v] : values)
            if (k != "generation") {
                // Killed after writing filler_0 of generation 8, for example, the file holds
                // filler_0=8 while the other fillers and "generation" are still 7.
                EXPECT_TRUE(v == gen || v == gen + 1) << k << "=" << v << " gen " << gen;
            }
        EXPECT_TRUE(BrokenFiles(dir.path).empty());
    }
}
