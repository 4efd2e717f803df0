#pragma once
// Tweens: animate a value, a position, a scale, a rotation or an opacity over time with an easing
// curve; sequences run tweens, waits and callbacks one after another; delayed calls.
//
//   engine.Tweens().MoveX(obj, 3.0f, 0.5).SetEase(Ease::InSine).OnComplete([] { ... });
//
// Timing: a tween created at engine time T is at progress (now - T - delay) / duration; one created
// during a frame therefore does not advance until the next frame. Object tweens take their start
// value when their delay has run out, unless SetFrom gave one. Tweens of an object (moved by them or
// owned by it) are cancelled when the object is destroyed. Records are pooled: steady-state
// stepping allocates nothing.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/system/Math.h"

namespace puffkin {

class GameObject;

enum class Ease : std::uint8_t { Linear, InSine, OutSine, InOutSine };
// The standard curves on t in [0, 1].
float Evaluate(Ease ease, float t);

using TweenId = std::uint64_t;  // 0 is never a tween

class TweenManager;

// Configures a tween just created (a cheap handle: the manager owns the tween).
class Tween {
public:
    Tween() = default;
    TweenId id() const { return _id; }
    Tween& SetEase(Ease e);
    Tween& SetDelay(double seconds);
    Tween& SetFrom(float from);
    Tween& SetFrom(Vec3 from);
    // Endless back-and-forth (legs = -1) or that many legs in all (2 = there and back).
    Tween& SetPingPong(int legs = -1);
    Tween& SetOwner(GameObject* owner);
    Tween& OnStart(std::function<void()> f);
    Tween& OnUpdate(std::function<void(float)> f);       // the current value (x for vector tweens)
    Tween& OnUpdateVector(std::function<void(Vec3)> f);  // the current value as a vector
    Tween& OnComplete(std::function<void()> f);

private:
    friend class TweenManager;
    friend class Sequence;
    Tween(TweenManager* m, TweenId id) : _m(m), _id(id) {}
    TweenManager* _m = nullptr;
    TweenId _id = 0;
};

// Steps run one after another; time left over when a step ends goes on to the next one.
class Sequence {
public:
    Sequence() = default;
    TweenId id() const { return _id; }
    Sequence& Append(Tween t);  // the tween is now driven by the sequence
    Sequence& AppendCallback(std::function<void()> f);
    Sequence& AppendInterval(double seconds);
    Sequence& OnComplete(std::function<void()> f);

private:
    friend class TweenManager;
    Sequence(TweenManager* m, TweenId id) : _m(m), _id(id) {}
    TweenManager* _m = nullptr;
    TweenId _id = 0;
};

class TweenManager {
public:
    TweenManager();
    ~TweenManager();
    TweenManager(const TweenManager&) = delete;
    TweenManager& operator=(const TweenManager&) = delete;

    // A plain value; owner (may be null) is the object the tween belongs to.
    Tween Value(GameObject* owner, float from, float to, double duration, std::function<void(float)> onUpdate = {});
    Tween Value(GameObject* owner, Vec3 from, Vec3 to, double duration, std::function<void(Vec3)> onUpdate = {});
    // World position.
    Tween MoveX(GameObject& obj, float to, double duration);
    Tween MoveY(GameObject& obj, float to, double duration);
    Tween Move(GameObject& obj, Vec2 to, double duration);
    // Local position.
    Tween MoveLocalX(GameObject& obj, float to, double duration);
    Tween MoveLocalY(GameObject& obj, float to, double duration);
    Tween MoveLocal(GameObject& obj, Vec2 to, double duration);
    Tween Scale(GameObject& obj, Vec3 to, double duration);           // local scale
    Tween Rotate(GameObject& obj, float degrees, double duration);    // local rotation about the screen axis
    Tween RotateLocal(GameObject& obj, Vec3 euler, double duration);  // local Euler angles
    Tween Opacity(GameObject& obj, float to, double duration);        // group opacity

    Sequence CreateSequence(GameObject* owner = nullptr);
    // Calls f once `seconds` have passed. Cancelled with its owner.
    TweenId DelayedCall(double seconds, std::function<void()> f, GameObject* owner = nullptr);

    bool IsTweening(TweenId id) const;
    bool IsTweening(const GameObject& obj) const;  // any tween moving or owned by obj
    // Stops without calling completion actions unless callComplete is set.
    void Cancel(TweenId id, bool callComplete = false);
    void CancelAll(const GameObject& obj, bool callComplete = false);
    void CancelAll();
    std::size_t ActiveCount() const;

    // The engine calls this once per frame.
    void Advance(double dt, std::int64_t frame);
    void SetFrame(std::int64_t frame) { _frame = frame; }

private:
    friend class Tween;
    friend class Sequence;
    struct Record;
    Record* Find(TweenId id) const;
    Record& Create(int channel, GameObject* target, GameObject* owner, double duration);
    double Step(Record& r, double dt);  // leftover time when finished, < 0 while running
    void Apply(Record& r, float eased);
    void CaptureFrom(Record& r);
    void Finish(Record& r);
    void Kill(Record& r);
    void Release(Record& r);
    void Flush();

    std::vector<std::unique_ptr<Record>> _slots;
    std::vector<std::uint32_t> _free;
    std::vector<std::uint32_t> _active;  // top-level records (not driven by a sequence)
    std::vector<std::uint32_t> _dead;    // killed while advancing, released after
    std::int64_t _frame = 0;
    bool _advancing = false;
};

}  // namespace puffkin
