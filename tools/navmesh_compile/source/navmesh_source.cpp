/*
 * Turns a box city, or any set of triangles, into Detour tiles and the list that names them.
 * BuildNavMeshMembers leads the way: BoxCityNavGeometry gathers the triangles in Detour's frame,
 * BuildNavTiles walks the grid squares under their bounds, and BuildNavTile takes one square
 * through Recast and hands the polygons to Detour. A square with nothing to walk on is a success
 * with empty data and gets no tile, while a refusal by either library goes up as false with a
 * text. BuildNavStripTile stands apart and gives Detour polygons it has laid out itself.
 */
#include "kqtools/navmesh_source.h"

#include <DetourAlloc.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <Recast.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "navigation_mesh_format.h"

namespace kqtools {

namespace {

// Returns false so that a caller can set the text and leave in one statement; `error` may be null
// when nobody wants the text.
bool NavFail(std::string* error, const std::string& text) {
    if (error)
        *error = text;
    return false;
}

// World (x, y, z) with z up to Detour (x, z, y) at a hundredth of the scale.
void PushDetourVertex(NavGeometry& geometry, float x, float y, float z) {
    // The height goes second: at a hundredth of the scale, world (1200, 300, 50) becomes (12, 0.5,
    // 3). Swapping two axes mirrors the space, so a triangle that faces up in the world faces down
    // here until UpFacingTriangles turns it.
    geometry.vertices.push_back(x * navmesh_format::kWorldToDetour);
    geometry.vertices.push_back(z * navmesh_format::kWorldToDetour);
    geometry.vertices.push_back(y * navmesh_format::kWorldToDetour);
}

// Recast takes a triangle as walkable from its normal (v1 - v0) x (v2 - v0);
// the sources' windings differ, so every triangle whose normal points down
// is turned over. Side walls stay unwalkable whichever way they face.
std::vector<int32_t> UpFacingTriangles(const NavGeometry& geometry) {
    // Works on a copy and swaps only within a triangle, so the count and order stay those of the
    // geometry.
    std::vector<int32_t> triangles = geometry.triangles;
    const float* v = geometry.vertices.data();
    for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
        const int32_t a = triangles[t];
        const int32_t b = triangles[t + 1];
        const int32_t c = triangles[t + 2];
        const float e0x = v[b * 3] - v[a * 3];
        const float e0z = v[b * 3 + 2] - v[a * 3 + 2];
        const float e1x = v[c * 3] - v[a * 3];
        const float e1z = v[c * 3 + 2] - v[a * 3 + 2];
        // This is the y part of the normal. The ground triangle (0,0), (2,0), (2,3) in x and z
        // gives 0 * 2 - 2 * 3 = -6, so its last two corners change places. A vertical wall gives 0
        // and stays as it is.
        if (e0z * e1x - e0x * e1z < 0.0f)
            std::swap(triangles[t + 1], triangles[t + 2]);
    }
    return triangles;
}

void PushTriangle(NavGeometry& geometry, int32_t a, int32_t b, int32_t c) {
    geometry.triangles.insert(geometry.triangles.end(), {a, b, c});
}

// Recast's objects must go back through the free function of their own type. With one overload per
// type, RecastPtr frees whatever has been built so far at each early return of BuildNavTile.
struct RecastDeleter {
    void operator()(rcHeightfield* p) const { rcFreeHeightField(p); }
    void operator()(rcCompactHeightfield* p) const { rcFreeCompactHeightfield(p); }
    void operator()(rcContourSet* p) const { rcFreeContourSet(p); }
    void operator()(rcPolyMesh* p) const { rcFreePolyMesh(p); }
    void operator()(rcPolyMeshDetail* p) const { rcFreePolyMeshDetail(p); }
};
template <typename T>
using RecastPtr = std::unique_ptr<T, RecastDeleter>;

// The geometry's bounds in Detour units; false when it has no triangle.
bool GeometryBounds(const NavGeometry& geometry, float mn[3], float mx[3]) {
    // On false, the bounds are left unset, so the callers return before they read them.
    if (geometry.triangles.empty() || geometry.vertices.empty())
        return false;
    for (int i = 0; i < 3; ++i) {
        mn[i] = geometry.vertices[i];
        mx[i] = geometry.vertices[i];
    }
    for (size_t v = 0; v + 2 < geometry.vertices.size(); v += 3) {
        for (int i = 0; i < 3; ++i) {
            mn[i] = std::min(mn[i], geometry.vertices[v + i]);
            mx[i] = std::max(mx[i], geometry.vertices[v + i]);
        }
    }
    return true;
}

}  // namespace

