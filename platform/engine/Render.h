#pragma once
// What the scene hands a backend to draw each frame: a flat list in drawing order.
#include <cstdint>
#include <string>
#include <vector>

namespace puffkin {

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
};

struct DrawItem {
    enum class Kind : std::uint8_t { Sprite, Text, Rect, Particle };
    Kind kind = Kind::Sprite;
    // World-space centre and full size (after scale), rotation about the screen axis in degrees
    // (counter-clockwise), flipX when the object is turned about the vertical axis past 90 degrees.
    float x = 0, y = 0, width = 1, height = 1;
    float rotation = 0;
    bool flipX = false;
    Color color;          // tint, alpha includes opacity
    std::string image;    // Sprite: content-relative path of the art (SVG or PNG)
    float tileWidth = 0;  // Sprite: > 0 repeats the image every tileWidth world units
    float tileHeight = 0;
    std::string text;          // Text: the string, centred on (x, y) unless align says otherwise
    float fontSize = 0.5f;     // Text: line height in world units
    int align = 0;             // Text: -1 left, 0 centre, 1 right
    bool screenSpace = false;  // drawn without the camera's rotation (UI)
    std::uint64_t owner = 0;   // id of the object that drew it, for checks of the drawn frame
    // When clip is set, only the part inside this world rectangle is drawn (rows of a scrolling
    // list at the viewport's edge). Set afresh for every item each frame by the engine.
    bool clip = false;
    float clipXMin = 0, clipYMin = 0, clipXMax = 0, clipYMax = 0;
};

struct CameraView {
    float x = 0, y = 0;    // centre in world units
    float halfHeight = 5;  // orthographic size: half the visible height
    float rotation = 0;    // degrees about the screen axis
    Color clear{0.05f, 0.2f, 0.35f, 1};
};

using DrawList = std::vector<DrawItem>;

}  // namespace puffkin
