// Turns a shape's paths into the meshes of one mesh set: per fill style a
// triangle mesh (filled by the GLU polygon tessellator, with holes and
// self-intersections by the odd winding rule) and optionally an alpha
// fringe around it; per line style line strips in pixels, or outline
// polygons when line outlining is on. Everything runs on the UI thread:
// the switches and the tessellator's vertex pool are process-wide.
#pragma once

namespace swf {

class MeshSet;
class ShapeDefinition;

// Fills an empty mesh set from the shape for a flatness tolerance. A flush
// that needs more vertices than the pool holds (8192) or a mesh past 16-bit
// indices is skipped with a log line rather than drawn wrong.
void tessellateShape(MeshSet& set, const ShapeDefinition& shape, float tolerance);

// Every fill that is not a bitmap fill gets an anti-aliasing fringe.
void setFillEdgeAntialiasing(bool on);
bool getFillEdgeAntialiasing();
// Lines become filled outline polygons with a fringe instead of strips.
void setLineOutlining(bool on);
bool getLineOutlining();

}  // namespace swf
