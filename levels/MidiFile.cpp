/*
 * Turns the bytes of a Standard MIDI File into tracks of timed notes, a tempo list and a meter
 * list, and converts ticks to seconds and bars to ticks. ReadFile loads from disk and hands the
 * bytes to Read, which strips RIFF wrappers, lets ReadSmf parse the chunks and then calls
 * IndexTempos. ReadSmf walks the bytes with a Reader and parks sounding notes in a TrackState
 * until they are released. Seconds and BarTick rely on tempos and meters being sorted by tick,
 * which ReadSmf does last. Failures come back as false plus a sentence in the error string.
 */
#include "levels/MidiFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>

namespace puffkin {

namespace {

std::string Num(std::uint64_t v) { return std::to_string(v); }

// Track names are mostly ASCII; older files use Latin-1. Valid UTF-8 is kept, any other byte is
// read as Latin-1, and control characters are dropped, so the name is always printable UTF-8.
std::string TextToUtf8(std::span<const std::uint8_t> bytes) {
    std::string out;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::uint8_t c = bytes[i];
        if (c < 0x80) {
            if (c >= 0x20 && c != 0x7f) out.push_back(char(c));
            else if (c == '\t') out.push_back(' ');
            ++i;
            continue;
        }
        // The top bits of a lead byte give the sequence length, 0 for a stray continuation byte.
        // 0xc0 and 0xc1 could only start overlong forms, and anything above 0xf4 lies past the
        // last code point.
        std::size_t len = (c & 0xe0) == 0xc0 ? 2 : (c & 0xf0) == 0xe0 ? 3 : (c & 0xf8) == 0xf0 ? 4 : 0;
        bool valid = len > 0 && i + len <= bytes.size() && c != 0xc0 && c != 0xc1 && c <= 0xf4;
        for (std::size_t k = 1; valid && k < len; ++k) valid = (bytes[i + k] & 0xc0) == 0x80;
        if (valid) {
            out.append(reinterpret_cast<const char*>(&bytes[i]), len);
            i += len;
            continue;
        }
        if (c >= 0xa0) {  // Latin-1 letter or sign; 0x80..0x9f are control codes there
            // Two-byte UTF-8 for the same code point: 0xe9 becomes 0xc3 0xa9.
            out.push_back(char(0xc0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3f)));
        }
        ++i;
    }
    // Trim blanks at both ends.
    const auto first = out.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

// A forward cursor over borrowed bytes, which must outlive it. Apart from Vlq, the reading methods
// check nothing, so callers ask Has first. _pos must not pass the end: left() subtracts unsigned
// values and would wrap to a huge count.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : _b(bytes) {}

    std::size_t pos() const { return _pos; }
    std::size_t left() const { return _b.size() - _pos; }
    bool Has(std::size_t n) const { return left() >= n; }
    std::uint8_t U8() { return _b[_pos++]; }
    std::uint8_t Peek() const { return _b[_pos]; }
    void Skip(std::size_t n) { _pos += n; }
    std::span<const std::uint8_t> Take(std::size_t n) {
        auto s = _b.subspan(_pos, n);
        _pos += n;
        return s;
    }
    std::uint32_t U32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | _b[_pos++];
        return v;
    }
    std::uint16_t U16() {
        const std::uint16_t v = std::uint16_t((_b[_pos] << 8) | _b[_pos + 1]);
        _pos += 2;
        return v;
    }
    // A variable-length quantity of at most four bytes; false when it runs past the end or is longer.
    bool Vlq(std::uint32_t& v) {
        v = 0;
        for (int i = 0; i < 4; ++i) {
            if (!Has(1)) return false;
            const std::uint8_t c = U8();
            // Seven bits per byte, highest first: 0x81 0x48 gives (1 << 7) | 0x48 = 200. The bound
            // tested above is the end of the whole span, so callers compare pos() with the end of
            // their track themselves.
            v = (v << 7) | (c & 0x7f);
            if (!(c & 0x80)) return true;
        }
        return false;
    }

