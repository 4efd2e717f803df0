/*
 * Builds the moving backdrop from tables of settings and adds the small animations to a Puffkin
 * that already exists. The short BuildScenery passes the default tables to the full one, which
 * makes each background layer a live object and each decoration a template, then gives the
 * templates to one manager on the decoration line. AddPuffkinAnimations shares no state with that
 * work: it finds the parts by name and can run before or after it. The returned structs hold plain
 * pointers to what the engine created.
 */
#include "gameplay/Scenery.h"

#include "gameplay/EnvironmentManager.h"
#include "gameplay/EnvironmentObject.h"
#include "gameplay/PlaneFitter.h"
#include "gameplay/PlaneMover.h"
#include "gameplay/PuffkinEyeLid.h"
#include "gameplay/PuffkinEyePupil.h"
#include "gameplay/PuffkinFin.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Renderer.h"
#include "platform/system/Log.h"

namespace puffkin {

namespace {
// Pupil travel either side of its resting place, in the Puffkin's local units: the eye white has a
// radius of 0.13 and the pupil one of 0.06, and it rests 0.03 ahead of the centre.
constexpr float kPupilTravel = 0.04f;

// Depth first, so the parts may sit in groups such as the eye.
GameObject* FindDescendant(const GameObject& o, const std::string& name) {
    // A child's name is tested before its own subtree, and that subtree before the next sibling,
    // so the first match in this order wins when names repeat. The starting object itself is not
    // tested.
    for (const auto& child : o.children()) {
        if (child->name() == name) return child.get();
        if (GameObject* found = FindDescendant(*child, name)) return found;
    }
    return nullptr;
}
}  // namespace

const std::vector<BackgroundLayerSettings>& DefaultBackgroundLayers() {
    // Sorting orders from -40 to -20 keep the layers behind the decoration line, which defaults to
    // -10. Speeds rise from 0.1 to 0.55, below that line's default of 0.8, so nearer things pass
    // faster.
    static const std::vector<BackgroundLayerSettings> layers = {
        {"Background Far", "art/background/layer-far.svg", {2, 1}, true, 1.0f, false, 0.1f, -40},
        {"Background Surface", "art/background/layer-surface.svg", {4, 1}, true, 0.25f, true, 0.2f, -35},
        {"Background Mid", "art/background/layer-mid.svg", {4, 1}, true, 0.45f, false, 0.3f, -30},
        {"Background Near", "art/background/layer-near.svg", {6, 1}, true, 0.2f, false, 0.55f, -20},
    };
    return layers;
}

const std::vector<DecorationSettings>& DefaultDecorations() {
    // The two entries marked true keep their size in world units, so the shell is 0.7 by 0.5. For
    // the others only the aspect of the size counts.
    static const std::vector<DecorationSettings> decorations = {
        {"Coral 1", "art/decor/coral-1.svg", {0.8f, 1.0f}, 0.16f, 0.03f, false},
        {"Coral 2", "art/decor/coral-2.svg", {1.2f, 1.0f}, 0.12f, 0.03f, false},
        {"Shell", "art/decor/shell.svg", {0.7f, 0.5f}, 0.05f, 0.0f, true},
        {"Plant 1", "art/decor/plant-1.svg", {0.45f, 1.0f}, 0.18f, 0.03f, false},
        {"Plant 2", "art/decor/plant-2.svg", {0.6f, 1.0f}, 0.15f, 0.04f, false},
        {"Rock", "art/decor/rock.svg", {1.6f, 1.0f}, 0.08f, 0.02f, false},
        {"Starfish", "art/decor/starfish.svg", {0.55f, 0.55f}, 0.055f, 0.0f, true},
        {"Anemone", "art/decor/anemone.svg", {1.0f, 1.0f}, 0.12f, 0.03f, false},
    };
    return decorations;
}

Scenery BuildScenery(Engine& engine, GameObject* parent) {
    return BuildScenery(engine, DefaultBackgroundLayers(), DefaultDecorations(), DecorationLineSettings{}, parent);
}

Scenery BuildScenery(Engine& engine, const std::vector<BackgroundLayerSettings>& layers,
                     const std::vector<DecorationSettings>& decorations, const DecorationLineSettings& line,
                     GameObject* parent) {
    Scenery out;
    out.root = &engine.CreateObject("Scenery", parent);

    for (const BackgroundLayerSettings& l : layers) {
        GameObject& tile = engine.CreateObject(l.name, out.root);
        auto& sprite = tile.AddComponent<Sprite>();
        sprite.image = l.image;
        sprite.size = l.size;
        sprite.SetSortingOrder(l.sortingOrder);
        // The fitter comes first so that the mover measures the fitted picture on the first frame.
        auto& fitter = tile.AddComponent<PlaneFitter>();
        // Fitter and mover both work on the sprite of their own tile, so it has to be added before
        // them.
        fitter._spriteRenderer = &sprite;
        fitter._keepAspectRatio = l.keepAspectRatio;
        fitter._relativeHeight = l.relativeHeight;
        fitter._snapToTop = l.snapToTop;
        auto& mover = tile.AddComponent<PlaneMover>();
        mover._spriteRenderer = &sprite;
        mover._speedCoeficient = l.speedCoeficient;
        out.layers.push_back(&tile);
    }

    for (const DecorationSettings& d : decorations) {
        // Decorations are created as templates without a parent, so they do not hang under the
        // scenery root as the layers do.
        GameObject& templ = engine.CreateTemplate(d.name);
        auto& sprite = templ.AddComponent<Sprite>();
        sprite.image = d.image;
        sprite.size = d.size;
        sprite.offset = {0, 0};
        sprite.SetSortingOrder(line.sortingOrder);
        auto& decoration = templ.AddComponent<EnvironmentObject>();
        decoration._spriteRenderer = &sprite;
        decoration._relativeHeight = d.relativeHeight;
        decoration._relativeHeightRange = d.relativeHeightRange;
        decoration._doNotScale = d.doNotScale;
        out.decorationTemplates.push_back(&decoration);
    }

    GameObject& lineObject = engine.CreateObject("Decorations", out.root);
    // The fields can be filled in after AddComponent because nothing starts before the next frame.
    // The loop above must have run by now, since the manager is handed its finished list.
    auto& manager = lineObject.AddComponent<EnvironmentManager>();
    manager._speedCoeficient = line.speedCoeficient;
    manager._objectDistance = line.objectDistance;
    manager._relativeShift = line.relativeShift;
    manager._templates = out.decorationTemplates;
    out.decorations = &manager;
    return out;
}

PuffkinAnimations AddPuffkinAnimations(GameObject& puffkinRoot) {
    PuffkinAnimations out;
    // Warns about a missing part and returns null; the matching field in the result then stays
    // null and the other parts are still handled.
    auto find = [&](const char* name) -> GameObject* {
        GameObject* child = FindDescendant(puffkinRoot, name);
        if (!child) Debug::LogWarning(std::string("Puffkin part missing, its animation is left out: ") + name);
        return child;
    };

    if (GameObject* lid = find("EyeLid")) {
        // An existing component is reused, which is what makes a second call add nothing.
        out.eyeLid = lid->GetComponent<PuffkinEyeLid>();
        if (!out.eyeLid) out.eyeLid = &lid->AddComponent<PuffkinEyeLid>();
    }
    if (GameObject* pupil = find("Pupil")) {
        out.pupil = pupil->GetComponent<PuffkinEyePupil>();
        if (!out.pupil) {
            out.pupil = &pupil->AddComponent<PuffkinEyePupil>();
            // The limits are taken from the resting place, and only when the component is new, as
            // a later call could find the pupil in mid-glance. With a rest at 0.03 they are -0.01
            // and 0.07; at 0.07 the pupil's radius of 0.06 just reaches the rim of the white at
            // 0.13.
            const float x = pupil->transform().localPosition().x;
            out.pupil->_leftPosition = x - kPupilTravel;
            out.pupil->_rightPosition = x + kPupilTravel;
        }
    }
    if (GameObject* fin = find("Fin")) {
        out.fin = fin->GetComponent<PuffkinFin>();
        if (!out.fin) {
            out.fin = &fin->AddComponent<PuffkinFin>();
            // The sprite is looked up, not created, so the fin object should already carry one.
            out.fin->_spriteRenderer = fin->GetComponent<Sprite>();
        }
    }
    return out;
}

}  // namespace puffkin
