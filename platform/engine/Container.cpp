/*
 * Turns type information into readable names and builds the message for a required service that is
 * missing. Outside Emscripten the ABI demangler supplies the names; under Emscripten a small
 * parser reads plain and nested names, and what it refuses is shown mangled.
 */
#include "platform/engine/Container.h"

#ifndef __EMSCRIPTEN__
#include <cxxabi.h>
#endif

#include <cstdlib>
#include <memory>

#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"

namespace puffkin {

std::string PlainTypeName(std::string_view mangled) {
    const bool nested = !mangled.empty() && mangled.front() == 'N';
    if (nested) {
        if (mangled.size() < 2 || mangled.back() != 'E') return {};
        mangled = mangled.substr(1, mangled.size() - 2);
    }
    std::string out;
    if (mangled.substr(0, 2) == "St") {
        out = "std";
        mangled.remove_prefix(2);
    }
    int parts = 0;
    while (!mangled.empty()) {
        std::size_t digits = 0, length = 0;
        // Reading stops once length exceeds the text left, so a long run of digits cannot overflow
        // it; the next check then refuses the name. In 7puffkin5Piano the first pass reads 7 and
        // takes puffkin.
        while (digits < mangled.size() && mangled[digits] >= '0' && mangled[digits] <= '9' && length <= mangled.size())
            length = length * 10 + std::size_t(mangled[digits++] - '0');
        if (digits == 0 || length == 0 || length > mangled.size() - digits) return {};
        const std::string_view part = mangled.substr(digits, length);
        for (const char c : part)
            if (!(c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return {};
        if (!out.empty()) out += "::";
        out += part == "_GLOBAL__N_1" ? std::string("(anonymous namespace)") : std::string(part);
        mangled.remove_prefix(digits + length);
        ++parts;
    }
    // Without the N and E wrapper one part is allowed: 5Piano gives Piano, while 5Piano3Foo would
    // be two names run together and gives an empty string.
    return parts == 0 || (!nested && parts > 1) ? std::string() : out;
}

std::string TypeName(const std::type_info& type) {
#ifdef __EMSCRIPTEN__
    // The demangler is 43 KB of the page's program, for a developer's message: the
    // browser reads the plain names the scene's services have and leaves the others mangled.
    const std::string plain = PlainTypeName(type.name());
    return plain.empty() ? std::string(type.name()) : plain;
#else
    int status = 0;
    // __cxa_demangle returns a malloc'd buffer, so it must be released with free, not delete.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
#endif
}

std::string Container::MissingMessage(const Component& who, const std::type_info& service) {
    std::string where;
    if (who.attached()) {
        // The object's path from its root names it even when many objects share a name.
        for (const GameObject* o = &who.gameObject(); o; o = o->parent())
            where = where.empty() ? o->name() : o->name() + "/" + where;
    }
    // typeid on a reference to a polymorphic type gives the derived component's type, not
    // Component.
    std::string component = TypeName(typeid(who));
    if (component.rfind("puffkin::", 0) == 0) component.erase(0, 9);
    return component + (where.empty() ? std::string(" (not attached)") : " on '" + where + "'") + " needs " +
           TypeName(service) + ", which the scene does not bind";
}

}  // namespace puffkin
