/*
 * Checks the file readers: buffered and inflating ones stacked on a memory file, and one opened
 * through the host. Most tests build known bytes, read them through a wrapper and then look at the
 * source's own position to see how much was really consumed. The wrappers do not own their source,
 * so each is deleted before the source is used again or destroyed. Failed reads and opens must
 * come back as short counts or error codes.
 */
#include "ui/script/swf_file.h"

#include <gtest/gtest.h>

#include <vector>

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ui/script/host.h"

namespace swf {
namespace {

// The fixed seed makes every run and every call produce the same bytes, so a longer pattern begins
// with the shorter one. Bits 16 to 23 are used because the low bits of such a generator repeat
// after short periods.
std::vector<uint8_t> pattern(size_t n) {
    std::vector<uint8_t> out(n);
    uint32_t s = 7;
    for (auto& b : out) {
        s = s * 1103515245u + 12345u;
        b = static_cast<uint8_t>(s >> 16);
    }
    return out;
}

std::vector<uint8_t> deflateBytes(const std::vector<uint8_t>& in) {
    // compressBound gives the worst case; compress2 then overwrites size with the real length,
    // which the resize trims to.
    uLongf size = compressBound(in.size());
    std::vector<uint8_t> out(size);
    compress2(out.data(), &size, in.data(), in.size(), 6);
    out.resize(size);
    return out;
}

// A memory source that counts its reads and seeks.
struct CountingSource {
    explicit CountingSource(const std::vector<uint8_t>& bytes)
        : file(makeMemoryFile(bytes.data(), static_cast<int32_t>(bytes.size()))) {}
    ~CountingSource() { delete file; }
    SwfFile* file;
};

TEST(SwfFile, BufferedReaderServesSeeksInsideItsBuffer) {
    const auto bytes = pattern(10000);
    CountingSource source(bytes);
    SwfFile* buffered = makeBufferedFile(source.file);
    uint8_t b[10];
    ASSERT_EQ(buffered->read(b, 10), 10);
    EXPECT_EQ(source.file->tell(), 4096) << "one 4096-byte fill";
    EXPECT_EQ(buffered->seek(3000), 3000);
    EXPECT_EQ(source.file->tell(), 4096) << "a seek inside the buffer leaves the source";
    ASSERT_EQ(buffered->read(b, 1), 1);
    EXPECT_EQ(b[0], bytes[3000]);
    EXPECT_EQ(buffered->tell(), 3001);
    // 9000 lies outside the buffered range 0 to 4095, so this time the source itself has to move.
    EXPECT_EQ(buffered->seek(9000), 9000);
    EXPECT_EQ(source.file->tell(), 9000);
    std::vector<uint8_t> rest(2000);
    // Only 10000 - 9000 = 1000 bytes are left, and a short count reports that.
    EXPECT_EQ(buffered->read(rest.data(), 2000), 1000);
    EXPECT_EQ(rest[999], bytes[9999]);
    EXPECT_TRUE(buffered->atEnd());
    delete buffered;
    EXPECT_EQ(source.file->tell(), 10000) << "closing leaves the source open";
}

TEST(SwfFile, InflaterReadsToTheEndAndLatchesErrors) {
    const auto plain = pattern(20000);
    const auto packed = deflateBytes(plain);
    CountingSource source(packed);
    SwfFile* inflater = makeInflater(source.file);
    // Ten bytes more than the plain text, so the read has to run into the end of the stream: 20010
    // asked, 20000 given.
    std::vector<uint8_t> out(plain.size() + 10);
    EXPECT_EQ(inflater->readFully(out.data(), static_cast<int32_t>(out.size())), 20000);
    EXPECT_TRUE(inflater->atEnd());
    EXPECT_EQ(inflater->read(out.data(), 10), 0);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 20000), plain);
    delete inflater;

    auto broken = packed;
    broken[0] = 0x00;  // not a zlib header
    CountingSource bad(broken);
    SwfFile* failing = makeInflater(bad.file);
    const int32_t got = failing->readFully(out.data(), 20000);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(failing->read(out.data(), 100), 0) << "the error latches";
    EXPECT_EQ(failing->seek(15000), got) << "seeks stop at the error";
    delete failing;
}

