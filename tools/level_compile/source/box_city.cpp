/*
 * Reads the line-based description of a city and turns its blocks, props and ground into triangle
 * meshes. The parser fills a fresh city, checks statements as they come and leaves the props'
 * cells to the end, because a block may be written after the props that need it. The mesh builders
 * repeat no checks and rely on a parsed city, above all on a positive pitch. A block's mesh gets
 * its tower first, then the props of its cell, then the ground if wanted; each helper appends to
 * the mesh and widens its bounds.
 */
#include "kqtools/box_city.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>

namespace kqtools {

namespace {

// Returns false so that a caller can report and leave in one statement. `error` may be null.
bool CityFail(std::string* error, int32_t line, const std::string& text) {
    if (error)
        *error = "line " + std::to_string(line) + ": " + text;
    return false;
}

// The whole word must be a number, so "12x" fails. The finite test refuses "inf" and "nan", which
// strtof accepts.
bool ReadNumber(std::istringstream& in, float& value) {
    std::string word;
    if (!(in >> word))
        return false;
    char* end = nullptr;
    value = std::strtof(word.c_str(), &end);
    return end != word.c_str() && *end == '\0' && std::isfinite(value);
}

bool ReadInt(std::istringstream& in, int32_t& value) {
    std::string word;
    if (!(in >> word))
        return false;
    char* end = nullptr;
    const long v = std::strtol(word.c_str(), &end, 10);
    // Where long has 64 bits, the range test stops a silent narrowing: 4294967297 would otherwise
    // become 1.
    if (end == word.c_str() || *end != '\0' || v < INT32_MIN || v > INT32_MAX)
        return false;
    value = int32_t(v);
    return true;
}

// Reading a word skips blanks, so trailing spaces and the '\r' of a CR LF line still count as the
// end.
bool AtEnd(std::istringstream& in) {
    std::string rest;
    return !(in >> rest);
}

// Two triangles per face, counter-clockwise seen from outside.
void AddBox(BoxMesh& mesh, const float mn[3], const float mx[3], uint32_t colour) {
    static const int kFaces[6][4][3] = {
        {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}},  // bottom (-z)
        {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},  // top (+z)
        {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}},  // -y
        {{1, 1, 0}, {0, 1, 0}, {0, 1, 1}, {1, 1, 1}},  // +y
        {{0, 1, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 1}},  // -x
        {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}},  // +x
    };
    // Same order as kFaces. Corners are not shared between faces, because each face needs its own
    // normal: a box costs 24 vertices and 36 indices.
    static const float kNormals[6][3] = {{0, 0, -1}, {0, 0, 1},  {0, -1, 0},
                                         {0, 1, 0},  {-1, 0, 0}, {1, 0, 0}};
    // Asked before any vertex is added. The first box must set the bounds outright; widening from
    // the initial zeros would keep the origin inside a box that stands far from it.
    const bool first = mesh.vertices.empty();
    for (int f = 0; f < 6; ++f) {
        // Indices count from the start of the whole mesh: the second face of the first box has
        // base 4 and gives 4, 5, 6, 4, 6, 7.
        const uint16_t base = uint16_t(mesh.vertices.size());
        for (int c = 0; c < 4; ++c) {
            BoxVertex v{};
            for (int a = 0; a < 3; ++a) {
                v.position[a] = kFaces[f][c][a] ? mx[a] : mn[a];
                v.normal[a] = kNormals[f][a];
            }
            v.colour = colour;
            mesh.vertices.push_back(v);
        }
        const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
        for (uint16_t q : quad)
            mesh.indices.push_back(uint16_t(base + q));
    }
    for (int a = 0; a < 3; ++a) {
        if (first || mn[a] < mesh.boxMin[a])
            mesh.boxMin[a] = mn[a];
        if (first || mx[a] > mesh.boxMax[a])
            mesh.boxMax[a] = mx[a];
    }
}

bool ReadColour(std::istringstream& in, uint32_t& colour) {
    std::string word;
    // The length test refuses short forms such as "FFF", which strtoul would read as 0x000FFF.
    if (!(in >> word) || word.size() != 6)
        return false;
    char* end = nullptr;
    const unsigned long rgb = std::strtoul(word.c_str(), &end, 16);
    if (*end != '\0')
        return false;
    colour = uint32_t(rgb);
    return true;
}

