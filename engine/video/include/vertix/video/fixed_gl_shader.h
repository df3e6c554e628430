// The shaders of the OpenGL ES 1.1 driver. Such a shader has no program: it
// describes fixed-function state with two records, the vertex-state word and
// the pixel-state record, and derives from them what a programmable shader
// declares (vertex inputs, parameters), plus the client arrays it needs and
// which texture units take coordinates from streams or from the processor.
// The manager interns the records so that equal descriptions share one
// shader.
#pragma once

#include <cstdint>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "vertix/video/shader.h"
#include "vertix/video/shader_manager.h"

namespace vertix::io {
class IAttributes;
}

namespace vertix::video {

// ---- Vertex-state word ----
enum E_FIXED_FOG_MODE : uint8_t { EFGM_NONE = 0, EFGM_LINEAR, EFGM_EXP, EFGM_EXP2 };
enum E_TEX_GEN_TYPE : uint8_t { ETGT_NONE = 0, ETGT_SIMPLE_SPHERE_MAP, ETGT_SPHERE_MAP };
// 7 takes the vertex colour from the "color_gen_color" parameter.
enum E_COLOR_GEN : uint8_t { ECG_NONE = 0, ECG_CONSTANT = 7 };

namespace fixed_state {
constexpr uint32_t kColorMaterial = 1u << 0;
constexpr uint32_t kNormalize = 1u << 1;
constexpr uint32_t kShadeModelSmooth = 1u << 2;
constexpr uint32_t kTwoSide = 1u << 3;
constexpr uint32_t getLightCount(uint32_t w) {
    return (w >> 4) & 0xFFu;
}
constexpr uint32_t getFogMode(uint32_t w) {
    return (w >> 12) & 3u;
}
constexpr uint32_t getFogHint(uint32_t w) {
    return (w >> 14) & 3u;
}
constexpr uint32_t getTexGen(uint32_t w, uint32_t unit) {
    return unit < 4 ? (w >> (16 + 3 * unit)) & 7u : 0u;
}
constexpr uint32_t getColorGen(uint32_t w) {
    return (w >> 28) & 7u;
}

// Pixel word.
constexpr uint32_t kAlphaTest = 1u << 0;
constexpr uint32_t getAlphaFunc(uint32_t p) {
    return (p >> 1) & 7u;
}
constexpr uint32_t getActiveUnitCount(uint32_t p) {
    return (p >> 4) & 7u;
}
constexpr bool isClipPlaneEnabled(uint32_t p, uint32_t plane) {
    return plane < 6 && ((p >> (7 + plane)) & 1u) != 0;
}
constexpr bool hasPointSpriteReplace(uint32_t p, uint32_t unit) {
    return unit < 8 && ((p >> (13 + unit)) & 1u) != 0;
}

// Combiner word of a texture-environment record.
constexpr uint32_t kSamplesTexture = 1u << 30;
constexpr uint32_t kUsesEnvColor = 1u << 31;
}  // namespace fixed_state

enum E_TEX_ENV_MODE : uint32_t {
    ETEM_MODULATE = 0,
    ETEM_REPLACE,
    ETEM_DECAL,
    ETEM_BLEND,
    ETEM_ADD,
    ETEM_COMBINE
};

struct STexEnvRecord {
    uint32_t envMode = ETEM_MODULATE;
    uint32_t combiner = 0x5862a000u;
    float rgbScale = 1.0f;
    float alphaScale = 1.0f;
};
static_assert(sizeof(STexEnvRecord) == 16);

struct SPixelStateRecord {
    STexEnvRecord texEnv[8];
    uint32_t word = 0;
};
static_assert(sizeof(SPixelStateRecord) == 132);

// The alpha-test function names (index = stored value); the other value
// names are the engine's enumeration tables (enum_names.h).
extern const char* const kAlphaFuncNames[];

void setDefaultTexEnv(STexEnvRecord& record);
void updateTexEnvDerivedBits(STexEnvRecord& record);
void writeVertexState(uint32_t word, io::IAttributes* attributes);
void readVertexState(uint32_t& word, io::IAttributes* attributes);
void writeTexEnv(const STexEnvRecord& record, io::IAttributes* attributes, uint32_t unit);
void readTexEnv(STexEnvRecord& record, io::IAttributes* attributes, uint32_t unit);
void writePixelState(const SPixelStateRecord& record, io::IAttributes* attributes);
void readPixelState(SPixelStateRecord& record, io::IAttributes* attributes);
// h = h * 13 + byte over the 132 bytes, 32-bit arithmetic.
uint32_t hashPixelState(const SPixelStateRecord& record);

// The (always empty) output lists a fixed-function shader hands to IShader;
// a base of its own so that they exist before IShader takes them over.
struct SFixedShaderOutputs {
    core::SConstStringArray outputNamesHolder_;
    core::SConstStringArray outputSemanticsHolder_;
};

class CFixedGLShader : private SFixedShaderOutputs, public IShader {
public:
    // Client-array mask bits.
    static constexpr uint32_t kPositionArray = 1u << 0;
    static constexpr uint32_t kNormalArray = 1u << 15;
    static constexpr uint32_t kColorArray = 1u << 16;
    static constexpr uint8_t kNoUnit = 0xFF;

