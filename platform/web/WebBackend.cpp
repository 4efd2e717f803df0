#include "platform/web/WebBackend.h"

#include <emscripten.h>

namespace puffkin {

namespace {

WebBackend* g_backend = nullptr;

// clang-format off
EM_JS(void, puffkin_canvas_size, (int css, int* size), {
    const r = Module["canvas"].getBoundingClientRect();
    const ratio = css ? 1 : (window.devicePixelRatio || 1);
    HEAP32[size >> 2] = Math.max(1, Math.round(r.width * ratio));
    HEAP32[(size >> 2) + 1] = Math.max(1, Math.round(r.height * ratio));
});
// Straight from the program's memory: the ImageData is a view, so only the canvas copies it.
EM_JS(void, puffkin_canvas_show, (const void* rgba, int w, int h), {
    const c = Module["canvas"];
    // SDL sets the canvas to CSS pixels on a resize; the picture decides its size.
    if (c.width !== w || c.height !== h) { c.width = w; c.height = h; }
    let s = Module["puffkinCanvas"];
    if (!s || s.canvas !== c) s = Module["puffkinCanvas"] = { canvas: c, ctx: c.getContext("2d", { alpha: false }) };
    if (!s.ctx) return;
    if (s.heap !== HEAPU8.buffer || s.ptr !== rgba || s.w !== w || s.h !== h) {
        s.image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, rgba, w * h * 4), w, h);
        s.heap = HEAPU8.buffer, s.ptr = rgba, s.w = w, s.h = h;
    }
    s.ctx.putImageData(s.image, 0, 0);
});
// clang-format on

SdlBackendOptions WithSink(SdlBackendOptions options, PixelSink& sink) {
    if (options.softwareRenderer) options.pixelSink = &sink;
    return options;
}

}  // namespace

void CanvasPixels::Size(int& width, int& height) const {
    int size[2] = {1, 1};
    puffkin_canvas_size(_css ? 1 : 0, size);
    width = size[0], height = size[1];
}

void CanvasPixels::Show(const void* rgba, int width, int height) { puffkin_canvas_show(rgba, width, height); }

WebBackend::WebBackend(SdlBackendOptions options) : _sdl(WithSink(std::move(options), _canvas)) { g_backend = this; }

WebBackend::~WebBackend() {
    if (g_backend == this) g_backend = nullptr;
}

void WebBackend::PumpEvents(std::vector<InputEvent>& out) {
    _sdl.PumpEvents(out);
    for (auto& e : _pageEvents) out.push_back(std::move(e));
    _pageEvents.clear();
}

void WebBackend::OnPageEvent(InputEvent::Type type) {
    // A page that queues more than a handful between two frames has nothing new to say.
    if (_pageEvents.size() >= 16) return;
    InputEvent e;
    e.type = type;
    _pageEvents.push_back(e);
}

}  // namespace puffkin

extern "C" {

// The page's history stepped back (the back gesture) while the game held an entry there.
EMSCRIPTEN_KEEPALIVE void puffkin_web_back() {
    if (puffkin::g_backend) puffkin::g_backend->OnPageEvent(puffkin::InputEvent::Type::Back);
}

// The page was hidden (another tab, a locked screen, a call).
EMSCRIPTEN_KEEPALIVE void puffkin_web_hidden() {
    if (puffkin::g_backend) puffkin::g_backend->OnPageEvent(puffkin::InputEvent::Type::FocusLost);
}

}  // extern "C"
