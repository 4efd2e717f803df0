#pragma once
// The top menu of the menu screen: a button that opens the privacy-policy page in the browser.
#include <string>

#include "platform/engine/Component.h"
#include "platform/system/Event.h"
#include "platform/system/FreshOnCopy.h"
#include "platform/system/Math.h"

namespace puffkin {

class Button;

class UIUpperMenu : public ComponentOf<UIUpperMenu> {
public:
    // The privacy page shipped with the game (content/privacy.html), as a file:// address. The
    // button opens it in the player's language (privacy.de.html beside it: LocalizedPageUrl).
    static std::string DefaultPrivacyPolicyUrl();

    // Scene references and settings.
    Button* _privacyPolicyButton = nullptr;
    std::string _privacyPolicyUrl = DefaultPrivacyPolicyUrl();

    // Stores the resting position, parks the menu off to the left and attaches the button.
    void Init();
    void OnPrivacyPolicy();
    Vec2 originalPosition() const { return _run.originalPosition; }

    void OnDestroy() override;
    void RemapReferences(const CloneMap& map) override;

private:
    // A copy starts where it is built.
    struct Run {
        Vec2 originalPosition;
        bool isInitialized = false;
        Connection privacyClick;
    };
    FreshOnCopy<Run> _run;
};

}  // namespace puffkin