    CFixedGLShader(uint16_t id, const char* name, uint32_t* vertexState,
                   SPixelStateRecord* pixelState, IVideoDriver* driver);
    ~CFixedGLShader() override;

    void serializeAttributes(io::IAttributes* attributes) const override;
    void deserializeAttributes(io::IAttributes* attributes) override;
    void unload() override {}

    uint32_t getVertexState() const { return *vertexState_; }
    const SPixelStateRecord& getPixelState() const { return *pixelState_; }
    uint32_t getClientArrayMask() const { return clientArrayMask_; }
    // Units fed by vertex streams or "Simple Sphere Map", in unit order, then
    // the units whose coordinates are generated on the processor; each list
    // ends at kNoUnit.
    const uint8_t* getStreamUnits() const { return streamUnits_; }
    const uint8_t* getGeneratedUnits() const { return generatedUnits_; }
    // The stream each vertex input reads (filled by the draw path).
    std::vector<uint16_t>& getStreamMap() { return streamMap_; }

private:
    friend class CFixedGLShaderManager;
    void setId(uint16_t id) { id_ = id; }
    void build();
    void addParameter(const char* name, uint8_t type, uint8_t valueType, uint8_t subId);

    std::vector<SShaderVertexAttribute> attributes_;
    std::vector<SShaderParameter> parameters_;
    std::vector<uint16_t> streamMap_;

    uint32_t* vertexState_;
    SPixelStateRecord* pixelState_;
    uint32_t clientArrayMask_ = 0;
    uint8_t streamUnits_[9];
    uint8_t generatedUnits_[9];
};

class CFixedGLShaderManager : public CShaderManager {
public:
    CFixedGLShaderManager() = default;
    ~CFixedGLShaderManager() override;

    using CShaderManager::getShader;
    // The shader of the two records, built on first request; never null.
    Ref<CFixedGLShader> getShader(const char* name, uint32_t vertexState,
                                  const SPixelStateRecord& pixelState);

private:
    struct SPixelLess {
        bool operator()(const std::pair<uint32_t, SPixelStateRecord>& a,
                        const std::pair<uint32_t, SPixelStateRecord>& b) const {
            if (a.first != b.first) {
                return a.first < b.first;
            }
            return std::memcmp(&a.second, &b.second, sizeof(SPixelStateRecord)) < 0;
        }
    };
    std::set<uint32_t> vertexStates_;
    std::set<std::pair<uint32_t, SPixelStateRecord>, SPixelLess> pixelStates_;
};

}  // namespace vertix::video
