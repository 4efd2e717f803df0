#include "platform/web/WebBackend.h"

#include <emscripten.h>

namespace puffkin {

namespace {
WebBackend* g_backend = nullptr;
}  // namespace

WebBackend::WebBackend(SdlBackendOptions options) : _sdl(std::move(options)) { g_backend = this; }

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