void AddWorldBox(NavGeometry& geometry, const float worldMin[3], const float worldMax[3]) {
    // Taken before the corners are pushed, this is the index of the box's first corner. In a
    // geometry that already holds one box it is 8, and the face {0, 1, 3, 2} names vertices 8, 9,
    // 11 and 10.
    const auto base = int32_t(geometry.vertices.size() / 3);
    for (int corner = 0; corner < 8; ++corner) {
        PushDetourVertex(geometry, (corner & 1) ? worldMax[0] : worldMin[0],
                         (corner & 2) ? worldMax[1] : worldMin[1],
                         (corner & 4) ? worldMax[2] : worldMin[2]);
    }
    // Corner bits: 1 = x max, 2 = y max, 4 = z max (world axes).
    static const int32_t kFaces[6][4] = {
        {0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5},
    };
    // Each face lists its corners in order around the edge, so the cut from the first to the third
    // corner splits it cleanly: {0, 1, 3, 2} gives (0, 1, 3) and (0, 3, 2). The windings are
    // mixed, which UpFacingTriangles settles later.
    for (const auto& face : kFaces) {
        PushTriangle(geometry, base + face[0], base + face[1], base + face[2]);
        PushTriangle(geometry, base + face[0], base + face[2], base + face[3]);
    }
}

NavGeometry BoxCityNavGeometry(const BoxCity& city) {
    NavGeometry geometry;
    const float width = float(city.columns) * city.pitch;
    const float depth = float(city.rows) * city.pitch;
    PushDetourVertex(geometry, 0.0f, 0.0f, 0.0f);
    PushDetourVertex(geometry, width, 0.0f, 0.0f);
    PushDetourVertex(geometry, width, depth, 0.0f);
    PushDetourVertex(geometry, 0.0f, depth, 0.0f);
    // These indices are absolute, so the ground has to go in while the geometry is still empty.
    PushTriangle(geometry, 0, 1, 2);
    PushTriangle(geometry, 0, 2, 3);
    for (const BoxCityBlock& block : city.blocks) {
        const BoxMesh mesh = BuildBlockMesh(city, block, 1);
        // A block's mesh counts its vertices from 0, so its indices are shifted by the number of
        // vertices already here.
        const auto base = int32_t(geometry.vertices.size() / 3);
        for (const BoxVertex& vertex : mesh.vertices) {
            PushDetourVertex(geometry, vertex.position[0], vertex.position[1], vertex.position[2]);
        }
        for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
            PushTriangle(geometry, base + mesh.indices[i], base + mesh.indices[i + 1],
                         base + mesh.indices[i + 2]);
        }
    }
    return geometry;
}

