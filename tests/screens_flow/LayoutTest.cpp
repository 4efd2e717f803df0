// Every screen of a first start at every screen shape, checked from the drawn frame: texts stay
// readable and whole, nothing a player reads or presses lies on something else, the Puffkin keeps
// clear of the buttons. One table of shapes; the tour brings each shape through every screen.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

#include "LayoutCheck.h"
#include "gameplay/GameController.h"
#include "gameplay/Puffkin.h"
#include "gameplay/ScreenService.h"
#include "headless/ScreenTour.h"
#include "levels/ContentLoader.h"
#include "levels/LevelContainerSO.h"
#include "levels/SaveGame.h"
#include "platform/engine/Engine.h"
#include "platform/engine/HeadlessBackend.h"
#include "platform/storage/MemoryPreferenceStore.h"
#include "platform/system/Log.h"
#include "platform/system/Translation.h"
#include "screens/GameScene.h"
#include "screens/UIButtonTransparencyController.h"
#include "screens/UIController.h"
#include "screens/UILanguageButton.h"
#include "screens/UILevelsTable.h"
#include "screens/UILogo.h"
#include "screens/UIRunChart.h"
#include "screens/UIRunResult.h"
#include "screens/UIUpperMenu.h"

namespace puffkin {
namespace {

const LoadedContent& Content() {
    static const LoadedContent content = [] {
        ContentLoader loader(false);
        return loader.LoadContent(ContentLoader::DefaultContentDir());
    }();
    return content;
}

struct Shape {
    int width, height;
    const char* name;
};
void PrintTo(const Shape& s, std::ostream* os) { *os << s.width << "x" << s.height; }

// Desktop windows from 4:3 to 21:9, a tall narrow window, and a phone held sideways (its CSS
// pixels: the browser draws the same picture at three device pixels each).
const Shape kShapes[] = {
    {1280, 720, "16x9"},  {1920, 1080, "16x9_large"}, {1680, 1050, "16x10"}, {1024, 768, "4x3"},
    {2532, 1170, "21x9"}, {800, 1280, "narrow"},      {720, 1280, "9x16"},   {844, 390, "phone"},
};

struct Game {
    HeadlessBackend backend;
    Engine engine{backend};
    MemoryPreferenceStore store;
    GameScene scene;

    Game(int w, int h, bool microphone = true, const std::string& language = "en") : backend(w, h) {
        Debug::SetSilent(true);
        backend.microphone().SetAvailable(microphone);
        tour::PrepareStore(store);
        GameSceneOptions options;
        options.systemLanguages = {language};
        scene = BuildGameScene(engine, GameplayContent::Fresh(Content()), store, options);
    }

