// The physics side of the level the motion components move in: its
// collision world and factory, the queue of objects that leave it and the
// hero's respawn. The world (src/Modules/world) is its one implementation
// and registers itself while it lives; with no level loaded there is none.
// Main thread only.
#pragma once

#include <cstdint>

class CGameObject;
class CPhysicsFactory;
class CPhysicsWorld;

class IMotionWorld {
public:
    // The settings table of the level, read every update.
    static constexpr const char* kLevelSettings = "LevelSettings";

    static IMotionWorld* GetInstance();

    virtual CPhysicsFactory* GetPhysicsFactory() = 0;
    virtual CPhysicsWorld* GetCollisionWorld() = 0;
    // The object leaves the collision world after the step in progress.
    virtual void QueueWorldRemoval(int32_t objectId) = 0;
    virtual void RequestRespawn(CGameObject& hero, int32_t pointId, int32_t flag) = 0;

protected:
    IMotionWorld() = default;
    ~IMotionWorld() = default;
    static void SetInstance(IMotionWorld* world);
};
