/*
 * Connects the level's world to the physics library: it builds the factory and collision world on
 * first use, filters body pairs, answers segment tests for game objects and maps surface colours
 * to material ids. A frame's simulation goes through two calls: StepPhysics uses up the go-ahead
 * flag and steps at once or through a task, and WaitForPhysics then finishes that step, runs
 * postponed actions and takes queued bodies out. The atomic running flag ties them together and is
 * also what IsStepping reports. Settings are read again on each UpdatePhysicsSettings call, so a
 * changed value takes effect without rebuilding the world.
 */
#include "world.h"

#include <cstring>

#include "game_object.h"
#include "kqf/console.h"
#include "kqf/task.h"
#include "kqf/task_manager.h"
#include "kqf/thread.h"
#include "motion_component.h"
#include "navigation_mesh.h"
#include "object_manager.h"
#include "param_block.h"
#include "param_group_set.h"
#include "pedestrian_path_node.h"
#include "physics_debug_drawer.h"
#include "physics_debug_lines.h"
#include "physics_factory.h"
#include "physics_world.h"
#include "settings_manager.h"
#include "static_collision.h"

using vertix::core::vector3df;

namespace {

// The motion component that owns a body, or null for bodies of the city and
// of the layer's own.
CMotionComponent* MotionOwnerOf(IPhysicsBody* body) {
    // The type key is compared before the cast because an owner can be of another class, such as
    // the static collision's user data; static_cast itself checks nothing.
    if (body == nullptr || body->GetOwner() == nullptr ||
        body->GetOwner()->GetComponentTypeKey() != PhysicsComponentKey()) {
        return nullptr;
    }
    return static_cast<CMotionComponent*>(body->GetOwner());
}

// A body without an owner counts as not static, so the vehicle exception in ShouldCollide does not
// apply to it.
bool IsStaticCollision(IPhysicsBody* body) {
    return body != nullptr && body->GetOwner() != nullptr &&
           body->GetOwner()->GetComponentTypeKey() == CStaticCollideUserData::GetTypeName();
}

// The two bodies a test must not report, from the objects' opaque handles
// (a motion component's collision object is its body).
std::vector<IPhysicsBody*> Excluded(const void* first, const void* second) {
    // Null handles are left out, so two nulls give an empty list. A handle must have been made
    // from an IPhysicsBody pointer, since a cast back from void* cannot adjust the address.
    std::vector<IPhysicsBody*> list;
    for (const void* handle : {first, second}) {
        if (handle != nullptr) {
            list.push_back(static_cast<IPhysicsBody*>(const_cast<void*>(handle)));
        }
    }
    return list;
}

// A key the level settings lack is named once; the caller's value stays.
// The physics settings are read every frame, so the names come hashed.
template <typename T>
bool ReadLevelValue(const char* group, const FixedString128& key, T& value,
                    bool (CSettingsManager::*get)(const char*, const FixedString128&, T&,
                                                  const FixedString128&) const) {
    CSettingsManager* settings = CSettingsManager::GetInstance();
    if (settings == nullptr) {
        return false;
    }
    // Built once for each value type the template is used with, so the per-frame reads do not hash
    // the table name again.
    static const FixedString128 kTable(CWorld::kLevelSettings);
    if (!(settings->*get)(group, key, value, kTable)) {
        WarnMissingKeyOnce(CWorld::kLevelSettings, group, key);
        return false;
    }
    return true;
}

bool ReadLevelBool(const char* group, const FixedString128& key, bool& value) {
    return ReadLevelValue(group, key, value, &CSettingsManager::GetBool);
}

bool ReadLevelFloat(const char* group, const FixedString128& key, float& value) {
    return ReadLevelValue(group, key, value, &CSettingsManager::GetFloat);
}

}  // namespace

// --- Contact listener ---

bool CWorldContactListener::ShouldCollide(IPhysicsBody* bodyA, IPhysicsBody* bodyB) {
    // The mask rule comes first: a pair it rejects never reaches the vehicle exception, which can
    // only remove contacts and never add one.
    if (!NeedsCollision(bodyA, bodyB)) {
        return false;
    }
    // The city's static collision lets vehicles that drive themselves pass:
    // they follow their road, not the ground's triangles.
    if (IsStaticCollision(bodyA)) {
        if (CMotionComponent* motion = MotionOwnerOf(bodyB)) {
            CGameObject* object = motion->GetGameObject();
            if (object != nullptr && object->IsVehicle() && motion->HoldsDriveObjects()) {
                return false;
            }
        }
    }
    return true;
}

