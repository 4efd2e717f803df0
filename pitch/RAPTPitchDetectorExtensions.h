#pragma once
// Array routines the tracker is built from, and the Hz / MIDI / note-name conversions.
#include <deque>
#include <string>
#include <vector>

#include "pitch/RAPTPitchDetector.h"

namespace puffkin {

class RAPTPitchDetectorExtensions {
public:
    using PeakData = RAPTPitchDetector::PeakData;

    static float SumOfSquared(const std::vector<float>& data, int length, int offset);
    static float Mean(const std::vector<float>& data, int length, int offset);
    static int MinIndex(const std::vector<float>& data, int length);
    static void MinAndIndex(const std::vector<float>& data, int& idx, float& minVal, int length);
    static bool AllSame(const std::vector<int>& data, int length);
    static bool AllSame(const std::vector<float>& data, int length);
    static void PartialReverse(std::vector<float>& data, int start, int length);
    static void SortByVal(PeakData* peaks, int count);
    static void SortBoth(float* peaks, int* locations, int count);
    static bool IsPeak(const std::vector<float>& data, int idx, float threshold);
    static std::string PrintArray(const std::vector<float>& data);

    static constexpr int UndefinedMidi = -2147483647 - 1;
    static const char* const notes[12];

    static int HerzToMidi(float hz);
    static std::vector<int> HerzToMidi(const std::vector<float>& hzList);
    static float HerzToFloatMidi(float hz);
    static float MidiToHerz(int midi);
    static std::string MidiToNote(int midi);
    static std::string NoteString(const std::vector<int>& data);

    static std::vector<int> GetDominantValues(const std::vector<int>& data, int count);
    static void RemoveGlitches(std::vector<int>& data, int threshold, int glitchWidth);
    static std::vector<int> GetAverageBuckets(const std::vector<int>& data, int numBuckets);
    static float GetAverageDelta(const std::vector<int>& data);

    static int CombinedSize(const std::deque<std::vector<float>>& arrayList);
    // With exactly one array that array's contents, otherwise all arrays one after another.
    static std::vector<float> CombinedArray(const std::deque<std::vector<float>>& arrayList);

    // Default float formatting: the shortest text that reads back as the same float.
    static std::string FormatFloat(float v);
};

}  // namespace puffkin
