// The engine's generic property bag: an ordered list of named, typed values
// (vertix/io/attribute.h) in a tree of named groups. Engine objects describe
// their state by adding attributes and restore it by reading them back by
// name, usually one group per sub-object between beginGroup and endGroup.
//
// Every operation on attributes works on the current group only. A read of
// a name or index that the current group doesn't hold answers the type's
// default; a set of a missing name appends a new attribute with creation
// flag 0; a set of an index out of range does nothing. Names are compared
// byte for byte, and several attributes may share one: by-name operations
// act on the first.
//
// A container has no lock: one thread at a time uses it. Its reference
// count, and those of its groups and values, are atomic.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vertix/io/attribute.h"
#include "vertix/ref_counted.h"

namespace vertix::video {
class IVideoDriver;
}

namespace vertix::io {

// Options handed through serialisation; bit 1 (value 2) of the flags asks a
// serialiser for the content only.
struct SAttributeReadWriteOptions {
    uint32_t Flags = 0;
};

class IAttributes : public IRefCounted {
public:
    virtual uint32_t getAttributeCount() const = 0;
    // Owned by the attribute; null when missing.
    virtual const char* getAttributeName(int32_t index) const = 0;
    // EATT_UNKNOWN and "unknown" when missing.
    virtual E_ATTRIBUTE_TYPE getAttributeType(const char* name) const = 0;
    virtual E_ATTRIBUTE_TYPE getAttributeType(int32_t index) const = 0;
    virtual const wchar_t* getAttributeTypeName(const char* name) const = 0;
    virtual const wchar_t* getAttributeTypeName(int32_t index) const = 0;
    virtual bool hasAttribute(const char* name) const = 0;
    // -1 when missing.
    virtual int32_t findAttribute(const char* name) const = 0;

    // Empties the whole tree and makes the root current.
    virtual void clear() = 0;

    // Makes the current group's child of that name current, creating it
    // first when there is none. The second form appends the decimal index
    // to the name ("item" and 3 give "item3"); the third uses "group".
    virtual void beginGroup(const char* name) = 0;
    virtual void beginGroup(const char* name, int32_t index) = 0;
    virtual void beginGroup(int32_t index) = 0;
    // Makes the parent current; at the root it does nothing.
    virtual void endGroup() = 0;
    virtual uint32_t getGroupCount() const = 0;
    // Makes the child at that position current; nothing when out of range.
    virtual void enterGroup(int32_t index) = 0;
    // Empty for the root.
    virtual const std::string& getGroupName() const = 0;

    // Typed operations: addT appends without looking for the name;
    // addTFromString appends the type's start value and sets it from the
    // text; setT sets the first attribute of that name (converting into
    // its type) or appends one; getT reads as T or answers T's default.

    virtual void addInt(const char* name, int32_t value, bool flag) = 0;
    virtual void addIntFromString(const char* name, const wchar_t* text, bool flag) = 0;
    virtual void setInt(const char* name, int32_t value) = 0;
    virtual int32_t getInt(const char* name) const = 0;
    virtual int32_t getInt(int32_t index) const = 0;
    virtual void setInt(int32_t index, int32_t value) = 0;

    virtual void addFloat(const char* name, float value, bool flag) = 0;
    virtual void addFloatFromString(const char* name, const wchar_t* text, bool flag) = 0;
    virtual void setFloat(const char* name, float value) = 0;
    virtual float getFloat(const char* name) const = 0;
    virtual float getFloat(int32_t index) const = 0;
    virtual void setFloat(int32_t index, float value) = 0;

    // Narrow text. A null text to setString by name removes the first
    // attribute of that name. The buffer form copies at most `bufferSize`
    // bytes, terminator included (only the terminator when missing), and
    // answers the length of the whole text.
    virtual void addString(const char* name, const char* text, bool flag) = 0;
    virtual void setString(const char* name, const char* text) = 0;
    virtual std::string getString(const char* name) const = 0;
    virtual size_t getString(const char* name, char* buffer, size_t bufferSize) const = 0;
    virtual std::string getString(int32_t index) const = 0;
    virtual void setString(int32_t index, const char* text) = 0;

