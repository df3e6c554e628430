// Samplers over random descriptors and coordinates: every function of every
// object, on a texture of random extent, order and type whose texels are
// exactly as long as the extent says, must stay inside it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "vertix/opencl/sampler.h"

using namespace vertix::opencl::cpp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 12) {
        return 0;
    }
    const bool normalized = data[0] & 1;
    const int32_t addressing = 0x1130 + (data[1] % 6);
    const int32_t filter = 0x1140 + (data[2] % 3);
    STexture t;
    t.width = 1 + data[3] % 9;
    t.height = 1 + data[4] % 9;
    t.depth = 1 + data[5] % 4;
    t.channelOrder = 0x10B0 + (data[6] % 14);
    t.channelType = 0x10D0 + (data[7] % 16);
    data += 8;
    size -= 8;
    const uint32_t texel = getTexelSize(t.channelOrder, t.channelType);
    std::vector<uint8_t> texels(size_t(t.width) * t.height * t.depth * (texel == 0 ? 1 : texel));
    for (size_t i = 0; i < texels.size(); ++i) {
        texels[i] = data[i % size];
    }
    t.data = texels.data();
    std::unique_ptr<ISampler> s = getSampler(normalized, addressing, filter);
    if (s == nullptr) {
        return 0;
    }
    SSOAVec4<float> f = {};
    SSOAVec4<int32_t> n = {};
    std::memcpy(&f, data, std::min(size, sizeof f));
    std::memcpy(&n, data, std::min(size, sizeof n));
    SSOAVec2<float> f2;
    SSOAVec2<int32_t> n2;
    std::memcpy(&f2, &f, sizeof f2);
    std::memcpy(&n2, &n, sizeof n2);
    volatile float sink = 0;
    sink = sink + s->getFloatSample2f()(f2, &t).x[0] + s->getFloatSample4f()(f, &t).y[1] +
           s->getFloatSample2i()(n2, &t).z[2] + s->getFloatSample4i()(n, &t).w[3];
    // Samples of whole texels can be any 32-bit value: summed in 64 bits.
    sink =
        sink +
        float(int64_t(s->getIntSample2f()(f2, &t).x[0]) + int64_t(s->getIntSample4f()(f, &t).y[1]) +
              int64_t(s->getIntSample2i()(n2, &t).z[2]) + int64_t(s->getIntSample4i()(n, &t).w[3]));
    sink = sink + float(uint64_t(s->getUIntSample2f()(f2, &t).x[0]) +
                        uint64_t(s->getUIntSample4f()(f, &t).y[1]) +
                        uint64_t(s->getUIntSample2i()(n2, &t).z[2]) +
                        uint64_t(s->getUIntSample4i()(n, &t).w[3]));
    (void)sink;
    return 0;
}
