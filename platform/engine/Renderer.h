#pragma once
// Pictures: everything that adds items to the frame's DrawList.
// Drawing order: sortingOrder, then creation order of the objects (later on top).
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Render.h"
#include "platform/system/Math.h"

namespace puffkin {

class Renderer : public Component {
public:
    ~Renderer() override;

    Color color;  // tint; color.a is the picture's own opacity

    int sortingOrder() const { return _sortingOrder; }
    void SetSortingOrder(int order);
    // Opacity keeping the colour.
    void SetAlpha(float a) { color.a = a; }
    float alpha() const { return color.a; }

    // World-space axis-aligned bounds of what is drawn.
    virtual Rect bounds() const = 0;
    // Appends this frame's items at out[count...], reusing the slots already there.
    virtual void Draw(DrawList& out, std::size_t& count) const = 0;

protected:
    // Slot `count` of out, grown when needed, then count + 1; marked as drawn by this object.
    DrawItem& NextItem(DrawList& out, std::size_t& count) const;
    // Fills centre, size, rotation and flip from the object's world matrix for a local rectangle.
    void PlaceItem(DrawItem& d, Vec2 localCenter, Vec2 localSize) const;
    Color DrawColor() const;  // colour with the group opacity applied

private:
    friend class Engine;
    int _sortingOrder = 0;
};

// A picture in the world. size is the drawn size at scale 1 in world units. In Tiled mode the art
// repeats every tileSize world units over the drawn size (which can be changed freely).
class Sprite : public ComponentOf<Sprite, Renderer> {
public:
    enum class DrawMode : std::uint8_t { Simple, Tiled };
    std::string image;  // content-relative path of the art
    Vec2 size{1, 1};
    Vec2 offset{0, 0};  // centre of the picture in the object's local space
    DrawMode drawMode = DrawMode::Simple;
    Vec2 tileSize{1, 1};
    bool flipX = false;
    bool screenSpace = false;  // drawn without the camera's rotation (UI pictures)

    Rect bounds() const override;
    void Draw(DrawList& out, std::size_t& count) const override;
};

// A UI picture: a sprite drawn without the camera's rotation; its size follows a LayoutRect on
// the same object when there is one.
class Image : public ComponentOf<Image, Sprite> {
public:
    Image() { screenSpace = true; }
    Rect bounds() const override;
    void Draw(DrawList& out, std::size_t& count) const override;
};

// A line of text. fontSize is the line height in world units; align -1 left, 0 centre, 1 right.
class TextLabel : public ComponentOf<TextLabel, Renderer> {
public:
    std::string text;
    float fontSize = 0.5f;
    int align = 0;
    bool screenSpace = true;
    // A band drawn right behind the text (alpha 0: none), as large as the text plus the padding
    // on each side and fading with it: the text reads on any background.
    Color backing{0, 0, 0, 0};
    Vec2 backingPadding{0.3f, 0.1f};

    // Above 0: a text wider than this is drawn smaller to fit it, down to kSmallestFit of
    // fontSize (a translation longer than the English stays inside its button).
    float fitWidth = 0;
    static constexpr float kSmallestFit = 0.6f;

    // A text of its own making (a name, a figure): no longer one from the catalogue.
    void SetText(std::string t) {
        text = std::move(t);
        catalogueKey.clear();
    }
    // A text from the catalogue, by its English key, in the language in use, wrapped to
    // `wrapWidth` when above 0; Retranslate sets it again after a change of language.
    void SetCatalogueText(std::string english, float wrapWidth = 0);
    void Retranslate();
    void OnLanguageChanged() override { Retranslate(); }
    std::string catalogueKey;
    float catalogueWrap = 0;
    // The line height the text is drawn at: fontSize, or less where fitWidth asks for it.
    float shownFontSize() const;
    // Extent as the UI font draws it (TextMetrics); '\n' starts a new line.
    Rect bounds() const override;
    void Draw(DrawList& out, std::size_t& count) const override;
};

}  // namespace puffkin
