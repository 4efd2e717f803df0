/*
 * Turns sprites, UI pictures and labels into draw items and works out the world rectangles they
 * cover. NextItem hands Draw a recycled slot that may still hold what another item wrote there, so
 * Draw has to set or clear the fields its kind depends on. Pictures get their placement from the
 * world matrix through PlaceItem. Labels get their extent from the text metrics, and their bounds
 * size both the text and the band behind it.
 */
#include "platform/engine/Renderer.h"

#include <algorithm>
#include <vector>
#include "platform/engine/GameObject.h"
#include "platform/engine/Layout.h"
#include "platform/engine/Scene.h"
#include "platform/engine/TextMetrics.h"
#include "platform/system/Translation.h"

namespace puffkin {

Renderer::~Renderer() = default;

void Renderer::SetSortingOrder(int order) {
    if (order == _sortingOrder) return;
    _sortingOrder = order;
    // The attached() test comes first so that an unattached renderer never reaches gameObject(); a
    // template asks for no re-sort.
    if (attached() && !gameObject().isTemplate()) gameObject().scene().RenderOrderChanged();
}

DrawItem& Renderer::NextItem(DrawList& out, std::size_t& count) const {
    // Growing the list can move its items, so a reference from an earlier call must not be used
    // after the next one.
    if (count == out.size()) out.emplace_back();
    DrawItem& d = out[count++];
    d.owner = gameObject().id();
    return d;
}

Color Renderer::DrawColor() const {
    Color c = color;
    c.a *= gameObject().worldOpacity();
    return c;
}

namespace {
// Takes the smallest upright box around the four transformed corners: a 2 by 1 rectangle turned 90
// degrees about its centre comes out 1 wide and 2 high.
Rect BoundsOf(const Affine2& m, Vec2 center, Vec2 size) {
    Vec2 h = size / 2;
    Vec2 p[4] = {m.Apply(center + Vec2{-h.x, -h.y}), m.Apply(center + Vec2{h.x, -h.y}),
                 m.Apply(center + Vec2{h.x, h.y}), m.Apply(center + Vec2{-h.x, h.y})};
    Rect r{p[0].x, p[0].y, p[0].x, p[0].y};
    for (int i = 1; i < 4; ++i) {
        r.xMin = std::min(r.xMin, p[i].x);
        r.xMax = std::max(r.xMax, p[i].x);
        r.yMin = std::min(r.yMin, p[i].y);
        r.yMax = std::max(r.yMax, p[i].y);
    }
    return r;
}

}  // namespace

// Column lengths give the size, so mirroring cannot make it negative. The angle is read from the y
// axis: a scale of (-2, 1) gives double width, a flip and no turn, while (1, -1) gives a flip plus
// a half turn, which is the same picture.
void Renderer::PlaceItem(DrawItem& d, Vec2 localCenter, Vec2 localSize) const {
    const Affine2 m = transform().WorldMatrix();
    Vec2 c = m.Apply(localCenter);
    d.x = c.x;
    d.y = c.y;
    d.width = std::sqrt(m.a * m.a + m.c * m.c) * std::fabs(localSize.x);
    d.height = std::sqrt(m.b * m.b + m.d * m.d) * std::fabs(localSize.y);
    d.flipX = m.Determinant() < 0;
    d.rotation = std::atan2(-m.b, m.d) / kDegToRad;
}

// ---- Sprite -----------------------------------------------------------------------------------

Rect Sprite::bounds() const { return BoundsOf(transform().WorldMatrix(), offset, size); }

void Sprite::Draw(DrawList& out, std::size_t& count) const {
    DrawItem& d = NextItem(out, count);
    d.kind = DrawItem::Kind::Sprite;
    PlaceItem(d, offset, size);
    // A mirrored object and a mirrored picture cancel out.
    d.flipX = d.flipX != flipX;
    d.color = DrawColor();
    d.image = image;  // assignment reuses the slot's buffer: no allocation in steady state
    if (drawMode == DrawMode::Tiled) {
        // Tiles scale with the object: size 4 and tile 1 at scale 2 give 8 and 2, still four
        // repeats.
        Vec2 s = transform().lossyScale();
        d.tileWidth = std::fabs(tileSize.x * s.x);
        d.tileHeight = std::fabs(tileSize.y * s.y);
    } else {
        d.tileWidth = d.tileHeight = 0;
    }
    d.text.clear();
    d.align = 0;
    d.screenSpace = screenSpace;
}

// ---- Image ------------------------------------------------------------------------------------

Rect Image::bounds() const {
    Vec2 s = size;
    if (auto* l = gameObject().GetComponent<LayoutRect>()) s = l->size();
    return BoundsOf(transform().WorldMatrix(), offset, s);
}

void Image::Draw(DrawList& out, std::size_t& count) const {
    // Kept before Sprite::Draw advances count, to find the item again and place it with the
    // layout's size.
    std::size_t first = count;
    Sprite::Draw(out, count);
    if (auto* l = gameObject().GetComponent<LayoutRect>()) PlaceItem(out[first], offset, l->size());
}

// ---- TextLabel --------------------------------------------------------------------------------

void TextLabel::SetCatalogueText(std::string english, float wrapWidth) {
    catalogueKey = std::move(english);
    catalogueWrap = wrapWidth;
    Retranslate();
}

void TextLabel::Retranslate() {
    if (catalogueKey.empty()) return;
    std::string t = Tr(catalogueKey);
    text = catalogueWrap > 0 ? WrapText(t, fontSize, catalogueWrap) : std::move(t);
}

// Width grows in proportion to line height, so one division finds the fit. With fontSize 0.5 and
// fitWidth 3, a width of 4 gives 0.375; a width of 6 would give 0.25 but stops at 0.3, and the
// text then stays wider than fitWidth.
float TextLabel::shownFontSize() const {
    if (fitWidth <= 0 || text.empty()) return fontSize;
    const float width = TextExtent(text, fontSize).x;
    if (width <= fitWidth) return fontSize;
    return std::max(fontSize * kSmallestFit, fontSize * fitWidth / width);
}

Rect TextLabel::bounds() const {
    Vec2 s = transform().lossyScale();
    const Vec2 extent = TextExtent(text, shownFontSize());
    float h = extent.y * std::fabs(s.y);
    float w = extent.x * std::fabs(s.x);
    Vec3 p = transform().position();
    float left = align < 0 ? p.x : align > 0 ? p.x - w : p.x - w / 2;
    return {left, p.y - h / 2, left + w, p.y + h / 2};
}

void TextLabel::Draw(DrawList& out, std::size_t& count) const {
    if (text.empty()) return;
    Rect b = bounds();
    const Color c = DrawColor();
    // The band is added before the text because the list is drawn in order.
    if (backing.a > 0) {
        DrawItem& r = NextItem(out, count);
        r.kind = DrawItem::Kind::Rect;
        const Vec2 s = transform().lossyScale();
        r.x = b.center().x;
        r.y = b.center().y;
        r.width = b.width() + 2 * backingPadding.x * std::fabs(s.x);
        r.height = b.height() + 2 * backingPadding.y * std::fabs(s.y);
        r.rotation = transform().rotation();
        r.flipX = false;
        r.color = backing;
        r.color.a *= c.a;
        r.image.clear();
        r.text.clear();
        r.tileWidth = r.tileHeight = 0;
        r.align = 0;
        r.screenSpace = screenSpace;
    }
    DrawItem& d = NextItem(out, count);
    d.kind = DrawItem::Kind::Text;
    Vec3 p = transform().position();
    d.x = p.x;
    d.y = p.y;
    d.width = b.width();
    d.height = b.height();
    d.rotation = transform().rotation();
    d.flipX = false;
    d.color = c;
    d.image.clear();
    d.text = text;
    d.fontSize = shownFontSize() * std::fabs(transform().lossyScale().y);
    d.align = align;
    d.tileWidth = d.tileHeight = 0;
    d.screenSpace = screenSpace;
}

}  // namespace puffkin
