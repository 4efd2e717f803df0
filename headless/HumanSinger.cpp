/*
 * Turns a level's timeline into an imperfect sung performance and then into samples.
 * PlanHumanSinging draws the timing, pitch and loudness of each note from a seeded generator and
 * decides where the singer breathes. HumanVoice walks through those notes with a cursor that only
 * moves forward, shaping level and pitch before its tone generator makes the sound. A legato
 * change is marked by one note ending exactly where the next starts, and the voice relies on that
 * to tell a glide from a new onset.
 */
#include "headless/HumanSinger.h"

#include <algorithm>
#include <cmath>

namespace puffkin::sim {

namespace {
constexpr double kPi = 3.14159265358979323846;

// splitmix64: the same numbers with every compiler and standard library, unlike <random>'s
// distributions.
std::uint64_t Next(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
// Keeps the top 53 bits, as many as a double holds exactly, which gives a value from 0 up to but
// not including 1.
double Unit(std::uint64_t& state) { return double(Next(state) >> 11) * 0x1.0p-53; }
double In(std::uint64_t& state, double lo, double hi) { return lo + (hi - lo) * Unit(state); }

// Doubles the width around the same middle: 0.15 to 0.35 has middle 0.25 and becomes 0.05 to 0.45.
void Widen(double& lo, double& hi) {
    const double mid = (lo + hi) * 0.5, half = hi - lo;
    lo = mid - half;
    hi = mid + half;
}

// Tells a legato change from a rest; the planner copies the start of one note into the end of the
// note before.
bool Joined(const SungNote& a, const SungNote& b) { return std::abs(a.end - b.start) < 1e-9; }

constexpr double kShortestNote = 0.1;  // a change never comes sooner than this after the last one
// The fade after a note's end, during which the cursor stays on that note.
constexpr double kRelease = 0.1;
constexpr double kIntake = 0.35;  // a breath is heard this long before a phrase
}  // namespace

HumanStyle HumanStyle::Careless() {
    HumanStyle s;
    Widen(s.reactionMin, s.reactionMax);
    Widen(s.leadMin, s.leadMax);
    Widen(s.tailMin, s.tailMax);
    Widen(s.scoopMinCents, s.scoopMaxCents);
    Widen(s.attackMin, s.attackMax);
    // Widening 0.04 to 0.12 brings the minimum down to 0.
    s.attackMin = std::max(0.01, s.attackMin);  // an instant onset would click
    // These three are single bounds and not pairs, so doubling the bound is enough.
    s.detuneCents *= 2;
    s.vibratoHzSpread *= 2;
    s.loudnessDb *= 2;
    return s;
}

std::vector<HumanNote> PlanHumanSinging(const LevelSO& level, const std::vector<TimelineItem>& timeline,
                                        int transposition, const HumanStyle& style, std::uint32_t seed) {
    std::uint64_t rng = 0x5EED000000000000ull ^ seed;
    const auto& lanes = level.levels();
    std::vector<HumanNote> out;
    if (lanes.empty()) return out;
    int prev = -1;
    double prevTail = 0, phraseGain = 0;
    for (std::size_t i = 0; i < timeline.size(); ++i) {
        const TimelineItem& it = timeline[i];
        // Entries without an item or with a lane outside the level are skipped before any draw, so
        // they do not shift the random numbers of later items.
        if (!it.item() || it.lane < 0 || it.lane >= int(lanes.size())) continue;
        // Every item draws the same numbers in the same order, whatever it turns out to need.
        const double reaction = In(rng, style.reactionMin, style.reactionMax);
        const double lead = In(rng, style.leadMin, style.leadMax);
        const double tail = In(rng, style.tailMin, style.tailMax);
        HumanNote n;
        n.item = int(i);
        n.note.midi = int(lanes[std::size_t(it.lane)].note) + transposition;
        n.note.cents = In(rng, -style.detuneCents, style.detuneCents);
        n.scoopCents = In(rng, style.scoopMinCents, style.scoopMaxCents);
        n.attack = In(rng, style.attackMin, style.attackMax);
        n.vibratoHz = In(rng, style.vibratoHz - style.vibratoHzSpread, style.vibratoHz + style.vibratoHzSpread);
        const double newPhraseGain = In(rng, -style.loudnessDb, 0.0);
        const double noteGain = In(rng, -style.loudnessDb * 0.25, style.loudnessDb * 0.25);

        const double phraseStart = std::max(0.0, it.arrive - lead);
        bool legato = false;
        // The silence left if the singer stopped and breathed. With the last gap left at 10.0, a
        // tail of 0.3, the next arrival at 12.0 and a lead of 1.2, it is 10.8 - 10.3 = 0.5 s,
        // under 0.6, so the notes are joined. A negative silence joins them too.
        if (prev >= 0) legato = phraseStart - (timeline[std::size_t(prev)].leave + prevTail) < style.breathMin;
        if (legato) {
            // Seen the fish out of the last gap, then moved on.
            SungNote& last = out.back().note;
            n.after = prev;
            // With a reaction of 0.25 the change in that example comes at 10.25. The second bound
            // keeps the last note from shrinking below the shortest length.
            n.note.start = std::max(timeline[std::size_t(prev)].leave + reaction, last.start + kShortestNote);
            last.end = n.note.start;
        } else {
            if (prev >= 0) out.back().note.end = timeline[std::size_t(prev)].leave + prevTail;
            n.note.start = phraseStart;
            // Kept for the following legato notes, whose own phrase draw goes unused.
            phraseGain = newPhraseGain;
        }
        n.gainDb = std::min(0.0, phraseGain + noteGain);
        // Provisional: a legato successor moves this end to its own start.
        n.note.end = it.leave + tail;
        out.push_back(n);
        prev = int(i);
        prevTail = tail;
    }
    // Shifted after planning, start and end alike, so the known error changes neither the breaths
    // nor the joins.
    for (HumanNote& n : out) {
        n.note.start += style.late;
        n.note.end += style.late;
        n.note.cents += style.offsetCents;
    }
    return out;
}

std::vector<SungNote> SungNotes(const std::vector<HumanNote>& notes) {
    std::vector<SungNote> out;
    out.reserve(notes.size());
    for (const HumanNote& n : notes) out.push_back(n.note);
    return out;
}

void Offset(std::vector<SungNote>& notes, double late, double cents) {
    for (SungNote& n : notes) {
        n.start += late;
        n.end += late;
        n.cents += cents;
    }
}

// ---- The voice ----

HumanVoice::HumanVoice(std::vector<HumanNote> notes, const HumanStyle& style, int sampleRate, std::uint32_t seed)
    : _notes(std::move(notes)), _style(style), _rate(sampleRate), _state(0xB0CA1000000000ull ^ seed),
      _tone(sampleRate) {}

double HumanVoice::Uniform() { return Unit(_state); }

// Box-Muller: two uniform draws make one normal value. The lower bound keeps the logarithm finite
// when the first draw is 0.
double HumanVoice::Gauss() {
    const double u = std::max(1e-300, Uniform());
    return std::sqrt(-2.0 * std::log(u)) * std::cos(2 * kPi * Uniform());
}

float HumanVoice::Sample(double t) {
    constexpr double kRoom = 1e-4;
    auto joinedAfter = [&](std::size_t c) {
        return c + 1 < _notes.size() && Joined(_notes[c].note, _notes[c + 1].note);
    };
    // A joined note gives way at its end; one before a rest stays current until its release has
    // faded.
    while (_cursor < _notes.size() && t >= _notes[_cursor].note.end + (joinedAfter(_cursor) ? 0.0 : kRelease))
        ++_cursor;
    // Breath: aspiration while singing and an intake before each phrase, high-passed white noise.
    const double white = Gauss();
    // Runs before the early returns, so the filter carries on through rests.
    _breathLow += 0.3 * (white - _breathLow);
    const double breath = (white - _breathLow) * 0.12;
    double out = kRoom * Gauss();
    if (_cursor >= _notes.size()) return float(out);
    const HumanNote& hn = _notes[_cursor];
    const SungNote& note = hn.note;
    const bool joinedBefore = _cursor > 0 && Joined(_notes[_cursor - 1].note, note);
    if (t < note.start) {
        const double before = note.start - t;
        // A half sine that is silent at both ends and loudest 0.175 s before the note.
        if (!joinedBefore && before < kIntake) out += 0.025 * std::sin(kPi * before / kIntake) * breath;
        return float(out);
    }
    const double since = t - note.start;

    double amp = std::pow(10.0, hn.gainDb / 20.0);
    // A raised cosine from 0 to 1, at one half midway through the attack.
    if (!joinedBefore && since < hn.attack) amp *= 0.5 - 0.5 * std::cos(kPi * since / hn.attack);
    // A joined note of the same pitch would be heard as one long note, so the level dips to 0.55
    // at 0.06 s and recovers by 0.12 s.
    if (joinedBefore && _notes[_cursor - 1].note.midi == note.midi && since < 0.12)
        amp *= 1.0 - 0.45 * std::sin(kPi * since / 0.12);  // a repeated note is sung anew
    if (!joinedAfter(_cursor) && t > note.end)
        amp *= 0.5 + 0.5 * std::cos(kPi * std::min(1.0, (t - note.end) / kRelease));
    // The level breathes slowly with the phrase.
    amp *= std::pow(10.0, _style.loudnessDb * 0.25 * std::sin(2 * kPi * 0.3 * t + note.midi) / 20.0);

    // Pitch: glide from the last note (or start on it after a rest), scoop up from below, vibrato
    // that grows in, and a slow wander.
    const double target = note.pitch();
    const double from = joinedBefore ? _notes[_cursor - 1].note.pitch() : target;
    const double settle = std::exp(-since / _style.scoopSeconds);
    // In semitones. From 60 to 62 with a 50 cent scoop the pitch starts at 59.5 and after one time
    // constant of 0.05 s is about 61.08.
    double pitch = target + (from - target) * settle - hn.scoopCents / 100.0 * settle;
    // No vibrato for the first 0.2 s of a note, full depth from 0.5 s.
    const double depth = _style.vibratoCents / 100.0 * std::clamp((since - 0.2) / 0.3, 0.0, 1.0);
    // Summed per sample, so a new note's rate does not make the wave jump; this needs one call per
    // sample at the given rate.
    _vibratoPhase += 2 * kPi * hn.vibratoHz / _rate;
    if (_vibratoPhase > 2 * kPi) _vibratoPhase -= 2 * kPi;
    // A random walk that leaks back towards 0, so the drift stays bounded in practice.
    _wander = 0.999 * _wander + 0.02 * Gauss();
    pitch += depth * std::sin(_vibratoPhase) + 0.1 * _wander;
    out += amp * (_tone.Next(pitch) + _style.breathNoise * breath);
    return float(out);
}

}  // namespace puffkin::sim
