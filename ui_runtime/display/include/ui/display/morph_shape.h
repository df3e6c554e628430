// Morph shapes (DefineMorphShape 46 and DefineMorphShape2 84): a start and
// an end shape with paired styles, blended at the ratio of the instance
// being drawn. The inherited shape arrays hold the blend of the last ratio
// asked for; the definition keeps one mesh set, for the ratio it was built
// at. Owned by the movie's dictionary like any shape.
#pragma once

#include <cstdint>

#include "ui/display/shape_definition.h"

namespace swf {

class MorphShapeDefinition : public ShapeDefinition {
public:
    explicit MorphShapeDefinition(PlayerContext* context);
    ~MorphShapeDefinition() override;

    // Blends at the instance's ratio and draws; outside a replay of the
    // render handler's list the instance is deferred whole, since the next
    // ratio drawn replaces the mesh set its records would point into.
    void display(Character* instance) override;

    // The body after the character id. False when the tag was cut; what
    // was read is kept, and an end shape shorter than its start blends its
    // missing edges as the start's.
    bool readMorph(SwfStream& stream, int32_t tagCode, MovieDefinitionSub* movie);
    // Blends bounds, styles and edges at t into the inherited arrays.
    void blend(float t);
    // The mesh set of ratio t for a world matrix inside a parent of that
    // pixel scale, built only when the ratio changed since the last call
    // (a changed scale at the same ratio keeps the old set). Blends first.
    // Null for a degenerate matrix or pixel scale.
    MeshSet* meshSetForRatio(float t, const Matrix& world, float pixelScale);

    const ShapeDefinition& startShape() const { return *start_; }
    const ShapeDefinition& endShape() const { return *end_; }
    uint32_t endEdgesOffset() const { return endEdgesOffset_; }
    float cachedRatio() const { return cachedRatio_; }
    // Mesh sets built since the definition was read.
    int32_t meshSetBuilds() const { return meshSetBuilds_; }

private:
    RefPtr<ShapeDefinition> start_;
    RefPtr<ShapeDefinition> end_;
    uint32_t endEdgesOffset_ = 0;
    float blendedRatio_ = -1.0f;
    float cachedRatio_ = -1.0f;
    MeshSet* cachedMeshSet_ = nullptr;  // owned
    int32_t meshSetBuilds_ = 0;
};

// Registers the loaders of tags 46 and 84; installDisplayTagLoaders calls
// it.
void registerMorphShapeTagLoaders();
void loadDefineMorphShape(SwfStream& stream, int32_t tagCode, MovieDefinitionSub* definition);

}  // namespace swf
