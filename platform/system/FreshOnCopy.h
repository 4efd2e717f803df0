#pragma once
// Run-time state of a component, kept apart from its authored settings: copying the component
// (Instantiate of a template) copies the settings with the compiler's copy and starts the state
// afresh, so no component needs a hand-written copy constructor to leave its state behind.
//
//   struct Run { bool inited = false; float speed = 0; };
//   FreshOnCopy<Run> _run;       // _run.inited, _run.speed
#include <type_traits>

namespace puffkin {

template <typename State> struct FreshOnCopy : State {
    FreshOnCopy() = default;
    // Checked here, not at class scope: a State nested in its component is complete only here.
    FreshOnCopy(const FreshOnCopy&) : State() {
        static_assert(std::is_default_constructible_v<State>, "run-time state starts from its defaults");
    }
    FreshOnCopy& operator=(const FreshOnCopy&) {
        static_cast<State&>(*this) = State();
        return *this;
    }
};

}  // namespace puffkin
