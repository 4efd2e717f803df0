/*
 * Keeps progress and settings as whole numbers in a preference store, with no copy in memory, so a
 * read sees whatever was written last. Writes go through Set, which drops them with a warning when
 * there is no store; reads then fall back to defaults. The store must be set or injected before
 * Start, or the optional wipe does nothing. Stars, voice range and language are checked on
 * reading, not on writing, and a bad value stays in the store.
 */
#include "levels/SaveGame.h"

#include <algorithm>

#include "pitch/HearingBand.h"
#include "platform/system/Log.h"

namespace puffkin {

void SaveGame::Inject(Container& container) {
    // One handed in by the constructor wins; in a scene the store is a service it cannot do without.
    if (!_store) container.Require(_store, *this);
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

void SaveGame::WarnOnce(const std::string& message) const {
    // The message holds the bad value itself, so the same key is logged again once it holds a
    // different bad value.
    if (_warned.insert(message).second) Debug::LogWarning(message);
}

std::int32_t SaveGame::GetStarsForLevel(const std::string& levelId) const {
    const std::string key = kLevelKeyPrefix + levelId;
    const std::int32_t stars = Get(key, 0);
    // A stored 7 reads as 3 and a stored -2 as 0.
    const std::int32_t clamped = std::clamp(stars, 0, kMaxStars);
    if (clamped != stars)
        WarnOnce("Saved " + key + "=" + std::to_string(stars) + " is not a star count; read as " +
                 std::to_string(clamped));
    return clamped;
}

void SaveGame::SetStarsForLevel(std::int32_t stars, const std::string& levelId) {
    Set(kLevelKeyPrefix + levelId, stars);
    onLevelStarsChanged.Invoke();
}

SaveGame::Range SaveGame::GetRange() const {
    const std::int32_t low = Get(kRangeLowestTone, -1);
    const std::int32_t high = Get(kRangeHighestTone, -1);
    // Both ends missing is the normal state before calibration, so it is not logged.
    if (low == -1 && high == -1) return {-1, -1};
    const char* fault = nullptr;
    // This test comes first because a single missing end, read as -1, would otherwise be reported
    // as outside MIDI. A range that only partly overlaps the hearing band passes.
    if (low == -1 || high == -1) fault = "is incomplete";
    else if (low < 0 || low > 127 || high < 0 || high > 127) fault = "is outside MIDI 0..127";
    else if (low > high) fault = "is inverted";
    else if (high < HearingBand::kLowestMidi || low > HearingBand::kHighestMidi)
        fault = "lies outside the notes the tracker hears";
    if (!fault) return {low, high};
    WarnOnce(std::string("Saved voice range ") + kRangeLowestTone + "=" + std::to_string(low) + " " +
             kRangeHighestTone + "=" + std::to_string(high) + " " + fault +
             "; ignored, the game plays uncalibrated until the range is measured again");
    return {-1, -1};
}

// Each getter judges the pair, so one bad end makes both read -1.
std::int32_t SaveGame::GetLowestTone() const { return GetRange().lowest; }
std::int32_t SaveGame::GetHighestTone() const { return GetRange().highest; }
// The ends are written one by one. Moving 50..60 up to 65..75 reads as inverted until the second
// write, so set both before reading either.
void SaveGame::SetLowestTone(std::int32_t midi) { Set(kRangeLowestTone, midi); }
void SaveGame::SetHighestTone(std::int32_t midi) { Set(kRangeHighestTone, midi); }

// The stored flag means hidden, so a missing key shows the indicator.
bool SaveGame::IsPitchIndicatorShown() const { return Get(kPitchIndicatorHidden, 0) == 0; }
void SaveGame::SetPitchIndicatorShown(bool shown) { Set(kPitchIndicatorHidden, shown ? 0 : 1); }
bool SaveGame::IsQuickSteering() const { return Get(kQuickSteering, kQuickSteeringByDefault ? 1 : 0) == 1; }
void SaveGame::SetQuickSteering(bool quick) { Set(kQuickSteering, quick ? 1 : 0); }

std::string SaveGame::StoredLanguage(const IPreferenceStore& store) {
    const std::int32_t v = store.GetInt(kLanguage, 0);
    const int first = v / 256, second = v % 256;
    auto letter = [](int c) { return c >= 'a' && c <= 'z'; };
    // "de" is stored as 100 * 256 + 101 = 25701 and splits back into 100 and 101. A missing key
    // gives 0, which holds no letters.
    if (v < 0 || !letter(first) || !letter(second)) return {};
    return {char(first), char(second)};
}

std::string SaveGame::GetLanguage() const { return _store ? StoredLanguage(*_store) : std::string(); }

void SaveGame::SetLanguage(const std::string& code) {
    if (code.size() != 2) return;
    // The unsigned casts keep bytes above 127 from turning negative.
    Set(kLanguage, std::int32_t(static_cast<unsigned char>(code[0])) * 256 + static_cast<unsigned char>(code[1]));
}

SaveGame::BestFigures SaveGame::GetBestFigures(const std::string& levelId) const {
    BestFigures b;
    if (!_store) return b;
    const std::string onNote = kBestOnNotePrefix + levelId, late = kBestLatenessPrefix + levelId,
                      cents = kBestDeviationPrefix + levelId;
    // HasKey tells a stored 0, the best possible lateness or deviation, from no figure at all.
    if ((b.hasOnNote = _store->HasKey(onNote))) b.onNotePercent = _store->GetInt(onNote, 0);
    if ((b.hasLateness = _store->HasKey(late))) b.latenessMs = _store->GetInt(late, 0);
    if ((b.hasDeviation = _store->HasKey(cents))) b.deviationCents = _store->GetInt(cents, 0);
    return b;
}

void SaveGame::KeepBestFigures(const std::string& levelId, const BestFigures& run) {
    if (levelId.empty()) return;
    const BestFigures old = GetBestFigures(levelId);
    // Compares distance from 0: -20 beats 30, while 20 does not replace -20.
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
    // One event covers up to three writes, after the last of them.
    if (changed) onLevelStarsChanged.Invoke();
}

bool SaveGame::WasCalibrationQuestionAsked() const { return Get(kCalibrationQuestionInactive, 0) == 1; }

void SaveGame::SetCalibrationQuestionAsked(bool asked) { Set(kCalibrationQuestionInactive, asked ? 1 : 0); }

}  // namespace puffkin
