/*
 * Checks that the world-space size, corners and rectangle from ScreenService agree with one
 * another and follow the main camera and the window size. The ScreenService calls take no engine
 * argument, so each test first builds a HeadlessBackend and an Engine on it, then changes one of
 * them and asks again.
 */
#include <gtest/gtest.h>

#include "gameplay/ScreenService.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/HeadlessBackend.h"

using namespace puffkin;

TEST(ScreenService, SizeAndRectAgreeAndTheCameraIsCentred) {
    struct Case {
        int w, h;
        float ortho;
    };
    // The height is twice ortho and the width follows the aspect: 1920x1080 at 5 gives 10 by about
    // 17.78, and the portrait case 10 by 5.625.
    for (Case c : {Case{1920, 1080, 5}, Case{1080, 1920, 5}, Case{800, 600, 3}, Case{2560, 1080, 5}}) {
        HeadlessBackend backend(c.w, c.h);
        Engine engine(backend);
        engine.MainCamera().orthographicSize = c.ortho;
        Vec2 size = ScreenService::ScreenSizeWorld();
        Vec2 tr = ScreenService::TopRight(), bl = ScreenService::BottomLeft();
        EXPECT_FLOAT_EQ(size.x, tr.x - bl.x);
        EXPECT_FLOAT_EQ(size.y, tr.y - bl.y);
        EXPECT_FLOAT_EQ(size.y, 2 * c.ortho);
        EXPECT_NEAR(size.x, 2 * c.ortho * float(c.w) / float(c.h), 1e-5);
        EXPECT_FLOAT_EQ(tr.x, size.x / 2);
        EXPECT_FLOAT_EQ(bl.x, -size.x / 2);
        Rect r = ScreenService::ScreenRectWorld();
        EXPECT_FLOAT_EQ(r.width(), size.x);
        EXPECT_FLOAT_EQ(r.height(), size.y);
        EXPECT_FLOAT_EQ(r.xMin, bl.x);
        EXPECT_FLOAT_EQ(r.yMax, tr.y);
    }
}

TEST(ScreenService, ReadsTheCameraAfreshOnEveryCall) {
    HeadlessBackend backend(1000, 1000);
    Engine engine(backend);
    EXPECT_FLOAT_EQ(ScreenService::ScreenSizeWorld().x, 10);
    backend.Resize(2000, 1000);  // a resized window is seen by the very next call
    EXPECT_FLOAT_EQ(ScreenService::ScreenSizeWorld().x, 20);
    engine.CameraObject().transform().SetLocalPosition(Vec3{3, 1, -10});
    // The half width of 10 shifts by the camera's x of 3 to 13; the bottom is 1 - 5 = -4.
    EXPECT_FLOAT_EQ(ScreenService::TopRight().x, 13);
    EXPECT_FLOAT_EQ(ScreenService::BottomLeft().y, -4);
    // The menu's shake turns the camera about the vertical axis: the view narrows slightly.
    engine.CameraObject().transform().SetLocalPosition(Vec3{0, 0, -10});
    // Half a degree takes about 0.0004 off the half width of 10, well above the 1e-5 tolerance, so
    // an ignored turn would fail.
    engine.CameraObject().transform().SetLocalEulerAngles(Vec3{0, 0.5f, 0});
    EXPECT_NEAR(ScreenService::TopRight().x, 10 * std::cos(0.5f * kDegToRad), 1e-5);
}
