#include "gameplay/Templates.h"

#include "gameplay/Bonus.h"
#include "gameplay/Obstacle.h"
#include "gameplay/ObstacleHalf.h"
#include "gameplay/Puffkin.h"
#include "gameplay/SoundHint.h"
#include "gameplay/TextHint.h"
#include "platform/audio/ClipLibrary.h"
#include "platform/engine/AudioSource.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/TriggerArea.h"
#include "platform/ui/ParticleEmitter.h"

namespace puffkin {

namespace {

// Drawing order of the playfield: obstacles over the scenery, items over obstacles, the avatar on top.
constexpr int kObstacleOrder = 20;
constexpr int kItemOrder = 30;
constexpr int kPuffkinOrder = 40;

// A spike points left (-x) at rotation 0; the halves turn copies to face each edge.
constexpr Vec2 kSpikeSize{0.18f, 0.36f};

// The eye white drawn on the body (Puffkin local units, body 1.25 x 1), and where the open lid
// rests in the eye's frame: its lash line then crosses the bottom of the eye.
constexpr Vec2 kEyeCentre{0.3f, 0.15f};
constexpr float kEyeLidRestY = -0.22f;

Sprite& AddSprite(GameObject& obj, const std::string& image, Vec2 size, int order) {
    auto& s = obj.AddComponent<Sprite>();
    s.image = image;
    s.size = size;
    s.SetSortingOrder(order);
    return s;
}

void BuildHalf(GameObject& half, ObstacleHalf& component, const std::string& kind, const std::vector<Sprite*>& spikes) {
    half.SetTag("Obstacle");
    GameObject& block = half.CreateChild("Block");
    component._blockSpriteRenderer = &AddSprite(block, "art/obstacle-" + kind + "-block.svg", {1, 1}, kObstacleOrder);
    GameObject& stones = half.CreateChild("Stones");
    stones.transform().SetLocalScale(Vec3{0.5f, 0.5f, 1});
    Sprite& stonesSprite = AddSprite(stones, "art/obstacle-" + kind + "-stones.svg", {2, 2}, kObstacleOrder + 1);
    stonesSprite.drawMode = Sprite::DrawMode::Tiled;
    stonesSprite.tileSize = {2, 2};  // one world unit per tile at the layer's half scale
    component._stonesSpriteRenderer = &stonesSprite;
    GameObject& outline = half.CreateChild("Outline");
    component._outlineSpriteRenderer =
        &AddSprite(outline, "art/obstacle-" + kind + "-outline.svg", {1, 1}, kObstacleOrder + 2);
    component._boxCollider = &TriggerArea::AddBox(half, {1, 1});
    component._spikeTemplates = spikes;
}

// White pictures, tinted by the emitters' colours.
const char* const kSparkImage = "art/particle-spark.svg";
const char* const kSparkleImage = "art/particle-sparkle.svg";
const char* const kBubbleImage = "art/particle-bubble.svg";

ParticleEmitter& AddEmitter(GameObject& obj, const char* image, Color from, Color to) {
    auto& e = obj.AddComponent<ParticleEmitter>();
    e.image = image;
    e.startColor = from;
    e.endColor = to;
    e.SetSortingOrder(kPuffkinOrder + 5);
    return e;
}

}  // namespace

GameObject& BuildObstacleTemplate(Engine& engine, bool wide) {
    const std::string kind = wide ? "wide" : "normal";
    // Spike pictures used in turn; shared by every copy, so they stay templates of their own.
    std::vector<Sprite*> spikes;
    for (const char* name : {"a", "b", "c"}) {
        GameObject& spike = engine.CreateTemplate(std::string("Spike-") + name);
        spikes.push_back(&AddSprite(spike, std::string("art/spike-") + name + ".svg", kSpikeSize, kObstacleOrder + 3));
    }

    GameObject& root = engine.CreateTemplate(wide ? "WideObstacle" : "Obstacle");
    auto& obstacle = root.AddComponent<Obstacle>();
    GameObject& upper = root.CreateChild("Upper");
    auto& upperHalf = upper.AddComponent<ObstacleHalf>();
    BuildHalf(upper, upperHalf, kind, spikes);
    GameObject& lower = root.CreateChild("Lower");
    auto& lowerHalf = lower.AddComponent<ObstacleHalf>();
    BuildHalf(lower, lowerHalf, kind, spikes);
    // The lower half is the upper one turned by half a turn: its spikes come out mirrored.
    lower.transform().SetLocalRotation(180);
    obstacle._upperObstacle = &upperHalf;
    obstacle._lowerObstacle = &lowerHalf;
    return root;
}

GameObject& BuildBonusTemplate(Engine& engine) {
    GameObject& root = engine.CreateTemplate("Bonus");
    root.SetTag("Bonus");
    auto& bonus = root.AddComponent<Bonus>();
    bonus._spriteRenderer = &AddSprite(root, "art/bonus.svg", {0.6f, 0.6f}, kItemOrder);
    TriggerArea::AddCircle(root, 0.35f);
    // A gentler bob than the class default (a tenth of the screen, a whole lane): a Puffkin that
    // holds the bonus's note at the lane centre meets it whatever the phase of the bob.
    bonus._relativeYMovement = 0.03f;
    // The shell springs open, the pearl rises out, a ring of light fades; the bonus then goes.
    bonus._sprites = {"art/bonus-pick-1.svg", "art/bonus-pick-2.svg", "art/bonus-pick-3.svg"};
    const Color colours[3] = {{1, 0.95f, 0.5f, 1}, {1, 0.8f, 0.3f, 1}, {0.85f, 0.95f, 1, 1}};
    // Golden twinkles as the shell opens and the pearl rises, then bubbles.
    const char* const images[3] = {kSparkleImage, kSparkleImage, kBubbleImage};
    for (int k = 0; k < Bonus::kEffectSteps; ++k) {
        GameObject& burst = root.CreateChild("Burst" + std::to_string(k));
        auto& e = AddEmitter(burst, images[k], colours[k], {colours[k].r, colours[k].g, colours[k].b, 0});
        e.loop = false;
        e.duration = 0.05f;
        e.rate = 0;
        e.burst = 10 + 4 * k;
        e.spread = 360;
        e.speedMin = 1.0f + k;
        e.speedMax = 2.0f + k;
        e.lifetime = 0.45f;
        e.startSize = k == 2 ? 0.14f : 0.2f;
        e.endSize = k == 2 ? 0.22f : 0.06f;  // bubbles grow as they rise, twinkles die down
        if (k == 2) e.gravity = -2;
        e.seed = 11 + std::uint64_t(k);
        e.SetSortingOrder(kItemOrder + 1);
        bonus._particles.push_back(&e);
    }
    return root;
}

GameObject& BuildSoundHintTemplate(Engine& engine) {
    GameObject& root = engine.CreateTemplate("SoundHint");
    auto& hint = root.AddComponent<SoundHint>();
    hint._spriteRenderer = &AddSprite(root, "art/sound-hint.svg", {0.6f, 0.6f}, kItemOrder);
    GameObject& sparkles = root.CreateChild("Sparkles");
    auto& e = AddEmitter(sparkles, kSparkleImage, {0.85f, 0.97f, 1, 1}, {0.5f, 0.8f, 1, 0});
    e.rate = 25;
    e.spread = 360;
    e.speedMin = 0.3f;
    e.speedMax = 0.9f;
    e.startSize = 0.18f;
    e.endSize = 0.04f;
    e.SetSortingOrder(kItemOrder + 1);
    hint._particles = &e;
    return root;
}

GameObject& BuildTextHintTemplate(Engine& engine) {
    GameObject& root = engine.CreateTemplate("TextHint");
    auto& hint = root.AddComponent<TextHint>();
    auto& label = root.AddComponent<TextLabel>();
    label.screenSpace = false;
    label.fontSize = 0.6f;
    label.SetSortingOrder(kItemOrder + 2);
    hint._text = &label;
    return root;
}

ItemTemplates BuildItemTemplates(Engine& engine) {
    ItemTemplates t;
    t.obstacle = &BuildObstacleTemplate(engine, false);
    t.wideObstacle = &BuildObstacleTemplate(engine, true);
    t.bonus = &BuildBonusTemplate(engine);
    t.soundHint = &BuildSoundHintTemplate(engine);
    t.textHint = &BuildTextHintTemplate(engine);
    return t;
}

Puffkin& BuildPuffkin(Engine& engine, GameObject* parent) {
    GameObject& root = engine.CreateObject("Puffkin", parent);
    auto& puffkin = root.AddComponent<Puffkin>();
    // Body 1 unit tall at scale 1: set-up scales the root to the inflated height.
    GameObject& spines = root.CreateChild("Spines");
    auto& spinesSprite = AddSprite(spines, "art/puffkin-spines.svg", {1.5f, 1.3f}, kPuffkinOrder - 1);
    GameObject& body = root.CreateChild("Body");
    puffkin._spriteRenderer = &AddSprite(body, "art/puffkin-body.svg", {1.25f, 1.0f}, kPuffkinOrder);
    GameObject& fin = root.CreateChild("Fin");
    fin.transform().SetLocalPosition(-0.55f, 0.0f);
    AddSprite(fin, "art/puffkin-fin.svg", {0.4f, 0.5f}, kPuffkinOrder + 1);
    // The eye white is drawn on the body; "Eye" sits at its centre so that the blink, which moves
    // the lid to local height 0, closes the eye. The lid rests below it, its lash line a lower lid,
    // and draws above the pupil.
    GameObject& eye = root.CreateChild("Eye");
    eye.transform().SetLocalPosition(kEyeCentre.x, kEyeCentre.y);
    GameObject& pupil = eye.CreateChild("Pupil");
    pupil.transform().SetLocalPosition(0.03f, 0.0f);
    AddSprite(pupil, "art/puffkin-pupil.svg", {0.12f, 0.12f}, kPuffkinOrder + 2);
    GameObject& eyeLid = eye.CreateChild("EyeLid");
    eyeLid.transform().SetLocalPosition(0.0f, kEyeLidRestY);
    AddSprite(eyeLid, "art/puffkin-eyelid.svg", {0.3f, 0.3f}, kPuffkinOrder + 3);
    puffkin._disappearingComponents = {&spinesSprite};

    // Sparks at the lower and upper side; they keep the size they have on the inflated fish.
    GameObject& bottom = root.CreateChild("BottomSparks");
    bottom.transform().SetLocalPosition(0.0f, -0.5f);
    auto& bottomSparks = AddEmitter(bottom, kSparkImage, {1, 0.95f, 0.6f, 1}, {1, 0.5f, 0.1f, 0});
    bottomSparks.startSize = 0.2f;
    bottomSparks.endSize = 0.06f;
    bottomSparks.direction = 200;
    bottomSparks.rate = 40;
    bottomSparks.gravity = 3;
    GameObject& upper = root.CreateChild("UpperSparks");
    upper.transform().SetLocalPosition(0.0f, 0.5f);
    auto& upperSparks = AddEmitter(upper, kSparkImage, {1, 0.95f, 0.6f, 1}, {1, 0.5f, 0.1f, 0});
    upperSparks.startSize = 0.2f;
    upperSparks.endSize = 0.06f;
    upperSparks.direction = 160;
    upperSparks.rate = 40;
    upperSparks.gravity = -3;
    puffkin._bottomSparks = &bottomSparks;
    puffkin._upperSparks = &upperSparks;
    puffkin._unscalableComponents = {&bottom.transform(), &upper.transform()};

    // Keeps the deflated size: a puffed fish crashes by its middle reaching a gap instead.
    puffkin._body = &TriggerArea::AddCircle(root, 0.45f);
    auto& audio = root.AddComponent<AudioSource>();
    audio.clip = engine.Clips().Load("sounds/pierce.ogg");
    puffkin._audioSource = &audio;
    return puffkin;
}

const std::vector<std::string>& PianoNoteNames() {
    // Every third semitone from C2 to C6: no note is more than one semitone from a recording.
    static const std::vector<std::string> names = {"C2",  "D#2", "F#2", "A2", "C3",  "D#3", "F#3", "A3", "C4",
                                                   "D#4", "F#4", "A4",  "C5", "D#5", "F#5", "A5",  "C6"};
    return names;
}

std::string PianoNotePath(const std::string& note) {
    std::string file;
    for (char c : note) {
        if (c == '#') file += 's';
        else file += c;
    }
    return "piano/" + file + ".ogg";
}

std::vector<Piano::NoteSound> LoadPianoNotes(ClipLibrary& clips) {
    std::vector<Piano::NoteSound> out;
    for (const std::string& name : PianoNoteNames()) {
        Piano::NoteSound n;
        n.note = name;
        n.sound = clips.Load(PianoNotePath(name));
        out.push_back(std::move(n));
    }
    return out;
}

Piano& BuildPiano(Engine& engine, GameObject* parent) {
    GameObject& root = engine.CreateObject("Piano", parent);
    auto& audio = root.AddComponent<AudioSource>();
    auto& piano = root.AddComponent<Piano>();
    piano._audioSource = &audio;
    piano._noteSounds = LoadPianoNotes(engine.Clips());
    piano.SetUp();
    return piano;
}

}  // namespace puffkin
