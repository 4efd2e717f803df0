/*
 * Runs tweens, waits and sequences from a pool of records addressed by id. The builders fill a
 * record through Create, and the handles look it up by id on every call, so a handle to an ended
 * tween changes nothing. Advance steps the top-level records; Step works out the progress and
 * Apply passes it to the object and the update callbacks, while a sequence steps its own children.
 * Callbacks may cancel the tween that runs them, so Step looks it up again after them, and records
 * killed during a pass are released only by Flush.
 */
#include "platform/engine/Tween.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/GameObject.h"

namespace puffkin {

// Input outside [0, 1] is clamped, so the curves never overshoot. InOutSine at t = 0.25 gives
// -(0.707 - 1) / 2 = 0.146.
float Evaluate(Ease ease, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    switch (ease) {
    case Ease::Linear: return t;
    case Ease::InSine: return 1.0f - std::cos(t * kPi / 2);
    case Ease::OutSine: return std::sin(t * kPi / 2);
    case Ease::InOutSine: return -(std::cos(kPi * t) - 1.0f) / 2;
    }
    return t;
}

namespace {
// Tells CaptureFrom and Apply which property of the target to read and write. kNone marks waits
// and delayed calls; the kValue channels have no target and reach the outside through callbacks
// only.
enum Channel : int {
    kNone,
    kValue1,
    kValue3,
    kPosX,
    kPosY,
    kPosXY,
    kLocalX,
    kLocalY,
    kLocalXY,
    kScale,
    kRotZ,
    kEuler,
    kOpacity,
    kSequence
};
// Adding 0.1 ten times gives slightly less than 1.0, so without this tolerance a tween could end
// one frame late.
constexpr double kEps = 1e-9;  // elapsed time is a sum of frame times

// The low half of an id is the slot index plus one, the high half the generation: slot 0 in its
// first use has id (1 << 32) | 1. The plus one keeps every id different from 0. Id 0 would wrap
// around here, so Find rejects it first.
std::uint32_t IndexOf(TweenId id) { return std::uint32_t(id & 0xffffffffu) - 1; }
std::uint32_t GenerationOf(TweenId id) { return std::uint32_t(id >> 32); }
}  // namespace

// State of one tween, wait or sequence. `target` is the object written to and `owner` the one it
// is cancelled with; either may be null. `elapsed` includes the delay, and one-number channels use
// only the x of `from` and `to`.
struct TweenManager::Record {
    TweenId id = 0;
    std::uint32_t generation = 0;
    bool alive = false;
    bool inSequence = false;
    bool started = false;
    bool fromSet = false;
    int channel = kNone;
    int legs = 1;  // -1 endless
    GameObject* target = nullptr;
    GameObject* owner = nullptr;
    Vec3 from, to;
    double delay = 0, duration = 0, elapsed = 0;
    std::int64_t createdFrame = 0;
    Ease ease = Ease::Linear;
    std::function<void()> onStart, onComplete;
    std::function<void(float)> onUpdate;
    std::function<void(Vec3)> onUpdateVector;
    struct Step {
        TweenId tween = 0;  // 0: a callback step
        std::function<void()> callback;
    };
    std::vector<Step> steps;
    std::size_t stepIndex = 0;
};

TweenManager::TweenManager() {
    _active.reserve(256);
    _dead.reserve(64);
}
// Defined here because destroying the unique_ptr elements needs the complete Record, which the
// header only declares.
TweenManager::~TweenManager() = default;

// Gives null for an id whose tween was killed or whose slot has been reused since. Records are
// held by unique_ptr, so the pointer stays valid when _slots grows.
TweenManager::Record* TweenManager::Find(TweenId id) const {
    if (id == 0) return nullptr;
    std::uint32_t idx = IndexOf(id);
    if (idx >= _slots.size()) return nullptr;
    Record* r = _slots[idx].get();
    return (r->alive && r->generation == GenerationOf(id)) ? r : nullptr;
}

TweenManager::Record& TweenManager::Create(int channel, GameObject* target, GameObject* owner, double duration) {
    std::uint32_t idx;
    if (!_free.empty()) {
        idx = _free.back();
        _free.pop_back();
    } else {
        idx = std::uint32_t(_slots.size());
        _slots.push_back(std::make_unique<Record>());
    }
    Record& r = *_slots[idx];
    // The generation survives the reset and goes up with each use, which makes older ids of this
    // slot fail in Find.
    std::uint32_t gen = r.generation + 1;
    r = Record{};
    r.generation = gen;
    r.id = (TweenId(gen) << 32) | (idx + 1);
    r.alive = true;
    r.channel = channel;
    r.target = target;
    r.owner = owner ? owner : target;
    r.duration = std::max(0.0, duration);
    r.createdFrame = _frame;
    // Every new record goes into _active. One appended to a sequence later stays listed, and
    // Advance skips it by its inSequence flag.
    _active.push_back(idx);
    return r;
}

// ---- builders ---------------------------------------------------------------------------------

Tween TweenManager::Value(GameObject* owner, float from, float to, double duration,
                          std::function<void(float)> onUpdate) {
    Record& r = Create(kValue1, nullptr, owner, duration);
    r.from = {from, 0, 0};
    r.to = {to, 0, 0};
    // There is no target to read a start value from, so it is fixed here and CaptureFrom leaves it
    // alone.
    r.fromSet = true;
    r.onUpdate = std::move(onUpdate);
    return Tween(this, r.id);
}

Tween TweenManager::Value(GameObject* owner, Vec3 from, Vec3 to, double duration, std::function<void(Vec3)> onUpdate) {
    Record& r = Create(kValue3, nullptr, owner, duration);
    r.from = from;
    r.to = to;
    r.fromSet = true;
    r.onUpdateVector = std::move(onUpdate);
    return Tween(this, r.id);
}

// Builds the tweens that move an object. `from` stays open until CaptureFrom reads it at the
// start; single numbers go into x, for the y channels too.
#define PUFFKIN_OBJECT_TWEEN(Name, Ch, Type, Assign)                      \
    Tween TweenManager::Name(GameObject& obj, Type to, double duration) { \
        Record& r = Create(Ch, &obj, &obj, duration);                     \
        Assign;                                                           \
        return Tween(this, r.id);                                         \
    }
PUFFKIN_OBJECT_TWEEN(MoveX, kPosX, float, r.to = Vec3(to, 0, 0))
PUFFKIN_OBJECT_TWEEN(MoveY, kPosY, float, r.to = Vec3(to, 0, 0))
PUFFKIN_OBJECT_TWEEN(Move, kPosXY, Vec2, r.to = Vec3(to.x, to.y, 0))
PUFFKIN_OBJECT_TWEEN(MoveLocalX, kLocalX, float, r.to = Vec3(to, 0, 0))
PUFFKIN_OBJECT_TWEEN(MoveLocalY, kLocalY, float, r.to = Vec3(to, 0, 0))
PUFFKIN_OBJECT_TWEEN(MoveLocal, kLocalXY, Vec2, r.to = Vec3(to.x, to.y, 0))
PUFFKIN_OBJECT_TWEEN(Scale, kScale, Vec3, r.to = to)
PUFFKIN_OBJECT_TWEEN(Rotate, kRotZ, float, r.to = Vec3(to, 0, 0))
PUFFKIN_OBJECT_TWEEN(RotateLocal, kEuler, Vec3, r.to = to)
PUFFKIN_OBJECT_TWEEN(Opacity, kOpacity, float, r.to = Vec3(to, 0, 0))
#undef PUFFKIN_OBJECT_TWEEN

Sequence TweenManager::CreateSequence(GameObject* owner) {
    // The duration of 0 is not used: a sequence ends when its steps run out.
    Record& r = Create(kSequence, nullptr, owner, 0);
    return Sequence(this, r.id);
}

// A record without a channel that runs out its delay and then finishes, which makes the completion
// action the delayed call itself.
TweenId TweenManager::DelayedCall(double seconds, std::function<void()> f, GameObject* owner) {
    Record& r = Create(kNone, nullptr, owner, 0);
    r.delay = std::max(0.0, seconds);
    r.onComplete = std::move(f);
    return r.id;
}

// Like the setters below, does nothing on an empty handle or an ended tween and still returns the
// handle, so a chain never breaks.
Tween& Tween::SetEase(Ease e) {
    if (auto* r = _m ? _m->Find(_id) : nullptr) r->ease = e;
    return *this;
}
Tween& Tween::SetDelay(double s) {
    if (auto* r = _m ? _m->Find(_id) : nullptr) r->delay = std::max(0.0, s);
    return *this;
}
// Sets y and z to 0, so this overload suits the one-number channels; vector channels take the Vec3
// one.
Tween& Tween::SetFrom(float f) {
    if (auto* r = _m ? _m->Find(_id) : nullptr) {
        r->from = {f, 0, 0};
        r->fromSet = true;
    }
    return *this;
}
Tween& Tween::SetFrom(Vec3 f) {
    if (auto* r = _m ? _m->Find(_id) : nullptr) {
        r->from = f;
        r->fromSet = true;
    }
    return *this;
}
Tween& Tween::SetPingPong(int legs) {
    // Any negative count means endless, and 0 is raised to a single leg.
    if (auto* r = _m ? _m->Find(_id) : nullptr) r->legs = legs < 0 ? -1 : std::max(1, legs);
    return *this;
}
Tween& Tween::SetOwner(GameObject* owner) {
    // Replaces the default owner, which is the target. CancelAll matches either of the two, so the
    // tween still goes with its target.
    if (auto* r = _m ? _m->Find(_id) : nullptr) r->owner = owner;
    return *this;
}
Tween& Tween::OnStart(std::function<void()> f) {
    if (auto* r = _m ? _m->Find(_id) : nullptr) r->onStart = std::move(f);
    return *this;
}
Tween& Tween::OnUpdate(std::function<void(float)> f) {
    if (auto* r = _m ? _m->Find(_id) : nullptr) r->onUpdate = std::move(f);
    return *this;
}
Tween& Tween::OnUpdateVector(std::function<void(Vec3)> f) {
    if (auto* r = _m ? _m->Find(_id) : nullptr) r->onUpdateVector = std::move(f);
    return *this;
}
Tween& Tween::OnComplete(std::function<void()> f) {
    if (auto* r = _m ? _m->Find(_id) : nullptr) r->onComplete = std::move(f);
    return *this;
}

Sequence& Sequence::Append(Tween t) {
    auto* s = _m ? _m->Find(_id) : nullptr;
    auto* r = _m ? _m->Find(t.id()) : nullptr;
    // Ignored when either side has ended or the tween already belongs to a sequence; two drivers
    // would advance it twice. Both ids are looked up in the sequence's manager, so the tween must
    // come from the same one.
    if (!s || !r || r->inSequence || r == s) return *this;
    r->inSequence = true;  // from now on advanced by the sequence only
    s->steps.push_back({t.id(), {}});
    return *this;
}
Sequence& Sequence::AppendCallback(std::function<void()> f) {
    if (auto* s = _m ? _m->Find(_id) : nullptr) s->steps.push_back({0, std::move(f)});
    return *this;
}
Sequence& Sequence::AppendInterval(double seconds) {
    // Checked before the wait is created: Append would refuse it on an ended sequence and leave it
    // running on its own.
    if (!_m || !_m->Find(_id)) return *this;
    TweenId wait = _m->DelayedCall(seconds, {}, nullptr);
    return Append(Tween(_m, wait));
}
Sequence& Sequence::OnComplete(std::function<void()> f) {
    if (auto* s = _m ? _m->Find(_id) : nullptr) s->onComplete = std::move(f);
    return *this;
}

// ---- queries and cancelling ---------------------------------------------------------------------

bool TweenManager::IsTweening(TweenId id) const { return Find(id) != nullptr; }

bool TweenManager::IsTweening(const GameObject& obj) const {
    for (auto& p : _slots)
        if (p->alive && (p->target == &obj || p->owner == &obj)) return true;
    return false;
}

// Ends a record and the remaining children of a sequence without calling any completion action.
// During a pass the release is put off, because Advance walks _active by index and Step still
// holds references to the record.
void TweenManager::Kill(Record& r) {
    if (!r.alive) return;
    r.alive = false;
    for (auto& st : r.steps)
        if (Record* child = Find(st.tween)) Kill(*child);
    if (_advancing) _dead.push_back(IndexOf(r.id));
    else Release(r);
}

void TweenManager::Release(Record& r) {
    std::uint32_t idx = IndexOf(r.id);
    std::uint32_t gen = r.generation;
    r = Record{};
    r.generation = gen;
    if (auto it = std::find(_active.begin(), _active.end(), idx); it != _active.end()) _active.erase(it);
    _free.push_back(idx);
}

void TweenManager::Cancel(TweenId id, bool callComplete) {
    Record* r = Find(id);
    if (!r) return;
    // Copied before Kill, which may reset the record, and called after it, so the action already
    // finds the tween gone. For a sequence only its own action runs, not those of its children.
    auto done = callComplete ? r->onComplete : std::function<void()>{};
    Kill(*r);
    if (done) done();
}

void TweenManager::CancelAll(const GameObject& obj, bool callComplete) {
    // Goes by index because a completion action may create tweens and so grow _slots, which would
    // invalidate iterators.
    for (std::size_t i = 0; i < _slots.size(); ++i) {
        Record& r = *_slots[i];
        if (r.alive && (r.target == &obj || r.owner == &obj)) Cancel(r.id, callComplete);
    }
}

void TweenManager::CancelAll() {
    for (auto& p : _slots)
        if (p->alive) Kill(*p);
}

// Children count as well: a sequence of two tweens makes three.
std::size_t TweenManager::ActiveCount() const {
    return std::size_t(std::count_if(_slots.begin(), _slots.end(), [](auto& p) { return p->alive; }));
}

// ---- stepping ---------------------------------------------------------------------------------

void TweenManager::CaptureFrom(Record& r) {
    if (r.fromSet || !r.target) return;
    Transform& t = r.target->transform();
    switch (r.channel) {
    case kPosX: r.from = {t.position().x, 0, 0}; break;
    case kPosY: r.from = {t.position().y, 0, 0}; break;
    case kPosXY: r.from = t.position(); break;
    case kLocalX: r.from = {t.localPosition().x, 0, 0}; break;
    case kLocalY: r.from = {t.localPosition().y, 0, 0}; break;
    case kLocalXY: r.from = t.localPosition(); break;
    case kScale: r.from = t.localScale(); break;
    case kRotZ: r.from = {t.localRotation(), 0, 0}; break;
    case kEuler: r.from = t.localEulerAngles(); break;
    case kOpacity: r.from = {r.target->opacity(), 0, 0}; break;
    default: break;
    }
}

namespace {
// A position with one axis replaced: the tweens of x or y leave the other axes where they are.
Vec3 WithX(Vec3 p, float x) {
    p.x = x;
    return p;
}
Vec3 WithY(Vec3 p, float y) {
    p.y = y;
    return p;
}
}  // namespace

// Writes the object first, so the callbacks see it already updated. The other axes are read afresh
// each time, which lets a MoveX and a MoveY run on one object together.
void TweenManager::Apply(Record& r, float eased) {
    Vec3 v = Lerp(r.from, r.to, eased);
    if (r.target) {
        Transform& t = r.target->transform();
        switch (r.channel) {
        case kPosX: t.SetPosition(WithX(t.position(), v.x)); break;
        case kPosY: t.SetPosition(WithY(t.position(), v.x)); break;
        case kPosXY: t.SetPosition(WithY(WithX(t.position(), v.x), v.y)); break;
        case kLocalX: t.SetLocalPosition(WithX(t.localPosition(), v.x)); break;
        case kLocalY: t.SetLocalPosition(WithY(t.localPosition(), v.x)); break;
        case kLocalXY: t.SetLocalPosition(WithY(WithX(t.localPosition(), v.x), v.y)); break;
        case kScale: t.SetLocalScale(v); break;
        case kRotZ: t.SetLocalRotation(v.x); break;
        case kEuler: t.SetLocalEulerAngles(v); break;
        case kOpacity: r.target->SetOpacity(v.x); break;
        default: break;
        }
    }
    TweenId id = r.id;
    if (r.onUpdate) r.onUpdate(v.x);
    // onUpdate may have cancelled the tween; then the second callback must not run.
    if (Find(id) && r.onUpdateVector) r.onUpdateVector(v);
}

// Advances one record by dt and returns the time it did not need, or -1 when it is still running
// or was cancelled by a callback.
double TweenManager::Step(Record& r, double dt) {
    const TweenId id = r.id;
    if (r.channel == kSequence) {
        if (!r.started) {
            r.started = true;
            if (r.onStart) r.onStart();
            if (!Find(id)) return -1;
        }
        // Hands leftover time from step to step: with dt = 0.5, a wait of 0.3 leaves 0.2 for the
        // tween after it. Callback steps take no time.
        while (r.stepIndex < r.steps.size()) {
            auto& step = r.steps[r.stepIndex];
            if (step.tween == 0) {
                auto cb = step.callback;  // the callback may change this sequence
                ++r.stepIndex;
                if (cb) cb();
                if (!Find(id)) return -1;
                continue;
            }
            Record* child = Find(step.tween);
            if (!child) {  // cancelled on its own: the sequence goes on
                ++r.stepIndex;
                continue;
            }
            double left = Step(*child, dt);
            if (!Find(id)) return -1;
            // A child cancelled by its own callback gives -1 too; the next pass no longer finds it
            // and moves on.
            if (left < 0) return -1;
            dt = left;
            ++r.stepIndex;
        }
        Finish(r);
        return dt;
    }

    r.elapsed += dt;
    if (r.elapsed + kEps < r.delay) return -1;
    if (!r.started) {
        r.started = true;
        CaptureFrom(r);
        if (r.onStart) r.onStart();
        if (!Find(id)) return -1;
    }
    if (r.channel == kNone) {  // a wait or a delayed call
        double left = r.elapsed - r.delay;
        Finish(r);
        // The tolerance can let the delay end a hair early, which makes `left` slightly negative.
        // A negative result would mean still running, hence the max.
        return std::max(0.0, left);
    }
    const double run = r.elapsed - r.delay;
    // A zero duration counts as far past any finite number of legs, so such a tween ends on its
    // first step after the delay.
    const double legsDone = r.duration > 0 ? run / r.duration : 1e300;
    if (r.legs >= 0 && legsDone + kEps >= double(r.legs)) {
        // Lands exactly on an end value: an odd number of legs ends at `to`, an even one at
        // `from`. With 2 legs of 0.5 and run = 1.2, legsDone is 2.4 and 1.2 - 1.0 = 0.2 is left
        // over.
        Apply(r, r.legs % 2 == 1 ? Evaluate(r.ease, 1) : Evaluate(r.ease, 0));
        if (!Find(id)) return -1;
        double left = run - r.duration * r.legs;
        Finish(r);
        return std::max(0.0, left);
    }
    // Odd legs run backwards: legsDone = 1.25 gives leg 1 and phase 0.25, so the curve is
    // evaluated at 0.75. The whole legs are taken off in double, which keeps the phase precise in
    // long endless tweens.
    double leg = std::floor(legsDone);
    float phase = float(legsDone - leg);
    bool back = std::fmod(leg, 2.0) >= 1.0;
    Apply(r, Evaluate(r.ease, back ? 1 - phase : phase));
    return -1;
}

void TweenManager::Finish(Record& r) {
    // The action is taken out before Kill and runs last, so it sees the tween as ended and can
    // start a new one.
    auto done = std::move(r.onComplete);
    Kill(r);
    if (done) done();
}

void TweenManager::Advance(double dt, std::int64_t frame) {
    _frame = frame;
    // A callback may call Advance again; only the outermost call flushes, since the outer ones
    // still use their records.
    const bool outer = !_advancing;
    _advancing = true;
    // Tweens created during the pass are looked at too (with no time: they start now).
    for (std::size_t i = 0; i < _active.size(); ++i) {
        Record& r = *_slots[_active[i]];
        if (!r.alive || r.inSequence) continue;
        // Stepping with no time still matters: a delayed call of 0 seconds made by a callback runs
        // within the same pass.
        Step(r, r.createdFrame >= frame ? 0.0 : dt);
    }
    if (outer) {
        _advancing = false;
        Flush();
    }
}

// Killed slots return to _free only here, so no tween created during the pass can take over a
// record still in use.
void TweenManager::Flush() {
    for (std::uint32_t idx : _dead) {
        Record& r = *_slots[idx];
        if (!r.alive && r.id != 0) Release(r);
    }
    _dead.clear();
}

}  // namespace puffkin
