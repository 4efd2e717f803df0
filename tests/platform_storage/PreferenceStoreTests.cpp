#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>

#include "platform/storage/FilePreferenceStore.h"
#include "platform/storage/MemoryPreferenceStore.h"
#include "platform/system/Log.h"

namespace fs = std::filesystem;
using namespace puffkin;

namespace {

class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/puffkin-prefs-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() {
        std::error_code ec;
        fs::permissions(path, fs::perms::owner_all, ec);
        fs::remove_all(path, ec);
    }
    std::string path;
};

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

std::vector<std::string> BrokenFiles(const std::string& dir) {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().find(".broken-") != std::string::npos) out.push_back(e.path().string());
    return out;
}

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
    const std::vector<std::pair<std::string, std::int32_t>> cases = {
        {"Level_abcKids", 3},   {"RangeLowest", -1},      {"", 1},
        {"key=with=equals", 2}, {"line\nbreak", 4},       {"percent%41", 5},
        {"# end", 6},           {"ünïcode ✓", INT32_MAX}, {std::string("nul\0byte", 8), INT32_MIN},
        {" spaces ", 0}};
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
    EXPECT_EQ(again.values().size(), cases.size());
    again.DeleteAll();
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

TEST(FilePreferenceStore, DamagedFilesAreMovedAsideAndTheirGoodLinesKept) {
    using Values = std::map<std::string, std::int32_t>;
    struct Case {
        const char* what;
        std::string text;
        Values kept;
    };
    const std::vector<Case> broken = {
        {"empty", "", {}},
        {"no header", "a=1\n# end\n", {{"a", 1}}},
        {"cut before end line", "# puffkin preferences 1\na=1\n", {{"a", 1}}},
        {"cut inside a line", "# puffkin preferences 1\na=1\nb=", {{"a", 1}}},
        {"value not a number", "# puffkin preferences 1\na=x\nb=2\n# end\n", {{"b", 2}}},
        {"value out of range", "# puffkin preferences 1\na=2147483648\n# end\n", {}},
        {"no equals sign", "# puffkin preferences 1\nabc\nLevel_odeKids=3\n# end\n", {{"Level_odeKids", 3}}},
        {"bad escape", "# puffkin preferences 1\na%4=1\n# end\n", {}},
        {"text after end", "# puffkin preferences 1\na=1\n# end\nb=2\n", {{"a", 1}, {"b", 2}}},
        {"binary junk", std::string("\x00\xff\x13garbage", 10), {}},
    };
    for (auto& [what, text, kept] : broken) {
        SCOPED_TRACE(what);
        TempDir dir;
        std::string path = dir.path + "/preferences.txt";
        WriteFile(path, text);
        LogCapture log;
        FilePreferenceStore s(path);
        EXPECT_EQ(s.values(), kept);
        auto moved = BrokenFiles(dir.path);
        ASSERT_EQ(moved.size(), 1u);
        EXPECT_EQ(s.movedAsidePath(), moved[0]);
        EXPECT_EQ(ReadFile(moved[0]), text);  // nothing lost: the old bytes are kept
        std::string line = log.Take();
        EXPECT_NE(line.find(path), std::string::npos) << line;
        EXPECT_NE(line.find(moved[0]), std::string::npos) << line;
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
        // The good lines are on disk again at once, in a whole file.
        Values onDisk;
        if (!kept.empty()) {
            EXPECT_TRUE(FilePreferenceStore::Parse(ReadFile(path), onDisk));
            EXPECT_EQ(onDisk, kept);
        }
        // The next write succeeds and the file is healthy again.
        s.SetInt("a", 2);
        EXPECT_TRUE(s.lastWriteSucceeded());
        FilePreferenceStore again(path);
        EXPECT_EQ(again.GetInt("a", 0), 2);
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
    // A directory where the lock file goes makes every write fail, even for root.
    fs::remove(path + ".lock");
    fs::create_directory(path + ".lock");
    LogCapture log;
    FilePreferenceStore s(path);
    s.SetInt("a", 1);
    s.SetInt("b", 2);
    EXPECT_FALSE(s.lastWriteSucceeded());
    EXPECT_EQ(s.GetInt("a", 0), 1);
    EXPECT_EQ(s.GetInt("b", 0), 2);
    EXPECT_EQ(s.GetInt("kept", 0), 1);
    std::string lines = log.Take();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
    EXPECT_NE(lines.find(path), std::string::npos);
    EXPECT_NE(lines.find("Is a directory"), std::string::npos) << lines;
    fs::remove(path + ".lock");
    FilePreferenceStore reread(path);
    EXPECT_EQ(reread.GetInt("kept", 0), 1);  // the old file was not damaged
    EXPECT_FALSE(reread.HasKey("a"));
    // Once the lock can be taken again, the values kept in memory reach the file.
    s.SetInt("c", 3);
    EXPECT_TRUE(s.lastWriteSucceeded());
    FilePreferenceStore after(path);
    EXPECT_EQ(after.GetInt("a", 0), 1);
    EXPECT_EQ(after.GetInt("c", 0), 3);
}

// A file that exists but cannot be read holds the player's progress: it is not replaced, not
// moved aside, and the run says once that it saves nothing.
TEST(FilePreferenceStore, AnUnreadableFileStaysInPlaceAndTheRunSavesNothing) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        const char* cause;
    };
    const std::vector<Case> cases = {
        {"a folder in its place", [](const std::string& p) { fs::create_directory(p); }, "Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.path + "/preferences.txt";
        c.make(path);
        const auto before = fs::status(path).type();
        LogCapture log;
        FilePreferenceStore s(path);
        EXPECT_TRUE(s.readOnly());
        s.SetInt("Level_odeKids", 1);
        s.DeleteAll();
        s.SetInt("RangeLowest", 50);
        EXPECT_EQ(s.GetInt("RangeLowest", 0), 50) << "kept in memory";
        EXPECT_FALSE(s.lastWriteSucceeded());
        const std::string lines = log.Take();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
        EXPECT_NE(lines.find(path), std::string::npos) << lines;
        EXPECT_NE(lines.find(c.cause), std::string::npos) << lines;
        EXPECT_TRUE(BrokenFiles(dir.path).empty());
        EXPECT_EQ(fs::status(path).type(), before);
        fs::permissions(path, fs::perms::owner_all);
        if (fs::is_regular_file(path)) {
            EXPECT_NE(ReadFile(path).find("Level_odeKids=3"), std::string::npos);
        }
    }
}

