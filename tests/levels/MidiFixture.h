#pragma once
// Small Standard MIDI Files written by the tests themselves: a track is a list of timed events,
// the file a header and its tracks, byte for byte as the standard lays them out.
#include <cstdint>
#include <string>
#include <vector>

namespace puffkin::testing {

using Bytes = std::vector<std::uint8_t>;

inline void Put32(Bytes& b, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(std::uint8_t(v >> s));
}
inline void Put16(Bytes& b, std::uint16_t v) {
    b.push_back(std::uint8_t(v >> 8));
    b.push_back(std::uint8_t(v));
}
inline void PutVlq(Bytes& b, std::uint32_t v) {
    std::uint8_t tmp[5];
    int n = 0;
    tmp[n++] = std::uint8_t(v & 0x7f);
    while (v >>= 7) tmp[n++] = std::uint8_t(0x80 | (v & 0x7f));
    while (n) b.push_back(tmp[--n]);
}

class TrackWriter {
public:
    // Every event takes the time since the one before it, in ticks.
    TrackWriter& Raw(std::uint32_t delta, std::initializer_list<std::uint8_t> bytes) {
        PutVlq(_data, delta);
        _data.insert(_data.end(), bytes.begin(), bytes.end());
        return *this;
    }
    TrackWriter& On(std::uint32_t delta, int pitch, int channel = 0, int velocity = 90) {
        return Raw(delta, {std::uint8_t(0x90 | channel), std::uint8_t(pitch), std::uint8_t(velocity)});
    }
    TrackWriter& Off(std::uint32_t delta, int pitch, int channel = 0) {
        return Raw(delta, {std::uint8_t(0x80 | channel), std::uint8_t(pitch), 0});
    }
    // A note of `length` ticks starting `delta` ticks after the previous event.
    TrackWriter& Note(std::uint32_t delta, int pitch, std::uint32_t length, int channel = 0) {
        return On(delta, pitch, channel).Off(length, pitch, channel);
    }
    // A chord: every pitch starts together, the first one listed ends them all.
    TrackWriter& Chord(std::uint32_t delta, std::initializer_list<int> pitches, std::uint32_t length, int channel = 0) {
        std::uint32_t d = delta;
        for (int p : pitches) {
            On(d, p, channel);
            d = 0;
        }
        d = length;
        for (int p : pitches) {
            Off(d, p, channel);
            d = 0;
        }
        return *this;
    }
    TrackWriter& Tempo(std::uint32_t delta, std::uint32_t microsPerQuarter) {
        return Raw(delta, {0xff, 0x51, 0x03, std::uint8_t(microsPerQuarter >> 16), std::uint8_t(microsPerQuarter >> 8),
                           std::uint8_t(microsPerQuarter)});
    }
    TrackWriter& Name(const std::string& name) {
        PutVlq(_data, 0);
        _data.push_back(0xff);
        _data.push_back(0x03);
        PutVlq(_data, std::uint32_t(name.size()));
        _data.insert(_data.end(), name.begin(), name.end());
        return *this;
    }
    Bytes Chunk() const {
        Bytes b = {'M', 'T', 'r', 'k'};
        Bytes data = _data;
        PutVlq(data, 0);
        data.insert(data.end(), {0xff, 0x2f, 0x00});
        Put32(b, std::uint32_t(data.size()));
        b.insert(b.end(), data.begin(), data.end());
        return b;
    }

private:
    Bytes _data;
};

inline Bytes MidiBytes(int format, int division, const std::vector<TrackWriter>& tracks) {
    Bytes b = {'M', 'T', 'h', 'd'};
    Put32(b, 6);
    Put16(b, std::uint16_t(format));
    Put16(b, std::uint16_t(tracks.size()));
    Put16(b, std::uint16_t(division));
    for (const auto& t : tracks) {
        const Bytes c = t.Chunk();
        b.insert(b.end(), c.begin(), c.end());
    }
    return b;
}

// A tune of `count` quarter notes (96 ticks each) walking C4 D4 E4 F4 G4 and back; with a tempo
// (microseconds a quarter) set at its start when one is given.
inline TrackWriter Walk(int count, int channel = 0, int base = 60, std::uint32_t tempo = 0) {
    static const int steps[] = {0, 2, 4, 5, 7, 5, 4, 2};
    TrackWriter t;
    if (tempo) t.Tempo(0, tempo);
    for (int i = 0; i < count; ++i) t.Note(0, base + steps[i % 8], 96, channel);
    return t;
}

}  // namespace puffkin::testing
