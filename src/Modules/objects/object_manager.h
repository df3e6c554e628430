// The object manager: it owns every live world object. It creates objects by
// type id (the factory, then the class's attribute records), numbers them,
// files them in a spatial grid, updates them once per frame in a fixed order,
// ends and deletes them, answers look-ups, object references and queries, and
// holds the class library with its two small tables. There is one manager; its
// constructor publishes it as the instance and its destructor withdraws it.
// Everything here runs on the game's main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "class_library.h"
#include "game_object.h"
#include "object_services.h"
#include "object_tables.h"

class CObjectComponent;
class MemStream;

// The attribute records of one object's class given by hand, applied in this
// order (objects set up without a class library).
struct ObjectClassRecords {
    std::optional<NameRecord> name;
    std::optional<GraphRecord> graph;
    std::optional<ModelRecord> model;
    std::optional<EffectRecord> effect;
    std::optional<PlacementRecord> placement;
    // Makes the components the class lists (each lands in its slot).
    std::function<std::vector<std::unique_ptr<CObjectComponent>>(CGameObject&)> components;
};

// Builds the object of a type id with the constructor defaults of its class;
// an unknown type id gives a plain CGameObject. The caller owns the object.
std::unique_ptr<CGameObjectRoot> CreateGameObject(int32_t typeId);

// Keeps the lightweight root objects (types 20004 and 20007) and updates
// them each frame.
class CRootObjectOwner {
public:
    void AddObject(std::unique_ptr<CGameObjectRoot> object);
    void Update(int32_t dt);
    void Clear() { mActive.clear(), mObjects.clear(); }
    const std::vector<std::unique_ptr<CGameObjectRoot>>& Objects() const { return mObjects; }

private:
    std::vector<std::unique_ptr<CGameObjectRoot>> mObjects;
    std::vector<CGameObjectRoot*> mActive;
};

// Objects that carry two link values (quest props linked to a chain); the
// link queries read them through this interface.
class ILinkedObject {
public:
    virtual ~ILinkedObject() = default;
    virtual int32_t GetLinkFirst() const = 0;
    virtual int32_t GetLinkSecond() const = 0;
};

// A predicate of object queries.
class CObjectQuery {
public:
    virtual ~CObjectQuery() = default;
    virtual bool Test(CGameObject& object) const = 0;
};

class CQueryAny : public CObjectQuery {
public:
    bool Test(CGameObject& object) const override;
};

class CQueryTypeId : public CObjectQuery {
public:
    explicit CQueryTypeId(int32_t typeId) : typeId(typeId) {}
    bool Test(CGameObject& object) const override;
    int32_t typeId;
};

class CQueryTypeIdList : public CObjectQuery {
public:
    explicit CQueryTypeIdList(std::vector<int32_t> typeIds) : typeIds(std::move(typeIds)) {}
    bool Test(CGameObject& object) const override;
    std::vector<int32_t> typeIds;
};

// Squared horizontal distance plus the square of the extra height term,
// below the squared radius (stored squared).
class CQueryWithinRadius2D : public CObjectQuery {
public:
    CQueryWithinRadius2D(const Vec3& centre, float radius, float heightTerm = 0.0f)
        : centre(centre), radiusSquared(radius * radius), heightTerm(heightTerm) {}
    bool Test(CGameObject& object) const override;
    Vec3 centre;
    float radiusSquared;
    float heightTerm;
};

// Squared distance in three dimensions, computed in float, widened and
// compared with the squared radius kept as a double.
class CQueryWithinRadius3D : public CObjectQuery {
public:
    CQueryWithinRadius3D(const Vec3& centre, double radius)
        : centre(centre), radiusSquared(radius * radius) {}
    bool Test(CGameObject& object) const override;
    Vec3 centre;
    double radiusSquared;
};

// In front of a point along a horizontal facing.
class CQueryInFront : public CObjectQuery {
public:
    static constexpr float kNearSquared = 50.0f;
    static constexpr float kFarDistance = 20.0f;
    CQueryInFront(const Vec3& point, const Vec3& facing, float threshold, bool passNear)
        : point(point), facing(facing), threshold(threshold), passNear(passNear) {}
    bool Test(CGameObject& object) const override;
    Vec3 point;
    Vec3 facing;
    float threshold;
    bool passNear;
};

class CQueryHeightBand : public CObjectQuery {
public:
    CQueryHeightBand(float height, float range) : height(height), range(range) {}
    bool Test(CGameObject& object) const override;
    float height;
    float range;
};

