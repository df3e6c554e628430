/*
 * Pins down the edges of two kinds of read file: one over a block of memory and one that shows a
 * byte range of a parent file as a file of its own. Where blocks come from counting(), a byte's
 * value is its offset modulo 256, so a value read tells where it came from. The two kinds differ
 * past their limits: a memory file refuses a relative seek beyond its ends, while a range clamps
 * it. Asynchronous results reach the tests through recordCompletion, which fills the AsyncResult
 * passed as user pointer.
 */
#include "vertix/io/memory_read_file.h"
#include "vertix/io/sub_range_read_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

namespace {

using vertix::Ref;
using vertix::io::createMemoryReadFile;
using vertix::io::createSubRangeReadFile;
using vertix::io::IReadFile;

// A block of `n` bytes holding 0, 1, 2, ... (mod 256).
std::vector<uint8_t> counting(size_t n) {
    std::vector<uint8_t> v(n);
    std::iota(v.begin(), v.end(), uint8_t{0});
    return v;
}

struct AsyncResult {
    int calls = 0;
    // -1 is no byte count, so a completion that never ran cannot be mistaken for an empty read.
    int32_t bytes = -1;
    bool error = false;
    IReadFile* file = nullptr;
};

void recordCompletion(int32_t bytes, bool error, IReadFile* file, void* user) {
    auto* r = static_cast<AsyncResult*>(user);
    ++r->calls;
    r->bytes = bytes;
    r->error = error;
    r->file = file;
}

TEST(MemoryReadFile, ReadsAreShortenedAtTheEnd) {
    auto block = counting(10);
    // false leaves the block with the caller, so the vector must outlive the file; true, as used
    // further down, hands over an array made with new[].
    Ref<IReadFile> f = createMemoryReadFile(block.data(), 10, "ten", false);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->getReferenceCount(), 1);
    ASSERT_TRUE(f->seek(8));
    uint8_t out[5] = {};
    EXPECT_EQ(f->read(out, 5), 2);
    EXPECT_EQ(out[0], 8);
    EXPECT_EQ(out[1], 9);
    EXPECT_EQ(f->read(out, 5), 0);
    EXPECT_EQ(f->getPos(), 10);
    EXPECT_STREQ(f->getFileName(), "ten");
    EXPECT_STREQ(f->getFullPath(), "ten");
    EXPECT_TRUE(f->isMemoryFile());
    EXPECT_EQ(f->getReserved(), 0);
}

TEST(MemoryReadFile, SeekStaysInsideTheBlock) {
    // Position 10, just behind the last byte, is valid and 11 is not; a refused seek leaves the
    // position alone. INT64_MAX would overflow if it were simply added to the current position 5.
    struct Case {
        int64_t from;
        int64_t target;
        bool relative;
        bool ok;
        int64_t after;
    };
    const Case cases[] = {
        {0, 10, false, true, 10},       {0, 11, false, false, 0}, {2, -3, true, false, 2},
        {2, -2, true, true, 0},         {5, -1, false, false, 5}, {5, 5, true, true, 10},
        {5, INT64_MAX, true, false, 5},
    };
    auto block = counting(10);
    for (const Case& c : cases) {
        Ref<IReadFile> f = createMemoryReadFile(block.data(), 10, "m", false);
        ASSERT_TRUE(f->seek(c.from));
        EXPECT_EQ(f->seek(c.target, c.relative), c.ok) << c.from << " " << c.target;
        EXPECT_EQ(f->getPos(), c.after) << c.from << " " << c.target;
    }
}

