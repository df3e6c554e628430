/*
 * Creates game objects, picks an owner for them by type id, and updates and deletes them frame by
 * frame. Ordinary objects are owned by the grid's id map, while its cells, the global list and the
 * quest and enemy lists hold bare pointers that are dropped before the object dies. A frame runs
 * BeginFrame, UpdateObjects and EndFrame in that order: the first snapshots ids, the other two
 * look them up again, so an object removed in between is skipped. DestroyObject parks objects in
 * mDoomed during a frame, and EndFrame frees them.
 */
#include "object_manager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "dock_manager.h"
#include "object_components.h"

// --- Root objects ---

void CRootObjectOwner::AddObject(std::unique_ptr<CGameObjectRoot> object) {
    if (object == nullptr) {
        return;
    }
    // The bare pointer is taken before the move, which empties the unique_ptr. mActive borrows
    // what mObjects owns, so an entry may not outlive its partner there.
    mActive.push_back(object.get());
    mObjects.push_back(std::move(object));
}

void CRootObjectOwner::Update(int32_t dt) {
    for (CGameObjectRoot* object : mActive) {
        object->Update(dt);
    }
}

// --- Grid ---

namespace {

// Far more cells than any level asks for; a layout beyond it is a damaged
// settings table, not a level.
constexpr int64_t kMaxCells = 1 << 20;

// ObjectsInCell returns a reference, so a cell outside the grid needs an empty list that outlives
// the call.
const std::vector<CGameObject*> kNoObjects;

// The hero answers IsPlayer; an object the game set up by hand under the
// hero's id counts as the hero too, so it is never updated twice a frame.
bool isHero(const CGameObject& object) {
    return object.IsPlayer() || object.id == kPlayerObjectId;
}

// The cells of the active area around `cell`, in the order they are
// visited. The neighbours come from the flat index, so at the grid's left and
// right edges the side neighbours are the cells at the other end of the next
// row; a grid of one or two columns (or rows) reaches a cell by more than one
// offset, and each cell is listed once. Empty for a cell outside the grid.
struct AreaCells {
    int32_t count = 0;
    int32_t index[9] = {};
};

// Adds nine offsets to the flat index and drops results outside 0 to CellCount() - 1. With 10
// columns, cell 25 gives 25, 35, 15, 26, 24, 36, 16, 34, 14. Frame collection and searches both
// rely on this set.
AreaCells areaCellsAround(const CObjectGrid& grid, int32_t cell) {
    AreaCells area;
    if (cell < 0) {
        return area;
    }
    const int32_t c = grid.columns;
    const int32_t order[9] = {0, c, -c, 1, -1, c + 1, -c + 1, c - 1, -c - 1};
    for (int32_t offset : order) {
        const int64_t index = int64_t{cell} + offset;
        if (index < 0 || index >= grid.CellCount()) {
            continue;
        }
        const auto at = static_cast<int32_t>(index);
        // In a grid one column wide the offsets c and 1 are equal, so cell 5 yields 5, 6, 4, 7, 3
        // instead of naming some cells twice. A repeated cell would put its objects twice in the
        // frame's id list and in search results.
        if (std::find(area.index, area.index + area.count, at) == area.index + area.count) {
            area.index[area.count++] = at;
        }
    }
    return area;
}

// Overwrites the entry with the last one and shortens the list, so nothing is shifted but the
// order of the list changes. An object that is not in the list leaves it as it was.
void swapRemove(std::vector<CGameObject*>& list, CGameObject* object) {
    auto found = std::find(list.begin(), list.end(), object);
    if (found != list.end()) {
        *found = list.back();
        list.pop_back();
    }
}

}  // namespace

CObjectGrid::CObjectGrid() {
    Configure(kDefaultMin, kDefaultMin, kDefaultMax, kDefaultMax, kDefaultCellSize);
}

// The checks come before the first write, so a refused layout leaves the old grid and its filing
// untouched. An accepted one keeps the objects and the global list and files the objects anew.
bool CObjectGrid::Configure(float newMinX, float newMinY, float newMaxX, float newMaxY,
                            int32_t newCellSize) {
    if (newCellSize < 1 || !std::isfinite(newMinX) || !std::isfinite(newMinY) ||
        !std::isfinite(newMaxX) || !std::isfinite(newMaxY)) {
        return false;
    }
    // Adding the cell size less one rounds the division up: 0 to 100 with cells of 30 gives 129 /
    // 30 = 4 columns, and 0 to 90 gives 119 / 30 = 3. Doubles keep the sum from losing the small
    // terms of a large coordinate.
    const double spanX = static_cast<double>(newMaxX) + newCellSize - newMinX - 1.0;
    const double spanY = static_cast<double>(newMaxY) + newCellSize - newMinY - 1.0;
    // The limit of 2e9 also keeps the product below in range: at a cell size of 1 it reaches at
    // most 4e18, which still fits in 64 bits.
    if (spanX < 0.0 || spanY < 0.0 || spanX > 2e9 || spanY > 2e9) {
        return false;
    }
    const int64_t newColumns = static_cast<int64_t>(spanX) / newCellSize;
    const int64_t newRows = static_cast<int64_t>(spanY) / newCellSize;
    if (newColumns * newRows > kMaxCells) {
        return false;
    }
    // The old cell numbers mean nothing in the new layout. If they stayed, File would return early
    // for an object whose new number equals its old one, and that object would be in no cell.
    for (auto& [id, object] : objects) {
        object->gridCell = -1;
    }
    minX = newMinX;
    minY = newMinY;
    maxX = newMaxX;
    maxY = newMaxY;
    cellSize = newCellSize;
    columns = static_cast<int32_t>(newColumns);
    rows = static_cast<int32_t>(newRows);
    cells.assign(static_cast<size_t>(newColumns * newRows), Cell{});
    for (size_t i = 0; i < cells.size(); ++i) {
        cells[i].index = static_cast<int32_t>(i);
    }
    // Objects without the flag stay at gridCell -1, in the id map but in no cell. One whose
    // position lies outside the new bounds ends up the same way.
    for (auto& [id, object] : objects) {
        if (object->HasFlags(object_flags::kGridFiled)) {
            File(*object, CellIndexOf(object->position));
        }
    }
    return true;
}

