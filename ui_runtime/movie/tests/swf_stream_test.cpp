// The bit stream's field readers on bytes typed from the format's
// description: bit order, alignment, sign extension, the variable-length and
// half-precision encodings, and tag framing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "deflated_zeros.h"
#include "ui/movie/movie_stream.h"
#include "ui/script/host.h"
#include "ui/script/swf_file.h"

namespace swf {
namespace {

struct Over {
    explicit Over(std::vector<uint8_t> b) : bytes(std::move(b)) {
        file.reset(makeMemoryFile(bytes.data(), static_cast<int32_t>(bytes.size())));
        stream = std::make_unique<SwfStream>(file.get(), static_cast<int32_t>(bytes.size()), false);
    }
    std::vector<uint8_t> bytes;
    std::unique_ptr<SwfFile> file;
    std::unique_ptr<SwfStream> stream;
};

uint32_t floatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof(u));
    return u;
}

TEST(SwfStream, BitFieldsAreMostSignificantFirstAndBytesRealign) {
    Over o({0xB5, 0x42, 0x80, 0x78});
    SwfStream& s = *o.stream;
    EXPECT_EQ(s.readUInt(3), 5u);  // 101
    EXPECT_EQ(s.readUInt(0), 0u);  // reads nothing
    // The byte read drops the 5 bits left of 0xB5 and takes the next byte.
    EXPECT_EQ(s.readU8(), 0x42);
    EXPECT_TRUE(s.readBit());
    EXPECT_FALSE(s.readBit());
    s.align();
    EXPECT_EQ(s.readUInt(8), 0x78u);
    EXPECT_FALSE(s.failed());
}

TEST(SwfStream, SignedFieldsExtendTheirTopBit) {
    // 10000 01111 111111 (bits), then padding.
    Over o({0x83, 0xFF, 0xC0});
    SwfStream& s = *o.stream;
    EXPECT_EQ(s.readSInt(5), -16);
    EXPECT_EQ(s.readSInt(5), 15);
    EXPECT_EQ(s.readSInt(6), -1);
    EXPECT_EQ(s.readSInt(0), 0);
}

TEST(SwfStream, FixedWidthValuesAreLittleEndian) {
    Over o({0xFE, 0x34, 0x12, 0xFF, 0xFF, 0x00, 0x80, 0x01, 0x00, 0x00, 0x00, 0x28, 0x40, 0x78,
            0x56, 0x34, 0x12});
    SwfStream& s = *o.stream;
    EXPECT_EQ(s.readS8(), -2);
    EXPECT_EQ(s.readU16(), 0x1234);
    EXPECT_EQ(s.readS16(), -1);
    EXPECT_FLOAT_EQ(s.readFixed(), 1.5f);    // 0x00018000
    EXPECT_FLOAT_EQ(s.readFloat(), 2.625f);  // 0x40280000
    EXPECT_EQ(s.readU32(), 0x12345678u);
}

TEST(SwfStream, EncodedU32TakesSevenBitsAByteAndFourFromTheFifth) {
    const struct {
        std::vector<uint8_t> bytes;
        uint32_t value;
        int32_t used;
    } cases[] = {
        {{0x00}, 0, 1},
        {{0x7F, 0xAA}, 127, 1},
        {{0x80, 0x01}, 128, 2},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, 0xFFFFFFFFu, 5},
        // The fifth byte's top bit and bits 4-6 are not part of the value.
        {{0x80, 0x80, 0x80, 0x80, 0xF1, 0x55}, 0x10000000u, 5},
    };
    for (const auto& c : cases) {
        Over o(c.bytes);
        EXPECT_EQ(o.stream->readEncodedU32(), c.value);
        EXPECT_EQ(o.stream->position(), c.used);
    }
}

TEST(SwfStream, HalfFloatsWidenBitByBit) {
    const struct {
        uint16_t half;
        uint32_t floatBits;
    } cases[] = {
        {0x3C00, 0x3F800000u},  // 1.0
        {0xC000, 0xC0000000u},  // -2.0
        {0x0000, 0x00000000u},
        {0x0001, 0x00002000u},  // a subnormal keeps its bare mantissa
        // Exponent 31 (infinity) becomes float exponent 143: a finite 65536.
        {0x7C00, 143u << 23},
        {0x7E00, (143u << 23) | (0x200u << 13)},  // NaN, finite too
    };
    for (const auto& c : cases) {
        Over o({static_cast<uint8_t>(c.half), static_cast<uint8_t>(c.half >> 8)});
        const float f = o.stream->readHalfFloat();
        EXPECT_EQ(floatBits(f), c.floatBits) << std::hex << c.half;
        EXPECT_TRUE(std::isfinite(f));
    }
}

