// Fuzzes the DDS reader: header, texture load and whole-file image.
#include "container_reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return vertix::video::fuzz::runContainerReader(vertix::video::createImageReaderDDS(), data,
                                                   size, "fuzz.dds");
}
