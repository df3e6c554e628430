// The sampler objects of the processor kernels: a kernel that reads an image
// gets one of twenty stateless objects, chosen by whether its coordinates are
// normalised, its addressing mode and its filter. Scene files name them by
// the three values; the sampling functions behind each object belong to the
// image-sampler emulation and are not part of the engine yet, so an object
// only says which of the twenty it is.
#pragma once

#include <cstdint>
#include <memory>

namespace vertix::opencl::cpp {

// Addressing modes and filters as scene files store them.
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

class ISampler {
public:
    virtual ~ISampler() = default;
    virtual bool hasNormalizedCoords() const = 0;
    virtual E_SAMPLER_ADDRESSING getAddressingMode() const = 0;
    virtual E_SAMPLER_FILTER getFilterMode() const = 0;
    // 0 to 19: 0 for normalised and 1 for unnormalised coordinates, plus
    // 2 x (addressing - 0x1130), plus 10 x (filter - 0x1140).
    uint32_t getRow() const {
        return (hasNormalizedCoords() ? 0u : 1u) + 2u * uint32_t(getAddressingMode() - ESA_NONE) +
               10u * uint32_t(getFilterMode() - ESF_NEAREST);
    }
};

// A new object of the class the three values select; null, allocating
// nothing, for an addressing mode or filter outside the values above. Any
// non-zero flag counts as normalised.
std::unique_ptr<ISampler> getSampler(bool normalizedCoords, int32_t addressingMode,
                                     int32_t filterMode);

}  // namespace vertix::opencl::cpp
