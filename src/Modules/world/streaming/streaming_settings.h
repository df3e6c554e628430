// The streaming set-up read from the device profile: the two streaming radii
// handed to the cell-grid streamer, the pool and GPU buffer sizes, the LOD
// ranges and the switches of the world streaming object.
#pragma once

#include <cstdint>
#include <string>

namespace kqgame::streaming {

// Pools are carved in fixed blocks; the profile gives their number in
// units of 1024 blocks.
inline constexpr uint32_t kVertexBlockBytes = 1024;
inline constexpr uint32_t kIndexBlockBytes = 256;
inline constexpr uint32_t kBlocksPerUnit = 1024;
// Extra outer radius beyond the camera's far clip when the profile gives none.
inline constexpr float kSafeRadiusMargin = 5000.0f;
// Both pools live in the phone's memory at once, beside the textures and
// the level: together they may take this much, and a profile asking for more
// is wrong (the product would overflow the pools' 32-bit sizes long before).
inline constexpr uint64_t kMaxPoolBytes = 256ull << 20;

// Every device-profile key the streaming set-up reads; the demo's profile
// defines each of them.
inline constexpr const char* const kStreamingIntKeys[] = {
    "Streaming_RadiusAdd",       "Streaming_RadiusSafe",      "Streaming_VertexBuffer",
    "Streaming_IndexBuffer",     "Streaming_LOD0_Range",      "Streaming_LOD1_Range",
    "Streaming_LOD0_Hysteresis", "Streaming_LOD1_Hysteresis", "Streaming_MaxLodDistance"};
inline constexpr const char* const kStreamingBoolKeys[] = {"Culler_UseGridBasedCulling",
                                                           "Culler_GridBasedCullingMultithreaded",
                                                           "Streaming_UseTexDistance"};

struct SStreamingSettings {
    float radiusAdd = 0.0f;
    float radiusSafe = 0.0f;
    int32_t vertexBuffer = 0;  // MiB
    int32_t indexBuffer = 0;   // units of 256 KiB
    int32_t lod0Range = 0;
    int32_t lod1Range = 0;
    int32_t lod0Hysteresis = 0;
    int32_t lod1Hysteresis = 0;
    int32_t maxLodDistance = 0;
    bool useGridBasedCulling = false;
    bool gridBasedCullingMultithreaded = false;
    bool useTexDistance = true;

    uint32_t vertexBlockCount() const { return uint32_t(vertexBuffer) * kBlocksPerUnit; }
    uint32_t indexBlockCount() const { return uint32_t(indexBuffer) * kBlocksPerUnit; }
};

// Reads the "Device" group of the device profile. The radii start from the
// camera's far clip and are replaced by the profile's
// only when both of its radii are at least 1. False (with `error`) when a
// buffer size is negative or the two pools together would exceed
// kMaxPoolBytes: the settings are then unusable.
// `farClip` is the active camera's far clipping distance; without a camera
// (`hasCamera` false) the radii start at 0.
bool ReadStreamingSettings(bool hasCamera, float farClip, SStreamingSettings& out,
                           std::string* error);

}  // namespace kqgame::streaming
