/*
 * Opens a movie, plain or compressed, and reads bits, numbers, strings and nested tags from it.
 * MovieSource checks the signature, stacks a buffered file, an inflater when needed and a
 * SwfStream on top, and then reads the frame header through that stream. The stream keeps a window
 * of bytes, and its position counts the bytes handed out, not those the file has delivered. Reads
 * past the end give zeros and set failed_, which nothing here clears, so a caller can do several
 * reads and test once. openTag and closeTag must be paired, because the stack of tag ends decides
 * where the stream goes next.
 */
#include "ui/movie/movie_stream.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ui/script/host.h"

namespace swf {

SwfStream::SwfStream(SwfFile* file, int32_t end, bool compressed)
    : file_(file), end_(end), compressed_(compressed), position_(file->tell()) {
    // Most strings fit the first buffer; longer ones grow it once.
    text_.resize(256);
    text_.resize(0);
}

// Takes over when the window has no byte to give. Both ways of failing store a zero and count an
// overrun: reaching the limit leaves the movie's end alone, while a file that delivers nothing
// moves the end back to here.
bool SwfStream::fetchRefill(uint8_t* byte) {
    if (position_ >= limit()) {
        failed_ = true;
        ++overruns_;
        *byte = 0;
        return false;
    }
    // The window is empty here (a byte in it below the limit would have
    // been taken). The file is read no further than the movie's end.
    const auto wanted =
        static_cast<int32_t>(std::min<int64_t>(kWindowSize, int64_t{end_} - position_));
    const int32_t got = file_->read(window_, wanted);
    if (got <= 0) {
        windowAt_ = windowEnd_ = 0;
        failed_ = true;
        ++overruns_;
        *byte = 0;
        // The data ends before the header said: the movie ends here.
        end_ = position_;
        // Open tags must not end past the new end, or closeTag would ask seek for a position it
        // refuses.
        for (int i = 0; i < tagDepth_; ++i) {
            if (tagEnds_[i] > end_) {
                tagEnds_[i] = end_;
            }
        }
        return false;
    }
    // Byte 0 of the new window is handed out right here, so the next read starts at index 1.
    windowAt_ = 1;
    windowEnd_ = std::min(got, wanted);
    *byte = window_[0];
    ++position_;
    return true;
}

// Takes the highest bits first and leaves the rest of the byte for the next call. With the byte
// 0xB5 (10110101), reading 5 bits gives 10110 = 22, and reading 3 more gives 101 = 5. A width of 0
// reads nothing; one above 32 counts as a failure.
uint32_t SwfStream::readUInt(int bits) {
    if (bits <= 0 || bits > 32) {
        if (bits > 32) {
            failed_ = true;
            ++overruns_;
        }
        return 0;
    }
    // As many bits at a time as the current byte still holds.
    uint32_t value = 0;
    int left = bits;
    while (left > 0) {
        if (bitCount_ == 0) {
            fetch(&bitBuffer_);
            bitCount_ = 8;
        }
        const int take = left < bitCount_ ? left : bitCount_;
        bitCount_ -= take;
        value = (value << take) |
                ((static_cast<uint32_t>(bitBuffer_) >> bitCount_) & ((1u << take) - 1u));
        left -= take;
    }
    return value;
}

int32_t SwfStream::readSInt(int bits) {
    if (bits <= 0 || bits > 32) {
        if (bits > 32) {
            failed_ = true;
            ++overruns_;
        }
        return 0;
    }
    uint32_t value = readUInt(bits);
    // Copies the sign bit into the higher bits: 5 bits of 11101 are 29 unsigned and become -3. A
    // width of 32 needs no filling, and shifting by 32 would be undefined.
    if (bits < 32 && (value & (1u << (bits - 1)))) {
        value |= ~0u << bits;
    }
    return static_cast<int32_t>(value);
}

uint8_t SwfStream::readU8() {
    align();
    uint8_t b;
    fetch(&b);
    return b;
}

uint16_t SwfStream::readU16() {
    // The low byte is read in its own statement because C++ does not fix the order of two calls
    // within one expression. readU32 does the same with its halves.
    const uint16_t lo = readU8();
    return static_cast<uint16_t>(lo | (readU8() << 8));
}

uint32_t SwfStream::readU32() {
    const uint32_t lo = readU16();
    return lo | (static_cast<uint32_t>(readU16()) << 16);
}

// Seven bits per byte, lowest group first, with the top bit saying that another byte follows: 0xAC
// 0x02 gives 0x2C + (2 << 7) = 300.
uint32_t SwfStream::readEncodedU32() {
    uint32_t value = 0;
    for (int i = 0; i < 5; ++i) {
        const uint8_t b = readU8();
        // The fifth byte holds bits 28-31 only; its top bit ends the value
        // whatever it says.
        value |= static_cast<uint32_t>(b & (i == 4 ? 0x0F : 0x7F)) << (7 * i);
        if (!(b & 0x80)) {
            break;
        }
    }
    return value;
}

float SwfStream::readFixed() {
    // The signed cast must come before the conversion to float, so that 0xFFFF8000 gives -0.5 and
    // not a large positive number; 0x00018000 gives 1.5.
    return static_cast<float>(static_cast<int32_t>(readU32())) * (1.0f / 65536.0f);
}

float SwfStream::readHalfFloat() {
    const uint32_t half = readU16();
    uint32_t bits = (half & 0x8000u) << 16 | (half & 0x03FFu) << 13;
    const uint32_t exponent = (half >> 10) & 0x1Fu;
    // Adding 112 moves the exponent to the float's bias: 0x3C00 has exponent 15, which becomes 127
    // and gives 1.0. Exponent 0 is left alone, or a half of 0x0000 would turn into 2^-15 instead
    // of 0.
    if (exponent != 0) {
        bits |= (exponent + 112) << 23;
    }
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

float SwfStream::readFloat() {
    const uint32_t bits = readU32();
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

double SwfStream::readDouble() {
    uint8_t bytes[8];
    readBytes(bytes, 8);
    uint64_t bits = 0;
    // The last byte read is the most significant, so the value is built from byte 7 down, whatever
    // the byte order of the machine.
    for (int i = 7; i >= 0; --i) {
        bits = (bits << 8) | bytes[i];
    }
    double value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// The closing zero is consumed but not stored. When the tag or the data ends first, the characters
// read so far are kept as the string.
void SwfStream::readString(SwfString& out) {
    align();
    text_.resize(0);
    for (;;) {
        uint8_t b;
        if (!fetch(&b) || b == 0) {
            break;
        }
        text_.push_back(static_cast<char>(b));
    }
    out.assign(text_.data(), text_.size());
}

void SwfStream::readLengthString(SwfString& out) {
    const int32_t n = readU8();
    text_.resize(n);
    readBytes(text_.data(), n);
    int32_t length = 0;
    // The string stops at the first zero, but the stream has moved past all n bytes: a length of 5
    // followed by "ab", a zero and "cd" gives "ab" and uses 6 bytes with the length byte.
    while (length < n && text_[length] != '\0') {
        ++length;
    }
    out.assign(text_.data(), length);
}

void SwfStream::readFixedString(int32_t count, SwfString& out) {
    align();
    // Grown by the bytes that really arrive, never by what a damaged count
    // claims; a count past the tag or the data stops there.
    text_.resize(0);
    for (int32_t i = 0; i < count; ++i) {
        uint8_t b;
        if (!fetch(&b)) {
            break;
        }
        text_.push_back(static_cast<char>(b));
    }
    out.assign(text_.data(), text_.size());
}

// A count that passes the limit consumes nothing and zeroes the whole output. If the file itself
// runs dry midway, the bytes that arrived stay and the rest is zeroed. A negative count returns
// false and leaves the output untouched.
bool SwfStream::readBytes(void* out, int32_t count) {
    align();
    uint8_t* p = static_cast<uint8_t*>(out);
    if (count <= 0) {
        return count == 0;
    }
    // Added in 64 bits, since a large count from the movie could overflow a 32-bit sum and pass
    // the test.
    if (static_cast<int64_t>(position_) + count > limit()) {
        std::memset(p, 0, static_cast<size_t>(count));
        failed_ = true;
        return false;
    }
    const int32_t got = takeBytes(p, count);
    if (got < count) {
        std::memset(p + got, 0, static_cast<size_t>(count - got));
        return false;
    }
    return true;
}

// Copies what the window holds and, once it is empty, lets fetch refill it and deliver one byte
// before copying on. The window may reach past the innermost tag's end and the copy does not check
// that, so callers must first cut count to limit().
int32_t SwfStream::takeBytes(uint8_t* out, int32_t count) {
    int32_t done = 0;
    while (done < count) {
        const int32_t held = std::min(windowEnd_ - windowAt_, count - done);
        if (held > 0) {
            std::memcpy(out + done, window_ + windowAt_, static_cast<size_t>(held));
            windowAt_ += held;
            position_ += held;
            done += held;
        } else if (fetch(out + done)) {
            ++done;
        } else {
            break;
        }
    }
    return done;
}

// Appends in chunks so that memory grows with the data that arrives, not with the count. On
// failure, the chunks appended before stay in out. A count of 0 or less succeeds without reading.
bool SwfStream::readAppending(ByteBuffer& out, int64_t count) {
    constexpr int32_t kChunk = 64 * 1024;
    // On the heap: movies are read from the game's frame, which in update
    // mode 3 runs on the update thread's 64 KiB stack.
    std::vector<uint8_t> chunk(count < kChunk ? static_cast<size_t>(count > 0 ? count : 0) : kChunk);
    while (count > 0) {
        const int32_t want = count < kChunk ? static_cast<int32_t>(count) : kChunk;
        const int64_t left = int64_t{limit()} - position();
        // Cut to the limit here because takeBytes does not do it for bytes already in the window.
        // The shortfall then shows up below as got < want.
        const int32_t take = left < want ? static_cast<int32_t>(left > 0 ? left : 0) : want;
        const int32_t got = takeBytes(chunk.data(), take);
        if (int64_t{out.size()} + got > kMaxHeldTagBytes) {
            logError(
                "error: a tag of the movie holds more than the %lld bytes a tag may hold "
                "whole; it is not read\n",
                static_cast<long long>(kMaxHeldTagBytes));
            failed_ = true;
            return false;
        }
        // The buffer doubles: grown by each chunk it would be copied once a
        // chunk, and a tag of megabytes would take minutes.
        const int64_t needed = int64_t{out.size()} + got;
        if (needed > out.capacity()) {
            // With 131072 bytes held and the buffer full, a 65536-byte chunk needs 196608, and
            // doubling reserves 262144. The cap cannot push this below needed, which was checked
            // against it above.
            out.reserve(static_cast<int32_t>(
                std::min(kMaxHeldTagBytes, std::max(needed, int64_t{out.capacity()} * 2))));
        }
        out.append(chunk.data(), got);
        if (got < want) {
            failed_ = true;
            return false;
        }
        count -= got;
    }
    return true;
}

// Bounded by the movie's end, not by the innermost tag, and bits left over from the current byte
// are dropped.
bool SwfStream::seek(int32_t position) {
    align();
    if (position < 0 || position > end_) {
        failed_ = true;
        return false;
    }
    if (position == position_) {
        return true;
    }
    // A position inside the window (or at its end, where the file stands)
    // needs no seek of the file.
    const int64_t windowStart = int64_t{position_} - windowAt_;
    if (position >= windowStart && position <= windowStart + windowEnd_) {
        windowAt_ = static_cast<int32_t>(position - windowStart);
        position_ = position;
        return true;
    }
    // Emptied before the file moves, so that bytes from the old place are not handed out at the
    // new position.
    windowAt_ = windowEnd_ = 0;
    const int32_t reached = file_->seek(position);
    // Host files answer 0 on success; the buffered and inflating streams
    // answer the position they reached.
    if (reached != 0 && reached != position) {
        failed_ = true;
        position_ = file_->tell();
        return false;
    }
    position_ = position;
    return true;
}

// Returns the tag's code, or -1 when no header can be read or the nesting is full; on -1 nothing
// was opened, so closeTag must not be called for it. A tag longer than what surrounds it is still
// opened, with its end cut back and lastTagCut_ set, while *length reports the claimed size.
int32_t SwfStream::openTag(int32_t* length) {
    align();
    lastTagCut_ = false;
    const int32_t outer = tagEnd();
    if (position_ + 2 > outer || tagDepth_ == kMaxDepth) {
        return -1;
    }
    // Compared after the header instead of testing failed_, which may still be set from an earlier
    // read.
    const int32_t overruns = overruns_;
    const uint16_t header = readU16();
    // The low 6 bits are the length and the upper 10 the code: 0x0243 is code 9 with 3 bytes. A
    // length field of 0x3F means that a 32-bit length follows.
    int64_t size = header & 0x3F;
    if (size == 0x3F) {
        if (position_ + 4 > outer) {
            failed_ = true;
            return -1;
        }
        size = readU32();
    }
    if (overruns_ != overruns) {
        // The data ran out inside the header: zeros read past it are no tag.
        return -1;
    }
    int64_t tagEnd = static_cast<int64_t>(position_) + size;
    if (tagEnd > outer) {
        failed_ = true;
        lastTagCut_ = true;
        tagEnd = outer;
    }
    tagEnds_[tagDepth_++] = static_cast<int32_t>(tagEnd);
    if (length) {
        *length = static_cast<int32_t>(size);
    }
    return header >> 6;
}

// Moves to the tag's recorded end, forwards or backwards. Without an open tag it does nothing.
void SwfStream::closeTag() {
    if (tagDepth_ == 0) {
        return;
    }
    const int32_t end = tagEnds_[--tagDepth_];
    seek(end);
}

// Deleted from the top of the stack down, as each reader works over the one after it. The layers
// that were not reached are still null.
MovieSource::~MovieSource() {
    delete stream_;
    delete inflater_;
    delete buffered_;
    delete file_;
}

bool MovieSource::open(const char* path) {
    file_ = openHostFile(path, "rb");
    if (file_->error()) {
        logError("error: can't open movie '%s'\n", path ? path : "");
        return false;
    }
    return start();
}

bool MovieSource::openMemory(const uint8_t* bytes, int32_t size) {
    file_ = makeMemoryFile(bytes, size);
    return start();
}

bool MovieSource::adopt(SwfFile* file) {
    // Ownership passes before any check, so the file is deleted with this source even when adopt
    // returns false.
    file_ = file;
    if (file_ == nullptr || file_->error()) {
        return false;
    }
    return start();
}

bool MovieSource::start() {
    // The bytes from here to the end of the file, when the file can tell.
    fileBytes_ = -1;
    const int32_t startAt = file_->tell();
    // Measured on the raw file and put back to startAt before the buffered reader is made, because
    // that reader has to begin at the movie's first byte. -1 stands for an unknown size and
    // switches off the cut of the length further down.
    if (file_->seekToEnd() == 0) {
        fileBytes_ = int64_t{file_->tell()} - startAt;
    }
    // A file that cannot tell its end (a stream) keeps the header's length.
    if (file_->seek(startAt) != 0 || fileBytes_ < 8) {
        fileBytes_ = -1;
    }
    buffered_ = makeBufferedFile(file_);
    uint8_t head[8];
    const int32_t got = buffered_->readFully(head, 8);
    const bool compressed = got >= 3 && head[0] == 'C';
    if (got < 3 || (head[0] != 'F' && head[0] != 'C') || head[1] != 'W' || head[2] != 'S') {
        logError("MovieDefImpl::read() -- file does not start with a SWF header!\n");
        return false;
    }
    if (got != 8) {
        logError("error: movie is shorter than its header\n");
        return false;
    }
    header_.compressed = compressed;
    header_.version = head[3];
    header_.fileLength = static_cast<uint32_t>(head[4]) | (static_cast<uint32_t>(head[5]) << 8) |
                         (static_cast<uint32_t>(head[6]) << 16) |
                         (static_cast<uint32_t>(head[7]) << 24);
    // Positions are int32_t, so a length above 0x7FFFFFFF could not be held, and one below 8 would
    // not even cover the header just read.
    if (header_.fileLength < 8 || header_.fileLength > 0x7FFFFFFFu) {
        logError("error: movie header gives a length of %u bytes\n", header_.fileLength);
        return false;
    }
    int32_t end = static_cast<int32_t>(header_.fileLength);
    // A plain movie's data cannot go past its file: a header that claims more
    // would let every tag length up to the claim through, and loaders would
    // size their buffers by it. A compressed body's inflated size is only
    // known by inflating it, so there the readers grow by what arrives.
    if (!compressed && fileBytes_ >= 0 && fileBytes_ < end) {
        end = static_cast<int32_t>(fileBytes_);
    }
    SwfFile* body = buffered_;
    if (compressed) {
        // The 8 header bytes were already taken from buffered_, so the inflater starts at the
        // compressed body.
        inflater_ = makeInflater(buffered_);
        body = inflater_;
        // The header's length counts those 8 plain bytes, but the inflated body does not contain
        // them: 1000 leaves 992.
        end -= 8;
    }
    stream_ = new SwfStream(body, end, compressed);
    readRect(*stream_, header_.frameSize);
    const uint16_t rate = stream_->readU16();
    // Fixed point with 8 fraction bits: 0x1800 is 6144, and 6144 / 256 gives 24 frames per second.
    header_.frameRate = static_cast<float>(rate) / 256.0f;
    header_.frameCount = stream_->readU16();
    // One test covers the rectangle, the rate and the count, since failed_ stays set after the
    // first bad read.
    if (stream_->failed()) {
        logError("error: movie ends inside its frame header\n");
        return false;
    }
    return true;
}

// Gives null for a code not listed, so check the result before printing it.
const char* tagName(int32_t code) {
    switch (code) {
        case 0:
            return "End";
        case 1:
            return "ShowFrame";
        case 2:
            return "DefineShape";
        case 4:
            return "PlaceObject";
        case 5:
            return "RemoveObject";
        case 6:
            return "DefineBits";
        case 7:
            return "DefineButton";
        case 8:
            return "JPEGTables";
        case 9:
            return "SetBackgroundColor";
        case 10:
            return "DefineFont";
        case 11:
            return "DefineText";
        case 12:
            return "DoAction";
        case 13:
            return "DefineFontInfo";
        case 14:
            return "DefineSound";
        case 15:
            return "StartSound";
        case 17:
            return "DefineButtonSound";
        case 18:
            return "SoundStreamHead";
        case 19:
            return "SoundStreamBlock";
        case 20:
            return "DefineBitsLossless";
        case 21:
            return "DefineBitsJPEG2";
        case 22:
            return "DefineShape2";
        case 24:
            return "Protect";
        case 26:
            return "PlaceObject2";
        case 28:
            return "RemoveObject2";
        case 32:
            return "DefineShape3";
        case 33:
            return "DefineText2";
        case 34:
            return "DefineButton2";
        case 35:
            return "DefineBitsJPEG3";
        case 36:
            return "DefineBitsLossless2";
        case 37:
            return "DefineEditText";
        case 39:
            return "DefineSprite";
        case 43:
            return "FrameLabel";
        case 45:
            return "SoundStreamHead2";
        case 46:
            return "DefineMorphShape";
        case 48:
            return "DefineFont2";
        case 56:
            return "ExportAssets";
        case 57:
            return "ImportAssets";
        case 58:
            return "EnableDebugger";
        case 59:
            return "DoInitAction";
        case 60:
            return "DefineVideoStream";
        case 61:
            return "VideoFrame";
        case 62:
            return "DefineFontInfo2";
        case 63:
            return "DebugID";
        case 64:
            return "EnableDebugger2";
        case 66:
            return "SetTabIndex";
        case 69:
            return "FileAttributes";
        case 70:
            return "PlaceObject3";
        case 71:
            return "ImportAssets2";
        case 73:
            return "DefineFontAlignZones";
        case 74:
            return "CSMTextSettings";
        case 75:
            return "DefineFont3";
        case 76:
            return "SymbolClass";
        case 77:
            return "Metadata";
        case 82:
            return "DoABC";
        case 83:
            return "DefineShape4";
        case 84:
            return "DefineMorphShape2";
        case 86:
            return "DefineSceneAndFrameLabelData";
        case 88:
            return "DefineFontName";
        case 200:
            return "DefineBitsNative";
        case 300:
            return "DoABC2";
        default:
            return nullptr;
    }
}

}  // namespace swf