int32_t CObjectGrid::CellIndexOf(const Vec3& position) const {
    // Truncation toward zero, as the cells have always been counted: a
    // point just left of the minimum corner still lands in column 0.
    const double dx = static_cast<double>(position.x) - minX;
    const double dy = static_cast<double>(position.y) - minY;
    // Written as a negated test so that a NaN coordinate fails it too. The bound also keeps the
    // casts below within the integer range.
    if (!(std::fabs(dx) < 2e9 && std::fabs(dy) < 2e9)) {
        return -1;
    }
    // The fraction is cut first, then the integer division truncates again: with cells of 100, an
    // offset of -99.9 becomes -99 and column 0, while -100 becomes column -1 and is outside.
    const int64_t column = static_cast<int64_t>(dx) / cellSize;
    const int64_t row = static_cast<int64_t>(dy) / cellSize;
    // The column is checked on its own: on the flat index alone a point past
    // the right edge would land in the first cell of the next row.
    if (column < 0 || column >= columns || row < 0 || row >= rows) {
        return -1;
    }
    // Cells are numbered row by row from the minimum corner. With 10 columns, cells of 100 and a
    // corner at 0, the point (250, 130) is column 2, row 1, so cell 12.
    return static_cast<int32_t>(column + int64_t{columns} * row);
}

const std::vector<CGameObject*>& CObjectGrid::ObjectsInCell(int32_t cell) const {
    return cell >= 0 && cell < CellCount() ? cells[static_cast<size_t>(cell)].objects : kNoObjects;
}

// Takes ownership whatever the outcome: on false the newcomer has been destroyed, and pointers to
// it are dead. The object must not be null, since its id is read before anything else.
bool CObjectGrid::Insert(std::unique_ptr<CGameObject> object) {
    CGameObject* raw = object.get();
    // A second object under a live id would leave the first filed in a cell
    // after it was deleted: the newcomer is refused, the older one kept.
    if (!objects.emplace(raw->id, std::move(object)).second) {
        return false;
    }
    if (raw->IsGridFiled() && raw->HasFlags(object_flags::kGridFiled)) {
        File(*raw, CellIndexOf(raw->position));
    }
    // An object in state 1 may be filed in a cell and listed here as well. The area walks skip
    // state 1 inside the cells, so it is not met twice.
    if (raw->GetState() == 1) {
        AddGlobal(*raw);
    }
    return true;
}

std::unique_ptr<CGameObject> CObjectGrid::Remove(int32_t id) {
    auto found = objects.find(id);
    if (found == objects.end()) {
        return nullptr;
    }
    // Ownership leaves the map entry before the erase, which would otherwise delete the object
    // while a cell and the global list still point to it.
    std::unique_ptr<CGameObject> object = std::move(found->second);
    objects.erase(found);
    Unfile(*object);
    RemoveGlobal(*object);
    return object;
}

CGameObject* CObjectGrid::Find(int32_t id) const {
    auto found = objects.find(id);
    return found != objects.end() ? found->second.get() : nullptr;
}

// Keeps gridCell equal to the cell whose list holds the object. A cell outside the grid, such as
// the -1 from CellIndexOf, takes the object out of its old cell and leaves it unfiled.
void CObjectGrid::File(CGameObject& object, int32_t cell) {
    if (cell == object.gridCell) {
        return;
    }
    Unfile(object);
    if (cell >= 0 && cell < CellCount()) {
        cells[static_cast<size_t>(cell)].objects.push_back(&object);
        object.gridCell = cell;
    }
}

void CObjectGrid::Unfile(CGameObject& object) {
    if (object.gridCell >= 0 && object.gridCell < CellCount()) {
        swapRemove(cells[static_cast<size_t>(object.gridCell)].objects, &object);
    }
    // With -1 set, a second call does nothing, so callers need not know whether the object was
    // filed.
    object.gridCell = -1;
}

void CObjectGrid::AddGlobal(CGameObject& object) {
    // RemoveGlobal takes out one entry, so a duplicate would leave a pointer behind after the
    // object is gone, and collectArea would list its id twice.
    if (std::find(globalObjects.begin(), globalObjects.end(), &object) == globalObjects.end()) {
        globalObjects.push_back(&object);
    }
}

void CObjectGrid::RemoveGlobal(CGameObject& object) {
    swapRemove(globalObjects, &object);
}

// --- Manager ---

CGameObjectManager::CGameObjectManager(ObjectServices services) : mServices(services) {
    sInstance = this;
}

