/*
 * Keeps coroutine frames in a list and resumes each one when the condition it waits on is met.
 * Start takes over the frame, and Resume runs it to its next suspension and records the pass,
 * frame and wake time that Due compares on later ticks. Stopping marks an entry dead; Compact
 * erases dead entries, which is put off while Tick walks the list by index.
 */
#include "platform/engine/Routine.h"

#include <algorithm>

namespace puffkin {

RoutineScheduler::~RoutineScheduler() { StopAll(); }

RoutineId RoutineScheduler::Start(Routine routine, GameObject* owner) {
    if (!routine.valid()) return 0;
    RoutineId id = _nextId++;
    _entries.push_back(Entry{id, routine.Release(), owner, 0, 0, 0, false});
    Resume(_entries.size() - 1);
    return IsRunning(id) ? id : 0;
}

void RoutineScheduler::Resume(std::size_t i) {
    Routine::Handle h = _entries[i].handle;
    RoutineId id = _entries[i].id;
    RoutineId outer = _running;
    // Saved and restored because a routine may start another, whose Resume then runs nested inside
    // this one.
    _running = id;
    h.promise().wait = Routine::Wait::None;
    h.promise().predicate = nullptr;
    h.resume();
    _running = outer;
    // The vector may have grown while the routine ran: look the entry up again.
    auto it = std::find_if(_entries.begin(), _entries.end(), [id](const Entry& e) { return e.id == id; });
    Entry& e = *it;
    auto& p = h.promise();
    if (h.done() || e.dead) {
        // Copied out first, since destroy() takes the promise with it. The entry is already
        // retired when the exception is rethrown, so a failed routine is not resumed again.
        std::exception_ptr error = p.error;
        h.destroy();
        e.handle = {};
        e.dead = true;
        if (_tickDepth == 0) Compact();
        if (error) std::rethrow_exception(error);
        return;
    }
    e.suspendPass = _pass;
    e.suspendFrame = _frame;
    e.wakeTime = _time + p.seconds;
}

bool RoutineScheduler::Due(const Entry& e) const {
    auto& p = e.handle.promise();
    switch (p.wait) {
    // Compares frames, not passes: a routine suspended in frame 7 stays asleep through further
    // routine steps of frame 7.
    case Routine::Wait::NextFrame: return _frame > e.suspendFrame;
    // The small tolerance keeps rounding in the summed times from delaying the wake-up by a step.
    case Routine::Wait::Seconds: return e.suspendPass < _pass && _time >= e.wakeTime - 1e-9;
    case Routine::Wait::Predicate: return e.suspendPass < _pass && (!p.predicate || p.predicate());
    case Routine::Wait::None: return e.suspendPass < _pass;
    }
    return false;
}

void RoutineScheduler::Tick(std::int64_t frame, double time) {
    _frame = frame;
    _time = time;
    ++_pass;
    ++_tickDepth;
    struct Depth {
        RoutineScheduler* s;
        // Runs on an exception from Resume too, so the depth cannot stay raised and block later
        // compaction.
        ~Depth() {
            if (--s->_tickDepth == 0) s->Compact();
        }
    } guard{this};
    // Routines started during this step run up to their first suspension at once and are only
    // looked at again in the next step (their suspendPass equals _pass).
    for (std::size_t i = 0; i < _entries.size(); ++i) {
        if (_entries[i].dead) continue;
        if (Due(_entries[i])) Resume(i);
    }
}

void RoutineScheduler::Stop(RoutineId id) {
    for (auto& e : _entries) {
        if (e.id != id || e.dead) continue;
        e.dead = true;
        if (id != _running) {  // a routine stopping itself is destroyed once it suspends
            e.handle.destroy();
            e.handle = {};
        }
    }
    if (_tickDepth == 0 && _running == 0) Compact();
}

void RoutineScheduler::StopOwnedBy(const GameObject* owner) {
    for (auto& e : _entries)
        if (!e.dead && e.owner == owner) Stop(e.id);
}

void RoutineScheduler::StopAll() {
    for (auto& e : _entries) {
        if (e.dead) continue;
        e.dead = true;
        if (e.id != _running && e.handle) {
            e.handle.destroy();
            e.handle = {};
        }
    }
    if (_tickDepth == 0 && _running == 0) Compact();
}

bool RoutineScheduler::IsRunning(RoutineId id) const {
    for (auto& e : _entries)
        if (e.id == id) return !e.dead;
    return false;
}

std::size_t RoutineScheduler::Count() const {
    return std::size_t(std::count_if(_entries.begin(), _entries.end(), [](const Entry& e) { return !e.dead; }));
}

void RoutineScheduler::Compact() {
    // A dead entry that still has its handle is a routine that stopped itself while running.
    // Resume looks it up afterwards to destroy the frame, so it has to stay.
    std::erase_if(_entries, [](const Entry& e) { return e.dead && !e.handle; });
}

}  // namespace puffkin
