/*
 * Loads translations from .po files and looks texts up in one shared state. The one-argument Use
 * reads a language's file, FromPo parses it, and the two-argument Use stores the result and raises
 * the generation, by which a caller can notice the change. Tr and TrFill search the current
 * catalogue with the English text as the key and fall back to that text. The state has no lock, so
 * a switch must not run alongside lookups on another thread. MatchLanguage and
 * LanguageFromEnvironment only name a language and do not switch to it.
 */
#include "platform/system/Translation.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/system/Log.h"
#include "platform/system/Paths.h"

namespace puffkin {

namespace {

// NextLanguage steps through this order, and its answer for an unknown code is the first entry.
constexpr std::array<Language, 6> kLanguages{{
    {"en", "English"},
    {"de", "Deutsch"},
    {"fr", "Fran\u00e7ais"},
    {"es", "Espa\u00f1ol"},
    {"it", "Italiano"},
    {"pt", "Portugu\u00eas"},
}};

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// "pt_BR.UTF-8@euro" and "pt-BR" -> "pt".
std::string Primary(std::string_view tag) {
    // Without a separator end is npos, and substr then takes the whole tag.
    const std::size_t end = tag.find_first_of("_-.@");
    return Lower(tag.substr(0, end));
}

std::vector<std::string> Split(std::string_view s, char sep) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= s.size()) {
        // min turns npos into the end of the text, so the last part needs no special case. Empty
        // parts are dropped: "de::fr" gives de and fr.
        const std::size_t end = std::min(s.find(sep, start), s.size());
        if (end > start) out.emplace_back(s.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

struct State {
    std::string language = "en";
    MessageCatalogue catalogue;
    std::uint32_t generation = 0;
};

State& Shared() {
    static State s;
    return s;
}

// One quoted .po string at s[i] ('"' ... '"'), appended to out; i ends after the closing quote.
bool ReadQuoted(std::string_view s, std::size_t& i, std::string& out) {
    if (i >= s.size() || s[i] != '"') return false;
    for (++i; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"') {
            ++i;
            return true;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i >= s.size()) return false;
        // The escapes of C, as gettext reads them: named ones, octal \NNN and hexadecimal \xHH.
        switch (const char e = s[i]) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'a': out += '\a'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'v': out += '\v'; break;
        case '"':
        case '\\':
        case '\'':
        case '?': out += e; break;
        case 'x': {
            // At most two digits are taken: \x41B gives the letter A and then a plain B.
            int value = 0, digits = 0;
            for (; digits < 2 && i + 1 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])); ++digits) {
                const char h = char(std::tolower(static_cast<unsigned char>(s[++i])));
                value = value * 16 + (h <= '9' ? h - '0' : h - 'a' + 10);
            }
            if (digits == 0) return false;
            out += char(value);
            break;
        }
        default: {
            if (e < '0' || e > '7') return false;
            int value = e - '0';
            // Up to three octal digits count: \101 is 65, the letter A. The mask below brings
            // \777, which is 511, down to 255.
            for (int digits = 1; digits < 3 && i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '7'; ++digits)
                value = value * 8 + (s[++i] - '0');
            out += char(value & 0xFF);
        }
        }
    }
    // The text ended without a closing quote; out may already hold part of it.
    return false;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

}  // namespace

std::span<const Language> Languages() { return kLanguages; }

bool IsLanguage(std::string_view code) {
    return std::any_of(kLanguages.begin(), kLanguages.end(), [&](const Language& l) { return code == l.code; });
}

std::string NextLanguage(std::string_view code) {
    for (std::size_t i = 0; i < kLanguages.size(); ++i)
        if (code == kLanguages[i].code) return kLanguages[(i + 1) % kLanguages.size()].code;
    return kLanguages[0].code;
}

std::string MatchLanguage(const std::vector<std::string>& tags) {
    // The tags come in order of preference: the first one with a known language wins, and an empty
    // result means that none matched.
    for (const std::string& tag : tags) {
        const std::string primary = Primary(tag);
        if (IsLanguage(primary)) return primary;
    }
    return {};
}

