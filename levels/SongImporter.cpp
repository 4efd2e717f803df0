#include "levels/SongImporter.h"

#include <chrono>
#include <cstdio>
#include <sstream>

#include "levels/ContentLoader.h"
#include "levels/ImportCleaning.h"
#include "levels/ImportDifficulty.h"
#include "levels/ImportExcerpt.h"
#include "levels/ImportRepairs.h"
#include "levels/LevelSO.h"

namespace puffkin {

using namespace songimport;

namespace {

constexpr int kMinNotes = 4;
constexpr std::size_t kMaxMelodyNotes = 3000;

std::string Slug(const std::string& stem, bool& lossy) {
    std::string out;
    lossy = false;
    for (unsigned char c : stem) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') {
            out.push_back(char(c));
        } else if (c == '-') {
            if (!out.empty() && out.back() == '-') lossy = true;
            out.push_back('-');
        } else {
            // Upper case, blanks and the rest are written as lower case and "-", which two file
            // names may share: the hash keeps them apart.
            lossy = true;
            if (c >= 'A' && c <= 'Z') out.push_back(char(c - 'A' + 'a'));
            else if (!out.empty() && out.back() != '-') out.push_back('-');
        }
    }
    if (!out.empty() && out.front() == '-') lossy = true;
    while (!out.empty() && out.front() == '-') out.erase(out.begin());
    if (!out.empty() && out.back() == '-') lossy = true;
    while (!out.empty() && out.back() == '-') out.pop_back();
    if (out.size() > 40) {
        out.resize(40);
        lossy = true;
        while (!out.empty() && out.back() == '-') out.pop_back();
    }
    return out;
}

std::string Hex4(const std::string& s) {
    std::uint32_t h = 2166136261u;  // FNV-1a
    for (unsigned char c : s) h = (h ^ c) * 16777619u;
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04x", unsigned(h & 0xffff));
    return buf;
}

std::string Stem(const std::string& fileName) {
    std::string base = fileName;
    const auto slash = base.find_last_of("/\\");
    if (slash != std::string::npos) base = base.substr(slash + 1);
    const auto dot = base.find_last_of('.');
    if (dot != std::string::npos && dot > 0) base = base.substr(0, dot);
    return base;
}

std::string Fixed(double v, int decimals) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

std::string TomlString(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(char(c));
        } else if (c < 0x20 || c == 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out.push_back(char(c));
        }
    }
    return out + "\"";
}

}  // namespace

std::string ImportedSongId(const std::string& fileName) {
    const std::string stem = Stem(fileName);
    bool lossy = false;
    std::string slug = Slug(stem, lossy);
    if (slug.empty()) {
        slug = "song";
        lossy = true;
    }
    return "my-" + slug + (lossy ? "-" + Hex4(stem) : "");
}