    // Wide text: the same rules, stored in a wide string attribute.
    virtual void addStringW(const char* name, const wchar_t* text, bool flag) = 0;
    virtual void setStringW(const char* name, const wchar_t* text) = 0;
    virtual std::wstring getStringW(const char* name) const = 0;
    virtual size_t getStringW(const char* name, wchar_t* buffer, size_t bufferSize) const = 0;
    virtual std::wstring getStringW(int32_t index) const = 0;
    virtual void setStringW(int32_t index, const wchar_t* text) = 0;

    // Binary data, kept as hexadecimal text. The getters fill at most
    // `maxLength` bytes of `out` and leave it untouched when missing.
    virtual void addBinary(const char* name, const void* data, int32_t size, bool flag) = 0;
    virtual void addBinaryFromString(const char* name, const wchar_t* text, bool flag) = 0;
    virtual void setBinary(const char* name, const void* data, int32_t size) = 0;
    virtual void getBinary(const char* name, void* out, int32_t maxLength) const = 0;
    virtual void getBinary(int32_t index, void* out, int32_t maxLength) const = 0;
    virtual void setBinary(int32_t index, const void* data, int32_t size) = 0;

    // Lists of wide texts; the getters answer a copy, empty when missing.
    virtual void addArray(const char* name, const StringWArray& value, bool flag) = 0;
    virtual void setArray(const char* name, const StringWArray& value) = 0;
    virtual StringWArray getArray(const char* name) const = 0;
    virtual StringWArray getArray(int32_t index) const = 0;
    virtual void setArray(int32_t index, const StringWArray& value) = 0;

    virtual void addBool(const char* name, bool value, bool flag) = 0;
    virtual void addBoolFromString(const char* name, const wchar_t* text, bool flag) = 0;
    virtual void setBool(const char* name, bool value) = 0;
    virtual bool getBool(const char* name) const = 0;
    virtual bool getBool(int32_t index) const = 0;
    virtual void setBool(int32_t index, bool value) = 0;

    // Enumerations. Literal lists are null-terminated arrays of texts, or null.
    virtual void addEnum(const char* name, const char* literal, const char* const* literals,
                         bool flag) = 0;
    // The literal at `index` becomes current (none outside the list).
    virtual void addEnum(const char* name, int32_t index, const char* const* literals,
                         bool flag) = 0;
    virtual void setEnum(const char* name, const char* literal, const char* const* literals) = 0;
    // Null when missing.
    virtual const char* getEnum(const char* name) const = 0;
    // Position of the current literal in `literals`; -1 when the list is
    // null, the attribute is missing or the literal is not in the list.
    virtual int32_t getEnumIndex(const char* name, const char* const* literals) const = 0;
    virtual int32_t getEnumIndex(int32_t index, const char* const* literals) const = 0;
    virtual const char* getEnum(int32_t index) const = 0;
    // Replaces `out` with the attribute's literals; unchanged unless the
    // attribute is an enumeration.
    virtual void getEnumLiterals(const char* name, std::vector<std::string>& out) const = 0;
    virtual void getEnumLiterals(int32_t index, std::vector<std::string>& out) const = 0;
    virtual void setEnum(int32_t index, const char* literal, const char* const* literals) = 0;

    virtual void addColor(const char* name, video::SColor value, bool flag) = 0;
    virtual void addColorFromString(const char* name, const wchar_t* text, bool flag) = 0;
    virtual void setColor(const char* name, video::SColor value) = 0;
    virtual video::SColor getColor(const char* name) const = 0;
    virtual video::SColor getColor(int32_t index) const = 0;
    virtual void setColor(int32_t index, video::SColor value) = 0;

    virtual void addColorf(const char* name, const video::SColorf& value, bool flag) = 0;
    virtual void addColorfFromString(const char* name, const wchar_t* text, bool flag) = 0;
    virtual void setColorf(const char* name, const video::SColorf& value) = 0;
    virtual video::SColorf getColorf(const char* name) const = 0;
    virtual video::SColorf getColorf(int32_t index) const = 0;
    virtual void setColorf(int32_t index, const video::SColorf& value) = 0;

    virtual void addVector2di(const char* name, const core::vector2d<int32_t>& value,
                              bool flag) = 0;
    virtual void addVector2diFromString(const char* name, const wchar_t* text, bool flag) = 0;
    virtual void setVector2di(const char* name, const core::vector2d<int32_t>& value) = 0;
    virtual core::vector2d<int32_t> getVector2di(const char* name) const = 0;
    virtual core::vector2d<int32_t> getVector2di(int32_t index) const = 0;
    virtual void setVector2di(int32_t index, const core::vector2d<int32_t>& value) = 0;

