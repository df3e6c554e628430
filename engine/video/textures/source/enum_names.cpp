/*
 * Supplies the text names of the video enums as null-ended arrays, one getter for each. A name's
 * position in its array is the enum's numeric value, so entries must stay in enum order and new
 * ones go in at the matching place. All but one of the arrays are constant tables; the extension
 * names are gathered from the driver's table on the first call. The arrays have static lifetime,
 * so callers may keep the pointers and must not free them.
 */
#include "vertix/video/enum_names.h"

#include "vertix/video/gl_extensions.h"

namespace vertix::video {

namespace {

// Here "none" comes last, at index 9, so a zero value reads as "static_draw"; in the fog, texture
// generation and colour generation tables zero means "None".
const char* const kEnumBufferUsageNames[] = {
    "static_draw", "static_read", "static_copy", "dynamic_draw", "dynamic_read", "dynamic_copy",
    "stream_draw", "stream_read", "stream_copy", "none",         nullptr};
const char* const kEnumShadeModelNames[] = {"Flat", "Smooth", nullptr};
const char* const kEnumFogModeNames[] = {"None", "Linear", "Exp", "Exp2", nullptr};
const char* const kEnumHintNames[] = {"Fastest", "Nicest", "Don't Care", nullptr};
const char* const kEnumTextureEnvModeNames[] = {"Modulate", "Replace", "Decal", "Blend",
                                                "Add",      "Combine", nullptr};
// "Substract" is the spelling stored in existing attribute files.
const char* const kEnumCombineModeNames[] = {"Modulate",    "Replace",   "Add",      "Add Signed",
                                             "Interpolate", "Substract", "DOT3 RGB", nullptr};
const char* const kEnumCombineSourceNames[] = {"Texture", "Constant", "Previous", "Primary Color",
                                               nullptr};
const char* const kEnumCombineOperandNames[] = {"Source Color", "1 - Source Color", "Source Alpha",
                                                "1 - Source Alpha", nullptr};
const char* const kEnumTexGenNames[] = {"None", "Simple Sphere Map", "Sphere Map", nullptr};
// The trailing blank of the last name is part of the stored name.
const char* const kEnumColorGenNames[] = {"None",
                                          "Skinned Mesh - ObjectSpace Directional Light",
                                          "Skinned Mesh - ObjectSpace Point Light",
                                          "ObjectSpace Directional Light",
                                          "ObjectSpace Point Light",
                                          "TangentSpace Directional Light",
                                          "TangentSpace Point Light ",
                                          nullptr};
const char* const kEnumLightTypeNames[] = {"Point", "Spot", "Directional", "Ambient", nullptr};
// getBuiltInMaterialRenderer indexes this table with the renderer type and uses the text as the
// effect's name in the database, so changing a string changes which effect is looked up. There are
// 23 names, at 0 to 22, before the null; "Invalid" is at 21.
const char* const kEnumBuiltInRendererNames[] = {
    "Unlit Non Textured",
    "Unlit Non Textured Blend",
    "Unlit Non Textured Blend Material Color",
    "Unlit Non Textured No Depth",
    "Unlit Non Textured Blend No Depth",
    "Unlit Textured",
    "Unlit Textured Blend",
    "Unlit Textured Blend No Depth",
    "Unlit Textured Additive Blend No Depth No Culling",
    "Unlit Textured Blend Texture Alpha No Culling",
    "Unlit Textured Blend Texture Alpha No Culling No Depth",
    "Unlit Textured No Depth",
    "Unlit Textured On Far",
    "Unlit Cube Map On Far",
    "Unlit Textured Blend Color Filter",
    "Unlit Multi Textured Blend",
    "vertix.force-commit-texture-1d-fx",
    "vertix.force-commit-texture-2d-fx",
    "vertix.force-commit-texture-3d-fx",
    "vertix.force-commit-texture-cubemap-fx",
    "vertix.force-commit-texture-rect-fx",
    "Invalid",
    "Missing Vertex Attribute Bindings",
    nullptr};

// The driver's own extension table is the one source of the names; this
// only lays it out as a null-ended array.
struct SEnumExtensionTable {
    // One slot more than there are extensions, to hold the closing null.
    const char* names[EGLE_RECOGNISED_COUNT + 1];
    SEnumExtensionTable() {
        for (uint32_t i = 0; i < EGLE_RECOGNISED_COUNT; ++i) {
            // Only the pointer is stored, so the text must live as long as this table, which is
            // until the program ends.
            names[i] = getGLExtensionName(i);
        }
        names[EGLE_RECOGNISED_COUNT] = nullptr;
    }
};

}  // namespace

const char* const* getBufferUsageNames() {
    return kEnumBufferUsageNames;
}
const char* const* getShadeModelNames() {
    return kEnumShadeModelNames;
}
const char* const* getFogModeNames() {
    return kEnumFogModeNames;
}
const char* const* getHintNames() {
    return kEnumHintNames;
}
const char* const* getTextureEnvModeNames() {
    return kEnumTextureEnvModeNames;
}
const char* const* getCombineModeNames() {
    return kEnumCombineModeNames;
}
const char* const* getCombineSourceNames() {
    return kEnumCombineSourceNames;
}
const char* const* getCombineOperandNames() {
    return kEnumCombineOperandNames;
}
const char* const* getTexGenNames() {
    return kEnumTexGenNames;
}
const char* const* getColorGenNames() {
    return kEnumColorGenNames;
}
const char* const* getLightTypeNames() {
    return kEnumLightTypeNames;
}
const char* const* getBuiltInRendererNames() {
    return kEnumBuiltInRendererNames;
}
const char* const* getExtensionNames() {
    // Built on the first call and then reused; the language makes this initialisation run once
    // even when several threads arrive together.
    static const SEnumExtensionTable table;
    return table.names;
}

}  // namespace vertix::video
