/*
 * Reaches the transform, engine and routines through the object the component is attached to,
 * which must exist for those calls.
 */
#include "platform/engine/Component.h"

#include "platform/engine/GameObject.h"

namespace puffkin {

Transform& Component::transform() const { return _life.gameObject->transform(); }
Engine& Component::engine() const { return _life.gameObject->engine(); }

void Component::SetEnabled(bool on) {
    if (_enabled == on) return;
    _enabled = on;
    // A detached or unregistered component just keeps the new flag; no object is told of the
    // change.
    if (!_life.gameObject || !_life.registered) return;
    _life.gameObject->ComponentEnabledChanged(*this, on);
}

bool Component::isActiveAndEnabled() const { return _life.live; }

RoutineId Component::StartRoutine(Routine routine) {
    return _life.gameObject->routines().Start(std::move(routine), _life.gameObject);
}

void Component::StopRoutine(RoutineId id) { _life.gameObject->routines().Stop(id); }

}  // namespace puffkin
