/*
 * Parses shape tags into paths and keeps the triangle meshes made from them. loadDefineShape has
 * read() collect bounds, styles and edge records, with path coordinates in twips, and then hands
 * the shape to the timeline. For drawing, meshSetFor picks a cached MeshSet or tessellates a new
 * one to suit the scale on screen, and the MeshSet and FillMesh methods store that output in
 * layers. Paths are the source and mesh sets are derived from them, so clearMeshCache loses
 * nothing that cannot be tessellated again.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "ui/display/shape_definition.h"
#include "ui/display/shape_tessellator.h"
#include "ui/movie/execute_tag.h"
#include "ui/movie/movie_stream.h"
#include "ui/movie/sprite_definition.h"
#include "ui/movie/tag_loader.h"
#include "ui/script/host.h"

namespace swf {

namespace {

constexpr int32_t kTagDefineShape = 2;
constexpr int32_t kTagDefineShape2 = 22;
constexpr int32_t kTagDefineShape3 = 32;
constexpr int32_t kTagDefineShape4 = 83;

// A gradient record takes three bytes and its texture up to 16 KB, so a
// hostile tag could ask for gigabytes of textures. Past this many in one
// shape the textures are dropped at read time; the fills build them when
// they are first applied, which only drawn fills are.
constexpr int32_t kGradientTexturesPerShape = 1024;

// Mesh indices and primitive vertex counts are 16 bits wide.
constexpr int32_t kMaxMeshVertices = 65535;

void keepWithinTextureBudget(FillStyle& fill, int32_t& budget) {
    if (fill.gradientBitmap) {
        if (budget > 0) {
            --budget;
        } else {
            fill.gradientBitmap.reset();
        }
    }
}
void keepWithinTextureBudget(LineStyle& line, int32_t& budget) {
    keepWithinTextureBudget(line.fill, budget);
}

// Reads a style array's count and records, appending them. The extended
// count follows 0xFF for fills only after DefineShape, for lines always.
template <class Style>
bool readStyleArray(SwfStream& stream, int32_t tagCode, bool fills, MovieDefinitionSub* movie,
                    int32_t& textureBudget, SwfArray<Style>& out) {
    // For DefineShape fills 0xFF is the plain count 255. Elsewhere it announces a 16-bit count, so
    // the bytes FF 2C 01 mean 300 styles.
    int32_t count = stream.readU8();
    if (count == 0xFF && (!fills || tagCode > kTagDefineShape)) {
        count = stream.readU16();
    }
    for (int32_t i = 0; i < count; ++i) {
        Style style;
        if (!style.read(stream, tagCode, movie)) {
            // A cut record is dropped: every record takes at least a byte,
            // so a huge count ends at the tag's end.
            return false;
        }
        keepWithinTextureBudget(style, textureBudget);
        out.push_back(style);
    }
    return true;
}

void extendBounds(float& lo, float& hi, float v) {
    lo = std::min(lo, v);
    hi = std::max(hi, v);
}

// Crossings of the ray from (x, y) towards +x with one path (twips).
int32_t pathCrossings(const ShapePath& path, float x, float y) {
    int32_t count = 0;
    float x0 = path.startX;
    float y0 = path.startY;
    for (const ShapeEdge& e : path.edges) {
        const float x1 = e.anchorX;
        const float y1 = e.anchorY;
        // A straight edge is stored with its control point on its end anchor. The test finds
        // whether the edge meets the ray right of x without dividing: both sides are multiplied by
        // y1 - y0, so the comparison flips when y falls along the edge. For an edge from (0, 0) to
        // (10, 20) and the point (2, 10), m is 100 and o is 40, so it counts. A horizontal edge
        // matches neither branch.
        if (e.controlX == x1 && e.controlY == y1) {
            const double m = (double{y} - y0) * (double{x1} - x0) + double{x0} * (double{y1} - y0);
            const double o = double{x} * (double{y1} - y0);
            if (y0 < y && y <= y1) {
                count += m > o ? 1 : 0;
            } else if (y0 > y && y >= y1) {
                count += m < o ? 1 : 0;
            }
        } else {
            const float cx = e.controlX;
            const float cy = e.controlY;
            // A curve stays within the triangle of its three points, so it cannot cross if they
            // all lie above, below or left of the ray's start. Right is not tested, as that is
            // where crossings count.
            const bool below = y0 < y && cy < y && y1 < y;
            const bool above = y0 > y && cy > y && y1 > y;
            const bool left = x0 < x && cx < x && x1 < x;
            if (!below && !above && !left) {
                const double a = double{y0} + y1 - 2.0 * cy;
                const double b = 2.0 * (double{cy} - y0);
                const double c = double{y0} - y;
                const double d = b * b - 4 * a * c;
                if (d >= 0) {
                    // Adding the square root with b's own sign avoids subtracting two nearly equal
                    // numbers; the other root follows as c / q. When a is 0 the height is linear
                    // in t, q is -b and c / q is the one answer. A root of -1 means none, as it
                    // fails the range test on t.
                    const double q = -(b + (b < 0 ? -1.0 : 1.0) * std::sqrt(d)) / 2;
                    const double roots[2] = {a != 0 ? q / a : -1.0, q != 0 ? c / q : -1.0};
                    for (double t : roots) {
                        if (t >= 0 && t < 1 &&
                            x < x0 + 2 * t * (double{cx} - x0) +
                                    t * t * (double{x0} + x1 - 2.0 * cx)) {
                            ++count;
                        }
                    }
                }
            }
        }
        x0 = x1;
        y0 = y1;
    }
    return count;
}

void freeLayer(MeshLayer* layer) {
    for (FillMesh* mesh : layer->meshes) {
        delete mesh;
    }
    for (LineStrip* strip : layer->lineStrips) {
        delete strip;
    }
    delete layer;
}

// Starts inverted so that the first point sets both ends of each range. With count 0 the rectangle
// stays inverted.
Rect pointBounds(const Point* points, int32_t count) {
    Rect r{3.4028235e38f, -3.4028235e38f, 3.4028235e38f, -3.4028235e38f};
    for (int32_t i = 0; i < count; ++i) {
        extendBounds(r.xMin, r.xMax, points[i].x);
        extendBounds(r.yMin, r.yMax, points[i].y);
    }
    return r;
}

}  // namespace

// Returns true only if the end record was reached without a read past the tag. On false, the
// styles and paths gathered so far stay in the shape. With withStyles false, no bounds or leading
// style arrays are read and the edge data is expected at once.
bool ShapeDefinition::read(SwfStream& stream, int32_t tagCode, bool withStyles,
                           MovieDefinitionSub* movie) {
    const int32_t overruns = stream.overruns();
    // One budget covers fills, line fills and later style sets alike, so reading leaves a shape
    // with at most 1024 gradient textures.
    int32_t textureBudget = kGradientTexturesPerShape;
    if (withStyles) {
        readRect(stream, bounds_);
        if (tagCode == kTagDefineShape4) {
            readRect(stream, edgeBounds_);
            const uint8_t flags = stream.readU8();
            nonScalingStrokes_ = (flags & 0x02) != 0;
            scalingStrokes_ = (flags & 0x01) != 0;
        }
        if (!readStyleArray(stream, tagCode, true, movie, textureBudget, fillStyles_) ||
            !readStyleArray(stream, tagCode, false, movie, textureBudget, lineStyles_)) {
            return false;
        }
    }
    stream.align();
    int fillBits = static_cast<int>(stream.readUInt(4));
    int lineBits = static_cast<int>(stream.readUInt(4));
    // Records number styles from 1 within the current style set, with 0 for none, while the arrays
    // hold the sets one after another. The bases bridge the two: with three fills read earlier,
    // index 2 of a new set is stored as 5.
    int32_t fillBase = 0;
    int32_t lineBase = 0;
    float x = 0;
    float y = 0;
    ShapePath current;
    // Ends the running path if it has edges. The next one starts at the pen and inherits the
    // styles, so a record that changes one style leaves the others in force. It must run before a
    // style or the pen is changed, or edges already read would be filed under the new values.
    auto close = [&]() {
        if (!current.edges.empty()) {
            paths_.push_back(current);
            current.edges.resize(0);
            current.startX = x;
            current.startY = y;
        }
    };
    // A cut body ends the records: reads past the tag give zeros, which
    // would otherwise look like an end record only by luck.
    while (stream.overruns() == overruns) {
        if (stream.readUInt(1)) {
            const bool straight = stream.readBit();
            const int n = static_cast<int>(stream.readUInt(4)) + 2;
            if (straight) {
                int32_t dx = 0;
                int32_t dy = 0;
                if (stream.readBit()) {
                    dx = stream.readSInt(n);
                    dy = stream.readSInt(n);
                } else if (stream.readBit()) {
                    dy = stream.readSInt(n);
                } else {
                    dx = stream.readSInt(n);
                }
                x += dx;
                y += dy;
                current.edges.push_back(ShapeEdge{x, y, x, y});
            } else {
                // The control point is relative to the pen, the end anchor to the control point.
                // From (100, 100), deltas (20, 0) and (0, 20) give control (120, 100) and anchor
                // (120, 120).
                const float cx = x + stream.readSInt(n);
                const float cy = y + stream.readSInt(n);
                x = cx + stream.readSInt(n);
                y = cy + stream.readSInt(n);
                current.edges.push_back(ShapeEdge{cx, cy, x, y});
            }
            continue;
        }
        const uint32_t flags = stream.readUInt(5);
        if (flags == 0) {
            close();
            return stream.overruns() == overruns;
        }
        if (flags & 0x01) {
            close();
            const int bits = static_cast<int>(stream.readUInt(5));
            x = static_cast<float>(stream.readSInt(bits));
            y = static_cast<float>(stream.readSInt(bits));
            current.startX = x;
            current.startY = y;
        }
        if (flags & 0x02) {
            close();
            const int32_t v = fillBits > 0 ? static_cast<int32_t>(stream.readUInt(fillBits)) : 0;
            current.leftFill = v == 0 ? 0 : v + fillBase;
        }
        if (flags & 0x04) {
            close();
            const int32_t v = fillBits > 0 ? static_cast<int32_t>(stream.readUInt(fillBits)) : 0;
            current.rightFill = v == 0 ? 0 : v + fillBase;
        }
        if (flags & 0x08) {
            close();
            const int32_t v = lineBits > 0 ? static_cast<int32_t>(stream.readUInt(lineBits)) : 0;
            current.lineStyle = v == 0 ? 0 : v + lineBase;
        }
        if (flags & 0x10) {
            if (!current.edges.empty()) {
                close();
                current.leftFill = current.rightFill = current.lineStyle = -1;
            }
            // A path without edges and with newShape set marks where a new style set begins. The
            // bases are taken before the arrays grow, so they count just the older styles. The
            // index widths are read again because they belong to the new set.
            ShapePath marker;
            marker.newShape = 1;
            paths_.push_back(marker);
            fillBase = fillStyles_.size();
            lineBase = lineStyles_.size();
            if (!readStyleArray(stream, tagCode, true, movie, textureBudget, fillStyles_) ||
                !readStyleArray(stream, tagCode, false, movie, textureBudget, lineStyles_)) {
                break;
            }
            fillBits = static_cast<int>(stream.readUInt(4));
            lineBits = static_cast<int>(stream.readUInt(4));
        }
    }
    // Cut before the end record: the edges read so far are kept.
    close();
    return false;
}

// Mesh sets are not copied: they are plain pointers that clearMeshCache deletes, so two shapes
// holding the same ones would free them twice.
void ShapeDefinition::copyFrom(const ShapeDefinition& other) {
    fillStyles_ = other.fillStyles_;
    lineStyles_ = other.lineStyles_;
    paths_ = other.paths_;
    bounds_ = other.bounds_;
    edgeBounds_ = other.edgeBounds_;
    nonScalingStrokes_ = other.nonScalingStrokes_;
    scalingStrokes_ = other.scalingStrokes_;
}

bool ShapeDefinition::pointTest(float x, float y) {
    if (x < bounds_.xMin || x > bounds_.xMax || y < bounds_.yMin || y > bounds_.yMax) {
        return false;
    }
    x *= 20;
    y *= 20;
    const int32_t fills = fillStyles_.size();
    for (const ShapePath& path : paths_) {
        // A style index of -1 (unset after a new style set) or past the
        // array names no fill: such a path fills nothing.
        if (path.edges.empty() || path.leftFill < 0 || path.leftFill > fills ||
            path.rightFill > fills) {
            continue;
        }
        if (pathCrossings(path, x, y) % 2 == 1) {
            return true;
        }
    }
    return false;
}

// Path twips become pixels here. Edge anchors are counted, control points are not. With no paths
// the result stays inverted, xMin 5e8 and xMax -5e8.
void ShapeDefinition::computeBounds(Rect& out) const {
    Rect r{5e8f, -5e8f, 5e8f, -5e8f};
    for (const ShapePath& path : paths_) {
        extendBounds(r.xMin, r.xMax, path.startX / 20);
        extendBounds(r.yMin, r.yMax, path.startY / 20);
        for (const ShapeEdge& e : path.edges) {
            extendBounds(r.xMin, r.xMax, e.anchorX / 20);
            extendBounds(r.yMin, r.yMax, e.anchorY / 20);
        }
    }
    out = r;
}

// One factor shared by all shapes; the reference lets callers change it. It is part of the key in
// meshSetFor, so a change takes effect at the next lookup.
float& ShapeDefinition::toleranceFactor() {
    static float factor = 1.0f;
    return factor;
}

MeshSet* ShapeDefinition::createMeshSet(float tolerance) {
    MeshSet* set = new MeshSet(tolerance);
    tessellateShape(*set, *this, tolerance);
    return set;
}

MeshSet* ShapeDefinition::meshSetFor(const Matrix& world, float pixelScale) {
    // A shape is mostly drawn under the matrix of the frame before: the set
    // found then is the answer again while the cache holds the same sets.
    const float factor = toleranceFactor();
    const float asked[6] = {world.m00, world.m01, world.m10, world.m11, pixelScale, factor};
    static_assert(sizeof asked == sizeof lastSetFor_.asked, "the same six floats");
    if (lastSetFor_.set != nullptr && std::memcmp(asked, lastSetFor_.asked, sizeof asked) == 0) {
        return lastSetFor_.set;
    }
    lastSetFor_.set = nullptr;
    const double sx = double{world.m00} * world.m00 + double{world.m01} * world.m01;
    const double sy = double{world.m10} * world.m10 + double{world.m11} * world.m11;
    // The longer axis decides, so a shape stretched one way still gets a fine enough mesh. The
    // negated test below also turns away a NaN pixelScale.
    const double scale = std::sqrt(std::max(sx, sy));
    if (std::fabs(scale) < 0.000001 || !(pixelScale > 0)) {
        return nullptr;
    }
    // The tolerance shrinks as the scale grows. At scale 2, with pixelScale and factor 1, wanted
    // is 0.5 and a new set is made at 0.375. That set can serve wanted values above 0.375 and up
    // to 1.125, which is scales from about 0.89 to 2.67, so small zoom changes reuse it.
    const float wanted = static_cast<float>(1.0 / scale / pixelScale * factor);
    for (MeshSet* set : meshSets_) {
        // Sets are sorted from the largest tolerance down. Once one is too fine by more than a
        // factor of three, the rest are too, so the search ends and a new set is made.
        if (wanted > 3 * set->tolerance()) {
            break;
        }
        if (wanted > set->tolerance()) {
            std::memcpy(lastSetFor_.asked, asked, sizeof asked);
            lastSetFor_.set = set;
            return set;
        }
    }
    MeshSet* set = createMeshSet(wanted * 0.75f);
    if (set == nullptr) {
        return nullptr;
    }
    meshSets_.push_back(set);
    std::stable_sort(meshSets_.begin(), meshSets_.end(), [](const MeshSet* a, const MeshSet* b) {
        return a->tolerance() > b->tolerance();
    });
    return set;
}

// Pointers handed out by meshSetFor dangle after this. The remembered set must be cleared as well,
// or the shortcut there would return a deleted one.
void ShapeDefinition::clearMeshCache() {
    lastSetFor_.set = nullptr;
    for (MeshSet* set : meshSets_) {
        delete set;
    }
    meshSets_.resize(0);
}

MeshSet::~MeshSet() {
    for (MeshLayer* layer : layers_) {
        freeLayer(layer);
    }
}

void MeshSet::addLayer() {
    layers_.push_back(new MeshLayer());
}

// Works on the newest layer, so addLayer must come first; without a layer, or for a negative slot,
// the result is null. Asking for slot 3 of an empty layer leaves slots 0 to 2 null, which display
// skips.
FillMesh* MeshSet::meshAt(int32_t slot) {
    if (slot < 0 || layers_.empty()) {
        return nullptr;
    }
    SwfArray<FillMesh*>& meshes = layers_.back()->meshes;
    while (meshes.size() <= slot) {
        meshes.push_back(nullptr);
    }
    if (meshes[slot] == nullptr) {
        meshes[slot] = new FillMesh();
    }
    return meshes[slot];
}

void MeshSet::setStrip(int32_t slot, const Point* points, int32_t count) {
    FillMesh* mesh = meshAt(slot);
    if (mesh == nullptr) {
        return;
    }
    mesh->stripVertices.resize(0);
    for (int32_t i = 0; i < count; ++i) {
        mesh->stripVertices.push_back(points[i]);
    }
    mesh->stripCache.forget();
    mesh->bounds = pointBounds(points, count);
}

void MeshSet::addLineStrip(int32_t styleIndex, const Point* points, int32_t count) {
    if (layers_.empty()) {
        return;
    }
    LineStrip* strip = new LineStrip();
    strip->styleIndex = styleIndex;
    for (int32_t i = 0; i < count; ++i) {
        strip->points.push_back(points[i]);
    }
    strip->bounds = pointBounds(points, count);
    layers_.back()->lineStrips.push_back(strip);
}

// Appends a batch whose indices count from its own first vertex; adding base makes them fit the
// joined array, so index 0 after 4 earlier vertices becomes 4. A batch is taken or dropped whole,
// so no index refers to a vertex that was left out. The 64-bit sum keeps the limit test from
// overflowing.
void FillMesh::addTriangles(const Point* vertices, int32_t vertexCount, const uint16_t* indices,
                            int32_t indexCount) {
    const int32_t base = triangleVertices.size();
    // Indices are 16 bits: a mesh that would pass them keeps what it has.
    if (int64_t{base} + vertexCount > kMaxMeshVertices) {
        logError("error: a fill mesh would pass %d vertices; %d are dropped\n", kMaxMeshVertices,
                 vertexCount);
        return;
    }
    for (int32_t i = 0; i < vertexCount; ++i) {
        triangleVertices.push_back(vertices[i]);
    }
    for (int32_t i = 0; i < indexCount; ++i) {
        triangleIndices.push_back(static_cast<uint16_t>(indices[i] + base));
    }
    triangleCache.forget();
    bounds = pointBounds(triangleVertices.data(), triangleVertices.size());
}

void FillMesh::addFringe(const Point* vertices, const uint8_t* alphas, int32_t vertexCount,
                         const uint16_t* indices, int32_t indexCount, bool flag) {
    const int32_t base = fringeVertices.size();
    if (int64_t{base} + vertexCount > kMaxMeshVertices) {
        logError("error: a fill mesh would pass %d fringe vertices; %d are dropped\n",
                 kMaxMeshVertices, vertexCount);
        return;
    }
    for (int32_t i = 0; i < vertexCount; ++i) {
        fringeVertices.push_back(vertices[i]);
        fringeAlphas.push_back(alphas[i]);
    }
    for (int32_t i = 0; i < indexCount; ++i) {
        fringeIndices.push_back(static_cast<uint16_t>(indices[i] + base));
    }
    // The flag holds only while every batch added so far has passed true. The edges pointer is set
    // again each time because growing fringeAlphas can move its storage.
    noFringe = noFringe && flag;
    fringeEdges.edges = fringeAlphas.data();
    fringeCache.forget();
}

void loadDefineShape(SwfStream& stream, int32_t tagCode, MovieDefinitionSub* definition) {
    const int32_t start = stream.position();
    const int32_t id = stream.readU16();
    RefPtr<ShapeDefinition> shape(new ShapeDefinition(definition->playerContext()));
    if (!shape->read(stream, tagCode, true, definition)) {
        logError("error: shape %d (tag %d at %d) is cut; its records up to the cut are kept\n", id,
                 tagCode, start);
    }
    // A shape that was cut is still added. Without a timeline to take it, the RefPtr releases it
    // on return.
    SpriteDefinition* timeline = definition->asSpriteDefinition();
    if (timeline == nullptr) {
        logError("error: shape %d outside a movie is dropped\n", id);
        return;
    }
    timeline->addCharacter(id, shape.get());
}

void registerShapeTagLoaders() {
    registerTagLoader(kTagDefineShape, loadDefineShape);
    registerTagLoader(kTagDefineShape2, loadDefineShape);
    registerTagLoader(kTagDefineShape3, loadDefineShape);
    registerTagLoader(kTagDefineShape4, loadDefineShape);
}

}  // namespace swf
