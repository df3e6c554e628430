// The type-id factory and the application of a class's attribute records.
#include "object_manager.h"

std::unique_ptr<CGameObjectRoot> CreateGameObject(int32_t typeId) {
    return std::make_unique<CGameObject>(typeId);
}

void CGameObjectManager::ApplyAttributes(CGameObjectRoot& /*object*/, MemStream* /*stream*/) {}

void CGameObjectManager::ReadQuestInstanceData(int32_t /*typeId*/, MemStream& /*stream*/) {}