TEST(SwfStream, StringsStopAtTheirEnds) {
    Over o({'a', 'b', 0, 3, 'x', 0, 'y', 'h', 'e', 'l', 'l', 'o'});
    SwfStream& s = *o.stream;
    SwfString text;
    s.readString(text);
    EXPECT_STREQ(text.c_str(), "ab");
    s.readLengthString(text);  // three bytes, cut at the NUL inside
    EXPECT_STREQ(text.c_str(), "x");
    s.readFixedString(5, text);
    EXPECT_STREQ(text.c_str(), "hello");
    EXPECT_FALSE(s.failed());
    // A count past the data gives what is there and fails the stream.
    s.setPosition(7);
    s.readFixedString(1000000, text);
    EXPECT_STREQ(text.c_str(), "hello");
    EXPECT_TRUE(s.failed());
}

TEST(SwfStream, TagHeadersAndCloseTagSeeksEitherWay) {
    // 0x003F: code 0 with a 32-bit length; 0x0040: ShowFrame, length 0;
    // then a code-43 tag of 4 bytes and a code-9 tag of 62.
    std::vector<uint8_t> bytes = {0x3F, 0x00, 0x02, 0x00, 0x00, 0x00, 0xAA, 0xBB, 0x40,
                                  0x00, 0xC4, 0x0A, 1,    2,    3,    4,    0x7E, 0x02};
    bytes.resize(bytes.size() + 62, 0x11);
    Over o(bytes);
    SwfStream& s = *o.stream;
    int32_t length = -1;
    EXPECT_EQ(s.openTag(&length), 0);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(s.getTagEndPosition(), 8);
    s.closeTag();  // nothing read: skips forward
    EXPECT_EQ(s.getPosition(), 8);
    EXPECT_EQ(s.openTag(&length), 1);
    EXPECT_EQ(length, 0);
    s.closeTag();
    EXPECT_EQ(s.openTag(&length), 43);
    EXPECT_EQ(length, 4);
    s.readU16();
    s.closeTag();
    EXPECT_EQ(s.getPosition(), 16);
    EXPECT_EQ(s.openTag(&length), 9);
    EXPECT_EQ(length, 62);
    EXPECT_EQ(s.getTagEndPosition(), 80);
    s.closeTag();
    EXPECT_EQ(s.getPosition(), 80);
    EXPECT_FALSE(s.failed());
    // Back: a reader that went past a tag's end (only possible by seeking
    // inside an outer tag) is put back at the recorded end.
    Over back({0xC2, 0x0A, 1, 2, 3, 4});
    EXPECT_EQ(back.stream->openTag(), 43);
    back.stream->setPosition(6);
    back.stream->closeTag();
    EXPECT_EQ(back.stream->getPosition(), 4);
}

TEST(SwfStream, LengthsPastTheEnclosingDataAreCut) {
    const struct {
        std::vector<uint8_t> bytes;
        int32_t code;
        bool cut;
    } cases[] = {
        {{0x42, 0x00, 1, 2}, 1, false},
        {{0x45, 0x00, 1, 2}, 1, true},                       // 5 of 2 bytes
        {{0x7F, 0x00, 0xF0, 0xFF, 0xFF, 0xFF, 1}, 1, true},  // wraps 32 bits
        {{0x7F, 0x00, 0x01}, -1, false},                     // long length cut
        {{0x7F}, -1, false},                                 // header cut
    };
    for (const auto& c : cases) {
        Over o(c.bytes);
        EXPECT_EQ(o.stream->openTag(), c.code);
        EXPECT_EQ(o.stream->lastTagCut(), c.cut);
        if (c.code >= 0) {
            EXPECT_LE(o.stream->getTagEndPosition(), static_cast<int32_t>(c.bytes.size()));
        }
    }
}

// A compressed movie's tag ends where its header claims: 65 MiB of zeros
// inflate from 65 KB. A reader that holds the tag whole stops at the bound,
// with a line, rather than holding what the claim allows.
TEST(SwfStream, ATagHeldWholeStopsAtTheBound) {
    struct Lines : HostInterface {
        void log(int32_t, const char* text) override { lines += text; }
        std::string lines;
    } host;
    setHostInterface(&host);
    const uint32_t claimed = 0x7FFFFF00u;
    std::vector<uint8_t> plain = {0xFF, 0x04};  // tag 19, long length
    for (int i = 0; i < 4; ++i) {
        plain.push_back(static_cast<uint8_t>(claimed >> (8 * i)));
    }
    const int64_t zeros = kMaxHeldTagBytes + (int64_t{1} << 20);
    const std::vector<uint8_t> packed =
        vertix::test::deflatedZeros(static_cast<uint64_t>(zeros), MAX_WBITS, plain);
    ASSERT_LT(packed.size(), size_t{1} << 20);
    std::unique_ptr<SwfFile> file(
        makeMemoryFile(packed.data(), static_cast<int32_t>(packed.size())));
    std::unique_ptr<SwfFile> inflater(makeInflater(file.get()));
    SwfStream stream(inflater.get(), 0x7FFFFFFF, true);
    ASSERT_EQ(stream.openTag(), 19);
    ByteBuffer held;
    EXPECT_FALSE(
        stream.readAppending(held, int64_t{stream.getTagEndPosition()} - stream.position()));
    EXPECT_LE(int64_t{held.size()}, kMaxHeldTagBytes);
    EXPECT_NE(host.lines.find("more than the 67108864 bytes a tag may hold whole"),
              std::string::npos)
        << host.lines;
    setHostInterface(nullptr);
}

