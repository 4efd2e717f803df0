// The level table in the running scene: rows, stars and expanding; a song chosen and sung to a
// win (new stars in the visible row without a reload, a replay with an unlit bonus row); a double
// click on a difficulty button; a pack with a single song whose levels have no bonus.
#include "FlowFixture.h"
#include "platform/system/Translation.h"

namespace puffkin::flowtest {
namespace {

using Difficulty = LevelContainerSO::Difficulty;

float StarAlpha(const UIStars& s, int k, bool inButton) {
    Image* img = nullptr;
    if (inButton) img = k == 1 ? s._starInButton1 : k == 2 ? s._starInButton2 : s._starInButton3;
    else img = k == 1 ? s._starInCell1 : k == 2 ? s._starInCell2 : s._starInCell3;
    return img ? img->alpha() : -1;
}

TEST(LevelTable, RowsShowNumberNameBackgroundAndStars) {
    FlowGame g;
    g.store.SetInt(SaveGame::kCalibrationQuestionInactive, 1);
    const auto& songs = SharedContent().pack.levelContainers();
    ASSERT_GE(songs.size(), 3u);
    g.store.SetInt(std::string(SaveGame::kLevelKeyPrefix) + songs[1]->GetUniqueId(Difficulty::Normal), 2);
    g.Build();
    g.ReachMenuAsReturningPlayer();

    // The player's language's songs first, numbered as they stand.
    const auto& rows = g.ui().levelTable()->levelsData();
    for (int i = 0; i < 3; ++i) {
        UILevelCellView* row = g.Row(i);
        ASSERT_NE(row, nullptr);
        const auto& song = *songs[std::size_t(rows[std::size_t(i)].levelIdx)];
        EXPECT_EQ(song._language, Translation::Current());
        EXPECT_EQ(row->_indexText->text, std::to_string(i + 1) + ".");
        EXPECT_EQ(row->_nameText->text, song.DisplayName(Translation::Current()));
        EXPECT_EQ(row->_background->gameObject().activeSelf(), i % 2 == 0);
    }
    const int second = g.ui().levelTable()->RowOfSong(1);
    ASSERT_GE(second, 0);
    EXPECT_EQ(rows[std::size_t(second)].levelIdx, 1);
    const UIStars& normal = *g.Row(second)->_starNormal;
    for (bool inButton : {false, true}) {
        EXPECT_FLOAT_EQ(StarAlpha(normal, 1, inButton), 1.0f);
        EXPECT_FLOAT_EQ(StarAlpha(normal, 2, inButton), 1.0f);
        EXPECT_FLOAT_EQ(StarAlpha(normal, 3, inButton), 0.25f);
        EXPECT_FLOAT_EQ(StarAlpha(*g.Row(second)->_starKids, 1, inButton), 0.25f);
    }
}

TEST(LevelTable, RowNumbersOfAnyLengthLeaveTheNameClear) {
    FlowGame g;
    g.store.SetInt(SaveGame::kCalibrationQuestionInactive, 1);
    g.Build();
    g.ReachMenuAsReturningPlayer();
    UILevelCellView* row = g.Row(0);
    ASSERT_NE(row, nullptr);
    UILevelCellData data = g.table().levelsData()[0];
    const float nameLeft = row->_nameText->bounds().xMin;
    const float rowEnd = nameLeft + row->_nameWidth;  // where every name is cut short
    auto longName = std::make_shared<LevelContainerSO>(*data.level);
    longName->_name = "A song with a name far too long to fit on one row of the song table at all";
    for (const int index : {0, 8, 9, 98, 99, 100, 998, 999, 9999, 123455}) {
        SCOPED_TRACE(index);
        data.rowIdx = index;  // the number a row shows is its place in the table
        data.level = longName;
        row->SetupCell(data);
        EXPECT_EQ(row->_indexText->text, std::to_string(index + 1) + ".");
        const Rect number = row->_indexText->bounds(), name = row->_nameText->bounds();
        EXPECT_LT(number.xMax, name.xMin) << "the number touches the name";
        EXPECT_LE(name.xMax, rowEnd + 1e-3f) << "the name runs past the row";
        if (index < 99) {
            EXPECT_FLOAT_EQ(name.xMin, nameLeft);  // two digits: where it always was
        }
    }
    data = g.table().levelsData()[0];
    row->SetupCell(data);  // a recycled row goes back
    EXPECT_FLOAT_EQ(row->_nameText->bounds().xMin, nameLeft);
}

TEST(LevelTable, TappingRowsExpandsOneAtATime) {
    FlowGame g;
    g.store.SetInt(SaveGame::kCalibrationQuestionInactive, 1);
    g.Build();
    g.ReachMenuAsReturningPlayer();
    g.Run(0.5);
    ScrollList& list = g.list();
    const auto height = [&](int row) { return g.Row(row)->layoutElement->minHeight(); };
    const float content = list.contentSize();

    // A collapsed row grows from 120 to 490 in 0.5 s and stays where it was on the screen.
    const float top =
        g.Row(1)->transform().position().y + g.Row(1)->gameObject().GetComponent<LayoutRect>()->size().y / 2;
    g.TapRow(1);
    EXPECT_TRUE(g.table().levelsData()[1].isExpanded);
    g.Run(0.25);
    EXPECT_GT(height(1), 120.0f);
    EXPECT_LT(height(1), 490.0f);
    EXPECT_NEAR(list.contentSize(), content + 370.0f, 1.0f) << "the spacer keeps the total height steady";
    g.Run(0.3);
    EXPECT_FLOAT_EQ(height(1), 490.0f);
    const float topAfter =
        g.Row(1)->transform().position().y + g.Row(1)->gameObject().GetComponent<LayoutRect>()->size().y / 2;
    EXPECT_NEAR(topAfter, top, 1e-3f);
    EXPECT_TRUE(g.Row(1)->_kidsButton->gameObject().activeInHierarchy());

    // Another row: the open one collapses at once, the tapped one grows.
    g.TapRow(2);
    EXPECT_FALSE(g.table().levelsData()[1].isExpanded);
    EXPECT_TRUE(g.table().levelsData()[2].isExpanded);
    EXPECT_FLOAT_EQ(height(1), 120.0f);
    EXPECT_FALSE(g.Row(1)->_kidsButton->gameObject().activeInHierarchy());
    g.Run(0.6);
    EXPECT_FLOAT_EQ(height(2), 490.0f);

    // The open row again: it shrinks back in 0.25 s.
    g.TapRow(2);
    g.Run(0.15);
    EXPECT_LT(height(2), 490.0f);
    g.Run(0.15);
    EXPECT_FLOAT_EQ(height(2), 120.0f);
    EXPECT_GE(list.endSpacer().height(), 0.0f);

    // A tap while a row is still growing: it settles and then closes as the second tap asks.
    g.TapRow(0);
    g.Run(0.1);
    g.TapRow(0);
    g.Run(0.4);
    EXPECT_FALSE(g.table().levelsData()[0].isExpanded);
    EXPECT_FLOAT_EQ(height(0), 120.0f);
    EXPECT_NEAR(list.contentSize(), content, 1.0f);
    EXPECT_FLOAT_EQ(list.endSpacer().minHeight(), 0.0f);
    EXPECT_FLOAT_EQ(list.scrollPosition(), 0.0f) << "rows that fit never move the list";

    // A row near the bottom whose end grows out of sight: once grown, the list glides to it.
    ASSERT_GE(list.numberOfRows(), 7);
    const int low = 5;
    ASSERT_GT(list.GetRowStart(low) + UILevelCellView::cellHeightExpanded, list.visibleSize());
    g.TapRow(low);
    g.Run(0.5);
    EXPECT_FLOAT_EQ(list.scrollPosition(), 0.0f);
    g.Run(0.1);
    EXPECT_TRUE(list.isJumping() || list.scrollPosition() > 0);
    g.Run(0.3);
    EXPECT_FALSE(list.isJumping());
    EXPECT_NEAR(list.scrollPosition(), list.JumpTarget(low, 0, 0, true), 1.0f);
    EXPECT_GT(list.scrollPosition(), 0.0f);
}

TEST(LevelTable, ASongSungToAWinLightsItsStarsAndTheReplayStartsUnlit) {
    FlowGame g;
    g.store.SetInt(SaveGame::kCalibrationQuestionInactive, 1);
    g.Build();
    g.ReachMenuAsReturningPlayer();
    g.Run(0.5);
    const auto& song = *g.game().levelContainers()[0];
    const std::size_t viewsBefore = g.list().createdViewCount();

    g.TapRow(0);
    g.Run(0.6);
    UILevelCellView* row = g.Row(0);
    ASSERT_NE(row, nullptr);
    EXPECT_FLOAT_EQ(StarAlpha(*row->_starKids, 1, false), 0.25f);

    // A double click on the difficulty button starts one level.
    Debug::StartCapture();
    Button& kids = g.DifficultyButton(0, Difficulty::Kids);
    g.Click(kids);
    g.Click(kids);
    g.Frame();
    g.Frame();
    kids.Click();
    ASSERT_TRUE(g.RunUntilState(FlowState::Playing, 1.0));
    g.SingCurrentLevel();
    g.Run(0.5);
    const std::string log = Debug::TakeCaptured();
    EXPECT_EQ(CountLines(log, "TRANSPOSITION: "), 1) << log;
    EXPECT_EQ(CountLines(log, "Bonuses reseted: "), 1) << log;
    Debug::SetSilent(true);

    UIBonuses& bonuses = *g.ui().inGame()->bonuses();
    const int bonusCount = g.game().currentLevel()->bonusCount();
    EXPECT_EQ(int(bonuses.bonuses().size()), bonusCount);

    ASSERT_TRUE(g.RunUntilState(FlowState::LevelOver, 120.0)) << "fails: " << g.fails;
    ASSERT_EQ(g.wins, 1);
    const int stars = g.save().GetStarsForLevel(song.GetUniqueId(Difficulty::Kids));
    EXPECT_EQ(stars, 3);
    // The row showing the song got its stars at once, without a reload of the list.
    row = g.Row(0);
    ASSERT_NE(row, nullptr);
    for (int k = 1; k <= 3; ++k) EXPECT_FLOAT_EQ(StarAlpha(*row->_starKids, k, true), k <= stars ? 1.0f : 0.25f);
    EXPECT_EQ(g.list().createdViewCount(), viewsBefore);
    for (UIBonus* b : bonuses.bonuses()) EXPECT_TRUE(b->isCollected());

    // Success banner with its stars, popping in.
    g.Run(1.5);
    UISuccess& success = *g.ui().successText();
    EXPECT_TRUE(success._star1->gameObject().activeSelf());
    EXPECT_TRUE(success._star2->gameObject().activeSelf());
    EXPECT_TRUE(success._star3->gameObject().activeSelf());
    EXPECT_FALSE(success._tutorialText->gameObject().activeSelf());
    const auto lines = g.AnalyticsLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("level_complete\t" + song.levelName() + " Kids"), std::string::npos);

