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

bool SaveGame::IsPitchIndicatorShown() const { return Get(kPitchIndicatorHidden, 0) == 0; }
void SaveGame::SetPitchIndicatorShown(bool shown) { Set(kPitchIndicatorHidden, shown ? 0 : 1); }

SaveGame::BestFigures SaveGame::GetBestFigures(const std::string& levelId) const {
    BestFigures b;
    if (!_store) return b;
    const std::string onNote = kBestOnNotePrefix + levelId, late = kBestLatenessPrefix + levelId,
                      cents = kBestDeviationPrefix + levelId;
    if ((b.hasOnNote = _store->HasKey(onNote))) b.onNotePercent = _store->GetInt(onNote, 0);
    if ((b.hasLateness = _store->HasKey(late))) b.latenessMs = _store->GetInt(late, 0);
    if ((b.hasDeviation = _store->HasKey(cents))) b.deviationCents = _store->GetInt(cents, 0);
    return b;
}

void SaveGame::KeepBestFigures(const std::string& levelId, const BestFigures& run) {
    if (levelId.empty()) return;
    const BestFigures old = GetBestFigures(levelId);
    auto nearer = [](std::int32_t a, std::int32_t b) { return (a < 0 ? -a : a) < (b < 0 ? -b : b); };
    bool changed = false;
    if (run.hasOnNote && (!old.hasOnNote || run.onNotePercent > old.onNotePercent)) {
        Set(kBestOnNotePrefix + levelId, run.onNotePercent);
        changed = true;
    }
    if (run.hasLateness && (!old.hasLateness || nearer(run.latenessMs, old.latenessMs))) {
        Set(kBestLatenessPrefix + levelId, run.latenessMs);
        changed = true;
    }
    if (run.hasDeviation && (!old.hasDeviation || nearer(run.deviationCents, old.deviationCents))) {
        Set(kBestDeviationPrefix + levelId, run.deviationCents);
        changed = true;
    }
    if (changed) onLevelStarsChanged.Invoke();
}

bool SaveGame::WasCalibrationQuestionAsked() const {
    return Get(kCalibrationQuestionInactive, 0) == 1;
}

void SaveGame::SetCalibrationQuestionAsked(bool asked) {
    Set(kCalibrationQuestionInactive, asked ? 1 : 0);
}

}  // namespace puffkin