// Mode 000, as a player would meet it; root reads any file, so the check runs as nobody then.
TEST(FilePreferenceStore, AFileWithoutReadPermissionIsKeptAndNotMovedAside) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(10);
        char tmpl[] = "/tmp/puffkin-prefs-mode-XXXXXX";
        if (!mkdtemp(tmpl)) _exit(11);
        const std::string dir = tmpl, path = dir + "/preferences.txt";
        const std::string text = "# puffkin preferences 1\nLevel_odeKids=3\n# end\n";
        WriteFile(path, text);
        fs::permissions(path, fs::perms::none);
        int status = 0;
        {
            LogCapture log;
            FilePreferenceStore s(path);
            s.SetInt("Level_odeKids", 1);
            const std::string lines = log.Take();
            if (!s.readOnly()) status = 1;
            else if (std::count(lines.begin(), lines.end(), '\n') != 1) status = 2;
            else if (lines.find("Permission denied") == std::string::npos) status = 3;
            else if (!BrokenFiles(dir).empty()) status = 4;
        }
        fs::permissions(path, fs::perms::owner_all);
        if (status == 0 && ReadFile(path) != text) status = 5;
        fs::remove_all(dir);
        _exit(status);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1 not read-only, 2 not one line, 3 no cause, 4 moved aside, 5 changed";
}

TEST(FilePreferenceStore, AFolderThatCannotBeMadeGivesTheRealCause) {
    TempDir dir;
    WriteFile(dir.path + "/data", "a file where the folder should be");
    const std::string path = dir.path + "/data/puffkin/preferences.txt";
    LogCapture log;
    FilePreferenceStore s(path);
    s.SetInt("a", 1);
    EXPECT_FALSE(s.lastWriteSucceeded());
    const std::string lines = log.Take();
    EXPECT_NE(lines.find("folder " + dir.path + "/data/puffkin cannot be created"), std::string::npos) << lines;
    EXPECT_NE(lines.find("Not a directory"), std::string::npos) << lines;
}

