/*
 * Exercises FileStream against real files: each test writes its inputs into the sandbox's
 * documents or bundle folder, opens streams on them, and checks results both through the stream
 * and by reading the file back separately. The checksum list and the asynchronous read thread are
 * reached through static calls, so they are shared by all streams and outlive each one; the
 * fixture resets both after every test. Asynchronous tests pass a collector as the callback's user
 * pointer and wait on it with a deadline. Buffers and collectors must stay alive until their reads
 * have completed.
 */
#include "kqf/file_stream.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "sandbox_fixture.h"

namespace kqf {
namespace {

using testing::ConsoleCapture;

// Makes a relative name resolve under the documents folder. It is combined with the open flags in
// one argument, and GetRootFlags gives just this part back.
constexpr uint32_t kDocs = RootFlags(kRootDocuments);

class FileStreamTest : public testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        docs_ = platform::DocumentsPath();
    }
    void TearDown() override {
        FileStream::StopAsyncThread();  // leave no thread behind for other tests
        // List entries and the save path are static, so without these two calls a later test would
        // inherit them, and its updates could be written to a file of this test.
        FileStream::ClearCrcList();
        FileStream::SetCrcListPath("");
        SandboxTest::TearDown();
    }
    std::string Doc(const std::string& name) const { return docs_ + "/" + name; }

    std::string docs_;
};

// Signed because the lists here are written in signed decimal: a checksum with the top bit set
// comes out negative. Empty text gives 0.
int32_t Crc(const std::string& text) {
    return static_cast<int32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
}

TEST_F(FileStreamTest, ReadWriteOpensAndCreatesButReadOnlyDoesNot) {
    FileStream missing("new.bin", kDocs | kOpenRead);
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_FALSE(std::filesystem::exists(Doc("new.bin")));

    // Read plus write is enough to create the file, without kOpenCreate. The read-only attempt has
    // to come first, since afterwards the file exists.
    FileStream created("new.bin", kDocs | kOpenRead | kOpenWrite);
    ASSERT_TRUE(created.IsOpen());
    EXPECT_EQ(created.GetSize(), 0);
    EXPECT_EQ(created.GetPath(), Doc("new.bin"));
    EXPECT_EQ(created.GetRootFlags(), kDocs);
    EXPECT_TRUE(created.CanRead());
    EXPECT_TRUE(created.CanWrite());
    EXPECT_TRUE(created.IsEof());

    // The file exists by now, so the failure comes from having neither the read nor the write
    // flag.
    FileStream neither("new.bin", kDocs);
    EXPECT_FALSE(neither.IsOpen());
    // An absolute path needs no root flag; the open fails because the path is a directory.
    FileStream folder(docs_.c_str(), kOpenRead);
    EXPECT_FALSE(folder.IsOpen());
}

TEST_F(FileStreamTest, TruncateEmptiesAndAppendStartsAtTheEnd) {
    WriteFile(Doc("t.bin"), "0123456789");
    {
        // The inner scope closes this stream before the same file is read back and reopened for
        // truncation.
        FileStream append("t.bin", kDocs | kOpenWrite | kOpenAppend);
        ASSERT_TRUE(append.IsOpen());
        EXPECT_EQ(append.GetSize(), 10);
        EXPECT_EQ(append.Tell(), 10);
        EXPECT_EQ(append.Write("ab", 2), 2);
        EXPECT_EQ(append.GetSize(), 12);
    }
    EXPECT_EQ(ReadFile(Doc("t.bin")), "0123456789ab");
    FileStream truncated("t.bin", kDocs | kOpenWrite | kOpenTruncate);
    ASSERT_TRUE(truncated.IsOpen());
    EXPECT_EQ(truncated.GetSize(), 0);
    // The stream is still open and nothing was written, so the open itself emptied the file.
    EXPECT_EQ(ReadFile(Doc("t.bin")), "");
}

