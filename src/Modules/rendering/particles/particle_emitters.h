// The shapes that place a newly emitted particle: a point, an axis-aligned
// box, a spherical shell, a tiltable flat ring and a ring with height. Each
// particle-system node holds exactly one emitter through a counted reference;
// the last release destroys it. Positions are in the node's local space.
//
// Every shape draws from the particle effects' generator (ParticleRandom) in a
// fixed order, so that a seeded run places every particle the same way.
#pragma once

#include <cstdint>

#include "particle_random.h"
#include "vertix/core/vector3d.h"
#include "vertix/ref_counted.h"

class MemStream;

enum EParticleEmitterType : int32_t {
    EPET_POINT = 0,
    EPET_BOX = 1,
    EPET_SPHERE = 2,
    EPET_RING = 3,
    EPET_CYLINDER = 4,
};

// Three float32 (x, y, z) of an effect record.
vertix::core::vector3df ReadParticleVector(MemStream& stream);

class CParticleEmitter : public virtual vertix::IRefCounted {
public:
    // Writes the start position of one new particle.
    virtual void GeneratePosition(vertix::core::vector3df& out) = 0;
    // Every shape answers 0.
    virtual int32_t Query() const { return 0; }
    virtual int32_t GetType() const = 0;
    // Reads the shape's parameter record (the type id before it is the
    // loader's). Values are taken as read; false when the stream failed.
    virtual bool Load(MemStream& stream) = 0;

    // Every shape's first parameter: the centre (the point itself for a point
    // emitter). The orbit affector pivots about it.
    const vertix::core::vector3df& GetCenter() const { return center; }

    vertix::core::vector3df center;

protected:
    CParticleEmitter() = default;
    explicit CParticleEmitter(const vertix::core::vector3df& c) : center(c) {}
};

class CPointEmitter : public CParticleEmitter {
public:
    explicit CPointEmitter(const vertix::core::vector3df& point) : CParticleEmitter(point) {}
    void GeneratePosition(vertix::core::vector3df& out) override;
    int32_t GetType() const override { return EPET_POINT; }
    bool Load(MemStream& stream) override;
};

class CBoxEmitter : public CParticleEmitter {
public:
    // Minimum corner, then maximum corner; the centre is left 0.
    CBoxEmitter(const vertix::core::vector3df& minimum, const vertix::core::vector3df& maximum);
    void GeneratePosition(vertix::core::vector3df& out) override;
    int32_t GetType() const override { return EPET_BOX; }
    // The record is the centre and the size; the box spans centre ± size/2.
    bool Load(MemStream& stream) override;
    virtual void SetBox(const vertix::core::vector3df& minimum,
                        const vertix::core::vector3df& maximum);
    virtual void GetBox(vertix::core::vector3df& minimum, vertix::core::vector3df& maximum) const;

    vertix::core::vector3df minCorner;
    vertix::core::vector3df maxCorner;
};

class CSphereEmitter : public CParticleEmitter {
public:
    explicit CSphereEmitter(const vertix::core::vector3df& c) : CParticleEmitter(c) {}
    void GeneratePosition(vertix::core::vector3df& out) override;
    int32_t GetType() const override { return EPET_SPHERE; }
    bool Load(MemStream& stream) override;

    float minRadius = 0.0f;
    float maxRadius = 0.0f;
};

class CRingEmitter : public CParticleEmitter {
public:
    explicit CRingEmitter(const vertix::core::vector3df& c) : CParticleEmitter(c) {}
    void GeneratePosition(vertix::core::vector3df& out) override;
    int32_t GetType() const override { return EPET_RING; }
    bool Load(MemStream& stream) override;

    float minRadius = 0.0f;
    float maxRadius = 0.0f;
    // Rotation about X, Y and Z in degrees, applied X first about the node's
    // origin (not the ring's centre).
    float angleX = 0.0f;
    float angleY = 0.0f;
    float angleZ = 0.0f;
};

class CCylinderEmitter : public CParticleEmitter {
public:
    explicit CCylinderEmitter(const vertix::core::vector3df& c) : CParticleEmitter(c) {}
    void GeneratePosition(vertix::core::vector3df& out) override;
    int32_t GetType() const override { return EPET_CYLINDER; }
    bool Load(MemStream& stream) override;

    float minRadius = 0.0f;
    float maxRadius = 0.0f;
    float height = 0.0f;
};