std::string LanguageFromEnvironment(const std::function<const char*(const char*)>& getenv) {
    auto value = [&](const char* name) -> std::string {
        const char* v = getenv(name);
        return v ? std::string(v) : std::string();
    };
    std::string locale;
    // The first variable that is not empty decides, even when its language turns out to be
    // unknown; the later ones are then not asked.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (locale = value(name); !locale.empty()) break;
    // gettext reads LANGUAGE only when a locale other than C is set.
    if (locale.empty() || locale == "C" || locale == "POSIX" || locale.rfind("C.", 0) == 0) return {};
    std::vector<std::string> tags = Split(value("LANGUAGE"), ':');
    // The locale is the last resort: LANGUAGE=nl:fr with LANG=de_DE gives fr, since nl is not in
    // the list.
    tags.push_back(locale);
    return MatchLanguage(tags);
}

// Goes through the text line by line; field tells which text the last keyword opened, so that
// quoted lines below it can be added to the same text. An entry is therefore stored only when the
// next one begins or the text ends. On failure error is set and out is left empty.
bool MessageCatalogue::FromPo(std::string_view text, MessageCatalogue& out, std::string& error) {
    out._entries.clear();
    if (text.size() > kMaxBytes) {
        error = "larger than " + std::to_string(kMaxBytes / 1024) + " KB";
        return false;
    }
    enum class Field { None, Context, Id, Plural, Str };
    Field field = Field::None;
    std::string context, id, str;
    bool fuzzy = false, hasId = false, plural = false;
    // A flag read after a msgstr belongs to the next entry, while the finished one is still
    // waiting to be stored. It is kept here until finish moves it into fuzzy.
    bool nextFuzzy = false;
    // Stores the entry read so far if it is usable, and clears the fields for the next. A context
    // is joined to its id with the byte 4, so the same English text can have one translation for
    // each context. A repeated key keeps the later translation.
    auto finish = [&] {
        // The header (empty msgid), fuzzy and untranslated entries and plurals are not used.
        if (hasId && !id.empty() && !str.empty() && !fuzzy && !plural)
            out._entries[context.empty() ? id : context + '\x04' + id] = str;
        context.clear();
        id.clear();
        str.clear();
        hasId = plural = false;
        fuzzy = nextFuzzy;
        nextFuzzy = false;
        field = Field::None;
    };
    int lineNumber = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = Trim(text.substr(start, end - start));
        start = end + 1;
        ++lineNumber;
        auto fail = [&](const char* what) {
            error = "line " + std::to_string(lineNumber) + ": " + what;
            out._entries.clear();
            return false;
        };
        if (line.empty()) continue;
        if (line[0] == '#') {
            if (line.rfind("#,", 0) == 0 && line.find("fuzzy") != std::string_view::npos) {
                // A flag line belongs to the entry that follows it.
                if (field == Field::Str) nextFuzzy = true;
                else fuzzy = true;
            }
            continue;
        }
        std::string* target = nullptr;
        std::size_t i = 0;
        // Compares only the start of the line, so the longer keywords must be tried first:
        // msgid_plural before msgid, and msgstr[ before msgstr. On a match i moves on to where the
        // opening quote should be.
        auto keyword = [&](std::string_view k) {
            if (line.rfind(k, 0) != 0) return false;
            i = k.size();
            while (i < line.size() && line[i] == ' ') ++i;
            return true;
        };
        if (line[0] == '"') {
            switch (field) {
            case Field::Context: target = &context; break;
            case Field::Id: target = &id; break;
            case Field::Str: target = &str; break;
            // target stays null, so the plural text is checked for its quotes and then thrown
            // away.
            case Field::Plural: break;
            case Field::None: return fail("a text outside an entry");
            }
        } else if (keyword("msgctxt")) {
            // A new context after a msgstr means that the previous entry is complete.
            if (field == Field::Str) finish();
            field = Field::Context;
            target = &context;
        } else if (keyword("msgid_plural")) {
            if (field != Field::Id) return fail("msgid_plural without msgid");
            field = Field::Plural;
            plural = true;
        } else if (keyword("msgid")) {
            if (field == Field::Str) finish();
            else if (field == Field::Id || field == Field::Plural) return fail("msgid without msgstr");
            field = Field::Id;
            hasId = true;
            target = &id;
        } else if (keyword("msgstr[")) {
            if (!plural) return fail("msgstr[N] without msgid_plural");
            // Counts as a msgstr, so the next entry may begin. Quoted lines that follow do reach
            // str, but finish drops the entry because plural is set.
            field = Field::Str;
            const std::size_t close = line.find(']');
            if (close == std::string_view::npos) return fail("msgstr[ without ]");
            i = close + 1;
            while (i < line.size() && line[i] == ' ') ++i;
        } else if (keyword("msgstr")) {
            if (field != Field::Id) return fail("msgstr without msgid");
            field = Field::Str;
            target = &str;
        } else {
            return fail("not a .po line (msgid, msgstr, msgctxt, a quoted text or a # comment)");
        }
        std::string scratch;
        if (!ReadQuoted(line, i, target ? *target : scratch)) return fail("a text must be in double quotes");
        if (!Trim(line.substr(i)).empty()) return fail("more after the closing quote");
    }
    // Field::None passes: a file that is empty or holds only comments gives an empty catalogue and
    // success.
    if (field == Field::Id || field == Field::Plural || field == Field::Context) {
        error = "the last entry has no msgstr";
        out._entries.clear();
        return false;
    }
    finish();
    return true;
}

