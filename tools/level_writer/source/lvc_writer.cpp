/*
 * Writes the placed objects of a level as type ids, each followed by its instance records, after
 * checking them against a class library. WriteLevelObjects checks the whole list before it writes
 * a byte, so on failure the caller's output is untouched and only the error text is set. Nothing
 * here writes a record count, so the order and number of records that CheckObject enforces is what
 * ties an object to its class.
 */
#include "kqtools/lvc_writer.h"

#include "class_library.h"
#include "class_library.h"
#include "kqtools/binary_writer.h"
#include "kqtools/record_writer.h"
#include "level_object_file.h"

namespace kqtools {

namespace {

// Low byte first: 0x1234 goes out as 34 12. Higher bits are cut off.
void WriteInt16(BinaryWriter& out, int32_t value) {
    out.U8(static_cast<uint8_t>(value & 0xFF));
    out.U8(static_cast<uint8_t>((value >> 8) & 0xFF));
}

// Names must match exactly; of two classes with one name, the first is used.
const ObjlibSource::Class* FindClass(const ObjlibSource& library, const std::string& name) {
    for (const ObjlibSource::Class& cls : library.classes) {
        if (cls.name == name) {
            return &cls;
        }
    }
    return nullptr;
}

bool CheckObject(const ObjlibSource::Class& object, const ObjlibSource::Class& cls,
                 std::string& error) {
    if (object.typeId != cls.typeId) {
        error = cls.name + ": the object gives type id " + std::to_string(object.typeId) +
                ", the class has " + std::to_string(cls.typeId);
        return false;
    }
    // Counts the object's records matched so far. If the class has attributes 5, 7 and 9 and only
    // 5 and 9 carry the instance flag, the object must hold exactly 5, then 9.
    size_t next = 0;
    for (const ObjlibSource::Attribute& attribute : cls.attributes) {
        if (attribute.flag != class_library_format::kInstanceDataFlag) {
            continue;
        }
        // Tested before the match, so a class that flags this type is refused even when the object
        // supplies the record.
        if (attribute.id == kDroppedAttributeId) {
            error = cls.name + ": record type " + std::to_string(attribute.id) +
                    " has no consumer and cannot take instance data";
            return false;
        }
        if (next >= object.attributes.size() || object.attributes[next].id != attribute.id) {
            error = cls.name + ": instance record " + std::to_string(next + 1) +
                    " must be of type " + std::to_string(attribute.id);
            return false;
        }
        ++next;
    }
    if (next != object.attributes.size()) {
        error = cls.name + ": " + std::to_string(object.attributes.size() - next) +
                " record(s) more than the class's instance attributes";
        return false;
    }
    return true;
}

}  // namespace

bool WriteLevelObjects(const ObjlibSource& library, const ObjlibSource& objects,
                       std::vector<uint8_t>& out, std::string& error) {
    for (const ObjlibSource::Class& object : objects.classes) {
        const ObjlibSource::Class* cls = FindClass(library, object.name);
        if (cls == nullptr) {
            error = "no class " + object.name + " in the class library";
            return false;
        }
        if (!CheckObject(object, *cls, error)) {
            return false;
        }
    }
    BinaryWriter writer;
    // Inline strings need no dictionary; otherwise it has to begin before the first byte of the
    // file is written.
    if (objects.strings != ObjlibSource::Strings::kInline) {
        writer.BeginDictionary(objects.strings == ObjlibSource::Strings::kWide);
    }
    WriteInt16(writer, level_object_file::kMagic);
    WriteInt16(writer, level_object_file::kVersion);
    writer.Int32(0);
    for (const ObjlibSource::Class& object : objects.classes) {
        writer.Int32(object.typeId);
        for (const ObjlibSource::Attribute& record : object.attributes) {
            WriteAttributeRecord(writer, *record.record);
        }
    }
    writer.Int32(level_object_file::kEndTypeId);
    writer.EndDictionary();
    out = writer.Take();
    return true;
}

}  // namespace kqtools
