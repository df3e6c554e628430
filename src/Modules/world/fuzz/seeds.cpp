// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kqtools/collision_writer.h"
#include "kqtools/lvc_writer.h"
#include "level_objects_fuzz_library.h"
#include "seed_output.h"
#include "shared_seeds.h"

namespace fuzz_seeds {

namespace {

// LOD rules: the demo's rule file, and groups that stop the load or
// carry values over with the wrong types.
void lodRuleSeeds() {
    std::ifstream in(std::string(KQ_DEMO_SETTINGS_DIR) + "/../MeshLodRule.xml", std::ios::binary);
    seed("demo-MeshLodRule", std::string(std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()));
    seed("bad-floor", std::string("<attributes><group name=\"a\"><int name=\"FloorLOD\" "
                                  "value=\"2\"/></group><group name=\"b\"><int "
                                  "name=\"FloorLOD\" value=\"-7\"/></group></attributes>"));
    seed("wrong-types",
         std::string("<attributes><group name=\"g\"><string name=\"Regex\" value=\"^l.*+$\"/>"
                     "<int name=\"FloorLOD\" value=\"4\"/><int name=\"Range\" value=\"3\"/>"
                     "<vector2d name=\"Hysteresis\" value=\"1,2\"/><float name=\"Measure\" "
                     "value=\"3.4e38\"/></group></attributes>"));
}

// Level object files of the fuzz target's own library: texts through a
// narrow, a wide and no dictionary, and one cut inside its second record.
void levelObjectSeeds() {
    kqtools::ObjlibSource library;
    kqtools::ObjlibSource objects;
    std::string error;
    if (!kqtools::ParseObjlibSource(level_objects_fuzz::kLibrary, library, error) ||
        !kqtools::ParseObjlibSource(level_objects_fuzz::kObjects, objects, error)) {
        std::fprintf(stderr, "fuzz_seeds: level objects: %s\n", error.c_str());
        gOk = false;
        return;
    }
    for (const auto& [name, strings] : kStringModes) {
        objects.strings = strings;
        Bytes bytes;
        if (!kqtools::WriteLevelObjects(library, objects, bytes, error)) {
            std::fprintf(stderr, "fuzz_seeds: level objects: %s\n", error.c_str());
            gOk = false;
            return;
        }
        seed(std::string("lvc_") + name, bytes);
        if (strings == kqtools::ObjlibSource::Strings::kInline) {
            bytes.resize(bytes.size() - 20);
            seed("lvc_cut", bytes);
        }
    }
}

// The static collision's files: area physics files from Bullet's serializer
// (one and two sub-parts); descriptions and material files joined at a zero
// byte as fuzz_collision_files splits them.
kqtools::CollisionSubPart collisionSquare(float z) {
    kqtools::CollisionSubPart part;
    part.vertices = {0, 0, z, 10, 0, z, 0, 10, z, 10, 10, z};
    part.indices = {0, 1, 2, 1, 3, 2};
    return part;
}

void areaPhysicsSeeds() {
    std::string error;
    Bytes one;
    Bytes two;
    kqtools::WriteAreaPhysicsFile({collisionSquare(0)}, one, error);
    kqtools::WriteAreaPhysicsFile({collisionSquare(0), collisionSquare(5)}, two, error);
    seed("one-part", one);
    seed("two-parts", two);
    // Chunks Bullet's serializer never writes: a copy of an array under an
    // address nothing points at, before the DNA and behind it, and one whose
    // count runs past its bytes.
    kqtools::AreaPhysicsLayout layout;
    if (!kqtools::SplitAreaPhysicsFile(two, layout) || layout.chunks.size() < 3) {
        gOk = false;
        return;
    }
    kqtools::AreaPhysicsChunk extra = layout.chunks[2];
    extra.address = 0x7700;
    kqtools::AreaPhysicsLayout stray = layout;
    stray.chunks.insert(stray.chunks.end() - 1, extra);
    seed("extra-chunk", kqtools::JoinAreaPhysicsFile(stray));
    extra.count += 1;
    stray.chunks[stray.chunks.size() - 2] = extra;
    seed("extra-chunk-count-past-end", kqtools::JoinAreaPhysicsFile(stray));
    kqtools::AreaPhysicsLayout trailing = layout;
    trailing.chunks.push_back(layout.chunks[2]);
    seed("trailing-chunk", kqtools::JoinAreaPhysicsFile(trailing));
    kqtools::AreaPhysicsLayout behind = layout;
    std::rotate(behind.chunks.begin() + 1, behind.chunks.begin() + 2, behind.chunks.end());
    seed("parts-behind-dna", kqtools::JoinAreaPhysicsFile(behind));
    reproducerSeeds(KQ_AREA_PHYSICS_REPRODUCERS, ".bullet");
}

void collisionFileSeeds() {
    kqtools::CollisionDescription d;
    d.measure = 100;
    d.maxBoundX = 10;
    d.maxBoundY = 10;
    d.maxCeil = 10;
    d.areas = {{"area.bullet", "area.xml"}, {"area.bullet", "area.xml"}};
    const std::string materials =
        kqtools::WriteAreaMaterials({{0, 2, 0.5f, 0.1f, 0, 2}, {1, 2, 0.5f, 0.1f, 7, 0}});
    seed("two-areas", kqtools::WriteCollisionDescription(d) + std::string(1, '\0') + materials);
    d.measure.reset();
    seed("no-measure", kqtools::WriteCollisionDescription(d) + std::string(1, '\0') +
                           kqtools::WriteAreaMaterials({{0, 2, 1, 0, 0, 0}, {1, 3, 1, 0, 0, 0}}));
}

// Fog-of-war sections: the map's own four words, fewer, more, and a count
// past the bytes.
void fogSectionSeeds() {
    auto section = [](int32_t count, int32_t words) {
        Bytes out;
        for (int k = 0; k < 4; ++k) {
            out.push_back(uint8_t(uint32_t(count) >> (8 * k)));
        }
        for (int32_t i = 0; i < words; ++i) {
            for (int k = 0; k < 4; ++k) {
                out.push_back(uint8_t(0x5A + i + k));
            }
        }
        return out;
    };
    seed("map-size", section(4, 4));
    seed("fewer", section(1, 1));
    seed("more", section(40, 40));
    seed("count-past-end", section(1 << 20, 2));
}

}  // namespace

std::span<const Target> gameWorldSeeds() {
    static const Target targets[] = {
        {"fuzz_lod_rules", lodRuleSeeds},
        {"fuzz_area_physics", areaPhysicsSeeds},
        {"fuzz_collision_files", collisionFileSeeds},
        {"fuzz_fog_section", fogSectionSeeds},
        {"fuzz_level_objects", levelObjectSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
