/*
 * Runs the disk read and write files against real files in a scratch folder: seeking, cloning,
 * asynchronous reads, appending, checksums and an XML round trip. Test data is laid down with
 * put() and checked with contents(), which use standard streams so that an error in the tested
 * classes cannot hide itself. AsyncWait turns the completion callback of an asynchronous read into
 * a wait with a time limit. The list of registered checksums belongs to the process and not to a
 * file object, so TearDown() clears it before the next test.
 */
#include "vertix/io/disk_read_file.h"
#include "vertix/io/disk_write_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

#include "capturing_logger.h"
#include "kqf/file_stream.h"
#include "temp_sandbox.h"
#include "test_files.h"
#include "vertix/io/sub_range_read_file.h"
#include "vertix/io/xml_reader.h"
#include "vertix/io/xml_writer.h"

namespace {

using vertix::Ref;
using vertix::io::IReadFile;
using vertix::io::IWriteFile;
using vertix::test::ScopedCapture;

// A scratch folder of its own for each test, removed afterwards.
struct DiskFiles : ::testing::Test {
    void SetUp() override {
        dir = platform::testing::MakeTempFolder("vertix_io");
        // A fatal failure in SetUp() keeps gtest from running the test body. With an empty folder
        // name, path() would give names directly under the file system root.
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override {
        kqf::FileStream::ClearCrcList();
        std::error_code ignored;
        // The overload with an error code does not throw, so a failed clean-up cannot end the test
        // program.
        std::filesystem::remove_all(dir, ignored);
    }
    std::string path(const char* name) const { return dir + "/" + name; }
    void put(const char* name, const std::string& bytes) const {
        // The temporary stream is closed at the end of the statement, so the bytes can be read by
        // another handle as soon as put() returns.
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    std::string contents(const char* name) const {
        std::ifstream in(path(name), std::ios::binary);
        std::stringstream s;
        // For an empty file this sets the fail bit of the string stream, but its text is still the
        // empty string that is wanted.
        s << in.rdbuf();
        return s.str();
    }
    std::string dir;
};

TEST_F(DiskFiles, ReadFileReadsSeeksAndClones) {
    put("data.bin", "0123456789");
    Ref<IReadFile> f = vertix::io::createReadFile(path("data.bin").c_str());
    ASSERT_TRUE(f);
    EXPECT_EQ(f->getReferenceCount(), 1);
    EXPECT_EQ(f->getSize(), 10);
    EXPECT_STREQ(f->getFileName(), path("data.bin").c_str());
    EXPECT_EQ(std::string(f->getFullPath()), path("data.bin"));
    EXPECT_FALSE(f->isMemoryFile());
    EXPECT_EQ(f->getMemory(), nullptr);
    char out[16] = {};
    ASSERT_TRUE(f->seek(4));
    EXPECT_EQ(f->read(out, 3), 3);
    EXPECT_EQ(std::string(out, 3), "456");
    // The read moved the position from 4 to 7, and two back from there is 5.
    EXPECT_TRUE(f->seek(-2, true));
    EXPECT_EQ(f->getPos(), 5);

    // With true the copy starts at the position of the original, with false at 0. Each then moves
    // on its own.
    Ref<IReadFile> kept = f->clone(true);
    Ref<IReadFile> fresh = f->clone(false);
    ASSERT_TRUE(kept && fresh);
    EXPECT_EQ(kept->getPos(), 5);
    EXPECT_EQ(fresh->getPos(), 0);
    // Asking for more than is left gives a short count, and the next read at the end gives 0.
    EXPECT_EQ(kept->read(out, 16), 5);
    EXPECT_EQ(std::string(out, 5), "56789");
    EXPECT_EQ(kept->read(out, 16), 0);

    // A window over a disk file reads through its own handle.
    ASSERT_TRUE(f->seek(2));
    // The window begins at the current position of the file, so the seek to 2 and the length 3
    // select "234".
    Ref<IReadFile> window = vertix::io::createSubRangeReadFile("w", f.get(), 3);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->read(out, 16), 3);
    EXPECT_EQ(std::string(out, 3), "234");

    f->close();
    // After close() the calls answer with zero or false, and clone() can still open the file again
    // by its name.
    EXPECT_EQ(f->read(out, 1), 0);
    EXPECT_FALSE(f->seek(0));
    EXPECT_EQ(f->getSize(), 0);
    EXPECT_EQ(f->getPos(), 0);
    EXPECT_FALSE(f->clone(false) == nullptr);  // the name still opens
}

// Offsets whose sum with the current position or the size does not fit are
// refused and leave the position where it was.
TEST_F(DiskFiles, SeeksThatOverflowAreRefused) {
    put("data.bin", "0123456789");
    Ref<IReadFile> f = vertix::io::createReadFile(path("data.bin").c_str());
    ASSERT_TRUE(f);
    char out[4] = {};
    ASSERT_EQ(f->read(out, 3), 3);
    // From position 3 the two large offsets overflow the signed 64-bit sum. The two near INT64_MIN
    // do not, but they lead far before the start of the file.
    for (int64_t offset : {INT64_MAX, INT64_MAX - 1, INT64_MIN, INT64_MIN + 2}) {
        SCOPED_TRACE(offset);
        EXPECT_FALSE(f->seek(offset, true));
        EXPECT_EQ(f->getPos(), 3);
    }
    // Goes to the stream class directly, since the calls on the read file here seek from the start
    // or from the current position, while this case is measured from the end: 10 plus INT64_MAX.
    kqf::FileStream stream(path("data.bin").c_str(), kqf::kOpenRead);
    ASSERT_TRUE(stream.IsOpen());
    EXPECT_FALSE(stream.Seek(INT64_MAX, kqf::Stream::kSeekEnd));
    EXPECT_EQ(stream.Tell(), 0);
    // Reading on with "3456" proves that the refused seeks did not move the underlying handle
    // either.
    EXPECT_EQ(f->read(out, 4), 4);
    EXPECT_EQ(std::string(out, 4), "3456");
}

TEST_F(DiskFiles, OpenFailuresAreLoggedOnceAndGiveEmptyReferences) {
    ScopedCapture log;
    EXPECT_FALSE(vertix::io::createReadFile(""));
    EXPECT_FALSE(vertix::io::createReadFile(nullptr));
    EXPECT_FALSE(vertix::io::createWriteFile("", false, false));
    // Empty and null names are turned down without a log line, unlike the names below that are
    // really tried.
    EXPECT_TRUE(log->lines().empty());

    EXPECT_FALSE(vertix::io::createReadFile(path("missing.bin").c_str()));
    EXPECT_FALSE(vertix::io::createWriteFile(path("no/such/folder.bin").c_str(), false, false));
    // Appending to a file that does not exist fails and does not create it.
    EXPECT_FALSE(vertix::io::createWriteFile(path("missing.bin").c_str(), true, false));
    const std::vector<std::string> expected = {
        "Cannot open file " + path("missing.bin"),
        "Cannot open file " + path("no/such/folder.bin"),
        "Cannot open file " + path("missing.bin"),
    };
    EXPECT_EQ(log->lines(), expected);
    EXPECT_EQ(log->levels(), (std::vector<int32_t>{3, 3, 3}));
}

TEST_F(DiskFiles, FolderReadFileReportsTheRequestedName) {
    put("a.txt", "abc");
    Ref<vertix::io::CFolderReadFile> f(
        new vertix::io::CFolderReadFile(path("a.txt").c_str(), "textures/a.txt"));
    ASSERT_TRUE(f->isOpen());
    EXPECT_STREQ(f->getFileName(), "textures/a.txt");
    EXPECT_EQ(std::string(f->getFullPath()), path("a.txt"));
    Ref<IReadFile> copy = f->clone(false);
    ASSERT_TRUE(copy);
    // The clone is opened through the disk path and takes that as its name, so the requested name
    // is not carried over.
    EXPECT_EQ(std::string(copy->getFileName()), path("a.txt"));
}

// Receives one completion on whatever thread delivers it and lets the test thread wait for it. The
// object must outlive the read, since its address travels as the user pointer.
struct AsyncWait {
    void done(int32_t n, bool e, IReadFile* f) {
        std::lock_guard<std::mutex> guard(mutex);
        bytes = n;
        error = e;
        file = f;
        ++calls;
        // Notifying with the lock held keeps the waiting thread from returning and destroying this
        // object while notify_all() is still using it.
        cv.notify_all();
    }
    bool wait() {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate covers a completion that came before the wait began as well as spurious
        // wake-ups. After ten seconds the result is false, so a lost callback fails the test
        // instead of hanging it.
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return calls > 0; });
    }
    static void completion(int32_t n, bool e, IReadFile* f, void* user) {
        static_cast<AsyncWait*>(user)->done(n, e, f);
    }
    std::mutex mutex;
    std::condition_variable cv;
    int calls = 0;
    // Starts at -1 so that a completion with 0 bytes can be told from none at all.
    int32_t bytes = -1;
    bool error = false;
    IReadFile* file = nullptr;
};

