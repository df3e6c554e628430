// Attribute values: the named, typed values that attribute containers hold
// (vertix/io/attributes.h). Each value is one counted object of a class
// derived from IAttribute. The base declares a getter and a setter for every
// representation the engine knows; a class answers what it can convert and
// leaves the rest to the base, whose getters answer fixed defaults and whose
// setters ignore the call. Asking a value for a representation that does
// not match its type therefore never fails: it gives a conversion or a
// default. The type never changes: a value set in another representation
// is converted into the value's own type.
//
// The wide text of a value (getStringW) is what attribute files store, and
// setStringW reads it back; those texts are a file format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "vertix/core/aabbox3d.h"
#include "vertix/core/line2d.h"
#include "vertix/core/line3d.h"
#include "vertix/core/matrix3.h"
#include "vertix/core/matrix4.h"
#include "vertix/core/plane3d.h"
#include "vertix/core/quaternion.h"
#include "vertix/core/rect.h"
#include "vertix/core/triangle3d.h"
#include "vertix/core/vector2d.h"
#include "vertix/core/vector3d.h"
#include "vertix/core/vector4d.h"
#include "vertix/ref_counted.h"
#include "vertix/video/color.h"
#include "vertix/video/light.h"
#include "vertix/video/texture.h"

namespace vertix::video {
class IVideoDriver;
}

namespace vertix::io {

// Type codes; code 30 is not used.
enum E_ATTRIBUTE_TYPE : uint32_t {
    EATT_INT = 0,
    EATT_FLOAT = 1,
    EATT_STRING = 2,
    EATT_BOOL = 3,
    EATT_ENUM = 4,
    EATT_COLOR = 5,
    EATT_COLORF = 6,
    EATT_VECTOR2D = 7,
    EATT_VECTOR3D = 8,
    EATT_VECTOR4D = 9,
    EATT_VECTOR2DI = 10,
    EATT_VECTOR3DI = 11,
    EATT_VECTOR4DI = 12,
    EATT_RECT = 13,
    EATT_MATRIX2 = 14,
    EATT_MATRIX3 = 15,
    EATT_MATRIX = 16,
    EATT_QUATERNION = 17,
    EATT_BOX3D = 18,
    EATT_PLANE = 19,
    EATT_TRIANGLE = 20,
    EATT_LINE2D = 21,
    EATT_LINE3D = 22,
    EATT_STRINGWARRAY = 23,
    EATT_FLOATLIST = 24,
    EATT_INTLIST = 25,
    EATT_BINARY = 26,
    EATT_TEXTURE = 27,
    EATT_LIGHT = 28,
    EATT_USERPOINTER = 29,
    EATT_UNKNOWN = 31
};

// The type text of a code ("int", "float", ..., "unknown" for code 31 and
// for codes without a type).
const wchar_t* getAttributeTypeText(E_ATTRIBUTE_TYPE type);

using TexturePtr = boost::intrusive_ptr<video::ITexture>;
using LightPtr = Ref<video::CLight>;
using StringWArray = std::vector<std::wstring>;

// Widening makes each byte one character with the byte's signed value;
// narrowing keeps the low 8 bits of each character. No other encoding.
std::wstring widenText(const char* text);
std::string narrowText(const wchar_t* text);

class IAttribute : public IRefCounted {
public:
    IAttribute(const char* name, bool creationFlag)
        : name_(name ? name : ""), creationFlag_(creationFlag) {}

    const char* getName() const { return name_.c_str(); }
    const std::string& getNameString() const { return name_; }
    // Stored unchanged; no value class reads it.
    bool getCreationFlag() const { return creationFlag_; }

