// Parsing the JSON texts that come from the online services. The parser
// reports deep nesting by throwing, which this program cannot catch, so a
// text nested deeper than any answer of the services is refused first.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>

// Parses `text` into `out`; false (and `out` null) for a text that is not
// JSON or is nested too deeply. Comments are allowed when asked for, and
// kept on the values when `collectComments` is set too. The save game reads
// its documents through this as well.
bool ParseOnlineJson(const std::string& text, Json::Value& out, bool allowComments,
                     bool collectComments = false);

// Typed reads that never throw: a missing member or one of another type
// reads as the fallback.
int32_t JsonMemberInt(const Json::Value& object, const char* name, int32_t fallback = 0);
std::string JsonMemberString(const Json::Value& object, const char* name);
// The member's value, or null when `object` is not an object or lacks it.
const Json::Value& JsonMember(const Json::Value& object, const char* name);
