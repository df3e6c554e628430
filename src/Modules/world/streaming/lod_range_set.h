// The LOD ranges of the device profile, handed to the LOD streamer as its
// selector factory: every selector it asks for is a distance-range selector
// whose thresholds come from the profile where it gives them and from the
// level file elsewhere.
#pragma once

#include <cstdint>
#include <vector>

#include "streaming/lod_streamer.h"
#include "vertix/ref_counted.h"
#include "vertix/scene/lod_selector.h"

namespace kqgame::streaming {

class CLodRangeSet : public ILodSelectorFactory {
public:
    CLodRangeSet() = default;
    CLodRangeSet(std::vector<float> ranges, std::vector<float> hysteresis)
        : mRanges(std::move(ranges)), mHysteresis(std::move(hysteresis)) {}

    // `kind` is the file's selector kind and is not looked at: the city is
    // always selected by distance.
    vertix::Ref<vertix::scene::ILODSelector> CreateSelector(
        uint32_t kind, const std::vector<float>& fileThresholds,
        const std::vector<float>& fileHysteresis) override;

    // The thresholds and hysteresis the selector gets: the file's when the set
    // has no ranges or no hysteresis, else as many as the file gives, entry i
    // from the set where it has one.
    void Merge(const std::vector<float>& fileThresholds, const std::vector<float>& fileHysteresis,
               std::vector<float>& thresholds, std::vector<float>& hysteresis) const;

    const std::vector<float>& Ranges() const { return mRanges; }
    const std::vector<float>& Hysteresis() const { return mHysteresis; }

private:
    std::vector<float> mRanges;
    std::vector<float> mHysteresis;
};

}  // namespace kqgame::streaming