    virtual int32_t getInt() const { return 0; }
    virtual float getFloat() const { return 0.0f; }
    virtual video::SColorf getColorf() const { return {1.0f, 1.0f, 1.0f, 1.0f}; }
    virtual video::SColor getColor() const { return video::SColor(0xFFFFFFFFu); }
    // The base narrows getStringW.
    virtual std::string getString() const;
    virtual std::wstring getStringW() const { return {}; }
    virtual StringWArray getArray() const { return {}; }
    virtual bool getBool() const { return false; }
    // Fills at most `length` bytes of `out`; the base writes nothing.
    virtual void getBinary(void* out, int32_t length) const;
    virtual core::vector3d<float> getVector3d() const { return {}; }
    virtual core::vector4d<float> getVector4d() const { return {}; }
    virtual core::rect<int32_t> getRect() const { return {}; }
    virtual core::quaternion getQuaternion() const { return {}; }
    virtual core::CMatrix2<float> getMatrix2() const { return {}; }
    virtual core::CMatrix3<float> getMatrix3() const { return {}; }
    virtual core::CMatrix4<float> getMatrix() const { return {}; }
    virtual core::triangle3d<float> getTriangle() const { return {}; }
    virtual core::vector2d<float> getVector2d() const { return {}; }
    virtual core::vector2d<int32_t> getVector2di() const { return {}; }
    virtual core::vector3d<int32_t> getVector3di() const { return {}; }
    virtual core::vector4d<int32_t> getVector4di() const { return {}; }
    virtual core::line2d<float> getLine2d() const { return {}; }
    virtual core::line2d<int32_t> getLine2di() const { return {}; }
    virtual core::line3d<float> getLine3d() const { return {}; }
    virtual core::line3d<int32_t> getLine3di() const { return {}; }
    virtual core::vector2d<int32_t> getIntPair() const { return {}; }
    virtual core::aabbox3d<float> getBox3d() const { return {}; }
    virtual core::plane3d<float> getPlane() const { return {}; }
    virtual TexturePtr getTexture() const { return {}; }
    virtual LightPtr getLight() const { return {}; }
    // The current literal, valid until the value changes or goes; null in the base.
    virtual const char* getEnum() const { return nullptr; }
    virtual void* getUserPointer() const { return nullptr; }

    virtual void setInt(int32_t) {}
    virtual void setFloat(float) {}
    virtual void setString(const char*) {}
    // The base narrows the text (null counts as empty) and calls setString.
    virtual void setStringW(const wchar_t* text);
    virtual void setArray(const StringWArray&) {}
    virtual void setColorf(const video::SColorf&) {}
    virtual void setColor(video::SColor) {}
    virtual void setBool(bool) {}
    virtual void setBinary(const void*, int32_t) {}
    virtual void setVector2d(const core::vector2d<float>&) {}
    virtual void setVector3d(const core::vector3d<float>&) {}
    virtual void setVector4d(const core::vector4d<float>&) {}
    virtual void setRect(const core::rect<int32_t>&) {}
    virtual void setQuaternion(const core::quaternion&) {}
    virtual void setMatrix2(const core::CMatrix2<float>&) {}
    virtual void setMatrix3(const core::CMatrix3<float>&) {}
    virtual void setMatrix(const core::CMatrix4<float>&) {}
    virtual void setTriangle(const core::triangle3d<float>&) {}
    virtual void setVector2di(const core::vector2d<int32_t>&) {}
    virtual void setVector3di(const core::vector3d<int32_t>&) {}
    virtual void setVector4di(const core::vector4d<int32_t>&) {}
    virtual void setLine2d(const core::line2d<float>&) {}
    virtual void setLine2di(const core::line2d<int32_t>&) {}
    virtual void setLine3d(const core::line3d<float>&) {}
    virtual void setLine3di(const core::line3d<int32_t>&) {}
    virtual void setIntPair(const core::vector2d<int32_t>&) {}
    virtual void setBox3d(const core::aabbox3d<float>&) {}
    virtual void setPlane(const core::plane3d<float>&) {}
    virtual void setUserPointer(void*) {}
    // `literals` is a null-terminated array of texts, or null.
    virtual void setEnum(const char*, const char* const*) {}
    virtual void setTexture(const TexturePtr&) {}
    virtual void setLight(const LightPtr&) {}

    virtual E_ATTRIBUTE_TYPE getType() const = 0;
    virtual const wchar_t* getTypeString() const = 0;

private:
    std::string name_;
    bool creationFlag_;
};

class CIntAttribute : public IAttribute {
public:
    CIntAttribute(const char* name, int32_t value, bool flag);

