/*
 * Parks the top menu to the left of its resting place, which it remembers, and opens the privacy
 * page on a click.
 */
#include "screens/UIUpperMenu.h"

#include "gameplay/ScreenService.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Widgets.h"
#include "platform/system/Translation.h"

namespace puffkin {

void UIUpperMenu::Init() {
    // A second run would record the parked position as the resting one and shift the menu again.
    if (_run.isInitialized) return;
    _run.isInitialized = true;
    const Vec3 p = transform().position();
    _run.originalPosition = p.xy();
    const float W = ScreenService::ScreenSizeWorld().x;
    // On a screen 16 wide, a menu at x 0 is parked at -4.
    transform().SetPosition(Vec3{p.x - 0.25f * W, p.y, 0});
    if (_privacyPolicyButton && !_run.privacyClick.connected())
        _run.privacyClick = _privacyPolicyButton->onClick.Subscribe([this] { OnPrivacyPolicy(); });
}

std::string UIUpperMenu::DefaultPrivacyPolicyUrl() { return System::ContentPageUrl("privacy.html"); }

void UIUpperMenu::OnPrivacyPolicy() {
    // The language is looked up at each click, so a change of language needs no new setup.
    engine().System().OpenUrl(LocalizedPageUrl(_privacyPolicyUrl, Translation::Current()));
}

void UIUpperMenu::OnDestroy() { _run.privacyClick.Disconnect(); }

void UIUpperMenu::RemapReferences(const CloneMap& map) { map.Remap(_privacyPolicyButton); }

}  // namespace puffkin
