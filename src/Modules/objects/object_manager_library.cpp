// The class library "gol.bin" and the tables "GameObjectAttributeNum.bin" and
// "ObjDamageInfo.bin" of the object manager.
#include "object_manager.h"

#include <cmath>

#include "mem_stream.h"
#include "settings_manager.h"
#include "vertix/logger.h"

namespace {

// A "Grid" key of "LevelSettings", or the grid's own default when the table
// or the key is missing.
float GridSetting(const char* key, float fallback) {
    float value = fallback;
    if (CSettingsManager* settings = CSettingsManager::GetInstance()) {
        if (!settings->GetFloat("Grid", FixedString128(key), value,
                                FixedString128("LevelSettings"))) {
            value = fallback;
        }
    }
    return value;
}

}  // namespace

void CGameObjectManager::LoadClassLibrary() {
    std::shared_ptr<MemStream> stream = MemStream::OpenFile("gol.bin", true);
    if (stream == nullptr) {
        return;
    }
    const ClassLibraryLoad load = ReadClassLibrary(*stream, mLibrary);
    if (!load.loaded) {
        // Objects are then made without the lists of their class: a user
        // needs to know why nothing placed takes its records.
        vertix::logf(vertix::ELL_ERROR, "gol.bin: %s; the class library is left as it was",
                     load.refused.c_str());
        return;
    }
    if (load.classesRefused > 0) {
        vertix::logf(vertix::ELL_ERROR, "gol.bin is damaged: %d of %d classes refused",
                     load.classesRefused, load.classesRead + load.classesRefused);
    }
}

void CGameObjectManager::LoadTables() {
    // A missing table is an empty one.
    if (std::shared_ptr<MemStream> numbers =
            MemStream::OpenFile("GameObjectAttributeNum.bin", true)) {
        if (!ReadObjectNumbers(*numbers, mNumbers)) {
            vertix::logf(vertix::ELL_ERROR,
                         "GameObjectAttributeNum.bin is damaged; %d entries kept",
                         static_cast<int32_t>(mNumbers.size()));
        }
    }
    if (std::shared_ptr<MemStream> damage = MemStream::OpenFile("ObjDamageInfo.bin", true)) {
        if (!ReadDamageInfos(*damage, mDamageInfos)) {
            vertix::logf(vertix::ELL_ERROR, "ObjDamageInfo.bin is damaged; %d entries kept",
                         static_cast<int32_t>(mDamageInfos.size()));
        }
    }
    const float size = GridSetting("Size", static_cast<float>(CObjectGrid::kDefaultCellSize));
    const float startX = GridSetting("StartX", CObjectGrid::kDefaultMin);
    const float endX = GridSetting("EndX", CObjectGrid::kDefaultMax);
    const float startY = GridSetting("StartY", CObjectGrid::kDefaultMin);
    const float endY = GridSetting("EndY", CObjectGrid::kDefaultMax);
    // The cell size is truncated toward zero; one below 1 (or beyond what an
    // int32 holds) would make no grid, so the grid the manager has is kept.
    const bool sizeFits = std::isfinite(size) && size >= 1.0f && size < 2147483520.0f;
    if (!sizeFits || !mGrid.Configure(startX, startY, endX, endY, static_cast<int32_t>(size))) {
        vertix::logf(vertix::ELL_ERROR,
                     "LevelSettings Grid: cell size %g over (%g, %g)-(%g, %g) makes no grid; the "
                     "grid of %d-unit cells is kept",
                     static_cast<double>(size), static_cast<double>(startX),
                     static_cast<double>(startY), static_cast<double>(endX),
                     static_cast<double>(endY), mGrid.cellSize);
    }
}

void CGameObjectManager::ClearClassLibrary() {
    mLibrary.Clear();
}

int32_t CGameObjectManager::GetTypeIdByName(const std::string& name) const {
    auto found = mLibrary.names.find(name);
    return found != mLibrary.names.end() ? found->second : -1;
}

const std::string& CGameObjectManager::GetClassName(int32_t typeId) const {
    static const std::string kNone;
    for (const auto& [name, id] : mLibrary.names) {
        if (id == typeId) {
            return name;
        }
    }
    return kNone;
}

const ObjectNumber* CGameObjectManager::FindByKey(int32_t id) const {
    return FindObjectNumber(mNumbers, id);
}

const ObjectDamageInfo* CGameObjectManager::FindDamageInfo(int32_t id) const {
    return ::FindDamageInfo(mDamageInfos, id);
}