    int32_t getInt() const override { return value_; }
    float getFloat() const override { return static_cast<float>(value_); }
    bool getBool() const override { return value_ != 0; }
    std::string getString() const override;
    std::wstring getStringW() const override;

    void setInt(int32_t value) override { value_ = value; }
    void setFloat(float value) override;
    void setString(const char* text) override;

    E_ATTRIBUTE_TYPE getType() const override { return EATT_INT; }
    const wchar_t* getTypeString() const override { return L"int"; }

private:
    int32_t value_ = 0;
};

class CFloatAttribute : public IAttribute {
public:
    CFloatAttribute(const char* name, float value, bool flag);

    int32_t getInt() const override;
    float getFloat() const override { return value_; }
    bool getBool() const override { return value_ != 0.0f; }
    std::string getString() const override;
    std::wstring getStringW() const override;

    void setInt(int32_t value) override { value_ = static_cast<float>(value); }
    void setFloat(float value) override { value_ = value; }
    void setString(const char* text) override;

    E_ATTRIBUTE_TYPE getType() const override { return EATT_FLOAT; }
    const wchar_t* getTypeString() const override { return L"float"; }

private:
    float value_ = 0.0f;
};

class CBoolAttribute : public IAttribute {
public:
    CBoolAttribute(const char* name, bool value, bool flag);

    int32_t getInt() const override { return value_ ? 1 : 0; }
    float getFloat() const override { return value_ ? 1.0f : 0.0f; }
    bool getBool() const override { return value_; }
    std::string getString() const override { return value_ ? "true" : "false"; }
    std::wstring getStringW() const override { return value_ ? L"true" : L"false"; }

    void setInt(int32_t value) override { value_ = value != 0; }
    void setFloat(float value) override { value_ = value != 0.0f; }
    void setBool(bool value) override { value_ = value; }
    // Only the exact text "true" is true.
    void setString(const char* text) override;

    E_ATTRIBUTE_TYPE getType() const override { return EATT_BOOL; }
    const wchar_t* getTypeString() const override { return L"bool"; }

private:
    bool value_ = false;
};

// Narrow or wide text, chosen for good at construction. Binary data set on
// it is kept as lower-case hexadecimal in the narrow text.
class CStringAttribute : public IAttribute {
public:
    CStringAttribute(const char* name, const char* value, bool flag);
    CStringAttribute(const char* name, const wchar_t* value, bool flag);

    int32_t getInt() const override;
    float getFloat() const override;
    // True for "true" in any letter case.
    bool getBool() const override;
    std::string getString() const override;
    std::wstring getStringW() const override;
    void getBinary(void* out, int32_t length) const override;

    void setInt(int32_t value) override;
    void setFloat(float value) override;
    void setString(const char* text) override;
    void setStringW(const wchar_t* text) override;
    void setBinary(const void* data, int32_t length) override;

    bool isWide() const { return wide_; }

    E_ATTRIBUTE_TYPE getType() const override { return EATT_STRING; }
    const wchar_t* getTypeString() const override { return L"string"; }

private:
    bool wide_;
    std::string narrow_;
    std::wstring wideText_;
};

class CBinaryAttribute : public CStringAttribute {
public:
    CBinaryAttribute(const char* name, const void* data, int32_t length, bool flag);

    E_ATTRIBUTE_TYPE getType() const override { return EATT_BINARY; }
    const wchar_t* getTypeString() const override { return L"binary"; }
};

// A current literal and the list of literals it is meant to be one of; the
// current literal is not checked against the list.
class CEnumAttribute : public IAttribute {
public:
    CEnumAttribute(const char* name, const char* value, const char* const* literals, bool flag);

    std::string getString() const override { return current_; }
    std::wstring getStringW() const override { return widenText(current_.c_str()); }
    const char* getEnum() const override { return current_.c_str(); }
    // The index of the first literal equal to the current one ignoring
    // letter case; -1 when none is.
    int32_t getInt() const override;
    float getFloat() const override { return static_cast<float>(getInt()); }
    bool getBool() const override { return getInt() != 0; }

