// Feeds the navigation mesh's tile loader any bytes as one tile, huge counts
// included: the checks refuse it, or the mesh takes it, answers paths across
// its bounds and between fixed points, and gives its edges to a debug view.
#include <DetourNavMesh.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "navigation_mesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!CNavMesh::CheckTile(data, size, nullptr)) {
        return 0;
    }
    dtMeshHeader header;
    std::memcpy(&header, data, sizeof(header));
    std::vector<CNavTileBuffer> tiles;
    tiles.emplace_back(size);
    if (tiles.back().Data() == nullptr) {
        return 0;
    }
    std::memcpy(tiles.back().Data(), data, size);
    CNavMesh mesh;
    if (!mesh.AddTiles(tiles)) {
        return 0;
    }
    using Vec3 = CNavMesh::Vec3;
    const Vec3 low = CNavMesh::ToWorld({header.bmin[0], header.bmin[1], header.bmin[2]});
    const Vec3 high = CNavMesh::ToWorld({header.bmax[0], header.bmax[1], header.bmax[2]});
    const Vec3 middle = (low + high) * 0.5f;
    const Vec3 ends[][2] = {
        {low, high},
        {high, low},
        {middle, low},
        {Vec3(low.x, high.y, middle.z), Vec3(high.x, low.y, middle.z)},
        {Vec3(0, 0, 0), Vec3(8000, 8000, 0)},
    };
    Vec3 path[CNavMesh::kMaxPathPoints];
    for (const auto& pair : ends) {
        mesh.FindPath(pair[0], pair[1], path, CNavMesh::kMaxPathPoints);
        mesh.FindPath(pair[0], pair[1], path, 3);
    }
    class CCountedEdges : public CNavMesh::IEdgeSink {
    public:
        void NavEdge(const Vec3& from, const Vec3& to, bool) override {
            length += std::fabs(to.x - from.x);
        }
        float length = 0.0f;
    };
    CCountedEdges edges;
    mesh.Draw(edges);
    return 0;
}