// One upward quad over [mn, mx] in x and y at height z.
void AddFloor(BoxMesh& mesh, const float mn[2], const float mx[2], float z, uint32_t colour) {
    const bool first = mesh.vertices.empty();
    const auto base = uint16_t(mesh.vertices.size());
    // Counter-clockwise seen from above, so that the winding agrees with the upward normal.
    const float corners[4][2] = {{mn[0], mn[1]}, {mx[0], mn[1]}, {mx[0], mx[1]}, {mn[0], mx[1]}};
    for (const auto& c : corners) {
        mesh.vertices.push_back(BoxVertex{{c[0], c[1], z}, {0.0f, 0.0f, 1.0f}, colour});
    }
    for (uint16_t q : {0, 1, 2, 0, 2, 3})
        mesh.indices.push_back(uint16_t(base + q));
    // The quad is flat: z serves as both its lowest and its highest value in the bounds.
    const float lo[3] = {mn[0], mn[1], z};
    const float hi[3] = {mx[0], mx[1], z};
    for (int a = 0; a < 3; ++a) {
        if (first || lo[a] < mesh.boxMin[a])
            mesh.boxMin[a] = lo[a];
        if (first || hi[a] > mesh.boxMax[a])
            mesh.boxMax[a] = hi[a];
    }
}

// Red and blue change ends on the way from 0xRRGGBB, and alpha is set to opaque: 0x804020 with
// factor 0.5 gives 0xFF102040. A factor of 1 still does this reordering, so colours go through
// here even when untinted.
uint32_t Tint(uint32_t rgb, float factor) {
    const auto channel = [&](int shift) {
        const float v = float((rgb >> shift) & 0xFF) * factor;
        return uint32_t(v > 255.0f ? 255.0f : v);
    };
    // Memory order R, G, B, A: little-endian 0xAABBGGRR.
    return channel(16) | (channel(8) << 8) | (channel(0) << 16) | 0xFF000000u;
}

}  // namespace

