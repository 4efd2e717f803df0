// The voice steering half of the game controller: each pitch event becomes a move of the Puffkin.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "gameplay/Bonus.h"
#include "gameplay/GameController.h"
#include "gameplay/Obstacle.h"
#include "gameplay/Puffkin.h"
#include "levels/SaveGame.h"
#include "pitch/FastPitch.h"
#include "pitch/HearingBand.h"
#include "pitch/RAPTPitchDetectorExtensions.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Transform.h"
#include "platform/system/Log.h"

namespace puffkin {

namespace {
// Both the settled and the quick path treat anything below this level as silence; a reading of
// exactly -40 still counts as sound.
constexpr float kSilenceDb = -40.0f;
constexpr std::size_t kHistoryLength = 10;
constexpr std::size_t kAnomalyMinHistory = 3;
// Dropping the oldest tones after a correction keeps an old history from overruling the voice for
// good. UpdatePuffkin then appends the corrected tone, so a full history shrinks 10, 8, 6, 4, 2
// over four corrections in a row, and at 2 it is below kAnomalyMinHistory and the voice is
// believed again.
constexpr std::size_t kAnomalyRemoved = 3;
constexpr float kSearchDistance = 1000.0f;
// The first voiced frames after a breath are often read an octave or more low; after silence or
// unvoiced sound a pitch event steers only with this many voiced frames, so a lone wrong frame
// cannot send the fish away.
constexpr std::size_t kOnsetFrames = 2;
// A fish waiting on the lane of the gap ahead holds it at the start of a phrase until an event
// carries this many voiced frames or a note of that lane: the first few frames after a silence are
// often read an octave or two low, and at the top of a voice a whole event may be (heard 61 for a
// sung 73); readings that are all an octave or two off the lane's note hold it too. A reading of
// another lane's own note is followed at once: the player may mean it.
constexpr std::size_t kSureEntryFrames = 6;

// For an obstacle this is the left edge; the right edge is this plus size().x.
float XOf(const Component& c) { return c.transform().position().x; }

// v - transposition == target, without overflow for unvoiced (smallest int) entries.
bool MatchesSongNumber(int v, std::int32_t transposition, std::int64_t target) {
    return std::int64_t(v) - std::int64_t(transposition) == target;
}
}  // namespace

// Steers from one event of settled pitch frames. The gates run in a fixed order: silence, the hold
// at a phrase start, the onset check, then the priority of quick readings. Only an event that
// passes them all has its octaves guarded, moves the fish and enters the tone history.
void GameController::UpdatePuffkin(const std::vector<float>& pitchList, int /*samples*/, float db) {
    if (db < kSilenceDb) {
        _puffkin->ActivateParticle(Puffkin::Particle::BottomSparks, false);
        _puffkin->ActivateParticle(Puffkin::Particle::UpperSparks, false);
        _puffkin->TryExplode();
        // Clearing voiced makes the next sounding event an onset, and setting entering arms the
        // hold at the start of the phrase.
        _run.voiced = false;
        _run.silent = true;
        _run.entering = true;
        return;
    }
    _run.silent = false;
    _puffkin->Implode();

    std::vector<int> m = RAPTPitchDetectorExtensions::HerzToMidi(pitchList);
    // Unvoiced frames come out of the conversion as the smallest int, so a test for positive
    // values counts the voiced ones.
    const auto voicedFrames = std::size_t(std::count_if(m.begin(), m.end(), [](int v) { return v > 0; }));
    // With the fish waiting on a lane whose note is 73, six frames of 61 are all 12 off, so the
    // fish stays put unless some lane has 61 as its own note or the waiting lane's range includes
    // it. The return comes before voiced is updated, so the first event let through after a
    // silence still has to pass the onset check.
    if (_run.entering) {
        const std::int32_t target = TargetLane();
        const bool waiting = target >= 0 && _puffkin->level() == target;
        if (NamesLane(m, target)) _run.entering = false;
        else if (waiting && !NamesALaneNote(m) && (voicedFrames < kSureEntryFrames || OctavesOffLane(m, target)))
            return;
        else if (voicedFrames >= kSureEntryFrames) _run.entering = false;
    }
    // Must be read before the next line overwrites the flag. A first event with one voiced frame
    // is dropped but sets voiced, so the following event may steer even with a single voiced
    // frame.
    const bool onset = !_run.voiced;
    _run.voiced = voicedFrames > 0;
    if (onset && voicedFrames < kOnsetFrames) return;
    if (m.empty()) return;
    // A level without lanes offers nowhere to go: the voice only keeps the avatar deflated.
    if (levelContainersCount() == 0) return;
    // While confident fast readings steer, these frames describe what was sung a third of a
    // second ago: they must not pull the fish back to the note before.
    if (_run.steering == Steering::Quick && engine().Time() - _run.quickSteeredAt < kQuickHoldSeconds) return;

    // Looked up once, before the fish moves, so all frames of the event are judged against the
    // same lane.
    const std::int32_t expected = ExpectedLane();
    for (int& v : m) v = GuardOctave(v, expected);
    const std::int32_t best = SteerWith(m, true);
    if (best < 0) return;
    // The history holds song numbers, with the transposition already taken off; DetectAnomalie
    // depends on that.
    _run.lastTones.push_back(best);
    while (_run.lastTones.size() > kHistoryLength) _run.lastTones.pop_front();
}

// Picks what the voice is aimed at, moves the fish and returns the chosen tone as a song number,
// or -1 when no tone was usable and nothing moved. Inside an obstacle that obstacle decides;
// otherwise a bonus nearer than the nearest obstacle does, then the obstacle itself, and with
// neither the most frequent tone is followed freely. The settled flag permits history corrections,
// which quick readings must not trigger.
std::int32_t GameController::SteerWith(const std::vector<int>& m, bool settled) {
    Obstacle* nearest = nullptr;
    float distance = kSearchDistance;
    const bool inside = GetNearestObstacle(nearest, distance);
    std::int32_t best = -1;

    if (inside && nearest && nearest->isMovable()) {
        // A movable obstacle travels with the voice, so its own lane says nothing about the goal;
        // the tone is sought for the lane of the obstacle after it.
        Obstacle* next = GetNextObstacleAfterObstacle(nearest);
        best = next ? TryToFindMidiInMidiListForSlot(next->level(), m) : GetBestMidiFromMidiList(m);
        if (best < 0) return -1;
        // MidiToSlot stays within the lanes, so the obstacle does too, while FreeSwim may send the
        // fish just below or above them.
        nearest->ChangeLevel(MidiToSlot(best), levelContainersCount());
        FreeSwim(best);
    } else if (inside && nearest) {
        best = TryToFindMidiInMidiListForSlot(nearest->level(), m);
        // Has to run before the check for -1, since it can replace a missing tone with one from
        // the history.
        if (settled) DetectAnomalie(best, nearest->level());
        if (best < 0) return -1;
        // A tone outside the lane's range is refused by SwimSnapped, and the fish then swims to
        // wherever the tone belongs.
        if (!SwimSnapped(best, nearest->level(), true)) FreeSwim(best);
    } else {
        // The distance still holds the gap to the nearest obstacle, or the full search distance
        // without one, so a bonus farther away than that obstacle is not found.
        Bonus* bonus = GetNearestBonus(distance);
        if (bonus) {
            best = TryToFindMidiInMidiListForSlot(bonus->level(), m);
            if (best < 0) return -1;
            if (!SwimSnapped(best, bonus->level(), false)) FreeSwim(best);
        } else if (nearest) {
            best = TryToFindMidiInMidiListForSlot(nearest->level(), m);
            if (best < 0) return -1;
            if (!SwimSnapped(best, nearest->level(), false)) FreeSwim(best);
        } else {
            best = GetBestMidiFromMidiList(m);
            if (best < 0) return -1;
            FreeSwim(best);
        }
    }
    return best;
}

void GameController::SetSteering(Steering steering) {
    // Saved before the early return, so the choice is stored even when this run already steers
    // that way.
    _saveGame->SetQuickSteering(steering == Steering::Quick);
    if (steering == _run.steering) return;
    _run.steering = steering;
    // Reattached only while the pitch source is connected; otherwise just the field changes.
    if (_pitch.connected()) {
        DetachSteering();
        AttachSteering();
    }
}

// Steers from single fast readings, ahead of the settled frames. Confident readings since the last
// silence go into a ring, and a streak of them is needed before the fish moves. quickAgreeing
// counts stored readings and picks the ring slot, while quickStreak counts confident readings in a
// row.
void GameController::UpdatePuffkinQuick(const FastReading& reading) {
    LevelSO* level = currentLevel();
    if (!isRunning() || !level || level->levels().empty()) return;
    if (reading.db < kSilenceDb) {  // a new note after silence starts a new list
        _run.quickAgreeing = 0;
        _run.quickStreak = 0;
        return;
    }
    _run.silent = false;  // sound: the fish no longer waits on the next gap's lane
    // An unsure reading in a note (a breath, a crack) keeps the list but needs a new streak.
    if (reading.hz <= 0 || reading.confidence < FastPitch::kConfident) {
        _run.quickStreak = 0;
        return;
    }
    _run.quickMidi[std::size_t(_run.quickAgreeing % kQuickReadings)] =
        RAPTPitchDetectorExtensions::HerzToMidi(reading.hz);
    ++_run.quickAgreeing;
    if (++_run.quickStreak < kQuickAgreeing) return;
    // Only readings that name one of the lanes count; anything else waits for the tracker.
    const auto& lanes = level->levels();
    const std::int32_t expected = ExpectedLane();
    const int n = std::min(_run.quickAgreeing, kQuickReadings);
    // Once the ring has wrapped, the next slot to be written is also the oldest. Were
    // kQuickReadings 4, six readings would leave n at 4 and oldest at 2, giving the slot order 2,
    // 3, 0, 1.
    const int oldest = _run.quickAgreeing > kQuickReadings ? _run.quickAgreeing % kQuickReadings : 0;
    bool any = false;
    for (int i = 0; i < kQuickReadings; ++i) {  // oldest first, as the settled frames come
        // Slots beyond n may hold readings from before the silence, so they count as unvoiced
        // instead of being read.
        int v = i < n ? GuardOctave(_run.quickMidi[std::size_t((oldest + i) % kQuickReadings)], expected) : 0;
        const std::int64_t song = std::int64_t(v) - _run.transposition;
        // Tones outside the whole span of lanes are blanked, so quick steering cannot push the
        // fish below the first lane or above the last.
        if (song < std::int64_t(lanes.front().start) || song > std::int64_t(lanes.back().end)) v = 0;
        _run.quickList[std::size_t(i)] = v;
        any = any || v > 0;
    }
    // Leaving before quickSteeredAt is stamped lets the settled frames go on steering.
    if (!any) return;
    for (int i = 0; i < kQuickRecent; ++i) {
        // The newest readings are aligned to the end and missing ones become 0: were kQuickRecent
        // 3 and n 2, the result would be 0, then the two readings in order.
        const int k = n - kQuickRecent + i;
        _run.quickRecent[std::size_t(i)] = k >= 0 ? _run.quickList[std::size_t(k)] : 0;
    }
    // If any reading in the whole ring hits the target lane's note, start or end, the full list is
    // used, so one good reading is enough. Otherwise only the recent readings count, so that the
    // previous note cannot outvote the new one.
    const std::int32_t target = TargetLane();
    bool onTarget = false;
    if (target >= 0 && std::size_t(target) < lanes.size()) {
        const LevelSO::Level& lane = lanes[std::size_t(target)];
        for (int v : _run.quickList)
            for (std::uint32_t want : {lane.note, lane.start, lane.end})
                onTarget = onTarget || (v > 0 && MatchesSongNumber(v, _run.transposition, want));
    }
    _puffkin->Implode();
    // The quick streak has already confirmed the onset, so the next settled event need not pass
    // that check again.
    _run.voiced = true;
    // Only a reading that really moved the fish starts the hold that silences the settled frames.
    if (SteerWith(onTarget ? _run.quickList : _run.quickRecent, false) >= 0) _run.quickSteeredAt = engine().Time();
}

// Gives the lane that octave errors are judged against, or -1 when no obstacle remains. Unlike
// TargetLane it ignores bonuses and drops an obstacle as soon as its right edge is behind the
// fish's centre.
std::int32_t GameController::ExpectedLane() const {
    const float x = XOf(*_puffkin);
    // The nearest obstacle not yet left behind (the earlier one on a tie).
    std::size_t found = _run.obstacles.size();
    for (std::size_t i = 0; i < _run.obstacles.size(); ++i) {
        const Obstacle* o = _run.obstacles[i];
        if (XOf(*o) + o->size().x < x) continue;
        if (found == _run.obstacles.size() || XOf(*o) < XOf(*_run.obstacles[found])) found = i;
    }
    if (found == _run.obstacles.size()) return -1;
    const Obstacle* o = _run.obstacles[found];
    // Only once the fish has reached a movable obstacle does the following lane count; while still
    // ahead, the obstacle's own lane is expected.
    if (XOf(*o) <= x && o->isMovable()) {
        const Obstacle* next = GetNextObstacleAfterObstacle(o);
        return next ? next->level() : -1;
    }
    return o->level();
}

// Replaces a reading about one octave from the expected note with that note, in voice numbers.
// With an expected note of 72 and a transposition of 2, a heard 61 is song number 59, 13 off, and
// becomes 74. Unvoiced values and readings without a valid expected lane pass unchanged.
int GameController::GuardOctave(int voiceMidi, std::int32_t expectedLane) const {
    LevelSO* level = currentLevel();
    if (voiceMidi <= 0 || !level || expectedLane < 0 || std::size_t(expectedLane) >= level->levels().size())
        return voiceMidi;
    const auto& lanes = level->levels();
    const std::int64_t song = std::int64_t(voiceMidi) - _run.transposition;
    const std::int64_t expected = lanes[std::size_t(expectedLane)].note;
    const std::int64_t off = std::abs(song - expected);
    // One semitone of leeway around 12; readings two octaves off are left alone here.
    if (off < 11 || off > 13) return voiceMidi;
    // A lane's own note is a note the player may mean.
    for (const LevelSO::Level& lane : lanes)
        if (std::int64_t(lane.note) == song) return voiceMidi;
    return int(expected + _run.transposition);
}

// Accepts the lane's whole range, both ends included, whereas NamesALaneNote wants the exact note
// of some lane.
bool GameController::NamesLane(const std::vector<int>& midiList, std::int32_t lane) const {
    const LevelSO* level = currentLevel();
    if (!level || lane < 0 || std::size_t(lane) >= level->levels().size()) return false;
    const LevelSO::Level& l = level->levels()[std::size_t(lane)];
    return std::any_of(midiList.begin(), midiList.end(), [&](int v) {
        if (v <= 0) return false;
        const std::int64_t song = std::int64_t(v) - _run.transposition;
        return song >= std::int64_t(l.start) && song <= std::int64_t(l.end);
    });
}

bool GameController::NamesALaneNote(const std::vector<int>& midiList) const {
    const LevelSO* level = currentLevel();
    if (!level) return false;
    for (const LevelSO::Level& l : level->levels())
        for (int v : midiList)
            if (v > 0 && std::int64_t(v) - _run.transposition == std::int64_t(l.note)) return true;
    return false;
}

// True only if there is a voiced reading and each one lies 11 to 13 or 23 to 25 semitones from the
// lane's note. For note 73, readings 61 and 49 qualify, but adding 68 makes it false.
bool GameController::OctavesOffLane(const std::vector<int>& midiList, std::int32_t lane) const {
    const LevelSO* level = currentLevel();
    if (!level || lane < 0 || std::size_t(lane) >= level->levels().size()) return false;
    const std::int64_t note = level->levels()[std::size_t(lane)].note;
    bool any = false;
    for (int v : midiList) {
        if (v <= 0) continue;
        const std::int64_t off = std::llabs(std::int64_t(v) - _run.transposition - note);
        if (std::llabs(off - 12) > 1 && std::llabs(off - 24) > 1) return false;
        any = true;
    }
    return any;
}

// Repeats SteerWith's choice of obstacle or bonus without moving anything, so the entry hold and
// the quick list are judged by the lane that steering will aim at. The two must be changed
// together.
std::int32_t GameController::TargetLane() const {
    if (levelContainersCount() == 0) return -1;
    Obstacle* nearest = nullptr;
    float distance = kSearchDistance;
    const bool inside = GetNearestObstacle(nearest, distance);
    if (inside && nearest && nearest->isMovable()) {
        const Obstacle* next = GetNextObstacleAfterObstacle(nearest);
        return next ? next->level() : -1;
    }
    if (inside && nearest) return nearest->level();
    if (const Bonus* bonus = GetNearestBonus(distance)) return bonus->level();
    return nearest ? nearest->level() : -1;
}

// Sets the shift that turns a song number into a voice number. For a voice of 48 to 72 and a song
// of 60 to 80, the midpoints 60 and 70 give -10, so the song is sung at 50 to 70. An unknown voice
// range, or a song that already fits, starts from no shift.
void GameController::CalcTransposition() {
    const std::int32_t low = _saveGame->GetLowestTone();
    const std::int32_t high = _saveGame->GetHighestTone();
    LevelSO* level = currentLevel();
    const std::int32_t songLow = level ? std::int32_t(level->lowestToneMidi()) : 0;
    const std::int32_t songHigh = level ? std::int32_t(level->highestToneMidi()) : 0;
    if (low == -1 || high == -1 || !level || (songLow >= low && songHigh <= high)) {
        _run.transposition = 0;
    } else {
        Debug::Log("Voice low: " + std::to_string(low) + ", high: " + std::to_string(high));
        Debug::Log("Song low: " + std::to_string(songLow) + ", high: " + std::to_string(songHigh));
        _run.transposition = (low + (high - low) / 2) - (songLow + (songHigh - songLow) / 2);
    }
    // A shift that puts a sung note where the tracker misreads it (an octave low above the band,
    // unreliable below it) would make the song unplayable: keep the song inside the band, its top
    // first.
    if (level && songLow <= songHigh) {
        // The upper limit comes last and so wins when the song is wider than the band: with a band
        // of 40 to 80 and a song of 30 to 90, the shift goes from 0 to 10 and then to -10.
        _run.transposition = std::max(_run.transposition, HearingBand::kLowestMidi - songLow);
        _run.transposition = std::min(_run.transposition, HearingBand::kHighestMidi - songHigh);
    }
    Debug::Log("TRANSPOSITION: " + std::to_string(_run.transposition));
}

void GameController::ResetTransposition() { _run.transposition = 0; }

std::int32_t GameController::GetBestMidiFromPitchList(const std::vector<float>& pitchList) {
    const std::vector<int> m = RAPTPitchDetectorExtensions::HerzToMidi(pitchList);
    if (m.empty()) return -1;
    return GetBestMidiFromMidiList(m);
}

// Returns the most frequent voiced tone as a song number, or -1 if there is none.
std::int32_t GameController::GetBestMidiFromMidiList(const std::vector<int>& midiList) {
    // Distinct positive values in order of first occurrence, with their counts.
    std::vector<std::pair<int, int>> counts;
    for (int v : midiList) {
        if (v <= 0) continue;
        auto it = std::find_if(counts.begin(), counts.end(), [v](const auto& e) { return e.first == v; });
        if (it == counts.end()) counts.emplace_back(v, 1);
        else ++it->second;
    }
    if (counts.empty()) {
        Debug::Log("Best midi invalid. Skip changing level");
        return -1;
    }
    std::pair<int, int> best = counts.front();
    // On equal counts the tone that first appeared later wins, which favours the newer note: 60,
    // 62, 62, 60 gives 62.
    for (std::size_t i = 1; i < counts.size(); ++i)
        if (counts[i].second >= best.second) best = counts[i];
    Debug::Log("Best midi: " + std::to_string(best.first) +
               "(after transposition: " + std::to_string(best.first - _run.transposition) + "), as note: " +
               RAPTPitchDetectorExtensions::MidiToNote(best.first) + ", with count: " + std::to_string(best.second));
    return best.first - _run.transposition;
}

// Looks for the lane's note, then its start, then its end, and a single matching frame beats any
// majority: for a lane with note 60, the frames 65, 65, 65, 60 give 60 without transposition. Only
// without a match, or for an invalid slot, does frequency decide.
std::int32_t GameController::TryToFindMidiInMidiListForSlot(std::int32_t slot, const std::vector<int>& midiList) {
    LevelSO* level = currentLevel();
    if (!level || slot < 0 || std::size_t(slot) >= level->levels().size()) return GetBestMidiFromMidiList(midiList);
    const LevelSO::Level& lane = level->levels()[std::size_t(slot)];
    auto has = [&](std::uint32_t target) {
        return std::any_of(midiList.begin(), midiList.end(),
                           [&](int v) { return MatchesSongNumber(v, _run.transposition, target); });
    };
    if (has(lane.note)) {
        Debug::Log("Try to find midi in list - note: " + std::to_string(lane.note));
        return std::int32_t(lane.note);
    }
    if (has(lane.start)) {
        Debug::Log("Try to find midi in list - start: " + std::to_string(lane.start));
        return std::int32_t(lane.start);
    }
    if (has(lane.end)) {
        Debug::Log("Try to find midi in list - end: " + std::to_string(lane.end));
        return std::int32_t(lane.end);
    }
    Debug::Log("Try to find Midi Best Midi...");
    return GetBestMidiFromMidiList(midiList);
}

// Maps a song number to a lane, relying on lanes sorted from low to high. The result is clamped:
// tones beyond the last lane give the last one, and one lane or none gives 0.
std::int32_t GameController::MidiToSlot(std::int32_t bestMidi) const {
    LevelSO* level = currentLevel();
    if (!level) return 0;
    const auto& lanes = level->levels();
    const std::int32_t n = std::int32_t(lanes.size());
    for (std::int32_t i = 0; i <= n - 2; ++i) {
        const auto& here = lanes[std::size_t(i)];
        if (bestMidi <= std::int32_t(here.end)) {
            const auto& above = lanes[std::size_t(i) + 1];
            // Even within this lane's range the lane above wins if its note is closer: with notes
            // 60 and 64 and an end of 63, tone 63 goes up. A tie stays here.
            const long dAbove = std::labs(long(bestMidi) - long(above.note));
            const long dHere = std::labs(long(bestMidi) - long(here.note));
            return dAbove < dHere ? i + 1 : i;
        }
    }
    return n <= 1 ? 0 : n - 1;
}

// Returns whether the fish's centre is within an obstacle, and reports the nearest by its closer
// edge. The pointer is left untouched when nothing is found, so callers must set it to null first.
bool GameController::GetNearestObstacle(Obstacle*& nearestObstacle, float& nearestDistance) const {
    nearestDistance = kSearchDistance;
    bool inside = false;
    const float x = XOf(*_puffkin);
    const float r = _puffkin->explodedHeight() * 0.5f;
    for (Obstacle* o : _run.obstacles) {
        const float left = XOf(*o);
        const float right = left + o->size().x;
        // An obstacle stays a candidate until its right edge is half the exploded height behind
        // the centre, so it can still be the nearest after the fish has stopped being inside.
        if (right < x - r) continue;
        const float d = std::min(std::abs(x - left), std::abs(x - right));
        if (d < nearestDistance) {
            nearestObstacle = o;
            nearestDistance = d;
        }
        if (left <= x && x <= right) inside = true;
    }
    return inside;
}

// Next means the following entry in the run's list, not a comparison of positions; the last or an
// unlisted obstacle gives null.
Obstacle* GameController::GetNextObstacleAfterObstacle(const Obstacle* nearestObstacle) const {
    auto it = std::find(_run.obstacles.begin(), _run.obstacles.end(), nearestObstacle);
    if (it == _run.obstacles.end() || it + 1 == _run.obstacles.end()) return nullptr;
    return *(it + 1);
}

Bonus* GameController::GetNearestBonus(float distanceToBeat) const {
    const float x = XOf(*_puffkin);
    const float r = _puffkin->explodedHeight() * 0.5f;
    Bonus* result = nullptr;
    float bestDistance = distanceToBeat;
    for (Bonus* b : _run.bonuses) {
        const float bx = XOf(*b);
        if (bx < x - r) continue;
        const float d = std::abs(bx - x);
        // Strictly nearer, so a bonus exactly as far away as the obstacle loses to it.
        if (d < bestDistance) {
            bestDistance = d;
            result = b;
        }
    }
    return result;
}

// Places the fish within the lane at the tone's offset from the note, or returns false and changes
// nothing when the tone is outside the lane.
bool GameController::SwimSnapped(std::int32_t bestMidi, std::int32_t levelSlotIdx, bool sparksPossible) {
    LevelSO* level = currentLevel();
    if (!level || levelSlotIdx < 0 || std::size_t(levelSlotIdx) >= level->levels().size()) return false;
    const LevelSO::Level& lane = level->levels()[std::size_t(levelSlotIdx)];
    const std::int32_t note = std::int32_t(lane.note), start = std::int32_t(lane.start), end = std::int32_t(lane.end);
    if (bestMidi < start || bestMidi > end) return false;
    const std::int32_t subLevel = bestMidi - note;
    // These unsigned distances need start <= note <= end, or they would wrap to huge values.
    const std::uint32_t down = std::uint32_t(note - start);
    const std::uint32_t up = std::uint32_t(end - note);
    _puffkin->ChangeLevel(levelSlotIdx, levelContainersCount(), subLevel, down, up);
    // Sparks mark the very edge of the lane. For note 60, start 58 and end 63, tone 58 sparks
    // below, while 62 is one short of the upper edge. Where the note is itself the edge, the sign
    // test keeps it from sparking.
    const bool bottom = sparksPossible && subLevel < 0 && std::uint32_t(-subLevel) == down;
    const bool upper = sparksPossible && subLevel > 0 && std::uint32_t(subLevel) == up;
    _puffkin->ActivateParticle(Puffkin::Particle::BottomSparks, bottom);
    _puffkin->ActivateParticle(Puffkin::Particle::UpperSparks, upper);
    return true;
}

// Moves the fish by tone alone. Slot -1 lies below the lanes and n above them; tones in gaps
// between lanes go to MidiToSlot.
void GameController::FreeSwim(std::int32_t bestMidi) {
    LevelSO* level = currentLevel();
    if (!level || level->levels().empty()) return;
    const auto& lanes = level->levels();
    const std::int32_t n = std::int32_t(lanes.size());
    std::int32_t target;
    if (bestMidi < std::int32_t(lanes.front().start)) target = -1;
    else if (bestMidi > std::int32_t(lanes.back().end)) target = n;
    else target = MidiToSlot(bestMidi);
    _puffkin->ChangeLevel(target, n);
    _puffkin->ActivateParticle(Puffkin::Particle::BottomSparks, false);
    _puffkin->ActivateParticle(Puffkin::Particle::UpperSparks, false);
}

// Replaces a tone outside the obstacle's lane with the most frequent recent tone, provided that
// one fits the lane, so a brief misreading does not throw the fish out.
void GameController::DetectAnomalie(std::int32_t& bestMidi, std::int32_t obstacleLevelIdx) {
    if (_run.lastTones.size() < kAnomalyMinHistory) return;
    LevelSO* level = currentLevel();
    if (!level || obstacleLevelIdx < 0 || std::size_t(obstacleLevelIdx) >= level->levels().size()) return;
    const LevelSO::Level& lane = level->levels()[std::size_t(obstacleLevelIdx)];
    const std::int32_t start = std::int32_t(lane.start), end = std::int32_t(lane.end);
    if (start <= bestMidi && bestMidi <= end) return;
    const std::vector<int> history(_run.lastTones.begin(), _run.lastTones.end());
    // The history is already in song numbers, so the transposition that the helper subtracts is
    // added back.
    const std::int32_t c = GetBestMidiFromMidiList(history) + _run.transposition;
    if (c < 0 || c < start || c > end) return;
    bestMidi = c;
    for (std::size_t i = 0; i < kAnomalyRemoved && !_run.lastTones.empty(); ++i) _run.lastTones.pop_front();
    Debug::Log("Anomalie dected and fixed!");
}

}  // namespace puffkin