class CQueryCombatValue : public CObjectQuery {
public:
    explicit CQueryCombatValue(int32_t value) : value(value) {}
    bool Test(CGameObject& object) const override;
    int32_t value;
};

class CQueryHasVisual : public CObjectQuery {
public:
    bool Test(CGameObject& object) const override;
};

// Types 65007, 130005 and 65012 whose two link values match.
class CQueryLinkedProp : public CObjectQuery {
public:
    CQueryLinkedProp(int32_t first, int32_t second) : first(first), second(second) {}
    bool Test(CGameObject& object) const override;
    int32_t first;
    int32_t second;
};

class CQueryTypeAndLink : public CObjectQuery {
public:
    CQueryTypeAndLink(int32_t typeId, int32_t first, int32_t second)
        : typeId(typeId), first(first), second(second) {}
    bool Test(CGameObject& object) const override;
    int32_t typeId;
    int32_t first;
    int32_t second;
};

class CQueryEnemy : public CObjectQuery {
public:
    bool Test(CGameObject& object) const override;
};

// A member operation of the object answers true.
class CQueryMember : public CObjectQuery {
public:
    using Member = bool (CGameObject::*)() const;
    explicit CQueryMember(Member member) : member(member) {}
    bool Test(CGameObject& object) const override;
    Member member;
};

// The spatial index: registered objects by id (owned through it), a flat
// array of square cells over the level's rectangle and the objects in state
// 1, which every iteration visits wherever they are.
class CObjectGrid {
public:
    struct Cell {
        int32_t index = 0;
        std::vector<CGameObject*> objects;
    };

    // The grid a manager has until the level's settings give another.
    static constexpr int32_t kDefaultCellSize = 5000;
    static constexpr float kDefaultMin = -160000.0f;
    static constexpr float kDefaultMax = 160000.0f;

    CObjectGrid();
    // Lays out empty cells over [min, max) with square cells; false, with the
    // grid unchanged, for a cell size below 1, a non-finite corner or more
    // cells than the grid keeps. Filed objects are filed again.
    bool Configure(float minX, float minY, float maxX, float maxY, int32_t cellSize);

    // The cell of a position (horizontal plane only), -1 outside the grid.
    int32_t CellIndexOf(const Vec3& position) const;
    int32_t CellCount() const { return static_cast<int32_t>(cells.size()); }
    const std::vector<CGameObject*>& ObjectsInCell(int32_t cell) const;

    // Registers an object; false (nothing kept) when its id is taken.
    bool Insert(std::unique_ptr<CGameObject> object);
    // Unregisters an object and hands it back; null for an unknown id.
    std::unique_ptr<CGameObject> Remove(int32_t id);
    CGameObject* Find(int32_t id) const;
    void File(CGameObject& object, int32_t cell);
    void Unfile(CGameObject& object);
    void AddGlobal(CGameObject& object);
    void RemoveGlobal(CGameObject& object);

    std::map<int32_t, std::unique_ptr<CGameObject>> objects;
    std::vector<Cell> cells;
    std::vector<CGameObject*> globalObjects;
    float minX = 0.0f;
    float minY = 0.0f;
    float maxX = 0.0f;
    float maxY = 0.0f;
    int32_t columns = 0;
    int32_t rows = 0;
    int32_t cellSize = 0;
};

// The objects one pass visits, taken when the pass starts: ids, looked up
// again on each visit, so an object deleted meanwhile is skipped and one
// moving between cells is visited once.
class CObjectIterator {
public:
    std::vector<int32_t> ids;
};

class CGameObjectManager {
public:
    // Makes the object of a type id in place of CreateGameObject (tests and
    // tools give their own classes this way).
    using Factory = std::function<std::unique_ptr<CGameObjectRoot>(int32_t typeId)>;

    static constexpr int32_t kFirstObjectId = 10000001;
    static constexpr int32_t kMaxEnemies = 999999;

    enum Phase : int32_t { kIdle = 0, kCollecting = 1, kUpdating = 2, kFinishing = 3 };

    explicit CGameObjectManager(ObjectServices services = {});
    ~CGameObjectManager();
    CGameObjectManager(const CGameObjectManager&) = delete;
    CGameObjectManager& operator=(const CGameObjectManager&) = delete;

    static CGameObjectManager* GetInstance() { return sInstance; }

