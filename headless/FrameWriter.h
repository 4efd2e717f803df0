#pragma once
// Pictures of a headless run: every so many seconds of game time the last frame drawn is painted
// offscreen at 1920x1080 and written as frame-NNNNN.png into a folder.
#include <filesystem>
#include <memory>
#include <string>

namespace puffkin {
class Engine;
class SdlBackend;
}  // namespace puffkin

namespace puffkin::sim {

class FrameWriter {
public:
    // Makes the folder and the painter. A folder that cannot be made is the caller's mistake
    // (folderError); a painter that cannot start is the machine's (the message says which).
    static std::unique_ptr<FrameWriter> Open(const std::string& dir, const std::filesystem::path& contentDir,
                                             double every, std::string& error, bool& folderError);
    ~FrameWriter();

    // Call once per frame with the game's clock; writes a picture when one is due.
    void OnFrame(Engine& engine, double now);

private:
    FrameWriter() = default;
    std::filesystem::path _dir;
    double _every = 0;
    double _next = 0;
    int _index = 0;
    std::unique_ptr<SdlBackend> _painter;
};

}  // namespace puffkin::sim