TEST_F(DiskFiles, AsynchronousReadsPastTheEndReportTheShortfall) {
    put("big.bin", std::string(200, 'x') + std::string(30, 'y'));
    Ref<IReadFile> f = vertix::io::createReadFile(path("big.bin").c_str());
    ASSERT_TRUE(f);
    struct Case {
        int64_t position;
        uint32_t size;
        int32_t bytes;
        bool error;
    };
    // The file has 230 bytes. Reading 100 from 200 yields the last 30 and sets the error flag, 50
    // from 0 fit completely, and at 230 nothing is left.
    const Case cases[] = {{200, 100, 30, true}, {0, 50, 50, false}, {230, 10, 0, true}};
    for (const Case& c : cases) {
        std::string buffer(c.size, '\0');
        AsyncWait wait;
        ASSERT_TRUE(
            f->readAsyncAt(buffer.data(), c.size, c.position, AsyncWait::completion, &wait));
        // The buffer and the wait object are local to the loop, so the read must be over before
        // the next round begins.
        ASSERT_TRUE(wait.wait());
        EXPECT_EQ(wait.bytes, c.bytes) << c.position;
        EXPECT_EQ(wait.error, c.error) << c.position;
        EXPECT_EQ(wait.file, f.get());
        if (c.bytes > 0) {
            EXPECT_EQ(buffer[0], c.position < 200 ? 'x' : 'y');
        }
    }
    // readAsync reads at the current position and leaves it there.
    ASSERT_TRUE(f->seek(220));
    std::string buffer(10, '\0');
    AsyncWait wait;
    ASSERT_TRUE(f->readAsync(buffer.data(), 10, AsyncWait::completion, &wait));
    ASSERT_TRUE(wait.wait());
    EXPECT_EQ(buffer, std::string(10, 'y'));
    EXPECT_EQ(f->getPos(), 220);
    // Closing waits for queued reads; afterwards no record is left in use.
    f->close();
    // The state is asked for through the concrete class, to which the factory's result is cast
    // back.
    EXPECT_FALSE(static_cast<vertix::io::CReadFile*>(f.get())->isBusy());
    // The count of records in use may reach zero a little after the close, so it is polled up to
    // 500 times at 2 milliseconds, about one second.
    for (int i = 0; i < 500 && vertix::io::CReadFile::asyncReadsInFlight() != 0; ++i) {
        usleep(2000);
    }
    EXPECT_EQ(vertix::io::CReadFile::asyncReadsInFlight(), 0);
    EXPECT_FALSE(f->readAsyncAt(buffer.data(), 1, 0, AsyncWait::completion, &wait));
}

