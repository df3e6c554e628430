// Emitter shapes: where a newborn is placed, around the emitter's current
// transform or along the path it travelled over the last steps. Every draw
// comes from the system's random source in a fixed order per shape.
#pragma once
#include <cstdint>

#include "vertix/particles/particle_tables.h"

namespace vertix::scene {
class IMesh;
}

namespace vertix::particles {

// Shape codes of the emitter's `shapeType`.
enum E_EMITTER_SHAPE : int32_t {
    kShapeBox = 0,
    kShapeSphere = 1,
    kShapeCylinder = 2,
    kShapePoint = 3,
    kShapeGaussian = 4,
    kShapeCone = 5,
    kShapeLine = 6,
    kShapeMesh = 7,
};

struct SVec3 {
    float x = 0, y = 0, z = 0;
};

class IParticleEmitterShape {
public:
    virtual ~IParticleEmitterShape() = default;
    virtual void beginStep() {}
    virtual void endStep() {}
    virtual SVec3 sampleLinear(SParticleRandom& random, float t);
    virtual SVec3 sampleCubicPrevious(SParticleRandom& random, float t);
    virtual SVec3 sampleCubicCurrent(SParticleRandom& random, float t);
    virtual SVec3 sample(SParticleRandom& random);
    // The node's 4x4 world matrix (elements 0-2, 4-6, 8-10 the axes, 12-14
    // the translation), or the identity in local space.
    virtual void setTransform(const float* matrix);
    virtual void restart() { restartPending = true; }
    virtual int32_t getKind() const = 0;

    bool restartPending = false;
    SVec3 p0, p1, p2;
    SVec3 d0, d1;
    SVec3 t0, t1;
    SVec3 m0, m1;

protected:
    // Fills the history with the origin under the identity; shapes call it at
    // the end of their constructor.
    void initHistory();
    // Takes what the offsets need from the matrix and answers the origin
    // point q the history records.
    virtual SVec3 frame(const float* matrix);
    // The offset from an origin drawn for one sample.
    virtual SVec3 offset(SParticleRandom& random) = 0;
    SVec3 around(const SVec3& origin, SParticleRandom& random);
};

class CBoxEmitterShape : public IParticleEmitterShape {
public:
    CBoxEmitterShape(const float& xExtent, const float& yExtent, const float& zExtent);
    int32_t getKind() const override { return 0; }

private:
    SVec3 frame(const float* matrix) override;
    SVec3 offset(SParticleRandom& random) override;
    const float& x_;
    const float& y_;
    const float& z_;
    SVec3 ax_, ay_, az_;
};

class CSphereEmitterShape : public IParticleEmitterShape {
public:
    CSphereEmitterShape(SVec3 position, const float& radius);
    int32_t getKind() const override { return 1; }

private:
    SVec3 offset(SParticleRandom& random) override;
    SVec3 frame(const float* matrix) override;
    const float& radius_;
    float scaledRadius_ = 0.0f;
};

class CCylinderEmitterShape : public IParticleEmitterShape {
public:
    CCylinderEmitterShape(const float& height, const float& radius);
    int32_t getKind() const override { return 2; }

private:
    SVec3 frame(const float* matrix) override;
    SVec3 offset(SParticleRandom& random) override;
    const float& height_;
    const float& radius_;
    SVec3 along_, u_, v_;
    float radiusNow_ = 0.0f;
};

class CPointEmitterShape : public IParticleEmitterShape {
public:
    explicit CPointEmitterShape(SVec3 position);
    int32_t getKind() const override { return 3; }

private:
    SVec3 offset(SParticleRandom&) override { return {}; }
    SVec3 position_;
};

class CGaussianEmitterShape : public IParticleEmitterShape {
public:
    CGaussianEmitterShape(SVec3 position, const float& deviation);
    int32_t getKind() const override { return 6; }

private:
    SVec3 offset(SParticleRandom& random) override;
    const float& deviation_;
};

class CConeEmitterShape : public IParticleEmitterShape {
public:
    CConeEmitterShape(const float& height, const float& radiusB, const float& radiusA);
    int32_t getKind() const override { return 5; }

private:
    SVec3 frame(const float* matrix) override;
    SVec3 offset(SParticleRandom& random) override;
    const float& height_;
    const float& radiusB_;
    const float& radiusA_;
    SVec3 along_, u_, v_;
    float a_ = 0.0f, b_ = 0.0f;
};

class CLineEmitterShape : public IParticleEmitterShape {
public:
    explicit CLineEmitterShape(const float& length);
    int32_t getKind() const override { return 4; }

private:
    SVec3 frame(const float* matrix) override;
    SVec3 offset(SParticleRandom& random) override;
    const float& length_;
    SVec3 l_;
};

// Emits from the triangles of a mesh's first buffer, blending the previous
// and the current matrix along the path.
class CMeshEmitterShape : public IParticleEmitterShape {
public:
    explicit CMeshEmitterShape(scene::IMesh* mesh);
    ~CMeshEmitterShape() override;
    void setMesh(scene::IMesh* mesh);
    void beginStep() override;
    void endStep() override;
    SVec3 sampleLinear(SParticleRandom& random, float t) override;
    SVec3 sampleCubicPrevious(SParticleRandom& random, float t) override;
    SVec3 sampleCubicCurrent(SParticleRandom& random, float t) override;
    SVec3 sample(SParticleRandom& random) override;
    void setTransform(const float* matrix) override;
    void restart() override;
    int32_t getKind() const override { return 7; }
    scene::IMesh* getMesh() const { return mesh_; }

private:
    SVec3 offset(SParticleRandom&) override { return {}; }
    SVec3 meshPoint(SParticleRandom& random);
    SVec3 blend(SParticleRandom& random, float t);
    float current_[16];
    float previous_[16];
    scene::IMesh* mesh_ = nullptr;
    const uint8_t* positions_ = nullptr;
    uint32_t stride_ = 0;
    uint32_t vertexCount_ = 0;
    const uint16_t* indices_ = nullptr;
    uint32_t indexCount_ = 0;
    bool mapped_ = false;
};

// Builds the shape `shapeType` names over the emitter's dimensions; any other
// code builds a point after a warning.
IParticleEmitterShape* createEmitterShape(int32_t shapeType, const float& dimensionA,
                                          const float& dimensionB, const float& dimensionC,
                                          scene::IMesh* mesh);

}  // namespace vertix::particles