    ObjectServices& Services() { return mServices; }
    void SetFactory(Factory factory) { mFactory = std::move(factory); }

    // === The class library and its tables (object_manager_library.cpp) ===
    // Reads "gol.bin"; a missing file or a wrong magic or version leaves the
    // library as it was.
    void LoadClassLibrary();
    // Reads "GameObjectAttributeNum.bin" and "ObjDamageInfo.bin" and lays out
    // the grid from "LevelSettings"/"Grid".
    void LoadTables();
    void ClearClassLibrary();
    int32_t GetTypeIdByName(const std::string& name) const;
    const std::string& GetClassName(int32_t typeId) const;
    // The entry with that id, else the first; null for an empty table.
    const ObjectNumber* FindByKey(int32_t id) const;
    const ObjectDamageInfo* FindDamageInfo(int32_t id) const;

    // === Type-id factory and attribute application (object_factory.cpp) ===
    // Applies the class attribute list of the object's type id, reading the
    // entries that carry instance data from `stream` when given.
    void ApplyAttributes(CGameObjectRoot& object, MemStream* stream);
    void ReadQuestInstanceData(int32_t typeId, MemStream& stream);

    // === Creation and destruction ===
    // Builds, configures from the class defaults, numbers, initialises,
    // registers and activates an object; null when registration keeps none.
    CGameObject* CreateObject(int32_t typeId, int32_t* outId = nullptr);
    // The same from a level's instance data: no id is issued (the placement
    // record gives it) and the object is not activated here.
    CGameObject* CreateObjectFromStream(int32_t typeId, MemStream& stream,
                                        int32_t* outId = nullptr);
    // As CreateObject, but configured by the given records instead of the
    // class library (objects set up by hand).
    CGameObject* CreateObject(int32_t typeId, const ObjectClassRecords& records,
                              int32_t* outId = nullptr);
    // Hands a built, numbered and initialised object to its table by type id.
    CGameObject* RegisterObject(std::unique_ptr<CGameObjectRoot> object);
    // Stops the object's graphs and removes it; during a frame it becomes
    // unfindable at once and is freed when the frame ends.
    void DestroyObject(int32_t id);
    void DestroyAllObjects();
    // Deletes the visited objects whose remaining lifetime is 0.
    void FlushDeadObjects(const CObjectIterator& iterator);
    // The same over every registered object.
    void FlushDeadObjects();

    // === Look-ups ===
    CGameObject* GetObject(int32_t id) const;
    CGameObject* GetPlayer() const { return GetObject(kPlayerObjectId); }
    CGameObject* ResolveObjectRef(CGameObject* source, int32_t reference) const;
    Vec3 GetRefPosition(CGameObject* source, int32_t reference, int32_t distance) const;
    // Fills `out` with the objects every predicate accepts, around `centre`
    // (its nine cells) or over all objects, at most `maximum`.
    void FindObjects(std::vector<CGameObject*>& out, const CObjectQuery* const* predicates,
                     int32_t count, CGameObject* centre, int32_t maximum);
    // FindObjects around `centre` for predicates that accept only objects
    // within `reach` of `point` on each horizontal axis: the cells that the
    // square cannot reach are not walked and an object outside it is refused
    // before any predicate runs. The objects found, and their order, are those
    // of FindObjects.
    void FindObjectsNear(std::vector<CGameObject*>& out, const CObjectQuery* const* predicates,
                         int32_t count, CGameObject* centre, const Vec3& point, float reach,
                         int32_t maximum);
    void RestoreSavedObjectStates();
    void ActivateAllObjects();

    // === Frame ===
    void BeginFrame();
    void UpdateObjects(int32_t dt);
    void EndFrame();

    // === Grid maintenance, called by the object base ===
    void OnObjectMoved(CGameObject& object);
    void SetGridMembership(CGameObject& object);
    void SetObjectState(CGameObject& object, int32_t newState);

    // === Iteration ===
    CObjectIterator IterateAll() const;
    // The nine cells around a position (state-1 objects skipped), then the
    // global objects when asked.
    CObjectIterator IterateArea(const Vec3& position, bool withGlobals) const;