TEST_F(DiskFiles, ManyAsynchronousReadsReuseThePool) {
    std::string data(4096, '\0');
    for (size_t i = 0; i < data.size(); ++i) {
        // As 7 and 256 share no factor, the pattern runs through all 256 byte values before it
        // repeats, and neighbouring reads expect different bytes.
        data[i] = static_cast<char>(i * 7);
    }
    put("pool.bin", data);
    Ref<IReadFile> f = vertix::io::createReadFile(path("pool.bin").c_str());
    ASSERT_TRUE(f);
    constexpr int kReads = 100;  // more than the first chunk of records
    std::vector<std::string> buffers(kReads, std::string(16, '\0'));
    // Sized once and not grown: AsyncWait holds a mutex and cannot be moved, and the pending reads
    // keep pointers to the elements.
    std::vector<AsyncWait> waits(kReads);
    // Queues all the reads before waiting for the first, so that many can be pending at once. The
    // last one covers bytes 3960 to 3975, inside the 4096 of the file.
    for (int i = 0; i < kReads; ++i) {
        ASSERT_TRUE(
            f->readAsyncAt(buffers[i].data(), 16, i * 40, AsyncWait::completion, &waits[i]));
    }
    for (int i = 0; i < kReads; ++i) {
        ASSERT_TRUE(waits[i].wait());
        EXPECT_EQ(buffers[i], data.substr(i * 40, 16)) << i;
    }
}

