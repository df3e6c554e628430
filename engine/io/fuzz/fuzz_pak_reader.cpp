// Feeds arbitrary bytes to the PAK reader, then opens and reads every entry it
// accepted, by its lookup name and by its stored name.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vertix/io/pak_reader.h"
#include "vertix/io/read_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The extra byte keeps the allocation non-empty for a zero-length input, and the copy is
    // skipped then because the data pointer may be null. Nothing here frees the block.
    uint8_t* block = new uint8_t[size + 1];
    if (size > 0) {
        std::memcpy(block, data, size);
    }
    vertix::Ref<vertix::io::IReadFile> file =
        vertix::io::createMemoryReadFile(block, static_cast<int64_t>(size), "fuzz.pak", true);
    // The lowest bit of the last input byte picks the option, and that byte still stays part of
    // the archive: an appended 1 turns it on, while empty input leaves it off.
    const bool ignorePaths = size > 0 && (data[size - 1] & 1) != 0;
    vertix::Ref<vertix::io::CPakArchiveReader> pak(
        new vertix::io::CPakArchiveReader(file.get(), false, ignorePaths));
    volatile uint64_t sink = 0;
    uint8_t buffer[4096];
    for (uint32_t i = 0; i < pak->getEntryCount(); ++i) {
        const vertix::io::SPakFileEntry& entry = pak->getEntry(i);
        for (const std::string_view name : {entry.lookupName, entry.storedName}) {
            vertix::Ref<vertix::io::IReadFile> opened = pak->openFile(name.data());
            if (!opened) {
                continue;
            }
            int32_t got = 0;
            // Zero and negative results both end the loop, so buffer[0] is only used after at
            // least one byte arrived.
            while ((got = opened->read(buffer, sizeof(buffer))) > 0) {
                sink = sink + buffer[0] + static_cast<uint32_t>(got);
            }
        }
    }
    return 0;
}
