#pragma once
// The engine: owns the scene, the clock, tweens, delayed calls, routines, random numbers, the main
// camera, the injection container and input routing, on top of an IBackend.
//
// One frame (RunFrame):
//   clock -> input (buttons) -> Start (where due) and Update of every live component
//   -> routines -> tweens and delayed calls -> trigger overlaps (enter/exit reports)
//   -> deferred destruction -> layout on resize -> DrawList -> backend Present.
// Components added during the update step first run in the next frame.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/audio/ClipLibrary.h"
#include "platform/engine/Backend.h"
#include "platform/engine/Container.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Routine.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Tween.h"
#include "platform/system/Event.h"
#include "platform/system/Random.h"
#include "platform/system/System.h"

namespace puffkin {

class Camera;
class Renderer;
class TriggerArea;
class LayoutRect;
class Button;
class ClipArea;

class Engine final : public IScene, private ObjectHost {
public:
    explicit Engine(IBackend& backend);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The current engine (the most recently constructed live one); null when there is none.
    static Engine* Main();

    IBackend& backend() override { return _backend; }

    // Scene.
    GameObject& CreateObject(std::string name, GameObject* parent = nullptr);
    // An object outside the scene, to be copied with Instantiate.
    GameObject& CreateTemplate(std::string name);
    // Copies the whole subtree of templ (a template or a scene object) with independent components.
    // References inside the subtree are remapped to the copies. Returns the copy, active as templ is.
    GameObject& Instantiate(const GameObject& templ, GameObject* parent = nullptr);
    GameObject& Instantiate(const GameObject& templ, Vec3 position, GameObject* parent = nullptr);
    // Deferred to the end of the frame; safe from any callback. Destroying twice does nothing.
    void Destroy(GameObject& obj);
    // Destroys now (outside frames only, e.g. tearing a scene down in tests).
    void DestroyImmediate(GameObject& obj);
    GameObject* Find(const std::string& name) const;  // first live scene object with this name
    GameObject* FindById(ObjectId id) const;          // null once destroyed
    bool IsAlive(ObjectId id) const { return FindById(id) != nullptr; }
    const std::vector<std::unique_ptr<GameObject>>& roots() const { return _roots; }
    const std::vector<std::unique_ptr<GameObject>>& templates() const { return _templates; }

    // Clock.
    double Time() const { return _time; }
    float DeltaTime() const { return float(_deltaTime); }
    double DeltaTimeDouble() const { return _deltaTime; }
    std::int64_t FrameCount() const { return _frame; }
    void SetTargetFrameRate(int fps) { _targetFrameRate = fps; }
    int targetFrameRate() const { return _targetFrameRate; }
    // One frame of dt seconds; draw false leaves out building the draw list and presenting it.
    void RunFrame(double dt, bool draw = true);
    void StepFrames(int n, double dt);
    // Follows the wall clock: `elapsed` seconds since the last call are run in equal steps of at
    // most kLongestLogicStep and drawn once, so a slow display neither slows the game behind the
    // voice nor coarsens its steps. Longer than kLongestCatchUp (a tab in the background, a
    // debugger) counts as one ordinary frame, so nothing jumps on return. Returns the steps run.
    int AdvanceWallClock(double elapsed);
    static constexpr double kLongestLogicStep = 1.0 / 50.0;
    static constexpr double kLongestCatchUp = 0.5;
    // Wall-clock loop for the app: runs frames at the target rate until Quit.
    // `stop`, when given, is asked once a frame (a signal that arrived).
    void Run(const std::function<bool()>& stop = {});
    bool inFrame() const { return _inFrame; }

    // Facilities.
    TweenManager& Tweens() { return _tweens; }
    TweenId DelayedCall(double seconds, std::function<void()> f, GameObject* owner = nullptr) {
        return _tweens.DelayedCall(seconds, std::move(f), owner);
    }
    RoutineId StartRoutine(Routine r) { return _routines.Start(std::move(r), nullptr); }
    void StopRoutine(RoutineId id) { _routines.Stop(id); }
    RoutineScheduler& Routines() override { return _routines; }
    puffkin::Random& Random() { return _random; }
    Camera& MainCamera() override { return *_camera; }
    GameObject& CameraObject();
    Container& Injection() { return _container; }
    // Injects every component not injected yet; runs by itself before the first Start of a frame.
    void InjectAll();
    ClipLibrary& Clips() { return _clips; }
    puffkin::System& System() { return _system; }
    IMicrophone& Microphone() { return _backend.GetMicrophone(); }
    Mixer& GetMixer() override { return _backend.GetMixer(); }

