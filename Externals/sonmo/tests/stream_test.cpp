/*
 * Checks file, memory and segment streams through the cursors they hand out. The fixture runs one
 * set of expectations over three sources holding the same 100 bytes; the tests after it take up
 * what belongs to a single kind, such as buffering, ownership or a shared cursor. The stream makes
 * the cursor, the cursor does the reading, and it is given back before its stream goes.
 */
#include "sonmo/stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sonmo/debug_json_writer.h"
#include "sonmo/file_system.h"
#include "sonmo_memory.h"
#include "sound_test_support.h"

namespace {

using sonmo::MemoryBufferParams;
using sonmo::StreamCursorInterface;
using sonmo::StreamInterface;
using sonmo_test::SoundSandbox;

// The letters A to Z over and over, so a byte tells its offset modulo 26: offset 50 holds Y (50 %
// 26 = 24) and offset 90 holds M.
std::string Hundred() {
    std::string text;
    for (int i = 0; i < 100; ++i) {
        text.push_back(static_cast<char>('A' + i % 26));
    }
    return text;
}

// The same checks over each kind of cursor on a 100-byte source.
class StreamKinds : public testing::TestWithParam<int> {
protected:
    // Leaves stream_ and cursor_ ready whichever source the parameter picks. A failed ASSERT ends
    // only this method; googletest still calls TearDown, which therefore checks the streams for
    // null.
    void SetUp() override {
        const std::string path = box_.Write("hundred.raw", Hundred());
        data_ = Hundred();
        // Neither copied nor owned: the stream reads data_ in place, so data_ has to stay
        // unchanged until TearDown.
        MemoryBufferParams params{data_.data(), 100, false, false};
        switch (GetParam()) {
            case 0:
                stream_ = sonmo::CreateStream(1, path.c_str());
                break;
            case 1:
                stream_ = sonmo::CreateStream(0, &params);
                break;
            default: {
                // A segment [7, 107) of a 120-byte memory stream.
                outer_ = "0123456" + data_ + "0123456789012";
                MemoryBufferParams whole{outer_.data(), 120, false, false};
                outerStream_ = sonmo::CreateStream(0, &whole);
                outerCursor_ = outerStream_->CreateNewCursor();
                // The segment reads through outerCursor_, which has to live as long as it does.
                // Offset 7 skips the digits in front and length 100 stops before the 13 behind, so
                // overrunning the segment would bring back digits.
                stream_ = SONMO_NEW(sonmo::StreamNativeSegment,
                                    sonmo::NativeSegmentParams{outerCursor_, 7, 100});
            }
        }
        ASSERT_NE(stream_, nullptr);
        cursor_ = stream_->CreateNewCursor();
        ASSERT_NE(cursor_, nullptr);
    }
    // The segment goes first because it refers to outerCursor_; only then are the outer cursor and
    // its stream released. The file and memory cases leave outerStream_ null.
    void TearDown() override {
        if (stream_ != nullptr) {
            stream_->DestroyCursor(cursor_);
            sonmo::DestroyStream(stream_);
        }
        if (outerStream_ != nullptr) {
            outerStream_->DestroyCursor(outerCursor_);
            sonmo::DestroyStream(outerStream_);
        }
    }

