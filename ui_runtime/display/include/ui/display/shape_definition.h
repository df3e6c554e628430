// Vector shapes: the shape definition with its fill styles, line styles
// and paths, the canvas scripts draw into (a shape definition that grows
// by the drawing methods' path rules), and the display object that shows
// a shape definition inside a clip.
#pragma once

#include <cstdint>
#include <string>

#include "ui/display/character.h"
#include "ui/movie/character_definition.h"
#include "ui/render/engine_batch.h"
#include "ui/render/render_handler.h"
#include "ui/script/containers.h"
#include "ui/script/records.h"
#include "ui/script/ref_counted.h"

namespace swf {

class MovieDefinitionSub;
class SwfStream;

// One stop of a gradient fill. A new stop is ratio 0 in opaque white.
struct GradientEntry {
    Rgba color{255, 255, 255, 255};
    uint8_t ratio = 0;
};

// The texture of a gradient fill: RGBA texels, row by row. Counted, so that
// the fills sharing it (a copied canvas, a blended morph) keep it alive.
class GradientImage : public RefCounted {
public:
    GradientImage(int32_t width, int32_t height, const char* name);
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    const char* name() const { return name_; }
    uint8_t* texel(int32_t x, int32_t y) { return &rgba_[(y * width_ + x) * 4]; }
    const uint8_t* texel(int32_t x, int32_t y) const { return &rgba_[(y * width_ + x) * 4]; }
    // The bitmap the renderer paints the gradient with, made from a copy of
    // the texels on first use (with a texture once a render handler exists).
    BitmapInfo* bitmapInfo();

private:
    int32_t width_;
    int32_t height_;
    const char* name_;
    SwfArray<uint8_t> rgba_;
    RefPtr<BitmapInfo> bitmapInfo_;
    bool bitmapMadeWithHandler_ = false;
};

struct FillStyle {
    static constexpr uint8_t kSolid = 0x00;
    static constexpr uint8_t kLinearGradient = 0x10;
    static constexpr uint8_t kRadialGradient = 0x12;
    static constexpr uint8_t kFocalGradient = 0x13;
    static constexpr uint8_t kRepeatingBitmap = 0x40;
    static constexpr uint8_t kClippedBitmap = 0x41;
    static constexpr uint8_t kRepeatingBitmapNoSmooth = 0x42;
    static constexpr uint8_t kClippedBitmapNoSmooth = 0x43;

    uint8_t type = kSolid;
    Rgba color{255, 255, 255, 255};
    // Maps shape coordinates into the bitmap's space (bitmap fills).
    Matrix matrix;
    // The bitmap of a bitmap fill, held by reference.
    RefPtr<RefCounted> bitmap;
    SwfArray<GradientEntry> gradient;
    // Maps shape coordinates onto the texels of the gradient image.
    Matrix gradientMatrix;
    RefPtr<GradientImage> gradientBitmap;

