/*
 * Gives every test built on it a content folder of its own in the system's temporary directory,
 * made before the test body and removed after it. Tests fill the folder through the write helpers
 * and then point a loader at _dir.
 */
#pragma once
// A throw-away content folder for loader and checker tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace puffkin::testing {

class ContentFolder : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        _dir = std::filesystem::temp_directory_path() /
               (std::string("puffkin-content-") + info->test_suite_name() + "-" + info->name());
        // A run that was killed never reaches TearDown, so files from it may still lie under the
        // same name.
        std::filesystem::remove_all(_dir);
        std::filesystem::create_directories(_dir / "songs");
    }
    void TearDown() override { std::filesystem::remove_all(_dir); }

    void Write(const std::string& relative, const std::string& text) {
        std::ofstream(_dir / relative, std::ios::binary) << text;
    }

    // A song whose three levels use the given notation.
    static std::string Song(const std::string& id, const std::string& notation = "C4\nD4\n") {
        std::string s = "# Tune: test tune, key: C major\nid = \"" + id + "\"\nname = \"Song " + id + "\"\n";
        for (const char* table : {"kids", "normal", "maestro"})
            s += std::string("[") + table + "]\nnotation = '''\n" + notation + "'''\n";
        return s;
    }

    void WriteMinimalContent(const std::string& songs) {
        // The argument is pasted into the TOML array as it is, so callers bring their own quotes
        // and commas.
        Write("pack.toml", "tutorial = \"tutorial.toml\"\nsongs = [" + songs + "]\n");
        Write("tutorial.toml", "name = \"Tutorial\"\nspeed = 2.5\nnotation = '''\n%C4\nC4\n'''\n");
        Write("settings.toml", "[gameController]\nrelativeHoleSize = 0.12\nrelativeVerticalPadding = 0.1\n");
    }

    std::filesystem::path _dir;
};

}  // namespace puffkin::testing
