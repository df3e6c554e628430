// The city's navigation mesh: Detour tiles listed by the level's tile list
// ("level_01_NavMesh.xml"), read through the game's file system, and the path
// queries of the characters that walk the streets. One instance for the
// process, made on first use (the loading screen, a path query or the
// world's update) and deleted at the game's shutdown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vertix/core/vector3d.h"

class dtNavMesh;
class dtNavMeshQuery;

// One tile's bytes in a Detour allocation (dtAlloc), as the mesh frees the
// tiles it owns with dtFree. Freed here until the mesh takes it.
class CNavTileBuffer {
public:
    CNavTileBuffer() = default;
    // An allocation of `size` bytes; empty when Detour's allocator refuses.
    explicit CNavTileBuffer(size_t size);
    CNavTileBuffer(CNavTileBuffer&& other) noexcept;
    CNavTileBuffer& operator=(CNavTileBuffer&& other) noexcept;
    CNavTileBuffer(const CNavTileBuffer&) = delete;
    CNavTileBuffer& operator=(const CNavTileBuffer&) = delete;
    ~CNavTileBuffer();

    uint8_t* Data() const { return data; }
    size_t Size() const { return size; }
    // Gives the allocation up (to the mesh); the buffer is empty after.
    uint8_t* Release();

private:
    uint8_t* data = nullptr;
    size_t size = 0;
};

class CNavMesh {
public:
    using Vec3 = vertix::core::vector3df;

    // The fixed buffers of a query.
    static constexpr int32_t kMaxPathPolygons = 256;
    static constexpr int32_t kMaxPathPoints = 256;
    // A tile file longer than this is refused before it is read: the largest
    // tile Detour's limits allow is far smaller.
    static constexpr int64_t kMaxTileBytes = 64 * 1024 * 1024;
    // The tile list is a few lines per tile.
    static constexpr int64_t kMaxListBytes = 4 * 1024 * 1024;

    // The instance, made (and its mesh created) on first use.
    static CNavMesh* GetInstance();
    // The instance if it exists.
    static CNavMesh* PeekInstance();
    // Deletes the instance and its mesh.
    static void DeleteInstance();

    CNavMesh();
    ~CNavMesh();
    CNavMesh(const CNavMesh&) = delete;
    CNavMesh& operator=(const CNavMesh&) = delete;

    // Makes an empty Detour mesh on the tile grid; Load sizes it for its
    // tiles. False (logged, with LastError) when Detour refuses.
    bool CreateNavMesh();
    // Deletes the mesh and its tiles; queries answer 0 until the next
    // CreateNavMesh or Load.
    void Destroy();

    // False when the file does not exist, cannot be opened or read, does not
    // parse, or has no "nav_mesh_files" element; otherwise appends the
    // "file_name" of every "nv_file" element in order.
    static bool ReadFileList(const char* listFile, std::vector<std::string>& names);
    // The same for a list's text.
    static bool ParseFileList(const char* text, size_t size, std::vector<std::string>& names);

    // Reads the list and every tile it names (names containing ".nav"; an
    // empty file is skipped), then makes a mesh sized for those tiles and
    // adds them. Loading stops at a tile that cannot be opened, read or
    // checked, or that the mesh refuses; the tiles before it stay. False
    // (logged, with LastError) then, or when the list cannot be read or the
    // tiles need more than the mesh's references hold.
    bool Load(const char* listFile);
    // Makes a mesh sized for `tiles` and adds them in order (each must have
    // passed CheckTile); the mesh owns every tile it took. When the tiles
    // need more than the mesh's references hold, the run from the first that
    // fits is added and the rest refused. False as Load.
    bool AddTiles(std::vector<CNavTileBuffer>& tiles);

    // True when `data` holds one Detour tile whose header has Detour's magic
    // and version and whose counts fit the bytes, and whose polygons, detail
    // meshes, bounding-volume tree and connections index only inside it.
    static bool CheckTile(const uint8_t* data, size_t size, std::string* error);

    // The straight path from the polygon nearest `start` to the polygon
    // nearest `end` (searched within (2, 4, 2) Detour units of each), in
    // world coordinates: at most `maxPoints` and at most kMaxPathPoints
    // points. 0 when either point has no polygon or no corridor joins them.
    int32_t FindPath(const Vec3& start, const Vec3& end, Vec3* points, int32_t maxPoints);

    // Receives the mesh's polygon edges for a debug view, in world
    // coordinates; `border` marks an edge no other polygon of the mesh
    // shares (where a walker's ground ends).
    class IEdgeSink {
    public:
        virtual ~IEdgeSink() = default;
        virtual void NavEdge(const Vec3& from, const Vec3& to, bool border) = 0;
    };

    // The world's update and draw passes: the mesh changes only on Load.
    void Update() {}
    void Draw() {}
    // The debug view's pass: every polygon edge of every tile once, the
    // off-mesh connections left out. Returns the number of edges given.
    int32_t Draw(IEdgeSink& sink) const;

    // World (x, y, z) is Detour (x, z, y) * 0.01, and back.
    static Vec3 ToDetour(const Vec3& world);
    static Vec3 ToWorld(const Vec3& detour);

    const dtNavMesh* GetDetourMesh() const { return mesh; }
    int32_t GetTileCount() const { return tileCount; }
    const std::string& LastError() const { return lastError; }

private:
    // A fresh mesh for at most `maxTiles` tiles of `maxPolygons` polygons.
    bool InitMesh(int32_t maxTiles, int32_t maxPolygons);
    bool Fail(const std::string& error);

    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    int32_t tileCount = 0;
    std::string lastError;
};