    static bool isBitmapFill(uint8_t type) { return type >= 0x40 && type <= 0x43; }
    // One FILLSTYLE record of a tag of that code (colours carry alpha above
    // 22). Bitmap fills look their bitmap up in `movie` (may be null). False
    // when the record was cut by the end of its tag.
    bool read(SwfStream& stream, int32_t tagCode, MovieDefinitionSub* movie);
    // The gradient's colour at a ratio 0 to 255; transparent black for a
    // gradient without stops, which has nothing to paint.
    Rgba gradientColorAt(int32_t ratio) const;
    // 256 x 8 texels for a linear gradient, 64 x 64 for a radial one, null
    // for other types.
    RefPtr<GradientImage> makeGradientBitmap() const;
    // Loads the style into the render handler's paint; a style with no paint
    // to give (a bitmap fill whose bitmap is missing, a focal gradient)
    // leaves it unchanged.
    void apply(DrawState& state);
    // The bitmap a fill's counted bitmap object paints with: a bitmap, a
    // bitmap definition or a gradient image; null for anything else.
    static BitmapInfo* paintBitmapOf(RefCounted* object);
    // Makes this fill the blend of two fills at t (0 to 1), for morph
    // shapes: colours, matrices and the records this fill already has are
    // blended (missing records of either side count as the other side's);
    // the gradient texture is dropped and rebuilt on the next apply.
    void setLerp(const FillStyle& start, const FillStyle& end, float t);
    // A morph fill record: one type byte, then the start and end data
    // interleaved, into the two fills. False when it was cut.
    static bool readMorph(SwfStream& stream, MovieDefinitionSub* movie, FillStyle& start,
                          FillStyle& end);
};

struct LineStyle {
    // Drawn canvases keep their widths in pixels here; read records keep
    // their width in `pixelWidth` (the twips over 20) and set this to the
    // twips.
    uint16_t width = 0;
    Rgba color{255, 255, 255, 255};
    float pixelWidth = -1;
    // Only a LINESTYLE2 record with its fill flag carries a fill.
    FillStyle fill;
    uint8_t startCap = 0;
    uint8_t join = 0;
    bool hasFill = false;
    bool noHorizontalScale = false;
    bool noVerticalScale = false;
    bool pixelHinting = false;
    bool noClose = false;
    uint8_t endCap = 0;
    // 8.8 fixed point, kept as read; only a miter join stores one.
    uint16_t miterLimit = 0;

    float lineWidth() const { return pixelWidth >= 0 ? pixelWidth : width; }
    // A LINESTYLE record, or LINESTYLE2 in a tag of code 83. False when
    // the record was cut.
    bool read(SwfStream& stream, int32_t tagCode, MovieDefinitionSub* movie);
    // The line colour and width; the embedded fill is not applied.
    void apply(DrawState& state) const;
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

// The geometry of a shape for one flatness tolerance, one layer per style
// set: fill meshes by fill-style slot and line strips. The tessellator fills
// it; the shape keeps one per level of detail it was drawn at.
struct FillMesh {
    SwfArray<Point> stripVertices;
    SwfArray<Point> triangleVertices;
    SwfArray<uint16_t> triangleIndices;
    SwfArray<Point> fringeVertices;
    SwfArray<uint16_t> fringeIndices;
    SwfArray<uint8_t> fringeAlphas;
    bool noFringe = true;
    Rect bounds{3.4028235e38f, -3.4028235e38f, 3.4028235e38f, -3.4028235e38f};
    // What a fringe primitive hands the render handler: the fringe alphas as
    // edge bytes (kept pointing at them by addFringe).
    EdgeAlphaRecord fringeEdges{nullptr, 1};
    // What the engine handler placed for each of the three primitives when
    // it last drew them (drawing changes them, the mesh stays the same).
    mutable MeshVertexCache stripCache;
    mutable MeshVertexCache triangleCache;
    mutable MeshVertexCache fringeCache;

    // Indices count from the first vertex of the same call.
    void addTriangles(const Point* vertices, int32_t vertexCount, const uint16_t* indices,
                      int32_t indexCount);
    void addFringe(const Point* vertices, const uint8_t* alphas, int32_t vertexCount,
                   const uint16_t* indices, int32_t indexCount, bool flag);
};

struct LineStrip {
    int32_t styleIndex = 0;  // 0-based into the line styles
    SwfArray<Point> points;
    Rect bounds;
};

struct MeshLayer {
    SwfArray<FillMesh*> meshes;       // owned; null for slots without a mesh
    SwfArray<LineStrip*> lineStrips;  // owned
};

class MeshSet {
public:
    explicit MeshSet(float tolerance) : tolerance_(tolerance) {}
    ~MeshSet();
    MeshSet(const MeshSet&) = delete;
    MeshSet& operator=(const MeshSet&) = delete;

