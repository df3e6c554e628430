// The class library "gol.bin" and the tables "GameObjectAttributeNum.bin" and
// "ObjDamageInfo.bin" of the object manager.
#include "object_manager.h"

void AttributeRecordDeleter::operator()(CAttributeRecord* /*record*/) const {}

void CGameObjectManager::LoadClassLibrary() {}

void CGameObjectManager::LoadTables() {}

void CGameObjectManager::ClearClassLibrary() {
    mClassAttributes.clear();
    mClassValues.clear();
    mClassNames.clear();
}

int32_t CGameObjectManager::GetTypeIdByName(const std::string& name) const {
    auto found = mClassNames.find(name);
    return found != mClassNames.end() ? found->second : -1;
}

const std::string& CGameObjectManager::GetClassName(int32_t typeId) const {
    static const std::string kNone;
    for (const auto& [name, id] : mClassNames) {
        if (id == typeId) {
            return name;
        }
    }
    return kNone;
}

const ObjectNumber* CGameObjectManager::FindByKey(int32_t id) const {
    for (const ObjectNumber& number : mNumbers) {
        if (number.id == id) {
            return &number;
        }
    }
    return mNumbers.empty() ? nullptr : &mNumbers.front();
}

const ObjectDamageInfo* CGameObjectManager::FindDamageInfo(int32_t id) const {
    for (const ObjectDamageInfo& info : mDamageInfos) {
        if (info.Id() == id) {
            return &info;
        }
    }
    return mDamageInfos.empty() ? nullptr : &mDamageInfos.front();
}
