#pragma once
// Reading a MIDI file's parts for the importer: each channel of each track as one line of notes
// in seconds (a polyphonic part gives its top voice), with the figures the melody choice reads.
#include <string>
#include <vector>

#include "levels/MidiFile.h"

namespace puffkin {

// One voice of the file: the notes of one channel in one track.
struct MidiPart {
    int number = 0;                 // 1-based, what --track takes
    int track = 0;                  // 1-based track of the file
    int channel = 0;                // 1-based MIDI channel (10 is the drums)
    std::string name;               // the track's name
    int notes = 0;                  // every note of the part
    int melodyNotes = 0;            // notes left after chords are reduced to their top note
    int chordOnsets = 0;            // onsets at which more than one note sounds together
    int fastOnsets = 0;             // onsets of notes quicker than anyone sings, read as one note
    int program = -1;               // General MIDI program (0-127) of the channel; -1 none given
    int lowest = 127, highest = 0;  // of the melody notes
    int singableNotes = 0;          // melody notes inside the best two-octave window
    bool drums = false;

    bool chordsOnly() const { return melodyNotes > 0 && chordOnsets * 5 >= melodyNotes * 4; }
    bool tooFast() const { return melodyNotes > 0 && fastOnsets * 5 >= melodyNotes * 4; }
};

std::vector<MidiPart> ListParts(const MidiFile& file);

namespace songimport {

struct Note {
    double start = 0, end = 0;  // seconds
    int pitch = 0;
};
using Phrase = std::vector<Note>;

// Notes that start this close together are one chord.
inline constexpr double kChordWindow = 0.03;
// A chord played by hand starts at up to this many separate moments (rolled); more is a run.
inline constexpr int kMostRolledOnsets = 4;
// A lower note starting while a higher one sounds on this long is under the line, not in it.
inline constexpr double kUnderHeld = 0.1;
// The widest span a voice sings comfortably.
inline constexpr int kSingableSpan = 24;

// The part's top voice: chords reduced to their highest note, each note ending where the next
// begins. `chordOnsets` counts the onsets where notes sound together, `fastOnsets` those where
// notes follow each other too quickly to be told apart.
std::vector<Note> TopLine(const MidiFile& file, int track, int channel, int* chordOnsets, int* fastOnsets = nullptr);

// The lowest pitch of the two-octave window holding the most notes; `inside` counts them.
int BestWindow(const std::vector<Note>& notes, int* inside);

}  // namespace songimport
}  // namespace puffkin
