#include "object_component_factory.h"

#include "combat.h"
#include "cutscene_component.h"
#include "game_object.h"
#include "mem_stream.h"
#include "motion_component.h"

namespace {

// A record of its own read from the stream; null without a stream.
template <typename R>
std::unique_ptr<R> ReadOwn(MemStream* stream) {
    if (stream == nullptr) {
        return nullptr;
    }
    auto record = std::make_unique<R>();
    record->Read(*stream);
    return record;
}

// The animation component's record type of the object base, with the same
// layout as the class record.
std::unique_ptr<AnimationRecord> ToAnimationRecord(const CAnimationComponentRecord& record) {
    auto out = std::make_unique<AnimationRecord>();
    out->modelFile = record.animationFile;
    out->clipName = record.defaultClip;
    out->kind = record.kind;
    return out;
}

}  // namespace

bool CreateObjectComponent(int32_t attributeId, CGameObject& object,
                           const CAttributeRecord* defaultRecord, MemStream* stream) {
    if (defaultRecord == nullptr || defaultRecord->TypeId() != attributeId) {
        return false;
    }
    switch (attributeId) {
        case CCombatRecord::kTypeId: {
            auto combat = std::make_unique<CCharacterCombat>(
                &object, static_cast<const CCombatRecord*>(defaultRecord));
            combat->ReadRecord(stream);
            return object.AttachComponent(std::move(combat));
        }
        case CAnimationComponentRecord::kTypeId: {
            const auto& record = static_cast<const CAnimationComponentRecord&>(*defaultRecord);
            std::unique_ptr<CAnimationComponent> animation;
            if (record.kind == 1) {
                animation = std::make_unique<CBlendAnimationComponent>(&object);
            } else {
                animation = std::make_unique<CAnimationComponent>(&object);
            }
            if (stream != nullptr) {
                animation->ReadRecord(stream);
            } else {
                animation->AdoptRecord(ToAnimationRecord(record));
            }
            return object.AttachComponent(std::move(animation));
        }
        case CSoundComponentRecord::kTypeId: {
            // Cut-scene objects read the same three strings as their cut-scene
            // name, scene file and an unused text, and play them.
            const auto* record = static_cast<const CSoundComponentRecord*>(defaultRecord);
            std::unique_ptr<CSoundComponent> sound;
            if (object.typeId == kCutsceneObjectType) {
                sound = std::make_unique<CCutsceneComponent>(&object, record);
            } else {
                sound = std::make_unique<CSoundComponent>(&object, record);
            }
            sound->ReadRecord(stream);
            return object.AttachComponent(std::move(sound));
        }
        case CMotionComponentRecord::kTypeId: {
            // The component keeps the class's record and reads its own copy
            // from the stream when there is one.
            auto motion = std::make_unique<CMotionComponent>(&object);
            motion->SetClassRecord(static_cast<const CMotionComponentRecord*>(defaultRecord));
            motion->ApplyRecord(stream);
            return object.AttachComponent(std::move(motion));
        }
        default:
            return false;
    }
}
