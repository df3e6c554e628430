// Configures a new object from its class's attribute list: each entry's
// record (the class default, or the object's own read from an instance
// stream) goes to the consumer of its attribute id, which is an operation of
// the object base, of the object's own class, or a component.
#pragma once

#include <cstdint>
#include <vector>

#include "class_library.h"

class CGameObjectRoot;
class MemStream;

// What applying one record did.
enum class RecordUse : int32_t {
    kApplied = 0,
    // The record belongs to a class the object is not of: nothing changed.
    kWrongClass = 1,
    // The attribute has no consumer.
    kNoConsumer = 2,
};

// Hands the record to the consumer of its type on the object.
RecordUse ApplyAttributeRecord(CGameObjectRoot& object, const CAttributeRecord& record);

// Applies every entry of `entries` in order, reading the entries with
// instance data from `stream` when one is given. An instance stream that ends
// inside a record, or holds an impossible count, is abandoned there with an
// error: that record is not applied and the entries after it take their class
// defaults.
void ApplyClassAttributes(CGameObjectRoot& object, const std::vector<ClassAttributeEntry>& entries,
                          MemStream* stream);
