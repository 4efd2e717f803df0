#pragma once
// Reads a drawn frame (the engine's DrawList, each item naming the object that drew it) as a
// player looks at it, and lists what is wrong with its layout: texts too small to read, texts or
// buttons that leave the screen, their panel or their button, texts or buttons on top of each
// other, star groups over words, the Puffkin on a button, a banner or a text, texts on the sand
// floor without a backing, and the logo pressed against the screen edge.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Render.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/Widgets.h"

namespace puffkin::layout {

struct Rules {
    float minTextPx = 12;        // smallest readable line height in pixels
    float tolerancePx = 1;       // antialiased edges may touch
    float logoMarginPx = 0;      // set from the screen: the logo keeps this far from every edge
    float floorFraction = 0.2f;  // the sand floor: the bottom fifth of the screen
};

struct Problems {
    std::vector<std::string> lines;
    void Add(std::string s) { lines.push_back(std::move(s)); }
    bool empty() const { return lines.empty(); }
    std::string Text() const {
        std::string s;
        for (const auto& l : lines) s += "  " + l + "\n";
        return s;
    }
};

class Checker {
public:
    // The frame last drawn by `engine`, at pixelsPerUnit, the screen as the world rectangle.
    Checker(Engine& engine, const Rect& screen, float pixelsPerUnit, const GameObject* avatar,
            const GameObject* exemptButton, Rules rules = {})
        : _engine(engine), _screen(screen), _ppu(pixelsPerUnit), _avatar(avatar), _exempt(exemptButton), _rules(rules) {
        Collect();
    }

    Problems Check() const {
        Problems p;
        CheckTexts(p);
        CheckButtons(p);
        CheckAvatar(p);
        CheckFloor(p);
        CheckLogo(p);
        return p;
    }

private:
    struct Text {
        std::string text;
        Rect rect;     // as drawn
        Rect visible;  // inside its clip area
        bool clipped = false;
        Rect clip;
        float px = 0;
        const GameObject* owner = nullptr;
        std::size_t order = 0;  // position in the draw list
    };
    struct ButtonBox {
        std::string name;
        Rect rect, visible;
        const GameObject* object = nullptr;
        bool clipped = false;
        Rect clip;
        std::size_t order = 0;  // of its face
    };
    struct Picture {
        std::string image;
        Rect rect;
        float alpha = 1;
        bool ui = false;
        const GameObject* owner = nullptr;
        std::size_t order = 0;
        bool sideways = false;  // its list's clip cuts it left or right, not where rows scroll out
    };

    static Rect ItemRect(const DrawItem& d) {
        float w = d.width, h = d.height;
        if (std::fabs(d.rotation) > 0.5f) {
            const float r = d.rotation * kDegToRad;
            const float c = std::fabs(std::cos(r)), s = std::fabs(std::sin(r));
            const float rw = w * c + h * s, rh = w * s + h * c;
            w = rw;
            h = rh;
        }
        if (d.kind == DrawItem::Kind::Text) {
            const float left = d.align < 0 ? d.x : d.align > 0 ? d.x - w : d.x - w / 2;
            return {left, d.y - h / 2, left + w, d.y + h / 2};
        }
        return Rect::FromCenterSize({d.x, d.y}, {w, h});
    }
    static Rect Intersect(const Rect& a, const Rect& b) {
        return {std::max(a.xMin, b.xMin), std::max(a.yMin, b.yMin), std::min(a.xMax, b.xMax), std::min(a.yMax, b.yMax)};
    }
    static bool Empty(const Rect& r) { return r.xMax <= r.xMin || r.yMax <= r.yMin; }
    static bool IsUnder(const GameObject* o, const GameObject* root) {
        for (; o; o = o->parent())
            if (o == root) return true;
        return false;
    }
    static const Button* ButtonAbove(const GameObject* o) {
        for (; o; o = o->parent())
            if (const Button* b = o->GetComponent<Button>()) return b;
        return nullptr;
    }
    // The nearest ancestor drawing a dialog panel, and the panel's picture.
    const Picture* PanelAbove(const GameObject* o) const {
        for (; o; o = o->parent())
            for (const Picture& p : _pictures)
                if (p.owner == o && p.image == "art/ui/panel.svg") return &p;
        return nullptr;
    }

