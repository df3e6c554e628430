/*
 * Records vector drawings as fills, line styles and paths of straight or quadratic edges, tracks
 * their bounds and flattens them into point lists. A shape definition keeps one mesh and rebuilds
 * it when it is invalid or another resolution is asked for. A canvas adds a pen and a second set
 * of lists that drawing calls write to; the inherited lists, from which meshes are built, are
 * refreshed from it only in display() and tessellate(). Changes to the drawing bump a revision and
 * invalidate the mesh, which is how those two calls learn that their copies are stale. The
 * character at the end places a shape's bounds through its own matrix.
 */
#include "ui/display/shape_definition.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace swf {

namespace {

// Curves are cut into at most this many segments, whatever the resolution.
constexpr int32_t kMaxCurveSegments = 64;

// The first point replaces the rectangle instead of widening it; otherwise whatever r held before
// would count as part of the drawing.
void extendRect(Rect& r, bool& any, float x, float y) {
    if (!any) {
        r = Rect{x, x, y, y};
        any = true;
        return;
    }
    r.xMin = std::min(r.xMin, x);
    r.xMax = std::max(r.xMax, x);
    r.yMin = std::min(r.yMin, y);
    r.yMax = std::max(r.yMax, y);
}

// The format must consume exactly two doubles, since both values are passed on every call.
void appendPair(std::string& out, const char* format, double a, double b) {
    // Adding zero turns a negative zero (an inverted matrix has them) into
    // the zero it equals.
    char text[96];
    std::snprintf(text, sizeof text, format, a + 0.0, b + 0.0);
    out += text;
}

void appendRgba(std::string& out, const Rgba& c) {
    char text[48];
    std::snprintf(text, sizeof text, "#%02X%02X%02X alpha %d", c.r, c.g, c.b, c.a);
    out += text;
}

}  // namespace

ShapeDefinition::~ShapeDefinition() {
    clearMeshCache();
}

// Paths without edges are skipped, so moving the pen around does not widen the bounds. As control
// points are counted, the result may be larger than the curve itself. With no edges at all, a
// default Rect comes back.
Rect ShapeDefinition::pathBounds(const SwfArray<ShapePath>& paths) {
    Rect r;
    bool any = false;
    for (const ShapePath& path : paths) {
        if (path.edges.empty()) {
            continue;
        }
        extendRect(r, any, path.startX, path.startY);
        for (const ShapeEdge& e : path.edges) {
            // The control point bounds a quadratic curve from outside.
            extendRect(r, any, e.controlX, e.controlY);
            extendRect(r, any, e.anchorX, e.anchorY);
        }
    }
    return r;
}

void ShapeDefinition::recomputeBounds() {
    bounds_ = pathBounds(paths_);
}

void ShapeDefinition::invalidateMeshes() {
    meshValid_ = false;
}

// Only one mesh is held, so the returned reference shows new contents after a later call with a
// different resolution. The lower limit keeps the divisor in buildMesh() above zero.
const ShapeMesh& ShapeDefinition::getMesh(float resolution) {
    resolution = std::max(resolution, 1.0f / 64);
    if (!meshValid_ || mesh_.resolution != resolution) {
        buildMesh(resolution);
    }
    return mesh_;
}

void ShapeDefinition::buildMesh(float resolution) {
    mesh_.resolution = resolution;
    mesh_.pathStarts.resize(0);
    mesh_.points.resize(0);
    for (const ShapePath& path : paths_) {
        // Starts count points, not floats, hence the division by two. Paths without edges get an
        // entry and a start point too, so entry i belongs to path i.
        mesh_.pathStarts.push_back(mesh_.points.size() / 2);
        float x = path.startX;
        float y = path.startY;
        mesh_.points.push_back(x);
        mesh_.points.push_back(y);
        for (const ShapeEdge& e : path.edges) {
            int32_t segments = 1;
            if (e.controlX != e.anchorX || e.controlY != e.anchorY) {
                // A quadratic strays from its chord by at most a quarter of
                // |p0 - 2c + p2|; the error falls with the square of the
                // number of segments.
                const double dx = x - 2.0 * e.controlX + e.anchorX;
                const double dy = y - 2.0 * e.controlY + e.anchorY;
                const double deviation = std::sqrt(dx * dx + dy * dy) / 4;
                // Start (0,0), control (50,100) and anchor (100,0) give dx 0, dy -200 and a
                // deviation of 50; at resolution 0.5 that is sqrt(100), or 10 segments. A control
                // point midway on the chord gives 0, which the clamp raises to 1. Once the
                // deviation exceeds 4096 times the resolution, the upper limit wins and the curve
                // is coarser than requested.
                const double n = std::ceil(std::sqrt(deviation / resolution));
                segments = static_cast<int32_t>(std::clamp(n, 1.0, double{kMaxCurveSegments}));
            }
            // The start point is already in the list, so i begins at 1. At the last step t is
            // exactly 1 and the point lands on the anchor, which lets the next edge join without a
            // gap.
            for (int32_t i = 1; i <= segments; ++i) {
                const float t = static_cast<float>(i) / segments;
                const float u = 1 - t;
                mesh_.points.push_back(u * u * x + 2 * u * t * e.controlX + t * t * e.anchorX);
                mesh_.points.push_back(u * u * y + 2 * u * t * e.controlY + t * t * e.anchorY);
            }
            x = e.anchorX;
            y = e.anchorY;
        }
    }
    meshValid_ = true;
    ++meshBuilds_;
}

