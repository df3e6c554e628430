// What every store record shares: member holders that know whether a value
// was stored and whether it passes its validator, reads and writes of one
// member by name with the fixed result codes, the members a record does not
// model kept and written back, the one parse-failure report, the dump lines,
// and the typed record arrays.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "kqwebtools/json.h"
#include "kqwebtools/result.h"
#include "kqwebtools/values.h"

namespace iap {

inline constexpr int32_t kRecordInvalid = -10002;  // read, but refused by its validator

struct StringValidator {
    static bool Accepts(const std::string& value) { return !value.empty(); }
};
struct PositiveValidator {
    template <typename T>
    static bool Accepts(T value) {
        return value > 0;
    }
};
struct AnyValidator {
    template <typename T>
    static bool Accepts(const T&) {
        return true;
    }
};

// The dump text of a value: texts as they are, integers in decimal, reals
// with two decimals.
std::string FormatMember(const std::string& value);
std::string FormatMember(int32_t value);
std::string FormatMember(double value);
std::string FormatMember(bool value);

template <typename T, typename Validator = AnyValidator>
class RequiredArgument {
public:
    bool IsSet() const { return m_set; }
    bool IsValid() const { return m_set && Validator::Accepts(m_value); }
    const T& Get() const { return m_value; }
    void Set(const T& value) {
        m_value = value;
        m_set = true;
    }
    void Reset() {
        m_value = T{};
        m_set = false;
    }
    std::string Text() const { return FormatMember(m_value); }

private:
    T m_value{};
    bool m_set = false;
};

template <typename T, typename Validator = AnyValidator>
class OptionalArgument {
public:
    bool IsSet() const { return m_set; }
    bool IsValid() const { return !m_set || Validator::Accepts(m_value); }
    const T& Get() const { return m_value; }
    void Set(const T& value) {
        m_value = value;
        m_set = true;
    }
    void Reset() {
        m_value = T{};
        m_set = false;
    }
    std::string Text() const { return FormatMember(m_value); }

private:
    T m_value{};
    bool m_set = false;
};

using ExtendedFields = std::map<std::string, kqwebtools::Variant>;

// A required member: -100003 for a reader without an object or a null
// member, -100002 when missing or of the wrong type.
template <typename T, typename V>
int32_t ReadMember(const kqwebtools::JsonReader& reader, const char* name,
                   RequiredArgument<T, V>& field) {
    T value{};
    const int32_t result = reader >> kqwebtools::JsonReader::ByName<T>{name, value};
    if (result == kqwebtools::kResultOk)
        field.Set(value);
    return result;
}

// An optional member: absent or null leaves the field alone; only the wrong
// type fails.
template <typename T, typename V>
int32_t ReadMember(const kqwebtools::JsonReader& reader, const char* name,
                   OptionalArgument<T, V>& field) {
    kqwebtools::OptionalArgument<T> value;
    const int32_t result =
        reader >> kqwebtools::JsonReader::ByName<kqwebtools::OptionalArgument<T>>{name, value};
    if (result == kqwebtools::kResultOk && value.isSet)
        field.Set(value.value);
    return result;
}

// A nested record or list read by name as a required member: its own read's
// code once the member is there and not null.
template <typename Nested>
int32_t ReadNestedMember(const kqwebtools::JsonReader& reader, const char* name, Nested& target) {
    const Json::Value& value = reader.GetValue();
    if (value.isNull() || !value.isObject())
        return kqwebtools::kResultWrongState;
    const Json::Value* member = value.find(name, name + std::char_traits<char>::length(name));
    if (member == nullptr)
        return kqwebtools::kResultInvalidArgument;
    if (member->isNull())
        return kqwebtools::kResultWrongState;
    return target.read(kqwebtools::JsonReader(*member));
}

// Writes a nested record or list as the member `name`.
template <typename Nested>
int32_t WriteNestedMember(kqwebtools::JsonWriter& writer, const char* name, const Nested& source) {
    kqwebtools::JsonWriter fresh;
    const int32_t result = source.write(fresh);
    kqwebtools::JsonWriter member = writer[name];
    *member.GetCurrent() = *fresh.GetCurrent();
    return result;
}

// Writes the member when the field is set; an unset required field writes
// nothing and answers -100002, an unset optional one 0.
template <typename T, typename V>
int32_t WriteMember(kqwebtools::JsonWriter& writer, const char* name,
                    const RequiredArgument<T, V>& field) {
    if (!field.IsSet())
        return kqwebtools::kResultInvalidArgument;
    return writer.WriteMember(name, field.Get());
}
template <typename T, typename V>
int32_t WriteMember(kqwebtools::JsonWriter& writer, const char* name,
                    const OptionalArgument<T, V>& field) {
    if (!field.IsSet())
        return kqwebtools::kResultOk;
    return writer.WriteMember(name, field.Get());
}

// Every member not named in [first, last) into `fields`; a name already held
// keeps its value, and a null member fails with -100002.
int32_t ReadExtendedFields(const kqwebtools::JsonReader& reader, const char* const* first,
                           const char* const* last, ExtendedFields& fields);
// Stops at the first entry that cannot be written (-100002).
int32_t WriteExtendedFields(kqwebtools::JsonWriter& writer, const ExtendedFields& fields);

// "<Class> parse failed [<code>] on : <statement>\n" at level 2 on the console.
void ReportParseFailure(const char* format, int32_t code, const char* statement, const char* file,
                        int32_t line);
// One dump line at level 3.
void DumpLine(const char* file, int32_t line, const std::string& text);
// "== Extended Fields [n]==" and one "\tname : text" line per entry.
void DumpExtendedFields(const char* file, int32_t line, const ExtendedFields& fields);

// Compact JSON of a record's own write, followed by one line feed.
template <typename Record>
std::string RecordJson(const Record& record) {
    kqwebtools::JsonWriter writer;
    record.write(writer);
    return writer.ToString();
}

// An ordered list of records of one kind, held by value. `Traits` names the
// element (its "expected a json array" message) and the source file.
template <typename Record, typename Traits>
class RecordArray {
public:
    virtual ~RecordArray() = default;