// Two games running at once: each keeps the values the other wrote since it last looked, and a
// key both changed ends with the later write.
TEST(FilePreferenceStore, TwoStoresOnOneFileKeepEachOthersNewerValues) {
    TempDir dir;
    const std::string path = dir.path + "/preferences.txt";
    FilePreferenceStore a(path), b(path);
    a.SetInt("Level_odeKids", 2);
    b.SetInt("RangeLowest", 48);
    a.SetInt("Level_odeKids", 3);
    b.SetInt("RangeHighest", 67);
    FilePreferenceStore reread(path);
    EXPECT_EQ(reread.values(),
              (std::map<std::string, std::int32_t>{{"Level_odeKids", 3}, {"RangeLowest", 48}, {"RangeHighest", 67}}));
    // Reading takes in the other game's writes, so the star rule compares with a's 3.
    EXPECT_EQ(b.GetInt("Level_odeKids", 0), 3);
    a.SetInt("RangeLowest", 50);
    EXPECT_EQ(b.GetInt("RangeLowest", 0), 50);
    EXPECT_TRUE(b.HasKey("Level_odeKids"));
    b.SetInt("Level_odeKids", 1);  // b's own write is the newer one
    EXPECT_EQ(FilePreferenceStore(path).GetInt("Level_odeKids", 0), 1);
    EXPECT_EQ(a.GetInt("Level_odeKids", 0), 1);
    a.DeleteAll();
    EXPECT_TRUE(FilePreferenceStore(path).values().empty());
}

// Two processes writing as fast as they can never trip over each other's temporary file, and
// no write of either is lost.
TEST(FilePreferenceStore, TwoProcessesWritingAtOnceNeverFail) {
    TempDir dir;
    const std::string path = dir.path + "/preferences.txt";
    constexpr int kWrites = 150;
    std::vector<pid_t> children;
    for (int child = 0; child < 2; ++child) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            Debug::SetSilent(true);
            FilePreferenceStore s(path);
            int failed = 0;
            for (int i = 1; i <= kWrites; ++i) {
                s.SetInt("child" + std::to_string(child) + "_" + std::to_string(i % 5), i);
                if (!s.lastWriteSucceeded()) ++failed;
            }
            _exit(failed > 100 ? 100 : failed);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "failed writes in one process";
    }
    std::map<std::string, std::int32_t> values;
    ASSERT_TRUE(FilePreferenceStore::Parse(ReadFile(path), values));
    for (int child = 0; child < 2; ++child)
        for (int k = 0; k < 5; ++k) {
            const std::string key = "child" + std::to_string(child) + "_" + std::to_string(k);
            EXPECT_EQ(values[key], kWrites - (kWrites - k) % 5) << key;
        }
    for (auto& e : fs::directory_iterator(dir.path))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

TEST(FilePreferenceStore, DefaultPathFollowsTheEnvironment) {
    const char* keepData = std::getenv("PUFFKIN_DATA_DIR");
    const char* keepXdg = std::getenv("XDG_DATA_HOME");
    std::string savedData = keepData ? keepData : "", savedXdg = keepXdg ? keepXdg : "";
    setenv("PUFFKIN_DATA_DIR", "/x/data", 1);
    setenv("XDG_DATA_HOME", "/x/xdg", 1);
    EXPECT_EQ(FilePreferenceStore::DefaultPath(), "/x/data/preferences.txt");
    unsetenv("PUFFKIN_DATA_DIR");
    EXPECT_EQ(FilePreferenceStore::DefaultPath(), "/x/xdg/puffkin/preferences.txt");
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", getenv("HOME") ? getenv("HOME") : "/home/u", 1);
    EXPECT_EQ(FilePreferenceStore::DefaultPath(),
              std::string(getenv("HOME")) + "/.local/share/puffkin/preferences.txt");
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
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(ready[0]);
            Debug::SetSilent(true);
            FilePreferenceStore s(path);
            std::int32_t gen = s.GetInt("generation", 0);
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
        close(ready[1]);
        char c = 0;
        // Waiting for the first write keeps a slow, loaded disk from turning every round into a
        // kill before anything was written.
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
        usleep(rng() % 20000);
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);

        std::map<std::string, std::int32_t> values;
        std::string text = ReadFile(path);
        ASSERT_TRUE(FilePreferenceStore::Parse(text, values)) << "round " << round << ":\n" << text;
        std::int32_t gen = values.count("generation") ? values["generation"] : 0;
        EXPECT_GT(gen, lastSeen) << "round " << round;
        lastSeen = gen;
        // Keys written before "generation" in the same generation may be one ahead of it.
        for (auto& [k, v] : values)
            if (k != "generation") {
                EXPECT_TRUE(v == gen || v == gen + 1) << k << "=" << v << " gen " << gen;
            }
        EXPECT_TRUE(BrokenFiles(dir.path).empty());
    }
    // A writer killed between making its temporary file and the rename leaves it behind; the next
    // game to open the store clears such leftovers.
    WriteFile(path + ".tmp-leftover", "half a write");
    FilePreferenceStore next(path);
    for (auto& e : fs::directory_iterator(dir.path))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}
