// Fuzzes the JPG reader: signature, header, texture load and whole-file image.
#include "picture_reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return vertix::video::fuzz::runPictureReader(vertix::video::createImageReaderJPG(), data, size,
                                                 "fuzz.jpg");
}
