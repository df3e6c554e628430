#include "class_library.h"

#include <cstdio>
#include <string>

#include "attribute_record_factory.h"
#include "mem_stream.h"
#include "vertix/logger.h"

namespace {

using namespace class_library_format;

// A class read whole before it replaces anything in the library.
struct PendingClass {
    int32_t typeId = 0;
    std::vector<int32_t> values;
    std::string name;
    std::vector<ClassAttributeEntry> attributes;
};

std::string Describe(int32_t index, const PendingClass& pending) {
    std::string text = "class " + std::to_string(index);
    if (!pending.name.empty()) {
        text += " \"" + pending.name + "\"";
    }
    return text + " (type " + std::to_string(pending.typeId) + ")";
}

// Reads the class at the stream's position; an empty text on success, else
// why the class cannot be read.
std::string ReadClass(MemStream& stream, int32_t index, PendingClass& pending) {
    pending.typeId = stream.ReadInt32();
    const int32_t valueCount = stream.ReadInt32();
    if (stream.Failed()) {
        return Describe(index, pending) + ": cut short in its header";
    }
    if (valueCount < 0 || static_cast<uint64_t>(valueCount) * 4 > stream.Remaining()) {
        return Describe(index, pending) + ": value count " + std::to_string(valueCount) +
               " does not fit in the file";
    }
    pending.values.resize(static_cast<size_t>(valueCount));
    for (int32_t& value : pending.values) {
        value = stream.ReadInt32();
    }
    const auto attributeCount = static_cast<uint16_t>(stream.ReadS16());
    stream.ReadString(pending.name);
    if (stream.Failed()) {
        return Describe(index, pending) + ": cut short before its attributes";
    }
    if (static_cast<uint64_t>(attributeCount) * kAttributeHeaderBytes > stream.Remaining()) {
        return Describe(index, pending) + ": attribute count " + std::to_string(attributeCount) +
               " does not fit in the file";
    }
    pending.attributes.resize(attributeCount);
    for (ClassAttributeEntry& entry : pending.attributes) {
        entry.attributeId = stream.ReadInt32();
        entry.instanceData = (stream.ReadS16() & 0xFFFF) == kInstanceDataFlag;
    }
    for (ClassAttributeEntry& entry : pending.attributes) {
        if (!IsAttributeRecordType(entry.attributeId)) {
            return Describe(index, pending) + ": unknown attribute record " +
                   std::to_string(entry.attributeId) + "; the rest of the class cannot be found";
        }
        entry.record = CreateAttributeRecord(entry.attributeId, stream);
        if (entry.record == nullptr || stream.Failed()) {
            return Describe(index, pending) + ": record " + std::to_string(entry.attributeId) +
                   " runs past the end of the file or holds a bad count";
        }
    }
    return {};
}

}  // namespace

void ClassLibrary::Clear() {
    attributes.clear();
    values.clear();
    names.clear();
}

ClassLibraryLoad ReadClassLibrary(MemStream& stream, ClassLibrary& library) {
    ClassLibraryLoad result;
    stream.ReadDictionary();
    const int32_t magic = stream.ReadS16() & 0xFFFF;
    const int32_t version = stream.ReadS16() & 0xFFFF;
    const int32_t classCount = stream.ReadInt32();
    if (stream.Failed() || magic != kMagic || version != kVersion) {
        char why[96];
        if (stream.Failed()) {
            std::snprintf(why, sizeof why, "shorter than its header");
        } else if (magic != kMagic) {
            std::snprintf(why, sizeof why, "magic 0x%04X is not a class library's (0x%04X)",
                          unsigned(magic), unsigned(kMagic));
        } else {
            std::snprintf(why, sizeof why, "version %d, this game reads version %d", version,
                          kVersion);
        }
        result.refused = why;
        stream.ClearDictionary();
        return result;
    }
    result.loaded = true;
    if (classCount < 0 || static_cast<uint64_t>(classCount) * 4 > stream.Remaining()) {
        result.errors.push_back("class count " + std::to_string(classCount) +
                                " does not fit in the file");
        vertix::logf(vertix::ELL_ERROR, "class library: %s", result.errors.back().c_str());
        stream.ClearDictionary();
        return result;
    }
    std::vector<uint32_t> offsets(static_cast<size_t>(classCount));
    for (uint32_t& offset : offsets) {
        offset = static_cast<uint32_t>(stream.ReadInt32());
    }
    library.names.clear();
    for (int32_t index = 0; index < classCount; ++index) {
        PendingClass pending;
        std::string error;
        const uint64_t offset = offsets[static_cast<size_t>(index)];
        if (offset >= stream.Size() || !stream.Seek(offset)) {
            error = "class " + std::to_string(index) + ": offset " + std::to_string(offset) +
                    " lies outside the file";
        } else {
            error = ReadClass(stream, index, pending);
        }
        // A refused class must not leave the stream failed for the next one.
        stream.ClearReadFailure();
        if (!error.empty()) {
            ++result.classesRefused;
            vertix::logf(vertix::ELL_ERROR, "class library: %s", error.c_str());
            result.errors.push_back(std::move(error));
            continue;
        }
        ++result.classesRead;
        library.values[pending.typeId] = std::move(pending.values);
        library.names[pending.name] = pending.typeId;
        library.attributes[pending.typeId] = std::move(pending.attributes);
    }
    stream.ClearDictionary();
    return result;
}
