// Wiring the scene: a component whose service is missing stops the build with a message that
// names it, its object and the service; the composition root will not bind what it lacks.
#include "tests/screens_widgets/WidgetFixture.h"

#include "gameplay/Piano.h"
#include "platform/engine/Container.h"
#include "screens/GameInstaller.h"
#include "screens/UIRunResult.h"

namespace puffkin::test {
namespace {

std::string WiringMessage(const std::function<void()>& wire) {
    try {
        wire();
    } catch (const WiringError& e) {
        return e.what();
    }
    return {};
}

TEST_F(WidgetTest, ScreensBuiltWithoutTheirControllerBoundStopTheWiringNamingWhoNeedsIt) {
    AddSong("song", MakeLevel("C4\n+E4\n"));
    GameplayContent content;
    content.pack = pack;
    content.tutorial = tutorial;
    scene = BuildGameplayScene(engine, content, store);
    ui = BuildScreenWidgets(engine, nullptr, nullptr);
    // What the composition root would bind next is left out: the run result reads the banners
    // through the screen controller.
    const std::string what = WiringMessage([&] { engine.InjectAll(); });
    ASSERT_FALSE(what.empty()) << "a missing required service must stop the wiring";
    EXPECT_NE(what.find("UIRunResult on 'Screens/RunResult'"), std::string::npos) << what;
    EXPECT_NE(what.find("needs puffkin::UIController"), std::string::npos) << what;

    // Bound, the one that stopped is wired on the next try and the screens run.
    engine.Injection().Bind<UIController>(*ui.controller);
    EXPECT_EQ(WiringMessage([&] { engine.InjectAll(); }), "");
    Frames(1);
    ui.controller->Init();
    ui.controller->ShowFail();
    Frames(1);
    EXPECT_TRUE(ui.runResult->gameObject().activeInHierarchy());
}

TEST_F(WidgetTest, InstallerWithAReferenceMissingBindsNothingPastItAndSaysWhich) {
    Build();
    GameObject& root = engine.CreateObject("Root");
    auto& installer = root.CreateChild("Installer").AddComponent<GameInstaller>();
    installer._gameController = gc;
    installer._puffkin = puffkin;
    installer._uiController = ui.controller;
    installer._pitchDetector = scene.pitchDetector;
    installer._saveGame = scene.saveGame;
    installer._piano = scene.piano;
    EXPECT_FALSE(installer.complete());
    Container container;
    const std::string what = WiringMessage([&] { installer.InstallBindings(container); });
    EXPECT_NE(what.find("GameInstaller on 'Root/Installer' needs puffkin::MenuController"), std::string::npos) << what;
    EXPECT_EQ(container.Resolve<Piano>(), nullptr) << "nothing after the missing one is bound";
}

}  // namespace
}  // namespace puffkin::test
