// Compiles a readable box-city source (kqtools/box_city.h) into the level's
// navigation mesh:
//
//   navmesh_compile SOURCE OUT_DIR
//
// writes OUT_DIR/<level>_NavMesh.xml, the tile list, and one Detour tile
// OUT_DIR/<level>_<x>_<y>.nav per tile of the mesh's grid the city covers.
// The level's archive carries the same files (level_compile packs them with
// the same writer); these loose copies serve the tools and the tests.
#include <cstdio>
#include <string>
#include <vector>

#include "kqtools/archive_writer.h"
#include "kqtools/box_city.h"
#include "kqtools/navmesh_source.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: navmesh_compile SOURCE OUT_DIR\n");
        return 2;
    }
    kqtools::BoxCity city;
    std::string error;
    if (!kqtools::LoadBoxCity(argv[1], city, &error)) {
        std::fprintf(stderr, "navmesh_compile: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::vector<kqtools::ArchiveEntry> members;
    if (!kqtools::BuildNavMeshMembers(city, members, &error)) {
        std::fprintf(stderr, "navmesh_compile: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    size_t bytes = 0;
    for (const kqtools::ArchiveEntry& member : members) {
        const std::string path = std::string(argv[2]) + "/" + member.name;
        if (!kqtools::writeBytes(path, member.data.data(), member.data.size())) {
            std::fprintf(stderr, "navmesh_compile: cannot write %s\n", path.c_str());
            return 1;
        }
        bytes += member.data.size();
    }
    std::printf("navmesh_compile: %s: %zu tiles, %zu bytes\n", argv[2], members.size() - 1, bytes);
    return 0;
}