private:
    std::span<const std::uint8_t> _b;
    std::size_t _pos = 0;
};

// Lives for one track while ReadSmf parses it. The key is channel * 128 + pitch, so channel 2
// pitch 60 is 316; pitches stay below 128, which keeps the keys of different channels apart.
struct TrackState {
    // Sounding notes per channel and pitch, oldest first: a note-off ends the oldest one.
    std::map<int, std::deque<MidiNote>> open;
};

}  // namespace

// Stores running sums, so that Seconds needs only the stretch after the last change. At 480 ticks
// per quarter, a first change at tick 960 gets 960 * 500000 / (1e6 * 480) = 1.0 s. The tempos must
// already be sorted, because the tick difference is unsigned. With an SMPTE division the entries
// stay 0 and Seconds does not use them.
void MidiFile::IndexTempos() {
    _tempoSeconds.assign(tempos.size(), 0.0);
    if (ticksPerQuarter <= 0) return;
    double seconds = 0;
    std::uint64_t at = 0;
    std::uint32_t tempo = 500000;
    for (std::size_t i = 0; i < tempos.size(); ++i) {
        seconds += double(tempos[i].tick - at) * tempo / (1e6 * ticksPerQuarter);
        _tempoSeconds[i] = seconds;
        at = tempos[i].tick;
        tempo = tempos[i].microsPerQuarter;
    }
}

double MidiFile::Seconds(std::uint64_t tick) const {
    if (ticksPerQuarter <= 0) return double(tick) * secondsPerTick;
    // Only a differing count is noticed here. Editing a tempo in place keeps the count, so the
    // stored seconds stay as they were until IndexTempos runs.
    if (_tempoSeconds.size() != tempos.size()) {  // tempos changed by hand and not indexed: walk them
        double seconds = 0;
        std::uint64_t at = 0;
        std::uint32_t tempo = 500000;
        for (const auto& t : tempos) {
            if (t.tick >= tick) break;
            seconds += double(t.tick - at) * tempo / (1e6 * ticksPerQuarter);
            at = t.tick;
            tempo = t.microsPerQuarter;
        }
        return seconds + double(tick - at) * tempo / (1e6 * ticksPerQuarter);
    }
    // The last change before `tick` (a change at `tick` itself starts after it).
    const auto after = std::lower_bound(tempos.begin(), tempos.end(), tick,
                                        [](const MidiTempo& t, std::uint64_t at) { return t.tick < at; });
    // No change lies before `tick`, so the default of 500000 microseconds per quarter holds from
    // the start.
    if (after == tempos.begin()) return double(tick) * 500000 / (1e6 * ticksPerQuarter);
    const std::size_t k = std::size_t(after - tempos.begin()) - 1;
    // With 480 ticks per quarter, 500000 from tick 0 and 250000 from tick 960, tick 1440 gives 1.0
    // + 480 * 250000 / (1e6 * 480) = 1.25 s.
    return _tempoSeconds[k] + double(tick - tempos[k].tick) * tempos[k].microsPerQuarter / (1e6 * ticksPerQuarter);
}

std::string MidiFile::SizeText(std::uint64_t bytes) {
    // The shift counts whole MiB and the mask keeps the remainder: 1500000 is 1 MiB and 451424
    // bytes.
    const std::uint64_t mib = bytes >> 20, rest = bytes & ((1u << 20) - 1);
    if (mib == 0) return Num(bytes) + " bytes";
    return Num(mib) + " MiB" + (rest ? " and " + Num(rest) + " bytes" : "");
}

namespace {

std::string TooLarge(std::uint64_t size) {
    return "the file is " + MidiFile::SizeText(size) + "; a melody file is far smaller (at most " +
           MidiFile::SizeText(MidiFile::kMaxBytes) + " is read)";
}

}  // namespace

