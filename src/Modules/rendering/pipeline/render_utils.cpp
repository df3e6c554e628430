/*
 * Draws a textured rectangle, measured in pixels, into the current render target, issues a tiny
 * off-edge 2D draw, and applies settings to materials and scene subtrees. The rectangle's buffer
 * and streams sit in one process-wide cache, which DrawScreenQuad fills through MakeScreenQuad and
 * gives fresh vertices before drawing. ReleaseScreenQuad empties that cache, both for outside
 * callers and ahead of a rebuild for another driver. The remaining functions keep no state here
 * and work only on what they are passed.
 */
#include "render_utils.h"

#include <cmath>

#include "material_params_manager.h"
#include "vertix/core/matrix4.h"
#include "vertix/scene/scene_node.h"
#include "vertix/scene/scene_node_attachment.h"
#include "vertix/video/buffer.h"
#include "vertix/video/material_renderer_manager.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/render_target.h"
#include "vertix/video/vertex_streams.h"
#include "vertix/video/video_driver.h"

namespace video = vertix::video;

namespace {

// Position x, y, z then texture u, v: 20 bytes a vertex.
struct SScreenVertex {
    float x, y, z;
    float u, v;
};
// The stream stride and the texture offset of 12 rely on this layout having no padding.
static_assert(sizeof(SScreenVertex) == 20);

// `driver` is a plain pointer that only records which driver the buffer belongs to; the two
// references keep the buffer and streams alive until ReleaseScreenQuad drops them.
struct SScreenQuad {
    video::IVideoDriver* driver = nullptr;
    vertix::Ref<video::IBuffer> buffer;
    vertix::Ref<video::CVertexStreams> streams;
};

SScreenQuad& ScreenQuad() {
    static SScreenQuad quad;
    return quad;
}

void SetStream(video::CVertexStreams& streams, uint32_t attribute, video::IBuffer* buffer,
               uint32_t offset, uint8_t count) {
    const uint8_t index = streams.findStream(attribute);
    // 255 means the layout has no such attribute, so there is no stream to fill in.
    if (index == 255) {
        return;
    }
    video::SVertexStream& s = streams.getStream(index);
    s.buffer = vertix::Ref<video::IBuffer>(buffer);
    s.offset = offset;
    s.type = video::EVVT_FLOAT;
    s.count = count;
    s.stride = sizeof(SScreenVertex);
}

bool MakeScreenQuad(video::IVideoDriver* driver) {
    SScreenQuad& quad = ScreenQuad();
    // The cache counts as built only when all three members agree; a change of driver falls
    // through to a rebuild.
    if (quad.driver == driver && quad.buffer && quad.streams) {
        return true;
    }
    ReleaseScreenQuad();
    video::IBuffer::SDescription description;
    description.type = video::EBT_VERTEX;
    description.usage = video::EBU_DYNAMIC_DRAW;
    description.size = 4 * sizeof(SScreenVertex);
    // The trailing parentheses zero the 80 bytes; `ownsData` hands the array over with the
    // description, so it is not deleted here.
    description.clientData = new uint8_t[description.size]();
    description.ownsData = true;
    quad.buffer = driver->createBuffer(description);
    if (!quad.buffer) {
        return false;
    }
    quad.streams = video::CVertexStreams::allocate(1, 0);
    SetStream(*quad.streams, video::EVA_POSITION, quad.buffer.get(), 0, 3);
    SetStream(*quad.streams, video::EVA_TEXCOORD0, quad.buffer.get(), 12, 2);
    quad.streams->setVertexCount(4);
    // Set last, so a failed buffer creation leaves the cache empty and the next call tries again.
    quad.driver = driver;
    return true;
}

}  // namespace

void ReleaseScreenQuad() {
    SScreenQuad& quad = ScreenQuad();
    quad.streams = nullptr;
    quad.buffer = nullptr;
    quad.driver = nullptr;
}

// The rectangle spans (-2, -2) to (-1, -1), wholly outside the target's top-left corner, so the
// draw reaches the driver without changing a visible pixel.
void FlushRecordedClear(video::IVideoDriver* driver) {
    if (driver == nullptr) {
        return;
    }
    driver->enter2DMode();
    if (video::CMaterialRendererManager* renderers = driver->getMaterialRendererManager()) {
        if (vertix::Ref<video::CMaterial> material = renderers->getMaterialInstance(0, false)) {
            driver->setMaterial(material.get());
        }
    }
    const vertix::core::rect<int32_t> corner(-2, -2, -1, -1);
    const video::SColor black[4] = {video::SColor(0, 0, 0, 255), video::SColor(0, 0, 0, 255),
                                    video::SColor(0, 0, 0, 255), video::SColor(0, 0, 0, 255)};
    driver->draw2DImage(corner, corner, black, &corner);
    driver->leave2DMode();
}