ImportResult ImportSong(const MidiFile& file, const ImportOptions& options, const LevelGeometry& geometry) {
    ImportResult result;
    const auto parts = ListParts(file);
    auto fail = [&](std::string why) {
        result.ok = false;
        result.error = std::move(why);
        return result;
    };
    if (parts.empty()) return fail("the file holds no notes");

    const MidiPart* chosen = nullptr;
    if (options.part > 0) {
        if (options.part > int(parts.size()))
            return fail("there is no part " + std::to_string(options.part) + "; the file has parts 1 to " +
                        std::to_string(parts.size()) + " (see --list)");
        chosen = &parts[std::size_t(options.part - 1)];
        if (chosen->drums)
            return fail("part " + std::to_string(options.part) +
                        " is the drum channel (10); drums have no melody to sing");
    } else {
        bool anyPitched = false;
        for (const auto& p : parts) {
            if (p.drums) continue;
            anyPitched = true;
            if (p.chordsOnly()) continue;
            if (!chosen || p.singableNotes > chosen->singableNotes ||
                (p.singableNotes == chosen->singableNotes && p.melodyNotes > chosen->melodyNotes))
                chosen = &p;
        }
        if (!anyPitched) return fail("the file holds only drums (channel 10); there is no melody to sing");
        if (!chosen)
            return fail(
                "the file holds only chords, no melody line; pick a part to sing its top notes "
                "(puffkin-import FILE --list, then --track N)");
    }
    result.part = *chosen;

    int chordOnsets = 0;
    std::vector<Note> melody = TopLine(file, chosen->track - 1, chosen->channel - 1, &chordOnsets);
    if (chordOnsets > 0)
        result.changes.push_back("chords at " + std::to_string(chordOnsets) + " places reduced to their top note");
    if (melody.size() > kMaxMelodyNotes)
        return fail("the melody has " + std::to_string(melody.size()) + " notes; at most " +
                    std::to_string(kMaxMelodyNotes) + " fit one song (split the file)");

    // Ornaments go: too quick to sing or to hear.
    if (const int ornaments = MergeOrnaments(melody))
        result.changes.push_back(std::to_string(ornaments) + " ornament notes shorter than " + Fixed(kOrnament, 1) +
                                 " s merged into the note they lead to");
    if (int(melody.size()) < kMinNotes)
        return fail("the melody has only " + std::to_string(melody.size()) + " notes; a song needs at least " +
                    std::to_string(kMinNotes));
    std::string error;
    if (!FitTwoOctaves(melody, result.changes, error)) return fail(error);
    MoveIntoHearing(melody, result.changes);
    result.melodySeconds = melody.back().end - melody.front().start;

    // The name: --name, else the title the file gives (the first track's name in a file of
    // several tracks), else the melody's track name, else the file name.
    std::string name = options.name;
    if (name.empty() && file.tracks.size() > 1) name = file.tracks.front().name;
    if (name.empty()) name = chosen->name;
    if (name.empty()) name = Stem(options.fileName);
    if (name.size() > 60) {
        std::size_t cut = 60;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xc0) == 0x80) --cut;  // not inside a UTF-8 letter
        name = name.substr(0, cut);
    }
    if (name.empty()) name = "Imported song";
    result.songName = name;
    result.songId = ImportedSongId(options.fileName.empty() ? name : options.fileName);

    std::ostringstream toml;
    toml << "# Imported from the MIDI file " << TomlString(Stem(options.fileName)) << ": part " << chosen->number
         << " (track " << chosen->track << ", channel " << chosen->channel << ")\n";
    toml << "id = " << TomlString(result.songId) << "\n";
    toml << "name = " << TomlString(result.songName) << "\n";

    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(options.maxSeconds));
    const auto phrasesAsWritten = SplitPhrases(melody);
    for (int d = 0; d < 3; ++d) {
        const Style& style = kStyles[d];
        ImportedLevel& out = result.levels[std::size_t(d)];
        out.difficulty = style.name;
        auto phrases = phrasesAsWritten;
        out.notesMerged = MergeForStyle(phrases, style);
        Built built = BuildNotation(phrases, style);

        LevelReport report;
        if (!MakeSingable(built, style, LevelContainerSO::Difficulty(d), geometry, deadline, out, report, error))
            return fail(error);
        out.obstacles = built.obstacles;
        out.bonuses = built.bonuses;
        out.movables = built.movables;
        out.lanes = int(report.lanes.size());
        out.playingTime = report.playingTime;
        if (built.shortened)
            result.changes.push_back(std::string(style.name) + ": " + std::to_string(built.shortened) +
                                     " notes cut to " + Fixed(kLongestHeld, 0) + " s, the longest a singer holds");
        if (out.notesMerged)
            result.changes.push_back(std::string(style.name) + ": " + std::to_string(out.notesMerged) +
                                     " short or repeated notes merged into longer ones");
        if (out.pausesLengthened)
            result.changes.push_back(std::string(style.name) + ": " + std::to_string(out.pausesLengthened) +
                                     " pauses lengthened (" + Fixed(out.secondsAdded, 1) +
                                     " s in all) where the melody moves too quickly to swim between the gaps");
        if (out.restsShortened)
            result.changes.push_back(std::string(style.name) + ": " + std::to_string(out.restsShortened) +
                                     " rests shortened, so that the phrase after them is sung on from the note before");
        if (out.leadIns)
            result.changes.push_back(std::string(style.name) + ": " + std::to_string(out.leadIns) +
                                     " lead-in notes added where a phrase after a rest starts out of reach");

        toml << "\n[" << style.table << "]\n";
        toml << "speed = " << Fixed(style.speed, 2) << "\n";
        toml << "noteLength = " << Fixed(style.noteLength, 2) << "\n";
        toml << "pauseLength = " << Fixed(style.pauseLength, 2) << "\n";
        toml << "soundLength = " << Fixed(style.soundLength, 2) << "\n";
        toml << "soundPauseLength = " << Fixed(style.soundPauseLength, 2) << "\n";
        toml << "afterMovablePauseLength = " << Fixed(style.afterMovable, 2) << "\n";
        toml << "slots = [\n";
        for (const auto& slot : built.slots)
            toml << "    { note = \"" << slot.note << "\", start = \"" << slot.start << "\", end = \"" << slot.end
                 << "\" },\n";
        toml << "]\n";
        toml << "notation = '''\n" << Join(built.lines) << "'''\n";
    }
    result.toml = toml.str();

    // The file must read back as the song just made.
    ContentLoader loader(false);
    auto loaded = loader.LoadSongText(result.toml, result.songId + ".toml");
    if (!loaded)
        return fail("internal error: the song file does not read back (" +
                    (loader.errors().empty() ? std::string("no reason given") : loader.errors().back()) + ")");
    result.ok = true;
    return result;
}

ImportResult ImportSongBytes(const std::vector<std::uint8_t>& bytes, const ImportOptions& options,
                             const LevelGeometry& geometry) {
    MidiFile file;
    std::string error;
    if (!MidiFile::Read(bytes, file, error)) {
        ImportResult r;
        r.error = error;
        return r;
    }
    return ImportSong(file, options, geometry);
}

}  // namespace puffkin
