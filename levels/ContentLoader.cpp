/*
 * Turns the TOML texts of a content folder into level objects and reports each problem as one
 * message line that names the file and, where the parser knows it, the line. Text is read and
 * parsed into a ParsedToml, then a LevelReader checks one level table at a time and test-compiles
 * its notation. LoadContent drives the whole load: the pack list, the tutorial, the listed songs
 * in order, then the settings. A broken pack list or tutorial is fatal, while a broken song is
 * only left out. Messages gather in the loader's error and warning lists across calls.
 */
#include "levels/ContentLoader.h"

#include "platform/system/Paths.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include <toml++/toml.h>

#include "levels/LevelChecker.h"
#include "platform/system/Log.h"

namespace puffkin {

namespace fs = std::filesystem;

// A TOML file with the text it was parsed from (for line numbers).
struct ParsedToml {
    toml::table table;
    // ParseText reads this member, so it must be filled before the table is parsed. It is kept
    // afterwards because NotationFirstLine has to look at the raw characters around a string,
    // which the parsed value no longer shows.
    std::string text;
};

namespace {

using Parsed = ParsedToml;

// The order matters: ReadSong uses the same index for this list, for its three level pointers and
// for LoadedSong's sources.
constexpr const char* kDifficultyTables[3] = {"kids", "normal", "maestro"};

std::string At(const std::string& file, const toml::node& node) {
    const auto line = node.source().begin.line;
    if (line == 0) return file + ": ";
    return file + ":" + std::to_string(line) + ": ";
}

// Adds the quotes only; quotes or backslashes inside the text are not escaped, so the result is
// for messages and not for writing TOML.
std::string Quote(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    out.push_back('"');
    out.append(s);
    out.push_back('"');
    return out;
}

// A name is drawn on one line of the song table: line breaks, tabs and other control characters
// (C0, DEL and C1) become one blank each run, not at either end. True when the name changed.
bool MakeOneLine(std::string& name) {
    // The name is treated as UTF-8 bytes and rebuilt in a second string, so the caller's text
    // stays untouched until a change is certain. A name made up only of control characters ends up
    // empty with a result of true, so callers must test for empty after the call.
    std::string out;
    out.reserve(name.size());
    bool changed = false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        const bool c1 = c == 0xc2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(name[i + 1]) <= 0x9f;
        if (c < 0x20 || c == 0x7f || c1) {
            changed = true;
            if (c1) ++i;
            // Adds a blank only after text that does not already end in one: "A", line feed, tab,
            // "B" gives "A B", and a leading line break gives nothing.
            if (!out.empty() && out.back() != ' ') out.push_back(' ');
            continue;
        }
        out.push_back(char(c));
    }
    // Blanks at the ends are trimmed only from a name that held control characters; any other name
    // keeps its spaces exactly as written.
    if (!changed) return false;
    while (!out.empty() && out.back() == ' ') out.pop_back();
    name = std::move(out);
    return changed;
}

bool ReadFile(const fs::path& file, std::string& text, std::string& why) {
    std::error_code ec;
    // Some platforms let a folder be opened as a stream and fail only on reading, so folders are
    // caught first with a clearer message. The error_code form does not throw: a missing path
    // gives false here and is reported by the open below.
    if (fs::is_directory(file, ec)) {
        why = "is a folder, not a file";
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        why = std::string("cannot be opened (") + std::strerror(errno) + ")";
        return false;
    }
    std::ostringstream buffer;
    // An empty file sets the fail bit on the buffer, not on the input stream, so it passes the
    // check below and counts as an empty text.
    buffer << in.rdbuf();
    if (in.bad()) {
        why = "cannot be read";
        return false;
    }
    text = buffer.str();
    return true;
}

// The file line on which the notation text begins: a newline right after an opening ''' or """
// is not part of the string.
int NotationFirstLine(const std::string& text, const toml::node& node) {
    const auto line = static_cast<int>(node.source().begin.line);
    const auto column = static_cast<std::size_t>(node.source().begin.column);
    if (line <= 0 || column == 0) return 0;
    std::size_t pos = 0;
    // Steps over line - 1 newlines, which leaves pos at the first character of the node's line. If
    // the text has fewer lines, pos becomes npos and the node's own line is the answer.
    for (int l = 1; l < line && pos != std::string::npos; ++l) {
        pos = text.find('\n', pos);
        if (pos != std::string::npos) ++pos;
    }
    if (pos == std::string::npos) return line;
    pos += column - 1;
    // Columns count from 1, hence the - 1 above. The position is clamped to the text's size
    // because substr throws when it starts beyond the end.
    const std::string_view rest = std::string_view(text).substr(std::min(pos, text.size()));
    if (rest.substr(0, 3) == "'''" || rest.substr(0, 3) == "\"\"\"") {
        const auto after = rest.substr(3);
        if (after.substr(0, 1) == "\n" || after.substr(0, 2) == "\r\n") return line + 1;
    }
    return line;
}

}  // namespace

