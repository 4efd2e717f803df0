#pragma once
// A yes/no panel that drops in from above with a question and calls one of two actions after it
// has left the screen again.
#include <functional>
#include <string>

#include "platform/engine/Component.h"
#include "platform/system/Event.h"
#include "platform/system/FreshOnCopy.h"
#include "platform/system/Math.h"

namespace puffkin {

class Button;
class TextLabel;

class UIQuestion : public ComponentOf<UIQuestion> {
public:
    static inline const std::string kCallibration =
        "You are about to play for the first time. I recommend that you calibrate your voice range.";
    static inline const std::string kTutorial = "I also recommend you play the tutorial.";
    static inline const std::string kQuit = "Do you want to quit the game?";

    // Scene references.
    float _wrapWidth = 0;  // > 0: the question is broken into lines this wide (world units)
    Button* _okButton = nullptr;
    Button* _cancelButton = nullptr;
    TextLabel* _questionText = nullptr;

    // Stores the resting position and parks the panel above the screen; first call only.
    void Init();
    void Show(const std::string& question, std::function<void()> okAction, std::function<void()> cancelAction);
    void Hide(std::function<void()> completeAction);
    void OnOKButton();
    void OnCancelButton();

    Vec2 originalPosition() const { return _run.originalPoisition; }
    bool isInitialized() const { return _run.isInitialized; }
    // Shown and not yet answered: the answer buttons are listened to.
    bool isWaitingForAnswer() const { return _run.waitingForAnswer; }
    const std::string& question() const;  // as asked, before it was broken into lines

    void Start() override { AttachHandlers(); }
    void OnDestroy() override;
    void RemapReferences(const CloneMap& map) override;

private:
    void AttachHandlers();

    // The question asked now; a copy asks none.
    struct Run {
        bool isInitialized = false;
        Vec2 originalPoisition;
        std::function<void()> okAction, cancelAction;
        bool waitingForAnswer = false;
        std::string question;
        Connection okClick, cancelClick;
    };
    FreshOnCopy<Run> _run;
};

}  // namespace puffkin
