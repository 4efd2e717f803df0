#include "platform/engine/Container.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"

namespace puffkin {

std::string TypeName(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

std::string Container::MissingMessage(const Component& who, const std::type_info& service) {
    std::string where;
    if (who.attached()) {
        // The object's path from its root names it even when many objects share a name.
        for (const GameObject* o = &who.gameObject(); o; o = o->parent())
            where = where.empty() ? o->name() : o->name() + "/" + where;
    }
    std::string component = TypeName(typeid(who));
    if (component.rfind("puffkin::", 0) == 0) component.erase(0, 9);
    return component + (where.empty() ? std::string(" (not attached)") : " on '" + where + "'") + " needs " +
           TypeName(service) + ", which the scene does not bind";
}

}  // namespace puffkin
