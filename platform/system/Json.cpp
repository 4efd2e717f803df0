/*
 * Rounds figures and turns JSON into text; neither function keeps state, and infinite or NaN
 * values pass the rounding unchanged.
 */
#include "platform/system/Json.h"

#include <cmath>

namespace puffkin {

double JsonRounded(double v, int decimals) {
    if (!std::isfinite(v)) return v;
    const double scale = std::pow(10.0, decimals);
    return std::round(v * scale) / scale;
}

std::string JsonText(const Json& j, int indent) { return j.dump(indent, ' ', false, Json::error_handler_t::replace); }

}  // namespace puffkin