TEST(MemoryReadFile, OwnedBlockLivesUntilTheLastClone) {
    uint8_t* block = new uint8_t[4]{1, 2, 3, 4};
    Ref<IReadFile> original = createMemoryReadFile(block, 4, "owned", true);
    ASSERT_TRUE(original->seek(3));
    Ref<IReadFile> kept = original->clone(true);
    Ref<IReadFile> fresh = original->clone(false);
    original.reset();
    EXPECT_EQ(kept->getPos(), 3);
    EXPECT_EQ(fresh->getPos(), 0);
    EXPECT_STREQ(kept->getFileName(), "owned");
    uint8_t out[4] = {};
    EXPECT_EQ(fresh->read(out, 4), 4);
    EXPECT_EQ(out[3], 4);
    int64_t pos = -1;
    // kept stands at 3 and fresh at 4, yet both give the same pointer: getMemory returns the start
    // of the shared block and reports the position separately.
    EXPECT_EQ(kept->getMemory(&pos), fresh->getMemory());
    EXPECT_EQ(pos, 3);
}

TEST(MemoryReadFile, RefusesNullBlocksAndNegativeLengths) {
    EXPECT_FALSE(createMemoryReadFile(nullptr, 10, "null", false));
    // The block handed over with a refused length is freed, not leaked.
    EXPECT_FALSE(createMemoryReadFile(new uint8_t[8], -1, "negative", true));
    uint8_t byte = 0;
    Ref<IReadFile> empty = createMemoryReadFile(&byte, 0, "empty", false);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->read(&byte, 1), 0);
}

TEST(MemoryReadFile, AsynchronousReadsCompleteAtOnce) {
    auto block = counting(100);
    Ref<IReadFile> f = createMemoryReadFile(block.data(), 100, "m", false);
    std::vector<uint8_t> out(100);
    AsyncResult r;
    EXPECT_TRUE(f->readAsyncAt(out.data(), 100, 70, recordCompletion, &r));
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.bytes, 30);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.file, f.get());
    EXPECT_EQ(out[0], 70);

    // At the end, and past it, nothing is read and the error flag is set.
    EXPECT_TRUE(f->readAsync(out.data(), 10, recordCompletion, &r));
    // readAsync starts at the current position, which the read at 70 has moved to 100.
    EXPECT_EQ(r.bytes, 0);
    EXPECT_TRUE(r.error);
    out[0] = 0xEE;
    EXPECT_TRUE(f->readAsyncAt(out.data(), 10, 500, recordCompletion, &r));
    EXPECT_EQ(r.bytes, 0);
    EXPECT_TRUE(r.error);
    EXPECT_EQ(out[0], 0xEE);
}

// A window over bytes 100 to 149 of a 200-byte parent.
struct SubRange : ::testing::Test {
    void SetUp() override {
        block = counting(200);
        parent = createMemoryReadFile(block.data(), 200, "archive.pak", false);
        ASSERT_TRUE(parent->seek(100));
        // The range starts at the parent's current position, so the seek must come first.
        window = createSubRangeReadFile("entry.txt", parent.get(), 50);
        ASSERT_TRUE(window);
    }
    // Declared first so that it is destroyed last: parent reads this memory without owning it.
    std::vector<uint8_t> block;
    Ref<IReadFile> parent;
    Ref<IReadFile> window;
};

TEST_F(SubRange, ReportsItsRangeAndShortensReads) {
    EXPECT_EQ(window->getSize(), 50);
    EXPECT_EQ(window->getPos(), 0);
    EXPECT_STREQ(window->getFullPath(), "archive.pak/entry.txt");
    EXPECT_STREQ(window->getFileName(), "entry.txt");
    EXPECT_FALSE(window->seek(60));
    EXPECT_TRUE(window->seek(40));
    uint8_t out[80] = {};
    EXPECT_EQ(window->read(out, 80), 10);
    EXPECT_EQ(out[0], 140);
    EXPECT_EQ(out[9], 149);
    EXPECT_EQ(window->read(out, 80), 0);
    EXPECT_EQ(window->getMemory(), nullptr);
    EXPECT_FALSE(window->isMemoryFile());
}

TEST_F(SubRange, RelativeSeeksAreClampedToTheRange) {
    ASSERT_TRUE(window->seek(10));
    // 10 - 500 is clamped to 0 and still counts as success; the absolute seek to -1 below is
    // refused instead.
    EXPECT_TRUE(window->seek(-500, true));
    EXPECT_EQ(window->getPos(), 0);
    uint8_t out = 0;
    EXPECT_EQ(window->read(&out, 1), 1);
    EXPECT_EQ(out, 100);  // never a byte of the parent before the range
    EXPECT_TRUE(window->seek(500, true));
    EXPECT_EQ(window->getPos(), 50);
    EXPECT_FALSE(window->seek(-1));
}

