/*
 * Keeps the live particles packed in the first `count` entries of a fixed array. Play restarts the
 * clock and emits the burst; Update passes the frame time to Simulate, which ages and moves the
 * live particles and then emits new ones from the rate. Draw and bounds only read the live
 * entries. Awake seeds the random numbers, so the same seed and the same steps repeat the same
 * effect.
 */
#include "platform/ui/ParticleEmitter.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Engine.h"

namespace puffkin {

void ParticleEmitter::Awake() {
    _run.particles.resize(maxParticles);  // the only allocation: simulation reuses it
    _run.random.Seed(seed);
    if (playOnAwake) Play();
}

void ParticleEmitter::Play() {
    if (_run.particles.size() != maxParticles) _run.particles.resize(maxParticles);
    _run.playing = true;
    _run.playTime = 0;
    _run.emitDebt = 0;
    Emit(burst);
}

void ParticleEmitter::Stop() { _run.playing = false; }

void ParticleEmitter::Clear() { _run.count = 0; }

void ParticleEmitter::Emit(int n) {
    const Affine2 m = transform().WorldMatrix();
    const Vec2 origin{m.tx, m.ty};
    const float baseAngle = direction * kDegToRad + std::atan2(m.c, m.a);
    // Once the array is full the rest of n is dropped, not owed to a later step.
    for (int i = 0; i < n && _run.count < _run.particles.size(); ++i) {
        // The spread is centred on the direction: 90 with a spread of 60 gives 60 to 120 degrees,
        // before the object's rotation.
        float angle = baseAngle + _run.random.Range(-0.5f, 0.5f) * spread * kDegToRad;
        float speed = _run.random.Range(speedMin, speedMax);
        _run.particles[_run.count++] = {origin, {std::cos(angle) * speed, std::sin(angle) * speed}, 0, lifetime};
    }
}

void ParticleEmitter::Update() { Simulate(engine().DeltaTime()); }

void ParticleEmitter::Simulate(float dt) {
    // Age and move; dead particles are replaced by the last one (order does not matter).
    for (std::size_t i = 0; i < _run.count;) {
        Particle& p = _run.particles[i];
        p.age += dt;
        if (p.age >= p.life) {
            // i stays put so that the particle moved into this slot is also aged and moved in this
            // step.
            p = _run.particles[--_run.count];
            continue;
        }
        p.vel.y -= gravity * dt;
        p.pos += p.vel * dt;
        ++i;
    }
    if (!_run.playing) return;
    _run.playTime += dt;
    // Fractions carry over: at rate 30 and a dt of 1/60 the debt grows by 0.5, so one particle
    // leaves every second step.
    _run.emitDebt += rate * dt;
    int n = int(_run.emitDebt);
    _run.emitDebt -= float(n);
    Emit(n);
    if (!loop && _run.playTime >= duration) _run.playing = false;
}

Rect ParticleEmitter::bounds() const {
    Vec3 p = transform().position();
    if (_run.count == 0) return {p.x, p.y, p.x, p.y};
    Rect r{_run.particles[0].pos.x, _run.particles[0].pos.y, _run.particles[0].pos.x, _run.particles[0].pos.y};
    for (std::size_t i = 1; i < _run.count; ++i) {
        r.xMin = std::min(r.xMin, _run.particles[i].pos.x);
        r.xMax = std::max(r.xMax, _run.particles[i].pos.x);
        r.yMin = std::min(r.yMin, _run.particles[i].pos.y);
        r.yMax = std::max(r.yMax, _run.particles[i].pos.y);
    }
    // Half the larger size covers a particle at whatever age it has reached.
    float h = std::max(startSize, endSize) / 2;
    return {r.xMin - h, r.yMin - h, r.xMax + h, r.yMax + h};
}

void ParticleEmitter::Draw(DrawList& out, std::size_t& count) const {
    const float group = gameObject().worldOpacity();
    for (std::size_t i = 0; i < _run.count; ++i) {
        const Particle& p = _run.particles[i];
        float t = std::clamp(p.age / p.life, 0.0f, 1.0f);
        DrawItem& d = NextItem(out, count);
        d.kind = DrawItem::Kind::Particle;
        d.x = p.pos.x;
        d.y = p.pos.y;
        d.width = d.height = Lerp(startSize, endSize, t);
        d.rotation = 0;
        d.flipX = false;
        d.color = {Lerp(startColor.r, endColor.r, t) * color.r, Lerp(startColor.g, endColor.g, t) * color.g,
                   Lerp(startColor.b, endColor.b, t) * color.b, Lerp(startColor.a, endColor.a, t) * color.a * group};
        d.image = image;
        d.text.clear();
        d.tileWidth = d.tileHeight = 0;
        d.screenSpace = false;
    }
}

}  // namespace puffkin