    SoundSandbox box_;
    std::string data_;
    std::string outer_;
    StreamInterface* outerStream_ = nullptr;
    StreamCursorInterface* outerCursor_ = nullptr;
    StreamInterface* stream_ = nullptr;
    StreamCursorInterface* cursor_ = nullptr;
};

TEST_P(StreamKinds, SeeksFromEachOriginAndReadsToTheEnd) {
    EXPECT_EQ(cursor_->GetSize(), 100);
    char buffer[128] = {};
    EXPECT_EQ(cursor_->Read(buffer, 10), 10);
    EXPECT_EQ(std::string(buffer, 10), data_.substr(0, 10));
    // Origin 2 counts back from the end.
    ASSERT_EQ(cursor_->Seek(10, 2), 0);
    EXPECT_EQ(cursor_->Tell(), 90);
    EXPECT_EQ(cursor_->Read(buffer, 50), 10);
    EXPECT_EQ(std::string(buffer, 10), data_.substr(90));
    EXPECT_TRUE(cursor_->IsEndOfStream());
    ASSERT_EQ(cursor_->Seek(-30, 1), 0);
    EXPECT_EQ(cursor_->Tell(), 70);
    // The end itself is a legal position, 100 of 100, where reads return 0; one further, or below
    // 0, is refused with -1.
    ASSERT_EQ(cursor_->Seek(100, 0), 0);
    EXPECT_TRUE(cursor_->IsEndOfStream());
    EXPECT_EQ(cursor_->Read(buffer, 10), 0);
    EXPECT_EQ(cursor_->Seek(101, 0), -1);
    EXPECT_EQ(cursor_->Seek(-1, 0), -1);
    EXPECT_EQ(cursor_->Read(buffer, 0), 0);
    ASSERT_EQ(cursor_->Seek(0, 0), 0);
    EXPECT_EQ(cursor_->Read(buffer, 128), 100);
    EXPECT_EQ(std::string(buffer, 100), data_);
}

INSTANTIATE_TEST_SUITE_P(FileMemorySegment, StreamKinds, testing::Values(0, 1, 2));

TEST(SonmoFileStream, SeeksInsideTheBufferWithoutTheFileAndLearnsItsSizeOnce) {
    SoundSandbox box;
    const std::string path = box.Write("hundred.raw", Hundred());
    StreamInterface* stream = sonmo::CreateStream(1, path.c_str());
    // The size is -2 until a cursor has been made; the first successful CreateNewCursor turns it
    // into 100, while the missing file below stays at -2.
    EXPECT_EQ(stream->GetSize(), -2);
    auto* cursor = static_cast<sonmo::StreamCFileCursor*>(stream->CreateNewCursor());
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(stream->GetSize(), 100);
    char buffer[16];
    ASSERT_EQ(cursor->Read(buffer, 10), 10);
    ASSERT_EQ(cursor->Seek(0, 0), 0);
    EXPECT_TRUE(cursor->LastSeekBuffered());
    EXPECT_EQ(cursor->Read(buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "ABC");
    // A failed seek forgets the position: the next Tell asks the file.
    EXPECT_EQ(cursor->Seek(101, 0), -1);
    // 100 and not 3, where the cursor stood before the failed seek, so a caller going on from a
    // known place has to seek again first.
    EXPECT_EQ(cursor->Tell(), 100);
    ASSERT_EQ(cursor->Seek(50, 0), 0);
    EXPECT_EQ(cursor->Read(buffer, 2), 2);
    EXPECT_EQ(std::string(buffer, 2), Hundred().substr(50, 2));

    sonmo::DebugJsonWriter writer;
    EXPECT_EQ(cursor->DumpDebugInfo(&writer, sonmo::kDumpStreamSize | sonmo::kDumpStreamPosition),
              0);
    EXPECT_EQ(
        writer.Text(),
        "{\"type\":\"FileStream\",\"size\":100,\"position\":52,\"file_path\":\"" + path + "\"}");
    stream->DestroyCursor(cursor);
    sonmo::DestroyStream(stream);

    StreamInterface* missing = sonmo::CreateStream(1, box.Path("missing.raw").c_str());
    EXPECT_EQ(missing->CreateNewCursor(), nullptr);
    EXPECT_EQ(missing->GetSize(), -2);
    sonmo::DestroyStream(missing);
    const std::string empty = box.Write("empty.raw", std::string());
    StreamInterface* nothing = sonmo::CreateStream(1, empty.c_str());
    EXPECT_EQ(nothing->CreateNewCursor(), nullptr);
    sonmo::DestroyStream(nothing);
    EXPECT_EQ(sonmo::CreateStream(7, nullptr), nullptr);
}

TEST(SonmoFileStream, ReadsLongerThanTheBufferCrossRefills) {
    SoundSandbox box;
    std::vector<uint8_t> big(100000);
    for (size_t i = 0; i < big.size(); ++i) {
        // i * 7 alone repeats every 256 bytes; the i / 251 term breaks that. Bytes 32768 apart
        // differ by 130 or 131, so a block taken from the wrong place can't compare equal.
        big[i] = static_cast<uint8_t>(i * 7 + i / 251);
    }
    const std::string path = box.Write("big.raw", big);
    StreamInterface* stream = sonmo::CreateStream(1, path.c_str());
    StreamCursorInterface* cursor = stream->CreateNewCursor();
    std::vector<uint8_t> back(big.size());
    size_t at = 0;
    // Odd request sizes end inside, at and across the buffer's edges.
    for (int32_t step : {1, 32767, 32768, 5000, 40000}) {
        // The reads end at 1, 32768, 65536 and 70536; the request for 40000 then meets the end and
        // returns 29464, which keeps it within back.
        at += static_cast<size_t>(cursor->Read(back.data() + at, step));
    }
    at += static_cast<size_t>(cursor->Read(back.data() + at, 100000));
    EXPECT_EQ(at, big.size());
    EXPECT_EQ(back, big);
    ASSERT_EQ(cursor->Seek(65536 + 3, 0), 0);
    uint8_t one = 0;
    EXPECT_EQ(cursor->Read(&one, 1), 1);
    EXPECT_EQ(one, big[65539]);
    stream->DestroyCursor(cursor);
    sonmo::DestroyStream(stream);
}

TEST(SonmoMemoryStream, OwnershipFollowsCopyAndTakeOwnership) {
    const char text[] = "memory";
    // Copy only: its own copy, freed by the stream.
    MemoryBufferParams copy{text, 6, true, false};
    sonmo::StreamMemoryBuffer copied(&copy);
    EXPECT_NE(copied.GetData(), reinterpret_cast<const uint8_t*>(text));
    EXPECT_TRUE(copied.OwnsData());
    // Neither: the caller's bytes, never freed.
    MemoryBufferParams borrow{text, 6, false, false};
    sonmo::StreamMemoryBuffer borrowed(&borrow);
    EXPECT_EQ(borrowed.GetData(), reinterpret_cast<const uint8_t*>(text));
    EXPECT_FALSE(borrowed.OwnsData());
    // Both: the caller's block, freed at destruction (the sanitizer checks the free).
    void* block = SONMO_ALLOC(6);
    std::memcpy(block, text, 6);
    MemoryBufferParams both{block, 6, true, true};
    {
        // Takes over block, which came from SONMO_ALLOC; the closing brace destroys the stream and
        // the block with it, so the test neither frees nor touches it afterwards.
        sonmo::StreamMemoryBuffer owner(&both);
        EXPECT_EQ(owner.GetData(), block);
        EXPECT_TRUE(owner.OwnsData());
    }
    sonmo::StreamMemoryBuffer empty(nullptr);
    EXPECT_EQ(empty.GetSize(), 0);
    EXPECT_EQ(empty.CreateNewCursor(), nullptr);

    // ReadRef points into the stream's own bytes.
    StreamCursorInterface* cursor = borrowed.CreateNewCursor();
    EXPECT_TRUE(cursor->HasDirectAccess());
    const void* at = nullptr;
    EXPECT_EQ(cursor->ReadRef(&at, 4), 4);
    EXPECT_EQ(at, text);
    // Two of the four bytes asked for are left, so the count is 2 and the pointer lands on "ry"
    // inside text.
    EXPECT_EQ(cursor->ReadRef(&at, 4), 2);
    EXPECT_EQ(at, text + 4);
    EXPECT_TRUE(cursor->IsEndOfStream());
    sonmo::DebugJsonWriter writer;
    cursor->DumpDebugInfo(&writer, sonmo::kDumpStreamPosition);
    EXPECT_EQ(writer.Text(), "{\"type\":\"Memory\",\"position\":6}");
    borrowed.DestroyCursor(cursor);
}

// Both segments move the one shared cursor, so its position belongs to whoever read last. Reading
// in turns shows that each segment goes to its own place first: otherwise c, reading after a had
// moved the cursor to 1, would get an 'a' instead of the 'c' at offset 10.
TEST(SonmoSegmentStream, CursorsSharingOneContainingCursorEachReadTheirOwnBytes) {
    const std::string whole = "aaaaaBBBBBccccc";
    MemoryBufferParams params{whole.data(), 15, false, false};
    sonmo::StreamMemoryBuffer stream(&params);
    StreamCursorInterface* shared = stream.CreateNewCursor();
    sonmo::StreamNativeSegment first(sonmo::NativeSegmentParams{shared, 0, 5});
    sonmo::StreamNativeSegment third(sonmo::NativeSegmentParams{shared, 10, 5});
    StreamCursorInterface* a = first.CreateNewCursor();
    StreamCursorInterface* c = third.CreateNewCursor();
    std::string readA;
    std::string readC;
    char ch = 0;
    for (int i = 0; i < 6; ++i) {
        if (a->Read(&ch, 1) == 1) {
            readA.push_back(ch);
        }
        if (c->Read(&ch, 1) == 1) {
            readC.push_back(ch);
        }
    }
    EXPECT_EQ(readA, "aaaaa");
    EXPECT_EQ(readC, "ccccc");
    EXPECT_TRUE(a->IsEndOfStream());
    sonmo::StreamNativeSegment empty(sonmo::NativeSegmentParams{shared, 0, 0});
    EXPECT_EQ(empty.CreateNewCursor(), nullptr);
    // A segment without a containing cursor still makes a cursor, but seek and tell on it return
    // -1 and it reports the end of the stream.
    sonmo::StreamNativeSegment orphan(sonmo::NativeSegmentParams{nullptr, 0, 4});
    StreamCursorInterface* lost = orphan.CreateNewCursor();
    EXPECT_EQ(lost->Seek(0, 0), -1);
    EXPECT_EQ(lost->Tell(), -1);
    EXPECT_TRUE(lost->IsEndOfStream());
    orphan.DestroyCursor(lost);
    first.DestroyCursor(a);
    third.DestroyCursor(c);
    stream.DestroyCursor(shared);
}

}  // namespace