TEST_F(FileStreamTest, ReadsSeeksAndPeeks) {
    WriteFile(Doc("r.bin"), "hello world");
    FileStream f("r.bin", kDocs | kOpenRead);
    ASSERT_TRUE(f.IsOpen());
    char buf[32] = {};
    // Peek returns data like Read but leaves the position at 0, so the Read below starts from
    // "hello" again.
    EXPECT_EQ(f.Peek(buf, 5), 5);
    EXPECT_EQ(std::string(buf, 5), "hello");
    EXPECT_EQ(f.Tell(), 0);
    EXPECT_EQ(f.Read(buf, 6), 6);
    EXPECT_EQ(f.Tell(), 6);
    // 32 bytes are asked for at position 6 of 11, so 5 are returned. At the end the result is 0,
    // not the -1 of a failure.
    EXPECT_EQ(f.Read(buf, sizeof buf), 5);  // shortened to the size
    EXPECT_EQ(std::string(buf, 5), "world");
    EXPECT_TRUE(f.IsEof());
    EXPECT_EQ(f.Read(buf, sizeof buf), 0);

    // 11 - 5 = 6, the "w". Reading two bytes moves to 8, and the relative seek by -2 returns to 6.
    EXPECT_TRUE(f.Seek(-5, Stream::kSeekEnd));
    EXPECT_EQ(f.Read(buf, 2), 2);
    EXPECT_EQ(std::string(buf, 2), "wo");
    EXPECT_TRUE(f.Seek(-2, Stream::kSeekCurrent));
    EXPECT_EQ(f.Tell(), 6);
    EXPECT_FALSE(f.Seek(-1, Stream::kSeekSet));  // before the start
    EXPECT_EQ(f.Tell(), 6);

    // Positioned reads leave the position alone and stop at the size.
    EXPECT_EQ(f.ReadWithOffset(buf, 4, 1), 4);
    EXPECT_EQ(std::string(buf, 4), "ello");
    // Only 11 - 9 = 2 bytes remain. An offset equal to the size, or far beyond it, gives 0 instead
    // of an error.
    EXPECT_EQ(f.ReadWithOffset(buf, 100, 9), 2);
    EXPECT_EQ(f.ReadWithOffset(buf, 4, 11), 0);
    EXPECT_EQ(f.ReadWithOffset(buf, 4, 500), 0);
    EXPECT_EQ(f.Tell(), 6);
}

// An absolute path names one file whatever the working directory is, even
// when that folder holds a copy of the same path.
TEST_F(FileStreamTest, AnAbsolutePathDoesNotDependOnTheWorkingDirectory) {
    std::filesystem::create_directories(docs_);
    const std::string mirror = root_ + "/mirror";
    // docs_ begins with a slash, so appending it to mirror builds a full copy of the path below
    // the new working directory. An open that lost the leading slash would find "mirror" there
    // instead of "real".
    std::filesystem::create_directories(mirror + docs_);
    WriteFile(Doc("abs.txt"), "real");
    WriteFile(mirror + Doc("abs.txt"), "mirror");
    ASSERT_EQ(::chdir(mirror.c_str()), 0);

    FileStream reader(Doc("abs.txt").c_str(), kOpenRead);
    ASSERT_TRUE(reader.IsOpen());
    char buf[8] = {};
    EXPECT_EQ(reader.Read(buf, sizeof buf), 4);
    EXPECT_EQ(std::string(buf, 4), "real");

    {
        FileStream writer(Doc("new.txt").c_str(), kOpenWrite | kOpenTruncate | kOpenCreate);
        ASSERT_TRUE(writer.IsOpen());
        EXPECT_EQ(writer.Write("written", 7), 7);
    }
    EXPECT_EQ(ReadFile(Doc("new.txt")), "written");
    EXPECT_FALSE(std::filesystem::exists(mirror + Doc("new.txt")));

    // A relative path still resolves under its storage root.
    FileStream relative("abs.txt", kDocs | kOpenRead);
    ASSERT_TRUE(relative.IsOpen());
    EXPECT_EQ(relative.GetPath(), Doc("abs.txt"));
}

