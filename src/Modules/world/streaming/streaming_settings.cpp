#include "streaming/streaming_settings.h"

#include <iterator>

#include "settings_manager.h"

namespace kqgame::streaming {

namespace {

int32_t ProfileInt(const char* key, int32_t fallback) {
    return GetDeviceProfileInt(FixedString128(key), fallback);
}

bool ProfileBool(const char* key, bool fallback) {
    return GetDeviceProfileBool(FixedString128(key), fallback);
}

bool CheckPool(const char* key, int32_t units, uint64_t blockBytes, std::string* error) {
    const uint64_t bytes = uint64_t(units < 0 ? 0 : units) * kBlocksPerUnit * blockBytes;
    if (units >= 0 && bytes <= kMaxPoolBytes) return true;
    if (error) {
        *error = std::string(key) + " " + std::to_string(units) + " asks for a pool outside 0 to " +
                 std::to_string(kMaxPoolBytes) + " bytes";
    }
    return false;
}

}  // namespace

bool ReadStreamingSettings(bool hasCamera, float farClip, SStreamingSettings& out,
                           std::string* error) {
    out = SStreamingSettings{};
    if (hasCamera) {
        out.radiusAdd = farClip;
        out.radiusSafe = out.radiusAdd + kSafeRadiusMargin;
    }
    int32_t ints[std::size(kStreamingIntKeys)];
    for (size_t i = 0; i < std::size(kStreamingIntKeys); ++i) ints[i] = ProfileInt(kStreamingIntKeys[i], 0);
    bool bools[std::size(kStreamingBoolKeys)];
    // Only the texture-distance tracker is on unless the profile says otherwise.
    const bool boolDefaults[] = {false, false, true};
    for (size_t i = 0; i < std::size(kStreamingBoolKeys); ++i)
        bools[i] = ProfileBool(kStreamingBoolKeys[i], boolDefaults[i]);
    if (ints[0] >= 1 && ints[1] >= 1) {
        out.radiusAdd = float(ints[0]);
        out.radiusSafe = float(ints[1]);
    }
    out.vertexBuffer = ints[2];
    out.indexBuffer = ints[3];
    out.lod0Range = ints[4];
    out.lod1Range = ints[5];
    out.lod0Hysteresis = ints[6];
    out.lod1Hysteresis = ints[7];
    out.maxLodDistance = ints[8];
    out.useGridBasedCulling = bools[0];
    out.gridBasedCullingMultithreaded = bools[1];
    out.useTexDistance = bools[2];
    return CheckPool("Streaming_VertexBuffer", out.vertexBuffer, kVertexBlockBytes, error) &&
           CheckPool("Streaming_IndexBuffer", out.indexBuffer, kIndexBlockBytes, error);
}

}  // namespace kqgame::streaming
