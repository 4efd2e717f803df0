#include "levels/ImportExcerpt.h"

#include <algorithm>

namespace puffkin::songimport {

std::vector<Phrase> SplitPhrases(const std::vector<Note>& notes) {
    std::vector<double> lengths;
    for (std::size_t i = 0; i + 1 < notes.size(); ++i) lengths.push_back(notes[i + 1].start - notes[i].start);
    double usual = 0;
    if (!lengths.empty()) {
        std::nth_element(lengths.begin(), lengths.begin() + std::ptrdiff_t(lengths.size() / 2), lengths.end());
        usual = lengths[lengths.size() / 2];
    }
    std::vector<Phrase> phrases;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const bool rest = i > 0 && notes[i].start - notes[i - 1].end >= kPhraseRest;
        const double gap = i > 0 ? notes[i].start - notes[i - 1].start : 0;
        const std::size_t size = i > 0 ? phrases.back().size() : 0;
        const bool held = i > 0 && size >= 4 && usual > 0 && gap >= 2 * usual;
        // No one sings a long line in one breath: a long phrase ends at a longer note, or at last
        // after kLongestPhrase notes.
        const bool breath = size >= kLongestPhrase / 2 && usual > 0 && gap >= 1.5 * usual;
        const bool longest = size >= kLongestPhrase;
        if (i == 0 || rest || held || breath || longest) phrases.emplace_back();
        phrases.back().push_back(notes[i]);
    }
    return phrases;
}

bool ChooseExcerpt(const std::vector<Phrase>& phrases, double fromSeconds, double lengthSeconds,
                   const std::function<double(const std::vector<Phrase>&)>& levelSeconds, PhraseSpan& out,
                   std::string& error) {
    std::size_t first = 0;
    while (first < phrases.size() && phrases[first].front().start < fromSeconds - 1e-6) ++first;
    if (first == phrases.size()) {
        error = "the melody has no phrase from there on";
        return false;
    }
    // A level plays at least as long as its music: phrases beyond that length are never needed.
    std::size_t last = first + 1;
    while (last < phrases.size() && phrases[last].front().start - phrases[first].front().start < lengthSeconds) ++last;
    const auto seconds = [&](std::size_t count) {
        return levelSeconds(std::vector<Phrase>(phrases.begin() + std::ptrdiff_t(first),
                                                phrases.begin() + std::ptrdiff_t(first + count)));
    };
    // The most phrases that fit; the time grows with them, so a binary search finds it.
    std::size_t lo = 1, hi = last - first;
    while (lo < hi) {
        const std::size_t mid = (lo + hi + 1) / 2;
        if (seconds(mid) <= lengthSeconds) lo = mid;
        else hi = mid - 1;
    }
    out.first = first;
    out.count = lo;
    return true;
}

}  // namespace puffkin::songimport
