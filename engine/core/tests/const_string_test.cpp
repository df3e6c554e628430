/*
 * Tests the interning of strings and arrays: equal content shares one counted entry, and the entry
 * goes away with its last handle. Most checks read exact entry, bucket and reference counts, so
 * they depend on the pools being empty at the start. The fixture provides that by starting and
 * stopping the engine around each test, while the threaded test does both itself.
 */
#include "vertix/core/const_string.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "vertix/engine.h"
#include "vertix/video/transform_feedback_output_type.h"

namespace vertix::core {
namespace {

using Pool = SConstString::TPool;

class ConstStringTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(initEngine()); }
    void TearDown() override { EXPECT_TRUE(exitEngine()); }
};

// The std::string keeps its characters at another address than the literal, so equal c_str()
// pointers show that the text was looked up by content. The count of 2 stands for a and b.
TEST_F(ConstStringTest, EqualTextsShareOneEntry) {
    std::string text = "diffuseColor";
    SConstString a(text.c_str());
    SConstString b("diffuseColor");
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.c_str(), b.c_str());
    EXPECT_EQ(a.getEntry()->refCount.load(), 2u);
    EXPECT_EQ(Pool::getEntryCount(), 1u);
    EXPECT_EQ(a.size(), 12u);
    EXPECT_STREQ(a.c_str(), "diffuseColor");
    EXPECT_FALSE(a == SConstString("diffusecolor"));
}

// The empty text has a shared entry outside the count, so the pool still reports 0. A null pointer
// gives a handle with no entry, which tests false and differs from the empty name.
TEST_F(ConstStringTest, EmptyTextIsTheSentinelAndNullIsNoName) {
    SConstString empty("");
    EXPECT_TRUE(empty);
    EXPECT_EQ(empty.getEntry(), Pool::getEmptyEntry());
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_STREQ(empty.c_str(), "");
    EXPECT_EQ(Pool::getEntryCount(), 0u);
    SConstString none;
    EXPECT_FALSE(none);
    EXPECT_FALSE(none == empty);
    EXPECT_EQ(SConstString(nullptr).getEntry(), nullptr);
}

TEST_F(ConstStringTest, FindingANeverInternedTextAddsNothing) {
    SConstString kept("kept");
    EXPECT_FALSE(SConstString::find("missing"));
    EXPECT_EQ(Pool::getEntryCount(), 1u);
    SConstString found = SConstString::find("kept");
    EXPECT_EQ(found, kept);
    // A successful find returns a counting handle: one reference for kept, one for found.
    EXPECT_EQ(kept.getEntry()->refCount.load(), 2u);
}

// The copy adds a reference and the move only passes it on, so three handles amount to a count of
// 2. Interning the text again later starts afresh at 1.
TEST_F(ConstStringTest, DroppingTheLastHandleFreesTheEntry) {
    {
        SConstString a("transient");
        SConstString copy = a;
        SConstString moved = std::move(copy);
        EXPECT_EQ(a.getEntry()->refCount.load(), 2u);
    }
    EXPECT_EQ(Pool::getEntryCount(), 0u);
    EXPECT_FALSE(SConstString::find("transient"));
    SConstString again("transient");
    EXPECT_EQ(Pool::getEntryCount(), 1u);
    EXPECT_EQ(again.getEntry()->refCount.load(), 1u);
}

// Filling all 32 buckets does not grow the table; the next request does, even for a known text.
// The entry count plays no part in that last step, and the names must still be found after the
// move to 64 buckets.
TEST_F(ConstStringTest, TableGrowsBeforeTheSearchOnceFull) {
    std::vector<SConstString> names;
    for (int i = 0; i < 32; ++i) {
        names.emplace_back(("name" + std::to_string(i)).c_str());
    }
    EXPECT_EQ(Pool::getBucketCount(), 32u);
    EXPECT_EQ(Pool::getEntryCount(), 32u);
    SConstString existing("name3");  // already there: still grows first
    EXPECT_EQ(Pool::getBucketCount(), 64u);
    EXPECT_EQ(existing, names[3]);
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(SConstString::find(("name" + std::to_string(i)).c_str()), names[i]);
    }
}

