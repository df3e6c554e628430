// What the navigation mesh's reader and the tile writer (tools/
// navmesh_compile) agree on: the mesh's grid of tiles in Detour's frame, the
// scale between the world and Detour, and the names of the level's tile list.
#pragma once

#include <cstdint>

namespace navmesh_format {

// Detour's frame has y up and a hundredth of the world's scale: world
// (x, y, z) is Detour (x, z, y) * 0.01.
constexpr float kWorldToDetour = 0.01f;
constexpr float kDetourToWorld = 100.0f;

// The corner of tile (0, 0) and the tiles' size, in Detour units. A tile at
// column x, row y spans kOrigin + (x, y) * kTileWidth in Detour's x and z.
constexpr float kOriginX = -10000.0f;
constexpr float kOriginY = 0.0f;
constexpr float kOriginZ = -10000.0f;
constexpr float kTileWidth = 200.0f;
constexpr float kTileHeight = 200.0f;

// The most tiles and polygons per tile the mesh takes. Detour's 32-bit
// polygon references hold the tile index, the polygon index and a salt of at
// least 10 bits, so the tile and polygon bits together stay within 22.
constexpr int32_t kMaxTiles = 65536;
constexpr int32_t kMaxPolygonsPerTile = 16384;
constexpr int32_t kMaxReferenceBits = 22;
constexpr int32_t kSearchNodes = 2048;

// The tile list: <nav_mesh_files><nv_file file_name="..."/>...</nav_mesh_files>.
// Only names containing kTileMarker are tiles.
constexpr const char* kListRoot = "nav_mesh_files";
constexpr const char* kListEntry = "nv_file";
constexpr const char* kListFileName = "file_name";
constexpr const char* kTileMarker = ".nav";
// The level's list: "<level>_NavMesh.xml".
constexpr const char* kListSuffix = "_NavMesh.xml";

}  // namespace navmesh_format