bool ParseBoxCity(const std::string& text, BoxCity& city, std::string* error) {
    // Clears what an earlier parse left. After a failure the city holds the statements read so far
    // and must not be used.
    city = BoxCity{};
    std::istringstream lines(text);
    std::string lineText;
    int32_t line = 0;
    bool haveGrid = false;
    // The cells that have a block: it catches a second block in one place and later tells whether
    // a prop has one.
    std::set<std::pair<int32_t, int32_t>> used;
    while (std::getline(lines, lineText)) {
        ++line;
        // The comment is cut before the words are split, so a '#' also ends a statement in
        // mid-line. Lines left empty still count for the messages.
        const size_t hash = lineText.find('#');
        if (hash != std::string::npos)
            lineText.resize(hash);
        std::istringstream in(lineText);
        std::string word;
        if (!(in >> word))
            continue;
        if (word == "level") {
            if (!(in >> city.level) || !AtEnd(in))
                return CityFail(error, line, "level needs one name");
        } else if (word == "grid") {
            // The || chain reads the words in source order and stops at the first bad one, so the
            // order of these calls is the syntax.
            if (!ReadInt(in, city.columns) || !ReadInt(in, city.rows) ||
                !ReadNumber(in, city.pitch) || !AtEnd(in) || city.columns < 1 || city.rows < 1 ||
                city.columns > 256 || city.rows > 256 || city.pitch <= 0.0f)
                return CityFail(error, line,
                                "grid needs COLUMNS ROWS (1 to 256) and a positive PITCH");
            haveGrid = true;
        } else if (word == "cell") {
            if (!ReadNumber(in, city.cellSize) || !AtEnd(in) || city.cellSize <= 0.0f)
                return CityFail(error, line, "cell needs a positive SIZE");
        } else if (word == "lod_ranges") {
            float r = 0.0f;
            city.lodRanges.clear();
            while (ReadNumber(in, r)) {
                // A second distance must exceed the first: "100 250" passes, "100 100" does not.
                if (r <= 0.0f || (!city.lodRanges.empty() && r <= city.lodRanges.back()))
                    return CityFail(error, line, "LOD ranges must be positive and growing");
                city.lodRanges.push_back(r);
            }
            if (city.lodRanges.empty() || city.lodRanges.size() > 2 || !AtEnd(in))
                return CityFail(error, line, "lod_ranges needs one or two distances");
        } else if (word == "block") {
            // The checks below compare with the grid's size and pitch, which are zero until a grid
            // statement is read.
            if (!haveGrid)
                return CityFail(error, line, "block before grid");
            BoxCityBlock b;
            b.line = line;
            std::string colour;
            if (!ReadInt(in, b.column) || !ReadInt(in, b.row) || !ReadNumber(in, b.width) ||
                !ReadNumber(in, b.depth) || !ReadNumber(in, b.height) || !ReadInt(in, b.levels) ||
                !(in >> colour) || !AtEnd(in))
                return CityFail(error, line,
                                "block needs COL ROW WIDTH DEPTH HEIGHT LEVELS RRGGBB");
            char* end = nullptr;
            const unsigned long rgb = std::strtoul(colour.c_str(), &end, 16);
            if (colour.size() != 6 || *end != '\0')
                return CityFail(error, line, "colour \"" + colour + "\" is not RRGGBB");
            b.colour = uint32_t(rgb);
            if (b.column < 0 || b.row < 0 || b.column >= city.columns || b.row >= city.rows)
                return CityFail(error, line, "block outside the grid");
            // A size equal to the pitch is allowed. As blocks stand at their cell's centre, this
            // limit keeps each one inside its own cell.
            if (b.width <= 0 || b.depth <= 0 || b.height <= 0 || b.width > city.pitch ||
                b.depth > city.pitch)
                return CityFail(error, line, "block sizes must be positive and fit the pitch");
            if (b.levels != 2 && b.levels != 3)
                return CityFail(error, line, "a block has 2 or 3 levels of detail");
            // insert() reports in `second` whether the cell was new, so one call both tests and
            // records it.
            if (!used.insert({b.column, b.row}).second)
                return CityFail(error, line, "a second block in one place");
            city.blocks.push_back(b);
        } else if (word == "ground") {
            if (!ReadColour(in, city.groundColour) || !AtEnd(in))
                return CityFail(error, line, "ground needs RRGGBB");
            city.hasGround = true;
        } else if (word == "prop") {
            if (!haveGrid)
                return CityFail(error, line, "prop before grid");
            BoxCityProp p;
            p.line = line;
            std::string colour;
            if (!ReadNumber(in, p.x) || !ReadNumber(in, p.y) || !ReadNumber(in, p.z) ||
                !ReadNumber(in, p.width) || !ReadNumber(in, p.depth) || !ReadNumber(in, p.height) ||
                !(in >> colour) || !AtEnd(in))
                return CityFail(error, line, "prop needs X Y Z WIDTH DEPTH HEIGHT RRGGBB");
            char* end = nullptr;
            const unsigned long rgb = std::strtoul(colour.c_str(), &end, 16);
            if (colour.size() != 6 || *end != '\0')
                return CityFail(error, line, "colour \"" + colour + "\" is not RRGGBB");
            p.colour = uint32_t(rgb);
            // A prop is centred freely, so even within these sizes it may reach over the border of
            // its cell.
            if (p.width <= 0 || p.depth <= 0 || p.height <= 0 || p.z < 0 || p.width > city.pitch ||
                p.depth > city.pitch)
                return CityFail(error, line, "prop sizes must be positive and fit the pitch");
            // The far edges are excluded: with 4 columns of pitch 50, x = 200 would fall in column
            // 4, while the last is 3.
            if (p.x < 0 || p.y < 0 || p.x >= float(city.columns) * city.pitch ||
                p.y >= float(city.rows) * city.pitch)
                return CityFail(error, line, "prop outside the grid");
            city.props.push_back(p);
        } else {
            return CityFail(error, line, "unknown statement \"" + word + "\"");
        }
    }
    if (!haveGrid)
        return CityFail(error, line, "no grid statement");
    // A prop is built with its cell's block: one without a block would be
    // neither drawn nor solid.
    for (const BoxCityProp& p : city.props) {
        // Coordinates are not negative here, so the cast rounds down: x = 130 with pitch 50 is
        // column 2. AddCellProps finds the cell by the same division, and the two must agree, or a
        // prop accepted here would be drawn with no block.
        const std::pair<int32_t, int32_t> cell{int32_t(p.x / city.pitch),
                                               int32_t(p.y / city.pitch)};
        // Reports the prop's stored line, since `line` by now stands at the end of the source.
        if (used.count(cell) == 0)
            return CityFail(error, p.line, "a prop needs a block in its cell");
    }
    // Without a cell statement the size is still 0, and a streaming cell becomes as large as a
    // grid cell.
    if (city.cellSize <= 0.0f)
        city.cellSize = city.pitch;
    return true;
}

bool LoadBoxCity(const std::string& path, BoxCity& city, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error)
            *error = "can't read " + path;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return ParseBoxCity(text.str(), city, error);
}

namespace {

void AddCellProps(BoxMesh& mesh, const BoxCity& city, int32_t column, int32_t row) {
    for (const BoxCityProp& p : city.props) {
        // The centre alone decides the cell, so a prop lying across a border is drawn whole, and
        // with one block only.
        if (int32_t(p.x / city.pitch) != column || int32_t(p.y / city.pitch) != row)
            continue;
        // x and y are the prop's centre but z is its underside, so only the plane sizes are
        // halved.
        const float mn[3] = {p.x - p.width * 0.5f, p.y - p.depth * 0.5f, p.z};
        const float mx[3] = {p.x + p.width * 0.5f, p.y + p.depth * 0.5f, p.z + p.height};
        AddBox(mesh, mn, mx, Tint(p.colour, 1.0f));
    }
}

void AddCellGround(BoxMesh& mesh, const BoxCity& city, int32_t column, int32_t row) {
    if (city.hasGround) {
        // The quad fills the cell from edge to edge, so neighbouring cells' floors meet without a
        // gap.
        const float mn[2] = {float(column) * city.pitch, float(row) * city.pitch};
        const float mx[2] = {mn[0] + city.pitch, mn[1] + city.pitch};
        AddFloor(mesh, mn, mx, 0.0f, Tint(city.groundColour, 1.0f));
    }
}

}  // namespace

