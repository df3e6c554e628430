/*
 * Loads the city's navigation tiles into a Detour mesh and answers path queries on it in world
 * coordinates. Loading reads a list of tile names, checks the bytes of each tile it keeps, and
 * hands the buffers to the mesh, which is rebuilt to fit them. The checks come before Detour sees
 * a tile, because Detour follows the counts and indices inside it as they stand. Mesh and query
 * are made and freed together, and the count of added tiles tells a path query whether there is
 * anything to search. A failed load can still leave a usable mesh of the tiles taken before the
 * failure.
 */
#include "navigation_mesh.h"

#include <DetourAlloc.h>
#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "mem_stream.h"
#include "navigation_mesh_format.h"
#include "vertix/io/file_system.h"
#include "vertix/io/read_file.h"
#include "vertix/logger.h"

namespace {

// Made on first use by GetInstance and freed by DeleteInstance; PeekInstance gives it as it is,
// null included.
CNavMesh* gNavMesh = nullptr;

// A section of a tile as Detour lays it out: each padded to four bytes.
int64_t NavSectionBytes(int64_t elementBytes, int64_t count) {
    // 10 bytes become 12, and 12 stay 12. The product is taken in 64 bits, so a count near the top
    // of 32 bits does not wrap to a small size.
    return (elementBytes * count + 3) & ~int64_t{3};
}

// Detour's arrays in a tile, as byte offsets from its start, and their end.
struct SNavTileLayout {
    int64_t verts = 0;
    int64_t polys = 0;
    int64_t links = 0;
    int64_t detailMeshes = 0;
    int64_t detailVerts = 0;
    int64_t detailTris = 0;
    int64_t bvTree = 0;
    int64_t offMeshCons = 0;
    int64_t end = 0;
};

// Each array starts where the padded one before it ends, so the order of these sums has to be the
// order in which Detour reads a tile. The counts must not be negative; CheckTile refuses those
// before it calls this.
SNavTileLayout NavTileLayoutOf(const dtMeshHeader& header) {
    SNavTileLayout layout;
    layout.verts = NavSectionBytes(sizeof(dtMeshHeader), 1);
    layout.polys = layout.verts + NavSectionBytes(sizeof(float) * 3, header.vertCount);
    layout.links = layout.polys + NavSectionBytes(sizeof(dtPoly), header.polyCount);
    layout.detailMeshes = layout.links + NavSectionBytes(sizeof(dtLink), header.maxLinkCount);
    layout.detailVerts =
        layout.detailMeshes + NavSectionBytes(sizeof(dtPolyDetail), header.detailMeshCount);
    layout.detailTris =
        layout.detailVerts + NavSectionBytes(sizeof(float) * 3, header.detailVertCount);
    layout.bvTree = layout.detailTris + NavSectionBytes(4, header.detailTriCount);
    layout.offMeshCons = layout.bvTree + NavSectionBytes(sizeof(dtBVNode), header.bvNodeCount);
    layout.end =
        layout.offMeshCons + NavSectionBytes(sizeof(dtOffMeshConnection), header.offMeshConCount);
    return layout;
}

// The element `index` of the array at `offset`, copied out: the bytes may
// come from anywhere and need not be aligned.
template <typename T>
T NavElement(const uint8_t* data, int64_t offset, int64_t index) {
    T value;
    std::memcpy(&value, data + offset + index * int64_t(sizeof(T)), sizeof(T));
    return value;
}

bool NavCheckFail(std::string* error, const std::string& text) {
    if (error != nullptr) {
        *error = text;
    }
    return false;
}

// Detour squares distances between vertices and query points in floats; a
// coordinate beyond this keeps every square finite.
constexpr float kNavMaxCoordinate = 1.0e7f;

// Detour counts tile places in ints around a tile's own (x, y) and
// quantises a bounding-volume tree's boxes into 16 bits.
constexpr int32_t kNavMaxTilePlace = 1 << 24;
constexpr float kNavMaxQuantised = 65535.0f;

// The reference bits a mesh of `tiles` tiles of up to `maxPolygons` polygons
// needs: the tile and polygon indices take what their counts need, rounded
// up to powers of two.
int32_t NavReferenceBits(size_t tiles, int32_t maxPolygons) {
    // 5 tiles of up to 300 polygons take 8 tile slots (3 bits) and 512 polygon slots (9 bits), 12
    // bits in all. Counts below 1 are raised to 1, which needs no bits.
    const auto maxTiles = unsigned(dtNextPow2(unsigned(std::max<size_t>(tiles, 1))));
    const auto polygonSlots = unsigned(dtNextPow2(unsigned(std::max(maxPolygons, 1))));
    return int32_t(dtIlog2(maxTiles) + dtIlog2(polygonSlots));
}

bool NavCoordinate(float value) {
    // The finite test also turns away NaN and the infinities.
    return std::isfinite(value) && std::fabs(value) <= kNavMaxCoordinate;
}

bool NavFinite(const float* values, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        if (!NavCoordinate(values[i])) {
            return false;
        }
    }
    return true;
}

