/*
 * Maps attribute type ids and class names to record types through one constant table, built from
 * the macro list of record classes. Lookups by id share a binary search, while the lookup by name
 * scans the table. Creating a record finds its type first, then makes an empty record and lets it
 * read itself from the stream. The table never changes at run time, and its size and order are
 * checked at compile time.
 */
#include "attribute_record_factory.h"

#include <algorithm>

#include "attribute_records.h"
#include "mem_stream.h"

namespace attribute_record_table {

struct RecordType {
    int32_t typeId;
    const char* name;
    std::unique_ptr<CAttributeRecord> (*make)();
};

// Gives every record class a maker with the same signature, so that one function pointer type fits
// all table entries.
template <class T>
std::unique_ptr<CAttributeRecord> MakeRecord() {
    return std::make_unique<T>();
}

// The name is the class's own spelling turned into a literal, so renaming a class also changes
// what the name lookups answer and accept.
#define KQ_RECORD_TYPE_ENTRY(Class) RecordType{Class::kTypeId, #Class, &MakeRecord<Class>},
constexpr RecordType kRecordTypes[] = {KQ_ATTRIBUTE_RECORD_TYPES(KQ_RECORD_TYPE_ENTRY)};
#undef KQ_RECORD_TYPE_ENTRY

static_assert(std::size(kRecordTypes) == kAttributeRecordTypeCount);

// Comparing with >= rejects duplicates as well as wrong order: ids 3, 7, 7 fail at the second 7.
constexpr bool SortedAndDistinct() {
    for (size_t i = 1; i < std::size(kRecordTypes); ++i) {
        if (kRecordTypes[i - 1].typeId >= kRecordTypes[i].typeId) {
            return false;
        }
    }
    return true;
}
// The lookup below is a binary search over this order.
static_assert(SortedAndDistinct(), "record types must be listed in ascending, distinct ids");

constexpr std::array<int32_t, kAttributeRecordTypeCount> MakeIdList() {
    std::array<int32_t, kAttributeRecordTypeCount> ids{};
    for (size_t i = 0; i < ids.size(); ++i) {
        ids[i] = kRecordTypes[i].typeId;
    }
    return ids;
}
constexpr std::array<int32_t, kAttributeRecordTypeCount> kTypeIds = MakeIdList();

const RecordType* FindType(int32_t typeId) {
    const auto* end = std::end(kRecordTypes);
    const auto* it =
        std::lower_bound(std::begin(kRecordTypes), end, typeId,
                         [](const RecordType& type, int32_t id) { return type.typeId < id; });
    // The search stops at the first id not below the one wanted, which may be a larger id or the
    // end, so both must be ruled out.
    return it != end && it->typeId == typeId ? it : nullptr;
}

}  // namespace attribute_record_table

std::unique_ptr<CAttributeRecord> CreateAttributeRecord(int32_t typeId, MemStream& stream) {
    const attribute_record_table::RecordType* type = attribute_record_table::FindType(typeId);
    if (type == nullptr) {
        return nullptr;
    }
    std::unique_ptr<CAttributeRecord> record = type->make();
    record->Read(stream);
    // A partly read record is destroyed here and never reaches the caller.
    if (stream.ReadFailed()) {
        return nullptr;
    }
    return record;
}

std::unique_ptr<CAttributeRecord> NewAttributeRecord(int32_t typeId) {
    const attribute_record_table::RecordType* type = attribute_record_table::FindType(typeId);
    return type != nullptr ? type->make() : nullptr;
}

bool IsAttributeRecordType(int32_t typeId) {
    return attribute_record_table::FindType(typeId) != nullptr;
}

const std::array<int32_t, kAttributeRecordTypeCount>& AttributeRecordTypeIds() {
    return attribute_record_table::kTypeIds;
}

const char* AttributeRecordTypeName(int32_t typeId) {
    const attribute_record_table::RecordType* type = attribute_record_table::FindType(typeId);
    return type != nullptr ? type->name : nullptr;
}

int32_t AttributeRecordTypeByName(std::string_view name) {
    for (const attribute_record_table::RecordType& type : attribute_record_table::kRecordTypes) {
        // The match is exact, including case.
        if (name == type.name) {
            return type.typeId;
        }
    }
    return 0;
}
