#pragma once
// What was sung when, against which gap: the record of one run of a level, and the three figures
// a player sees after it. The game, the simulator, the chart and the tools all read the figures
// from ComputeRunFigures, so there is one definition of each.
#include <cstdint>
#include <string>
#include <vector>

namespace puffkin {

struct RunRecord {
    struct Lane {
        std::int32_t note = 0, start = 0, end = 0;  // song numbers
    };
    // A gap the fish swam into: from the moment the obstacle's left edge reached the fish until
    // its right edge passed it (leave < 0 while the fish is still inside).
    struct Gap {
        double arrive = 0, leave = -1;
        std::int32_t lane = 0;
        bool movable = false;
    };
    // One settled frame of the tracker at the moment it was sung (seconds from the level's
    // start), in fractional voice MIDI numbers; 0 for an unvoiced or silent frame.
    struct Pitch {
        double t = 0;
        float midi = 0;
    };
    enum class MarkKind : std::uint8_t { Scrape, Crash };
    // lane: the fish's height as a lane coordinate (lane i spans [i, i + 1]).
    struct Mark {
        double t = 0;
        float lane = 0;
        MarkKind kind = MarkKind::Scrape;
    };

    std::string title;    // what the chart says it is (level name, file name)
    std::string levelId;  // song-and-difficulty id; empty for the tutorial or a recording
    std::vector<Lane> lanes;
    std::int32_t transposition = 0;
    double duration = 0;
    bool finished = false;  // the run ended in a win or a crash
    bool won = false;
    bool practice = false;  // started part-way through; earns nothing
    std::vector<Pitch> pitch;
    std::vector<Gap> gaps;
    std::vector<Mark> marks;

    void Clear();
    // The fractional lane coordinate of a song number: lane i's note at i + 0.5, straight between
    // neighbouring notes and one lane per lane spacing beyond the outer ones.
    float LaneCoordinate(float songMidi) const;
};

// A silence of the voice at least this long between two gaps is a rest: the note after it starts
// a new phrase and is no note change. Shorter ones are breaths; a pause in the level that the
// voice sings through is a note change like any other.
constexpr double kRestSeconds = 0.3;

struct RunFigures {
    // Of the time spent inside gaps, the share sung on the gap's own note (0..1).
    double onNoteShare = 0;
    bool hasOnNote = false;
    // Of the changes from one gap's note to the next one's that the voice sang through (however
    // long the pause between the gaps), the mean time from leaving the first gap until the voice
    // was on the new note (negative: early).
    double lateness = 0;
    int changes = 0;
    // Mean signed deviation in cents from the gap's note of the frames sung within a semitone of
    // it (positive: sharp).
    double deviationCents = 0;
    bool hasDeviation = false;
};

// The figures tallied while a run goes on: each gap, and each change out of it, is counted once
// the record holds its frames in full, so that the frames behind can be thinned for the chart
// (RunRecorder does, to keep a run of any length in bounded memory) without changing a figure.
class RunFiguresTally {
public:
    // Counts what the record holds in full: the gaps left before its newest frame, and the changes
    // into them. `whole`: the run has ended, count everything left.
    void Advance(const RunRecord& record, bool whole);
    // The frames from this time on are still to be counted (+infinity: none).
    double NeededFrom(const RunRecord& record) const;
    RunFigures Figures() const;

private:
    void CountChange(const RunRecord& r, std::size_t k);
    std::size_t _shareGap = 0;   // next gap to count for the share and the deviation
    std::size_t _changeGap = 0;  // next change to count: from this gap to the one after
    long _inside = 0, _onNote = 0, _near = 0;
    double _centsSum = 0, _lateSum = 0;
    int _changes = 0;
};

// The figures of a whole record: a tally of everything in it.
RunFigures ComputeRunFigures(const RunRecord& record);

// The three figures as the player reads them: "82%", "0.21 s late", "+12 cents"; "-" where
// there is nothing to show.
std::string FormatOnNote(const RunFigures& f);
std::string FormatLateness(const RunFigures& f);
std::string FormatDeviation(const RunFigures& f);

}  // namespace puffkin
