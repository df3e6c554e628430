// The payload operations of the parameter block's value types. The block
// knows its values only through these four: it sizes a new record, writes
// its default, copies it while merging and releases it with its block.
#include "param_block.h"

#include <cstring>
#include <string>
#include <vector>

#include "regex.h"
#include "vertix/ref_counted.h"
#include "vertix/video/material.h"
#include "vertix/video/texture.h"

namespace {

constexpr uint64_t kValueSizes[kParamTypeCount] = {8,  4,  4,  4,   8,  12, 16, 64, 4,  24,
                                                   8,  40, 72, 104, 64, 16, 24, 32, 32, 40,
                                                   24, 16, 4,  4,   4,  4,  4,  4,  4,  4};

// Payloads are aligned to 4 bytes only, so every field wider than that is
// read and written bytewise.
template <class T>
T ReadField(const uint8_t* bytes) {
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

template <class T>
void WriteField(uint8_t* bytes, const T& value) {
    std::memcpy(bytes, &value, sizeof(T));
}

using RegexHandle = std::shared_ptr<CRegexValue>;
using TextList = std::vector<std::string>;

// Where the owned parts sit: every text-bearing value starts with its text;
// the pass result keeps its second text, a material or image value its
// reference right after the first text.
constexpr size_t kTextWidth = 24;
constexpr size_t kSecondField = kTextWidth;
// The render-target object's fields that follow its text, through the
// new-target flag byte; the three bytes after it are padding.
constexpr size_t kTargetFieldsWidth = 45;
constexpr size_t kSetterFieldsWidth = 80;
constexpr size_t kPassResultName = 48;

// A text is a pointer to a string of its own, null for the empty text: a
// pointer survives the buffer's bytewise moves, a string object might not.
void CopyText(const uint8_t* source, uint8_t* destination) {
    if (source == destination) {
        return;
    }
    const auto* from = ReadField<const std::string*>(source);
    auto* to = ReadField<std::string*>(destination);
    if (to != nullptr) {
        *to = from != nullptr ? *from : std::string();
    } else if (from != nullptr && !from->empty()) {
        WriteField(destination, new std::string(*from));
    }
}

void ReleaseText(uint8_t* payload) {
    delete ReadField<std::string*>(payload);
}

void CopyList(const uint8_t* source, uint8_t* destination) {
    if (source == destination) {
        return;
    }
    const auto* from = ReadField<const TextList*>(source);
    auto* to = ReadField<TextList*>(destination);
    if (to != nullptr) {
        *to = from != nullptr ? *from : TextList();
    } else if (from != nullptr && !from->empty()) {
        WriteField(destination, new TextList(*from));
    }
}

void ReleaseList(uint8_t* payload) {
    auto* list = ReadField<TextList*>(payload);
    if (list == nullptr) {
        return;
    }
    while (!list->empty()) {
        list->pop_back();
    }
    delete list;
}

void ReleaseTexture(const vertix::video::ITexture* texture) {
    // The texture's own release compares and swaps its count, and when the
    // manager is the only other holder takes the texture out of the
    // registry first, so that this release destroys it.
    if (texture != nullptr) {
        texture->drop();
    }
}

void ReleaseMaterial(vertix::IRefCounted* object) {
    if (object == nullptr) {
        return;
    }
    // A material that its scene database still lists is held by that list as
    // well; when the list and this value are its only holders, the list lets
    // go first so that this release frees the material.
    auto* material = static_cast<vertix::video::CMaterial*>(object);
    if (material->getReferenceCount() == 2) {
        material->detachFromDatabase();
    }
    material->drop();
}

void ReleaseImage(vertix::IRefCounted* object) {
    if (object != nullptr) {
        object->drop();
    }
}

// Takes the source's reference before the destination's old one goes, so
// that copying a value onto itself never lets the count touch zero.
template <class Object, class Release>
void CopyReference(const uint8_t* source, uint8_t* destination, Release release) {
    Object* from = ReadField<Object*>(source);
    Object* previous = ReadField<Object*>(destination);
    if (from != nullptr) {
        from->grab();
    }
    WriteField(destination, from);
    release(previous);
}

// The matcher is held through a handle of its own on the heap: the standard
// shared pointer needs 8-byte alignment and a payload offers 4. Its use and
// weak counts are atomic, so blocks on different threads may share one
// matcher (each thread's creation contexts copy the same table's values).
void CopyRegex(const uint8_t* source, uint8_t* destination) {
    const auto* from = ReadField<const RegexHandle*>(source);
    auto* to = ReadField<RegexHandle*>(destination);
    if (to != nullptr) {
        // Assignment takes the new use before it drops the old one.
        *to = from != nullptr ? *from : RegexHandle();
    } else if (from != nullptr && *from != nullptr) {
        WriteField(destination, new RegexHandle(*from));
    }
}

}  // namespace

uint64_t CParamBlock::GetValueSize(int32_t typeId) {
    return typeId >= 0 && typeId < kParamTypeCount ? kValueSizes[typeId] : 0;
}

void CParamBlock::InitValue(int32_t typeId, uint8_t* payload) {
    switch (typeId) {
        case kParamBool:
            // The other three bytes of a flag are never read.
            payload[0] = 0;
            break;
        case kParamMatrix: {
            std::memset(payload, 0, 64);
            for (int i : {0, 5, 10, 15}) {
                WriteField(payload + i * 4, 1.0f);
            }
            break;
        }
        case kParamRenderTargetObject:
            std::memset(payload, 0, 72);
            // No attachment (kind 3) in an unknown pixel format (72).
            WriteField<int32_t>(payload + 52, 3);
            WriteField<int32_t>(payload + 56, 3);
            WriteField<int32_t>(payload + 60, 72);
            WriteField<int32_t>(payload + 64, 72);
            break;
        default:
            // Ids past the regular expression are reserved: nothing is written.
            if (typeId >= 0 && typeId <= kParamRegex) {
                std::memset(payload, 0, static_cast<size_t>(kValueSizes[typeId]));
            }
            break;
    }
}

void CParamBlock::CopyValue(int32_t typeId, const uint8_t* source, uint8_t* destination) {
    switch (typeId) {
        case kParamAddress:
        case kParamInt:
        case kParamFloat:
        case kParamVector2d:
        case kParamVector3d:
        case kParamVector4d:
        case kParamMatrix:
        case kParamColor:
        case kParamPlainData:
            std::memmove(destination, source, static_cast<size_t>(kValueSizes[typeId]));
            break;
        case kParamBool:
            destination[0] = source[0];
            break;
        case kParamString:
        case kParamParamName:
            CopyText(source, destination);
            break;
        case kParamRenderTargetAttachment:
        case kParamDayTime:
            CopyText(source, destination);
            std::memmove(destination + kTextWidth, source + kTextWidth, 16);
            break;
        case kParamRenderTargetObject:
            CopyText(source, destination);
            std::memmove(destination + kTextWidth, source + kTextWidth, kTargetFieldsWidth);
            break;
        case kParamMaterialSetter:
            if (source != destination) {
                CopyText(source, destination);
                std::memcpy(destination + kTextWidth, source + kTextWidth, kSetterFieldsWidth);
            }
            break;
        case kParamPassResult:
            if (source != destination) {
                CopyText(source, destination);
                CopyText(source + kSecondField, destination + kSecondField);
                std::memcpy(destination + kPassResultName, source + kPassResultName, 16);
            }
            break;
        case kParamTextList:
            CopyList(source, destination);
            break;
        case kParamTexture:
            CopyReference<const vertix::video::ITexture>(source, destination, ReleaseTexture);
            break;
        case kParamMaterial:
            CopyText(source, destination);
            CopyReference<vertix::IRefCounted>(source + kSecondField, destination + kSecondField,
                                               ReleaseMaterial);
            break;
        case kParamPixels:
            CopyText(source, destination);
            CopyReference<vertix::IRefCounted>(source + kSecondField, destination + kSecondField,
                                               ReleaseImage);
            break;
        case kParamRegex:
            CopyRegex(source, destination);
            break;
        default:
            break;
    }
}

void CParamBlock::ReleaseValue(int32_t typeId, uint8_t* payload) {
    // The payload is dead afterwards and never read again, so nothing in it
    // is cleared.
    switch (typeId) {
        case kParamString:
        case kParamRenderTargetAttachment:
        case kParamRenderTargetObject:
        case kParamMaterialSetter:
        case kParamDayTime:
        case kParamParamName:
            ReleaseText(payload);
            break;
        case kParamTexture:
            ReleaseTexture(ReadField<const vertix::video::ITexture*>(payload));
            break;
        case kParamPassResult:
            ReleaseText(payload + kSecondField);
            ReleaseText(payload);
            break;
        case kParamTextList:
            ReleaseList(payload);
            break;
        case kParamMaterial:
            ReleaseMaterial(ReadField<vertix::IRefCounted*>(payload + kSecondField));
            ReleaseText(payload);
            break;
        case kParamPixels:
            ReleaseImage(ReadField<vertix::IRefCounted*>(payload + kSecondField));
            ReleaseText(payload);
            break;
        case kParamRegex:
            delete ReadField<RegexHandle*>(payload);
            break;
        default:
            break;
    }
}
