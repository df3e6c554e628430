#include "vertix/io/attributes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <type_traits>

#include "vertix/video/video_driver.h"

namespace vertix::io {

namespace {

// What reads of a missing attribute answer where that differs from the
// type's start value.
constexpr core::quaternion kMissingQuaternion(0.0f, 1.0f, 0.0f, 0.0f);
constexpr core::aabbox3d<float> kMissingBox(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
constexpr core::line2d<float> kMissingLine2d(0.0f, 0.0f, 0.0f, 0.0f);
constexpr core::line3d<float> kMissingLine3d(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);

// A read through `getter`, or `fallback` when the attribute is missing.
template <class V>
V valueOr(const IAttribute* attribute, V (IAttribute::*getter)() const,
          std::type_identity_t<V> fallback) {
    return attribute ? (attribute->*getter)() : fallback;
}

// Calls `member` with `args` when the attribute is there; a missing one is
// left alone, which is what every write by index and buffer read wants.
template <class Member, class... Args>
void callIfPresent(IAttribute* attribute, Member member, const Args&... args) {
    if (attribute != nullptr) {
        (attribute->*member)(args...);
    }
}

template <class Char>
size_t copyToBuffer(const std::basic_string<Char>& text, Char* buffer, size_t bufferSize) {
    if (buffer != nullptr && bufferSize > 0) {
        const size_t n = std::min(text.size(), bufferSize - 1);
        std::copy(text.data(), text.data() + n, buffer);
        buffer[n] = Char(0);
    }
    return text.size();
}

}  // namespace

// ---------------------------------------------------------------------------
// Groups

CAttributeGroup::~CAttributeGroup() {
    clear();
}

void CAttributeGroup::clear() {
    // Nested groups are taken apart through a work list rather than by
    // recursive destruction, so that a tree read from a deeply nested file
    // can't exhaust the thread's stack. A group that only this list holds
    // hands its children to the list before it goes.
    std::vector<Ref<CAttributeGroup>> pending;
    while (!children.empty()) {
        pending.push_back(std::move(children.back()));
        children.pop_back();
    }
    while (!pending.empty()) {
        Ref<CAttributeGroup> group = std::move(pending.back());
        pending.pop_back();
        if (group->getReferenceCount() == 1) {
            while (!group->children.empty()) {
                pending.push_back(std::move(group->children.back()));
                group->children.pop_back();
            }
        }
    }
    while (!attributes.empty()) {
        attributes.pop_back();
    }
}

// ---------------------------------------------------------------------------
// Container

CAttributes::CAttributes(video::IVideoDriver* driver, int32_t initialCount)
    : root_("", nullptr), current_(&root_), currentList_(&root_.attributes), driver_(driver) {
    // The base count starts at zero; the references the creator asked for are
    // taken here.
    for (int32_t i = 0; i < initialCount; ++i) {
        grab();
    }
}

CAttributes::~CAttributes() {
    driver_.reset();
    root_.clear();
}

Ref<IAttributes> createAttributes(video::IVideoDriver* driver) {
    return Ref<IAttributes>(new CAttributes(driver));
}

void CAttributes::setCurrent(CAttributeGroup* group) {
    current_ = group;
    currentList_ = &group->attributes;
}

int64_t CAttributes::findIndex(const char* name) const {
    if (name == nullptr) {
        return -1;
    }
    const std::vector<Ref<IAttribute>>& list = *currentList_;
    const std::string_view key(name);
    constexpr size_t kIndexedFrom = 32;
    if (list.size() < kIndexedFrom) {
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i]->getNameString() == key) {
                return static_cast<int64_t>(i);
            }
        }
        return -1;
    }
    // The index holds the first position of each name in the list it was
    // made for; a list that shrank or changed below its end is indexed anew.
    if (indexedList_ != &list || indexedCount_ > list.size() ||
        (indexedCount_ > 0 && list[indexedCount_ - 1].get() != indexedLast_)) {
        nameIndex_.clear();
        indexedList_ = &list;
        indexedCount_ = 0;
    }
    for (; indexedCount_ < list.size(); ++indexedCount_) {
        nameIndex_.try_emplace(list[indexedCount_]->getNameString(), indexedCount_);
    }
    indexedLast_ = list.empty() ? nullptr : list.back().get();
    const auto it = nameIndex_.find(std::string(key));
    if (it == nameIndex_.end()) {
        return -1;
    }
    return static_cast<int64_t>(it->second);
}

IAttribute* CAttributes::find(const char* name) const {
    const int64_t index = findIndex(name);
    return index < 0 ? nullptr : (*currentList_)[static_cast<size_t>(index)].get();
}

IAttribute* CAttributes::at(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= currentList_->size()) {
        return nullptr;
    }
    return (*currentList_)[static_cast<size_t>(index)].get();
}

void CAttributes::append(IAttribute* attribute) {
    currentList_->emplace_back(attribute);
}

