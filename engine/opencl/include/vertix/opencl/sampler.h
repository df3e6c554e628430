// The image samplers of the processor kernels. A kernel runs four work items
// at a time, so every sample takes four lanes of coordinates, component by
// component, and answers four lanes of red, green, blue and alpha. A kernel
// that reads an image gets one of twenty stateless sampler objects, chosen by
// whether its coordinates are normalised, its addressing mode and its filter;
// the object hands out plain function addresses, one per result type and
// coordinate type, which the kernel then calls directly. Values are the
// OpenCL constants, as scene files store them.
#pragma once

#include <cstdint>
#include <memory>

#include "vertix/ref_counted.h"
#include "vertix/video/texture.h"

namespace vertix::opencl::cpp {

// Addressing modes and filters.
enum E_SAMPLER_ADDRESSING : int32_t {
    ESA_NONE = 0x1130,
    ESA_CLAMP_TO_EDGE = 0x1131,
    ESA_CLAMP = 0x1132,
    ESA_REPEAT = 0x1133,
    ESA_MIRRORED_REPEAT = 0x1134,
};
enum E_SAMPLER_FILTER : int32_t {
    ESF_NEAREST = 0x1140,
    ESF_LINEAR = 0x1141,
};

// Channel orders: which result channels the stored channels land in.
enum E_CHANNEL_ORDER : int32_t {
    ECO_R = 0x10B0,
    ECO_A = 0x10B1,
    ECO_RG = 0x10B2,
    ECO_RA = 0x10B3,
    ECO_RGB = 0x10B4,
    ECO_RGBA = 0x10B5,
    ECO_BGRA = 0x10B6,
    ECO_ARGB = 0x10B7,
    ECO_INTENSITY = 0x10B8,
    ECO_LUMINANCE = 0x10B9,
    ECO_Rx = 0x10BA,
    ECO_RGx = 0x10BB,
    ECO_RGBx = 0x10BC,
};

// Channel data types: how one stored channel is encoded.
enum E_CHANNEL_TYPE : int32_t {
    ECT_SNORM_INT8 = 0x10D0,
    ECT_SNORM_INT16 = 0x10D1,
    ECT_UNORM_INT8 = 0x10D2,
    ECT_UNORM_INT16 = 0x10D3,
    ECT_UNORM_SHORT_565 = 0x10D4,
    ECT_UNORM_SHORT_555 = 0x10D5,
    ECT_UNORM_INT_101010 = 0x10D6,
    ECT_SIGNED_INT8 = 0x10D7,
    ECT_SIGNED_INT16 = 0x10D8,
    ECT_SIGNED_INT32 = 0x10D9,
    ECT_UNSIGNED_INT8 = 0x10DA,
    ECT_UNSIGNED_INT16 = 0x10DB,
    ECT_UNSIGNED_INT32 = 0x10DC,
    ECT_HALF_FLOAT = 0x10DD,
    ECT_FLOAT = 0x10DE,
};

// Four lanes of a two-component value: lane i is (x[i], y[i]).
template <class E>
struct SSOAVec2 {
    E x[4];
    E y[4];
};

// Four lanes of a four-component value. As a sample's result x holds red,
// y green, z blue and w alpha.
template <class E>
struct SSOAVec4 {
    E x[4];
    E y[4];
    E z[4];
    E w[4];
};

// The image as the samplers see it: tightly packed texels, little-endian,
// slice after slice. It keeps the engine texture whose texels it points at
// alive.
struct STexture {
    const uint8_t* data = nullptr;
    Ref<video::ITexture> texture;
    uint32_t width = 1;
    uint32_t height = 1;
    uint32_t depth = 1;
    uint32_t rowPitch = 0;
    int32_t channelOrder = -1;
    int32_t channelType = -1;