    virtual void addVector3di(const char* name, const core::vector3d<int32_t>& value,
                              bool flag) = 0;
    virtual void addVector3diFromString(const char* name, const wchar_t* text, bool flag) = 0;
    virtual void setVector3di(const char* name, const core::vector3d<int32_t>& value) = 0;
    virtual core::vector3d<int32_t> getVector3di(const char* name) const = 0;
    virtual core::vector3d<int32_t> getVector3di(int32_t index) const = 0;
    virtual void setVector3di(int32_t index, const core::vector3d<int32_t>& value) = 0;

    virtual void addVector4di(const char* name, const core::vector4d<int32_t>& value,
                              bool flag) = 0;
    virtual void addVector4diFromString(const char* name, const wchar_t* text, bool flag) = 0;
    virtual void setVector4di(const char* name, const core::vector4d<int32_t>& value) = 0;
    virtual core::vector4d<int32_t> getVector4di(const char* name) const = 0;
    virtual core::vector4d<int32_t> getVector4di(int32_t index) const = 0;
    virtual void setVector4di(int32_t index, const core::vector4d<int32_t>& value) = 0;

    virtual void addVector2d(const char* name, const core::vector2d<float>& value, bool flag) = 0;
    virtual void addVector2dFromString(const char* name, const wchar_t* text, bool flag) = 0;
    virtual void setVector2d(const char* name, const core::vector2d<float>& value) = 0;
    virtual core::vector2d<float> getVector2d(const char* name) const = 0;
    virtual core::vector2d<float> getVector2d(int32_t index) const = 0;
    virtual void setVector2d(int32_t index, const core::vector2d<float>& value) = 0;

    virtual void addVector3d(const char* name, const core::vector3d<float>& value, bool flag) = 0;
    virtual void addVector3dFromString(const char* name, const wchar_t* text, bool flag) = 0;
    virtual void setVector3d(const char* name, const core::vector3d<float>& value) = 0;
    virtual core::vector3d<float> getVector3d(const char* name) const = 0;
    virtual core::vector3d<float> getVector3d(int32_t index) const = 0;
    virtual void setVector3d(int32_t index, const core::vector3d<float>& value) = 0;

    virtual void addVector4d(const char* name, const core::vector4d<float>& value, bool flag) = 0;
    virtual void addVector4dFromString(const char* name, const wchar_t* text, bool flag) = 0;
    virtual void setVector4d(const char* name, const core::vector4d<float>& value) = 0;
    virtual core::vector4d<float> getVector4d(const char* name) const = 0;
    virtual core::vector4d<float> getVector4d(int32_t index) const = 0;
    virtual void setVector4d(int32_t index, const core::vector4d<float>& value) = 0;

    virtual void addRect(const char* name, const core::rect<int32_t>& value, bool flag) = 0;
    virtual void addRectFromString(const char* name, const wchar_t* text, bool flag) = 0;
    virtual void setRect(const char* name, const core::rect<int32_t>& value) = 0;
    virtual core::rect<int32_t> getRect(const char* name) const = 0;
    virtual core::rect<int32_t> getRect(int32_t index) const = 0;
    virtual void setRect(int32_t index, const core::rect<int32_t>& value) = 0;

    virtual void addMatrix2(const char* name, const core::CMatrix2<float>& value, bool flag) = 0;
    virtual void addMatrix2FromString(const char* name, const wchar_t* text, bool flag) = 0;
    virtual void setMatrix2(const char* name, const core::CMatrix2<float>& value) = 0;
    virtual core::CMatrix2<float> getMatrix2(const char* name) const = 0;
    virtual core::CMatrix2<float> getMatrix2(int32_t index) const = 0;
    virtual void setMatrix2(int32_t index, const core::CMatrix2<float>& value) = 0;

    virtual void addMatrix3(const char* name, const core::CMatrix3<float>& value, bool flag) = 0;
    virtual void addMatrix3FromString(const char* name, const wchar_t* text, bool flag) = 0;
    virtual void setMatrix3(const char* name, const core::CMatrix3<float>& value) = 0;
    virtual core::CMatrix3<float> getMatrix3(const char* name) const = 0;
    virtual core::CMatrix3<float> getMatrix3(int32_t index) const = 0;
    virtual void setMatrix3(int32_t index, const core::CMatrix3<float>& value) = 0;