void CAttributes::appendFromString(IAttribute* attribute, const wchar_t* text) {
    append(attribute);
    attribute->setStringW(text);
}

void CAttributes::removeAt(size_t index) {
    // Taken out of the list first, so that the release runs on a list that
    // is already consistent.
    Ref<IAttribute> removed = std::move((*currentList_)[index]);
    currentList_->erase(currentList_->begin() + static_cast<std::ptrdiff_t>(index));
    dropNameIndex();
}

template <class A, class... Args>
IAttribute* CAttributes::create(const char* name, bool flag, const Args&... args) const {
    // Texture and light values resolve their names through the driver.
    if constexpr (std::is_constructible_v<A, const char*, const Args&..., video::IVideoDriver*,
                                          bool>) {
        return new A(name, args..., driver_.get(), flag);
    } else {
        return new A(name, args..., flag);
    }
}

template <class A, class Setter, class... Args>
void CAttributes::setOrAppend(const char* name, Setter setter, const Args&... args) {
    if (IAttribute* attribute = find(name)) {
        (attribute->*setter)(args...);
    } else {
        append(create<A>(name, false, args...));
    }
}

template <class Char>
void CAttributes::setOrRemoveText(const char* name, const Char* text,
                                  void (IAttribute::*setter)(const Char*)) {
    const int32_t index = findAttribute(name);
    if (index < 0) {
        if (text != nullptr) {
            append(new CStringAttribute(name, text, false));
        }
        return;
    }
    if (text == nullptr) {
        removeAt(static_cast<size_t>(index));
    } else {
        ((*currentList_)[static_cast<size_t>(index)].get()->*setter)(text);
    }
}

uint32_t CAttributes::getAttributeCount() const {
    return static_cast<uint32_t>(currentList_->size());
}

const char* CAttributes::getAttributeName(int32_t index) const {
    return valueOr(at(index), &IAttribute::getName, nullptr);
}

E_ATTRIBUTE_TYPE CAttributes::getAttributeType(const char* name) const {
    return valueOr(find(name), &IAttribute::getType, EATT_UNKNOWN);
}

E_ATTRIBUTE_TYPE CAttributes::getAttributeType(int32_t index) const {
    return valueOr(at(index), &IAttribute::getType, EATT_UNKNOWN);
}

const wchar_t* CAttributes::getAttributeTypeName(const char* name) const {
    return valueOr(find(name), &IAttribute::getTypeString, L"unknown");
}

const wchar_t* CAttributes::getAttributeTypeName(int32_t index) const {
    return valueOr(at(index), &IAttribute::getTypeString, L"unknown");
}

bool CAttributes::hasAttribute(const char* name) const {
    return find(name) != nullptr;
}

int32_t CAttributes::findAttribute(const char* name) const {
    return static_cast<int32_t>(findIndex(name));
}

void CAttributes::clear() {
    dropNameIndex();
    root_.clear();
    setCurrent(&root_);
}

void CAttributes::beginGroup(const char* name) {
    const std::string key = name ? name : "";
    for (const Ref<CAttributeGroup>& child : current_->children) {
        if (child->name == key) {
            setCurrent(child.get());
            return;
        }
    }
    current_->children.emplace_back(new CAttributeGroup(key.c_str(), current_));
    setCurrent(current_->children.back().get());
}

void CAttributes::beginGroup(const char* name, int32_t index) {
    char digits[16];
    std::snprintf(digits, sizeof(digits), "%d", index);
    const std::string key = std::string(name ? name : "") + digits;
    beginGroup(key.c_str());
}

void CAttributes::beginGroup(int32_t index) {
    beginGroup("group", index);
}

void CAttributes::endGroup() {
    // Unbalanced ends (from a broken file, for one) stop at the root.
    if (current_->parent != nullptr) {
        setCurrent(current_->parent);
    }
}

uint32_t CAttributes::getGroupCount() const {
    return static_cast<uint32_t>(current_->children.size());
}

void CAttributes::enterGroup(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= current_->children.size()) {
        return;
    }
    setCurrent(current_->children[static_cast<size_t>(index)].get());
}

const std::string& CAttributes::getGroupName() const {
    return current_->name;
}

// ---------------------------------------------------------------------------
// Typed operations

void CAttributes::addInt(const char* name, int32_t value, bool flag) {
    append(new CIntAttribute(name, value, flag));
}

void CAttributes::addIntFromString(const char* name, const wchar_t* text, bool flag) {
    appendFromString(new CIntAttribute(name, 0, flag), text);
}

void CAttributes::setInt(const char* name, int32_t value) {
    setOrAppend<CIntAttribute>(name, &IAttribute::setInt, value);
}

int32_t CAttributes::getInt(const char* name) const {
    return valueOr(find(name), &IAttribute::getInt, 0);
}

