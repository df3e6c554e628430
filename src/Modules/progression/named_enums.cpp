#include "named_enums.h"

#include <map>
#include <set>
#include <utility>

#include "kqf/console.h"
#include "mem_stream.h"

namespace {

// Both directions of every enumeration. The empty name of a missing value
// is a FixedString128 made from "", so callers can compare it with one.
struct SNamedEnums {
    std::map<FixedString128, std::map<FixedString128, int32_t>> values;
    std::map<FixedString128, std::map<int32_t, FixedString128>> names;
    // Missing look-ups already reported, so a caller's loop logs once.
    std::set<std::pair<FixedString128, FixedString128>> missingNames;
    std::set<std::pair<FixedString128, int32_t>> missingValues;
};

SNamedEnums& Enums() {
    static SNamedEnums enums;
    return enums;
}

// Each pair takes at least its name's length and its value: 8 bytes.
constexpr uint64_t kLeastPairBytes = 8;
// An enumeration takes at least its name's length and its count.
constexpr uint64_t kLeastEnumerationBytes = 8;

bool Damaged(MemStream& stream, const char* name, const char* what) {
    kqf::Console::Println("[constants] %s is damaged: %s at byte %llu; the rest is skipped", name,
                          what, static_cast<unsigned long long>(stream.Position()));
    return false;
}

}  // namespace

bool LoadNamedEnums(vertix::io::CFileSystem* fileSystem, const char* fileName) {
    std::shared_ptr<MemStream> stream = MemStream::OpenFile(fileSystem, fileName, true);
    if (stream == nullptr) {
        kqf::Console::Println("[constants] Cannot open file %s: no named constants", fileName);
        return false;
    }
    return LoadNamedEnums(*stream, fileName);
}

bool LoadNamedEnums(MemStream& stream, const char* name) {
    SNamedEnums& enums = Enums();
    const int32_t enumerationCount = stream.ReadInt32();
    if (stream.Failed()) {
        return Damaged(stream, name, "no enumeration count");
    }
    if (enumerationCount <= 0) {
        return true;
    }
    // A count the bytes left cannot hold is damage, not a reason to loop on.
    if (static_cast<uint64_t>(enumerationCount) > stream.Remaining() / kLeastEnumerationBytes) {
        return Damaged(stream, name, "more enumerations than bytes");
    }
    for (int32_t e = 0; e < enumerationCount; ++e) {
        const FixedString128 enumeration(stream.ReadLengthString());
        const int32_t valueCount = stream.ReadInt32();
        if (stream.Failed()) {
            return Damaged(stream, name, "a short enumeration");
        }
        // An enumeration named twice merges into the first.
        auto& values = enums.values[enumeration];
        auto& names = enums.names[enumeration];
        if (valueCount <= 0) {
            continue;
        }
        if (static_cast<uint64_t>(valueCount) > stream.Remaining() / kLeastPairBytes) {
            return Damaged(stream, name, "more values than bytes");
        }
        for (int32_t v = 0; v < valueCount; ++v) {
            const FixedString128 valueName(stream.ReadLengthString());
            const int32_t value = stream.ReadInt32();
            if (stream.Failed()) {
                return Damaged(stream, name, "a short value");
            }
            // A later pair replaces an earlier one in each direction on its
            // own: (A, 1) then (B, 1) leaves A = 1, B = 1 and 1 named B.
            values[valueName] = value;
            names[value] = valueName;
        }
    }
    return true;
}

int32_t GetEnumValue(const FixedString128& enumeration, const FixedString128& valueName) {
    SNamedEnums& enums = Enums();
    const auto found = enums.values.find(enumeration);
    if (found != enums.values.end()) {
        const auto value = found->second.find(valueName);
        if (value != found->second.end()) {
            return value->second;
        }
    }
    if (enums.missingNames.insert({enumeration, valueName}).second) {
        kqf::Console::Println("[constants] no constant %s in %s: -1", valueName.c_str(),
                              enumeration.c_str());
    }
    return -1;
}

int32_t GetEnumValue(const char* enumeration, const char* valueName) {
    return GetEnumValue(FixedString128(enumeration), FixedString128(valueName));
}

FixedString128 GetEnumValueName(const FixedString128& enumeration, int32_t value) {
    SNamedEnums& enums = Enums();
    const auto found = enums.names.find(enumeration);
    if (found != enums.names.end()) {
        const auto name = found->second.find(value);
        if (name != found->second.end()) {
            return name->second;
        }
    }
    if (enums.missingValues.insert({enumeration, value}).second) {
        kqf::Console::Println("[constants] no name for %d in %s: the empty name", value,
                              enumeration.c_str());
    }
    return FixedString128("");
}

FixedString128 GetEnumValueName(const char* enumeration, int32_t value) {
    return GetEnumValueName(FixedString128(enumeration), value);
}

std::vector<int32_t> GetEnumValuesBetween(const char* enumeration, int32_t low, int32_t high) {
    std::vector<int32_t> values;
    SNamedEnums& enums = Enums();
    const auto found = enums.names.find(FixedString128(enumeration));
    if (found == enums.names.end() || low >= high) {
        return values;
    }
    for (auto at = found->second.upper_bound(low); at != found->second.end() && at->first < high;
         ++at) {
        values.push_back(at->first);
    }
    return values;
}

void ClearNamedEnums() {
    SNamedEnums& enums = Enums();
    enums.values.clear();
    enums.names.clear();
    enums.missingNames.clear();
    enums.missingValues.clear();
}

size_t NamedEnumCount() {
    return Enums().values.size();
}
