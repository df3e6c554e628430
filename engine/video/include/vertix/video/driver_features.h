// What a driver can do, decided once when it initialises: 68 yes/no features
// that the rest of the driver tests instead of looking at GL versions or
// extension names. Features 3 to 10 are indexed by texture type (3 + type).
#pragma once

#include <cstdint>

namespace vertix::video {

enum E_DRIVER_FEATURE : uint32_t {
    EDF_STENCIL = 0,
    EDF_ALWAYS_1 = 1,
    EDF_MULTITEXTURE = 2,
    EDF_TEXTURE_1D = 3,
    EDF_TEXTURE_2D = 4,
    EDF_TEXTURE_3D = 5,
    EDF_TEXTURE_CUBE_MAP = 6,
    EDF_TEXTURE_RECTANGLE = 7,
    EDF_TEXTURE_TYPE_5 = 8,
    EDF_TEXTURE_TYPE_6 = 9,
    EDF_TEXTURE_TYPE_7 = 10,
    EDF_DEPTH_COMPARE = 11,
    EDF_TEXTURE_NON_SQUARE = 12,
    EDF_TEXTURE_NPOT_LIMITED = 13,
    EDF_TEXTURE_NPOT = 14,
    EDF_BUFFER_TYPE_4 = 15,
    EDF_UNUSED_16 = 16,
    EDF_UNUSED_17 = 17,
    EDF_UNUSED_18 = 18,
    EDF_TEXTURE_LOD = 19,
    EDF_TEXTURE_ANISOTROPY = 20,
    EDF_TEXTURE_NPOT_WRAP = 21,
    EDF_TEXTURE_MIRRORED_REPEAT = 22,
    EDF_DEPTH_TEXTURE = 23,
    EDF_DEPTH_CUBE_MAP = 24,
    EDF_FLOAT_TEXTURE = 25,
    EDF_SRGB = 26,
    EDF_UNUSED_27 = 27,
    EDF_GENERATE_MIPMAP = 28,
    EDF_GENERATE_MIPMAP_COMPRESSED = 29,
    EDF_GENERATE_MIPMAP_SRGB = 30,
    EDF_TEXTURE_MAP_CLIENT_DATA = 31,
    EDF_DEFAULT_32 = 32,
    EDF_ALWAYS_33 = 33,
    EDF_PIXEL_BUFFER_OBJECT = 34,
    EDF_BUFFER_USAGE_READ = 35,
    EDF_BUFFER_USAGE_COPY = 36,
    EDF_NOT_POWERVR = 37,
    EDF_BLEND_EQUATION = 38,
    EDF_BLEND_SEPARATE = 39,
    EDF_UNUSED_40 = 40,
    EDF_UNUSED_41 = 41,
    EDF_POINT_SPRITE = 42,
    EDF_ALPHA_TEST = 43,
    EDF_FRAMEBUFFER_OBJECT_CORE = 44,
    EDF_START_OPTION_128 = 45,
    EDF_START_OPTION_256 = 46,
    EDF_BUFFER_MAP = 47,
    EDF_BUFFER_MAP_READ = 48,
    EDF_BUFFER_MAP_RANGE = 49,
    EDF_BUFFER_MAP_UNSYNCHRONIZED = 50,
    EDF_BUFFER_FLUSH_RANGE = 51,
    EDF_COVERAGE_BUFFER = 52,
    EDF_FRAMEBUFFER_OBJECT = 53,
    EDF_MULTISAMPLE = 54,
    EDF_MULTISAMPLE_DEPTH_STENCIL = 55,
    EDF_RENDER_TO_MIPMAP = 56,
    EDF_QUERY = 57,
    EDF_OCCLUSION_QUERY = 58,
    EDF_OCCLUSION_QUERY_BOOLEAN = 59,
    EDF_OCCLUSION_QUERY_CONSERVATIVE = 60,
    EDF_TRANSFORM_FEEDBACK_OBJECT = 61,
    EDF_TRANSFORM_FEEDBACK_QUERY = 62,
    EDF_TIMER_QUERY = 63,
    EDF_SYNC = 64,
    EDF_TRANSFORM_FEEDBACK = 65,
    EDF_INSTANCED_DRAW = 66,
    EDF_INSTANCED_ARRAYS = 67,
    EDF_COUNT = 68,
};

// Features 0 to 63 are the bits of `low`, 64 to 67 the low four bits of
// `high`. A default-constructed set holds what every driver starts with.
struct SDriverFeatures {
    uint64_t low = (1ull << EDF_TEXTURE_2D) | (1ull << EDF_DEFAULT_32) | (1ull << EDF_NOT_POWERVR);
    uint8_t high = 0;

    bool test(uint32_t feature) const {
        if (feature < 64) {
            return ((low >> feature) & 1u) != 0;
        }
        return feature < EDF_COUNT && ((high >> (feature - 64)) & 1u) != 0;
    }
    void set(uint32_t feature, bool on) {
        if (feature < 64) {
            low = on ? (low | (1ull << feature)) : (low & ~(1ull << feature));
        } else if (feature < EDF_COUNT) {
            const uint8_t bit = static_cast<uint8_t>(1u << (feature - 64));
            high = static_cast<uint8_t>(on ? (high | bit) : (high & ~bit));
        }
    }
};

}  // namespace vertix::video