TEST_F(FileStreamTest, SeeksThatOverflowAreRefused) {
    WriteFile(Doc("o.bin"), "0123456789");
    FileStream f("o.bin", kDocs | kOpenRead);
    ASSERT_TRUE(f.IsOpen());
    char buf[4] = {};
    ASSERT_EQ(f.Read(buf, 2), 2);
    struct Case {
        int64_t offset;
        int32_t origin;
    };
    // From position 2 in a 10-byte file, 2 + INT64_MAX and 10 + (INT64_MAX - 1) both exceed the
    // 64-bit range. The INT64_MIN cases fit the range but land before the start. All must fail and
    // leave the position at 2.
    const Case cases[] = {{INT64_MAX, Stream::kSeekCurrent},
                          {INT64_MAX - 1, Stream::kSeekEnd},
                          {INT64_MIN, Stream::kSeekCurrent},
                          {INT64_MIN, Stream::kSeekEnd}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_FALSE(f.Seek(c.offset, c.origin));
        EXPECT_EQ(f.Tell(), 2);
    }
    EXPECT_EQ(f.Read(buf, 2), 2);
    EXPECT_EQ(std::string(buf, 2), "23");
}

TEST_F(FileStreamTest, WritesGrowTheSizeAndReachTheDiskAtOnce) {
    FileStream f("w.bin", kDocs | kOpenRead | kOpenWrite | kOpenCreate);
    ASSERT_TRUE(f.IsOpen());
    EXPECT_EQ(f.Write("abcdef", 6), 6);
    // Read through a separate handle while f is still open, so this fails if Write keeps the bytes
    // in a buffer until close.
    EXPECT_EQ(ReadFile(Doc("w.bin")), "abcdef");
    EXPECT_TRUE(f.Seek(2, Stream::kSeekSet));
    // Overwriting two bytes inside the file keeps the size at 6; only the write at the end grows
    // it to 7.
    EXPECT_EQ(f.Write("XY", 2), 2);
    EXPECT_EQ(f.GetSize(), 6);
    EXPECT_TRUE(f.Seek(0, Stream::kSeekEnd));
    EXPECT_EQ(f.Write("!", 1), 1);
    EXPECT_EQ(f.GetSize(), 7);
    EXPECT_EQ(ReadFile(Doc("w.bin")), "abXYef!");
}

TEST_F(FileStreamTest, ABusyStreamRefusesEverything) {
    WriteFile(Doc("b.bin"), "data");
    FileStream f("b.bin", kDocs | kOpenRead | kOpenWrite);
    ASSERT_TRUE(f.IsOpen());
    f.SetBusy(true);
    char c;
    EXPECT_EQ(f.Read(&c, 1), -1);
    EXPECT_EQ(f.GetLastError(), Stream::kErrorBusy);
    EXPECT_EQ(f.Write("x", 1), -1);
    EXPECT_FALSE(f.Seek(0, Stream::kSeekSet));
    // A refused Open must not close the current file: the read after SetBusy(false) still succeeds
    // on it, and that success also resets the error.
    EXPECT_FALSE(f.Open("b.bin", kDocs | kOpenRead));
    EXPECT_EQ(f.GetLastError(), Stream::kErrorBusy);
    f.SetBusy(false);
    EXPECT_EQ(f.Read(&c, 1), 1);
    EXPECT_EQ(f.GetLastError(), Stream::kErrorNone);
}