    virtual void addMatrix(const char* name, const core::CMatrix4<float>& value, bool flag) = 0;
    virtual void addMatrixFromString(const char* name, const wchar_t* text, bool flag) = 0;
    virtual void setMatrix(const char* name, const core::CMatrix4<float>& value) = 0;
    virtual core::CMatrix4<float> getMatrix(const char* name) const = 0;
    virtual core::CMatrix4<float> getMatrix(int32_t index) const = 0;
    virtual void setMatrix(int32_t index, const core::CMatrix4<float>& value) = 0;

    virtual void addQuaternion(const char* name, const core::quaternion& value, bool flag) = 0;
    virtual void addQuaternionFromString(const char* name, const wchar_t* text, bool flag) = 0;
    virtual void setQuaternion(const char* name, const core::quaternion& value) = 0;
    virtual core::quaternion getQuaternion(const char* name) const = 0;
    virtual core::quaternion getQuaternion(int32_t index) const = 0;
    virtual void setQuaternion(int32_t index, const core::quaternion& value) = 0;

    virtual void addBox3d(const char* name, const core::aabbox3d<float>& value, bool flag) = 0;
    virtual void addBox3dFromString(const char* name, const wchar_t* text, bool flag) = 0;
    virtual void setBox3d(const char* name, const core::aabbox3d<float>& value) = 0;
    virtual core::aabbox3d<float> getBox3d(const char* name) const = 0;
    virtual core::aabbox3d<float> getBox3d(int32_t index) const = 0;
    virtual void setBox3d(int32_t index, const core::aabbox3d<float>& value) = 0;

    virtual void addPlane(const char* name, const core::plane3d<float>& value, bool flag) = 0;
    virtual void addPlaneFromString(const char* name, const wchar_t* text, bool flag) = 0;
    virtual void setPlane(const char* name, const core::plane3d<float>& value) = 0;
    virtual core::plane3d<float> getPlane(const char* name) const = 0;
    virtual core::plane3d<float> getPlane(int32_t index) const = 0;
    virtual void setPlane(int32_t index, const core::plane3d<float>& value) = 0;

    virtual void addTriangle(const char* name, const core::triangle3d<float>& value, bool flag) = 0;
    virtual void addTriangleFromString(const char* name, const wchar_t* text, bool flag) = 0;
    virtual void setTriangle(const char* name, const core::triangle3d<float>& value) = 0;
    virtual core::triangle3d<float> getTriangle(const char* name) const = 0;
    virtual core::triangle3d<float> getTriangle(int32_t index) const = 0;
    virtual void setTriangle(int32_t index, const core::triangle3d<float>& value) = 0;

    virtual void addLine2d(const char* name, const core::line2d<float>& value, bool flag) = 0;
    virtual void addLine2dFromString(const char* name, const wchar_t* text, bool flag) = 0;
    virtual void setLine2d(const char* name, const core::line2d<float>& value) = 0;
    virtual core::line2d<float> getLine2d(const char* name) const = 0;
    virtual core::line2d<float> getLine2d(int32_t index) const = 0;
    virtual void setLine2d(int32_t index, const core::line2d<float>& value) = 0;

    virtual void addLine3d(const char* name, const core::line3d<float>& value, bool flag) = 0;
    virtual void addLine3dFromString(const char* name, const wchar_t* text, bool flag) = 0;
    virtual void setLine3d(const char* name, const core::line3d<float>& value) = 0;
    virtual core::line3d<float> getLine3d(const char* name) const = 0;
    virtual core::line3d<float> getLine3d(int32_t index) const = 0;
    virtual void setLine3d(int32_t index, const core::line3d<float>& value) = 0;

    virtual void addTexture(const char* name, const TexturePtr& value, bool flag) = 0;
    virtual void addTextureFromString(const char* name, const wchar_t* text, bool flag) = 0;
    virtual void setTexture(const char* name, const TexturePtr& value) = 0;
    virtual TexturePtr getTexture(const char* name) const = 0;
    virtual TexturePtr getTexture(int32_t index) const = 0;
    virtual void setTexture(int32_t index, const TexturePtr& value) = 0;

