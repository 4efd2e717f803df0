#include "screens/UIUpperMenu.h"

#include "gameplay/ScreenService.h"
#include "platform/Engine.h"
#include "platform/Widgets.h"

namespace puffkin {

void UIUpperMenu::Init() {
    if (_isInitialized) return;
    _isInitialized = true;
    const Vec3 p = transform().position();
    _originalPosition = p.xy();
    const float W = ScreenService::ScreenSizeWorld().x;
    transform().SetPosition(Vec3{p.x - 0.25f * W, p.y, 0});
    if (_privacyPolicyButton && !_privacyClick.connected())
        _privacyClick = _privacyPolicyButton->onClick.Subscribe([this] { OnPrivacyPolicy(); });
}

std::string UIUpperMenu::DefaultPrivacyPolicyUrl() { return System::ContentPageUrl("privacy.html"); }

void UIUpperMenu::OnPrivacyPolicy() { engine().System().OpenUrl(_privacyPolicyUrl); }

void UIUpperMenu::OnDestroy() {
    _privacyClick.Disconnect();
}

void UIUpperMenu::RemapReferences(const CloneMap& map) { map.Remap(_privacyPolicyButton); }

}  // namespace puffkin
