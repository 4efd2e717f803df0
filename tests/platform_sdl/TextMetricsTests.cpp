// The advance table that layout code measures text with, against the font the backends draw.
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/engine/TextMetrics.h"
#include "tests/platform_sdl/SdlOwned.h"

namespace puffkin {
namespace {

constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

sdltest::Font OpenFont(int points) {
    if (!TTF_WasInit() && TTF_Init() != 0) return nullptr;
    return sdltest::Font(TTF_OpenFont(kFont, points));
}

TEST(TextMetrics, WidthsMatchTheDrawnFontAtGameSizes) {
    // Texts of the screens and song names, mixed case, digits, punctuation and accents.
    const char* texts[] = {"Twinkle, Twinkle, Little Star",
                           "Frère Jacques",
                           "Oops! Try again?",
                           "MAESTRO",
                           "Privacy policy",
                           "Sing a low, comfortable note and hold it",
                           "1.",
                           "12.",
                           "C#4",
                           "All set! Your voice range is saved.",
                           "Microphone disconnected",
                           "Übung",
                           "¡Ahora elige una canción y canta!",
                           "Confidentialité",
                           "Não, Português, Ça"};
    for (int points : {11, 18, 40}) {
        const sdltest::Font font = OpenFont(points);
        ASSERT_NE(font, nullptr) << TTF_GetError();
        const float line = float(TTF_FontHeight(font.get()));
        for (const char* t : texts) {
            int w = 0, h = 0;
            ASSERT_EQ(TTF_SizeUTF8(font.get(), t, &w, &h), 0);
            // Hinting rounds each advance to a pixel at small sizes: a few percent and a pixel.
            EXPECT_NEAR(TextLineWidth(t, line), float(w), 0.04f * float(w) + 2.0f) << t << " at " << points;
        }
    }
}

TEST(TextMetrics, WrapsAtSpacesWithinTheWidthAndKeepsLineBreaks) {
    const std::string q = "You are about to play for the first time. I recommend that you calibrate your voice range.";
    for (float maxWidth : {4.0f, 7.0f, 12.0f}) {
        const std::string wrapped = WrapText(q, 0.4f, maxWidth);
        EXPECT_LE(TextExtent(wrapped, 0.4f).x, maxWidth) << wrapped;
        std::string joined = wrapped;
        for (char& c : joined)
            if (c == '\n') c = ' ';
        EXPECT_EQ(joined, q);  // only spaces became breaks
    }
    EXPECT_EQ(WrapText("a b\nc", 1.0f, 100.0f), "a b\nc");
    // A word wider than the room stands on its own line rather than being cut.
    EXPECT_EQ(WrapText("Supercalifragilistic is long", 1.0f, 2.0f), "Supercalifragilistic\nis\nlong");
    EXPECT_FLOAT_EQ(TextExtent("ab\nabcd", 2.0f).y, 4.0f);
    // Too long for its row: cut with an ellipsis inside the width; short enough: unchanged.
    const std::string cut = EllipsizeText("London Bridge Is Falling Down", 0.4f, 3.0f);
    EXPECT_LE(TextLineWidth(cut, 0.4f), 3.0f);
    EXPECT_EQ(cut.rfind("London Bridge", 0), 0u) << cut;
    EXPECT_NE(cut.find("\u2026"), std::string::npos);
    EXPECT_EQ(EllipsizeText("Frère Jacques", 0.4f, 30.0f), "Frère Jacques");
    EXPECT_FLOAT_EQ(TextExtent("ab\nabcd", 2.0f).x, TextLineWidth("abcd", 2.0f));
}

}  // namespace
}  // namespace puffkin