// The objects go first, while the class library, the numbers and the damage tables still exist, so
// their graph exits and destructors run against a manager that is otherwise complete.
CGameObjectManager::~CGameObjectManager() {
    DestroyAllObjects();
    mRootOwner.Clear();
    mApart.clear();
    ClearClassLibrary();
    mNumbers.clear();
    mDamageInfos.clear();
    // A manager built later has already put itself in sInstance; destroying the earlier one must
    // not clear that pointer.
    if (sInstance == this) {
        sInstance = nullptr;
    }
}

std::unique_ptr<CGameObjectRoot> CGameObjectManager::build(int32_t typeId) {
    return mFactory ? mFactory(typeId) : CreateGameObject(typeId);
}

// The player type has one fixed id and does not use up a number from the counter. Because Insert
// refuses an id already in the map, a second object under the hero's id cannot displace the first.
void CGameObjectManager::issueId(CGameObjectRoot& object) {
    object.id = object.typeId == object_type::kPlayer ? kPlayerObjectId : mNextObjectId++;
}

// Null does not have to mean failure: RegisterObject also returns it for objects it hands to
// another owner. For the same reason outId is filled before registration and may hold an id that
// GetObject does not find.
CGameObject* CGameObjectManager::CreateObject(int32_t typeId, int32_t* outId) {
    std::unique_ptr<CGameObjectRoot> object = build(typeId);
    if (object == nullptr) {
        return nullptr;
    }
    ApplyAttributes(*object, nullptr);
    // The id must be set before registration, which uses it as the key in the grid's map, and it
    // is set before Init so that Init can already read it.
    issueId(*object);
    object->Init();
    if (outId != nullptr) {
        *outId = object->id;
    }
    CGameObject* registered = RegisterObject(std::move(object));
    if (registered != nullptr) {
        registered->Activate();
    }
    return registered;
}

// Unlike the other two ways of creating an object, this one neither issues an id nor calls
// Activate. The object is registered under the id it holds after ApplyAttributes and Init, and
// ActivateAllObjects can activate what reached the grid.
CGameObject* CGameObjectManager::CreateObjectFromStream(int32_t typeId, MemStream& stream,
                                                        int32_t* outId) {
    std::unique_ptr<CGameObjectRoot> object = build(typeId);
    if (object == nullptr) {
        return nullptr;
    }
    ApplyAttributes(*object, &stream);
    object->Init();
    if (outId != nullptr) {
        *outId = object->id;
    }
    return RegisterObject(std::move(object));
}

// Builds an object from optional records; those that are absent are skipped. Components are
// attached before the records are applied, and all of that happens before the id, Init,
// registration and Activate.
CGameObject* CGameObjectManager::CreateObject(int32_t typeId, const ObjectClassRecords& records,
                                              int32_t* outId) {
    std::unique_ptr<CGameObjectRoot> root = build(typeId);
    if (root == nullptr) {
        return nullptr;
    }
    // A bare root object has none of these parts, so for it the block is skipped and the placement
    // alone is applied.
    if (auto* object = dynamic_cast<CGameObject*>(root.get())) {
        if (records.components) {
            for (std::unique_ptr<CObjectComponent>& component : records.components(*object)) {
                object->AttachComponent(std::move(component));
            }
        }
        if (records.name) {
            object->ApplyNameRecord(*records.name);
        }
        if (records.graph) {
            object->ApplyGraphRecord(*records.graph);
        }
        if (records.model) {
            object->ApplyModelRecord(*records.model);
        }
        if (records.effect) {
            object->ApplyEffectRecord(*records.effect);
        }
    }
    if (records.placement) {
        root->ApplyPlacement(*records.placement);
    }
    issueId(*root);
    root->Init();
    if (outId != nullptr) {
        *outId = root->id;
    }
    CGameObject* registered = RegisterObject(std::move(root));
    if (registered != nullptr) {
        registered->Activate();
    }
    return registered;
}

// mApart owns the object and the table merely lists it. Such an object is not in the grid, so
// GetObject does not find it and UpdateObjects does not reach it through the frame's ids. The
// caller must already have checked that it is a CGameObject, because the cast here is unchecked.
void CGameObjectManager::keepApart(std::unique_ptr<CGameObjectRoot> object,
                                   std::vector<CGameObject*>& table) {
    auto* raw = static_cast<CGameObject*>(object.release());
    mApart.emplace_back(raw);
    table.push_back(raw);
}

