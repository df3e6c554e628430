// The readable source of a game-object class library and of the two tables
// beside it, and the writers of "gol.bin", "GameObjectAttributeNum.bin" and
// "ObjDamageInfo.bin" from it.
//
// A source is a list of statements; '#' comments to the end of a line:
//
//   strings narrow              # how gol.bin stores texts: inline, narrow
//                               # or wide (a dictionary); narrow by default
//   number NAME ID VALUE        # an entry of GameObjectAttributeNum.bin
//   damage C0 C1 ... C13        # an entry of ObjDamageInfo.bin (column 10
//                               # is its id)
//   class NAME TYPEID
//     values V1 V2 ...          # the class's value list (may be left out)
//     attribute TYPE instance { RECORD }
//     attribute TYPE class { RECORD }
//     attribute TYPE flag N { RECORD }
//   end
//
// TYPE is a record type id or class name ("CPlacementRecord"); `instance`
// writes the header flag 0 (placed objects carry their own values), `class`
// the flag 1, `flag N` any other 16-bit flag. RECORD is the record's readable
// text (kqtools/record_writer.h): its values in field order, lists in [ ],
// structures in { }.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "attribute_record.h"

namespace kqtools {

struct ObjlibSource {
    enum class Strings { kInline, kNarrow, kWide };

    struct Attribute {
        int32_t id = 0;
        // 0: placed instances carry their own values.
        uint16_t flag = 0;
        std::unique_ptr<CAttributeRecord> record;
    };
    struct Class {
        std::string name;
        int32_t typeId = 0;
        std::vector<int32_t> values;
        std::vector<Attribute> attributes;
    };
    struct Number {
        std::string name;
        int32_t id = 0;
        int32_t value = 0;
    };

    Strings strings = Strings::kNarrow;
    std::vector<Class> classes;
    std::vector<Number> numbers;
    std::vector<std::array<int32_t, 14>> damage;
};

// False with `error` ("line N: ...") when the source is not well formed.
bool ParseObjlibSource(std::string_view text, ObjlibSource& out, std::string& error);
// False with `error` when two classes share a name or a type id: the
// library finds a class by either, so the second would hide the first.
// (Level sources repeat their classes, one per placed object.)
bool CheckClassLibrary(const ObjlibSource& source, std::string& error);

// The files' bytes. Class records follow the offset table in source order.
std::vector<uint8_t> WriteClassLibrary(const ObjlibSource& source);
std::vector<uint8_t> WriteObjectNumbers(const ObjlibSource& source);
std::vector<uint8_t> WriteDamageInfos(const ObjlibSource& source);

}  // namespace kqtools
