#pragma once
// A scene object: name, tag, active flag, parent and children, a transform, components and a
// group opacity that multiplies the opacity of every picture in its subtree.
// Objects are created and destroyed through the Engine (CreateObject, CreateTemplate, Instantiate,
// Destroy). A template is an object outside the scene: it never steps, draws or touches, and is
// only copied.
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Transform.h"

namespace puffkin {

class Engine;
class GameObject;
class IScene;
class RoutineScheduler;
using ObjectId = std::uint64_t;  // unique per object for the engine's life; 0 is never an object

// What an object asks of the engine that made it, so that objects need not know the engine;
// Engine implements it. Only objects call it.
class ObjectHost {
protected:
    ~ObjectHost() = default;

private:
    friend class GameObject;
    virtual GameObject& NewObject(std::string name, GameObject* parent, bool isTemplate) = 0;
    // Where an object without a parent is kept: the scene's roots or the templates.
    virtual std::vector<std::unique_ptr<GameObject>>& TopLevel(bool templates) = 0;
    virtual void Register(Component& c) = 0;
    virtual void MakeLive(Component& c) = 0;     // inject (when due), Awake, OnEnable
    virtual void MakeDormant(Component& c) = 0;  // OnDisable
    virtual bool TearingDown() const = 0;
    virtual RoutineScheduler& Routines() = 0;
    virtual IScene& Scene() = 0;
};

class GameObject {
public:
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;
    ~GameObject();

    Engine& engine() const { return *_engine; }
    // The engine as the scene's own parts see it.
    IScene& scene() const;
    ObjectId id() const { return _id; }

    const std::string& name() const { return _name; }
    void SetName(std::string n) { _name = std::move(n); }
    const std::string& tag() const { return _tag; }
    void SetTag(std::string t) { _tag = std::move(t); }
    bool CompareTag(const std::string& t) const { return _tag == t; }

    void SetActive(bool active);
    bool activeSelf() const { return _activeSelf; }
    bool activeInHierarchy() const { return _activeInHierarchy; }
    bool isTemplate() const { return _template; }
    bool isDestroyed() const { return _destroyPending; }  // Destroy was called; gone at frame end

    // Group opacity in [0, 1], multiplied down the hierarchy.
    float opacity() const { return _opacity; }
    void SetOpacity(float a) { _opacity = a; }
    float worldOpacity() const;

    Transform& transform() { return _transform; }
    const Transform& transform() const { return _transform; }

    GameObject* parent() const { return _parent; }
    const std::vector<std::unique_ptr<GameObject>>& children() const { return _children; }
    std::size_t childCount() const { return _children.size(); }
    GameObject& child(std::size_t i) const { return *_children[i]; }
    // Creates a child (a template's children are templates too).
    GameObject& CreateChild(std::string name);
    // Moves this object under newParent (nullptr: to the scene root), keeping the world position
    // when keepWorld is set.
    void SetParent(GameObject* newParent, bool keepWorld = false);
    bool IsDescendantOf(const GameObject& ancestor) const;
    GameObject* FindChild(const std::string& name) const;  // direct children only

    template <typename T, typename... Args> T& AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>, "components derive from Component");
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *c;
        Attach(std::move(c));
        return ref;
    }
    template <typename T> T* GetComponent() const {
        for (auto& c : _components)
            if (auto* p = dynamic_cast<T*>(c.get())) return p;
        return nullptr;
    }
    template <typename T> void GetComponents(std::vector<T*>& out) const {
        for (auto& c : _components)
            if (auto* p = dynamic_cast<T*>(c.get())) out.push_back(p);
    }
    // This object first, then its ancestors.
    template <typename T> T* GetComponentInParent() const {
        for (const GameObject* o = this; o; o = o->_parent)
            if (auto* p = o->GetComponent<T>()) return p;
        return nullptr;
    }
    // This object first, then its descendants depth first.
    template <typename T> T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !_activeInHierarchy && !_template) return nullptr;
        if (auto* p = GetComponent<T>()) return p;
        for (auto& ch : _children)
            if (auto* p = ch->GetComponentInChildren<T>(includeInactive)) return p;
        return nullptr;
    }
    template <typename T> void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        if (!includeInactive && !_activeInHierarchy && !_template) return;
        GetComponents<T>(out);
        for (auto& ch : _children) ch->GetComponentsInChildren<T>(out, includeInactive);
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return _components; }

private:
    friend class Engine;
    friend class Transform;
    friend class Component;
    // What a component asks of the engine through its object: to go live or dormant when its
    // enabled flag changes, and the routines it starts.
    void ComponentEnabledChanged(Component& c, bool on);
    RoutineScheduler& routines() const;
    GameObject(Engine& engine, ObjectHost& host, ObjectId id, std::string name, GameObject* parent, bool isTemplate);
    void Attach(std::unique_ptr<Component> c);
    void RefreshActive();  // recompute activeInHierarchy for this subtree and deliver enable/disable

    Engine* _engine;  // handed out by engine(); everything else goes through the host
    ObjectHost* _host;
    ObjectId _id;
    std::string _name;
    std::string _tag = "Untagged";
    GameObject* _parent;
    std::vector<std::unique_ptr<GameObject>> _children;
    std::vector<std::unique_ptr<Component>> _components;
    Transform _transform;
    float _opacity = 1;
    std::uint64_t _serial = 0;  // creation order, used as the drawing tie-break
    bool _activeSelf = true;
    bool _activeInHierarchy = false;
    bool _template;
    bool _destroyPending = false;
};

}  // namespace puffkin
