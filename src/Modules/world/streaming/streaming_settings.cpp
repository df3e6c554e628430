#include "streaming/streaming_settings.h"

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
    const int32_t radiusAdd = ProfileInt("Streaming_RadiusAdd", 0);
    const int32_t radiusSafe = ProfileInt("Streaming_RadiusSafe", 0);
    if (radiusAdd >= 1 && radiusSafe >= 1) {
        out.radiusAdd = float(radiusAdd);
        out.radiusSafe = float(radiusSafe);
    }
    out.vertexBuffer = ProfileInt("Streaming_VertexBuffer", 0);
    out.indexBuffer = ProfileInt("Streaming_IndexBuffer", 0);
    out.lod0Range = ProfileInt("Streaming_LOD0_Range", 0);
    out.lod1Range = ProfileInt("Streaming_LOD1_Range", 0);
    out.lod0Hysteresis = ProfileInt("Streaming_LOD0_Hysteresis", 0);
    out.lod1Hysteresis = ProfileInt("Streaming_LOD1_Hysteresis", 0);
    out.maxLodDistance = ProfileInt("Streaming_MaxLodDistance", 0);
    out.useGridBasedCulling = ProfileBool("Culler_UseGridBasedCulling", false);
    out.gridBasedCullingMultithreaded = ProfileBool("Culler_GridBasedCullingMultithreaded", false);
    out.useTexDistance = ProfileBool("Streaming_UseTexDistance", true);
    return CheckPool("Streaming_VertexBuffer", out.vertexBuffer, kVertexBlockBytes, error) &&
           CheckPool("Streaming_IndexBuffer", out.indexBuffer, kIndexBlockBytes, error);
}

}  // namespace kqgame::streaming