    virtual void addLight(const char* name, const LightPtr& value, bool flag) = 0;
    virtual void addLightFromString(const char* name, const wchar_t* text, bool flag) = 0;
    virtual void setLight(const char* name, const LightPtr& value) = 0;
    virtual LightPtr getLight(const char* name) const = 0;
    virtual LightPtr getLight(int32_t index) const = 0;
    virtual void setLight(int32_t index, const LightPtr& value) = 0;

    virtual void addUserPointer(const char* name, void* value, bool flag) = 0;
    virtual void addUserPointerFromString(const char* name, const wchar_t* text, bool flag) = 0;
    virtual void setUserPointer(const char* name, void* value) = 0;
    virtual void* getUserPointer(const char* name) const = 0;
    virtual void* getUserPointer(int32_t index) const = 0;
    virtual void setUserPointer(int32_t index, void* value) = 0;
};

// Objects that describe their state through attribute containers.
class IAttributeExchangingObject {
public:
    virtual ~IAttributeExchangingObject() = default;
    virtual void serializeAttributes(IAttributes* out, SAttributeReadWriteOptions* options) const {
        (void)out;
        (void)options;
    }
    virtual void deserializeAttributes(IAttributes* in, SAttributeReadWriteOptions* options) {
        (void)in;
        (void)options;
    }
};

// One node of a container's group tree. It holds a reference on each of its
// attributes and child groups, none on its parent.
class CAttributeGroup : public IRefCounted {
public:
    CAttributeGroup(const char* name, CAttributeGroup* parent)
        : name(name ? name : ""), parent(parent) {}
    ~CAttributeGroup() override;

    // Releases the child groups and then the attributes, each from the back.
    void clear();

    std::string name;
    std::vector<Ref<IAttribute>> attributes;
    std::vector<Ref<CAttributeGroup>> children;
    CAttributeGroup* parent;
};

class CAttributes : public IAttributes {
public:
    // The container takes its own reference on the driver (may be null),
    // which the texture and light values it creates receive. A new container
    // starts with `initialCount` references: with the default of none, wrap
    // it in a Ref at once, or use createAttributes.
    explicit CAttributes(video::IVideoDriver* driver = nullptr, int32_t initialCount = 0);
    ~CAttributes() override;

    // The attribute object at an index of the current list, null when out of
    // range. Only inspection needs it: the typed operations cover the values.
    const IAttribute* getAttributeObject(int32_t index) const { return at(index); }

    uint32_t getAttributeCount() const override;
    const char* getAttributeName(int32_t index) const override;
    E_ATTRIBUTE_TYPE getAttributeType(const char* name) const override;
    E_ATTRIBUTE_TYPE getAttributeType(int32_t index) const override;
    const wchar_t* getAttributeTypeName(const char* name) const override;
    const wchar_t* getAttributeTypeName(int32_t index) const override;
    bool hasAttribute(const char* name) const override;
    int32_t findAttribute(const char* name) const override;

    void clear() override;

    void beginGroup(const char* name) override;
    void beginGroup(const char* name, int32_t index) override;
    void beginGroup(int32_t index) override;
    void endGroup() override;
    uint32_t getGroupCount() const override;
    void enterGroup(int32_t index) override;
    const std::string& getGroupName() const override;

    void addInt(const char* name, int32_t value, bool flag) override;
    void addIntFromString(const char* name, const wchar_t* text, bool flag) override;
    void setInt(const char* name, int32_t value) override;
    int32_t getInt(const char* name) const override;
    int32_t getInt(int32_t index) const override;
    void setInt(int32_t index, int32_t value) override;

    void addFloat(const char* name, float value, bool flag) override;
    void addFloatFromString(const char* name, const wchar_t* text, bool flag) override;
    void setFloat(const char* name, float value) override;
    float getFloat(const char* name) const override;
    float getFloat(int32_t index) const override;
    void setFloat(int32_t index, float value) override;

    void addString(const char* name, const char* text, bool flag) override;
    void setString(const char* name, const char* text) override;
    std::string getString(const char* name) const override;
    size_t getString(const char* name, char* buffer, size_t bufferSize) const override;
    std::string getString(int32_t index) const override;
    void setString(int32_t index, const char* text) override;

