// Writer of SWF movies: the bit-level records (RECT, MATRIX, CXFORM,
// CXFORMWITHALPHA, RGB, RGBA) that mirror the runtime's readers, tags in the
// short and long header forms, and whole movies with an "FWS" or a
// zlib-compressed "CWS" body.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kqtools {

using Bytes = std::vector<uint8_t>;

class SwfBitWriter {
public:
    void writeUBits(uint32_t value, int bits);
    void writeSBits(int32_t value, int bits);
    // Pads the last byte with zero bits.
    void align();
    void u8(uint8_t v);
    void u16(uint16_t v);
    void u32(uint32_t v);
    void bytes(const void* data, size_t size);
    void bytes(const Bytes& data) { bytes(data.data(), data.size()); }
    // The text and its NUL.
    void string(const std::string& text);
    // EncodedU32: seven bits a byte, low first, the high bit saying more
    // bytes follow.
    void encodedU32(uint32_t v);
    Bytes& out() {
        align();
        return bytes_;
    }

private:
    Bytes bytes_;
    int bitsUsed_ = 0;  // bits used in the last byte; 0 when aligned
};

// Bits a signed value needs (two's complement, with its sign bit).
int signedBits(int32_t value);
int unsignedBits(uint32_t value);

// Record values in the file's units: twips, 16.16 scale and rotate terms,
// 8.8 colour multiply terms and plain add terms.
struct SwfRectBits {
    int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;
};
struct SwfMatrixBits {
    bool hasScale = false;
    int32_t scaleX = 65536, scaleY = 65536;
    bool hasRotate = false;
    int32_t rotate0 = 0, rotate1 = 0;  // read as m10, then m01
    int32_t translateX = 0, translateY = 0;
    int translateBits = -1;  // -1: as few as the values need
};
struct SwfCxformBits {
    bool hasMul = false, hasAdd = false;
    int32_t mul[4] = {256, 256, 256, 256};
    int32_t add[4] = {0, 0, 0, 0};
};

void writeRect(SwfBitWriter& w, const SwfRectBits& r);
void writeMatrix(SwfBitWriter& w, const SwfMatrixBits& m);
void writeCxform(SwfBitWriter& w, const SwfCxformBits& c, bool withAlpha);
void writeRgb(SwfBitWriter& w, uint8_t r, uint8_t g, uint8_t b);
void writeRgba(SwfBitWriter& w, uint8_t r, uint8_t g, uint8_t b, uint8_t a);

// A tag: short header when the body is under 63 bytes unless `longForm`;
// `lengthOverride` >= 0 writes that length whatever the body holds.
void writeTag(Bytes& out, int code, const Bytes& body, bool longForm = false,
              int64_t lengthOverride = -1);

struct SwfMovieHeader {
    bool compressed = false;
    uint8_t version = 8;
    SwfRectBits frameSize;
    uint16_t frameRate = 30 << 8;  // 8.8 fixed
    uint16_t frameCount = 1;
    int64_t lengthOverride = -1;  // a header length that lies
    // Three bytes written in place of "FWS"/"CWS" (a file that is no movie);
    // empty: the real signature.
    std::string signatureOverride;
};

// The whole movie: header, frame header and the tags.
Bytes writeMovie(const SwfMovieHeader& header, const Bytes& tags);

}  // namespace kqtools
