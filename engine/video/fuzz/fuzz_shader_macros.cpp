// Scans arbitrary bytes for the uniform-properties macro: every replacement
// must cover a span inside the source, in source order, with a text.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vertix/video/shader_macro_preprocessor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char> text(data, data + size);
    text.push_back(0);
    vertix::video::CShaderSourceReplacementList list;
    vertix::video::preprocessShaderSource(text.data(), list);
    size_t resume = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        const vertix::video::SShaderSourceReplacement& cut = list[i];
        if (cut.start < resume || cut.end <= cut.start || cut.end > size || !cut.text) {
            __builtin_trap();
        }
        resume = cut.end;
    }
    return 0;
}
