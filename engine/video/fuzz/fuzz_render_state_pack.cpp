// Unpacks arbitrary bytes as a material pass's render-state pack, as a scene
// file would hand them over.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vertix/video/render_state_pack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact copy, so that any read past the input is caught.
    std::vector<uint8_t> input(data, data + size);
    vertix::video::SRenderState record;
    vertix::video::SRenderStateRef ref{&record};
    bool alphaTest = false;
    uint8_t alphaFunc = 0;
    uint32_t packSize = 0;
    const vertix::video::CRenderStatePack pack(input.data(), input.size());
    pack.getPresentMask();
    pack.unpack(ref, &alphaTest, &alphaFunc, &packSize);
    if (packSize > size) {
        __builtin_trap();
    }
    return 0;
}
