#pragma once
// The language the game speaks: chosen on the menu (kept by SaveGame), else the system's, else
// English. The menu's button names the language in use in that language and moves to the next one.
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/system/Event.h"

namespace puffkin {

class Button;
class Engine;
class GameObject;
class IPreferenceStore;
class SaveGame;
class TextLabel;

// The saved choice when it names a language the game speaks, else the first of the system's
// (LanguageFromEnvironment, navigator.languages) it speaks, else "en".
std::string ChooseLanguage(const IPreferenceStore& store, const std::vector<std::string>& systemLanguages);

class UILanguageButton : public ComponentOf<UILanguageButton> {
public:
    Button* _button = nullptr;
    TextLabel* _caption = nullptr;

    // Every text of the scene in `code` at once, and the choice kept.
    void Choose(const std::string& code);
    void Next();

    void Inject(Container& c) override;
    void Start() override;
    void OnDestroy() override { _click.Disconnect(); }
    void OnLanguageChanged() override { Refresh(); }
    void RemapReferences(const CloneMap& map) override;

private:
    void Refresh();
    SaveGame* _save = nullptr;
    Connection _click;
};

// The button, right of `beside` at its scale (the notes toggle of the top menu).
UILanguageButton& BuildLanguageButton(Engine& engine, GameObject* menu, Button* beside);

}  // namespace puffkin
