// The one-way dump of the driver's state into an attribute container (debug
// tools and attribute-based inspection read it), and the name tables of the
// shader vocabulary that enumeration attributes are written and read with.
#include <string>
#include <vector>

#include "vertix/io/attributes.h"
#include "vertix/video/global_material_parameter_manager.h"
#include "vertix/video/material_renderer_manager.h"
#include "vertix/video/render_state.h"
#include "vertix/video/shader_types.h"
#include "vertix/video/technique_maps.h"
#include "vertix/video/vertex_attribute.h"
#include "vertix/video/video_driver.h"

namespace vertix::video {

// Writes into the container in a fixed order: the technique map choice, then three named groups.
// Each beginGroup has to be closed by its endGroup before the next one opens, or the later groups
// would nest inside it.
void IVideoDriver::serializeAttributes(io::IAttributes* out,
                                       io::SAttributeReadWriteOptions* options) const {
    if (out == nullptr) {
        return;
    }
    // The technique maps in index order, then "(none)".
    const Ref<CTechniqueMaps> maps =
        materialRendererManager != nullptr ? materialRendererManager->getTechniqueMaps() : nullptr;
    // Holds bare pointers, so the strings behind them have to stay alive until addEnum has read
    // the table.
    std::vector<const char*> techniqueMapNames;
    const uint32_t mapCount = maps != nullptr ? maps->getMapCount() : 0u;
    for (uint32_t i = 0; i < mapCount; ++i) {
        techniqueMapNames.push_back(maps->getMapName(i).c_str());
    }
    // Taken before the two extra entries are added, so this count is also the index of "(none)".
    const int32_t techniqueMapCount = static_cast<int32_t>(techniqueMapNames.size());
    techniqueMapNames.push_back("(none)");
    // addEnum is given no length; the null pointer marks the end of the table.
    techniqueMapNames.push_back(nullptr);
    // An index outside the table falls back to "(none)". With three maps, 0 to 2 are kept, while
    // -1 or 3 becomes 3, the position of "(none)".
    const int32_t active = activeTechniqueMap >= 0 && activeTechniqueMap < techniqueMapCount
                               ? activeTechniqueMap
                               : techniqueMapCount;
    out->addEnum("Material Technique Map", active, techniqueMapNames.data(), false);

    out->beginGroup("Global parameters");
    // Without a parameter manager the group is still written, only empty.
    if (globalParameters != nullptr) {
        globalParameters->serializeAttributes(out, options);
    }
    out->endGroup();

    out->beginGroup("Render states");
    serializeFramebufferState(framebufferState, out);
    out->endGroup();

    out->beginGroup("Matrices");
    out->addMatrix("Projection", transforms[ETS_PROJECTION], false);
    out->addMatrix("View", transforms[ETS_VIEW], false);
    // A single world matrix is written, under the label "World 0".
    const uint32_t worldSlot = 0;
    out->addMatrix(("World " + std::to_string(worldSlot)).c_str(), transforms[ETS_WORLD], false);
    serializeExtraTransforms(out);
    out->endGroup();
}

// Unpacks the state word: bits 0-7 are the stencil mask, 8-15 the stencil clear value, 16-19 the
// channel masks and 20 dithering. For example 0x000F00FF gives four true masks, no dithering,
// StencilMask 255 and ClearStencil 0.
void IVideoDriver::serializeFramebufferState(const SFramebufferState& state, io::IAttributes* out) {
    const uint32_t word = state.word;
    const uint32_t color = state.clearColor;
    out->addBool("RedMask", (word >> 16) & 1u, false);
    out->addBool("GreenMask", (word >> 17) & 1u, false);
    out->addBool("BlueMask", (word >> 18) & 1u, false);
    out->addBool("AlphaMask", (word >> 19) & 1u, false);
    // The bytes are passed lowest first: 0x11223344 goes in as 0x44, 0x33, 0x22, 0x11.
    out->addColor("ClearColor",
                  SColor(color & 0xFFu, (color >> 8) & 0xFFu, (color >> 16) & 0xFFu, color >> 24),
                  false);
    out->addFloat("DepthRangeNear", state.depthNear, false);
    out->addFloat("DepthRangeFar", state.depthFar, false);
    out->addFloat("ClearDepth", state.clearDepth, false);
    out->addBool("DitherEnable", (word >> 20) & 1u, false);
    out->addInt("StencilMask", static_cast<int32_t>(word & 0xFFu), false);
    out->addInt("ClearStencil", static_cast<int32_t>((word >> 8) & 0xFFu), false);
}

namespace {
// The vertex-attribute table with its null end, built once from the
// attribute list the vertex streams use.
const char* const* vertexAttributeNameTable() {
    // Filled on the first call and not changed afterwards, so the pointer handed out stays valid
    // for later callers.
    static const auto table = [] {
        std::vector<const char*> names(VertexAttributeNames, VertexAttributeNames + EVA_COUNT);
        names.push_back(nullptr);
        return names;
    }();
    return table.data();
}
}  // namespace

const char* const* getShaderParameterTypeNameTable() {
    return ShaderParameterTypeNames;
}

const char* const* getShaderParameterValueTypeNameTable() {
    return ShaderParameterValueTypeNames;
}

const char* const* getVertexAttributeNameTable() {
    return vertexAttributeNameTable();
}

// Vertex components are named from the table of shader attribute value types, so a change to that
// table shows up here too.
const char* const* getVertexComponentTypeNameTable() {
    return ShaderAttributeValueTypeNames;
}

}  // namespace vertix::video
