#pragma once
// Copying a template: maps every object and component of the template's subtree to its copy,
// so copied references that pointed inside the subtree can be pointed at the copies.
#include <type_traits>
#include <unordered_map>

namespace puffkin {

class GameObject;
class Component;
class Transform;

class CloneMap {
public:
    void Add(const GameObject* from, GameObject* to) { _objects[from] = to; }
    void Add(const Component* from, Component* to) { _components[from] = to; }

    // The copy of p when p lies inside the copied subtree, p itself otherwise (also for nullptr).
    GameObject* operator()(GameObject* p) const {
        auto it = _objects.find(p);
        return it == _objects.end() ? p : it->second;
    }
    Transform* operator()(Transform* p) const;
    template <typename T> T* operator()(T* p) const {
        static_assert(std::is_base_of_v<Component, T>, "only objects, transforms and components are remapped");
        auto it = _components.find(static_cast<const Component*>(p));
        return it == _components.end() ? p : static_cast<T*>(it->second);
    }
    // Remaps a pointer in place.
    template <typename T> void Remap(T*& p) const { p = (*this)(p); }

    bool Contains(const GameObject* p) const { return _objects.count(p) != 0; }
    std::size_t ObjectCount() const { return _objects.size(); }

private:
    std::unordered_map<const GameObject*, GameObject*> _objects;
    std::unordered_map<const Component*, Component*> _components;
};

}  // namespace puffkin