int32_t CAttributes::getInt(int32_t index) const {
    return valueOr(at(index), &IAttribute::getInt, 0);
}

void CAttributes::setInt(int32_t index, int32_t value) {
    callIfPresent(at(index), &IAttribute::setInt, value);
}

void CAttributes::addFloat(const char* name, float value, bool flag) {
    append(new CFloatAttribute(name, value, flag));
}

void CAttributes::addFloatFromString(const char* name, const wchar_t* text, bool flag) {
    appendFromString(new CFloatAttribute(name, 0.0f, flag), text);
}

void CAttributes::setFloat(const char* name, float value) {
    setOrAppend<CFloatAttribute>(name, &IAttribute::setFloat, value);
}

float CAttributes::getFloat(const char* name) const {
    return valueOr(find(name), &IAttribute::getFloat, 0.0f);
}

float CAttributes::getFloat(int32_t index) const {
    return valueOr(at(index), &IAttribute::getFloat, 0.0f);
}

void CAttributes::setFloat(int32_t index, float value) {
    callIfPresent(at(index), &IAttribute::setFloat, value);
}

// Narrow and wide text

void CAttributes::addString(const char* name, const char* text, bool flag) {
    append(new CStringAttribute(name, text ? text : "", flag));
}

void CAttributes::setString(const char* name, const char* text) {
    setOrRemoveText(name, text, &IAttribute::setString);
}

std::string CAttributes::getString(const char* name) const {
    return valueOr(find(name), &IAttribute::getString, std::string());
}

size_t CAttributes::getString(const char* name, char* buffer, size_t bufferSize) const {
    return copyToBuffer(getString(name), buffer, bufferSize);
}

std::string CAttributes::getString(int32_t index) const {
    return valueOr(at(index), &IAttribute::getString, std::string());
}

void CAttributes::setString(int32_t index, const char* text) {
    callIfPresent(at(index), &IAttribute::setString, text);
}

void CAttributes::addStringW(const char* name, const wchar_t* text, bool flag) {
    append(new CStringAttribute(name, text ? text : L"", flag));
}

void CAttributes::setStringW(const char* name, const wchar_t* text) {
    setOrRemoveText(name, text, &IAttribute::setStringW);
}

std::wstring CAttributes::getStringW(const char* name) const {
    return valueOr(find(name), &IAttribute::getStringW, std::wstring());
}

size_t CAttributes::getStringW(const char* name, wchar_t* buffer, size_t bufferSize) const {
    return copyToBuffer(getStringW(name), buffer, bufferSize);
}

std::wstring CAttributes::getStringW(int32_t index) const {
    return valueOr(at(index), &IAttribute::getStringW, std::wstring());
}

void CAttributes::setStringW(int32_t index, const wchar_t* text) {
    callIfPresent(at(index), &IAttribute::setStringW, text);
}

// Binary data

void CAttributes::addBinary(const char* name, const void* data, int32_t size, bool flag) {
    append(new CBinaryAttribute(name, data, size, flag));
}

void CAttributes::addBinaryFromString(const char* name, const wchar_t* text, bool flag) {
    appendFromString(new CBinaryAttribute(name, nullptr, 0, flag), text);
}

void CAttributes::setBinary(const char* name, const void* data, int32_t size) {
    setOrAppend<CBinaryAttribute>(name, &IAttribute::setBinary, data, size);
}

void CAttributes::getBinary(const char* name, void* out, int32_t maxLength) const {
    callIfPresent(find(name), &IAttribute::getBinary, out, maxLength);
}

void CAttributes::getBinary(int32_t index, void* out, int32_t maxLength) const {
    callIfPresent(at(index), &IAttribute::getBinary, out, maxLength);
}

void CAttributes::setBinary(int32_t index, const void* data, int32_t size) {
    callIfPresent(at(index), &IAttribute::setBinary, data, size);
}

// Text lists

void CAttributes::addArray(const char* name, const StringWArray& value, bool flag) {
    append(new CStringWArrayAttribute(name, value, flag));
}

void CAttributes::setArray(const char* name, const StringWArray& value) {
    setOrAppend<CStringWArrayAttribute>(name, &IAttribute::setArray, value);
}

StringWArray CAttributes::getArray(const char* name) const {
    return valueOr(find(name), &IAttribute::getArray, StringWArray());
}

StringWArray CAttributes::getArray(int32_t index) const {
    return valueOr(at(index), &IAttribute::getArray, StringWArray());
}

void CAttributes::setArray(int32_t index, const StringWArray& value) {
    callIfPresent(at(index), &IAttribute::setArray, value);
}

void CAttributes::addBool(const char* name, bool value, bool flag) {
    append(new CBoolAttribute(name, value, flag));
}

void CAttributes::addBoolFromString(const char* name, const wchar_t* text, bool flag) {
    appendFromString(new CBoolAttribute(name, false, flag), text);
}

