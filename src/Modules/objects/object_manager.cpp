#include "object_manager.h"

#include <algorithm>
#include <cmath>

#include "object_components.h"

CGameObjectManager::CGameObjectManager(ObjectServices services) : mServices(services) {
    sInstance = this;
}

CGameObjectManager::~CGameObjectManager() {
    Clear();
    if (sInstance == this) {
        sInstance = nullptr;
    }
}

void CGameObjectManager::Clear() {
    // Objects reach the manager while they are destroyed (carriers, grid),
    // so each leaves the tables before it is deleted.
    while (!mObjects.empty()) {
        auto first = mObjects.begin();
        std::unique_ptr<CGameObject> object = std::move(first->second);
        mObjects.erase(first);
        unfile(*object);
        mState1.erase(std::remove(mState1.begin(), mState1.end(), object.get()), mState1.end());
        object.reset();
    }
}

CGameObject* CGameObjectManager::CreateObject(int32_t typeId, const ObjectClassRecords& records,
                                              int32_t* outId) {
    std::unique_ptr<CGameObject> object =
        mFactory ? mFactory(typeId) : std::make_unique<CGameObject>(typeId);
    if (object == nullptr) {
        return nullptr;
    }
    ApplyAttributes(*object, records);
    object->id = typeId == object_type::kPlayer ? kPlayerObjectId : mNextId++;
    object->Init();
    if (outId != nullptr) {
        *outId = object->id;
    }
    CGameObject* raw = object.get();
    const int32_t id = raw->id;
    // An id taken twice replaces nothing: the newcomer is refused.
    if (mObjects.count(id) != 0) {
        return nullptr;
    }
    mObjects[id] = std::move(object);
    if (raw->IsGridFiled()) {
        UpdateGridFiling(*raw);
    }
    if (raw->stateId == 1) {
        mState1.push_back(raw);
    }
    raw->Activate();
    return raw;
}

void CGameObjectManager::ApplyAttributes(CGameObject& object, const ObjectClassRecords& records) {
    if (records.components) {
        for (std::unique_ptr<CObjectComponent>& component : records.components(object)) {
            object.AttachComponent(std::move(component));
        }
    }
    if (records.name) {
        object.ApplyNameRecord(*records.name);
    }
    if (records.graph) {
        object.ApplyGraphRecord(*records.graph);
    }
    if (records.model) {
        object.ApplyModelRecord(*records.model);
    }
    if (records.effect) {
        object.ApplyEffectRecord(*records.effect);
    }
    if (records.placement) {
        object.ApplyPlacement(*records.placement);
    }
}

CGameObject* CGameObjectManager::GetObject(int32_t id) const {
    auto found = mObjects.find(id);
    return found != mObjects.end() ? found->second.get() : nullptr;
}

CGameObject* CGameObjectManager::ResolveObjectRef(CGameObject* reference, int32_t code) const {
    switch (code) {
        case object_ref::kSelf:
        case object_ref::kSelfAlias:
            return reference;
        case object_ref::kPlayer:
            return GetPlayer();
        case object_ref::kCombatTarget:
            return reference != nullptr && reference->combat != nullptr
                       ? reference->combat->GetTarget()
                       : nullptr;
        case object_ref::kPlayerHeldFirst:
        case object_ref::kPlayerHeldSecond:
        case object_ref::kPlayerHeldThird: {
            if (mServices.player == nullptr || GetPlayer() == nullptr) {
                return nullptr;
            }
            const int32_t slot = code == object_ref::kPlayerHeldFirst    ? 0
                                 : code == object_ref::kPlayerHeldSecond ? 1
                                                                         : 2;
            return GetObject(mServices.player->HeldObjectId(slot));
        }
        case object_ref::kNone:
            return nullptr;
        default:
            return GetObject(code);
    }
}

void CGameObjectManager::UpdateObjects(int32_t dt) {
    auto step = [dt](CGameObject& object) {
        // Truncating integer division, as the frame has always been cut.
        const int32_t scaled = object.timeScale == 100
                                   ? dt
                                   : static_cast<int32_t>(int64_t{dt} * object.timeScale / 100);
        object.scaledFrameTime = scaled;
        object.Update(scaled);
    };
    CGameObject* player = GetPlayer();
    if (player != nullptr) {
        step(*player);
    }
    // Objects may be created during the frame; only those present at its
    // start are updated, by id so that the order is stable.
    std::vector<int32_t> ids;
    ids.reserve(mObjects.size());
    for (const auto& [id, object] : mObjects) {
        if (object.get() != player) {
            ids.push_back(id);
        }
    }
    for (int32_t id : ids) {
        if (CGameObject* object = GetObject(id)) {
            step(*object);
        }
    }
}

void CGameObjectManager::RemoveSleepingObjects() {
    for (auto it = mObjects.begin(); it != mObjects.end();) {
        CGameObject& object = *it->second;
        if (object.timeBeforeSleep != 0) {
            ++it;
            continue;
        }
        object.ExitGraphStates();
        std::unique_ptr<CGameObject> owned = std::move(it->second);
        it = mObjects.erase(it);
        unfile(*owned);
        mState1.erase(std::remove(mState1.begin(), mState1.end(), owned.get()), mState1.end());
    }
}

int32_t CGameObjectManager::CellOf(const Vec3& position) {
    const float fx = std::floor((position.x + kGridHalfExtent) / kGridCellSize);
    const float fy = std::floor((position.y + kGridHalfExtent) / kGridCellSize);
    if (!(fx >= 0.0f && fy >= 0.0f && fx < kGridCellsPerSide && fy < kGridCellsPerSide)) {
        return -1;
    }
    return static_cast<int32_t>(fy) * kGridCellsPerSide + static_cast<int32_t>(fx);
}

void CGameObjectManager::unfile(CGameObject& object) {
    if (object.gridCell == -1) {
        return;
    }
    auto range = mGrid.equal_range(object.gridCell);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == &object) {
            mGrid.erase(it);
            break;
        }
    }
    object.gridCell = -1;
}

void CGameObjectManager::UpdateGridFiling(CGameObject& object) {
    if (!object.HasFlags(object_flags::kGridFiled)) {
        unfile(object);
        return;
    }
    const int32_t cell = CellOf(object.position);
    if (cell == object.gridCell) {
        return;
    }
    unfile(object);
    if (cell != -1) {
        mGrid.emplace(cell, &object);
        object.gridCell = cell;
    }
}

void CGameObjectManager::OnObjectMoved(CGameObject& object) {
    if (!object.HasFlags(object_flags::kGridFiled)) {
        return;
    }
    const int32_t cell = CellOf(object.position);
    if (cell == -1) {
        unfile(object);
        object.SetSleepTime(0);
        return;
    }
    if (cell != object.gridCell) {
        unfile(object);
        mGrid.emplace(cell, &object);
        object.gridCell = cell;
    }
}

void CGameObjectManager::OnStateChanged(CGameObject& object, int32_t newState) {
    const bool listed = std::find(mState1.begin(), mState1.end(), &object) != mState1.end();
    if (newState == 1 && !listed) {
        mState1.push_back(&object);
    } else if (newState != 1 && listed) {
        mState1.erase(std::remove(mState1.begin(), mState1.end(), &object), mState1.end());
    }
}

std::vector<CGameObject*> CGameObjectManager::ObjectsInCell(int32_t cell) const {
    std::vector<CGameObject*> result;
    auto range = mGrid.equal_range(cell);
    for (auto it = range.first; it != range.second; ++it) {
        result.push_back(it->second);
    }
    return result;
}