    layout::Problems Check() {
        const Rect screen = ScreenService::ScreenRectWorld();
        const float ppu = float(backend.PixelHeight()) / screen.height();
        layout::Rules rules;
        rules.logoMarginPx = 0.04f * float(std::min(backend.PixelWidth(), backend.PixelHeight()));
        // The title's play button is drawn on the Puffkin's face on purpose.
        const GameObject* play = &scene.widgets.controller->playButton()->gameObject();
        layout::Checker checker(engine, screen, ppu, &scene.gameplay.puffkin->gameObject(), play, rules);
        return checker.Check();
    }
};

class LayoutAtShape : public ::testing::TestWithParam<Shape> {};

TEST_P(LayoutAtShape, EveryScreenReadsWithoutOverlapsOrCuts) {
    const Shape s = GetParam();
    Game game(s.width, s.height);
    tour::Options options;
    options.songId = "twinkle";
    options.difficulty = LevelContainerSO::Difficulty::Kids;
    tour::Tour t(game.engine, game.scene, game.backend.microphone(), options);
    int stops = 0;
    const bool done = t.Run([&](tour::Stop stop) {
        ++stops;
        const layout::Problems p = game.Check();
        EXPECT_TRUE(p.empty()) << s.width << "x" << s.height << " " << tour::StopName(stop) << ":\n" << p.Text();
        // Back from a level, the Puffkin is where the menu showed it first: inside its logo.
        if (stop == tour::Stop::MenuAfterLevel) {
            const UILogo& logo = *game.scene.widgets.controller->logo();
            const float logoCentre = (logo.titleLeft()->bounds().xMin + logo.titleRight()->bounds().xMax) / 2;
            EXPECT_NEAR(game.scene.gameplay.puffkin->transform().position().x, logoCentre, 0.05f)
                << s.width << "x" << s.height;
        }
        // The title and the menu show the whole logo, never the fish alone.
        if (stop == tour::Stop::Title || stop == tour::Stop::Menu || stop == tour::Stop::MenuAfterLevel) {
            const Rect screen = ScreenService::ScreenRectWorld();
            int pieces = 0;
            for (std::size_t i = 0; i < game.engine.drawCount(); ++i) {
                const DrawItem& d = game.engine.drawList()[i];
                if (d.image.rfind("art/ui/logo-", 0) != 0) continue;
                const Rect r = Rect::FromCenterSize({d.x, d.y}, {d.width, d.height});
                pieces += d.color.a > 0.9f && r.xMin >= screen.xMin && r.xMax <= screen.xMax;
            }
            EXPECT_EQ(pieces, 4) << s.width << "x" << s.height << " " << tour::StopName(stop) << ": logo pieces seen";
        }
    });
    ASSERT_TRUE(done) << t.error();
    EXPECT_EQ(stops, int(tour::AllStops().size()));
}

// Without a microphone the title says so, under the play button and over the sand.
TEST_P(LayoutAtShape, TheTitleWithoutAMicrophone) {
    const Shape s = GetParam();
    auto game = std::make_unique<Game>(s.width, s.height, /*microphone=*/false);
    tour::Tour t(game->engine, game->scene, game->backend.microphone(), {});
    ASSERT_TRUE(t.Run({}, tour::Stop::Title)) << t.error();
    ASSERT_TRUE(game->scene.widgets.controller->micNotice()->gameObject().activeInHierarchy());
    const layout::Problems p = game->Check();
    EXPECT_TRUE(p.empty()) << s.width << "x" << s.height << " title without a microphone:\n" << p.Text();
}

// A level lost mid-song: the chart of the run and the offer to practise the lost phrase.
TEST_P(LayoutAtShape, ALossMidSongWithItsChartAndThePracticeOffer) {
    const Shape s = GetParam();
    Game game(s.width, s.height);
    tour::Options options;
    options.songId = "twinkle";
    options.difficulty = LevelContainerSO::Difficulty::Normal;
    options.failObstacle = 9;
    tour::Tour t(game.engine, game.scene, game.backend.microphone(), options);
    ASSERT_TRUE(t.Run({}, tour::Stop::Fail)) << t.error();
    const UIRunResult& result = *game.scene.widgets.runResult;
    EXPECT_TRUE(result._chart->gameObject().activeInHierarchy());
    EXPECT_TRUE(result._practiceButton->gameObject().activeInHierarchy());
    const layout::Problems p = game.Check();
    EXPECT_TRUE(p.empty()) << s.width << "x" << s.height << " lost mid-song:\n" << p.Text();
}

INSTANTIATE_TEST_SUITE_P(Shapes, LayoutAtShape, ::testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.name); });