    void setInt(int32_t index) override;
    void setFloat(float value) override;
    void setString(const char* text) override { current_ = text ? text : ""; }
    // Appends the literals (the list is not cleared first), then takes the value.
    void setEnum(const char* value, const char* const* literals) override;

    const std::vector<std::string>& getLiterals() const { return literals_; }

    E_ATTRIBUTE_TYPE getType() const override { return EATT_ENUM; }
    const wchar_t* getTypeString() const override { return L"enum"; }

private:
    std::string current_;
    std::vector<std::string> literals_;
};

// An ordered list of wide texts; it has no text form of its own.
class CStringWArrayAttribute : public IAttribute {
public:
    CStringWArrayAttribute(const char* name, const StringWArray& value, bool flag);

    StringWArray getArray() const override { return values_; }
    void setArray(const StringWArray& value) override;

    E_ATTRIBUTE_TYPE getType() const override { return EATT_STRINGWARRAY; }
    const wchar_t* getTypeString() const override { return L"stringwarray"; }

private:
    StringWArray values_;
};

// A texture reference, named in text through the driver's texture manager.
class CTextureAttribute : public IAttribute {
public:
    CTextureAttribute(const char* name, const TexturePtr& texture, video::IVideoDriver* driver,
                      bool flag);
    ~CTextureAttribute() override;

    bool getBool() const override { return texture_ != nullptr; }
    TexturePtr getTexture() const override { return texture_; }
    std::string getString() const override;
    std::wstring getStringW() const override;

    void setTexture(const TexturePtr& texture) override;
    // An empty text clears the texture; otherwise the manager finds or loads it.
    void setString(const char* text) override;

    // Copies the text of getString with its terminating zero into `buffer`,
    // at most `bufferSize` bytes in all (the text is cut to fit). Answers the
    // length of the whole text.
    virtual size_t copyTextTo(char* buffer, size_t bufferSize) const;

    E_ATTRIBUTE_TYPE getType() const override { return EATT_TEXTURE; }
    const wchar_t* getTypeString() const override { return L"texture"; }

private:
    TexturePtr texture_;
    Ref<video::IVideoDriver> driver_;
};

// A light reference. A light has no name that text could give: its text is
// "light" and setting text does nothing.
class CLightAttribute : public IAttribute {
public:
    CLightAttribute(const char* name, const LightPtr& light, video::IVideoDriver* driver,
                    bool flag);
    ~CLightAttribute() override;

    bool getBool() const override { return light_ != nullptr; }
    LightPtr getLight() const override { return light_; }
    std::string getString() const override { return "light"; }
    std::wstring getStringW() const override { return light_ ? L"light" : L""; }

    void setLight(const LightPtr& light) override;

    // As CTextureAttribute::copyTextTo, with "light" when a light is held
    // and the empty text otherwise.
    virtual size_t copyTextTo(char* buffer, size_t bufferSize) const;

    E_ATTRIBUTE_TYPE getType() const override { return EATT_LIGHT; }
    const wchar_t* getTypeString() const override { return L"light"; }

private:
    LightPtr light_;
    Ref<video::IVideoDriver> driver_;
};

// An untyped pointer that is never followed. Its narrow text is "0x" and the
// value in lower-case hexadecimal; its wide text is empty.
class CUserPointerAttribute : public IAttribute {
public:
    CUserPointerAttribute(const char* name, void* value, bool flag)
        : IAttribute(name, flag), value_(value) {}

    void* getUserPointer() const override { return value_; }
    int32_t getInt() const override;
    bool getBool() const override { return value_ != nullptr; }
    std::string getString() const override;

    void setUserPointer(void* value) override { value_ = value; }
    void setInt(int32_t value) override;
    // Takes "0x" followed by hexadecimal digits; any other text is ignored.
    void setString(const char* text) override;

    E_ATTRIBUTE_TYPE getType() const override { return EATT_USERPOINTER; }
    const wchar_t* getTypeString() const override { return L"userPointer"; }

private:
    void* value_;
};

// A fixed number of numbers, all 32-bit integers or all 32-bit floats, that
// can be read and written as any numeric shape. Every numeric attribute type
// derives from it and fixes the count and kind.
class CNumberListAttribute : public IAttribute {
public:
    CNumberListAttribute(const char* name, uint32_t count, bool isFloat, bool flag);

