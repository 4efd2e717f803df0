#pragma once
// Draws the engine's draw list with an SDL renderer: sprites (pixel for pixel where they sit
// upright, scaled otherwise), tiles, particles, rectangles and text, each inside its clip area,
// with placeholders for art or a font that is missing.
#include "platform/engine/Render.h"

struct SDL_Renderer;
struct SDL_Texture;

namespace puffkin {

class PictureCache;
class TextCache;
struct Raster;

class SdlPainter {
public:
    SdlPainter(SDL_Renderer* renderer, PictureCache& pictures, TextCache& texts)
        : _renderer(renderer), _pictures(pictures), _texts(texts) {}

    void Draw(const DrawList& items, const CameraView& camera);

private:
    struct View;    // world to pixels for this frame
    struct Placed;  // one item in pixels, with its tint
    struct Turn;    // how a sprite's rotation is drawn

    static Placed Place(const DrawItem& it, const View& view);
    bool Clip(const DrawItem& it, const View& view, const Placed& p);
    void Sprite(const DrawItem& it, const Placed& p, float scale);
    void Picture(const DrawItem& it, const Placed& p, const Turn& turn);
    bool Upright(const DrawItem& it, const Placed& p, const Turn& turn);
    void Tiles(const DrawItem& it, const Placed& p, const Turn& turn, float scale);
    void Rect(const Placed& p);
    void Text(const DrawItem& it, const Placed& p, float scale);

    void Tint(SDL_Texture* tex, const Placed& p, bool opaque);
    void Copy(SDL_Texture* tex, const Placed& p, float x0, float y0, float w, float h, float turnX, float turnY);
    void CopyScaled(const Raster& ras, const Placed& p, float left, float top, float bw, float bh, bool turned);
    void CopyExact(const Raster& ras, const Placed& p);

    SDL_Renderer* _renderer;
    PictureCache& _pictures;
    TextCache& _texts;
    bool _clipOn = false;
    int _clip[4] = {0, 0, 0, 0};  // x, y, w, h of the clip rectangle set on the renderer
};

}  // namespace puffkin
