#pragma once
// Injection container: services bound by type, handed to every component's Inject() before any
// Start runs (and to later copies before their Awake).
#include <typeindex>
#include <unordered_map>

namespace puffkin {

class Container {
public:
    template <typename T>
    void Bind(T& instance) { _bindings[std::type_index(typeid(T))] = &instance; }
    template <typename T>
    void Unbind() { _bindings.erase(std::type_index(typeid(T))); }
    // The bound instance, or nullptr.
    template <typename T>
    T* Resolve() const {
        auto it = _bindings.find(std::type_index(typeid(T)));
        return it == _bindings.end() ? nullptr : static_cast<T*>(it->second);
    }
    template <typename T>
    bool IsBound() const { return _bindings.count(std::type_index(typeid(T))) != 0; }
    // Resolve into a member: `c.Fill(_gameController);`
    template <typename T>
    void Fill(T*& member) const { member = Resolve<T>(); }
    std::size_t Count() const { return _bindings.size(); }
    void Clear() { _bindings.clear(); }

private:
    std::unordered_map<std::type_index, void*> _bindings;
};

}  // namespace puffkin
