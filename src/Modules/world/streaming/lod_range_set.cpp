#include "streaming/lod_range_set.h"

namespace kqgame::streaming {

void CLodRangeSet::Merge(const std::vector<float>& fileThresholds,
                         const std::vector<float>& fileHysteresis, std::vector<float>& thresholds,
                         std::vector<float>& hysteresis) const {
    thresholds = fileThresholds;
    hysteresis = fileHysteresis;
    if (mRanges.empty() || mHysteresis.empty()) return;
    hysteresis.clear();
    for (size_t i = 0; i < thresholds.size(); ++i) {
        if (i < mRanges.size()) thresholds[i] = mRanges[i];
        // A hysteresis value that neither side gives leaves the set short;
        // the selector then refuses it as it would the file's own values.
        if (i < mHysteresis.size()) {
            hysteresis.push_back(mHysteresis[i]);
        } else if (i < fileHysteresis.size()) {
            hysteresis.push_back(fileHysteresis[i]);
        }
    }
}

vertix::Ref<vertix::scene::ILODSelector> CLodRangeSet::CreateSelector(
    uint32_t /*kind*/, const std::vector<float>& fileThresholds,
    const std::vector<float>& fileHysteresis) {
    std::vector<float> thresholds;
    std::vector<float> hysteresis;
    Merge(fileThresholds, fileHysteresis, thresholds, hysteresis);
    return vertix::Ref<vertix::scene::ILODSelector>(
        new vertix::scene::CDistanceLODSelector(thresholds, hysteresis));
}

}  // namespace kqgame::streaming
