#pragma once
// The title logo: four sprite pieces scaled and placed around the avatar from its inflated size,
// faded together.
#include "platform/Component.h"
#include "platform/Container.h"
#include "platform/Math.h"

namespace puffkin {

class Puffkin;
class Sprite;

class UILogo : public ComponentOf<UILogo> {
public:
    // Scene references.
    Sprite* _titleLeft = nullptr;
    Sprite* _titleRight = nullptr;
    Sprite* _subtitleLeft = nullptr;
    Sprite* _subtitleRight = nullptr;
    // Settings.
    float _titleRelativeHeight = 0.95f;
    float _titleEdgeRelativeDistance = 0.9f;
    float _subtitleRelativeDistance = 1.05f;

    Sprite* titleLeft() const { return _titleLeft; }
    Sprite* titleRight() const { return _titleRight; }
    Sprite* subtitleLeft() const { return _subtitleLeft; }
    Sprite* subtitleRight() const { return _subtitleRight; }
    Vec2 titleLeftOriginalPosition() const { return _titleLeftOriginalPosition; }
    Vec2 titleRightOriginalPosition() const { return _titleRightOriginalPosition; }
    Vec2 subtitleLeftOriginalPosition() const { return _subtitleLeftOriginalPosition; }
    Vec2 subtitleRightOriginalPosition() const { return _subtitleRightOriginalPosition; }
    bool isInited() const { return _inited; }

    // The largest title height, as a fraction of the avatar's inflated height and at most
    // `wanted`, at which title pieces of these drawn sizes come out no wider than maxWidth
    // (world units) laid out around an avatar of that height. Never below a third of `wanted`,
    // so a portrait screen keeps a readable title.
    static float FittingTitleRelativeHeight(float wanted, Vec2 leftPiece, Vec2 rightPiece, float avatarHeight,
                                            float titleEdgeRelativeDistance, float maxWidth);

    // Lays the pieces out around the avatar's start; does its work only once.
    void Init();
    // From the left edge of the left title piece to the right edge of the right one.
    float width() const;
    // Opacity of all four pieces.
    void SetAlpha(float alpha);

    void SetPuffkin(Puffkin* puffkin) { _puffkin = puffkin; }
    void Inject(Container& c) override;
    void Start() override { Init(); }
    void RemapReferences(const CloneMap& map) override;

private:
    Puffkin* _puffkin = nullptr;
    bool _inited = false;
    Vec2 _titleLeftOriginalPosition, _titleRightOriginalPosition;
    Vec2 _subtitleLeftOriginalPosition, _subtitleRightOriginalPosition;
};

}  // namespace puffkin