    int32_t getInt() const override;
    float getFloat() const override;
    video::SColorf getColorf() const override;
    video::SColor getColor() const override;
    std::string getString() const override;
    std::wstring getStringW() const override;
    bool getBool() const override;
    core::vector3d<float> getVector3d() const override;
    core::vector4d<float> getVector4d() const override;
    core::rect<int32_t> getRect() const override;
    core::quaternion getQuaternion() const override;
    core::CMatrix2<float> getMatrix2() const override;
    core::CMatrix3<float> getMatrix3() const override;
    core::CMatrix4<float> getMatrix() const override;
    core::triangle3d<float> getTriangle() const override;
    core::vector2d<float> getVector2d() const override;
    // The values truncated to integers, like every other shape reads them.
    core::vector2d<int32_t> getVector2di() const override;
    core::vector3d<int32_t> getVector3di() const override;
    core::vector4d<int32_t> getVector4di() const override;
    core::line2d<float> getLine2d() const override;
    core::line3d<float> getLine3d() const override;
    core::aabbox3d<float> getBox3d() const override;
    core::plane3d<float> getPlane() const override;

    void setInt(int32_t value) override;
    void setFloat(float value) override;
    void setString(const char* text) override;
    void setColorf(const video::SColorf& value) override;
    void setColor(video::SColor value) override;
    void setBool(bool value) override { setInt(value ? 1 : 0); }
    void setVector2d(const core::vector2d<float>& v) override;
    void setVector3d(const core::vector3d<float>& v) override;
    void setVector4d(const core::vector4d<float>& v) override;
    void setRect(const core::rect<int32_t>& r) override;
    void setQuaternion(const core::quaternion& q) override;
    void setMatrix2(const core::CMatrix2<float>& m) override;
    void setMatrix3(const core::CMatrix3<float>& m) override;
    void setMatrix(const core::CMatrix4<float>& m) override;
    void setTriangle(const core::triangle3d<float>& t) override;
    void setVector2di(const core::vector2d<int32_t>& v) override;
    void setVector3di(const core::vector3d<int32_t>& v) override;
    void setVector4di(const core::vector4d<int32_t>& v) override;
    void setLine2d(const core::line2d<float>& l) override;
    void setLine2di(const core::line2d<int32_t>& l) override;
    void setLine3d(const core::line3d<float>& l) override;
    void setIntPair(const core::vector2d<int32_t>& v) override;
    void setBox3d(const core::aabbox3d<float>& b) override;
    void setPlane(const core::plane3d<float>& p) override;

    E_ATTRIBUTE_TYPE getType() const override { return isFloat_ ? EATT_FLOATLIST : EATT_INTLIST; }
    const wchar_t* getTypeString() const override { return isFloat_ ? L"floatlist" : L"intlist"; }

    // For a list of the other kind these first rebuild the converted copy
    // that the object keeps.
    virtual std::vector<float> getFloatList();
    virtual std::vector<int32_t> getIntList();
    virtual void setFloatList(const std::vector<float>& values);
    virtual void setIntList(const std::vector<int32_t>& values);
    virtual bool isNumeric() const { return true; }
    virtual bool isFloat() const { return isFloat_; }

    uint32_t getCount() const { return count_; }

protected:
    // Sets every value to 0 without going through the overridable setters.
    void clearValues();
    // The first min(count, n) values, converted, then zeros.
    void readFloats(float* out, uint32_t n) const;
    void readInts(int32_t* out, uint32_t n) const;
    // Clears every value, then stores the first min(count, n) components.
    void writeFloats(const float* in, uint32_t n);
    void writeInts(const int32_t* in, uint32_t n);
    // The same for a braced list of components, so that a shape is written
    // as writeValues({v.x, v.y}).
    template <size_t N>
    void writeValues(const float (&in)[N]) {
        writeFloats(in, static_cast<uint32_t>(N));
    }
    template <size_t N>
    void writeValues(const int32_t (&in)[N]) {
        writeInts(in, static_cast<uint32_t>(N));
    }

private:
    std::string formatValues(bool wide, int precision) const;
    // The first N values read as T, handed to Shape's constructor in order.
    template <class Shape, class T, uint32_t N>
    Shape readShape() const;
    // The first N floats as a matrix's leading elements; the identity's
    // elements stay where the list is shorter.
    template <class M, uint32_t N>
    M readMatrix() const;