    STexture() = default;
    // Over an engine texture. Order and type come from its pixel format;
    // both are -1, so that every sample answers the defaults without reading
    // a texel, when the format has no channel order and type, when the
    // texture has no texels, or when its texels are not stored tightly at
    // least width x height x depth deep.
    explicit STexture(video::ITexture* engineTexture);
};

// Texel size in bytes of an order and type; 0 when either is unknown.
uint32_t getTexelSize(int32_t channelOrder, int32_t channelType);

// Decode the texel at `coord` (x, y, slice; the fourth ignored), which the
// caller keeps inside the texture. The float fetch sets (0, 0, 0, 1) first and
// serves every type; the integer fetches write only the channels the order
// names and answer 0, writing nothing, for a type they do not serve.
int fetchTexelf(const STexture* texture, const int32_t coord[4], float out[4]);
int fetchTexeli(const STexture* texture, const int32_t coord[4], int32_t out[4]);
int fetchTexelui(const STexture* texture, const int32_t coord[4], uint32_t out[4]);

// Addressing transforms of normalised coordinates, every lane and component.
SSOAVec2<float> clampToUnit(const SSOAVec2<float>& c);
SSOAVec4<float> clampToUnit(const SSOAVec4<float>& c);  // w becomes 0
SSOAVec2<float> repeatCoords(const SSOAVec2<float>& c);
SSOAVec4<float> repeatCoords(const SSOAVec4<float>& c);
SSOAVec2<float> mirrorCoords(const SSOAVec2<float>& c);
SSOAVec4<float> mirrorCoords(const SSOAVec4<float>& c);
// Integer coordinates clamped to the texture; w becomes 0.
SSOAVec2<int32_t> clampToExtent(const SSOAVec2<int32_t>& c, const STexture* texture);
SSOAVec4<int32_t> clampToExtent(const SSOAVec4<int32_t>& c, const STexture* texture);

// The bilinear blend of one lane's point (u, v, q) in texel units.
void sampleBilinear(float u, float v, float q, const STexture* texture, float out[4]);
void sampleBilinear(float u, float v, float q, const STexture* texture, int32_t out[4]);
void sampleBilinear(float u, float v, float q, const STexture* texture, uint32_t out[4]);

template <class T, class C>
using SampleFunction = SSOAVec4<T> (*)(const C& coords, const STexture* texture);

// A sampler object: nothing but its function table. The same object always
// answers the same functions, and objects of one class answer the same.
class ISampler {
public:
    virtual ~ISampler() = default;
    virtual SampleFunction<float, SSOAVec2<float>> getFloatSample2f() const = 0;
    virtual SampleFunction<float, SSOAVec2<int32_t>> getFloatSample2i() const = 0;
    virtual SampleFunction<int32_t, SSOAVec2<float>> getIntSample2f() const = 0;
    virtual SampleFunction<int32_t, SSOAVec2<int32_t>> getIntSample2i() const = 0;
    virtual SampleFunction<uint32_t, SSOAVec2<float>> getUIntSample2f() const = 0;
    virtual SampleFunction<uint32_t, SSOAVec2<int32_t>> getUIntSample2i() const = 0;
    virtual SampleFunction<float, SSOAVec4<float>> getFloatSample4f() const = 0;
    virtual SampleFunction<float, SSOAVec4<int32_t>> getFloatSample4i() const = 0;
    virtual SampleFunction<int32_t, SSOAVec4<float>> getIntSample4f() const = 0;
    virtual SampleFunction<int32_t, SSOAVec4<int32_t>> getIntSample4i() const = 0;
    virtual SampleFunction<uint32_t, SSOAVec4<float>> getUIntSample4f() const = 0;
    virtual SampleFunction<uint32_t, SSOAVec4<int32_t>> getUIntSample4i() const = 0;
};

// 0 to 19: 0 for normalised and 1 for unnormalised coordinates, plus
// 2 x (addressing - 0x1130), plus 10 x (filter - 0x1140); -1 for a mode
// outside the values above.
int32_t getSamplerRow(bool normalizedCoords, int32_t addressingMode, int32_t filterMode);

// A new object of the class the three values select; null, allocating
// nothing, for an addressing mode or filter outside the values above.
std::unique_ptr<ISampler> getSampler(bool normalizedCoords, int32_t addressingMode,
                                     int32_t filterMode);

// Bytes of one value of kernel parameter type `code` (0 to 60); 0 outside.
uint8_t getParameterSize(int32_t code);

}  // namespace vertix::opencl::cpp
