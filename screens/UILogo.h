#pragma once
// The title logo: four sprite pieces scaled and placed around the avatar from its inflated size,
// faded together.
#include "platform/engine/Component.h"
#include "platform/engine/Container.h"
#include "platform/system/FreshOnCopy.h"
#include "platform/system/Math.h"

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
    Vec2 titleLeftOriginalPosition() const { return _run.titleLeftOriginalPosition; }
    Vec2 titleRightOriginalPosition() const { return _run.titleRightOriginalPosition; }
    Vec2 subtitleLeftOriginalPosition() const { return _run.subtitleLeftOriginalPosition; }
    Vec2 subtitleRightOriginalPosition() const { return _run.subtitleRightOriginalPosition; }
    bool isInited() const { return _run.inited; }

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
    // The laid-out pieces' resting places; a copy lays itself out again.
    struct Run {
        bool inited = false;
        Vec2 titleLeftOriginalPosition, titleRightOriginalPosition;
        Vec2 subtitleLeftOriginalPosition, subtitleRightOriginalPosition;
    };
    FreshOnCopy<Run> _run;
};

}  // namespace puffkin
