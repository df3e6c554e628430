// The texture data reader of a format whose library decodes a whole image in
// one pass into rows it is given (PNG, JPEG): face 0, level 0 only.
#pragma once

#include <cstdint>

#include "vertix/core/heap.h"
#include "vertix/video/pixel_format_desc.h"
#include "vertix/video/texture_data_reader.h"

namespace vertix::video {

class CSinglePassTextureSource : public STextureDataReader {
public:
    CSinglePassTextureSource(io::IReadFile* readFile, const STextureDescription& d)
        : STextureDataReader(readFile, d.width, d.height, 1), format_(d.pixelFormat) {}

    // The file has one level: only a texture of the file's own size takes
    // it. A smaller one would have the whole picture decoded into its
    // smaller block.
    bool selectLevels(uint8_t first, uint8_t end) override {
        if (first != 0 || end == 0) {
            return false;
        }
        return STextureDataReader::selectLevels(first, end);
    }
    bool readAll(void*) override { return false; }
    bool readFace(ITexture*, void*) override { return false; }
    bool readNextLevel(STextureLevelWriter& writer, uint32_t* face, uint8_t* level) override {
        if (done_) {
            return false;
        }
        done_ = true;
        *face = 0;
        *level = 0;
        auto* buffer = static_cast<uint8_t*>(writer.getReadBuffer(0, 0));
        writer.currentBuffer = buffer;
        const uint32_t pitch = pixel_format::computePitch(format_, width);
        if (!buffer || !prepare(pitch)) {
            return false;
        }
        const uint8_t savedFlag = core::getProcessBufferHeapFlag();
        core::setProcessBufferHeapFlags(1);
        auto** rows = static_cast<uint8_t**>(core::allocProcessBuffer(height * sizeof(uint8_t*)));
        for (uint32_t y = 0; y < height; ++y) {
            rows[y] = buffer + size_t(y) * pitch;
        }
        const bool ok = decodeRows(rows);
        core::releaseProcessBuffer(rows);
        core::setProcessBufferHeapFlags(savedFlag);
        return ok;
    }

protected:
    // Starts the decoder; false when a decoded row would not fit `pitch`.
    virtual bool prepare(uint32_t pitch) = 0;
    // Decodes the whole image into the rows (one per image row).
    virtual bool decodeRows(uint8_t** rows) = 0;

private:
    uint32_t format_;
    bool done_ = false;
};

}  // namespace vertix::video
