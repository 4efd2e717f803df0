#pragma once
// How the SDL backend is opened.
#include <string>
#include <utility>

namespace puffkin {

// Where software drawing goes instead of the window's own surface, which is only as big as the
// window in points: a browser's canvas at the device's pixels. The pixels are RGBA bytes.
class PixelSink {
public:
    virtual ~PixelSink() = default;
    // The picture's size in pixels now; the next frame is drawn at it.
    virtual void Size(int& width, int& height) const = 0;
    virtual void Show(const void* rgba, int width, int height) = 0;
};

struct SdlBackendOptions {
    std::string title = "Puffkin";
    int width = 1280;  // window size in screen points (pixels when offscreen)
    int height = 720;
    bool fullscreen = false;
    // Renders into a memory surface with the software renderer: no display needed.
    bool offscreen = false;
    // New sizes of a picture that is already on screen are rasterised on a thread of their own
    // (a neighbouring size is scaled meanwhile), so they do not stall a frame. Off, every frame
    // is drawn exactly as asked: what screenshots and tests want.
    bool backgroundRasters = false;
    // Draws the window with SDL's software renderer even where an accelerated one exists (a
    // browser whose WebGL is itself emulated on the processor, at a much higher cost).
    bool softwareRenderer = false;
    // With softwareRenderer: each frame is drawn at the sink's size and handed to it.
    PixelSink* pixelSink = nullptr;
    bool audio = true;                      // false: no output device is opened (the mixer still runs)
    bool altEnterTogglesFullscreen = true;  // F11 is reported as a key; the engine toggles on it
    std::string contentDir;                 // where DrawItem::image paths are found
    std::string fontPath;                   // empty: DejaVu Sans from the system
    std::string microphone;                 // capture device name, empty: the default device

    // A picture drawn in memory: offscreen, no sound output, every frame drawn exactly as asked.
    static SdlBackendOptions Offscreen(int width, int height, std::string contentDir = {}) {
        SdlBackendOptions o;
        o.offscreen = true;
        o.audio = false;
        o.width = width;
        o.height = height;
        o.contentDir = std::move(contentDir);
        return o;
    }
};

}  // namespace puffkin
