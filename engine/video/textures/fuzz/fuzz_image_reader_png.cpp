// Fuzzes the PNG reader: signature, header, texture loads and whole-file
// image. This target is built with chunk and stream checksums ignored, so
// that mutated inputs reach the decoder instead of stopping at the CRC.
#include "picture_reader_fuzz.h"

namespace vertix::video {

// Replaces the engine's weak answer (false) in this target only.
bool pngReaderIgnoresChecksums() {
    return true;
}

}  // namespace vertix::video

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return vertix::video::fuzz::runPictureReader(vertix::video::createImageReaderPNG(), data, size,
                                                 "fuzz.png");
}
