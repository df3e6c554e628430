// Recognises the uniforms the engine supplies itself by their names: a name
// such as "vertix_WorldViewProjection", "u_LightPos[0]" or "diffusemap_size"
// becomes the shader-parameter type (E_SHADER_PARAMETER_TYPE) it stands for.
#pragma once

#include <cstdint>

namespace vertix::video {

// The type a parameter name stands for, 255 when none. The name is cleaned
// first (a leading "vertix_" skipped, bracketed parts and digits dropped,
// letters lower-cased); unless bit 0 of `flags` is set, the part after the
// last underscore is tried as a texture-property suffix ("size", "offset",
// ...); then the whole cleaned name is looked up among the names and aliases.
uint8_t lookupShaderParameterType(const char* name, uint32_t flags);
// The same lookup with the suffix rule switched off by `noSuffix`.
inline uint8_t getShaderParameterTypeByName(const char* name, bool noSuffix = false) {
    return lookupShaderParameterType(name, noSuffix ? 1u : 0u);
}

// Null-terminated name tables of further video enumerations, by value:
// comparison functions ("never" ... "always", then "separate"), shader
// profiles ("vs_1_1" ... "CG Fragment") and transform-feedback output types
// ("float" ... "uint4").
const char* const* getComparisonFunctionNames();
const char* const* getShaderProfileNames();
const char* const* getTransformFeedbackOutputTypeNames();

}  // namespace vertix::video
