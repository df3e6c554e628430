/*
 * Packs values into SWF's binary layout, from single bits up to a complete movie. SwfBitWriter
 * fills bytes from the high bit down, and whole-byte writes first move to a fresh byte, so both
 * kinds can share one buffer. The rectangle, matrix and colour transform writers store a field
 * width ahead of the values that use it, normally the smallest that fits. writeTag puts a header
 * before a finished body, and writeMovie puts the file header before tags that are already joined.
 */
#include "kqtools/swf_writer.h"

#include <algorithm>
#include <initializer_list>

#include <zlib.h>

namespace kqtools {

// Writes the lowest bits of value, highest first; anything above them is ignored, and a count of 0
// writes nothing. On a fresh writer, value 5 in 3 bits gives the byte 0xA0.
void SwfBitWriter::writeUBits(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
        if (bitsUsed_ == 0) {
            bytes_.push_back(0);
        }
        if ((value >> i) & 1u) {
            bytes_.back() = static_cast<uint8_t>(bytes_.back() | (0x80 >> bitsUsed_));
        }
        bitsUsed_ = (bitsUsed_ + 1) & 7;
    }
}

// The low bits of a two's complement number are its signed form at that width, provided the width
// is at least signedBits(value).
void SwfBitWriter::writeSBits(int32_t value, int bits) {
    writeUBits(static_cast<uint32_t>(value), bits);
}

void SwfBitWriter::align() {
    // Only the position is reset. New bytes start as zero, so the skipped bits are already zero
    // padding.
    bitsUsed_ = 0;
}

void SwfBitWriter::u8(uint8_t v) {
    align();
    bytes_.push_back(v);
}

// Whole numbers go low byte first, the opposite of the bit order in writeUBits: 300 becomes 2C 01.
void SwfBitWriter::u16(uint16_t v) {
    u8(static_cast<uint8_t>(v));
    u8(static_cast<uint8_t>(v >> 8));
}

void SwfBitWriter::u32(uint32_t v) {
    u16(static_cast<uint16_t>(v));
    u16(static_cast<uint16_t>(v >> 16));
}

void SwfBitWriter::bytes(const void* data, size_t size) {
    align();
    const uint8_t* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
}

void SwfBitWriter::string(const std::string& text) {
    bytes(text.data(), text.size());
    u8(0);
}

void SwfBitWriter::encodedU32(uint32_t v) {
    // Seven bits go out per byte, lowest group first, and the high bit says that more follow. 300
    // becomes AC 02, and testing at the end of the loop lets 0 still produce one byte.
    do {
        const uint8_t low = static_cast<uint8_t>(v & 0x7F);
        v >>= 7;
        u8(v != 0 ? static_cast<uint8_t>(low | 0x80) : low);
    } while (v != 0);
}

// Inverting a negative value gives the bits it needs besides the sign, which also works for the
// lowest int32_t. Thus 1 needs 2 bits, -1 needs 1, 256 and -512 need 10.
int signedBits(int32_t value) {
    const uint32_t magnitude =
        value < 0 ? ~static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    return unsignedBits(magnitude) + 1;
}

int unsignedBits(uint32_t value) {
    int n = 0;
    while (value) {
        ++n;
        value >>= 1;
    }
    return n;
}

namespace {

int widest(std::initializer_list<int32_t> values) {
    int n = 0;
    for (int32_t v : values) {
        // signedBits(0) is 1, so zeros are skipped to let an all-zero group have width 0. An
        // all-zero rectangle then takes one byte.
        if (v != 0) {
            n = std::max(n, signedBits(v));
        }
    }
    return n;
}

}  // namespace

void writeRect(SwfBitWriter& w, const SwfRectBits& r) {
    w.align();
    const int n = widest({r.xMin, r.xMax, r.yMin, r.yMax});
    w.writeUBits(static_cast<uint32_t>(n), 5);
    w.writeSBits(r.xMin, n);
    w.writeSBits(r.xMax, n);
    w.writeSBits(r.yMin, n);
    w.writeSBits(r.yMax, n);
    w.align();
}