void ContentLoader::Error(std::string line) {
    // Logging comes first because the next statement moves the line away. With _log off the
    // message is still recorded, which LoadContent relies on while it loads the tutorial.
    if (_log) Debug::Log(line);
    _errors.push_back(std::move(line));
}

void ContentLoader::Warning(std::string line) {
    if (_log) Debug::LogWarning(line);
    _warnings.push_back(std::move(line));
}

// The id becomes a file name under the songs folder in LoadContent, so dots, slashes and blanks
// are refused along with everything else outside the ASCII set. The bytes of a non-ASCII letter
// fail too.
bool ContentLoader::IsValidSongId(const std::string& id) {
    if (id.empty()) return false;
    for (unsigned char c : id) {
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

// The game's own lookup: PUFFKIN_CONTENT_DIR, then next to the executable or under its install
// prefix, then the source tree, so installed tools find the installed content.
fs::path ContentLoader::DefaultContentDir() { return fs::path(ContentDir()); }

namespace {

// Parses text read from `file`; on failure returns false and sets one "<file>:<line>:<column>: ..." line.
bool ParseText(const std::string& file, Parsed& out, std::string& error) {
    try {
        // The parser throws at the first syntax error, so a text yields at most one such line. The
        // file name passed here serves only as a label; nothing is opened.
        out.table = toml::parse(std::string_view(out.text), std::string_view(file));
    } catch (const toml::parse_error& e) {
        const auto& b = e.source().begin;
        error =
            file + ":" + std::to_string(b.line) + ":" + std::to_string(b.column) + ": " + std::string(e.description());
        return false;
    }
    return true;
}

// Parses a file; on failure returns false and sets one "<file>:<line>:<column>: ..." line.
bool ParseFile(const fs::path& path, Parsed& out, std::string& error) {
    const std::string file = path.string();
    std::string why;
    if (!ReadFile(path, out.text, why)) {
        error = file + ": " + why;
        return false;
    }
    return ParseText(file, out, error);
}

// Checks the level tables of one file. It keeps references to the file name, the text and the
// caller's warning list, so all three must outlive it. Warnings go to that list and not to the
// loader, which lets the caller drop them when the level is refused.
class LevelReader {
public:
    LevelReader(const std::string& file, const std::string& text, std::vector<std::string>& warnings)
        : _file(file), _text(text), _warnings(warnings) {}

    // Reads one level table; returns nullptr with `error` set when it is broken.
    std::shared_ptr<LevelSO> Read(const toml::table& table, const std::string& where,
                                  const std::set<std::string>& extraKeys, LevelSource& source, std::string& error) {
        // The where argument is a phrase with its own leading blank, such as " in [kids]", or
        // empty when the whole file is one level. That is why the messages below join it straight
        // onto the noun before it.
        auto level = std::make_shared<LevelSO>();
        // Holds one node per slot in the same order as level->_slots, so that Playable can turn a
        // lane number back into a file line.
        std::vector<const toml::node*> slotNodes;
        static const std::set<std::string> known = {"speed",       "noteLength",       "pauseLength",
                                                    "soundLength", "soundPauseLength", "afterMovablePauseLength",
                                                    "slots",       "notation"};
        // A misspelt key would otherwise go unnoticed, because the setting it was meant for
        // silently keeps its default. It is only a warning, so the level still loads.
        for (const auto& [key, node] : table) {
            const std::string k(key.str());
            if (!known.count(k) && !extraKeys.count(k))
                _warnings.push_back(At(_file, node) + "unknown key " + Quote(k) + where +
                                    " is ignored (check its spelling)");
        }

        for (const auto& s : LevelSO::kSettings) {
            const toml::node* node = table.get(s.key);
            // A setting that is absent keeps the value LevelSO starts with.
            if (!node) continue;
            double value = 0;
            // TOML keeps whole and decimal numbers as different types, so speed = 3 and speed =
            // 3.0 need a branch each.
            if (auto i = node->as_integer()) value = static_cast<double>(i->get());
            else if (auto f = node->as_floating_point()) value = f->get();
            else {
                error = At(_file, *node) + s.key + where + " must be a number";
                return nullptr;
            }
            // The rule is tested on the double as written, before it is narrowed to the float
            // field.
            if (!LevelSO::SettingOk(s, value)) {
                std::ostringstream os;
                os << At(_file, *node) << s.key << where << " is " << value << "; " << LevelSO::SettingRule(s);
                error = os.str();
                return nullptr;
            }
            (*level).*s.field = static_cast<float>(value);
        }

        if (const toml::node* node = table.get("slots")) {
            const toml::array* slots = node->as_array();
            if (!slots) {
                error = At(_file, *node) + "slots" + where +
                        " must be a list like [ { note = \"C4\", start = \"B3\", end = \"C#4\" } ]";
                return nullptr;
            }
            int index = 0;
            for (const toml::node& item : *slots) {
                // Counted from 1, since the number appears only in messages.
                ++index;
                slotNodes.push_back(&item);
                const toml::table* slot = item.as_table();
                if (!slot) {
                    error = At(_file, item) + "slot " + std::to_string(index) + where +
                            " must be a table { note = ..., start = ..., end = ... }";
                    return nullptr;
                }
                LevelSO::Slot parsed;
                std::string* fields[3] = {&parsed.note, &parsed.start, &parsed.end};
                const char* names[3] = {"note", "start", "end"};
                for (int f = 0; f < 3; ++f) {
                    const toml::node* value = slot->get(names[f]);
                    const auto str = value ? value->value<std::string>() : std::nullopt;
                    if (!str) {
                        // A missing key has no node of its own, so the message then points at the
                        // slot's table instead.
                        error = At(_file, value ? *value : item) + "slot " + std::to_string(index) + where + " needs " +
                                names[f] + " as a note name such as \"C4\"";
                        return nullptr;
                    }
                    const auto midi = LevelSO::NoteMidi(*str);
                    // Any result outside the MIDI range 0 to 127 is refused, so a slot that gets
                    // stored has three notes within it.
                    if (midi < 0 || midi > 127) {
                        error = At(_file, *value) + "slot " + std::to_string(index) + where + ": " + names[f] + " " +
                                Quote(*str) +
                                " is not a note (write a name C, C#, D ... B and an octave, e.g. \"F#3\")";
                        return nullptr;
                    }
                    *fields[f] = *str;
                }
                level->_slots.push_back(std::move(parsed));
            }
        }

        const toml::node* notation = table.get("notation");
        if (!notation) {
            error = _file + ": " + "the level" + where + " has no notation";
            return nullptr;
        }
        const auto text = notation->value<std::string>();
        if (!text) {
            error = At(_file, *notation) + "notation" + where + " must be a text (use ''' ... ''')";
            return nullptr;
        }
        // Looks for one line with something left after CleanLine. For a notation of a line feed
        // and then "C4", the first pass sees an empty line and drops one character, and the second
        // finds "C4" and ends the loop. The break handles a last line without a newline, where end
        // is npos and substr takes all that remains.
        bool empty = true;
        std::string_view rest = *text;
        while (empty) {
            const auto end = rest.find('\n');
            if (!LevelSO::CleanLine(rest.substr(0, end)).empty()) empty = false;
            if (end == std::string_view::npos) break;
            rest.remove_prefix(end + 1);
        }
        if (empty) {
            error = At(_file, *notation) + "notation" + where +
                    " is empty (only blank lines and comments); write at least one note";
            return nullptr;
        }
        level->_notation = *text;
        source.file = _file;
        // Must be set before Playable, which counts its file lines from this number.
        source.notationLine = NotationFirstLine(_text, *notation);
        if (!Playable(*level, slotNodes, *notation, source.notationLine, where, error)) return nullptr;
        return level;
    }

private:
    // The game never starts a level it cannot play: it is refused here, naming the line at fault.
    bool Playable(const LevelSO& authored, const std::vector<const toml::node*>& slots, const toml::node& notation,
                  int notationLine, const std::string& where, std::string& error) const {
        const int first = notationLine > 0 ? notationLine : 1;
        // Filled in step with the compiled marks, so a fault's mark number serves as an index
        // here. Lines that are not kept get no entry, or later marks would be reported on the
        // wrong line.
        std::vector<std::pair<int, std::string>> marks;  // file line and text of each compiled mark
        for (const NotationLine& line : ExplainNotation(authored._notation)) {
            const int fileLine = first + line.index;
            if (line.aboveTopNote) {
                error = _file + ":" + std::to_string(fileLine) + ": " + Quote(line.text) + where + ": " + line.reason;
                return false;
            }
            if (line.kept) marks.emplace_back(fileLine, line.text);
        }
        // InitForGame runs on a copy, so the level handed to the caller stays as authored.
        LevelSO compiled = authored;
        compiled.InitForGame();
        const auto faults = compiled.Faults();
        if (faults.empty()) return true;
        // Only the first fault is reported, at the most exact place known: its slot, else its
        // notation line, else the notation as a whole. The range checks send an index without a
        // matching entry on to the next choice.
        const LevelSO::Fault& f = faults.front();
        if (f.lane >= 0 && std::size_t(f.lane) < slots.size())
            error =
                At(_file, *slots[std::size_t(f.lane)]) + "slot " + std::to_string(f.lane + 1) + where + ": " + f.reason;
        else if (f.mark >= 0 && std::size_t(f.mark) < marks.size())
            error = _file + ":" + std::to_string(marks[std::size_t(f.mark)].first) + ": " +
                    Quote(marks[std::size_t(f.mark)].second) + where + ": " + f.reason;
        else error = At(_file, notation) + "notation" + where + ": " + f.reason;
        return false;
    }

    const std::string& _file;
    const std::string& _text;
    std::vector<std::string>& _warnings;
};

}  // namespace

std::optional<LoadedSong> ContentLoader::LoadSong(const fs::path& path) {
    Parsed parsed;
    std::string error;
    if (!ParseFile(path, parsed, error)) {
        Error(error);
        return std::nullopt;
    }
    return ReadSong(path.string(), parsed);
}

// Takes the text from the caller; file is only the name shown in messages and stored as the song's
// source.
std::optional<LoadedSong> ContentLoader::LoadSongText(std::string text, const std::string& file) {
    Parsed parsed;
    parsed.text = std::move(text);
    std::string error;
    if (!ParseText(file, parsed, error)) {
        Error(error);
        return std::nullopt;
    }
    return ReadSong(file, parsed);
}

// Shared by both ways of loading a song. Each refusal records exactly one error and returns
// nothing, so a song is never handed out with a level missing.
std::optional<LoadedSong> ContentLoader::ReadSong(const std::string& file, const ParsedToml& parsed) {
    std::string error;
    const toml::table& root = parsed.table;

    auto song = std::make_shared<LevelContainerSO>();
    const auto id = root["id"].value<std::string>();
    if (!id) {
        Error(file + ": the song has no id = \"...\" (its unique id, the stem of its progress keys)");
        return std::nullopt;
    }
    if (!IsValidSongId(*id)) {
        Error(At(file, *root.get("id")) + "song id " + Quote(*id) + " may hold only letters, digits, \"-\" and \"_\"");
        return std::nullopt;
    }
    auto name = root["name"].value<std::string>();
    // Held back until all three levels have been read, so a refused song reports its error without
    // a trail of warnings.
    std::vector<std::string> warnings;
    if (name && MakeOneLine(*name))
        warnings.push_back(At(file, *root.get("name")) +
                           "the song name holds line breaks or control characters; it is shown on one line as " +
                           Quote(Excerpt(*name)));
    // Tested after MakeOneLine, so a name of nothing but control characters is refused like a
    // missing one.
    if (!name || name->empty()) {
        Error(file + ": the song has no name = \"...\" (its display name)");
        return std::nullopt;
    }
    song->_uniqueId = *id;
    song->_name = *name;

    static const std::set<std::string> topKeys = {"id", "name", "language", "names", "kids", "normal", "maestro"};
    for (const auto& [key, node] : root) {
        if (!topKeys.count(std::string(key.str())))
            warnings.push_back(At(file, node) + "unknown key " + Quote(key.str()) + " is ignored (check its spelling)");
    }
    // A language the song cannot be sorted or named by is only a warning: the song still plays.
    auto isCode = [](const std::string& code) { return LevelContainerSO::PrimaryLanguage(code) == code; };
    if (const toml::node* node = root.get("language")) {
        const auto code = node->value<std::string>();
        if (code && isCode(*code)) song->_language = *code;
        else
            warnings.push_back(At(file, *node) +
                               "language must be a two-letter code in lower case such as \"de\"; it is ignored");
    }
    if (const toml::node* node = root.get("names")) {
        if (const toml::table* names = node->as_table()) {
            for (const auto& [key, value] : *names) {
                const std::string code(key.str());
                auto text = value.value<std::string>();
                if (text) MakeOneLine(*text);  // drawn on the song's row like its name
                if (!isCode(code))
                    warnings.push_back(
                        At(file, value) + "names: " + Quote(code) +
                        " is not a two-letter language code in lower case such as \"de\"; it is ignored");
                else if (!text || text->empty())
                    warnings.push_back(At(file, value) + "names: the name for " + Quote(code) +
                                       " must be a text such as \"Bruder Jakob\"; it is ignored");
                else song->_names.emplace(code, *text);
            }
        } else {
            warnings.push_back(At(file, *node) +
                               "names must be a table such as names = { de = \"Bruder Jakob\" }; it is ignored");
        }
    }

    LoadedSong loaded;
    loaded.file = file;
    LevelReader reader(file, parsed.text, warnings);
    // Pointers to the song's own fields, in the order of kDifficultyTables.
    std::shared_ptr<LevelSO>* slots[3] = {&song->_kidsLevel, &song->_normalLevel, &song->_maestroLevel};
    for (int d = 0; d < 3; ++d) {
        const std::string tableName = kDifficultyTables[d];
        const toml::node* node = root.get(tableName);
        if (!node) {
            Error(file + ": the song has no [" + tableName +
                  "] level; every song needs [kids], [normal] and [maestro]");
            return std::nullopt;
        }
        const toml::table* table = node->as_table();
        if (!table) {
            Error(At(file, *node) + tableName + " must be a table [" + tableName + "]");
            return std::nullopt;
        }
        loaded.sources[d].table = tableName;
        auto level = reader.Read(*table, " in [" + tableName + "]", {}, loaded.sources[d], error);
        if (!level) {
            Error(error);
            return std::nullopt;
        }
        *slots[d] = std::move(level);
    }
    for (auto& w : warnings) Warning(std::move(w));
    loaded.song = std::move(song);
    return loaded;
}

std::shared_ptr<LevelSO> ContentLoader::LoadLevelFile(const fs::path& path, LevelSource* source, std::string* name) {
    const std::string file = path.string();
    Parsed parsed;
    std::string error;
    if (!ParseFile(path, parsed, error)) {
        Error(error);
        return nullptr;
    }
    std::vector<std::string> warnings;
    LevelReader reader(file, parsed.text, warnings);
    LevelSource src;
    // Here the root table itself is the level, so "name" is passed as an extra key to keep it from
    // being warned about as unknown.
    auto level = reader.Read(parsed.table, "", {"name"}, src, error);
    if (!level) {
        Error(error);
        return nullptr;
    }
    for (auto& w : warnings) Warning(std::move(w));
    // Both outputs are optional and are written only on success; after a failure the caller's
    // values are unchanged.
    if (source) *source = src;
    if (name) {
        *name = parsed.table["name"].value<std::string>().value_or("Tutorial");
        // A name that was cleaned down to nothing gets the same fallback as a missing one.
        if (MakeOneLine(*name) && name->empty()) *name = "Tutorial";
    }
    return level;
}

// Always gives usable settings: a missing file, table or value is recorded as an error or skipped,
// and the built-in number stays in force.
SceneSettings ContentLoader::LoadSettings(const fs::path& path) {
    SceneSettings settings;
    const std::string file = path.string();
    Parsed parsed;
    std::string error;
    if (!ParseFile(path, parsed, error)) {
        Error(error + "; using the built-in gap size and padding");
        return settings;
    }
    const toml::node* section = parsed.table.get("gameController");
    if (!section || !section->as_table()) {
        Error(file + ": no [gameController] table; using the built-in gap size and padding");
        return settings;
    }
    struct Value {
        const char* key;
        float* field;
        double low, high;
    };
    // Starts as a copy of the built-in values, so one bad entry falls back by itself while the
    // other is still taken from the file.
    SceneSettings read = settings;
    const Value values[] = {
        {"relativeHoleSize", &read.relativeHoleSize, 0.0, 1.0},
        {"relativeVerticalPadding", &read.relativeVerticalPadding, 0.0, 0.5},
    };
    for (const auto& v : values) {
        const toml::node* node = section->as_table()->get(v.key);
        if (!node) continue;
        const auto value = node->value<double>();
        // Both limits are excluded: a relativeVerticalPadding of 0.49 is taken and 0.5 is refused.
        // Because the range test is negated as a whole, a TOML nan is refused too, as its
        // comparisons are false.
        if (!value || !(*value > v.low && *value < v.high)) {
            std::ostringstream os;
            os << At(file, *node) << v.key << " must be a number above " << v.low << " and below " << v.high
               << "; using the built-in value";
            Error(os.str());
            continue;
        }
        *v.field = static_cast<float>(*value);
    }
    return read;
}

LoadedContent ContentLoader::LoadContent(const fs::path& dir) {
    LoadedContent content;
    content.dir = dir;
    // The lists may already hold messages from earlier calls. Counts are remembered rather than
    // iterators, which would become invalid when a list grows.
    const std::size_t errorsBefore = _errors.size();
    const std::size_t warningsBefore = _warnings.size();

    const fs::path packPath = dir / "pack.toml";
    Parsed pack;
    std::string error;
    if (!ParseFile(packPath, pack, error)) {
        content.fatalError = error +
                             ". The song pack is needed to start: reinstall the game, or set "
                             "PUFFKIN_CONTENT_DIR to the folder that holds pack.toml.";
        Error(content.fatalError);
    }

    if (content.ok()) {
        // The tutorial.
        const auto tutorialNode = pack.table.get("tutorial");
        const auto tutorialFile = tutorialNode ? tutorialNode->value<std::string>() : std::nullopt;
        fs::path tutorialPath;
        if (!tutorialFile) {
            content.fatalError =
                packPath.string() + ": no tutorial = \"tutorial.toml\"; the tutorial level is needed to start.";
        } else {
            const fs::path rel(*tutorialFile);
            bool inside = !rel.empty() && rel.is_relative();
            // Checked part by part: "levels/tutorial.toml" passes, while "../tutorial.toml" is
            // refused, as is an absolute path by the test above.
            for (const auto& part : rel) inside = inside && part != "..";
            if (!inside)
                content.fatalError = At(packPath.string(), *tutorialNode) + "tutorial " + Quote(*tutorialFile) +
                                     " must be a file name inside the content folder.";
            else tutorialPath = dir / rel;
        }
        if (!content.ok()) {
            Error(content.fatalError);
        } else {
            // One line for a broken tutorial: its problem and what to do about it.
            const bool log = _log;
            // Without this the loader would log the bare problem and then the fuller line built
            // below. The old value is restored straight after the load, so songs log as usual.
            _log = false;
            content.tutorial = LoadLevelFile(tutorialPath, &content.tutorialSource, &content.tutorialName);
            _log = log;
            if (!content.tutorial) {
                // Relies on LoadLevelFile recording an error each time it returns null. The entry
                // is replaced in place, so the list keeps one line for the tutorial.
                content.fatalError = _errors.back() +
                                     ". The tutorial level is needed to start: fix that "
                                     "file or reinstall the game.";
                _errors.back() = content.fatalError;
                if (_log) Debug::Log(content.fatalError);
            }
        }
    }

    if (content.ok()) {
        const toml::node* songsNode = pack.table.get("songs");
        const toml::array* songs = songsNode ? songsNode->as_array() : nullptr;
        if (!songs) {
            // Not fatal: the tutorial is loaded by now, and the content is returned with an empty
            // pack.
            Error(packPath.string() + ": no songs = [\"...\", ...] list; the pack holds no songs");
        } else {
            // Holds the ids found inside the song files, not the pack entries. Two entries with
            // different names can carry the same id, and they would then share their stored
            // progress.
            std::set<std::string> seen;
            for (const toml::node& entry : *songs) {
                const auto id = entry.value<std::string>();
                if (!id || !IsValidSongId(*id)) {
                    Error(At(packPath.string(), entry) + "song entry " +
                          (id ? Quote(*id) : std::string("(not a text)")) +
                          " must be a song id: letters, digits, \"-\" and \"_\"; left out");
                    continue;
                }
                auto song = LoadSong(dir / "songs" / (*id + ".toml"));
                // LoadSong has already recorded why, and the remaining songs still load.
                if (!song) continue;
                const std::string& uid = song->song->_uniqueId;
                if (uid != *id)
                    Warning(song->file + ": id " + Quote(uid) + " differs from its pack entry " + Quote(*id) +
                            "; its progress is stored under " + Quote(uid));
                if (!seen.insert(uid).second) {
                    Error(At(packPath.string(), entry) + "song " + Quote(uid) +
                          " is already in the pack; the second entry is left out");
                    continue;
                }
                // The pointer is shared with the pack before the next line moves the song away;
                // swapped, the pack would receive an empty pointer. Each accepted song adds one
                // entry to both lists, in pack order.
                content.pack._levels.push_back(song->song);
                content.songs.push_back(std::move(*song));
            }
        }
    }

    const fs::path settingsPath = dir / "settings.toml";
    // Read even after a fatal error, so that problems in the settings show up in the same load.
    content.settings = LoadSettings(settingsPath);

    // Copies only the messages added since this call began; the loader's own lists keep
    // everything.
    content.errors.assign(_errors.begin() + static_cast<std::ptrdiff_t>(errorsBefore), _errors.end());
    content.warnings.assign(_warnings.begin() + static_cast<std::ptrdiff_t>(warningsBefore), _warnings.end());
    return content;
}

}  // namespace puffkin