void CAttributes::setBool(const char* name, bool value) {
    setOrAppend<CBoolAttribute>(name, &IAttribute::setBool, value);
}

bool CAttributes::getBool(const char* name) const {
    return valueOr(find(name), &IAttribute::getBool, false);
}

bool CAttributes::getBool(int32_t index) const {
    return valueOr(at(index), &IAttribute::getBool, false);
}

void CAttributes::setBool(int32_t index, bool value) {
    callIfPresent(at(index), &IAttribute::setBool, value);
}

// Enumerations

namespace {

int32_t literalIndex(const IAttribute* attribute, const char* const* literals) {
    if (literals == nullptr || attribute == nullptr) {
        return -1;
    }
    const char* current = attribute->getEnum();
    if (current == nullptr) {
        return -1;
    }
    for (int32_t i = 0; literals[i] != nullptr; ++i) {
        if (std::strcmp(literals[i], current) == 0) {
            return i;
        }
    }
    return -1;
}

void copyLiterals(const IAttribute* attribute, std::vector<std::string>& out) {
    if (attribute == nullptr || attribute->getType() != EATT_ENUM) {
        return;
    }
    const std::vector<std::string>& literals =
        static_cast<const CEnumAttribute*>(attribute)->getLiterals();
    if (&literals != &out) {
        out = literals;
    }
}

}  // namespace

void CAttributes::addEnum(const char* name, const char* literal, const char* const* literals,
                          bool flag) {
    append(new CEnumAttribute(name, literal, literals, flag));
}

void CAttributes::addEnum(const char* name, int32_t index, const char* const* literals, bool flag) {
    CEnumAttribute* attribute = new CEnumAttribute(name, "", literals, flag);
    append(attribute);
    attribute->setInt(index);
}

void CAttributes::setEnum(const char* name, const char* literal, const char* const* literals) {
    setOrAppend<CEnumAttribute>(name, &IAttribute::setEnum, literal, literals);
}

const char* CAttributes::getEnum(const char* name) const {
    return valueOr(find(name), &IAttribute::getEnum, nullptr);
}

int32_t CAttributes::getEnumIndex(const char* name, const char* const* literals) const {
    return literalIndex(find(name), literals);
}

int32_t CAttributes::getEnumIndex(int32_t index, const char* const* literals) const {
    return literalIndex(at(index), literals);
}

const char* CAttributes::getEnum(int32_t index) const {
    return valueOr(at(index), &IAttribute::getEnum, nullptr);
}

void CAttributes::getEnumLiterals(const char* name, std::vector<std::string>& out) const {
    copyLiterals(find(name), out);
}

void CAttributes::getEnumLiterals(int32_t index, std::vector<std::string>& out) const {
    copyLiterals(at(index), out);
}

void CAttributes::setEnum(int32_t index, const char* literal, const char* const* literals) {
    callIfPresent(at(index), &IAttribute::setEnum, literal, literals);
}

// Value types

void CAttributes::addColor(const char* name, video::SColor value, bool flag) {
    append(new CColorAttribute(name, value, flag));
}

void CAttributes::addColorFromString(const char* name, const wchar_t* text, bool flag) {
    appendFromString(new CColorAttribute(name, video::SColor(0), flag), text);
}

void CAttributes::setColor(const char* name, video::SColor value) {
    setOrAppend<CColorAttribute>(name, &IAttribute::setColor, value);
}

video::SColor CAttributes::getColor(const char* name) const {
    return valueOr(find(name), &IAttribute::getColor, video::SColor(0));
}

video::SColor CAttributes::getColor(int32_t index) const {
    return valueOr(at(index), &IAttribute::getColor, video::SColor(0));
}

void CAttributes::setColor(int32_t index, video::SColor value) {
    callIfPresent(at(index), &IAttribute::setColor, value);
}

void CAttributes::addColorf(const char* name, const video::SColorf& value, bool flag) {
    append(new CColorfAttribute(name, value, flag));
}

void CAttributes::addColorfFromString(const char* name, const wchar_t* text, bool flag) {
    appendFromString(new CColorfAttribute(name, video::SColorf(0.0f, 0.0f, 0.0f, 1.0f), flag),
                     text);
}

void CAttributes::setColorf(const char* name, const video::SColorf& value) {
    setOrAppend<CColorfAttribute>(name, &IAttribute::setColorf, value);
}

video::SColorf CAttributes::getColorf(const char* name) const {
    return valueOr(find(name), &IAttribute::getColorf, video::SColorf(0.0f, 0.0f, 0.0f, 1.0f));
}

video::SColorf CAttributes::getColorf(int32_t index) const {
    return valueOr(at(index), &IAttribute::getColorf, video::SColorf(0.0f, 0.0f, 0.0f, 1.0f));
}

void CAttributes::setColorf(int32_t index, const video::SColorf& value) {
    callIfPresent(at(index), &IAttribute::setColorf, value);
}