// The whole of a file, at most `limit` bytes; false when it cannot be read.
bool ReadWholeFile(vertix::io::IReadFile& file, int64_t limit, std::string& text) {
    const int64_t size = file.getSize();
    // The limit is tested before the text grows, so a huge file costs no memory.
    if (size < 0 || size > limit) {
        return false;
    }
    text.resize(size_t(size));
    // An empty file counts as read, with an empty text; a read that comes up short is a failure.
    return size == 0 || file.read(text.data(), uint32_t(size)) == int32_t(size);
}

}  // namespace

// --- CNavTileBuffer ---

CNavTileBuffer::CNavTileBuffer(size_t bytes) {
    // A size of 0 or above the limit leaves the buffer without memory, just as a failed allocation
    // does, so the caller has to test Data() before it writes.
    if (bytes > 0 && bytes <= size_t(CNavMesh::kMaxTileBytes)) {
        // Detour's own allocator is needed here: the mesh later frees the tiles it has taken with
        // dtFree.
        data = static_cast<uint8_t*>(dtAlloc(bytes, DT_ALLOC_PERM));
        size = data != nullptr ? bytes : 0;
    }
}

CNavTileBuffer::CNavTileBuffer(CNavTileBuffer&& other) noexcept
    : data(std::exchange(other.data, nullptr)), size(std::exchange(other.size, 0)) {}

CNavTileBuffer& CNavTileBuffer::operator=(CNavTileBuffer&& other) noexcept {
    // Without this test, moving a buffer onto itself would free the bytes it is about to keep.
    if (this != &other) {
        dtFree(data);
        data = std::exchange(other.data, nullptr);
        size = std::exchange(other.size, 0);
    }
    return *this;
}

CNavTileBuffer::~CNavTileBuffer() {
    dtFree(data);
}

// Gives up the memory without freeing it: the buffer is empty afterwards and its destructor has
// nothing to free. AddTiles calls it once the mesh owns the bytes.
uint8_t* CNavTileBuffer::Release() {
    size = 0;
    return std::exchange(data, nullptr);
}

// --- CNavMesh ---

CNavMesh* CNavMesh::GetInstance() {
    if (gNavMesh == nullptr) {
        gNavMesh = new CNavMesh();
        // The result is not looked at: if this fails, the instance exists without a mesh, and
        // FindPath and Draw return 0 on it.
        gNavMesh->CreateNavMesh();
    }
    return gNavMesh;
}

CNavMesh* CNavMesh::PeekInstance() {
    return gNavMesh;
}

// Pointers from GetInstance or PeekInstance are dead after this. A later GetInstance makes a new
// mesh without tiles, so the tiles have to be loaded again.
void CNavMesh::DeleteInstance() {
    delete gNavMesh;
    gNavMesh = nullptr;
}

CNavMesh::CNavMesh() = default;

CNavMesh::~CNavMesh() {
    Destroy();
}

// Returns false so that a caller can fail and return in one statement. Each call replaces
// lastError, so when several failures follow one another the last message stays, while the log
// gets each of them.
bool CNavMesh::Fail(const std::string& error) {
    lastError = error;
    vertix::logf(vertix::ELL_ERROR, "navigation mesh: %s", error.c_str());
    return false;
}

void CNavMesh::Destroy() {
    // The query points into the mesh, so it goes first. Both pointers are cleared, which lets this
    // run again on an object that is already empty.
    dtFreeNavMeshQuery(query);
    query = nullptr;
    dtFreeNavMesh(mesh);
    mesh = nullptr;
    tileCount = 0;
}

