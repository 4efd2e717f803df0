#pragma once
// The scenery built in code: parallax background layers that tile endlessly, the decoration line
// on the sea floor, and the small animations of the Puffkin (blinking, glancing, flapping).
#include <string>
#include <vector>

#include "platform/system/Math.h"

namespace puffkin {

class Engine;
class EnvironmentManager;
class EnvironmentObject;
class GameObject;
class PuffkinEyeLid;
class PuffkinEyePupil;
class PuffkinFin;

struct BackgroundLayerSettings {
    std::string name;
    std::string image;  // content-relative path
    Vec2 size{2, 1};    // picture size at scale 1: only its aspect matters once fitted
    bool keepAspectRatio = true;
    float relativeHeight = 1.0f;  // fraction of the screen height
    bool snapToTop = false;
    float speedCoeficient = 0.1f;
    int sortingOrder = -40;
};

struct DecorationSettings {
    std::string name;
    std::string image;
    Vec2 size{1, 1};  // world units when kept, else only the aspect matters
    float relativeHeight = 0.15f;
    float relativeHeightRange = 0.03f;
    bool doNotScale = false;
};

struct DecorationLineSettings {
    float speedCoeficient = 0.8f;
    float objectDistance = 2.4f;  // world units
    float relativeShift = 0.0f;   // fraction of the screen height above the bottom edge
    int sortingOrder = -10;
};

// Far to near; slower layers look farther away.
const std::vector<BackgroundLayerSettings>& DefaultBackgroundLayers();
const std::vector<DecorationSettings>& DefaultDecorations();

struct Scenery {
    GameObject* root = nullptr;
    std::vector<GameObject*> layers;  // the first tile of each layer
    EnvironmentManager* decorations = nullptr;
    std::vector<EnvironmentObject*> decorationTemplates;
};

// Builds the layers, the decoration templates and the decoration line under a "Scenery" object.
// The game controller reaches them through the engine's injection container, so it must be bound
// there before the next frame. Nothing starts before the next frame.
Scenery BuildScenery(Engine& engine, GameObject* parent = nullptr);
Scenery BuildScenery(Engine& engine, const std::vector<BackgroundLayerSettings>& layers,
                     const std::vector<DecorationSettings>& decorations, const DecorationLineSettings& line,
                     GameObject* parent = nullptr);

struct PuffkinAnimations {
    PuffkinEyeLid* eyeLid = nullptr;
    PuffkinEyePupil* pupil = nullptr;
    PuffkinFin* fin = nullptr;
};

// Attaches the blink, the glance and the flap to the "EyeLid", "Pupil" and "Fin" objects under the
// Puffkin's root object, at any depth. A missing part is logged and left out; calling it again adds
// nothing.
PuffkinAnimations AddPuffkinAnimations(GameObject& puffkinRoot);

}  // namespace puffkin
