#pragma once
// Injection container: services bound by type, handed to every component's Inject() before any
// Start runs (and to later copies before their Awake).
//
// A component asks for what it cannot work without with Require, which stops the scene build with
// a message naming the component, its object and the missing service, instead of leaving a null
// pointer to be checked (or not) on every use. What it can do without it takes with Optional, and
// keeps in an OptionalService<T> member, so the type says that null is expected.
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>

namespace puffkin {

class Component;

// A service the component works without; null when the scene has none.
template <typename T> using OptionalService = T*;

// A required service was missing when a component was wired.
class WiringError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Readable name of a type ("puffkin::Piano").
std::string TypeName(const std::type_info& type);
// A plain or nested name read from its mangled form ("N7puffkin5PianoE" is "puffkin::Piano");
// empty for any other form (templates, local classes, built-in types).
std::string PlainTypeName(std::string_view mangled);

class Container {
public:
    template <typename T> void Bind(T& instance) { _bindings[std::type_index(typeid(T))] = &instance; }
    template <typename T> void Unbind() { _bindings.erase(std::type_index(typeid(T))); }
    // The bound instance, or nullptr.
    template <typename T> T* Resolve() const {
        auto it = _bindings.find(std::type_index(typeid(T)));
        return it == _bindings.end() ? nullptr : static_cast<T*>(it->second);
    }
    // Same as Resolve; says at the call that a missing service is fine.
    template <typename T> OptionalService<T> Optional() const { return Resolve<T>(); }
    // The bound instance; throws WiringError naming `who` and T when there is none.
    template <typename T> T& Require(const Component& who) const {
        if (T* p = Resolve<T>()) return *p;
        throw WiringError(MissingMessage(who, typeid(T)));
    }
    // Into a member: `c.Require(_gameController, *this);`
    template <typename T> void Require(T*& member, const Component& who) const { member = &Require<T>(who); }
    std::size_t Count() const { return _bindings.size(); }
    void Clear() { _bindings.clear(); }

    // "UIController on 'Canvas/Menu' needs puffkin::SaveGame, which the scene does not bind".
    static std::string MissingMessage(const Component& who, const std::type_info& service);

private:
    std::unordered_map<std::type_index, void*> _bindings;
};

}  // namespace puffkin