// The smallest mesh Detour takes, one slot for one polygon, with no tile in it.
bool CNavMesh::CreateNavMesh() {
    return InitMesh(1, 1);
}

// Drops the current mesh before making the new one, so a failure leaves no mesh at all and not the
// earlier one. AddTiles passes both counts as powers of two, the form Detour's reference bits are
// worked out from.
bool CNavMesh::InitMesh(int32_t maxTiles, int32_t maxPolygons) {
    Destroy();
    mesh = dtAllocNavMesh();
    query = dtAllocNavMeshQuery();
    if (mesh == nullptr || query == nullptr) {
        Destroy();
        return Fail("Detour cannot allocate the mesh");
    }
    dtNavMeshParams params{};
    // Detour turns a position into a tile's (x, y) with this origin and tile size, so they have to
    // agree with the values the tiles were built with.
    params.orig[0] = navmesh_format::kOriginX;
    params.orig[1] = navmesh_format::kOriginY;
    params.orig[2] = navmesh_format::kOriginZ;
    params.tileWidth = navmesh_format::kTileWidth;
    params.tileHeight = navmesh_format::kTileHeight;
    params.maxTiles = maxTiles;
    params.maxPolys = maxPolygons;
    if (dtStatusFailed(mesh->init(&params))) {
        Destroy();
        return Fail("Detour refuses a mesh of " + std::to_string(maxTiles) + " tiles of " +
                    std::to_string(maxPolygons) + " polygons");
    }
    // The query takes its limits from the mesh, so the mesh has to be initialised first.
    if (dtStatusFailed(query->init(mesh, navmesh_format::kSearchNodes))) {
        Destroy();
        return Fail("Detour refuses the mesh's query");
    }
    return true;
}

// Adds to `names` without clearing it. The text needs no terminating zero, since its size is
// passed on. A root element without entries is a valid, empty list.
bool CNavMesh::ParseFileList(const char* text, size_t size, std::vector<std::string>& names) {
    tinyxml2::XMLDocument document;
    if (text == nullptr || document.Parse(text, size) != tinyxml2::XML_SUCCESS) {
        return false;
    }
    const tinyxml2::XMLElement* root = document.FirstChildElement(navmesh_format::kListRoot);
    if (root == nullptr) {
        return false;
    }
    for (const tinyxml2::XMLElement* entry = root->FirstChildElement(navmesh_format::kListEntry);
         entry != nullptr; entry = entry->NextSiblingElement(navmesh_format::kListEntry)) {
        const char* name = entry->Attribute(navmesh_format::kListFileName);
        // An entry without the attribute is kept as an empty name and does not fail the list.
        names.emplace_back(name != nullptr ? name : "");
    }
    return true;
}

bool CNavMesh::ReadFileList(const char* listFile, std::vector<std::string>& names) {
    vertix::io::CFileSystem* files = MemStream::GetFileSystem();
    if (files == nullptr || listFile == nullptr || !files->fileExists(listFile)) {
        return false;
    }
    vertix::Ref<vertix::io::IReadFile> file = files->createAndOpenFile(listFile);
    std::string text;
    if (!file || !ReadWholeFile(*file, kMaxListBytes, text)) {
        return false;
    }
    return ParseFileList(text.data(), text.size(), names);
}

