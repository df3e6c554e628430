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
#include "vertix/ref_counted.h"

class CGameProgressService;
class CQuestService;

class CDockManager;
class CGameObjectManager;
class CParamBlock;
class CPhysicsRigidBody;
struct ObjectClassRecords;

namespace vertix::scene {
class ISceneNode;
}

class CGameObjectRoot;
// A prop of the demo that rests on the ground: every position it is given
// snaps to the ground its object services' collision world answers.
std::unique_ptr<CGameObjectRoot> MakeGroundedDemoObject(int32_t typeId);

// The demo's quests: its story is past the first mission's bridge fight,
// where the counter is taught, so the HUD lights the counter button in the
// demo's fights.
std::unique_ptr<CQuestService> MakeDemoQuests();
// The same story on a catalogue made elsewhere (the level's, which views
// the quest manager's quests).
void SeedDemoQuests(CQuestService& quests);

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
    static constexpr int32_t kFallingObjects = 12;

    explicit CDemoObjects(vertix::scene::ISceneNode* sceneRoot);
    ~CDemoObjects();

    // Creates the table's objects; answers the names of those created. A
    // group without a type is skipped with a warning.
    std::vector<std::string> CreateFromTable();
    // Loads the class library and its tables, lays a ground plane into the
    // world's collision world at the scene's ground, and makes a dozen
    // crates and balls by type id above it; answers how many were made. Each
    // falls through its motion component; Update reports where it comes to
    // rest and in which grid cell.
    int32_t CreateFromClassLibrary();
    // One world step: every object's update, then the clean-up pass.
    void Update(int32_t deltaMs);
    CGameObjectManager& Manager() { return *mManager; }

    // The records of one group of the table.
    static bool ReadRecords(const CParamBlock& group, int32_t& typeId, ObjectClassRecords& records,
                            std::string& error);

    // The objects live in the world's units (those of the physics), shown
    // under a node that places and scales them into the scene's; the
    // ground of the scene lies at this height in world units.
    static float GroundHeight();

private:
    vertix::Ref<vertix::scene::ISceneNode> mWorldRoot;
    CFlatGround mGround;
    std::unique_ptr<CGameObjectManager> mManager;
    std::unique_ptr<CDockManager> mDocks;
    // What the objects' behaviour graphs read of quests and of the game's
    // progress, until those subsystems own them.
    std::unique_ptr<CQuestService> mQuests;
    std::unique_ptr<CGameProgressService> mProgress;
    // The ground plane of the falling objects (in the world's collision world).
    CPhysicsRigidBody* mGroundBody = nullptr;
    // The objects made from the class library that have not come to rest yet.
    std::vector<int32_t> mFalling;
};