void BlockCentre(const BoxCity& city, const BoxCityBlock& block, float& x, float& y) {
    // The half step moves from the cell's corner to its middle: column 2 with pitch 50 gives 125.
    x = (float(block.column) + 0.5f) * city.pitch;
    y = (float(block.row) + 0.5f) * city.pitch;
}

// `level` is not compared with block.levels: 0 or less builds the finest shape, 2 or more the
// slab. Asking only for levels the block has is up to the caller.
BoxMesh BuildBlockMesh(const BoxCity& city, const BoxCityBlock& block, int32_t level, bool ground) {
    BoxMesh mesh;
    float cx = 0.0f;
    float cy = 0.0f;
    BlockCentre(city, block, cx, cy);
    const float hw = block.width * 0.5f;
    const float hd = block.depth * 0.5f;
    const float h = block.height;
    if (level <= 0) {
        // Three setbacks and a roof: a silhouette the coarser levels lack.
        const float shares[3][2] = {{0.0f, 0.5f}, {0.5f, 0.8f}, {0.8f, 1.0f}};
        // Fractions of the half width and depth. A block 20 wide and 100 high gets half widths of
        // 10 up to 50, 8 up to 80 and 6 up to 100.
        const float insets[3] = {1.0f, 0.8f, 0.6f};
        for (int s = 0; s < 3; ++s) {
            const float mn[3] = {cx - hw * insets[s], cy - hd * insets[s], h * shares[s][0]};
            const float mx[3] = {cx + hw * insets[s], cy + hd * insets[s], h * shares[s][1]};
            // Each setback is a tenth darker than the one below: factors 1.0, 0.9 and 0.8.
            AddBox(mesh, mn, mx, Tint(block.colour, 1.0f - 0.1f * float(s)));
        }
        // The roof box stands on top of the full height, so this level's bounds end at 1.15 times
        // block.height: 115 for a block of 100.
        const float mn[3] = {cx - hw * 0.15f, cy - hd * 0.15f, h};
        const float mx[3] = {cx + hw * 0.15f, cy + hd * 0.15f, h * 1.15f};
        AddBox(mesh, mn, mx, Tint(0xE0E0E0u, 1.0f));
    } else if (level == 1) {
        const float mn[3] = {cx - hw, cy - hd, 0.0f};
        const float mx[3] = {cx + hw, cy + hd, h};
        AddBox(mesh, mn, mx, Tint(block.colour, 0.75f));
    } else {
        // Full footprint but half the height, 50 for a block of 100.
        const float mn[3] = {cx - hw, cy - hd, 0.0f};
        const float mx[3] = {cx + hw, cy + hd, h * 0.5f};
        AddBox(mesh, mn, mx, Tint(block.colour, 0.5f));
    }
    // Added whole at each level, so that a prop does not vanish or change shape when its block
    // drops a level.
    AddCellProps(mesh, city, block.column, block.row);
    if (ground) {
        AddCellGround(mesh, city, block.column, block.row);
    }
    return mesh;
}

std::vector<std::array<int32_t, 2>> EmptyCells(const BoxCity& city) {
    std::vector<std::array<int32_t, 2>> cells;
    for (int32_t row = 0; row < city.rows; ++row) {
        for (int32_t column = 0; column < city.columns; ++column) {
            bool built = false;
            for (const BoxCityBlock& block : city.blocks) {
                // Compares each cell with all the blocks; rows run outside, which gives the row by
                // row order. In a 2 by 2 grid with one block at (0, 0) the result is (1, 0), (0,
                // 1), (1, 1).
                built = built || (block.column == column && block.row == row);
            }
            if (!built) {
                cells.push_back({column, row});
            }
        }
    }
    return cells;
}

BoxMesh BuildCellGroundMesh(const BoxCity& city, int32_t column, int32_t row) {
    // No prop stands in an empty cell: the source refuses one there.
    BoxMesh mesh;
    // Without a ground statement this adds nothing, and the mesh returns with no vertices and with
    // bounds of zero.
    AddCellGround(mesh, city, column, row);
    return mesh;
}

}  // namespace kqtools
