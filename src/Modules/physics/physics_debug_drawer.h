// The physics debug view: the library draws the collision world through a
// btIDebugDraw; CPhysicsDebugDrawer hands those calls to the game's own
// sink (the game world's line batch).
#pragma once

#include <LinearMath/btIDebugDraw.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

using PhysicsVec3 = std::array<float, 3>;

// What receives the debug view's primitives. Colours are red, green, blue
// in 0..1.
class IPhysicsDebugSink {
public:
    virtual ~IPhysicsDebugSink() = default;
    virtual void drawLine(const PhysicsVec3& from, const PhysicsVec3& to,
                          const PhysicsVec3& colour) = 0;
    virtual void drawContactPoint(const PhysicsVec3& point, const PhysicsVec3& normal,
                                  float distance, int32_t lifetime, const PhysicsVec3& colour) = 0;
    virtual void draw3dText(const PhysicsVec3& location, const std::string& text) = 0;
    virtual void reportErrorWarning(const std::string& text) = 0;
};

// The adapter the collision world draws through; owned by the physics
// world, it does not own the sink. Every shape the library draws arrives as
// lines, since the library's defaults build spheres, boxes and the rest
// from drawLine.
class CPhysicsDebugDrawer : public btIDebugDraw {
public:
    // Wireframe and normals, whatever the library asks for.
    static constexpr int kDebugMode = DBG_DrawWireframe | DBG_DrawNormals;  // 16385

    explicit CPhysicsDebugDrawer(IPhysicsDebugSink* sink) : mSink(sink) {}

    using btIDebugDraw::drawLine;
    void drawLine(const btVector3& from, const btVector3& to, const btVector3& colour) override;
    void drawContactPoint(const btVector3& pointOnB, const btVector3& normalOnB, btScalar distance,
                          int lifeTime, const btVector3& colour) override;
    void reportErrorWarning(const char* text) override;
    void draw3dText(const btVector3& location, const char* text) override;
    void setDebugMode(int) override {}
    int getDebugMode() const override { return kDebugMode; }

    IPhysicsDebugSink* Sink() const { return mSink; }

private:
    IPhysicsDebugSink* mSink;
};
