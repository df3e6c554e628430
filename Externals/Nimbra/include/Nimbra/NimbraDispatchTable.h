// The table of request types the workers dispatch: for each type its
// operation, the forms the dispatch serves (request form, argument form),
// the argument form's parameter keys in the order they are read, with
// their kinds, and the caller locations the operation is handed.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

struct DispatchRow {
    int32_t type;
    const char* operation;
    bool requestForm;
    bool argumentForm;
    // Space-separated keys: "key" a text, "key:n" a signed number, "key:u"
    // an unsigned one, "key:j" a JSON value, "key:b" a boolean.
    const char* keys;
    // "list", "extra", "out1", "out2", "stream", "streamData".
    const char* locations;
};

namespace NimbraDispatchTable {

const std::vector<DispatchRow>& Rows();
const DispatchRow* Find(int32_t type);

// The argument form's parameters in the row's order, each converted to its
// kind: a number that is missing, of another kind or out of range reads as
// 0, a text as "", a boolean as false, a JSON value as null. The converted
// values of the parameters that are present are also written back under
// their keys, so an operation reading the parameters by name sees only
// values of the right kind.
std::vector<Json::Value> ReadArguments(const DispatchRow& row, Json::Value& params);

// Which of an operation's two variants the argument form calls, by the
// dispatch's special rules (2501 login with or without scope, 3509
// unsubscribe or subscribe, 4022 and 4023 for the requesting user or
// another member); 0 for every other type.
int32_t ArgumentVariant(int32_t type, const Json::Value& params);

}  // namespace NimbraDispatchTable
