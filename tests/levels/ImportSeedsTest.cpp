// The import fuzz target's seeds, each whole, down the road of a dropped file to a checked level:
// the fuzzer mutates only their first 16 KiB, so the worst-case files (a tempo map of 100,000
// changes, RIFF wrappers 5,000 deep) are kept here as regression cases.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/ImportToLevel.h"
#include "levels/SongImporter.h"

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

// Notes held for minutes (never released): cut to what a singer holds, they leave rests of
// minutes. Such a level can never load, and the repairs used to time its hours after every change
// until the import's whole time budget was gone; it is refused at once, naming the level and why.
TEST(ImportSeeds, ALevelTheLoaderRefusesIsNotRepaired) {
    const auto bytes = ReadAll(std::filesystem::path(PUFFKIN_FUZZ_CORPUS) / "import" / "slow-grading.mid");
    ImportOptions options;
    options.fileName = "slow-grading.mid";
    const ImportResult result = ImportSongBytes(bytes, options, LevelGeometry{});
    ASSERT_FALSE(result.ok);
    EXPECT_NE(result.error.find("the Maestro level cannot be played (the pause lasts 550 s"), std::string::npos)
        << result.error;
    EXPECT_NE(result.error.find("--track"), std::string::npos) << result.error;
}

}  // namespace
}  // namespace puffkin
