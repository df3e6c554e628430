// The city's static collision: loaded once per level, area by area, from the
// level's collision description ("<level>_Collision.xml"), one Bullet physics
// file and one material file per area. Each area's triangle mesh becomes a
// fixed body of the world's collision world, with per-sub-part surface
// materials. The level's load steps own the one instance and call the
// loader until it reports the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "physics_body.h"

class CPhysicsRigidBody;
class CPhysicsShape;
class CWorld;
class btMultimaterialTriangleMeshShape;
class btTriangleIndexVertexMaterialArray;
namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}  // namespace tinyxml2

// The body link of every static-collision body: it has no data of its own.
class CStaticCollideUserData final : public IPhysicsOwner {
public:
    // The interned name "StaticCollide", made once.
    static const FixedString& GetTypeName();

    FixedString GetComponentTypeKey() const override { return GetTypeName(); }
    vertix::core::vector3df GetObjectPosition() const override { return {}; }
    void RecordPosition(const vertix::core::vector3df&) override {}
    vertix::core::quaternion GetObjectRotation() const override;
    void RecordRotation(const vertix::core::quaternion&) override {}
    CGameObject* GetGameObject() const override { return nullptr; }
    // The city's walls and floors stop the camera.
    bool BlocksCamera() const override { return true; }
};

// Memory aligned for Bullet's arrays, freed as it was allocated.
struct SAlignedFree {
    void operator()(uint8_t* block) const;
};
using AlignedBlock = std::unique_ptr<uint8_t[], SAlignedFree>;
AlignedBlock AllocateAligned(size_t size);

// One loaded area. Release takes it out of the world in the order its parts
// depend on each other.
struct CCollideArea {
    std::unique_ptr<btTriangleIndexVertexMaterialArray> meshArray;
    btMultimaterialTriangleMeshShape* shape = nullptr;  // owned by the wrapper
    CPhysicsShape* wrapper = nullptr;                   // owned by the factory
    CPhysicsRigidBody* body = nullptr;                  // owned by the factory
    AlignedBlock geometry;
    AlignedBlock materials;
    std::unique_ptr<CStaticCollideUserData> userData;
    // Sub-parts given material properties (the first ones, in order).
    int32_t materialParts = 0;

    CCollideArea();
    ~CCollideArea();
    void Release(CWorld& world);
};

// Why an area physics file was refused before Bullet's importer saw it.
bool CheckAreaPhysicsFile(const uint8_t* data, size_t size, std::string* error);

class CStaticCollision {
public:
    enum State : int32_t { kIdle = 0, kAreasPending = 1, kFinished = 2 };
    // Results of LoadCollision.
    static constexpr int32_t kDone = 1;
    static constexpr int32_t kContinue = 0;
    static constexpr int32_t kBadState = -1;
    static constexpr int32_t kNoFile = -2;
    static constexpr int32_t kBadXml = -3;
    static constexpr int32_t kNoRoot = -4;
    static constexpr const char* kFileSuffix = "_Collision.xml";

    explicit CStaticCollision(CWorld& world);
    ~CStaticCollision();
    CStaticCollision(const CStaticCollision&) = delete;
    CStaticCollision& operator=(const CStaticCollision&) = delete;

    // Resumable: parses the description on the first call, then loads areas
    // for about `budgetMs` per call (at least one), then answers 1.
    int32_t LoadCollision(const char* levelName, uint32_t budgetMs);
    bool LoadCollideArea(const char* bulletFile, const char* materialFile,
                         const int32_t minBound[2], const int32_t maxBound[2], int32_t minFloor,
                         int32_t maxCeil);
    void UnloadCollision();

    int32_t GetState() const { return state; }
    const int32_t* GetMinBound() const { return minBound; }
    const int32_t* GetMaxBound() const { return maxBound; }
    int32_t GetMinFloor() const { return minFloor; }
    int32_t GetMaxCeil() const { return maxCeil; }
    // Newest first.
    const std::list<std::unique_ptr<CCollideArea>>& GetAreas() const { return areas; }

    // Only for tests: the state set from outside.
    void ForceStateForTest(int32_t value) { state = value; }

private:
    CWorld& world;
    int32_t state = kIdle;
    std::unique_ptr<tinyxml2::XMLDocument> document;
    tinyxml2::XMLElement* currentArea = nullptr;
    int32_t minBound[2] = {0, 0};
    int32_t maxBound[2] = {0, 0};
    int32_t minFloor = 0;
    int32_t maxCeil = 0;
    std::list<std::unique_ptr<CCollideArea>> areas;
};
