// The catalogue reader, the choice of language from the system and the texts drawn from it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/HeadlessBackend.h"
#include "platform/engine/Renderer.h"
#include "platform/system/Log.h"
#include "platform/system/Translation.h"

namespace puffkin {
namespace {

// Every test leaves English in use, as the game starts.
struct English : ::testing::Test {
    // Translation holds its language for the whole process, so a test that switched to German
    // would leak into the next one. Passing an empty catalogue resets it without reading a file,
    // since every text then falls back to its English key.
    void TearDown() override { Translation::Use("en", MessageCatalogue{}); }
};

// Returns the catalogue by value, so a parse failure can only be reported with EXPECT; the caller
// then carries on with whatever FromPo left in c.
MessageCatalogue Read(const std::string& po) {
    MessageCatalogue c;
    std::string error;
    EXPECT_TRUE(MessageCatalogue::FromPo(po, c, error)) << error;
    return c;
}

TEST(MessageCatalogue, ReadsEntriesAsGettextDoes) {
    // A raw string, so each backslash reaches the parser as typed and it is the reader, not the
    // C++ compiler, that resolves the escapes.
    const MessageCatalogue c = Read(R"(# a comment
msgid ""
msgstr ""
"Language: de\n"

#. for the translator
msgid "Well done!"
msgstr "Super gemacht!"

msgid "Two "
"lines"
msgstr "Zwei\n"
"Zeilen \"so\" \\ "

#, fuzzy
msgid "Unsure"
msgstr "Unsicher"

msgid "Untranslated"
msgstr ""

msgctxt "song"
msgid "Frère Jacques"
msgstr "Bruder Jakob"

msgid "One file"
msgid_plural "{0} files"
msgstr[0] "Eine Datei"
msgstr[1] "{0} Dateien"

msgid "After the plural"
msgstr "Danach"

msgid "\atimed out\n"
msgstr "\aZeit \x41\101\'\?\n"
)");
    ASSERT_NE(c.Find("Well done!"), nullptr);
    EXPECT_EQ(*c.Find("Well done!"), "Super gemacht!");
    ASSERT_NE(c.Find("Two lines"), nullptr);
    // Pieces on consecutive lines are joined with nothing between them: the line break here comes
    // from the \n inside the first piece, not from the break in the file.
    EXPECT_EQ(*c.Find("Two lines"), "Zwei\nZeilen \"so\" \\ ");
    // Left out: the header, a fuzzy entry, an empty translation, plurals; a context keeps its own.
    EXPECT_EQ(c.Find(""), nullptr);
    EXPECT_EQ(c.Find("Unsure"), nullptr);
    EXPECT_EQ(c.Find("Untranslated"), nullptr);
    EXPECT_EQ(c.Find("One file"), nullptr);
    EXPECT_EQ(c.Find("Frère Jacques"), nullptr);
    // The key of an entry with a context is the context, the byte 4 and the msgid. The literal is
    // split because a hex escape takes every hex digit that follows, and the F of Frère would
    // otherwise be read as part of it.
    ASSERT_NE(c.Find("song\x04"
                     "Frère Jacques"),
              nullptr);
    ASSERT_NE(c.Find("After the plural"), nullptr);
    // The escapes of C, as in a shell's catalogue.
    ASSERT_NE(c.Find("\atimed out\n"), nullptr);
    // \x41 is 65 in hex and \101 is 65 in octal, so both give the letter A.
    EXPECT_EQ(*c.Find("\atimed out\n"), "\aZeit AA'?\n");
    // The five are "Well done!", "Two lines", the song with its context, "After the plural" and
    // the one with escapes.
    EXPECT_EQ(c.size(), 5u);
}

TEST(MessageCatalogue, RefusesAFileItCannotReadNamingTheLine) {
    struct Case {
        const char* po;
        const char* error;
    };
    // Each error is matched as a part of the message, so text around it may change, but the line
    // number and the reason may not.
    const Case cases[] = {
        {"msgid \"a\"\nmsgstr \"b\n", "line 2: a text must be in double quotes"},
        {"msgid \"a\"\nmsgid \"b\"\nmsgstr \"c\"\n", "line 2: msgid without msgstr"},
        {"msgstr \"b\"\n", "line 1: msgstr without msgid"},
        {"\"loose\"\n", "line 1: a text outside an entry"},
        {"msgid \"a\"\nmsgstr \"\\q\"\n", "line 2: a text must be in double quotes"},
        {"msgid \"a\"\nmsgstr \"\\x\"\n", "line 2: a text must be in double quotes"},
        {"msgid \"a\"\nmsgstr \"b\" extra\n", "line 2: more after the closing quote"},
        {"msgid \"a\"\nmsgstr \"b\"\nwhat is this\n", "line 3: not a .po line"},
        {"msgid \"a\"\n", "the last entry has no msgstr"},
        {"msgid \"a\"\nmsgstr[0] \"b\"\n", "line 2: msgstr[N] without msgid_plural"},
    };
    for (const Case& k : cases) {
        MessageCatalogue c;
        std::string error;
        EXPECT_FALSE(MessageCatalogue::FromPo(k.po, c, error)) << k.po;
        EXPECT_NE(error.find(k.error), std::string::npos) << k.po << " gave: " << error;
        // A refused file leaves nothing behind, even where complete entries came before the fault:
        // in the "what is this" case the pair a/b was already read, yet the size is 0.
        EXPECT_EQ(c.size(), 0u);
    }
    MessageCatalogue c;
    std::string error;
    // One long comment line, harmless in itself, so only its size, one byte over the limit, can be
    // the reason for the refusal.
    EXPECT_FALSE(MessageCatalogue::FromPo(std::string(MessageCatalogue::kMaxBytes + 1, '#'), c, error));
    EXPECT_NE(error.find("larger than"), std::string::npos) << error;
}

TEST(Languages, TheSystemsLanguageInGettextsOrder) {
    struct Case {
        std::map<std::string, std::string> env;
        const char* language;
    };
    const Case cases[] = {
        {{{"LANG", "de_DE.UTF-8"}}, "de"},
        {{{"LANG", "pt_BR.UTF-8"}}, "pt"},
        {{{"LANG", "fr_CA"}}, "fr"},
        {{{"LANG", "es_ES@euro"}}, "es"},
        {{{"LANG", "C.UTF-8"}}, ""},
        {{{"LANG", "ja_JP.UTF-8"}}, ""},
        {{}, ""},
        // LC_ALL before LC_MESSAGES before LANG.
        {{{"LC_ALL", "it_IT.UTF-8"}, {"LC_MESSAGES", "fr_FR"}, {"LANG", "de_DE"}}, "it"},
        {{{"LC_MESSAGES", "fr_FR"}, {"LANG", "de_DE"}}, "fr"},
        // LANGUAGE first, its first language the game speaks; ignored under the C locale.
        {{{"LANGUAGE", "ja:es:de"}, {"LANG", "de_DE.UTF-8"}}, "es"},
        {{{"LANGUAGE", "ja"}, {"LANG", "de_DE.UTF-8"}}, "de"},
        {{{"LANGUAGE", "fr"}, {"LANG", "C"}}, ""},
    };
    for (const Case& c : cases) {
        // Stands in for the C getenv, with nullptr for an unset variable, so the cases don't
        // depend on the machine's own environment. The pointers it returns stay valid because
        // c.env outlives the call.
        auto getenv = [&](const char* name) -> const char* {
            auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        };
        EXPECT_EQ(LanguageFromEnvironment(getenv), c.language) << (c.env.empty() ? "" : c.env.begin()->second);
    }
    EXPECT_EQ(MatchLanguage({"en-GB", "de"}), "en");
    // nl is passed over because the game lacks it, and PT-br matches pt, so case and region don't
    // count.
    EXPECT_EQ(MatchLanguage({"nl-NL", "PT-br"}), "pt");
    EXPECT_EQ(MatchLanguage({}), "");
    // The language goes in before the .html ending. English pages keep their plain name, and an
    // address without that ending comes back unchanged.
    EXPECT_EQ(LocalizedPageUrl("https://example.org/game/privacy.html", "de"),
              "https://example.org/game/privacy.de.html");
    EXPECT_EQ(LocalizedPageUrl("file:///opt/puffkin/content/privacy.html", "en"),
              "file:///opt/puffkin/content/privacy.html");
    EXPECT_EQ(LocalizedPageUrl("https://example.org/privacy", "fr"), "https://example.org/privacy");
    // The languages form a ring: the one after pt is en again, and an unknown code also leads to
    // en.
    EXPECT_EQ(NextLanguage("pt"), "en");
    EXPECT_EQ(NextLanguage("en"), "de");
    EXPECT_EQ(NextLanguage("xx"), "en");
}

TEST_F(English, TextsFallBackToEnglishAndFillTheirPlaces) {
    MessageCatalogue c = Read(
        "msgid \"Cannot import {0}\"\nmsgstr \"{0} lässt sich nicht laden\"\n"
        "msgid \"Yes\"\nmsgstr \"Ja\"\n");
    Translation::Use("de", std::move(c));
    EXPECT_EQ(Translation::Current(), "de");
    EXPECT_EQ(Tr("Yes"), "Ja");
    EXPECT_EQ(Tr("Menu"), "Menu");  // no translation: the English text
    EXPECT_EQ(TrFill("Cannot import {0}", {"song.mid"}), "song.mid lässt sich nicht laden");
    // What fills a place is not read again for places.
    EXPECT_EQ(TrFill("Cannot import {0}", {"{0}{1}.mid"}), "{0}{1}.mid lässt sich nicht laden");
    // A place with no value to fill it stays visible as written.
    EXPECT_EQ(TrFill("Imported {0} and {1}", {"a"}), "Imported a and {1}");
}

TEST_F(English, AMissingCatalogueLeavesEnglishWithAWarning) {
    EXPECT_TRUE(Translation::Use("de"));  // the shipped one
    EXPECT_EQ(Translation::Current(), "de");
    EXPECT_EQ(Tr("Yes"), "Ja");
    EXPECT_FALSE(Translation::Use("xx"));  // not a language of the game
    // A failed change doesn't keep the previous language: German was in use, and English is now.
    EXPECT_EQ(Translation::Current(), "en");

    // A content folder without the catalogue: one warning naming the file, and English.
    ::setenv("PUFFKIN_CONTENT_DIR", PUFFKIN_TEST_TMP "/no-such-content", 1);
    Debug::StartCapture();
    // English is already in use here and still is after the failed call, so only the generation
    // shows that Use did something; code that compares generations will refresh even then.
    const std::uint32_t before = Translation::Generation();
    EXPECT_FALSE(Translation::Use("fr"));
    const std::string log = Debug::TakeCaptured();
    Debug::SetSilent(false);
    ::unsetenv("PUFFKIN_CONTENT_DIR");
    EXPECT_NE(log.find("no-such-content/locale/fr.po cannot be opened"), std::string::npos) << log;
    EXPECT_EQ(Translation::Current(), "en");
    EXPECT_EQ(Tr("Yes"), "Yes");
    EXPECT_NE(Translation::Generation(), before);
}

TEST_F(English, LabelsFollowAChangeOfLanguage) {
    HeadlessBackend backend(640, 360);
    Engine engine(backend);
    GameObject& o = engine.CreateObject("Label");
    TextLabel& label = o.AddComponent<TextLabel>();
    label.fontSize = 0.5f;
    label.SetCatalogueText("Yes");
    GameObject& inactive = engine.CreateObject("Hidden");
    TextLabel& hidden = inactive.AddComponent<TextLabel>();
    // The wrap width is kept with the key, as the line break expected in the German text below
    // depends on it.
    hidden.SetCatalogueText("No", /*wrapWidth=*/0.5f);
    // RetranslateTexts must reach inactive objects too, or this label would show the old language
    // once activated.
    inactive.SetActive(false);
    GameObject& own = engine.CreateObject("Own");
    TextLabel& name = own.AddComponent<TextLabel>();
    name.SetCatalogueText("Yes");
    // SetText cuts the tie to the catalogue. Were the key kept, this label would turn into "Ja"
    // below.
    name.SetText("Yes");  // its own text from now on: a name that happens to read like a key

    Translation::Use("de", Read("msgid \"Yes\"\nmsgstr \"Ja\"\nmsgid \"No\"\nmsgstr \"Nein danke\"\n"));
    // Runs after Use, because it draws the new words from the catalogue then in use.
    RetranslateTexts(engine);
    EXPECT_EQ(label.text, "Ja");
    EXPECT_EQ(hidden.text, "Nein\ndanke");  // wrapped again in the new words
    EXPECT_EQ(name.text, "Yes");

    // A caption with room for so much shrinks, but not below its smallest size.
    label.fitWidth = 0.3f;
    EXPECT_LT(label.shownFontSize(), 0.5f);
    EXPECT_GE(label.shownFontSize(), 0.5f * TextLabel::kSmallestFit);
    // The small allowance is for float rounding in the measured width.
    EXPECT_LE(label.bounds().width(), 0.3f + 1e-4f);
    // Far too narrow for the text even at the smallest size, so the lower limit wins over the fit
    // and the size is exactly that limit.
    label.fitWidth = 0.01f;
    EXPECT_FLOAT_EQ(label.shownFontSize(), 0.5f * TextLabel::kSmallestFit);
}

}  // namespace
}  // namespace puffkin
