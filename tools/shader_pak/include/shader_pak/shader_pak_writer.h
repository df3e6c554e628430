// Writer of shader paks: the "GLSL" folder with its index "file.map", the
// optional header file "glsl.config" and the shader sources. Keys are built
// with the same code the engine's shader manager uses, so a fixture written
// here is found by the manager exactly as a real pak would be. Tests build
// their fixtures with it, and the shader_pak program builds the demo's pak.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kqtools {

// One compiled variant of one stage.
struct ShaderPakVariant {
    // The source name the engine asks for (the name part of the key).
    std::string name;
    // 0 vertex, 1 fragment.
    uint32_t stage = 0;
    std::map<std::string, std::string> defines;
    // The alpha-test function's name ("gequal", ...) for an alpha-test
    // variant on a driver that does not test alpha itself; empty otherwise.
    std::string alphaFunc;
    // The file the engine opens for it, relative to the pak's root; empty:
    // the engine opens the requested name.
    std::string fileName;
    bool preprocessed = false;
    bool canDiscard = false;
};

// Applies one option word of a shader list line ("discard", "at=FUNC" or
// "DEFINE=VALUE") to the variant; false for a word that is none of these.
bool applyShaderListWord(const std::string& word, ShaderPakVariant& variant);

class ShaderPakWriter {
public:
    // The header text, with real line ends; it is written with '^' in their
    // place. Without a call no header file is written.
    void setHeader(const std::string& text);
    // A source file written under the pak's root.
    void addSource(const std::string& fileName, const std::string& text);
    void addVariant(const ShaderPakVariant& variant);
    // A line written to the index as it is (for malformed-line fixtures).
    void addRawLine(const std::string& line);
    // Index lines end with "\r\n" instead of "\n".
    void setCrlf(bool crlf) { crlf_ = crlf; }

    // The key the engine computes for the variant under this writer's header.
    std::string keyOf(const ShaderPakVariant& variant) const;
    std::string indexText() const;
    // Writes root/GLSL/file.map, root/glsl.config (when a header was set) and
    // the sources. False with error filled when a file cannot be written.
    bool write(const std::string& root, std::string* error = nullptr) const;

private:
    bool hasHeader_ = false;
    std::string header_;
    std::vector<std::pair<std::string, std::string>> sources_;
    std::vector<std::string> lines_;
    bool crlf_ = false;
};

}  // namespace kqtools
