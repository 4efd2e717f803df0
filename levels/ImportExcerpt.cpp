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
        const bool held =
            i > 0 && phrases.back().size() >= 4 && usual > 0 && notes[i].start - notes[i - 1].start >= 2 * usual;
        if (i == 0 || rest || held) phrases.emplace_back();
        phrases.back().push_back(notes[i]);
    }
    return phrases;
}

}  // namespace puffkin::songimport
