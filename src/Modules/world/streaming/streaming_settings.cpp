/*
 * Turns the device profile's streaming keys into one settings struct and judges whether the
 * requested pools fit the memory limit. The reader first sets radii from the camera, then lets the
 * profile replace them, copies the remaining values and ends with the pool checks. Its result is
 * the verdict of those checks alone; LOD values pass through unchecked.
 */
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

// The 64-bit product cannot overflow for any int32_t count; negative counts give 0, so callers
// must reject them separately.
uint64_t PoolBytes(int32_t units, uint64_t blockBytes) {
    return uint64_t(units < 0 ? 0 : units) * kBlocksPerUnit * blockBytes;
}

bool CheckPool(const char* key, int32_t units, uint64_t blockBytes, std::string* error) {
    if (units >= 0 && PoolBytes(units, blockBytes) <= kMaxPoolBytes)
        return true;
    if (error) {
        *error = std::string(key) + " " + std::to_string(units) + " asks for a pool outside 0 to " +
                 std::to_string(kMaxPoolBytes) + " bytes";
    }
    return false;
}

bool CheckPools(const SStreamingSettings& s, std::string* error) {
    if (!CheckPool("Streaming_VertexBuffer", s.vertexBuffer, kVertexBlockBytes, error) ||
        !CheckPool("Streaming_IndexBuffer", s.indexBuffer, kIndexBlockBytes, error))
        return false;
    // Pools that pass alone can fail together: 200 vertex units (200 MiB) plus 300 index units (75
    // MiB) make 275 MiB, over the 256 MiB limit.
    const uint64_t bytes =
        PoolBytes(s.vertexBuffer, kVertexBlockBytes) + PoolBytes(s.indexBuffer, kIndexBlockBytes);
    if (bytes <= kMaxPoolBytes)
        return true;
    if (error) {
        *error = "Streaming_VertexBuffer " + std::to_string(s.vertexBuffer) +
                 " and Streaming_IndexBuffer " + std::to_string(s.indexBuffer) + " ask for " +
                 std::to_string(bytes) + " bytes of pools together, more than " +
                 std::to_string(kMaxPoolBytes);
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
    // Values are picked by position below, so the order of kStreamingIntKeys must match these
    // indices.
    int32_t ints[std::size(kStreamingIntKeys)];
    for (size_t i = 0; i < std::size(kStreamingIntKeys); ++i)
        ints[i] = ProfileInt(kStreamingIntKeys[i], 0);
    bool bools[std::size(kStreamingBoolKeys)];
    // Only the texture-distance tracker is on unless the profile says otherwise.
    const bool boolDefaults[] = {false, false, true};
    for (size_t i = 0; i < std::size(kStreamingBoolKeys); ++i)
        bools[i] = ProfileBool(kStreamingBoolKeys[i], boolDefaults[i]);
    // One radius alone is ignored: with a far clip of 10000, profile radii 3000 and 0 leave 10000
    // and 15000.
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
    // On failure `out` is already filled, so callers must go by the result.
    return CheckPools(out, error);
}

}  // namespace kqgame::streaming
