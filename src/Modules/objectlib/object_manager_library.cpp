// The class library "gol.bin" and the tables "GameObjectAttributeNum.bin" and
// "ObjDamageInfo.bin" of the object manager.
#include "object_manager.h"

void CGameObjectManager::LoadClassLibrary() {}

void CGameObjectManager::LoadTables() {}

void CGameObjectManager::ClearClassLibrary() {
    mLibrary.Clear();
}

// An unknown name answers -1.
int32_t CGameObjectManager::GetTypeIdByName(const std::string& name) const {
    auto found = mLibrary.names.find(name);
    return found != mLibrary.names.end() ? found->second : -1;
}

const std::string& CGameObjectManager::GetClassName(int32_t typeId) const {
    static const std::string kNone;
    // The map is keyed by name, so the reverse lookup scans it; if several names share an id, the
    // first in iteration order wins.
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
    // The :: is needed: unqualified, the name would find this one-argument member instead of the
    // free function.
    return ::FindDamageInfo(mDamageInfos, id);
}
