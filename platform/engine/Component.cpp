#include "platform/engine/Component.h"

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"

namespace puffkin {

Transform& Component::transform() const { return _life.gameObject->transform(); }
Engine& Component::engine() const { return _life.gameObject->engine(); }

void Component::SetEnabled(bool on) {
    if (_enabled == on) return;
    _enabled = on;
    if (!_life.gameObject || !_life.registered) return;
    if (on && _life.gameObject->activeInHierarchy()) engine().MakeLive(*this);
    else if (!on) engine().MakeDormant(*this);
}

bool Component::isActiveAndEnabled() const { return _life.live; }

RoutineId Component::StartRoutine(Routine routine) {
    return engine().Routines().Start(std::move(routine), _life.gameObject);
}

void Component::StopRoutine(RoutineId id) { engine().Routines().Stop(id); }

}  // namespace puffkin
