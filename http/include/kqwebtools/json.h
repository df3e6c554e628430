// JSON reading and writing over JsonCpp's value type. A JsonReader is a
// read-only value with typed reads that answer result codes; everything it
// hands out is a new reader over a deep copy. A JsonWriter builds a value
// node by node; a writer from operator[] is a view into its parent's tree.
//
// The value model holds 32-bit integers: a number from INT32_MIN to
// INT32_MAX is a signed integer, one above it up to UINT32_MAX an unsigned
// integer, and anything larger (or more negative) a real. Texts nested deeper
// than 64 arrays or objects are refused before they are parsed.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "kqwebtools/result.h"
#include "kqwebtools/values.h"

namespace kqwebtools {

inline constexpr int kMaxJsonDepth = 64;

// Policy types of OptionalArgument; they carry no data.
struct AttributeValidator {};
struct AttributeFormatter {};

// A value that may be absent.
template <typename T, typename Validator = AttributeValidator,
          typename Formatter = AttributeFormatter>
struct OptionalArgument {
    T value{};
    bool isSet = false;

    void Set(const T& newValue) {
        value = newValue;
        isSet = true;
    }
};

enum class JsonKind { kNull, kInt, kUInt, kReal, kString, kBool, kArray, kObject };
// The value's kind in the 32-bit model.
JsonKind KindOf(const Json::Value& value);

// The deepest nesting of arrays and objects in the text, strings and
// comments skipped; stops counting once past `limit`. JsonCpp recurses once
// per level and throws past its own stack limit, which a program without
// exceptions cannot catch: every reader of outside text checks the depth
// first, through this one scan, which skips strings and comments exactly as
// JsonCpp's tokens do.
int JsonNestingDepth(const char* text, size_t length, int limit);
// The number of values in the text (every array, object, member value and
// element; member names are no values), strings and comments skipped as
// JsonNestingDepth skips them; stops counting once past `limit`. A parsed
// value costs a hundred bytes and more whatever its text's size (an empty
// object is two bytes of text), so a reader that keeps a server's answer
// checks its count against a budget of its own before parsing it.
size_t JsonValueCount(const char* text, size_t length, size_t limit);
// Parses `text` into `out`: comments allowed and kept, any value at the top.
// kResultInvalidArgument for a text that does not parse or nests too deep.
int32_t ParseJson(const char* text, size_t length, Json::Value& out);
// Compact text followed by one "\n".
std::string JsonText(const Json::Value& value);

class JsonReader;

// Typed reads of one value (see JsonReader); records read themselves through
// an overload of their own, found by argument-dependent lookup.
int32_t ReadJsonValue(const JsonReader& reader, int32_t& out);
int32_t ReadJsonValue(const JsonReader& reader, uint32_t& out);
int32_t ReadJsonValue(const JsonReader& reader, double& out);
int32_t ReadJsonValue(const JsonReader& reader, bool& out);
int32_t ReadJsonValue(const JsonReader& reader, std::string& out);
int32_t ReadJsonValue(const JsonReader& reader, Variant& out);

template <typename Container>
struct ExcludeItems {
    const char* const* first;
    const char* const* last;
    Container& target;
};

class JsonReader {
public:
    template <typename T>
    struct ByName {
        const char* name;
        T& target;
    };
    template <typename T>
    struct ByIndex {
        uint32_t index;
        T& target;
    };

    class Iterator {
    public:
        Iterator& operator++() {
            ++it_;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++it_;
            return before;
        }
        bool operator!=(const Iterator& other) const { return it_ != other.it_; }
        bool operator==(const Iterator& other) const { return it_ == other.it_; }
        JsonReader operator*() const;
        // The element's index; 4294967295 for an object member.
        uint32_t index() const;
        // The member's name ("" for an element).
        std::string name() const;

    private:
        friend class JsonReader;
        Iterator(const Json::Value* owner, Json::Value::const_iterator it)
            : owner_(owner), it_(it) {}
        const Json::Value* owner_;
        Json::Value::const_iterator it_;
    };

    JsonReader() = default;
    explicit JsonReader(const Json::Value& value) : value_(value) {}
    explicit JsonReader(const std::string& text) { Parse(text); }
    explicit JsonReader(const char* text) { Parse(text); }

    int32_t Parse(const std::string& text);
    int32_t Parse(const char* text);

    bool IsValid() const { return !value_.isNull(); }
    bool IsObject() const { return value_.isNull() || value_.isObject(); }
    bool IsArray() const { return value_.isNull() || value_.isArray(); }
    uint32_t size() const;
    JsonReader operator[](uint32_t index) const;
    JsonReader operator[](const char* name) const;
    Iterator begin() const { return Iterator(&value_, value_.begin()); }
    Iterator end() const { return Iterator(&value_, value_.end()); }

    int32_t ReadInt(int32_t& out) const;
    int32_t ReadUInt(uint32_t& out) const;
    int32_t ReadDouble(double& out) const;
    int32_t ReadBool(bool& out) const;
    int32_t ReadString(std::string& out) const;
    int32_t Read(Variant& out) const;

    int32_t ReadStringMap(StringPairList& out) const;
    int32_t ReadStringArray(std::vector<std::pair<uint32_t, std::string>>& out) const;
    int32_t ReadExcludeItems(const char* const* first, const char* const* last,
                             std::map<std::string, Variant>& out) const;
    int32_t ReadExcludeItems(const char* const* first, const char* const* last,
                             StringPairList& out) const;

