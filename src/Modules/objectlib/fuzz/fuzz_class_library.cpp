// Feeds the class-library reader a "gol.bin" as an attacker would write it:
// any magic, counts, offsets and records, with or without a dictionary. The
// library is read twice into the same maps, as a reload would.
#include <cstddef>
#include <cstdint>

#include "class_library.h"
#include "mem_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ClassLibrary library;
    for (int pass = 0; pass < 2; ++pass) {
        MemStream stream(const_cast<uint8_t*>(data), size, false);
        ReadClassLibrary(stream, library);
    }
    library.Clear();
    return 0;
}
