// puffkin-import FILE.mid [--track N] [--name TEXT] [--from BAR] [--length SECONDS] [--out DIR] [--list]
// Makes a song file with Kids, Normal and Maestro from a MIDI file and reports what it changed to
// make the melody singable. Exit status: 0 done, 1 the file cannot be made into a song (nothing is
// written), 2 bad arguments.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "levels/ContentLoader.h"
#include "levels/ImportMelodyChoice.h"
#include "levels/LevelChecker.h"
#include "levels/MidiFile.h"
#include "levels/SongImporter.h"
#include "levels/UserSongs.h"
#include "platform/storage/TextStore.h"
#include "platform/system/CommandLine.h"
#include "platform/system/Paths.h"

using namespace puffkin;

namespace {

// A printf format with one %s for the default songs folder: both Bad and --help pass DefaultOut()
// for it, and a literal percent sign added here must be doubled.
const char* kUsage =
    "usage: puffkin-import FILE.mid [--track N] [--name TEXT] [--from BAR] [--length SECONDS] [--out DIR] [--list]\n"
    "  --list        show the parts of the file (track and channel) with their notes, ranges,\n"
    "                melody scores and reasons, and whether each would import\n"
    "  --track N     sing part N of --list (default: the part that scores best as the melody)\n"
    "  --name TEXT   the song's name (default: the file's title, else the file name)\n"
    "  --from BAR    the song starts at the first phrase from bar BAR on (default: the start)\n"
    "  --length S    the song takes the phrases that fit S seconds at Normal (default 120)\n"
    "  --out DIR     where the song file goes (default: the game's songs folder, %s)\n"
    "exit status: 0 the song was written, 1 the file cannot be made into a song (nothing is\n"
    "             written), 2 bad arguments\n";

std::string DefaultOut() { return UserSongs::DefaultFolder(); }

// Prints the reason and the usage to stderr and returns 2, so that main can leave with "return
// Bad(...)" from anywhere in the argument loop.
int Bad(const std::string& why) {
    std::fprintf(stderr, "puffkin-import: %s\n", why.c_str());
    std::fprintf(stderr, kUsage, DefaultOut().c_str());
    return 2;
}

// A part without melody notes gives "-", and its lowest and highest are not looked at.
std::string Range(const MidiPart& p) {
    if (p.melodyNotes == 0) return "-";
    return MidiName(std::uint32_t(p.lowest)) + ".." + MidiName(std::uint32_t(p.highest));
}

// Rounds to whole seconds before splitting: 59.6 becomes 60 and prints as "1:00", where rounding
// the seconds alone would give "0:60". There is no hours field, so 3725 s prints as "62:05".
std::string Minutes(double s) {
    char buf[32];
    const int whole = int(s + 0.5);
    std::snprintf(buf, sizeof buf, "%d:%02d", whole / 60, whole % 60);
    return buf;
}

}  // namespace

