// The type-id factory and the application of a class's attribute records.
#include "object_manager.h"

#include "attribute_application.h"
#include "object_type_table.h"

std::unique_ptr<CGameObjectRoot> CreateGameObject(int32_t typeId) {
    return MakeObjectOfType(typeId);
}

void CGameObjectManager::ApplyAttributes(CGameObjectRoot& object, MemStream* stream) {
    // A type id without a class gets an empty list and nothing is applied.
    ApplyClassAttributes(object, mLibrary.attributes[object.typeId], stream);
}

void CGameObjectManager::ReadQuestInstanceData(int32_t /*typeId*/, MemStream& /*stream*/) {}