bool CWorldContactListener::NeedsCollision(IPhysicsBody* bodyA, IPhysicsBody* bodyB) {
    if (bodyA == nullptr || bodyB == nullptr) {
        // Objects the game did not make keep the library's own test.
        return true;
    }
    // Only A's mask against B's group is tested. With mask 6, group 2 gives 2 and the pair meets;
    // group 8 gives 0 and it does not.
    return (bodyA->GetCollisionMask() & bodyB->GetCollisionGroup()) != 0;
}

// --- Colour table ---

bool CWorldMaterialTable::FindMaterial(int32_t key, int32_t& materialId) const {
    // On a miss materialId is left untouched, so the caller's preset value survives.
    auto found = table.find(key);
    if (found == table.end()) {
        return false;
    }
    materialId = found->second;
    return true;
}

void CWorldMaterialTable::Load() {
    // Having entries is what marks the table as loaded. While it is still empty, each call tries
    // the settings again.
    if (!table.empty()) {
        return;
    }
    CSettingsManager* settings = CSettingsManager::GetInstance();
    if (settings == nullptr) {
        return;
    }
    settings->LoadTable("bullet_materials", false);
    const CParamGroupSet* file = settings->FindTable(FixedString128("bullet_materials"));
    if (file == nullptr) {
        kqf::Console::Println("[world] no bullet_materials.xml: every surface is material 0");
        return;
    }
    for (const auto& [name, block] : file->Groups()) {
        // Skipped ahead of the checks below, so this group is never reported as lacking its keys.
        if (name == "__UNGROUPED__") {
            continue;
        }
        const int32_t offset = block.FindOffset(FixedString128("RGB"));
        int32_t id = 0;
        // The offset is tested before TypeAt uses it, and the type before the copy below, which
        // reads three floats from the payload without any check of its own.
        if (offset < 0 || block.TypeAt(offset) != kParamVector3d ||
            !block.GetInt(FixedString128("real"), id)) {
            kqf::Console::Println("[world] bullet_materials.xml: group '%s' lacks RGB or real",
                                  name.c_str());
            continue;
        }
        float rgb[3];
        std::memcpy(rgb, block.PayloadAt(offset), sizeof(rgb));
        // Each component loses its fraction and keeps its low 8 bits before being shifted into
        // place: (255, 128, 0) becomes 255 + 128 × 256 = 33023, while a component of 256 would
        // wrap to 0.
        const int32_t key =
            (int32_t(rgb[0]) & 255) | (int32_t(rgb[1]) & 255) << 8 | (int32_t(rgb[2]) & 255) << 16;
        // When two groups give the same colour, the one visited later replaces the id.
        table[key] = id;
    }
}

// A reverse search through the whole map in ascending key order, so the smallest key wins: if 255
// (pure red) and 65280 (pure green) both name one id, red is returned. Ids are compared by their
// low 16 bits, and rgb is left unwritten when nothing matches.
bool CWorldMaterialTable::FindColour(uint16_t materialId, uint8_t rgb[3]) const {
    for (const auto& [key, id] : table) {
        if (uint16_t(id) == materialId) {
            rgb[0] = uint8_t(key);
            rgb[1] = uint8_t(key >> 8);
            rgb[2] = uint8_t(key >> 16);
            return true;
        }
    }
    return false;
}

// --- Segment tests ---

bool CWorldCollisionQueries::RayTest(const vector3df& from, const vector3df& to, int32_t group,
                                     int32_t mask, vector3df& hit, vector3df& normal) {
    return RayTestIgnoring(from, to, group, mask, hit, normal, nullptr, nullptr);
}

bool CWorldCollisionQueries::SegmentHits(const vector3df& from, const vector3df& to, int32_t group,
                                         int32_t mask) {
    return SegmentHitsIgnoring(from, to, group, mask, nullptr, nullptr);
}

bool CWorldCollisionQueries::IsStepping() const {
    // This is also true while WaitForPhysics runs postponed actions and removals on its own
    // thread, not just during the step itself.
    return world.IsPhysicsRunning();
}

bool CWorldCollisionQueries::RayTestIgnoring(const vector3df& from, const vector3df& to,
                                             int32_t group, int32_t mask, vector3df& hit,
                                             vector3df& normal, const void* ignoreFirst,
                                             const void* ignoreSecond) {
    // The library's answer goes into a local first, so hit and normal change only when something
    // was hit.
    PhysicsRayHit result;
    if (!world.GetCollisionWorld()->RayTest(from, to, group, mask, result,
                                            Excluded(ignoreFirst, ignoreSecond))) {
        return false;
    }
    hit = result.hitPoint;
    normal = result.hitNormal;
    return true;
}

