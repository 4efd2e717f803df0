/*
 * Checks exact output text from SvgSizedTo: a table of SVG strings is resized to 30 by 20, and
 * input that cannot be sized must come back as an empty string.
 */
#include "platform/sdl/SvgSizing.h"

#include <gtest/gtest.h>

namespace puffkin {
namespace {

TEST(SvgSizedTo, ReplacesTheRootSizeAndStretchesTheViewBox) {
    struct Case {
        const char* name;
        const char* in;
        const char* out;  // empty: cannot be sized
    };
    // New attributes go straight after the root's "<svg"; the old ones leave together with the
    // whitespace before them, and the rest keep their order and quotes. With preserveAspectRatio
    // "none" the axes scale separately: viewBox 4 by 1 at 30 by 20 gives 7.5 across and 20 down.
    // Only the root's start tag must be complete, so input without a closing tag still succeeds.
    const Case cases[] = {
        {"plain", R"(<svg xmlns="x" width="800" height="200" viewBox="0 0 4 1"><rect/></svg>)",
         R"(<svg width="30" height="20" preserveAspectRatio="none" xmlns="x" viewBox="0 0 4 1"><rect/></svg>)"},
        {"own aspect rule replaced", R"(<svg viewBox='0 0 1 1' preserveAspectRatio='xMidYMid slice'/>)",
         R"(<svg width="30" height="20" preserveAspectRatio="none" viewBox='0 0 1 1'/>)"},
        {"declaration, comment and line breaks before the root",
         "<?xml version=\"1.0\"?>\n<!-- <svg width=\"1\"> -->\n<svg\n  viewBox=\"0 0 2 2\"\n  width=\"2\">",
         "<?xml version=\"1.0\"?>\n<!-- <svg width=\"1\"> -->\n<svg width=\"30\" height=\"20\" "
         "preserveAspectRatio=\"none\"\n  viewBox=\"0 0 2 2\">"},
        {"look-alike attribute names kept", R"(<svg stroke-width="3" data-height="1" viewBox="0 0 1 1">)",
         R"(<svg width="30" height="20" preserveAspectRatio="none" stroke-width="3" data-height="1" viewBox="0 0 1 1">)"},
        {"inner elements untouched", R"(<svg viewBox="0 0 1 1"><svg width="5" height="5"/></svg>)",
         R"(<svg width="30" height="20" preserveAspectRatio="none" viewBox="0 0 1 1"><svg width="5" height="5"/></svg>)"},
        {"no viewBox", R"(<svg width="10" height="10"><rect/></svg>)", ""},
        {"not an svg", R"(<html viewBox="0 0 1 1"></html>)", ""},
        {"cut off inside the root", R"(<svg viewBox="0 0 1 1)", ""},
        {"unquoted value", R"(<svg viewBox=0>)", ""},
        {"empty", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(SvgSizedTo(c.in, 30, 20), c.out) << c.name;
    // This root tag has a viewBox and is complete, so the zero width alone causes the empty
    // result.
    EXPECT_EQ(SvgSizedTo(R"(<svg viewBox="0 0 1 1">)", 0, 20), "");
}

}  // namespace
}  // namespace puffkin