    void addStringW(const char* name, const wchar_t* text, bool flag) override;
    void setStringW(const char* name, const wchar_t* text) override;
    std::wstring getStringW(const char* name) const override;
    size_t getStringW(const char* name, wchar_t* buffer, size_t bufferSize) const override;
    std::wstring getStringW(int32_t index) const override;
    void setStringW(int32_t index, const wchar_t* text) override;

    void addBinary(const char* name, const void* data, int32_t size, bool flag) override;
    void addBinaryFromString(const char* name, const wchar_t* text, bool flag) override;
    void setBinary(const char* name, const void* data, int32_t size) override;
    void getBinary(const char* name, void* out, int32_t maxLength) const override;
    void getBinary(int32_t index, void* out, int32_t maxLength) const override;
    void setBinary(int32_t index, const void* data, int32_t size) override;

    void addArray(const char* name, const StringWArray& value, bool flag) override;
    void setArray(const char* name, const StringWArray& value) override;
    StringWArray getArray(const char* name) const override;
    StringWArray getArray(int32_t index) const override;
    void setArray(int32_t index, const StringWArray& value) override;

    void addBool(const char* name, bool value, bool flag) override;
    void addBoolFromString(const char* name, const wchar_t* text, bool flag) override;
    void setBool(const char* name, bool value) override;
    bool getBool(const char* name) const override;
    bool getBool(int32_t index) const override;
    void setBool(int32_t index, bool value) override;

    void addEnum(const char* name, const char* literal, const char* const* literals,
                 bool flag) override;
    void addEnum(const char* name, int32_t index, const char* const* literals, bool flag) override;
    void setEnum(const char* name, const char* literal, const char* const* literals) override;
    const char* getEnum(const char* name) const override;
    int32_t getEnumIndex(const char* name, const char* const* literals) const override;
    int32_t getEnumIndex(int32_t index, const char* const* literals) const override;
    const char* getEnum(int32_t index) const override;
    void getEnumLiterals(const char* name, std::vector<std::string>& out) const override;
    void getEnumLiterals(int32_t index, std::vector<std::string>& out) const override;
    void setEnum(int32_t index, const char* literal, const char* const* literals) override;

    void addColor(const char* name, video::SColor value, bool flag) override;
    void addColorFromString(const char* name, const wchar_t* text, bool flag) override;
    void setColor(const char* name, video::SColor value) override;
    video::SColor getColor(const char* name) const override;
    video::SColor getColor(int32_t index) const override;
    void setColor(int32_t index, video::SColor value) override;

    void addColorf(const char* name, const video::SColorf& value, bool flag) override;
    void addColorfFromString(const char* name, const wchar_t* text, bool flag) override;
    void setColorf(const char* name, const video::SColorf& value) override;
    video::SColorf getColorf(const char* name) const override;
    video::SColorf getColorf(int32_t index) const override;
    void setColorf(int32_t index, const video::SColorf& value) override;

    void addVector2di(const char* name, const core::vector2d<int32_t>& value, bool flag) override;
    void addVector2diFromString(const char* name, const wchar_t* text, bool flag) override;
    void setVector2di(const char* name, const core::vector2d<int32_t>& value) override;
    core::vector2d<int32_t> getVector2di(const char* name) const override;
    core::vector2d<int32_t> getVector2di(int32_t index) const override;
    void setVector2di(int32_t index, const core::vector2d<int32_t>& value) override;

    void addVector3di(const char* name, const core::vector3d<int32_t>& value, bool flag) override;
    void addVector3diFromString(const char* name, const wchar_t* text, bool flag) override;
    void setVector3di(const char* name, const core::vector3d<int32_t>& value) override;
    core::vector3d<int32_t> getVector3di(const char* name) const override;
    core::vector3d<int32_t> getVector3di(int32_t index) const override;
    void setVector3di(int32_t index, const core::vector3d<int32_t>& value) override;

    void addVector4di(const char* name, const core::vector4d<int32_t>& value, bool flag) override;
    void addVector4diFromString(const char* name, const wchar_t* text, bool flag) override;
    void setVector4di(const char* name, const core::vector4d<int32_t>& value) override;
    core::vector4d<int32_t> getVector4di(const char* name) const override;
    core::vector4d<int32_t> getVector4di(int32_t index) const override;
    void setVector4di(int32_t index, const core::vector4d<int32_t>& value) override;

