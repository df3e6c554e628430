/*
 * Reads static text tags into records of glyphs, prepares glyph textures for the scale on screen
 * and draws the records as textured quads. loadDefineText parses a tag into a definition and puts
 * it on the timeline under its id. At display time the text is first submitted to the handler as
 * one deferred primitive; during a replay, display compares the current scale with the one last
 * prepared, calls prepare if it moved, and then drawTextRecords. The records are shared state:
 * prepare writes pixel sizes, textures and placements into them, and drawing turns those into
 * quads, so preparing has to come first. Font lookups are stored in the records too.
 */
#include "ui/text/static_text.h"
#include "ui/text/edit_text.h"

#include <algorithm>
#include <cmath>

#include "ui/display/character.h"
#include "ui/display/place_object.h"
#include "ui/movie/movie_definition.h"
#include "ui/movie/movie_stream.h"
#include "ui/movie/tag_loader.h"
#include "ui/render/bitmap_info.h"
#include "ui/render/glyph_mesh_set.h"
#include "ui/render/render_handler.h"
#include "ui/script/host.h"

namespace swf {

namespace {

// Rounds to the nearest device pixel, halves going up. With pixelScaleY 2 and inversePixelScale
// 0.5, 3.3 becomes 6.6, is rounded to 7 and comes back as 3.5.
float snapValue(const RenderHandler& handler, float t) {
    if (!handler.snapToPixels) {
        return t;
    }
    return std::floor(t * handler.pixelScaleY + 0.5f) * handler.inversePixelScale;
}

// Where the glyphs of one record are looked up: its page (or none), the
// page's bitmap and its index among the provider's pages, both found on the
// first glyph that needs them rather than again for every glyph.
struct RecordPage {
    TextureCache* page = nullptr;
    GlyphProvider* provider = nullptr;
    BitmapFontProvider* bitmaps = nullptr;
    BitmapInfo* bitmap = nullptr;
    int32_t index = -2;  // -2 not searched yet, -1 not among the pages
};

// A glyph's texel rectangle in the page or the bitmap-font atlas it was
// drawn into; false when neither holds it.
bool glyphTexels(RecordPage& at, BitmapInfo* texture, const TextGlyph& glyph, FontDefinition* font,
                 int32_t pixelSize, const GlyphStyle& style, Rect& out) {
    if (at.page != nullptr && at.bitmap == nullptr) {
        at.bitmap = at.page->bitmap();
    }
    // The glyph's texture decides the route: if it is the page's bitmap the provider is asked,
    // otherwise the bitmap-font atlas below.
    if (at.page != nullptr && texture == at.bitmap && at.provider != nullptr) {
        if (at.index == -2) {
            // Set before the scan, so a page that is not listed is searched for once and not again
            // for the record's later glyphs.
            at.index = -1;
            for (int32_t i = 0; i < at.provider->pageCount(); ++i) {
                if (at.provider->page(i) == at.page) {
                    at.index = i;
                    break;
                }
            }
        }
        if (at.index < 0) {
            return false;
        }
        at.provider->getGlyphRect(at.index, glyph.glyphIndex, font ? font->face() : nullptr,
                                  pixelSize, style, out);
        return true;
    }
    if (at.bitmaps == nullptr || font == nullptr) {
        return false;
    }
    return at.bitmaps->getGlyphRect(glyph.glyphIndex, font->bitmapFont(), pixelSize, out);
}

// The outline drawn for a glyph the font does not have, in glyph units.
constexpr float kMissingBox[10] = {32, 32, 480, 32, 480, -656, 32, -656, 32, 32};

// Whether the missing-glyph outline drawn at (x, y) with `scale` lies
// wholly inside the clip: a cut outline would read as another shape.
bool missingGlyphInside(const Rect& clip, float x, float y, float scale) {
    // The box reaches 32 to 480 units right of the origin, and from 656 above it to 32 below, y
    // growing downwards. At scale 0.01 and x = 0 the clip must therefore cover 0.32 to 4.8 across.
    return x + 32 * scale >= clip.xMin && x + 480 * scale <= clip.xMax &&
           y - 656 * scale >= clip.yMin && y + 32 * scale <= clip.yMax;
}

void drawMissingGlyph(RenderHandler& handler, const Matrix& matrix, uint32_t color) {
    const float* kBox = kMissingBox;
    handler.state.matrix = matrix;
    handler.state.color = color;
    DrawPrimitive box;
    box.kind = DrawPrimitive::kLineStrip;
    box.immediate = 1;
    box.coords = kBox;
    // Five points for four corners: the last repeats the first, which closes the strip.
    box.vertexCount = 5;
    handler.submit(box);
}

// Cuts the span [r0, r1] of a quad drawn at origin + scale * r to the clip
// span [c0, c1], moving its texture coordinates t0, t1 with it; false when
// nothing of it is left.
bool cutSpan(float origin, float scale, float c0, float c1, float& r0, float& r1, float& t0,
             float& t1) {
    // A scale that is not positive cannot bring the clip into the span's units, so such a span is
    // kept uncut and only an empty one is refused.
    if (!(scale > 0) || r0 == r1) {
        return r0 != r1;
    }
    // The clip ends are converted to the units of r, so the span can be cut before scaling. With
    // origin 100 and scale 2, a clip of 104 to 116 becomes 2 to 8.
    const float k0 = (c0 - origin) / scale;
    const float k1 = (c1 - origin) / scale;
    float n0 = 0;
    float n1 = 0;
    if (r0 < r1) {
        n0 = std::max(r0, k0);
        n1 = std::min(r1, k1);
        if (!(n0 < n1)) {
            return false;
        }
    } else {
        // A reversed span keeps its direction: its start is the larger end, so it is held against
        // the upper clip end and its end against the lower one.
        n0 = std::min(r0, k1);
        n1 = std::max(r1, k0);
        if (!(n1 < n0)) {
            return false;
        }
    }
    const float span = r1 - r0;
    // Both new coordinates are worked out from the old r0, r1, t0 and t1 before any of them is
    // overwritten. Cutting 0..10 to 2..8 with texture coordinates 0..1 gives 0.2 and 0.8.
    const float u0 = t0 + (n0 - r0) / span * (t1 - t0);
    const float u1 = t0 + (n1 - r0) / span * (t1 - t0);
    r0 = n0;
    r1 = n1;
    t0 = u0;
    t1 = u1;
    return true;
}

}  // namespace

// Glyphs of a record whose texture rectangles are kept on the stack.
constexpr int32_t kFixedGlyphs = 256;

// Draws records in order with one pen. For each record it finds the font, draws the underline,
// looks up the glyphs' texels, uploads the textures and then submits one quad per drawable glyph.
// The records are taken by non-const reference because a font found here is stored in its record.
void drawTextRecords(Character* character, SwfArray<TextRecord>& records, MovieDefinitionSub* movie,
                     const TextDrawOptions& options) {
    RenderHandler* handler = getRenderHandler();
    if (handler == nullptr || character == nullptr) {
        return;
    }
    GlyphProvider* provider = glyphProvider();
    BitmapFontProvider* const bitmaps = bitmapFontProvider();
    const float g = provider ? provider->scale() : 1.0f;
    const float units = options.unitsPerPixel > 0 ? options.unitsPerPixel : 1.0f;
    Matrix base = character->getWorldMatrix();
    // Only the linear part is divided, so record coordinates are in the caller's units while the
    // world translation stays as it is. With 20 units per pixel, a record x of 40 moves the text
    // by 2 world units.
    base.m00 /= units;
    base.m01 /= units;
    base.m10 /= units;
    base.m11 /= units;
    if (options.offsetX != 0 || options.offsetY != 0) {
        // Applied after the division, so the offsets are in the same units as the records' x and
        // y, and before snapping, so the shifted origin is what lands on a pixel.
        base.m02 += base.m00 * options.offsetX + base.m01 * options.offsetY;
        base.m12 += base.m10 * options.offsetX + base.m11 * options.offsetY;
    }
    base.m02 = snapValue(*handler, base.m02);
    base.m12 = snapValue(*handler, base.m12);
    const ColorTransform& cx = character->worldColorTransform();
    const float fieldWidth = options.fieldWidth;
    // The glyphs' texture rectangles of one record at a time: the room on
    // the stack holds the lines of a field, a longer record takes the heap,
    // once a call.
    int32_t longest = 0;
    for (const TextRecord& record : records) {
        longest = std::max(longest, record.glyphs.size());
    }
    Rect fixedTexels[kFixedGlyphs];
    uint8_t fixedFound[kFixedGlyphs];
    SwfArray<Rect> heapTexels;
    SwfArray<uint8_t> heapFound;
    Rect* texels = fixedTexels;
    uint8_t* found = fixedFound;
    // A record of exactly 256 glyphs still fits the stack; 257 takes the heap. The heap arrays are
    // sized once here and must not be resized later, since texels and found point into them.
    if (longest > kFixedGlyphs) {
        heapTexels.resize(longest);
        heapFound.resize(longest);
        texels = heapTexels.data();
        found = heapFound.data();
    }
    // The pen lives outside the loop: a record without its own x or y carries on where the one
    // before it stopped.
    float x = 0;
    float y = 0;
    for (TextRecord& record : records) {
        // A font that is found is kept in the record, so later draws skip the search. After a
        // failure the field stays empty, and the next draw searches and logs again.
        if (!record.font && record.hasFont) {
            record.font = findFont(movie, record.fontId);
            if (!record.font) {
                logError("error: text style with undefined font; font_id = %d\n", record.fontId);
            }
        }
        FontDefinition* font = record.font.get();
        if (font != nullptr) {
            font->resolveGlyphSource();
        }
        TextureCache* page = provider && provider->pageCount() > 0
                                 ? provider->page(record.glyphCacheIndex)
                                 : nullptr;
        RecordPage lookup;
        lookup.page = page;
        lookup.provider = provider;
        lookup.bitmaps = bitmaps;
        // Turns glyph units, 1024 to the font height, into record units. A height of 320 with g =
        // 1 gives 0.3125, so 1024 glyph units span 320 record units. A record without a font keeps
        // 1, its rectangles being in record units already.
        float s = record.hasFont ? record.height / (g * 1024.0f) : 1.0f;
        const bool twentieths = font != nullptr && font->twentieths();
        if (twentieths) {
            // Taken back for textured glyphs by the factor of 20 applied to their rectangles
            // further down; the two must change together.
            s /= 20.0f;
        }
        if (record.hasX) {
            x = record.x;
        }
        if (record.hasY) {
            y = record.y;
        }
        const uint32_t runColor =
            cx.apply(packColor(options.colorOverride ? *options.colorOverride : record.color));
        if (record.underline) {
            float w = 0;
            for (const TextGlyph& glyph : record.glyphs) {
                w += glyph.advance;
            }
            // Right-to-left text measures x from the field's right edge. With a field width of
            // 200, x = 10 and w = 50, the line runs from 140 to 190.
            float start = record.leftToRight ? x : fieldWidth - x - w;
            if (const Rect* clip = options.clip) {
                // The clip is compared with positions that include the draw offset, while start is
                // relative to it, so the offset is added for the test and taken off again
                // afterwards. The line itself lies 2.5 units below the baseline.
                const float lineY = options.offsetY + y + 2.5f;
                const float x0 = std::max(options.offsetX + start, clip->xMin);
                const float x1 = std::min(options.offsetX + start + w, clip->xMax);
                if (lineY < clip->yMin || lineY > clip->yMax || !(x0 < x1)) {
                    w = 0;
                } else {
                    start = x0 - options.offsetX;
                    w = x1 - x0;
                }
            }
            Matrix line = base;
            line.m02 = snapValue(*handler, base.m02 + base.m00 * start + base.m01 * y);
            line.m12 = snapValue(*handler, base.m12 + base.m10 * start + base.m11 * y);
            const float coords[4] = {0, 2.5f, w, 2.5f};
            // Catches a line clipped away, whose width was set to zero, as well as a record whose
            // advances add up to nothing.
            if (w > 0) {
                handler->state.matrix = line;
                handler->state.color = runColor;
                DrawPrimitive strip;
                strip.kind = DrawPrimitive::kLineStrip;
                strip.immediate = 1;
                strip.coords = coords;
                strip.vertexCount = 2;
                handler->submit(strip);
            }
        }
        // Glyph rectangles first, so the page is brought to the texture once
        // a record rather than once a glyph.
        for (int32_t i = 0; i < record.glyphs.size(); ++i) {
            const TextGlyph& glyph = record.glyphs[i];
            // The array is reused from record to record, so each entry is cleared before the glyph
            // can be skipped; otherwise a result from an earlier record would be read.
            found[i] = 0;
            if (!glyph.texture || glyph.kind == 2 || glyph.code == 10 || glyph.code == 32 ||
                (page == nullptr && bitmaps == nullptr)) {
                continue;
            }
            // The unstyled rectangle is looked up here even when a blur is asked for: the drawing
            // loop needs its size to work out the blurred one.
            Rect plain{0, 0, 0, 0};
            if (glyphTexels(lookup, glyph.texture.get(), glyph, font, record.pixelSize,
                            GlyphStyle(), plain)) {
                texels[i] = plain;
                found[i] = 1;
            }
        }
        if (page != nullptr) {
            page->upload();
        }
        if (bitmaps != nullptr) {
            if (TextureCache* atlas = bitmaps->glyphAtlas()) {
                atlas->upload();
            }
        }
        for (int32_t i = 0; i < record.glyphs.size(); ++i) {
            const float penX = x;
            TextGlyph& glyph = record.glyphs[i];
            // The pen moves before any of the skips below, so spaces, glyphs without a texture and
            // glyphs outside the clip still take up their room.
            x += glyph.advance;
            if (glyph.code == 10 || glyph.code == 32) {
                continue;
            }
            // In right-to-left text the glyph's box ends where its pen position mirrors to. With a
            // field width of 200, a pen at 10 and an advance of 8, it starts at 182 and ends at
            // 190. The x offset is added in both directions.
            const float gx =
                (record.leftToRight ? penX : fieldWidth - penX - glyph.advance) + glyph.xOffset;
            const float gy = y - glyph.yOffset;
            Matrix gm;
            gm.m00 = base.m00 * s;
            gm.m01 = base.m01 * s;
            gm.m10 = base.m10 * s;
            gm.m11 = base.m11 * s;
            // Each glyph's position is snapped on its own, after the text's origin was snapped, so
            // fractional advances do not leave glyphs between pixels.
            gm.m02 = snapValue(*handler, base.m02 + base.m00 * gx + base.m01 * gy);
            gm.m12 = snapValue(*handler, base.m12 + base.m10 * gx + base.m11 * gy);
            const uint32_t color = runColor;
            BitmapInfo* texture = glyph.texture.get();
            if (texture == nullptr) {
                // An image box whose source was not found stays empty.
                if (glyph.kind != 3 && record.hasFont &&
                    (options.clip == nullptr ||
                     missingGlyphInside(*options.clip, options.offsetX + gx, options.offsetY + gy,
                                        s))) {
                    drawMissingGlyph(*handler, gm, color);
                }
                // Outline glyphs need the movie's shapes, which fonts let go
                // of once read: there is nothing to draw them from.
                continue;
            }
            Rect rect;
            Rect uv{0, 1, 0, 1};
            if (glyph.kind == 2) {
                // Here the four fields are edges already: width serves as the right edge and
                // height as the bottom one, and the whole texture is shown without scaling by its
                // size.
                rect = Rect{glyph.left, glyph.width, glyph.top, glyph.height};
            } else {
                if (!(glyph.width > 0 && glyph.height > 0)) {
                    continue;
                }
                // The edges are fractions of the glyph's cell at this point, relative to its
                // origin; the multiplications by ex and ey below turn them into glyph units.
                rect = Rect{-glyph.left, glyph.width - glyph.left, -glyph.top,
                            glyph.height - glyph.top};
                float ex = static_cast<float>(texture->getWidth());
                float ey = static_cast<float>(texture->getHeight());
                if (page == nullptr && bitmaps == nullptr) {
                    // With neither a page nor an atlas the glyph has the bitmap to itself, so its
                    // extents serve directly as texture coordinates.
                    uv = Rect{0, glyph.width, 0, glyph.height};
                } else {
                    if (!found[i]) {
                        continue;
                    }
                    float uA = texels[i].xMin;
                    float uB = texels[i].xMax;
                    float vA = texels[i].yMin;
                    float vB = texels[i].yMax;
                    ex = uB - uA;
                    ey = vB - vA;
                    const bool pageTexture = page != nullptr && texture == page->bitmap();
                    if ((options.style.blurX == 0 && options.style.blurY == 0) || !pageTexture) {
                        // The texel rectangle covers the whole cell, the glyph only a share of it,
                        // so the unused part is cut from the far edges. A cell from 100 to 132
                        // with a width of 0.75 ends at 124.
                        uB -= (1 - glyph.width) * ex;
                        vB -= (1 - glyph.height) * ey;
                    } else {
                        // Starts as the plain rectangle, so the plain position remains if the
                        // lookup writes nothing.
                        Rect styled = texels[i];
                        glyphTexels(lookup, texture, glyph, font, record.pixelSize, options.style,
                                    styled);
                        // Only the position is taken from the styled rectangle; the size stays
                        // that of the plain cell, and the blur's margin is added separately below.
                        uB = uB - uA + styled.xMin;
                        vB = vB - vA + styled.yMin;
                        const float ex2 = uB - styled.xMin;
                        const float ey2 = vB - styled.yMin;
                        const float px = 2.0f * options.style.blurX * g;
                        const float py = 2.0f * options.style.blurY * g;
                        if (ex2 > 0) {
                            // The quad and its texels must grow by the same amount, or the glyph
                            // would be stretched. With a cell of 32, width 0.75, blurX 2 and g =
                            // 1, px is 4: the quad grows to 0.875 of the cell, which is 28 texels,
                            // and the texel span becomes 32 - (8 - 4) = 28.
                            rect.xMax += px / ex2;
                        }
                        if (ey2 > 0) {
                            rect.yMax += py / ey2;
                        }
                        uB -= (1 - glyph.width) * ex2 - px;
                        vB -= (1 - glyph.height) * ey2 - py;
                        uA = styled.xMin;
                        vA = styled.yMin;
                        // The styled lookup came after the record's upload, so the page is
                        // uploaded again before the quad that samples it is drawn.
                        page->upload();
                    }
                    const float tw = static_cast<float>(texture->getWidth());
                    const float th = static_cast<float>(texture->getHeight());
                    // A texture of zero size yields zero coordinates instead of a division by
                    // zero.
                    uv = Rect{tw > 0 ? uA / tw : 0, tw > 0 ? uB / tw : 0, th > 0 ? vA / th : 0,
                              th > 0 ? vB / th : 0};
                }
                const float size = static_cast<float>(record.pixelSize > 0 ? record.pixelSize : 1);
                const float more = twentieths ? 20.0f : 1.0f;
                // Converts texels to glyph units, which s then scales to the record's height. At a
                // pixel size of 16, 28 texels become 1792 units; with a height of 320 and g = 1
                // these are 560 record units, or 28 pixels at 20 units each.
                rect.xMin *= ex * 1024.0f / size * more;
                rect.xMax *= ex * 1024.0f / size * more;
                rect.yMin *= ey * 1024.0f / size * more;
                rect.yMax *= ey * 1024.0f / size * more;
            }
            if (const Rect* clip = options.clip) {
                // Cuts the quad and its texture coordinates together, first across and then down,
                // and drops the glyph if either direction leaves nothing. The mesh below receives
                // the rectangle already cut.
                if (!cutSpan(options.offsetX + gx, s, clip->xMin, clip->xMax, rect.xMin, rect.xMax,
                             uv.xMin, uv.xMax) ||
                    !cutSpan(options.offsetY + gy, s, clip->yMin, clip->yMax, rect.yMin, rect.yMax,
                             uv.yMin, uv.yMax)) {
                    continue;
                }
            }
            handler->drawBitmap(gm, texture, rect, uv, color);
            if (options.meshSet != nullptr) {
                float corners[8] = {
                    options.offsetX + penX + s * rect.xMin, options.offsetY + y + s * rect.yMin,
                    options.offsetX + penX + s * rect.xMax, options.offsetY + y + s * rect.yMin,
                    options.offsetX + penX + s * rect.xMin, options.offsetY + y + s * rect.yMax,
                    options.offsetX + penX + s * rect.xMax, options.offsetY + y + s * rect.yMax};
                if (handler->snapToPixels) {
                    handler->snapQuad(corners, true);
                }
                const float texcoords[8] = {uv.xMin, uv.yMin, uv.xMax, uv.yMin,
                                            uv.xMin, uv.yMax, uv.xMax, uv.yMax};
                // The corners run top left, top right, bottom left, bottom right, so the two
                // triangles share the edge between corners 1 and 2. Another corner order would
                // need other indices.
                static const uint16_t kQuad[6] = {0, 1, 2, 1, 2, 3};
                // The mesh is given the colour without the character's colour transform, unlike
                // the quad drawn above.
                options.meshSet->addQuads(
                    texture, corners, texcoords, 4,
                    packColor(options.colorOverride ? *options.colorOverride : record.color), kQuad,
                    6);
            }
        }
    }
}

// Fills in texture, placement and glyph index for a run of glyphs, leaving code and advance alone,
// so the layout does not change. It returns count even when a null argument makes it leave the
// glyphs untouched, so the result does not tell how many received a texture.
int32_t prepareGlyphRun(TextGlyph* glyphs, const uint32_t* codes, int32_t count,
                        bool codesAreGlyphIndices, FontDefinition* font, int32_t pixelSize,
                        const GlyphStyle& style, int32_t pageIndex) {
    if (glyphs == nullptr || codes == nullptr || font == nullptr) {
        return count;
    }
    GlyphProvider* provider = glyphProvider();
    BitmapFontProvider* bitmaps = bitmapFontProvider();
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t index = codesAreGlyphIndices ? codes[i] : font->glyphIndexForCode(codes[i]);
        FontGlyph scratch;
        font->getGlyph(static_cast<int32_t>(index), pixelSize, pageIndex, scratch);
        TextGlyph& glyph = glyphs[i];
        glyph.texture = scratch.texture;
        glyph.left = scratch.placement.xOffset;
        glyph.width = scratch.placement.uExtent;
        glyph.top = scratch.placement.yOffset;
        glyph.height = scratch.placement.vExtent;
        glyph.glyphIndex = static_cast<int16_t>(index);
        // The glyph stays in the run without a texture; drawTextRecords then decides whether to
        // draw the missing-glyph box.
        if (!scratch.texture) {
            continue;
        }
        // The rectangle is thrown away: the lookup is made ahead of drawing, at this size and, for
        // a page glyph, with this style. The provider is chosen by comparing textures, as
        // glyphTexels does.
        Rect ignored{0, 0, 0, 0};
        if (provider != nullptr && provider->pageCount() > 0 &&
            scratch.texture.get() == provider->pageBitmap(pageIndex)) {
            provider->getGlyphRect(pageIndex, static_cast<int32_t>(index), font->face(), pixelSize,
                                   style, ignored);
        } else if (bitmaps != nullptr && font->bitmapFont() != nullptr) {
            bitmaps->getGlyphRect(static_cast<int32_t>(index), font->bitmapFont(), pixelSize,
                                  ignored);
        }
    }
    return count;
}

