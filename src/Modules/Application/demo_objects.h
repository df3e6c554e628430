// The demo's game objects: the object manager with the services the demo
// has (the scene root, and a flat ground for the objects' ground tests),
// and the objects the settings table "DemoObjects" lists, one per group in
// the groups' name order. The loading screen makes it with the scene; the
// world step updates it; the game deletes it with its managers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "later_managers.h"
#include "object_services.h"

class CGameObjectManager;
class CParamBlock;
struct ObjectClassRecords;

namespace vertix::scene {
class ISceneNode;
}

// The ground as the collision world sees it until the world's physics
// exists: the plane z = `height`, hit from either side.
class CFlatGround : public ICollisionWorld {
public:
    explicit CFlatGround(float height = 0.0f) : mHeight(height) {}
    bool RayTest(const vertix::core::vector3df& from, const vertix::core::vector3df& to,
                 int32_t group, int32_t mask, vertix::core::vector3df& hit,
                 vertix::core::vector3df& normal) override;
    bool SegmentHits(const vertix::core::vector3df& from, const vertix::core::vector3df& to,
                     int32_t group, int32_t mask) override;

private:
    float mHeight;
};

class CDemoObjects : public TGameGlobal<CDemoObjects> {
public:
    static constexpr const char* kTable = "DemoObjects";

    explicit CDemoObjects(vertix::scene::ISceneNode* sceneRoot);
    ~CDemoObjects();

    // Creates the table's objects; answers the names of those created. A
    // group without a type is skipped with a warning.
    std::vector<std::string> CreateFromTable();
    // One world step: every object's update, then the clean-up pass.
    void Update(int32_t deltaMs);
    CGameObjectManager& Manager() { return *mManager; }

    // The records of one group of the table.
    static bool ReadRecords(const CParamBlock& group, int32_t& typeId, ObjectClassRecords& records,
                            std::string& error);

private:
    CFlatGround mGround;
    std::unique_ptr<CGameObjectManager> mManager;
};
