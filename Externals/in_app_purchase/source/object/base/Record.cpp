/*
 * Carries the parts of the record helpers that need no template: value texts for dumps, the
 * members a record does not model, and the console reports. A record's read passes its known names
 * to ReadExtendedFields, which gathers the rest, and its write hands them to WriteExtendedFields
 * to be merged into the same JSON object. Failures are logged at minor level through Console::Log,
 * dump lines at info level through Console::LogDump.
 */
#include "object/base/Record.h"

#include <cstdio>

#include "OnlineLibsUtils/String/String.h"
#include "internal/Console.h"

namespace iap {

std::string FormatMember(const std::string& value) {
    return value;
}

std::string FormatMember(int32_t value) {
    return OnlineLibsUtils::Format("{}", value);
}

// The largest double needs 309 digits, a sign, the point, two decimals and the closing NUL, 314
// bytes, so 512 holds every value. 1.5 gives "1.50".
std::string FormatMember(double value) {
    char text[512];
    std::snprintf(text, sizeof(text), "%.2f", value);
    return text;
}

std::string FormatMember(bool value) {
    return value ? "true" : "false";
}

int32_t ReadExtendedFields(const kqwebtools::JsonReader& reader, const char* const* first,
                           const char* const* last, ExtendedFields& fields) {
    return reader >> kqwebtools::ExcludeItems<ExtendedFields>{first, last, fields};
}

int32_t WriteExtendedFields(kqwebtools::JsonWriter& writer, const ExtendedFields& fields) {
    Json::Value& target = *writer.GetCurrent();
    // Members can be set by name on an object or a null value alone, so any other kind is replaced
    // by an empty object first.
    if (!target.isNull() && !target.isObject())
        target = Json::Value(Json::objectValue);
    // Each value is built in a writer of its own, so one that fails adds no member; those written
    // before it stay.
    for (const auto& [name, value] : fields) {
        kqwebtools::JsonWriter fresh;
        if (const int32_t result = fresh.Write(value); result != kqwebtools::kResultOk)
            return result;
        // By the whole name: a name read with an escaped NUL in it must not
        // come back cut short, as another member's name.
        target[name] = *fresh.GetCurrent();
    }
    return kqwebtools::kResultOk;
}

void ReportParseFailure(const char* format, int32_t code, const char* statement, const char* file,
                        int32_t line) {
    Console::Log(kLevelMinor, kModeError, "IAP", file, line,
                 OnlineLibsUtils::Format(format, code, statement));
}

void DumpLine(const char* file, int32_t line, const std::string& text) {
    Console::LogDump(kLevelInfo, file, line, text);
}

void DumpExtendedFields(const char* file, int32_t line, const ExtendedFields& fields) {
    DumpLine(
        file, line,
        OnlineLibsUtils::Format("== Extended Fields [{}]==", static_cast<uint32_t>(fields.size())));
    for (const auto& [name, value] : fields)
        DumpLine(file, line, OnlineLibsUtils::Format("\t{} : {}", name, value.GetText()));
}

void ReportArrayExpectedMessage(const char* message, const char* file, int32_t line) {
    Console::Log(kLevelMinor, kModeError, "IAP", file, line,
                 OnlineLibsUtils::Format("{}", message));
}

}  // namespace iap