// The tests build on each other: header size, then counts, then the layout those counts give, then
// the contents of each array. A test moved up could read beyond the data. `error` may be null, and
// gets only the first reason found.
bool CNavMesh::CheckTile(const uint8_t* data, size_t size, std::string* error) {
    if (data == nullptr || size < sizeof(dtMeshHeader)) {
        return NavCheckFail(error, "shorter than a tile header");
    }
    dtMeshHeader header;
    std::memcpy(&header, data, sizeof(header));
    if (header.magic != DT_NAVMESH_MAGIC) {
        return NavCheckFail(error, "not a Detour tile");
    }
    if (header.version != DT_NAVMESH_VERSION) {
        return NavCheckFail(error, "tile version " + std::to_string(header.version) + ", not " +
                                       std::to_string(DT_NAVMESH_VERSION));
    }
    // A negative count would pull the later offsets back, and the size test below could then pass
    // for arrays that overlap or start before the tile.
    if (header.polyCount < 0 || header.vertCount < 0 || header.maxLinkCount < 0 ||
        header.detailMeshCount < 0 || header.detailVertCount < 0 || header.detailTriCount < 0 ||
        header.bvNodeCount < 0 || header.offMeshConCount < 0 || header.offMeshBase < 0) {
        return NavCheckFail(error, "a negative count in the tile header");
    }
    if (header.offMeshBase > header.polyCount) {
        return NavCheckFail(error, "the tile's connections begin after its polygons");
    }
    // Widened first because the absolute value of the lowest 32-bit integer does not fit in 32
    // bits.
    if (std::abs(int64_t(header.x)) >= kNavMaxTilePlace ||
        std::abs(int64_t(header.y)) >= kNavMaxTilePlace) {
        return NavCheckFail(error, "the tile's place is out of range");
    }
    if (header.polyCount > navmesh_format::kMaxPolygonsPerTile) {
        return NavCheckFail(error,
                            std::to_string(header.polyCount) + " polygons, more than a tile holds");
    }
    const SNavTileLayout layout = NavTileLayoutOf(header);
    // From here on, each element within the header's counts can be read. Bytes left over after the
    // last array are accepted.
    if (layout.end > int64_t(size)) {
        return NavCheckFail(error, "the header's counts need " + std::to_string(layout.end) +
                                       " bytes, the tile has " + std::to_string(size));
    }
    // Detour threads the tile's link pool through its last slot whatever the
    // count, so an empty pool would be written before its start.
    if (header.maxLinkCount < 1) {
        return NavCheckFail(error, "the tile has no room for links");
    }
    if (!NavFinite(header.bmin, 3) || !NavFinite(header.bmax, 3) ||
        !std::isfinite(header.bvQuantFactor) || !std::isfinite(header.walkableHeight) ||
        !std::isfinite(header.walkableRadius) || !std::isfinite(header.walkableClimb)) {
        return NavCheckFail(error, "the tile's bounds are out of range");
    }
    // Queries and connections quantise points into the tree's 16-bit boxes
    // relative to the tile's bounds.
    for (int32_t k = 0; k < 3; ++k) {
        // Written as negated comparisons so that a NaN would fail them too. The product is the
        // largest quantised coordinate: a factor of 10 over an extent of 64 gives 640 and passes,
        // over 6554 it gives 65540 and is refused. The factor matters only when the tile has a
        // tree.
        if (!(header.bmin[k] <= header.bmax[k]) ||
            (header.bvNodeCount > 0 &&
             !(header.bvQuantFactor >= 0.0f &&
               double(header.bvQuantFactor) * (double(header.bmax[k]) - header.bmin[k]) <
                   kNavMaxQuantised))) {
            return NavCheckFail(error, "the tile's bounds are out of range");
        }
    }
    for (int64_t i = 0; i < int64_t(header.vertCount) * 3; ++i) {
        if (!NavCoordinate(NavElement<float>(data, layout.verts, i))) {
            return NavCheckFail(error, "a vertex of the tile is out of range");
        }
    }
    for (int64_t i = 0; i < int64_t(header.detailVertCount) * 3; ++i) {
        if (!NavCoordinate(NavElement<float>(data, layout.detailVerts, i))) {
            return NavCheckFail(error, "a detail vertex of the tile is out of range");
        }
    }
    for (int32_t i = 0; i < header.polyCount; ++i) {
        const auto poly = NavElement<dtPoly>(data, layout.polys, i);
        const bool offMesh = poly.getType() == DT_POLYTYPE_OFFMESH_CONNECTION;
        // An off-mesh connection is a polygon of exactly its two end points; a ground polygon
        // needs at least a triangle.
        if (offMesh ? poly.vertCount != 2
                    : (poly.vertCount < 3 || poly.vertCount > DT_VERTS_PER_POLYGON)) {
            return NavCheckFail(error, "polygon " + std::to_string(i) + " has " +
                                           std::to_string(poly.vertCount) + " corners");
        }
        for (int32_t j = 0; j < poly.vertCount; ++j) {
            if (poly.verts[j] >= header.vertCount) {
                return NavCheckFail(
                    error, "polygon " + std::to_string(i) + " names a vertex beyond the tile");
            }
            const uint16_t neighbour = poly.neis[j];
            // Neighbour numbers start at 1, with 0 for none, so in a tile of 8 polygons the value
            // 8 names the last one and 9 is refused. With the external bit set, the low bits name
            // a side of the tile and not a polygon.
            if ((neighbour & DT_EXT_LINK) == 0 && neighbour != 0 && neighbour > header.polyCount) {
                return NavCheckFail(
                    error, "polygon " + std::to_string(i) + " names a neighbour beyond the tile");
            }
        }
        if (offMesh) {
            continue;
        }
        // The queries read a ground polygon's detail mesh by its index.
        if (i >= header.detailMeshCount) {
            return NavCheckFail(error, "polygon " + std::to_string(i) + " has no detail mesh");
        }
        const auto detail = NavElement<dtPolyDetail>(data, layout.detailMeshes, i);
        // The bases are unsigned 32-bit values from the tile; added in 64 bits, a base near the
        // top cannot wrap round to a small sum and pass.
        if (int64_t(detail.vertBase) + detail.vertCount > header.detailVertCount ||
            int64_t(detail.triBase) + detail.triCount > header.detailTriCount) {
            return NavCheckFail(
                error, "polygon " + std::to_string(i) + "'s detail mesh lies beyond the tile");
        }
        // A point on a polygon takes its height from the nearest edge of the
        // detail triangles; Detour has no answer for a polygon without one.
        if (detail.triCount == 0) {
            return NavCheckFail(error, "polygon " + std::to_string(i) + " has no detail triangles");
        }
        // A point beside it moves to the nearest of the edges flagged as
        // its outline, which Detour takes to exist.
        bool outlined = false;
        for (int64_t t = 0; t < detail.triCount; ++t) {
            // A detail triangle is four bytes: three corner numbers, then the flags of its three
            // edges.
            const uint8_t* corners = data + layout.detailTris + (int64_t(detail.triBase) + t) * 4;
            for (int32_t edge = 0; edge < 3; ++edge) {
                outlined = outlined || (dtGetDetailTriEdgeFlags(corners[3], edge) &
                                        DT_DETAIL_EDGE_BOUNDARY) != 0;
            }
            // This compares corner numbers, not positions: 2, 2, 5 is refused, while different
            // corners at the same place pass.
            if (corners[0] == corners[1] || corners[1] == corners[2] || corners[0] == corners[2]) {
                return NavCheckFail(
                    error, "polygon " + std::to_string(i) + " has a detail triangle without edges");
            }
            for (int64_t k = 0; k < 3; ++k) {
                const uint8_t corner = corners[k];
                // Numbers below the polygon's corner count name its own corners, and the rest
                // count on into its detail vertices. With 4 corners and 2 detail vertices, 0 to 5
                // are valid.
                if (corner >= poly.vertCount + detail.vertCount) {
                    return NavCheckFail(error, "polygon " + std::to_string(i) +
                                                   "'s detail triangle names a vertex beyond it");
                }
            }
        }
        if (!outlined) {
            return NavCheckFail(error, "polygon " + std::to_string(i) + " has no outline");
        }
    }
    for (int32_t n = 0; n < header.bvNodeCount; ++n) {
        const auto node = NavElement<dtBVNode>(data, layout.bvTree, n);
        // A leaf names a ground polygon (Detour's searches take what the tree
        // names, and a connection met as a ground polygon reads an edge past
        // its two corners); an inner node says how far its subtree reaches.
        if (node.i >= 0 ? node.i >= header.polyCount
                        : int64_t(n) - int64_t(node.i) > header.bvNodeCount) {
            return NavCheckFail(
                error, "bounding-volume node " + std::to_string(n) + " points beyond the tile");
        }
        if (node.i >= 0 && NavElement<dtPoly>(data, layout.polys, node.i).getType() ==
                               DT_POLYTYPE_OFFMESH_CONNECTION) {
            return NavCheckFail(
                error, "bounding-volume node " + std::to_string(n) + " names a connection");
        }
    }
    for (int32_t c = 0; c < header.offMeshConCount; ++c) {
        const auto connection = NavElement<dtOffMeshConnection>(data, layout.offMeshCons, c);
        // The six floats are the connection's two end points. Its polygon number must be within
        // the tile and of the connection type, and the || order tests the number before the
        // polygon is read.
        if (connection.poly >= header.polyCount ||
            NavElement<dtPoly>(data, layout.polys, connection.poly).getType() !=
                DT_POLYTYPE_OFFMESH_CONNECTION ||
            !NavFinite(connection.pos, 6) || !std::isfinite(connection.rad)) {
            return NavCheckFail(error,
                                "connection " + std::to_string(c) + " names no connection polygon");
        }
    }
    return true;
}

