#pragma once
// Multicast callback. Listeners may be added or removed while the event is being raised:
// a listener removed during a raise is not called afterwards, one added is first called next time.
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace puffkin {

template <typename... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;
    using Handle = std::size_t;  // 0 is never a valid handle

    Event() = default;
    // A copy (e.g. of a template's component) gets its own listener list with the same handlers,
    // so removing a listener from one never silences the other.
    Event(const Event& o) : _nextId(o._nextId) { CopySlots(o); }
    Event& operator=(const Event& o) {
        if (this != &o) {
            Clear();
            _nextId = o._nextId;
            CopySlots(o);
        }
        return *this;
    }
    Event(Event&&) noexcept = default;
    Event& operator=(Event&&) noexcept = default;

    Handle Add(Handler h) {
        auto id = ++_nextId;
        _slots.push_back(std::make_shared<Slot>(Slot{id, std::move(h), true}));
        return id;
    }
    Event& operator+=(Handler h) { Add(std::move(h)); return *this; }

    void Remove(Handle id) {
        for (std::size_t i = 0; i < _slots.size(); ++i) {
            if (_slots[i]->id == id) {
                _slots[i]->alive = false;
                _slots.erase(_slots.begin() + static_cast<std::ptrdiff_t>(i));
                return;
            }
        }
    }
    void Clear() {
        for (auto& s : _slots) s->alive = false;
        _slots.clear();
    }

    bool HasListeners() const { return !_slots.empty(); }
    std::size_t ListenerCount() const { return _slots.size(); }

    void Invoke(Args... args) const {
        if (_slots.empty()) return;
        // Snapshot so that changes made by listeners do not disturb this raise.
        auto snapshot = _slots;
        for (auto& s : snapshot)
            if (s->alive) s->handler(args...);
    }
    void operator()(Args... args) const { Invoke(args...); }

private:
    void CopySlots(const Event& o) {
        _slots.reserve(o._slots.size());
        for (auto& s : o._slots) _slots.push_back(std::make_shared<Slot>(Slot{s->id, s->handler, true}));
    }
    struct Slot {
        Handle id;
        Handler handler;
        bool alive;
    };
    std::vector<std::shared_ptr<Slot>> _slots;
    Handle _nextId = 0;
};

}  // namespace puffkin
