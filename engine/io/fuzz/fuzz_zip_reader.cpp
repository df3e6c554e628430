// Feeds arbitrary bytes to the zip reader with every option combination, then
// opens and reads every entry it accepted.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kqf/thread.h"
#include "vertix/io/read_file.h"
#include "vertix/io/zip_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)kqf::Thread::IsMainThread();
    uint8_t* block = new uint8_t[size + 1];
    if (size > 0) {
        std::memcpy(block, data, size);
    }
    vertix::Ref<vertix::io::IReadFile> file =
        vertix::io::createMemoryReadFile(block, static_cast<int64_t>(size), "fuzz.zip", true);
    // The last byte doubles as the option set and remains archive data. For example, 37 (binary
    // 00100101) sets the first and last flags, clears the middle one and passes 1 + 0 = 1; the top
    // two bits let that number range from 1 to 4. Empty input gives all flags false and 1.
    const uint32_t options = size > 0 ? data[size - 1] : 0;
    vertix::Ref<vertix::io::CZipReader> zip(
        new vertix::io::CZipReader(file.get(), (options & 1) != 0, (options & 2) != 0,
                                   1 + (options >> 6), (options & 4) != 0));
    volatile uint64_t sink = vertix::io::isZipFile(file.get());
    uint8_t buffer[4096];
    for (uint32_t i = 0; i < zip->getEntryCount(); ++i) {
        const vertix::io::SZipFileEntry& entry = zip->getEntry(i);
        // The lookup only has to survive any stored name; its index is not compared with i.
        // Opening by index below still reaches each entry when names repeat.
        sink = sink + (zip->findFile(entry.storedName.c_str()) >= 0);
        vertix::Ref<vertix::io::IReadFile> opened = zip->openEntry(static_cast<int32_t>(i));
        if (!opened) {
            continue;
        }
        int32_t got = 0;
        while ((got = opened->read(buffer, sizeof(buffer))) > 0) {
            sink = sink + buffer[0] + static_cast<uint32_t>(got);
        }
    }
    // Runs after the loop, when each opened entry's reference has already been dropped.
    sink = sink + zip->releaseSpareHandles();
    return 0;
}