TEST_F(FileStreamTest, BareNameFirstPrefersTheFileAtTheRoot) {
    WriteFile(Doc("x.bin"), "root");
    std::filesystem::create_directories(Doc("deep/dir"));
    WriteFile(Doc("deep/dir/x.bin"), "deep");
    // Zero-filled and longer than the 4 bytes read, so EXPECT_STREQ finds a terminator.
    char buf[8] = {};
    FileStream bare("deep/dir/x.bin", kDocs | kOpenRead | kOpenBareNameFirst);
    ASSERT_TRUE(bare.IsOpen());
    EXPECT_EQ(bare.Read(buf, 4), 4);
    EXPECT_STREQ(buf, "root");
    FileStream plain("deep/dir/x.bin", kDocs | kOpenRead);
    ASSERT_TRUE(plain.IsOpen());
    EXPECT_EQ(plain.Read(buf, 4), 4);
    EXPECT_STREQ(buf, "deep");
    // With no copy at the root, the flag must fall back to the full relative path.
    std::filesystem::remove(Doc("x.bin"));
    FileStream fallback("deep/dir/x.bin", kDocs | kOpenRead | kOpenBareNameFirst);
    EXPECT_TRUE(fallback.IsOpen());
}

TEST_F(FileStreamTest, HeaderScrambledFilesReadBackPlain) {
    std::string stored = "PAK!rest";
    // Works in place; of these eight bytes only the first four change.
    ScrambleHeader(reinterpret_cast<uint8_t*>(stored.data()), 8, 0, true);
    EXPECT_NE(stored.substr(0, 4), "PAK!");
    EXPECT_EQ(stored.substr(4), "rest");
    WriteFile(Doc("s.pak"), stored);

    FileStream f("s.pak", kDocs | kOpenRead | kOpenScrambled);
    ASSERT_TRUE(f.IsOpen());
    char buf[8];
    EXPECT_EQ(f.Read(buf, 2), 2);
    // This read starts inside the scrambled header and ends in plain data, so unscrambling has to
    // follow the file position, not the start of each read. The positioned read at 2 crosses the
    // same border: "K!" is scrambled, "r" is not.
    EXPECT_EQ(f.Read(buf + 2, 6), 6);
    EXPECT_EQ(std::string(buf, 8), "PAK!rest");
    EXPECT_EQ(f.ReadWithOffset(buf, 3, 2), 3);
    EXPECT_EQ(std::string(buf, 3), "K!r");
    // Without kOpenScrambled the stored bytes come back as they are.
    FileStream raw("s.pak", kDocs | kOpenRead);
    EXPECT_EQ(raw.Read(buf, 8), 8);
    EXPECT_EQ(std::string(buf, 8), stored);
}

TEST_F(FileStreamTest, VerifiesListedFilesAgainstTheirChecksum) {
    WriteFile(Doc("good.bin"), "trusted content");
    WriteFile(Doc("bad.bin"), "tampered content");
    WriteFile(Doc("empty.bin"), "");
    WriteFile(Doc("free.bin"), "anything");
    // Names and values are separated by any mix of spaces, tabs and newlines, and the first entry
    // for a name wins. The list lives in the bundle folder although the files it names are in
    // documents.
    WriteFile(platform::BundlePath() + "/crc.txt",
              "good.bin " + std::to_string(Crc("trusted content")) + "\nbad.bin " +
                  std::to_string(Crc("original content")) + "\n empty.bin\t0\ngood.bin 1\n");
    ASSERT_TRUE(FileStream::LoadCrcList("crc.txt", true));
    EXPECT_TRUE(FileStream::IsCrcListed("good.bin"));
    EXPECT_FALSE(FileStream::IsCrcListed("free.bin"));

    // Capture has to start before the streams are opened, because the messages are printed during
    // the open.
    ConsoleCapture console;
    const uint32_t verify = kDocs | kOpenRead | kOpenVerifyCrc;
    FileStream good("good.bin", verify);
    EXPECT_TRUE(good.IsOpen());  // the second, wrong entry for good.bin was ignored
    FileStream bad("bad.bin", verify);
    EXPECT_FALSE(bad.IsOpen());
    EXPECT_EQ(bad.GetLastError(), Stream::kErrorVerify);
    FileStream empty("empty.bin", verify);
    EXPECT_TRUE(empty.IsOpen());
    // A file that is not listed opens even with verification on, and prints nothing.
    FileStream unlisted("free.bin", verify);
    EXPECT_TRUE(unlisted.IsOpen());
    FileStream unverified("bad.bin", kDocs | kOpenRead);
    EXPECT_TRUE(unverified.IsOpen());
    EXPECT_EQ(console.Text(),
              "Corrupted file : bad.bin\nEmpty file. No crc check to do : empty.bin\n");
}