bool BuildNavTile(const NavGeometry& geometry, const NavAgent& agent, int32_t tileX, int32_t tileY,
                  std::vector<uint8_t>& data, std::string* error) {
    // Empty data with a true result means that nothing is walkable here, so bytes left over from
    // an earlier call must go first.
    data.clear();
    float geometryMin[3];
    float geometryMax[3];
    if (!GeometryBounds(geometry, geometryMin, geometryMax))
        return true;
    const auto vertexCount = int32_t(geometry.vertices.size() / 3);
    const auto triangleCount = int32_t(geometry.triangles.size() / 3);
    // UpFacingTriangles and Recast read the vertices through a bare pointer, so a bad index has to
    // be caught before either sees it.
    for (int32_t index : geometry.triangles) {
        if (index < 0 || index >= vertexCount)
            return NavFail(error, "a triangle names a vertex beyond the geometry");
    }

    rcConfig config{};
    config.cs = agent.cellSize;
    config.ch = agent.cellHeight;
    config.walkableSlopeAngle = agent.maxSlopeDegrees;
    // Recast counts in cells. Height and radius round up and climb rounds down, so the grid never
    // grants the agent more than its sizes allow. The default agent gets ceil(2.0 / 0.2) = 10,
    // floor(0.4 / 0.2) = 2 and ceil(0.5 / 0.25) = 2.
    config.walkableHeight = int(std::ceil(agent.height / config.ch));
    config.walkableClimb = int(std::floor(agent.climb / config.ch));
    config.walkableRadius = int(std::ceil(agent.radius / config.cs));
    config.maxEdgeLen = int(12.0f / config.cs);
    config.maxSimplificationError = 1.3f;
    // Both areas are in cells: at a cell of 0.25, 64 cells are 4 square units and 400 cells are
    // 25. Small isolated regions below the first are dropped, and those below the second are
    // merged into a neighbour where possible.
    config.minRegionArea = 8 * 8;
    config.mergeRegionArea = 20 * 20;
    config.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
    // Rounded to the nearest, since a quotient that falls just short of a whole number would lose
    // a cell if it were cut.
    config.tileSize = int(std::lround(navmesh_format::kTileWidth / config.cs));
    // The erosion eats walkableRadius cells inward from the field's edge, and three more keep its
    // effects out of the tile. The default agent gets 2 + 3 = 5 cells, or 1.25 units, on each
    // side.
    config.borderSize = config.walkableRadius + 3;
    config.width = config.tileSize + config.borderSize * 2;
    // The depth takes its cell count from kTileWidth too, so the field fits its bounds only while
    // kTileHeight equals it.
    config.height = config.tileSize + config.borderSize * 2;
    config.detailSampleDist = config.cs * 6.0f;
    config.detailSampleMaxError = config.ch;
    // The tile's own square, widened by the border Recast needs to see the
    // neighbours' walls; the border's cells are cut off the polygons again.
    config.bmin[0] = navmesh_format::kOriginX + float(tileX) * navmesh_format::kTileWidth;
    config.bmin[2] = navmesh_format::kOriginZ + float(tileY) * navmesh_format::kTileHeight;
    config.bmax[0] = config.bmin[0] + navmesh_format::kTileWidth;
    config.bmax[2] = config.bmin[2] + navmesh_format::kTileHeight;
    // The height range comes from the whole geometry, not from this square, so the tiles of one
    // geometry count their height steps from the same level. The extra unit keeps the lowest and
    // highest surfaces off the field's limits.
    config.bmin[1] = geometryMin[1] - 1.0f;
    config.bmax[1] = geometryMax[1] + 1.0f;
    const float border = float(config.borderSize) * config.cs;
    config.bmin[0] -= border;
    config.bmin[2] -= border;
    config.bmax[0] += border;
    config.bmax[2] += border;
    // Compared with the widened square, so geometry that lies only in the border still goes
    // through Recast.
    if (geometryMax[0] < config.bmin[0] || geometryMin[0] > config.bmax[0] ||
        geometryMax[2] < config.bmin[2] || geometryMin[2] > config.bmax[2]) {
        return true;
    }

    const std::vector<int32_t> triangles = UpFacingTriangles(geometry);
    rcContext context(false);
    RecastPtr<rcHeightfield> solid(rcAllocHeightfield());
    if (!solid || !rcCreateHeightfield(&context, *solid, config.width, config.height, config.bmin,
                                       config.bmax, config.cs, config.ch)) {
        return NavFail(error, "Recast cannot make the tile's height field");
    }
    // Zero is Recast's mark for unwalkable. The next call sets only the triangles within the slope
    // limit and leaves the others untouched, so the array must start at zero.
    std::vector<unsigned char> areas(size_t(triangleCount), 0);
    rcMarkWalkableTriangles(&context, config.walkableSlopeAngle, geometry.vertices.data(),
                            vertexCount, triangles.data(), triangleCount, areas.data());
    if (!rcRasterizeTriangles(&context, geometry.vertices.data(), vertexCount, triangles.data(),
                              areas.data(), triangleCount, *solid, config.walkableClimb)) {
        return NavFail(error, "Recast cannot rasterise the tile's triangles");
    }
    // The order matters. This first filter makes a low step walkable when it is within climbing
    // reach of the walkable ground below it; run after the ledge filter, it could bring back spans
    // which that one had ruled out.
    rcFilterLowHangingWalkableObstacles(&context, config.walkableClimb, *solid);
    rcFilterLedgeSpans(&context, config.walkableHeight, config.walkableClimb, *solid);
    rcFilterWalkableLowHeightSpans(&context, config.walkableHeight, *solid);

    RecastPtr<rcCompactHeightfield> compact(rcAllocCompactHeightfield());
    if (!compact || !rcBuildCompactHeightfield(&context, config.walkableHeight,
                                               config.walkableClimb, *solid, *compact)) {
        return NavFail(error, "Recast cannot compact the tile's height field");
    }
    // The later steps read only the compact field, so the larger one is released before they take
    // memory of their own.
    solid.reset();
    // The walkable area shrinks by the agent's radius first, so that the polygons show where its
    // centre may stand. The regions are grown from the distance field, so that has to be built
    // between the two.
    if (!rcErodeWalkableArea(&context, config.walkableRadius, *compact) ||
        !rcBuildDistanceField(&context, *compact) ||
        !rcBuildRegions(&context, *compact, config.borderSize, config.minRegionArea,
                        config.mergeRegionArea)) {
        return NavFail(error, "Recast cannot divide the tile into regions");
    }
    RecastPtr<rcContourSet> contours(rcAllocContourSet());
    if (!contours || !rcBuildContours(&context, *compact, config.maxSimplificationError,
                                      config.maxEdgeLen, *contours)) {
        return NavFail(error, "Recast cannot trace the tile's contours");
    }
    // A square without contours has no walkable ground left, which is a result and not an error.
    if (contours->nconts == 0)
        return true;
    RecastPtr<rcPolyMesh> polygons(rcAllocPolyMesh());
    if (!polygons || !rcBuildPolyMesh(&context, *contours, config.maxVertsPerPoly, *polygons)) {
        return NavFail(error, "Recast cannot build the tile's polygons");
    }
    RecastPtr<rcPolyMeshDetail> detail(rcAllocPolyMeshDetail());
    if (!detail || !rcBuildPolyMeshDetail(&context, *polygons, *compact, config.detailSampleDist,
                                          config.detailSampleMaxError, *detail)) {
        return NavFail(error, "Recast cannot build the tile's detail mesh");
    }
    if (polygons->npolys == 0 || polygons->nverts == 0)
        return true;
    if (polygons->npolys > navmesh_format::kMaxPolygonsPerTile) {
        return NavFail(error, "the tile has " + std::to_string(polygons->npolys) +
                                  " polygons, more than a tile holds");
    }
    // One kind of ground: every polygon walkable, flag 1.
    for (int i = 0; i < polygons->npolys; ++i) {
        polygons->areas[i] = 0;
        polygons->flags[i] = 1;
    }

    dtNavMeshCreateParams params{};
    params.verts = polygons->verts;
    params.vertCount = polygons->nverts;
    params.polys = polygons->polys;
    params.polyAreas = polygons->areas;
    params.polyFlags = polygons->flags;
    params.polyCount = polygons->npolys;
    params.nvp = polygons->nvp;
    params.detailMeshes = detail->meshes;
    params.detailVerts = detail->verts;
    params.detailVertsCount = detail->nverts;
    params.detailTris = detail->tris;
    params.detailTriCount = detail->ntris;
    // Detour takes these three in its own units, so they come from the agent and not from the cell
    // counts in `config`.
    params.walkableHeight = agent.height;
    params.walkableRadius = agent.radius;
    params.walkableClimb = agent.climb;
    params.tileX = tileX;
    params.tileY = tileY;
    params.tileLayer = 0;
    // The polygon mesh's bounds already have the border taken off, unlike those in `config`, and
    // its vertices count cells from this corner.
    rcVcopy(params.bmin, polygons->bmin);
    rcVcopy(params.bmax, polygons->bmax);
    params.cs = config.cs;
    params.ch = config.ch;
    params.buildBvTree = true;
    unsigned char* tileData = nullptr;
    int tileSize = 0;
    if (!dtCreateNavMeshData(&params, &tileData, &tileSize)) {
        return NavFail(error, "Detour refuses the tile's polygons");
    }
    // The buffer comes from Detour's allocator, so it is copied into the vector and given back
    // through dtFree.
    data.assign(tileData, tileData + tileSize);
    dtFree(tileData);
    return true;
}

