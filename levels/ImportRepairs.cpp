#include "levels/ImportRepairs.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

#include "levels/PassageRule.h"

namespace puffkin::songimport {

namespace {

// A phrase that starts this many lanes from the note before its rest is far away.
constexpr int kWideEntryLanes = 3;
// A rest up to this long is held through; a longer one is a real breath.
constexpr double kShortRest = 3.2;

// A passage the rule refuses, by the line of the gap it leads to (1-based).
struct Problem {
    int toLine = 0;
    int fromLane = -1, toLane = 0;
    double missing = 0;
    bool afterRest = false;
};

LevelReport Check(const Built& built, const Style& style, const LevelGeometry& g, LevelContainerSO::Difficulty d) {
    LevelSO level = MakeLevel(style, built.slots, Join(built.lines));
    LevelSource source;
    source.notationLine = 1;  // so that a passage's line numbers are the lines of `built`
    return CheckLevel(level, source, g, d);
}

// The passage rule on the level as it stands: the checker's rule without its report, since the
// importer asks it again after every change. Where asked, every passage and the loader's faults of
// the same compiled level too, so that nothing compiles it again.
bool Broken(const Built& built, const Style& style, const LevelGeometry& g, LevelContainerSO::Difficulty d,
            std::vector<Problem>& problems, std::vector<Passage>* passages = nullptr,
            std::vector<LevelSO::Fault>* faults = nullptr) {
    LevelSO level = MakeLevel(style, built.slots, Join(built.lines));
    level.InitForGame();
    if (faults) *faults = level.Faults();
    // The importer writes no line the compiler drops: every line but comments is a mark.
    std::vector<int> markLine;
    for (std::size_t i = 0; i < built.lines.size(); ++i)
        if (!LevelSO::CleanLine(built.lines[i]).empty()) markLine.push_back(int(i) + 1);
    if (markLine.size() != level.notation().size()) return false;
    problems.clear();
    std::vector<Passage> all = Passages(level, g, SingerPace::For(d));
    for (const Passage& p : all)
        if (p.broken())
            problems.push_back({markLine[p.toMark], p.fromLane, p.toLane, p.needed - p.available, p.afterRest});
    if (passages) *passages = std::move(all);
    return true;
}

bool IsPauseLine(const std::string& line) {
    const auto s = LevelSO::CleanLine(line);
    return !s.empty() && s.front() == '-';
}

// A short rest before a phrase that starts far away: a singer who sees a rest stops, and then has
// only a short lead to deflate and swim the whole way, which people miss. The note before is held
// on through the rest instead (the same time in the level), so the singer
// keeps singing and the change is the sung-through one the rule has checked; kept only where no
// passage breaks. Returns how many notes were held.
// `passages` are those of `built` as it stands, which Broken has read line by line.
int HoldThroughShortRests(Built& built, const Style& style, const LevelGeometry& g, LevelContainerSO::Difficulty d,
                          const std::vector<Passage>& passages) {
    std::vector<int> markLine;
    for (std::size_t i = 0; i < built.lines.size(); ++i)
        if (!LevelSO::CleanLine(built.lines[i]).empty()) markLine.push_back(int(i));
    int held = 0;
    std::vector<Problem> after;
    for (auto it = passages.rbegin(); it != passages.rend(); ++it) {
        const Passage& p = *it;
        if (p.fromMark == Passage::kStart || std::abs(p.toLane - p.fromLane) < kWideEntryLanes) continue;
        const auto from = std::size_t(markLine[p.fromMark]), to = std::size_t(markLine[p.toMark]);
        const std::string note(LevelSO::CleanLine(built.lines[from]));
        if (note.empty() || note.front() < 'A' || note.front() > 'G') continue;  // a plain sung note only
        int dashes = 0;
        bool onlyRests = true;
        for (std::size_t i = from + 1; i < to; ++i) {
            const std::string line(LevelSO::CleanLine(built.lines[i]));
            if (line.empty()) continue;
            if (!IsPauseLine(built.lines[i])) onlyRests = false;
            dashes += int(std::count(line.begin(), line.end(), '-'));
        }
        if (!onlyRests || dashes == 0 || dashes * style.pauseLength > kShortRest) continue;
        const int units = int(std::count(note.begin(), note.end(), '*')) + 1;
        const int more = int(std::lround(dashes * double(style.pauseLength) / double(style.noteLength)));
        if ((units + more) * double(style.noteLength) > kLongestHeld) continue;
        Built trial = built;
        trial.lines[from] = note + std::string(std::size_t(more), '*') + "    ; held through the rest";
        for (std::size_t i = to; i-- > from + 1;)
            if (IsPauseLine(trial.lines[i])) trial.lines.erase(trial.lines.begin() + std::ptrdiff_t(i));
        if (!Broken(trial, style, g, d, after) || !after.empty()) continue;
        built = std::move(trial);
        ++held;
    }
    return held;
}

}  // namespace

// The passage rule decides, as an author retiming a level by hand would: a lane change that comes
// too soon gets a longer pause before its gap; a phrase after a rest that starts out of the fish's
// reach is sung on through a shorter rest, or else gets a lead-in note on a lane the fish reaches.
bool MakeSingable(Built& built, const Style& style, LevelContainerSO::Difficulty difficulty, const LevelGeometry& g,
                  std::chrono::steady_clock::time_point deadline, ImportedLevel& out, LevelReport& report,
                  std::string& error) {
    auto& lines = built.lines;
    // Passages sung through a shortened rest, known by the number of lines from their gap to the
    // end, which stays the same while lines before it change.
    std::set<std::size_t> shortened;
    std::vector<Problem> problems;
    std::vector<Passage> passages;
    std::vector<LevelSO::Fault> faults;
    const std::size_t limit = 4 * lines.size() + 200;
    for (std::size_t round = 0;; ++round) {
        const bool read = Broken(built, style, g, difficulty, problems, &passages, round == 0 ? &faults : nullptr);
        // A level the loader would refuse as it stands (notes or rests far beyond a song's, read
        // from a damaged file) stays refused: the repairs only mend passages, and trying them
        // would time hours of level after every change.
        if (!faults.empty()) {
            error = std::string("the ") + style.name + " level cannot be played (" + faults.front().reason +
                    "); the part holds notes or rests far longer than a song's, try another part with --track";
            return false;
        }
        if (!read) {
            error = std::string("internal error: the ") + style.name + " level has a line the compiler drops";
            return false;
        }
        if (problems.empty()) {
            out.notesHeld += HoldThroughShortRests(built, style, g, difficulty, passages);
            report = Check(built, style, g, difficulty);
            return true;
        }
        if (round >= limit) break;
        if (std::chrono::steady_clock::now() > deadline) {
            error =
                "the melody takes too long to make singable (it is very long or very quick); import a shorter "
                "file or another part";
            return false;
        }

        std::vector<Problem> legato, afterRest;
        for (const auto& p : problems) {
            const std::size_t ident = lines.size() - std::size_t(p.toLine - 1);
            (p.afterRest || shortened.count(ident) ? afterRest : legato).push_back(p);
        }
        const auto later = [](const Problem& a, const Problem& b) { return a.toLine > b.toLine; };
        if (!legato.empty()) {
            // Each pause adds time before its own gap only, so all of them go in at once.
            std::sort(legato.begin(), legato.end(), later);
            for (const auto& p : legato) {
                const int dashes = std::max(1, int(std::ceil(p.missing / style.pauseLength - 1e-9)));
                lines.insert(lines.begin() + (p.toLine - 1), std::string(std::size_t(dashes), '-'));
                ++out.pausesLengthened;
                out.secondsAdded += dashes * style.pauseLength;
            }
            continue;
        }

        // Phrases after a rest: every rest that can be sung through is shortened at once.
        std::sort(afterRest.begin(), afterRest.end(), later);
        bool changed = false;
        for (const auto& p : afterRest) {
            const std::size_t at = std::size_t(p.toLine - 1);
            const std::size_t ident = lines.size() - at;
            std::size_t before = at;
            while (before > 0 && LevelSO::CleanLine(lines[before - 1]).empty()) --before;
            if (!p.afterRest || p.fromLane < 0 || before == 0 || !IsPauseLine(lines[before - 1]) ||
                shortened.count(ident))
                continue;
            std::string& rest = lines[before - 1];
            rest.erase(rest.find('-'), 1);
            if (!IsPauseLine(rest)) lines.erase(lines.begin() + std::ptrdiff_t(before - 1));
            shortened.insert(ident);
            ++out.restsShortened;
            changed = true;
        }
        if (changed) continue;

        // Else a lead-in before the first of them: the lane nearest the phrase's first note from
        // which the fish reaches it, with a pause between them if that helps.
        const Problem p = afterRest.back();
        const std::size_t at = std::size_t(p.toLine - 1);
        shortened.erase(lines.size() - at);
        const int lanes = int(built.slots.size());
        std::vector<int> candidates;
        for (int i = 0; i < lanes; ++i) {
            if (i == p.toLane) continue;
            if (p.fromLane >= 0 && i != p.fromLane && (i - p.fromLane) * (i - p.toLane) > 0) continue;  // not between
            candidates.push_back(i);
        }
        std::stable_sort(candidates.begin(), candidates.end(),
                         [&](int a, int b) { return std::abs(a - p.toLane) < std::abs(b - p.toLane); });
        // Failing that, the nearest lead-in the fish reaches, and the rest of the way in a later
        // round (a leap across many lanes takes steps).
        bool placed = false;
        std::vector<Problem> after;
        std::optional<Built> step;
        for (int dashes = 0; dashes <= 2 && !placed; ++dashes) {
            for (int lane : candidates) {
                Built trial = built;
                auto where = trial.lines.begin() + std::ptrdiff_t(at);
                if (dashes > 0) where = trial.lines.insert(where, std::string(std::size_t(dashes), '-'));
                trial.lines.insert(where, MarkLine("", built.slots[std::size_t(lane)].note) + "    ; lead-in");
                const int leadLine = int(at) + 1, toLine = int(at) + 2 + dashes;
                if (!Broken(trial, style, g, difficulty, after)) continue;
                const auto hits = [&](int line) {
                    return std::any_of(after.begin(), after.end(), [&](const Problem& q) { return q.toLine == line; });
                };
                if (hits(leadLine)) continue;
                if (hits(toLine)) {
                    if (!step && dashes == 0) step = std::move(trial);
                    continue;
                }
                built = std::move(trial);
                out.pausesLengthened += dashes > 0;
                out.secondsAdded += dashes * style.pauseLength;
                placed = true;
                break;
            }
        }
        if (!placed && step) {
            built = std::move(*step);
            placed = true;
        }
        if (!placed) break;
        ++built.obstacles;
        ++out.leadIns;
    }
    error = std::string("the ") + style.name + " level could not be made singable (" + std::to_string(problems.size()) +
            " passages are still too quick); try another part with --track";
    return false;
}

}  // namespace puffkin::songimport
