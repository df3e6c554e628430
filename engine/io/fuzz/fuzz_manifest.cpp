// Feeds arbitrary bytes to the checksum-manifest reader, both as scrambled
// input and scrambled here first (so that the record parser sees the bytes as
// written), with the key taken from the input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kqf/file_stream.h"
#include "vertix/io/archive_format.h"
#include "vertix/io/checksum_manifest.h"
#include "vertix/io/read_file.h"

namespace {

void apply(const uint8_t* data, size_t size, int32_t key) {
    uint8_t* block = new uint8_t[size + 1];
    if (size > 0) {
        std::memcpy(block, data, size);
    }
    vertix::Ref<vertix::io::IReadFile> file =
        vertix::io::createMemoryReadFile(block, static_cast<int64_t>(size), "fuzz.manifest", true);
    vertix::io::applyChecksumManifest(file.get(), key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int32_t key = 0x1234567;
    if (size >= 4) {
        std::memcpy(&key, data, 4);
        data += 4;
        size -= 4;
    }
    apply(data, size, key);
    // The same text with the end marker added and scrambled, so that the
    // records themselves get parsed.
    std::vector<uint8_t> text(data, data + size);
    text.insert(
        text.end(), vertix::io::format::kManifestEndMarker,
        vertix::io::format::kManifestEndMarker + vertix::io::format::kManifestEndMarkerSize);
    vertix::io::format::scrambleManifest(text.data(), text.size(), key, true);
    apply(text.data(), text.size(), key);
    kqf::FileStream::ClearCrcList();
    return 0;
}
