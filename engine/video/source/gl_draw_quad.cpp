/*
 * Draws textured or plain 2D rectangles by turning each one into a four-vertex strip. An image
 * draw works out texture coordinates from the current material's first texture, clips the
 * rectangle, and passes the result to the integer quad overload, which converts it to float for
 * the overload that draws. That last step lends a stack array to the driver's shared 2D vertex
 * buffer for the length of one draw call, so the buffer must be emptied again before returning.
 */
#include <algorithm>
#include <cstring>

#include "vertix/video/gl_driver_base.h"
#include "vertix/video/material.h"
#include "vertix/video/texture.h"
#include "vertix/video/vertex_streams.h"

namespace vertix::video {
namespace {

// A vertex of the 2D quad stream set: texture coordinate, colour, position.
struct SGLQuadVertex {
    // The field order is the memory layout: 8 bytes of texture coordinate, 4 of colour, 12 of
    // position. The colour starts at byte 8 and the position at byte 12, with no padding.
    float u, v;
    uint32_t color;
    float x, y, z;
};
static_assert(sizeof(SGLQuadVertex) == 24);

}  // namespace

// The colours run anticlockwise on screen from the left-top corner: 0 left-top, 1 left-bottom, 2
// right-bottom, 3 right-top. Without the 2D buffer or its streams nothing is drawn.
void CCommonGLDriverBase::drawQuad(const core::rect<float>& position,
                                   const core::rect<float>& texcoords, const SColor colors[4]) {
    if (!vertexBuffer2D || !quadStreams) {
        return;
    }
    const float x0 = position.upperLeftCorner.x, y0 = position.upperLeftCorner.y;
    const float x1 = position.lowerRightCorner.x, y1 = position.lowerRightCorner.y;
    const float u0 = texcoords.upperLeftCorner.x, v0 = texcoords.upperLeftCorner.y;
    const float u1 = texcoords.lowerRightCorner.x, v1 = texcoords.lowerRightCorner.y;
    // Right-bottom, right-top, left-bottom, left-top: one strip.
    const SGLQuadVertex vertices[4] = {
        {u1, v1, colors[2].color, x1, y1, 0.0f},
        {u1, v0, colors[3].color, x1, y0, 0.0f},
        {u0, v1, colors[1].color, x0, y1, 0.0f},
        {u0, v0, colors[0].color, x0, y0, 0.0f},
    };
    vertexBuffer2D->reset(sizeof vertices, const_cast<SGLQuadVertex*>(vertices), false);
    vertexBuffer2D->setDirty(0);
    quadStreams->setVertexCount(4);
    // There is no index buffer; the four vertices are taken in order and make two triangles that
    // share the diagonal.
    CPrimitiveStream strip(nullptr, EIT_16BIT, EPT_TRIANGLE_STRIP);
    strip.setIndexRange(0, 4);
    strip.setVertexRange(0, 4, 4);
    drawPrimitives(quadStreams.get(), strip);
    // The vertices live on this call's stack only.
    vertexBuffer2D->reset(0, nullptr, false);
}

void CCommonGLDriverBase::drawQuad(const core::rect<int32_t>& position,
                                   const core::rect<float>& texcoords, const SColor colors[4]) {
    drawQuad(core::rect<float>(static_cast<float>(position.upperLeftCorner.x),
                               static_cast<float>(position.upperLeftCorner.y),
                               static_cast<float>(position.lowerRightCorner.x),
                               static_cast<float>(position.lowerRightCorner.y)),
             texcoords, colors);
}

namespace {

// The texture in the material's first texture parameter; null when none.
// (Renderers here list material parameters only: globals never match.)
ITexture* firstMaterialTexture(const CMaterial* material) {
    if (material == nullptr || material->getRenderer() == nullptr) {
        return nullptr;
    }
    const uint16_t id = material->getRenderer()->findParameterByKind(ESPT_TEXTURE, 0, true);
    if (id == kInvalidParameterId) {
        return nullptr;
    }
    ITexture* texture = nullptr;
    const SShaderParameterDef* definition = material->getDefinition(id);
    const uint8_t* value = material->getValue(id);
    // The value must be at least as large as a pointer, or the copy below would read past its end.
    if (definition == nullptr || value == nullptr ||
        getShaderParameterValueTypeSize(definition->valueType) < sizeof texture) {
        return nullptr;
    }
    // The value is raw bytes, so it is copied out instead of being read through a cast pointer
    // that might be misaligned. No reference is taken here.
    std::memcpy(&texture, value, sizeof texture);
    return texture;
}

}  // namespace

void CCommonGLDriverBase::draw2DImage(const core::rect<int32_t>& destination,
                                      const core::rect<int32_t>& source, const SColor* colors,
                                      const core::rect<int32_t>* clip) {
    static const SColor kWhite[4] = {SColor(0xFFFFFFFFu), SColor(0xFFFFFFFFu), SColor(0xFFFFFFFFu),
                                     SColor(0xFFFFFFFFu)};
    // A local copy gives clipRectangle corners of its own to work on, apart from the caller's
    // array and the shared white one.
    SColor corners[4];
    std::copy(colors != nullptr ? colors : kWhite, (colors != nullptr ? colors : kWhite) + 4,
              corners);
    core::rect<int32_t> target = destination;
    core::rect<float> texcoords(0.0f, 0.0f, 0.0f, 0.0f);
    const ITexture* texture = firstMaterialTexture(getCurrentMaterial());
    // A texture with a zero side is handled like no texture, which keeps the divisions below from
    // dividing by zero.
    if (texture != nullptr && texture->getWidth() != 0 && texture->getHeight() != 0) {
        // Texels become fractions of the texture: on a texture 256 wide, a source from x 64 to 128
        // gives 0.25 to 0.5.
        const float sx = 1.0f / static_cast<float>(texture->getWidth());
        const float sy = 1.0f / static_cast<float>(texture->getHeight());
        texcoords = core::rect<float>(static_cast<float>(source.upperLeftCorner.x) * sx,
                                      static_cast<float>(source.upperLeftCorner.y) * sy,
                                      static_cast<float>(source.lowerRightCorner.x) * sx,
                                      static_cast<float>(source.lowerRightCorner.y) * sy);
        if (clip != nullptr && !clipRectangle(target, texcoords, *clip, corners)) {
            return;
        }
    } else if (clip != nullptr) {
        // With no texture there are no coordinates to adjust, so only the target is cut. For x
        // from 10 to 50 and a clip from 60 to 100, left becomes 60 and right stays 50; the check
        // below then pulls left back to 50, a width of 0.
        target.upperLeftCorner.x = std::max(target.upperLeftCorner.x, clip->upperLeftCorner.x);
        target.upperLeftCorner.y = std::max(target.upperLeftCorner.y, clip->upperLeftCorner.y);
        target.lowerRightCorner.x = std::min(target.lowerRightCorner.x, clip->lowerRightCorner.x);
        target.lowerRightCorner.y = std::min(target.lowerRightCorner.y, clip->lowerRightCorner.y);
        // An inverted result collapses to nothing.
        if (target.upperLeftCorner.y > target.lowerRightCorner.y) {
            target.upperLeftCorner.y = target.lowerRightCorner.y;
        }
        if (target.upperLeftCorner.x > target.lowerRightCorner.x) {
            target.upperLeftCorner.x = target.lowerRightCorner.x;
        }
    }
    drawQuad(target, texcoords, corners);
}

}  // namespace vertix::video
