// The object manager's type-id factory and attribute application, through
// the class hooks the game installs.
#include "object_manager.h"

#include "attribute_records.h"
#include "mem_stream.h"
#include "object_class_hooks.h"
#include "vertix/logger.h"

namespace {

ObjectClassHooks& ClassHooks() {
    static ObjectClassHooks hooks;
    return hooks;
}

}  // namespace

void SetObjectClassHooks(const ObjectClassHooks& hooks) {
    ClassHooks() = hooks;
}

const ObjectClassHooks& GetObjectClassHooks() {
    return ClassHooks();
}

std::unique_ptr<CGameObjectRoot> CreateGameObject(int32_t typeId) {
    const ObjectClassHooks& hooks = ClassHooks();
    if (hooks.makeObject != nullptr) {
        return hooks.makeObject(typeId);
    }
    return std::make_unique<CGameObject>(typeId);
}

void CGameObjectManager::ApplyAttributes(CGameObjectRoot& object, MemStream* stream) {
    // A type id without a class gets an empty list and nothing is applied.
    const ObjectClassHooks& hooks = ClassHooks();
    if (hooks.applyClassAttributes != nullptr) {
        hooks.applyClassAttributes(object, mLibrary.attributes[object.typeId], stream);
    }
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
            if (!stream.Failed() && ClassHooks().setupRandomQuests != nullptr) {
                ClassHooks().setupRandomQuests(quest);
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