void CAttributes::addVector2di(const char* name, const core::vector2d<int32_t>& value, bool flag) {
    append(new CVector2DIAttribute(name, value, flag));
}

void CAttributes::addVector2diFromString(const char* name, const wchar_t* text, bool flag) {
    appendFromString(new CVector2DIAttribute(name, core::vector2d<int32_t>(), flag), text);
}

void CAttributes::setVector2di(const char* name, const core::vector2d<int32_t>& value) {
    setOrAppend<CVector2DIAttribute>(name, &IAttribute::setVector2di, value);
}

core::vector2d<int32_t> CAttributes::getVector2di(const char* name) const {
    return valueOr(find(name), &IAttribute::getVector2di, core::vector2d<int32_t>());
}

core::vector2d<int32_t> CAttributes::getVector2di(int32_t index) const {
    return valueOr(at(index), &IAttribute::getVector2di, core::vector2d<int32_t>());
}

void CAttributes::setVector2di(int32_t index, const core::vector2d<int32_t>& value) {
    callIfPresent(at(index), &IAttribute::setVector2di, value);
}

void CAttributes::addVector3di(const char* name, const core::vector3d<int32_t>& value, bool flag) {
    append(new CVector3DIAttribute(name, value, flag));
}

void CAttributes::addVector3diFromString(const char* name, const wchar_t* text, bool flag) {
    appendFromString(new CVector3DIAttribute(name, core::vector3d<int32_t>(), flag), text);
}

void CAttributes::setVector3di(const char* name, const core::vector3d<int32_t>& value) {
    setOrAppend<CVector3DIAttribute>(name, &IAttribute::setVector3di, value);
}

core::vector3d<int32_t> CAttributes::getVector3di(const char* name) const {
    return valueOr(find(name), &IAttribute::getVector3di, core::vector3d<int32_t>());
}

core::vector3d<int32_t> CAttributes::getVector3di(int32_t index) const {
    return valueOr(at(index), &IAttribute::getVector3di, core::vector3d<int32_t>());
}

void CAttributes::setVector3di(int32_t index, const core::vector3d<int32_t>& value) {
    callIfPresent(at(index), &IAttribute::setVector3di, value);
}

void CAttributes::addVector4di(const char* name, const core::vector4d<int32_t>& value, bool flag) {
    append(new CVector4DIAttribute(name, value, flag));
}

void CAttributes::addVector4diFromString(const char* name, const wchar_t* text, bool flag) {
    appendFromString(new CVector4DIAttribute(name, core::vector4d<int32_t>(), flag), text);
}

void CAttributes::setVector4di(const char* name, const core::vector4d<int32_t>& value) {
    setOrAppend<CVector4DIAttribute>(name, &IAttribute::setVector4di, value);
}

core::vector4d<int32_t> CAttributes::getVector4di(const char* name) const {
    return valueOr(find(name), &IAttribute::getVector4di, core::vector4d<int32_t>());
}

core::vector4d<int32_t> CAttributes::getVector4di(int32_t index) const {
    return valueOr(at(index), &IAttribute::getVector4di, core::vector4d<int32_t>());
}

void CAttributes::setVector4di(int32_t index, const core::vector4d<int32_t>& value) {
    callIfPresent(at(index), &IAttribute::setVector4di, value);
}

void CAttributes::addVector2d(const char* name, const core::vector2d<float>& value, bool flag) {
    append(new CVector2DAttribute(name, value, flag));
}

void CAttributes::addVector2dFromString(const char* name, const wchar_t* text, bool flag) {
    appendFromString(new CVector2DAttribute(name, core::vector2d<float>(), flag), text);
}

void CAttributes::setVector2d(const char* name, const core::vector2d<float>& value) {
    setOrAppend<CVector2DAttribute>(name, &IAttribute::setVector2d, value);
}

core::vector2d<float> CAttributes::getVector2d(const char* name) const {
    return valueOr(find(name), &IAttribute::getVector2d, core::vector2d<float>());
}

core::vector2d<float> CAttributes::getVector2d(int32_t index) const {
    return valueOr(at(index), &IAttribute::getVector2d, core::vector2d<float>());
}

void CAttributes::setVector2d(int32_t index, const core::vector2d<float>& value) {
    callIfPresent(at(index), &IAttribute::setVector2d, value);
}

void CAttributes::addVector3d(const char* name, const core::vector3d<float>& value, bool flag) {
    append(new CVector3DAttribute(name, value, flag));
}

void CAttributes::addVector3dFromString(const char* name, const wchar_t* text, bool flag) {
    appendFromString(new CVector3DAttribute(name, core::vector3d<float>(), flag), text);
}

void CAttributes::setVector3d(const char* name, const core::vector3d<float>& value) {
    setOrAppend<CVector3DAttribute>(name, &IAttribute::setVector3d, value);
}