// Each buffer must hold at least a whole header, which is copied out here untested; Load runs
// CheckTile first. The previous mesh is dropped even when no tile fits. Buffers the mesh takes are
// left empty in `tiles`, and the others still own their bytes.
bool CNavMesh::AddTiles(std::vector<CNavTileBuffer>& tiles) {
    // Detour's references are 32 bits, and the salt that tells a reused tile
    // slot from the old one keeps at least 10 of them: the mesh takes the
    // longest run of tiles from the first whose indices fit the rest, and
    // refuses the tiles after it.
    std::string refused;
    size_t fitting = 0;
    int32_t maxPolygons = 1;
    for (const CNavTileBuffer& tile : tiles) {
        dtMeshHeader header;
        std::memcpy(&header, tile.Data(), sizeof(header));
        // The polygon part of a reference is equally wide for all tiles, so the largest tile sets
        // it. A fourth tile of 600 polygons after three of 100 raises the need from 2 + 7 bits to
        // 2 + 10.
        const int32_t polygons = std::max(maxPolygons, header.polyCount);
        if (fitting + 1 > size_t(navmesh_format::kMaxTiles)) {
            refused = std::to_string(tiles.size()) + " tiles, more than the mesh holds";
            break;
        }
        const int32_t bits = NavReferenceBits(fitting + 1, polygons);
        if (bits > navmesh_format::kMaxReferenceBits) {
            refused = std::to_string(fitting + 1) + " tiles of up to " + std::to_string(polygons) +
                      " polygons need " + std::to_string(bits) + " reference bits, more than " +
                      std::to_string(navmesh_format::kMaxReferenceBits);
            break;
        }
        // Raised only once the tile fits, so a refused tile does not widen the mesh made for those
        // before it.
        maxPolygons = polygons;
        ++fitting;
    }
    // The same rounding as in NavReferenceBits, so the mesh gets the number of bits that was
    // tested above.
    const auto maxTiles = int32_t(dtNextPow2(unsigned(std::max<size_t>(fitting, 1))));
    const auto polygonSlots = int32_t(dtNextPow2(unsigned(maxPolygons)));
    if (!InitMesh(maxTiles, polygonSlots)) {
        return false;
    }
    for (size_t i = 0; i < fitting; ++i) {
        CNavTileBuffer& tile = tiles[i];
        // With this flag the mesh frees the bytes itself, but only for a tile it accepts. On
        // failure the buffer remains the owner, and the tiles added earlier stay in the mesh and
        // in tileCount.
        const dtStatus status =
            mesh->addTile(tile.Data(), int(tile.Size()), DT_TILE_FREE_DATA, 0, nullptr);
        if (dtStatusFailed(status)) {
            dtMeshHeader header;
            std::memcpy(&header, tile.Data(), sizeof(header));
            return Fail("the mesh refuses tile (" + std::to_string(header.x) + ", " +
                        std::to_string(header.y) + ", layer " + std::to_string(header.layer) + ")" +
                        ((status & DT_ALREADY_OCCUPIED) != 0 ? ": its place is taken" : ""));
        }
        // Must follow a successful addTile: without it, both the buffer and the mesh would free
        // the same memory.
        tile.Release();
        ++tileCount;
    }
    // False here still means a working mesh, holding the tiles that fitted.
    return refused.empty() ? true : Fail(refused);
}

