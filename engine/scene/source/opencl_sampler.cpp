/*
 * Turns run-time sampler settings into an object whose class has those settings fixed as template
 * arguments. getSampler settles the coordinate kind, then the filter, then the addressing mode,
 * each step passing the earlier choices on as template parameters.
 */
#include "vertix/opencl/sampler.h"

namespace vertix::opencl::cpp {

namespace {

// One class per row: the three properties are the class's, not the object's.
template <bool Normalized, E_SAMPLER_ADDRESSING Addressing, E_SAMPLER_FILTER Filter>
class CSampler final : public ISampler {
public:
    bool hasNormalizedCoords() const override { return Normalized; }
    E_SAMPLER_ADDRESSING getAddressingMode() const override { return Addressing; }
    E_SAMPLER_FILTER getFilterMode() const override { return Filter; }
};

// Last step of the choice: five addressing modes, for each of two filters and two coordinate
// kinds, make twenty sampler classes. A new mode needs its own case here.
template <bool Normalized, E_SAMPLER_FILTER Filter>
std::unique_ptr<ISampler> makeSamplerOfFilter(int32_t addressingMode) {
    switch (addressingMode) {
        case ESA_NONE:
            return std::make_unique<CSampler<Normalized, ESA_NONE, Filter>>();
        case ESA_CLAMP_TO_EDGE:
            return std::make_unique<CSampler<Normalized, ESA_CLAMP_TO_EDGE, Filter>>();
        case ESA_CLAMP:
            return std::make_unique<CSampler<Normalized, ESA_CLAMP, Filter>>();
        case ESA_REPEAT:
            return std::make_unique<CSampler<Normalized, ESA_REPEAT, Filter>>();
        case ESA_MIRRORED_REPEAT:
            return std::make_unique<CSampler<Normalized, ESA_MIRRORED_REPEAT, Filter>>();
        // An unknown mode yields null rather than a default sampler.
        default:
            return nullptr;
    }
}

template <bool Normalized>
std::unique_ptr<ISampler> makeSamplerOfCoords(int32_t addressingMode, int32_t filterMode) {
    switch (filterMode) {
        case ESF_NEAREST:
            return makeSamplerOfFilter<Normalized, ESF_NEAREST>(addressingMode);
        case ESF_LINEAR:
            return makeSamplerOfFilter<Normalized, ESF_LINEAR>(addressingMode);
        default:
            return nullptr;
    }
}

}  // namespace

// The caller owns the new sampler and must check for null, which comes back when either the filter
// or the addressing mode is not listed.
std::unique_ptr<ISampler> getSampler(bool normalizedCoords, int32_t addressingMode,
                                     int32_t filterMode) {
    return normalizedCoords ? makeSamplerOfCoords<true>(addressingMode, filterMode)
                            : makeSamplerOfCoords<false>(addressingMode, filterMode);
}

}  // namespace vertix::opencl::cpp
