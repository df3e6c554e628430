// The small value types the library's clients pass settings and answers in:
// a text with a type tag, name/value lists and text-to-number reads.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kqwebtools {

// A text plus a tag saying how to read it: 0 empty, 1 signed integer, 2
// unsigned integer, 3 and 4 real, 5 bool ("true" / "false"), 6 plain string,
// 7 JSON text.
class Variant {
public:
    enum Tag : int32_t {
        kEmpty = 0,
        kInt = 1,
        kUInt = 2,
        kReal = 3,
        kFixedReal = 4,
        kBool = 5,
        kString = 6,
        kJson = 7,
    };

    Variant() = default;
    // A copy of the text with tag 6; a null pointer makes an empty Variant.
    Variant(const char* text);  // NOLINT: converting on purpose
    Variant(const std::string& text) : text_(text), tag_(kString) {}  // NOLINT
    Variant(int32_t tag, const std::string& text) : text_(text), tag_(tag) {}

    int32_t GetTag() const { return tag_; }
    const std::string& GetText() const { return text_; }
    // -100002 unless the tag is 6.
    int32_t GetString(std::string& out) const;
    void Set(int32_t tag, const std::string& text) {
        tag_ = tag;
        text_ = text;
    }
    bool operator==(const Variant& other) const {
        return tag_ == other.tag_ && text_ == other.text_;
    }

private:
    std::string text_;
    int32_t tag_ = kEmpty;
};

// A settings pair.
class SettingsPair {
public:
    SettingsPair() = default;
    SettingsPair(const std::string& name, const Variant& value) : name_(name), value_(value) {}
    const std::string& GetName() const { return name_; }
    const Variant& GetValue() const { return value_; }
    void SetName(const std::string& name) { name_ = name; }
    void SetValue(const Variant& value) { value_ = value; }

private:
    std::string name_;
    Variant value_;
};

// A text-to-text map whose Get answers a shared empty text for a missing name.
class StringMap : public std::map<std::string, std::string> {
public:
    const std::string& Get(const std::string& name) const;
};

// (name, value) texts in insertion order; names compared exactly.
using StringPairList = std::vector<std::pair<std::string, std::string>>;
// The value of the first pair of that name, appending an empty one if none.
std::string& FindOrAddString(StringPairList& list, const std::string& name);
// Sets the first pair of that name, or appends one.
void SetString(StringPairList& list, const std::string& name, const std::string& value);

// One number read from the text by stream extraction; 0 (false) when the
// stream cannot read it. ParseBool reads "true" and "false".
int32_t ParseInt(const std::string& text);
uint32_t ParseUInt(const std::string& text);
double ParseDouble(const std::string& text);
bool ParseBool(const std::string& text);

}  // namespace kqwebtools