core::vector3d<float> CAttributes::getVector3d(const char* name) const {
    return valueOr(find(name), &IAttribute::getVector3d, core::vector3d<float>());
}

core::vector3d<float> CAttributes::getVector3d(int32_t index) const {
    return valueOr(at(index), &IAttribute::getVector3d, core::vector3d<float>());
}

void CAttributes::setVector3d(int32_t index, const core::vector3d<float>& value) {
    callIfPresent(at(index), &IAttribute::setVector3d, value);
}

void CAttributes::addVector4d(const char* name, const core::vector4d<float>& value, bool flag) {
    append(new CVector4DAttribute(name, value, flag));
}

void CAttributes::addVector4dFromString(const char* name, const wchar_t* text, bool flag) {
    appendFromString(new CVector4DAttribute(name, core::vector4d<float>(), flag), text);
}

void CAttributes::setVector4d(const char* name, const core::vector4d<float>& value) {
    setOrAppend<CVector4DAttribute>(name, &IAttribute::setVector4d, value);
}

core::vector4d<float> CAttributes::getVector4d(const char* name) const {
    return valueOr(find(name), &IAttribute::getVector4d, core::vector4d<float>());
}

core::vector4d<float> CAttributes::getVector4d(int32_t index) const {
    return valueOr(at(index), &IAttribute::getVector4d, core::vector4d<float>());
}

void CAttributes::setVector4d(int32_t index, const core::vector4d<float>& value) {
    callIfPresent(at(index), &IAttribute::setVector4d, value);
}

void CAttributes::addRect(const char* name, const core::rect<int32_t>& value, bool flag) {
    append(new CRectAttribute(name, value, flag));
}

void CAttributes::addRectFromString(const char* name, const wchar_t* text, bool flag) {
    appendFromString(new CRectAttribute(name, core::rect<int32_t>(), flag), text);
}

void CAttributes::setRect(const char* name, const core::rect<int32_t>& value) {
    setOrAppend<CRectAttribute>(name, &IAttribute::setRect, value);
}

core::rect<int32_t> CAttributes::getRect(const char* name) const {
    return valueOr(find(name), &IAttribute::getRect, core::rect<int32_t>());
}

core::rect<int32_t> CAttributes::getRect(int32_t index) const {
    return valueOr(at(index), &IAttribute::getRect, core::rect<int32_t>());
}

void CAttributes::setRect(int32_t index, const core::rect<int32_t>& value) {
    callIfPresent(at(index), &IAttribute::setRect, value);
}

void CAttributes::addMatrix2(const char* name, const core::CMatrix2<float>& value, bool flag) {
    append(new CMatrix2Attribute(name, value, flag));
}

void CAttributes::addMatrix2FromString(const char* name, const wchar_t* text, bool flag) {
    appendFromString(new CMatrix2Attribute(name, core::CMatrix2<float>(), flag), text);
}

void CAttributes::setMatrix2(const char* name, const core::CMatrix2<float>& value) {
    setOrAppend<CMatrix2Attribute>(name, &IAttribute::setMatrix2, value);
}

core::CMatrix2<float> CAttributes::getMatrix2(const char* name) const {
    return valueOr(find(name), &IAttribute::getMatrix2, core::CMatrix2<float>());
}

core::CMatrix2<float> CAttributes::getMatrix2(int32_t index) const {
    return valueOr(at(index), &IAttribute::getMatrix2, core::CMatrix2<float>());
}

void CAttributes::setMatrix2(int32_t index, const core::CMatrix2<float>& value) {
    callIfPresent(at(index), &IAttribute::setMatrix2, value);
}

void CAttributes::addMatrix3(const char* name, const core::CMatrix3<float>& value, bool flag) {
    append(new CMatrix3Attribute(name, value, flag));
}

void CAttributes::addMatrix3FromString(const char* name, const wchar_t* text, bool flag) {
    appendFromString(new CMatrix3Attribute(name, core::CMatrix3<float>(), flag), text);
}

void CAttributes::setMatrix3(const char* name, const core::CMatrix3<float>& value) {
    setOrAppend<CMatrix3Attribute>(name, &IAttribute::setMatrix3, value);
}

core::CMatrix3<float> CAttributes::getMatrix3(const char* name) const {
    return valueOr(find(name), &IAttribute::getMatrix3, core::CMatrix3<float>());
}

core::CMatrix3<float> CAttributes::getMatrix3(int32_t index) const {
    return valueOr(at(index), &IAttribute::getMatrix3, core::CMatrix3<float>());
}

void CAttributes::setMatrix3(int32_t index, const core::CMatrix3<float>& value) {
    callIfPresent(at(index), &IAttribute::setMatrix3, value);
}

void CAttributes::addMatrix(const char* name, const core::CMatrix4<float>& value, bool flag) {
    append(new CMatrixAttribute(name, value, flag));
}

