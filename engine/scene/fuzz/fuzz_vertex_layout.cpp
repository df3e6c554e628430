// Fuzzes the vertex-layout reader of mesh buffers in both byte orders.
#include <cstddef>
#include <cstdint>

#include "vertix/io/memory_read_file.h"
#include "vertix/scene/mesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (bool byteSwap : {false, true}) {
        vertix::Ref<vertix::io::IReadFile> file(new vertix::io::CMemoryReadFile(
            data, static_cast<int64_t>(size), "fuzz.layout", false));
        vertix::scene::SIndexInfo info;
        vertix::scene::CMeshBuffer::readVertexLayout(file.get(), info, byteSwap);
    }
    return 0;
}
