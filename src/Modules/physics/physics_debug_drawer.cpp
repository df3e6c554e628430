/*
 * Turns Bullet's debug calls into float arrays and strings for the game's sink, which
 * SetDebugDrawer wraps in an adapter and hands to the world.
 */
#include "physics_debug_drawer.h"

#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>

#include <memory>

#include "physics_world.h"

namespace {

// The casts allow for a build where btScalar is double, as brace initialisation refuses narrowing.
PhysicsVec3 ToVec3(const btVector3& v) {
    return {static_cast<float>(v.x()), static_cast<float>(v.y()), static_cast<float>(v.z())};
}

}  // namespace

void CPhysicsDebugDrawer::drawLine(const btVector3& from, const btVector3& to,
                                   const btVector3& colour) {
    mSink->drawLine(ToVec3(from), ToVec3(to), ToVec3(colour));
}

void CPhysicsDebugDrawer::drawContactPoint(const btVector3& pointOnB, const btVector3& normalOnB,
                                           btScalar distance, int lifeTime,
                                           const btVector3& colour) {
    mSink->drawContactPoint(ToVec3(pointOnB), ToVec3(normalOnB), static_cast<float>(distance),
                            lifeTime, ToVec3(colour));
}

void CPhysicsDebugDrawer::reportErrorWarning(const char* text) {
    // A std::string can't be built from a null pointer, so null text reaches the sink as an empty
    // string.
    mSink->reportErrorWarning(text != nullptr ? std::string(text) : std::string());
}

void CPhysicsDebugDrawer::draw3dText(const btVector3& location, const char* text) {
    mSink->draw3dText(ToVec3(location), text != nullptr ? std::string(text) : std::string());
}

// A null sink gives a null adapter. The adapter keeps a plain pointer, so the sink must outlive
// it.
void CPhysicsWorld::SetDebugDrawer(IPhysicsDebugSink* sink) {
    InstallDebugDrawer(sink != nullptr ? std::make_unique<CPhysicsDebugDrawer>(sink) : nullptr);
}
