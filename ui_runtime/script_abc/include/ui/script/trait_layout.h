// The layout of AS3 traits: which names of a class get a numbered slot and
// which an entry of the method table, and the values a new instance, a
// class's static object or a method's activation scope starts with. Run by
// the class initialisation, by instance creation and by the interpreter.
#pragma once

#include <cstdint>

#include "ui/script/abc_file.h"

namespace swf {

// Lays out the instance traits of a class and of its whole class chain into
// the class's instance record.
void layoutInstanceTraits(ASClass* cls);
// Lays out the static traits of one class record: slots with a fixed slot id
// first (pass 1), then the rest (pass 0).
void layoutStaticTraits(TraitsHolder& holder);
// One pass of the slot and method assignment of `traits` (of file `file`)
// into `holder`.
void assignTraitSlots(AbcFile* file, TraitsHolder& holder, const SwfFixedArray<TraitRecord>& traits,
                      int32_t pass);
// Gives a new object the slots and member values of a traits record.
void initTraitValues(AbcFile* file, ASObject* object, TraitsHolder& holder);
// Fills the method values of a class's instance record from `traits`.
void buildClassMethodValues(AbcFile* file, ASClass* cls, const SwfFixedArray<TraitRecord>& traits);
// The value of a constant reference (optional parameters, initial values).
void defaultValueOf(AbcFile* file, uint8_t kind, int32_t index, ASValue& out);
// The name id of a slot-table entry whose name text is `name`, -1 when none.
int32_t findSlotNameId(TraitsHolder& holder, const SwfString& name);

}  // namespace swf
