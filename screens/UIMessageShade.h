#pragma once
// A shade under a message of a few lines (what became of an imported song): while any line
// shows, the screen beneath is dimmed and takes no touch, so the message never lies over a
// button that still answers; a tap anywhere closes it. The lines shrink to fit a narrow screen.
#include <vector>

#include "platform/engine/Component.h"
#include "platform/system/Event.h"
#include "platform/system/FreshOnCopy.h"

namespace puffkin {

class Button;
class Engine;
class GameObject;

class UIMessageShade : public ComponentOf<UIMessageShade> {
public:
    // Scene references.
    std::vector<GameObject*> _lines;  // the message's lines, shown by whoever has something to say
    GameObject* _shade = nullptr;     // the dimmed screen, with the button
    Button* _closeButton = nullptr;

    bool isShown() const;
    void Close();

    void Update() override;
    void RemapReferences(const CloneMap& map) override;

private:
    struct Run {
        Connection close;
    };
    FreshOnCopy<Run> _run;
};

// The shade (inactive) under parent, drawn just below `sortingOrder`.
UIMessageShade& BuildMessageShade(Engine& engine, GameObject* parent, int sortingOrder);

}  // namespace puffkin