bool MidiFile::Read(std::span<const std::uint8_t> bytes, MidiFile& out, std::string& error) {
    // Nothing from an earlier read survives. After a failure `out` may hold part of the new file,
    // so callers should use it only when true is returned.
    out = MidiFile{};
    if (bytes.size() > kMaxBytes) {
        error = TooLarge(bytes.size());
        return false;
    }
    // Some files wrap the MIDI data in a RIFF "RMID" container; a few wrappers are unwrapped in a
    // loop, more are refused, so no input decides how deep anything goes.
    for (int wrappers = 0;; ++wrappers) {
        // 20 bytes are the 12-byte RIFF header plus one 8-byte chunk header. The size test comes
        // first so that memcmp stays inside the data.
        if (!(bytes.size() >= 20 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
              std::memcmp(bytes.data() + 8, "RMID", 4) == 0))
            break;
        if (wrappers == kMaxRiffWrappers) {
            error = "the file wraps its MIDI data in more than " + Num(std::uint64_t(kMaxRiffWrappers)) +
                    " RIFF containers; save it as a plain .mid file";
            return false;
        }
        Reader r(bytes);
        r.Skip(12);
        bool found = false;
        while (r.Has(8)) {
            const auto id = r.Take(4);
            std::uint32_t len = 0;
            // RIFF lengths are little-endian, unlike those in MIDI chunks, so U32 cannot be used
            // here.
            for (int i = 0; i < 4; ++i) len |= std::uint32_t(r.U8()) << (8 * i);
            if (std::memcmp(id.data(), "data", 4) == 0) {
                // A data length beyond the file is cut to what is there; ReadSmf then decides
                // whether the tracks are complete.
                if (!r.Has(len)) len = std::uint32_t(r.left());
                // Only the view narrows, nothing is copied. The outer loop then tests the narrowed
                // view for another wrapper.
                bytes = bytes.subspan(r.pos(), len);
                found = true;
                break;
            }
            if (!r.Has(len)) break;
            // RIFF chunks are padded to an even length, so a length of 5 skips 6 bytes, unless the
            // file stops right after the fifth.
            r.Skip(len + (len & 1 && r.Has(len + 1) ? 1 : 0));
        }
        if (!found) {
            error = "the file is a RIFF MIDI container without MIDI data in it";
            return false;
        }
    }
    if (!ReadSmf(bytes, out, error)) return false;
    // Has to follow ReadSmf, which sorts the tempos at its end.
    out.IndexTempos();
    return true;
}