int main(int argc, char** argv) {
    ExitOnStopSignals();  // a long run ends at once on SIGINT or SIGTERM, with 128 + its number
    std::string file, name, out;
    // Part 0 means that no --track was given. It cannot come from the command line, because
    // ReadIntArg is given 1 as the lowest value there.
    int part = 0, fromBar = 1, lengthSeconds = 120;
    bool list = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the argument after the current option and moves i past it, so the loop does not
        // read the value again as an option or a file. Gives null at the end of the line. The
        // value may itself start with a dash: "--name --list" names the song "--list".
        auto value = [&](const char* what) -> const char* {
            if (i + 1 >= argc) return nullptr;
            (void)what;
            return argv[++i];
        };
        if (a == "--list") {
            list = true;
        } else if (a == "--track") {
            const char* v = value("a part number");
            if (!v) return Bad("--track needs a part number (see --list)");
            std::string error;
            if (!ReadIntArg(a, v, 1, 100000, part, error)) return Bad(error + " (the part numbers are in --list)");
        } else if (a == "--from") {
            const char* v = value("a bar");
            if (!v) return Bad("--from needs a bar number (1 is the first)");
            std::string error;
            if (!ReadIntArg(a, v, 1, 100000, fromBar, error)) return Bad(error);
        } else if (a == "--length") {
            const char* v = value("seconds");
            if (!v) return Bad("--length needs the seconds the song plays at Normal");
            std::string error;
            // A length outside 20 to 600 seconds is a bad argument and ends with status 2 before
            // the MIDI file is opened.
            if (!ReadIntArg(a, v, 20, 600, lengthSeconds, error)) return Bad(error);
        } else if (a == "--name") {
            const char* v = value("a name");
            // An empty text is refused because an empty name already means "not given" in the
            // options handed to the importer.
            if (!v || !*v) return Bad("--name needs the song's name");
            name = v;
        } else if (a == "--out") {
            const char* v = value("a folder");
            // Refused when empty for a like reason: an empty out selects the default folder when
            // the song is stored.
            if (!v || !*v) return Bad("--out needs a folder");
            out = v;
        } else if (a == "--help" || a == "-h") {
            // Help that was asked for goes to stdout with status 0, while Bad sends the same text
            // to stderr with status 2.
            std::printf(kUsage, DefaultOut().c_str());
            return 0;
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            // A lone "-" does not come here but is taken as the file name. A file whose name
            // starts with a dash has to be given with a folder, as in "./-a.mid".
            return Bad("unknown option " + a);
        } else if (file.empty()) {
            file = a;
        } else {
            return Bad("one MIDI file at a time (got " + file + " and " + a + ")");
        }
    }
    // Checked only after the loop, since the file may stand before, between or after the options.
    if (file.empty()) return Bad("which MIDI file?");

    const auto started = std::chrono::steady_clock::now();
    MidiFile midi;
    std::string error;
    if (!MidiFile::ReadFile(file, midi, error)) {
        std::fprintf(stderr, "puffkin-import: %s\n", error.c_str());
        return 1;
    }
    // Warnings do not stop the import. They go to stderr, which keeps stdout for the report.
    for (const auto& w : midi.warnings) std::fprintf(stderr, "puffkin-import: %s: note: %s\n", file.c_str(), w.c_str());

    ContentLoader loader(false);
    const SceneSettings settings = loader.LoadSettings(ContentPath("settings.toml"));
    LevelGeometry geometry;
    // The trial imports of --list and the real import both use this one geometry, so a part is
    // judged by the same padding in both.
    geometry.SetPadding(settings.relativeVerticalPadding);

    // Listing returns before a store is made, so it writes no song. It heeds --from and --length
    // but not --track, --name or --out.
    if (list) {
        const auto parts = ListParts(midi);
        // The scores run parallel to the parts: scores[i] belongs to parts[i], and the loop below
        // counts on it.
        const auto scores = songimport::ScoreParts(midi, parts);
        std::printf("%s: MIDI format %d, %zu tracks\n", file.c_str(), midi.format, midi.tracks.size());
        if (parts.empty()) std::printf("no notes\n");
        else
            std::printf("%4s %5s %7s %6s %6s %7s %10s %6s  %s\n", "part", "track", "channel", "notes", "melody",
                        "chords", "range", "score", "name");
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const auto& p = parts[i];
            // The column widths repeat those of the heading above; change both together.
            std::printf("%4d %5d %7d %6d %6d %7d %10s %6.1f  %s%s\n", p.number, p.track, p.channel, p.notes,
                        p.melodyNotes, p.chordOnsets, Range(p).c_str(), scores[i].score, p.name.c_str(),
                        p.drums ? " (drums)" : "");
            // Whether it imports: the importer itself, asked for this part.
            ImportOptions o;
            // The part's own number, not the index i: it is what the table shows and what --track
            // takes.
            o.part = p.number;
            o.fileName = file;
            o.fromBar = fromBar;
            o.lengthSeconds = lengthSeconds;
            // Drum parts are not put through the importer; the verdict below gives the drum
            // channel as their reason.
            const ImportResult r = p.drums ? ImportResult{} : ImportSong(midi, o, geometry);
            std::string verdict =
                r.ok ? "imports" : "does not import: " + (p.drums ? std::string("the drum channel") : r.error);
            std::printf("       %s\n", verdict.c_str());
            for (const auto& why : scores[i].reasons) std::printf("       %s\n", why.c_str());
        }
        std::string error;
        // The result is an index into parts, negative when no melody was chosen, so it is turned
        // into the part's number for printing.
        const int best = songimport::ChooseMelody(parts, scores, error);
        if (best >= 0) std::printf("the melody: part %d\n", parts[std::size_t(best)].number);
        else std::printf("no melody: %s\n", error.c_str());
        return 0;
    }

    ImportOptions options;
    options.part = part;
    options.name = name;
    options.fileName = file;
    options.fromBar = fromBar;
    options.lengthSeconds = lengthSeconds;
    const ImportResult r = ImportSong(midi, options, geometry);
    // Must come before the store is used: a song that failed leaves the output folder untouched.
    if (!r.ok) {
        std::fprintf(stderr, "puffkin-import: %s: %s\n", file.c_str(), r.error.c_str());
        return 1;
    }
    FolderTextStore store(out.empty() ? DefaultOut() : out, ".toml");
    if (!store.Write(r.songId, r.toml, error)) {
        std::fprintf(stderr, "puffkin-import: %s\n", error.c_str());
        return 1;
    }
    // Taken after the write, so the time covers reading, importing and storing but not printing
    // the report.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    // The two %s after the channel add a comma and the part's name, or nothing when the part has
    // no name.
    std::printf("%s: \"%s\" (id %s) from part %d (track %d, channel %d%s%s): %d notes, %s, %s long\n", file.c_str(),
                r.songName.c_str(), r.songId.c_str(), r.part.number, r.part.track, r.part.channel,
                r.part.name.empty() ? "" : ", ", r.part.name.c_str(), r.part.melodyNotes, Range(r.part).c_str(),
                Minutes(r.melodySeconds).c_str());
    std::printf("  the song plays %s of the music from %s\n", Minutes(r.excerptSeconds).c_str(),
                Minutes(r.excerptStart).c_str());
    for (const auto& l : r.levels)
        std::printf(
            "  %-8s %3d obstacles on %2d lanes, %4.1f lane changes a minute, %d bonuses, %d movable, plays %s"
            " (%.0f s of pauses added)\n",
            l.difficulty.c_str(), l.obstacles, l.lanes, l.laneChangesPerMinute, l.bonuses, l.movables,
            Minutes(l.playingTime).c_str(), l.secondsAdded);
    if (r.changes.empty()) std::printf("  changed nothing: every passage can be sung as written\n");
    for (const auto& c : r.changes) std::printf("  changed: %s\n", c.c_str());
    std::printf("wrote %s in %.3f s\n", store.Where(r.songId).c_str(), seconds);
    return 0;
}
