// The type-id factory and the application of a class's attribute records.
#include "object_manager.h"

#include "attribute_application.h"
#include "attribute_records.h"
#include "mem_stream.h"
#include "object_type_table.h"
#include "quest_objects.h"
#include "vertix/logger.h"

std::unique_ptr<CGameObjectRoot> CreateGameObject(int32_t typeId) {
    return MakeObjectOfType(typeId);
}

void CGameObjectManager::ApplyAttributes(CGameObjectRoot& object, MemStream* stream) {
    // A type id without a class gets an empty list and nothing is applied.
    ApplyClassAttributes(object, mLibrary.attributes[object.typeId], stream);
}

void CGameObjectManager::ReadQuestInstanceData(int32_t typeId, MemStream& stream) {
    const auto found = mLibrary.attributes.find(typeId);
    if (found == mLibrary.attributes.end()) {
        return;
    }
    for (const ClassAttributeEntry& entry : found->second) {
        if (entry.attributeId == CLevelQuestRecord::kTypeId) {
            CLevelQuestRecord quest;
            quest.Read(stream);
            if (!stream.Failed()) {
                SetupRandomQuests(quest);
            }
        } else if (entry.attributeId == CPlacementRecord::kTypeId) {
            CPlacementRecord placement;
            placement.Read(stream);
        }
        // A damaged stream hands nothing more on: what follows cannot be found.
        if (stream.Failed()) {
            vertix::logf(vertix::ELL_ERROR,
                         "type %d: its quest data ends inside attribute %d or holds a bad count",
                         typeId, entry.attributeId);
            return;
        }
    }
}