// Consumes the object on every path and lets the type id decide who keeps it. A non-null result is
// an object that has found an owner; null covers objects dropped, refused, or passed to an owner
// that callers here do not deal with.
CGameObject* CGameObjectManager::RegisterObject(std::unique_ptr<CGameObjectRoot> root) {
    if (root == nullptr) {
        return nullptr;
    }
    const int32_t typeId = root->typeId;
    if (typeId == 20004 || typeId == 20007) {
        // Dock points belong to the level's dock manager; without one (no
        // level) the root-object owner keeps them.
        CDockManager* docks = CDockManager::GetInstance();
        // The cast is tested while root still owns the object. If it is no CDockPoint, nothing has
        // been released and the root-object owner can take it.
        if (docks != nullptr && dynamic_cast<CDockPoint*>(root.get()) != nullptr) {
            docks->AddDockPoint(
                std::unique_ptr<CDockPoint>(static_cast<CDockPoint*>(root.release())));
            return nullptr;
        }
        mRootOwner.AddObject(std::move(root));
        return nullptr;
    }
    // Type 0 is not kept: root still owns the object and deletes it on return.
    if (typeId == 0) {
        return nullptr;
    }
    // Every other type is a full game object; a factory that made a bare
    // root object for one has nothing the tables could keep.
    if (dynamic_cast<CGameObject*>(root.get()) == nullptr) {
        std::fprintf(stderr, "error: object of type %d is no game object and is not registered\n",
                     typeId);
        return nullptr;
    }
    CGameObject* raw = static_cast<CGameObject*>(root.get());
    switch (typeId) {
        case 20005:
        case 130015:
            keepApart(std::move(root), mQuestHelpers);
            return raw;
        case 20010:
            keepApart(std::move(root), mObjects20010);
            return nullptr;
        case 70001:
            // When this hook is set it becomes the owner, and neither mApart, mCutsceneObjects nor
            // onCutsceneObject sees the object. Without it the manager keeps the object and
            // announces it.
            if (adoptCutsceneObject) {
                adoptCutsceneObject(
                    std::unique_ptr<CGameObject>(static_cast<CGameObject*>(root.release())));
                return raw;
            }
            keepApart(std::move(root), mCutsceneObjects);
            if (onCutsceneObject) {
                onCutsceneObject(*raw);
            }
            return raw;
        case 120002:
            // Before a level is loaded the object leaves its graph states and is deleted with
            // root. Afterwards mApart owns it, and no table lists it, so the returned pointer is
            // how the caller reaches it.
            if (!mLevelLoaded) {
                raw->ExitGraphStates();
                return nullptr;
            }
            mApart.emplace_back(static_cast<CGameObject*>(root.release()));
            return raw;
        default:
            break;
    }
    // Read before ownership moves on, because a refused object is already destroyed when the
    // message below needs its id.
    const int32_t id = raw->id;
    std::unique_ptr<CGameObject> object(static_cast<CGameObject*>(root.release()));
    if (!mGrid.Insert(std::move(object))) {
        std::fprintf(stderr,
                     "error: an object of type %d is refused: id %d belongs to a live object\n",
                     typeId, id);
        return nullptr;
    }
    // The two announcements exclude each other: a random quest object is not reported as an enemy
    // even if IsEnemy holds, and three further types are left out of the enemy report by number.
    if (typeId == 140015 || typeId == 140024) {
        mRandomQuestObjects.push_back(raw);
        if (onRandomQuestObject) {
            onRandomQuestObject(*raw);
        }
    } else if (typeId != 65007 && typeId != 65012 && typeId != 70002 && raw->IsEnemy() &&
               onEnemyRegistered) {
        onEnemyRegistered(*raw);
    }
    return raw;
}

// Gives the caller ownership after clearing the pointers in the grid, the random quest list and
// the enemy list. A new list of pointers to grid objects must be cleared here too. Objects kept in
// mApart are not in the id map, so for their ids the result is null.
std::unique_ptr<CGameObject> CGameObjectManager::detach(int32_t id) {
    std::unique_ptr<CGameObject> object = mGrid.Remove(id);
    if (object != nullptr) {
        CGameObject* raw = object.get();
        auto drop = [raw](std::vector<CGameObject*>& list) {
            list.erase(std::remove(list.begin(), list.end(), raw), list.end());
        };
        drop(mRandomQuestObjects);
        drop(mEnemyObjects);
    }
    return object;
}

void CGameObjectManager::DestroyObject(int32_t id) {
    CGameObject* object = mGrid.Find(id);
    if (object == nullptr) {
        return;
    }
    object->removedFromWorld = 1;
    // A graph that removes its own object is still running: the object
    // exits its graph states when that update returns, not under it.
    const bool graphRunning = object->graphBusy != 0;
    if (!graphRunning) {
        object->ExitGraphStates();
    }
    // If neither a frame nor the object's graph is running, this local deletes the object when the
    // function returns, and the caller's pointer to it is dead from then on.
    std::unique_ptr<CGameObject> owned = detach(id);
    // Inside a frame the object may be the one being updated, or one a pass
    // still holds; a running graph holds it too. It is unfindable from now on
    // and freed when the frame ends.
    if (mPhase != kIdle || graphRunning) {
        mDoomed.push_back(std::move(owned));
    }
}

// A timeBeforeSleep of 0 marks an object as dead. The ids are gathered first and deleted
// afterwards, so the scan does not run over objects that are being removed.
void CGameObjectManager::FlushDeadObjects(const CObjectIterator& iterator) {
    std::vector<int32_t> dead;
    for (int32_t id : iterator.ids) {
        CGameObject* object = mGrid.Find(id);
        if (object != nullptr && object->timeBeforeSleep == 0) {
            dead.push_back(id);
        }
    }
    deleteDead(dead);
}

// Frees objects at once, without going through mDoomed, so no caller up the stack may still be
// using one of them. Each id is looked up again because it can be listed twice or vanish when an
// earlier object leaves its graph states.
void CGameObjectManager::deleteDead(const std::vector<int32_t>& dead) {
    for (int32_t id : dead) {
        CGameObject* object = mGrid.Find(id);
        if (object == nullptr) {
            continue;
        }
        object->ExitGraphStates();
        std::unique_ptr<CGameObject> owned = detach(id);
        owned.reset();
    }
}

void CGameObjectManager::FlushDeadObjects() {
    FlushDeadObjects(IterateAll());
}

