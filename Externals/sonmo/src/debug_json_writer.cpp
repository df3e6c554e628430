/*
 * Builds JSON text in text_ by appending, so nothing written can be taken back. Two parallel
 * stacks follow the open containers: open_ tells whether a container already has an entry, and so
 * needs a comma first, and closers_ holds the bracket that ends it. Named values go through
 * BeginField, which refuses while no container is open, so a document starts with BeginObject.
 * Calls return 0, or -1 with the text unchanged.
 */
#include "sonmo/debug_json_writer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace sonmo {

bool DebugJsonWriter::BeginField(const char* name) {
    if (open_.empty()) {
        return false;
    }
    if (open_.back()) {
        text_.push_back(',');
    }
    open_.back() = true;
    WriteQuoted(name != nullptr ? name : "");
    text_.push_back(':');
    return true;
}

void DebugJsonWriter::WriteQuoted(const char* text) {
    text_.push_back('"');
    for (const char* p = text; *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\') {
            text_.push_back('\\');
            text_.push_back(static_cast<char>(c));
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            text_ += escape;
        } else {
            text_.push_back(static_cast<char>(c));
        }
    }
    text_.push_back('"');
}

int32_t DebugJsonWriter::BeginObject(const char* name) {
    if (!open_.empty()) {
        if (name != nullptr) {
            BeginField(name);
        } else {
            // An unnamed object is an array element: it needs the comma but no key.
            if (open_.back()) {
                text_.push_back(',');
            }
            open_.back() = true;
        }
    }
    text_.push_back('{');
    open_.push_back(false);
    closers_.push_back('}');
    return 0;
}

int32_t DebugJsonWriter::EndObject() {
    if (open_.empty() || closers_.back() != '}') {
        return -1;
    }
    open_.pop_back();
    closers_.pop_back();
    text_.push_back('}');
    return 0;
}

int32_t DebugJsonWriter::BeginArray(const char* name) {
    if (!BeginField(name)) {
        return -1;
    }
    text_.push_back('[');
    open_.push_back(false);
    closers_.push_back(']');
    return 0;
}

int32_t DebugJsonWriter::EndArray() {
    if (open_.empty() || closers_.back() != ']') {
        return -1;
    }
    open_.pop_back();
    closers_.pop_back();
    text_.push_back(']');
    return 0;
}

int32_t DebugJsonWriter::WriteNumber(const char* name, double value) {
    if (!BeginField(name)) {
        return -1;
    }
    // JSON has no NaN or infinity (a preset read from a bank may hold them).
    if (!std::isfinite(value)) {
        text_ += "null";
        return 0;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    // The shortest form that reads back the same value (the same float, for
    // the engine's many float settings).
    const bool isFloat = static_cast<double>(static_cast<float>(value)) == value;
    // 17 digits read back any double, so they stand unless fewer do. The float 0.1 arrives as
    // 0.10000000149011612; it equals its own float, so strtof judges it and one digit, 0.1, is
    // enough.
    for (int precision = 1; precision < 17; ++precision) {
        char shorter[32];
        std::snprintf(shorter, sizeof shorter, "%.*g", precision, value);
        if (isFloat ? std::strtof(shorter, nullptr) == static_cast<float>(value)
                    : std::strtod(shorter, nullptr) == value) {
            std::snprintf(text, sizeof text, "%s", shorter);
            break;
        }
    }
    text_ += text;
    return 0;
}

int32_t DebugJsonWriter::WriteRaw(const char* name, const char* text) {
    if (!BeginField(name)) {
        return -1;
    }
    // Goes in unquoted and unescaped, so the text must itself be valid JSON, such as -1.
    text_ += text != nullptr ? text : "null";
    return 0;
}

int32_t DebugJsonWriter::WriteString(const char* name, const char* text) {
    if (!BeginField(name)) {
        return -1;
    }
    WriteQuoted(text != nullptr ? text : "");
    return 0;
}

int32_t DebugJsonWriter::WriteUInt(const char* name, uint64_t value) {
    if (!BeginField(name)) {
        return -1;
    }
    text_ += std::to_string(value);
    return 0;
}

}  // namespace sonmo