bool BuildNavTiles(const NavGeometry& geometry, const NavAgent& agent, std::vector<NavTile>& tiles,
                   std::string* error) {
    float mn[3];
    float mx[3];
    if (!GeometryBounds(geometry, mn, mx))
        return true;
    // Floor, not a plain cast, which rounds towards zero: with origin 0 and size 10, a value of -5
    // belongs to square -1, while a cast would put it in square 0.
    const auto first = [](float v, float origin, float size) {
        return int32_t(std::floor((v - origin) / size));
    };
    const int32_t x0 = first(mn[0], navmesh_format::kOriginX, navmesh_format::kTileWidth);
    const int32_t x1 = first(mx[0], navmesh_format::kOriginX, navmesh_format::kTileWidth);
    const int32_t y0 = first(mn[2], navmesh_format::kOriginZ, navmesh_format::kTileHeight);
    const int32_t y1 = first(mx[2], navmesh_format::kOriginZ, navmesh_format::kTileHeight);
    // The last row and column are included. Bounds that end exactly on a square's edge therefore
    // also try the next square, and if that comes out empty it is dropped below.
    for (int32_t y = y0; y <= y1; ++y) {
        for (int32_t x = x0; x <= x1; ++x) {
            NavTile tile;
            tile.x = x;
            tile.y = y;
            if (!BuildNavTile(geometry, agent, x, y, tile.data, error))
                return false;
            if (!tile.data.empty())
                tiles.push_back(std::move(tile));
        }
    }
    return true;
}

