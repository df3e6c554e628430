// Vector shapes: the shape definition with its fill styles, line styles
// and paths, the canvas scripts draw into (a shape definition that grows
// by the drawing methods' path rules), and the display object that shows
// a shape definition inside a clip.
#pragma once

#include <cstdint>
#include <string>

#include "ui/display/character.h"
#include "ui/script/containers.h"
#include "ui/script/records.h"
#include "ui/script/ref_counted.h"

namespace swf {

// One stop of a gradient fill.
struct GradientEntry {
    Rgba color;
    uint8_t ratio = 0;
};

struct FillStyle {
    static constexpr uint8_t kSolid = 0x00;
    static constexpr uint8_t kRepeatingBitmap = 0x42;
    static constexpr uint8_t kClippedBitmap = 0x43;

    uint8_t type = kSolid;
    Rgba color;
    // Maps shape coordinates into the bitmap's (or gradient's) space.
    Matrix matrix;
    // The bitmap of a bitmap fill, held by reference.
    RefPtr<RefCounted> bitmap;
    SwfArray<GradientEntry> gradient;
};

struct LineStyle {
    uint16_t width = 0;
    Rgba color;
};

// A straight edge has its control point on its anchor.
struct ShapeEdge {
    float controlX = 0, controlY = 0, anchorX = 0, anchorY = 0;
};

// Styles are 1-based indexes into the shape's lists, 0 for none.
struct ShapePath {
    int32_t leftFill = 0;
    int32_t rightFill = 0;
    int32_t lineStyle = 0;
    float startX = 0, startY = 0;
    SwfArray<ShapeEdge> edges;
    uint8_t newShape = 0;
};

// The outline of a shape at one resolution: every path flattened into a
// polyline, curves cut into segments no farther than the resolution from
// the curve. Fills and strokes are triangulated from it by the renderer.
struct ShapeMesh {
    float resolution = 0;
    // Per path, the index of its first point; points are x, y pairs.
    SwfArray<int32_t> pathStarts;
    SwfArray<float> points;
};

// A character definition made of vector paths (class test 13). Owned by
// the movie's dictionary or, for a canvas, by the clip that draws into it.
class ShapeDefinition : public RefCounted {
public:
    ShapeDefinition() = default;
    ~ShapeDefinition() override;

    virtual bool is(int32_t classId) const { return classId == 13; }

    SwfArray<FillStyle>& fillStyles() { return fillStyles_; }
    SwfArray<LineStyle>& lineStyles() { return lineStyles_; }
    SwfArray<ShapePath>& paths() { return paths_; }
    const SwfArray<FillStyle>& fillStyles() const { return fillStyles_; }
    const SwfArray<LineStyle>& lineStyles() const { return lineStyles_; }
    const SwfArray<ShapePath>& paths() const { return paths_; }

    // The extent of every path's start, controls and anchors; all zero for
    // a shape without edges.
    const Rect& bounds() const { return bounds_; }
    virtual void recomputeBounds();
    // Drops the meshes built so far; the next request builds them again.
    void invalidateMeshes();
    // The mesh for a resolution (pixels of curve error allowed, at least
    // 1/64), built on first request and kept until invalidated.
    virtual const ShapeMesh& getMesh(float resolution);
    // Builds made since the shape was created (a changed shape builds anew).
    int32_t meshBuilds() const { return meshBuilds_; }

protected:
    void buildMesh(float resolution);
    static Rect pathBounds(const SwfArray<ShapePath>& paths);

    SwfArray<FillStyle> fillStyles_;
    SwfArray<LineStyle> lineStyles_;
    SwfArray<ShapePath> paths_;
    Rect bounds_;
    ShapeMesh mesh_;
    bool meshValid_ = false;
    int32_t meshBuilds_ = 0;
};

// The drawing of one clip (class tests 13 and 23). Scripts append styles
// and edges; nothing but clear removes them. The records live in the
// canvas's own lists and are copied into the shape's lists when a mesh is
// asked for, so a mesh never sees a half-drawn path list.
class Canvas : public ShapeDefinition {
public:
    Canvas();

    bool is(int32_t classId) const override {
        return classId == 23 || ShapeDefinition::is(classId);
    }

    void clear();
    void beginFill(const Rgba& color);
    // Holds a reference on the bitmap; the fill keeps the inverse of the
    // matrix, since fills map shape points into bitmap space.
    void beginBitmapFill(RefCounted* bitmap, const Matrix& matrix, bool repeat);
    void addLineStyle(uint16_t width, const Rgba& color);
    // Closes the current path when there is one and a fill, then opens a
    // new path at the pen with the current styles.
    void startPath(bool newShape);
    void moveTo(float x, float y);
    void lineTo(float x, float y);
    void curveTo(float controlX, float controlY, float anchorX, float anchorY);
    void endFill();
    // Copies the drawing into the shape's lists (when it changed since the
    // last copy) and builds their mesh.
    const ShapeMesh& tessellate(float resolution);
    const ShapeMesh& getMesh(float resolution) override { return tessellate(resolution); }
    // From the drawn paths, which the shape's own lists lag behind.
    void recomputeBounds() override;

    float penX() const { return penX_; }
    float penY() const { return penY_; }
    int32_t currentFill() const { return currentFill_; }
    int32_t currentLine() const { return currentLine_; }
    void setCurrentLine(int32_t index) { currentLine_ = index; }
    int32_t currentPath() const { return currentPath_; }
    const SwfArray<FillStyle>& drawnFills() const { return fills_; }
    const SwfArray<LineStyle>& drawnLines() const { return lines_; }
    const SwfArray<ShapePath>& drawnPaths() const { return drawn_; }

    // The drawing as text, one record a line: fill styles, line styles,
    // then each path with its edges. Tests compare it with golden listings.
    std::string describe() const;

private:
    void addEdge(float controlX, float controlY, float anchorX, float anchorY);
    void closeCurrentPath();
    void drawingChanged();

    float penX_ = 0, penY_ = 0;
    int32_t currentFill_ = 0;
    int32_t currentLine_ = 0;
    int32_t currentPath_ = -1;
    SwfArray<FillStyle> fills_;
    SwfArray<LineStyle> lines_;
    SwfArray<ShapePath> drawn_;
};

// A display object showing a shape definition (kind 3).
class ShapeCharacter : public Character {
public:
    ShapeCharacter(PlayerContext* context, Character* parent, int32_t id, ShapeDefinition* shape);

    bool is(int32_t classId) const override { return classId == 3 || Character::is(classId); }
    const char* typeName() const override { return "shape"; }
    ShapeDefinition* shape() const { return shape_.get(); }
    // The shape's bounds through the character's matrix.
    Rect getBounds() override;

private:
    RefPtr<ShapeDefinition> shape_;
};

}  // namespace swf