TEST_F(SubRange, ClonesKeepTheRangeAndChooseTheirPosition) {
    ASSERT_TRUE(window->seek(20));
    Ref<IReadFile> fromStart = window->clone(false);
    Ref<IReadFile> kept = window->clone(true);
    EXPECT_EQ(fromStart->getPos(), 0);
    EXPECT_EQ(kept->getPos(), 20);
    EXPECT_EQ(fromStart->getSize(), 50);
    EXPECT_STREQ(kept->getFullPath(), "archive.pak/entry.txt");
    uint8_t out = 0;
    EXPECT_EQ(fromStart->read(&out, 1), 1);
    EXPECT_EQ(out, 100);
}

TEST_F(SubRange, WindowsSharingOneParentReadTheirOwnBytes) {
    ASSERT_TRUE(parent->seek(0));
    Ref<IReadFile> first = createSubRangeReadFile("a", parent.get(), 10, "a", false);
    ASSERT_TRUE(parent->seek(150));
    Ref<IReadFile> second = createSubRangeReadFile("b", parent.get(), 10, "b", false);
    uint8_t a = 0, b = 0;
    for (int i = 0; i < 3; ++i) {
        // The reads alternate, so a window that relied on a position moved by the other would
        // return the wrong byte; the expected pairs are 0 and 150, 1 and 151, 2 and 152.
        ASSERT_EQ(first->read(&a, 1), 1);
        ASSERT_EQ(second->read(&b, 1), 1);
        EXPECT_EQ(a, i);
        EXPECT_EQ(b, 150 + i);
    }
}

TEST_F(SubRange, RangePastTheParentEndGivesShortReads) {
    ASSERT_TRUE(parent->seek(190));
    // A length of 2^40 is accepted at creation; the parent's end cuts the read to 200 - 190 = 10
    // bytes.
    Ref<IReadFile> w = createSubRangeReadFile("tail", parent.get(), int64_t{1} << 40);
    ASSERT_TRUE(w);
    uint8_t out[64] = {};
    EXPECT_EQ(w->read(out, 64), 10);
    EXPECT_EQ(w->read(out, 64), 0);
    // 190 + INT64_MAX does not fit in int64_t, so the size must not wrap to a negative value. The
    // range starts at 190 again, which requires that reading w left the parent's own position
    // unmoved.
    Ref<IReadFile> huge = createSubRangeReadFile("huge", parent.get(), INT64_MAX);
    ASSERT_TRUE(huge);
    EXPECT_GT(huge->getSize(), 0);
    EXPECT_EQ(huge->read(out, 64), 10);
}

TEST_F(SubRange, AsynchronousReadsStayInsideTheRangeAndNameTheParent) {
    AsyncResult r;
    uint8_t out[100] = {};
    EXPECT_TRUE(window->readAsyncAt(out, 100, 20, recordCompletion, &r));
    EXPECT_EQ(r.bytes, 30);
    EXPECT_FALSE(r.error);
    // The callback receives a file other than the window, so a request has to be identified by its
    // user pointer and not by comparing files.
    EXPECT_NE(r.file, window.get());
    EXPECT_EQ(out[0], 120);
    EXPECT_EQ(window->getPos(), 50);
    EXPECT_FALSE(window->readAsyncAt(out, 1, 50, recordCompletion, &r));
    EXPECT_FALSE(window->readAsyncAt(out, 1, -1, recordCompletion, &r));
    // Refused requests return false without running the callback, so the count stays at 1. A
    // memory file instead accepts a read at its end and completes it with the error flag set.
    EXPECT_EQ(r.calls, 1);
}

TEST(SubRangeReadFile, NeedsAParent) {
    EXPECT_FALSE(createSubRangeReadFile("x", nullptr, 10));
}

}  // namespace