void CGameObjectManager::DestroyAllObjects() {
    FlushDeadObjects();
    // Graph states are left in a pass of their own, while the remaining objects still exist, so
    // that a state being left can still look up other objects. Deletion starts after that.
    for (auto& [id, object] : mGrid.objects) {
        object->ExitGraphStates();
    }
    const CObjectIterator all = IterateAll();
    for (int32_t id : all.ids) {
        if (id != kPlayerObjectId) {
            std::unique_ptr<CGameObject> owned = detach(id);
            owned.reset();
        }
    }
    // The hero goes last, so the destructors of the other objects can still find it through
    // GetPlayer.
    std::unique_ptr<CGameObject> hero = detach(kPlayerObjectId);
    hero.reset();
    mDoomed.clear();
}

// --- Look-ups ---

CGameObject* CGameObjectManager::GetObject(int32_t id) const {
    return mGrid.Find(id);
}

// Turns a reference from object data into an object. A few values are codes relative to the source
// or the hero; anything else is taken as an id, and an unknown id gives null.
CGameObject* CGameObjectManager::ResolveObjectRef(CGameObject* source, int32_t reference) const {
    switch (reference) {
        case object_ref::kSelf:
        case object_ref::kSelfAlias:
            return source;
        case object_ref::kPlayer:
            return GetPlayer();
        case object_ref::kCombatTarget:
            return source != nullptr && source->combat != nullptr ? source->combat->GetTarget()
                                                                  : nullptr;
        case object_ref::kPlayerHeldFirst:
        case object_ref::kPlayerHeldSecond:
        case object_ref::kPlayerHeldThird: {
            // Held objects need both the player service and a hero in the grid. The second held
            // reference, for example, becomes slot 1, and the id the service gives for that slot
            // is then looked up like any other.
            if (mServices.player == nullptr || GetPlayer() == nullptr) {
                return nullptr;
            }
            const int32_t slot = reference == object_ref::kPlayerHeldFirst    ? 0
                                 : reference == object_ref::kPlayerHeldSecond ? 1
                                                                              : 2;
            return GetObject(mServices.player->HeldObjectId(slot));
        }
        case object_ref::kNone:
            return nullptr;
        default:
            return GetObject(reference);
    }
}

Vec3 CGameObjectManager::GetRefPosition(CGameObject* source, int32_t reference,
                                        int32_t distance) const {
    // Reference 5 names a point rather than an object, so it is handled before ResolveObjectRef.
    // From (10, 20, 0) with a heading of (1, 0, 0) and a distance of 30 the result is (40, 20, 0).
    if (reference == 5) {
        if (source == nullptr) {
            return Vec3();
        }
        float ahead = static_cast<float>(distance);
        // A distance of -1 asks for the number stored under key 12. If that entry is missing the
        // distance is 0 and the result is the source's own position.
        if (distance == -1) {
            const ObjectNumber* number = FindByKey(12);
            ahead = number != nullptr ? static_cast<float>(number->value) : 0.0f;
        }
        const Vec3 heading = source->GetPlanarHeading();
        return source->position + heading * ahead;
    }
    CGameObject* target = ResolveObjectRef(source, reference);
    // A missing source gives a default Vec3 even when the reference, such as the player's, could
    // be resolved without one.
    return source != nullptr && target != nullptr ? target->position : Vec3();
}

// Without a centre the whole id map is searched, state 1 included. With one, the search covers the
// cells around it and leaves out objects in state 1; a centre outside the grid finds nothing. An
// object must pass all predicates, so a count of 0 accepts everything visited.
void CGameObjectManager::FindObjects(std::vector<CGameObject*>& out,
                                     const CObjectQuery* const* predicates, int32_t count,
                                     CGameObject* centre, int32_t maximum) {
    out.clear();
    if (out.capacity() < 128) {
        out.reserve(128);
    }
    if (maximum <= 0) {
        return;
    }
    // In the cells, objects in state 1 are left to the global list. They are
    // told apart after the predicates, which mostly read only the position:
    // the state lies elsewhere in the object, and most objects never get
    // that far.
    auto visit = [&](CGameObject* object, bool inCell) {
        // The result of visit says whether to go on, not whether the object matched. With a
        // maximum of 2, the second match makes 2 < 2 false and ends the search.
        for (int32_t i = 0; i < count; ++i) {
            if (!predicates[i]->Test(*object)) {
                return true;
            }
        }
        if (inCell && object->GetState() == 1) {
            return true;
        }
        out.push_back(object);
        return static_cast<int32_t>(out.size()) < maximum;
    };
    if (centre == nullptr) {
        for (auto& [id, object] : mGrid.objects) {
            if (!visit(object.get(), false)) {
                return;
            }
        }
        return;
    }
    // Queries change nothing, so the cells are walked in place.
    const AreaCells area = areaCellsAround(mGrid, mGrid.CellIndexOf(centre->position));
    for (int32_t i = 0; i < area.count; ++i) {
        for (CGameObject* object : mGrid.cells[static_cast<size_t>(area.index[i])].objects) {
            if (!visit(object, true)) {
                return;
            }
        }
    }
}

