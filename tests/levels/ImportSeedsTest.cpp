// The import fuzz target's seeds, each whole, down the road of a dropped file to a checked level:
// the fuzzer mutates only their first 16 KiB, so the worst-case files (a tempo map of 100,000
// changes, RIFF wrappers 5,000 deep) are kept here as regression cases.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/ImportToLevel.h"

namespace puffkin {
namespace {

std::vector<std::uint8_t> ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ImportSeeds, EverySeedIsRefusedWithAMessageOrMakesASongThatPlays) {
    int files = 0;
    for (const char* folder : {"import", "midi"}) {
        const std::filesystem::path dir = std::filesystem::path(PUFFKIN_FUZZ_CORPUS) / folder;
        ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            SCOPED_TRACE(entry.path().string());
            const auto bytes = ReadAll(entry.path());
            ASSERT_FALSE(bytes.empty());
            EXPECT_EQ(fuzz::ImportToLevel(bytes.data(), bytes.size()), "");
            ++files;
        }
    }
    EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace puffkin