void DrawScreenQuad(video::IVideoDriver* driver, float width, float height,
                    video::CMaterial* material) {
    if (driver == nullptr || !MakeScreenQuad(driver)) {
        return;
    }
    SScreenQuad& quad = ScreenQuad();
    // A strip: (w, h), (w, 0), (0, h), (0, 0).
    const SScreenVertex vertices[4] = {
        {width, height, 0.0f, 1.0f, 1.0f},
        {width, 0.0f, 0.0f, 1.0f, 0.0f},
        {0.0f, height, 0.0f, 0.0f, 1.0f},
        {0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    };
    // All four vertices are rewritten on each call because width and height may differ from the
    // last one.
    quad.buffer->setSubData(0, sizeof vertices, vertices, 0, 0);
    quad.buffer->setDirty(0);

    driver->setMaterial(material);

    // With no current target the viewport counts as 1 by 1, so a quad of width and height 1 fills
    // it.
    float viewportWidth = 1.0f;
    float viewportHeight = 1.0f;
    if (video::IRenderTarget* target = driver->getCurrentRenderTarget()) {
        const vertix::core::rect<int32_t>& viewport = target->getViewport();
        viewportWidth = static_cast<float>(viewport.getWidth());
        viewportHeight = static_cast<float>(viewport.getHeight());
    }
    // Guards the divisions below; the material has already been set by this point.
    if (viewportWidth <= 0.0f || viewportHeight <= 0.0f) {
        return;
    }
    // x' = 2x/W - 1, y' = 1 - 2y/H, z' = -z: pixel (0, 0) is the top-left.
    vertix::core::CMatrix4<float> projection;
    // For an 800 by 600 viewport, x = 800 gives 2 - 1 = 1 and y = 600 gives -2 + 1 = -1, the
    // bottom-right corner. Elements not assigned keep their identity values.
    projection[0] = 2.0f / viewportWidth;
    projection[5] = -2.0f / viewportHeight;
    projection[10] = -1.0f;
    projection[12] = -1.0f;
    projection[13] = 1.0f;
    driver->setTransform(video::ETS_PROJECTION, projection, 0);
    // The quad is given in pixels: a camera's view or a node's world left
    // from the scene's draw would move it off the target.
    const vertix::core::CMatrix4<float> identity;
    driver->setTransform(video::ETS_VIEW, identity, 0);
    driver->setTransform(video::ETS_WORLD, identity, 0);

    video::CPrimitiveStream strip(nullptr, video::EIT_16BIT, video::EPT_TRIANGLE_STRIP);
    // No index buffer is given: the four vertices are taken in order and form two triangles.
    strip.setIndexRange(0, 4);
    strip.setVertexRange(0, 4, 4);
    driver->drawPrimitives(quad.streams.get(), strip);
}

void SetCullingRecursive(vertix::scene::ISceneNode* node, uint32_t mode) {
    if (node == nullptr) {
        return;
    }
    node->setAutomaticCulling(0, mode);
    for (vertix::scene::ISceneNode* child : node->getChildren()) {
        SetCullingRecursive(child, mode);
    }
}

void ApplyParamsToMaterial(vertix::video::CMaterial* material, const CParamBlock& block,
                           const CMaterialParamsManager& source) {
    const video::CMaterialRenderer* renderer =
        material != nullptr ? material->getRenderer() : nullptr;
    if (renderer == nullptr) {
        return;
    }
    // The block's keys drive the loop, so parameters the block doesn't mention keep their current
    // values, and keys the renderer doesn't know are skipped.
    for (const auto& [key, offset] : block.Keys()) {
        const uint16_t index = renderer->getParameterID(key.c_str());
        if (index != video::kInvalidParameterId) {
            source.ApplyValue(*material, index, block, offset);
        }
    }
}

// Passes a node's attachment down its subtree. A child without one shares the parent's object; a
// child with its own keeps it, merging the parent's in if it can, and then passes its own down.
// With A on the root, B on its child and nothing on the grandchild, the grandchild ends up sharing
// B.
void ShareAttachmentRecursive(vertix::scene::ISceneNode* node) {
    if (node == nullptr || node->getAttachedObject() == nullptr) {
        return;
    }
    vertix::IRefCounted* shared = node->getAttachedObject();
    for (vertix::scene::ISceneNode* child : node->getChildren()) {
        vertix::IRefCounted* own = child->getAttachedObject();
        // A child already sharing this very object (an earlier walk) must
        // not take it in again: that would merge an object into itself.
        if (own != nullptr && own != shared) {
            if (auto* mergeable = dynamic_cast<vertix::scene::ISceneNodeAttachment*>(own)) {
                mergeable->merge(shared);
            }
        } else if (own == nullptr) {
            // Must come before the recursion, which stops at a node with no attachment.
            child->setAttachedObject(shared);
        }
        ShareAttachmentRecursive(child);
    }
}

uint32_t HsvToRgb(uint32_t packed) {
    float rgba[4];
    PackedHsvToRgba(packed, rgba);
    uint32_t result = 0;
    for (uint32_t i = 0; i < 3; ++i) {
        // The conversion's channels are whole bytes over 255.
        result |= static_cast<uint32_t>(std::lround(rgba[i] * 255.0f)) << (8 * i);
    }
    // The top byte is copied from the input unchanged; `rgba[3]` is not used.
    return result | (packed & 0xFF000000u);
}
