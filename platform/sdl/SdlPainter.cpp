#include "platform/sdl/SdlPainter.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/sdl/PictureCache.h"
#include "platform/sdl/TextCache.h"

namespace puffkin {

namespace {

Uint8 ToByte(float v) { return Uint8(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

}  // namespace

struct SdlPainter::View {
    const CameraView& camera;
    float pw, ph;
    float scale;  // pixels per world unit
    float cosR, sinR;

    // The view turns by the camera's rotation, so the world turns the other way.
    SDL_FPoint ToPixels(float x, float y, bool screenSpace) const {
        float dx = x - camera.x, dy = y - camera.y;
        if (!screenSpace && camera.rotation != 0.0f) {
            const float rx = dx * cosR + dy * sinR, ry = -dx * sinR + dy * cosR;
            dx = rx;
            dy = ry;
        }
        return SDL_FPoint{pw * 0.5f + dx * scale, ph * 0.5f - dy * scale};
    }
};

struct SdlPainter::Placed {
    float cx, cy, w, h;
    float rot;     // degrees counter-clockwise on screen
    double angle;  // the same as SDL turns: clockwise
    SDL_RendererFlip flip;
    Uint8 r, g, b, a;
    float reach;  // half the diagonal and a little: room for any rotation

    bool Outside(float x0, float y0, float x1, float y1) const {
        return cx + reach < x0 || cx - reach > x1 || cy + reach < y0 || cy - reach > y1;
    }
};

// Turns by whole quarters are baked into the raster; other angles go to the renderer.
struct SdlPainter::Turn {
    bool square;  // a whole number of quarter turns
    int turns;    // 0-3 when square
    int orient;   // as RasterWorker bakes it

    Turn(float rot, bool flipX) {
        const double quarters = double(rot) / 90.0;
        const double nearest = std::round(quarters);
        square = std::abs(quarters - nearest) < 1e-4;
        turns = square ? int(((long long)(nearest) % 4 + 4) % 4) : 0;
        orient = turns | (flipX ? kMirrored : 0);
    }
};

SdlPainter::Placed SdlPainter::Place(const DrawItem& it, const View& view) {
    const SDL_FPoint c = view.ToPixels(it.x, it.y, it.screenSpace);
    const float w = std::abs(it.width) * view.scale, h = std::abs(it.height) * view.scale;
    const bool turnsWithWorld = !it.screenSpace && view.camera.rotation != 0.0f;
    Placed p;
    p.cx = c.x, p.cy = c.y, p.w = w, p.h = h;
    p.rot = turnsWithWorld ? it.rotation - view.camera.rotation : it.rotation;
    p.angle = -double(p.rot);
    p.flip = it.flipX ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE;
    p.r = ToByte(it.color.r), p.g = ToByte(it.color.g), p.b = ToByte(it.color.b), p.a = ToByte(it.color.a);
    p.reach = 0.5f * std::sqrt(w * w + h * h) + 2;
    return p;
}

void SdlPainter::Draw(const DrawList& items, const CameraView& camera) {
    _pictures.BeginFrame();
    _texts.BeginFrame();
    SDL_SetRenderDrawColor(_renderer, ToByte(camera.clear.r), ToByte(camera.clear.g), ToByte(camera.clear.b), 255);
    SDL_RenderClear(_renderer);

    int pixelW = 0, pixelH = 0;
    SDL_GetRendererOutputSize(_renderer, &pixelW, &pixelH);
    const float camRad = camera.rotation * float(M_PI) / 180.0f;
    const View view{camera,           float(pixelW),
                    float(pixelH),    float(pixelH) / (2.0f * std::max(camera.halfHeight, 1e-4f)),
                    std::cos(camRad), std::sin(camRad)};

    for (const DrawItem& it : items) {
        if (it.color.a <= 0.0f) continue;
        const Placed p = Place(it, view);
        // Text is measured only when drawn, so it is never culled.
        if (it.kind != DrawItem::Kind::Text && p.Outside(0, 0, view.pw, view.ph)) continue;
        if (!Clip(it, view, p)) continue;
        switch (it.kind) {
        case DrawItem::Kind::Sprite:
        case DrawItem::Kind::Particle: Sprite(it, p, view.scale); break;
        case DrawItem::Kind::Rect: Rect(p); break;
        case DrawItem::Kind::Text: Text(it, p, view.scale); break;
        }
    }
    if (_clipOn) SDL_RenderSetClipRect(_renderer, nullptr);
    _clipOn = false;
    _pictures.EndFrame();
    _texts.EndFrame();
}

// Sets the item's clip rectangle on the renderer (when it changes); false when nothing of the
// item shows through it.
bool SdlPainter::Clip(const DrawItem& it, const View& view, const Placed& p) {
    if (!it.clip) {
        if (_clipOn) SDL_RenderSetClipRect(_renderer, nullptr);
        _clipOn = false;
        return true;
    }
    // In pixels; its bounding box when the camera turns the world.
    float x0 = view.pw, y0 = view.ph, x1 = 0, y1 = 0;
    for (const SDL_FPoint q : {view.ToPixels(it.clipXMin, it.clipYMin, it.screenSpace),
                               view.ToPixels(it.clipXMax, it.clipYMin, it.screenSpace),
                               view.ToPixels(it.clipXMax, it.clipYMax, it.screenSpace),
                               view.ToPixels(it.clipXMin, it.clipYMax, it.screenSpace)}) {
        x0 = std::min(x0, q.x);
        y0 = std::min(y0, q.y);
        x1 = std::max(x1, q.x);
        y1 = std::max(y1, q.y);
    }
    SDL_Rect rect;
    rect.x = int(std::lround(std::max(x0, 0.0f)));
    rect.y = int(std::lround(std::max(y0, 0.0f)));
    rect.w = int(std::lround(std::min(x1, view.pw))) - rect.x;
    rect.h = int(std::lround(std::min(y1, view.ph))) - rect.y;
    // Nothing of it shows: SDL would take an empty rectangle for no clipping at all.
    if (rect.w <= 0 || rect.h <= 0) return false;
    if (it.kind != DrawItem::Kind::Text &&
        p.Outside(float(rect.x), float(rect.y), float(rect.x + rect.w), float(rect.y + rect.h)))
        return false;
    if (!_clipOn || rect.x != _clip[0] || rect.y != _clip[1] || rect.w != _clip[2] || rect.h != _clip[3]) {
        SDL_RenderSetClipRect(_renderer, &rect);
        _clip[0] = rect.x, _clip[1] = rect.y, _clip[2] = rect.w, _clip[3] = rect.h;
        _clipOn = true;
    }
    return true;
}

// Tint and opacity on every copy; opaque art untinted needs no blending.
void SdlPainter::Tint(SDL_Texture* tex, const Placed& p, bool opaque) {
    SDL_SetTextureColorMod(tex, p.r, p.g, p.b);
    SDL_SetTextureAlphaMod(tex, p.a);
    SDL_SetTextureBlendMode(tex, opaque && p.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
}

// The whole texture into the box, turned by the item's angle about (turnX, turnY) in the box.
void SdlPainter::Copy(SDL_Texture* tex, const Placed& p, float x0, float y0, float w, float h, float turnX,
                      float turnY) {
    const SDL_FRect dst{x0, y0, w, h};
    const SDL_FPoint centre{turnX, turnY};
    if (p.angle == 0.0 && p.flip == SDL_FLIP_NONE) SDL_RenderCopyF(_renderer, tex, nullptr, &dst);
    else SDL_RenderCopyExF(_renderer, tex, nullptr, &dst, p.angle, &centre, p.flip);
}

// A raster's visible part scaled into the box (left, top, bw, bh); turned about the item's centre
// by its angle and mirrored when `turned`, else as baked into the raster.
void SdlPainter::CopyScaled(const Raster& ras, const Placed& p, float left, float top, float bw, float bh,
                            bool turned) {
    Tint(ras.texture.get(), p, ras.opaque);
    const double angle = turned ? p.angle : 0.0;
    const SDL_RendererFlip mirror = turned ? p.flip : SDL_FLIP_NONE;
    const float sx = bw / float(ras.fullW), sy = bh / float(ras.fullH);
    const int ox = mirror != SDL_FLIP_NONE ? ras.fullW - ras.ox - ras.w : ras.ox;
    const SDL_FRect dst{left + float(ox) * sx, top + float(ras.oy) * sy, float(ras.w) * sx, float(ras.h) * sy};
    if (angle == 0.0 && mirror == SDL_FLIP_NONE) {
        SDL_RenderCopyF(_renderer, ras.texture.get(), nullptr, &dst);
    } else {
        const SDL_FPoint centre{p.cx - dst.x, p.cy - dst.y};
        SDL_RenderCopyExF(_renderer, ras.texture.get(), nullptr, &dst, angle, &centre, mirror);
    }
}

// Pixel for pixel, on whole pixels: no scaling in the copy.
void SdlPainter::CopyExact(const Raster& ras, const Placed& p) {
    Tint(ras.texture.get(), p, ras.opaque);
    const int x0 = int(std::lround(p.cx - float(ras.fullW) * 0.5f));
    const int y0 = int(std::lround(p.cy - float(ras.fullH) * 0.5f));
    const SDL_Rect dst{x0 + ras.ox, y0 + ras.oy, ras.w, ras.h};
    SDL_RenderCopy(_renderer, ras.texture.get(), nullptr, &dst);
}

void SdlPainter::Sprite(const DrawItem& it, const Placed& p, float scale) {
    if (p.w < 0.5f || p.h < 0.5f) return;
    if (it.kind == DrawItem::Kind::Particle && it.image.empty()) {
        if (SDL_Texture* d = _pictures.Disc()) {
            Tint(d, p, false);
            Copy(d, p, p.cx - p.w / 2, p.cy - p.h / 2, p.w, p.h, p.w / 2, p.h / 2);
        }
        return;
    }
    const Turn turn(p.rot, it.flipX);
    if (it.tileWidth > 0 || it.tileHeight > 0) Tiles(it, p, turn, scale);
    else Picture(it, p, turn);
}

void SdlPainter::Picture(const DrawItem& it, const Placed& p, const Turn& turn) {
    const bool readable = !_pictures.Failed(it.image);
    if (readable && turn.square && Upright(it, p, turn)) return;
    if (readable) {
        if (Raster* ras = _pictures.Bucket(it.image, p.w, p.h, false)) {
            CopyScaled(*ras, p, p.cx - p.w / 2, p.cy - p.h / 2, p.w, p.h, true);
            return;
        }
    }
    if (SDL_Texture* tex = _pictures.Checker()) {
        SDL_SetTextureColorMod(tex, 255, 255, 255);
        SDL_SetTextureAlphaMod(tex, p.a);
        SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
        const SDL_FRect dst{p.cx - p.w / 2, p.cy - p.h / 2, p.w, p.h};
        SDL_RenderCopyExF(_renderer, tex, nullptr, &dst, p.angle, nullptr, p.flip);
    }
}

// A sprite turned by whole quarters, from a raster turned as it is: false when none is there.
bool SdlPainter::Upright(const DrawItem& it, const Placed& p, const Turn& turn) {
    // The drawn box on screen: width and height trade places after an odd turn.
    const float bw = (turn.turns & 1) ? p.h : p.w, bh = (turn.turns & 1) ? p.w : p.h;
    const int rw = RasterSize(p.w), rh = RasterSize(p.h);
    if (Raster* ras = _pictures.Exact(it.image, rw, rh, turn.orient, false)) {
        if (std::abs(float(ras->fullW) - bw) <= 1.5f && std::abs(float(ras->fullH) - bh) <= 1.5f) CopyExact(*ras, p);
        else CopyScaled(*ras, p, p.cx - bw / 2, p.cy - bh / 2, bw, bh, false);
        return true;
    }
    // Not there yet: a neighbour in size stands in, scaled.
    if (Raster* ras = _pictures.Nearest(it.image, rw, rh, turn.orient, false)) {
        CopyScaled(*ras, p, p.cx - bw / 2, p.cy - bh / 2, bw, bh, false);
        return true;
    }
    return false;
}

void SdlPainter::Tiles(const DrawItem& it, const Placed& p, const Turn& turn, float scale) {
    float tw = it.tileWidth > 0 ? it.tileWidth * scale : p.w;
    float th = it.tileHeight > 0 ? it.tileHeight * scale : p.h;
    // Never thousands of tiny tiles: grow them instead.
    while (std::ceil(p.w / tw) * std::ceil(p.h / th) > 4096) {
        tw *= 2;
        th *= 2;
    }
    // Unturned tiles are copied pixel for pixel from a raster mirrored as the item is.
    const bool flat = turn.square && turn.turns == 0;
    Raster* ras = flat ? _pictures.Exact(it.image, RasterSize(tw), RasterSize(th), turn.orient, true) : nullptr;
    bool exact = ras && std::abs(float(ras->fullW) - tw) <= 1.5f && std::abs(float(ras->fullH) - th) <= 1.5f;
    if (!exact) ras = _pictures.Bucket(it.image, tw, th, true);
    SDL_Texture* tex = ras ? ras->texture.get() : _pictures.Checker();
    if (!tex) return;
    Tint(tex, p, ras && ras->opaque);
    // Source rectangles count the texture's pixels, fewer than the raster's when it was too big.
    int texW = 8, texH = 8;
    SDL_QueryTexture(tex, nullptr, nullptr, &texW, &texH);
    exact = exact && texW == ras->fullW && texH == ras->fullH;
    const float left = p.cx - p.w / 2, top = p.cy - p.h / 2;
    for (float ly = 0; ly < p.h - 0.01f; ly += th) {
        const float ch = std::min(th, p.h - ly);
        for (float lx = 0; lx < p.w - 0.01f; lx += tw) {
            const float cw = std::min(tw, p.w - lx);
            // Whole-pixel edges shared by neighbours, so no seam shows between tiles.
            const float fx = it.flipX ? left + (p.w - lx - cw) : left + lx;
            const float x0 = std::round(fx), x1 = std::round(fx + cw);
            const float y0 = std::round(top + ly), y1 = std::round(top + ly + ch);
            if (x1 <= x0 || y1 <= y0) continue;
            if (exact) {
                // The mirrored raster's cut-off tile is its right-hand part.
                const int sw = std::min(texW, int(x1 - x0)), sh = std::min(texH, int(y1 - y0));
                const SDL_Rect src{it.flipX ? texW - sw : 0, 0, sw, sh};
                const SDL_Rect dst{int(x0), int(y0), sw, sh};
                SDL_RenderCopy(_renderer, tex, &src, &dst);
                // A tile one pixel wider than the raster: the last column repeated.
                if (int(x1 - x0) > sw) {
                    const SDL_Rect col{it.flipX ? 0 : texW - 1, 0, 1, sh};
                    const SDL_Rect to{int(x0) + sw, int(y0), int(x1 - x0) - sw, sh};
                    SDL_RenderCopy(_renderer, tex, &col, &to);
                }
                continue;
            }
            const SDL_Rect src{0, 0, std::max(1, int(std::lround(texW * cw / tw))),
                               std::max(1, int(std::lround(texH * ch / th)))};
            const SDL_FRect dst{x0, y0, x1 - x0, y1 - y0};
            const SDL_FPoint centre{p.cx - x0, p.cy - y0};
            if (p.angle == 0.0 && p.flip == SDL_FLIP_NONE) SDL_RenderCopyF(_renderer, tex, &src, &dst);
            else SDL_RenderCopyExF(_renderer, tex, &src, &dst, p.angle, &centre, p.flip);
        }
    }
}

// Two triangles, so rotation and alpha work without a texture.
void SdlPainter::Rect(const Placed& p) {
    const float hw = p.w / 2, hh = p.h / 2;
    const float rad = float(p.angle) * float(M_PI) / 180.0f;
    const float c = std::cos(rad), s = std::sin(rad);
    const float corners[4][2] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
    SDL_Vertex v[4];
    for (int i = 0; i < 4; ++i) {
        const float x = corners[i][0], y = corners[i][1];
        v[i].position = SDL_FPoint{p.cx + x * c - y * s, p.cy + x * s + y * c};
        v[i].color = SDL_Color{p.r, p.g, p.b, p.a};
        v[i].tex_coord = SDL_FPoint{0, 0};
    }
    static const int idx[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(_renderer, nullptr, v, 4, idx, 6);
}

void SdlPainter::Text(const DrawItem& it, const Placed& p, float scale) {
    if (it.text.empty()) return;
    const float linePx = it.fontSize * scale;
    if (linePx < 2) return;
    const int points = _texts.PointsFor(linePx);
    const TextTexture* t = points > 0 ? _texts.Text(it.text, points) : nullptr;
    // No font: a bar of roughly the text's size stands in for it.
    SDL_Texture* tex = t ? t->texture.get() : _pictures.Checker();
    if (!tex) return;
    const float tw = t ? float(t->w) : linePx * 0.55f * float(it.text.size());
    const float th = t ? float(t->h) : linePx;
    // On whole pixels, so the copy is not resampled.
    const float x0 = std::round(it.align < 0 ? p.cx : it.align > 0 ? p.cx - tw : p.cx - tw / 2);
    const float y0 = std::round(p.cy - th / 2);
    Tint(tex, p, false);
    if (t && p.angle == 0.0 && p.flip == SDL_FLIP_NONE) {
        const SDL_Rect dst{int(x0), int(y0), t->w, t->h};
        SDL_RenderCopy(_renderer, tex, nullptr, &dst);
    } else {
        Copy(tex, p, x0, y0, tw, th, p.cx - x0, th / 2);
    }
}

}  // namespace puffkin
