// The movie bit stream: bits, bytes, strings and tags of a SWF movie read
// through a runtime stream (a host file, or the inflater of a compressed
// movie). Every read is checked against the end of the current tag and of
// the movie: a read past either gives zeros and marks the stream failed, so
// a damaged movie can never make a reader run off its data.
#pragma once

#include <cstdint>

#include "ui/script/records.h"
#include "ui/script/swf_file.h"
#include "ui/script/swf_string.h"

namespace swf {

// The most of one tag a loader holds whole (its sound, its script block).
// A compressed movie's tags end where their headers claim, and a megabyte of
// inflated zeros claims a gigabyte: what no phone could hold is refused.
inline constexpr int64_t kMaxHeldTagBytes = int64_t{64} << 20;

class SwfStream {
public:
    // `file` is not owned. `end` is the position where the movie's data
    // ends; `compressed` tells that positions count from the end of the
    // 8-byte header of a "CWS" movie.
    SwfStream(SwfFile* file, int32_t end, bool compressed);
    SwfStream(const SwfStream&) = delete;
    SwfStream& operator=(const SwfStream&) = delete;

    // Bit fields, most significant bit first.
    void align() { bitCount_ = 0; }
    uint32_t readUInt(int bits);
    int32_t readSInt(int bits);
    bool readBit() { return readUInt(1) != 0; }
    // Byte-aligned little-endian values: each drops the bits left of the
    // current byte first.
    uint8_t readU8();
    int8_t readS8() { return static_cast<int8_t>(readU8()); }
    uint16_t readU16();
    int16_t readS16() { return static_cast<int16_t>(readU16()); }
    uint32_t readU32();
    // Signed 16.16 fixed point.
    float readFixed();
    // A 16-bit float widened bit by bit: exponent 31 (infinity, NaN) stays a
    // finite exponent of 143 and subnormals keep their bare mantissa.
    float readHalfFloat();
    float readFloat();
    // Variable-length unsigned of up to 5 bytes, 7 bits each; the fifth
    // byte gives only its low 4 bits.
    uint32_t readEncodedU32();
    uint32_t readU30() { return readEncodedU32(); }
    double readDouble();
    // A NUL-terminated string.
    void readString(SwfString& out);
    // A string of a length byte and that many bytes.
    void readLengthString(SwfString& out);
    // Exactly `count` bytes (cut to the tag), copied: the runtime string has
    // no borrowed form, so the text outlives the next read.
    void readFixedString(int32_t count, SwfString& out);
    // Fills `count` bytes; false (and the stream failed) when they are not there.
    bool readBytes(void* out, int32_t count);
    // Appends up to `count` bytes to `out`, growing it by the bytes that
    // really arrive (a damaged length claims far more than the data holds);
    // true when all `count` arrived. `out` never grows past kMaxHeldTagBytes:
    // a longer tag fails the read (and the stream) with a line.
    bool readAppending(ByteBuffer& out, int64_t count);

    int32_t position() const { return position_; }
    int32_t getPosition() const { return position_; }
    // Seeks within the movie (forward or back); false when outside it.
    bool seek(int32_t position);
    bool setPosition(int32_t position) { return seek(position); }
    // The end of the current tag (the movie's end outside a tag).
    int32_t tagEnd() const { return tagDepth_ ? tagEnds_[tagDepth_ - 1] : end_; }
    int32_t getTagEndPosition() const { return tagEnd(); }
    int32_t movieEnd() const { return end_; }
    bool compressed() const { return compressed_; }
    bool failed() const { return failed_; }
    // Reads that found no data (or asked for impossible bit counts); a
    // reader compares it before and after a record to tell that this very
    // record was cut, whatever failed earlier.
    int32_t overruns() const { return overruns_; }