// The tiles before the first bad one are still added. If the third of five is malformed, the mesh
// gets two, the last two are never opened, and the result is false with the third tile's message.
bool CNavMesh::Load(const char* listFile) {
    lastError.clear();
    std::vector<std::string> names;
    if (!ReadFileList(listFile, names)) {
        // An unreadable list leaves an empty mesh in place of the old tiles. Fail comes after it
        // so that lastError names the list even if this call fails as well.
        InitMesh(1, 1);
        return Fail(std::string("cannot read the tile list ") +
                    (listFile != nullptr ? listFile : ""));
    }
    vertix::io::CFileSystem* files = MemStream::GetFileSystem();
    std::vector<CNavTileBuffer> tiles;
    int32_t maxPolygons = 1;
    std::string stop;
    for (const std::string& name : names) {
        // Names without the marker are passed over and are no error.
        if (name.find(navmesh_format::kTileMarker) == std::string::npos) {
            continue;
        }
        vertix::Ref<vertix::io::IReadFile> file =
            files != nullptr ? files->createAndOpenFile(name.c_str()) : nullptr;
        if (!file) {
            stop = "cannot open the tile " + name;
            break;
        }
        const int64_t size = file->getSize();
        // An empty file is skipped, since a buffer of 0 bytes has no memory and would be reported
        // as unreadable.
        if (size == 0) {
            continue;
        }
        if (size < 0 || size > kMaxTileBytes) {
            stop = "the tile " + name + " has " + std::to_string(size) + " bytes";
            break;
        }
        CNavTileBuffer tile{size_t(size)};
        if (tile.Data() == nullptr || file->read(tile.Data(), uint32_t(size)) != int32_t(size)) {
            stop = "cannot read the tile " + name;
            break;
        }
        std::string why;
        if (!CheckTile(tile.Data(), tile.Size(), &why)) {
            stop = "the tile " + name + " is malformed: " + why;
            break;
        }
        // Reading on past what the mesh's references hold would only fill
        // memory: the tile that does not fit stops the loading.
        dtMeshHeader header;
        std::memcpy(&header, tile.Data(), sizeof(header));
        const int32_t polygons = std::max(maxPolygons, header.polyCount);
        if (tiles.size() + 1 > size_t(navmesh_format::kMaxTiles) ||
            NavReferenceBits(tiles.size() + 1, polygons) > navmesh_format::kMaxReferenceBits) {
            // The tile that does not fit is handed over all the same: AddTiles meets it, refuses
            // it and words the message, so `stop` stays empty here.
            tiles.push_back(std::move(tile));
            break;
        }
        maxPolygons = polygons;
        tiles.push_back(std::move(tile));
    }
    const bool added = AddTiles(tiles);
    if (!stop.empty()) {
        // Comes after AddTiles so that the file's message is the one left in lastError, even if
        // adding the tiles failed too.
        return Fail(stop);
    }
    return added;
}