TEST_F(FileStreamTest, ChecksumListsWithoutValuesAndMalformedLists) {
    WriteFile(platform::BundlePath() + "/names.txt", "a.bin b.bin");
    // With false the list holds names only, and each entry's checksum is 0. CheckCrc therefore
    // accepts empty data for a.bin and rejects "x", while an unlisted name passes with any data
    // here.
    ASSERT_TRUE(FileStream::LoadCrcList("names.txt", false));
    EXPECT_TRUE(FileStream::IsCrcListed("b.bin"));
    EXPECT_TRUE(FileStream::CheckCrc("a.bin", "", 0));  // CRC-32 of nothing is 0
    EXPECT_FALSE(FileStream::CheckCrc("a.bin", "x", 1));
    EXPECT_TRUE(FileStream::CheckCrc("unlisted", "x", 1));

    WriteFile(platform::BundlePath() + "/bad.txt", "c.bin 12 d.bin notanumber e.bin 3");
    // Loading stops at the first bad value and returns false, but entries already read stay: c.bin
    // is listed, d.bin and e.bin are not. A name with no value after it fails the same way.
    EXPECT_FALSE(FileStream::LoadCrcList("bad.txt", true));
    EXPECT_TRUE(FileStream::IsCrcListed("c.bin"));
    EXPECT_FALSE(FileStream::IsCrcListed("d.bin"));
    EXPECT_FALSE(FileStream::IsCrcListed("e.bin"));
    WriteFile(platform::BundlePath() + "/cut.txt", "f.bin");
    EXPECT_FALSE(FileStream::LoadCrcList("cut.txt", true));
    EXPECT_FALSE(FileStream::IsCrcListed("f.bin"));
    EXPECT_FALSE(FileStream::LoadCrcList("absent.txt", true));

    // Unsigned spellings of the same 32 bits are accepted.
    WriteFile(platform::BundlePath() + "/u.txt",
              "g.bin " + std::to_string(static_cast<uint32_t>(Crc("x"))));
    ASSERT_TRUE(FileStream::LoadCrcList("u.txt", true));
    EXPECT_TRUE(FileStream::CheckCrc("g.bin", "x", 1));
    // Replaces the value of a listed name. The call for never.bin shows that SetCrc does not add
    // names.
    FileStream::SetCrc("g.bin", Crc("y"), false);
    EXPECT_TRUE(FileStream::CheckCrc("g.bin", "y", 1));
    FileStream::SetCrc("never.bin", 5, true);
    EXPECT_FALSE(FileStream::IsCrcListed("never.bin"));
}

TEST_F(FileStreamTest, DynamicEntriesFollowUpdatesAndAreSaved) {
    WriteFile(platform::BundlePath() + "/dyn.txt", "save.dat 0\n");
    WriteFile(platform::BundlePath() + "/static.txt", "static.dat\n");
    ASSERT_TRUE(FileStream::LoadCrcList("dyn.txt", true));
    ASSERT_TRUE(FileStream::LoadCrcList("static.txt", false));
    FileStream::UpdateCrc("static.dat", "ignored", 7);  // not dynamic
    EXPECT_TRUE(FileStream::CheckCrc("static.dat", "", 0));
    FileStream::UpdateCrc("save.dat", "part one,", 9);  // no list path: memory only
    // Each update continues the checksum from the previous one, starting at 0, so chunks of 9 and
    // 8 bytes equal one pass over all 17.
    FileStream::UpdateCrc("save.dat", "part two", 8);
    EXPECT_TRUE(FileStream::CheckCrc("save.dat", "part one,part two", 17));

    FileStream::SetCrcListPath(Doc("dyn.crc"));
    FileStream::SetCrc("other.dat", 1, true);  // unlisted: ignored
    FileStream::UpdateCrc("save.dat", "!", 1);
    // Only save.dat is written: static.dat is in the list too but is left out of the saved file.
    EXPECT_EQ(ReadFile(Doc("dyn.crc")),
              "save.dat " + std::to_string(Crc("part one,part two!")) + "\n");
}

