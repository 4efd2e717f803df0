#pragma once
// Callbacks handed to tweens, delayed calls, dialogs and other objects' events that must do nothing
// once their owner has gone: Guard(f) wraps f so that it runs only while this Lifetime lasts (until
// End() or its destruction). A copy (a cloned component) starts a lifetime of its own.
#include <memory>
#include <utility>

namespace puffkin {

class Lifetime {
public:
    Lifetime() = default;
    Lifetime(const Lifetime&) {}
    Lifetime& operator=(const Lifetime&) { return *this; }
    ~Lifetime() = default;

    template <typename F> auto Guard(F f) const {
        return [token = std::weak_ptr<const char>(_token), f = std::move(f)](auto&&... args) {
            if (!token.expired()) f(std::forward<decltype(args)>(args)...);
        };
    }
    void End() { _token.reset(); }
    bool ended() const { return !_token; }

private:
    std::shared_ptr<const char> _token = std::make_shared<const char>(0);
};

}  // namespace puffkin