bool CWorldCollisionQueries::SegmentHitsIgnoring(const vector3df& from, const vector3df& to,
                                                 int32_t group, int32_t mask,
                                                 const void* ignoreFirst,
                                                 const void* ignoreSecond) {
    // RayTestAny needs somewhere to put its result, but only the yes or no is passed on.
    PhysicsRayHit result;
    return world.GetCollisionWorld()->RayTestAny(from, to, group, mask, result,
                                                 Excluded(ignoreFirst, ignoreSecond));
}

bool CWorldCollisionQueries::RayCast(const vector3df& from, const vector3df& to, int32_t group,
                                     int32_t mask, CollisionRayHit& hit, const void* ignore) {
    PhysicsRayHit result;
    // wantTriangle is an input carried in the result structure, so it has to be copied over before
    // the test runs.
    result.wantTriangle = hit.wantTriangle;
    if (!world.GetCollisionWorld()->RayTest(from, to, group, mask, result,
                                            Excluded(ignore, nullptr))) {
        return false;
    }
    hit.point = result.hitPoint;
    hit.normal = result.hitNormal;
    hit.hasTriangle = result.hasTriangle;
    hit.material = result.material;
    // An id of -1 marks a hit on something that belongs to no game object.
    hit.objectId = result.gameObject != nullptr ? result.gameObject->id : -1;
    for (int32_t i = 0; i < 3; ++i) {
        hit.triangle[i] = result.triangle[i];
    }
    return true;
}

// --- World ---

CWorld::CWorld() : CWorld(std::string()) {}

CWorld::CWorld(std::string levelName, IWorldLevelHooks* levelHooks) : name(std::move(levelName)) {
    // A null argument keeps the built-in hooks that do nothing, so the hooks pointer is never
    // null. Hooks passed in are held by plain pointer and must outlive this world.
    if (levelHooks != nullptr) {
        hooks = levelHooks;
    }
    sInstance = this;
    IMotionWorld::SetInstance(this);
}

CWorld::~CWorld() {
    // Unloading comes first, while the factory, the collision world and the instance pointers
    // still exist for it to reach.
    Unload();
    // The factory deletes the world first, then what the game left.
    factory.reset();
    collisionWorld = nullptr;
    // Both pointers are cleared only if they still name this world; one constructed later has
    // replaced them and must stay registered.
    if (sInstance == this) {
        sInstance = nullptr;
    }
    if (IMotionWorld::GetInstance() == this) {
        IMotionWorld::SetInstance(nullptr);
    }
}

CPhysicsFactory* CWorld::GetPhysicsFactory() {
    if (!factory) {
        factory = std::make_unique<CPhysicsFactory>();
        // The factory gets the table's address, not its contents. The table may still be empty
        // here and is filled in place later by LoadBulletMaterials.
        factory->SetMaterialTable(&colours);
    }
    return factory.get();
}

CPhysicsWorld* CWorld::GetCollisionWorld() {
    // The cached pointer makes the setup below run once. The factory owns the world, so this
    // pointer must not be deleted, and it is valid only as long as the factory lives.
    if (collisionWorld == nullptr) {
        collisionWorld = GetPhysicsFactory()->GetWorld();
        collisionWorld->SetMaxSubSteps(0);
        collisionWorld->SetContactListener(&listener);
        collisionWorld->SetGravity(vector3df(0.0f, 0.0f, 0.0f));
        // The lambda captures nothing and reaches this object only through the context pointer.
        // The first lookup may load the colour table, because GetMaterialColour does so on demand.
        collisionWorld->SetMaterialColourLookup(
            [](void* context, int32_t material, uint8_t rgb[3]) {
                return static_cast<CWorld*>(context)->GetMaterialColour(uint16_t(material), rgb);
            },
            this);
    }
    return collisionWorld;
}

const std::map<int32_t, int32_t>& CWorld::GetPhysicsMaterialTable() {
    LoadBulletMaterials();
    return colours.Entries();
}

void CWorld::LoadBulletMaterials() {
    colours.Load();
}

bool CWorld::GetMaterialColour(uint16_t materialId, uint8_t rgb[3]) {
    LoadBulletMaterials();
    return colours.FindColour(materialId, rgb);
}

