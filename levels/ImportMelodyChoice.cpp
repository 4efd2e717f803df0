/*
 * Ranks a MIDI file's parts by how much each resembles a sung melody, then picks one. ScoreParts
 * makes two passes: the first reduces the pitched parts to their top lines and gathers figures for
 * the whole file, the second either refuses a part or adds up weighted evidence for it, since
 * several tests compare a part with the others. Add keeps each part's score and its readable
 * reasons in step. ChooseMelody then takes the best singable part, or builds an error out of the
 * refusals. Parts and scores are matched by index throughout, so both vectors must keep the same
 * order.
 */
#include "levels/ImportMelodyChoice.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <set>

#include "levels/ImportCleaning.h"

namespace puffkin::songimport {

namespace {

// Words of track names, lower case, matched at the start of a word ("Solo-Right", "LeadSynth").
constexpr const char* kMelodyWords[] = {"melod",  "lead",    "vocal", "voice",    "solo",    "right",  "tune",
                                        "sopran", "flute",   "sing",  "theme",    "main",    "treble", "rh",
                                        "violin", "whistle", "oboe",  "clarinet", "trumpet", "sax",    "recorder"};
// Consulted only for a word that matched no melody key. "Rhythm" gets this far because "rh" there
// has to be the whole word.
constexpr const char* kAccompanimentWords[] = {"bass",    "drum",   "perc",    "pad",    "chord",  "string", "accomp",
                                               "left",    "rhythm", "backing", "harmon", "comp",   "arpeg",  "lh",
                                               "timpani", "kick",   "snare",   "hat",    "cymbal", "organ",  "guitar"};

// Splits at anything but a letter and at a capital after a small letter, so "LeadSynth2" gives
// "lead" and "synth". A run of capitals stays together: "LEADSynth" is the one word "leadsynth".
std::vector<std::string> Words(const std::string& name) {
    std::vector<std::string> words;
    std::string w;
    char prev = 0;
    for (char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        const bool upperAfterLower = std::isupper(u) && std::islower(static_cast<unsigned char>(prev));
        if (!std::isalpha(u) || upperAfterLower) {
            if (!w.empty()) words.push_back(w);
            w.clear();
        }
        if (std::isalpha(u)) w.push_back(char(std::tolower(u)));
        prev = c;
    }
    if (!w.empty()) words.push_back(w);
    return words;
}

bool StartsWithAny(const std::string& word, const auto& list) {
    for (const char* key : list) {
        const std::string k = key;
        // Two-letter keys ("rh", "lh") only as whole words.
        if (k.size() <= 2 ? word == k : word.rfind(k, 0) == 0) return true;
    }
    return false;
}

// General MIDI program families (8 programs each) and how much each speaks for a melody.
struct Family {
    const char* name;
    double weight;
};
// Indexed by program / 8, so the order must stay that of General MIDI: program 73 falls in entry
// 9, "pipe", for +2. A weight of 0 leaves no reason behind, since Add drops it.
constexpr Family kFamilies[16] = {
    {"piano", 0.5},        {"chromatic percussion", -1},
    {"organ", 0},          {"guitar", -1},
    {"bass", -4},          {"strings", 0.5},
    {"ensemble", -2},      {"brass", 1},
    {"reed", 2},           {"pipe", 2},
    {"synth lead", 3},     {"synth pad", -3},
    {"synth effects", -2}, {"ethnic", 0.5},
    {"percussive", -3},    {"sound effects", -4},
};

std::string Signed(double v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%+.1f", v);
    return buf;
}

// Evidence that would print as "+0.0" is left out of the score as well, so the listed reasons
// account for the whole score up to rounding.
void Add(PartScore& s, double v, const std::string& why) {
    if (std::abs(v) < 0.05) return;
    s.score += v;
    s.reasons.push_back(Signed(v) + " " + why);
}

std::string Percent(double share) { return std::to_string(int(std::lround(share * 100))) + " %"; }

}  // namespace

std::vector<PartScore> ScoreParts(const MidiFile& file, const std::vector<MidiPart>& parts) {
    std::vector<PartScore> scores(parts.size());
    std::vector<std::vector<Note>> lines(parts.size()), raw(parts.size());
    double fileEnd = 0;
    std::vector<double> meanPitch(parts.size(), 0);
    int mostNotes = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].drums) continue;
        // Part numbers are 1-based and TopLine's indices 0-based. The chord count is not asked
        // for, as the part already carries it. The raw line is kept beside the merged one because
        // ornaments, coverage, density and repeated figures are measured on it.
        raw[i] = TopLine(file, parts[i].track - 1, parts[i].channel - 1, nullptr);
        lines[i] = raw[i];
        MergeOrnaments(lines[i]);
        // Drum parts were skipped above, so a long drum ending does not lower the coverage of the
        // others.
        if (!raw[i].empty()) fileEnd = std::max(fileEnd, raw[i].back().end);
        for (const auto& n : lines[i]) meanPitch[i] += n.pitch;
        if (!lines[i].empty()) meanPitch[i] /= double(lines[i].size());
        mostNotes = std::max(mostNotes, int(lines[i].size()));
    }
    // Pitch height: the rank among the pitched parts, the highest first.
    std::vector<std::size_t> pitched;
    // Parts refused later as too quick or too short still count here as company to compare
    // against.
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (!parts[i].drums && !lines[i].empty()) pitched.push_back(i);
    std::sort(pitched.begin(), pitched.end(),
              [&](std::size_t a, std::size_t b) { return meanPitch[a] > meanPitch[b]; });

    for (std::size_t i = 0; i < parts.size(); ++i) {
        const MidiPart& p = parts[i];
        PartScore& s = scores[i];
        const auto& line = lines[i];
        // A refusal that skips the rest leaves singable false, which is what keeps the part from
        // being chosen; the low score only places it in a ranking.
        if (p.drums) {
            s.refusal = "the drum channel";
            s.score = -100;
            continue;
        }
        if (p.tooFast()) {
            s.refusal = "notes quicker than anyone sings";
            s.score = -50;
            continue;
        }
        if (int(line.size()) < kMinMelodyNotes) {
            s.refusal = "only " + std::to_string(line.size()) + " notes";
            s.score = -50;
            continue;
        }
        // A part of chords is refused but still scored, so its evidence can be shown beside the
        // others'.
        s.singable = !p.chordsOnly();
        if (!s.singable) s.refusal = "only chords";

        // One melody word outweighs any accompaniment words, in either order: "Lead Guitar" and
        // "Guitar Lead" both end at 1.
        int named = 0;
        for (const auto& w : Words(p.name)) {
            if (StartsWithAny(w, kMelodyWords)) named = std::max(named, 1);
            else if (StartsWithAny(w, kAccompanimentWords)) named = named > 0 ? named : -1;
        }
        if (named > 0) Add(s, 3, "name \"" + p.name + "\" says melody");
        if (named < 0) Add(s, -3, "name \"" + p.name + "\" says accompaniment");
        if (p.program >= 0) {
            const Family& f = kFamilies[std::size_t(p.program / 8)];
            Add(s, f.weight, std::string("instrument: ") + f.name);
        }
        if (pitched.size() > 1) {
            // Above the others by how far, not by rank: two parts a semitone apart are level.
            std::vector<double> others;
            for (std::size_t o : pitched)
                if (o != i) others.push_back(meanPitch[o]);
            std::sort(others.begin(), others.end());
            // The middle one, or the higher of the two middle ones. Six semitones above it are
            // worth one point, capped at 1.5: a mean of 70 against 61 reaches the cap.
            const double middle = others[others.size() / 2];
            const double height = std::clamp((meanPitch[i] - middle) / 6.0, -1.5, 1.5);
            Add(s, height, "pitch against the other parts (" + Signed(meanPitch[i] - middle) + " semitones)");
        }
        // Far above a voice (a descant, a bell line) is less likely the tune.
        if (meanPitch[i] > 76) Add(s, -std::min(1.5, 0.15 * (meanPitch[i] - 76)), "high above any voice");
        const double ornamentShare = raw[i].empty() ? 0 : 1.0 - double(line.size()) / double(raw[i].size());
        Add(s, -4 * ornamentShare, "notes quicker than 0.1 s at " + Percent(ornamentShare));
        const double chordShare = p.melodyNotes ? double(p.chordOnsets) / p.melodyNotes : 0;
        Add(s, -2 * chordShare, "chords at " + Percent(chordShare) + " of its onsets");

        // Moves of three to seven semitones are neither steps nor leaps, but still count among the
        // intervals that the shares are taken of.
        int steps = 0, repeats = 0, leaps = 0;
        for (std::size_t k = 1; k < line.size(); ++k) {
            const int d = std::abs(line[k].pitch - line[k - 1].pitch);
            steps += d > 0 && d <= 2;
            repeats += d == 0;
            leaps += d > 7;
        }
        const double intervals = double(std::max<std::size_t>(1, line.size() - 1));
        const double stepShare = steps / intervals;
        // Neutral at 30 % steps: 60 % earns +1.2, none at all costs 1.2.
        Add(s, 4 * (stepShare - 0.3), "steps at " + Percent(stepShare) + " of its moves");
        if (repeats / intervals > 0.5) Add(s, -2, "the same note again at " + Percent(repeats / intervals));
        Add(s, -6 * (leaps / intervals), "leaps over a fifth at " + Percent(leaps / intervals) + " of its moves");

        // A melody sounds through most of the piece; an echo or a fill plays now and then.
        double sounding = 0;
        for (std::size_t k = 0; k < raw[i].size(); ++k)
            sounding +=
                std::min(raw[i][k].end, k + 1 < raw[i].size() ? raw[i][k + 1].start : raw[i][k].end) - raw[i][k].start;
        // Measured from the start of the file, so a late entry lowers it too. Sounding for 90 of
        // 120 seconds gives 0.75, worth about +0.8.
        const double coverage = fileEnd > 0 ? sounding / fileEnd : 0;
        Add(s, 3 * (coverage - 0.5), "sounds " + Percent(coverage) + " of the time");

        // Density: notes a second while it plays (rests of more than two seconds left out).
        double playing = 0;
        const auto& all = raw[i];
        // With every gap capped at two seconds the density cannot fall below 0.5, so "sparse"
        // means onsets more than about 1.7 seconds apart on average.
        for (std::size_t k = 0; k + 1 < all.size(); ++k) playing += std::min(2.0, all[k + 1].start - all[k].start);
        const double density = playing > 0 ? double(all.size() - 1) / playing : 0;
        if (density > 6) Add(s, -2, "dense (" + std::to_string(int(density)) + " notes a second)");
        if (density < 0.6) Add(s, -1, "sparse");

        // A short figure played over and over: the same pitch again every 2-8 notes.
        double periodic = 0;
        int period = 0;
        for (int q = 2; q <= 8; ++q) {
            // A figure must have room for four rounds: 8 notes for a period of 2, 32 for 8. Longer
            // periods need still more, so the search stops here.
            if (all.size() < std::size_t(4 * q)) break;
            int same = 0;
            for (std::size_t k = 0; k + std::size_t(q) < all.size(); ++k)
                same += all[k].pitch == all[k + std::size_t(q)].pitch;
            const double share = double(same) / double(all.size() - std::size_t(q));
            // Strictly greater, so the shortest period wins a tie: a figure of two notes also
            // matches itself at 4, 6 and 8.
            if (share > periodic) periodic = share, period = q;
        }
        if (periodic > 0.5)
            Add(s, -8 * (periodic - 0.5),
                "a figure of " + std::to_string(period) + " notes repeated (" + Percent(periodic) + ")");
        std::set<int> pitches;
        for (const auto& n : line) pitches.insert(n.pitch);
        // Few pitches count against a part only from 40 notes on; a short simple tune is spared.
        if (pitches.size() <= 5 && line.size() >= 40)
            Add(s, -2, "only " + std::to_string(pitches.size()) + " different notes");

        // Under a quarter of the longest line: beside a part of 400 notes, fewer than 100 is a
        // fragment.
        if (mostNotes > 0 && line.size() * 4 < std::size_t(mostNotes)) Add(s, -3, "a fragment (few notes)");
        const double inside = p.melodyNotes ? double(p.singableNotes) / p.melodyNotes : 1;
        Add(s, -3 * (1 - inside), Percent(1 - inside) + " of its notes outside two octaves");
    }
    return scores;
}