// Does the centred search of FindObjects, cut down to a square of half-width reach around point.
// The cells still come from around centre, so a point far from it finds little or nothing.
void CGameObjectManager::FindObjectsNear(std::vector<CGameObject*>& out,
                                         const CObjectQuery* const* predicates, int32_t count,
                                         CGameObject* centre, const Vec3& point, float reach,
                                         int32_t maximum) {
    const double lowX = static_cast<double>(point.x) - reach;
    const double highX = static_cast<double>(point.x) + reach;
    const double lowY = static_cast<double>(point.y) - reach;
    const double highY = static_cast<double>(point.y) + reach;
    // Falls back to the plain search when no usable square exists; the negated comparison also
    // catches a NaN reach. That search ignores the square, so callers that need an exact distance
    // must pass a predicate for it.
    if (centre == nullptr || !(reach >= 0.0f) || !std::isfinite(lowX) || !std::isfinite(highX) ||
        !std::isfinite(lowY) || !std::isfinite(highY)) {
        FindObjects(out, predicates, count, centre, maximum);
        return;
    }
    out.clear();
    if (out.capacity() < 128) {
        out.reserve(128);
    }
    if (maximum <= 0) {
        return;
    }
    // The columns and rows a point of the square can be filed in, counted
    // as CellIndexOf counts them (the count never falls as a coordinate
    // grows, so the square's corners bound it).
    const auto line = [this](double offset) {
        return static_cast<int64_t>(std::clamp(offset, -2e9, 2e9)) / mGrid.cellSize;
    };
    // An object that left the grid stays in the edge cell it left from, so
    // a square beyond an edge still reaches that edge's cells.
    const int64_t firstColumn = std::min<int64_t>(line(lowX - mGrid.minX), mGrid.columns - 1);
    // The low bounds are capped at the last line and the high ones raised to 0. With 10 columns, a
    // square over columns 12 to 14 becomes 9 to 14, so column 9 is still searched.
    const int64_t lastColumn = std::max<int64_t>(line(highX - mGrid.minX), 0);
    const int64_t firstRow = std::min<int64_t>(line(lowY - mGrid.minY), mGrid.rows - 1);
    const int64_t lastRow = std::max<int64_t>(line(highY - mGrid.minY), 0);
    const AreaCells area = areaCellsAround(mGrid, mGrid.CellIndexOf(centre->position));
    for (int32_t i = 0; i < area.count; ++i) {
        const int32_t index = area.index[i];
        // Undoes the numbering of CellIndexOf: with 10 columns, cell 12 is column 2, row 1.
        // Columns cannot be 0 here, because a grid without cells gives an empty area.
        const int64_t column = index % mGrid.columns;
        const int64_t row = index / mGrid.columns;
        if (column < firstColumn || column > lastColumn || row < firstRow || row > lastRow) {
            continue;
        }
        for (CGameObject* object : mGrid.cells[static_cast<size_t>(index)].objects) {
            const double x = object->position.x;
            const double y = object->position.y;
            // Tests the real position before the predicates, since a cell in range may reach past
            // the square and an edge cell may hold objects that have left the grid. The negated
            // form also drops NaN positions.
            if (!(x >= lowX && x <= highX && y >= lowY && y <= highY)) {
                continue;
            }
            bool accepted = true;
            for (int32_t p = 0; p < count && accepted; ++p) {
                accepted = predicates[p]->Test(*object);
            }
            // As in FindObjects: objects in state 1 are the global list's.
            if (!accepted || object->GetState() == 1) {
                continue;
            }
            out.push_back(object);
            if (static_cast<int32_t>(out.size()) >= maximum) {
                return;
            }
        }
    }
}

void CGameObjectManager::RestoreSavedObjectStates() {
    // The object-state table of the save game is not kept by this manager:
    // each persistent object reads its own entry through the blob section.
    const CObjectIterator all = IterateAll();
    // The loop runs over copied ids and looks each one up again, so a restore that adds or removes
    // objects does not disturb it.
    for (int32_t id : all.ids) {
        CGameObject* object = mGrid.Find(id);
        if (object != nullptr && object->HasSavedState()) {
            object->RestoreState();
        }
    }
}

void CGameObjectManager::ActivateAllObjects() {
    const CObjectIterator all = IterateAll();
    for (int32_t id : all.ids) {
        if (CGameObject* object = mGrid.Find(id)) {
            object->Activate();
        }
    }
}

// --- Iteration ---

CObjectIterator CGameObjectManager::IterateAll() const {
    CObjectIterator iterator;
    collectAll(iterator);
    return iterator;
}

// Clearing keeps the vector's capacity, so the iterators held by the manager can be refilled each
// frame without allocating again once they have grown.
void CGameObjectManager::collectAll(CObjectIterator& iterator) const {
    iterator.ids.clear();
    iterator.ids.reserve(mGrid.objects.size());
    for (const auto& [id, object] : mGrid.objects) {
        iterator.ids.push_back(id);
    }
}

CObjectIterator CGameObjectManager::IterateArea(const Vec3& position, bool withGlobals) const {
    CObjectIterator iterator;
    collectArea(iterator, position, withGlobals);
    return iterator;
}

// State 1 objects are skipped in the cells and added from the global list, so an id appears once
// even if its object is in both. Without withGlobals they are missing altogether, and for a
// position outside the grid they are the whole result.
void CGameObjectManager::collectArea(CObjectIterator& iterator, const Vec3& position,
                                     bool withGlobals) const {
    iterator.ids.clear();
    const AreaCells area = areaCellsAround(mGrid, mGrid.CellIndexOf(position));
    for (int32_t i = 0; i < area.count; ++i) {
        for (CGameObject* object : mGrid.cells[static_cast<size_t>(area.index[i])].objects) {
            if (object->GetState() != 1) {
                iterator.ids.push_back(object->id);
            }
        }
    }
    if (withGlobals) {
        for (CGameObject* object : mGrid.globalObjects) {
            iterator.ids.push_back(object->id);
        }
    }
}