void CWorld::UpdatePhysicsSettings() {
    static const FixedString128 kMultiThreaded("Phys_MultiThreaded");
    physicsMultiThreaded = GetDeviceProfileBool(kMultiThreaded, true);
    // Without the keys the debug view stays off and the switch keeps its value.
    drawPhysics = false;
    // Both debug values are reset first because a failed read leaves its variable alone; otherwise
    // a value from an earlier call would outlive its key.
    drawPhysicsMaxDist = 0.0f;
    static const FixedString128 kDrawPhysics("DrawPhysics");
    static const FixedString128 kDrawPhysicsMaxDist("DrawPhysicsMaxDist");
    static const FixedString128 kNoNearCallback("NoNearCallBackWhileProcessingAllOverLappingPairs");
    ReadLevelBool("Debug", kDrawPhysics, drawPhysics);
    ReadLevelFloat("Debug", kDrawPhysicsMaxDist, drawPhysicsMaxDist);
    drawPhysics = drawPhysics || drawPhysicsRequested;
    bool noNearCallback = true;
    // The local true is only a placeholder for the read: the switch is set solely from a value
    // that was found.
    if (ReadLevelBool("Physics", kNoNearCallback, noNearCallback)) {
        GetCollisionWorld()->SetNearCallbackSwitch(noNearCallback);
    }
}

namespace {

// The physics step as a task: it steps the world it was given by the frame
// time of the moment it was pushed, then hands the world back.
class CPhysicsStepFunctor : public kqf::TaskFunctor {
public:
    // The frame time is copied, so later changes to the world's own value do not affect a queued
    // step. The two pointers are borrowed and must stay valid until Invoke has finished.
    CPhysicsStepFunctor(CPhysicsWorld* world, int32_t frameMs, std::atomic<bool>* running)
        : world(world), frameMs(frameMs), running(running) {}
    void Invoke() override {
        // A negative time is clamped before the unsigned conversion, which would turn -1 into
        // 4294967295 ms.
        world->Step(uint32_t(frameMs > 0 ? frameMs : 0));
        // The release store pairs with the acquire loads of this flag: a thread that reads false
        // also sees everything the step wrote.
        running->store(false, std::memory_order_release);
    }

private:
    CPhysicsWorld* world;
    int32_t frameMs;
    std::atomic<bool>* running;
};

}  // namespace

bool CWorld::IsTaskSystemIdle() {
    // This looks at the whole CPU queue, not just the physics task, so WaitForPhysics also waits
    // for unrelated CPU tasks.
    const kqf::TaskManager* tasks = kqf::TaskManager::GetInstance<kqf::CPU_TASK>();
    return tasks->GetActiveConsumers() == 0 && tasks->GetQueuedCount() == 0;
}

void CWorld::StepPhysics() {
    if (!physicsReady) {
        return;
    }
    // The go-ahead is used up here, so a second call before it is granted again does nothing.
    physicsReady = false;
    // Raised before the task is pushed. If it were set afterwards, a quick worker could clear it
    // first and it would then stay true, leaving WaitForPhysics looping.
    physicsRunning.store(true, std::memory_order_release);
    CPhysicsWorld* world = GetCollisionWorld();
    // On this path the step is over on return and no task is pending, so the next WaitForPhysics
    // goes straight to the removals.
    if (!physicsMultiThreaded) {
        world->Step(uint32_t(frameTimeMs > 0 ? frameTimeMs : 0));
        physicsRunning.store(false, std::memory_order_release);
        return;
    }
    kqf::TaskManager* tasks = kqf::TaskManager::GetInstance<kqf::CPU_TASK>();
    // The motion components' step moves objects in the grid, changes
    // carriers and plays sounds, all of which belong to the main thread: on
    // a worker the step leaves them to WaitForPhysics.
    actionsDeferred = !tasks->IsRunInline();
    world->SetActionsDeferred(actionsDeferred);
    physicsTaskPending.store(true, std::memory_order_release);
    // Pushed last, because a worker may start the step immediately and must find the deferral
    // setting and the flags already in place.
    tasks->PushTask(
        new kqf::Task(true, new CPhysicsStepFunctor(world, frameTimeMs, &physicsRunning)), true);
}