// The language's own catalogue, read from the content as the game reads it.
MessageCatalogue CatalogueOf(const std::string& language) {
    std::ifstream in(ContentLoader::DefaultContentDir() / "locale" / (language + ".po"), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    MessageCatalogue catalogue;
    std::string error;
    EXPECT_TRUE(MessageCatalogue::FromPo(text.str(), catalogue, error)) << language << ": " << error;
    return catalogue;
}

// Every catalogue text of the scene, shown or waiting to be (a paused level's panel, a question):
// each one needs its translation.
void CollectCatalogueTexts(const GameObject& object, std::set<std::string>& keys) {
    if (const auto* label = object.GetComponent<TextLabel>(); label && !label->catalogueKey.empty())
        keys.insert(label->catalogueKey);
    for (const auto& child : object.children()) CollectCatalogueTexts(*child, keys);
}

// The same tour in each other language (German and Portuguese are the longest): nothing cut or
// overlapping, no text drawn in English that its catalogue translates, and no catalogue text on a
// screen that the catalogue lacks (it would stay English).
class LayoutInLanguage : public ::testing::TestWithParam<std::tuple<Shape, const char*>> {};

TEST_P(LayoutInLanguage, EveryScreenReadsWithoutOverlapsOrCutsAndInTheLanguage) {
    // Named copies, not a structured binding: clang 14 cannot capture bindings in the lambda below.
    const auto s = std::get<0>(GetParam());
    const char* language = std::get<1>(GetParam());
    Game game(s.width, s.height, /*microphone=*/true, language);
    ASSERT_EQ(Translation::Current(), language);
    tour::Options options;
    options.songId = "twinkle";
    options.difficulty = LevelContainerSO::Difficulty::Kids;
    const MessageCatalogue catalogue = CatalogueOf(language);
    tour::Tour t(game.engine, game.scene, game.backend.microphone(), options);
    int stops = 0;
    const bool done = t.Run([&](tour::Stop stop) {
        ++stops;
        const layout::Problems p = game.Check();
        EXPECT_TRUE(p.empty()) << language << " " << s.width << "x" << s.height << " " << tour::StopName(stop) << ":\n"
                               << p.Text();
        std::set<std::string> keys;
        for (const auto& root : game.engine.roots()) CollectCatalogueTexts(*root, keys);
        for (const auto& root : game.engine.templates()) CollectCatalogueTexts(*root, keys);
        for (const std::string& key : keys) {
            // The difficulties keep their names in every language.
            if (LevelContainerSO::ParseDifficulty(key)) continue;
            EXPECT_NE(catalogue.Find(key), nullptr) << language << " " << tour::StopName(stop) << ": \"" << key
                                                    << "\" is not in " << language << ".po (nor puffkin.pot?)";
        }
        for (std::size_t i = 0; i < game.engine.drawCount(); ++i) {
            const DrawItem& d = game.engine.drawList()[i];
            if (d.kind == DrawItem::Kind::Text && d.text != Tr(d.text) && d.color.a > 0)
                ADD_FAILURE() << language << " " << tour::StopName(stop) << ": \"" << d.text
                              << "\" is drawn in English";
        }
    });
    ASSERT_TRUE(done) << t.error();
    EXPECT_EQ(stops, int(tour::AllStops().size()));
    // The lost level with its chart and the practice offer, and the title without a microphone.
    Game lost(s.width, s.height, /*microphone=*/true, language);
    options.difficulty = LevelContainerSO::Difficulty::Normal;
    options.failObstacle = 9;
    tour::Tour lose(lost.engine, lost.scene, lost.backend.microphone(), options);
    ASSERT_TRUE(lose.Run({}, tour::Stop::Fail)) << lose.error();
    EXPECT_TRUE(lost.Check().empty()) << language << " lost mid-song:\n" << lost.Check().Text();
    Game silent(s.width, s.height, /*microphone=*/false, language);
    tour::Tour title(silent.engine, silent.scene, silent.backend.microphone(), {});
    ASSERT_TRUE(title.Run({}, tour::Stop::Title)) << title.error();
    EXPECT_TRUE(silent.Check().empty()) << language << " title without a microphone:\n" << silent.Check().Text();
}

INSTANTIATE_TEST_SUITE_P(Languages, LayoutInLanguage,
                         ::testing::Combine(::testing::ValuesIn(kShapes),
                                            ::testing::Values("de", "fr", "es", "it", "pt")),
                         [](const auto& info) {
                             return std::string(std::get<1>(info.param)) + "_" + std::get<0>(info.param).name;
                         });

// Chosen on the menu: every text at once in the new language, the choice kept for the next
// start, where it wins over the system's language.
TEST(LanguageButton, ChangesEveryTextAndIsKeptOverTheSystemsLanguage) {
    Game game(1280, 720, /*microphone=*/true, "fr");
    tour::Tour t(game.engine, game.scene, game.backend.microphone(), {});
    ASSERT_TRUE(t.Run({}, tour::Stop::Menu)) << t.error();
    EXPECT_EQ(Translation::Current(), "fr");
    UILanguageButton& button = *game.scene.widgets.language;
    auto caption = [&](const UIButtonTransparencyController* b) {
        return b->gameObject().FindChild("Caption")->GetComponent<TextLabel>()->text;
    };
    EXPECT_EQ(caption(game.scene.widgets.tutorialButton), "Tutoriel");
    for (const char* next : {"es", "it", "pt", "en", "de"}) {
        button.Next();
        game.engine.StepFrames(30, 1.0 / 60);
        EXPECT_EQ(Translation::Current(), next);
        EXPECT_EQ(caption(game.scene.widgets.tutorialButton), Tr("Tutorial")) << next;
        const layout::Problems p = game.Check();
        EXPECT_TRUE(p.empty()) << next << " menu after the change:\n" << p.Text();
    }
    EXPECT_EQ(caption(game.scene.widgets.tutorialButton), "Übung");
    EXPECT_EQ(game.scene.widgets.failText->text, "Hoppla! Noch mal?");  // hidden ones too
    EXPECT_EQ(SaveGame::StoredLanguage(game.store), "de");
    // The privacy page in German too.
    game.scene.widgets.upperMenu->OnPrivacyPolicy();
    ASSERT_FALSE(game.backend.openedUrls().empty());
    EXPECT_EQ(game.backend.openedUrls().back(),
              LocalizedPageUrl(game.scene.widgets.upperMenu->_privacyPolicyUrl, "de"));
    EXPECT_NE(game.backend.openedUrls().back().find("privacy.de.html"), std::string::npos);
    // The next start: the saved choice, though the system says French.
    EXPECT_EQ(ChooseLanguage(game.store, {"fr-FR", "fr"}), "de");
    MemoryPreferenceStore fresh;
    EXPECT_EQ(ChooseLanguage(fresh, {"nl", "pt-BR"}), "pt");
    EXPECT_EQ(ChooseLanguage(fresh, {"nl"}), "en");
    fresh.SetInt(SaveGame::kLanguage, 'x' * 256 + 'x');  // not one the game speaks
    EXPECT_EQ(ChooseLanguage(fresh, {"it"}), "it");
    fresh.SetInt(SaveGame::kLanguage, -5);
    EXPECT_EQ(ChooseLanguage(fresh, {}), "en");
}

// A song's row shows its name in the player's language where it has one; its id stays.
TEST(LanguageButton, SongRowsShowTheNameInTheLanguage) {
    Game game(1280, 720, /*microphone=*/true, "en");
    tour::Tour t(game.engine, game.scene, game.backend.microphone(), {});
    ASSERT_TRUE(t.Run({}, tour::Stop::Menu)) << t.error();
    auto& songs = game.scene.gameplay.controller->levelContainers();
    ASSERT_FALSE(songs.empty());
    const std::string english = songs[0]->_name, id = songs[0]->_uniqueId;
    ASSERT_EQ(songs[0]->_language, "en");
    songs[0]->_names["de"] = "Funkel, funkel, kleiner Stern";
    auto shown = [&] {
        for (std::size_t i = 0; i < game.engine.drawCount(); ++i)
            if (game.engine.drawList()[i].text.rfind("Funkel", 0) == 0) return true;
        return false;
    };
    EXPECT_FALSE(shown());
    UILevelsTable& table = *game.scene.widgets.controller->levelTable();
    game.scene.widgets.language->Choose("de");
    game.engine.StepFrames(2, 1.0 / 60);
    // The German songs come first now; the row of the song is brought into view.
    EXPECT_EQ(songs[std::size_t(table.levelsData()[0].levelIdx)]->_language, "de");
    table.FocusRow(table.RowOfSong(0));
    game.engine.StepFrames(90, 1.0 / 60);
    EXPECT_TRUE(shown());
    EXPECT_EQ(songs[0]->DisplayName("de"), "Funkel, funkel, kleiner Stern");
    EXPECT_EQ(songs[0]->DisplayName("en"), english);
    EXPECT_EQ(songs[0]->_uniqueId, id);
    game.scene.widgets.language->Choose("en");
    game.engine.StepFrames(2, 1.0 / 60);
    EXPECT_FALSE(shown());
    EXPECT_EQ(table.levelsData()[0].levelIdx, 0);
    // A song of the pack with a well-known German name shows it without help.
    game.scene.widgets.language->Choose("de");
    int jacques = -1;
    for (std::size_t i = 0; i < songs.size(); ++i)
        if (songs[i]->_uniqueId == "frere-jacques") jacques = int(i);
    ASSERT_GE(jacques, 0);
    table.FocusRow(table.RowOfSong(jacques));
    game.engine.StepFrames(90, 1.0 / 60);
    bool jakob = false;
    for (std::size_t i = 0; i < game.engine.drawCount(); ++i) jakob |= game.engine.drawList()[i].text == "Bruder Jakob";
    EXPECT_TRUE(jakob);
    // Its row starts its own level, wherever the row stands.
    Button* kids = table.DifficultyButton(table.RowOfSong(jacques), LevelContainerSO::Difficulty::Kids);
    ASSERT_NE(kids, nullptr);
    const Rect hit = kids->HitRect();
    game.backend.ClickWorld(hit.center());
    game.engine.StepFrames(120, 1.0 / 60);
    EXPECT_EQ(game.scene.gameplay.controller->selectedLevelIdx(), jacques);
}

// The check itself: a sound menu, then the same menu spoilt on purpose in four ways.
TEST(LayoutCheck, FindsAPlantedOverlapCutAndTinyText) {
    Game game(1280, 720);
    tour::Tour t(game.engine, game.scene, game.backend.microphone(), {});
    ASSERT_TRUE(t.Run({}, tour::Stop::Menu)) << t.error();
    ASSERT_TRUE(game.Check().empty()) << game.Check().Text();

    UIController& ui = *game.scene.widgets.controller;
    auto& voice = ui.calibrationButton()->gameObject();
    auto& tutorial = ui.tutorialButton()->gameObject();
    struct Case {
        const char* what;
        std::function<void()> spoil;
        const char* expected;
    };
    const Vec3 tutorialAt = tutorial.transform().position();
    const Case cases[] = {
        {"one button moved onto another",
         [&] {
             tutorial.transform().SetPosition(voice.transform().position() + Vec3{0.5f, 0.2f, 0});
         },
         "buttons CalibrationButton and TutorialButton overlap"},
        {"a button pushed past the left edge",
         [&] {
             tutorial.transform().SetPosition(Vec3{ScreenService::ScreenRectWorld().xMin, tutorialAt.y, 0});
         },
         "button TutorialButton"},
        {"a caption shrunk below the readable size",
         [&] { tutorial.FindChild("Caption")->GetComponent<TextLabel>()->fontSize = 0.1f; }, "px tall, under 12"},
        {"the Puffkin swum onto a button", [&] { game.scene.gameplay.puffkin->transform().SetPosition(tutorialAt); },
         "the Puffkin"},
    };
    for (const Case& c : cases) {
        const Vec3 avatarAt = game.scene.gameplay.puffkin->transform().position();
        auto* caption = tutorial.FindChild("Caption")->GetComponent<TextLabel>();
        const float font = caption->fontSize;
        c.spoil();
        game.engine.RunFrame(1.0 / 60, true);
        const layout::Problems p = game.Check();
        EXPECT_NE(p.Text().find(c.expected), std::string::npos) << c.what << ":\n" << p.Text();
        tutorial.transform().SetPosition(tutorialAt);
        caption->fontSize = font;
        game.scene.gameplay.puffkin->transform().SetPosition(avatarAt);
        game.engine.RunFrame(1.0 / 60, true);
    }
}

}  // namespace
}  // namespace puffkin