TEST_F(DiskFiles, WriteFilesTruncateOrAppend) {
    const std::string name = path("out.txt");
    {
        Ref<IWriteFile> w = vertix::io::createWriteFile(name.c_str(), false, false);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->getSelf(), w.get());
        EXPECT_EQ(w->write("hello", 5), 5);
        EXPECT_EQ(w->getPos(), 5);
        EXPECT_STREQ(w->getFileName(), name.c_str());
        EXPECT_EQ(std::string(w->getFullPath()), name);
    }
    // The write file was released at the end of the block, so its data is on disk before it is
    // compared.
    EXPECT_EQ(contents("out.txt"), "hello");
    {
        Ref<IWriteFile> w = vertix::io::createWriteFile(name.c_str(), true, false);
        ASSERT_TRUE(w);
        // An appending file starts at the length of the existing contents, here the 5 bytes of
        // "hello".
        EXPECT_EQ(w->getPos(), 5);
        EXPECT_EQ(w->write(" world", 6), 6);
        w->close();
        EXPECT_EQ(w->write("!", 1), 0);
        EXPECT_FALSE(w->seek(0));
        EXPECT_EQ(w->getPos(), 0);
    }
    EXPECT_EQ(contents("out.txt"), "hello world");
    {
        Ref<IWriteFile> w = vertix::io::createWriteFile(name.c_str(), false, false);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->write("ab", 2), 2);
        EXPECT_TRUE(w->seek(0));
        EXPECT_EQ(w->write("X", 1), 1);
    }
    // Opening without append dropped the 11 old bytes, and the seek to 0 then replaced just the
    // first of the two new ones.
    EXPECT_EQ(contents("out.txt"), "Xb");
}

TEST_F(DiskFiles, ChecksummedWritesKeepTheRegisteredChecksumCurrent) {
    const std::string name = path("save.bin");
    put("save.bin", "old contents");
    put("crc.txt", name + " 12345\n");
    ASSERT_TRUE(kqf::FileStream::LoadCrcList(path("crc.txt").c_str(), true));
    // The listed checksum does not match: opening for reading fails.
    EXPECT_FALSE(vertix::io::createReadFile(name.c_str()));

    {
        Ref<IWriteFile> w = vertix::io::createWriteFile(name.c_str(), false, true);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->write("new ", 4), 4);
        // The contents come in two pieces, so the kept checksum has to cover all 12 bytes and not
        // just the latest write.
        EXPECT_EQ(w->write("contents", 8), 8);
    }
    EXPECT_TRUE(kqf::FileStream::CheckCrc(name.c_str(), "new contents", 12));
    Ref<IReadFile> r = vertix::io::createReadFile(name.c_str());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->getSize(), 12);

    // A plain write file leaves the checksum alone, so the change is caught.
    {
        Ref<IWriteFile> w = vertix::io::createWriteFile(name.c_str(), true, false);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->write("!", 1), 1);
    }
    // The file now has 13 bytes while the registered checksum still belongs to the first 12, so
    // the open is refused.
    EXPECT_FALSE(vertix::io::createReadFile(name.c_str()));
}

// An XML document written to disk by the writer and read back by both readers.
TEST_F(DiskFiles, XmlRoundTripThroughDisk) {
    const std::string name = path("scene.xml");
    {
        // Declared before the writer and therefore released after it, so the file is there for as
        // long as the writer exists. Both are gone before the document is opened for reading.
        Ref<IWriteFile> file = vertix::io::createWriteFile(name.c_str(), false, false);
        ASSERT_TRUE(file);
        Ref<vertix::io::CXMLWriter> writer = vertix::io::createXMLWriter(file.get());
        writer->writeDocumentHeader();
        writer->writeStartTag(L"vtx_scene", false, L"version", L"1");
        writer->writeLineBreak();
        writer->writeStartTag(L"node", true, L"name", L"a<b>&\"c\"");
        writer->writeLineBreak();
        writer->writeEndTag(L"vtx_scene");
        writer->writeLineBreak();
    }
    Ref<IReadFile> file = vertix::io::createReadFile(name.c_str());
    ASSERT_TRUE(file);
    Ref<vertix::io::CXMLReader> wide = vertix::io::createXMLReader(file.get());
    ASSERT_TRUE(wide->readNextElement());
    EXPECT_STREQ(wide->nodeName(), L"vtx_scene");
    EXPECT_EQ(wide->attributeInt(L"version"), 1);
    ASSERT_TRUE(wide->readNextElement());
    EXPECT_STREQ(wide->attributeValue(L"name"), L"a<b>&\"c\"");
    // After the self-closing node just the end tag of the root is left, and that does not count as
    // an element.
    EXPECT_FALSE(wide->readNextElement());

    // The first reader has moved through its file, so the second one gets a new handle that starts
    // at the beginning.
    Ref<IReadFile> again = vertix::io::createReadFile(name.c_str());
    Ref<vertix::io::CXMLReaderUTF8> narrow = vertix::io::createXMLReaderUTF8(again.get());
    // The narrow reader recognises the writer's UTF-32 from the bytes and hands out narrow
    // strings.
    EXPECT_EQ(narrow->sourceFormat(), vertix::io::ETF_UTF32_LE);
    ASSERT_TRUE(narrow->readNextElement());
    ASSERT_TRUE(narrow->readNextElement());
    EXPECT_STREQ(narrow->attributeValue("name"), "a<b>&\"c\"");
}

}  // namespace
