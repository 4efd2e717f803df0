/*
 * Gives the engine tests a ready engine on a headless backend, stepped by hand at a fixed 1/60 s,
 * so results don't depend on real time. Recorder components append their lifecycle steps to the
 * fixture's journal, and a test compares the drained journal with the expected order.
 */
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/HeadlessBackend.h"
#include "platform/engine/TriggerArea.h"
#include "platform/system/Log.h"

namespace puffkin::test {

constexpr double kDt = 1.0 / 60;

struct EngineTest : ::testing::Test {
    std::vector<std::string> journal;  // outlives the engine, whose teardown still reports
    HeadlessBackend backend;
    // Declared last because it refers to the backend: members are destroyed in reverse, so the
    // engine goes first.
    Engine engine{backend};
    void Frames(int n = 1) { engine.StepFrames(n, kDt); }
};

// Writes "<name>:<step>" for every lifecycle step into a shared journal.
class Recorder : public ComponentOf<Recorder> {
public:
    // The journal is borrowed, not owned. Copies made by Instantiate keep the pointer and report
    // into the same list.
    Recorder(std::vector<std::string>* journal, std::string name) : journal(journal), name(std::move(name)) {}
    std::vector<std::string>* journal;
    std::string name;
    Recorder* buddy = nullptr;     // a reference that copies should remap
    GameObject* target = nullptr;  // likewise
    int updates = 0;
    void Note(const std::string& s) { journal->push_back(name + ":" + s); }
    void Inject(Container&) override { Note("Inject"); }
    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void OnDisable() override { Note("OnDisable"); }
    void Start() override { Note("Start"); }
    void Update() override { ++updates; }
    void OnDestroy() override { Note("OnDestroy"); }
    void OnTriggerEnter(TriggerArea& other) override { Note("Enter " + other.gameObject().name()); }
    void OnTriggerExit(TriggerArea& other) override { Note("Exit " + other.gameObject().name()); }
    void RemapReferences(const CloneMap& map) override {
        map.Remap(buddy);
        map.Remap(target);
    }
};

// Empties the journal as it returns it, so the next comparison sees just the later steps. The
// clear is needed because a moved-from vector has no guaranteed content.
inline std::vector<std::string> Take(std::vector<std::string>& j) {
    auto out = std::move(j);
    j.clear();
    return out;
}

}  // namespace puffkin::test
