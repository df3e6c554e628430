// Damages a generated scene file with two geometries (one stored, one with
// compressed blocks; quantised streams) at the positions the input names and
// builds a static mesh of every geometry it still lists: whatever the
// damage, a geometry is built whole or refused, with no stray read.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "geometry_sample.h"
#include "scene_file_fuzzing.h"
#include "vertix/collada/binary_resource_file.h"
#include "vertix/collada/collada_geometry.h"
#include "vertix/collada/collada_mesh.h"
#include "vertix/io/memory_read_file.h"
#include "vertix/video/null_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vertix;
    collada::fuzzing::useHeapImages();
    static const std::vector<uint8_t> sample = collada::fuzzing::sampleGeometryFile();
    static video::CNullDriver* driver = [] {
        auto* d = new video::CNullDriver(nullptr, 16, 16);
        d->grab();
        return d;
    }();
    if (sample.empty()) {
        return 0;
    }
    // Five bytes per patch: a position and the byte to exclusive-or there.
    auto* bytes = new uint8_t[sample.size()];
    std::memcpy(bytes, sample.data(), sample.size());
    for (size_t i = 0; i + 5 <= size; i += 5) {
        uint32_t at = 0;
        std::memcpy(&at, data + i, 4);
        bytes[at % sample.size()] ^= data[i + 4];
    }
    collada::SGeometrySource source;
    source.openedFile =
        io::createMemoryReadFile(bytes, static_cast<int64_t>(sample.size()), "fuzz.bdae", true);
    source.file = Ref<collada::CBinaryResourceFile>(
        new collada::CBinaryResourceFile("fuzz.bdae", source.openedFile.get()));
    const uint8_t* root = source.file->getRoot();
    if (root == nullptr) {
        return 0;
    }
    uint32_t count = 0;
    std::memcpy(&count, root + kqtools::kBdaeRootGeometries, 4);
    // The whole table must lie in the image, as the database asks.
    const uint64_t tableBytes = uint64_t{count} * sizeof(collada::SGeometryRecord);
    const uint8_t* table =
        tableBytes <= source.file->getImage().imageSize()
            ? collada::resolveBinaryOffset(source.file->getImage(),
                                           root + kqtools::kBdaeRootGeometries + 4,
                                           static_cast<uint32_t>(tableBytes))
            : nullptr;
    const uint32_t taken = count < 8 ? count : 8;
    for (uint32_t i = 0; table != nullptr && i < taken; ++i) {
        const auto* record = reinterpret_cast<const collada::SGeometryRecord*>(
            table + i * sizeof(collada::SGeometryRecord));
        // Twice: the second mesh takes the prepared path.
        Ref<collada::IColladaMesh> first =
            collada::createColladaMesh(source, driver, record, {}, {}, true, 0);
        Ref<collada::IColladaMesh> second =
            collada::createColladaMesh(source, driver, record, {}, {}, false, 0);
        if (first != nullptr) {
            for (uint32_t b = 0; b < first->getBufferCount(); ++b) {
                (void)first->getBuffer(b)->getPrimitiveStream();
            }
        }
    }
    return 0;
}
