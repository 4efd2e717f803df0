/*
 * Plays the banner for a completed level. Show hides the stars and the extra line, starts the
 * text's fade and pulse, then either fades in a closing line and stops, or sets how bright the
 * stars are and schedules them. The animations run on the engine's tweens after Show has returned.
 */
#include "screens/UISuccess.h"

#include "gameplay/GameController.h"
#include "gameplay/Puffkin.h"
#include "levels/LevelSO.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Renderer.h"
#include "platform/system/Log.h"
#include "screens/ScreenWidgets.h"

namespace puffkin {

void UISuccess::Inject(Container& c) {
    c.Require(_puffkin, *this);
    c.Require(_gameController, *this);
}

void UISuccess::Show() {
    gameObject().SetActive(true);
    // The stars start hidden because each is switched on by its own sequence, which also lets the
    // banner be shown again.
    for (Image* star : {_star1, _star2, _star3})
        if (star) star->gameObject().SetActive(false);
    if (_tutorialText) _tutorialText->gameObject().SetActive(false);

    auto& tweens = engine().Tweens();
    if (_text) {
        TextLabel* text = _text;
        tweens.Value(&gameObject(), 0.0f, 1.0f, 0.25, [text](float a) { text->SetAlpha(a); }).SetEase(Ease::OutSine);
    }
    if (_textRT) {
        // The present scale is taken as the resting one, so the text should not be in mid-pulse
        // here.
        const Vec3 s = _textRT->transform().localScale();
        tweens.CreateSequence(&gameObject())
            .Append(tweens.Scale(*_textRT, s * 1.1f, 0.25).SetEase(Ease::InOutSine))
            .Append(tweens.Scale(*_textRT, s, 0.25).SetEase(Ease::InOutSine));
    }

    // After the tutorial or a practice there are no stars to give, only a word on what is next.
    const bool practice = _gameController->isPractice();
    if (_gameController->isCurrentLevelTutorial() || practice) {
        if (_tutorialText) {
            TextLabel* line = _tutorialText;
            line->SetCatalogueText(practice ? ScreenTexts::kPracticeDone : ScreenTexts::kTutorialDone,
                                   line->catalogueWrap);
            line->gameObject().SetActive(true);
            // Made transparent before the fade begins, so the line does not flash at full
            // strength.
            line->SetAlpha(0);
            tweens.Value(&gameObject(), 0.0f, 1.0f, 1.0, [line](float a) { line->SetAlpha(a); }).SetEase(Ease::OutSine);
        }
        return;
    }

    const int bonusCounter = _puffkin->bonusCounter();
    LevelSO* level = _gameController->currentLevel();
    // Without a level the count is 0, and the first star is lit only if no bonus was collected.
    const int bonusCount = level ? level->bonusCount() : 0;
    Debug::Log("Bonus counter: " + std::to_string(bonusCounter) + ", bonus count: " + std::to_string(bonusCount));
    SetAlphaToImage(bonusCounter == bonusCount ? kLitAlpha : kUnlitAlpha, _star1);
    const bool touched = _puffkin->wasTouchedObstacleDuringGame();
    SetAlphaToImage(touched ? kUnlitAlpha : kLitAlpha, _star3);

    // The third star comes first at 0.1 s, then the first at 0.5 s and the second at 0.8 s; each
    // takes half a second, so the last settles at 1.3 s.
    CreateStarSequence(_star1RT, 0.5f);
    CreateStarSequence(_star2RT, 0.8f);
    CreateStarSequence(_star3RT, 0.1f);
}

void UISuccess::SetAlphaToImage(float alpha, Image* image) {
    if (image) image->SetAlpha(alpha);
}

// Activates the object it is given, so that must be the one Show hid through the star's image.
void UISuccess::CreateStarSequence(GameObject* rectTransform, float delay) {
    if (!rectTransform) return;
    auto& tweens = engine().Tweens();
    GameObject* star = rectTransform;
    const Vec3 s = star->transform().localScale();
    tweens.CreateSequence(&gameObject())
        .AppendInterval(delay)
        .Append(
            tweens.Scale(*star, s * 1.25f, 0.25).SetEase(Ease::InOutSine).OnStart([star] { star->SetActive(true); }))
        .Append(tweens.Scale(*star, s, 0.25).SetEase(Ease::InOutSine));
}

void UISuccess::RemapReferences(const CloneMap& map) {
    map.Remap(_text);
    map.Remap(_textRT);
    map.Remap(_star1);
    map.Remap(_star2);
    map.Remap(_star3);
    map.Remap(_star1RT);
    map.Remap(_star2RT);
    map.Remap(_star3RT);
    map.Remap(_tutorialText);
}

}  // namespace puffkin
