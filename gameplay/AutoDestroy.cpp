#include "gameplay/AutoDestroy.h"

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"

namespace puffkin {

void AutoDestroy::Start() {
    // Owned by the object: destroyed earlier by someone else, the call goes with it.
    engine().DelayedCall(
        double(Lifetime), [this] { DelayedDestroy(); }, &gameObject());
}

void AutoDestroy::DelayedDestroy() { engine().Destroy(gameObject()); }

}  // namespace puffkin
