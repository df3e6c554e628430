/*
 * Reads a morph shape tag into two complete shapes, a start and an end, and blends them into this
 * object's own styles, paths and bounds for a requested ratio. Fills and lines are read in pairs,
 * so one index names the same style in both shapes. The blended arrays begin as copies of the
 * start shape and keep its sizes, with the end shape supplying targets where it has them. A mesh
 * is then built from the blended arrays and kept until another ratio needs one.
 */
#include "ui/display/morph_shape.h"

#include <algorithm>
#include <cmath>

#include "ui/movie/execute_tag.h"
#include "ui/movie/movie_stream.h"
#include "ui/movie/sprite_definition.h"
#include "ui/movie/tag_loader.h"
#include "ui/script/host.h"

namespace swf {

namespace {

constexpr int32_t kTagDefineMorphShape = 46;
constexpr int32_t kTagDefineMorphShape2 = 84;

// The byte 0xFF announces a 16-bit count: the byte 254 means 254, while FF 2C 01 means 300.
int32_t readMorphStyleCount(SwfStream& stream) {
    int32_t count = stream.readU8();
    if (count == 0xFF) {
        count = stream.readU16();
    }
    return count;
}

// The difference is taken in double, so two large floats of opposite sign do not overflow. From 10
// to 30 at t = 0.25 it gives 15.
float morphLerp(float a, float b, float t) {
    return finiteOrZero(a + (static_cast<double>(b) - a) * t);
}

// The end shape's edges as one sequence across its paths. Once it runs
// out, the caller blends against the start shape's own values, so an end
// shape with fewer edges than its start is never read past its end.
class EndEdgeWalk {
public:
    explicit EndEdgeWalk(const SwfArray<ShapePath>& paths) : paths_(paths) {}