    // Opens the next tag: its code, with the length and body start out;
    // -1 at the end of the enclosing tag or movie, or when the header is
    // cut. A tag whose length runs past its enclosing tag (or wraps the
    // 32-bit positions) is opened cut to it, the stream is marked failed
    // and lastTagCut() answers true until the next openTag.
    int32_t openTag(int32_t* length = nullptr);
    bool lastTagCut() const { return lastTagCut_; }
    // Moves to the end of the current tag, forward or back.
    void closeTag();
    int32_t tagDepth() const { return tagDepth_; }

private:
    int32_t limit() const { return tagEnd(); }
    // The next byte, from the window while it has one: most fields are a
    // byte or a few bits, and a call through the file's reader for each of
    // them was most of the time a movie took to read.
    bool fetch(uint8_t* byte) {
        if (windowAt_ < windowEnd_ && position_ < limit()) {
            *byte = window_[windowAt_++];
            ++position_;
            return true;
        }
        return fetchRefill(byte);
    }
    // The same past the window: the limit, the end of the data, or the
    // window refilled from the file.
    bool fetchRefill(uint8_t* byte);
    // Up to `count` bytes into `out`, which the caller has bounded by the
    // limit; answers how many arrived (fewer only where the data ends).
    int32_t takeBytes(uint8_t* out, int32_t count);

    SwfFile* file_;
    int32_t end_;
    bool compressed_;
    bool failed_ = false;
    bool lastTagCut_ = false;
    int32_t overruns_ = 0;
    int32_t position_;
    uint8_t bitBuffer_ = 0;
    int bitCount_ = 0;
    static constexpr int kMaxDepth = 8;
    int32_t tagEnds_[kMaxDepth] = {};
    int tagDepth_ = 0;
    SwfArray<char> text_;  // the string readers' buffer, reused
    // Bytes read ahead from the file, never past the movie's end: the byte
    // at position_ is window_[windowAt_] while windowAt_ < windowEnd_, and
    // the file stands at the window's end.
    static constexpr int32_t kWindowSize = 4096;
    int32_t windowAt_ = 0;
    int32_t windowEnd_ = 0;
    uint8_t window_[kWindowSize];
};

// The name the script engine's readers were written against.
using MovieStream = SwfStream;

// The fixed header and frame header of a movie.
struct MovieHeader {
    bool compressed = false;
    uint8_t version = 0;
    uint32_t fileLength = 0;  // as the header says
    Rect frameSize;
    float frameRate = 0;  // frames per second (8.8 fixed)
    uint16_t frameCount = 0;
};

// A movie opened for reading: the host file, its read buffer and, for a
// "CWS" movie, the inflater, with the bit stream over the last of them.
class MovieSource {
public:
    MovieSource() = default;
    MovieSource(const MovieSource&) = delete;
    MovieSource& operator=(const MovieSource&) = delete;
    ~MovieSource();

    // Opens through the runtime host's file opener (mode "rb"). Errors are
    // logged; false when the file cannot be opened or its header is not a
    // movie's.
    bool open(const char* path);
    // The same over bytes in memory (not owned).
    bool openMemory(const uint8_t* bytes, int32_t size);
    // The same over a file already open, which the source now owns (and
    // frees with itself, whatever the answer).
    bool adopt(SwfFile* file);

    const MovieHeader& header() const { return header_; }
    SwfStream& stream() { return *stream_; }
    // A plain movie whose file is shorter than its header's length (its data
    // was bound to the file's end).
    bool cutShort() const {
        return !header_.compressed && fileBytes_ >= 0 && fileBytes_ < header_.fileLength;
    }

private:
    bool start();

    SwfFile* file_ = nullptr;
    SwfFile* buffered_ = nullptr;
    SwfFile* inflater_ = nullptr;
    SwfStream* stream_ = nullptr;
    MovieHeader header_;
    // Bytes from the movie's start to the end of its file; -1 when unknown.
    int64_t fileBytes_ = -1;
};

// The name of a tag code ("DoAction"), or null for codes the runtime does not name.
const char* tagName(int32_t code);

}  // namespace swf
