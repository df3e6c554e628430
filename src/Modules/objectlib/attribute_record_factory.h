// Turns an attribute type id read from a file into a new record of the
// matching type and has it read its fields. The table of the 86 types is
// fixed at build time; data cannot extend it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "attribute_record.h"

class MemStream;

inline constexpr size_t kAttributeRecordTypeCount = 86;

// A new record of typeId read from the stream's position, owned by the
// caller; the stream then stands just after the record's last field. Null,
// with nothing read, when typeId is none of the 86 ids. Null as well when the
// stream failed while the record was read (truncated data, an impossible list
// count): records carry no length, so nothing after a damaged record can be
// trusted, and the stream stays failed for the caller to report.
std::unique_ptr<CAttributeRecord> CreateAttributeRecord(int32_t typeId, MemStream& stream);

// A record of typeId with the starting values, nothing read; null when the
// id is unknown. For code that fills a record itself (tools, the quest
// system's graph records).
std::unique_ptr<CAttributeRecord> NewAttributeRecord(int32_t typeId);

bool IsAttributeRecordType(int32_t typeId);

// The 86 type ids in ascending order.
const std::array<int32_t, kAttributeRecordTypeCount>& AttributeRecordTypeIds();

// The record's class name ("CPlacementRecord", "CAttributeRecord1671943686"),
// or null for an unknown id.
const char* AttributeRecordTypeName(int32_t typeId);
// The type id of a class name; 0 when no record type has that name.
int32_t AttributeRecordTypeByName(std::string_view name);