void writeMatrix(SwfBitWriter& w, const SwfMatrixBits& m) {
    w.align();
    w.writeUBits(m.hasScale, 1);
    if (m.hasScale) {
        // At least one bit is used, so a scale pair of zeros still has its values in the stream.
        const int n = std::max(1, widest({m.scaleX, m.scaleY}));
        w.writeUBits(static_cast<uint32_t>(n), 5);
        w.writeSBits(m.scaleX, n);
        w.writeSBits(m.scaleY, n);
    }
    w.writeUBits(m.hasRotate, 1);
    if (m.hasRotate) {
        const int n = std::max(1, widest({m.rotate0, m.rotate1}));
        w.writeUBits(static_cast<uint32_t>(n), 5);
        w.writeSBits(m.rotate0, n);
        w.writeSBits(m.rotate1, n);
    }
    // A translateBits of 0 or more forces the width, even for zero offsets, and must be wide
    // enough for both values.
    const int n = m.translateBits >= 0 ? m.translateBits : widest({m.translateX, m.translateY});
    w.writeUBits(static_cast<uint32_t>(n), 5);
    w.writeSBits(m.translateX, n);
    w.writeSBits(m.translateY, n);
    w.align();
}

void writeCxform(SwfBitWriter& w, const SwfCxformBits& c, bool withAlpha) {
    w.align();
    const int channels = withAlpha ? 4 : 3;
    int n = 1;
    for (int i = 0; i < channels; ++i) {
        if (c.hasMul) {
            n = std::max(n, signedBits(c.mul[i]));
        }
        if (c.hasAdd) {
            n = std::max(n, signedBits(c.add[i]));
        }
    }
    // The add flag comes before the multiply flag, yet the multiply values come before the add
    // values.
    w.writeUBits(c.hasAdd, 1);
    w.writeUBits(c.hasMul, 1);
    w.writeUBits(static_cast<uint32_t>(n), 4);
    if (c.hasMul) {
        for (int i = 0; i < channels; ++i) {
            w.writeSBits(c.mul[i], n);
        }
    }
    if (c.hasAdd) {
        for (int i = 0; i < channels; ++i) {
            w.writeSBits(c.add[i], n);
        }
    }
    w.align();
}

void writeRgb(SwfBitWriter& w, uint8_t r, uint8_t g, uint8_t b) {
    w.u8(r);
    w.u8(g);
    w.u8(b);
}

void writeRgba(SwfBitWriter& w, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    writeRgb(w, r, g, b);
    w.u8(a);
}

void writeTag(Bytes& out, int code, const Bytes& body, bool longForm, int64_t lengthOverride) {
    // The override changes only the length in the header; the body is still written in full.
    const int64_t length = lengthOverride >= 0 ? lengthOverride : static_cast<int64_t>(body.size());
    // A six-bit length of 63 marks the long form, so 62 is the longest body with a short header.
    // Code 12 with 62 bytes gives 3E 03.
    const bool useLong = longForm || length >= 63;
    const uint16_t head = static_cast<uint16_t>((code << 6) | (useLong ? 0x3F : length));
    out.push_back(static_cast<uint8_t>(head));
    out.push_back(static_cast<uint8_t>(head >> 8));
    if (useLong) {
        for (int i = 0; i < 4; ++i) {
            out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(length) >> (8 * i)));
        }
    }
    out.insert(out.end(), body.begin(), body.end());
}

Bytes writeMovie(const SwfMovieHeader& header, const Bytes& tags) {
    SwfBitWriter frame;
    writeRect(frame, header.frameSize);
    frame.u16(header.frameRate);
    frame.u16(header.frameCount);
    Bytes body = frame.out();
    body.insert(body.end(), tags.begin(), tags.end());
    const uint64_t length =
        header.lengthOverride >= 0 ? static_cast<uint64_t>(header.lengthOverride) : body.size() + 8;
    Bytes out = {static_cast<uint8_t>(header.compressed ? 'C' : 'F'), 'W', 'S', header.version};
    // Replaces up to three signature characters and keeps the rest. Whether the body is packed
    // still depends on the compressed flag.
    for (size_t i = 0; i < 3 && i < header.signatureOverride.size(); ++i) {
        out[i] = static_cast<uint8_t>(header.signatureOverride[i]);
    }
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(length >> (8 * i)));
    }
    if (header.compressed) {
        // compressBound gives the worst case for the buffer, and compress2 then sets size to the
        // bytes used, hence the resize.
        uLongf size = compressBound(body.size());
        Bytes packed(size);
        compress2(packed.data(), &size, body.data(), body.size(), 9);
        packed.resize(size);
        out.insert(out.end(), packed.begin(), packed.end());
    } else {
        out.insert(out.end(), body.begin(), body.end());
    }
    return out;
}

}  // namespace kqtools
