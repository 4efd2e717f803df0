// The MIDI reader on the inputs that once froze or exhausted it: a tempo map of 100,000 changes,
// RIFF wrappers nested 20,000 deep, files just over the size limit.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "WorstMidi.h"
#include "levels/MidiFile.h"

namespace puffkin {
namespace {

using namespace testing;

TEST(MidiLimits, TempoLookupsAgreeWithWalkingTheWholeMap) {
    MidiFile f;
    std::string error;
    ASSERT_TRUE(MidiFile::Read(ManyTempos(100000), f, error)) << error;
    ASSERT_EQ(f.tempos.size(), 100000u);
    // The same sums in the same order as a walk from the start: equal to the last bit.
    MidiFile walked = f;
    walked.tempos.push_back({~std::uint64_t(0), 500000});  // an index that no longer fits: a walk
    for (const std::uint64_t tick : {0ull, 1ull, 95ull, 96ull, 97ull, 1234567ull, 2400000ull, 9600000ull}) {
        SCOPED_TRACE(tick);
        EXPECT_EQ(f.Seconds(tick), walked.Seconds(tick));
    }
    const auto& notes = f.tracks[0].notes;
    for (std::size_t i = 0; i < notes.size(); i += 997)
        ASSERT_EQ(f.Seconds(notes[i].startTick), walked.Seconds(notes[i].startTick));
    // Several changes at one tick: the last one holds from there.
    TrackWriter t;
    t.Tempo(0, 500000).Note(0, 60, 96).Tempo(0, 250000).Tempo(0, 1000000).Note(0, 62, 96);
    MidiFile same;
    ASSERT_TRUE(MidiFile::Read(MidiBytes(0, 96, {t}), same, error)) << error;
    EXPECT_DOUBLE_EQ(same.Seconds(96), 0.5);
    EXPECT_DOUBLE_EQ(same.Seconds(192), 1.5);
}

TEST(MidiLimits, RiffWrappersAreUnwrappedAFewDeepAndRefusedBeyond) {
    MidiFile f;
    std::string error;
    for (const int depth : {1, 2, MidiFile::kMaxRiffWrappers}) {
        SCOPED_TRACE(depth);
        EXPECT_TRUE(MidiFile::Read(NestedRiff(depth), f, error)) << error;
        EXPECT_EQ(f.tracks.at(0).notes.size(), 16u);
    }
    for (const int depth : {MidiFile::kMaxRiffWrappers + 1, 20000}) {
        SCOPED_TRACE(depth);
        EXPECT_FALSE(MidiFile::Read(NestedRiff(depth), f, error));
        EXPECT_NE(error.find("more than 4 RIFF containers; save it as a plain .mid file"), std::string::npos) << error;
    }
}

TEST(MidiLimits, SizeRefusalsGiveExactFigures) {
    const struct {
        std::uint64_t bytes;
        const char* text;
    } cases[] = {{100, "100 bytes"}, {1u << 20, "1 MiB"}, {(8u << 20) + 134, "8 MiB and 134 bytes"}};
    for (const auto& c : cases) EXPECT_EQ(MidiFile::SizeText(c.bytes), c.text);

    Bytes big = MidiBytes(0, 96, {Walk(4)});
    big.resize(MidiFile::kMaxBytes + 134, 0);
    MidiFile f;
    std::string error;
    EXPECT_FALSE(MidiFile::Read(big, f, error));
    EXPECT_EQ(error, "the file is 8 MiB and 134 bytes; a melody file is far smaller (at most 8 MiB is read)");
    const auto path = std::filesystem::temp_directory_path() / "puffkin-midi-limits-big.mid";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(big.data()), std::streamsize(big.size()));
    EXPECT_FALSE(MidiFile::ReadFile(path.string(), f, error));
    EXPECT_EQ(error, path.string() +
                         ": the file is 8 MiB and 134 bytes; a melody file is far smaller (at most 8 "
                         "MiB is read)");
    big.resize(MidiFile::kMaxBytes);  // exactly the limit is read
    EXPECT_TRUE(MidiFile::Read(big, f, error)) << error;
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace puffkin
