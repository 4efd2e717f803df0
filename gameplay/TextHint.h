#pragma once
// A caption that scrolls from the right screen edge at the game's speed and removes itself.
#include <string>

#include "platform/Component.h"

namespace puffkin {

class GameController;
class TextLabel;

class TextHint : public ComponentOf<TextHint> {
public:
    TextHint() = default;
    TextHint(const TextHint& o) : ComponentOf<TextHint>(o), _text(o._text) {}

    TextLabel* _text = nullptr;

    void Init(const std::string& text, GameController& gameController);
    float speed() const;
    bool inited() const { return _inited; }

    void Update() override;
    void RemapReferences(const CloneMap& map) override;

private:
    bool _inited = false;
    float _screenWidth = 0;
    GameController* _gameController = nullptr;
};

}  // namespace puffkin
