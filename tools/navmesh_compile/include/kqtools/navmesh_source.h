// Builds a level's navigation mesh with Recast: walkable triangles in
// Detour's frame (y up, a hundredth of the world's scale) become Detour tiles
// on the mesh's grid (navigation_mesh_format.h), each in Detour's tile data
// layout, and the level's tile list "<level>_NavMesh.xml" names them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kqtools/archive_writer.h"
#include "kqtools/box_city.h"

namespace kqtools {

// Triangles in Detour coordinates; any winding (each is turned to face up
// before Recast marks the walkable ones).
struct NavGeometry {
    std::vector<float> vertices;     // x, y, z per vertex
    std::vector<int32_t> triangles;  // three vertex indices per triangle
};

struct NavTile {
    int32_t x = 0;  // tile column and row on the mesh's grid
    int32_t y = 0;
    std::vector<uint8_t> data;  // Detour's tile data layout
};

// The agent the tiles are walkable for, in Detour units (metres).
struct NavAgent {
    float cellSize = 0.25f;
    float cellHeight = 0.2f;
    float height = 2.0f;
    float radius = 0.5f;
    float climb = 0.4f;
    float maxSlopeDegrees = 45.0f;
};

// Appends a world-space box (z up, world units) as Detour triangles.
void AddWorldBox(NavGeometry& geometry, const float worldMin[3], const float worldMax[3]);
// The ground of the city's grid and every block's full-height box with the
// props of its cell (its middle level of detail, which the collision uses).
NavGeometry BoxCityNavGeometry(const BoxCity& city);

// The tile at (tileX, tileY) over `geometry`; false with `error` when Recast
// or Detour refuses, true with empty `data` when nothing is walkable there.
bool BuildNavTile(const NavGeometry& geometry, const NavAgent& agent, int32_t tileX, int32_t tileY,
                  std::vector<uint8_t>& data, std::string* error);
// Every non-empty tile the geometry's bounds touch, in row then column order.
bool BuildNavTiles(const NavGeometry& geometry, const NavAgent& agent, std::vector<NavTile>& tiles,
                   std::string* error);

// A strip of `polygons` triangles one cell deep at tile (x, y), made by
// Detour from polygons given directly (no Recast), so that tiles of any
// polygon count can be had; with `connection`, also a bounding-volume tree
// and one off-mesh connection along the strip. False when Detour refuses.
bool BuildNavStripTile(int32_t x, int32_t y, int32_t polygons, bool connection,
                       std::vector<uint8_t>& bytes);

// "<level>_<x>_<y>.nav".
std::string NavTileName(const std::string& level, int32_t x, int32_t y);
// The tile list naming `names` in order.
std::string NavTileList(const std::vector<std::string>& names);

// The list "<level>_NavMesh.xml" and the tiles of the city, appended to
// `members` for the level's archive.
bool BuildNavMeshMembers(const BoxCity& city, std::vector<ArchiveEntry>& members,
                         std::string* error);

}  // namespace kqtools