    std::vector<int32_t> ints_;
    std::vector<float> floats_;
    uint32_t count_;
    bool isFloat_;
};

// Colours are kept as four floats; their wide text is hexadecimal, in the
// channel order alpha, red, green, blue.
class CColorAttribute : public CNumberListAttribute {
public:
    CColorAttribute(const char* name, video::SColor value, bool flag);

    int32_t getInt() const override;
    float getFloat() const override;
    std::wstring getStringW() const override;
    void setInt(int32_t value) override;
    void setFloat(float value) override;
    void setString(const char* text) override;

    E_ATTRIBUTE_TYPE getType() const override { return EATT_COLOR; }
    const wchar_t* getTypeString() const override { return L"color"; }
};

class CColorfAttribute : public CNumberListAttribute {
public:
    CColorfAttribute(const char* name, const video::SColorf& value, bool flag);

    int32_t getInt() const override;
    float getFloat() const override;
    void setInt(int32_t value) override;
    void setFloat(float value) override;

    E_ATTRIBUTE_TYPE getType() const override { return EATT_COLORF; }
    const wchar_t* getTypeString() const override { return L"colorf"; }
};

class CVector2DAttribute : public CNumberListAttribute {
public:
    CVector2DAttribute(const char* name, const core::vector2d<float>& value, bool flag);

    core::CMatrix2<float> getMatrix2() const override;
    core::CMatrix3<float> getMatrix3() const override;
    core::CMatrix4<float> getMatrix() const override { return {}; }

    E_ATTRIBUTE_TYPE getType() const override { return EATT_VECTOR2D; }
    const wchar_t* getTypeString() const override { return L"vector2d"; }
};

class CVector3DAttribute : public CNumberListAttribute {
public:
    CVector3DAttribute(const char* name, const core::vector3d<float>& value, bool flag);

    core::CMatrix2<float> getMatrix2() const override { return {}; }
    core::CMatrix3<float> getMatrix3() const override;
    core::CMatrix4<float> getMatrix() const override;

    E_ATTRIBUTE_TYPE getType() const override { return EATT_VECTOR3D; }
    const wchar_t* getTypeString() const override { return L"vector3d"; }
};

class CVector4DAttribute : public CNumberListAttribute {
public:
    CVector4DAttribute(const char* name, const core::vector4d<float>& value, bool flag);

    core::CMatrix2<float> getMatrix2() const override { return {}; }
    core::CMatrix3<float> getMatrix3() const override { return {}; }
    core::CMatrix4<float> getMatrix() const override;

    E_ATTRIBUTE_TYPE getType() const override { return EATT_VECTOR4D; }
    const wchar_t* getTypeString() const override { return L"vector4d"; }
};

class CVector2DIAttribute : public CNumberListAttribute {
public:
    CVector2DIAttribute(const char* name, const core::vector2d<int32_t>& value, bool flag);

    core::CMatrix2<float> getMatrix2() const override;
    core::CMatrix3<float> getMatrix3() const override;
    core::CMatrix4<float> getMatrix() const override { return {}; }

    E_ATTRIBUTE_TYPE getType() const override { return EATT_VECTOR2DI; }
    const wchar_t* getTypeString() const override { return L"vector2di"; }
};

// Unlike its float twin, an integer vector gives the plain identity as a
// 4×4 matrix.
class CVector3DIAttribute : public CNumberListAttribute {
public:
    CVector3DIAttribute(const char* name, const core::vector3d<int32_t>& value, bool flag);

    core::CMatrix2<float> getMatrix2() const override { return {}; }
    core::CMatrix3<float> getMatrix3() const override;
    core::CMatrix4<float> getMatrix() const override { return {}; }