Canvas::Canvas() {
    clear();
}

void Canvas::clear() {
    fills_.clear();
    lines_.clear();
    drawn_.clear();
    // The copies the last mesh was built from hold the bitmaps too.
    fillStyles_.clear();
    lineStyles_.clear();
    paths_.clear();
    penX_ = penY_ = 0;
    currentFill_ = 0;
    currentLine_ = 0;
    // -1 means no open path; the next edge then starts one at the pen.
    currentPath_ = -1;
    changed();
    recomputeBounds();
}

void Canvas::copyDrawingFrom(const Canvas& source) {
    if (&source == this) {
        return;
    }
    copyFrom(source);
    fills_ = source.fills_;
    lines_ = source.lines_;
    drawn_ = source.drawn_;
    penX_ = source.penX_;
    penY_ = source.penY_;
    currentFill_ = source.currentFill_;
    currentLine_ = source.currentLine_;
    currentPath_ = source.currentPath_;
    // Bumps this canvas's own revision, so its next display() takes the copied drawing over.
    changed();
    recomputeBounds();
}

// Measures the list being drawn to, not the inherited paths, so the bounds are current even before
// the drawing is displayed.
void Canvas::recomputeBounds() {
    bounds_ = pathBounds(drawn_);
}

void Canvas::beginFill(const Rgba& color) {
    FillStyle fill;
    fill.color = color;
    fills_.push_back(fill);
    // Style numbers are one-based: after the push the size is the new fill's number, and 0 stands
    // for no fill.
    currentFill_ = fills_.size();
    startPath(true);
}

void Canvas::beginBitmapFill(RefCounted* bitmap, const Matrix& matrix, bool repeat) {
    FillStyle fill;
    fill.type = repeat ? FillStyle::kRepeatingBitmapNoSmooth : FillStyle::kClippedBitmapNoSmooth;
    fill.bitmap = bitmap;
    // The inverse is stored, so describe() prints the inverted matrix and not the one passed in.
    fill.matrix = matrix.inverse();
    fills_.push_back(fill);
    currentFill_ = fills_.size();
    startPath(true);
}

void Canvas::addLineStyle(uint16_t width, const Rgba& color) {
    LineStyle line;
    line.width = width;
    line.color = color;
    lines_.push_back(line);
    currentLine_ = lines_.size();
    startPath(true);
}

// Adds a straight edge back to the start unless the last anchor is exactly there. The pen stays
// where it was, and the bounds cannot grow because the start is already in them.
void Canvas::closeCurrentPath() {
    if (currentPath_ < 0 || currentPath_ >= drawn_.size()) {
        return;
    }
    ShapePath& path = drawn_[currentPath_];
    if (path.edges.empty()) {
        return;
    }
    const ShapeEdge& last = path.edges.back();
    if (last.anchorX != path.startX || last.anchorY != path.startY) {
        path.edges.push_back(ShapeEdge{path.startX, path.startY, path.startX, path.startY});
    }
}

// With a fill active, the path being left is closed first. After (0,0), (10,0), (10,10), a move to
// (50,50) appends an edge back to (0,0) and opens a path at (50,50). The bounds are left alone, as
// a path without edges does not count in them.
void Canvas::startPath(bool newShape) {
    if (currentPath_ >= 0 && currentFill_ != 0) {
        closeCurrentPath();
    }
    ShapePath path;
    path.leftFill = currentFill_;
    path.lineStyle = currentLine_;
    path.startX = penX_;
    path.startY = penY_;
    path.newShape = newShape ? 1 : 0;
    drawn_.push_back(path);
    currentPath_ = drawn_.size() - 1;
    changed();
}

void Canvas::moveTo(float x, float y) {
    // A move to the pen's own position keeps the current path going instead of splitting it.
    if (x == penX_ && y == penY_) {
        return;
    }
    penX_ = x;
    penY_ = y;
    startPath(false);
}