void CAttributes::addMatrixFromString(const char* name, const wchar_t* text, bool flag) {
    appendFromString(new CMatrixAttribute(name, core::CMatrix4<float>(), flag), text);
}

void CAttributes::setMatrix(const char* name, const core::CMatrix4<float>& value) {
    setOrAppend<CMatrixAttribute>(name, &IAttribute::setMatrix, value);
}

core::CMatrix4<float> CAttributes::getMatrix(const char* name) const {
    return valueOr(find(name), &IAttribute::getMatrix, core::CMatrix4<float>());
}

core::CMatrix4<float> CAttributes::getMatrix(int32_t index) const {
    return valueOr(at(index), &IAttribute::getMatrix, core::CMatrix4<float>());
}

void CAttributes::setMatrix(int32_t index, const core::CMatrix4<float>& value) {
    callIfPresent(at(index), &IAttribute::setMatrix, value);
}

void CAttributes::addQuaternion(const char* name, const core::quaternion& value, bool flag) {
    append(new CQuaternionAttribute(name, value, flag));
}

void CAttributes::addQuaternionFromString(const char* name, const wchar_t* text, bool flag) {
    appendFromString(new CQuaternionAttribute(name, core::quaternion(0.0f, 0.0f, 0.0f, 1.0f), flag),
                     text);
}

void CAttributes::setQuaternion(const char* name, const core::quaternion& value) {
    setOrAppend<CQuaternionAttribute>(name, &IAttribute::setQuaternion, value);
}

core::quaternion CAttributes::getQuaternion(const char* name) const {
    return valueOr(find(name), &IAttribute::getQuaternion, kMissingQuaternion);
}

core::quaternion CAttributes::getQuaternion(int32_t index) const {
    return valueOr(at(index), &IAttribute::getQuaternion, kMissingQuaternion);
}

void CAttributes::setQuaternion(int32_t index, const core::quaternion& value) {
    callIfPresent(at(index), &IAttribute::setQuaternion, value);
}

void CAttributes::addBox3d(const char* name, const core::aabbox3d<float>& value, bool flag) {
    append(new CBox3DAttribute(name, value, flag));
}

void CAttributes::addBox3dFromString(const char* name, const wchar_t* text, bool flag) {
    appendFromString(new CBox3DAttribute(name, core::aabbox3d<float>(), flag), text);
}

void CAttributes::setBox3d(const char* name, const core::aabbox3d<float>& value) {
    setOrAppend<CBox3DAttribute>(name, &IAttribute::setBox3d, value);
}

core::aabbox3d<float> CAttributes::getBox3d(const char* name) const {
    return valueOr(find(name), &IAttribute::getBox3d, kMissingBox);
}

core::aabbox3d<float> CAttributes::getBox3d(int32_t index) const {
    return valueOr(at(index), &IAttribute::getBox3d, kMissingBox);
}

void CAttributes::setBox3d(int32_t index, const core::aabbox3d<float>& value) {
    callIfPresent(at(index), &IAttribute::setBox3d, value);
}

void CAttributes::addPlane(const char* name, const core::plane3d<float>& value, bool flag) {
    append(new CPlaneAttribute(name, value, flag));
}

void CAttributes::addPlaneFromString(const char* name, const wchar_t* text, bool flag) {
    appendFromString(new CPlaneAttribute(name, core::plane3d<float>(), flag), text);
}

void CAttributes::setPlane(const char* name, const core::plane3d<float>& value) {
    setOrAppend<CPlaneAttribute>(name, &IAttribute::setPlane, value);
}

core::plane3d<float> CAttributes::getPlane(const char* name) const {
    return valueOr(find(name), &IAttribute::getPlane, core::plane3d<float>());
}

core::plane3d<float> CAttributes::getPlane(int32_t index) const {
    return valueOr(at(index), &IAttribute::getPlane, core::plane3d<float>());
}

void CAttributes::setPlane(int32_t index, const core::plane3d<float>& value) {
    callIfPresent(at(index), &IAttribute::setPlane, value);
}

void CAttributes::addTriangle(const char* name, const core::triangle3d<float>& value, bool flag) {
    append(new CTriangleAttribute(name, value, flag));
}

void CAttributes::addTriangleFromString(const char* name, const wchar_t* text, bool flag) {
    appendFromString(new CTriangleAttribute(name, core::triangle3d<float>(), flag), text);
}

void CAttributes::setTriangle(const char* name, const core::triangle3d<float>& value) {
    setOrAppend<CTriangleAttribute>(name, &IAttribute::setTriangle, value);
}

core::triangle3d<float> CAttributes::getTriangle(const char* name) const {
    return valueOr(find(name), &IAttribute::getTriangle, core::triangle3d<float>());
}

core::triangle3d<float> CAttributes::getTriangle(int32_t index) const {
    return valueOr(at(index), &IAttribute::getTriangle, core::triangle3d<float>());
}

