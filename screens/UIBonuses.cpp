/*
 * Keeps one slot object per bonus mark of the current level and lights them from left to right as
 * pick events arrive. Setup rebuilds the slots from a template, while Init only moves the row to
 * its parked place above the resting one. The pick subscription is made once, by Start or by
 * Setup, whichever comes first.
 */
#include "screens/UIBonuses.h"

#include "gameplay/GameController.h"
#include "gameplay/Puffkin.h"
#include "gameplay/ScreenService.h"
#include "levels/LevelSO.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Widgets.h"
#include "platform/system/Log.h"
#include "screens/UIBonus.h"

namespace puffkin {

void UIBonuses::Inject(Container& c) {
    c.Require(_gameController, *this);
    c.Require(_puffkin, *this);
}

// A second subscription would light two slots for one pick, so an existing connection is kept.
void UIBonuses::AttachPuffkin() {
    if (_run.picked.connected()) return;
    _run.picked = _puffkin->onPickedBonus.Subscribe([this] { OnBonusPicked(); });
}

void UIBonuses::OnDestroy() { _run.picked.Disconnect(); }

void UIBonuses::Init() {
    if (_run.isInited) return;
    _run.isInited = true;
    // Read before the move, and only once: a row resting at y 4 on a screen 10 high parks at 5,
    // and a second pass would take 5 as the resting height.
    const Vec3 p = transform().position();
    _run.originalPosition = p.xy();
    const float H = ScreenService::ScreenSizeWorld().y;
    transform().SetPosition(Vec3{p.x, p.y + H / 10, 0});
}

void UIBonuses::Setup() {
    Debug::Log("Bonuses reseted: " + _gameController->currentLevelName());
    // The row listens from its first activation; a row set up before that must not miss picks.
    AttachPuffkin();
    // Clearing comes before the early return, so without a level or template the row ends up
    // empty.
    Clear();
    if (_run.bonuses.capacity() == 0) _run.bonuses.reserve(10);
    LevelSO* level = _gameController->currentLevel();
    if (!level || !_bonusTemplate) return;
    GameObject* parent = _rectTransform ? &_rectTransform->gameObject() : &gameObject();
    for (const LevelSO::Mark& mark : level->notation()) {
        if (mark.type != LevelSO::MarkType::Bonus) continue;
        GameObject& copy = engine().Instantiate(*_bonusTemplate, parent);
        copy.SetActive(true);
        UIBonus* slot = copy.GetComponent<UIBonus>();
        if (!slot) {
            engine().Destroy(copy);
            continue;
        }
        // The count before the push is the slot's index: 0 for the first, 1 for the second.
        slot->Setup(int(_run.bonuses.size()));
        _run.bonuses.push_back(slot);
    }
}

void UIBonuses::Clear() {
    for (UIBonus* slot : _run.bonuses)
        if (slot) engine().Destroy(slot->gameObject());
    _run.bonuses.clear();
}

// A pick with every slot already lit changes nothing.
void UIBonuses::OnBonusPicked() {
    for (UIBonus* slot : _run.bonuses) {
        if (!slot->isCollected()) {
            slot->Collect();
            return;
        }
    }
}

void UIBonuses::RemapReferences(const CloneMap& map) {
    map.Remap(_rectTransform);
    map.Remap(_bonusTemplate);
}

}  // namespace puffkin