// ---- StaticTextDefinition -----------------------------------------------------------

StaticTextDefinition::StaticTextDefinition(PlayerContext* context) {
    setDefinitionPlayer(context);
}

StaticTextDefinition::~StaticTextDefinition() = default;

// Reads the bounds, the matrix and the two bit widths, then takes style parts and glyph parts in
// turn until a zero byte. Running past the end of the stream also ends the loop, keeping the
// records completed before that.
void StaticTextDefinition::read(SwfStream& stream, int32_t tagCode) {
    // Kept as a baseline, so only overruns that happen during this read stop it, not earlier ones.
    const int32_t overruns = stream.overruns();
    readRect(stream, bounds);
    readMatrix(stream, textMatrix);
    stream.align();
    const int glyphBits = stream.readU8();
    const int advanceBits = stream.readU8();
    // Carried from one style part to the next: a font, colour or height that a part leaves out
    // keeps its last value, while the x and y flags are set anew in each part.
    TextRecord style;
    uint8_t b = stream.readU8();
    bool stylePart = true;
    while (b != 0 && stream.overruns() == overruns) {
        if (stylePart) {
            if (b & 0x08) {
                style.fontId = stream.readU16();
            }
            if (b & 0x04) {
                // Tag 11 stores colours without alpha, so they are made opaque here; otherwise
                // alpha is read from the stream.
                if (tagCode == 11) {
                    readRgb(stream, style.color);
                    style.color.a = 255;
                } else {
                    readRgba(stream, style.color);
                }
            }
            style.hasX = (b & 0x01) != 0;
            style.x = style.hasX ? stream.readS16() : 0.0f;
            style.hasY = (b & 0x02) != 0;
            style.y = style.hasY ? stream.readS16() : 0.0f;
            // The height shares the font's flag but follows the offsets in the stream. Reading it
            // together with the font id would shift the fields after it.
            if (b & 0x08) {
                style.height = stream.readU16();
            }
        } else {
            TextRecord record = style;
            record.glyphs.resize(b);
            for (int32_t i = 0; i < b; ++i) {
                record.glyphs[i].glyphIndex = static_cast<int16_t>(stream.readUInt(glyphBits));
                record.glyphs[i].advance = static_cast<float>(stream.readSInt(advanceBits));
            }
            stream.align();
            // A record cut short by the end of the stream is dropped whole rather than kept with
            // unreliable glyphs.
            if (stream.overruns() != overruns) {
                break;
            }
            records.push_back(record);
        }
        stylePart = !stylePart;
        b = stream.readU8();
    }
    // Keeps the indices as the tag gave them, in one flat list over all records, because
    // prepareGlyphRun overwrites glyphIndex. A second read into the same definition would append
    // the first records' indices again and put the list out of step.
    for (const TextRecord& record : records) {
        for (const TextGlyph& glyph : record.glyphs) {
            tagIndices_.push_back(glyph.glyphIndex);
        }
    }
}