TEST_F(ConstStringTest, ArraysOfNamesAreInternedAndHoldTheirNames) {
    SConstStringArray array;
    {
        SConstString names[] = {SConstString("position"), SConstString("normal")};
        // Once the block ends, this array is the only holder of both names; clearing it below must
        // therefore free the array entry first and then the two strings.
        array = SConstStringArray(names, 2);
        SConstStringArray same(names, 2);
        EXPECT_EQ(same, array);
        SConstString reversed[] = {names[1], names[0]};
        EXPECT_FALSE(SConstStringArray(reversed, 2) == array);
    }
    // The names live on through the array.
    EXPECT_TRUE(SConstString::find("position"));
    EXPECT_EQ(array.size(), 2u);
    EXPECT_STREQ(array[1].c_str(), "normal");
    array = SConstStringArray();
    EXPECT_EQ(SConstStringArray::getEntryCount(), 0u);
    EXPECT_FALSE(SConstString::find("position"));
    EXPECT_EQ(Pool::getEntryCount(), 0u);
    EXPECT_EQ(SConstStringArray(nullptr, 0).getEntry(), SConstStringArray::getEmptyEntry());
}

// Equal hashes put both one-element arrays on the same search path, so only comparing the elements
// can keep them apart. The count of 2 shows that they were not merged.
TEST_F(ConstStringTest, EmptyNameHashesLikeAnAbsentNameButDiffers) {
    SConstString empty("");
    SConstString absent;
    uint64_t withEmpty = TDefaultConstArrayTraits::hash(1, &empty);
    uint64_t withAbsent = TDefaultConstArrayTraits::hash(1, &absent);
    EXPECT_EQ(withEmpty, withAbsent);
    SConstString x("x");
    EXPECT_NE(TDefaultConstArrayTraits::hash(1, &x), withAbsent);
    SConstStringArray a(&empty, 1);
    SConstStringArray b(&absent, 1);
    EXPECT_FALSE(a == b);
    EXPECT_EQ(SConstStringArray::getEntryCount(), 2u);
}

TEST_F(ConstStringTest, TransformFeedbackTypeArraysAreInterned) {
    using Types = SConstArray<video::E_TRANSFORM_FEEDBACK_OUTPUT_TYPE, TDefaultConstArrayTraits>;
    video::E_TRANSFORM_FEEDBACK_OUTPUT_TYPE types[] = {video::ETFOT_FLOAT4, video::ETFOT_UINT2};
    Types a(types, 2);
    Types b(types, 2);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a[1], video::ETFOT_UINT2);
    // A leading part of a stored array is not a match, and searching for it adds no entry.
    EXPECT_FALSE(Types::find(types, 1));
    EXPECT_EQ(Types::getEntryCount(), 1u);
}

TEST_F(ConstStringTest, ShutdownFreesEntriesStillInThePools) {
    // Handles must not outlive shutdown, so these are never destroyed: the
    // entries they point at are freed by the shutdown (no leak is reported).
    alignas(SConstString) unsigned char name[sizeof(SConstString)];
    alignas(SConstStringArray) unsigned char list[sizeof(SConstStringArray)];
    auto* kept = new (name) SConstString("left over");
    new (list) SConstStringArray(kept, 1);
    EXPECT_EQ(Pool::getEntryCount(), 1u);
    EXPECT_TRUE(exitEngine());
    EXPECT_EQ(Pool::getBucketCount(), 0u);
    // TearDown expects exitEngine to succeed, so the engine has to be running again; the new pool
    // must start without the old name.
    EXPECT_TRUE(initEngine());
    EXPECT_EQ(Pool::getEntryCount(), 0u);
}

TEST(ConstStringThreads, ConcurrentInterningSharesEntriesAndFreesThemAll) {
    ASSERT_TRUE(initEngine());
    // Few names and many rounds keep last drops and new interning of the same
    // text racing each other.
    constexpr int kThreads = 6;
    constexpr int kRounds = 5000;
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    SConstString anchor("anchor");
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                // Only n0 to n3 occur. The offset t makes thread 0 begin at n0 and thread 5 at n1,
                // so six threads keep meeting on four texts.
                std::string text = "n" + std::to_string((i + t) % 4);
                SConstString a(text.c_str());
                SConstString b = SConstString::find(text.c_str());
                SConstString c("anchor");
                // a holds the entry during the search, so find must return the same one whatever
                // the other threads drop.
                if (!(a == b) || std::string(a.c_str()) != text || !(c == anchor)) {
                    ++mismatches;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(Pool::getEntryCount(), 1u);  // only the anchor is still held
    EXPECT_EQ(anchor.getEntry()->refCount.load(), 1u);
    // The anchor would otherwise be destroyed at the end of the test, after the shutdown, so it
    // lets go of its entry first.
    anchor = SConstString();
    EXPECT_TRUE(exitEngine());
}

}  // namespace
}  // namespace vertix::core
