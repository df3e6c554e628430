// The force list and the arithmetic of the four force kinds.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "vertix/particles/particle_components.h"
#include "vertix/particles/particle_force.h"

namespace vertix::particles {
namespace {

// Components start at zero, so a direction that has not been assigned yet pushes nothing.
struct V3 {
    float x = 0, y = 0, z = 0;
};
V3 operator+(V3 a, V3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
V3 operator-(V3 a, V3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
V3 operator*(V3 a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
float dot(V3 a, V3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
V3 cross(V3 a, V3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float len(V3 a) {
    return std::sqrt(dot(a, a));
}
// A zero vector comes back unchanged instead of being divided by zero. The forces rely on this: a
// particle exactly at the origin gets a zero direction and so no push.
V3 unit(V3 a) {
    const float l = len(a);
    return l > 0.0f ? a * (1.0f / l) : a;
}
V3 load(const float* v) {
    return {v[0], v[1], v[2]};
}
void store(float* v, V3 a) {
    v[0] = a.x;
    v[1] = a.y;
    v[2] = a.z;
}

}  // namespace

// The new id is the current count, while the return value is the count afterwards, so the first
// force has id 0 and the call returns 1. From here on the list owns the force.
size_t CParticleForceList::add(IParticleForce* force) {
    entries.emplace_back(static_cast<int64_t>(entries.size()), force);
    dirty = true;
    return entries.size();
}

// Looks the entry up by id, not by index, because sorting moves entries around. An unknown id
// changes nothing.
void CParticleForceList::remove(int64_t id) {
    auto it =
        std::find_if(entries.begin(), entries.end(), [id](const auto& e) { return e.first == id; });
    if (it == entries.end()) {
        return;
    }
    delete it->second;
    entries.erase(it);
    // Higher ids move down so that ids stay dense and the next add() cannot reuse a live one. With
    // ids 0, 1 and 2, removing 1 turns 2 into 1, and the next force gets 2. Callers holding a
    // higher id must lower it too.
    for (auto& e : entries) {
        if (e.first > id) {
            --e.first;
        }
    }
}

void CParticleForceList::reset() {
    // std::sort keeps no order among equals, so forces with the same order value may run in any
    // sequence relative to each other.
    if (dirty && entries.size() >= 2) {
        // Deflectors (order 1) act after every other force.
        std::sort(entries.begin(), entries.end(),
                  [](const auto& a, const auto& b) { return a.second->order < b.second->order; });
    }
    dirty = false;
}

void CParticleForceList::applyAll(SParticle** first, SParticle** last) {
    if (dirty) {
        reset();
    }
    for (auto& e : entries) {
        // The list passes itself as the system, which is where each force finds stepTime and the
        // random source.
        e.second->apply(first, last, *this);
    }
}

void CGravityForce::apply(SParticle** first, SParticle** last, CParticleSystemBase& base) {
    const auto& d = *static_cast<const SGravityForceData*>(nodeData);
    const float* m = d.transform;
    // The matrix holds the node's position in elements 12 to 14 and its third axis in 8 to 10; the
    // axis may be scaled, hence the normalising.
    const V3 origin = load(m + 12);
    const V3 n = unit(load(m + 8));
    const float dt = base.stepTime;
    for (SParticle** it = first; it != last; ++it) {
        SParticle& p = **it;
        const V3 pos = load(p.position);
        float a = d.strength * 1000.0f;
        V3 direction;
        // Shape 0 pushes along the node's axis and fades with the distance from the plane through
        // the origin. Any other shape pulls towards the origin and fades with the straight
        // distance. With decay 0.01 at distance 100, exp(-1) leaves about 37 percent.
        if (d.shape == 0) {
            direction = n;
            if (d.decay > 0.0f) {
                a *= std::exp(-d.decay * std::fabs(dot(n, pos - origin)));
            }
        } else {
            const V3 toOrigin = origin - pos;
            const float distance = len(toOrigin);
            direction = unit(toOrigin);
            if (distance != 0.0f && d.decay > 0.0f) {
                a *= std::exp(-d.decay * distance);
            }
        }
        store(p.velocity, load(p.velocity) + direction * (a * dt));
    }
}

void CWindForce::apply(SParticle** first, SParticle** last, CParticleSystemBase& base) {
    const auto& d = *static_cast<const SWindForceData*>(nodeData);
    // A wind of another shape has no direction and blows nothing.
    if (d.shape != 0 && d.shape != 1) {
        return;
    }
    const float* m = d.transform;
    const V3 origin = load(m + 12);
    const V3 n = unit(load(m + 8));
    const float dt = base.stepTime;
    for (SParticle** it = first; it != last; ++it) {
        SParticle& p = **it;
        const V3 pos = load(p.position);
        float a = d.strength * 1000.0f;
        V3 direction;
        if (d.shape == 1) {
            const V3 toOrigin = origin - pos;
            direction = unit(toOrigin);
            if (d.decay > 0.0f) {
                a *= std::exp(-d.decay * len(toOrigin));
            }
        } else {
            direction = n;
            if (d.decay > 0.0f) {
                a *= std::exp(-d.decay * std::fabs(dot(n, pos - origin)));
            }
        }
        V3 w = direction * a;
        // The kick is drawn per particle and axis. With turbulence 5, frequency 10 and a step of
        // 0.02, k is 1, so each axis gains at most 1 before the step scales it below.
        if (d.turbulence > 0.0f) {
            // The process-wide generator, not the system's source.
            const float k = d.turbulence * (d.turbulenceFrequency * dt);
            w.x += k * (static_cast<float>(std::rand()) / 2147483648.0f);
            w.y += k * (static_cast<float>(std::rand()) / 2147483648.0f);
            w.z += k * (static_cast<float>(std::rand()) / 2147483648.0f);
        }
        // Wind shifts the position and leaves the velocity alone, so a particle keeps no momentum
        // from it once the wind stops.
        store(p.position, pos + w * dt);
    }
}

void CVortexForce::apply(SParticle** first, SParticle** last, CParticleSystemBase& base) {
    const auto& d = *static_cast<const SVortexForceData*>(nodeData);
    const float* m = d.transform;
    const V3 origin = load(m + 12);
    const V3 n = unit(load(m + 8));
    const float dt = base.stepTime;
    for (SParticle** it = first; it != last; ++it) {
        SParticle& p = **it;
        // r points from the particle to the origin, t along the orbit and radial inwards to the
        // axis, whichever way the vortex turns. For axis z and a particle at (1, 0, 0), t is (0,
        // 1, 0), or (0, -1, 0) when reversed, radial is (-1, 0, 0) and rho, the distance from the
        // axis, is 1.
        const V3 r = origin - load(p.position);
        const V3 t = d.reverse != 0 ? unit(cross(n, r)) : unit(cross(r, n));
        const V3 radial = d.reverse != 0 ? unit(cross(t, n)) : unit(cross(n, t));
        const float rho = dot(r, radial);
        V3 v = load(p.velocity);
        v = v + n * (dt * (1.0f - d.damping) * d.axialDrop);
        // The push is proportional to the tangential speed the particle already has, so one
        // without any is not set spinning by this term.
        if (rho <= d.orbitalRange) {
            v = v + t * (dt * d.orbitalSpeed * dot(t, v));
        }
        if (rho <= d.radialRange) {
            // No tangential speed (mode 0) or a particle on the axis (other
            // modes) has no finite pull: it gets none.
            float k = 0.0f;
            if (d.radialMode == 0) {
                const float tangential = std::fabs(dot(t, v));
                if (tangential != 0.0f) {
                    // With pull 2, tangential speed 4 and inward speed 0.5, k is 8 / 4 - 0.5 =
                    // 1.5, and a step of 0.1 adds 0.15 inwards.
                    k = d.radialPull * d.radialPull * d.radialPull / tangential - dot(radial, v);
                }
            } else if (rho != 0.0f) {
                // Drops the axial part of the velocity, then takes speed squared over radius, the
                // acceleration that holds a circular orbit: speed 4 at distance 2 gives 8.
                const V3 w = v - n * dot(n, v);
                k = dot(w, w) / rho;
            }
            v = v + radial * (dt * k);
        }
        store(p.velocity, v);
    }
}

// The order value 1 sorts deflectors behind the others. Starting previous at the current matrix
// means the first step sees a plane that has not moved.
CDeflectorForce::CDeflectorForce(const SDeflectorForceData* data) : IParticleForce(data, 1) {
    std::copy(data->transform, data->transform + 16, previous);
}

void CDeflectorForce::apply(SParticle** first, SParticle** last, CParticleSystemBase& base) {
    const auto& d = *static_cast<const SDeflectorForceData*>(nodeData);
    const float* m = d.transform;
    const float dt = base.stepTime;
    // A step of no length meets nothing.
    if (dt != 0.0f) {
        const V3 ax = load(m), ay = load(m + 4), origin = load(m + 12);
        const V3 n = unit(load(m + 8));
        const V3 prevX = load(previous), prevY = load(previous + 4), prevO = load(previous + 12);
        for (SParticle** it = first; it != last; ++it) {
            SParticle& p = **it;
            const float s = p.speedScale;
            const V3 pos = load(p.position);
            const V3 e = load(p.velocity) * s;
            const float ne = dot(n, e);
            if (ne == 0.0f) {
                continue;
            }
            // t is the fraction of this step at which the path meets the plane. One unit above it,
            // falling at 20 with a step of 0.1, gives 0.5. Zero is excluded, and the negated test
            // also turns away NaN.
            const float t = dot(n, origin - pos) / (dt * ne);
            if (!(t > 0.0f && t <= 1.0f)) {
                continue;
            }
            const V3 h = pos + e * (dt * t) - origin;
            // a and b are the hit's offsets along the plane's axes in half-lengths and
            // half-widths, so a length of 4 reaches 2 units each way whatever the axis scale. A
            // zero length or width yields infinity or NaN, which the test below rejects.
            const float a = -dot(ay, h) / (len(ay) * d.length / 2.0f);
            const float b = dot(ax, h) / (len(ax) * d.width / 2.0f);
            if (!(a >= -1.0f && a <= 1.0f && b >= -1.0f && b <= 1.0f)) {
                continue;
            }
            float bounce = d.bounce;
            // The variation is relative: bounce 0.5 with variation 0.4 ranges from 0.4 to 0.6 for
            // draws between 0 and 1. Without variation no random number is used up.
            if (d.bounce * d.bounceVariation != 0.0f) {
                bounce += d.bounce * d.bounceVariation * (base.randomUniform() - 0.5f);
            }
            const float normal = dot(n, e);
            // Splits the velocity into the part along the plane, which friction slows, and the
            // part through it, which bounce reverses.
            const V3 g = e - n * normal;
            const float q = -bounce * normal;
            float f;
            if (d.friction == 0.0f) {
                f = 1.0f;
            } else if (d.friction == 1.0f) {
                f = 0.0f;
            } else {
                // A clear rebound loses the friction share at once. When the rebound is shallow
                // against the slide, friction acts over tau, the time left in the step, as a
                // power, so a sliding particle is not braked fully at every contact.
                f = 1.0f - d.friction;
                const float gl = len(g);
                if (q < 0.07f * gl) {
                    const float tau = dt * (1.0f - t);
                    const float pw = std::pow(1.0f - d.friction, tau);
                    if (q < 0.035f * gl) {
                        f = pw;
                    } else {
                        // c runs from 0 at a ratio of 0.035 to 1 at 0.07, blending the two rules
                        // without a jump. A ratio of 0.0525 gives half of each. gl is above zero
                        // here, or neither comparison would have led to this branch.
                        const float c = (q / gl) / 0.035f - 1.0f;
                        f = (1.0f - d.friction) * c + (1.0f - c) * pw;
                    }
                }
            }
            V3 out = n * q + g * f;
            if (d.chaos > 0.0f) {
                constexpr float kRadians = 3.14159265358979323846f / 180.0f;
                float angles[3];
                for (float& angle : angles) {
                    // Each angle lies within chaos times 90 degrees either way, so chaos 0.1
                    // allows 9 degrees; the turns go about z, x and y in that order.
                    angle = (d.chaos * 180.0f * base.randomUniform() - d.chaos * 90.0f) * kRadians;
                }
                float c = std::cos(angles[0]), sn = std::sin(angles[0]);
                out = {out.x * c - out.y * sn, out.y * c + out.x * sn, out.z};
                c = std::cos(angles[1]);
                sn = std::sin(angles[1]);
                out = {out.x, out.y * c - out.z * sn, out.z * c + out.y * sn};
                c = std::cos(angles[2]);
                sn = std::sin(angles[2]);
                out = {out.x * c - out.z * sn, out.y, out.z * c + out.x * sn};
                // The turns may point the particle back through the plane; mirroring restores the
                // front side, so a normal part of -3 becomes 3.
                const float back = dot(n, out);
                if (back < 0.0f) {
                    out = out - n * (2.0f * back);
                }
            }
            if (d.inheritVelocity > 0.0f) {
                // k is where the hit point sat under the matrix of the last call, so the
                // difference is how far that spot of the plane has moved since.
                const V3 k = prevO + prevX * dot(ax, h) + prevY * dot(ay, h);
                out = out + ((origin + h) - k) * d.inheritVelocity;
            }
            // The small lift along the normal keeps the particle off the plane, so that moving
            // away next step gives a negative t and no second hit.
            store(p.position, origin + h + n * 0.001f);
            // A zero speed scale never gets here: its effective velocity is 0.
            store(p.velocity, out * (1.0f / s));
        }
    }
    // Done even for a zero step or an empty range, so the next call measures the plane's movement
    // from this call on.
    std::copy(m, m + 16, previous);
}

}  // namespace vertix::particles