    // Whether a dialog panel drawn after the item (and not holding it) covers all of `region`.
    bool Hidden(const Rect& region, std::size_t order, const GameObject* owner) const {
        for (const Picture& q : _pictures)
            if (q.image == "art/ui/panel.svg" && q.order > order && !IsUnder(owner, q.owner) && Inside(region, q.rect))
                return true;
        return false;
    }
    // Two items overlap where the player sees both: deeper than the tolerance, and not where a
    // dialog covers one of them.
    bool SeenOverlap(const Rect& a, std::size_t aOrder, const GameObject* aOwner, const Rect& b, std::size_t bOrder,
                     const GameObject* bOwner) const {
        if (!Overlap(a, b)) return false;
        const Rect i = Intersect(a, b);
        return !Hidden(i, aOrder, aOwner) && !Hidden(i, bOrder, bOwner);
    }

    // Overlap deeper than the tolerance on both axes.
    bool Overlap(const Rect& a, const Rect& b) const {
        const Rect i = Intersect(a, b);
        const float t = _rules.tolerancePx / _ppu;
        return i.xMax - i.xMin > t && i.yMax - i.yMin > t;
    }
    bool Inside(const Rect& inner, const Rect& outer) const {
        const float t = _rules.tolerancePx / _ppu;
        return inner.xMin >= outer.xMin - t && inner.xMax <= outer.xMax + t && inner.yMin >= outer.yMin - t &&
               inner.yMax <= outer.yMax + t;
    }
    bool InsideX(const Rect& inner, const Rect& outer) const {
        const float t = _rules.tolerancePx / _ppu;
        return inner.xMin >= outer.xMin - t && inner.xMax <= outer.xMax + t;
    }
    std::string Px(const Rect& r) const {
        char buf[96];
        std::snprintf(buf, sizeof buf, "[%.0f..%.0f x %.0f..%.0f px]", (r.xMin - _screen.xMin) * _ppu,
                      (r.xMax - _screen.xMin) * _ppu, (_screen.yMax - r.yMax) * _ppu, (_screen.yMax - r.yMin) * _ppu);
        return buf;
    }

    void Collect() {
        const DrawList& list = _engine.drawList();
        const std::size_t n = std::min(list.size(), _engine.drawCount());
        for (std::size_t i = 0; i < n; ++i) {
            const DrawItem& d = list[i];
            if (d.color.a < 0.1f) continue;  // faded out: not seen
            const GameObject* owner = _engine.FindById(d.owner);
            const Rect r = ItemRect(d);
            const Rect clip{d.clipXMin, d.clipYMin, d.clipXMax, d.clipYMax};
            if (d.kind == DrawItem::Kind::Text) {
                if (d.text.empty()) continue;
                Text t{d.text, r, d.clip ? Intersect(r, clip) : r, d.clip, clip, d.fontSize * _ppu, owner, i};
                if (Empty(t.visible) || Empty(Intersect(t.visible, _screen))) continue;  // scrolled out, parked
                _pendingTexts.push_back(t);
            } else if (d.kind == DrawItem::Kind::Sprite || (d.kind == DrawItem::Kind::Rect && d.screenSpace)) {
                Rect v = d.clip ? Intersect(r, clip) : r;
                if (Empty(v) || Empty(Intersect(v, _screen))) continue;
                _pictures.push_back({d.image, v, d.color.a, d.screenSpace, owner, i, d.clip && !InsideX(r, clip)});
            }
        }
        // Texts wholly under a dialog drawn over them are not seen.
        for (const Text& t : _pendingTexts)
            if (!Hidden(t.visible, t.order, t.owner)) _texts.push_back(t);
        // Buttons a player can press now: enabled, live, with their face on the screen.
        for (const Picture& p : _pictures) {
            const Button* b = p.owner ? p.owner->GetComponent<Button>() : nullptr;
            if (!b || !b->interactable || !b->gameObject().activeInHierarchy()) continue;
            if (p.image == "art/ui/panel.svg") continue;  // a dialog taking the presses on it, not a button
            bool seen = false;
            for (const ButtonBox& x : _buttons) seen |= x.object == p.owner;
            if (seen) continue;
            ButtonBox box{p.owner->name(), b->HitRect(), b->HitRect(), p.owner, false, {}, p.order};
            Rect clip;
            if (ClipRectOf(*p.owner, clip)) {
                box.clipped = true;
                box.clip = clip;
                box.visible = Intersect(box.rect, clip);
                if (Empty(box.visible)) continue;
            }
            if (Empty(Intersect(box.visible, _screen))) continue;
            // Under a dialog drawn over it, a button is neither seen nor pressed.
            if (Hidden(box.visible, p.order, p.owner)) continue;
            _buttons.push_back(box);
        }
    }

