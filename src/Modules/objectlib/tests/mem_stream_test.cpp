/*
 * Exercises MemStream as a reader of tables with an optional string dictionary and as a growing
 * writer. The dictionary tests lay a borrowed stream over bytes from BinaryWriter or typed by
 * hand, call ReadDictionary first and then read strings, which with a dictionary in force are
 * four-byte indexes into it. Other tests follow who owns the buffer: a borrowed stream refuses
 * writes, an owned one grows, and Detach gives the buffer away. Reads past the end answer zero or
 * empty and set a failure flag that is separate from the one for refused writes. The file system
 * behind OpenFile is static, so the test that sets it also clears it.
 */
#include "mem_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "kqtools/binary_writer.h"
#include "vertix/io/file_system.h"
#include "vertix/io/read_file.h"

namespace {

// A borrowed stream over a byte vector the test keeps alive.
MemStream Over(std::vector<uint8_t>& bytes) {
    // The last argument says that the stream does not own the buffer. It holds a plain pointer, so
    // the vector must not be resized while the stream is in use.
    return MemStream(bytes.data(), bytes.size(), false);
}

std::vector<uint8_t> DictionaryTable(bool wide) {
    kqtools::BinaryWriter out;
    out.BeginDictionary(wide);
    out.String("zero");
    out.String("one");
    out.String("two");
    // These words are not written through String but read back as strings: 2 is the last entry,
    // while -1 and 3 lie just outside the range 0 to 2.
    out.Int32(2);
    out.Int32(-1);
    out.Int32(3);
    out.EndDictionary();
    return out.Take();
}

TEST(MemStream, NarrowDictionaryResolvesIndexesAndEmptiesOutOfRange) {
    std::vector<uint8_t> bytes = DictionaryTable(false);
    MemStream stream = Over(bytes);
    ASSERT_TRUE(stream.ReadDictionary());
    // The header takes 9 bytes: a four-byte mark, a four-byte offset of the dictionary and one
    // byte for the width. The index words follow directly.
    EXPECT_EQ(stream.Position(), 9u);
    EXPECT_TRUE(stream.DictionaryActive());
    EXPECT_FALSE(stream.WideDictionary());
    // The three index words written for "zero", "one", "two" come first.
    std::string text;
    stream.ReadString(text);
    EXPECT_EQ(text, "zero");
    EXPECT_EQ(stream.ReadStringRef(), "one");
    stream.ReadString(text);
    EXPECT_EQ(text, "two");
    const char* expected[] = {"two", "", ""};
    for (const char* want : expected) {
        stream.ReadString(text);
        EXPECT_EQ(text, want);
    }
    // An index out of range gives an empty string but does not count as a failed read.
    EXPECT_FALSE(stream.Failed());
    stream.ClearDictionary();
    EXPECT_FALSE(stream.DictionaryActive());
    EXPECT_EQ(stream.DictionarySize(), 0u);
}

TEST(MemStream, WideDictionaryIsNarrowedToLowBytesAndRefsAreEmpty) {
    kqtools::BinaryWriter out;
    out.BeginDictionary(true);
    out.Int32(0);
    out.Int32(0);
    out.EndDictionary();
    std::vector<uint8_t> bytes = out.Take();
    // Patch in a dictionary of one wide entry whose units carry high bits.
    const size_t offset = bytes.size() - 4;
    bytes.resize(offset);
    kqtools::BinaryWriter dictionary;
    dictionary.Int32(1);
    dictionary.WideString(std::u32string{U'A', static_cast<char32_t>(0x142), U'c'});
    bytes.insert(bytes.end(), dictionary.Data().begin(), dictionary.Data().end());
    MemStream stream = Over(bytes);
    ASSERT_TRUE(stream.ReadDictionary());
    EXPECT_TRUE(stream.WideDictionary());
    std::string text;
    stream.ReadString(text);
    // 0x142 loses its high bits and becomes 0x42. The literal is split because a c directly after
    // \x42 would be read as one more hex digit.
    EXPECT_EQ(text, std::string("A\x42"
                                "c"));
    // The reference comes back empty, yet its index word is consumed: 9 + 4 + 4 gives the position
    // 17.
    EXPECT_EQ(stream.ReadStringRef(), "");
    EXPECT_EQ(stream.Position(), 17u);
}

TEST(MemStream, WithoutHeaderReadsInlineWideStrings) {
    kqtools::BinaryWriter out;
    out.WideString(std::string("hello"));
    out.WideString(std::string("skip"));
    out.Int32(7);
    std::vector<uint8_t> bytes = out.Take();
    MemStream stream = Over(bytes);
    // A table without the mark is not an error. The position goes back to 0, since the bytes
    // looked at are already the length of "hello".
    ASSERT_TRUE(stream.ReadDictionary());
    EXPECT_FALSE(stream.DictionaryActive());
    EXPECT_EQ(stream.Position(), 0u);
    std::string text;
    stream.ReadString(text);
    EXPECT_EQ(text, "hello");
    // No reference can be given without a dictionary, but the inline string is stepped over in
    // full, or the 7 behind it would not be found.
    EXPECT_EQ(stream.ReadStringRef(), "");
    EXPECT_EQ(stream.ReadInt32(), 7);
}

TEST(MemStream, ReadDictionaryAppendsToTheDictionaryInForce) {
    std::vector<uint8_t> bytes = DictionaryTable(false);
    MemStream stream = Over(bytes);
    ASSERT_TRUE(stream.ReadDictionary());
    // The second call starts at position 9 and still finds the header, so it looks at the start of
    // the data and not at the current position. The entries add up to 3 + 3.
    ASSERT_TRUE(stream.ReadDictionary());
    EXPECT_EQ(stream.DictionarySize(), 6u);
    EXPECT_EQ(stream.Position(), 9u);
}

// Hand-typed bytes, independent of our writer: a narrow dictionary of three
// entries at offset 21 after three index words.
TEST(MemStream, ReadsAHandTypedDictionaryTable) {
    // Nine header bytes and the words 2, -1 and 3 put the dictionary at 9 + 12 = 21. It holds a
    // count and then a length and the characters for each entry, so index 2 is "ccc".
    std::vector<uint8_t> bytes = {'T', 'C', 'I',  'D',  21,   0,    0, 0,   0,   2,  0,
                                  0,   0,   0xFF, 0xFF, 0xFF, 0xFF, 3, 0,   0,   0,  3,
                                  0,   0,   0,    1,    0,    0,    0, 'a', 2,   0,  0,
                                  0,   'b', 'b',  3,    0,    0,    0, 'c', 'c', 'c'};
    MemStream stream = Over(bytes);
    ASSERT_TRUE(stream.ReadDictionary());
    std::string text;
    const char* expected[] = {"ccc", "", ""};
    for (const char* want : expected) {
        stream.ReadString(text);
        EXPECT_EQ(text, want);
    }
}

TEST(MemStream, DamagedDictionaryIsRefused) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The offsets 200 and 2 miss the data or fall into the nine header bytes, the count is
    // 0x7FFFFFFF, and the last entry claims a length of 100 with nothing behind it.
    const Case cases[] = {
        {"offset past the end", {'T', 'C', 'I', 'D', 200, 0, 0, 0, 0, 1, 0, 0, 0}},
        {"offset inside the header", {'T', 'C', 'I', 'D', 2, 0, 0, 0, 0, 1, 0, 0, 0}},
        {"count beyond the data", {'T', 'C', 'I', 'D', 9, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F}},
        {"entry longer than the data",
         {'T', 'C', 'I', 'D', 9, 0, 0, 0, 1, 1, 0, 0, 0, 100, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = c.bytes;
        MemStream stream = Over(bytes);
        EXPECT_FALSE(stream.ReadDictionary()) << c.what;
        EXPECT_FALSE(stream.DictionaryActive()) << c.what;
        EXPECT_TRUE(stream.Failed()) << c.what;
        // The header itself was read, so the position rests behind it even when the dictionary is
        // refused.
        EXPECT_EQ(stream.Position(), 9u) << c.what;
    }
}

TEST(MemStream, ValuesRoundTripThroughAnOwnedStream) {
    // Room for one byte makes the writes that follow grow the buffer. The braces with the type
    // pick the constructor that takes a capacity.
    MemStream out(uint64_t{1});
    out.WriteBool(true);
    // Written unsigned and read back signed: 0x80 becomes -128, and the two 0xFF bytes together
    // become the 16-bit -1.
    out.WriteU8(0x80);
    out.WriteU8(0xFF);
    out.WriteU8(0xFF);
    out.WriteInt32(-123456);
    out.WriteFloat(2.5f);
    out.WriteInt64(0x0102030405060708ull);
    out.WriteString("text");
    out.WriteString("", 0);
    for (int32_t v : {1, 2, 3}) {
        out.WriteInt32(v);
    }
    const uint64_t size = out.Size();
    // Ownership of the buffer leaves the stream, which is then empty, so a second Detach answers
    // null. The stream made below with true as its last argument takes the buffer over.
    uint8_t* bytes = out.Detach();
    EXPECT_EQ(out.Size(), 0u);
    EXPECT_EQ(out.Detach(), nullptr);
    MemStream in(bytes, size, true);
    EXPECT_TRUE(in.ReadBool());
    EXPECT_EQ(in.ReadS8(), -128);
    EXPECT_EQ(in.ReadS16(), -1);
    EXPECT_EQ(in.PeekInt32(), -123456);
    EXPECT_EQ(in.ReadInt32(), -123456);
    EXPECT_EQ(in.ReadFloat(), 2.5f);
    EXPECT_EQ(in.ReadInt64(), 0x0102030405060708ll);
    EXPECT_EQ(in.ReadLengthString(), "text");
    const uint64_t before = in.Position();
    EXPECT_EQ(in.ReadLengthString(), "");
    // An empty string is just its length word of four bytes.
    EXPECT_EQ(in.Position(), before + 4);
    int32_t three[3];
    in.ReadInts3(three);
    EXPECT_EQ(three[2], 3);
    EXPECT_EQ(in.Remaining(), 0u);
    EXPECT_FALSE(in.Failed());
}

TEST(MemStream, WriteGrowsToTwiceTheNeededSize) {
    MemStream stream(uint64_t{8});
    for (int i = 0; i < 6; ++i) {
        stream.WriteU8(static_cast<uint8_t>(i));
    }
    // Six bytes are in use and four more are needed, which is 10 and beyond the capacity of 8. The
    // new capacity is twice the 10, not twice the 8.
    stream.WriteInt32(0x11223344);
    EXPECT_EQ(stream.Capacity(), 20u);
    EXPECT_EQ(stream.Size(), 10u);
    EXPECT_EQ(stream.Data()[5], 5);
    // The low byte 0x44 comes first, so integers are stored little-endian.
    EXPECT_EQ(stream.Data()[6], 0x44);
    // Writing inside the data does not shrink the size.
    stream.Seek(2);
    stream.WriteU8(9);
    EXPECT_EQ(stream.Size(), 10u);
}

TEST(MemStream, OwnedStreamsWithoutRoomStayWritable) {
    MemStream empty(uint64_t{0});
    EXPECT_FALSE(empty.IsBorrowed());
    EXPECT_TRUE(empty.WriteInt32(5));
    EXPECT_EQ(empty.Size(), 4u);
    // Size 0 with an adopted buffer must not be taken for a borrowed stream; the first write has
    // to find room by itself.
    MemStream adopted(new uint8_t[1], 0, true);
    EXPECT_FALSE(adopted.IsBorrowed());
    EXPECT_TRUE(adopted.WriteU8(1));
}

TEST(MemStream, CopyOfAVectorIsOwnedAndIndependent) {
    auto bytes = std::make_unique<std::vector<uint8_t>>(std::vector<uint8_t>{7, 0, 0, 0, 9});
    MemStream copy(*bytes);
    // The source is destroyed before the first read, so the stream has to live on its own copy.
    bytes.reset();
    EXPECT_FALSE(copy.IsBorrowed());
    EXPECT_EQ(copy.Size(), 5u);
    EXPECT_EQ(copy.Position(), 0u);
    EXPECT_EQ(copy.ReadInt32(), 7);
    // The write starts at 4, replaces the 9 there and runs three bytes past the end, so the size
    // goes from 5 to 8.
    EXPECT_TRUE(copy.WriteInt32(-1));
    EXPECT_EQ(copy.Size(), 8u);
    copy.Seek(4);
    EXPECT_EQ(copy.ReadInt32(), -1);
    EXPECT_FALSE(copy.Failed());

    MemStream empty(std::vector<uint8_t>{});
    EXPECT_EQ(empty.Size(), 0u);
    EXPECT_EQ(empty.ReadInt32(), 0);
    EXPECT_TRUE(empty.ReadFailed());
    EXPECT_TRUE(empty.WriteU8(1));
}

TEST(MemStream, WriteToABorrowedStreamIsRefusedAndReported) {
    std::vector<uint8_t> bytes = {1, 2, 3, 4};
    MemStream stream = Over(bytes);
    EXPECT_FALSE(stream.WriteInt32(99));
    EXPECT_FALSE(stream.WriteString("x"));
    // A refused write moves nothing: position, size and bytes stay as they were.
    EXPECT_EQ(stream.Position(), 0u);
    EXPECT_EQ(stream.Size(), 4u);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_TRUE(stream.WriteRefused());
    EXPECT_FALSE(stream.ReadFailed());
}

TEST(MemStream, ReadsPastTheEndAnswerZeroAndFail) {
    std::vector<uint8_t> bytes = {1, 2, 3};
    MemStream stream = Over(bytes);
    EXPECT_EQ(stream.PeekInt32(), 0);
    // Three bytes are too few for an integer. They are not used in part; the answer is 0 and the
    // position goes to the end.
    EXPECT_EQ(stream.ReadInt32(), 0);
    EXPECT_TRUE(stream.ReadFailed());
    EXPECT_EQ(stream.Position(), 3u);
    EXPECT_EQ(stream.ReadS8(), 0);
    // Lengths beyond the data are refused before anything is allocated.
    std::vector<uint8_t> huge = {0xFF, 0xFF, 0xFF, 0x7F, 'a'};
    MemStream lengths = Over(huge);
    EXPECT_EQ(lengths.ReadLengthString(), "");
    EXPECT_TRUE(lengths.ReadFailed());
    // The length word is 0xFFFFFFFE, which is -2 as a signed number.
    std::vector<uint8_t> negative = {0xFE, 0xFF, 0xFF, 0xFF};
    MemStream wide = Over(negative);
    std::u32string text;
    wide.ReadWString(text);
    EXPECT_TRUE(text.empty());
    EXPECT_TRUE(wide.ReadFailed());
}

// A file system whose one file lies in memory, as files of a mapped archive do.
class MemoryFileSystem : public vertix::io::CFileSystem {
public:
    MemoryFileSystem() : vertix::io::CFileSystem(nullptr) {}
    vertix::Ref<vertix::io::IReadFile> createAndOpenFile(const char* name) override {
        // The array is static because a borrowed stream points straight into it after the file has
        // been opened.
        static const uint8_t kBytes[] = {7, 0, 0, 0, 9};
        if (std::strcmp(name, "table.bin") != 0) {
            return nullptr;
        }
        return vertix::io::createMemoryReadFile(kBytes, sizeof kBytes, name, false);
    }
};

TEST(MemStream, OpenFileBorrowsMemoryFilesOrCopiesThem) {
    MemoryFileSystem fs;
    MemStream::SetFileSystem(nullptr);
    EXPECT_EQ(MemStream::OpenFile("table.bin", true), nullptr);
    MemStream::SetFileSystem(&fs);
    EXPECT_EQ(MemStream::OpenFile("missing.bin", true), nullptr);

    // With true the stream borrows the memory of the file; with false, further down, it gets a
    // buffer of its own at another address.
    std::shared_ptr<MemStream> mapped = MemStream::OpenFile("table.bin", true);
    ASSERT_NE(mapped, nullptr);
    EXPECT_TRUE(mapped->IsBorrowed());
    EXPECT_EQ(mapped->Size(), 5u);
    EXPECT_EQ(mapped->Name(), "table.bin");
    EXPECT_EQ(mapped->ReadInt32(), 7);

    std::shared_ptr<MemStream> copied = MemStream::OpenFile("table.bin", false);
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->Capacity(), 5u);
    EXPECT_EQ(copied->Size(), 5u);
    EXPECT_NE(copied->Data(), mapped->Data());
    EXPECT_EQ(copied->ReadInt32(), 7);
    // The file system is a local object, so the static pointer has to be cleared before it goes
    // out of scope.
    MemStream::SetFileSystem(nullptr);
}

}  // namespace
