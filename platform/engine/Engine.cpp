/*
 * Owns the scene's object tree and drives it frame by frame. Components enter flat lists by kind
 * when registered, and the main frame passes walk those lists rather than the tree. A frame
 * handles input, injects services, updates components, routines and tweens, compares trigger
 * overlaps with the previous frame, frees destroyed objects, redoes layout if due and draws.
 * Destroy on a scene object waits until late in the frame, so the passes before that still find it
 * in place.
 */
#include "platform/engine/Engine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "platform/engine/Camera.h"
#include "platform/engine/Layout.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/TriggerArea.h"
#include "platform/engine/Widgets.h"
#include "platform/system/Log.h"

namespace puffkin {

namespace {
Engine* gMain = nullptr;
}

Engine* Engine::Main() { return gMain; }

Engine::Engine(IBackend& backend)
    : _backend(backend), _system([this](const std::string& url) { return _backend.OpenUrl(url); }) {
    gMain = this;
    _drawList.reserve(1024);
    _events.reserve(64);
    _keysThisFrame.reserve(16);
    _destroyQueue.reserve(64);
    _lastWidth = backend.PixelWidth();
    _lastHeight = backend.PixelHeight();
    _cameraObject = &CreateObject("Main Camera");
    _cameraObject->transform().SetLocalPosition(Vec3{0, 0, -10});
    _camera = &_cameraObject->AddComponent<Camera>();
}

Engine::~Engine() {
    _tearingDown = true;
    _routines.StopAll();
    _tweens.CancelAll();
    // Deliver OnDisable/OnDestroy to the scene, newest roots first.
    while (!_roots.empty()) DestroyNow(*_roots.back());
    _templates.clear();
    if (gMain == this) gMain = nullptr;
}

GameObject& Engine::CameraObject() { return *_cameraObject; }

GameObject& Engine::NewObject(std::string name, GameObject* parent, bool isTemplate) {
    auto obj =
        std::unique_ptr<GameObject>(new GameObject(*this, *this, _nextObjectId++, std::move(name), parent, isTemplate));
    GameObject& ref = *obj;
    ref._serial = _nextSerial++;
    ref._activeInHierarchy = !isTemplate && (!parent || parent->_activeInHierarchy);
    if (parent) parent->_children.push_back(std::move(obj));
    else if (isTemplate) _templates.push_back(std::move(obj));
    else _roots.push_back(std::move(obj));
    if (!isTemplate) _objects[ref._id] = &ref;
    return ref;
}

GameObject& Engine::CreateObject(std::string name, GameObject* parent) {
    return NewObject(std::move(name), parent, parent ? parent->_template : false);
}

GameObject& Engine::CreateTemplate(std::string name) { return NewObject(std::move(name), nullptr, true); }

// Copies depth first and appends to made with the parent before its children; InstantiateAt relies
// on that order. Children waiting to be destroyed are left out.
GameObject& Engine::CopySubtree(const GameObject& src, GameObject* parent, CloneMap& map,
                                std::vector<GameObject*>& made) {
    const bool tmpl = parent ? parent->_template : false;
    GameObject& dst = NewObject(src._name, parent, tmpl);
    // Built inactive so that nothing wakes before the whole copy exists and is remapped.
    dst._activeSelf = false;
    dst._activeInHierarchy = false;
    dst._tag = src._tag;
    dst._opacity = src._opacity;
    dst._transform.CopyValuesFrom(src._transform);
    map.Add(&src, &dst);
    made.push_back(&dst);
    for (auto& c : src._components) {
        auto copy = c->Clone();
        // Must come before Attach: the move leaves copy empty, and the map would record a null.
        map.Add(c.get(), copy.get());
        dst.Attach(std::move(copy));
    }
    for (auto& ch : src._children)
        if (!ch->_destroyPending) CopySubtree(*ch, &dst, map, made);
    return dst;
}

GameObject& Engine::Instantiate(const GameObject& templ, GameObject* parent) {
    return InstantiateAt(templ, nullptr, parent);
}

GameObject& Engine::Instantiate(const GameObject& templ, Vec3 position, GameObject* parent) {
    return InstantiateAt(templ, &position, parent);
}

// Copies, places, remaps, restores the active flags and then wakes, in that order, so Awake sees
// the given position and references that already point at the copies.
GameObject& Engine::InstantiateAt(const GameObject& templ, const Vec3* position, GameObject* parent) {
    CloneMap map;
    std::vector<GameObject*> made;
    GameObject& root = CopySubtree(templ, parent, map, made);
    if (position) root._transform.SetPosition(*position);
    for (GameObject* o : made)
        for (auto& c : o->_components) c->RemapReferences(map);
    // Restore the template's active flags (same depth-first order as the copy), then wake top-down.
    std::size_t i = 0;
    // Must skip the same children as CopySubtree, because i counts through made in step; one child
    // more or less would give later objects their neighbour's flag.
    auto restore = [&](auto& self, const GameObject& src) -> void {
        made[i++]->_activeSelf = src._activeSelf;
        for (auto& ch : src._children)
            if (!ch->_destroyPending) self(self, *ch);
    };
    restore(restore, templ);
    root.RefreshActive();
    return root;
}

// Marks a scene object and queues it for ProcessDestruction; a repeated call returns at the flag.
// Its children are not marked until DestroyNow reaches them.
void Engine::Destroy(GameObject& obj) {
    if (obj._destroyPending) return;
    if (&obj == _cameraObject) {
        Debug::LogWarning("The main camera cannot be destroyed");
        return;
    }
    if (obj._template) {  // templates are not in the frame loop: gone at once
        DestroyNow(obj);
        return;
    }
    obj._destroyPending = true;
    // Ids, not pointers: an ancestor destroyed first takes this object with it.
    _destroyQueue.push_back(obj._id);
}

void Engine::DestroyImmediate(GameObject& obj) {
    if (&obj == _cameraObject && !_tearingDown) return;
    DestroyNow(obj);
}

// Depth first: an object is tested before its children, and its whole subtree before the next
// sibling. An object waiting for destruction hides its subtree too, and templates are not
// searched.
GameObject* Engine::Find(const std::string& name) const {
    auto search = [&](auto& self, const std::vector<std::unique_ptr<GameObject>>& list) -> GameObject* {
        for (auto& o : list) {
            if (o->_destroyPending) continue;
            if (o->_name == name) return o.get();
            if (auto* f = self(self, o->_children)) return f;
        }
        return nullptr;
    };
    return search(search, _roots);
}

GameObject* Engine::FindById(ObjectId id) const {
    auto it = _objects.find(id);
    return it == _objects.end() ? nullptr : it->second;
}

// ---- registration and lifecycle ---------------------------------------------------------------

void Engine::Register(Component& c) {
    c._life.registered = true;
    _components.push_back(&c);
    if (auto* r = dynamic_cast<Renderer*>(&c)) {
        _renderers.push_back(r);
        _renderersDirty = true;
    }
    if (auto* t = dynamic_cast<TriggerArea*>(&c)) {
        // Overlap pairs are kept from frame to frame as serials, so a freed area is looked up and
        // not found instead of being reached through a stale pointer.
        t->_serial = _nextTriggerSerial++;
        _triggers.push_back(t);
        _triggerBySerial[t->_serial] = t;
    }
    if (auto* l = dynamic_cast<LayoutRect*>(&c)) _layouts.push_back(l);
    if (auto* b = dynamic_cast<Button*>(&c)) _buttons.push_back(b);
    if (auto* a = dynamic_cast<ClipArea*>(&c)) _clipAreas.push_back(a);
    // Before the first InjectAll, components wait, so services can still be bound after objects
    // are created; later arrivals are injected here, at registration.
    if (_injectedOnce) {
        c.Inject(_container);  // a wiring error leaves it uninjected, as InjectAll does
        c._life.injected = true;
    } else {
        _injectPending = true;  // injection pending
    }
}

void Engine::InjectAll() {
    // Set before the loop, so a component registered from inside an Inject is injected by Register
    // and skipped when the loop reaches it.
    _injectedOnce = true;
    _injectPending = false;
    for (std::size_t i = 0; i < _components.size(); ++i) {
        Component* c = _components[i];
        if (!c->_life.injected) {
            c->Inject(_container);  // a wiring error leaves it to be injected again
            c->_life.injected = true;
        }
    }
}

void Engine::MakeLive(Component& c) {
    if (c._life.live || !c._life.registered || _tearingDown) return;
    if (!c._life.awake) {
        // Set before the call, so re-entering MakeLive from Awake does not run Awake twice. Such a
        // nested call may already deliver OnEnable, hence the test of live below.
        c._life.awake = true;
        c.Awake();
        // Awake may have switched the component or its object off again.
        if (!c._enabled || !c._life.gameObject->_activeInHierarchy || c._life.live) return;
    }
    // Set before OnEnable, so a MakeDormant from inside it finds the component live and delivers
    // OnDisable.
    c._life.live = true;
    c.OnEnable();
}

void Engine::MakeDormant(Component& c) {
    if (!c._life.live) return;
    c._life.live = false;
    c.OnDisable();
}

// ---- frame loop -------------------------------------------------------------------------------

void Engine::StepFrames(int n, double dt) {
    for (int i = 0; i < n; ++i) RunFrame(dt);
}

// The order matters: clocks move first so that handlers and updates read this frame's time, and
// triggers are tested after updates, routines and tweens have had their chance to move objects.
// With draw false the logic still runs in full and nothing is presented.
void Engine::RunFrame(double dt, bool draw) {
    _inFrame = true;
    ++_frame;
    _deltaTime = dt;
    _time += dt;
    _backend.StepClock(dt);
    _routines.SetClock(_frame, _time);
    _tweens.SetFrame(_frame);

    ProcessInput();
    if (_injectPending || !_injectedOnce) InjectAll();
    UpdateComponents();
    _routines.Tick(_frame, _time);
    _tweens.Advance(dt, _frame);
    UpdateTriggers();
    // After UpdateTriggers, so when an object goes, its overlaps end while its areas can still be
    // looked up and the other side gets OnTriggerExit.
    ProcessDestruction();
    if (_backend.PixelWidth() != _lastWidth || _backend.PixelHeight() != _lastHeight) {
        _lastWidth = _backend.PixelWidth();
        _lastHeight = _backend.PixelHeight();
        _relayoutDue = true;
        onScreenResized(_lastWidth, _lastHeight);
    }
    if (_relayoutDue) {
        _relayoutDue = false;
        RelayoutAll();
    }
    if (draw) {
        BuildDrawList();
        _backend.Present(_drawList, _camera->View());
    }
    _inFrame = false;
}

int Engine::AdvanceWallClock(double elapsed) {
    if (!(elapsed >= 0.0)) elapsed = 0.0;  // NaN, or a clock that went back
    if (elapsed > kLongestCatchUp) elapsed = 1.0 / 60.0;
    // The small subtraction keeps rounding error on an exact multiple from adding a step, and max
    // gives one frame even for zero time. With a limit of 0.02 s, 0.05 s would become 3 steps of
    // about 0.0167 s.
    const int steps = std::max(1, int(std::ceil(elapsed / kLongestLogicStep - 1e-9)));
    const double dt = elapsed / steps;
    // Only the last step draws, so catching up costs logic but no extra rendering.
    for (int i = 0; i < steps && !_system.QuitRequested(); ++i) RunFrame(dt, i == steps - 1);
    return steps;
}

void Engine::Run(const std::function<bool()>& stop) {
    using clock = std::chrono::steady_clock;
    double last = _backend.NowSeconds();
    auto next = clock::now();
    while (!_system.QuitRequested() && !(stop && stop())) {
        const double now = _backend.NowSeconds();
        AdvanceWallClock(now - last);
        last = now;
        if (_targetFrameRate > 0) {
            // The deadline moves on from the last deadline, not from now, so small oversleeps do
            // not add up. A rate of 60 adds 16666666 ns.
            next += std::chrono::nanoseconds(1000000000LL / _targetFrameRate);
            auto t = clock::now();
            // A late frame restarts the schedule from now; otherwise the missed deadlines would be
            // made up by a burst of unpaced frames.
            if (next > t) std::this_thread::sleep_until(next);
            else next = t;
        }
    }
}

bool Engine::KeyPressedThisFrame(Key k) const {
    return std::find(_keysThisFrame.begin(), _keysThisFrame.end(), k) != _keysThisFrame.end();
}

void Engine::ProcessInput() {
    _events.clear();
    _keysThisFrame.clear();
    _backend.PumpEvents(_events);
    for (std::size_t i = 0; i < _events.size(); ++i) {
        const InputEvent& e = _events[i];
        switch (e.type) {
        case InputEvent::Type::Quit: _system.Quit(); break;
        case InputEvent::Type::Resize: _relayoutDue = true; break;
        case InputEvent::Type::KeyDown:
            _keysThisFrame.push_back(e.key);
            if (e.key == Key::F11) _backend.SetFullscreen(!_backend.IsFullscreen());
            onKeyDown(e.key);
            break;
        case InputEvent::Type::PointerMove: _pointerWorld = _camera->ScreenToWorld(e.x, e.y); break;
        case InputEvent::Type::PointerDown: {
            _pointerWorld = _camera->ScreenToWorld(e.x, e.y);
            _pointerHeld = true;
            // Buttons in screen space are tested without the camera's rotation, the others with
            // it, as they turn with the view.
            Vec2 rotated = _camera->ScreenToWorld(e.x, e.y, true);
            // The topmost live button under the pointer takes the press.
            Button* best = nullptr;
            std::pair<int, std::uint64_t> bestKey{0, 0};
            for (Button* b : _buttons) {
                if (!b->isActiveAndEnabled() || !b->interactable || b->gameObject().isDestroyed()) continue;
                if (!b->HitTest(b->screenSpace ? _pointerWorld : rotated)) continue;
                int order = 0;
                if (auto* r = b->gameObject().GetComponent<Renderer>()) order = r->sortingOrder();
                // The same order as drawing: sorting order first, then serial, with the greatest
                // on top. A button at {5, 3} beats {2, 90}, and {5, 8} beats both. Without a
                // renderer the order is 0.
                std::pair<int, std::uint64_t> key{order, b->gameObject()._serial};
                if (!best || key > bestKey) {
                    best = b;
                    bestKey = key;
                }
            }
            // Stored before the listeners run, so if one destroys the button at once, DestroyNow
            // can clear the pointer.
            _pressedButton = best;
            onPointerDown(_pointerWorld);
            break;
        }
        case InputEvent::Type::PointerUp: {
            _pointerWorld = _camera->ScreenToWorld(e.x, e.y);
            _pointerHeld = false;
            Button* b = _pressedButton;
            // Cleared before Click, which may change the scene. A click needs the release to land
            // on the button that took the press, still live and interactable.
            _pressedButton = nullptr;
            if (b && b->isActiveAndEnabled() && b->interactable && !b->gameObject().isDestroyed()) {
                Vec2 p = b->screenSpace ? _pointerWorld : _camera->ScreenToWorld(e.x, e.y, true);
                if (b->HitTest(p)) b->Click();
            }
            break;
        }
        case InputEvent::Type::Wheel: onWheel(_pointerWorld, e.wheelY); break;
        case InputEvent::Type::FileDrop: onFileDropped(e.path); break;
        case InputEvent::Type::FocusLost: onFocusLost(); break;
        case InputEvent::Type::Back: onBack(); break;
        }
    }
}

void Engine::UpdateComponents() {
    // Components added during this step wait for the next frame.
    const std::size_t n = _components.size();
    for (std::size_t i = 0; i < n; ++i) {
        Component* c = _components[i];
        if (!c->_life.live) continue;
        if (!c->_life.started) {
            c->_life.started = true;
            c->Start();
            // Start may switch the component off again; its first Update then waits until it is
            // live.
            if (!c->_life.live) continue;
        }
        c->Update();
    }
}

namespace {
// Destroyed this frame, itself or with an ancestor: a removed obstacle's parts touch nothing.
bool IsGoing(const GameObject& o) {
    // Destroy marks just the object it is given, so a part's own flag is not enough and the
    // ancestors are checked too.
    for (const GameObject* p = &o; p; p = p->parent())
        if (p->isDestroyed()) return true;
    return false;
}
}  // namespace

void Engine::UpdateTriggers() {
    _proxies.clear();
    for (std::uint32_t i = 0; i < _triggers.size(); ++i) {
        TriggerArea* t = _triggers[i];
        if (!t->isActiveAndEnabled() || IsGoing(t->gameObject())) continue;
        _proxies.push_back({t->bounds(), i});
    }
    std::sort(_proxies.begin(), _proxies.end(),
              [](const TriggerProxy& a, const TriggerProxy& b) { return a.bounds.xMin < b.bounds.xMin; });
    _overlaps.clear();
    for (std::size_t i = 0; i < _proxies.size(); ++i) {
        TriggerArea* a = _triggers[_proxies[i].index];
        const Rect& ra = _proxies[i].bounds;
        // Sorted by xMin, so the first area starting right of ra ends the search. An area spanning
        // 0 to 2 is tested against one starting at 1.5 and stops at one starting at 2.5.
        for (std::size_t j = i + 1; j < _proxies.size() && _proxies[j].bounds.xMin <= ra.xMax; ++j) {
            TriggerArea* b = _triggers[_proxies[j].index];
            if (&a->gameObject() == &b->gameObject()) continue;
            if (!ra.Overlaps(_proxies[j].bounds) || !a->Overlaps(*b)) continue;
            // The smaller serial goes in the high half, so a pair has one key whichever area the
            // sweep met first. Serials 7 and 3 give 3 shifted left by 32, plus 7.
            std::uint32_t s1 = std::min(a->_serial, b->_serial), s2 = std::max(a->_serial, b->_serial);
            _overlaps.push_back((std::uint64_t(s1) << 32) | s2);
        }
    }
    std::sort(_overlaps.begin(), _overlaps.end());

    auto lookup = [this](std::uint32_t serial) -> TriggerArea* {
        auto it = _triggerBySerial.find(serial);
        return it == _triggerBySerial.end() ? nullptr : it->second;
    };
    auto report = [&](std::uint64_t key, bool enter) {
        TriggerArea* a = lookup(std::uint32_t(key >> 32));
        TriggerArea* b = lookup(std::uint32_t(key & 0xffffffffu));
        // An area destroyed outright since the last frame has no entry, and its pairs end without
        // a callback.
        if (!a || !b) return;
        // An earlier callback in this merge may have switched an area off. Exits are still
        // delivered, even to components no longer live, so they can undo what an entry began.
        if (enter && (!a->isActiveAndEnabled() || !b->isActiveAndEnabled())) return;
        for (int side = 0; side < 2; ++side) {
            TriggerArea* self = side == 0 ? a : b;
            TriggerArea* other = side == 0 ? b : a;
            GameObject& obj = self->gameObject();
            for (std::size_t k = 0; k < obj._components.size(); ++k) {
                Component* c = obj._components[k].get();
                if (!c->_life.live && enter) continue;
                if (enter) c->OnTriggerEnter(*other);
                else c->OnTriggerExit(*other);
            }
        }
    };
    // Merge the sorted current and previous pair lists.
    std::size_t i = 0, j = 0;
    // With current keys 1, 3 and previous keys 1, 2: key 1 is in both and stays silent, 2 is
    // reported as an exit and 3 as an entry. Both lists must be sorted.
    while (i < _overlaps.size() || j < _previousOverlaps.size()) {
        if (j == _previousOverlaps.size() || (i < _overlaps.size() && _overlaps[i] < _previousOverlaps[j])) {
            report(_overlaps[i++], true);
        } else if (i == _overlaps.size() || _previousOverlaps[j] < _overlaps[i]) {
            report(_previousOverlaps[j++], false);
        } else {
            ++i;
            ++j;
        }
    }
    std::swap(_overlaps, _previousOverlaps);
}

void Engine::ProcessDestruction() {
    // The size is read again because OnDestroy may queue more objects, which then go in this frame
    // too. An id whose object went with an ancestor finds nothing.
    for (std::size_t i = 0; i < _destroyQueue.size(); ++i) {
        if (GameObject* obj = FindById(_destroyQueue[i])) DestroyNow(*obj);
    }
    _destroyQueue.clear();
}

// Works in three passes: callbacks, unhooking, freeing. Children are notified before their
// parent's components, and a component that has not been awake gets no OnDestroy.
void Engine::DestroyNow(GameObject& root) {
    // Callbacks first, while the whole subtree is still in place for them to look at.
    auto notify = [&](auto& self, GameObject& o) -> void {
        o._destroyPending = true;
        for (std::size_t i = 0; i < o._children.size(); ++i) self(self, *o._children[i]);
        for (std::size_t i = 0; i < o._components.size(); ++i) {
            Component& c = *o._components[i];
            MakeDormant(c);
            if (c._life.awake) c.OnDestroy();
        }
    };
    notify(notify, root);

    // Then unhook it from every facility, so nothing reaches a freed object this frame.
    auto unhook = [&](auto& self, GameObject& o) -> void {
        for (auto& ch : o._children) self(self, *ch);
        _tweens.CancelAll(o);
        _routines.StopOwnedBy(&o);
        _objects.erase(o._id);
        for (auto& c : o._components) {
            // The erase_if calls below test this flag, so they must run after it is cleared and
            // before the components are freed.
            c->_life.registered = false;
            c->_life.live = false;
            if (auto* t = dynamic_cast<TriggerArea*>(c.get())) _triggerBySerial.erase(t->_serial);
            if (_pressedButton == c.get()) _pressedButton = nullptr;
        }
    };
    unhook(unhook, root);
    auto gone = [](auto* p) { return !p->_life.registered; };
    std::erase_if(_components, gone);
    std::erase_if(_renderers, gone);
    std::erase_if(_triggers, gone);
    std::erase_if(_layouts, gone);
    std::erase_if(_buttons, gone);
    std::erase_if(_clipAreas, gone);

    // Only now free it.
    auto& list = root._parent ? root._parent->_children : (root._template ? _templates : _roots);
    auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == &root; });
    if (it != list.end()) list.erase(it);
}