    void CheckTexts(Problems& p) const {
        for (const Text& t : _texts) {
            const std::string what = "text \"" + t.text + "\" " + Px(t.rect);
            if (t.px < _rules.minTextPx - 0.01f)
                p.Add(what + " is " + std::to_string(int(std::lround(t.px))) + " px tall, under " +
                      std::to_string(int(_rules.minTextPx)));
            // A list's rows may scroll out at the top and bottom, never sideways.
            if (!(t.clipped ? InsideX(t.rect, t.clip) && Inside(t.visible, _screen) : Inside(t.rect, _screen)))
                p.Add(what + " is cut by the " + (t.clipped ? "list's" : "screen's") + " edge");
            if (const Button* b = ButtonAbove(t.owner)) {
                if (!Inside(t.rect, b->HitRect())) p.Add(what + " sticks out of its button " + b->gameObject().name());
            }
            if (const Picture* panel = PanelAbove(t.owner))
                if (!Inside(t.rect, panel->rect)) p.Add(what + " leaves its panel " + Px(panel->rect));
            for (const ButtonBox& b : _buttons)
                if (ButtonAbove(t.owner) != b.object->GetComponent<Button>() &&
                    SeenOverlap(t.visible, t.order, t.owner, b.visible, b.order, b.object))
                    p.Add(what + " lies on the button " + b.name);
            for (const Picture& s : _pictures)
                if (s.image.find("art/ui/star") == 0 && !IsUnder(s.owner, t.owner) &&
                    SeenOverlap(t.visible, t.order, t.owner, s.rect, s.order, s.owner))
                    p.Add(what + " lies under a star " + Px(s.rect));
        }
        for (const Picture& s : _pictures)
            if (s.image.find("art/ui/star") == 0 && s.sideways)
                p.Add("a star " + Px(s.rect) + " is cut by the list's edge");
        for (std::size_t i = 0; i < _texts.size(); ++i)
            for (std::size_t j = i + 1; j < _texts.size(); ++j)
                if (SeenOverlap(_texts[i].visible, _texts[i].order, _texts[i].owner, _texts[j].visible, _texts[j].order,
                                _texts[j].owner))
                    p.Add("texts \"" + _texts[i].text + "\" and \"" + _texts[j].text + "\" overlap " +
                          Px(Intersect(_texts[i].visible, _texts[j].visible)));
    }

