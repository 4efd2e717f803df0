#pragma once
// A Standard MIDI File read into notes and a tempo map: formats 0 and 1, running status, tempo
// changes, any division (ticks per quarter or SMPTE frames). Only what the importer needs is kept:
// notes with their channel and ticks, the track names, each channel's first program, the tempo
// changes and the time signatures. The reader trusts
// nothing in the file: every length is checked against what is left, and the sizes are capped so
// that a hostile file cannot make it allocate much or run long.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace puffkin {

struct MidiNote {
    std::uint64_t startTick = 0;
    std::uint64_t endTick = 0;
    std::uint8_t channel = 0;  // 0..15; 9 is the General MIDI drum channel ("channel 10")
    std::uint8_t pitch = 0;
    std::uint8_t velocity = 0;
};

struct MidiTrack {
    std::string name;             // the first track-name event, as UTF-8; "" when there is none
    std::vector<MidiNote> notes;  // in order of their start
    std::array<int, 16> programs = {-1, -1, -1, -1, -1, -1, -1, -1,
                                    -1, -1, -1, -1, -1, -1, -1, -1};  // first per channel
};

struct MidiMeter {
    std::uint64_t tick = 0;
    int numerator = 4, denominator = 4;  // beats of 1/denominator notes in a bar
};

struct MidiTempo {
    std::uint64_t tick = 0;
    std::uint32_t microsPerQuarter = 500000;
};

class MidiFile {
public:
    static constexpr std::size_t kMaxBytes = 8u << 20;  // larger files are refused
    static constexpr std::size_t kMaxNotes = 500000;    // over all tracks
    static constexpr std::size_t kMaxTracks = 1024;
    static constexpr int kMaxRiffWrappers = 4;  // RMID inside RMID: real files have one

    int format = 0;
    int ticksPerQuarter = 0;    // 0 when the division is in SMPTE frames
    double secondsPerTick = 0;  // SMPTE division only: the fixed length of a tick
    std::vector<MidiTrack> tracks;
    std::vector<MidiTempo> tempos;      // sorted by tick; empty means 120 quarters a minute throughout
    std::vector<MidiMeter> meters;      // time signatures, sorted by tick; empty means 4/4 throughout
    std::vector<std::string> warnings;  // read, but not quite as the standard says

    // Seconds from the start of the file to `tick`, following the tempo changes: a binary search
    // in the start times IndexTempos keeps (Read calls it; call it again after changing tempos).
    double Seconds(std::uint64_t tick) const;
    void IndexTempos();
    // The tick at which bar `bar` (1-based) starts, following the time signatures.
    std::uint64_t BarTick(int bar) const;

    // Reads a whole file from memory. On failure returns false and sets `error` to one sentence
    // that names the problem ("the file ends inside track 2 ...").
    static bool Read(std::span<const std::uint8_t> bytes, MidiFile& out, std::string& error);
    // Reads a file from disk, refusing one larger than kMaxBytes before reading it.
    static bool ReadFile(const std::string& path, MidiFile& out, std::string& error);

    // "8 MiB and 134 bytes" (exact, for size refusals).
    static std::string SizeText(std::uint64_t bytes);

private:
    static bool ReadSmf(std::span<const std::uint8_t> bytes, MidiFile& out, std::string& error);
    std::vector<double> _tempoSeconds;  // seconds at each tempo change, for Seconds
};

}  // namespace puffkin