void CAttributes::setTriangle(int32_t index, const core::triangle3d<float>& value) {
    callIfPresent(at(index), &IAttribute::setTriangle, value);
}

void CAttributes::addLine2d(const char* name, const core::line2d<float>& value, bool flag) {
    append(new CLine2DAttribute(name, value, flag));
}

void CAttributes::addLine2dFromString(const char* name, const wchar_t* text, bool flag) {
    appendFromString(new CLine2DAttribute(name, core::line2d<float>(), flag), text);
}

void CAttributes::setLine2d(const char* name, const core::line2d<float>& value) {
    setOrAppend<CLine2DAttribute>(name, &IAttribute::setLine2d, value);
}

core::line2d<float> CAttributes::getLine2d(const char* name) const {
    return valueOr(find(name), &IAttribute::getLine2d, kMissingLine2d);
}

core::line2d<float> CAttributes::getLine2d(int32_t index) const {
    return valueOr(at(index), &IAttribute::getLine2d, kMissingLine2d);
}

void CAttributes::setLine2d(int32_t index, const core::line2d<float>& value) {
    callIfPresent(at(index), &IAttribute::setLine2d, value);
}

void CAttributes::addLine3d(const char* name, const core::line3d<float>& value, bool flag) {
    append(new CLine3DAttribute(name, value, flag));
}

void CAttributes::addLine3dFromString(const char* name, const wchar_t* text, bool flag) {
    appendFromString(new CLine3DAttribute(name, core::line3d<float>(), flag), text);
}

void CAttributes::setLine3d(const char* name, const core::line3d<float>& value) {
    setOrAppend<CLine3DAttribute>(name, &IAttribute::setLine3d, value);
}

core::line3d<float> CAttributes::getLine3d(const char* name) const {
    return valueOr(find(name), &IAttribute::getLine3d, kMissingLine3d);
}

core::line3d<float> CAttributes::getLine3d(int32_t index) const {
    return valueOr(at(index), &IAttribute::getLine3d, kMissingLine3d);
}

void CAttributes::setLine3d(int32_t index, const core::line3d<float>& value) {
    callIfPresent(at(index), &IAttribute::setLine3d, value);
}

void CAttributes::addTexture(const char* name, const TexturePtr& value, bool flag) {
    append(create<CTextureAttribute>(name, flag, value));
}

void CAttributes::addTextureFromString(const char* name, const wchar_t* text, bool flag) {
    appendFromString(create<CTextureAttribute>(name, flag, TexturePtr()), text);
}

void CAttributes::setTexture(const char* name, const TexturePtr& value) {
    setOrAppend<CTextureAttribute>(name, &IAttribute::setTexture, value);
}

TexturePtr CAttributes::getTexture(const char* name) const {
    return valueOr(find(name), &IAttribute::getTexture, TexturePtr());
}

TexturePtr CAttributes::getTexture(int32_t index) const {
    return valueOr(at(index), &IAttribute::getTexture, TexturePtr());
}

void CAttributes::setTexture(int32_t index, const TexturePtr& value) {
    callIfPresent(at(index), &IAttribute::setTexture, value);
}

void CAttributes::addLight(const char* name, const LightPtr& value, bool flag) {
    append(create<CLightAttribute>(name, flag, value));
}

void CAttributes::addLightFromString(const char* name, const wchar_t* text, bool flag) {
    appendFromString(create<CLightAttribute>(name, flag, LightPtr()), text);
}

void CAttributes::setLight(const char* name, const LightPtr& value) {
    setOrAppend<CLightAttribute>(name, &IAttribute::setLight, value);
}

LightPtr CAttributes::getLight(const char* name) const {
    return valueOr(find(name), &IAttribute::getLight, LightPtr());
}

LightPtr CAttributes::getLight(int32_t index) const {
    return valueOr(at(index), &IAttribute::getLight, LightPtr());
}

void CAttributes::setLight(int32_t index, const LightPtr& value) {
    callIfPresent(at(index), &IAttribute::setLight, value);
}

void CAttributes::addUserPointer(const char* name, void* value, bool flag) {
    append(new CUserPointerAttribute(name, value, flag));
}

void CAttributes::addUserPointerFromString(const char* name, const wchar_t* text, bool flag) {
    appendFromString(new CUserPointerAttribute(name, nullptr, flag), text);
}

void CAttributes::setUserPointer(const char* name, void* value) {
    setOrAppend<CUserPointerAttribute>(name, &IAttribute::setUserPointer, value);
}

void* CAttributes::getUserPointer(const char* name) const {
    return valueOr(find(name), &IAttribute::getUserPointer, nullptr);
}

void* CAttributes::getUserPointer(int32_t index) const {
    return valueOr(at(index), &IAttribute::getUserPointer, nullptr);
}

void CAttributes::setUserPointer(int32_t index, void* value) {
    callIfPresent(at(index), &IAttribute::setUserPointer, value);
}

}  // namespace vertix::io
