#pragma once
// SDL's events turned into the engine's input: mouse and touch as pointers in device pixels,
// keys, the wheel, resizes, dropped files and quit. Capture devices coming and going are passed
// to the microphone; Alt+Enter toggles fullscreen here, as desktops do.
#include <vector>

#include "platform/engine/Input.h"

union SDL_Event;

namespace puffkin {

class SdlMicrophone;
class SdlWindow;

class SdlInput {
public:
    SdlInput(SdlWindow& window, SdlMicrophone& microphone, bool altEnterTogglesFullscreen)
        : _window(window), _microphone(microphone), _altEnter(altEnterTogglesFullscreen) {}

    // Appends what arrived since the last call.
    void Pump(std::vector<InputEvent>& out);

private:
    void Translate(const SDL_Event& e, std::vector<InputEvent>& out);
    void Pointer(const SDL_Event& e, std::vector<InputEvent>& out) const;
    void Finger(const SDL_Event& e, std::vector<InputEvent>& out) const;
    void KeyDown(const SDL_Event& e, std::vector<InputEvent>& out);

    SdlWindow& _window;
    SdlMicrophone& _microphone;
    bool _altEnter;
    float _sx = 1, _sy = 1;  // device pixels per window point
};

}  // namespace puffkin