    void CheckButtons(Problems& p) const {
        for (std::size_t i = 0; i < _buttons.size(); ++i) {
            const ButtonBox& b = _buttons[i];
            if (!(b.clipped ? InsideX(b.rect, b.clip) && Inside(b.visible, _screen) : Inside(b.rect, _screen)))
                p.Add("button " + b.name + " " + Px(b.rect) + " is cut by the edge");
            if (const Picture* panel = PanelAbove(b.object->parent()))
                if (!Inside(b.rect, panel->rect)) p.Add("button " + b.name + " leaves its panel");
            for (std::size_t j = i + 1; j < _buttons.size(); ++j)
                if (SeenOverlap(b.visible, b.order, b.object, _buttons[j].visible, _buttons[j].order,
                                _buttons[j].object))
                    p.Add("buttons " + b.name + " and " + _buttons[j].name + " overlap " +
                          Px(Intersect(b.visible, _buttons[j].visible)));
        }
    }

    Rect AvatarRect(bool& any) const {
        Rect r{};
        any = false;
        for (const Picture& s : _pictures) {
            if (!IsUnder(s.owner, _avatar)) continue;
            r = any ? Rect{std::min(r.xMin, s.rect.xMin), std::min(r.yMin, s.rect.yMin), std::max(r.xMax, s.rect.xMax),
                           std::max(r.yMax, s.rect.yMax)}
                    : s.rect;
            any = true;
        }
        return r;
    }

    void CheckAvatar(Problems& p) const {
        if (!_avatar || !_avatar->activeInHierarchy()) return;
        bool any = false;
        const Rect a = AvatarRect(any);
        if (!any) return;
        // A dialog drawn over the Puffkin hides it: what is on the dialog is not on the fish.
        std::size_t last = 0;
        for (const Picture& s : _pictures)
            if (IsUnder(s.owner, _avatar)) last = std::max(last, s.order);
        auto hidden = [&](const GameObject* o) {
            const Picture* panel = PanelAbove(o);
            return panel && panel->order > last;
        };
        for (const ButtonBox& b : _buttons)
            if (b.object != _exempt && !hidden(b.object) && Overlap(a, b.visible))
                p.Add("the Puffkin " + Px(a) + " lies on the button " + b.name);
        for (const Text& t : _texts)
            if (!hidden(t.owner) && Overlap(a, t.visible))
                p.Add("the Puffkin " + Px(a) + " lies on the text \"" + t.text + "\"");
        for (const Picture& s : _pictures)
            if (s.image.find("banner") != std::string::npos && Overlap(a, s.rect))
                p.Add("the Puffkin " + Px(a) + " lies under the banner " + s.image);
    }

    // The sand and its coral are busy: a word there needs a picture behind it (a row band, a
    // button face, a backing).
    void CheckFloor(Problems& p) const {
        const float floorTop = _screen.yMin + _rules.floorFraction * _screen.height();
        for (const Text& t : _texts) {
            if (t.visible.yMin >= floorTop) continue;
            bool backed = false;
            for (const Picture& s : _pictures)
                backed |= s.ui && s.order < t.order && s.alpha >= 0.3f && Inside(t.visible, s.rect);
            if (!backed) p.Add("text \"" + t.text + "\" " + Px(t.visible) + " stands on the sand without a backing");
        }
    }

    void CheckLogo(Problems& p) const {
        if (_rules.logoMarginPx <= 0) return;
        const float m = _rules.logoMarginPx / _ppu;
        const Rect inner{_screen.xMin + m, _screen.yMin + m, _screen.xMax - m, _screen.yMax - m};
        for (const Picture& s : _pictures)
            if (s.image.find("art/ui/logo-") == 0 && s.alpha >= 0.5f && Overlap(s.rect, _screen) &&
                !Inside(s.rect, inner))
                p.Add("logo piece " + s.image + " " + Px(s.rect) + " is nearer than " +
                      std::to_string(int(_rules.logoMarginPx)) + " px to the edge");
    }

    Engine& _engine;
    Rect _screen;
    float _ppu;
    const GameObject* _avatar;
    const GameObject* _exempt;
    Rules _rules;
    std::vector<Text> _texts, _pendingTexts;
    std::vector<ButtonBox> _buttons;
    std::vector<Picture> _pictures;
};

}  // namespace puffkin::layout