void Engine::RelayoutAll() {
    // Parents before children: walk the hierarchy.
    auto walk = [&](auto& self, GameObject& o) -> void {
        // Activity is not checked, so a hidden panel is already laid out for the new size when it
        // is shown.
        if (auto* l = o.GetComponent<LayoutRect>(); l && l->followsResize) l->Apply();
        for (std::size_t i = 0; i < o._children.size(); ++i) self(self, *o._children[i]);
    };
    if (_layouts.empty()) return;
    for (std::size_t i = 0; i < _roots.size(); ++i) walk(walk, *_roots[i]);
}

void Engine::SortRenderers() {
    // Equal sorting orders fall back to the serial, so the object created later is drawn on top.
    std::sort(_renderers.begin(), _renderers.end(), [](const Renderer* a, const Renderer* b) {
        if (a->_sortingOrder != b->_sortingOrder) return a->_sortingOrder < b->_sortingOrder;
        return a->gameObject()._serial < b->gameObject()._serial;
    });
    _renderersDirty = false;
}

void Engine::BuildDrawList() {
    if (_renderersDirty) SortRenderers();
    // Looking for clip areas above every picture costs a walk up the tree; skip it while none is on.
    bool clipping = false;
    for (const ClipArea* a : _clipAreas) clipping = clipping || (a->clipsContent && a->isActiveAndEnabled());
    std::size_t count = 0;
    for (Renderer* r : _renderers) {
        if (!r->isActiveAndEnabled() || r->gameObject().isDestroyed()) continue;
        const std::size_t first = count;
        r->Draw(_drawList, count);
        Rect clip;
        const bool clipped = clipping && ClipRectOf(r->gameObject(), clip);
        // Slots are reused from frame to frame, so every item gets its clip set, on or off.
        for (std::size_t i = first; i < count; ++i) {
            DrawItem& d = _drawList[i];
            d.clip = clipped;
            if (clipped) {
                d.clipXMin = clip.xMin;
                d.clipYMin = clip.yMin;
                d.clipXMax = clip.xMax;
                d.clipYMax = clip.yMax;
            }
        }
    }
    _drawCount = count;
    // Drops slots left over from a frame that drew more items.
    if (_drawList.size() != count) _drawList.resize(count);
}

// Collects the components before calling them, so callbacks that add objects do not disturb the
// walk. Templates are included, so later copies start in the new language.
void RetranslateTexts(Engine& engine) {
    std::vector<Component*> all;
    for (const auto* list : {&engine.roots(), &engine.templates()})
        for (const auto& o : *list) o->GetComponentsInChildren<Component>(all, /*includeInactive=*/true);
    // Labels go first, since the components told afterwards may measure the new texts.
    for (Component* c : all)
        if (auto* l = dynamic_cast<TextLabel*>(c)) l->Retranslate();
    for (Component* c : all)
        if (!dynamic_cast<TextLabel*>(c)) c->OnLanguageChanged();
}

}  // namespace puffkin