// Detour's height is y and the world's is z, so the two change places as well as scale. ToWorld
// makes the same exchange on the way back.
CNavMesh::Vec3 CNavMesh::ToDetour(const Vec3& world) {
    return {world.x * navmesh_format::kWorldToDetour, world.z * navmesh_format::kWorldToDetour,
            world.y * navmesh_format::kWorldToDetour};
}

// Gives the sink the outline edges of the ground polygons in world coordinates and returns how
// many it gave. Connections have no outline and are left out.
int32_t CNavMesh::Draw(IEdgeSink& sink) const {
    if (mesh == nullptr) {
        return 0;
    }
    const dtNavMesh& detour = *mesh;
    int32_t edges = 0;
    for (int t = 0; t < detour.getMaxTiles(); ++t) {
        const dtMeshTile* tile = detour.getTile(t);
        // The mesh has slots for a power of two of tiles; a slot not in use has no header.
        if (tile == nullptr || tile->header == nullptr) {
            continue;
        }
        for (int p = 0; p < tile->header->polyCount; ++p) {
            const dtPoly& poly = tile->polys[p];
            if (poly.getType() == DT_POLYTYPE_OFFMESH_CONNECTION) {
                continue;
            }
            for (int j = 0; j < poly.vertCount; ++j) {
                const uint16_t neighbour = poly.neis[j];
                bool border = neighbour == 0;
                if (neighbour != 0 && (neighbour & DT_EXT_LINK) == 0) {
                    // Shared inside the tile: given by the polygon of the
                    // higher number only.
                    if (neighbour - 1 < p) {
                        // The stored number starts at 1: polygon 5 with neighbour 3 means polygon
                        // 2, which the loop has already passed and which gave this edge then.
                        continue;
                    }
                } else if (neighbour != 0) {
                    // On the tile's edge: a border unless a tile beside it
                    // is linked there, and then given from the +x and +z
                    // sides only, so that the tile beside does not repeat it.
                    bool linked = false;
                    // A polygon's links form a chain through the tile's link pool, in which each
                    // one names the polygon edge it crosses. One link on edge j is enough to make
                    // it joined.
                    for (uint32_t k = poly.firstLink; k != DT_NULL_LINK; k = tile->links[k].next) {
                        linked = linked || tile->links[k].edge == j;
                    }
                    border = !linked;
                    // The low byte is the side: 0 is +x and 2 is +z, 4 and 6 are the sides
                    // opposite.
                    if (linked && (neighbour & 0xff) >= 4) {
                        continue;
                    }
                }
                const float* a = &tile->verts[poly.verts[j] * 3];
                // The remainder closes the outline: the last corner is joined to the first.
                const float* b = &tile->verts[poly.verts[(j + 1) % poly.vertCount] * 3];
                sink.NavEdge(ToWorld({a[0], a[1], a[2]}), ToWorld({b[0], b[1], b[2]}), border);
                ++edges;
            }
        }
    }
    return edges;
}

