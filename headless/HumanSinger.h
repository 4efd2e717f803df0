#pragma once
// A singer who plays as a person does: it reacts to what it sees (moves on a moment after the fish
// has left a gap, starts a phrase a second or so before its first gap arrives) and its voice is
// imperfect (each note a little off, a scoop into it, vibrato, breath, a level that comes and goes).
// Seeded: the same seed gives the same performance, sample for sample.
#include <cstdint>
#include <vector>

#include "headless/SimCore.h"
#include "headless/VoiceTone.h"

namespace puffkin::sim {

// How a singer sings: every random draw lies inside [min, max] of its spread.
struct HumanStyle {
    double reactionMin = 0.15, reactionMax = 0.35;  // after the fish has left a gap, s
    double leadMin = 1.0, leadMax = 1.5;            // a phrase starts this long before its first item arrives, s
    double tailMin = 0.2, tailMax = 0.5;            // the last note of a phrase is held this long after its gap, s
    double breathMin = 0.6;                         // a shorter silence between two notes is sung through
    double detuneCents = 30;                        // each note lies within +-this of its pitch
    double scoopMinCents = 30, scoopMaxCents = 90;  // each note starts this far below its pitch
    double scoopSeconds = 0.05;                     // time constant of the scoop and of a legato glide
    double attackMin = 0.04, attackMax = 0.12;      // onset after a rest, s
    double vibratoHz = 5.5, vibratoHzSpread = 0.4;  // rate, drawn per note in rate +- spread
    double vibratoCents = 25;                       // depth once it has grown in
    double loudnessDb = 6;                          // each phrase within 0..-this of full voice, notes +-1/4 of it
    double breathNoise = 0.08;                      // aspiration mixed into the voice, relative to it
    // Known offsets on top of the drawn ones (tests of the game's feedback): every note starts and
    // ends `late` seconds later and is sung `offsetCents` sharp (negative: flat).
    double late = 0;
    double offsetCents = 0;

    static HumanStyle Careful() { return {}; }
    // Twice every spread of the careful singer, about the same middle.
    static HumanStyle Careless();
};

// One note of the performance and what it answers.
struct HumanNote {
    SungNote note;
    int item = -1;   // timeline index of the item this note is sung for
    int after = -1;  // timeline index of the item whose leaving the change reacted to; -1 after a rest
    double scoopCents = 0;
    double attack = 0;  // onset length after a rest
    double gainDb = 0;  // level of the note against full voice
    double vibratoHz = 5.5;
};

// The performance of a level's timeline: notes in time order, never overlapping. Bonuses are sung
// on their lane's note like obstacles.
std::vector<HumanNote> PlanHumanSinging(const LevelSO& level, const std::vector<TimelineItem>& timeline,
                                        int transposition, const HumanStyle& style, std::uint32_t seed);

// The plain notes of a performance.
std::vector<SungNote> SungNotes(const std::vector<HumanNote>& notes);

// Every note later by `late` seconds and `cents` sharp: the bot sung with a known error.
void Offset(std::vector<SungNote>& notes, double late, double cents);

class HumanVoice {
public:
    HumanVoice(std::vector<HumanNote> notes, const HumanStyle& style, int sampleRate, std::uint32_t seed);
    // The next sample; t (seconds from PlayLevel) must not go backwards.
    float Sample(double t);

private:
    double Gauss();
    double Uniform();
    std::vector<HumanNote> _notes;
    HumanStyle _style;
    int _rate;
    std::size_t _cursor = 0;
    std::uint64_t _state;
    double _vibratoPhase = 0;
    double _wander = 0;
    double _breathLow = 0;  // low-passed noise, taken off to leave the breath's hiss
    VoiceTone _tone;
};

}  // namespace puffkin::sim
