#pragma once
// The kinds of MIDI file that once froze or exhausted the importer, written to any size: tempo
// maps of a hundred thousand changes, rests of years, RIFF wrappers inside RIFF wrappers, as many
// notes as the reader takes. Shared by the tests, the fuzz seeds and the import benchmark.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "MidiFixture.h"

namespace puffkin::testing {

// A melody with a tempo change before every note: `tempos` changes in all.
inline Bytes ManyTempos(std::size_t tempos) {
    TrackWriter t;
    static const int steps[] = {0, 2, 4, 5, 7, 5, 4, 2};
    for (std::size_t i = 0; i < tempos; ++i) {
        t.Tempo(0, 400000 + std::uint32_t(i % 7) * 20000);
        if (i % 4 == 0) t.Note(0, 60 + steps[(i / 4) % 8], 96);
    }
    return MidiBytes(0, 96, {t});
}

// Notes with rests of the longest time value between them at the slowest tempo: each rest lasts
// some 8.5 years.
inline Bytes HugeRests(int notes = 8) {
    TrackWriter t;
    t.Tempo(0, 0xffffff);
    for (int i = 0; i < notes; ++i) t.Note(i == 0 ? 0 : 0x0fffffff, 60 + (i % 5) * 2, 96);
    return MidiBytes(0, 1, {t});
}

// `depth` RIFF RMID containers, one inside the other, around a small tune.
inline Bytes NestedRiff(int depth, const Bytes& inner = MidiBytes(0, 96, {Walk(16)})) {
    Bytes out(std::size_t(depth) * 20);
    std::uint32_t dataLength = std::uint32_t(inner.size());
    for (int d = depth - 1; d >= 0; --d) {  // from the innermost wrapper out
        std::uint8_t* b = out.data() + std::size_t(d) * 20;
        const std::uint32_t riffLength = 4 + 8 + dataLength;
        const std::uint8_t head[12] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'R', 'M', 'I', 'D'};
        std::copy(head, head + 12, b);
        for (int i = 0; i < 4; ++i) b[4 + i] = std::uint8_t(riffLength >> (8 * i));
        std::copy(reinterpret_cast<const std::uint8_t*>("data"), reinterpret_cast<const std::uint8_t*>("data") + 4,
                  b + 12);
        for (int i = 0; i < 4; ++i) b[16 + i] = std::uint8_t(dataLength >> (8 * i));
        dataLength += 20;
    }
    out.insert(out.end(), inner.begin(), inner.end());
    return out;
}

// Quick notes in many tracks up to about `bytes`: the most notes the reader takes.
inline Bytes ManyNotes(std::size_t bytes) {
    std::vector<TrackWriter> tracks;
    std::size_t size = 14;
    while (size < bytes && tracks.size() < 64) {
        TrackWriter t;
        for (std::size_t i = 0; i < 7800 && size < bytes; ++i, size += 8)
            t.Note(1, 48 + int((i * 7 + tracks.size()) % 30), 2, int(tracks.size() % 9));
        tracks.push_back(std::move(t));
        size += 12;
    }
    return MidiBytes(1, 480, tracks);
}

}  // namespace puffkin::testing