TEST(SwfFile, InflaterRestartsOnABackwardSeek) {
    const auto plain = pattern(12000);
    const auto packed = deflateBytes(plain);
    CountingSource source(packed);
    SwfFile* inflater = makeInflater(source.file);
    std::vector<uint8_t> out(5000);
    ASSERT_EQ(inflater->readFully(out.data(), 5000), 5000);
    // Deflate data decodes only forwards, so going back means decoding again from the start of the
    // source.
    EXPECT_EQ(inflater->seek(0), 0);
    uint8_t first[16];
    ASSERT_EQ(inflater->read(first, 16), 16);
    EXPECT_EQ(std::vector<uint8_t>(first, first + 16),
              std::vector<uint8_t>(plain.begin(), plain.begin() + 16));
    // A forward seek has to decode and drop everything between 16 and 11000.
    EXPECT_EQ(inflater->seek(11000), 11000);
    ASSERT_EQ(inflater->read(first, 1), 1);
    EXPECT_EQ(first[0], plain[11000]);
    EXPECT_EQ(inflater->seekToEnd(), 12000);
    delete inflater;
}

TEST(SwfFile, ClosingAnInflaterGivesBackUnreadInput) {
    // The compressed body, then 100 trailing bytes that belong to the reader
    // of the source: all of it sits in the inflater's input buffer.
    const auto plain = pattern(300);
    auto bytes = deflateBytes(plain);
    const size_t end = bytes.size();
    for (int i = 0; i < 100; ++i) {
        bytes.push_back(static_cast<uint8_t>(i));
    }
    CountingSource source(bytes);
    SwfFile* inflater = makeInflater(source.file);
    std::vector<uint8_t> out(300);
    ASSERT_EQ(inflater->readFully(out.data(), 300), 300);
    // Closing moves the source back from the end of what was buffered to the first byte after the
    // compressed body, so another reader can carry on there.
    EXPECT_EQ(inflater->close(), 0);
    delete inflater;
    EXPECT_EQ(source.file->tell(), static_cast<int32_t>(end));
    // Starts as 0xFF so that a read which stores nothing cannot pass for the expected first
    // trailing byte, 0.
    uint8_t next = 0xFF;
    ASSERT_EQ(source.file->read(&next, 1), 1);
    EXPECT_EQ(next, 0);
}

TEST(SwfFile, ReadIntoStopsAtTheEnd) {
    const auto bytes = pattern(100);
    CountingSource source(bytes);
    ByteBuffer buffer;
    buffer.resize(300);
    // A count of -1 reads up to the end of the file; the buffer's 300 bytes do not stretch the
    // answer past 100.
    EXPECT_EQ(source.file->readInto(buffer, -1), 100);
    EXPECT_EQ(buffer[99], bytes[99]);
}

// A host over a folder of the test's temporary directory.
struct FolderHost : HostInterface {
    HostFile* openFile(const char* path, const char* mode) override {
        return openStdioFile((root + "/" + path).c_str(), mode);
    }
    void log(int32_t, const char*) override {}
    std::string root;
};

TEST(SwfFile, HostFilesOpenThroughTheRuntimeHost) {
    const char* tmp = std::getenv("TMPDIR");
    FolderHost host;
    host.root = tmp ? tmp : "/tmp";
    const std::string name = "swf_file_test_host.bin";
    const auto bytes = pattern(300);
    std::FILE* f = std::fopen((host.root + "/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    setHostInterface(&host);

    // A failed open still answers an object, with error 1 and empty reads, and the caller must
    // delete it like any other.
    SwfFile* missing = openHostFile("no_such_file.bin", "rb");
    EXPECT_EQ(missing->error(), 1);
    uint8_t b[4];
    EXPECT_EQ(missing->read(b, 4), 0);
    delete missing;
    // A path that climbs out with ".." ends in the same error state as a missing file.
    SwfFile* refused = openHostFile("../escape.bin", "rb");
    EXPECT_EQ(refused->error(), 1);
    delete refused;

    SwfFile* file = openHostFile(name.c_str(), "rb");
    ASSERT_EQ(file->error(), 0);
    // Here seek answers 0 for success and 4 for failure, unlike the buffered and inflating
    // readers, which answer the position reached.
    EXPECT_EQ(file->seek(290), 0);
    EXPECT_EQ(file->read(b, 4), 4);
    EXPECT_EQ(b[0], bytes[290]);
    EXPECT_FALSE(file->atEnd());
    EXPECT_EQ(file->seekToEnd(), 0);
    EXPECT_TRUE(file->atEnd());
    EXPECT_EQ(file->seek(5000), 4) << "a position the file cannot reach";
    EXPECT_EQ(file->write(b, 4), 0);
    delete file;
    // The host lives on this test's stack, so it is unregistered before it goes out of scope.
    setHostInterface(nullptr);
    std::remove((host.root + "/" + name).c_str());
}

}  // namespace
}  // namespace swf