    // The end path reached, skipping used-up and empty paths; null at the end.
    const ShapePath* path() {
        // A loop and not a single test, since several empty paths may follow one another.
        while (path_ < paths_.size() && edge_ >= paths_[path_].edges.size()) {
            ++path_;
            edge_ = 0;
        }
        return path_ < paths_.size() ? &paths_[path_] : nullptr;
    }
    const ShapeEdge* next() {
        const ShapePath* p = path();
        return p != nullptr ? &p->edges[edge_++] : nullptr;
    }

private:
    // Held by reference: the array must outlive the walk and keep its size during it.
    const SwfArray<ShapePath>& paths_;
    int32_t path_ = 0;
    int32_t edge_ = 0;
};

}  // namespace

MorphShapeDefinition::MorphShapeDefinition(PlayerContext* context)
    : ShapeDefinition(context),
      start_(new ShapeDefinition(context)),
      end_(new ShapeDefinition(context)) {}

MorphShapeDefinition::~MorphShapeDefinition() {
    // The mesh set belongs to this object; callers of meshSetForRatio merely borrow it.
    delete cachedMeshSet_;
}

bool MorphShapeDefinition::readMorph(SwfStream& stream, int32_t tagCode,
                                     MovieDefinitionSub* movie) {
    // Reads past the tag's end raise this counter, so comparing it later shows whether any field
    // so far was cut.
    const int32_t overruns = stream.overruns();
    Rect startBounds, endBounds;
    readRect(stream, startBounds);
    readRect(stream, endBounds);
    start_->setBounds(startBounds);
    end_->setBounds(endBounds);
    if (tagCode == kTagDefineMorphShape2) {
        Rect edgeBounds;
        // Both edge rectangles are read just to move the stream past them; the second overwrites
        // the first.
        readRect(stream, edgeBounds);
        readRect(stream, edgeBounds);
        stream.readUInt(6);
        nonScalingStrokes_ = stream.readBit();
        scalingStrokes_ = stream.readBit();
    }
    endEdgesOffset_ = stream.readU32();

    bool whole = true;
    const int32_t fillCount = readMorphStyleCount(stream);
    for (int32_t i = 0; i < fillCount && whole; ++i) {
        FillStyle a, b;
        // The first fill that fails ends the loop, and neither half of it is stored, which keeps
        // the two lists equally long.
        whole = FillStyle::readMorph(stream, movie, a, b);
        if (whole) {
            start_->fillStyles().push_back(a);
            end_->fillStyles().push_back(b);
        }
    }
    const int32_t lineCount = whole ? readMorphStyleCount(stream) : 0;
    for (int32_t i = 0; i < lineCount && whole; ++i) {
        LineStyle a, b;
        a.width = stream.readU16();
        b.width = stream.readU16();
        // Widths come in twentieths of a pixel: 30 becomes 1.5.
        a.pixelWidth = a.width / 20.0f;
        b.pixelWidth = b.width / 20.0f;
        if (tagCode == kTagDefineMorphShape2) {
            a.startCap = b.startCap = static_cast<uint8_t>(stream.readUInt(2));
            a.join = b.join = static_cast<uint8_t>(stream.readUInt(2));
            a.hasFill = b.hasFill = stream.readBit();
            a.noHorizontalScale = b.noHorizontalScale = stream.readBit();
            a.noVerticalScale = b.noVerticalScale = stream.readBit();
            a.pixelHinting = b.pixelHinting = stream.readBit();
            stream.readUInt(5);
            a.noClose = b.noClose = stream.readBit();
            a.endCap = b.endCap = static_cast<uint8_t>(stream.readUInt(2));
            // This join kind carries two more bytes. They are not kept, but leaving them unread
            // would shift every later field.
            if (a.join == 2) {
                stream.readU16();
            }
        }
        if (a.hasFill) {
            whole = FillStyle::readMorph(stream, movie, a.fill, b.fill);
        } else {
            readRgba(stream, a.color);
            readRgba(stream, b.color);
        }
        // A line cut by the tag's end is dropped from both lists, so indexes still pair up.
        whole = whole && stream.overruns() == overruns;
        if (whole) {
            start_->lineStyles().push_back(a);
            end_->lineStyles().push_back(b);
        }
    }
    if (whole) {
        // The end records follow the start records directly; the offset
        // field is not trusted to place them.
        whole = start_->read(stream, tagCode, false, movie);
        stream.align();
        // The read stands left of the &&, so the end shape is read even when the start shape
        // reported damage.
        whole = end_->read(stream, tagCode, false, movie) && whole;
    }
    // These copies give the blended arrays their sizes; blend overwrites elements and does not add
    // any.
    fillStyles_ = start_->fillStyles();
    lineStyles_ = start_->lineStyles();
    paths_ = start_->paths();
    bounds_ = startBounds;
    // No ratio from 0 to 1 equals -1, so the first blend after reading does its work.
    blendedRatio_ = -1.0f;
    return whole && stream.overruns() == overruns;
}

void MorphShapeDefinition::blend(float t) {
    // The same ratio gives the same arrays; blending again would only drop
    // the gradient textures the fills built at their last apply.
    if (t == blendedRatio_) {
        return;
    }
    blendedRatio_ = t;
    Rect sb, eb;
    start_->getBound(sb);
    end_->getBound(eb);
    bounds_ = Rect{morphLerp(sb.xMin, eb.xMin, t), morphLerp(sb.xMax, eb.xMax, t),
                   morphLerp(sb.yMin, eb.yMin, t), morphLerp(sb.yMax, eb.yMax, t)};
    const SwfArray<FillStyle>& startFills = start_->fillStyles();
    const SwfArray<FillStyle>& endFills = end_->fillStyles();
    for (int32_t i = 0; i < fillStyles_.size() && i < startFills.size(); ++i) {
        // A fill the end shape lacks is blended with itself and so keeps its start look.
        fillStyles_[i].setLerp(startFills[i], i < endFills.size() ? endFills[i] : startFills[i], t);
    }
    const SwfArray<LineStyle>& startLines = start_->lineStyles();
    const SwfArray<LineStyle>& endLines = end_->lineStyles();
    for (int32_t i = 0; i < lineStyles_.size() && i < startLines.size(); ++i) {
        const LineStyle& a = startLines[i];
        const LineStyle& b = i < endLines.size() ? endLines[i] : a;
        LineStyle& out = lineStyles_[i];
        // The added half rounds to the nearest unit: 20 to 41 at t = 0.5 gives 30.5, stored as 31.
        out.width = static_cast<uint16_t>(
            static_cast<int32_t>(a.width + (static_cast<float>(b.width) - a.width) * t + 0.5f));
        out.pixelWidth = out.width / 20.0f;
        out.color = interpolateColor(a.color, b.color, t);
    }
    const SwfArray<ShapePath>& startPaths = start_->paths();
    EndEdgeWalk walk(end_->paths());
    for (int32_t k = 0; k < paths_.size() && k < startPaths.size(); ++k) {
        const ShapePath& s = startPaths[k];
        ShapePath& out = paths_[k];
        out.leftFill = s.rightFill;
        out.rightFill = s.leftFill;
        out.lineStyle = s.lineStyle;
        // Asked before this path takes any edge, so e is the end path that holds the next unread
        // edge. If both shapes split their edges alike, that is the path with the same index.
        const ShapePath* e = walk.path();
        out.startX = e != nullptr ? morphLerp(s.startX, e->startX, t) : s.startX;
        out.startY = e != nullptr ? morphLerp(s.startY, e->startY, t) : s.startY;
        for (int32_t i = 0; i < s.edges.size() && i < out.edges.size(); ++i) {
            const ShapeEdge& a = s.edges[i];
            // The walk continues across end paths, so edges pair by their running number even
            // where the two shapes break their paths differently.
            const ShapeEdge* b = walk.next();
            if (b == nullptr) {
                b = &a;
            }
            out.edges[i] = ShapeEdge{
                morphLerp(a.controlX, b->controlX, t), morphLerp(a.controlY, b->controlY, t),
                morphLerp(a.anchorX, b->anchorX, t), morphLerp(a.anchorY, b->anchorY, t)};
        }
    }
}

// Answers a mesh set that this object still owns: the pointer is good until a set for another
// ratio replaces it. Null means the scale was unusable, and the set kept before is then left in
// place.
MeshSet* MorphShapeDefinition::meshSetForRatio(float t, const Matrix& world, float pixelScale) {
    // Comes before the cache test, so the styles match t even when the mesh is reused.
    blend(t);
    if (t == cachedRatio_ && cachedMeshSet_ != nullptr) {
        return cachedMeshSet_;
    }
    // Squared lengths of the matrix's two rows; the longer one sets the scale, so the more
    // enlarged direction decides how fine the curves are.
    const double sx = double{world.m00} * world.m00 + double{world.m01} * world.m01;
    const double sy = double{world.m10} * world.m10 + double{world.m11} * world.m11;
    const double scale = std::sqrt(std::max(sx, sy));
    // Written as a negated comparison so that a NaN pixelScale is refused as well. Both values are
    // divisors below.
    if (scale < 0.000001 || !(pixelScale > 0)) {
        return nullptr;
    }
    // One screen pixel in shape units: at scale 2 and pixelScale 1 it is 10, and the mesh gets
    // three quarters of that, 7.5.
    const auto tolerance = static_cast<float>(20 / scale / pixelScale);
    delete cachedMeshSet_;
    cachedMeshSet_ = createMeshSet(tolerance * 0.75f);
    cachedRatio_ = t;
    ++meshSetBuilds_;
    return cachedMeshSet_;
}

void loadDefineMorphShape(SwfStream& stream, int32_t tagCode, MovieDefinitionSub* definition) {
    const int32_t start = stream.position();
    const int32_t id = stream.readU16();
    RefPtr<MorphShapeDefinition> morph(new MorphShapeDefinition(definition->playerContext()));
    // A damaged shape is logged but still registered below, so placements of its id find a
    // character with whatever was read.
    if (!morph->readMorph(stream, tagCode, definition)) {
        logError("error: morph shape %d (tag %d at %d) is cut; what was read is kept\n", id,
                 tagCode, start);
    }
    SpriteDefinition* timeline = definition->asSpriteDefinition();
    if (timeline == nullptr) {
        logError("error: morph shape %d outside a movie is dropped\n", id);
        return;
    }
    timeline->addCharacter(id, morph.get());
}

void registerMorphShapeTagLoaders() {
    registerTagLoader(kTagDefineMorphShape, loadDefineMorphShape);
    registerTagLoader(kTagDefineMorphShape2, loadDefineMorphShape);
}

}  // namespace swf
