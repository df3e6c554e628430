// The shader pak: a directory ("GLSL" for GLSL) holding the index "file.map",
// the optional header file ("glsl.config", in the working directory) and the
// shader sources. Each index line holds four fields separated by ';': the
// file name, the flags F1 (already preprocessed) and F2 (the stage can
// discard fragments), each one character, "0" for false, and the pak key,
// which runs to the line end and holds further ';'.
//
// The shader manager and the shader pak writer both build keys and GLSL
// preambles here, so that the two can never disagree. Header-only: the writer
// uses it without the engine libraries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace vertix::video::shaderpak {

inline constexpr const char* kGLSLDirectory = "GLSL";
inline constexpr const char* kIndexFileName = "file.map";
inline constexpr const char* kGLSLHeaderFileName = "glsl.config";
// Stands for a line end inside keys and the header file.
inline constexpr char kLineEndMark = '^';
inline constexpr char kGLSLLineSeparator = '\n';

inline const char* stageSuffix(uint32_t stage) {
    return stage == 0 ? "vert" : "frag";
}

// Whether the code name and the pak key put the line separator between the
// preamble and the header.
inline bool needsSeparator(const char* preamble, size_t preambleLength, char separator,
                           int32_t headerLength) {
    return preambleLength > 0 && preamble[preambleLength - 1] != separator && headerLength > 0;
}

// Formats the pak key of one shader code into out (capacity bytes, always
// NUL-terminated when capacity > 0) and answers its length, as snprintf does.
// alphaFuncName is null when the key carries no alpha-test part (no alpha
// test, or the driver tests alpha itself). Every line end from the preamble
// on becomes '^'; the name and options text are kept as they are.
inline size_t formatPakKey(char* out, size_t capacity, const char* name, uint32_t stage,
                           const char* options, const char* preamble, size_t preambleLength,
                           char separator, const char* header, int32_t headerLength,
                           const char* alphaFuncName) {
    char separatorText[2] = {separator, 0};
    bool separated = needsSeparator(preamble, preambleLength, separator, headerLength);
    int written =
        std::snprintf(out, capacity, "%s.%s;%s;%s%.1s%s%s%s", name, stageSuffix(stage),
                      options ? options : "", preamble ? preamble : "",
                      separated ? separatorText : "", header && headerLength > 0 ? header : "",
                      alphaFuncName ? "-at=" : "", alphaFuncName ? alphaFuncName : "");
    if (written < 0) {
        return 0;
    }
    size_t length = static_cast<size_t>(written);
    if (capacity > 0) {
        size_t kept = length < capacity ? length : capacity - 1;
        size_t from = std::strlen(name) + 1 + 4 + 1 + std::strlen(options ? options : "") + 1;
        for (size_t i = from; i < kept; ++i) {
            if (out[i] == '\n') {
                out[i] = kLineEndMark;
            }
        }
    }
    return length;
}

inline std::string makePakKey(const char* name, uint32_t stage, const char* options,
                              const std::string& preamble, char separator,
                              const std::string& header, const char* alphaFuncName) {
    size_t length =
        formatPakKey(nullptr, 0, name, stage, options, preamble.c_str(), preamble.size(), separator,
                     header.c_str(), static_cast<int32_t>(header.size()), alphaFuncName);
    std::string key(length, '\0');
    formatPakKey(key.data(), length + 1, name, stage, options, preamble.c_str(), preamble.size(),
                 separator, header.c_str(), static_cast<int32_t>(header.size()), alphaFuncName);
    return key;
}

// The GLSL define lines of a stage, in ascending order of the define names:
// "#define NAME VALUE\n", or "#define NAME\n" for an empty value.
inline std::string makeGLSLDefinesPreamble(const std::map<std::string, std::string>& defines) {
    std::string text;
    for (const auto& [name, value] : defines) {
        text += "#define ";
        text += name;
        if (!value.empty()) {
            text += ' ';
            text += value;
        }
        text += '\n';
    }
    return text;
}

}  // namespace vertix::video::shaderpak