    float tolerance() const { return tolerance_; }
    const SwfArray<MeshLayer*>& layers() const { return layers_; }
    void addLayer();
    // The mesh of a fill slot in the last layer, made on first use. Null
    // for a negative slot or before any layer.
    FillMesh* meshAt(int32_t slot);
    void setStrip(int32_t slot, const Point* points, int32_t count);
    void addLineStrip(int32_t styleIndex, const Point* points, int32_t count);
    // Submits every layer to the render handler under the world matrix and
    // colour transform: each mesh with the fill of its slot, then the line
    // strips with their line styles. Slots and strips without a style are
    // skipped; nothing happens without a render handler.
    void display(const Matrix& world, const ColorTransform& colorTransform,
                 SwfArray<FillStyle>& fills, const SwfArray<LineStyle>& lines) const;

private:
    float tolerance_;
    SwfArray<MeshLayer*> layers_;
};

// A character definition made of vector paths (class test 13). Owned by
// the movie's dictionary or, for a canvas, by the clip that draws into it.
class ShapeDefinition : public CharacterDefinition {
public:
    ShapeDefinition() = default;
    explicit ShapeDefinition(PlayerContext* context) { setDefinitionPlayer(context); }
    ~ShapeDefinition() override;

    int32_t definitionKind() const override { return kShape; }
    bool is(int32_t classId) const override { return classId == 13; }
    // Draws the instance with the mesh set of its scale (the instance's
    // world matrix inside its parent's pixel scale).
    void display(Character* instance) override;

    // The body of a DefineShape tag (codes 2, 22, 32, 83) after its id; the
    // styles and bounds only with `withStyles` (glyphs and morph ends carry
    // records alone). False when the body was cut: what was read is kept.
    bool read(SwfStream& stream, int32_t tagCode, bool withStyles, MovieDefinitionSub* movie);
    void copyFrom(const ShapeDefinition& other);
    // Whether a point of the shape's own space (pixels) is inside one of
    // its filled paths, by the even-odd rule on the exact curves.
    bool pointTest(float x, float y) override;
    void getBound(Rect& out) override { out = bounds_; }
    void setBounds(const Rect& bounds) { bounds_ = bounds; }
    // Start and anchor points of every path in pixels; (5e8, -5e8, 5e8,
    // -5e8) without paths.
    void computeBounds(Rect& out) const;
    const Rect& edgeBounds() const { return edgeBounds_; }
    bool usesNonScalingStrokes() const { return nonScalingStrokes_; }
    bool usesScalingStrokes() const { return scalingStrokes_; }

    // The mesh set to draw with under `world` inside a parent of that pixel
    // scale: a cached set whose tolerance is within a factor of three below
    // the wanted one, or a new set at 0.75 of it. Null for a degenerate
    // matrix.
    MeshSet* meshSetFor(const Matrix& world, float pixelScale);
    virtual MeshSet* createMeshSet(float tolerance);
    void clearMeshCache();
    const SwfArray<MeshSet*>& meshSets() const { return meshSets_; }
    // The process-wide multiplier of every wanted tolerance.
    static float& toleranceFactor();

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
    Rect edgeBounds_;
    bool nonScalingStrokes_ = false;
    bool scalingStrokes_ = false;
    SwfArray<MeshSet*> meshSets_;  // owned, largest tolerance first
    // The set meshSetFor found last, with what it was asked (the matrix's
    // scale and rotation, the pixel scale and the tolerance factor); none
    // after the cache changed.
    struct LastSetFor {
        MeshSet* set = nullptr;
        float asked[6] = {};
    };
    LastSetFor lastSetFor_;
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
    // Makes this canvas a copy of another: the shape, the pen and the
    // drawing in progress (fills, line styles, paths with their edges).
    void copyDrawingFrom(const Canvas& source);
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
    // Draws the drawing as it is now.
    void display(Character* instance) override;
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
    // The drawing changed: meshes are stale.
    void changed();

    float penX_ = 0, penY_ = 0;
    uint32_t revision_ = 1;
    uint32_t displayedRevision_ = 0;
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

// Registers the DefineShape loaders (codes 2, 22, 32, 83) with the tag
// registry; installDisplayTagLoaders calls it.
void registerShapeTagLoaders();
// The DefineShape loader itself: the id, then the shape into the movie's
// dictionary.
void loadDefineShape(SwfStream& stream, int32_t tagCode, MovieDefinitionSub* definition);

}  // namespace swf
