/*
 * Reads and writes JSON over JsonCpp values and reports trouble as result codes. Text enters
 * through ParseJson, which measures the nesting before JsonCpp sees it, and leaves through
 * JsonText; both keep one JsonCpp object per thread. The reader's typed reads first sort the value
 * with KindOf, which judges integers by their 32-bit range, and write to the caller's variable
 * only when the kind fits. The writer works through current_, which points at its own value or at
 * a node of another writer's tree, so a sub-writer edits its parent in place and needs that parent
 * alive. Lists of members travel between the two sides as pairs of a name or index and a JSON
 * text.
 */
#include "kqwebtools/json.h"

#include <json/reader.h>
#include <json/writer.h>

#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <sstream>

#include "kqwebtools/codec.h"

namespace kqwebtools {

// --- Value model ---

namespace {

// JsonCpp keeps 64-bit integers and throws from accessors out of range, so
// every integer is looked at through these two, which never throw.
bool IntegerOf(const Json::Value& value, int64_t& signedValue, uint64_t& unsignedValue,
               bool& negative) {
    // The outputs stay as the caller set them when the value is no integer. A negative number
    // gives unsigned 0, and an unsigned number above INT64_MAX gives a signed value clamped to
    // INT64_MAX, so `negative` has to be looked at before choosing which of the two to use.
    if (value.type() == Json::intValue) {
        signedValue = value.asInt64();
        negative = signedValue < 0;
        unsignedValue = negative ? 0 : static_cast<uint64_t>(signedValue);
        return true;
    }
    if (value.type() == Json::uintValue) {
        unsignedValue = value.asUInt64();
        negative = false;
        signedValue = unsignedValue <= static_cast<uint64_t>(INT64_MAX)
                          ? static_cast<int64_t>(unsignedValue)
                          : INT64_MAX;
        return true;
    }
    return false;
}

// The integer's low 32 bits, as both 32-bit readers return them.
uint32_t LowWord32(const Json::Value& value) {
    int64_t signedValue = 0;
    uint64_t unsignedValue = 0;
    bool negative = false;
    IntegerOf(value, signedValue, unsignedValue, negative);
    // The cast keeps the bit pattern: -1 becomes 4294967295, and ReadInt casts that back to -1.
    // Callers check the kind first, because a value that is no integer comes out as 0 here.
    return static_cast<uint32_t>(negative ? static_cast<uint64_t>(signedValue) : unsignedValue);
}

}  // namespace

// Integers are classed by size, not by how JsonCpp stores them. 2147483647 is kInt, 2147483648 and
// 4294967295 are kUInt, while 4294967296 and -2147483649 fit neither 32-bit type and count as
// kReal. ReadInt and ReadUInt therefore refuse the last two instead of cutting them, and
// ReadDouble still reads them.
JsonKind KindOf(const Json::Value& value) {
    switch (value.type()) {
        case Json::nullValue:
            return JsonKind::kNull;
        case Json::intValue:
        case Json::uintValue: {
            int64_t signedValue = 0;
            uint64_t unsignedValue = 0;
            bool negative = false;
            IntegerOf(value, signedValue, unsignedValue, negative);
            if (negative) {
                return signedValue >= INT32_MIN ? JsonKind::kInt : JsonKind::kReal;
            }
            if (unsignedValue <= static_cast<uint64_t>(INT32_MAX)) {
                return JsonKind::kInt;
            }
            return unsignedValue <= UINT32_MAX ? JsonKind::kUInt : JsonKind::kReal;
        }
        case Json::realValue:
            return JsonKind::kReal;
        case Json::stringValue:
            return JsonKind::kString;
        case Json::booleanValue:
            return JsonKind::kBool;
        case Json::arrayValue:
            return JsonKind::kArray;
        case Json::objectValue:
            return JsonKind::kObject;
    }
    return JsonKind::kNull;
}

namespace {

// A null value has nothing to read (the reader's wrong state); any other
// kind outside `accepted` is the caller's mistake.
int32_t ReadableAs(const Json::Value& value, std::initializer_list<JsonKind> accepted) {
    const JsonKind kind = KindOf(value);
    if (kind == JsonKind::kNull) {
        return kResultWrongState;
    }
    for (const JsonKind one : accepted) {
        if (kind == one) {
            return kResultOk;
        }
    }
    return kResultInvalidArgument;
}

}  // namespace

namespace {

// A one in each of the eight bytes. Multiplied by a byte it repeats that byte across the word
// (0x22 gives 0x2222222222222222), and shifted left by 7 it leaves just the top bit of each byte.
constexpr uint64_t kEveryByte = 0x0101010101010101ull;

// Not zero when one of the eight bytes of `word` equals `byte`.
constexpr uint64_t HasByte(uint64_t word, uint8_t byte) {
    // A matching byte becomes zero here. Subtracting one from a zero byte borrows and sets its top
    // bit, and `~v` drops bytes whose top bit was set already. The borrow can also mark a byte
    // above a real match, so the result tells that there is a match but not where.
    const uint64_t v = word ^ (kEveryByte * byte);
    return (v - kEveryByte) & ~v & (kEveryByte << 7);
}

uint64_t LoadWord(const char* at) {
    uint64_t word = 0;
    // Copied, since `at` may have any alignment. The byte order of the machine does not matter, as
    // the callers only ask whether some byte matches.
    std::memcpy(&word, at, sizeof word);
    return word;
}

// The first position from `i` where a byte may start a string or a comment
// or open or close a level, eight bytes at a time: answers are large arrays
// of numbers, and the scan runs before every parse. Setting the 0x20 bit
// turns '[' into '{' and ']' into '}'. A position past the end (after a
// comment cut short) stays as it is.
size_t SkipPlainBytes(const char* text, size_t length, size_t i) {
    // The first test keeps `length - i` from wrapping round when `i` is already past the end. The
    // loop stops at the start of the word that holds a match, up to seven bytes before it, and
    // also when fewer than eight bytes remain; the caller then steps byte by byte.
    while (i < length && length - i >= sizeof(uint64_t)) {
        const uint64_t word = LoadWord(text + i);
        const uint64_t folded = word | (kEveryByte * 0x20);
        if ((HasByte(word, '"') | HasByte(word, '/') | HasByte(folded, '{') |
             HasByte(folded, '}')) != 0) {
            break;
        }
        i += sizeof(uint64_t);
    }
    return i;
}

// The same inside a string, for its closing quote or a backslash.
size_t SkipStringBytes(const char* text, size_t length, size_t i) {
    while (i < length && length - i >= sizeof(uint64_t)) {
        const uint64_t word = LoadWord(text + i);
        if ((HasByte(word, '"') | HasByte(word, '\\')) != 0) {
            break;
        }
        i += sizeof(uint64_t);
    }
    return i;
}

}  // namespace

// Counts open brackets outside strings and comments and remembers the highest count. `[[1],[2]]`
// goes 1, 2, 1, 2, 1, 0 and gives 2; a bare number gives 0. The scan stops at the first level past
// `limit`, so a result above the limit means "too deep" and not the true depth. It has to skip
// strings and comments just as the parser does, or brackets inside them would count as levels. The
// text is not checked for being valid JSON.
int JsonNestingDepth(const char* text, size_t length, int limit) {
    int depth = 0;
    int deepest = 0;
    for (size_t i = SkipPlainBytes(text, length, 0); i < length;
         i = SkipPlainBytes(text, length, i + 1)) {
        const char c = text[i];
        if (c == '"') {
            for (i = SkipStringBytes(text, length, i + 1); i < length && text[i] != '"';
                 i = SkipStringBytes(text, length, i + 1)) {
                if (text[i] == '\\') {
                    // Steps over the escaped byte, so that the quote in `\"` does not end the
                    // string. With a backslash as the last byte `i` runs past the end, which the
                    // loop tests and the skip functions allow for.
                    ++i;
                }
            }
        } else if (c == '/' && i + 1 < length && text[i + 1] == '/') {
            // JsonCpp ends a line comment at a carriage return as well.
            for (i += 2; i < length && text[i] != '\n' && text[i] != '\r'; ++i) {
            }
        } else if (c == '/' && i + 1 < length && text[i + 1] == '*') {
            for (i += 2; i + 1 < length && !(text[i] == '*' && text[i + 1] == '/'); ++i) {
            }
            ++i;
        } else if (c == '[' || c == '{') {
            if (++depth > deepest) {
                deepest = depth;
                if (deepest > limit) {
                    return deepest;
                }
            }
        } else if (c == ']' || c == '}') {
            // JsonCpp reads one value and stops when its outermost array or
            // object closes, and fails at a closing bracket with nothing
            // open: nothing after either nests in what it reads.
            if (depth == 0 || --depth == 0) {
                return deepest;
            }
        }
    }
    return deepest;
}

// Estimates how many values a parse would create without building them: `[1,[]]` gives 1, then 2,
// 3 and 4 at the bracket, the comma and the inner bracket, then 3 as the empty array closes.
// Compare the result with `limit` only as "greater than", because counting breaks off at limit +
// 2. Empty text still counts as one value, and malformed text is counted without complaint.
size_t JsonValueCount(const char* text, size_t length, size_t limit) {
    // One value for the text, one more for each comma and each opening
    // bracket, and one less for each array or object that closes right
    // after it opened (it has no first element). Only the last bracket
    // opened can still be taken back, so a count two past the limit is past
    // it for good.
    size_t count = 1;
    // The last byte that was neither space nor part of a comment. A string leaves its quote here,
    // so `[""]` is not mistaken for an empty array.
    char previous = 0;
    for (size_t i = 0; i < length && count <= limit + 1; ++i) {
        const char c = text[i];
        if (c == '"') {
            for (++i; i < length && text[i] != '"'; ++i) {
                if (text[i] == '\\') {
                    ++i;
                }
            }
        } else if (c == '/' && i + 1 < length && text[i + 1] == '/') {
            for (i += 2; i < length && text[i] != '\n' && text[i] != '\r'; ++i) {
            }
            // Leaves `previous` alone, as spaces do, so that a bracket pair with only a comment
            // between still counts as empty.
            continue;
        } else if (c == '/' && i + 1 < length && text[i + 1] == '*') {
            for (i += 2; i + 1 < length && !(text[i] == '*' && text[i + 1] == '/'); ++i) {
            }
            ++i;
            continue;
        } else if (c == ',' || c == '[' || c == '{') {
            ++count;
        } else if ((c == ']' && previous == '[') || (c == '}' && previous == '{')) {
            --count;
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            continue;
        }
        previous = c;
    }
    return count;
}

// A null pointer leaves `out` untouched, while a text that is too deep resets it to null. The
// length is passed on, so the text needs no ending NUL. The parser's error message is dropped;
// callers learn only that the text was refused.
int32_t ParseJson(const char* text, size_t length, Json::Value& out) {
    if (text == nullptr) {
        return kResultInvalidArgument;
    }
    // JsonCpp recurses once per level (and throws past its own stack limit),
    // so deep texts are refused here.
    if (JsonNestingDepth(text, length, kMaxJsonDepth) > kMaxJsonDepth) {
        out = Json::Value();
        return kResultInvalidArgument;
    }
    // Building a reader costs more than parsing a small text, and a reader
    // starts each parse afresh: one per thread.
    thread_local const std::unique_ptr<Json::CharReader> reader = [] {
        Json::CharReaderBuilder builder;
        builder["allowComments"] = true;
        builder["collectComments"] = true;
        // Lets a bare number, string or bool be a whole text. The member and element texts need
        // this: the member 1 is handed out as its own JSON text and must parse again on the way
        // back.
        builder["strictRoot"] = false;
        // kMaxJsonDepth must stay below this number, or a text between the two limits would pass
        // the check above and make JsonCpp throw instead of returning a result code.
        builder["stackLimit"] = 1000;
        return std::unique_ptr<Json::CharReader>(builder.newCharReader());
    }();
    std::string errors;
    out = Json::Value();
    return reader->parse(text, text + length, &out, &errors) ? kResultOk : kResultInvalidArgument;
}

std::string JsonText(const Json::Value& value) {
    // Building a writer costs more than writing a small value: one per thread.
    thread_local const std::unique_ptr<Json::StreamWriter> writer = [] {
        Json::StreamWriterBuilder builder;
        // No indentation puts the whole value on one line.
        builder["indentation"] = "";
        // The parser keeps comments with the values it reads; this leaves them out of the text
        // written back.
        builder["commentStyle"] = "None";
        // Seventeen significant digits are enough for a double to read back as the same double.
        builder["precision"] = 17;
        return std::unique_ptr<Json::StreamWriter>(builder.newStreamWriter());
    }();
    std::ostringstream text;
    writer->write(value, &text);
    // Each text ends in a newline, so the number 1 becomes "1\n". Code that compares or joins
    // these texts has to allow for it; ParseJson takes it as white space.
    text << '\n';
    return text.str();
}

// --- JsonReader ---

int32_t JsonReader::Parse(const std::string& text) {
    return ParseJson(text.data(), text.size(), value_);
}

int32_t JsonReader::Parse(const char* text) {
    if (text == nullptr) {
        // Drops the document held before, which ParseJson would leave in place for a null pointer.
        value_ = Json::Value();
        return kResultInvalidArgument;
    }
    return ParseJson(text, std::char_traits<char>::length(text), value_);
}

uint32_t JsonReader::size() const {
    // A string gives 0 here, not its length.
    return value_.isArray() || value_.isObject() ? value_.size() : 0;
}

// A wrong kind or an index past the end gives a default reader rather than an error, so lookups
// can be chained without a test at each step. Use FindMember where a missing member must be told
// apart.
JsonReader JsonReader::operator[](uint32_t index) const {
    if (value_.isArray() && index < value_.size()) {
        return JsonReader(value_[index]);
    }
    return JsonReader();
}

JsonReader JsonReader::operator[](const char* name) const {
    if (name != nullptr && value_.isObject()) {
        if (const Json::Value* member =
                value_.find(name, name + std::char_traits<char>::length(name))) {
            return JsonReader(*member);
        }
    }
    return JsonReader();
}

JsonReader JsonReader::Iterator::operator*() const {
    return JsonReader(*it_);
}

uint32_t JsonReader::Iterator::index() const {
    // An object's entries have no index, so they give the largest 32-bit value; name() in turn
    // gives an empty text for an array's entries.
    return owner_->isArray() ? it_.index() : 0xFFFFFFFFu;
}

std::string JsonReader::Iterator::name() const {
    return owner_->isObject() ? it_.name() : std::string();
}

// The kind is tested before the name, so a null name on a value that is no object reports the
// wrong state. `member` changes only on success.
int32_t JsonReader::FindMember(const char* name, JsonReader& member) const {
    if (value_.isNull() || !value_.isObject()) {
        return kResultWrongState;
    }
    if (name == nullptr) {
        return kResultInvalidArgument;
    }
    const Json::Value* found = value_.find(name, name + std::char_traits<char>::length(name));
    if (found == nullptr) {
        return kResultInvalidArgument;
    }
    member = JsonReader(*found);
    return kResultOk;
}

int32_t JsonReader::ReadInt(int32_t& out) const {
    const int32_t result = ReadableAs(value_, {JsonKind::kInt, JsonKind::kUInt});
    if (result == kResultOk) {
        out = static_cast<int32_t>(LowWord32(value_));
    }
    return result;
}

int32_t JsonReader::ReadUInt(uint32_t& out) const {
    const int32_t result = ReadableAs(value_, {JsonKind::kInt, JsonKind::kUInt});
    if (result == kResultOk) {
        out = LowWord32(value_);
    }
    return result;
}

int32_t JsonReader::ReadDouble(double& out) const {
    const int32_t result = ReadableAs(value_, {JsonKind::kInt, JsonKind::kUInt, JsonKind::kReal});
    if (result == kResultOk) {
        out = value_.asDouble();
    }
    return result;
}

int32_t JsonReader::ReadBool(bool& out) const {
    const int32_t result = ReadableAs(value_, {JsonKind::kBool});
    if (result == kResultOk) {
        out = value_.asBool();
    }
    return result;
}

int32_t JsonReader::ReadString(std::string& out) const {
    const int32_t result = ReadableAs(value_, {JsonKind::kString});
    if (result == kResultOk) {
        out = value_.asString();
    }
    return result;
}

// A null value gives kResultInvalidArgument here, where the typed reads report the wrong state;
// `out` then keeps its old content.
int32_t JsonReader::Read(Variant& out) const {
    switch (KindOf(value_)) {
        case JsonKind::kNull:
            return kResultInvalidArgument;
        case JsonKind::kString:
            out.Set(Variant::kString, value_.asString());
            return kResultOk;
        case JsonKind::kUInt: {
            uint32_t number = 0;
            ReadUInt(number);
            out.Set(Variant::kUInt, kqwebtools::ToString(static_cast<unsigned int>(number)));
            return kResultOk;
        }
        case JsonKind::kInt: {
            int32_t number = 0;
            ReadInt(number);
            out.Set(Variant::kInt, kqwebtools::ToString(static_cast<int>(number)));
            return kResultOk;
        }
        case JsonKind::kReal:
            // Integers outside both 32-bit ranges arrive here too, so 4294967296 leaves with the
            // real tag and not an integer one.
            out.Set(Variant::kFixedReal, kqwebtools::ToString(2, value_.asDouble()));
            return kResultOk;
        case JsonKind::kBool:
            out.Set(Variant::kBool, value_.asBool() ? "true" : "false");
            return kResultOk;
        case JsonKind::kArray:
        case JsonKind::kObject:
            out.Set(Variant::kJson, JsonText(value_));
            return kResultOk;
    }
    return kResultInvalidArgument;
}

namespace {

// Sets the first pair under `key` (its place known from `places`) or appends
// one, as the pair lists' own setter does, without walking the list.
template <typename Key>
void StoreText(std::vector<std::pair<Key, std::string>>& out, std::map<Key, size_t>& places,
               const Key& key, std::string text) {
    // `places` must hold the position of the first pair of every key already in `out`. The callers
    // build it before the first call, and from then on only this function may append.
    const auto found = places.find(key);
    if (found != places.end()) {
        out[found->second].second = std::move(text);
        return;
    }
    // The size before the append is the new pair's position, so this has to come first.
    places.emplace(key, out.size());
    out.emplace_back(key, std::move(text));
}

}  // namespace

// Merges into `out` without clearing it: a name already there gets the new text, and other pairs
// stay. The object {"a":1} adds the pair of a and "1\n".
int32_t JsonReader::ReadStringMap(StringPairList& out) const {
    if (value_.isNull() || !value_.isObject()) {
        return kResultWrongState;
    }
    // Large answers must not cost a walk of the list per member.
    std::map<std::string, size_t> places;
    // Walks backwards so that the lowest position is stored last and wins. With the names a, b, a
    // the entry for a is first 2 and then 0. The test before the decrement also ends the loop for
    // an empty list.
    for (size_t i = out.size(); i-- > 0;) {
        places[out[i].first] = i;
    }
    for (auto it = value_.begin(); it != value_.end(); ++it) {
        StoreText(out, places, it.name(), JsonText(*it));
    }
    return kResultOk;
}

// Works as ReadStringMap does, with the element's index as the key, so a pair already in `out`
// under the same index is replaced.
int32_t JsonReader::ReadStringArray(std::vector<std::pair<uint32_t, std::string>>& out) const {
    if (value_.isNull() || !value_.isArray()) {
        return kResultWrongState;
    }
    std::map<uint32_t, size_t> places;
    for (size_t i = out.size(); i-- > 0;) {
        places[out[i].first] = i;
    }
    for (Json::ArrayIndex i = 0; i < value_.size(); ++i) {
        StoreText(out, places, i, JsonText(value_[i]));
    }
    return kResultOk;
}

namespace {

// 1 when the name is excluded, 0 when not, -1 at a null entry of the range.
int Excluded(const char* const* first, const char* const* last, const std::string& name) {
    // A null entry is noticed only when no earlier entry matches. With the list "a", null the name
    // a gives 1 and the name b gives -1, so whether the range is refused depends on the object's
    // members.
    for (const char* const* entry = first; entry != last; ++entry) {
        if (*entry == nullptr) {
            return -1;
        }
        if (name == *entry) {
            return 1;
        }
    }
    return 0;
}

}  // namespace

int32_t JsonReader::ReadExcludeItems(const char* const* first, const char* const* last,
                                     std::map<std::string, Variant>& out) const {
    if (value_.isNull() || !value_.isObject()) {
        return kResultWrongState;
    }
    // An empty range is written as two equal pointers that are not null; it excludes nothing.
    if (first == nullptr || last == nullptr) {
        return kResultInvalidArgument;
    }
    for (auto it = value_.begin(); it != value_.end(); ++it) {
        const std::string name = it.name();
        const int excluded = Excluded(first, last, name);
        if (excluded < 0) {
            return kResultInvalidArgument;
        }
        if (excluded > 0) {
            continue;
        }
        // Exclusion is tested before this read, so a null member stops the whole read unless its
        // name is excluded. Members stored before the failure remain in `out`.
        Variant value;
        if (const int32_t result = JsonReader(*it).Read(value); result != kResultOk) {
            return result;
        }
        // A name already in the map keeps its old value, unlike in the list form below, which
        // replaces it.
        out.emplace(name, value);
    }
    return kResultOk;
}

int32_t JsonReader::ReadExcludeItems(const char* const* first, const char* const* last,
                                     StringPairList& out) const {
    if (value_.isNull() || !value_.isObject()) {
        return kResultWrongState;
    }
    if (first == nullptr || last == nullptr) {
        return kResultInvalidArgument;
    }
    std::map<std::string, size_t> places;
    for (size_t i = out.size(); i-- > 0;) {
        places[out[i].first] = i;
    }
    for (auto it = value_.begin(); it != value_.end(); ++it) {
        const std::string name = it.name();
        const int excluded = Excluded(first, last, name);
        if (excluded < 0) {
            return kResultInvalidArgument;
        }
        if (excluded == 0) {
            // Null members are kept in this form, as the text "null\n".
            StoreText(out, places, name, JsonText(*it));
        }
    }
    return kResultOk;
}

// These overloads choose the typed read from the type of the destination.
int32_t ReadJsonValue(const JsonReader& reader, int32_t& out) {
    return reader.ReadInt(out);
}
int32_t ReadJsonValue(const JsonReader& reader, uint32_t& out) {
    return reader.ReadUInt(out);
}
int32_t ReadJsonValue(const JsonReader& reader, double& out) {
    return reader.ReadDouble(out);
}
int32_t ReadJsonValue(const JsonReader& reader, bool& out) {
    return reader.ReadBool(out);
}
int32_t ReadJsonValue(const JsonReader& reader, std::string& out) {
    return reader.ReadString(out);
}
int32_t ReadJsonValue(const JsonReader& reader, Variant& out) {
    return reader.Read(out);
}

// --- JsonWriter ---

Json::Value ToJsonValue(const char* text) {
    // A null pointer becomes an empty string here, while WriteString refuses one.
    return Json::Value(text != nullptr ? text : "");
}
Json::Value ToJsonValue(const std::string& text) {
    return Json::Value(text);
}
Json::Value ToJsonValue(int32_t number) {
    return Json::Value(static_cast<Json::Int>(number));
}
Json::Value ToJsonValue(uint32_t number) {
    return Json::Value(static_cast<Json::UInt>(number));
}
Json::Value ToJsonValue(double number) {
    return Json::Value(number);
}
Json::Value ToJsonValue(bool value) {
    return Json::Value(value);
}

JsonWriter::JsonWriter(const JsonWriter& other) : own_(other.own_), spare_(other.spare_) {
    // A copy of a sub-writer keeps viewing the parent's tree; a copy of a
    // writer over its own value gets its own copy.
    if (other.current_ == &other.own_) {
        // Copying the pointer as it is would leave this writer editing the other one's value, and
        // pointing at nothing once the other is gone.
        current_ = &own_;
    } else if (other.current_ == &other.spare_) {
        // Needed by the writer that operator[] returns for a null name: its current_ points into a
        // local object, and a copy must point at its own spare_ instead.
        current_ = &spare_;
    } else {
        current_ = other.current_;
    }
}

// Any other kind of value is replaced and its content lost, while an existing object keeps its
// members. Sub-writers taken from below the replaced value point at nodes that no longer exist and
// must not be used again. MakeArray follows the same rule.
void JsonWriter::MakeObject() {
    if (!current_->isObject()) {
        *current_ = Json::Value(Json::objectValue);
    }
}

void JsonWriter::MakeArray() {
    if (!current_->isArray()) {
        *current_ = Json::Value(Json::arrayValue);
    }
}

int32_t JsonWriter::WriteInt(int32_t value) {
    *current_ = ToJsonValue(value);
    return kResultOk;
}

int32_t JsonWriter::WriteUInt(uint32_t value) {
    *current_ = ToJsonValue(value);
    return kResultOk;
}

int32_t JsonWriter::WriteDouble(double value) {
    *current_ = ToJsonValue(value);
    return kResultOk;
}

int32_t JsonWriter::WriteBool(bool value) {
    *current_ = ToJsonValue(value);
    return kResultOk;
}

int32_t JsonWriter::WriteString(const std::string& value) {
    *current_ = ToJsonValue(value);
    return kResultOk;
}

int32_t JsonWriter::WriteString(const char* value) {
    if (value == nullptr) {
        return kResultInvalidArgument;
    }
    *current_ = Json::Value(value);
    return kResultOk;
}

// Converts the text by its tag, the reverse of JsonReader::Read. A number text that cannot be read
// is written as 0, and an empty Variant is refused with the value left as it was.
int32_t JsonWriter::Write(const Variant& value) {
    const std::string& text = value.GetText();
    switch (value.GetTag()) {
        case Variant::kEmpty:
            return kResultInvalidArgument;
        case Variant::kInt:
            *current_ = ToJsonValue(ParseInt(text));
            return kResultOk;
        case Variant::kUInt:
            *current_ = ToJsonValue(ParseUInt(text));
            return kResultOk;
        case Variant::kReal:
        case Variant::kFixedReal:
            *current_ = ToJsonValue(ParseDouble(text));
            return kResultOk;
        case Variant::kBool:
            *current_ = ToJsonValue(ParseBool(text));
            return kResultOk;
        case Variant::kString:
            *current_ = ToJsonValue(text);
            return kResultOk;
        case Variant::kJson:
            // The text is parsed straight into the current node, so a text that fails does not
            // leave the old value there. WriteNamedMember avoids this by writing to a separate
            // value first.
            return ParseJson(text.data(), text.size(), *current_);
        default:
            return kResultOk;
    }
}

JsonWriter JsonWriter::operator[](uint32_t index) {
    MakeArray();
    // JsonCpp creates the element if it is missing: index 2 on an empty array makes three
    // elements, null until written.
    return JsonWriter(&(*current_)[static_cast<Json::ArrayIndex>(index)]);
}

JsonWriter JsonWriter::operator[](const char* name) {
    if (name == nullptr) {
        JsonWriter nowhere;
        // Writes through this writer land in its own spare_ value, and the parent is not touched
        // or even turned into an object.
        nowhere.current_ = &nowhere.spare_;
        return nowhere;
    }
    MakeObject();
    return JsonWriter(&(*current_)[name]);
}

int32_t JsonWriter::Parse(const std::string& text) {
    return ParseJson(text.data(), text.size(), *current_);
}

int32_t JsonWriter::WriteMember(const char* name, const Variant& value) {
    if (name == nullptr) {
        return kResultInvalidArgument;
    }
    return WriteNamedMember(std::string(name), value);
}

// Map keys are whole texts: a name holding a NUL byte must not be cut at it,
// or it would overwrite the member named by its first part.
int32_t JsonWriter::WriteNamedMember(const std::string& name, const Variant& value) {
    MakeObject();
    // The value is built apart from the tree, so a refused one leaves a member of that name as it
    // was. The turn into an object has already happened by then.
    JsonWriter fresh;
    if (const int32_t result = fresh.Write(value); result != kResultOk) {
        return result;
    }
    (*current_)[name] = fresh.own_;
    return kResultOk;
}

// Stops at the first value that is refused, with the members before it already written. An empty
// map does nothing, so the current value is not made an object.
int32_t JsonWriter::WriteMap(const std::map<std::string, Variant>& members) {
    for (const auto& [name, value] : members) {
        if (const int32_t result = WriteNamedMember(name, value); result != kResultOk) {
            return result;
        }
    }
    return kResultOk;
}

int32_t JsonWriter::WriteMemberText(const char* name, const std::string& json) {
    if (name == nullptr) {
        return kResultInvalidArgument;
    }
    return WriteNamedMemberText(std::string(name), json);
}

int32_t JsonWriter::WriteNamedMemberText(const std::string& name, const std::string& json) {
    MakeObject();
    // Parsed on the side for the same reason as in WriteNamedMember: bad text must not disturb the
    // existing member.
    Json::Value parsed;
    if (ParseJson(json.data(), json.size(), parsed) != kResultOk) {
        return kResultInvalidArgument;
    }
    (*current_)[name] = parsed;
    return kResultOk;
}

// Takes the pairs in the form ReadStringMap gives them. When a name occurs twice, the later pair
// wins.
int32_t JsonWriter::WriteObjectMap(const StringPairList& members) {
    for (const auto& [name, json] : members) {
        if (const int32_t result = WriteNamedMemberText(name, json); result != kResultOk) {
            return result;
        }
    }
    return kResultOk;
}

// Replaces the element or lengthens the array up to `index`, filling the gap with nulls.
int32_t JsonWriter::WriteElement(uint32_t index, const std::string& json) {
    MakeArray();
    Json::Value parsed;
    if (ParseJson(json.data(), json.size(), parsed) != kResultOk) {
        return kResultInvalidArgument;
    }
    (*current_)[static_cast<Json::ArrayIndex>(index)] = parsed;
    return kResultOk;
}

// Each pair carries its own index, so their order does not matter and gaps are allowed: the single
// pair 2 and "7" written to an empty array gives [null,null,7].
int32_t JsonWriter::WriteArray(const std::vector<std::pair<uint32_t, std::string>>& elements) {
    for (const auto& [index, json] : elements) {
        if (const int32_t result = WriteElement(index, json); result != kResultOk) {
            return result;
        }
    }
    return kResultOk;
}

}  // namespace kqwebtools