// Level "city" at column 3 and row -1 gives "city_3_-1.nav".
std::string NavTileName(const std::string& level, int32_t x, int32_t y) {
    return level + "_" + std::to_string(x) + "_" + std::to_string(y) + navmesh_format::kTileMarker;
}

// The names go in as they are, without XML escaping, so they must hold no quote, ampersand or
// angle bracket.
std::string NavTileList(const std::vector<std::string>& names) {
    std::string text = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<") +
                       navmesh_format::kListRoot + ">\n";
    for (const std::string& name : names) {
        text += std::string("    <") + navmesh_format::kListEntry + " " +
                navmesh_format::kListFileName + "=\"" + name + "\"/>\n";
    }
    text += std::string("</") + navmesh_format::kListRoot + ">\n";
    return text;
}

bool BuildNavMeshMembers(const BoxCity& city, std::vector<ArchiveEntry>& members,
                         std::string* error) {
    std::vector<NavTile> tiles;
    // The tiles are all built before the first member is added, so a failure leaves `members` as
    // it was.
    if (!BuildNavTiles(BoxCityNavGeometry(city), NavAgent{}, tiles, error))
        return false;
    std::vector<std::string> names;
    for (NavTile& tile : tiles) {
        names.push_back(NavTileName(city.level, tile.x, tile.y));
        members.push_back({names.back(), std::move(tile.data), true});
    }
    // The list follows the tiles and is written even when there are none, so a successful call
    // adds one member more than there are tiles.
    const std::string list = NavTileList(names);
    members.push_back({city.level + navmesh_format::kListSuffix,
                       std::vector<uint8_t>(list.begin(), list.end()), true});
    return true;
}

