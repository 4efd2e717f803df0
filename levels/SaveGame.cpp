#include "levels/SaveGame.h"

#include "platform/Log.h"

namespace puffkin {

void SaveGame::Inject(Container& container) {
    if (!_store) _store = container.Resolve<IPreferenceStore>();
}

void SaveGame::Start() {
    if (_cleanOnStart && _store) _store->DeleteAll();
}

std::int32_t SaveGame::Get(const std::string& key, std::int32_t defaultValue) const {
    if (!_store) return defaultValue;
    return _store->GetInt(key, defaultValue);
}

void SaveGame::Set(const std::string& key, std::int32_t value) {
    // Without a store nothing can be kept; say so rather than pretend the write happened.
    if (!_store) {
        Debug::LogWarning("SaveGame has no preference store; not saved: " + key);
        return;
    }
    _store->SetInt(key, value);
}

std::int32_t SaveGame::GetStarsForLevel(const std::string& levelId) const {
    return Get(kLevelKeyPrefix + levelId, 0);
}

void SaveGame::SetStarsForLevel(std::int32_t stars, const std::string& levelId) {
    Set(kLevelKeyPrefix + levelId, stars);
    onLevelStarsChanged.Invoke();
}

std::int32_t SaveGame::GetLowestTone() const { return Get(kRangeLowestTone, -1); }
std::int32_t SaveGame::GetHighestTone() const { return Get(kRangeHighestTone, -1); }
void SaveGame::SetLowestTone(std::int32_t midi) { Set(kRangeLowestTone, midi); }
void SaveGame::SetHighestTone(std::int32_t midi) { Set(kRangeHighestTone, midi); }

bool SaveGame::WasCalibrationQuestionAsked() const {
    return Get(kCalibrationQuestionInactive, 0) == 1;
}

void SaveGame::SetCalibrationQuestionAsked(bool asked) {
    Set(kCalibrationQuestionInactive, asked ? 1 : 0);
}

}  // namespace puffkin