    // Replay: the bonus row is rebuilt unlit.
    g.ClickAndStep(*g.ui().inGame()->replayButton());
    ASSERT_TRUE(g.RunUntilState(FlowState::Playing, 0.2));
    EXPECT_EQ(int(bonuses.bonuses().size()), bonusCount);
    for (UIBonus* b : bonuses.bonuses()) {
        EXPECT_FALSE(b->isCollected());
        EXPECT_FLOAT_EQ(b->alpha(), 0.25f);
    }
    EXPECT_FALSE(success.gameObject().activeSelf());
}

// A pack of one song whose levels have no bonus: the flow runs through a level and back.
TEST(LevelTable, SingleSongWithoutBonuses) {
    GameplayContent content = FreshContent(SharedContent());
    auto song = std::make_shared<LevelContainerSO>();
    song->_uniqueId = "plain";
    song->_name = "Plain Song";
    auto level = [](const char* notation) {
        auto l = std::make_shared<LevelSO>();
        l->_notation = notation;
        l->_speed = 3.0f;
        return l;
    };
    song->_kidsLevel = level("C4*\n--\nE4*\n--\nG4*\n");
    song->_normalLevel = level("C4\nE4\nG4\n");
    song->_maestroLevel = level("C4\nD4\nE4\nG4\n");
    content.pack = std::make_shared<PackSO>();
    content.pack->_levels.push_back(song);

    FlowGame g;
    g.store.SetInt(SaveGame::kCalibrationQuestionInactive, 1);
    g.Build(content);
    g.ReachMenuAsReturningPlayer();
    EXPECT_EQ(g.list().numberOfRows(), 1);
    g.Run(0.5);
    ASSERT_TRUE(g.StartFirstSong(Difficulty::Kids, 0.6));
    EXPECT_TRUE(g.ui().inGame()->bonuses()->bonuses().empty());
    g.SingCurrentLevel();
    ASSERT_TRUE(g.RunUntilState(FlowState::LevelOver, 60.0));
    ASSERT_EQ(g.wins, 1);
    g.Run(1.5);
    // No bonus to pick: 0 of 0 lights the first star.
    EXPECT_FLOAT_EQ(g.ui().successText()->_star1->alpha(), 1.0f);
    g.ClickAndStep(*g.ui().inGame()->quitButton());
    ASSERT_TRUE(g.RunUntilState(FlowState::Menu, 2.0));
    EXPECT_EQ(g.save().GetStarsForLevel("plainKids"), 3);
}

}  // namespace
}  // namespace puffkin::flowtest
