#pragma once
// Input events from a backend, in window pixels (origin top left, y down).
#include <cstdint>
#include <string>

namespace puffkin {

enum class Key : std::uint8_t { None, Enter, Space, Escape, Left, Right, Up, Down, Tab, F11, Other };

struct InputEvent {
    // FocusLost: the window lost the player's attention (minimised, hidden, another window or tab in
    // front); Back: the system's back gesture or button (a browser's history step back).
    enum class Type : std::uint8_t {
        PointerDown,
        PointerMove,
        PointerUp,
        Wheel,
        KeyDown,
        Resize,
        Quit,
        FileDrop,
        FocusLost,
        Back
    };
    Type type = Type::PointerMove;
    float x = 0, y = 0;  // pointer position in pixels
    float wheelY = 0;    // wheel steps, positive away from the user
    int pointerId = 0;   // 0 for the mouse, finger ids for touch
    Key key = Key::None;
    int width = 0, height = 0;  // Resize: new size in pixels
    std::string path = {};      // FileDrop: the file dropped on the window
};

}  // namespace puffkin
