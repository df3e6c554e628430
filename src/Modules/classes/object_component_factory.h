// The components an object's class attributes make (combat, animation, sound,
// motion) and the factory that makes them. A component refers to its class's
// default record for its life unless it read a record of its own from an
// instance stream; the class library outlives every object.
#pragma once

#include <cstdint>
#include <memory>

#include "animation_component.h"
#include "attribute_records_object.h"
#include "blend_animation_component.h"
#include "object_components.h"
#include "sound_component.h"

class CAttributeRecord;
class CGameObject;
class MemStream;

// The objects whose fourth-slot record makes a cut-scene component.
inline constexpr int32_t kCutsceneObjectType = 70001;

// Makes the component of a component attribute (231030292 combat, the
// player library's CCharacterCombat; 257920253
// animation, 397182239 sound (cut-scene on objects of type 70001), 916440941
// motion) from the class's default
// record, has it read its own record from `stream` when given, and attaches
// it to the object's slot. False, with nothing made or read, for any other
// id or a default record of the wrong type.
bool CreateObjectComponent(int32_t attributeId, CGameObject& object,
                           const CAttributeRecord* defaultRecord, MemStream* stream);
