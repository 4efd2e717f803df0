/*
 * Shows the note being sung, and how far it is from the level's target, on a small panel behind
 * the fish. Confident fast readings lead; the slower pitch lists step in when none has come for
 * kHoldSeconds. Both paths end in Show, which stores the note's name and its distance in cents.
 * Update then ages the timers, works out the opacity and places the panel, and Draw just reads
 * that state. The toggle at the end switches the panel through SetEnabled, which also saves the
 * choice.
 */
#include "screens/UIPitchIndicator.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "gameplay/GameController.h"
#include "gameplay/Puffkin.h"
#include "gameplay/ScreenService.h"
#include "levels/LevelSO.h"
#include "levels/SaveGame.h"
#include "pitch/FastPitch.h"
#include "pitch/MicrophonePitchDetector.h"
#include "pitch/RAPTPitchDetectorExtensions.h"
#include "platform/engine/CloneMap.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Transform.h"
#include "platform/engine/Widgets.h"
#include "screens/ScreenWidgets.h"
#include "screens/UIBesideButton.h"

namespace puffkin {

namespace {
// Both HeardMidi and OnFastPitch treat anything quieter than this as silence.
constexpr float kSilenceDb = -40.0f;
// Just under the obstacles (20 and up): an obstacle passing over the indicator covers it.
constexpr int kIndicatorOrder = 19;
constexpr Color kPlate{0.03f, 0.1f, 0.2f, 0.6f};
constexpr Color kTrack{1, 1, 1, 0.35f};
constexpr Color kCentre{1, 1, 1, 0.9f};
constexpr Color kGood{0.45f, 1.0f, 0.55f, 1};
constexpr Color kNear{1.0f, 0.85f, 0.3f, 1};
constexpr Color kFar{1.0f, 0.45f, 0.35f, 1};
// Limits on the distance from the target in either direction, 100 cents being a semitone. The
// limits themselves belong to the better colour: 15 is still kGood and 35 still kNear.
constexpr float kGoodCents = 15, kNearCents = 35;
// Between the fish's tail and the indicator.
constexpr float kGap = 0.15f;
}  // namespace

// Takes the median of the voiced frames, so a stray octave jump does not move the note: 0, 220,
// 440, 221 leaves three voiced values with 221 in the middle. A result of 0 means that nothing was
// heard.
float UIPitchIndicator::HeardMidi(const std::vector<float>& pitchList, float db) {
    if (db < kSilenceDb) return 0;
    // A fixed buffer spares an allocation per event; voiced frames beyond the 64th are left out.
    std::array<float, 64> voiced;
    std::size_t n = 0;
    for (float hz : pitchList)
        if (hz > 0 && n < voiced.size()) voiced[n++] = hz;
    if (n == 0) return 0;
    // Just the middle element has to be in its place, so a full sort is not needed. For an even
    // count this is the upper of the two middle values.
    std::nth_element(voiced.begin(), voiced.begin() + std::ptrdiff_t(n / 2), voiced.begin() + std::ptrdiff_t(n));
    return RAPTPitchDetectorExtensions::HerzToFloatMidi(voiced[n / 2]);
}

void UIPitchIndicator::Inject(Container& c) {
    c.Require(_game, *this);
    c.Require(_puffkin, *this);
    c.Require(_pitch, *this);
    c.Require(_save, *this);
}

// Changes the running state and the saved one together; Start reads the saved one back.
void UIPitchIndicator::SetEnabled(bool on) {
    _run.enabled = on;
    _save->SetPitchIndicatorShown(on);
}

void UIPitchIndicator::Start() {
    _run.note.reserve(8);
    _run.enabled = _save->IsPitchIndicatorShown();
    if (!_run.pitchEvents.connected())
        _run.pitchEvents = _pitch->onPitchDetected.Subscribe(
            [this](const std::vector<float>& list, int, float db) { OnPitch(list, db); });
    if (!_run.fastEvents.connected())
        _run.fastEvents = _pitch->onFastPitch.Subscribe([this](const FastReading& r) { OnFastPitch(r); });
}

void UIPitchIndicator::OnDestroy() {
    _run.pitchEvents.Disconnect();
    _run.fastEvents.Disconnect();
}

void UIPitchIndicator::OnPitch(const std::vector<float>& pitchList, float db) {
    if (!_game->isRunning()) return;
    // The settled frames are a third of a second old: only while the fast readings are unsure.
    if (_run.sinceFast <= kHoldSeconds) return;
    const float heard = HeardMidi(pitchList, db);
    if (heard <= 0) return;  // silence or an unvoiced stretch: the last note fades
    Show(heard);
}

void UIPitchIndicator::OnFastPitch(const FastReading& reading) {
    if (!_game->isRunning()) return;
    if (reading.db < kSilenceDb || reading.hz <= 0 || reading.confidence < FastPitch::kConfident) {
        // An unsure reading empties the median window, so the next note is not mixed with the one
        // before the break. sinceFast is left to grow, which lets OnPitch take over after the hold
        // time.
        _run.fastCount = 0;
        return;
    }
    // The array is used as a ring, the oldest value being overwritten. Until it has filled up, the
    // fresh values occupy the first fastCount slots, which is why n stops there and older
    // leftovers stay out of the median.
    _run.fast[std::size_t(_run.fastCount % kFastMedian)] = RAPTPitchDetectorExtensions::HerzToFloatMidi(reading.hz);
    ++_run.fastCount;
    // nth_element reorders what it works on, so it gets a copy; the ring has to keep its order for
    // the next overwrite.
    std::array<float, kFastMedian> recent = _run.fast;
    const auto n = std::ptrdiff_t(std::min(_run.fastCount, kFastMedian));
    std::nth_element(recent.begin(), recent.begin() + n / 2, recent.begin() + n);
    _run.sinceFast = 0;
    Show(recent[std::size_t(n / 2)]);
}

void UIPitchIndicator::Show(float heard) {
    _run.heard = heard;
    _run.sinceVoiced = 0;
    const int rounded = int(std::lround(heard));
    // Assigned into the reserved buffer: note names are a few characters.
    const char* const* names = RAPTPitchDetectorExtensions::notes;
    // The remainder of a negative number is negative in C++, so 12 is added and the remainder
    // taken again: -3 becomes 9.
    const int index = ((rounded % 12) + 12) % 12;
    _run.note.assign(names[index]);
    // Removing the index first makes the division exact. Note 69 has index 9, and 60 / 12 - 1
    // gives octave 4; note 5 gives octave -1.
    const int octave = (rounded - index) / 12 - 1;
    if (octave < 0) _run.note.push_back('-');
    // The octave is written as one digit, so its size is capped at 9.
    _run.note.push_back(char('0' + std::min(9, std::abs(octave))));
    // Cleared first, so a note sung with no valid lane ahead is shown without a distance.
    _run.hasTarget = false;
    const std::int32_t lane = _game->TargetLane();
    const LevelSO* level = _game->currentLevel();
    if (lane >= 0 && level && std::size_t(lane) < level->levels().size()) {
        // The lane's written note is shifted by the transposition before comparing: note 60 with a
        // transposition of 2 makes the target 62, and a heard 62.2 is 20 cents above it.
        const float target = float(level->levels()[std::size_t(lane)].note) + float(_game->transposition());
        _run.cents = (heard - target) * 100.0f;
        _run.hasTarget = true;
    }
}

void UIPitchIndicator::Update() {
    const float dt = engine().DeltaTime();
    _run.sinceVoiced += dt;
    _run.sinceFast += dt;
    // A fast reading can come before the fish has deflated; the panel waits for it, as it has
    // no room beside an inflated fish.
    const bool playing = _game->isRunning() && _run.enabled && _puffkin->state() == Puffkin::State::Imploded;
    if (!playing) {
        // Forgetting the note keeps the panel blank when play starts again, until Show brings a
        // new one; the opacity is not raised while heard is 0.
        _run.heard = 0;
        _run.opacity = 0;
    } else if (_run.heard > 0) {
        // Fully opaque for kHoldSeconds after the last note, then falling evenly to 0 over
        // kFadeSeconds, so halfway through the fade it is 0.5.
        _run.opacity =
            _run.sinceVoiced <= kHoldSeconds ? 1 : std::max(0.0f, 1 - (_run.sinceVoiced - kHoldSeconds) / kFadeSeconds);
    }

    // Behind the fish, level with it, kept on the screen.
    const Vec3 fish = _puffkin->transform().position();
    const Rect screen = ScreenService::ScreenRectWorld();
    const float fishHalf = _puffkin->implodedHeight() * 0.75f;
    // On a narrow screen there is less room behind the fish: the indicator shrinks to fit it
    // (down to 0.55, still readable on a phone) rather than slide under the fish.
    const float right = fish.x - fishHalf - kGap;
    const float room = right - (screen.xMin + 0.05f);
    // Room for 0.8 of kWidth gives a scale of 0.8. Below the lower limit the panel stops
    // shrinking, even if the room is smaller.
    const float scale = std::clamp(room / kWidth, 0.55f, 1.0f);
    // The panel's right edge normally touches `right`. If that would push its left edge off the
    // screen, the second value wins and pins it to the screen's edge.
    const float x = std::max(right - kWidth * scale / 2, screen.xMin + kWidth * scale / 2);
    const float y = std::clamp(fish.y, screen.yMin + kHeight * scale / 2, screen.yMax - kHeight * scale / 2);
    transform().SetPosition(Vec3{x, y, 0});
    transform().SetLocalScale(Vec3{scale, scale, 1});
}

Rect UIPitchIndicator::bounds() const {
    const Vec3 p = transform().position();
    // Update scales both axes alike, so one of them is enough for the whole box.
    const float scale = std::fabs(transform().lossyScale().y);
    return Rect::FromCenterSize({p.x, p.y}, {kWidth * scale, kHeight * scale});
}

void UIPitchIndicator::Box(DrawList& out, std::size_t& count, Vec2 c, Vec2 s, Color color) const {
    DrawItem& d = NextItem(out, count);
    d.kind = DrawItem::Kind::Rect;
    PlaceItem(d, c, s);
    const Color k = DrawColor();
    // The box's own colour is multiplied by the component's draw colour and by the fade, so the
    // parts of the panel fade together.
    d.color = {color.r * k.r, color.g * k.g, color.b * k.b, color.a * k.a * _run.opacity};
    // The fields a plain box does not need are reset too, as an item taken from the list could
    // still carry an earlier image or text.
    d.image.clear();
    d.text.clear();
    d.tileWidth = d.tileHeight = 0;
    d.screenSpace = true;  // a panel of the screen: the sand check sees it as a backing
}

void UIPitchIndicator::Draw(DrawList& out, std::size_t& count) const {
    if (_run.opacity <= 0 || _run.note.empty()) return;
    // Items are added from back to front: the plate, the note, the track with its centre mark, and
    // last the moving marker.
    Box(out, count, {0, 0}, {kWidth, kHeight}, kPlate);
    const float barY = -kHeight / 2 + 0.17f, barWidth = kWidth - 0.24f;
    DrawItem& t = NextItem(out, count);
    t.kind = DrawItem::Kind::Text;
    // The text's width is estimated at 0.55 of the font size per character; a two-character name
    // comes to 0.374.
    PlaceItem(t, {0, kHeight / 2 - 0.24f}, {0.55f * 0.34f * float(_run.note.size()), 0.34f});
    const float a = DrawColor().a * _run.opacity;
    Color ink = _run.hasTarget ? (std::abs(_run.cents) <= kGoodCents   ? kGood
                                  : std::abs(_run.cents) <= kNearCents ? kNear
                                                                       : kFar)
                               : Color{1, 1, 1, 1};
    t.color = {ink.r, ink.g, ink.b, a};
    t.image.clear();
    t.text = _run.note;
    // The font size takes the transform's scale by hand, so the note shrinks along with the plate.
    t.fontSize = 0.34f * std::fabs(transform().lossyScale().y);
    t.align = 0;
    t.tileWidth = t.tileHeight = 0;
    t.screenSpace = true;
    if (!_run.hasTarget) return;
    Box(out, count, {0, barY}, {barWidth, 0.06f}, kTrack);
    Box(out, count, {0, barY}, {0.035f, 0.2f}, kCentre);
    // A note far off stays at the end of the bar instead of leaving the plate; its colour was
    // chosen from the unclamped distance. At half of kRangeCents the marker stands a quarter of
    // the bar's width from the centre, to the right when sung too high.
    const float c = std::clamp(_run.cents, -kRangeCents, kRangeCents);
    Box(out, count, {c / kRangeCents * barWidth / 2, barY}, {0.08f, 0.22f}, ink);
}

// ---- The toggle ----

void UIPitchIndicatorToggle::Start() {
    if (_button && !_click.connected()) _click = _button->onClick.Subscribe([this] { Toggle(); });
    Refresh();
}

void UIPitchIndicatorToggle::OnDestroy() { _click.Disconnect(); }

void UIPitchIndicatorToggle::Toggle() {
    if (_indicator) _indicator->SetEnabled(!_indicator->enabled());
    // The caption is read back from the indicator instead of being flipped by itself, so the two
    // cannot drift apart.
    Refresh();
}

void UIPitchIndicatorToggle::Refresh() {
    if (_caption && _indicator) _caption->SetCatalogueText(_indicator->enabled() ? kOn : kOff);
}

void UIPitchIndicatorToggle::RemapReferences(const CloneMap& map) {
    map.Remap(_indicator);
    map.Remap(_button);
    map.Remap(_caption);
}

UIPitchIndicator& BuildPitchIndicator(Engine& engine, GameObject* parent) {
    GameObject& o = engine.CreateObject("PitchIndicator", parent);
    UIPitchIndicator& indicator = o.AddComponent<UIPitchIndicator>();
    indicator.SetSortingOrder(kIndicatorOrder);
    return indicator;
}

UIPitchIndicatorToggle& BuildPitchIndicatorToggle(Engine& engine, GameObject* menu, UIPitchIndicator& indicator,
                                                  Button* beside) {
    // As large as the button it stands beside.
    const Vec2 size = beside ? beside->hitSize : Vec2{3.2f, 0.7f};
    // The starting offset is one button width plus 0.2, which leaves that gap between two buttons
    // of equal size.
    Button& button = BuildButton(engine, menu, "PitchIndicatorToggle", "art/ui/small-button.svg", {size.x + 0.2f, 0},
                                 size, UIPitchIndicatorToggle::kOn, ScreenLayer::kMenu);
    UIPitchIndicatorToggle& toggle = button.gameObject().AddComponent<UIPitchIndicatorToggle>();
    auto& place = button.gameObject().AddComponent<UIBesideButton>();
    place._beside = beside;
    place._size = size;
    toggle._indicator = &indicator;
    toggle._button = &button;
    // A button without this child leaves _caption null, and Refresh then does nothing.
    if (GameObject* c = button.gameObject().FindChild("Caption")) toggle._caption = c->GetComponent<TextLabel>();
    return toggle;
}

}  // namespace puffkin
