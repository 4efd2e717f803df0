#pragma once
// The only place that knows the progress keys: stars per song and difficulty, the calibrated
// voice range and whether the first-start calibration question was asked. Reads and writes go
// straight to the preference store; there is no cache. In the scene the store comes from the
// injection container (the IPreferenceStore bound there) unless one was set beforehand.
#include <cstdint>
#include <set>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Container.h"
#include "platform/storage/PreferenceStore.h"
#include "platform/system/Event.h"

namespace puffkin {

class SaveGame : public ComponentOf<SaveGame> {
public:
    static constexpr const char* kLevelKeyPrefix = "Level_";
    static constexpr const char* kCalibrationQuestionInactive = "CalibrationQuestion";
    static constexpr const char* kRangeLowestTone = "RangeLowest";
    static constexpr const char* kRangeHighestTone = "RangeHighest";
    static constexpr const char* kPitchIndicatorHidden = "PitchIndicatorHidden";
    // 1: the fish follows the fast reading first ("Steering: quick"); 0: only the settled events.
    static constexpr const char* kQuickSteering = "QuickSteering";
    static constexpr bool kQuickSteeringByDefault = true;  // it lost no more runs than steady in any sweep
    // The language chosen on the menu, its two letters as one number ('d' * 256 + 'e'), so the
    // store keeps numbers only; absent until chosen, when the system's language is used.
    static constexpr const char* kLanguage = "Language";
    // The best figures of a level's won runs, each kept on its own: share on the note in percent,
    // mean lateness of note changes in milliseconds and mean deviation in cents (both signed; the
    // best is the one nearest 0).
    static constexpr const char* kBestOnNotePrefix = "BestOnNote_";
    static constexpr const char* kBestLatenessPrefix = "BestLateMs_";
    static constexpr const char* kBestDeviationPrefix = "BestCents_";

    struct BestFigures {
        bool hasOnNote = false, hasLateness = false, hasDeviation = false;
        std::int32_t onNotePercent = 0, latenessMs = 0, deviationCents = 0;
        bool any() const { return hasOnNote || hasLateness || hasDeviation; }
    };

    SaveGame() = default;
    explicit SaveGame(IPreferenceStore* store) : _store(store) {}

    void SetPreferenceStore(IPreferenceStore* store) { _store = store; }
    IPreferenceStore* preferenceStore() const { return _store; }

    // When set, every stored preference is deleted as soon as the object starts.
    bool _cleanOnStart = false;

    // Raised after every write of a song's stars.
    Event<> onLevelStarsChanged;

    void Inject(Container& container) override;
    // Once per launch, before the first frame: deletes everything when _cleanOnStart is set.
    void Start() override;

    static constexpr std::int32_t kMaxStars = 3;

    // Reads are checked, since the file can be edited or damaged: stars outside 0..3 are clamped,
    // and a range that is incomplete, inverted, outside MIDI 0..127 or wholly outside the band the
    // tracker hears reads as not calibrated (-1, -1). What was ignored is logged once.
    std::int32_t GetStarsForLevel(const std::string& levelId) const;
    void SetStarsForLevel(std::int32_t stars, const std::string& levelId);
    std::int32_t GetLowestTone() const;
    std::int32_t GetHighestTone() const;
    void SetLowestTone(std::int32_t midi);
    void SetHighestTone(std::int32_t midi);
    bool IsPitchIndicatorShown() const;
    void SetPitchIndicatorShown(bool shown);
    bool IsQuickSteering() const;
    void SetQuickSteering(bool quick);
    // The language chosen on the menu ("de"), empty when none was or the stored value is not two
    // lower-case letters.
    std::string GetLanguage() const;
    void SetLanguage(const std::string& code);
    static std::string StoredLanguage(const IPreferenceStore& store);
    BestFigures GetBestFigures(const std::string& levelId) const;
    // Keeps each figure of `run` that beats the stored one; raises onLevelStarsChanged when any did.
    void KeepBestFigures(const std::string& levelId, const BestFigures& run);
    bool WasCalibrationQuestionAsked() const;
    void SetCalibrationQuestionAsked(bool asked);

private:
    std::int32_t Get(const std::string& key, std::int32_t defaultValue) const;
    struct Range {
        std::int32_t lowest, highest;
    };
    Range GetRange() const;
    void WarnOnce(const std::string& message) const;
    void Set(const std::string& key, std::int32_t value);

    IPreferenceStore* _store = nullptr;
    mutable std::set<std::string> _warned;  // one line per bad value, not one per read
};

}  // namespace puffkin
