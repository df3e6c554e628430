// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kqtools/navmesh_source.h"
#include "seed_output.h"
#include "shared_seeds.h"

namespace fuzz_seeds {

namespace {

// The demo's car variants, the same behind a count of 0x7FFFFFFF, rows
// whose weights overflow 32 bits, and a row whose model text claims 2 GB.
void vehicleDataSeeds() {
    kqtools::TableLayout layout;
    if (!demoTableAndHugeCount("VehicleData", layout)) {
        return;
    }
    const std::string row =
        "\"1,0,0\" \"0,1,0\" \"0,0,1\" \"1,,1,1\" \"2,0,0\" \"x\" \"car.bdae\" 2147483647 \"\"\n";
    std::string error;
    Bytes odd;
    if (kqtools::CompileTable(layout, row + row + row, odd, error)) {
        seed("weights_overflow", odd);
        // The second row's model length rewritten to 0x7FFFFFF0.
        Bytes longText = odd;
        longText.resize(longText.size() / 2);
        longText.insert(longText.end(), {0xF0, 0xFF, 0xFF, 0x7F, 'c', 'a', 'r'});
        seed("long_text", longText);
    }
}

// A pedestrian group file: the demo's own, and variants a hostile file
// would hold (missing attributes, a group without templates, deep nesting,
// an unterminated document, long names, many groups).
void pedestrianGroupSeeds(const char* file, const char* flag) {
    std::ifstream source(std::string(KQ_DEMO_CONTENT) + "/" + file, std::ios::binary);
    std::ostringstream text;
    text << source.rdbuf();
    if (text.str().empty()) {
        std::fprintf(stderr, "fuzz_seeds: %s/%s is empty or missing\n", KQ_DEMO_CONTENT, file);
        gOk = false;
    }
    seed("demo", text.str());
    seed("partial", text.str().substr(0, text.str().size() / 2));
    seed("no_templates", std::string("<r><g name=\"x\" ") + flag + "/></r>");
    seed("missing_attributes",
         std::string("<r><g name=\"x\" ") + flag +
             "><t meshfile=\"m\"/><t anifile=\"a\" male=\"true\"/></g><g/></r>");
    std::string deep;
    for (int32_t i = 0; i < 2000; ++i) {
        deep += "<g name=\"d\">";
    }
    seed("deep", deep);
    seed("long_name", "<r><g name=\"" + std::string(1 << 16, 'n') + "\"/></r>");
    std::string many = "<r>";
    for (int32_t i = 0; i < 2000; ++i) {
        many += "<g name=\"g\"><t meshfile=\"m\" anifile=\"a\" male=\"false\" automatfile=\"x\"/></g>";
    }
    seed("many", many + "</r>");
}

void pedestrianWalkGroupSeeds() {
    pedestrianGroupSeeds("PedestrianGroup.xml", "");
}

void pedestrianStandGroupSeeds() {
    pedestrianGroupSeeds("PedestrianStandGroup.xml", "always_generate=\"true\"");
}

// The navigation mesh's tiles and lists as navmesh_compile writes them: the
// demo city's tile, a small city's, and a floor over two tiles.
// Built once: Recast over the demo city is the slowest of the seeds, and
// both navigation-mesh targets take their seeds from it.
const std::vector<kqtools::ArchiveEntry>& navMeshMembers() {
    static const std::vector<kqtools::ArchiveEntry> built = [] {
        std::vector<kqtools::ArchiveEntry> members;
        kqtools::BoxCity city;
        if (kqtools::LoadBoxCity(KQ_DEMO_BOX_CITY, city, nullptr))
            kqtools::BuildNavMeshMembers(city, members, nullptr);
        kqtools::BoxCity small;
        if (kqtools::ParseBoxCity("level small\ngrid 3 2 1000\nlod_ranges 800 1600\n"
                                  "block 0 0 600 600 900 3 ff8040\nblock 2 1 500 800 400 2 4080ff\n",
                                  small, nullptr))
            kqtools::BuildNavMeshMembers(small, members, nullptr);
        kqtools::NavGeometry floor;
        floor.vertices = {-10, 0, -10, 300, 0, -10, 300, 0, 50, -10, 0, 50};
        floor.triangles = {0, 1, 2, 0, 2, 3};
        std::vector<kqtools::NavTile> tiles;
        if (kqtools::BuildNavTiles(floor, kqtools::NavAgent{}, tiles, nullptr)) {
            std::vector<std::string> names;
            for (kqtools::NavTile& tile : tiles) {
                names.push_back(kqtools::NavTileName("floor", tile.x, tile.y));
                members.push_back({names.back(), std::move(tile.data), false});
            }
            const std::string list = kqtools::NavTileList(names);
            members.push_back({"floor_NavMesh.xml", Bytes(list.begin(), list.end()), false});
        }
        return members;
    }();
    return built;
}

void navMeshListSeeds() {
    for (const kqtools::ArchiveEntry& member : navMeshMembers()) {
        if (member.name.find(".xml") != std::string::npos)
            seed(member.name, member.data);
    }
    seed("no-root", std::string("<files><nv_file file_name=\"a.nav\"/></files>"));
    seed("mixed", std::string("<nav_mesh_files><nv_file/><nv_file file_name=\"a.txt\"/>"
                              "<x file_name=\"b.nav\"/></nav_mesh_files>"));
}

void navMeshTileSeeds() {
    for (const kqtools::ArchiveEntry& member : navMeshMembers()) {
        if (member.name.find(".nav") != std::string::npos)
            seed(member.name, member.data);
    }
    // Recast writes no off-mesh connections; a strip of Detour's own has
    // one, with a bounding-volume tree over its ground polygons.
    Bytes strip;
    if (kqtools::BuildNavStripTile(50, 50, 6, true, strip))
        seed("strip_connection.nav", strip);
}

}  // namespace

std::span<const Target> gameCitySeeds() {
    static const Target targets[] = {
        {"fuzz_vehicle_data", vehicleDataSeeds},
        {"fuzz_navmesh_list", navMeshListSeeds},
        {"fuzz_navmesh_tile", navMeshTileSeeds},
        {"fuzz_pedestrian_groups", pedestrianWalkGroupSeeds},
        {"fuzz_pedestrian_stand_groups", pedestrianStandGroupSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
