/*
 * Saves a headless engine's last drawn frame whenever a picture is due; Open returns a writer only
 * once folder and painter are ready, so OnFrame uses both unchecked.
 */
#include "headless/FrameWriter.h"

#include <cstdio>
#include <system_error>

#include "platform/engine/Engine.h"
#include "platform/engine/HeadlessBackend.h"
#include "platform/sdl/SdlBackend.h"

namespace puffkin::sim {

std::unique_ptr<FrameWriter> FrameWriter::Open(const std::string& dir, const std::filesystem::path& contentDir,
                                               double every, std::string& error, bool& folderError) {
    folderError = false;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        folderError = true;
        error = "cannot make the frames folder " + dir + ": " + ec.message();
        return nullptr;
    }
    auto painter = std::make_unique<SdlBackend>(SdlBackendOptions::Offscreen(1920, 1080, contentDir.string()));
    if (!painter->Ok()) {
        error = "cannot draw frames: " + painter->Error();
        return nullptr;
    }
    std::unique_ptr<FrameWriter> w(new FrameWriter());
    w->_dir = dir;
    w->_every = every;
    w->_painter = std::move(painter);
    return w;
}

// Defined here because destroying the unique_ptr needs the complete SdlBackend type, which the
// header only declares.
FrameWriter::~FrameWriter() = default;

void FrameWriter::OnFrame(Engine& engine, double now) {
    // The tolerance absorbs rounding in the clock. The due time advances by the interval, not from
    // now, so with 0.25 a picture taken at 0.26 is still followed by one due at 0.5.
    if (now + 1e-9 < _next) return;
    _next += _every;
    auto& headless = static_cast<HeadlessBackend&>(engine.backend());
    char file[64];
    std::snprintf(file, sizeof file, "frame-%05d.png", _index++);
    _painter->SaveScreenshot(headless.lastDrawList(), headless.lastCamera(), (_dir / file).string());
}

}  // namespace puffkin::sim
