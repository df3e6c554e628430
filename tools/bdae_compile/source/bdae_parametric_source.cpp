/*
 * Reads a controller that blends animation clips, with tables that range from keys and segments to
 * faces and tetrahedra. parseParametricController reads the attributes into a local record, then
 * hands the children one by one to parametricChild, which adds each to the table its name selects.
 * The type must be known by then, because it decides whether weight vectors, clip sets and vertex
 * sets have rows of three or of four numbers. Small helpers read the cells, rows and 16-bit lists
 * that several tables share. The caller's record is written only once the whole element has been
 * accepted.
 */
#include "bdae_parametric_source.h"

#include <algorithm>
#include <string>
#include <type_traits>
#include <vector>

namespace kqtools::source {

namespace {

// `count` whole numbers of the attribute `key` that fit 32 bits.
bool parametricIntegers(Reader& r, const Element& e, const char* key, int32_t* out, size_t count) {
    // The buffer sets the limit for `count`: a larger one is refused before anything is read into
    // it.
    float values[12] = {};
    if (count > 12 || !r.numbers(e, key, values, count, true)) {
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        // The range test comes first: it turns NaN away and keeps the conversion to int64_t
        // defined. The round trip then finds fractions: 2.5 becomes 2, which differs and is
        // refused, while -3 comes back as -3. The upper bound is strict because 2147483648 is one
        // more than an int32_t holds.
        if (!(values[i] >= -2147483648.f && values[i] < 2147483648.f) ||
            float(int64_t(values[i])) != values[i]) {
            return r.fail(std::string("\"") + key + "\" takes whole numbers");
        }
        out[i] = int32_t(values[i]);
    }
    return true;
}

// Reads the list as 32-bit numbers and narrows them afterwards, so that 65536 is refused instead
// of wrapping to 0. The numbers are added to what `out` already holds, so a second list element of
// the same name continues the first.
bool parametricU16List(Reader& r, const Element& e, std::vector<uint16_t>& out) {
    std::vector<uint32_t> values;
    if (!r.unsignedList(e, values, 65536)) {
        return false;
    }
    for (uint32_t value : values) {
        if (value > 0xFFFF) {
            return r.fail("numbers of a list must fit 16 bits");
        }
        out.push_back(uint16_t(value));
    }
    return true;
}

// Adds one row of exactly N numbers to a table. The table's own number type decides whether the
// text is read as floats or as unsigned whole numbers; callers give only N, since T follows from
// `out`.
template <size_t N, class T>
bool parametricRow(Reader& r, const Element& e, std::vector<std::array<T, N>>& out) {
    std::array<T, N> row{};
    if constexpr (std::is_floating_point_v<T>) {
        std::vector<float> values;
        if (!r.numberList(e, values, N)) {
            return false;
        }
        // A short list is refused as well: with N = 4, three numbers would otherwise leave the
        // last place of the row at 0.
        if (values.size() != N) {
            return r.fail("expected " + std::to_string(N) + " numbers");
        }
        std::copy(values.begin(), values.end(), row.begin());
    } else {
        std::vector<uint32_t> values;
        if (!r.unsignedList(e, values, N)) {
            return false;
        }
        if (values.size() != N) {
            return r.fail("expected " + std::to_string(N) + " numbers");
        }
        std::copy(values.begin(), values.end(), row.begin());
    }
    out.push_back(row);
    return true;
}

// Opens no Scope of its own, since its callers have already opened one for this element.
// `sixteenBits` is set for segment cells; the cells of faces and of tetrahedra are not held to
// that limit.
bool parametricCell(Reader& r, const Element& e, bool sixteenBits,
                    std::vector<BdaeBlendCell>& out) {
    BdaeBlendCell cell;
    if (!r.allowAttributes(e, {"start", "count"}) || !r.noText(e) ||
        !r.unsignedInteger(e, "start", cell.start, true) ||
        !r.unsignedInteger(e, "count", cell.count, true)) {
        return false;
    }
    if (sixteenBits && (cell.start > 0xFFFF || cell.count > 0xFFFF)) {
        return r.fail("\"start\" and \"count\" must fit 16 bits");
    }
    out.push_back(cell);
    return true;
}

// Collects the face in a local record and adds it to the controller only after its last child was
// read. Triangles, cells and the triangle list may be mixed in any order, as each kind goes to its
// own list.
bool parametricFace(Reader& r, const Element& e, BdaeParametricController& c) {
    Scope scope(r, e);
    BdaeBlendFace face;
    if (!r.allowAttributes(e, {"columns", "rows", "origin", "extent", "cell_size"}) ||
        !r.noText(e) || !r.integer(e, "columns", face.columns, true) ||
        !r.integer(e, "rows", face.rows, true) ||
        !r.numbers(e, "origin", face.origin.data(), 2, false) ||
        !r.numbers(e, "extent", face.extent.data(), 2, false) ||
        !r.numbers(e, "cell_size", face.cellSize.data(), 2, false)) {
        return false;
    }
    for (const Element& child : e.children) {
        Scope inner(r, child);
        if (child.name == "triangle") {
            uint32_t info = 0;
            float corners[6] = {};
            if (!r.allowAttributes(child, {"info", "corners"}) || !r.noText(child) ||
                !r.unsignedInteger(child, "info", info, true) ||
                !r.numbers(child, "corners", corners, 6, true)) {
                return false;
            }
            BdaeBlendTriangle triangle;
            // The six numbers are taken in pairs, one pair for each corner. The helper fills the
            // record from them and answers false for corners that span no area.
            if (!bdaeBlendTriangle(info,
                                   {{{corners[0], corners[1]},
                                     {corners[2], corners[3]},
                                     {corners[4], corners[5]}}},
                                   triangle)) {
                return r.fail("the triangle's corners lie on one line");
            }
            face.triangles.push_back(triangle);
        } else if (child.name == "cell") {
            if (!parametricCell(r, child, false, face.cells)) {
                return false;
            }
        } else if (child.name == "triangle_list") {
            if (!r.allowAttributes(child, {}) || !parametricU16List(r, child, face.triangleList)) {
                return false;
            }
        } else {
            return r.unknownElement(child);
        }
    }
    c.faces.push_back(std::move(face));
    return true;
}

bool parametricChild(Reader& r, const Element& child, BdaeParametricController& c) {
    Scope scope(r, child);
    // Types 4 and 5 are the words "tetrahedra" and "cylinder". For them a row has four numbers and
    // goes to the tetrahedron tables, otherwise three numbers and the triangle tables. One element
    // name thus fills different tables, which is why c.type has to be set before any child is
    // read.
    const bool tetrahedral = c.type == 4 || c.type == 5;
    const std::string& n = child.name;
    if (n == "frame") {
        // The last operand runs only when the size is wrong: it records the fault, and its false
        // becomes the result.
        return r.allowAttributes(child, {}) && r.numberList(child, c.frame, 6) &&
               (c.frame.size() == 3 || c.frame.size() == 6 ||
                r.fail("a frame holds 3 numbers (an axis) or 6 (a direction, then the axis)"));
    }
    if (n == "key") {
        BdaeBlendKey key;
        if (!r.allowAttributes(child, {"clip", "position"}) || !r.noText(child) ||
            !r.unsignedInteger(child, "clip", key.clip, true) ||
            !r.number(child, "position", key.position, true)) {
            return false;
        }
        c.keys.push_back(key);
        return true;
    }
    if (n == "segment") {
        uint32_t first = 0;
        uint32_t second = 0;
        BdaeBlendSegment segment;
        if (!r.allowAttributes(child, {"first", "second", "reciprocal_length"}) ||
            !r.noText(child) || !r.unsignedInteger(child, "first", first, true) ||
            !r.unsignedInteger(child, "second", second, true) ||
            !r.number(child, "reciprocal_length", segment.reciprocalLength, true)) {
            return false;
        }
        // Tested while the numbers are still 32 bits wide, as the casts below would cut 65537 down
        // to 1.
        if (first > 0xFFFF || second > 0xFFFF) {
            return r.fail("key numbers must fit 16 bits");
        }
        segment.first = uint16_t(first);
        segment.second = uint16_t(second);
        c.segments.push_back(segment);
        return true;
    }
    if (n == "segment_cell") {
        return parametricCell(r, child, true, c.segmentCells);
    }
    if (n == "segment_list") {
        return r.allowAttributes(child, {}) && parametricU16List(r, child, c.segmentList);
    }
    if (n == "direction") {
        return r.allowAttributes(child, {}) && parametricRow<3>(r, child, c.directions);
    }
    if (n == "weight_vector") {
        return r.allowAttributes(child, {}) &&
               (tetrahedral ? parametricRow<4>(r, child, c.tetrahedronWeightVectors)
                            : parametricRow<3>(r, child, c.triangleWeightVectors));
    }
    if (n == "clip_set") {
        return r.allowAttributes(child, {}) &&
               (tetrahedral ? parametricRow<4>(r, child, c.tetrahedronClipSets)
                            : parametricRow<3>(r, child, c.triangleClipSets));
    }
    if (n == "vertex_set") {
        return r.allowAttributes(child, {}) &&
               (tetrahedral ? parametricRow<4>(r, child, c.tetrahedronVertexSets)
                            : parametricRow<3>(r, child, c.triangleVertexSets));
    }
    if (n == "triangle_info") {
        BdaeBlendTriangleInfo info;
        if (!r.allowAttributes(child, {"clip_set", "vertex_set", "corners"}) || !r.noText(child) ||
            !r.unsignedInteger(child, "clip_set", info.clipSet, true) ||
            !r.unsignedInteger(child, "vertex_set", info.vertexSet, true) ||
            !parametricIntegers(r, child, "corners", info.corners.data(), 3)) {
            return false;
        }
        c.triangleInfos.push_back(info);
        return true;
    }
    if (n == "border_edge") {
        BdaeBlendBorderEdge edge;
        if (!r.allowAttributes(child, {"triangle", "first", "second"}) || !r.noText(child) ||
            !r.integer(child, "triangle", edge.triangle, true) ||
            !r.integer(child, "first", edge.first, true) ||
            !r.integer(child, "second", edge.second, true)) {
            return false;
        }
        c.borderEdges.push_back(edge);
        return true;
    }
    if (n == "face") {
        return parametricFace(r, child, c);
    }
    if (n == "grid") {
        // Only "size" has to be given; the other three vectors keep the defaults of the record
        // when they are absent.
        if (!r.allowAttributes(child, {"size", "origin", "extent", "cell_size"}) ||
            !r.noText(child) || !parametricIntegers(r, child, "size", c.gridSize.data(), 3) ||
            !r.numbers(child, "origin", c.origin.data(), 3, false) ||
            !r.numbers(child, "extent", c.extent.data(), 3, false) ||
            !r.numbers(child, "cell_size", c.cellSize.data(), 3, false)) {
            return false;
        }
        return true;
    }
    if (n == "tetrahedron") {
        uint32_t clipSet = 0;
        uint32_t vertexSet = 0;
        float corners[12] = {};
        if (!r.allowAttributes(child, {"clip_set", "vertex_set", "corners"}) || !r.noText(child) ||
            !r.unsignedInteger(child, "clip_set", clipSet, true) ||
            !r.unsignedInteger(child, "vertex_set", vertexSet, true) ||
            !r.numbers(child, "corners", corners, 12, true)) {
            return false;
        }
        std::array<std::array<float, 3>, 4> points{};
        // Number 3 * k + j is coordinate j of corner k, so corner 2 takes numbers 6, 7 and 8.
        for (size_t k = 0; k < 4; ++k) {
            points[k] = {corners[3 * k], corners[3 * k + 1], corners[3 * k + 2]};
        }
        BdaeBlendTetrahedron tetrahedron;
        if (!bdaeBlendTetrahedron(clipSet, vertexSet, points, tetrahedron)) {
            return r.fail("the tetrahedron's corners lie in one plane");
        }
        c.tetrahedra.push_back(tetrahedron);
        return true;
    }
    if (n == "cell") {
        return parametricCell(r, child, false, c.tetrahedronCells);
    }
    if (n == "tetrahedron_list") {
        return r.allowAttributes(child, {}) && parametricU16List(r, child, c.tetrahedronList);
    }
    return r.unknownElement(child);
}

}  // namespace

bool parseParametricController(Reader& reader, const Element& element,
                               BdaeParametricController& out) {
    Scope scope(reader, element);
    // Built apart from `out`, so a refused element leaves the caller's record as it was.
    BdaeParametricController c;
    bool noData = false;
    if (!reader.allowAttributes(element, {"id", "type", "no_data", "grid_count"}) ||
        !reader.noText(element) || !reader.name(element, "id", c.name, true) ||
        !reader.keyword(element, "type",
                        {{"axis", 0},
                         {"angle", 1},
                         {"plane", 2},
                         {"direction", 3},
                         {"tetrahedra", 4},
                         {"cylinder", 5}},
                        c.type, true) ||
        !reader.boolean(element, "no_data", noData, false) ||
        !reader.integer(element, "grid_count", c.gridCount, false)) {
        return false;
    }
    // The text names the exception and the record the rule: without the attribute, hasData is
    // true.
    c.hasData = !noData;
    for (const Element& child : element.children) {
        if (!parametricChild(reader, child, c)) {
            return false;
        }
    }
    if (c.gridCount > 8) {
        return reader.fail("\"grid_count\" is at most 8");
    }
    out = std::move(c);
    return true;
}

}  // namespace kqtools::source
