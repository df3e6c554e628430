// Turning a fixed-function shader into OpenGL ES 1.1 state. Every value is
// compared with the driver's cache first and sent only when it differs;
// every value sent is stored back. The driver hands in its cache and its
// texture-unit selection; the calls go through the ES 1.1 table and gl().
#pragma once

#include <cstdint>

#include "vertix/core/heap.h"
#include "vertix/core/vector2d.h"
#include "vertix/core/vector4d.h"
#include "vertix/video/gl_fixed_driver.h"
#include "vertix/video/gl_fixed_functions.h"

namespace vertix::video {

class CLight;
class CVertexStreams;
class CPrimitiveStream;
class IBuffer;

struct SFixedCommitContext {
    SFixedShadowState& shadow;
    // The selected texture unit (glActiveTexture), shared with the driver.
    uint32_t& activeTextureUnit;
    // Bit u: the texture matrix of unit u is the identity.
    uint32_t& identityTextureMatrixMask;
    // Colour generation of the current shader, its light and constant colour.
    uint8_t& colorGen;
    const CLight*& colorGenLight;
    uint32_t& colorGenColor;
    // The material ambient and diffuse last sent (four floats each), which
    // colour material overwrites in GL: re-sent when it goes off.
    float* materialAmbient;
    float* materialDiffuse;
    uint32_t clipPlaneCount;
    SGLFixedFunctions& f;
    // The client arrays on now (bit layout of the client-array mask) and the
    // client texture unit; a shader change switches off the arrays the new
    // shader does not read. Null: not tracked.
    uint32_t* enabledAttributes = nullptr;
    uint32_t* clientUnit = nullptr;
};

// Sends the state of `next` that differs from `previous` (null: none yet).
// The vertex part is skipped when both share the vertex-state word, the
// pixel part when both share the pixel-state record.
void commitFixedShader(SFixedCommitContext& c, const CFixedGLShader* previous,
                       const CFixedGLShader& next);

// Colour material on or off; switching it off re-sends the cached material
// ambient and diffuse, which colour material overwrote in GL.
void setFixedColorMaterialEnable(SFixedCommitContext& c, bool on);

// What GL holds for the material, the lights and the unit environment
// colours, for the compares of the parameter commit. Colours are packed as
// SColor words (packFixedColor).
struct SFixedParameterCache {
    struct SLight {
        float attenuation[3] = {1.0f, 0.0f, 0.0f};
        float spotExponent = 0.0f;
        float spotCutoff = 180.0f;
    };
    uint32_t ambient = 0xFF333333u;
    uint32_t diffuse = 0xFFCCCCCCu;
    uint32_t specular = 0xFF000000u;
    uint32_t emission = 0xFF000000u;
    float shininess = 0.0f;
    uint32_t fogColor = 0;
    uint32_t texEnvColor[8] = {};
    // The colour unlit or colour-material draws take (glColor4ub).
    uint32_t vertexColor = 0xFFFFFFFFu;
    SLight lights[8];
};

// Sends one parameter of GL light `light` (parameter types 17 to 33): the
// position, direction and colours always (they follow the modelview matrix
// and the intensity), the attenuation and spot values when they differ.
void commitFixedLightParameter(SFixedCommitContext& c, SFixedParameterCache& cache, uint32_t light,
                               const CLight& value, uint8_t type);

// Sends a material, fog or light-model parameter of type `type` (4 to 47)
// whose value is `values` (four floats; colours in [0, 1]). `unit` is the
// parameter's texture unit or clip plane. `vertexWord` is the current
// shader's: without lights or with colour material, the diffuse colour is
// the vertex colour. Answers false for the types it does not handle.
bool commitFixedValueParameter(SFixedCommitContext& c, SFixedParameterCache& cache, uint8_t type,
                               uint32_t unit, uint32_t vertexWord, const float* values);

// The matrices that decode a draw's vertex streams: a quantised position
// stream pushes its scale and offset onto the modelview matrix (bit 0 of the
// answer); each stream-fed unit with quantised or integer coordinates pushes
// its decoding onto its texture matrix (bit 1 + u); a "Simple Sphere Map"
// unit loads the sphere-map matrix of `modelView`. Pushed texture matrices
// leave the matrix mode at GL_TEXTURE until popFixedStreamMatrices.
uint32_t pushFixedStreamMatrices(SFixedCommitContext& c, const CFixedGLShader& shader,
                                 const CVertexStreams& streams, const uint8_t* attributeMap,
                                 const core::CMatrix4<float>& modelView);
// Pops what pushFixedStreamMatrices pushed and returns to GL_MODELVIEW.
void popFixedStreamMatrices(SFixedCommitContext& c, uint32_t pushed);

// One draw's client arrays: what feeds them and where the driver keeps
// their state. The generated arrays belong to the caller and must outlive
// the draw call.
struct SFixedArraySetup {
    const CVertexStreams* streams = nullptr;
    const uint8_t* attributeMap = nullptr;
    const CPrimitiveStream* primitives = nullptr;
    core::CMatrix4<float> modelView;
    core::CMatrix4<float> inverseWorld;
    // Makes a stream's buffer current: answers the client-memory base (null
    // for a GL buffer object) and whether the buffer can be drawn from.
    const uint8_t* (*bind)(void* owner, IBuffer* buffer, bool& usable) = nullptr;
    void* owner = nullptr;
    // Client arrays on now, in the bit layout of the client-array mask.
    uint32_t* enabledAttributes = nullptr;
    // The client texture unit (glClientActiveTexture).
    uint32_t* clientUnit = nullptr;
    // The array buffer the driver believes bound; 0 after an unbind.
    uint32_t* boundArrayBuffer = nullptr;
    core::SScopedProcessArray<core::vector2d<float>>* texCoords = nullptr;  // 8
    core::SScopedProcessArray<core::vector4d<float>>* colours = nullptr;
    // Set when a client array was pointed at a generated array: GL then
    // holds a pointer that dies with the arrays.
    bool pointsAtGenerated = false;
};

// Points the client arrays at the streams the shader reads, generates sphere
// maps and light colours on the processor, and falls back to constants for
// what no stream feeds: coordinates (0, 0, 0, 0) with a warning, the normal
// (0, 0, 1) with a warning, and the cached vertex colour.
void setupFixedArrays(SFixedCommitContext& c, const SFixedParameterCache& cache,
                      const CFixedGLShader& shader, SFixedArraySetup& s);

}  // namespace vertix::video