    void RequestQuit() { _system.Quit(); }
    bool QuitRequested() const { return _system.QuitRequested(); }

    // Input of the current frame.
    Event<Key> onKeyDown;
    Event<Vec2> onPointerDown;   // world position (unrotated view)
    Event<Vec2, float> onWheel;  // pointer world position, wheel steps (positive away from the user)
    Event<int, int> onScreenResized;
    Event<const std::string&> onFileDropped;  // a file dropped on the window, by its path
    Event<> onFocusLost;                      // the window was hidden or lost the focus
    Event<> onBack;                           // the system's back gesture
    bool KeyPressedThisFrame(Key k) const;
    Vec2 PointerWorld() const { return _pointerWorld; }
    bool PointerHeld() const { return _pointerHeld; }

    const DrawList& drawList() const { return _drawList; }
    std::size_t drawCount() const { return _drawCount; }
    std::size_t liveComponentCount() const { return _components.size(); }

private:
    void RenderOrderChanged() override { _renderersDirty = true; }
    GameObject& NewObject(std::string name, GameObject* parent, bool isTemplate) override;
    std::vector<std::unique_ptr<GameObject>>& TopLevel(bool templates) override {
        return templates ? _templates : _roots;
    }
    bool TearingDown() const override { return _tearingDown; }
    IScene& Scene() override { return *this; }
    GameObject& InstantiateAt(const GameObject& templ, const Vec3* position, GameObject* parent);
    GameObject& CopySubtree(const GameObject& src, GameObject* parent, CloneMap& map, std::vector<GameObject*>& made);
    void Register(Component& c) override;
    void Unregister(Component& c);
    void MakeLive(Component& c) override;     // inject (when due), Awake, OnEnable
    void MakeDormant(Component& c) override;  // OnDisable
    void ProcessInput();
    void UpdateComponents();
    void UpdateTriggers();
    void ProcessDestruction();
    void DestroyNow(GameObject& obj);
    void RelayoutAll();
    void BuildDrawList();
    void SortRenderers();

    IBackend& _backend;
    std::vector<std::unique_ptr<GameObject>> _roots;
    std::vector<std::unique_ptr<GameObject>> _templates;
    std::unordered_map<ObjectId, GameObject*> _objects;  // live scene objects
    std::vector<Component*> _components;                 // registered, creation order
    std::vector<Renderer*> _renderers;
    std::vector<TriggerArea*> _triggers;
    std::vector<LayoutRect*> _layouts;
    std::vector<Button*> _buttons;
    std::vector<ClipArea*> _clipAreas;
    std::vector<ObjectId> _destroyQueue;
    bool _injectPending = false;
    bool _renderersDirty = false;

    // Trigger overlap state: pairs of trigger serials, sorted.
    struct TriggerProxy {
        Rect bounds;
        std::uint32_t index;
    };
    std::vector<TriggerProxy> _proxies;
    std::vector<std::uint64_t> _overlaps, _previousOverlaps;
    std::unordered_map<std::uint32_t, TriggerArea*> _triggerBySerial;
    std::uint32_t _nextTriggerSerial = 1;

    TweenManager _tweens;
    RoutineScheduler _routines;
    puffkin::Random _random;
    Container _container;
    ClipLibrary _clips;
    puffkin::System _system;
    Camera* _camera = nullptr;
    GameObject* _cameraObject = nullptr;

    DrawList _drawList;
    std::size_t _drawCount = 0;
    std::vector<InputEvent> _events;
    std::vector<Key> _keysThisFrame;
    Button* _pressedButton = nullptr;
    Vec2 _pointerWorld{0, 0};
    bool _pointerHeld = false;
    int _lastWidth = 0, _lastHeight = 0;
    bool _relayoutDue = false;

    double _time = 0, _deltaTime = 0;
    std::int64_t _frame = 0;
    int _targetFrameRate = 60;
    ObjectId _nextObjectId = 1;
    std::uint64_t _nextSerial = 1;
    bool _injectedOnce = false;
    bool _inFrame = false;
    bool _tearingDown = false;
};

// Every catalogue text of the scene and its templates (inactive ones too) in the language in use:
// OnLanguageChanged of every component, the labels' first.
void RetranslateTexts(Engine& engine);

}  // namespace puffkin