// The pointer must be to a SwfStream, as the cast is unchecked. The fields of 2, 3 and 3 bits fill
// one byte; the last 3 bits and the closing byte are read only to move past them.
void StaticTextDefinition::readCsmTextSettings(void* streamPointer, int32_t) {
    auto* stream = static_cast<SwfStream*>(streamPointer);
    useAdvancedAntiAliasing = stream->readUInt(2) != 0;
    gridFit = static_cast<int32_t>(stream->readUInt(3));
    stream->readUInt(3);
    thickness = stream->readFloat();
    sharpness = stream->readFloat();
    stream->readU8();
}

// Rebuilds every glyph for a new scale. It can be run repeatedly, since each run starts from the
// tag's own indices and not from those left by the run before.
void StaticTextDefinition::prepare(float pixelsPerTwip) {
    preparedScale_ = pixelsPerTwip;
    int32_t n = 0;
    for (TextRecord& record : records) {
        if (!record.font && record.hasFont) {
            record.font = findFont(movie, record.fontId);
        }
        FontDefinition* font = record.font.get();
        const float pixels = std::floor(record.height * pixelsPerTwip + 0.5f);
        // Rounded and then held between 1 and 1024. A height of 240 at 0.05 pixels per twip gives
        // 12 pixels, and at 0.1 it gives 24.
        record.pixelSize =
            pixels < 1.0f ? 1 : (pixels > 1024.0f ? 1024 : static_cast<int32_t>(pixels));
        for (TextGlyph& glyph : record.glyphs) {
            const int16_t tagIndex = n < tagIndices_.size() ? tagIndices_[n] : -1;
            // Advanced before any skip, so n stays level with the flat list across glyphs and
            // records.
            ++n;
            // Cleared first, so a glyph that is skipped below does not keep a texture made for the
            // former scale.
            glyph.texture = nullptr;
            glyph.glyphIndex = tagIndex;
            // The tag's index is turned into a character code, and prepareGlyphRun turns that into
            // the index the glyph is fetched by. Without a font or a code the glyph keeps the
            // tag's index and no texture.
            const int32_t code = font ? font->codeForGlyphIndex(tagIndex) : -1;
            if (code < 0) {
                continue;
            }
            glyph.code = static_cast<uint16_t>(code);
            // Line feeds and spaces are never drawn by drawTextRecords, so no texture is fetched
            // for them.
            if (code == 10 || code == 32) {
                continue;
            }
            const uint32_t codes[1] = {static_cast<uint32_t>(code)};
            prepareGlyphRun(&glyph, codes, 1, false, font, record.pixelSize, GlyphStyle(),
                            record.glyphCacheIndex);
        }
    }
}