// --- Frame ---

void CGameObjectManager::BeginFrame() {
    mPhase = kCollecting;
    CGameObject* hero = GetPlayer();
    // The request lasts for one frame: OnObjectMoved sets it when the hero enters another cell,
    // and it is cleared here. Without a hero there is no area to choose, so the whole map is
    // taken.
    if (mUpdateAllRequested || hero == nullptr) {
        mUpdateAllRequested = false;
        collectAll(mFrameIterator);
        mAllIterator.ids.assign(mFrameIterator.ids.begin(), mFrameIterator.ids.end());
    } else {
        collectArea(mFrameIterator, hero->position, true);
        collectAll(mAllIterator);
    }
    // With no centre this searches the whole map and not just the hero's area, stopping at
    // kMaxEnemies.
    mEnemyObjects.clear();
    const CQueryEnemy enemy;
    const CObjectQuery* predicates[] = {&enemy};
    FindObjects(mEnemyObjects, predicates, 1, nullptr, kMaxEnemies);
}

void CGameObjectManager::updateObject(CGameObject& object, int32_t dt) {
    // Whole milliseconds go to the object; the fraction is carried into the
    // next frame rather than dropped, which under a small scale dropped
    // every frame whole.
    int32_t scaled = dt;
    if (object.timeScale != 100) {
        // With a dt of 16 and a scale of 5, the first frame gives 80 hundredths: 0 whole and 80
        // carried. The next gives 160: 1 whole and 60 carried.
        const int64_t hundredths = int64_t{dt} * object.timeScale + object.scaledFrameCarry;
        const int64_t whole = hundredths / 100;
        object.scaledFrameCarry = static_cast<int32_t>(hundredths - whole * 100);
        scaled = static_cast<int32_t>(std::clamp<int64_t>(whole, INT32_MIN, INT32_MAX));
    } else {
        // At normal speed the remainder is dropped, so a fraction from an earlier slow spell does
        // not turn up in a later one.
        object.scaledFrameCarry = 0;
    }
    object.scaledFrameTime = scaled;
    object.Update(scaled);
    ++mUpdatedCount;
}

int32_t CGameObjectManager::dockCarrierId() const {
    CGameObject* hero = GetPlayer();
    return hero != nullptr && dockCarrierOf ? dockCarrierOf(*hero) : -1;
}

// The order is carrier, root objects, dock points, hero, then the rest of the frame list. The hero
// is therefore updated after the object carrying it and sees where that object is in this frame.
void CGameObjectManager::UpdateObjects(int32_t dt) {
    mPhase = kUpdating;
    mUpdatedCount = 0;
    CGameObject* carrier = nullptr;
    const int32_t carrierId = dockCarrierId();
    if (carrierId != -1) {
        carrier = GetObject(carrierId);
        // If the hook names the hero itself, it is not updated here, because its own turn comes
        // below.
        if (carrier != nullptr && !isHero(*carrier)) {
            updateObject(*carrier, dt);
        } else {
            carrier = nullptr;
        }
    }
    // The loop below skips this id. It stays -1 when no carrier was updated, so an object that
    // merely was named is not left out.
    const int32_t carrierUpdated = carrier != nullptr ? carrierId : -1;
    mRootOwner.Update(dt);
    if (CDockManager* docks = CDockManager::GetInstance()) {
        docks->Update(dt);
    }
    // The hero is looked up again rather than remembered, since the updates before this point may
    // have removed it.
    if (CGameObject* hero = GetPlayer()) {
        updateObject(*hero, dt);
    }
    for (int32_t id : mFrameIterator.ids) {
        if (id == carrierUpdated) {
            continue;
        }
        // An object destroyed earlier in the frame is no longer found. One created during the
        // frame is not in the list and waits for a later BeginFrame.
        CGameObject* object = mGrid.Find(id);
        if (object != nullptr && !isHero(*object)) {
            updateObject(*object, dt);
        }
    }
}

void CGameObjectManager::EndFrame() {
    mPhase = kFinishing;
    mEnemyObjects.clear();
    // The positions are kept and the dead found in one look-up an object;
    // keeping a position kills nothing, so the dead are those a second pass
    // would find.
    std::vector<int32_t> dead;
    for (int32_t id : mFrameIterator.ids) {
        if (CGameObject* object = mGrid.Find(id)) {
            // This covers the objects in the frame's list; one outside the hero's area keeps the
            // previousPosition of the last frame that included it.
            object->previousPosition = object->position;
            if (object->timeBeforeSleep == 0) {
                dead.push_back(id);
            }
        }
    }
    // Deletion comes before mDoomed is cleared and while mPhase is not yet idle, so an object
    // destroyed by another one's graph exit is parked and still freed in this frame.
    deleteDead(dead);
    mFrameIterator.ids.clear();
    mAllIterator.ids.clear();
    mDoomed.clear();
    mPhase = kIdle;
}

// --- Grid maintenance ---

void CGameObjectManager::OnObjectMoved(CGameObject& object) {
    // The grid must own this very object. One still being built, one kept apart, or one whose id
    // belongs to another object must not be filed, as nothing would remove its pointer later.
    if (!object.HasFlags(object_flags::kGridFiled) || mGrid.Find(object.id) != &object) {
        return;
    }
    const int32_t cell = mGrid.CellIndexOf(object.position);
    if (cell == -1) {
        // The object stays in its last cell, so that the frames visiting that
        // cell find it and delete it. The hero leaving the grid is a level
        // without bounds for it, not the end of the game: it lives on.
        if (!isHero(object)) {
            object.SetSleepTime(0);
        }
        // While the hero is outside the grid, its position has no cells around it, so BeginFrame
        // collects the global objects alone.
        return;
    }
    if (cell != object.gridCell) {
        mGrid.File(object, cell);
        if (isHero(object)) {
            // The hero's new area differs from the one updated so far, and the next BeginFrame
            // answers that with one update of the whole map.
            mUpdateAllRequested = true;
        }
    }
}