    int32_t ToString(std::string& out) const {
        out = JsonText(value_);
        return kResultOk;
    }
    std::string ToString() const { return JsonText(value_); }

    const Json::Value& GetValue() const { return value_; }
    Json::Value& GetValue() { return value_; }

    template <typename T>
    int32_t operator>>(const ByName<T>& member) const;
    template <typename T, typename V, typename F>
    int32_t operator>>(const ByName<OptionalArgument<T, V, F>>& member) const;
    template <typename T>
    int32_t operator>>(const ByIndex<T>& element) const;
    template <typename Container>
    int32_t operator>>(const ExcludeItems<Container>& items) const {
        return ReadExcludeItems(items.first, items.last, items.target);
    }

private:
    // The member for a by-name read, or the code that ends it.
    int32_t FindMember(const char* name, JsonReader& member) const;

    Json::Value value_;
};

template <typename T>
int32_t JsonReader::operator>>(const ByName<T>& member) const {
    JsonReader found;
    if (const int32_t result = FindMember(member.name, found); result != kResultOk) {
        return result;
    }
    if (!found.IsValid()) {
        return kResultWrongState;
    }
    return ReadJsonValue(found, member.target);
}

template <typename T, typename V, typename F>
int32_t JsonReader::operator>>(const ByName<OptionalArgument<T, V, F>>& member) const {
    JsonReader found;
    if (FindMember(member.name, found) != kResultOk || !found.IsValid()) {
        return kResultOk;  // absent is allowed
    }
    T value{};
    const int32_t result = ReadJsonValue(found, value);
    if (result == kResultOk) {
        member.target.Set(value);
    }
    return result;
}

template <typename T>
int32_t JsonReader::operator>>(const ByIndex<T>& element) const {
    if (value_.isNull() || !value_.isArray()) {
        return kResultWrongState;
    }
    if (element.index >= size()) {
        return kResultInvalidArgument;
    }
    return ReadJsonValue((*this)[element.index], element.target);
}

// Values written by WriteMember; further types add overloads of their own.
Json::Value ToJsonValue(const char* text);
Json::Value ToJsonValue(const std::string& text);
Json::Value ToJsonValue(int32_t number);
Json::Value ToJsonValue(uint32_t number);
Json::Value ToJsonValue(double number);
Json::Value ToJsonValue(bool value);

class JsonWriter {
public:
    template <typename T>
    struct ByName {
        const char* name;
        const T& source;
    };

    JsonWriter() = default;
    JsonWriter(const JsonWriter& other);
    JsonWriter& operator=(const JsonWriter&) = delete;

    Json::Value* GetCurrent() { return current_; }
    const Json::Value* GetCurrent() const { return current_; }

    int32_t WriteInt(int32_t value);
    int32_t WriteUInt(uint32_t value);
    int32_t WriteDouble(double value);
    int32_t WriteBool(bool value);
    int32_t WriteString(const std::string& value);
    int32_t WriteString(const char* value);
    int32_t Write(const Variant& value);

    bool IsObject() const { return current_->isNull() || current_->isObject(); }
    bool IsArray() const { return current_->isNull() || current_->isArray(); }
    JsonWriter operator[](uint32_t index);
    JsonWriter operator[](const char* name);

    int32_t Parse(const std::string& text);
    std::string ToString() const { return JsonText(*current_); }
    int32_t ToString(std::string& out) const {
        out = JsonText(*current_);
        return kResultOk;
    }

    int32_t WriteMap(const std::map<std::string, Variant>& members);
    int32_t WriteMember(const char* name, const Variant& value);
    int32_t WriteObjectMap(const StringPairList& members);
    // The member from JSON text; -100002 (member untouched) when it does not parse.
    int32_t WriteMemberText(const char* name, const std::string& json);
    int32_t WriteArray(const std::vector<std::pair<uint32_t, std::string>>& elements);
    int32_t WriteElement(uint32_t index, const std::string& json);

    template <typename T>
    int32_t WriteMember(const char* name, const T& value) {
        if (name == nullptr) {
            return kResultInvalidArgument;
        }
        MakeObject();
        (*current_)[name] = ToJsonValue(value);
        return kResultOk;
    }
    int32_t WriteMember(const char* name, const char* value) {
        if (name == nullptr || value == nullptr) {
            return kResultInvalidArgument;
        }
        MakeObject();
        (*current_)[name] = ToJsonValue(value);
        return kResultOk;
    }

    template <typename T>
    int32_t operator<<(const ByName<T>& member) {
        return WriteMember(member.name, member.source);
    }
    template <typename T, typename V, typename F>
    int32_t operator<<(const ByName<OptionalArgument<T, V, F>>& member) {
        if (!member.source.isSet) {
            return kResultInvalidArgument;
        }
        return WriteMember(member.name, member.source.value);
    }

private:
    explicit JsonWriter(Json::Value* current) : current_(current) {}
    void MakeObject();
    void MakeArray();
    int32_t WriteNamedMember(const std::string& name, const Variant& value);
    int32_t WriteNamedMemberText(const std::string& name, const std::string& json);

    Json::Value own_;
    Json::Value spare_;
    Json::Value* current_ = &own_;
};

}  // namespace kqwebtools
