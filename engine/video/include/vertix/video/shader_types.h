// Enumerations and name tables shared by shaders, the shader manager and the
// code that writes shaders to attribute trees: parameter semantics, parameter
// value types, compare functions and shader-code types.
#pragma once

#include <cstdint>

namespace vertix::video {

// The semantic of a shader parameter: what value the driver or the material
// supplies for it. 67 to 94 are the transform matrices; 65 to 114 are
// automatic (the driver supplies them). 255 means "not determined yet".
enum E_SHADER_PARAMETER_TYPE : uint8_t {
    ESPT_CONSTANT = 0,
    ESPT_COLOR = 1,
    ESPT_TEXTURE = 2,
    ESPT_TEXTURE_MATRIX = 3,
    ESPT_TEXTURE_ENV_COLOR = 4,
    ESPT_AMBIENT_COLOR = 5,
    ESPT_DIFFUSE_COLOR = 6,
    ESPT_SPECULAR_COLOR = 7,
    ESPT_SECOND_SPECULAR_COLOR = 8,
    ESPT_EMISSION_COLOR = 9,
    ESPT_SHININESS = 10,
    ESPT_SECOND_SHININESS = 11,
    ESPT_BONE_MATRICES = 12,
    ESPT_WEIGHT_MASK = 13,
    ESPT_COLOR_GEN_COLOR = 14,
    ESPT_INSTANCE_TABLE = 15,
    ESPT_LIGHT = 16,
    ESPT_LIGHT_POSITION = 17,
    ESPT_LIGHT_POSITION_OS = 18,
    ESPT_LIGHT_DIRECTION = 19,
    ESPT_LIGHT_DIRECTION_OS = 20,
    ESPT_LIGHT_ATTENUATION = 21,
    ESPT_LIGHT_INTENSITY = 22,
    ESPT_LIGHT_AMBIENT_COLOR = 23,
    ESPT_LIGHT_DIFFUSE_COLOR = 24,
    ESPT_LIGHT_SPECULAR_COLOR = 25,
    ESPT_LIGHT_SECOND_SPECULAR_COLOR = 26,
    ESPT_LIGHT_AMBIENT_COLOR_MULTIPLIED = 27,
    ESPT_LIGHT_DIFFUSE_COLOR_MULTIPLIED = 28,
    ESPT_LIGHT_SPECULAR_COLOR_MULTIPLIED = 29,
    ESPT_LIGHT_SECOND_SPECULAR_COLOR_MULTIPLIED = 30,
    ESPT_LIGHT_SHADOWED = 31,
    ESPT_LIGHT_SPOT_EXPONENT = 32,
    ESPT_LIGHT_SPOT_CUTOFF = 33,
    ESPT_LIGHT_CONE_ANGLES = 34,
    ESPT_LIGHT_VIEW_PROJECTION_MATRIX = 35,
    ESPT_LIGHT_TYPE = 36,
    ESPT_SCENE_AMBIENT_LIGHT = 37,
    ESPT_COLOR_MATRIX = 38,
    ESPT_FOG_COLOR = 39,
    ESPT_FOG_DENSITY = 40,
    ESPT_FOG_START_END = 41,
    ESPT_FRAMEBUFFER_COLOR = 42,
    ESPT_FRAMEBUFFER_DEPTH = 43,
    ESPT_TEXCOORD_SCALE_OFFSET = 44,
    ESPT_TEXCOORD_SCALE = 45,
    ESPT_TEXCOORD_OFFSET = 46,
    ESPT_CLIP_PLANE = 47,
    ESPT_TEXTURE_BIAS = 48,
    ESPT_TEXTURE_SIZE = 49,
    ESPT_TEXTURE_SIZE_INV = 50,
    ESPT_TEXTURE_SIZE_PLUS_INV = 51,
    ESPT_TEXTURE_WIDTH = 52,
    ESPT_TEXTURE_WIDTH_INV = 53,
    ESPT_TEXTURE_HEIGHT = 54,
    ESPT_TEXTURE_HEIGHT_INV = 55,
    ESPT_TEXTURE_DEPTH = 56,
    ESPT_TEXTURE_DEPTH_INV = 57,
    ESPT_TEXTURE_MIPMAP_COUNT = 58,
    ESPT_TEXTURE_ALPHA = 59,
    ESPT_TEXTURE_ALPHA_CHANNEL = 60,
    ESPT_TEXTURE_ALPHA_CHANNEL_MASK = 61,
    ESPT_TEXTURE_OFFSET = 62,
    ESPT_TEXTURE_SCALE = 63,
    ESPT_TEXTURE_SCALE_OFFSET = 64,
    ESPT_ALPHA_REF = 65,
    ESPT_POINT_SIZE = 66,
    ESPT_PROJECTION_COMPENSATION_MATRIX = 67,
    ESPT_PROJECTION_MATRIX = 68,
    ESPT_VIEW_MATRIX = 69,
    ESPT_MODEL_MATRIX = 70,
    ESPT_MODEL_VIEW_MATRIX = 71,
    ESPT_MODEL_VIEW_PROJECTION_MATRIX = 72,
    ESPT_VIEW_PROJECTION_MATRIX = 73,
    ESPT_MODEL_MATRIX_INVERSE = 74,
    ESPT_VIEW_MATRIX_INVERSE = 75,
    ESPT_VIEW_PROJECTION_MATRIX_INVERSE = 76,
    ESPT_MODEL_VIEW_INVERSE = 77,
    ESPT_MODEL_VIEW_PROJECTION_INVERSE = 78,
    ESPT_MODEL_MATRIX_INVERSE_TRANSPOSE = 79,
    ESPT_VIEW_MATRIX_INVERSE_TRANSPOSE = 80,
    ESPT_VIEW_PROJECTION_MATRIX_INVERSE_TRANSPOSE = 81,
    ESPT_VIEW_PROJECTION_MATRIX_TRANSPOSE = 82,
    ESPT_MODEL_VIEW_MATRIX_INVERSE_TRANSPOSE = 83,
    ESPT_MODEL_VIEW_PROJECTION_INVERSE_TRANSPOSE = 84,
    ESPT_MODEL_MATRIX_TRANSPOSE = 85,
    ESPT_VIEW_MATRIX_TRANSPOSE = 86,
    ESPT_MODEL_VIEW_MATRIX_TRANSPOSE = 87,
    ESPT_MODEL_VIEW_PROJECTION_MATRIX_TRANSPOSE = 88,
    ESPT_PROJECTION_MATRIX_INVERSE = 89,
    ESPT_PROJECTION_MATRIX_TRANSPOSE = 90,
    ESPT_PROJECTION_MATRIX_INVERSE_TRANSPOSE = 91,
    ESPT_PROJECTION_COMPENSATION_MATRIX_INVERSE = 92,
    ESPT_PROJECTION_COMPENSATION_MATRIX_TRANSPOSE = 93,
    ESPT_PROJECTION_COMPENSATION_MATRIX_INVERSE_TRANSPOSE = 94,
    ESPT_CAMERA_NEAR_AND_FAR = 95,
    ESPT_EYE_POSITION = 96,
    ESPT_EYE_POSITION_IN_OBJECT_SPACE = 97,
    ESPT_VIEWPORT = 98,
    ESPT_VIEWPORT_DIMENSIONS = 99,
    ESPT_VIEWPORT_DIMENSIONS_INVERSE = 100,
    ESPT_TIME = 101,
    ESPT_IRRADIANCE_CAR = 102,
    ESPT_IRRADIANCE_CAG = 103,
    ESPT_IRRADIANCE_CAB = 104,
    ESPT_IRRADIANCE_CBR = 105,
    ESPT_IRRADIANCE_CBG = 106,
    ESPT_IRRADIANCE_CBB = 107,
    ESPT_IRRADIANCE_CC = 108,
    ESPT_IRRADIANCE_SPECULAR_DIRECTION = 109,
    ESPT_IRRADIANCE_SPECULAR_INTENSITY = 110,
    ESPT_CAMERA_IRRADIANCE = 111,
    ESPT_GI_BASIS_COLORS = 112,
    ESPT_GI_HOTSPOT_POSITION = 113,
    ESPT_GI_HOTSPOT_COLOR = 114,
    ESPT_COUNT = 115,
    ESPT_UNKNOWN = 255,
};

// The value type of a shader parameter. 255 means "no value type".
enum E_SHADER_PARAMETER_VALUE_TYPE : uint8_t {
    ESPVT_UBYTE = 0,
    ESPVT_UBYTE2 = 1,
    ESPVT_UBYTE3 = 2,
    ESPVT_UBYTE4 = 3,
    ESPVT_INT = 4,
    ESPVT_INT2 = 5,
    ESPVT_INT3 = 6,
    ESPVT_INT4 = 7,
    ESPVT_FLOAT = 8,
    ESPVT_FLOAT2 = 9,
    ESPVT_FLOAT3 = 10,
    ESPVT_FLOAT4 = 11,
    ESPVT_FLOAT2X2 = 12,
    ESPVT_FLOAT3X3 = 13,
    ESPVT_FLOAT4X4 = 14,
    ESPVT_SAMPLER1D = 15,
    ESPVT_SAMPLER2D = 16,
    ESPVT_SAMPLER3D = 17,
    ESPVT_SAMPLERCUBE = 18,
    ESPVT_SAMPLERRECT = 19,
    ESPVT_COLOR = 20,
    ESPVT_COLORF = 21,
    ESPVT_LIGHT = 22,
    ESPVT_COUNT = 23,
    ESPVT_UNKNOWN = 255,
};

// Display names by value, as written in attribute trees; the texts are part of
// stored trees and are kept as they are, misspellings included.
inline constexpr const char* ShaderParameterTypeNames[ESPT_COUNT + 1] = {
    "constant",
    "color",
    "texture",
    "texture_matrix",
    "texture_env_color",
    "ambient_color",
    "diffuse_color",
    "specular_color",
    "second_specular_color",
    "emsission_color",
    "shininess",
    "second_shininess",
    "bone_matrices",
    "weight_mask",
    "color_gen_color",
    "instance_table",
    "light",
    "light_position",
    "pight_position_os",
    "light_direction",
    "light_direction_os",
    "light_attenuation",
    "light_intensity",
    "light_ambient_color",
    "light_diffuse_color",
    "light_specular_color",
    "light_second_specular_color",
    "light_ambient_color_multiplied",
    "light_diffuse_color_multiplied",
    "light_specular_color_multiplied",
    "light_second_specular_color_multiplied",
    "light_shadowed",
    "light_spot_exponent",
    "light_spot_cutoff",
    "light_cone_angles",
    "light_view_projection_matrix",
    "light_type",
    "scene_ambient_light",
    "color_matrix",
    "fog_color",
    "fog_density",
    "fog_start_end",
    "framebuffer_color",
    "framebuffer_depth",
    "texcoord_scale_offset",
    "texcoord_scale",
    "texcoord_offset",
    "clip_plane",
    "texture_bias",
    "texture_size",
    "texture_size_inv",
    "texture_size_plus_inv",
    "texture_width",
    "texture_width_inv",
    "texture_height",
    "texture_height_inv",
    "texture_depth",
    "texture_depth_inv",
    "texture_mipmap_count",
    "texture_alpha",
    "texture_alpha_channel",
    "texture_alpha_channel_mask",
    "texture_offset",
    "texture_scale",
    "texture_scale_offset",
    "alpha_ref",
    "point_size",
    "projection_compensation_matrix",
    "projection_matrix",
    "view_matrix",
    "model_matrix",
    "model_view_matrix",
    "model_view_projection_matrix",
    "view_projection_matrix",
    "model_matrix_inverse",
    "view_matrix_inverse",
    "view_projection_matrix_inverse",
    "model_view_inverse",
    "model_view_projection_inverse",
    "model_matrix_inverse_transpose",
    "view_matrix_inverse_transpose",
    "view_projection_matrix_inverse_transpose",
    "view_projection_matrix_transpose",
    "model_view_matrix_inverse_transpose",
    "model_view_projection_inverse_transpose",
    "model_matrix_transpose",
    "view_matrix_transpose",
    "model_view_matrix_transpose",
    "model_view_projection_matrix_transpose",
    "projection_matrix_inverse",
    "projection_matrix_transpose",
    "projection_matrix_inverse_transpose",
    "projection_compensation_matrix_inverse",
    "projection_compensation_matrix_transpose",
    "projection_compensation_matrix_inverse_transpose",
    "camera_near_and_far",
    "eye_position",
    "eye_position_in_object_space",
    "viewport",
    "viewport_dimensions",
    "viewport_dimensions_inverse",
    "time",
    "irradiance_car",
    "irradiance_cag",
    "irradiance_cab",
    "irradiance_cbr",
    "irradiance_cbg",
    "irradiance_cbb",
    "irradiance_cc",
    "irradiance_specular_direction",
    "irradiance_specular_intensity",
    "camera_irradiance",
    "gi_basis_colors",
    "gi_hotspot_position",
    "gi_hotspot_color",
    nullptr};

inline constexpr const char* ShaderParameterValueTypeNames[ESPVT_COUNT + 1] = {
    "ubyte",       "ubyte2",      "ubyte3",   "ubyte4",    "int",       "int2",
    "int3",        "int4",        "float",    "float2",    "float3",    "float4",
    "float2x2",    "float3x3",    "float4x4", "sampler1D", "sampler2D", "sampler3D",
    "samplerCUBE", "samplerRECT", "color",    "colorf",    "light",     nullptr};

inline bool isAutomaticShaderParameterType(uint8_t type) {
    return type >= ESPT_ALPHA_REF && type <= ESPT_GI_HOTSPOT_COLOR;
}
inline bool isLightShaderParameterType(uint8_t type) {
    return type >= ESPT_LIGHT_POSITION && type <= ESPT_LIGHT_TYPE;
}
inline bool isTextureShaderParameterType(uint8_t type) {
    return type == ESPT_TEXTURE || type == ESPT_FRAMEBUFFER_COLOR || type == ESPT_FRAMEBUFFER_DEPTH;
}
inline bool isTexturePropertyShaderParameterType(uint8_t type) {
    return type >= ESPT_TEXTURE_BIAS && type <= ESPT_TEXTURE_SCALE_OFFSET;
}
inline bool isSamplerValueType(uint8_t valueType) {
    return valueType >= ESPVT_SAMPLER1D && valueType <= ESPVT_SAMPLERRECT;
}
// A display name or "unknown" for a value outside the table.
inline const char* getShaderParameterTypeName(uint8_t type) {
    return type < ESPT_COUNT ? ShaderParameterTypeNames[type] : "unknown";
}
inline const char* getShaderParameterValueTypeName(uint8_t valueType) {
    return valueType < ESPVT_COUNT ? ShaderParameterValueTypeNames[valueType] : "unknown";
}

// Compare functions of depth, stencil and alpha tests. For the alpha test,
// ECF_ALWAYS means that there is none.
enum E_COMPARE_FUNC : uint8_t {
    ECF_NEVER = 0,
    ECF_LESS = 1,
    ECF_EQUAL = 2,
    ECF_LEQUAL = 3,
    ECF_GREATER = 4,
    ECF_NOTEQUAL = 5,
    ECF_GEQUAL = 6,
    ECF_ALWAYS = 7,
    ECF_COUNT = 8,
    ECF_UNKNOWN = 255,
};

// The engine's compare-function name table; it carries one more name,
// "separate", and ends with a null entry for the enumeration readers.
inline constexpr const char* CompareFuncNames[10] = {"never",    "less",     "equal",  "lequal",
                                                     "greater",  "notequal", "gequal", "always",
                                                     "separate", nullptr};
// The name of func for messages and registry names: "unknown" for 255.
inline const char* getCompareFuncName(uint8_t func) {
    return func <= 8 ? CompareFuncNames[func] : "unknown";
}

// Vertex-attribute component type names (E_VERTEX_VALUE_TYPE order).
inline constexpr const char* ShaderAttributeValueTypeNames[8] = {
    "Byte", "Unsigned Byte", "Short", "Unsigned Short", "Int", "Unsigned Int", "Float", nullptr};

// Transform-feedback output type names (E_TRANSFORM_FEEDBACK_OUTPUT_TYPE order).
inline constexpr const char* TransformFeedbackOutputTypeNames[22] = {
    "float",    "float2",   "float3",   "float4",   "float2x2", "float3x3", "float4x4", "float2x3",
    "float2x4", "float3x2", "float3x4", "float4x2", "float4x3", "int",      "int2",     "int3",
    "int4",     "uint",     "uint2",    "uint3",    "uint4",    nullptr};

// Shader-code types. Only the two GLSL ES stages are made on this platform;
// the name table covers the values the code-type enumeration reader can meet.
enum E_SHADER_CODE_TYPE : uint32_t {
    ESCT_GLSL_ES_VERTEX = 8,
    ESCT_GLSL_ES_FRAGMENT = 23,
};
// Indexed by code type and ended by a null entry. The other code types of the
// engine (desktop GLSL, fixed-function descriptions) are never made here and
// keep an empty name.
inline constexpr const char* ShaderCodeTypeNames[25] = {
    "", "", "", "", "", "", "", "", "GLSL ES Vertex",   "",     "", "", "", "", "",
    "", "", "", "", "", "", "", "", "GLSL ES Fragment", nullptr};

}  // namespace vertix::video
