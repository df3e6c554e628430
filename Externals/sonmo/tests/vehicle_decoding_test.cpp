// The vehicle sounds' package access and decoding thread over packages of
// our writer: the header check and reader, both cursor kinds, pooled
// segment bytes, rings filled ahead by "VehicleSoundsDecoding", deferred
// deletion and the thread's idle end.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "VehicleSounds/vs_decoding.h"
#include "VehicleSounds/vs_stream.h"
#include "sonmo/file_system.h"
#include "sonmo_memory.h"
#include "sound_test_support.h"
#include "sound_writer/zwvs_writer.h"

namespace {

using sonmo_test::SoundSandbox;
using vehicle_sounds::VSBufferPool;
using vehicle_sounds::VSDecodingManager;
using vehicle_sounds::VSSegment;
using vehicle_sounds::VSSound;
using vehicle_sounds::VSStream;

// Polls `done` every 2 ms against the steady clock, so a change of the wall clock can't shorten or
// stretch the wait. The closing call to `done` gives one more try after the deadline, which counts
// a condition that came true during the last sleep. The predicate may run many times, so any
// progress it makes must survive a false result.
bool WaitUntil(const std::function<bool()>& done, double seconds = 5.0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

// A package of one chunk "Segm" (its payload unread here) and `frames` mono
// 16-bit frames of a ramp as its only segment.
std::vector<uint8_t> RampPackage(int32_t frames, const std::string& version = "0.1.0") {
    sound_writer::ZwvsPackage package;
    package.version = version;
    // Four bytes of tag, four of length and these four of payload make a 12-byte chunk. After the
    // 24-byte fixed part, segment data therefore starts at byte 36 of the file.
    sound_writer::AppendZwvsChunk(&package.chunks, "Segm", {1, 0, 0, 0});
    // Frame i holds the value i, low byte first, so a byte or sample that is read tells where it
    // came from: frame 300 is stored as 0x2C, 0x01. Read back as signed samples this holds up to
    // frame 32767.
    for (int32_t i = 0; i < frames; ++i) {
        package.segmentData.push_back(static_cast<uint8_t>(i));
        package.segmentData.push_back(static_cast<uint8_t>(i >> 8));
    }
    return sound_writer::WriteZwvs(package);
}

// The default mode 0 is the one the ring test plays from; the whole-segment test passes 1. The
// size is in bytes, two for each mono frame.
VSSegment RampSegment(int32_t frames, int32_t mode = 0) {
    VSSegment segment;
    segment.codec = 0;
    segment.rate = 22050;
    segment.size = frames * 2;
    segment.frames = frames;
    segment.mode = mode;
    return segment;
}

// 512 bytes are 256 mono 16-bit frames. The tests also pass a ring to `Bind` themselves: the same
// 3 x 512 in the ring test, 2 x 256 in the whole-segment test.
class TestVoice : public VSSound {
public:
    void RingSize(int32_t* count, int32_t* bytes) override {
        *count = 3;
        *bytes = 512;
    }
};

TEST(VehicleSoundPackage, HeaderIsCheckedAndReadFromItsCopy) {
    SoundSandbox box;
    for (const char* version : vehicle_sounds::zwvs::kVersions) {
        SCOPED_TRACE(version);
        VSStream stream(box.Write("ok.zwvs", RampPackage(4, version)).c_str(), 0);
        EXPECT_TRUE(stream.IsOpen());
        EXPECT_EQ(stream.HeaderSize(), 24 + 12);
    }
    // The two claimed sizes miss the valid range on either side: 4096 is more than the file holds,
    // 8 is less than the 24 fixed bytes.
    sound_writer::ZwvsPackage beyond;
    beyond.claimedHeaderSize = 4096;
    sound_writer::ZwvsPackage tiny;
    tiny.claimedHeaderSize = 8;
    std::vector<uint8_t> magic = RampPackage(4);
    magic[0] = 'z';
    std::vector<uint8_t> cut = RampPackage(4);
    // Twenty bytes keep the magic but stop inside the fixed part, so this case gets another
    // message than the empty file, which has no magic to match.
    cut.resize(20);
    std::vector<uint8_t> unprintable = RampPackage(4);
    // The version text starts at byte 8. These five bytes replace exactly the five characters of
    // "0.1.0", and the newline and 0x90 each come out as a question mark in the message.
    std::memcpy(&unprintable[8], "0.1\n\x90", 5);
    // Each refusal is said once, naming the package.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* line;
    } refused[] = {
        {"an unknown version", RampPackage(4, "0.2.0"), "version \"0.2.0\" is not one it reads"},
        {"a version of bytes that are not text", unprintable,
         "version \"0.1??\" is not one it reads"},
        {"a header past the file", sound_writer::WriteZwvs(beyond),
         "header size 4096 does not fit the file"},
        {"a header smaller than its fixed part", sound_writer::WriteZwvs(tiny),
         "header size 8 does not fit the file"},
        {"another magic", magic, "not a vehicle sound package"},
        {"a cut file", cut, "the file ends inside its 24-byte header"},
        {"an empty file", {}, "not a vehicle sound package"},
    };
    for (const auto& row : refused) {
        SCOPED_TRACE(row.name);
        const std::string path = box.Write("bad.zwvs", row.bytes);
        std::unique_ptr<VSStream> stream;
        // The stream is built inside the capture but held outside it, so it can still be examined
        // afterwards. Comparing the whole captured text also catches a second line.
        const std::string said = sonmo_test::CapturedStderr(
            [&] { stream = std::make_unique<VSStream>(path.c_str(), 0); });
        EXPECT_EQ(said, "vehicle sound package: " + path + ": " + row.line + "\n");
        EXPECT_FALSE(stream->IsOpen());
        EXPECT_EQ(stream->CreateNewCursor(0, 2, false), nullptr);
    }
    EXPECT_FALSE(VSStream(box.Path("missing.zwvs").c_str(), 0).IsOpen());

    VSStream stream(box.Write("ok.zwvs", RampPackage(4)).c_str(), 0);
    int32_t tag = 0, length = 0;
    // The fixed part reads like a chunk itself: 8 bytes of tag and length plus a length of 16 make
    // 24, where the first real chunk begins.
    ASSERT_TRUE(stream.ReadTagAndLength(&tag, &length));
    EXPECT_EQ(std::memcmp(&tag, "Zwvs", 4), 0);
    EXPECT_EQ(length, 16);
    // The result of `SeekHeader` tells whether the target lies outside the header, not whether the
    // seek worked. Byte 24 of 36 is inside, hence false.
    EXPECT_FALSE(stream.SeekHeader(24, 0));
    ASSERT_TRUE(stream.ReadTagAndLength(&tag, &length));
    EXPECT_EQ(std::memcmp(&tag, "Segm", 4), 0);
    int32_t value = 0;
    EXPECT_TRUE(stream.ReadInt32(&value));
    EXPECT_EQ(value, 1);
    EXPECT_FALSE(stream.ReadInt32(&value));  // past H
    // Origin 2 counts from the last byte, not from the end: 0 gives 36 - 1 = 35.
    EXPECT_FALSE(stream.SeekHeader(0, 2));   // H - 1
    EXPECT_EQ(stream.HeaderPosition(), 35);
    EXPECT_TRUE(stream.SeekHeader(1, 1));  // outside: at H, the end
    EXPECT_EQ(stream.HeaderPosition(), 36);
    EXPECT_TRUE(stream.SeekHeader(-1, 0));
    // Kind 2 opens without a header: no reader, no cursors.
    VSStream raw(box.Path("ok.zwvs").c_str(), 2);
    EXPECT_TRUE(raw.IsOpen());
    EXPECT_FALSE(raw.ReadInt32(&value));
    EXPECT_EQ(raw.CreateNewCursor(0, 2, false), nullptr);
}

TEST(VehicleSoundPackage, CursorsReadTheirSegmentAndEndAtItsSize) {
    SoundSandbox box;
    const std::string path = box.Write("ramp.zwvs", RampPackage(100));
    VSStream stream(path.c_str(), 0);
    ASSERT_TRUE(stream.IsOpen());
    // Offsets count from the start of the segment data, which is 200 bytes long here, so 150 + 60
    // = 210 runs past it.
    const std::string said = sonmo_test::CapturedStderr(
        [&] { EXPECT_EQ(stream.CreateNewCursor(150, 60, false), nullptr); });  // past the file
    EXPECT_EQ(said, "vehicle sound package: " + path + ": segment 150+60 lies outside the file\n");
    EXPECT_EQ(stream.CreateNewCursor(-2, 4, true), nullptr);
    for (const bool buffered : {false, true}) {
        SCOPED_TRACE(buffered);
        // Offset 20 with size 8 covers frames 10 to 13, the bytes 10, 0, 11, 0, 12, 0, 13, 0. Both
        // cursor kinds must meet the same expectations.
        sonmo::StreamCursorInterface* cursor = stream.CreateNewCursor(20, 8, buffered);
        ASSERT_NE(cursor, nullptr);
        uint8_t bytes[16] = {};
        EXPECT_EQ(cursor->Read(bytes, 3), 3);
        EXPECT_EQ(bytes[0], 10);  // frame 10's low byte
        EXPECT_FALSE(cursor->IsEndOfStream());
        // Three of the eight bytes are gone, so a request for 16 is cut to the remaining 5 and
        // doesn't run into frame 14.
        EXPECT_EQ(cursor->Read(bytes, 16), 5);
        EXPECT_EQ(cursor->Tell(), 8);
        // At its end at size (a byte early would drop a frame's last byte).
        EXPECT_TRUE(cursor->IsEndOfStream());
        EXPECT_EQ(cursor->Seek(7, 0), 0);
        EXPECT_FALSE(cursor->IsEndOfStream());
        EXPECT_EQ(cursor->Seek(9, 0), -1);
        EXPECT_EQ(cursor->Seek(0, 2), 0);  // size - 1
        EXPECT_EQ(cursor->Tell(), 7);
        EXPECT_EQ(cursor->Read(bytes, 1), 1);
        EXPECT_EQ(bytes[0], 0);  // frame 13's high byte
        stream.ReleaseCursor(cursor);
    }
}

TEST(VehicleSoundPackage, CursorsOfOneSegmentShareOnePooledCopy) {
    SoundSandbox box;
    VSStream stream(box.Write("ramp.zwvs", RampPackage(100)).c_str(), 0);
    VSBufferPool* pool = VSBufferPool::CreateInstance();
    // The pool is shared by the whole process, so counts are compared with this starting value,
    // not with zero.
    const int32_t before = pool->BufferCount();
    auto* first =
        static_cast<vehicle_sounds::VSBufferedCursor*>(stream.CreateNewCursor(0, 200, true));
    auto* second =
        static_cast<vehicle_sounds::VSBufferedCursor*>(stream.CreateNewCursor(40, 10, true));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(pool->BufferCount(), before + 2);
    // The second cursor gives up its own 10-byte buffer, whose last reference goes with it, and
    // takes over the first one's range. That is why the count falls by one and its size becomes
    // 200.
    second->TakeRange(*first);
    EXPECT_EQ(second->BufferId(), first->BufferId());
    EXPECT_EQ(pool->ReferenceCount(first->BufferId()), 2);
    EXPECT_EQ(pool->BufferCount(), before + 1);
    EXPECT_EQ(second->GetSize(), 200);
    // The id is kept because `first` must not be used once it is released.
    const int32_t id = first->BufferId();
    stream.ReleaseCursor(first);
    EXPECT_EQ(pool->ReferenceCount(id), 1);
    uint8_t bytes[2];
    EXPECT_EQ(second->Read(bytes, 2), 2);
    stream.ReleaseCursor(second);
    EXPECT_EQ(pool->BufferCount(), before);
}

TEST(VehicleSoundDecoding, RingsFillAheadAndASegmentEndsAtItsLastFrame) {
    SoundSandbox box;
    constexpr int32_t kFrames = 1000;  // not a multiple of the 256-frame buffers
    // Stream and voice are allocated with `SONMO_NEW` because the manager is handed both for
    // deletion further down.
    auto* stream = SONMO_NEW(VSStream, box.Write("ramp.zwvs", RampPackage(kFrames)).c_str(), 0);
    ASSERT_TRUE(stream->IsOpen());
    VSDecodingManager* manager = VSDecodingManager::GetInstance();
    auto* voice = SONMO_NEW(TestVoice);
    ASSERT_TRUE(voice->Bind(stream, RampSegment(kFrames), false, 3, 512));
    voice->SetLastState(1);
    manager->StartDecodingThread(voice);
    EXPECT_TRUE(manager->IsRunning());
    // The mixer's side: play each buffer as it comes, checking its samples.
    std::vector<int16_t> played;
    int32_t next = 0;
    // A false result only means that the decoding thread is behind. `next` and `played` live
    // outside the lambda, so the following poll goes on at the same buffer.
    ASSERT_TRUE(WaitUntil([&] {
        for (;;) {
            bool ready = false;
            bool end = false;
            int32_t valid = 0;
            std::vector<int16_t> samples;
            {
                sonmo::MutexHold hold(voice->RingLock());
                // The 1000 frames fill three buffers of 256 and leave 232 for a fourth, which is
                // index 0 again. The end index is read under the same hold as `needsFill`, so both
                // describe one moment.
                end = voice->EndIndex() == next;
                const vehicle_sounds::VSRingBuffer& buffer = voice->Ring(next);
                // A buffer being filled belongs to the decoding thread.
                ready = !buffer.needsFill;
                if (ready) {
                    valid = buffer.validBytes;
                    samples.assign(reinterpret_cast<const int16_t*>(buffer.data),
                                   reinterpret_cast<const int16_t*>(buffer.data) + valid / 2);
                }
            }
            if (!ready) {
                return false;
            }
            played.insert(played.end(), samples.begin(), samples.end());
            // Consuming gives the buffer back for refilling, so its samples had to be copied out
            // before this call.
            voice->ConsumeBuffer(next);
            next = (next + 1) % 3;
            if (end) {
                return true;
            }
        }
    }));
    // The exact count shows that the last buffer's unused tail isn't played, and it keeps the loop
    // below within bounds.
    ASSERT_EQ(played.size(), static_cast<size_t>(kFrames));
    for (int32_t i = 0; i < kFrames; ++i) {
        ASSERT_EQ(played[static_cast<size_t>(i)], i) << i;
    }
    // The stream outlives its hand-over while the voice refers to it.
    manager->DeleteWhenUnreferenced(stream);
    // The pause gives the thread time to delete the stream too early; it must still be counted as
    // deferred, since the voice is bound to it.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    int32_t fresh = 0, decoding = 0, idle = 0, deferred = 0;
    manager->Counts(&fresh, &decoding, &idle, &deferred);
    EXPECT_EQ(deferred, 1);
    // Deleting the voice drops its reference, and only then can the deferred stream go.
    manager->DeleteLater(voice);
    EXPECT_TRUE(WaitUntil([&] {
        manager->Counts(&fresh, &decoding, &idle, &deferred);
        return deferred == 0 && decoding == 0 && idle == 0;
    }));
    // With nothing left the thread ends after its 2 s; a voice starts it again.
    EXPECT_TRUE(WaitUntil([&] { return !manager->IsRunning(); }, 4.0));
    // This voice is never bound, so the thread must also cope with one that has nothing to decode.
    auto* again = SONMO_NEW(TestVoice);
    manager->StartDecodingThread(again);
    EXPECT_TRUE(manager->IsRunning());
    manager->DeleteLater(again);
    EXPECT_TRUE(WaitUntil([&] {
        manager->Counts(&fresh, &decoding, &idle, &deferred);
        return fresh == 0 && decoding == 0 && idle == 0;
    }));
}

TEST(VehicleSoundDecoding, WholeSegmentsDecodeOnceAndUnknownCodecsStaySilent) {
    SoundSandbox box;
    VSStream stream(box.Write("ramp.zwvs", RampPackage(300)).c_str(), 0);
    // This voice stays on the stack: it is never given to the manager, and the test calls its
    // decoding directly.
    TestVoice voice;
    ASSERT_TRUE(voice.Bind(&stream, RampSegment(300, 1), false, 2, 256));
    uint8_t* decoded = nullptr;
    ASSERT_EQ(voice.DecodeSegment(&decoded), 600);
    EXPECT_EQ(reinterpret_cast<int16_t*>(decoded)[299], 299);
    // The decoded bytes belong to the caller, who returns them with `SonmoFree`.
    sonmo::SonmoFree(decoded);
    EXPECT_EQ(voice.DecodeSegment(&decoded), 0);  // the source is gone after its one decode
    // A segment of a codec with no decoder, or one its decoder refuses, is
    // silent, and the line names the package and where the segment lies in it.
    const struct {
        int32_t codec;
        const char* said;
    } cases[] = {
        {9, "a segment of codec 9, which has no decoder"},
        {-1, "a segment of codec -1, which has no decoder"},
        {4, "not a Musepack SV8 file, or its header is damaged"},
        {5, "not an Ogg Vorbis file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codec);
        VSSegment refusedSegment = RampSegment(300);
        // Only the codec number changes; the bytes are still the ramp, so decoders 4 and 5 find no
        // header of their format.
        refusedSegment.codec = c.codec;
        TestVoice refused;
        const std::string said = sonmo_test::CapturedStderr(
            [&] { EXPECT_FALSE(refused.Bind(&stream, refusedSegment, false, 2, 256)); });
        // Byte 36 is the position in the file, the 36-byte header plus offset 0, whereas the
        // cursor's message about a segment outside the file gives the offset within the data.
        EXPECT_EQ(said, "sonmo: " + box.Path("ramp.zwvs") + ", segment at byte 36: " + c.said +
                            "; it does not play\n");
        EXPECT_FALSE(refused.DecodeNext());
    }
}

}  // namespace
