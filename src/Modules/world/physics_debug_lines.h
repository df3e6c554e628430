// The physics debug view's line batch: the collision world reports its
// shapes as coloured segments, the batch keeps those that start near the
// camera and draws them all with one indexed line draw per 65,536 vertices
// (the reach of 16-bit indices). The level's physics code owns it.
#pragma once

#include <cstdint>
#include <vector>

#include "physics_debug_drawer.h"
#include "vertix/core/matrix4.h"
#include "vertix/ref_counted.h"
#include "vertix/video/color.h"

namespace vertix::video {
class CMaterial;
class IVideoDriver;
}  // namespace vertix::video

// Where a batch goes: positions are three floats per vertex, indices pairs
// of 16-bit vertex numbers, one colour per vertex.
class IDebugLineTarget {
public:
    virtual ~IDebugLineTarget() = default;
    virtual void DrawLines(const float* positions, const uint16_t* indices,
                           const vertix::video::SColor* colours, uint32_t vertexCount,
                           uint32_t lineCount) = 0;
};

// Draws in world space through the driver with its current transforms.
class CDriverLineTarget : public IDebugLineTarget {
public:
    explicit CDriverLineTarget(vertix::video::IVideoDriver* driver) : mDriver(driver) {}
    void DrawLines(const float* positions, const uint16_t* indices,
                   const vertix::video::SColor* colours, uint32_t vertexCount,
                   uint32_t lineCount) override;

private:
    vertix::video::IVideoDriver* mDriver;
};

// A material of a renderer that draws as `material`'s does (its shader and
// bindings, its values starting from the renderer's defaults) but tests
// depth and writes none, so that debug lines drawn after the scene hide
// behind what stands in front of them. Null without a material.
vertix::Ref<vertix::video::CMaterial> DepthTestedCopy(const vertix::video::CMaterial* material);
// The camera's projection with depth pulled a hair towards the camera, so
// that an outline drawn on the face it outlines does not fight that face
// for the depth test.
vertix::core::matrix4 PulledNearer(const vertix::core::matrix4& projection);

class CPhysicsDebugLines : public IPhysicsDebugSink {
public:
    static constexpr size_t kReserved = 4096;
    // The most vertices one draw can address with 16-bit indices.
    static constexpr uint32_t kVerticesPerDraw = 65536;

    explicit CPhysicsDebugLines(IDebugLineTarget* target) : mTarget(target) {}

    void SetTarget(IDebugLineTarget* target) { mTarget = target; }
    void SetCamera(const PhysicsVec3& position) { mCamera = position; }

    void Begin();
    void DrawLine(const PhysicsVec3& from, const PhysicsVec3& to, const PhysicsVec3& colour);
    void Flush();

    int32_t LineCount() const { return mLineCount; }
    const std::vector<float>& Vertices() const { return mVertices; }
    const std::vector<uint16_t>& Indices() const { return mIndices; }
    const std::vector<vertix::video::SColor>& Colours() const { return mColours; }

    void drawLine(const PhysicsVec3& from, const PhysicsVec3& to,
                  const PhysicsVec3& colour) override {
        DrawLine(from, to, colour);
    }
    void drawContactPoint(const PhysicsVec3&, const PhysicsVec3&, float, int32_t,
                          const PhysicsVec3&) override {}
    void draw3dText(const PhysicsVec3&, const std::string&) override {}
    void reportErrorWarning(const std::string&) override {}

    // Lines whose start is farther than this from the camera, by the sum of
    // the axis distances, are dropped.
    float maxDistance = 1000.0f;

private:
    IDebugLineTarget* mTarget;
    PhysicsVec3 mCamera{0.0f, 0.0f, 0.0f};
    std::vector<float> mVertices;  // three per vertex
    std::vector<uint16_t> mIndices;
    std::vector<vertix::video::SColor> mColours;
    int32_t mLineCount = 0;
};