    E_ATTRIBUTE_TYPE getType() const override { return EATT_VECTOR3DI; }
    const wchar_t* getTypeString() const override { return L"vector3di"; }
};

class CVector4DIAttribute : public CNumberListAttribute {
public:
    CVector4DIAttribute(const char* name, const core::vector4d<int32_t>& value, bool flag);

    core::CMatrix2<float> getMatrix2() const override { return {}; }
    core::CMatrix3<float> getMatrix3() const override { return {}; }
    core::CMatrix4<float> getMatrix() const override { return {}; }

    E_ATTRIBUTE_TYPE getType() const override { return EATT_VECTOR4DI; }
    const wchar_t* getTypeString() const override { return L"vector4di"; }
};

class CRectAttribute : public CNumberListAttribute {
public:
    CRectAttribute(const char* name, const core::rect<int32_t>& value, bool flag);

    E_ATTRIBUTE_TYPE getType() const override { return EATT_RECT; }
    const wchar_t* getTypeString() const override { return L"rect"; }
};

class CMatrix2Attribute : public CNumberListAttribute {
public:
    CMatrix2Attribute(const char* name, const core::CMatrix2<float>& value, bool flag);

    E_ATTRIBUTE_TYPE getType() const override { return EATT_MATRIX2; }
    const wchar_t* getTypeString() const override { return L"matrix2"; }
};

class CMatrix3Attribute : public CNumberListAttribute {
public:
    CMatrix3Attribute(const char* name, const core::CMatrix3<float>& value, bool flag);

    E_ATTRIBUTE_TYPE getType() const override { return EATT_MATRIX3; }
    const wchar_t* getTypeString() const override { return L"matrix3"; }
};

class CMatrixAttribute : public CNumberListAttribute {
public:
    CMatrixAttribute(const char* name, const core::CMatrix4<float>& value, bool flag);

    // The rotation of the matrix as a unit quaternion.
    core::quaternion getQuaternion() const override;

    E_ATTRIBUTE_TYPE getType() const override { return EATT_MATRIX; }
    const wchar_t* getTypeString() const override { return L"matrix"; }
};

class CQuaternionAttribute : public CNumberListAttribute {
public:
    CQuaternionAttribute(const char* name, const core::quaternion& value, bool flag);

    // The rotation matrix of the quaternion as stored (not normalised).
    core::CMatrix4<float> getMatrix() const override;

    E_ATTRIBUTE_TYPE getType() const override { return EATT_QUATERNION; }
    const wchar_t* getTypeString() const override { return L"quaternion"; }
};

class CBox3DAttribute : public CNumberListAttribute {
public:
    CBox3DAttribute(const char* name, const core::aabbox3d<float>& value, bool flag);

    E_ATTRIBUTE_TYPE getType() const override { return EATT_BOX3D; }
    const wchar_t* getTypeString() const override { return L"box3d"; }
};

class CPlaneAttribute : public CNumberListAttribute {
public:
    CPlaneAttribute(const char* name, const core::plane3d<float>& value, bool flag);

    E_ATTRIBUTE_TYPE getType() const override { return EATT_PLANE; }
    const wchar_t* getTypeString() const override { return L"plane"; }
};

class CTriangleAttribute : public CNumberListAttribute {
public:
    CTriangleAttribute(const char* name, const core::triangle3d<float>& value, bool flag);

    // The plane through the three points, with a unit normal (zero for a
    // degenerate triangle).
    core::plane3d<float> getPlane() const override;

    E_ATTRIBUTE_TYPE getType() const override { return EATT_TRIANGLE; }
    const wchar_t* getTypeString() const override { return L"triangle"; }
};

class CLine2DAttribute : public CNumberListAttribute {
public:
    CLine2DAttribute(const char* name, const core::line2d<float>& value, bool flag);

    E_ATTRIBUTE_TYPE getType() const override { return EATT_LINE2D; }
    const wchar_t* getTypeString() const override { return L"line2d"; }
};

class CLine3DAttribute : public CNumberListAttribute {
public:
    CLine3DAttribute(const char* name, const core::line3d<float>& value, bool flag);

    E_ATTRIBUTE_TYPE getType() const override { return EATT_LINE3D; }
    const wchar_t* getTypeString() const override { return L"line3d"; }
};

}  // namespace vertix::io
