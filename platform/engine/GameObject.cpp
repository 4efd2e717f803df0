/*
 * Keeps the object tree and decides when components go live or dormant. Each object owns its
 * children and components through unique_ptr, while the parent link is a plain pointer. Switching
 * an object on or off and moving it to another parent both go through RefreshActive, which
 * recomputes the cached hierarchy flag down the subtree and asks the host to wake or quiet the
 * components.
 */
#include "platform/engine/GameObject.h"

#include <algorithm>

namespace puffkin {

Transform* CloneMap::operator()(Transform* p) const {
    if (!p) return nullptr;
    GameObject* o = (*this)(&p->gameObject());
    return &o->transform();
}

GameObject::GameObject(Engine& engine, ObjectHost& host, ObjectId id, std::string name, GameObject* parent,
                       bool isTemplate)
    : _engine(&engine), _host(&host), _id(id), _name(std::move(name)), _parent(parent), _transform(*this),
      _template(isTemplate) {}

GameObject::~GameObject() = default;

float GameObject::worldOpacity() const {
    float a = _opacity;
    // Opacities 0.5 here, 0.5 on the parent and 0.8 on the grandparent give 0.2.
    for (const GameObject* p = _parent; p; p = p->_parent) a *= p->_opacity;
    return a;
}

IScene& GameObject::scene() const { return _host->Scene(); }

void GameObject::ComponentEnabledChanged(Component& c, bool on) {
    // Enabling a component under an inactive object calls nothing now; RefreshActive makes it live
    // once the object becomes active.
    if (on && _activeInHierarchy) _host->MakeLive(c);
    else if (!on) _host->MakeDormant(c);
}

RoutineScheduler& GameObject::routines() const { return _host->Routines(); }

GameObject& GameObject::CreateChild(std::string name) { return _host->NewObject(std::move(name), this, _template); }

bool GameObject::IsDescendantOf(const GameObject& ancestor) const {
    for (const GameObject* p = this; p; p = p->_parent)
        if (p == &ancestor) return true;
    return false;
}

GameObject* GameObject::FindChild(const std::string& name) const {
    for (auto& c : _children)
        if (c->_name == name && !c->_destroyPending) return c.get();
    return nullptr;
}

void GameObject::SetParent(GameObject* newParent, bool keepWorld) {
    if (newParent == _parent) return;
    // IsDescendantOf counts the object itself, so this refuses both a cycle and self-parenting, as
    // well as mixing templates with scene objects.
    if (newParent && (newParent->IsDescendantOf(*this) || newParent->_template != _template)) return;
    // Read before the parent changes, so that keepWorld can restore it afterwards.
    Vec3 world = _transform.position();
    auto& from = _parent ? _parent->_children : _host->TopLevel(_template);
    auto it = std::find_if(from.begin(), from.end(), [this](auto& p) { return p.get() == this; });
    if (it == from.end()) return;
    // Ownership is taken out first; erasing a slot that still held the pointer would delete this
    // object.
    std::unique_ptr<GameObject> self = std::move(*it);
    from.erase(it);
    auto& to = newParent ? newParent->_children : _host->TopLevel(_template);
    to.push_back(std::move(self));
    _parent = newParent;
    if (keepWorld) _transform.SetPosition(world);
    RefreshActive();
}

void GameObject::Attach(std::unique_ptr<Component> c) {
    Component& ref = *c;
    ref._life.gameObject = this;
    _components.push_back(std::move(c));
    // Template components are stored but never registered or made live.
    if (_template) return;
    _host->Register(ref);
    if (_activeInHierarchy && ref._enabled) _host->MakeLive(ref);
}

void GameObject::SetActive(bool active) {
    if (_activeSelf == active) return;
    _activeSelf = active;
    RefreshActive();
}

void GameObject::RefreshActive() {
    const bool should = !_template && !_host->TearingDown() && _activeSelf && (!_parent || _parent->_activeInHierarchy);
    const bool changed = should != _activeInHierarchy;
    _activeInHierarchy = should;
    if (changed) {
        // Callbacks may add components or children: index loops.
        for (std::size_t i = 0; i < _components.size(); ++i) {
            Component& c = *_components[i];
            // The flag is read again because an earlier callback in this loop may have deactivated
            // the object.
            if (should && c._enabled && _activeInHierarchy) _host->MakeLive(c);
            else if (!should) _host->MakeDormant(c);
        }
    }
    // Children are visited even when nothing changed here; each compares its own flag, so an
    // unaffected one delivers no callbacks.
    for (std::size_t i = 0; i < _children.size(); ++i) _children[i]->RefreshActive();
}

}  // namespace puffkin