bool MidiFile::ReadSmf(std::span<const std::uint8_t> bytes, MidiFile& out, std::string& error) {
    Reader r(bytes);
    // 14 bytes are the id, the length and the three 16-bit header fields, so the reads below need
    // no further checks up to the division.
    if (!r.Has(14) || std::memcmp(bytes.data(), "MThd", 4) != 0) {
        error = bytes.empty() ? "the file is empty" : "this is not a MIDI file (it does not begin with \"MThd\")";
        return false;
    }
    r.Skip(4);
    const std::uint32_t headerLength = r.U32();
    // A length below 6 would make the skip of headerLength - 6 wrap around. Longer headers are
    // accepted and their extra bytes skipped.
    if (headerLength < 6 || !r.Has(headerLength)) {
        error = "the MIDI header is damaged (its length is " + Num(headerLength) + ")";
        return false;
    }
    out.format = r.U16();
    const std::uint16_t declaredTracks = r.U16();
    const std::uint16_t division = r.U16();
    r.Skip(headerLength - 6);
    if (out.format > 2) {
        error = "MIDI format " + Num(std::uint64_t(out.format)) + " is unknown (formats 0 and 1 are read)";
        return false;
    }
    if (out.format == 2) {
        error = "MIDI format 2 holds separate patterns, not one song; save it as format 0 or 1";
        return false;
    }
    if (division & 0x8000) {
        // The high byte is the frame rate as a negative two's complement number. Division 0xe728
        // gives 256 - 0xe7 = 25 frames of 0x28 = 40 ticks, so a tick lasts 0.001 s.
        const int fps = 256 - (division >> 8);
        const int perFrame = division & 0xff;
        if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || perFrame == 0) {
            error = "the time division of the file is damaged (SMPTE " + Num(std::uint64_t(fps)) + " frames, " +
                    Num(std::uint64_t(perFrame)) + " ticks each)";
            return false;
        }
        // A rate of 29 stands for 29.97 frames a second. ticksPerQuarter stays 0 on this path,
        // which is how Seconds and BarTick recognise an SMPTE file.
        out.secondsPerTick = 1.0 / ((fps == 29 ? 29.97 : fps) * perFrame);
    } else {
        if (division == 0) {
            error = "the file gives 0 ticks per quarter note, so its notes have no time";
            return false;
        }
        out.ticksPerQuarter = division;
    }

    std::size_t noteCount = 0;
    int trackNumber = 0;
    while (r.left() > 0) {
        if (!r.Has(8)) {
            out.warnings.push_back(Num(r.left()) + " stray bytes after the last track are ignored");
            break;
        }
        const auto id = r.Take(4);
        const std::uint32_t length = r.U32();
        const bool isTrack = std::memcmp(id.data(), "MTrk", 4) == 0;
        if (!isTrack) {
            if (!r.Has(length)) {
                // Before the first track a truncated block is fatal because no notes have been
                // read; later the tracks already read are kept.
                if (out.tracks.empty()) {
                    error = "the file ends before its first track";
                    return false;
                }
                out.warnings.push_back("a damaged block after the last track is ignored");
                break;
            }
            r.Skip(length);  // chunks of other kinds are skipped, as the standard asks
            continue;
        }
        ++trackNumber;
        if (out.tracks.size() >= kMaxTracks) {
            error = "the file has more than " + Num(kMaxTracks) + " tracks";
            return false;
        }
        std::size_t end = r.pos() + length;
        if (!r.Has(length)) {
            error = "the file ends inside track " + Num(std::uint64_t(trackNumber)) + " (it is cut short or damaged)";
            return false;
        }

        MidiTrack track;
        TrackState state;
        // Deltas add up to an absolute tick that restarts at 0 for each track, so all tracks share
        // one timeline.
        std::uint64_t tick = 0;
        std::uint8_t status = 0;
        bool ended = false;
        const std::string where = " in track " + Num(std::uint64_t(trackNumber));
        while (r.pos() < end && !ended) {
            std::uint32_t delta = 0;
            // The second test catches a value that began inside the track but ran on into the
            // bytes behind it.
            if (!r.Vlq(delta) || r.pos() > end) {
                error = "a damaged time value" + where + " (the file is cut short or is not MIDI)";
                return false;
            }
            tick += delta;
            if (r.pos() >= end) {
                error = "track " + Num(std::uint64_t(trackNumber)) + " ends in the middle of an event";
                return false;
            }
            std::uint8_t b = r.Peek();
            if (b & 0x80) {
                r.Skip(1);
                // After 90 3c 40, the bytes 00 3e 40 mean another note-on with status 0x90. Bytes
                // 0xf0 to 0xf7 cancel the running status; a meta event leaves it alone.
                if (b < 0xf0) status = b;  // running status is kept for channel messages only
                else if (b < 0xf8) status = 0;
            } else if (!status) {
                error = "a data byte without a status" + where + " (the file is damaged)";
                return false;
            } else {
                // The byte was only peeked at, so it is still there to be read as the first data
                // byte.
                b = status;
            }

            if (b == 0xff) {
                if (r.pos() >= end) {
                    error = "a meta event is cut short" + where;
                    return false;
                }
                const std::uint8_t type = r.U8();
                std::uint32_t len = 0;
                // The min keeps the unsigned subtraction from wrapping when the length field
                // itself ran past `end`.
                if (!r.Vlq(len) || len > end - std::min(end, r.pos()) || r.pos() > end) {
                    error = "a meta event runs past the end of track " + Num(std::uint64_t(trackNumber));
                    return false;
                }
                const auto data = r.Take(len);
                if (type == 0x2f) {
                    ended = true;
                } else if (type == 0x03 && track.name.empty()) {
                    // A name that cleans up to nothing leaves track.name empty, so a later name
                    // event can still fill it.
                    track.name = TextToUtf8(data);
                } else if (type == 0x51) {
                    if (len != 3) {
                        error = "a tempo change" + where + " has " + Num(len) + " bytes instead of 3";
                        return false;
                    }
                    // Three bytes, highest first: 07 a1 20 is 500000, or 120 quarters a minute.
                    const std::uint32_t micros = (std::uint32_t(data[0]) << 16) | (data[1] << 8) | data[2];
                    if (micros == 0) {
                        error = "the file sets a tempo of zero" + where + " (a quarter note of no length)";
                        return false;
                    }
                    // Changes from every track go into one list for the whole file, and are put in
                    // order after the last track.
                    out.tempos.push_back({tick, micros});
                } else if (type == 0x58 && len >= 2 && data[0] > 0 && data[1] <= 6) {
                    // The second byte is a power of two: 6/8 arrives as 6 and 3. The limits keep
                    // the denominator within 1 to 64 and the numerator above 0; other signatures
                    // are passed over.
                    out.meters.push_back({tick, data[0], 1 << data[1]});
                }
                continue;
            }
            if (b == 0xf0 || b == 0xf7) {
                std::uint32_t len = 0;
                if (!r.Vlq(len) || r.pos() > end || len > end - r.pos()) {
                    error = "a system-exclusive message runs past the end of track " + Num(std::uint64_t(trackNumber));
                    return false;
                }
                r.Skip(len);
                continue;
            }
            if (b >= 0xf0) {
                // System common and real-time bytes do not belong in a file; their data is unknown.
                error = "an unexpected system message (0x" + std::string(1, "0123456789abcdef"[b >> 4]) +
                        std::string(1, "0123456789abcdef"[b & 15]) + ")" + where;
                return false;
            }

            const int kind = b & 0xf0;
            const int channel = b & 0x0f;
            // Program change and channel pressure carry one data byte, the other channel messages
            // two.
            const std::size_t dataBytes = (kind == 0xc0 || kind == 0xd0) ? 1 : 2;
            if (end - r.pos() < dataBytes) {
                error = "a channel message is cut short" + where;
                return false;
            }
            std::uint8_t d[2] = {0, 0};
            for (std::size_t k = 0; k < dataBytes; ++k) {
                d[k] = r.U8();
                if (d[k] & 0x80) {
                    error = "a channel message" + where + " holds a status byte where data belongs";
                    return false;
                }
            }
            if (kind == 0xc0) {
                if (track.programs[std::size_t(channel)] < 0) track.programs[std::size_t(channel)] = d[0];
            } else if (kind == 0x90 && d[1] > 0) {
                // Counted at the note-on, before it is stored, so the cap also covers notes that
                // are never released.
                if (++noteCount > kMaxNotes) {
                    error = "the file holds more than " + Num(kMaxNotes) + " notes; that is no single melody";
                    return false;
                }
                MidiNote n;
                n.startTick = tick;
                n.channel = std::uint8_t(channel);
                n.pitch = d[0];
                n.velocity = d[1];
                state.open[channel * 128 + d[0]].push_back(n);
            } else if (kind == 0x80 || kind == 0x90) {
                // A note-on with velocity 0 lands here too and counts as a release. If the same
                // pitch started at ticks 0 and 100, a release at 150 ends the one from 0. A
                // release with nothing sounding is ignored.
                auto it = state.open.find(channel * 128 + d[0]);
                if (it != state.open.end() && !it->second.empty()) {
                    MidiNote n = it->second.front();
                    it->second.pop_front();
                    n.endTick = tick;
                    track.notes.push_back(n);
                }
            }
        }
        if (r.pos() < end) r.Skip(end - r.pos());  // bytes after the end-of-track event
        if (!ended) out.warnings.push_back("track " + Num(std::uint64_t(trackNumber)) + " has no end marker");
        // Notes still sounding at the end of the track end there.
        std::size_t unterminated = 0;
        // `tick` is now the time of the last event read, including the delta of the end marker.
        for (auto& [key, notes] : state.open) {
            for (auto& n : notes) {
                n.endTick = tick;
                track.notes.push_back(n);
                ++unterminated;
            }
        }
        if (unterminated)
            out.warnings.push_back(Num(unterminated) + " notes in track " + Num(std::uint64_t(trackNumber)) +
                                   " are never released; they end with the track");
        // Notes were added in the order they ended, so they need sorting by start; chords come out
        // from low to high.
        std::stable_sort(track.notes.begin(), track.notes.end(), [](const MidiNote& a, const MidiNote& b) {
            return a.startTick != b.startTick ? a.startTick < b.startTick : a.pitch < b.pitch;
        });
        out.tracks.push_back(std::move(track));
    }
    if (out.tracks.empty()) {
        error = "the file has no tracks";
        return false;
    }
    // Too few tracks only earn a warning; extra ones are kept without a word.
    if (out.tracks.size() < declaredTracks)
        out.warnings.push_back("the header announces " + Num(declaredTracks) + " tracks but the file holds " +
                               Num(out.tracks.size()));
    // Each track started again at tick 0, so the joined lists can be out of order. The stable sort
    // leaves the last one read in effect when several changes share a tick.
    std::stable_sort(out.tempos.begin(), out.tempos.end(),
                     [](const MidiTempo& a, const MidiTempo& b) { return a.tick < b.tick; });
    std::stable_sort(out.meters.begin(), out.meters.end(),
                     [](const MidiMeter& a, const MidiMeter& b) { return a.tick < b.tick; });
    return true;
}

