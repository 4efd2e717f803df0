/*
 * Sizes the four logo sprites from the avatar's inflated height and sets them around x = 0. Init
 * scales first, then places the titles, then the subtitles, because each step reads the bounds the
 * one before has left. The resulting positions are kept in _run for whoever moves the pieces and
 * needs their resting places.
 */
#include "screens/UILogo.h"

#include <algorithm>
#include <cmath>

#include "gameplay/Puffkin.h"
#include "gameplay/ScreenService.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/Transform.h"

namespace puffkin {

void UILogo::Inject(Container& c) {
    if (!_puffkin) c.Require(_puffkin, *this);  // SetPuffkin may have set it
}

float UILogo::FittingTitleRelativeHeight(float wanted, Vec2 leftPiece, Vec2 rightPiece, float avatarHeight,
                                         float titleEdgeRelativeDistance, float maxWidth) {
    if (leftPiece.y <= 0 || avatarHeight <= 0) return wanted;
    // Scaled so the left piece is f * D tall, the title spans (wl + wr) * f * D / hl + D * edge.
    const float pieces = (leftPiece.x + rightPiece.x) / leftPiece.y * avatarHeight;
    if (pieces <= 0) return wanted;
    const float room = maxWidth - avatarHeight * titleEdgeRelativeDistance;
    // Two pieces of 4 by 2 around an avatar of 2 give pieces = 8; with an edge of 0.9 and a
    // maxWidth of 9 the room is 7.2, so the result is 0.9 for a wanted 0.95. A maxWidth of 4 would
    // give 0.275 and is raised to 0.317. A negative wanted would break clamp, whose lower bound
    // may not exceed the upper.
    return std::clamp(room / pieces, wanted / 3, wanted);
}

void UILogo::Init() {
    // A missing sprite leaves inited false, so a later call can still do the layout.
    if (_run.inited || !_titleLeft || !_titleRight || !_subtitleLeft || !_subtitleRight) return;
    const float H = ScreenService::ScreenSizeWorld().y;
    const float explodeRelativeHeight = _puffkin->explodeRelativeHeight();
    const float initialRelativeShift = _puffkin->initialRelativeShift();
    const float D = H * explodeRelativeHeight;
    const float r = D / 2;
    const float y0 = H * initialRelativeShift;

    const float h = _titleLeft->bounds().height();
    if (h > 0) {
        // One factor, taken from the left title, scales all four pieces and so keeps their
        // proportions to each other.
        const float k = D * _titleRelativeHeight / h;
        for (Sprite* s : {_titleLeft, _titleRight, _subtitleLeft, _subtitleRight}) {
            Vec3 scale = s->transform().localScale();
            s->transform().SetLocalScale(Vec3{scale.x * k, scale.y * k, scale.z});
        }
    }

    float w = _titleLeft->bounds().width();
    // The inner edge lands r * _titleEdgeRelativeDistance from the middle: with w = 4, r = 1 and
    // 0.9 the centre is at -2.9 and the edge at -0.9.
    _titleLeft->transform().SetPosition(Vec3{-(w / 2 + r * _titleEdgeRelativeDistance), y0, 0});
    w = _titleRight->bounds().width();
    _titleRight->transform().SetPosition(Vec3{w / 2 + r * _titleEdgeRelativeDistance, y0, 0});

    const Rect leftBox = _titleLeft->bounds();
    const Rect rightBox = _titleRight->bounds();
    const Rect subLeft = _subtitleLeft->bounds();
    // The left piece's height sets the line for both subtitles, so they share one centre height.
    const float subtitleY = y0 - (subLeft.height() / 2 + r * _subtitleRelativeDistance);
    _subtitleLeft->transform().SetPosition(Vec3{leftBox.xMin + subLeft.width() / 2, subtitleY, 0});
    const Rect subRight = _subtitleRight->bounds();
    _subtitleRight->transform().SetPosition(Vec3{rightBox.xMax - subRight.width() / 2, subtitleY, 0});

    _run.titleLeftOriginalPosition = _titleLeft->transform().position().xy();
    _run.titleRightOriginalPosition = _titleRight->transform().position().xy();
    _run.subtitleLeftOriginalPosition = _subtitleLeft->transform().position().xy();
    _run.subtitleRightOriginalPosition = _subtitleRight->transform().position().xy();
    _run.inited = true;
}

float UILogo::width() const {
    if (!_titleLeft || !_titleRight) return 0;
    return std::fabs(_titleRight->bounds().xMax - _titleLeft->bounds().xMin);
}

void UILogo::SetAlpha(float alpha) {
    for (Sprite* s : {_titleLeft, _titleRight, _subtitleLeft, _subtitleRight})
        if (s) s->SetAlpha(alpha);
}

void UILogo::RemapReferences(const CloneMap& map) {
    map.Remap(_titleLeft);
    map.Remap(_titleRight);
    map.Remap(_subtitleLeft);
    map.Remap(_subtitleRight);
}

}  // namespace puffkin
