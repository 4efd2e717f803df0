#pragma once
// Named texts the game keeps for the player (imported songs): files in a folder on the desktop,
// items of the browser's storage on the web. Names are plain ("my-song"); each store maps them to
// its own places.
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace puffkin {

class ITextStore {
public:
    virtual ~ITextStore() = default;
    // Every stored name, sorted.
    virtual std::vector<std::string> Names() const = 0;
    // nullopt with `error` set when the text cannot be read.
    virtual std::optional<std::string> Read(const std::string& name, std::string& error) const = 0;
    // All or nothing: the old text stays when the new one cannot be stored.
    virtual bool Write(const std::string& name, const std::string& text, std::string& error) = 0;
    // Where a name is kept, for messages ("/home/a/.local/share/puffkin/songs/my-song.toml").
    virtual std::string Where(const std::string& name) const = 0;
    // Removes what writes cut short by a kill left behind, if older than `age` (a write under way in
    // another running game is younger); returns where each was.
    virtual std::vector<std::string> RemoveStale(std::chrono::seconds age) {
        (void)age;
        return {};
    }
};

// <folder>/<name><extension>; the folder is made on the first write.
class FolderTextStore final : public ITextStore {
public:
    FolderTextStore(std::string folder, std::string extension);
    std::vector<std::string> Names() const override;
    std::optional<std::string> Read(const std::string& name, std::string& error) const override;
    bool Write(const std::string& name, const std::string& text, std::string& error) override;
    std::string Where(const std::string& name) const override;
    // The temporary files of WriteFileAtomically: <name><extension>.tmp-XXXXXX.
    std::vector<std::string> RemoveStale(std::chrono::seconds age) override;

private:
    std::string _folder, _extension;
};

// Kept in memory only (tests, offscreen runs).
class MemoryTextStore final : public ITextStore {
public:
    std::vector<std::string> Names() const override;
    std::optional<std::string> Read(const std::string& name, std::string& error) const override;
    bool Write(const std::string& name, const std::string& text, std::string& error) override;
    std::string Where(const std::string& name) const override { return "memory:" + name; }

private:
    std::map<std::string, std::string> _texts;
};

}  // namespace puffkin
