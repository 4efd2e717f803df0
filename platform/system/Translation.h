#pragma once
// The languages the game speaks and the catalogue a player's texts come from. The English texts
// are written in the code and are the catalogue's keys; each other language is a gettext .po file
// in content/locale/ read at start (docs/languages.md says why the .po itself, not glibc's gettext).
// A text with no translation is shown in English. Main thread only.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace puffkin {

struct Language {
    const char* code;  // ISO 639-1, as the .po file is named
    const char* name;  // in the language itself, as the menu's button shows it
};

// English first (the code's own texts), then the order the menu's button cycles through.
std::span<const Language> Languages();
bool IsLanguage(std::string_view code);
// The language after `code` in the menu's cycle (English after the last).
std::string NextLanguage(std::string_view code);
// The first tag of a preference list the game speaks ("de_DE.UTF-8", "pt-BR", "fr" name
// German, Portuguese, French); empty when none does.
std::string MatchLanguage(const std::vector<std::string>& tags);
// The system's language in gettext's order: LANGUAGE (a colon-separated list, unless the locale
// is C), then LC_ALL, LC_MESSAGES, LANG. Empty when it names none the game speaks.
std::string LanguageFromEnvironment(const std::function<const char*(const char*)>& getenv);

// The translations of one language: msgid -> msgstr.
class MessageCatalogue {
public:
    // Reads the text of a .po file. Entries marked fuzzy, untranslated ones and the header are
    // left out, as gettext does. A line it cannot read is an error naming its number; the file
    // is then not used at all. Larger than kMaxBytes is refused.
    static bool FromPo(std::string_view text, MessageCatalogue& out, std::string& error);
    static constexpr std::size_t kMaxBytes = 1 << 20;

    // The translation, or null.
    const std::string* Find(std::string_view msgid) const;
    std::size_t size() const { return _entries.size(); }

private:
    std::map<std::string, std::string, std::less<>> _entries;
};

namespace Translation {
// Reads content/locale/<code>.po and uses it; English uses none. A file that is missing or
// unreadable logs one warning and leaves English in use; false then.
bool Use(const std::string& code);
// Uses a catalogue already read (tests).
void Use(const std::string& code, MessageCatalogue catalogue);
// The language in use ("en" until Use).
const std::string& Current();
// Counts every change of language, so a widget can tell whether its text is still current.
std::uint32_t Generation();
}  // namespace Translation

// A page of the game's in a language: "privacy.html" is English, "privacy.de.html" German beside
// it (the last ".html" of the address gets the language's code before it).
std::string LocalizedPageUrl(const std::string& englishUrl, std::string_view code);

// The player's text for an English one: its translation in the language in use, or itself.
std::string Tr(std::string_view english);
// Tr of a text with numbered places: "{0}" and "{1}" in the translation take the arguments.
std::string TrFill(std::string_view english, std::initializer_list<std::string_view> args);

}  // namespace puffkin
