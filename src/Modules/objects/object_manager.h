// The object manager, as far as the game objects need it until the object
// library exists: it creates objects from attribute records, numbers them,
// keeps them by id, files them in a coarse spatial grid, keeps the list of
// objects in state 1, resolves object-reference codes, updates every object
// once per frame and deletes the sleeping ones. It owns its objects and
// publishes itself as the one instance while it lives.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "game_object.h"
#include "object_services.h"

class CObjectComponent;

// The attribute records of one object's class, applied in this order.
struct ObjectClassRecords {
    std::optional<NameRecord> name;
    std::optional<GraphRecord> graph;
    std::optional<ModelRecord> model;
    std::optional<EffectRecord> effect;
    std::optional<PlacementRecord> placement;
    // Makes the components the class lists (each lands in its slot).
    std::function<std::vector<std::unique_ptr<CObjectComponent>>(CGameObject&)> components;
};

class CGameObjectManager {
public:
    // Objects of any type id are plain game objects unless a factory is set.
    using Factory = std::function<std::unique_ptr<CGameObject>(int32_t typeId)>;

    // The grid covers [-kGridHalfExtent, kGridHalfExtent) in x and y.
    static constexpr float kGridCellSize = 5000.0f;
    static constexpr int32_t kGridCellsPerSide = 64;
    static constexpr float kGridHalfExtent = kGridCellSize * kGridCellsPerSide / 2.0f;
    static constexpr int32_t kFirstObjectId = 1;

    explicit CGameObjectManager(ObjectServices services = {});
    ~CGameObjectManager();
    CGameObjectManager(const CGameObjectManager&) = delete;
    CGameObjectManager& operator=(const CGameObjectManager&) = delete;

    static CGameObjectManager* GetInstance() { return sInstance; }

    ObjectServices& Services() { return mServices; }
    void SetFactory(Factory factory) { mFactory = std::move(factory); }

    // Creates, initialises, registers and activates an object; writes its
    // id to `outId` when given. Null when the factory makes nothing.
    CGameObject* CreateObject(int32_t typeId, const ObjectClassRecords& records,
                              int32_t* outId = nullptr);
    // Applies the class's records through the object's appliers.
    void ApplyAttributes(CGameObject& object, const ObjectClassRecords& records);

    CGameObject* GetObject(int32_t id) const;
    CGameObject* GetPlayer() const { return GetObject(kPlayerObjectId); }
    // Resolves an object-reference code relative to `reference` (may be
    // null: the codes that need it then resolve to null).
    CGameObject* ResolveObjectRef(CGameObject* reference, int32_t code) const;

    // One frame: the player first, then every other object, each with the
    // frame time scaled by its time-scale percent.
    void UpdateObjects(int32_t dt);
    // Deletes every object whose time before sleep has reached 0, after it
    // left its behaviour-graph states.
    void RemoveSleepingObjects();
    // Deletes every object.
    void Clear();

    // Spatial grid: files, moves or unfiles an object by its flag bit 2.
    void UpdateGridFiling(CGameObject& object);
    // After SetPosition: moves a filed object to its new cell; an object
    // that left the grid is put to sleep.
    void OnObjectMoved(CGameObject& object);
    void OnStateChanged(CGameObject& object, int32_t newState);
    // The grid cell of a position, -1 outside the grid.
    static int32_t CellOf(const Vec3& position);

    const std::map<int32_t, std::unique_ptr<CGameObject>>& Objects() const { return mObjects; }
    const std::vector<CGameObject*>& ObjectsInState1() const { return mState1; }
    // The objects filed in a cell.
    std::vector<CGameObject*> ObjectsInCell(int32_t cell) const;
    int32_t NextId() const { return mNextId; }
    void SetNextId(int32_t id) { mNextId = id; }

private:
    void unfile(CGameObject& object);

    static inline CGameObjectManager* sInstance = nullptr;
    ObjectServices mServices;
    Factory mFactory;
    std::map<int32_t, std::unique_ptr<CGameObject>> mObjects;
    std::multimap<int32_t, CGameObject*> mGrid;
    std::vector<CGameObject*> mState1;
    int32_t mNextId = kFirstObjectId;
};
