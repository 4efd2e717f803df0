#pragma once
// A simple deterministic particle effect: emits at a rate (and a burst on Play) from its object's
// position, particles fly with a speed, gravity and lifetime, shrink or grow and fade, and are drawn
// as DrawItems of kind Particle. Storage is fixed at maxParticles: stepping allocates nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/Renderer.h"
#include "platform/system/FreshOnCopy.h"
#include "platform/system/Random.h"

namespace puffkin {

class ParticleEmitter : public ComponentOf<ParticleEmitter, Renderer> {
public:
    std::string image;      // empty: drawn as a round dot by the backend
    float rate = 30;        // particles per second while playing
    int burst = 0;          // particles emitted at once by Play()
    float lifetime = 0.6f;  // seconds
    float speedMin = 1, speedMax = 2;
    float direction = 90;  // degrees, counter-clockwise from +x, in the object's frame
    float spread = 60;     // full cone angle in degrees
    float startSize = 0.15f, endSize = 0.05f;
    Color startColor{1, 0.9f, 0.4f, 1}, endColor{1, 0.5f, 0.1f, 0};
    float gravity = 0;  // world units / s^2 along -y
    bool loop = true;   // false: emits for `duration` seconds, then stops by itself
    float duration = 1;
    bool playOnAwake = false;
    std::size_t maxParticles = 128;
    std::uint64_t seed = 1;

    void Play();
    void Stop();   // stops emitting; particles in flight live out their time
    void Clear();  // removes particles in flight
    bool IsPlaying() const { return _run.playing; }
    bool IsAlive() const { return _run.playing || _run.count > 0; }
    std::size_t ParticleCount() const { return _run.count; }

    void Awake() override;
    void Update() override;
    // Advances the simulation by dt (Update calls it with the frame time).
    void Simulate(float dt);
    Rect bounds() const override;
    void Draw(DrawList& out, std::size_t& count) const override;

private:
    struct Particle {
        Vec2 pos, vel;
        float age, life;
    };
    void Emit(int n);
    // A copy starts with no particles; Awake sizes the storage and seeds the random numbers.
    struct Run {
        std::vector<Particle> particles;
        std::size_t count = 0;
        bool playing = false;
        float emitDebt = 0;
        float playTime = 0;
        Random random;
    };
    FreshOnCopy<Run> _run;
};

}  // namespace puffkin
