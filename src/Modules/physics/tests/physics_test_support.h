// Fixtures shared by the physics tests: collision records made in code and
// a logger that keeps what the layer reports.
#pragma once

#include <memory>
#include <string>

#include "capturing_logger.h"
#include "physics_shape.h"
#include "vertix/logger.h"

namespace physics_test {

// A flat square of two triangles at height z, from (-h, -h) to (h, h),
// facing up; triangle 0 takes material byte 0, triangle 1 byte 1.
inline CollisionMeshRecord FlatSquare(float h, float z, std::vector<int32_t> materialIds = {7, 9}) {
    CollisionMeshRecord record;
    record.name = "square";
    record.triangleCount = 2;
    record.vertices = {-h, -h, z, h, -h, z, h, h, z, -h, h, z};
    record.indices = {0, 1, 2, 0, 2, 3};
    record.materialIds = std::move(materialIds);
    record.triangleMaterials = {0, uint8_t(record.materialIds.size() > 1 ? 1 : 0)};
    return record;
}

// A regular grid of n x n cells of 2 triangles over [-h, h]^2 at height z.
inline CollisionMeshRecord Grid(int n, float h, float z) {
    CollisionMeshRecord record;
    record.name = "grid";
    for (int y = 0; y <= n; ++y) {
        for (int x = 0; x <= n; ++x) {
            record.vertices.push_back(-h + 2 * h * float(x) / float(n));
            record.vertices.push_back(-h + 2 * h * float(y) / float(n));
            record.vertices.push_back(z);
        }
    }
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const int32_t a = y * (n + 1) + x;
            const int32_t b = a + 1;
            const int32_t c = a + n + 2;
            const int32_t d = a + n + 1;
            record.indices.insert(record.indices.end(), {a, b, c, a, c, d});
            record.triangleMaterials.insert(record.triangleMaterials.end(), {0, 1});
        }
    }
    record.triangleCount = 2 * n * n;
    record.materialIds = {3, 4};
    return record;
}

// Installs a capturing logger for the life of the object.
class ScopedLog {
public:
    ScopedLog() : logger(new vertix::test::CapturingLogger()) { vertix::setLogger(logger.get()); }
    ~ScopedLog() { vertix::setLogger(nullptr); }
    vertix::test::CapturingLogger& operator*() { return *logger; }
    vertix::test::CapturingLogger* operator->() { return logger.get(); }

private:
    vertix::Ref<vertix::test::CapturingLogger> logger;
};

}  // namespace physics_test