// Brings the filing in line with the kGridFiled flag, so it has to be called after the flag has
// changed.
void CGameObjectManager::SetGridMembership(CGameObject& object) {
    if (mGrid.Find(object.id) != &object) {
        return;
    }
    if (object.HasFlags(object_flags::kGridFiled)) {
        mGrid.File(object, mGrid.CellIndexOf(object.position));
    } else {
        mGrid.Unfile(object);
    }
}

// Must be called before the object's stateId is overwritten, because it compares the old state
// with the new one and does not store the new one itself. Objects outside the grid are ignored;
// Insert lists them later if they arrive in state 1.
void CGameObjectManager::SetObjectState(CGameObject& object, int32_t newState) {
    if (newState == object.stateId || mGrid.Find(object.id) != &object) {
        return;
    }
    if (object.stateId == 1) {
        mGrid.RemoveGlobal(object);
    }
    if (newState == 1) {
        mGrid.AddGlobal(object);
    }
}

// --- Queries ---

bool CQueryAny::Test(CGameObject& /*object*/) const {
    return true;
}

bool CQueryTypeId::Test(CGameObject& object) const {
    return object.typeId == typeId;
}

bool CQueryTypeIdList::Test(CGameObject& object) const {
    return std::find(typeIds.begin(), typeIds.end(), object.typeId) != typeIds.end();
}

// Ignores the object's own height and adds the query's fixed heightTerm instead. With offsets 3
// and 4 and a heightTerm of 0 the sum is 25, which passes a radius of 6 but not one of 5, since
// the limit itself is excluded.
bool CQueryWithinRadius2D::Test(CGameObject& object) const {
    const float dx = object.position.x - centre.x;
    const float dy = object.position.y - centre.y;
    return dx * dx + dy * dy + heightTerm * heightTerm < radiusSquared;
}

bool CQueryWithinRadius3D::Test(CGameObject& object) const {
    const float dx = object.position.x - centre.x;
    const float dy = object.position.y - centre.y;
    const float dz = object.position.z - centre.z;
    return static_cast<double>(dx * dx + dy * dy + dz * dz) < radiusSquared;
}

// Judges direction in the ground plane from the cosine between facing and the line to the object,
// provided facing has unit length. With passNear set, objects very close to the point pass
// whatever their direction.
bool CQueryInFront::Test(CGameObject& object) const {
    const float dx = object.position.x - point.x;
    const float dy = object.position.y - point.y;
    const float squared = dx * dx + dy * dy;
    if (passNear && squared < kNearSquared) {
        return true;
    }
    const float length = std::sqrt(squared);
    // An object exactly at the point has no direction; it counts as 0, which also avoids dividing
    // by zero.
    const float dot = length > 0.0f ? (facing.x * dx + facing.y * dy) / length : 0.0f;
    // A positive threshold applies from kFarDistance on, and closer objects need only be in the
    // front half. With a threshold of 0.5, an object 80 degrees to the side has about 0.17: it
    // passes when close and fails when far.
    if (threshold <= 0.0f || length >= kFarDistance) {
        return dot > threshold;
    }
    return dot >= 0.0f;
}

// The range counts up and down from height, with the ends excluded: a height of 10 and a range of
// 2 accept values between 8 and 12.
bool CQueryHeightBand::Test(CGameObject& object) const {
    return std::fabs(object.position.z - height) < range;
}

bool CQueryCombatValue::Test(CGameObject& object) const {
    // An object without a combat part fails before its value is read, so it does not match even a
    // search for 0.
    return object.combat != nullptr && object.GetCombatValue() == value;
}

bool CQueryHasVisual::Test(CGameObject& object) const {
    return object.HasFlags(object_flags::kVisible) && object.sceneNode != nullptr;
}

bool CQueryLinkedProp::Test(CGameObject& object) const {
    if (object.typeId != 65007 && object.typeId != 130005 && object.typeId != 65012) {
        return false;
    }
    // The link interface is not part of CGameObject, hence the cast. Both links must match in
    // their order, so an object holding the same pair swapped is not found.
    const auto* linked = dynamic_cast<const ILinkedObject*>(&object);
    return linked != nullptr && linked->GetLinkFirst() == first &&
           linked->GetLinkSecond() == second;
}

// Makes the same link comparison as CQueryLinkedProp, but for one type chosen by the query.
bool CQueryTypeAndLink::Test(CGameObject& object) const {
    if (object.typeId != typeId) {
        return false;
    }
    const auto* linked = dynamic_cast<const ILinkedObject*>(&object);
    return linked != nullptr && linked->GetLinkFirst() == first &&
           linked->GetLinkSecond() == second;
}

bool CQueryEnemy::Test(CGameObject& object) const {
    return object.IsEnemy();
}

bool CQueryMember::Test(CGameObject& object) const {
    // Calls the chosen member function on the object and takes its answer. A query without one
    // matches nothing.
    return member != nullptr && (object.*member)();
}
