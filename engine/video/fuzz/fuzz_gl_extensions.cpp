// The GL version and extension texts come from the driver of whatever device
// runs the game: parse arbitrary bytes as both and check that the extension
// set only ever holds recognised or derived bits.
#include <cstddef>
#include <cstdint>
#include <string>

#include "vertix/video/gl_extensions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const uint32_t type = data[0] % 3 == 0   ? vertix::video::kGLDriverES1
                          : data[0] % 3 == 1 ? vertix::video::kGLDriverES2
                                             : vertix::video::kGLDriverES3;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t split = text.find('\n');
    const std::string version = text.substr(0, split);
    const std::string extensions = split == std::string::npos ? "" : text.substr(split + 1);
    vertix::video::CGLExtensionSet set;
    const uint32_t v = vertix::video::initGLExtensions(type, data[0] & 0x80 ? 200 : 0,
                                                       version.c_str(), extensions.c_str(), set);
    if (v != 0) {
        vertix::video::applyGLExtensionMask(type, set);
        vertix::video::SDriverFeatures features;
        vertix::video::computeGLFeatures(type, v, set, {8, 8, 4}, features);
        for (uint32_t bit = 630; bit < 640; ++bit) {
            if (set.test(bit)) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