// On a tie the earlier part wins. `error` is written only when -1 is returned.
int ChooseMelody(const std::vector<MidiPart>& parts, const std::vector<PartScore>& scores, std::string& error) {
    int best = -1;
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (scores[i].singable && (best < 0 || scores[i].score > scores[std::size_t(best)].score)) best = int(i);
    if (best >= 0) return best;
    const bool allDrums = std::all_of(parts.begin(), parts.end(), [](const MidiPart& p) { return p.drums; });
    if (allDrums) {
        error = "the file holds only drums (channel 10); there is no melody to sing";
        return -1;
    }
    // Compares the refusal's exact text, so the wording set in ScoreParts and this one must change
    // together.
    const bool anyChords =
        std::any_of(scores.begin(), scores.end(), [](const PartScore& s) { return s.refusal == "only chords"; });
    std::string why;
    // No part is singable by now, and ScoreParts gives each such part a refusal to quote. Eight
    // are enough for a readable message; the dots below stand for the rest.
    for (std::size_t i = 0; i < parts.size() && i < 8; ++i) {
        if (!why.empty()) why += "; ";
        why += "part " + std::to_string(parts[i].number) + (parts[i].name.empty() ? "" : " (" + parts[i].name + ")") +
               ": " + scores[i].refusal;
    }
    if (parts.size() > 8) why += "; ...";
    error = std::string(anyChords ? "the file holds only chords, no melody line" : "no part of the file can be sung") +
            " (" + why + ")" +
            (anyChords ? "; pick a part to sing its top notes (puffkin-import FILE --list, then --track N)" : "");
    return -1;
}

}  // namespace puffkin::songimport
