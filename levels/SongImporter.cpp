/*
 * Turns a MIDI file into a song file with three difficulties. One part is chosen and reduced to a
 * single melody line, the line is cleaned and cut to an excerpt, and each difficulty is built from
 * that same excerpt by merging notes and stretching time. Maestro is built first, then Normal,
 * then Kids, because each is measured against the harder one before it. The three are then graded,
 * written as TOML and read back through the content loader. The first step that fails ends the
 * import with a reason and no song text.
 */
#include "levels/SongImporter.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <sstream>

#include "levels/ContentLoader.h"
#include "levels/ImportCleaning.h"
#include "levels/ImportDifficulty.h"
#include "levels/ImportExcerpt.h"
#include "levels/ImportMelodyChoice.h"
#include "levels/ImportRepairs.h"
#include "levels/LevelSO.h"

namespace puffkin {

using namespace songimport;

namespace {

// Makes the readable part of a song id from lower-case letters, digits, "_" and "-". It sets lossy
// whenever another name could give the same slug: "My Song" and "my song" both become "my-song"
// with lossy set, while "my-song" passes unchanged.
std::string Slug(const std::string& stem, bool& lossy) {
    std::string out;
    lossy = false;
    for (unsigned char c : stem) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') {
            out.push_back(char(c));
        } else if (c == '-') {
            // A doubled hyphen is copied as it stands but still marks the slug as lossy.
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
    // The flag must be set before the hyphens are trimmed, since "-song" and "song" end up alike.
    if (!out.empty() && out.front() == '-') lossy = true;
    while (!out.empty() && out.front() == '-') out.erase(out.begin());
    if (!out.empty() && out.back() == '-') lossy = true;
    while (!out.empty() && out.back() == '-') out.pop_back();
    // The slug is plain ASCII by now, so cutting at 40 cannot split a letter. The cut can leave a
    // hyphen at the end, which is trimmed again.
    if (out.size() > 40) {
        out.resize(40);
        lossy = true;
        while (!out.empty() && out.back() == '-') out.pop_back();
    }
    return out;
}

// Only the low 16 bits are kept, as four hex digits, so two names with the same slug can still
// meet in 1 of 65536 cases.
std::string Hex4(const std::string& s) {
    std::uint32_t h = 2166136261u;  // FNV-1a
    for (unsigned char c : s) h = (h ^ c) * 16777619u;
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04x", unsigned(h & 0xffff));
    return buf;
}

// Strips folders, with either kind of slash, and the last extension: "a/b.tune.mid" gives
// "b.tune". A dot in first place is not taken for an extension, so ".mid" stays whole instead of
// becoming empty.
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

// Builds an id that stays the same for the same file name: "songs/My Song.mid" gives "my-my-song-"
// and four hex digits. Folder and extension do not count, so equal names in two folders share an
// id.
std::string ImportedSongId(const std::string& fileName) {
    const std::string stem = Stem(fileName);
    bool lossy = false;
    std::string slug = Slug(stem, lossy);
    // A name without a single ASCII letter, digit or underscore leaves nothing over; "song" stands
    // in and the hash tells such names apart.
    if (slug.empty()) {
        slug = "song";
        lossy = true;
    }
    std::string id = "my-" + slug;
    // The hash is taken from the stem, not the slug, because the slug has already lost the
    // difference.
    if (lossy) id += "-" + Hex4(stem);
    return id;
}

namespace {

// Words of names that are an instrument, a channel or a sequencer's default, never a song's title.
constexpr const char* kNotTitleWords[] = {
    "track",      "untitled",      "unnamed",    "midi",     "ch",          "channel",    "sequence",  "seq",
    "part",       "staff",         "instrument", "new",      "copyright",   "piano",      "grand",     "acoustic",
    "electric",   "bright",        "honky",      "tonk",     "harpsichord", "clav",       "celesta",   "glockenspiel",
    "music",      "box",           "vibraphone", "marimba",  "xylophone",   "bells",      "dulcimer",  "organ",
    "accordion",  "harmonica",     "guitar",     "nylon",    "steel",       "jazz",       "clean",     "muted",
    "overdrive",  "distortion",    "bass",       "fretless", "slap",        "synth",      "violin",    "viola",
    "cello",      "contrabass",    "strings",    "string",   "pizzicato",   "harp",       "timpani",   "ensemble",
    "choir",      "aahs",          "oohs",       "voice",    "orchestra",   "hit",        "trumpet",   "trombone",
    "tuba",       "horn",          "french",     "brass",    "sax",         "soprano",    "alto",      "tenor",
    "baritone",   "oboe",          "english",    "bassoon",  "clarinet",    "piccolo",    "flute",     "recorder",
    "pan",        "bottle",        "shakuhachi", "whistle",  "ocarina",     "lead",       "square",    "sawtooth",
    "calliope",   "chiff",         "charang",    "fifths",   "pad",         "warm",       "polysynth", "bowed",
    "metallic",   "halo",          "sweep",      "fx",       "rain",        "soundtrack", "crystal",   "atmosphere",
    "brightness", "goblin",        "echoes",     "sci",      "fi",          "sitar",      "banjo",     "shamisen",
    "koto",       "kalimba",       "bagpipe",    "fiddle",   "shanai",      "tinkle",     "agogo",     "drums",
    "drum",       "kit",           "woodblock",  "taiko",    "tom",         "reverse",    "cymbal",    "fret",
    "noise",      "breath",        "seashore",   "bird",     "telephone",   "helicopter", "applause",  "gunshot",
    "percussion", "perc",          "melody",     "solo",     "right",       "left",       "hand",      "rh",
    "lh",         "accompaniment", "chords",     "rhythm",   "backing",     "main",       "plectrum",  "tempo",
    "conductor",  "vocal",         "vocals",     "harmony",  "upper",       "lower",      "top",       "bottom",
    "mixed",      "keyboard",      "keys",       "ep",       "epiano",      "mono",       "stereo",    "poly",
    "sine",       "saw",           "ii",         "i",        "iii",         "iv",         "a",         "b",
    "the",        "and",           "of",         "in"};

// Splits at everything that is not a letter, so "Track 01" gives just "track" and a name of digits
// gives no words.
std::vector<std::string> LowerWords(const std::string& s) {
    std::vector<std::string> words;
    std::string w;
    for (unsigned char c : s) {
        if (std::isalpha(c)) {
            w.push_back(char(std::tolower(c)));
        } else {
            if (!w.empty()) words.push_back(w);
            w.clear();
        }
    }
    if (!w.empty()) words.push_back(w);
    return words;
}

// Control characters become blanks, blanks are collapsed: a name is one line.
std::string OneLine(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c < 0x20 || c == 0x7f || c == ' ') {
            // A blank is added only after something else, which also drops leading blanks.
            if (!out.empty() && out.back() != ' ') out.push_back(' ');
        } else {
            out.push_back(char(c));
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::string CutName(std::string name) {
    if (name.size() > 60) {
        // The limit is 60 bytes, not letters. A four-byte letter at bytes 58 to 61 moves the cut
        // back to 58 and is left out whole.
        std::size_t cut = 60;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xc0) == 0x80) --cut;  // not inside a UTF-8 letter
        name = name.substr(0, cut);
        while (!name.empty() && name.back() == ' ') name.pop_back();
    }
    return name;
}

}  // namespace

// Gives the track name if it can serve as a title, else an empty string so that the caller tries
// the file name. One word outside the list is enough: "Piano Solo" is refused, "Moonlight Piano"
// is kept in its own spelling.
std::string TitleOf(const std::string& trackName) {
    std::string name = OneLine(trackName);
    // The second OneLine drops the blank that may follow the "@T" mark.
    if (name.rfind("@T", 0) == 0) name = OneLine(name.substr(2));  // a karaoke file's title line
    const auto words = LowerWords(name);
    if (words.empty()) return "";
    const bool plain = std::all_of(words.begin(), words.end(), [](const std::string& w) {
        return std::any_of(std::begin(kNotTitleWords), std::end(kNotTitleWords), [&](const char* k) { return w == k; });
    });
    return plain ? "" : name;
}

// Makes a title from the file name: "my_song-two.mid" becomes "My Song Two". Only ASCII letters
// after a separator are raised, so the "t" in "don't" stays small.
std::string NameFromFileName(const std::string& fileName) {
    std::string out;
    bool wordStart = true;
    for (unsigned char c : Stem(fileName)) {
        if (c == '_' || c == '-' || c == '.' || c == ' ' || c < 0x20 || c == 0x7f) {
            if (!out.empty() && out.back() != ' ') out.push_back(' ');
            wordStart = true;
            continue;
        }
        out.push_back(wordStart && c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : char(c));
        wordStart = false;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

ImportResult ImportSong(const MidiFile& file, const ImportOptions& options, const LevelGeometry& geometry) {
    ImportResult result;
    // Clears the song text, so a failed result holds none; the chosen part and the changes noted
    // so far stay in it.
    auto fail = [&](std::string why) {
        result.ok = false;
        result.error = std::move(why);
        result.toml.clear();
        return result;
    };
    // One deadline is shared by all attempts at all difficulties, and the work before them counts
    // towards it. The steady clock keeps it independent of changes to the system time.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(options.maxSeconds));
    const auto parts = ListParts(file);
    if (parts.empty()) return fail("the file holds no notes");
    const auto scores = ScoreParts(file, parts);

    const MidiPart* chosen = nullptr;
    // Part numbers count from 1 as the user sees them; 0 or less leaves the choice to
    // ChooseMelody, which reports failure with a negative index.
    if (options.part > 0) {
        if (options.part > int(parts.size()))
            return fail("there is no part " + std::to_string(options.part) + "; the file has parts 1 to " +
                        std::to_string(parts.size()) + " (see --list)");
        chosen = &parts[std::size_t(options.part - 1)];
        if (chosen->drums)
            return fail("part " + std::to_string(options.part) +
                        " is the drum channel (10); drums have no melody to sing");
    } else {
        std::string error;
        const int best = ChooseMelody(parts, scores, error);
        if (best < 0) return fail(error);
        chosen = &parts[std::size_t(best)];
    }
    // Copied, because the list that chosen points into ends with this call.
    result.part = *chosen;

    int chordOnsets = 0, fastOnsets = 0;
    // Track and channel count from 1 in a part and from 0 here.
    std::vector<Note> melody = TopLine(file, chosen->track - 1, chosen->channel - 1, &chordOnsets, &fastOnsets);
    if (chordOnsets > 0)
        result.changes.push_back("chords at " + std::to_string(chordOnsets) + " places reduced to their top note");

    // Ornaments go: too quick to sing or to hear.
    if (const int ornaments = MergeOrnaments(melody))
        result.changes.push_back(std::to_string(ornaments) + " ornament notes shorter than " + Fixed(kOrnament, 1) +
                                 " s merged into the note they lead to");
    // Counted after the ornaments are merged, since that lowers the number of notes. The speed is
    // named first when both tests fail, because it tells the user to pick another part.
    if (int(melody.size()) < kMinMelodyNotes || chosen->tooFast()) {
        if (chosen->tooFast())
            return fail("part " + std::to_string(chosen->number) +
                        " plays its notes quicker than anyone sings (most come less than " +
                        Fixed(kChordWindow * 1000, 0) + " ms apart); pick another part with --track");
        return fail("the melody has only " + std::to_string(melody.size()) +
                    " notes; three difficulties need at least " + std::to_string(kMinMelodyNotes));
    }
    if (const int rests = CloseLongRests(melody))
        result.changes.push_back(std::to_string(rests) + " rests longer than " + Fixed(kLongestRest, 0) +
                                 " s shortened to that");
    // Pitches are settled on the whole melody before it is split, so the excerpt search and all
    // three difficulties work from the same notes.
    FoldIntoTwoOctaves(melody, result.changes);
    MoveIntoHearing(melody, result.changes);

    // The excerpt: phrases from the bar asked for, as many as fit the length at Normal.
    const auto allPhrases = SplitPhrases(melody);
    double from = 0;
    if (options.fromBar > 1) {
        from = file.Seconds(file.BarTick(options.fromBar));
        if (from > allPhrases.back().front().start + 1e-6)
            return fail("the melody ends before bar " + std::to_string(options.fromBar) +
                        " (its last phrase starts at " + Fixed(allPhrases.back().front().start, 1) +
                        " s); ask for an earlier bar with --from");
    }
    PhraseSpan excerpt;
    {
        std::string error;
        const Style& normal = kStyles[1];
        // Measures some phrases as the game would play them at Normal, by building and compiling a
        // trial level; InitForGame must run before the time is taken. It works on a copy because
        // MergeNotes changes its input. Pauses that MakeSingable adds later are not counted, so
        // the finished Normal can last longer than the length found here.
        const auto normalSeconds = [&](const std::vector<Phrase>& some) {
            auto merged = some;
            MergeNotes(merged, normal.keep, normal.mergeRepeats);
            const Built b = BuildNotation(merged, normal, geometry);
            LevelSO level = MakeLevel(normal, b.slots, Join(b.lines));
            level.InitForGame();
            return PlayingTime(level, geometry);
        };
        if (!ChooseExcerpt(allPhrases, from, options.lengthSeconds, normalSeconds, excerpt, error)) return fail(error);
    }
    const std::vector<Phrase> phrases(allPhrases.begin() + std::ptrdiff_t(excerpt.first),
                                      allPhrases.begin() + std::ptrdiff_t(excerpt.first + excerpt.count));
    result.melodySeconds = melody.back().end - melody.front().start;
    // Counted from the first note of the melody, not from the start of the file, so a silent
    // opening does not add to it.
    result.excerptStart = phrases.front().front().start - melody.front().start;
    result.excerptSeconds = phrases.back().back().end - phrases.front().front().start;
    // Phrases are numbered from 1 in the message: first = 2 and count = 3 read as "phrases 3 to
    // 5".
    if (excerpt.count < allPhrases.size())
        result.changes.push_back("the song is phrases " + std::to_string(excerpt.first + 1) + " to " +
                                 std::to_string(excerpt.first + excerpt.count) + " of " +
                                 std::to_string(allPhrases.size()) + " (" + Fixed(result.excerptSeconds, 0) +
                                 " s of the music from " + Fixed(result.excerptStart, 0) +
                                 " s); --from BAR and --length SECONDS choose another excerpt");

    // The name: --name, else the file's title, else the file name tidied.
    std::string name = OneLine(options.name);
    // A standard MIDI file keeps the sequence's name in its first track, so only that track is
    // asked.
    if (name.empty() && !file.tracks.empty()) name = TitleOf(file.tracks.front().name);
    if (name.empty()) name = NameFromFileName(options.fileName);
    name = CutName(name);
    if (name.empty()) name = "Imported song";
    result.songName = name;
    // The id follows the file name, so importing the same file under another --name keeps its id.
    // The title serves only when there is no file name.
    result.songId = ImportedSongId(options.fileName.empty() ? name : options.fileName);

    // Each difficulty; Normal and Kids merge more notes until the three grade.
    std::array<Built, 3> built;
    std::array<LevelReport, 3> reports;
    // Builds difficulty d from the excerpt and overwrites its entry in result.levels, built and
    // reports, so the last call for a difficulty decides what is written out. The loops below rely
    // on this and call it again to restore an earlier choice. A stretch of 0 keeps the style's
    // own; false means that no singable level came out and ends the import.
    const auto make = [&](int d, double keep, std::string& error, double stretch = 0, bool leapsFirst = false) {
        Style style = kStyles[d];
        if (stretch > 0) style.stretch = stretch;
        ImportedLevel& out = result.levels[std::size_t(d)];
        // Starts from empty figures, so that nothing counted in an earlier attempt carries over.
        out = ImportedLevel{};
        out.difficulty = style.name;
        // A fresh copy each time, since merging on top of an earlier attempt's merging would thin
        // the line twice.
        auto merged = phrases;
        out.notesMerged = MergeNotes(merged, keep, style.mergeRepeats, leapsFirst);
        Built& b = built[std::size_t(d)];
        b = BuildNotation(merged, style, geometry);
        // Runs before the figures below are taken, because it fills the report that they are read
        // from.
        if (!MakeSingable(b, style, LevelContainerSO::Difficulty(d), geometry, deadline, out, reports[std::size_t(d)],
                          error))
            return false;
        out.obstacles = b.obstacles;
        out.bonuses = b.bonuses;
        out.movables = b.movables;
        out.lanes = int(reports[std::size_t(d)].lanes.size());
        out.playingTime = reports[std::size_t(d)].playingTime;
        out.laneChangesPerMinute = reports[std::size_t(d)].demand.laneChangesPerMinute;
        return true;
    };
    std::string error;
    const auto fewPauses = [&](int d) { return FewAddedPauses(result.levels[std::size_t(d)]); };
    // Maestro sings every note; where that needs too many added pauses, at the file's own tempo
    // and then with notes merged, those the line leaps to and back from first (their swims are
    // what needs the pauses), then slower. Where no setting keeps the pauses under a quarter, the
    // one that needs the fewest is taken (and the grading refuses it).
    double maestroKeep = 1, maestroStretch = kStyles[2].stretch;
    {
        // The high start value lets the first attempt count as the best so far. madeBest says
        // whether the level now standing in result.levels[2] is that best one.
        double leastShare = 1e9, bestKeep = 1, bestStretch = kStyles[2].stretch;
        bool few = false, madeBest = true;
        for (auto [keep, stretch] : {std::pair{1.0, kStyles[2].stretch},
                                     {1.0, 1.0},
                                     {0.9, 1.0},
                                     {0.8, 1.0},
                                     {0.7, 1.0},
                                     {0.6, 1.0},
                                     {0.6, 1.3},
                                     {0.5, 1.3}}) {
            if (!make(2, keep, error, stretch, keep < 1)) return fail(error);
            // Merging stops while Kids (8 obstacles at least) and Normal still fit below Maestro.
            if (keep < 1 && result.levels[2].obstacles < kKidsLeastObstacles + 3) {
                // The attempt that was too thin now stands in result.levels[2], so this makes the
                // code after the loop build the best one again.
                madeBest = false;
                break;
            }
            maestroKeep = keep, maestroStretch = stretch;
            if ((few = fewPauses(2))) break;
            const auto& l = result.levels[2];
            // The added seconds are set against the time without them: 60 s with 12 s added gives
            // 12 / 48 = 0.25. The lower bound of 1 s avoids dividing by 0.
            const double share = l.secondsAdded / std::max(1.0, l.playingTime - l.secondsAdded);
            // On a tie the earlier setting stays, which keeps at least as many notes.
            madeBest = share < leastShare;
            if (madeBest) leastShare = share, bestKeep = keep, bestStretch = stretch;
        }
        // If the last attempt was also the best, it is already in place and needs no second build.
        if (!few && !madeBest) {
            if (!make(2, bestKeep, error, bestStretch, bestKeep < 1)) return fail(error);
            maestroKeep = bestKeep, maestroStretch = bestStretch;
        }
    }
    // Normal: fewer notes than Maestro, and slower where Maestro had to slow down; where Maestro
    // merged its leaps first, Normal does too, so that it stays the calmer line.
    // Where every note already takes the shortest time a gap allows, only fewer, longer notes
    // over the same time make fewer lane changes a minute.
    const double asMaestro = result.levels[2].playingTime / std::max(1.0, result.excerptSeconds);
    // Each pair is the share of notes to keep and the stretch, tried from the fullest and quickest
    // to the thinnest and slowest. asMaestro is Maestro's playing time per second of music, so 90
    // s of play for a 60 s excerpt gives 1.5. It is taken before the loop, so rebuilding Maestro
    // inside does not shift it.
    for (auto [keep, stretch] : {std::pair{kStyles[1].keep, kStyles[1].stretch},
                                 {0.7, 1.0},
                                 {0.7, 1.15},
                                 {0.6, 1.3},
                                 {0.6, asMaestro},
                                 {0.5, asMaestro},
                                 {0.4, asMaestro}}) {
        if (!make(1, keep, error, stretch, maestroKeep < 1)) return fail(error);
        const auto& n = result.levels[1];
        const auto& m = result.levels[2];
        // Normal needs fewer obstacles, fewer lane changes a minute and few added pauses.
        // Otherwise the next pair is tried against the same Maestro.
        if (!(n.obstacles < m.obstacles && n.laneChangesPerMinute < m.laneChangesPerMinute && fewPauses(1))) continue;
        // Maestro plays no shorter than its speed explains: slower where Normal had to slow down.
        const auto longEnough = [&] { return m.playingTime >= n.playingTime * kStyles[1].speed / kStyles[2].speed; };
        // n and m are references into result.levels, so the test sees the new Maestro after each
        // rebuild. With speeds of 4 and 5, for example, a Normal of 50 s would ask for a Maestro
        // of at least 40 s.
        bool ok = longEnough();
        // Each factor applies to the chosen maestroStretch, so the steps do not multiply one
        // another.
        for (double slower : {1.15, 1.3, 1.5, 1.75, 2.0}) {
            if (ok) break;
            if (!make(2, maestroKeep, error, maestroStretch * slower, maestroKeep < 1)) return fail(error);
            // A slower Maestro has fewer lane changes a minute, so it must be checked again that
            // it still has more than Normal.
            ok = longEnough() && n.laneChangesPerMinute < m.laneChangesPerMinute;
        }
        if (ok) break;
        // Puts the chosen Maestro back, or the next Normal would be compared with the slowest one
        // tried. If no pair fits, the last Normal stays and the grading below judges it.
        if (!make(2, maestroKeep, error, maestroStretch, maestroKeep < 1)) return fail(error);
    }
    // Kids plays fewer, longer notes over about two thirds of Normal's time: few lane changes a
    // minute, as the built-in Kids levels have.
    const double asNormal = result.levels[1].playingTime / std::max(1.0, result.excerptSeconds);
    // Each pair is the share of notes to keep and the part of Normal's stretch to use: with
    // asNormal at 1.5, a share of 0.7 gives 1.05. Later pairs thin the line, then allow Normal's
    // full stretch. The last one keeps more notes again, which can help where the thinner lines
    // fell below the least number of obstacles.
    for (auto [keep, share] : {std::pair{0.5, 0.7},
                               {0.4, 0.7},
                               {0.3, 0.7},
                               {0.25, 0.7},
                               {0.2, 0.7},
                               {0.3, 1.0},
                               {0.2, 1.0},
                               {0.15, 1.0},
                               {0.6, 0.7}}) {
        // The style's own stretch is the lower bound, so Kids is not hurried when Normal is quick.
        if (!make(0, keep, error, std::max(kStyles[0].stretch, share * asNormal))) return fail(error);
        const auto& k = result.levels[0];
        const auto& n = result.levels[1];
        // Kids has a floor and a ceiling of its own besides having to stay below Normal. When no
        // pair meets them all, the last attempt goes on to the grading.
        if (k.obstacles >= kKidsLeastObstacles && k.obstacles < n.obstacles &&
            k.laneChangesPerMinute < n.laneChangesPerMinute &&
            k.laneChangesPerMinute <= kKidsMostLaneChangesPerMinute && fewPauses(0))
            break;
    }
    // An empty text means that the three levels grade; otherwise it holds the reason shown to the
    // user.
    result.grading = GradeLevels(result.levels, result.excerptSeconds);
    if (!result.grading.empty())
        return fail("the three difficulties do not grade (" + result.grading +
                    "); try another part with --track or a longer excerpt with --length");

    // The changes are noted here and not in make, which may run many times for one difficulty;
    // only the final levels are described.
    for (int d = 0; d < 3; ++d) {
        const Style& style = kStyles[d];
        const ImportedLevel& out = result.levels[std::size_t(d)];
        const Built& b = built[std::size_t(d)];
        if (b.shortened)
            result.changes.push_back(std::string(style.name) + ": " + std::to_string(b.shortened) + " notes cut to " +
                                     Fixed(kLongestHeld, 0) + " s, the longest a singer holds");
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
        if (out.notesHeld)
            result.changes.push_back(std::string(style.name) + ": " + std::to_string(out.notesHeld) +
                                     " notes held on through a short rest before a phrase that starts far away");
        if (out.leadIns)
            result.changes.push_back(std::string(style.name) + ": " + std::to_string(out.leadIns) +
                                     " lead-in notes added where a phrase after a rest starts out of reach");
    }

    std::ostringstream toml;
    // TomlString keeps a line break in the file name from ending this comment line early.
    toml << "# Imported from the MIDI file " << TomlString(Stem(options.fileName)) << ": part " << chosen->number
         << " (track " << chosen->track << ", channel " << chosen->channel << ")\n";
    toml << "id = " << TomlString(result.songId) << "\n";
    toml << "name = " << TomlString(result.songName) << "\n";
    for (int d = 0; d < 3; ++d) {
        const Style& style = kStyles[d];
        const Built& b = built[std::size_t(d)];
        toml << "\n[" << style.table << "]\n";
        // The figures come from the unchanged style table. The stretch of the chosen attempt is
        // not among them, so it reaches the file only through the slots and the notation built
        // with it. A style value with more than two decimals would be rounded here.
        toml << "speed = " << Fixed(style.speed, 2) << "\n";
        toml << "noteLength = " << Fixed(style.noteLength, 2) << "\n";
        toml << "pauseLength = " << Fixed(style.pauseLength, 2) << "\n";
        toml << "soundLength = " << Fixed(style.soundLength, 2) << "\n";
        toml << "soundPauseLength = " << Fixed(style.soundPauseLength, 2) << "\n";
        toml << "afterMovablePauseLength = " << Fixed(style.afterMovable, 2) << "\n";
        toml << "slots = [\n";
        for (const auto& slot : b.slots)
            toml << "    { note = \"" << slot.note << "\", start = \"" << slot.start << "\", end = \"" << slot.end
                 << "\" },\n";
        toml << "]\n";
        // A literal TOML string takes no escapes and ends at the next three single quotes, so the
        // notation must not contain them. The line break right after the opening quotes is not
        // part of the text.
        toml << "notation = '''\n" << Join(b.lines) << "'''\n";
    }
    result.toml = toml.str();

    // The file must read back as the song just made.
    ContentLoader loader(false);
    // A fresh loader parses the text just written, so a song that the loader refuses is reported
    // here. Only after this is the result marked as ok.
    auto loaded = loader.LoadSongText(result.toml, result.songId + ".toml");
    if (!loaded)
        return fail("internal error: the song file does not read back (" +
                    (loader.errors().empty() ? std::string("no reason given") : loader.errors().back()) + ")");
    result.ok = true;
    return result;
}

// Reads the bytes first and passes the file on to ImportSong. When they cannot be read, the result
// carries the reader's reason and no part, levels or song text.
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
