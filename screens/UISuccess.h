#pragma once
// The success banner: pulses its text and pops in the stars, or after the tutorial fades in a
// tutorial line instead.
#include "platform/engine/Component.h"
#include "platform/engine/Container.h"

namespace puffkin {

class GameController;
class GameObject;
class Image;
class Puffkin;
class TextLabel;

class UISuccess : public ComponentOf<UISuccess> {
public:
    static constexpr float kLitAlpha = 1.0f;
    static constexpr float kUnlitAlpha = 0.25f;

    // Scene references.
    TextLabel* _text = nullptr;
    GameObject* _textRT = nullptr;
    Image* _star1 = nullptr;
    Image* _star2 = nullptr;
    Image* _star3 = nullptr;
    GameObject* _star1RT = nullptr;
    GameObject* _star2RT = nullptr;
    GameObject* _star3RT = nullptr;
    TextLabel* _tutorialText = nullptr;

    void Show();
    static void SetAlphaToImage(float alpha, Image* image);
    // After delay: grows to 1.25 times its scale in 0.25 s (the star appears as it starts), then
    // shrinks back in 0.25 s.
    void CreateStarSequence(GameObject* rectTransform, float delay);

    void Inject(Container& c) override;
    void RemapReferences(const CloneMap& map) override;

private:
    Puffkin* _puffkin = nullptr;
    GameController* _gameController = nullptr;
};

}  // namespace puffkin