bool BuildNavStripTile(int32_t x, int32_t y, int32_t polygons, bool connection,
                       std::vector<uint8_t>& bytes) {
    // Column c holds two vertices, 2c at z 0 and 2c + 1 at z 1. Five triangles give 5 / 2 + 1 = 3
    // columns and so 8 vertices, of which the last triangle (4, 5, 6) uses up to 6.
    const int32_t columns = polygons / 2 + 1;
    std::vector<unsigned short> verts;
    for (int32_t c = 0; c <= columns; ++c) {
        for (unsigned short z : {0, 1}) {
            verts.insert(verts.end(), {static_cast<unsigned short>(c), 0, z});
        }
    }
    const int nvp = 3;
    std::vector<unsigned short> polys;
    for (int32_t p = 0; p < polygons; ++p) {
        // Two triangles share each cell: p = 0 gives (0, 1, 2) and p = 1 gives (1, 3, 2), then p =
        // 2 starts the next cell with (2, 3, 4).
        const auto c = static_cast<unsigned short>(p / 2 * 2);
        const unsigned short a = (p % 2 == 0) ? c : static_cast<unsigned short>(c + 1);
        const unsigned short b = static_cast<unsigned short>(p % 2 == 0 ? c + 1 : c + 3);
        const auto d = static_cast<unsigned short>(c + 2);
        // Detour expects the corners followed by one neighbour entry per edge. 0xffff marks an
        // edge without a neighbour, so the triangles touch but are not linked.
        polys.insert(polys.end(), {a, b, d, 0xffff, 0xffff, 0xffff});
    }
    std::vector<unsigned short> flags(size_t(polygons), 1);
    std::vector<unsigned char> areas(size_t(polygons), 0);
    dtNavMeshCreateParams params{};
    params.verts = verts.data();
    params.vertCount = int(verts.size() / 3);
    params.polys = polys.data();
    params.polyFlags = flags.data();
    params.polyAreas = areas.data();
    params.polyCount = polygons;
    params.nvp = nvp;
    params.walkableHeight = 2.0f;
    params.walkableRadius = 0.5f;
    params.walkableClimb = 0.4f;
    params.tileX = x;
    params.tileY = y;
    // Tiny cells keep long strips short: 1000 triangles need 501 columns, which is 5.01 units. No
    // detail mesh is given, so Detour makes a plain one from the polygons.
    params.cs = 0.01f;
    params.ch = 0.01f;
    params.bmin[0] = navmesh_format::kOriginX + float(x) * navmesh_format::kTileWidth;
    params.bmin[2] = navmesh_format::kOriginZ + float(y) * navmesh_format::kTileHeight;
    params.bmax[0] = params.bmin[0] + float(columns) * params.cs;
    params.bmax[1] = 1.0f;
    params.bmax[2] = params.bmin[2] + params.cs;
    // The connection runs from the middle of the first cell to the middle of the second. Its start
    // has to lie within the tile's bounds, or Detour would not store it here.
    const float ends[6] = {params.bmin[0] + 0.005f, 0.0f, params.bmin[2] + 0.005f,
                           params.bmin[0] + 0.015f, 0.0f, params.bmin[2] + 0.005f};
    const float radius = 0.002f;
    const unsigned short connectionFlags = 1;
    const unsigned char connectionArea = 0;
    const unsigned char bothWays = DT_OFFMESH_CON_BIDIR;
    const unsigned int userId = 7;
    // Detour is given only pointers, so the values they point to are declared outside this block
    // to live until the tile is made.
    if (connection) {
        params.offMeshConVerts = ends;
        params.offMeshConRad = &radius;
        params.offMeshConFlags = &connectionFlags;
        params.offMeshConAreas = &connectionArea;
        params.offMeshConDir = &bothWays;
        params.offMeshConUserID = &userId;
        params.offMeshConCount = 1;
        params.buildBvTree = true;
    }
    unsigned char* data = nullptr;
    int size = 0;
    // Detour refuses a strip of no polygons, and one whose vertex count reaches 0xffff; `bytes`
    // then keeps what it held.
    if (!dtCreateNavMeshData(&params, &data, &size)) {
        return false;
    }
    bytes.assign(data, data + size);
    dtFree(data);
    return true;
}

}  // namespace kqtools
