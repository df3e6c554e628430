/*
 * Keeps an attribute as a fixed-length list of floats or ints and converts it to and from numbers,
 * text, colours, vectors, matrices and solids. The length and element type are set at
 * construction, and isFloat_ decides which of the two vectors holds the real values. Vectors,
 * matrices and solids are read through readFloats or readInts, which pad a short list with zeros,
 * while writeFloats and writeInts clear the list before copying and drop any surplus. The typed
 * attributes further down choose length and type, store their initial value and override the
 * conversions where the plain element-by-element reading would not fit.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <type_traits>
#include <utility>

#include "attribute_text.h"
#include "vertix/core/quaternion_from_matrix.h"
#include "vertix/io/attribute.h"

namespace vertix::io {

namespace {

// The float nearest 1/255: every byte survives byte * k * 255 truncated.
constexpr float kByteToUnit = 0.003921569f;

// A matrix with `components` stored from element `first` on; the rest are
// the identity's.
template <class M, size_t N>
M matrixWith(int first, const float (&components)[N]) {
    M m;
    for (size_t k = 0; k < N; ++k) {
        m[first + static_cast<int>(k)] = components[k];
    }
    return m;
}

// Shape's constructor fed with the elements of `v` in order.
template <class Shape, class T, size_t... I>
Shape shapeFrom(const T* v, std::index_sequence<I...>) {
    // Braces reject narrowing at compile time, so T has to match the component type of Shape: an
    // int array cannot silently feed a float vector.
    return Shape{v[I]...};
}

}  // namespace

// Only the vector that matches isFloat is sized here. Code that indexes an element has to test
// isFloat_ first, because the other vector has no elements to offer.
CNumberListAttribute::CNumberListAttribute(const char* name, uint32_t count, bool isFloat,
                                           bool flag)
    : IAttribute(name, flag), count_(count), isFloat_(isFloat) {
    if (isFloat_) {
        floats_.assign(count_, 0.0f);
    } else {
        ints_.assign(count_, 0);
    }
}

void CNumberListAttribute::clearValues() {
    // Both vectors are filled, so the element type need not be tested. Their sizes stay as they
    // are, which the indexed writes that follow a clear depend on.
    std::fill(floats_.begin(), floats_.end(), 0.0f);
    std::fill(ints_.begin(), ints_.end(), 0);
}

// Writes exactly n floats whatever the list's length. A two-element list read with n = 3 gives x,
// y, 0, and elements past n are ignored.
void CNumberListAttribute::readFloats(float* out, uint32_t n) const {
    const uint32_t have = std::min(count_, n);
    for (uint32_t k = 0; k < n; ++k) {
        if (k >= have) {
            out[k] = 0.0f;
        } else {
            out[k] = isFloat_ ? floats_[k] : static_cast<float>(ints_[k]);
        }
    }
}

// The int counterpart of readFloats, with the same zero padding. Float elements lose their
// fraction on the way out, but the stored values are left alone.
void CNumberListAttribute::readInts(int32_t* out, uint32_t n) const {
    const uint32_t have = std::min(count_, n);
    for (uint32_t k = 0; k < n; ++k) {
        if (k >= have) {
            out[k] = 0;
        } else {
            out[k] = isFloat_ ? detail::truncateToInt(floats_[k]) : ints_[k];
        }
    }
}

void CNumberListAttribute::writeFloats(const float* in, uint32_t n) {
    // Clearing first makes the elements past n zero instead of leaving old values: two numbers
    // written to a four-element list give x, y, 0, 0. For the same reason the input must not point
    // into this attribute's own storage, which would be wiped before it is copied.
    clearValues();
    const uint32_t have = std::min(count_, n);
    for (uint32_t k = 0; k < have; ++k) {
        if (isFloat_) {
            floats_[k] = in[k];
        } else {
            ints_[k] = detail::truncateToInt(in[k]);
        }
    }
}

void CNumberListAttribute::writeInts(const int32_t* in, uint32_t n) {
    clearValues();
    const uint32_t have = std::min(count_, n);
    for (uint32_t k = 0; k < have; ++k) {
        if (isFloat_) {
            // A float holds 24 significant bits, so large ints may be rounded when stored:
            // 16777217 becomes 16777216.
            floats_[k] = static_cast<float>(in[k]);
        } else {
            ints_[k] = in[k];
        }
    }
}

// T picks the reader and with it the conversion, and N must be the number of values Shape is built
// from. A list shorter than N gives a shape whose last components are 0.
template <class Shape, class T, uint32_t N>
Shape CNumberListAttribute::readShape() const {
    T v[N];
    if constexpr (std::is_same_v<T, float>) {
        readFloats(v, N);
    } else {
        readInts(v, N);
    }
    return shapeFrom<Shape>(v, std::make_index_sequence<N>());
}

template <class M, uint32_t N>
M CNumberListAttribute::readMatrix() const {
    float v[N];
    readFloats(v, N);
    M m;
    // Only elements the list really has are copied, so the zeros padded in by readFloats never
    // overwrite the matrix's own defaults. A four-element list read as a 3x3 matrix sets elements
    // 0 to 3 and leaves 4 to 8 as M's constructor made them.
    const uint32_t have = std::min(count_, N);
    for (uint32_t k = 0; k < have; ++k) {
        m[static_cast<int>(k)] = v[k];
    }
    return m;
}

// ---------------------------------------------------------------------------
// Getters

int32_t CNumberListAttribute::getInt() const {
    // The first element speaks for the whole list, and a list of length zero has none to read.
    if (count_ == 0) {
        return 0;
    }
    return isFloat_ ? detail::truncateToInt(floats_[0]) : ints_[0];
}

float CNumberListAttribute::getFloat() const {
    if (count_ == 0) {
        return 0.0f;
    }
    return isFloat_ ? floats_[0] : static_cast<float>(ints_[0]);
}

// True as soon as one element differs from zero, so unlike getInt and getFloat this looks at the
// whole list. An empty list is false.
bool CNumberListAttribute::getBool() const {
    for (uint32_t k = 0; k < count_; ++k) {
        if (isFloat_ ? floats_[k] != 0.0f : ints_[k] != 0) {
            return true;
        }
    }
    return false;
}

// Float elements are taken as channel levels as they stand, while int elements count as bytes and
// are divided by 255. Channels the list lacks are 0, alpha included: the ints 255, 51 give 1, 0.2,
// 0, 0.
video::SColorf CNumberListAttribute::getColorf() const {
    float c[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const uint32_t have = std::min<uint32_t>(count_, 4);
    for (uint32_t k = 0; k < have; ++k) {
        c[k] = isFloat_ ? floats_[k] : static_cast<float>(ints_[k]) / 255.0f;
    }
    return {c[0], c[1], c[2], c[3]};
}

video::SColor CNumberListAttribute::getColor() const {
    return getColorf().toSColor();
}

// The separator is one setString skips, so a list written here can be read back number by number.
// Precision matters to floats only, and an empty list gives empty text.
std::string CNumberListAttribute::formatValues(bool wide, int precision) const {
    std::string text;
    for (uint32_t k = 0; k < count_; ++k) {
        if (k != 0) {
            text += ", ";
        }
        if (!isFloat_) {
            text += detail::formatInt(ints_[k]);
        } else if (wide) {
            // Digits and signs only: narrowing the wide form loses nothing.
            const std::wstring number = detail::formatFloatW(floats_[k], precision);
            text += narrowText(number.c_str());
        } else {
            text += detail::formatFloat(floats_[k], precision);
        }
    }
    return text;
}

std::string CNumberListAttribute::getString() const {
    // Narrow text uses precision 6 and the wide text below uses 10, so the two can differ for the
    // same float.
    return formatValues(false, 6);
}

std::wstring CNumberListAttribute::getStringW() const {
    return widenText(formatValues(true, 10).c_str());
}

core::vector2d<float> CNumberListAttribute::getVector2d() const {
    return readShape<core::vector2d<float>, float, 2>();
}

core::vector3d<float> CNumberListAttribute::getVector3d() const {
    return readShape<core::vector3d<float>, float, 3>();
}

core::vector4d<float> CNumberListAttribute::getVector4d() const {
    return readShape<core::vector4d<float>, float, 4>();
}

core::vector2d<int32_t> CNumberListAttribute::getVector2di() const {
    return readShape<core::vector2d<int32_t>, int32_t, 2>();
}

core::vector3d<int32_t> CNumberListAttribute::getVector3di() const {
    return readShape<core::vector3d<int32_t>, int32_t, 3>();
}

core::vector4d<int32_t> CNumberListAttribute::getVector4di() const {
    return readShape<core::vector4d<int32_t>, int32_t, 4>();
}

core::rect<int32_t> CNumberListAttribute::getRect() const {
    int32_t v[4];
    readInts(v, 4);
    // A missing corner coordinate repeats the upper left one instead of staying at the padded 0,
    // so a short list gives a rectangle without extent and not one stretched to the origin. The
    // values 5, 7 become 5, 7, 5, 7, and 5, 7, 9 become 5, 7, 9, 7.
    if (count_ < 3) {
        v[2] = v[0];
    }
    if (count_ < 4) {
        v[3] = v[1];
    }
    return {v[0], v[1], v[2], v[3]};
}

core::quaternion CNumberListAttribute::getQuaternion() const {
    return readShape<core::quaternion, float, 4>();
}

core::CMatrix2<float> CNumberListAttribute::getMatrix2() const {
    return readMatrix<core::CMatrix2<float>, 4>();
}

core::CMatrix3<float> CNumberListAttribute::getMatrix3() const {
    return readMatrix<core::CMatrix3<float>, 9>();
}

core::CMatrix4<float> CNumberListAttribute::getMatrix() const {
    return readMatrix<core::CMatrix4<float>, 16>();
}

core::triangle3d<float> CNumberListAttribute::getTriangle() const {
    float v[9];
    readFloats(v, 9);
    // The triangle is built from three points and not from nine numbers, so readShape's flat
    // expansion is not used and the values are grouped by hand.
    return {{v[0], v[1], v[2]}, {v[3], v[4], v[5]}, {v[6], v[7], v[8]}};
}

core::line2d<float> CNumberListAttribute::getLine2d() const {
    return readShape<core::line2d<float>, float, 4>();
}

core::line3d<float> CNumberListAttribute::getLine3d() const {
    return readShape<core::line3d<float>, float, 6>();
}

core::aabbox3d<float> CNumberListAttribute::getBox3d() const {
    return readShape<core::aabbox3d<float>, float, 6>();
}

core::plane3d<float> CNumberListAttribute::getPlane() const {
    return readShape<core::plane3d<float>, float, 4>();
}

// ---------------------------------------------------------------------------
// Setters

void CNumberListAttribute::setInt(int32_t value) {
    // Every element receives the value, although getInt reads back only the first.
    for (uint32_t k = 0; k < count_; ++k) {
        if (isFloat_) {
            floats_[k] = static_cast<float>(value);
        } else {
            ints_[k] = value;
        }
    }
}

void CNumberListAttribute::setFloat(float value) {
    for (uint32_t k = 0; k < count_; ++k) {
        if (isFloat_) {
            floats_[k] = value;
        } else {
            ints_[k] = detail::truncateToInt(value);
        }
    }
}

void CNumberListAttribute::setString(const char* text) {
    // Done before the early return, so null text zeroes the list, and text with too few numbers
    // leaves zeros in the remaining elements.
    clearValues();
    if (count_ == 0 || text == nullptr) {
        return;
    }
    // Anything but '-' and digits separates numbers. A '-' that starts no
    // number converts nothing, so the walk stays on it and the remaining
    // values read as 0.
    const char* p = text;
    for (uint32_t k = 0; k < count_; ++k) {
        // Skips to the next possible start of a number without passing the terminator. With three
        // int elements, "1, -2; 3" is read as 1, then the comma and space are skipped, then -2,
        // then the semicolon and space, then 3.
        while (*p != '\0' && *p != '-' && !(*p >= '0' && *p <= '9')) {
            ++p;
        }
        if (*p == '\0') {
            return;
        }
        char* end = nullptr;
        if (isFloat_) {
            floats_[k] = detail::toFloat(std::strtod(p, &end));
        } else {
            // Where long has 64 bits, the cast through uint32_t keeps the low 32 of them, so
            // "4294967295" is read as -1 and an unsigned number written out in full keeps its bit
            // pattern.
            ints_[k] = static_cast<int32_t>(static_cast<uint32_t>(std::strtol(p, &end, 10)));
        }
        p = end;
    }
}

void CNumberListAttribute::setColorf(const video::SColorf& value) {
    clearValues();
    const uint32_t have = std::min<uint32_t>(count_, 4);
    for (uint32_t k = 0; k < have; ++k) {
        const float c = value[static_cast<int>(k)];
        if (isFloat_) {
            floats_[k] = c;
        } else {
            // The int form stores channels as bytes, the reverse of the division in getColorf. The
            // fraction is dropped, not rounded: 0.5 gives 127.5 and is stored as 127. Levels above
            // 1 are not clamped and give ints above 255.
            ints_[k] = detail::truncateToInt(c * 255.0f);
        }
    }
}

void CNumberListAttribute::setColor(video::SColor value) {
    clearValues();
    const uint32_t have = std::min<uint32_t>(count_, 4);
    for (uint32_t k = 0; k < have; ++k) {
        const uint32_t channel = value.getChannel(static_cast<int>(k));
        if (isFloat_) {
            // Dividing by 255 brings a byte to the level setColorf would store, with 255 giving
            // exactly 1. Int lists keep the byte itself.
            floats_[k] = static_cast<float>(channel) / 255.0f;
        } else {
            ints_[k] = static_cast<int32_t>(channel);
        }
    }
}

void CNumberListAttribute::setVector2d(const core::vector2d<float>& v) {
    writeValues({v.x, v.y});
}

void CNumberListAttribute::setVector3d(const core::vector3d<float>& v) {
    writeValues({v.x, v.y, v.z});
}

void CNumberListAttribute::setVector4d(const core::vector4d<float>& v) {
    writeValues({v.x, v.y, v.z, v.w});
}

void CNumberListAttribute::setRect(const core::rect<int32_t>& r) {
    writeValues(
        {r.upperLeftCorner.x, r.upperLeftCorner.y, r.lowerRightCorner.x, r.lowerRightCorner.y});
}

void CNumberListAttribute::setQuaternion(const core::quaternion& q) {
    writeValues({q.x, q.y, q.z, q.w});
}

void CNumberListAttribute::setMatrix2(const core::CMatrix2<float>& m) {
    writeFloats(m.pointer(), 4);
}

void CNumberListAttribute::setMatrix3(const core::CMatrix3<float>& m) {
    writeFloats(m.pointer(), 9);
}

void CNumberListAttribute::setMatrix(const core::CMatrix4<float>& m) {
    writeFloats(m.pointer(), 16);
}

void CNumberListAttribute::setTriangle(const core::triangle3d<float>& t) {
    writeValues({t.pointA.x, t.pointA.y, t.pointA.z, t.pointB.x, t.pointB.y, t.pointB.z, t.pointC.x,
                 t.pointC.y, t.pointC.z});
}

void CNumberListAttribute::setVector2di(const core::vector2d<int32_t>& v) {
    writeValues({v.x, v.y});
}

void CNumberListAttribute::setVector3di(const core::vector3d<int32_t>& v) {
    writeValues({v.x, v.y, v.z});
}

void CNumberListAttribute::setVector4di(const core::vector4d<int32_t>& v) {
    writeValues({v.x, v.y, v.z, v.w});
}

void CNumberListAttribute::setLine2d(const core::line2d<float>& l) {
    writeValues({l.start.x, l.start.y, l.end.x, l.end.y});
}

void CNumberListAttribute::setLine2di(const core::line2d<int32_t>& l) {
    writeValues({l.start.x, l.start.y, l.end.x, l.end.y});
}

void CNumberListAttribute::setLine3d(const core::line3d<float>& l) {
    writeValues({l.start.x, l.start.y, l.start.z, l.end.x, l.end.y, l.end.z});
}

void CNumberListAttribute::setIntPair(const core::vector2d<int32_t>& v) {
    writeValues({v.x, v.y});
}

void CNumberListAttribute::setBox3d(const core::aabbox3d<float>& b) {
    writeValues({b.minEdge.x, b.minEdge.y, b.minEdge.z, b.maxEdge.x, b.maxEdge.y, b.maxEdge.z});
}

void CNumberListAttribute::setPlane(const core::plane3d<float>& p) {
    writeValues({p.normal.x, p.normal.y, p.normal.z, p.d});
}

// ---------------------------------------------------------------------------
// Plain lists

std::vector<float> CNumberListAttribute::getFloatList() {
    // For an int list the result is built in floats_, which such a list does not otherwise use,
    // and rebuilt on every call so it follows later changes to ints_. Because a member is written,
    // two threads must not make this call on one attribute at the same time.
    if (!isFloat_) {
        floats_.clear();
        for (int32_t value : ints_) {
            floats_.push_back(static_cast<float>(value));
        }
    }
    return floats_;
}

std::vector<int32_t> CNumberListAttribute::getIntList() {
    // The mirror of getFloatList: ints_ serves as working space for a float list, and floats_
    // remains the source of the values.
    if (isFloat_) {
        ints_.clear();
        for (float value : floats_) {
            ints_.push_back(detail::truncateToInt(value));
        }
    }
    return ints_;
}

void CNumberListAttribute::setFloatList(const std::vector<float>& values) {
    // The size is limited to count_ before it is narrowed to 32 bits, so a huge vector cannot wrap
    // to a small count. A longer vector is cut off, and a shorter one leaves the remaining
    // elements at zero.
    writeFloats(values.data(), static_cast<uint32_t>(std::min<size_t>(values.size(), count_)));
}

void CNumberListAttribute::setIntList(const std::vector<int32_t>& values) {
    writeInts(values.data(), static_cast<uint32_t>(std::min<size_t>(values.size(), count_)));
}

// ---------------------------------------------------------------------------
// Colours

namespace {

// The packed colour with alpha moved to the low byte.
int32_t colorToInt(video::SColor c) {
    // The other three bytes move up by one: 0x11223344 becomes 0x22334411.
    return static_cast<int32_t>((c.color << 8) | (c.color >> 24));
}

// Undoes colorToInt: alpha comes from the low byte, then red, green and blue from the bytes above
// it. For 0x22334411 that is alpha 0x11, red 0x44, green 0x33 and blue 0x22, each scaled to a
// level between 0 and 1.
void colorFromInt(CNumberListAttribute& attribute, int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    const video::SColorf c(static_cast<float>((v >> 8) & 0xFFu) * kByteToUnit,
                           static_cast<float>((v >> 16) & 0xFFu) * kByteToUnit,
                           static_cast<float>((v >> 24) & 0xFFu) * kByteToUnit,
                           static_cast<float>(v & 0xFFu) * kByteToUnit);
    // The qualified name calls the base version directly, so an override of setColorf in a derived
    // class is not run.
    attribute.CNumberListAttribute::setColorf(c);
}

}  // namespace

CColorAttribute::CColorAttribute(const char* name, video::SColor value, bool flag)
    : CNumberListAttribute(name, 4, true, flag) {
    float values[4];
    for (int k = 0; k < 4; ++k) {
        // The list holds floats, so each byte is scaled to a level first. The constant is chosen
        // so that scaling back by 255 and truncating returns the same byte.
        values[k] = static_cast<float>(value.getChannel(k)) * kByteToUnit;
    }
    writeFloats(values, 4);
}

// Answers with the whole colour packed into one number, where the base version would return the
// first channel alone.
int32_t CColorAttribute::getInt() const {
    return colorToInt(getColor());
}

float CColorAttribute::getFloat() const {
    // Going through uint32_t keeps the number positive when the top bit is set: -1 becomes
    // 4294967295, which as a float rounds to 4294967296. From 2^31 up, neighbouring floats are 256
    // apart, so the alpha in the low byte does not survive there.
    return static_cast<float>(static_cast<uint32_t>(getInt()));
}

void CColorAttribute::setInt(int32_t value) {
    colorFromInt(*this, value);
}

void CColorAttribute::setFloat(float value) {
    // The float is a packed colour as a number, not a channel level: 1.0 becomes the int 1, which
    // sets alpha to about 1/255 and red, green and blue to 0.
    setInt(detail::truncateToInt(value));
}

std::wstring CColorAttribute::getStringW() const {
    const video::SColor c = getColor();
    char text[16];
    // Channel 3 comes first, then 0, 1 and 2, two hex digits each. Eight digits and the terminator
    // fit the buffer as long as each channel is a byte.
    std::snprintf(text, sizeof(text), "%02x%02x%02x%02x", c.getChannel(3), c.getChannel(0),
                  c.getChannel(1), c.getChannel(2));
    return widenText(text);
}

void CColorAttribute::setString(const char* text) {
    // Groups the text does not supply stay 0, because sscanf leaves the targets it cannot fill
    // untouched. "80ff" sets channel 3 to 128 and channel 0 to 255 and the other two to 0, and
    // null text sets all four to 0.
    unsigned int groups[4] = {0, 0, 0, 0};
    if (text != nullptr) {
        std::sscanf(text, "%02x%02x%02x%02x", &groups[0], &groups[1], &groups[2], &groups[3]);
    }
    video::SColor c;
    // The groups arrive in the order getStringW writes them, so the first belongs to channel 3.
    // Changing the order in one method requires the same change in the other.
    c.setChannel(3, groups[0]);
    c.setChannel(0, groups[1]);
    c.setChannel(1, groups[2]);
    c.setChannel(2, groups[3]);
    setColor(c);
}

CColorfAttribute::CColorfAttribute(const char* name, const video::SColorf& value, bool flag)
    : CNumberListAttribute(name, 4, true, flag) {
    // The levels are stored as given, without a detour through bytes, so fractions finer than
    // 1/255 and levels above 1 are kept.
    writeValues({value.r, value.g, value.b, value.a});
}

int32_t CColorfAttribute::getInt() const {
    // The packed form has one byte per channel, so the finer levels this attribute can hold are
    // reduced when it is read as an int.
    return colorToInt(getColor());
}

float CColorfAttribute::getFloat() const {
    return static_cast<float>(static_cast<uint32_t>(getInt()));
}

void CColorfAttribute::setInt(int32_t value) {
    colorFromInt(*this, value);
}

void CColorfAttribute::setFloat(float value) {
    setInt(detail::truncateToInt(value));
}

// ---------------------------------------------------------------------------
// Vectors

CVector2DAttribute::CVector2DAttribute(const char* name, const core::vector2d<float>& value,
                                       bool flag)
    : CNumberListAttribute(name, 2, true, flag) {
    writeValues({value.x, value.y});
}

// The vector fills elements 2 and 3 and the identity supplies the rest, giving 1, 0, x, y. The
// base version would start at element 0 instead.
core::CMatrix2<float> CVector2DAttribute::getMatrix2() const {
    const core::vector2d<float> v = getVector2d();
    return matrixWith<core::CMatrix2<float>>(2, {v.x, v.y});
}

core::CMatrix3<float> CVector2DAttribute::getMatrix3() const {
    const core::vector2d<float> v = getVector2d();
    // Elements 6 and 7 take the vector and element 8 keeps the identity's 1, giving 1, 0, 0, 0, 1,
    // 0, x, y, 1.
    return matrixWith<core::CMatrix3<float>>(6, {v.x, v.y});
}

CVector3DAttribute::CVector3DAttribute(const char* name, const core::vector3d<float>& value,
                                       bool flag)
    : CNumberListAttribute(name, 3, true, flag) {
    writeValues({value.x, value.y, value.z});
}

core::CMatrix3<float> CVector3DAttribute::getMatrix3() const {
    const core::vector3d<float> v = getVector3d();
    // All of elements 6 to 8 are replaced, so z takes the place of the identity's last 1, and a z
    // of 0 leaves a 0 there.
    return matrixWith<core::CMatrix3<float>>(6, {v.x, v.y, v.z});
}

core::CMatrix4<float> CVector3DAttribute::getMatrix() const {
    const core::vector3d<float> v = getVector3d();
    // Elements 12 to 14 take the vector, and element 15 keeps the identity's 1.
    return matrixWith<core::CMatrix4<float>>(12, {v.x, v.y, v.z});
}

CVector4DAttribute::CVector4DAttribute(const char* name, const core::vector4d<float>& value,
                                       bool flag)
    : CNumberListAttribute(name, 4, true, flag) {
    writeValues({value.x, value.y, value.z, value.w});
}

core::CMatrix4<float> CVector4DAttribute::getMatrix() const {
    const core::vector4d<float> v = getVector4d();
    // Here w also replaces element 15, so the result matches the three-component version only when
    // w is 1.
    return matrixWith<core::CMatrix4<float>>(12, {v.x, v.y, v.z, v.w});
}

CVector2DIAttribute::CVector2DIAttribute(const char* name, const core::vector2d<int32_t>& value,
                                         bool flag)
    : CNumberListAttribute(name, 2, false, flag) {
    writeValues({value.x, value.y});
}

core::CMatrix2<float> CVector2DIAttribute::getMatrix2() const {
    // Reading through the float getter converts the ints first, since matrixWith accepts floats
    // only. The layout is the same as for the float vector.
    const core::vector2d<float> v = getVector2d();
    return matrixWith<core::CMatrix2<float>>(2, {v.x, v.y});
}

core::CMatrix3<float> CVector2DIAttribute::getMatrix3() const {
    const core::vector2d<float> v = getVector2d();
    return matrixWith<core::CMatrix3<float>>(6, {v.x, v.y});
}

CVector3DIAttribute::CVector3DIAttribute(const char* name, const core::vector3d<int32_t>& value,
                                         bool flag)
    : CNumberListAttribute(name, 3, false, flag) {
    writeValues({value.x, value.y, value.z});
}

core::CMatrix3<float> CVector3DIAttribute::getMatrix3() const {
    // As with the float version, z ends up in element 8, where the identity has its 1.
    const core::vector3d<float> v = getVector3d();
    return matrixWith<core::CMatrix3<float>>(6, {v.x, v.y, v.z});
}

CVector4DIAttribute::CVector4DIAttribute(const char* name, const core::vector4d<int32_t>& value,
                                         bool flag)
    : CNumberListAttribute(name, 4, false, flag) {
    writeValues({value.x, value.y, value.z, value.w});
}

// ---------------------------------------------------------------------------
// Rectangles, matrices, rotations and solids

CRectAttribute::CRectAttribute(const char* name, const core::rect<int32_t>& value, bool flag)
    : CNumberListAttribute(name, 4, false, flag) {
    setRect(value);
}

CMatrix2Attribute::CMatrix2Attribute(const char* name, const core::CMatrix2<float>& value,
                                     bool flag)
    : CNumberListAttribute(name, 4, true, flag) {
    writeFloats(value.pointer(), 4);
}

CMatrix3Attribute::CMatrix3Attribute(const char* name, const core::CMatrix3<float>& value,
                                     bool flag)
    : CNumberListAttribute(name, 9, true, flag) {
    writeFloats(value.pointer(), 9);
}

CMatrixAttribute::CMatrixAttribute(const char* name, const core::CMatrix4<float>& value, bool flag)
    : CNumberListAttribute(name, 16, true, flag) {
    writeFloats(value.pointer(), 16);
}

// The base version would take the first four matrix elements for x, y, z and w, so the rotation is
// worked out from the full matrix instead.
core::quaternion CMatrixAttribute::getQuaternion() const {
    return core::QuaternionFromMatrix(getMatrix());
}

CQuaternionAttribute::CQuaternionAttribute(const char* name, const core::quaternion& value,
                                           bool flag)
    : CNumberListAttribute(name, 4, true, flag) {
    writeValues({value.x, value.y, value.z, value.w});
}

// Turns the rotation into a matrix. The base version would only copy the four components into
// elements 0 to 3.
core::CMatrix4<float> CQuaternionAttribute::getMatrix() const {
    return getQuaternion().getMatrix();
}

CBox3DAttribute::CBox3DAttribute(const char* name, const core::aabbox3d<float>& value, bool flag)
    : CNumberListAttribute(name, 6, true, flag) {
    // Minimum corner first, then maximum, the order in which getBox3d hands the six values back to
    // the box.
    writeValues({value.minEdge.x, value.minEdge.y, value.minEdge.z, value.maxEdge.x,
                 value.maxEdge.y, value.maxEdge.z});
}

CPlaneAttribute::CPlaneAttribute(const char* name, const core::plane3d<float>& value, bool flag)
    : CNumberListAttribute(name, 4, true, flag) {
    writeValues({value.normal.x, value.normal.y, value.normal.z, value.d});
}

CTriangleAttribute::CTriangleAttribute(const char* name, const core::triangle3d<float>& value,
                                       bool flag)
    : CNumberListAttribute(name, 9, true, flag) {
    setTriangle(value);
}

// Works out the plane through the three corners, where the base version would read the first four
// coordinates as a normal and a distance. The normal is the cross product of the edges from A to B
// and from A to C, so swapping B and C turns it round.
core::plane3d<float> CTriangleAttribute::getPlane() const {
    const core::triangle3d<float> t = getTriangle();
    const core::vector3d<float> u = t.pointB - t.pointA;
    const core::vector3d<float> v = t.pointC - t.pointA;
    core::vector3d<float> n(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x);
    const float lengthSq = n.x * n.x + n.y * n.y + n.z * n.z;
    // Corners on one line or at one point give a zero cross product. Skipping the division then
    // keeps NaN out of the result, which is a zero normal with a zero distance.
    if (lengthSq != 0.0f) {
        const float length = std::sqrt(lengthSq);
        n.x /= length;
        n.y /= length;
        n.z /= length;
    }
    // Chosen so that the normal times a point, plus d, is 0 for points on the plane. Corners
    // (0,0,2), (1,0,2) and (0,1,2) give the normal (0,0,1) and d = -2.
    const float d = -(n.x * t.pointA.x + n.y * t.pointA.y + n.z * t.pointA.z);
    return {n, d};
}

CLine2DAttribute::CLine2DAttribute(const char* name, const core::line2d<float>& value, bool flag)
    : CNumberListAttribute(name, 4, true, flag) {
    writeValues({value.start.x, value.start.y, value.end.x, value.end.y});
}

CLine3DAttribute::CLine3DAttribute(const char* name, const core::line3d<float>& value, bool flag)
    : CNumberListAttribute(name, 6, true, flag) {
    // Start point first, then end point, matching setLine3d and the order getLine3d reads.
    writeValues(
        {value.start.x, value.start.y, value.start.z, value.end.x, value.end.y, value.end.z});
}

}  // namespace vertix::io
