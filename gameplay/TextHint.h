#pragma once
// A caption that scrolls from the right screen edge at the game's speed and removes itself.
#include <string>

#include "platform/engine/Component.h"
#include "platform/system/FreshOnCopy.h"

namespace puffkin {

class GameController;
class TextLabel;

class TextHint : public ComponentOf<TextHint> {
public:
    TextLabel* _text = nullptr;  // the template always has its label

    void Init(const std::string& text);
    float speed() const;
    bool inited() const { return _run.inited; }

    void Inject(Container& c) override;
    void Update() override;
    void RemapReferences(const CloneMap& map) override;

private:
    GameController* _gameController = nullptr;  // service

    struct Run {
        bool inited = false;
        float screenWidth = 0;
    };
    FreshOnCopy<Run> _run;
};

}  // namespace puffkin