    void addVector2d(const char* name, const core::vector2d<float>& value, bool flag) override;
    void addVector2dFromString(const char* name, const wchar_t* text, bool flag) override;
    void setVector2d(const char* name, const core::vector2d<float>& value) override;
    core::vector2d<float> getVector2d(const char* name) const override;
    core::vector2d<float> getVector2d(int32_t index) const override;
    void setVector2d(int32_t index, const core::vector2d<float>& value) override;

    void addVector3d(const char* name, const core::vector3d<float>& value, bool flag) override;
    void addVector3dFromString(const char* name, const wchar_t* text, bool flag) override;
    void setVector3d(const char* name, const core::vector3d<float>& value) override;
    core::vector3d<float> getVector3d(const char* name) const override;
    core::vector3d<float> getVector3d(int32_t index) const override;
    void setVector3d(int32_t index, const core::vector3d<float>& value) override;

    void addVector4d(const char* name, const core::vector4d<float>& value, bool flag) override;
    void addVector4dFromString(const char* name, const wchar_t* text, bool flag) override;
    void setVector4d(const char* name, const core::vector4d<float>& value) override;
    core::vector4d<float> getVector4d(const char* name) const override;
    core::vector4d<float> getVector4d(int32_t index) const override;
    void setVector4d(int32_t index, const core::vector4d<float>& value) override;

    void addRect(const char* name, const core::rect<int32_t>& value, bool flag) override;
    void addRectFromString(const char* name, const wchar_t* text, bool flag) override;
    void setRect(const char* name, const core::rect<int32_t>& value) override;
    core::rect<int32_t> getRect(const char* name) const override;
    core::rect<int32_t> getRect(int32_t index) const override;
    void setRect(int32_t index, const core::rect<int32_t>& value) override;

    void addMatrix2(const char* name, const core::CMatrix2<float>& value, bool flag) override;
    void addMatrix2FromString(const char* name, const wchar_t* text, bool flag) override;
    void setMatrix2(const char* name, const core::CMatrix2<float>& value) override;
    core::CMatrix2<float> getMatrix2(const char* name) const override;
    core::CMatrix2<float> getMatrix2(int32_t index) const override;
    void setMatrix2(int32_t index, const core::CMatrix2<float>& value) override;

    void addMatrix3(const char* name, const core::CMatrix3<float>& value, bool flag) override;
    void addMatrix3FromString(const char* name, const wchar_t* text, bool flag) override;
    void setMatrix3(const char* name, const core::CMatrix3<float>& value) override;
    core::CMatrix3<float> getMatrix3(const char* name) const override;
    core::CMatrix3<float> getMatrix3(int32_t index) const override;
    void setMatrix3(int32_t index, const core::CMatrix3<float>& value) override;

    void addMatrix(const char* name, const core::CMatrix4<float>& value, bool flag) override;
    void addMatrixFromString(const char* name, const wchar_t* text, bool flag) override;
    void setMatrix(const char* name, const core::CMatrix4<float>& value) override;
    core::CMatrix4<float> getMatrix(const char* name) const override;
    core::CMatrix4<float> getMatrix(int32_t index) const override;
    void setMatrix(int32_t index, const core::CMatrix4<float>& value) override;

    void addQuaternion(const char* name, const core::quaternion& value, bool flag) override;
    void addQuaternionFromString(const char* name, const wchar_t* text, bool flag) override;
    void setQuaternion(const char* name, const core::quaternion& value) override;
    core::quaternion getQuaternion(const char* name) const override;
    core::quaternion getQuaternion(int32_t index) const override;
    void setQuaternion(int32_t index, const core::quaternion& value) override;

    void addBox3d(const char* name, const core::aabbox3d<float>& value, bool flag) override;
    void addBox3dFromString(const char* name, const wchar_t* text, bool flag) override;
    void setBox3d(const char* name, const core::aabbox3d<float>& value) override;
    core::aabbox3d<float> getBox3d(const char* name) const override;
    core::aabbox3d<float> getBox3d(int32_t index) const override;
    void setBox3d(int32_t index, const core::aabbox3d<float>& value) override;

    void addPlane(const char* name, const core::plane3d<float>& value, bool flag) override;
    void addPlaneFromString(const char* name, const wchar_t* text, bool flag) override;
    void setPlane(const char* name, const core::plane3d<float>& value) override;
    core::plane3d<float> getPlane(const char* name) const override;
    core::plane3d<float> getPlane(int32_t index) const override;
    void setPlane(int32_t index, const core::plane3d<float>& value) override;

