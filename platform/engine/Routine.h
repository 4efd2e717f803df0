#pragma once
// Routines: C++20 coroutines resumed by the engine between frames.
//
//   Routine Capture() {
//       for (;;) {
//           co_await WaitUntil([&] { return mic.GetPosition() != last; });
//           ...
//       }
//   }
//   component.StartRoutine(Capture());
//
// Starting a routine runs it at once up to its first suspension. A suspended routine is resumed in
// the routine step of the frame loop: WaitUntil at the first frame whose routine step finds the
// predicate true (tested once per frame, never twice in the same step), NextFrame at the routine
// step of the next frame, WaitForSeconds at the first routine step whose engine time has reached the
// wake-up time. A routine owned by an object stops when the object is destroyed.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>
#include <vector>

namespace puffkin {

class GameObject;
using RoutineId = std::uint64_t;  // 0 is never a routine

class Routine {
public:
    enum class Wait : std::uint8_t { None, Predicate, NextFrame, Seconds };
    struct promise_type {
        Wait wait = Wait::None;
        std::function<bool()> predicate;
        double seconds = 0;
        std::exception_ptr error;

        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    Routine(Routine&& o) noexcept : _h(std::exchange(o._h, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (_h) _h.destroy();
            _h = std::exchange(o._h, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (_h) _h.destroy();
    }

    bool valid() const { return bool(_h); }
    Handle Release() { return std::exchange(_h, {}); }

private:
    explicit Routine(Handle h) : _h(h) {}
    Handle _h;
};

// co_await WaitUntil(pred): resume at the first frame at which pred() holds.
struct WaitUntil {
    explicit WaitUntil(std::function<bool()> pred) : predicate(std::move(pred)) {}
    std::function<bool()> predicate;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) {
        h.promise().wait = Routine::Wait::Predicate;
        h.promise().predicate = std::move(predicate);
    }
    void await_resume() const noexcept {}
};

// co_await NextFrame(): resume in the next frame.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) noexcept { h.promise().wait = Routine::Wait::NextFrame; }
    void await_resume() const noexcept {}
};

// co_await WaitForSeconds(s): resume once s seconds of engine time have passed.
struct WaitForSeconds {
    explicit WaitForSeconds(double s) : seconds(s) {}
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) noexcept {
        h.promise().wait = Routine::Wait::Seconds;
        h.promise().seconds = seconds;
    }
    void await_resume() const noexcept {}
};

// Runs routines; the engine owns one and ticks it once per frame.
class RoutineScheduler {
public:
    RoutineScheduler() = default;
    RoutineScheduler(const RoutineScheduler&) = delete;
    RoutineScheduler& operator=(const RoutineScheduler&) = delete;
    ~RoutineScheduler();

    // Runs the routine up to its first suspension. Returns 0 when it finished already or was empty.
    // An exception escaping the routine is rethrown here (or from Tick).
    RoutineId Start(Routine routine, GameObject* owner = nullptr);
    void Stop(RoutineId id);
    void StopOwnedBy(const GameObject* owner);
    void StopAll();
    bool IsRunning(RoutineId id) const;
    std::size_t Count() const;

    // Called by the engine at the start of each frame and for each routine step.
    void SetClock(std::int64_t frame, double time) {
        _frame = frame;
        _time = time;
    }
    void Tick(std::int64_t frame, double time);

private:
    struct Entry {
        RoutineId id;
        Routine::Handle handle;
        GameObject* owner;
        std::uint64_t suspendPass;  // routine step during which it last suspended
        std::int64_t suspendFrame;
        double wakeTime;
        bool dead;
    };
    bool Due(const Entry& e) const;
    // Resumes entry i; returns false when it finished (and has been destroyed).
    void Resume(std::size_t i);
    void Compact();

    std::vector<Entry> _entries;
    RoutineId _nextId = 1;
    RoutineId _running = 0;
    std::uint64_t _pass = 0;
    std::int64_t _frame = 0;
    double _time = 0;
    int _tickDepth = 0;
};

}  // namespace puffkin
