#pragma once
// The in-game bonus row: one slot per bonus of the current level, lit one by one as the avatar
// picks bonuses.
#include <cstddef>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Container.h"
#include "platform/system/Event.h"
#include "platform/system/FreshOnCopy.h"
#include "platform/system/Math.h"

namespace puffkin {

class GameController;
class GameObject;
class LayoutRect;
class Puffkin;
class UIBonus;

class UIBonuses : public ComponentOf<UIBonuses> {
public:
    // Scene references.
    LayoutRect* _rectTransform = nullptr;  // parent of the slots
    GameObject* _bonusTemplate = nullptr;  // holds a UIBonus; copied once per slot

    // Takes the resting position and moves the row just above it; first call only.
    void Init();
    // Discards the slots and makes one unlit slot per bonus mark of the current level.
    void Setup();
    void Clear();
    void OnBonusPicked();

    Vec2 originalPosition() const { return _run.originalPosition; }
    const std::vector<UIBonus*>& bonuses() const { return _run.bonuses; }
    bool isInited() const { return _run.isInited; }

    void Inject(Container& c) override;
    void Start() override { AttachPuffkin(); }
    void OnDestroy() override;
    void RemapReferences(const CloneMap& map) override;

private:
    void AttachPuffkin();

    GameController* _gameController = nullptr;
    Puffkin* _puffkin = nullptr;
    // The slots of the level being played; a copy has none.
    struct Run {
        std::vector<UIBonus*> bonuses;
        Vec2 originalPosition;
        bool isInited = false;
        Connection picked;
    };
    FreshOnCopy<Run> _run;
};

}  // namespace puffkin