void StaticTextDefinition::display(Character* instance) {
    if (instance == nullptr || !instance->visible) {
        return;
    }
    RenderHandler* handler = getRenderHandler();
    if (handler == nullptr) {
        return;
    }
    // Glyph quads go straight to the handler, so outside a replay the text
    // is deferred as a whole and keeps its place among the shapes beneath
    // and above it.
    if (!handler->replaying) {
        handler->state.matrix = instance->getWorldMatrix();
        handler->state.colorTransform = instance->worldColorTransform();
        DrawPrimitive p;
        p.kind = DrawPrimitive::kCharacter;
        p.character = instance;
        p.bounds = bounds;
        handler->submit(p);
        return;
    }
    const Matrix& world = instance->getWorldMatrix();
    const double det = std::fabs(world.determinant());
    // The square root of the determinant is the geometric mean of the two axis scales, unchanged
    // by rotation or mirroring. A uniform scale of 2 with pixelScaleY 1 gives 0.1 pixels per twip,
    // there being 20 twips to a pixel.
    const float pixelsPerTwip = static_cast<float>(std::sqrt(det)) * handler->pixelScaleY / 20.0f;
    // Tiny changes of scale reuse the prepared glyphs: for a height of 240 twips the tolerance
    // amounts to 0.024 pixels.
    if (std::fabs(pixelsPerTwip - preparedScale_) > 1e-4f) {
        prepare(pixelsPerTwip);
    }
    TextDrawOptions options;
    options.unitsPerPixel = 20.0f;
    drawTextRecords(instance, records, movie, options);
}

