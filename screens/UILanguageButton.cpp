/*
 * Picks the language to start with, and builds and runs the menu button that steps through the
 * languages. A click goes through Next to Choose, which switches the translation, stores the
 * choice and retranslates the scene. The caption is written by Refresh, both at Start and when the
 * language changes.
 */
#include "screens/UILanguageButton.h"

#include "levels/SaveGame.h"
#include "platform/engine/CloneMap.h"
#include "platform/engine/Container.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/Widgets.h"
#include "platform/storage/PreferenceStore.h"
#include "platform/system/Translation.h"
#include "screens/ScreenWidgets.h"
#include "screens/UIBesideButton.h"

namespace puffkin {

std::string ChooseLanguage(const IPreferenceStore& store, const std::vector<std::string>& systemLanguages) {
    // A stored code counts only if the game knows it; otherwise the system's list is tried.
    if (std::string saved = SaveGame::StoredLanguage(store); IsLanguage(saved)) return saved;
    if (std::string system = MatchLanguage(systemLanguages); !system.empty()) return system;
    return "en";
}

void UILanguageButton::Inject(Container& c) { c.Require(_save, *this); }

void UILanguageButton::Start() {
    // The check keeps a repeated Start from subscribing twice, which would skip a language on each
    // click.
    if (_button && !_click.connected()) _click = _button->onClick.Subscribe([this] { Next(); });
    Refresh();
}

// Use has to come first: the code stored is the one Translation then reports, not the argument,
// and the texts are redrawn from it.
void UILanguageButton::Choose(const std::string& code) {
    Translation::Use(code);
    _save->SetLanguage(Translation::Current());
    RetranslateTexts(engine());
}

void UILanguageButton::Next() { Choose(NextLanguage(Translation::Current())); }

void UILanguageButton::Refresh() {
    if (!_caption) return;
    for (const Language& l : Languages())
        if (Translation::Current() == l.code) _caption->SetText(l.name);
}

void UILanguageButton::RemapReferences(const CloneMap& map) {
    map.Remap(_button);
    map.Remap(_caption);
}

UILanguageButton& BuildLanguageButton(Engine& engine, GameObject* menu, Button* beside) {
    // Narrower than the buttons beside it: the longest name, "Português", fits at full size.
    const float height = beside ? beside->hitSize.y : 0.7f;
    // The width keeps a 24 to 7 shape: a height of 0.7 gives 2.4. The button is built at the
    // origin, and its place is left to UIBesideButton.
    const Vec2 size{height * 24.0f / 7.0f, height};
    Button& button = BuildButton(engine, menu, "LanguageButton", "art/ui/small-button.svg", {0, 0}, size, "English",
                                 ScreenLayer::kMenu);
    UILanguageButton& b = button.gameObject().AddComponent<UILanguageButton>();
    auto& place = button.gameObject().AddComponent<UIBesideButton>();
    place._beside = beside;
    place._size = size;
    b._button = &button;
    // Without a Caption child the pointer stays null and Refresh does nothing.
    if (GameObject* c = button.gameObject().FindChild("Caption")) b._caption = c->GetComponent<TextLabel>();
    return b;
}

}  // namespace puffkin
