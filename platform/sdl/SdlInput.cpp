/*
 * Drains SDL's event queue and appends what the engine needs to the caller's list, in order of
 * arrival and with at most one InputEvent for each SDL event. Translate sorts events by type and
 * hands mouse, finger and key events to their own methods. Mouse positions rely on the scale Pump
 * reads before the first event and Translate reads again after a size change. Alt+Enter and
 * capture device changes act on the window or the microphone and add nothing to the list.
 */
#include "platform/sdl/SdlInput.h"

#include <SDL.h>

#include "platform/sdl/SdlMicrophone.h"
#include "platform/sdl/SdlResources.h"
#include "platform/sdl/SdlWindow.h"

namespace puffkin {

namespace {

// Unlisted keys become Key::Other, so pressing them still yields an event. The keypad's Enter
// counts as Enter, for Alt+Enter too.
Key MapKey(SDL_Keycode k) {
    switch (k) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return Key::Enter;
    case SDLK_SPACE: return Key::Space;
    case SDLK_ESCAPE:
    case SDLK_AC_BACK: return Key::Escape;
    case SDLK_LEFT: return Key::Left;
    case SDLK_RIGHT: return Key::Right;
    case SDLK_UP: return Key::Up;
    case SDLK_DOWN: return Key::Down;
    case SDLK_TAB: return Key::Tab;
    case SDLK_F11: return Key::F11;
    default: return Key::Other;
    }
}

InputEvent Of(InputEvent::Type type) {
    InputEvent ev;
    ev.type = type;
    return ev;
}

}  // namespace

void SdlInput::Pump(std::vector<InputEvent>& out) {
    _window.PointerScale(_sx, _sy);
    SDL_Event e;
    while (SDL_PollEvent(&e)) Translate(e, out);
}

// Mouse buttons other than the left one, and the mouse events SDL makes up from touches, are
// left out: touches come as fingers.
void SdlInput::Pointer(const SDL_Event& e, std::vector<InputEvent>& out) const {
    InputEvent ev;
    switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        // Returning here skips the push at the end, so no half-filled event gets out.
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return;
        ev.type = e.type == SDL_MOUSEBUTTONDOWN ? InputEvent::Type::PointerDown : InputEvent::Type::PointerUp;
        ev.x = float(e.button.x) * _sx;
        ev.y = float(e.button.y) * _sy;
        break;
    case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID) return;
        ev.type = InputEvent::Type::PointerMove;
        ev.x = float(e.motion.x) * _sx;
        ev.y = float(e.motion.y) * _sy;
        break;
    case SDL_MOUSEWHEEL:
        ev.type = InputEvent::Type::Wheel;
        // SDL reverses the sign when the system scrolls the flipped way; this turns it back, so
        // -1.5 flipped becomes 1.5.
        ev.wheelY = e.wheel.preciseY * (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f);
        ev.x = float(e.wheel.mouseX) * _sx;
        ev.y = float(e.wheel.mouseY) * _sy;
        break;
    default: return;
    }
    out.push_back(ev);
}

// Fingers are told apart by id; positions come as fractions of the window.
void SdlInput::Finger(const SDL_Event& e, std::vector<InputEvent>& out) const {
    InputEvent ev;
    ev.type = e.type == SDL_FINGERDOWN ? InputEvent::Type::PointerDown
              : e.type == SDL_FINGERUP ? InputEvent::Type::PointerUp
                                       : InputEvent::Type::PointerMove;
    // The mask keeps 30 bits, so adding 1 cannot overflow an int, and finger ids start at 1: SDL's
    // id 0 becomes 1.
    ev.pointerId = 1 + int(e.tfinger.fingerId & 0x3fffffff);
    // Fractions need the full pixel size, not the point scale: 0.5 across 1920 pixels is 960.
    ev.x = e.tfinger.x * float(_window.PixelWidth());
    ev.y = e.tfinger.y * float(_window.PixelHeight());
    out.push_back(ev);
}

void SdlInput::KeyDown(const SDL_Event& e, std::vector<InputEvent>& out) {
    // Repeats go first, or holding Alt+Enter would flip fullscreen back and forth.
    if (e.key.repeat) return;
    InputEvent ev = Of(InputEvent::Type::KeyDown);
    ev.key = MapKey(e.key.keysym.sym);
    // F11 reaches the engine, which toggles; Alt+Enter is the desktop habit, handled here.
    if (ev.key == Key::Enter && (e.key.keysym.mod & KMOD_ALT) && _altEnter) {
        _window.SetFullscreen(!_window.IsFullscreen());
        return;
    }
    out.push_back(ev);
}

void SdlInput::Translate(const SDL_Event& e, std::vector<InputEvent>& out) {
    switch (e.type) {
    case SDL_QUIT: out.push_back(Of(InputEvent::Type::Quit)); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEWHEEL: Pointer(e, out); break;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION: Finger(e, out); break;
    case SDL_KEYDOWN:
        // The back button of a phone or a browser comes as a key of its own.
        if (e.key.keysym.sym == SDLK_AC_BACK && !e.key.repeat) {
            // Leaving here keeps one press from also arriving as a KeyDown. A repeat goes on to
            // KeyDown, which drops it.
            out.push_back(Of(InputEvent::Type::Back));
            break;
        }
        KeyDown(e, out);
        break;
    case SDL_AUDIODEVICEREMOVED:
        if (e.adevice.iscapture) _microphone.OnDeviceRemoved(e.adevice.which);
        break;
    case SDL_AUDIODEVICEADDED:
        if (e.adevice.iscapture) _microphone.OnDeviceAdded();
        break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            InputEvent ev = Of(InputEvent::Type::Resize);
            // The size comes from the window because the event's own numbers are in points.
            ev.width = _window.PixelWidth();
            ev.height = _window.PixelHeight();
            out.push_back(ev);
            // Mouse events later in the same batch need the new scale.
            _window.PointerScale(_sx, _sy);
        } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST || e.window.event == SDL_WINDOWEVENT_HIDDEN ||
                   e.window.event == SDL_WINDOWEVENT_MINIMIZED) {
            // Minimising can raise more than one of these, so FocusLost may come several times in
            // a row.
            out.push_back(Of(InputEvent::Type::FocusLost));
        }
        break;
    case SDL_DROPFILE:
        // SDL leaves freeing the dropped name to the receiver, hence the owning SdlMemory; a null
        // name adds no event.
        if (const SdlMemory file{e.drop.file}) {
            InputEvent ev = Of(InputEvent::Type::FileDrop);
            ev.path = static_cast<const char*>(file.get());
            out.push_back(std::move(ev));
        }
        break;
    default: break;
    }
}

}  // namespace puffkin
