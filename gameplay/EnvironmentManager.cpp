/*
 * Keeps a row of scrolling decorations going. Start lays out the first row and fixes the height of
 * the line, and Update extends the row by measuring from the newest copy, so it depends on the
 * record FireNewObjectAtPosition leaves in _run. The manager does not move or remove the copies;
 * that is left to EnvironmentObject.
 */
#include "gameplay/EnvironmentManager.h"

#include "gameplay/EnvironmentObject.h"
#include "gameplay/ScreenService.h"
#include "platform/engine/Engine.h"

namespace puffkin {

EnvironmentObject* EnvironmentManager::lastFiredObject() const {
    if (!_run.lastFiredObject || !attached()) return nullptr;
    // The id is looked up before the stored pointer is handed out, because a decoration destroys
    // itself off screen and would leave the pointer dangling.
    GameObject* o = engine().FindById(_run.lastFiredId);
    if (!o || o->isDestroyed()) return nullptr;
    return _run.lastFiredObject;
}

void EnvironmentManager::Start() {
    _run.used.assign(_templates.size(), false);
    const Vec2 bottomLeft = ScreenService::BottomLeft();
    const Vec2 screen = ScreenService::ScreenSizeWorld();
    _run.absolutYPosition = bottomLeft.y + screen.y * _relativeShift;
    if (_templates.empty()) return;
    // A spacing that is not positive would never reach the right edge.
    if (!(_objectDistance > 0)) {
        FireNewObjectAtPosition({bottomLeft.x + 0.1f * screen.x, _run.absolutYPosition});
        return;
    }
    // With a left edge of -5, a width of 10 and a spacing of 3, copies go to -4, -1 and 2; 5 is
    // not below the right edge, so the loop ends.
    const float right = ScreenService::TopRight().x;
    for (float x = bottomLeft.x + 0.1f * screen.x; x < right; x += _objectDistance)
        FireNewObjectAtPosition({x, _run.absolutYPosition});
}

void EnvironmentManager::Update() {
    if (!(_objectDistance > 0)) return;
    EnvironmentObject* last = lastFiredObject();
    if (!last) return;
    // The next position is counted from the newest copy's own x, not from the screen edge, so a
    // long frame does not change the spacing.
    if (last->bounds().xMin < ScreenService::TopRight().x)
        FireNewObjectAtPosition({last->transform().position().x + _objectDistance, _run.absolutYPosition});
}

EnvironmentObject* EnvironmentManager::FireNewObjectAtPosition(Vec2 position) {
    const std::size_t n = _templates.size();
    if (n == 0) return nullptr;
    if (_run.used.size() != n) _run.used.assign(n, false);  // templates changed since the start

    const std::size_t a = n > 1 ? std::size_t(engine().Random().Range(0, int(n) - 1)) : 0;
    std::size_t chosen = n;
    // Probes from a random start and wraps round, passing over used and null entries. With three
    // templates, the first used and a = 0, it takes index 1.
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t k = (a + i) % n;
        if (!_run.used[k] && _templates[k]) {
            chosen = k;
            break;
        }
    }
    if (chosen == n) {  // every template used: a new cycle
        _run.used.assign(n, false);
        chosen = a;
    }
    _run.used[chosen] = true;
    EnvironmentObject* templ = _templates[chosen];
    if (!templ) return nullptr;

    GameObject& copy = engine().Instantiate(templ->gameObject(), Vec3{position.x, position.y, 0}, &gameObject());
    auto* decoration = copy.GetComponent<EnvironmentObject>();
    if (!decoration) {  // not a decoration after all: nothing to scroll it
        engine().Destroy(copy);
        return nullptr;
    }
    decoration->SetSpeedCoeficient(_speedCoeficient);
    _run.lastFiredObject = decoration;
    _run.lastFiredId = copy.id();
    return decoration;
}

}  // namespace puffkin
