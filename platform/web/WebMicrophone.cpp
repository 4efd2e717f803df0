#include "platform/web/WebMicrophone.h"

#include <emscripten.h>

#include <vector>

#include "platform/system/Log.h"

namespace puffkin {

namespace {
WebMicrophone* g_microphone = nullptr;
std::vector<float> g_staging;

const char* StateName(WebMicrophone::State s) {
    switch (s) {
    case WebMicrophone::State::Idle: return "idle";
    case WebMicrophone::State::Asking: return "asking";
    case WebMicrophone::State::Recording: return "recording";
    case WebMicrophone::State::Refused: return "refused";
    case WebMicrophone::State::Unsupported: return "unsupported";
    case WebMicrophone::State::Failed: return "failed";
    }
    return "?";
}
}  // namespace

// The page's side lives in WebMicrophone.js (Module.puffkinMic).
// The JavaScript in these blocks is not C++: the formatter leaves it alone.
// clang-format off
EM_JS(void, puffkin_mic_js_open, (), { Module["puffkinMic"].open(); });
EM_JS(void, puffkin_mic_js_close, (), { Module["puffkinMic"].close(); });
// clang-format on

WebMicrophone::WebMicrophone() { g_microphone = this; }

WebMicrophone::~WebMicrophone() {
    End();
    if (g_microphone == this) g_microphone = nullptr;
}

bool WebMicrophone::Start(int lengthSeconds, int sampleRate) {
    // After a loss the page is asked again even if the last answer was "no device".
    if (lengthSeconds <= 0 || sampleRate <= 0 || (!IsAvailable() && !_lost)) return false;
    _capture.Start(lengthSeconds, sampleRate);
    if (_state != State::Recording) _state = State::Asking;
    puffkin_mic_js_open();
    return true;
}

void WebMicrophone::End() {
    if (!_capture.started()) return;
    _capture.Stop();
    puffkin_mic_js_close();
    if (_state == State::Recording || _state == State::Asking) _state = State::Idle;
}

void WebMicrophone::OnState(State state, std::string detail) {
    if (_state == State::Recording && state == State::Failed && _capture.started() && !_lost) {
        _lost = true;
        ++_losses;
    }
    if (state == State::Recording) _lost = false;
    _state = state;
    if (state == State::Recording) _device = detail;
    Debug::Log(std::string("microphone: ") + StateName(state) + (detail.empty() ? "" : ": " + detail));
    // Without a microphone the buffer stays started and silent: the game goes on, the page says
    // what to do, and the samples flow as soon as the player allows it.
}

}  // namespace puffkin

extern "C" {

// A buffer the script copies a block of samples into before calling puffkin_web_mic_push.
EMSCRIPTEN_KEEPALIVE float* puffkin_web_mic_staging(int count) {
    if (count <= 0) return nullptr;
    auto& staging = puffkin::g_staging;
    if (int(staging.size()) < count) staging.resize(std::size_t(count));
    return staging.data();
}

EMSCRIPTEN_KEEPALIVE void puffkin_web_mic_push(int count, int rate) {
    if (puffkin::g_microphone && count > 0 && count <= int(puffkin::g_staging.size()))
        puffkin::g_microphone->OnBlock(puffkin::g_staging.data(), count, rate);
}

EMSCRIPTEN_KEEPALIVE void puffkin_web_mic_state(int state, const char* detail) {
    if (puffkin::g_microphone && state >= 0 && state <= 5)
        puffkin::g_microphone->OnState(puffkin::WebMicrophone::State(state), detail ? detail : "");
}

// Samples written into the looping buffer since recording started (the page's test reads it).
EMSCRIPTEN_KEEPALIVE double puffkin_web_mic_total() {
    return puffkin::g_microphone ? double(puffkin::g_microphone->capture().totalWritten()) : 0.0;
}

}  // extern "C"
