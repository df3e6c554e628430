#include "vertix/io/attribute.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>

#include "attribute_text.h"
#include "vertix/video/texture_reference_text.h"
#include "vertix/video/video_driver.h"

namespace vertix::io {

namespace {

const wchar_t* const kTypeTexts[] = {
    L"int",       L"float",    L"string",   L"bool",     L"enum",      L"color",
    L"colorf",    L"vector2d", L"vector3d", L"vector4d", L"vector2di", L"vector3di",
    L"vector4di", L"rect",     L"matrix2",  L"matrix3",  L"matrix",    L"quaternion",
    L"box3d",     L"plane",    L"triangle", L"line2d",   L"line3d",    L"stringwarray",
    L"floatlist", L"intlist",  L"binary",   L"texture",  L"light",     L"userPointer"};

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return 0;
}

size_t copyText(const std::string& text, char* buffer, size_t bufferSize) {
    if (buffer != nullptr && bufferSize > 0) {
        const size_t n = std::min(text.size(), bufferSize - 1);
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
    return text.size();
}

}  // namespace

const wchar_t* getAttributeTypeText(E_ATTRIBUTE_TYPE type) {
    if (type < sizeof(kTypeTexts) / sizeof(kTypeTexts[0])) {
        return kTypeTexts[type];
    }
    return L"unknown";
}

std::wstring widenText(const char* text) {
    std::wstring out;
    if (text == nullptr) {
        return out;
    }
    const size_t n = std::strlen(text);
    out.resize(n);
    for (size_t i = 0; i < n; ++i) {
        out[i] = static_cast<wchar_t>(static_cast<signed char>(text[i]));
    }
    return out;
}

std::string narrowText(const wchar_t* text) {
    std::string out;
    if (text == nullptr) {
        return out;
    }
    const size_t n = std::wcslen(text);
    out.resize(n);
    for (size_t i = 0; i < n; ++i) {
        out[i] = static_cast<char>(static_cast<uint32_t>(text[i]) & 0xFFu);
    }
    return out;
}

namespace detail {

int32_t truncateToInt(double value) {
    // The float-to-int conversion of the value types: toward zero, held
    // inside the int range (NaN gives 0) instead of the undefined conversion.
    if (!(value == value)) {
        return 0;
    }
    if (value >= 2147483647.0) {
        return std::numeric_limits<int32_t>::max();
    }
    if (value <= -2147483648.0) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(value);
}

float toFloat(double value) {
    if (value > std::numeric_limits<float>::max()) {
        return std::numeric_limits<float>::infinity();
    }
    if (value < std::numeric_limits<float>::lowest()) {
        return -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(value);
}

int32_t parseInt(const char* text) {
    // atoi's reading, without its undefined result for numbers beyond the
    // int range: the number is taken as long and cut to 32 bits.
    if (text == nullptr) {
        return 0;
    }
    return static_cast<int32_t>(static_cast<uint32_t>(std::strtol(text, nullptr, 10)));
}

float parseFloat(const char* text) {
    if (text == nullptr) {
        return 0.0f;
    }
    return toFloat(std::strtod(text, nullptr));
}

std::string formatFloat(float value, int precision) {
    std::ostringstream out;
    out.precision(precision);
    out << value;
    return out.str();
}

std::wstring formatFloatW(float value, int precision) {
    std::wostringstream out;
    out.precision(precision);
    out << value;
    return out.str();
}

std::string formatInt(int32_t value) {
    char text[16];
    std::snprintf(text, sizeof(text), "%d", value);
    return text;
}

}  // namespace detail

// ---------------------------------------------------------------------------
// The base

std::string IAttribute::getString() const {
    const std::wstring wide = getStringW();
    return narrowText(wide.c_str());
}

void IAttribute::getBinary(void*, int32_t) const {}

void IAttribute::setStringW(const wchar_t* text) {
    const std::string narrow = narrowText(text);
    setString(narrow.c_str());
}

// ---------------------------------------------------------------------------
// Numbers and booleans

CIntAttribute::CIntAttribute(const char* name, int32_t value, bool flag) : IAttribute(name, flag) {
    CIntAttribute::setInt(value);
}

std::string CIntAttribute::getString() const {
    return detail::formatInt(value_);
}

std::wstring CIntAttribute::getStringW() const {
    return widenText(detail::formatInt(value_).c_str());
}

void CIntAttribute::setFloat(float value) {
    value_ = detail::truncateToInt(value);
}

void CIntAttribute::setString(const char* text) {
    value_ = detail::parseInt(text);
}

CFloatAttribute::CFloatAttribute(const char* name, float value, bool flag)
    : IAttribute(name, flag) {
    CFloatAttribute::setFloat(value);
}

int32_t CFloatAttribute::getInt() const {
    return detail::truncateToInt(value_);
}

std::string CFloatAttribute::getString() const {
    return detail::formatFloat(value_, 6);
}

std::wstring CFloatAttribute::getStringW() const {
    return detail::formatFloatW(value_, 6);
}

void CFloatAttribute::setString(const char* text) {
    value_ = detail::parseFloat(text);
}

CBoolAttribute::CBoolAttribute(const char* name, bool value, bool flag) : IAttribute(name, flag) {
    CBoolAttribute::setBool(value);
}

void CBoolAttribute::setString(const char* text) {
    value_ = text != nullptr && std::strcmp(text, "true") == 0;
}

// ---------------------------------------------------------------------------
// Text and binary data

CStringAttribute::CStringAttribute(const char* name, const char* value, bool flag)
    : IAttribute(name, flag), wide_(false) {
    CStringAttribute::setString(value);
}

CStringAttribute::CStringAttribute(const char* name, const wchar_t* value, bool flag)
    : IAttribute(name, flag), wide_(true) {
    CStringAttribute::setStringW(value);
}

std::string CStringAttribute::getString() const {
    return wide_ ? narrowText(wideText_.c_str()) : narrow_;
}

std::wstring CStringAttribute::getStringW() const {
    return wide_ ? wideText_ : widenText(narrow_.c_str());
}

int32_t CStringAttribute::getInt() const {
    return detail::parseInt(getString().c_str());
}

float CStringAttribute::getFloat() const {
    return detail::parseFloat(getString().c_str());
}

bool CStringAttribute::getBool() const {
    return strcasecmp(getString().c_str(), "true") == 0;
}

void CStringAttribute::setString(const char* text) {
    if (wide_) {
        wideText_ = widenText(text);
    } else {
        narrow_ = text ? text : "";
    }
}

void CStringAttribute::setStringW(const wchar_t* text) {
    if (wide_) {
        wideText_ = text ? text : L"";
    } else {
        narrow_ = narrowText(text);
    }
}

void CStringAttribute::setInt(int32_t value) {
    setString(detail::formatInt(value).c_str());
}

void CStringAttribute::setFloat(float value) {
    setString(detail::formatFloat(value, 6).c_str());
}

void CStringAttribute::setBinary(const void* data, int32_t length) {
    static const char kDigits[] = "0123456789abcdef";
    narrow_.clear();
    if (data == nullptr || length <= 0) {
        return;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    narrow_.resize(static_cast<size_t>(length) * 2);
    for (int32_t i = 0; i < length; ++i) {
        narrow_[2 * i] = kDigits[bytes[i] >> 4];
        narrow_[2 * i + 1] = kDigits[bytes[i] & 0x0F];
    }
}

void CStringAttribute::getBinary(void* out, int32_t length) const {
    if (out == nullptr || length < 1) {
        return;
    }
    uint8_t* bytes = static_cast<uint8_t*>(out);
    std::memset(bytes, 0, static_cast<size_t>(length));
    const char* text = narrow_.c_str();
    for (int32_t i = 0; i < length && text[0] != '\0'; ++i, text += 2) {
        const int high = hexDigitValue(text[0]);
        if (text[1] == '\0') {
            bytes[i] = static_cast<uint8_t>(high * 16);
            break;
        }
        bytes[i] = static_cast<uint8_t>(high * 16 + hexDigitValue(text[1]));
    }
}

CBinaryAttribute::CBinaryAttribute(const char* name, const void* data, int32_t length, bool flag)
    : CStringAttribute(name, static_cast<const char*>(nullptr), flag) {
    setBinary(data, length);
}

// ---------------------------------------------------------------------------
// Enumerations and text lists

CEnumAttribute::CEnumAttribute(const char* name, const char* value, const char* const* literals,
                               bool flag)
    : IAttribute(name, flag) {
    CEnumAttribute::setEnum(value, literals);
}

int32_t CEnumAttribute::getInt() const {
    for (size_t i = 0; i < literals_.size(); ++i) {
        if (strcasecmp(literals_[i].c_str(), current_.c_str()) == 0) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

void CEnumAttribute::setInt(int32_t index) {
    if (index >= 0 && static_cast<size_t>(index) < literals_.size()) {
        current_ = literals_[static_cast<size_t>(index)];
    } else {
        current_.clear();
    }
}

void CEnumAttribute::setFloat(float value) {
    setInt(detail::truncateToInt(value));
}

void CEnumAttribute::setEnum(const char* value, const char* const* literals) {
    if (literals != nullptr) {
        for (const char* const* literal = literals; *literal != nullptr; ++literal) {
            literals_.emplace_back(*literal);
        }
    }
    setString(value);
}

CStringWArrayAttribute::CStringWArrayAttribute(const char* name, const StringWArray& value,
                                               bool flag)
    : IAttribute(name, flag) {
    CStringWArrayAttribute::setArray(value);
}

void CStringWArrayAttribute::setArray(const StringWArray& value) {
    if (&value != &values_) {
        values_ = value;
    }
}

// ---------------------------------------------------------------------------
// References

CTextureAttribute::CTextureAttribute(const char* name, const TexturePtr& texture,
                                     video::IVideoDriver* driver, bool flag)
    : IAttribute(name, flag), texture_(texture), driver_(driver) {}

CTextureAttribute::~CTextureAttribute() = default;

std::string CTextureAttribute::getString() const {
    if (!driver_) {
        return {};
    }
    return video::textureToText(texture_.get(), driver_.get());
}

std::wstring CTextureAttribute::getStringW() const {
    if (!texture_) {
        return {};
    }
    return widenText(getString().c_str());
}

void CTextureAttribute::setTexture(const TexturePtr& texture) {
    // The new reference is taken before the old one goes, so that setting
    // the texture already held never releases it.
    TexturePtr old = texture_;
    texture_ = texture;
}

void CTextureAttribute::setString(const char* text) {
    if (text == nullptr || *text == '\0' || !driver_) {
        setTexture(TexturePtr());
        return;
    }
    setTexture(video::textureFromText(text, driver_.get()));
}

size_t CTextureAttribute::copyTextTo(char* buffer, size_t bufferSize) const {
    return copyText(texture_ ? getString() : std::string(), buffer, bufferSize);
}

CLightAttribute::CLightAttribute(const char* name, const LightPtr& light,
                                 video::IVideoDriver* driver, bool flag)
    : IAttribute(name, flag), light_(light), driver_(driver) {}

CLightAttribute::~CLightAttribute() = default;

void CLightAttribute::setLight(const LightPtr& light) {
    LightPtr old = light_;
    light_ = light;
}

size_t CLightAttribute::copyTextTo(char* buffer, size_t bufferSize) const {
    return copyText(light_ ? std::string("light") : std::string(), buffer, bufferSize);
}

int32_t CUserPointerAttribute::getInt() const {
    return static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value_)));
}

std::string CUserPointerAttribute::getString() const {
    char text[32];
    std::snprintf(text, sizeof(text), "0x%" PRIxPTR, reinterpret_cast<uintptr_t>(value_));
    return text;
}

void CUserPointerAttribute::setInt(int32_t value) {
    value_ = reinterpret_cast<void*>(static_cast<intptr_t>(value));
}

void CUserPointerAttribute::setString(const char* text) {
    if (text == nullptr || text[0] != '0' || text[1] != 'x' ||
        !std::isxdigit(static_cast<unsigned char>(text[2]))) {
        return;
    }
    const unsigned long long value = std::strtoull(text + 2, nullptr, 16);
    value_ = reinterpret_cast<void*>(static_cast<uintptr_t>(value));
}

}  // namespace vertix::io