void Canvas::lineTo(float x, float y) {
    addEdge(x, y, x, y);
}

void Canvas::curveTo(float controlX, float controlY, float anchorX, float anchorY) {
    addEdge(controlX, controlY, anchorX, anchorY);
}

void Canvas::addEdge(float controlX, float controlY, float anchorX, float anchorY) {
    if (currentPath_ < 0) {
        startPath(true);
    }
    // Taken after startPath(), whose push_back may move the array's elements.
    ShapePath& path = drawn_[currentPath_];
    if (path.edges.empty()) {
        // Fills are closed back to the first edge's start, so every path
        // begins with an edge at the pen.
        path.edges.push_back(ShapeEdge{penX_, penY_, penX_, penY_});
    }
    // The pen moves only after the opening edge above has used its old position. A first line from
    // (0,0) to (10,0) thus stores two edges, one at (0,0) and one to (10,0).
    penX_ = anchorX;
    penY_ = anchorY;
    path.edges.push_back(ShapeEdge{controlX, controlY, anchorX, anchorY});
    drawingChanged();
}

void Canvas::endFill() {
    closeCurrentPath();
    currentPath_ = -1;
    currentFill_ = 0;
    recomputeBounds();
}

void Canvas::drawingChanged() {
    changed();
    recomputeBounds();
}

void Canvas::changed() {
    invalidateMeshes();
    ++revision_;
}

void Canvas::display(Character* instance) {
    // The display meshes are built from the shape's own lists, which lag
    // behind the drawing: copy it and drop the meshes of older drawings.
    if (displayedRevision_ != revision_) {
        fillStyles_ = fills_;
        lineStyles_ = lines_;
        paths_ = drawn_;
        clearMeshCache();
        invalidateMeshes();
        displayedRevision_ = revision_;
    }
    ShapeDefinition::display(instance);
}

const ShapeMesh& Canvas::tessellate(float resolution) {
    // changed() clears this flag, so it also tells that the copied lists are out of date. Asking
    // for another resolution of an unchanged drawing rebuilds from the lists already copied.
    if (!meshValid_) {
        fillStyles_ = fills_;
        lineStyles_ = lines_;
        paths_ = drawn_;
    }
    return ShapeDefinition::getMesh(resolution);
}

// Fills and lines are numbered from 1 to match the numbers paths refer to, while paths count from
// 0. The drawing lists are read directly, so the text does not depend on a prior display().
std::string Canvas::describe() const {
    std::string out;
    for (int32_t i = 0; i < fills_.size(); ++i) {
        const FillStyle& f = fills_[i];
        out += "fill " + std::to_string(i + 1);
        if (f.type == FillStyle::kSolid) {
            out += " solid ";
            appendRgba(out, f.color);
        } else {
            char text[32];
            std::snprintf(text, sizeof text, " bitmap 0x%02X", f.type);
            out += text;
            const Matrix& m = f.matrix;
            // Printed as the two rows of the linear part, then the translation.
            appendPair(out, " matrix %g %g", m.m00, m.m01);
            appendPair(out, " %g %g", m.m10, m.m11);
            appendPair(out, " %g %g", m.m02, m.m12);
        }
        out += "\n";
    }
    for (int32_t i = 0; i < lines_.size(); ++i) {
        out += "line " + std::to_string(i + 1) + " width " + std::to_string(lines_[i].width) + " ";
        appendRgba(out, lines_[i].color);
        out += "\n";
    }
    for (int32_t i = 0; i < drawn_.size(); ++i) {
        const ShapePath& p = drawn_[i];
        out += "path " + std::to_string(i) + " fill " + std::to_string(p.leftFill) + "/" +
               std::to_string(p.rightFill) + " line " + std::to_string(p.lineStyle);
        appendPair(out, " start %g %g", p.startX, p.startY);
        out += p.newShape ? " new\n" : "\n";
        for (const ShapeEdge& e : p.edges) {
            if (e.controlX == e.anchorX && e.controlY == e.anchorY) {
                appendPair(out, "  line %g %g\n", e.anchorX, e.anchorY);
            } else {
                appendPair(out, "  curve %g %g", e.controlX, e.controlY);
                appendPair(out, " %g %g\n", e.anchorX, e.anchorY);
            }
        }
    }
    return out;
}

ShapeCharacter::ShapeCharacter(PlayerContext* context, Character* parent, int32_t id,
                               ShapeDefinition* shape)
    : Character(context, parent, id, 3), shape_(shape) {}

Rect ShapeCharacter::getBounds() {
    // A character without a shape falls back to its own local bounds; both cases go through the
    // same matrix.
    return shape_ ? matrix().transform(shape_->bounds()) : matrix().transform(localBounds);
}

}  // namespace swf
