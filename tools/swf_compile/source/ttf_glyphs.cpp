/*
 * Loads each requested character's outline through FreeType in font units and rebuilds it as shape
 * records in the movie font's em. FreeType's decompose calls the four outline callbacks in contour
 * order, and they share one Pen per glyph that holds the last point reached. Glyphs, codes,
 * advances and bounds are appended together, so one index serves all four; a failing character
 * ends the loop and leaves the earlier ones in the font.
 */
#include "ttf_glyphs.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>

namespace kqtools {

namespace {

// Points are rounded as absolute positions and edges are differences between them, so rounding
// errors don't add up. At scale 0.5, x = 0, 1, 2, 3 becomes 0, 1, 1, 2 with steps 1, 0, 1;
// rounding each step alone would end at 3.
struct Pen {
    std::vector<SwfShapeRecordBits>* records;
    double scale;
    int32_t x = 0;
    int32_t y = 0;
    bool first = true;

    int32_t sx(const FT_Vector* v) const { return static_cast<int32_t>(std::lround(v->x * scale)); }
    int32_t sy(const FT_Vector* v) const {
        return static_cast<int32_t>(std::lround(-v->y * scale));
    }
};

int moveTo(const FT_Vector* to, void* user) {
    auto* pen = static_cast<Pen*>(user);
    SwfShapeRecordBits r;
    r.kind = SwfShapeRecordBits::kStyleChange;
    r.moveTo = true;
    r.moveX = pen->sx(to);
    r.moveY = pen->sy(to);
    // Only the glyph's first move names the fill: in SWF shapes a selected fill stays in force
    // until another style change replaces it.
    if (pen->first) {
        r.fill1 = 1;
        pen->first = false;
    }
    pen->x = r.moveX;
    pen->y = r.moveY;
    pen->records->push_back(r);
    return 0;
}

int lineTo(const FT_Vector* to, void* user) {
    auto* pen = static_cast<Pen*>(user);
    SwfShapeRecordBits r;
    r.kind = SwfShapeRecordBits::kLine;
    r.dx = pen->sx(to) - pen->x;
    r.dy = pen->sy(to) - pen->y;
    pen->x += r.dx;
    pen->y += r.dy;
    // A line that rounds to nothing is dropped; the pen hasn't moved, so the next edge still
    // starts correctly.
    if (r.dx != 0 || r.dy != 0) {
        pen->records->push_back(r);
    }
    return 0;
}

int conicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    auto* pen = static_cast<Pen*>(user);
    SwfShapeRecordBits r;
    r.kind = SwfShapeRecordBits::kCurve;
    r.dx = pen->sx(control) - pen->x;
    r.dy = pen->sy(control) - pen->y;
    // The anchor is relative to the control point, not to the curve's start, as SWF curved edges
    // require.
    r.anchorDx = pen->sx(to) - pen->sx(control);
    r.anchorDy = pen->sy(to) - pen->sy(control);
    pen->x = pen->sx(to);
    pen->y = pen->sy(to);
    pen->records->push_back(r);
    return 0;
}

// Fonts with cubic outlines get one quadratic per cubic: the control point
// where the two tangents meet would need more care than test fonts need.
int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    FT_Vector mid;
    mid.x = (c1->x + c2->x) / 2;
    mid.y = (c1->y + c2->y) / 2;
    return conicTo(&mid, to, user);
}

}  // namespace

bool ttfGlyphs(const std::string& path, const std::u32string& characters, bool twentieths,
               SwfFontBits& font, std::string& error) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        error = "FreeType does not start";
        return false;
    }
    FT_Face face = nullptr;
    if (FT_New_Face(library, path.c_str(), 0, &face) != 0) {
        FT_Done_FreeType(library);
        error = "cannot open font " + path;
        return false;
    }
    const double em = twentieths ? 20480.0 : 1024.0;
    // A 2048-unit font gives 0.5 for the 1024 em and 10 for the 20480 em.
    const double scale = em / face->units_per_EM;
    font.ascent = static_cast<int16_t>(std::lround(face->ascender * scale));
    font.descent = static_cast<int16_t>(std::lround(-face->descender * scale));
    font.leading = 0;
    FT_Outline_Funcs funcs{};
    funcs.move_to = moveTo;
    funcs.line_to = lineTo;
    funcs.conic_to = conicTo;
    funcs.cubic_to = cubicTo;
    bool ok = true;
    for (char32_t c : characters) {
        const FT_UInt index = FT_Get_Char_Index(face, c);
        // Index 0 is FreeType's missing glyph. FT_LOAD_NO_SCALE keeps font units, which `scale`
        // expects.
        if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE) != 0 ||
            face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
            error = "the font has no glyph for character " + std::to_string(c);
            ok = false;
            break;
        }
        std::vector<SwfShapeRecordBits> records;
        Pen pen{&records, scale};
        FT_Outline_Decompose(&face->glyph->outline, &funcs, &pen);
        font.glyphs.push_back(records);
        font.codes.push_back(static_cast<uint16_t>(c));
        font.advances.push_back(
            static_cast<int16_t>(std::lround(face->glyph->metrics.horiAdvance * scale)));
        FT_BBox box;
        FT_Outline_Get_CBox(&face->glyph->outline, &box);
        SwfRectBits bounds;
        bounds.xMin = static_cast<int32_t>(std::lround(box.xMin * scale));
        bounds.xMax = static_cast<int32_t>(std::lround(box.xMax * scale));
        // Negating y swaps the extremes: a box from -100 to 700 at scale 0.5 becomes -350 to 50.
        bounds.yMin = static_cast<int32_t>(std::lround(-box.yMax * scale));
        bounds.yMax = static_cast<int32_t>(std::lround(-box.yMin * scale));
        font.bounds.push_back(bounds);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return ok;
}

}  // namespace kqtools
