#include "vertix/video/material_parameters.h"

#include <limits>

namespace vertix::video {

namespace {

SShaderParameterDef makeInvalidDefinition() {
    SShaderParameterDef def;
    def.offset = ~uint64_t(0);
    def.type = ESPT_UNKNOWN;
    def.valueType = ESPVT_UNKNOWN;
    def.index = 255;
    def.flags = 0;
    def.arraySize = 0xFFFF;
    def.link = 0xFFFF;
    return def;
}

// The low eight bits of component × 255 truncated toward zero: no clamping,
// so 1.5 wraps to 126 and -0.5 to 129. A component too large for any integer
// (or not a number) has no such bits and gives 0.
uint8_t colorByte(float component) {
    const float scaled = component * 255.0f;
    if (!(std::fabs(scaled) < 9.0e18f)) {
        return 0;
    }
    return static_cast<uint8_t>(static_cast<uint64_t>(static_cast<int64_t>(scaled)) & 0xFFu);
}

}  // namespace

const SShaderParameterDef& getInvalidShaderParameterDef() {
    static const SShaderParameterDef invalid = makeInvalidDefinition();
    return invalid;
}

bool convertParameterValue(uint8_t destinationType, void* destination, uint8_t sourceType,
                           const void* source) {
    if (!canConvertParameterValue(destinationType, sourceType) || destination == nullptr ||
        source == nullptr) {
        return false;
    }
    if (destinationType == sourceType) {
        std::memmove(destination, source, getShaderParameterElementSize(sourceType));
        return true;
    }
    // The remaining pairs are among float4, color and colorf; float4 and
    // colorf share one layout.
    float components[4];
    if (sourceType == ESPVT_COLOR) {
        uint8_t bytes[4];
        std::memcpy(bytes, source, sizeof bytes);
        for (int k = 0; k < 4; ++k) {
            components[k] = static_cast<float>(bytes[k]) * 0.003921569f;
        }
    } else {
        std::memcpy(components, source, sizeof components);
    }
    if (destinationType == ESPVT_COLOR) {
        uint8_t bytes[4];
        for (int k = 0; k < 4; ++k) {
            bytes[k] = colorByte(components[k]);
        }
        std::memcpy(destination, bytes, sizeof bytes);
    } else {
        std::memcpy(destination, components, sizeof components);
    }
    return true;
}

}  // namespace vertix::video