// The pointer leads into the catalogue's own storage, so it must not be kept across a change of
// the catalogue.
const std::string* MessageCatalogue::Find(std::string_view msgid) const {
    auto it = _entries.find(msgid);
    return it == _entries.end() ? nullptr : &it->second;
}

namespace Translation {

bool Use(const std::string& code) {
    if (code.empty() || code == "en" || !IsLanguage(code)) {
        // English needs no file, because an empty catalogue makes Tr return its argument. An
        // unknown code also ends up here, but is reported as false.
        Use("en", MessageCatalogue{});
        return code.empty() || code == "en";
    }
    const std::string path = ContentPath("locale/" + code + ".po");
    std::ifstream in(path, std::ios::binary);
    std::string text, error;
    if (!in) {
        error = "cannot be opened";
    } else {
        // At most one byte more than allowed, so a huge file is refused without reading it all.
        text.resize(MessageCatalogue::kMaxBytes + 1);
        // A file shorter than the buffer sets the stream's fail bit, which is the normal case.
        // That is why gcount gives the size and only bad() counts as an error.
        in.read(text.data(), std::streamsize(text.size()));
        text.resize(std::size_t(in.gcount()));
        if (in.bad()) error = "cannot be read";
    }
    MessageCatalogue catalogue;
    if (error.empty() && MessageCatalogue::FromPo(text, catalogue, error)) {
        Use(code, std::move(catalogue));
        return true;
    }
    Debug::LogWarning("Language " + code + ": " + path + " " + error + "; the game speaks English");
    Use("en", MessageCatalogue{});
    return false;
}

void Use(const std::string& code, MessageCatalogue catalogue) {
    State& s = Shared();
    s.language = code;
    s.catalogue = std::move(catalogue);
    // Raised even when the same language is set again, since the catalogue may differ.
    ++s.generation;
}

// The reference is to the shared string, so its text changes with the next Use.
const std::string& Current() { return Shared().language; }
std::uint32_t Generation() { return Shared().generation; }

}  // namespace Translation

std::string LocalizedPageUrl(const std::string& englishUrl, std::string_view code) {
    const std::size_t dot = englishUrl.rfind(".html");
    if (code.empty() || code == "en" || !IsLanguage(code) || dot == std::string::npos) return englishUrl;
    // "help.html#top" with "de" becomes "help.de.html#top": the code goes in before the last
    // ".html", and what follows is kept.
    return englishUrl.substr(0, dot) + "." + std::string(code) + englishUrl.substr(dot);
}

std::string Tr(std::string_view english) {
    const std::string* t = Shared().catalogue.Find(english);
    // Returned as a copy, so the caller's text outlives a later switch of language.
    return t ? *t : std::string(english);
}

std::string TrFill(std::string_view english, std::initializer_list<std::string_view> args) {
    const std::string pattern = Tr(english);
    std::string out;
    out.reserve(pattern.size());
    // One pass over the pattern: "{0} of {1}" with 3 and 9 gives "3 of 9". Inserted arguments are
    // not scanned again, so a "{1}" inside one stays as it is.
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '{' && i + 2 < pattern.size() && pattern[i + 2] == '}' && pattern[i + 1] >= '0' &&
            pattern[i + 1] <= '9') {
            const std::size_t k = std::size_t(pattern[i + 1] - '0');
            // A placeholder whose number has no argument is left in the text as written.
            if (k < args.size()) {
                out += *(args.begin() + k);
                i += 2;
                continue;
            }
        }
        out += pattern[i];
    }
    return out;
}

}  // namespace puffkin