    void addTriangle(const char* name, const core::triangle3d<float>& value, bool flag) override;
    void addTriangleFromString(const char* name, const wchar_t* text, bool flag) override;
    void setTriangle(const char* name, const core::triangle3d<float>& value) override;
    core::triangle3d<float> getTriangle(const char* name) const override;
    core::triangle3d<float> getTriangle(int32_t index) const override;
    void setTriangle(int32_t index, const core::triangle3d<float>& value) override;

    void addLine2d(const char* name, const core::line2d<float>& value, bool flag) override;
    void addLine2dFromString(const char* name, const wchar_t* text, bool flag) override;
    void setLine2d(const char* name, const core::line2d<float>& value) override;
    core::line2d<float> getLine2d(const char* name) const override;
    core::line2d<float> getLine2d(int32_t index) const override;
    void setLine2d(int32_t index, const core::line2d<float>& value) override;

    void addLine3d(const char* name, const core::line3d<float>& value, bool flag) override;
    void addLine3dFromString(const char* name, const wchar_t* text, bool flag) override;
    void setLine3d(const char* name, const core::line3d<float>& value) override;
    core::line3d<float> getLine3d(const char* name) const override;
    core::line3d<float> getLine3d(int32_t index) const override;
    void setLine3d(int32_t index, const core::line3d<float>& value) override;

    void addTexture(const char* name, const TexturePtr& value, bool flag) override;
    void addTextureFromString(const char* name, const wchar_t* text, bool flag) override;
    void setTexture(const char* name, const TexturePtr& value) override;
    TexturePtr getTexture(const char* name) const override;
    TexturePtr getTexture(int32_t index) const override;
    void setTexture(int32_t index, const TexturePtr& value) override;

    void addLight(const char* name, const LightPtr& value, bool flag) override;
    void addLightFromString(const char* name, const wchar_t* text, bool flag) override;
    void setLight(const char* name, const LightPtr& value) override;
    LightPtr getLight(const char* name) const override;
    LightPtr getLight(int32_t index) const override;
    void setLight(int32_t index, const LightPtr& value) override;

    void addUserPointer(const char* name, void* value, bool flag) override;
    void addUserPointerFromString(const char* name, const wchar_t* text, bool flag) override;
    void setUserPointer(const char* name, void* value) override;
    void* getUserPointer(const char* name) const override;
    void* getUserPointer(int32_t index) const override;
    void setUserPointer(int32_t index, void* value) override;

private:
    IAttribute* find(const char* name) const;
    // The list position of the first attribute of that name, or -1. Long
    // lists (a GUI file's list box holds several entries per item) are
    // looked up through an index by name, kept up to date as they grow.
    int64_t findIndex(const char* name) const;
    void dropNameIndex() const { indexedList_ = nullptr; }
    IAttribute* at(int32_t index) const;
    void append(IAttribute* attribute);
    void appendFromString(IAttribute* attribute, const wchar_t* text);
    void removeAt(size_t index);
    void setCurrent(CAttributeGroup* group);

    // The typed operations share these; each public one names its value
    // class and the IAttribute member it reads or writes through.

    // A new value of class A; texture and light values also get the driver.
    template <class A, class... Args>
    IAttribute* create(const char* name, bool flag, const Args&... args) const;
    // Writes through `setter` into the first attribute of that name, or
    // appends a new A holding `args`.
    template <class A, class Setter, class... Args>
    void setOrAppend(const char* name, Setter setter, const Args&... args);
    // Like setOrAppend for text, except that a null text removes the first
    // attribute of that name instead.
    template <class Char>
    void setOrRemoveText(const char* name, const Char* text,
                         void (IAttribute::*setter)(const Char*));

    CAttributeGroup root_;
    CAttributeGroup* current_;
    std::vector<Ref<IAttribute>>* currentList_;
    Ref<video::IVideoDriver> driver_;
    mutable std::unordered_map<std::string, size_t> nameIndex_;
    mutable const std::vector<Ref<IAttribute>>* indexedList_ = nullptr;
    mutable size_t indexedCount_ = 0;
    mutable const IAttribute* indexedLast_ = nullptr;
};

// An empty container with one reference for the caller.
Ref<IAttributes> createAttributes(video::IVideoDriver* driver = nullptr);

}  // namespace vertix::io
