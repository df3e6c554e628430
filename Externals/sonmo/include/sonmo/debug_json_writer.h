// The JSON text every DumpDebugInfo writes: objects of named strings and
// unsigned numbers, with the commas placed by the writer. Owned by the caller
// of a dump; the text grows until the caller takes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sonmo {

class DebugJsonWriter {
public:
    // Opens an object, named inside an enclosing object when `name` is given;
    // preceded by a comma when the enclosing object already holds a field.
    int32_t BeginObject(const char* name = nullptr);
    // Closes the innermost object; -1 when none is open.
    int32_t EndObject();
    // "name":"text"; -1 when no object is open.
    int32_t WriteString(const char* name, const char* text);
    // "name":value; -1 when no object is open.
    int32_t WriteUInt(const char* name, uint64_t value);
    // "name":value with the shortest text that reads back the same double.
    int32_t WriteNumber(const char* name, double value);
    // "name":text, the text written as it is (JSON made elsewhere).
    int32_t WriteRaw(const char* name, const char* text);
    // "name":[ ... ]: its elements are objects (BeginObject without a name).
    int32_t BeginArray(const char* name);
    int32_t EndArray();

    const std::string& Text() const { return text_; }

private:
    bool BeginField(const char* name);
    void WriteQuoted(const char* text);

    std::string text_;
    // One flag per open object or array: whether it holds a field yet.
    std::vector<bool> open_;
    std::vector<char> closers_;
};

}  // namespace sonmo
