/*
 * Sorts a pack's song indices for a player's language with two passes over the levels.
 */
#include "levels/PackSO.h"

#include <string>

namespace puffkin {

std::vector<std::size_t> PackSO::OrderFor(std::string_view language) const {
    const std::string code = LevelContainerSO::PrimaryLanguage(language);
    std::vector<std::size_t> order;
    order.reserve(_levels.size());
    // Null slots, and all slots when the code is empty, fall to the second pass.
    auto own = [&](std::size_t i) { return !code.empty() && _levels[i] && _levels[i]->_language == code; };
    for (std::size_t i = 0; i < _levels.size(); ++i)
        if (own(i)) order.push_back(i);
    for (std::size_t i = 0; i < _levels.size(); ++i)
        if (!own(i)) order.push_back(i);
    return order;
}

}  // namespace puffkin
