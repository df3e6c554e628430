// Feeds an area physics file to the check that guards Bullet's reader, and
// whatever passes to Bullet's reader itself, any sizes and counts included.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <BulletWorldImporter/btBulletWorldImporter.h>

#include "static_collision.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!CheckAreaPhysicsFile(data, size, nullptr)) {
        return 0;
    }
    std::vector<char> bytes(data, data + size);
    btBulletWorldImporter importer(nullptr);
    if (importer.loadFileFromMemory(bytes.data(), int(bytes.size()))) {
        importer.getNumCollisionShapes();
    }
    importer.deleteAllData();
    return 0;
}
