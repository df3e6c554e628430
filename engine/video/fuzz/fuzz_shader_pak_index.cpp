// Reads arbitrary bytes as a shader pak index ("file.map") and as GLSL define
// lines: every key must lie inside the text, and nothing may be read past it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "vertix/video/glsl_shader_handler.h"
#include "vertix/video/shader_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using vertix::video::CProgrammableShaderManager;
    // An exact copy with the terminator the reader adds, so that any read
    // past it is caught.
    std::vector<char> text(data, data + size);
    text.push_back(0);
    CProgrammableShaderManager::TPakIndex index(&CProgrammableShaderManager::lessPakKey);
    CProgrammableShaderManager::parseShaderPakIndex(text.data(), size, index);
    const char* begin = text.data();
    const char* end = begin + text.size();
    for (const auto& [key, entry] : index) {
        if (key < begin || key >= end ||
            (entry.fileName && (entry.fileName < begin || entry.fileName >= end))) {
            __builtin_trap();
        }
    }
    std::string define(reinterpret_cast<const char*>(data), size);
    const char* cursor = define.c_str();
    std::string name;
    std::string value;
    while (cursor && *cursor) {
        const char* next = vertix::video::parseDefineLine(cursor, &name, &value);
        if (next == cursor) {
            break;
        }
        cursor = next;
    }
    return 0;
}