CNavMesh::Vec3 CNavMesh::ToWorld(const Vec3& detour) {
    return {detour.x * navmesh_format::kDetourToWorld, detour.z * navmesh_format::kDetourToWorld,
            detour.y * navmesh_format::kDetourToWorld};
}

// Writes at most `maxPoints` world points and returns how many, 0 when there is no path. Three
// steps lead there: snap both ends to the mesh, find the corridor of polygons between them, then
// pull a straight path through it. The first point is therefore the snapped start, not `start`
// itself. When the end cannot be reached, Detour leads towards the nearest place it found, which
// also counts as success.
int32_t CNavMesh::FindPath(const Vec3& start, const Vec3& end, Vec3* points, int32_t maxPoints) {
    if (query == nullptr || tileCount == 0 || points == nullptr || maxPoints <= 0) {
        return 0;
    }
    const Vec3 from = ToDetour(start);
    const Vec3 to = ToDetour(end);
    const float fromPoint[3] = {from.x, from.y, from.z};
    const float toPoint[3] = {to.x, to.y, to.z};
    // Detour has no nearest polygon for a point whose distances are not
    // numbers.
    if (!NavFinite(fromPoint, 3) || !NavFinite(toPoint, 3)) {
        return 0;
    }
    // Half sizes in Detour units with height in the middle: a polygon is looked for up to 2 to
    // each side and 4 up or down.
    static constexpr float kSearchBox[3] = {2.0f, 4.0f, 2.0f};
    dtQueryFilter filter;
    // A polygon passes when it has at least one flag set; one without flags is never walked on.
    filter.setIncludeFlags(0xffff);
    filter.setExcludeFlags(0);
    dtPolyRef fromPolygon = 0;
    dtPolyRef toPolygon = 0;
    float fromNearest[3];
    float toNearest[3];
    // Finding nothing in the box is a success with reference 0 for Detour, so the references are
    // tested as well as the status.
    if (dtStatusFailed(
            query->findNearestPoly(fromPoint, kSearchBox, &filter, &fromPolygon, fromNearest)) ||
        dtStatusFailed(
            query->findNearestPoly(toPoint, kSearchBox, &filter, &toPolygon, toNearest)) ||
        fromPolygon == 0 || toPolygon == 0) {
        return 0;
    }
    dtPolyRef corridor[kMaxPathPolygons];
    int corridorCount = 0;
    if (dtStatusFailed(query->findPath(fromPolygon, toPolygon, fromNearest, toNearest, &filter,
                                       corridor, &corridorCount, kMaxPathPolygons)) ||
        corridorCount <= 0) {
        return 0;
    }
    float straight[kMaxPathPoints * 3];
    int straightCount = 0;
    // Bounds the result by the caller's array and by `straight` alike. A longer path is cut off
    // and not refused: a limit of 3 gives its first three points.
    const int limit = std::min(maxPoints, kMaxPathPoints);
    if (dtStatusFailed(query->findStraightPath(fromNearest, toNearest, corridor, corridorCount,
                                               straight, nullptr, nullptr, &straightCount,
                                               limit))) {
        return 0;
    }
    for (int i = 0; i < straightCount; ++i) {
        points[i] = ToWorld({straight[i * 3], straight[i * 3 + 1], straight[i * 3 + 2]});
    }
    return straightCount;
}
