// Shapes and morph shapes handing their meshes to the render handler.
#include <cmath>

#include "ui/display/character.h"
#include "ui/display/morph_shape.h"
#include "ui/display/shape_definition.h"
#include "ui/render/engine_batch.h"
#include "ui/render/render_handler.h"

namespace swf {

namespace {

// Primitives count their vertices in 16 bits.
constexpr int32_t kMaxPrimitiveVertices = 65535;

const float* coordsOf(const SwfArray<Point>& points) {
    static_assert(sizeof(Point) == 2 * sizeof(float), "points are x, y pairs of floats");
    return reinterpret_cast<const float*>(points.data());
}

void submitMesh(RenderHandler& rh, uint8_t kind, const SwfArray<Point>& vertices,
                const SwfArray<uint16_t>* indices, const Rect& bounds,
                MeshVertexCache* cache = nullptr, const EdgeAlphaRecord* edges = nullptr) {
    if (vertices.empty() || vertices.size() > kMaxPrimitiveVertices ||
        (indices != nullptr && (indices->empty() || indices->size() > 0xFFFF))) {
        return;
    }
    DrawPrimitive p;
    p.kind = kind;
    p.coords = coordsOf(vertices);
    p.vertexCount = static_cast<uint16_t>(vertices.size());
    if (indices != nullptr) {
        p.indices = indices->data();
        p.indexCount = static_cast<uint16_t>(indices->size());
    }
    p.bounds = bounds;
    p.edgeAlpha = edges;
    p.vertexCache = cache;
    rh.submit(p);
}

// A character whose parent died behaves as a root: it draws at scale 1.
float parentPixelScale(Character* instance) {
    Character* parent = instance->parent();
    return parent != nullptr ? parent->getPixelScale() : 1.0f;
}

}  // namespace

void MeshSet::display(const Matrix& world, const ColorTransform& colorTransform,
                      SwfArray<FillStyle>& fills, const SwfArray<LineStyle>& lines) const {
    RenderHandler* rh = renderHandler();
    if (rh == nullptr) {
        return;
    }
    rh->state.matrix = world;
    rh->state.colorTransform = colorTransform;
    for (const MeshLayer* layer : layers_) {
        for (int32_t slot = 0; slot < layer->meshes.size(); ++slot) {
            const FillMesh* mesh = layer->meshes[slot];
            // A slot without a fill style of its own is not drawn.
            if (mesh == nullptr || slot >= fills.size()) {
                continue;
            }
            if (!mesh->stripVertices.empty()) {
                fills[slot].apply(rh->state);
                submitMesh(*rh, DrawPrimitive::kTriangleStrip, mesh->stripVertices, nullptr,
                           mesh->bounds, &mesh->stripCache);
            }
            if (!mesh->triangleVertices.empty()) {
                fills[slot].apply(rh->state);
                submitMesh(*rh, DrawPrimitive::kTriangleList, mesh->triangleVertices,
                           &mesh->triangleIndices, mesh->bounds, &mesh->triangleCache);
            }
            // The fringe keeps the paint of the mesh it rings.
            if (!mesh->fringeVertices.empty()) {
                submitMesh(*rh, DrawPrimitive::kTriangleList, mesh->fringeVertices,
                           &mesh->fringeIndices, mesh->bounds, &mesh->fringeCache,
                           &mesh->fringeEdges);
            }
        }
        for (const LineStrip* strip : layer->lineStrips) {
            if (strip->styleIndex < 0 || strip->styleIndex >= lines.size()) {
                continue;
            }
            lines[strip->styleIndex].apply(rh->state);
            submitMesh(*rh, DrawPrimitive::kLineStrip, strip->points, nullptr, strip->bounds);
        }
    }
}

void ShapeDefinition::display(Character* instance) {
    if (instance == nullptr || renderHandler() == nullptr) {
        return;
    }
    MeshSet* set = meshSetFor(instance->worldMatrix(), parentPixelScale(instance));
    if (set != nullptr) {
        set->display(instance->worldMatrix(), instance->worldColorTransform(), fillStyles_,
                     lineStyles_);
    }
}

void MorphShapeDefinition::display(Character* instance) {
    RenderHandler* rh = renderHandler();
    if (instance == nullptr || rh == nullptr) {
        return;
    }
    // The mesh set of one ratio is replaced when another instance asks for
    // another ratio, so its meshes must be drawn before the next instance
    // is: outside a replay the instance is deferred as a whole and drawn
    // when the list replays, where everything it submits is drawn at once.
    if (!rh->replaying) {
        blend(instance->ratio);
        rh->state.matrix = instance->worldMatrix();
        rh->state.colorTransform = instance->worldColorTransform();
        DrawPrimitive p;
        p.kind = DrawPrimitive::kCharacter;
        p.character = instance;
        p.bounds = bounds_;
        rh->submit(p);
        return;
    }
    MeshSet* set =
        meshSetForRatio(instance->ratio, instance->worldMatrix(), parentPixelScale(instance));
    if (set != nullptr) {
        set->display(instance->worldMatrix(), instance->worldColorTransform(), fillStyles_,
                     lineStyles_);
    }
}

}  // namespace swf
