// JSON values written as text in the online tests' tables.
#pragma once

#include <json/reader.h>
#include <json/value.h>

inline Json::Value JsonText(const char* text) {
    Json::Value value;
    Json::Reader().parse(text, value);
    return value;
}