// Collects completions and lets the test wait for them with a deadline.
struct Completions {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int64_t> results;

    // The user pointer carries the collector. The stream must still be open when a completion
    // runs, even if Close is already waiting for it.
    static void Record(int64_t result, Stream* stream, void* user) {
        auto* self = static_cast<Completions*>(user);
        EXPECT_TRUE(stream->IsOpen());
        std::lock_guard<std::mutex> lock(self->mutex);
        self->results.push_back(result);
        // Notified while the lock is held, so a waiter cannot return and destroy the collector
        // before this call has finished with it.
        self->changed.notify_all();
    }

    bool WaitFor(size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate covers completions that arrived before the wait as well as spurious
        // wake-ups. False means ten seconds passed without enough results.
        return changed.wait_for(lock, std::chrono::seconds(10),
                                [&] { return results.size() >= count; });
    }
};

std::string Pattern(size_t size) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        // i * 31 alone repeats every 256 bytes; the i / 251 term breaks that up. Byte 0 is 0,
        // while byte 256 is (7936 + 1) & 0xff = 1, so a chunk copied to the wrong place shows.
        data[i] = static_cast<char>((i * 31 + i / 251) & 0xff);
    }
    return data;
}

TEST_F(FileStreamTest, AsyncReadsArriveInOrderAcrossChunks) {
    const std::string data = Pattern(100000);
    WriteFile(Doc("async.bin"), data);
    FileStream f("async.bin", kDocs | kOpenRead);
    ASSERT_TRUE(f.IsOpen());
    std::vector<char> whole(data.size());
    std::vector<char> tail(10);
    std::vector<char> past(10);
    Completions done;
    ASSERT_TRUE(f.ReadAsync(whole.data(), static_cast<int64_t>(whole.size()), 0,
                            &Completions::Record, &done));
    ASSERT_TRUE(f.ReadAsync(tail.data(), 10, 99990, &Completions::Record, &done));
    // Runs 5 bytes past the end of the 100000-byte file. An asynchronous read reports -1 here,
    // where Read and ReadWithOffset would return the shorter count.
    ASSERT_TRUE(f.ReadAsync(past.data(), 10, 99995, &Completions::Record, &done));
    ASSERT_TRUE(done.WaitFor(3));
    EXPECT_EQ(done.results, (std::vector<int64_t>{100000, 10, -1}));
    EXPECT_EQ(std::string(whole.data(), whole.size()), data);
    EXPECT_EQ(std::string(tail.data(), 10), data.substr(99990));
    // The thread stays alive with nothing left to do, until it is stopped.
    EXPECT_TRUE(FileStream::IsAsyncThreadRunning());
    FileStream::StopAsyncThread();
    EXPECT_FALSE(FileStream::IsAsyncThreadRunning());
}

TEST_F(FileStreamTest, CloseWaitsForQueuedAsyncReads) {
    const std::string data = Pattern(64 * 1024);
    WriteFile(Doc("c.bin"), data);
    Completions done;
    std::vector<std::vector<char>> buffers(8, std::vector<char>(data.size()));
    {
        FileStream f("c.bin", kDocs | kOpenRead);
        ASSERT_TRUE(f.IsOpen());
        for (auto& buffer : buffers) {
            ASSERT_TRUE(f.ReadAsync(buffer.data(), static_cast<int64_t>(buffer.size()), 0,
                                    &Completions::Record, &done));
        }
        // No WaitFor comes first: Close itself must block until all eight completions have been
        // recorded.
        f.Close();
        std::lock_guard<std::mutex> lock(done.mutex);
        EXPECT_EQ(done.results.size(), buffers.size());
    }
    // The count alone would also be met by reads that ended with -1, so the contents are compared
    // too. The buffers are declared outside the scope for this.
    for (auto& buffer : buffers) {
        EXPECT_EQ(std::string(buffer.data(), buffer.size()), data);
    }
    // Stopping and queueing again brings the thread back.
    FileStream::StopAsyncThread();
    FileStream g("c.bin", kDocs | kOpenRead);
    char first[4];
    Completions again;
    ASSERT_TRUE(g.ReadAsync(first, 4, 0, &Completions::Record, &again));
    ASSERT_TRUE(again.WaitFor(1));
    EXPECT_EQ(again.results[0], 4);
    FileStream::StopAsyncThread();
}

