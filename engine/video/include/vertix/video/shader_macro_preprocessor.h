// The uniform-properties macro of shader sources. A source may declare the
// properties of a uniform next to it:
//
//   VERTIX_UNIFORM_PROPERTIES(uTex, (texcoord=aUV0, semantic=texture))
//
// The preprocessor leaves the source alone and answers a list of
// replacements (a span of the source and the text that takes its place);
// each call becomes "#define uTex uTex_vertixprops_semtexture_tcaUV0", so
// the linked program reports the uniform under a name that carries its
// properties (read back by the shader parameter set-up).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vertix::video {

struct SShaderSourceReplacement {
    // Offsets in the source: the first replaced character and one past the
    // last one.
    size_t start = 0;
    size_t end = 0;
    char* text = nullptr;
    // The list frees the text (process buffer) when it is emptied.
    bool owned = false;
};

class CShaderSourceReplacementList {
public:
    CShaderSourceReplacementList() = default;
    CShaderSourceReplacementList(const CShaderSourceReplacementList&) = delete;
    CShaderSourceReplacementList& operator=(const CShaderSourceReplacementList&) = delete;
    ~CShaderSourceReplacementList() { clear(); }

    // Frees the owned texts and empties the list.
    void clear();
    void append(size_t start, size_t end, char* text, bool owned);

    size_t size() const { return records_.size(); }
    bool empty() const { return records_.empty(); }
    const SShaderSourceReplacement& operator[](size_t index) const { return records_[index]; }

private:
    std::vector<SShaderSourceReplacement> records_;
};

using ShaderMacroAllocFn = void* (*)(void* user, uint32_t bytes);
using ShaderMacroErrorFn = void (*)(void* user, const char* message);
using ShaderMacroAppendFn = void (*)(void* user, size_t start, size_t end, char* text, bool owned);

// Scans a NUL-terminated source for the macro and hands each call's
// replacement to `append` in source order. Every error goes to `error` and
// ends the scan with false; replacements appended before stay appended.
bool scanShaderMacros(const char* source, ShaderMacroAllocFn alloc, ShaderMacroErrorFn error,
                      ShaderMacroAppendFn append, void* user);

// Empties `list`, then scans `source` into it with texts from the process
// buffer and errors logged at error level. True when the whole source was
// scanned without error.
bool preprocessShaderSource(const char* source, CShaderSourceReplacementList& list);

}  // namespace vertix::video
