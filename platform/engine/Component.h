#pragma once
// Behaviour attached to a scene object. Lifecycle, driven by the engine:
//   Inject   once, before Awake and before any Start of the scene (services from the Container)
//   Awake    once, when the component is first live on an active object
//   OnEnable / OnDisable  whenever it becomes live / stops being live (object or component toggled)
//   Start    once, before its first Update
//   Update   every frame while live
//   OnDestroy when its object is destroyed (end of the frame)
// Components of templates (objects outside the scene) are never live.
#include <memory>
#include <utility>

#include "platform/engine/CloneMap.h"
#include "platform/engine/Routine.h"
#include "platform/system/FreshOnCopy.h"

namespace puffkin {

class Container;
class Engine;
class GameObject;
class TriggerArea;
class Transform;

class Component {
public:
    Component() = default;
    virtual ~Component() = default;
    // Copies settings; the copy is not attached, not awake and not started.
    Component(const Component&) = default;
    Component& operator=(const Component&) = delete;

    GameObject& gameObject() const { return *_life.gameObject; }
    bool attached() const { return _life.gameObject != nullptr; }
    Transform& transform() const;
    Engine& engine() const;

    bool enabled() const { return _enabled; }
    void SetEnabled(bool on);
    // Enabled, on an object that is active in the hierarchy, in the scene and not destroyed yet.
    bool isActiveAndEnabled() const;

    // Starts a routine owned by this component's object: it stops when the object is destroyed.
    RoutineId StartRoutine(Routine routine);
    void StopRoutine(RoutineId id);

    virtual void Inject(Container&) {}
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void OnDestroy() {}
    virtual void OnTriggerEnter(TriggerArea& /*other*/) {}
    virtual void OnTriggerExit(TriggerArea& /*other*/) {}
    // The player chose another language (RetranslateTexts): texts and what was measured from them.
    virtual void OnLanguageChanged() {}

    // Copy of this component for Instantiate (ComponentOf<T> provides it from the copy constructor).
    virtual std::unique_ptr<Component> Clone() const = 0;
    // After a subtree was copied: point references into the template's subtree at the copies.
    virtual void RemapReferences(const CloneMap&) {}

private:
    friend class GameObject;
    friend class Engine;
    bool _enabled = true;
    // Where the engine has got to with this component; a copy starts detached.
    struct Lifecycle {
        GameObject* gameObject = nullptr;
        bool injected = false;
        bool awake = false;
        bool started = false;
        bool live = false;        // OnEnable delivered and not yet OnDisable
        bool registered = false;  // in the engine's per-frame list
    };
    FreshOnCopy<Lifecycle> _life;
};

// CRTP helper: gives a component its Clone() from its copy constructor.
template <typename Derived, typename Base = Component> class ComponentOf : public Base {
public:
    using Base::Base;
    std::unique_ptr<Component> Clone() const override {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
};

}  // namespace puffkin