    // === State ===
    const CObjectGrid& Grid() const { return mGrid; }
    CObjectGrid& Grid() { return mGrid; }
    // The class library: attribute lists, value lists and names.
    const ClassLibrary& Library() const { return mLibrary; }
    ClassLibrary& Library() { return mLibrary; }
    const std::vector<ObjectNumber>& Numbers() const { return mNumbers; }
    std::vector<ObjectNumber>& Numbers() { return mNumbers; }
    const std::vector<ObjectDamageInfo>& DamageInfos() const { return mDamageInfos; }
    std::vector<ObjectDamageInfo>& DamageInfos() { return mDamageInfos; }
    const std::vector<CGameObject*>& EnemyObjects() const { return mEnemyObjects; }
    const std::vector<CGameObject*>& GlobalObjects() const { return mGrid.globalObjects; }
    // Registered objects kept apart from the grid.
    const std::vector<CGameObject*>& QuestHelpers() const { return mQuestHelpers; }
    const std::vector<CGameObject*>& Objects20010() const { return mObjects20010; }
    const std::vector<CGameObject*>& CutsceneObjects() const { return mCutsceneObjects; }
    const std::vector<CGameObject*>& RandomQuestObjects() const { return mRandomQuestObjects; }
    CRootObjectOwner& RootObjectOwner() { return mRootOwner; }
    Phase GetPhase() const { return mPhase; }
    int32_t UpdatedCount() const { return mUpdatedCount; }
    bool UpdateAllRequested() const { return mUpdateAllRequested; }
    void RequestUpdateAll() { mUpdateAllRequested = true; }
    int32_t NextId() const { return mNextObjectId; }
    void SetNextId(int32_t id) { mNextObjectId = id; }
    // Whether the level has finished loading (type 120002 is kept only then).
    void SetLevelLoaded(bool loaded) { mLevelLoaded = loaded; }
    // Subsystems that come later hear of the objects they keep (enemies,
    // random-quest objects, cutscene objects).
    std::function<void(CGameObject&)> onEnemyRegistered;
    std::function<void(CGameObject&)> onRandomQuestObject;
    std::function<void(CGameObject&)> onCutsceneObject;
    // The owner of the cut-scene objects (the cut-scene manager): when set,
    // a cut-scene object goes to it instead of the table above, so that
    // look-ups and queries of this manager never see it.
    std::function<void(std::unique_ptr<CGameObject>)> adoptCutsceneObject;
    // The hero's answer to which object carries the dock point its current
    // graph state (node type 24) grapples to: that object's id, else -1.
    std::function<int32_t(CGameObject& hero)> dockCarrierOf;

private:
    std::unique_ptr<CGameObjectRoot> build(int32_t typeId);
    void issueId(CGameObjectRoot& object);
    void updateObject(CGameObject& object, int32_t dt);
    // Takes an object out of every table; it stays alive in the result.
    std::unique_ptr<CGameObject> detach(int32_t id);
    // Deletes these objects, those of them still registered, in this order.
    void deleteDead(const std::vector<int32_t>& dead);
    void keepApart(std::unique_ptr<CGameObjectRoot> object, std::vector<CGameObject*>& table);
    // The id of the object carrying the dock point the hero grapples to, -1
    // when it grapples to none.
    int32_t dockCarrierId() const;
    // The fillers behind IterateAll and IterateArea: they refill a list in
    // place, so that the frame's own lists keep their storage.
    void collectAll(CObjectIterator& iterator) const;
    void collectArea(CObjectIterator& iterator, const Vec3& position, bool withGlobals) const;

    static inline CGameObjectManager* sInstance = nullptr;

    ClassLibrary mLibrary;
    std::vector<ObjectNumber> mNumbers;
    std::vector<ObjectDamageInfo> mDamageInfos;
    CObjectGrid mGrid;
    bool mUpdateAllRequested = true;
    CObjectIterator mFrameIterator;
    CObjectIterator mAllIterator;
    std::vector<CGameObject*> mEnemyObjects;
    Phase mPhase = kIdle;
    int32_t mNextObjectId = kFirstObjectId;
    int32_t mUpdatedCount = 0;

    ObjectServices mServices;
    Factory mFactory;
    CRootObjectOwner mRootOwner;
    bool mLevelLoaded = false;
    // Objects kept out of the grid, owned here; the tables point into it.
    std::vector<std::unique_ptr<CGameObject>> mApart;
    std::vector<CGameObject*> mQuestHelpers;
    std::vector<CGameObject*> mObjects20010;
    std::vector<CGameObject*> mCutsceneObjects;
    std::vector<CGameObject*> mRandomQuestObjects;
    // Objects destroyed during a frame, freed when it ends.
    std::vector<std::unique_ptr<CGameObject>> mDoomed;
};
