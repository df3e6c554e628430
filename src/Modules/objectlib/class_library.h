// The game-object class library "gol.bin": for every class its type id, a
// list of values, its name and its attributes, each with its id, whether a
// placed instance carries its own values for it, and the class's default
// record. The object manager holds one library for its life and creates
// objects from it by type id.
//
// Records carry no length, so a record of an unknown type ends the reading of
// its class: that class is refused with an error and the others, which the
// file finds by absolute offsets, are kept.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "attribute_record.h"

class MemStream;

namespace class_library_format {
// The bytes 4F 47 read as a 16-bit value.
inline constexpr int32_t kMagic = 0x474F;
inline constexpr int32_t kVersion = 3;
// An attribute header: the attribute id and a 16-bit flag.
inline constexpr int32_t kAttributeHeaderBytes = 6;
// A header flag of 0 means placed instances carry their own values.
inline constexpr int32_t kInstanceDataFlag = 0;
}  // namespace class_library_format

// The attribute id whose record has no consumer; an instance's copy of it is
// read and dropped so that the records after it are found.
inline constexpr int32_t kDroppedAttributeId = 1923007858;

struct ClassAttributeEntry {
    // True: a placed instance carries its own record for this attribute.
    bool instanceData = false;
    int32_t attributeId = 0;
    // The class's default record, owned by the library.
    std::unique_ptr<CAttributeRecord> record;
};

struct ClassLibrary {
    std::map<int32_t, std::vector<ClassAttributeEntry>> attributes;
    std::map<int32_t, std::vector<int32_t>> values;
    std::map<std::string, int32_t> names;

    // Destroys every default record and empties the three maps.
    void Clear();
};

// What one reading of a library did.
struct ClassLibraryLoad {
    // False when the header was not that of a class library (nothing changed);
    // `refused` then says why.
    bool loaded = false;
    std::string refused;
    int32_t classesRead = 0;
    int32_t classesRefused = 0;
    // One line per refused class or damaged part of the file.
    std::vector<std::string> errors;
};

// Reads a library from the stream's start into `library`: the name map is
// emptied first, a type id read again has its lists replaced, and classes
// that are not in the file stay. The stream's dictionary is read first and
// cleared at the end.
ClassLibraryLoad ReadClassLibrary(MemStream& stream, ClassLibrary& library);