    virtual int32_t read(const kqwebtools::JsonReader& reader) {
        m_items.clear();
        const Json::Value& value = reader.GetValue();
        if (!value.isNull() && !value.isArray()) {
            ReportArrayExpected(Traits::kExpected, Traits::kFile, __LINE__);
            return kqwebtools::kResultInvalidArgument;
        }
        const uint32_t count = reader.size();
        m_items.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            Record record;
            if (record.read(reader[i]) == kqwebtools::kResultOk)
                m_items.push_back(record);
        }
        return kqwebtools::kResultOk;
    }

    virtual int32_t FromJson(const std::string& text) {
        m_items.clear();
        kqwebtools::JsonReader reader;
        if (const int32_t result = reader.Parse(text); result != kqwebtools::kResultOk)
            return result;
        return read(reader);
    }

    virtual int32_t write(kqwebtools::JsonWriter& writer) const {
        uint32_t index = 0;
        for (const Record& record : m_items) {
            kqwebtools::JsonWriter fresh;
            if (record.write(fresh) != kqwebtools::kResultOk)
                break;
            kqwebtools::JsonWriter slot = writer[index++];
            *slot.GetCurrent() = *fresh.GetCurrent();
        }
        return kqwebtools::kResultOk;
    }

    uint32_t Size() const { return static_cast<uint32_t>(m_items.size()); }
    const Record* At(uint32_t index) const {
        return index < m_items.size() ? &m_items[index] : nullptr;
    }
    Record* At(uint32_t index) { return index < m_items.size() ? &m_items[index] : nullptr; }
    void Append(const Record& record) { m_items.push_back(record); }
    void Clear() { m_items.clear(); }

protected:
    static void ReportArrayExpected(const char* message, const char* file, int32_t line);
    std::vector<Record> m_items;
};

void ReportArrayExpectedMessage(const char* message, const char* file, int32_t line);

template <typename Record, typename Traits>
void RecordArray<Record, Traits>::ReportArrayExpected(const char* message, const char* file,
                                                      int32_t line) {
    ReportArrayExpectedMessage(message, file, line);
}

}  // namespace iap
