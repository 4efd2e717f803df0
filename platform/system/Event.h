#pragma once
// Multicast callback. Subscribe returns a Connection that unsubscribes when it goes out of scope,
// so a listener never outlives the object that registered it. Listeners may subscribe or
// unsubscribe (themselves or others) while the event is being raised: one removed during a raise
// is not called afterwards, one added is first called next time. Raising allocates nothing.
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace puffkin {

namespace detail {
// What a Connection sees of an event: the list it can leave. Kept apart from the Event so that a
// connection outliving its event finds nothing to leave instead of a dangling pointer.
struct ListenerList {
    virtual ~ListenerList() = default;
    virtual void Remove(std::size_t id) = 0;
    virtual bool Contains(std::size_t id) const = 0;
};
}  // namespace detail

// Owns one subscription; moving hands it on, destroying it or Disconnect ends it.
class [[nodiscard]] Connection {
public:
    Connection() = default;
    Connection(std::weak_ptr<detail::ListenerList> list, std::size_t id) : _list(std::move(list)), _id(id) {}
    Connection(Connection&& o) noexcept : _list(std::move(o._list)), _id(std::exchange(o._id, 0)) {}
    Connection& operator=(Connection&& o) noexcept {
        if (this != &o) {
            Disconnect();
            _list = std::move(o._list);
            _id = std::exchange(o._id, 0);
        }
        return *this;
    }
    // A copy (in a cloned component) is not connected: the clone makes its own subscriptions.
    Connection(const Connection&) noexcept {}
    Connection& operator=(const Connection& o) noexcept {
        if (this != &o) Disconnect();
        return *this;
    }
    ~Connection() { Disconnect(); }

    void Disconnect() {
        if (_id == 0) return;
        if (auto list = _list.lock()) list->Remove(_id);
        _list.reset();
        _id = 0;
    }
    // False once disconnected, once the event has cleared its listeners and once the event is gone.
    bool connected() const {
        if (_id == 0) return false;
        auto list = _list.lock();
        return list && list->Contains(_id);
    }

private:
    std::weak_ptr<detail::ListenerList> _list;
    std::size_t _id = 0;
};

template <typename... Args> class Event {
public:
    using Handler = std::function<void(Args...)>;

    Event() = default;
    // A copy (e.g. of a template's component) gets its own listener list with the same handlers;
    // the originals' connections end only the originals.
    Event(const Event& o) { CopyFrom(o); }
    Event& operator=(const Event& o) {
        if (this != &o) {
            Clear();
            CopyFrom(o);
        }
        return *this;
    }
    Event(Event&&) noexcept = default;
    Event& operator=(Event&&) noexcept = default;

    Connection Subscribe(Handler h) {
        const std::size_t id = List().Add(std::move(h));
        return Connection(_list, id);
    }
    // For a listener that lives as long as the event itself (a child of the event's owner):
    // nothing to end, so no connection.
    Event& operator+=(Handler h) {
        List().Add(std::move(h));
        return *this;
    }

    void Clear() {
        if (_list) _list->Clear();
    }

    bool HasListeners() const { return ListenerCount() > 0; }
    std::size_t ListenerCount() const { return _list ? _list->live : 0; }

    void Invoke(Args... args) const {
        if (!_list || _list->live == 0) return;
        // Holding the list keeps it (and the handler being run) alive even when a handler
        // destroys this event's owner.
        std::shared_ptr<List_> list = _list;
        list->Raise(args...);
    }
    void operator()(Args... args) const { Invoke(args...); }

private:
    struct Slot {
        std::size_t id;
        Handler handler;
    };

    struct List_ final : detail::ListenerList {
        // Slots live on the heap so that a handler keeps its address while others subscribe.
        std::vector<std::unique_ptr<Slot>> slots;
        std::size_t nextId = 0;
        std::size_t live = 0;  // slots with an id, i.e. not removed
        int raising = 0;       // nested raises in progress
        bool removedWhileRaising = false;

        std::size_t Add(Handler h) {
            const std::size_t id = ++nextId;
            slots.push_back(std::make_unique<Slot>(Slot{id, std::move(h)}));
            ++live;
            return id;
        }
        void Remove(std::size_t id) override {
            for (std::size_t i = 0; i < slots.size(); ++i) {
                if (slots[i]->id == id) {
                    Drop(i);
                    return;
                }
            }
        }
        bool Contains(std::size_t id) const override {
            for (const auto& s : slots)
                if (s->id == id) return true;
            return false;
        }
        void Clear() {
            if (raising == 0) {
                slots.clear();
            } else {
                for (auto& s : slots) s->id = 0;
                removedWhileRaising = true;
            }
            live = 0;
        }
        void Drop(std::size_t i) {
            --live;
            if (raising > 0) {
                // The handler may be running right now: destroy it once the raise is over.
                slots[i]->id = 0;
                removedWhileRaising = true;
            } else {
                slots.erase(slots.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
        void Raise(Args... args) {
            ++raising;
            const std::size_t n = slots.size();  // listeners added during the raise wait for the next
            for (std::size_t i = 0; i < n; ++i) {
                Slot* s = slots[i].get();
                if (s->id != 0) s->handler(args...);
            }
            if (--raising == 0 && removedWhileRaising) {
                removedWhileRaising = false;
                std::erase_if(slots, [](const std::unique_ptr<Slot>& s) { return s->id == 0; });
            }
        }
    };

    List_& List() {
        if (!_list) _list = std::make_shared<List_>();
        return *_list;
    }
    void CopyFrom(const Event& o) {
        if (!o._list) return;
        for (const auto& s : o._list->slots)
            if (s->id != 0) List().Add(s->handler);
    }

    std::shared_ptr<List_> _list;
};

}  // namespace puffkin
