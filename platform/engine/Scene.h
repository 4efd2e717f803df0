#pragma once
// What the scene's own parts (the camera, layout, pictures, sound sources) ask of the engine that
// runs them, so that they need not know the engine above them; Engine implements it, and an
// object hands it out (GameObject::scene()).
namespace puffkin {

class Camera;
class IBackend;
class Mixer;

class IScene {
public:
    virtual IBackend& backend() = 0;
    virtual Camera& MainCamera() = 0;
    virtual Mixer& GetMixer() = 0;
    // A picture's sorting order changed: the drawing order is sorted again before the next frame.
    virtual void RenderOrderChanged() = 0;

protected:
    ~IScene() = default;
};

}  // namespace puffkin