// A completion that closes its own stream must not wait for itself; the
// stream's other queued reads end with -1.
struct SelfClosing {
    FileStream* stream = nullptr;
    Completions* done = nullptr;
    static void CloseOnFirst(int64_t result, Stream* stream, void* user) {
        auto* self = static_cast<SelfClosing*>(user);
        // Close is called before taking the lock: should it deliver the cancelled read's
        // completion from within the call, Count would lock the same non-recursive mutex.
        stream->Close();
        std::lock_guard<std::mutex> lock(self->done->mutex);
        self->done->results.push_back(result);
        self->done->changed.notify_all();
    }
    // Unlike Completions::Record, does not expect an open stream, since the close may already have
    // happened.
    static void Count(int64_t result, Stream*, void* user) {
        auto* self = static_cast<SelfClosing*>(user);
        std::lock_guard<std::mutex> lock(self->done->mutex);
        self->done->results.push_back(result);
        self->done->changed.notify_all();
    }
};

TEST_F(FileStreamTest, ACompletionMayCloseItsStream) {
    WriteFile(Doc("self.bin"), Pattern(4096));
    FileStream f("self.bin", kDocs | kOpenRead);
    ASSERT_TRUE(f.IsOpen());
    Completions done;
    SelfClosing self{&f, &done};
    char a[16];
    char b[16];
    ASSERT_TRUE(f.ReadAsync(a, 16, 0, &SelfClosing::CloseOnFirst, &self));
    ASSERT_TRUE(f.ReadAsync(b, 16, 16, &SelfClosing::Count, &self));
    ASSERT_TRUE(done.WaitFor(2));
    // CloseOnFirst records its 16 only after Close has returned, so two results mean the stream is
    // already closed.
    EXPECT_FALSE(f.IsOpen());
    f.Close();  // nothing pending any more: returns at once
    // The second read was cancelled by the close, or found the stream closed.
    std::lock_guard<std::mutex> lock(done.mutex);
    std::vector<int64_t> results = done.results;
    // The order is not fixed: -1 comes first if the second read's completion runs before
    // CloseOnFirst takes the lock.
    std::sort(results.begin(), results.end());
    EXPECT_EQ(results, (std::vector<int64_t>{-1, 16}));
}

// Leaving the process with the I/O thread asleep in its wait must neither hang
// nor crash: the thread is stopped and joined on the way out.
TEST_F(FileStreamTest, ProcessExitStopsTheIoThread) {
    // This style runs the test binary again for the child process instead of continuing in a bare
    // fork, which would not carry over other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    WriteFile(Doc("exit.bin"), "bytes");
    // Code 7 means the thread was still running when exit was called, 1 that it was not. A hang
    // never yields a code and a crash ends in a signal, so neither passes. std::exit does not
    // destroy local objects, hence the explicit Close.
    EXPECT_EXIT(
        {
            FileStream f("exit.bin", kDocs | kOpenRead);
            char buf[5];
            Completions done;
            f.ReadAsync(buf, 5, 0, &Completions::Record, &done);
            done.WaitFor(1);
            f.Close();
            std::exit(FileStream::IsAsyncThreadRunning() ? 7 : 1);
        },
        ::testing::ExitedWithCode(7), "");
}

}  // namespace
}  // namespace kqf
