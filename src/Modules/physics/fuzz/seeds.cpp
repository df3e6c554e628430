// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <cstdint>

#include "collision_fuzz_input.h"
#include "seed_output.h"

namespace fuzz_seeds {

namespace {

// Static collision: a square with two materials, a grid placed at a
// scale, a record whose last index is past its vertices, one with all 256
// materials.
void collisionMeshSeeds() {
    CollisionMeshRecord square;
    square.triangleCount = 2;
    square.vertices = {-10, -10, 0, 10, -10, 0, 10, 10, 0, -10, 10, 0};
    square.indices = {0, 1, 2, 0, 2, 3};
    square.materialIds = {0x0000FF, 0x00FF00};
    square.triangleMaterials = {0, 1};
    seed("square", collision_fuzz::Encode(square, {1, 1, 1}));

    CollisionMeshRecord grid;
    const int n = 6;
    for (int y = 0; y <= n; ++y) {
        for (int x = 0; x <= n; ++x) {
            grid.vertices.insert(grid.vertices.end(),
                                 {float(x * 10), float(y * 10), float((x * y) % 5)});
        }
    }
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const int32_t a = y * (n + 1) + x;
            grid.indices.insert(grid.indices.end(), {a, a + 1, a + n + 2, a, a + n + 2, a + n + 1});
            grid.triangleMaterials.insert(grid.triangleMaterials.end(),
                                          {uint8_t(x % 3), uint8_t(y % 3)});
        }
    }
    grid.triangleCount = 2 * n * n;
    grid.materialIds = {3, 4, 5};
    seed("grid_scaled", collision_fuzz::Encode(grid, {2, 2, 0.5f}));

    CollisionMeshRecord broken = square;
    broken.indices[5] = 4;
    seed("index_past_vertices", collision_fuzz::Encode(broken, {1, 1, 1}));

    CollisionMeshRecord full = square;
    for (int i = 0; i < 256; ++i) {
        full.materialIds.push_back(i * 3);
    }
    full.triangleMaterials = {255, 2};
    seed("all_materials", collision_fuzz::Encode(full, {1, 1, 1}));
}

}  // namespace

std::span<const Target> gamePhysicsSeeds() {
    static const Target targets[] = {
        {"fuzz_collision_mesh", collisionMeshSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