void CWorld::WaitForPhysics() {
    if (physicsTaskPending.load(std::memory_order_acquire)) {
        kqf::TaskManager* tasks = kqf::TaskManager::GetInstance<kqf::CPU_TASK>();
        while (!IsTaskSystemIdle()) {
            // Without a worker nobody else would ever run the step.
            if (tasks->GetConsumerCount() > 0 || !tasks->RunOne()) {
                kqf::Thread::Sleep(0);
            }
        }
        physicsTaskPending.store(false, std::memory_order_release);
    }
    // The acquire load that sees false makes the step's results visible to this thread before the
    // world is touched below.
    while (physicsRunning.load(std::memory_order_acquire)) {
        kqf::Thread::Sleep(0);
    }
    // Raised again while this thread changes the world, so code asking IsPhysicsRunning or
    // IsStepping still gets the busy answer until the last removal.
    physicsRunning.store(true, std::memory_order_release);
    // This runs ahead of the removals, so bodies queued for removal are still in the world during
    // the actions, and ids queued by an action leave in this same call. Clearing the flag keeps
    // the actions from running twice for one step.
    if (actionsDeferred && collisionWorld != nullptr) {
        actionsDeferred = false;
        collisionWorld->SetActionsDeferred(false);
        collisionWorld->RunActions();
    }
    std::vector<int32_t> ids;
    // Swapping leaves the member empty and the loop on a private copy: an id queued during a
    // removal cannot disturb the iteration and waits for the next call.
    ids.swap(pendingRemovals);
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    for (int32_t id : ids) {
        // The queue holds ids, not pointers, because an object may be gone by the time its turn
        // comes; an id that no longer leads to a motion component is passed over.
        CGameObject* object = manager != nullptr ? manager->GetObject(id) : nullptr;
        if (CMotionComponent* motion = MotionOf(object)) {
            motion->RemoveFromWorld();
        }
    }
    physicsRunning.store(false, std::memory_order_release);
}

void CWorld::QueueWorldRemoval(int32_t objectId) {
    // Ids keep their order and repeats are not filtered out. The list has no lock, so it must not
    // be appended to from two threads at once.
    pendingRemovals.push_back(objectId);
}

CPhysicsDebugLines* CWorld::CollectDebugLines(const vector3df& camera) {
    CNavMesh* navMesh = drawNavMeshRequested ? CNavMesh::PeekInstance() : nullptr;
    const bool physics = drawPhysics && collisionWorld != nullptr;
    // Either view alone is enough for a batch, so the navigation mesh can be drawn with the
    // physics view off.
    if (!physics && navMesh == nullptr) {
        return nullptr;
    }
    if (!debugLines) {
        debugLines = std::make_unique<CPhysicsDebugLines>(nullptr);
    }
    debugLines->maxDistance = drawPhysicsMaxDist;
    debugLines->Begin();
    // Reset here because the mesh part below may be skipped, which would leave the previous
    // batch's count standing.
    navMeshLines = 0;
    debugLines->SetCamera({camera.x, camera.y, camera.z});
    if (physics) {
        // The drawer is attached once and the collision world refers to it from then on, which is
        // why the batch object is kept and refilled, not made anew each time.
        if (!collisionWorld->HasDebugDrawer()) {
            collisionWorld->SetDebugDrawer(debugLines.get());
        }
        collisionWorld->SetDebugReference(camera);
        collisionWorld->DebugDraw();
    }
    if (navMesh != nullptr) {
        // The walkable ground in green, its borders in yellow, apart from
        // the collision's white and material colours.
        class CNavEdges : public CNavMesh::IEdgeSink {
        public:
            explicit CNavEdges(CPhysicsDebugLines& lines) : mLines(lines) {}
            void NavEdge(const vector3df& from, const vector3df& to, bool border) override {
                mLines.DrawLine(
                    {from.x, from.y, from.z}, {to.x, to.y, to.z},
                    border ? PhysicsVec3{1.0f, 1.0f, 0.0f} : PhysicsVec3{0.0f, 0.8f, 0.2f});
            }

        private:
            CPhysicsDebugLines& mLines;
        };
        CNavEdges edges(*debugLines);
        // Physics and mesh lines share one batch, so the mesh's share is a difference: 120 lines
        // before and 150 after give 30.
        const int32_t before = debugLines->LineCount();
        navMesh->Draw(edges);
        navMeshLines = debugLines->LineCount() - before;
    }
    return debugLines.get();
}

void CWorld::RequestRespawn(CGameObject& hero, int32_t pointId, int32_t flag) {
    // Calling an empty std::function throws, so without a handler the request is simply dropped.
    if (respawnHandler) {
        respawnHandler(hero, pointId, flag);
    }
}
