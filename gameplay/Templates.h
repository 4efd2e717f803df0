#pragma once
// The gameplay objects built in code: the obstacle, bonus, hint-marker and caption templates that
// the game controller copies, the Puffkin's object tree and the sampled piano.
#include <string>
#include <vector>

#include "gameplay/Piano.h"

namespace puffkin {

class ClipLibrary;
class Engine;
class GameObject;
class Puffkin;

struct ItemTemplates {
    GameObject* obstacle = nullptr;      // marks of length 1
    GameObject* wideObstacle = nullptr;  // marks of length 2 or more
    GameObject* bonus = nullptr;
    GameObject* soundHint = nullptr;
    GameObject* textHint = nullptr;
};

// Obstacle: root (Obstacle) with an upper and a lower half (ObstacleHalf, tag "Obstacle", box
// trigger area); the lower half is the upper one turned by half a turn, so their spikes mirror.
GameObject& BuildObstacleTemplate(Engine& engine, bool wide);
// Bonus: root (Bonus, tag "Bonus", circle trigger area, picture) with three burst effects.
GameObject& BuildBonusTemplate(Engine& engine);
// Hint marker: root (SoundHint, picture) with its sparkles.
GameObject& BuildSoundHintTemplate(Engine& engine);
// Caption: root (TextHint, world-space text label).
GameObject& BuildTextHintTemplate(Engine& engine);
ItemTemplates BuildItemTemplates(Engine& engine);

// The avatar as a scene object: root (Puffkin, circle trigger area that scales with it) with the
// body, spines, fin and "Eye" (holding the pupil and the lid) as separate children, the two spark
// effects (which keep their size) and the piercing sound.
Puffkin& BuildPuffkin(Engine& engine, GameObject* parent = nullptr);

// The recorded notes shipped in content/piano, lowest first.
const std::vector<std::string>& PianoNoteNames();
// "piano/Ds3.ogg" for "D#3" (no "#" in file names).
std::string PianoNotePath(const std::string& note);
std::vector<Piano::NoteSound> LoadPianoNotes(ClipLibrary& clips);
// The piano as a scene object with its own sound player and every shipped recording.
Piano& BuildPiano(Engine& engine, GameObject* parent = nullptr);

}  // namespace puffkin