void loadDefineText(SwfStream& stream, int32_t tagCode, MovieDefinitionSub* definition) {
    const int32_t id = stream.readU16();
    RefPtr<StaticTextDefinition> text(new StaticTextDefinition(definition->playerContext()));
    // prepare and drawTextRecords search this movie for the records' fonts, so it has to be set
    // before the text is displayed.
    text->movie = definition;
    text->read(stream, tagCode);
    SpriteDefinition* timeline = definition->asSpriteDefinition();
    // Tested after the tag has been read; the text is then released with its RefPtr on return.
    if (timeline == nullptr) {
        logError("error: text %d outside a movie is dropped\n", id);
        return;
    }
    // The local reference ends with this function, so the text lives on only through a reference
    // held by the timeline.
    timeline->addCharacter(id, text.get());
}

namespace {

void registerTextTagLoaders() {
    registerFontTagLoaders();
    // Both text tags share one loader, which uses the tag code to tell whether colours carry
    // alpha.
    registerTagLoader(11, loadDefineText);
    registerTagLoader(33, loadDefineText);
    registerTagLoader(37, loadDefineEditText);
}

}  // namespace

// The way in from outside: registerTextTagLoaders is local to this source, so the text and font
// loaders are reached through the callback passed here.
void installTextTagLoaders() {
    addTagLoaderExtension(registerTextTagLoaders);
}

}  // namespace swf
