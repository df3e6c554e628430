// Batching, paint, drawing and masks of the engine render handler.
#include "ui/render/engine_render_handler.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "ui/render/engine_batch.h"
#include "ui/render/glyph_mesh_set.h"
#include "ui/script/host.h"
#include "ui/script/image.h"
#include "vertix/video/texture.h"
#include "vertix/video/video_driver.h"

namespace swf {

using vertix::video::ITexture;

namespace {

// Turns the movie's drawing calls into vertices for the batch. The paint setters resolve a colour
// or bitmap with the current colour transform into a style, and the draw calls place points with
// the current matrix and mask depth, choose texture and effects, and hand the result on. A style
// keeps the colour transform it was made with, so the transform must be set before the fill, and
// both before the draw. beginDisplay saves the driver state and sets up the pass, and endDisplay
// flushes and restores it, so the two belong in pairs.
constexpr float kMaskDepthStep = 0.001f;
constexpr uint32_t kWrapRepeat = 0;
constexpr uint32_t kWrapClamp = 1;
constexpr uint32_t kWrapClampToEdge = 2;

// Gives all three axes the same mode. A null texture, or one without state, is passed over, so
// callers need not check.
void setWrap(ITexture* texture, uint32_t mode) {
    if (texture != nullptr && texture->hasState()) {
        for (uint32_t axis = 0; axis < 3; ++axis) {
            texture->setWrap(axis, mode);
        }
    }
}

// The batch's texture of a bitmap, made on first use.
ITexture* bitmapTexture(BitmapInfo* bitmap) {
    if (bitmap == nullptr) {
        return nullptr;
    }
    bitmap->realize();
    ITexture* texture = bitmap->getTexture();
    if (texture != nullptr) {
        texture->drop();  // the bitmap still holds its own reference
    }
    // The pointer is borrowed: it lasts as long as the bitmap keeps its reference, unless the
    // receiver takes one of its own as the batch does.
    return texture;
}

}  // namespace

// Makes the batch and a small white bitmap. Solid fills and line strips bind its texture, so they
// have one just as bitmap paint does and take their colour from the vertices.
void EngineRenderHandler::initBatching() {
    batch_ = std::make_unique<EngineBatch>(driver_.get());
    scratch_.resize(256);
    ImageRgba* white = ImageRgba::create(8, 8);
    if (white != nullptr) {
        // Fills by pitch rather than by width, so that any padding at the end of a row is white
        // too.
        std::fill(white->data, white->data + static_cast<int64_t>(white->pitch) * white->height,
                  uint8_t(255));
        BitmapDescriptor descriptor;
        descriptor.kind = BitmapDescriptor::kRgba;
        descriptor.width = descriptor.imageWidth = 8;
        descriptor.height = descriptor.imageHeight = 8;
        descriptor.image = white;
        descriptor.label = "None";
        whiteBitmap_ = createBitmapInfo(descriptor);
    }
    batch_->whiteTexture = bitmapTexture(whiteBitmap_.get());
}

// Other methods use the batch without checking for null, so nothing may be drawn after this until
// initBatching has run again.
void EngineRenderHandler::releaseBatching() {
    batch_.reset();
    whiteBitmap_ = nullptr;
    scratch_.clear();
}

// Loads the three transforms that beginDisplay worked out. They are kept so that endNativeDraw can
// load them again after foreign drawing has replaced them.
void EngineRenderHandler::loadPassTransforms() {
    if (driver_ == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < 3; ++i) {
        driver_->setTransform(static_cast<vertix::video::E_TRANSFORMATION_STATE>(i),
                              passTransforms_[i], 0);
    }
}

// Maps the movie rectangle x0 to x1 and y0 to y1 onto the given viewport. Each call with a driver
// pushes one saved state, and endDisplay takes the latest one back. The background colour is not
// used here.
void EngineRenderHandler::beginDisplay(uint32_t /*background*/, int32_t x, int32_t y, int32_t width,
                                       int32_t height, float x0, float x1, float y0, float y1) {
    movieX0_ = x0;
    movieY0_ = y0;
    movieWidth_ = std::fabs(x1 - x0);
    movieHeight_ = std::fabs(y1 - y0);
    batch_->viewport[0] = x;
    batch_->viewport[1] = y;
    // Stored as edges, not as sizes: x 10 with width 200 gives a right edge of 210.
    batch_->viewport[2] = x + width;
    batch_->viewport[3] = y + height;
    maskDepth_ = 0;
    maskLevel_ = 0;

    vertix::core::CMatrix4<float> projection;
    projection[5] = -1;
    projection[10] = -1;
    vertix::core::CMatrix4<float> view;
    // Signed, unlike movieWidth_ and movieHeight_: a rectangle given from high to low yields a
    // negative scale and mirrors the picture.
    const float w = x1 - x0;
    const float h = y1 - y0;
    // A degenerate movie rectangle would divide by zero; its pass draws
    // nothing visible either way.
    if (w != 0 && h != 0) {
        // Scales and shifts the rectangle to the range -1 to 1. From 0 to 800 the scale is 0.0025
        // and the shift -1, so 0 goes to -1, 400 to 0 and 800 to 1. The -1 in the projection then
        // turns y over, which puts y0 at +1 and y1 at -1.
        view[0] = 2 / w;
        view[5] = 2 / h;
        view[10] = 1;
        view[12] = -(x0 + x1) / w;
        view[13] = -(y0 + y1) / h;
        view[14] = -0.0f;
    }
    passTransforms_[0] = projection;
    passTransforms_[1] = view;
    passTransforms_[2] = vertix::core::CMatrix4<float>();
    batch_->resetForPass();
    if (driver_ == nullptr) {
        return;
    }
    SavedDriverState& saved = savedStates_.emplace_back();
    for (uint32_t i = 0; i < 3; ++i) {
        saved.transforms[i] =
            driver_->getTransform(static_cast<vertix::video::E_TRANSFORMATION_STATE>(i));
    }
    saved.batch2D = driver_->hasOption(vertix::video::EDO_BATCH_2D);
    saved.framebuffer = driver_->getFramebufferState();
    if (vertix::video::IRenderTarget* target = driver_->getCurrentRenderTarget()) {
        saved.viewport = target->getViewport();
        saved.hasViewport = true;
        vertix::core::rect<int32_t> viewport(x, y, x + width, y + height);
        target->setViewport(viewport);
    }
    driver_->getFramebufferState().setColorMask(0xF);
    driver_->setFramebufferStateDirty();
    driver_->setOption(vertix::video::EDO_BATCH_2D, false);
    // Only depth is cleared, so the movie is drawn over the picture that is already there.
    driver_->clearBuffers(vertix::video::ECB_DEPTH);
    loadPassTransforms();
}

// The flushes must come before the transforms go back, or the last geometry would be drawn under
// the caller's. With no saved state left, the call ends after flushing.
void EngineRenderHandler::endDisplay() {
    flushAll();
    flush();
    if (driver_ == nullptr || savedStates_.empty()) {
        return;
    }
    // Copied before the pop, which destroys the stored entry.
    SavedDriverState saved = savedStates_.back();
    savedStates_.pop_back();
    for (uint32_t i = 0; i < 3; ++i) {
        driver_->setTransform(static_cast<vertix::video::E_TRANSFORMATION_STATE>(i),
                              saved.transforms[i], 0);
    }
    // The viewport goes back only if there is a target now and one was saved at the start.
    if (vertix::video::IRenderTarget* target = driver_->getCurrentRenderTarget();
        target != nullptr && saved.hasViewport) {
        target->setViewport(saved.viewport);
    }
    driver_->setOption(vertix::video::EDO_BATCH_2D, saved.batch2D);
    driver_->getFramebufferState() = saved.framebuffer;
    driver_->setFramebufferStateDirty();
}

// A nonzero mode makes the batch lay items behind one another instead of starting over after each
// draw. The reserve applies to vertices and indices alike and can only enlarge the blocks.
void EngineRenderHandler::setBatchMode(int32_t mode, int32_t reserve) {
    batch_->appendMode = mode;
    batch_->reserve(reserve, reserve);
}

// Needs no flush: vertices are placed when they are drawn, so those already in the batch keep the
// old matrix.
void EngineRenderHandler::setMatrix(const Matrix& matrix) {
    matrix_ = matrix;
}

// Styles already made are not touched; a fill has to be set again to pick up the new transform.
void EngineRenderHandler::setColorTransform(const ColorTransform& transform) {
    colorTransform_ = transform;
}

// Resolves a solid paint into one of three styles; other numbers are ignored. Meshes are painted
// with style 0 and line strips with style 2.
void EngineRenderHandler::setFillColor(int32_t style, uint32_t color) {
    if (style < 0 || style > 2) {
        return;
    }
    PaintStyle& s = styles_[style];
    // Most records of a pass are painted in the colour of the record before
    // under the same transform: the style it made then is still the same.
    SolidFillInput& last = solidFillInput_[style];
    // The mode is part of the test as well as the valid flag, so a style that now holds a bitmap
    // is never mistaken for the solid one recorded here.
    if (last.valid && last.color == color && s.mode == PaintStyle::kSolid &&
        std::memcmp(&last.transform, &colorTransform_, sizeof last.transform) == 0) {
        return;
    }
    last.valid = true;
    last.color = color;
    // Recorded before clamping, because the next call compares it with the unclamped current
    // transform.
    last.transform = colorTransform_;
    s.mode = PaintStyle::kSolid;
    s.bitmap = whiteBitmap_.get();
    s.bitmapMatrix = Matrix();
    s.colorTransform = colorTransform_;
    s.colorTransform.clamp();
    s.hasAdditive = s.colorTransform.rAdd > 0 || s.colorTransform.gAdd > 0 ||
                    s.colorTransform.bAdd > 0 || s.colorTransform.aAdd > 0;
    // Uses the transform as it was set; the clamped copy in the style serves the additive effect
    // and the visibility test in drawPrimitive.
    s.color = colorTransform_.apply(color);
}

void EngineRenderHandler::setFillBitmap(int32_t style, BitmapInfo* bitmap, const Matrix& matrix,
                                        int32_t clamp) {
    if (style < 0 || style > 2) {
        return;
    }
    PaintStyle& s = styles_[style];
    // The style no longer holds the recorded solid colour, so the shortcut in setFillColor must
    // not fire on the next call.
    solidFillInput_[style].valid = false;
    s.mode = clamp != 0 ? PaintStyle::kBitmapClamp : PaintStyle::kBitmapRepeat;
    s.bitmap = bitmap;
    s.bitmapMatrix = matrix;
    s.colorTransform = colorTransform_;
    s.colorTransform.clamp();
    const ColorTransform& c = s.colorTransform;
    s.hasAdditive = c.rAdd > 0 || c.gAdd > 0 || c.bAdd > 0 || c.aAdd > 0;
    auto byte = [](float multiplier) { return static_cast<uint32_t>(multiplier * 255.0f) & 0xFF; };
    // Bitmap paint puts only the multipliers into the vertex colour, red in the lowest byte and
    // alpha in the highest. Multipliers of 1, 1, 1 and 0.5 give 0x7FFFFFFF, as 127.5 is cut to
    // 127. The added part goes through the additive effect.
    s.color = byte(c.rMul) | byte(c.gMul) << 8 | byte(c.bMul) << 16 | byte(c.aMul) << 24;
}

// Writes the same style as setFillColor with style 2, so that record is dropped here. Width and
// bitmap stay as they are.
void EngineRenderHandler::setLineColor(uint32_t color) {
    solidFillInput_[2].valid = false;
    styles_[2].mode = PaintStyle::kSolid;
    styles_[2].color = colorTransform_.apply(color);
}

// Kept unscaled; drawPrimitive applies the scale of the matrix in force when the line is drawn.
void EngineRenderHandler::setLineWidth(float width) {
    styles_[2].width = width;
}

// Grows by half more than is needed, so slowly rising sizes do not reallocate each time: 300
// vertices ask for 302 and get 453. The pointer holds only until the next call, which may move the
// storage, and old contents are not cleared.
UiVertex* EngineRenderHandler::scratchFor(int32_t n) {
    if (scratch_.size() < static_cast<size_t>(n) + 2) {
        scratch_.resize(static_cast<size_t>(n) + 2 + (static_cast<size_t>(n) + 2) / 2);
    }
    return scratch_.data();
}

// Writes n complete vertices from 2 * n floats. Texture coordinates come out as zero, so bitmap
// paint has to fill them in afterwards.
void EngineRenderHandler::placeVertices(UiVertex* out, const float* coords, int32_t n,
                                        uint32_t color) const {
    const Matrix m = matrix_;
    const uint32_t depth = std::bit_cast<uint32_t>(maskDepth_);
    // Every shape vertex of every frame passes here. The points come in and
    // the vertices go out a block at a time through aligned 64-bit words on
    // the stack: a point is one word, a vertex three (texture coordinates
    // zero; colour and x; y and depth), rather than field by field.
    const auto pair = [](uint32_t first, uint32_t second) {
        // Going through an array puts the first value at the lower address on any byte order,
        // which is what the vertex layout needs.
        const uint32_t both[2] = {first, second};
        uint64_t word;
        std::memcpy(&word, both, sizeof word);
        return word;
    };
    static_assert(sizeof(UiVertex) == 24 && offsetof(UiVertex, u) == 0 &&
                      offsetof(UiVertex, color) == 8 && offsetof(UiVertex, x) == 12 &&
                      offsetof(UiVertex, y) == 16 && offsetof(UiVertex, z) == 20,
                  "the words below follow the vertex layout");
    constexpr int32_t kChunk = 32;
    alignas(8) uint64_t points[kChunk];
    alignas(8) uint64_t words[3 * kChunk];
    // 70 points pass as blocks of 32, 32 and 6.
    for (int32_t done = 0; done < n; done += kChunk) {
        const int32_t count = std::min(kChunk, n - done);
        std::memcpy(points, coords + 2 * static_cast<int64_t>(done),
                    static_cast<size_t>(count) * sizeof(uint64_t));
        for (int32_t i = 0; i < count; ++i) {
            const uint64_t word = points[i];
            float point[2];
            std::memcpy(point, &word, sizeof point);
            const float x = m.m00 * point[0] + m.m01 * point[1] + m.m02;
            const float y = m.m10 * point[0] + m.m11 * point[1] + m.m12;
            words[3 * i] = 0;  // u = v = 0.0f
            words[3 * i + 1] = pair(color, std::bit_cast<uint32_t>(x));
            words[3 * i + 2] = pair(std::bit_cast<uint32_t>(y), depth);
        }
        std::memcpy(out + done, words, static_cast<size_t>(count) * sizeof(UiVertex));
    }
}

// Sets the batch to the paint of style 0 and returns the placed vertices, or null if the style has
// no paint. The texture and the additive colour are set before the cache is looked at, because the
// batch needs them on a hit too. The result lies in the mesh's cache or in the scratch space, so
// it must be used before either is filled again.
const UiVertex* EngineRenderHandler::makeMeshVertices(const DrawPrimitive& primitive) {
    const PaintStyle& style = styles_[0];
    if (style.hasAdditive) {
        const ColorTransform& c = style.colorTransform;
        const float add[4] = {c.rAdd / 255.0f, c.gAdd / 255.0f, c.bAdd / 255.0f, c.aAdd / 255.0f};
        batch_->setAdditive(true, add);
    } else {
        batch_->setAdditive(false, nullptr);
    }
    const int32_t n = primitive.vertexCount;
    const float* p = primitive.coords;
    const bool bitmapPaint =
        style.mode == PaintStyle::kBitmapRepeat || style.mode == PaintStyle::kBitmapClamp;
    float su = 0;
    float sv = 0;
    if (bitmapPaint) {
        BitmapInfo* bitmap = style.bitmap;
        ITexture* texture = bitmapTexture(bitmap);
        batch_->bindTexture(texture);
        setWrap(texture, style.mode == PaintStyle::kBitmapRepeat ? kWrapRepeat : kWrapClampToEdge);
        // Texture units per bitmap pixel: a uMax of 0.5 over a width of 100 gives 0.005. A missing
        // bitmap or one without size gives 0 instead of a division by zero.
        su = bitmap != nullptr && bitmap->width > 0 ? bitmap->uMax / bitmap->width : 0;
        sv = bitmap != nullptr && bitmap->height > 0 ? bitmap->vMax / bitmap->height : 0;
    } else if (style.mode == PaintStyle::kSolid) {
        // The white bitmap is this handler's own and keeps the texture it
        // made: asking it again each mesh would only hand the same one back.
        ITexture* white = style.bitmap != nullptr && style.bitmap == whiteBitmap_.get()
                              ? static_cast<EngineBitmapInfo*>(style.bitmap)->texture()
                              : nullptr;
        // Falls back to bitmapTexture when the white bitmap has no texture yet, or when the style
        // holds some other bitmap.
        batch_->bindTexture(white != nullptr ? white : bitmapTexture(style.bitmap));
    } else {
        // No paint set: nothing sensible to show.
        return nullptr;
    }
    const auto* fringe = static_cast<const EdgeAlphaRecord*>(primitive.edgeAlpha);
    const uint8_t* edges = fringe != nullptr ? fringe->edges : nullptr;

    // A mesh drawn again under what placed its vertices last time keeps them.
    auto* cache = static_cast<MeshVertexCache*>(primitive.vertexCache);
    MeshVertexCache::Key key;
    UiVertex* out = nullptr;
    if (cache != nullptr) {
        static_assert(sizeof(Matrix) == sizeof key.matrix, "a matrix is six floats");
        static_assert(sizeof key == 2 * sizeof(void*) + 18 * sizeof(float),
                      "keys compare as bytes, so they have no padding");
        // The key gathers what decides the vertices. Coordinates and edges are compared by
        // address, so an array rewritten in place would go unnoticed while the cache is valid.
        key.coords = p;
        key.edges = edges;
        key.vertexCount = n;
        key.mode = style.mode;
        key.color = style.color;
        std::memcpy(key.matrix, &matrix_, sizeof key.matrix);
        key.depth = maskDepth_;
        if (bitmapPaint) {
            std::memcpy(key.bitmapMatrix, &style.bitmapMatrix, sizeof key.bitmapMatrix);
            key.bitmapScale[0] = su;
            key.bitmapScale[1] = sv;
        }
        if (cache->valid && std::memcmp(&key, &cache->key, sizeof key) == 0) {
            return cache->vertices.data();
        }
        // Marked invalid while it is being refilled and valid again only once key and vertices
        // match.
        cache->valid = false;
        cache->vertices.resize(static_cast<size_t>(n));
        out = cache->vertices.data();
    } else {
        out = scratchFor(n);
    }
    placeVertices(out, p, n, style.color);
    if (bitmapPaint) {
        const Matrix& b = style.bitmapMatrix;
        // Works from the mesh's own points, not the placed ones, so the bitmap moves with the
        // shape. The bitmap matrix yields pixels: pixel 40 at 0.005 per pixel becomes 0.2.
        for (int32_t i = 0; i < n; ++i) {
            const float x = p[2 * i];
            const float y = p[2 * i + 1];
            UiVertex& v = out[i];
            v.u = su * (b.m00 * x + b.m01 * y + b.m02);
            v.v = sv * (b.m10 * x + b.m11 * y + b.m12);
        }
    }
    if (edges != nullptr) {
        for (int32_t i = 0; i < n; ++i) {
            // An edge value of 1 becomes 0xFF when negated and keeps the alpha, while 0 stays 0
            // and clears it. The other three colour bytes pass through unchanged.
            const uint32_t keep = static_cast<uint8_t>(-edges[i]);
            out[i].color &= 0x00FFFFFFu | (keep << 24);
        }
    }
    if (cache != nullptr) {
        cache->key = key;
        cache->valid = true;
    }
    return out;
}

// Line strips are painted with style 2 and every other kind with style 0. Shapes that would not
// show return before the batch is touched, so they cause no flush.
void EngineRenderHandler::drawPrimitive(const DrawPrimitive& primitive) {
    if (primitive.coords == nullptr || primitive.vertexCount == 0) {
        return;
    }
    const Matrix& m = matrix_;
    if (primitive.kind == DrawPrimitive::kLineStrip) {
        const PaintStyle& line = styles_[2];
        // The mean length of the two matrix rows. Rows 3, 4 and 0, 1 have lengths 5 and 1, so the
        // scale is 3 and a line of width 2 is drawn 6 wide.
        const float scale =
            (std::sqrt(m.m00 * m.m00 + m.m01 * m.m01) + std::sqrt(m.m10 * m.m10 + m.m11 * m.m11)) *
            0.5f;
        batch_->setLineWidth(line.width * scale);
        batch_->bindTexture(batch_->whiteTexture.get());
        const int32_t n = primitive.vertexCount;
        UiVertex* vertices = scratchFor(n);
        placeVertices(vertices, primitive.coords, n, line.color);
        batch_->addRun(vertices, n, 1);
        return;
    }
    const PaintStyle& fill = styles_[0];
    // The first test covers any paint whose alpha is multiplied by zero with nothing added; the
    // second covers solid colours that came out fully transparent.
    if ((fill.colorTransform.aMul == 0 && fill.colorTransform.aAdd == 0) ||
        (fill.mode == PaintStyle::kSolid && (fill.color >> 24) == 0)) {
        return;
    }
    const auto* fringe = static_cast<const EdgeAlphaRecord*>(primitive.edgeAlpha);
    const bool no3D = flatten3D || matrixStack3D.size() == 0;
    // A fringe mesh is left out when the matrix only scales and moves and no 3D transform is in
    // force. With rotation or skew it is drawn.
    if (fringe != nullptr && fringe->isFringe != 0 && m.m01 == 0 && m.m10 == 0 && no3D) {
        return;
    }
    const UiVertex* vertices = makeMeshVertices(primitive);
    if (vertices == nullptr) {
        return;
    }
    if (primitive.indices != nullptr && primitive.indexCount > 0) {
        // A mesh's indices are looked at once while its arrays stay the same.
        auto* cache = static_cast<MeshVertexCache*>(primitive.vertexCache);
        // Remembered by address and counts, so indices rewritten in place would not be checked
        // again. A mesh without a cache is checked on every draw, and a failed check is not
        // remembered.
        if (cache == nullptr || cache->checkedIndices != primitive.indices ||
            cache->checkedIndexCount != primitive.indexCount ||
            cache->checkedVertexCount != primitive.vertexCount) {
            if (!EngineBatch::indicesInRange(primitive.indices, primitive.indexCount,
                                             primitive.vertexCount, "mesh")) {
                return;
            }
            if (cache != nullptr) {
                cache->checkedIndices = primitive.indices;
                cache->checkedIndexCount = primitive.indexCount;
                cache->checkedVertexCount = primitive.vertexCount;
            }
        }
        batch_->addCheckedIndexed(vertices, primitive.vertexCount, primitive.indices,
                                  primitive.indexCount);
    } else {
        // Without indices the vertices are used in order, as a strip (4) or as a list (6).
        batch_->addRun(vertices, primitive.vertexCount,
                       primitive.kind == DrawPrimitive::kTriangleStrip ? 4 : 6);
    }
}

// Brings the set's own vertex array up to date, then adds its items one by one. Positions and
// colours are redone only when their dirty flags are set, so whoever changes the matrix, the
// colour transform or the glyphs must set them. Positions hold three floats per vertex, of which
// the first two are used.
void EngineRenderHandler::drawGlyphMeshSet(GlyphMeshSet& set, Character* /*text*/) {
    const size_t count = set.positions.size() / 3;
    if (set.vertices.size() != count) {
        set.vertices.resize(count);
        // A resized array holds vertices with no position or colour yet, so both have to be worked
        // out.
        set.positionsDirty = set.colorsDirty = 1;
    }
    for (size_t i = 0; i < count && 2 * i + 1 < set.texcoords.size(); ++i) {
        set.vertices[i].u = set.texcoords[2 * i];
        set.vertices[i].v = set.texcoords[2 * i + 1];
    }
    if (set.positionsDirty != 0) {
        const Matrix& m = set.matrix;
        auto snap = [this](float v) {
            // Rounds to the nearest device step: 10.3 at a scale of 2 becomes 20.6, rounds to 21
            // and comes back as 10.5. A result that is not finite is replaced by 0.
            const float snapped = std::floor(v * pixelScaleY + 0.5f) * inversePixelScale;
            return std::isfinite(snapped) ? snapped : 0.0f;
        };
        const float tx = snapToPixels ? snap(m.m02) : m.m02;
        const float ty = snapToPixels ? snap(m.m12) : m.m12;
        for (size_t i = 0; i < count; ++i) {
            const float x = set.positions[3 * i];
            const float y = set.positions[3 * i + 1];
            UiVertex& v = set.vertices[i];
            v.x = m.m00 * x + m.m01 * y + tx;
            v.y = m.m10 * x + m.m11 * y + ty;
            v.z = 0;
            // Four vertices in a row form one glyph quad. It is snapped as a whole once its fourth
            // corner is placed, since snapping needs all of them.
            if (snapToPixels && i % 4 == 3) {
                float quad[8];
                for (size_t k = 0; k < 4; ++k) {
                    quad[2 * k] = set.vertices[i - 3 + k].x;
                    quad[2 * k + 1] = set.vertices[i - 3 + k].y;
                }
                snapQuad(quad, true);
                for (size_t k = 0; k < 4; ++k) {
                    set.vertices[i - 3 + k].x = quad[2 * k];
                    set.vertices[i - 3 + k].y = quad[2 * k + 1];
                }
            }
        }
        set.positionsDirty = 0;
    }
    if (set.colorsDirty != 0) {
        for (GlyphItem& item : set.items) {
            item.drawColor = set.colorTransform.apply(item.color);
            for (int32_t i = 0; i < item.vertexCount; ++i) {
                const size_t at = static_cast<size_t>(item.firstVertex + i);
                // Items are checked as a whole only in the loop further down, so each position is
                // tested here. A negative one becomes a huge size_t and fails as well.
                if (at < count) {
                    set.vertices[at].color = item.drawColor;
                }
            }
        }
        set.colorsDirty = 0;
    }
    for (const GlyphItem& item : set.items) {
        // Items come from addQuads; one that does not lie inside the arrays
        // was damaged elsewhere and is skipped rather than read past them.
        if (item.firstVertex < 0 || item.firstIndex < 0 ||
            int64_t(item.firstVertex) + item.vertexCount > int64_t(count) ||
            int64_t(item.firstIndex) + item.indexCount > int64_t(set.indices.size())) {
            continue;
        }
        // The same state a glyph drawn on its own (drawBitmap) is given: the
        // page clamped, and no additive colour left on by a mesh before.
        ITexture* texture = bitmapTexture(item.bitmap);
        setWrap(texture, kWrapClamp);
        // Consecutive items on the same texture stay in one batch, because binding it again does
        // not flush.
        batch_->bindTexture(texture);
        batch_->setAdditive(false, nullptr);
        UiVertex* vertices = set.vertices.data() + item.firstVertex;
        if (maskLevel_ > 0) {
            for (int32_t i = 0; i < item.vertexCount; ++i) {
                vertices[i].z = maskDepth_;
            }
        }
        // An item's indices count from its own first vertex: with 8 vertices starting at 40 they
        // run from 0 to 7, not from 40 to 47.
        batch_->addIndexed(vertices, item.vertexCount, set.indices.data() + item.firstIndex,
                           item.indexCount);
    }
}

// Draws one textured rectangle under the given matrix rather than the current one. The colour goes
// into the vertices as passed, without the current colour transform.
void EngineRenderHandler::drawBitmap(const Matrix& matrix, BitmapInfo* bitmap, const Rect& rect,
                                     const Rect& uv, uint32_t color) {
    float corners[8];
    const Point c0 = matrix.transform(rect.xMin, rect.yMin);
    const Point c1 = matrix.transform(rect.xMax, rect.yMin);
    const Point c2 = matrix.transform(rect.xMin, rect.yMax);
    corners[0] = c0.x;
    corners[1] = c0.y;
    corners[2] = c1.x;
    corners[3] = c1.y;
    corners[4] = c2.x;
    corners[5] = c2.y;
    // The matrix turns a rectangle into a parallelogram, so the fourth corner follows from the
    // other three: (10, 0) + (0, 5) - (0, 0) = (10, 5).
    corners[6] = c1.x + c2.x - c0.x;
    corners[7] = c1.y + c2.y - c0.y;
    if (snapToPixels) {
        snapQuad(corners, false);
    }
    ITexture* texture = bitmapTexture(bitmap);
    setWrap(texture, kWrapClamp);
    batch_->bindTexture(texture);
    // A bitmap carries its colour in the vertices; an additive colour left on
    // by the mesh before would otherwise tint it too.
    batch_->setAdditive(false, nullptr);
    UiVertex quad[4];
    // Must keep the order of the corners above: the minimum corner, then maximum x, then maximum
    // y, then both.
    const float us[4] = {uv.xMin, uv.xMax, uv.xMin, uv.xMax};
    const float vs[4] = {uv.yMin, uv.yMin, uv.yMax, uv.yMax};
    for (int i = 0; i < 4; ++i) {
        quad[i].x = corners[2 * i];
        quad[i].y = corners[2 * i + 1];
        quad[i].z = maskDepth_;
        quad[i].u = us[i];
        quad[i].v = vs[i];
        quad[i].color = color;
    }
    // The two triangles share the edge from 1 to 2. They wind in opposite directions, so both show
    // only while back faces are not culled.
    static constexpr uint16_t kQuad[6] = {0, 1, 2, 1, 2, 3};
    batch_->addIndexed(quad, 4, kQuad, 6);
}

// Opens one more mask level; the shapes drawn next form the mask. Their vertices carry the raised
// depth, which is also part of the vertex cache key, so a cached mesh is placed anew.
void EngineRenderHandler::startMaskWrite() {
    batch_->selectSlot(25);
    ++maskLevel_;
    maskDepth_ += kMaskDepthStep;
    batch_->setMaskMode(EngineBatch::kMaskWrite, 0);
}

// Ends the mask shapes and starts the content they limit. The reference is the number of open
// masks, so content inside two nested masks is tested against 2.
void EngineRenderHandler::startMaskTest() {
    batch_->selectSlot(0);
    batch_->setMaskMode(EngineBatch::kMaskTest, maskLevel_);
}

// Lowers the level but not the depth, so the next mask in the pass gets a depth of its own: 0.001,
// then 0.002. Testing is switched off even if an outer mask is still open; a caller that wants
// that one back calls startMaskTest again.
void EngineRenderHandler::stopMask() {
    --maskLevel_;
    // Flushed while the old mode and reference are still in place, because the collected geometry
    // belongs to the mask.
    if (batch_->maskMode != EngineBatch::kMaskNone) {
        batch_->flush();
    }
    batch_->maskMode = EngineBatch::kMaskNone;
    batch_->maskReference = 0;
}

void EngineRenderHandler::flush() {
    batch_->flush();
}

// Lets go of texture references only. The batch, its buffers and the white bitmap stay, so drawing
// can go on afterwards.
void EngineRenderHandler::releaseResources() {
    batch_->releaseTextures();
}

// Sends out what is collected, so that it lies beneath the foreign drawing that follows.
void EngineRenderHandler::beginNativeDraw() {
    flushAll();
}

// Puts back only the three transforms of the pass. Any other driver state changed in between is
// not restored here.
void EngineRenderHandler::endNativeDraw() {
    loadPassTransforms();
}

}  // namespace swf
