// Feeds arbitrary bytes to the scene-file reader (plain or in its zip
// container), then loads every on-demand block that the geometry table of a
// loaded image describes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "scene_file_fuzzing.h"
#include "vertix/collada/binary_resource_file.h"
#include "vertix/io/read_file.h"

namespace {

// The root holds the geometry count at 0xA4 and, four bytes on at 0xA8, the field from which the
// record table is resolved.
constexpr uint32_t kRootGeometries = 0xA4;
constexpr uint32_t kGeometrySize = 24;

void loadBlocks(vertix::collada::CBinaryResourceFile& scene, vertix::io::IReadFile* file) {
    const uint8_t* root = scene.getRoot();
    const vertix::collada::SBinaryImage& image = scene.getImage();
    if (root == nullptr) {
        return;
    }
    uint32_t count = 0;
    std::memcpy(&count, root + kRootGeometries, 4);
    const uint8_t* records =
        vertix::collada::resolveBinaryOffset(image, root + kRootGeometries + 4, kGeometrySize);
    if (records == nullptr) {
        return;
    }
    vertix::Ref<vertix::io::IReadFile> reader = scene.openOnDemandReader(file);
    if (!reader) {
        return;
    }
    const uint8_t* end = image.image + image.imageSize();
    // The count comes from the input and can be as large as 4294967295, so at most 16 records are
    // taken per input.
    for (uint32_t i = 0; i < count && i < 16; ++i) {
        const uint8_t* record = records + i * kGeometrySize;
        // The table was resolved for the size of one record only, so each record's end is checked
        // here: record 2 covers bytes 48 to 71 of the table.
        if (record + kGeometrySize > end) {
            break;
        }
        auto* block = const_cast<uint8_t*>(vertix::collada::resolveBinaryOffset(
            image, record + 20, sizeof(vertix::collada::SOnDemandBlock)));
        // The input chooses where the descriptor lies; an address that is not a multiple of 8 is
        // skipped before the cast to a struct.
        if (block == nullptr || reinterpret_cast<uintptr_t>(block) % 8 != 0) {
            continue;
        }
        auto* descriptor = reinterpret_cast<vertix::collada::SOnDemandBlock*>(block);
        if (uint8_t* data = vertix::collada::loadOnDemandBlock(*descriptor, reader.get(), 1)) {
            // The volatile read keeps the compiler from dropping the access to the loaded data.
            volatile uint8_t sink = data[0];
            (void)sink;
            vertix::collada::unloadOnDemandBlock(*descriptor);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vertix::collada::fuzzing::useHeapImages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vertix::Ref<vertix::io::IReadFile> file = vertix::collada::fuzzing::openInput(data, size);
    // The last input byte also picks the mode: 0x03 gives true, 0x02 or an empty input false.
    const bool preferQuantized = size > 0 && (data[size - 1] & 1) != 0;
    vertix::Ref<vertix::collada::CBinaryResourceFile> scene(
        new vertix::collada::CBinaryResourceFile("fuzz.bdae", file.get(), preferQuantized));
    if (scene->isLoaded()) {
        loadBlocks(*scene, file.get());
    }
    return 0;
}
