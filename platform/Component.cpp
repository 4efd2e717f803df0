/*
 * Passes a component's requests on to its game object and engine, and makes it live or dormant
 * when its enabled flag changes.
 */
#include "platform/Component.h"

#include "platform/Engine.h"
#include "platform/GameObject.h"

namespace puffkin {

Transform& Component::transform() const { return _gameObject->transform(); }
Engine& Component::engine() const { return _gameObject->engine(); }

void Component::SetEnabled(bool on) {
    if (_enabled == on) return;
    _enabled = on;
    if (!_gameObject || !_registered) return;
    // Enabling under an inactive object only stores the flag; disabling goes to the engine either
    // way.
    if (on && _gameObject->activeInHierarchy()) engine().MakeLive(*this);
    else if (!on) engine().MakeDormant(*this);
}

bool Component::isActiveAndEnabled() const { return _live; }

RoutineId Component::StartRoutine(Routine routine) {
    return engine().Routines().Start(std::move(routine), _gameObject);
}

void Component::StopRoutine(RoutineId id) { engine().Routines().Stop(id); }

}  // namespace puffkin
