// Writes attribute records in the layout their readers take (the class
// library's default records, a level's per-object values) and turns them
// to and from a readable text, for the compilers of class-library sources.
//
// The readable text of a record is its values in field order:
//   - numbers as written in C (ints decimal or 0x hex; an int8 may be given
//     as 0 to 255, 255 standing for -1), bools as true/false or 1/0;
//   - texts in double quotes (\" \\ \n \t escape), or a bare word without
//     spaces, brackets, quotes or commas;
//   - a list in [ ], its structure items each in { };
//   - the values of an n-value group one after another;
//   - any value may be preceded by its field's name and a colon, which is
//     then checked: `objectId: 7 position: 0 0 500`.
// Commas and white space separate; '#' comments to the end of the line.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "attribute_record.h"
#include "kqtools/binary_writer.h"

namespace kqtools {

// Appends the record's fields. Texts go through BinaryWriter::String, so
// they are dictionary indexes while the writer is in its dictionary form.
void WriteAttributeRecord(BinaryWriter& out, const CAttributeRecord& record);
// The record alone, texts inline.
std::vector<uint8_t> AttributeRecordBytes(const CAttributeRecord& record);

// A record of typeId from its readable text; null with `error` set ("line
// N: ...", counted from `firstLine`) when the id is unknown or the text does
// not fit the record's fields.
std::unique_ptr<CAttributeRecord> ParseAttributeRecord(int32_t typeId, std::string_view text,
                                                       std::string& error, int firstLine = 1);
// The readable text of a record, every value labelled; parsing it gives the
// record back.
std::string FormatAttributeRecord(const CAttributeRecord& record);

// Gives every value of the record a distinct value: numbers counted up from
// `seed`, bools alternating, some bytes negative, texts from the count and
// every list `listItems` items long. For seed corpora and tests, which need
// records that use every field.
void FillAttributeRecord(CAttributeRecord& record, uint32_t seed, uint32_t listItems);

// A record type given by its id ("1362553") or its class name
// ("CPlacementRecord"); 0 when it is neither.
int32_t ParseAttributeRecordType(std::string_view word);

}  // namespace kqtools
