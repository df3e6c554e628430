/*
 * Stores each object in a map under a falling id and drives it from Update. Every way of creating
 * one ends in add, which takes ownership. Update first runs the objects whose mode bits fit the
 * current state, then erases those whose sleep time is 0. ReleaseObject only sets that time, so an
 * object can be released during its own update without being destroyed under it.
 */
#include "extra_object_manager.h"

#include "game_object.h"

namespace {

// The state types of the screens an object may run under, in the order
// they are tested.
constexpr int32_t kStateIngameHud = 3;
constexpr int32_t kStatePauseMenu = 4;
constexpr int32_t kStateSkillTree = 7;

// State types are plain numbers, not bits, so each is matched to its own mode bit. Mode bits 5 run
// under states 3 and 7 but not 4; under any other state nothing runs.
bool RunsUnder(int32_t modeBits, int32_t stateType) {
    if (stateType == kStateIngameHud) {
        return (modeBits & CExtraObjectManager::kModeIngameHud) != 0;
    }
    if (stateType == kStatePauseMenu) {
        return (modeBits & CExtraObjectManager::kModePauseMenu) != 0;
    }
    if (stateType == kStateSkillTree) {
        return (modeBits & CExtraObjectManager::kModeSkillTree) != 0;
    }
    return false;
}

}  // namespace

CExtraObjectManager::CExtraObjectManager() {
    sInstance = this;
}

CExtraObjectManager::~CExtraObjectManager() {
    // The objects go while the instance is still published, so their destructors can still reach
    // it.
    mObjects.clear();
    // A manager constructed later has replaced the pointer, which must then stay.
    if (sInstance == this) {
        sInstance = nullptr;
    }
}

int32_t CExtraObjectManager::add(std::unique_ptr<CGameObject> object, int32_t modeBits) {
    // The first object gets -100, the next -101; ids are not reused, even after Clear.
    const int32_t id = mNextId--;
    object->id = id;
    mObjects[id] = Entry{std::move(object), modeBits};
    return id;
}

int32_t CExtraObjectManager::CreateGraphObject(const std::vector<std::string>& graphs,
                                               int32_t modeBits) {
    auto object = std::make_unique<CGameObject>(-1);
    object->CreateGraphChain(graphs);
    object->SetFlags(2, true);
    return add(std::move(object), modeBits);
}

void CExtraObjectManager::AddWithGraph(std::unique_ptr<CGameObject> object,
                                       const std::string& graph, int32_t modeBits) {
    if (object == nullptr) {
        return;
    }
    GraphRecord record;
    record.graphs.push_back(graph);
    record.run = true;
    object->ApplyGraphRecord(record);
    add(std::move(object), modeBits);
}

void CExtraObjectManager::CreateWithGraph(const std::string& graph, int32_t modeBits) {
    AddWithGraph(std::make_unique<CGameObject>(-1), graph, modeBits);
}

void CExtraObjectManager::SetMode(int32_t id, int32_t modeBits) {
    if (auto found = mObjects.find(id); found != mObjects.end()) {
        found->second.modeBits = modeBits;
    }
}

void CExtraObjectManager::AddModeBits(int32_t id, int32_t bits) {
    if (auto found = mObjects.find(id); found != mObjects.end()) {
        found->second.modeBits |= bits;
    }
}

void CExtraObjectManager::ClearModeBits(int32_t id, int32_t bits) {
    if (auto found = mObjects.find(id); found != mObjects.end()) {
        found->second.modeBits &= ~bits;
    }
}

int32_t CExtraObjectManager::ModeBits(int32_t id) const {
    auto found = mObjects.find(id);
    return found != mObjects.end() ? found->second.modeBits : 0;
}

CGameObject* CExtraObjectManager::FindObject(int32_t id) const {
    auto found = mObjects.find(id);
    return found != mObjects.end() ? found->second.object.get() : nullptr;
}

void CExtraObjectManager::ReleaseObject(int32_t id) {
    if (CGameObject* object = FindObject(id)) {
        object->SetSleepTime(0);
    }
}

void CExtraObjectManager::Update(int32_t dt, int32_t stateType) {
    if (mObjects.empty()) {
        return;
    }
    mRelease.clear();
    for (auto& [id, entry] : mObjects) {
        CGameObject& object = *entry.object;
        if (RunsUnder(entry.modeBits, stateType)) {
            // At a time scale of 50, a dt of 33 becomes 16, the fraction being cut. The product is
            // 64-bit so that it cannot overflow.
            const int32_t scaled = object.timeScale == 100
                                       ? dt
                                       : static_cast<int32_t>(int64_t{dt} * object.timeScale / 100);
            object.scaledFrameTime = scaled;
            object.Update(scaled);
        }
        // Tested outside the screen check, so a paused object is deleted as well. Erasing waits
        // until after the walk, as it would invalidate the loop's iterator.
        if (object.timeBeforeSleep == 0) {
            mRelease.push_back(id);
        }
    }
    // An object's update may release others, so each id is looked up again.
    for (int32_t id : mRelease) {
        mObjects.erase(id);
    }
    mRelease.clear();
}

void CExtraObjectManager::Clear() {
    mObjects.clear();
}