std::uint64_t MidiFile::BarTick(int bar) const {
    // SMPTE files have no quarters: a bar is two seconds there.
    const std::uint64_t quarter = ticksPerQuarter > 0 ? std::uint64_t(ticksPerQuarter)
                                                      : std::uint64_t(secondsPerTick > 0 ? 0.5 / secondsPerTick : 1);
    std::uint64_t tick = 0;
    int at = 1;
    MidiMeter meter;
    std::size_t next = 0;
    while (next < meters.size() && meters[next].tick == 0) meter = meters[next++];
    while (at < bar) {
        // At 480 ticks per quarter a 6/8 bar is 480 * 4 * 6 / 8 = 1440 ticks. The minimum of 1
        // keeps the walk moving forward and `length - 1` from wrapping.
        const std::uint64_t length =
            std::max<std::uint64_t>(1, quarter * 4 * std::uint64_t(meter.numerator) / std::uint64_t(meter.denominator));
        // True only for a change strictly inside the bar, which is then cut short: in 4/4 at 480,
        // a change at tick 960 makes bar 2 start there instead of at 1920. A change right on the
        // next bar line is picked up after the bar is added.
        if (next < meters.size() && meters[next].tick <= tick + length - 1 && meters[next].tick > tick) {
            // A change of meter starts a bar of its own.
            tick = meters[next].tick;
            meter = meters[next++];
            ++at;
            continue;
        }
        tick += length;
        ++at;
        while (next < meters.size() && meters[next].tick <= tick) meter = meters[next++];
    }
    // Bar 1, and any smaller number, gives tick 0 because the loop does not run.
    return tick;
}

bool MidiFile::ReadFile(const std::string& path, MidiFile& out, std::string& error) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        error = path + " is a folder, not a MIDI file";
        return false;
    }
    const auto size = std::filesystem::file_size(path, ec);
    // A missing path gets this far, since is_directory just returns false for it. The error code
    // has to be tested before `size` is used.
    if (ec) {
        error = path + " cannot be opened (" + ec.message() + ")";
        return false;
    }
    if (size > kMaxBytes) {
        error = path + ": " + TooLarge(size);
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + " cannot be opened (" + std::strerror(errno) + ")";
        return false;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    // Catches a file that became shorter after its size was taken, as well as read errors.
    if (in.gcount() != std::streamsize(bytes.size())) {
        error = path + " cannot be read completely";
        return false;
    }
    // `bytes` may go away afterwards: notes are stored by value and names as strings of their own.
    if (!Read(bytes, out, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

}  // namespace puffkin
