// Feeds a movie body to the runtime's inflating stream as a compressed movie
// arrives: any bytes, read in small and large pieces, with seeks back and
// forth, then closed (which seeks the source back by the unused input).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ui/script/swf_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const uint8_t mode = data[0];
    swf::SwfFile* source = swf::makeMemoryFile(data + 1, static_cast<int32_t>(size - 1));
    swf::SwfFile* buffered = (mode & 1) ? swf::makeBufferedFile(source) : nullptr;
    swf::SwfFile* inflater = swf::makeInflater(buffered ? buffered : source);
    std::vector<uint8_t> out(65536);
    int32_t total = 0;
    for (int step = 0; step < 64; ++step) {
        const int32_t want = (mode & 2) ? 1 + step * 997 : 65536;
        const int32_t got = inflater->read(out.data(), want);
        if (got <= 0) {
            break;
        }
        total += got;
        // A movie body the reader would accept is far smaller.
        if (total > (16 << 20)) {
            break;
        }
    }
    if (mode & 4) {
        inflater->seek(total / 2);
        inflater->seek(total / 4);
        inflater->seekToEnd();
    }
    inflater->close();
    delete inflater;
    delete buffered;
    delete source;
    return 0;
}