// A file that hands out at most `step` bytes a read, as a pipe or an
// inflater may: the stream reads ahead in windows, and what it answers
// must not depend on how the file splits its data.
struct Trickle {
    const std::vector<uint8_t>* bytes;
    int32_t step;
    int32_t position = 0;
};

SwfFile* makeTrickleFile(Trickle* t) {
    return new SwfFile(
        t,
        [](void* out, int32_t count, void* state) {
            auto* f = static_cast<Trickle*>(state);
            const int32_t left = static_cast<int32_t>(f->bytes->size()) - f->position;
            const int32_t n = std::max(0, std::min({count, f->step, left}));
            std::memcpy(out, f->bytes->data() + f->position, static_cast<size_t>(n));
            f->position += n;
            return n;
        },
        [](const void*, int32_t, void*) { return 0; },
        [](int32_t position, void* state) {
            auto* f = static_cast<Trickle*>(state);
            if (position < 0 || position > static_cast<int32_t>(f->bytes->size())) {
                return 4;
            }
            f->position = position;
            return 0;
        },
        [](void* state) {
            auto* f = static_cast<Trickle*>(state);
            f->position = static_cast<int32_t>(f->bytes->size());
            return 0;
        },
        [](void* state) { return static_cast<Trickle*>(state)->position; },
        [](void* state) {
            auto* f = static_cast<Trickle*>(state);
            return f->position >= static_cast<int32_t>(f->bytes->size());
        },
        [](void*) { return 0; });
}

TEST(SwfStream, ReadsAndSeeksAcrossItsWindowWhateverTheFileHandsOut) {
    // 10,000 bytes whose value tells their position; the stream is told the
    // movie runs to 12,000, so the data ends early.
    std::vector<uint8_t> bytes(10000);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>((i * 7 + i / 256) & 0xFF);
    }
    const auto at = [&bytes](int32_t i) { return bytes[static_cast<size_t>(i)]; };
    for (const int32_t step : {1, 7, 4096, 1 << 20}) {
        SCOPED_TRACE(step);
        Trickle trickle{&bytes, step};
        std::unique_ptr<SwfFile> file(makeTrickleFile(&trickle));
        SwfStream s(file.get(), 12000, false);
        // Across the first window's end, then back to the start (outside
        // any window) and forward inside the one just read.
        std::vector<uint8_t> block(5000);
        EXPECT_TRUE(s.readBytes(block.data(), 4090));
        EXPECT_EQ(s.readU16(), at(4090) | (at(4091) << 8));
        EXPECT_EQ(s.readU32(), at(4092) | (at(4093) << 8) | (at(4094) << 16) |
                                   (static_cast<uint32_t>(at(4095)) << 24));
        EXPECT_EQ(s.readU8(), at(4096));
        EXPECT_TRUE(s.setPosition(1));
        EXPECT_EQ(s.readU8(), at(1));
        EXPECT_TRUE(s.setPosition(4097));
        EXPECT_EQ(s.readUInt(4), at(4097) >> 4u);
        EXPECT_TRUE(s.readBytes(block.data(), 5000));
        EXPECT_EQ(std::memcmp(block.data(), bytes.data() + 4098, 5000), 0);
        EXPECT_EQ(s.getPosition(), 9098);
        EXPECT_TRUE(s.setPosition(9000));
        EXPECT_EQ(s.readU8(), at(9000));
        EXPECT_FALSE(s.failed());
        // Past the data: the bytes that are there, zeros after, the stream
        // failed and the movie's end moved to the data's.
        std::fill(block.begin(), block.end(), 0xEE);
        EXPECT_FALSE(s.readBytes(block.data(), 2000));
        EXPECT_EQ(std::memcmp(block.data(), bytes.data() + 9001, 999), 0);
        EXPECT_EQ(std::count(block.begin() + 999, block.begin() + 2000, 0), 1001);
        EXPECT_TRUE(s.failed());
        EXPECT_EQ(s.movieEnd(), 10000);
        EXPECT_EQ(s.getPosition(), 10000);
        EXPECT_EQ(s.readU8(), 0);
        // A seek back still finds the data.
        EXPECT_TRUE(s.setPosition(3));
        EXPECT_EQ(s.readU8(), at(3));
        EXPECT_FALSE(s.setPosition(10001));
    }
}

}  // namespace
}  // namespace swf
