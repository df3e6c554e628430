// The engine through its facade with the real update thread: loading,
// handles, emitters, groups and banks. Every wait polls against a deadline.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <list>
#include <thread>
#include <vector>

#include "platform/audio_unit.h"
#include "sonmo/decoder.h"
#include "sonmo/random.h"
#include "sonmo/sonmo.h"
#include "sonmo/sonmo_internal.h"
#include "sonmo/stream.h"
#include "sound_test_support.h"
#include "sound_writer/archive_writer.h"
#include "sound_writer/wav_writer.h"

namespace {

using sonmo::DataHandle;
using sonmo::EmitterHandle;
using sonmo::EmitterParams;

bool WaitFor(const std::function<bool()>& done, double seconds = 3.0) {
    const double end = sonmo::GetTime() + seconds;
    while (sonmo::GetTime() < end) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

// Long enough for several passes of the update thread.
void SonmoSleepForUpdates() {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
}

// A decoder that claims a track of any size and decodes a ramp, to reach the
// loading paths that depend only on the reported format.
struct ClaimedTrack {
    static inline sonmo::TrackParams params{2, 44100, 16, 44100};
};
class ClaimedCursor : public sonmo::DecoderCursorInterface {
public:
    ClaimedCursor(sonmo::DecoderInterface* factory, sonmo::StreamCursorInterface* stream)
        : DecoderCursorInterface(factory, stream) {
        params_ = ClaimedTrack::params;
    }
    int32_t Decode(void* buffer, int32_t bytes) override {
        auto* out = static_cast<uint8_t*>(buffer);
        for (int32_t i = 0; i < bytes; ++i) {
            out[i] = static_cast<uint8_t>(i);
        }
        decoded += bytes;
        return bytes;
    }
    bool HasData() override { return true; }
    bool CanSeek() override { return true; }
    int32_t Seek(int32_t) override { return 0; }
    int64_t decoded = 0;
};
class ClaimedDecoder : public sonmo::DecoderInterface {
public:
    sonmo::DecoderCursorInterface* CreateNewCursor(sonmo::StreamCursorInterface* s) override {
        return SONMO_NEW(ClaimedCursor, this, s);
    }
    int32_t GetDecoderType() const override { return 7; }
};
sonmo::DecoderInterface* CreateClaimedDecoder(const void*) {
    return SONMO_NEW(ClaimedDecoder);
}
// Registered as the program starts: the decoder table keeps its 31 types
// for the process, and the table's own test fills it to the last one.
const int32_t kClaimedDecoderType = sonmo::RegisterDecoder(CreateClaimedDecoder);

class SonmoEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The platform's render thread pulls the unit in real time.
        platform::ResetAudioPlatform();
        engine_ = sonmo::GetSonmoEngine();
        engine_->Initialize();
        sonmo::SeedRandom(99);
    }
    void TearDown() override {
        sonmo::DestroySonmoEngine();
        platform::ResetAudioPlatform();
    }

    // A mono 32 kHz WAV of `seconds` in memory, loaded in `mode`.
    DataHandle LoadTone(double seconds, int16_t mode = sonmo::kLoadNone, int32_t group = 0) {
        std::vector<int16_t> samples(static_cast<size_t>(seconds * 32000));
        for (size_t i = 0; i < samples.size(); ++i) {
            samples[i] = static_cast<int16_t>(8000 * std::sin(static_cast<double>(i) * 0.05));
        }
        wavs_.push_back(sound_writer::WriteWav(samples, {}));
        return LoadBytes(wavs_.back(), sonmo::kDecoderMSWav, mode, group);
    }
    DataHandle LoadBytes(const std::vector<uint8_t>& bytes, int32_t decoder, int16_t mode,
                         int32_t group = 0) {
        memory_.push_back({bytes.data(), static_cast<int32_t>(bytes.size()), false, false});
        sonmo::DataSourceParams params;
        params.streamFactory = 0;
        params.streamArgument = &memory_.back();
        params.decoderFactory = decoder;
        params.loadMode = mode;
        params.groupId = group;
        return engine_->LoadDataSource(params);
    }
    sonmo::SonmoEngineInternal* Internal() { return sonmo::GetSonmoEngineInternal(); }
    sonmo::DataSource* Source(const DataHandle& handle) {
        Internal()->mainDataLock.LockRead();
        sonmo::DataSource* source = Internal()->Resolve(handle);
        Internal()->mainDataLock.UnlockRead();
        return source;
    }

    sonmo::SonmoEngine* engine_ = nullptr;
    std::list<std::vector<uint8_t>> wavs_;
    std::list<sonmo::MemoryBufferParams> memory_;
};

TEST_F(SonmoEngineTest, PlayRightAfterLoadStartsOnceLoadedAndEndsByItself) {
    DataHandle data = LoadTone(0.3);
    ASSERT_FALSE(data.IsEmpty());
    EmitterParams params;
    params.is3D = false;
    EmitterHandle emitter = engine_->CreateEmitter(data, params);
    ASSERT_FALSE(emitter.IsEmpty());
    engine_->Play(emitter);
    EXPECT_TRUE(WaitFor([&] { return engine_->GetState(emitter) == sonmo::kEmitterPlaying; }));
    EXPECT_FLOAT_EQ(engine_->GetGain(emitter), 1.0f);
    // The fake fill mixes in real time: 0.3 s of sound ends by itself.
    EXPECT_TRUE(WaitFor([&] { return engine_->GetState(emitter) == sonmo::kEmitterStopped; }));
    // Releasing both handles lets the next updates destroy emitter and source.
    data = DataHandle();
    emitter = EmitterHandle();
    EXPECT_TRUE(WaitFor(
        [&] { return Internal()->EmitterCount() == 0 && Internal()->DataSourceCount() == 0; }));
}

TEST_F(SonmoEngineTest, IdsCountFromOnePerKind) {
    DataHandle a = LoadTone(0.1);
    DataHandle b = LoadTone(0.1);
    EmitterHandle e = engine_->CreateEmitter(a, {});
    EXPECT_EQ(a.GetId(), 1);
    EXPECT_EQ(b.GetId(), 2);
    EXPECT_EQ(e.GetId(), 1);
}

TEST_F(SonmoEngineTest, CopiedHandleKeepsTheEmitterAndStaleHandlesAreInert) {
    DataHandle data = LoadTone(0.2);
    EmitterHandle copy;
    int64_t id = -1;
    {
        EmitterHandle original = engine_->CreateEmitter(data, {});
        copy = original;
        EmitterHandle& same = copy;
        copy = same;  // assigning to itself leaves the count alone
        id = original.GetId();
    }
    sonmo::Emitter* emitter = nullptr;
    Internal()->mainEmitterLock.LockRead();
    emitter = Internal()->Resolve(copy);
    Internal()->mainEmitterLock.UnlockRead();
    ASSERT_NE(emitter, nullptr);
    EXPECT_EQ(emitter->HandleCount(), 1);
    EXPECT_EQ(copy.GetId(), id);
    // Never played, held by the copy: it survives updates.
    SonmoSleepForUpdates();
    EXPECT_TRUE(engine_->IsEmitterValid(copy));
    // Played and let go, it plays to its end and is destroyed then.
    engine_->Play(copy);
    ASSERT_TRUE(WaitFor([&] { return engine_->GetState(copy) == sonmo::kEmitterPlaying; }));
    copy = EmitterHandle();
    EXPECT_EQ(Internal()->EmitterCount(), 1);
    EXPECT_TRUE(WaitFor([&] { return Internal()->EmitterCount() == 0; }));
}

TEST_F(SonmoEngineTest, SeventeenthObjectSharesASlotWithoutConfusingHandles) {
    DataHandle data = LoadTone(0.2);  // slot 0
    std::vector<EmitterHandle> handles;
    for (int i = 0; i < 16; ++i) {
        handles.push_back(engine_->CreateEmitter(data, {}));  // slots 1..15, 0
    }
    sonmo::Emitter* lastBefore = nullptr;
    Internal()->mainEmitterLock.LockRead();
    lastBefore = Internal()->Resolve(handles[15]);
    Internal()->mainEmitterLock.UnlockRead();
    ASSERT_NE(lastBefore, nullptr);
    EXPECT_EQ(lastBefore->Slot(), 0u);
    const uint32_t generation = Internal()->Generation(0);
    // The first emitter shares no slot with it; the 16th (slot 0) does with
    // the data source. Dropping the 16th bumps slot 0's generation.
    handles[15] = EmitterHandle();
    EXPECT_TRUE(WaitFor([&] { return Internal()->Generation(0) != generation; }));
    EXPECT_TRUE(engine_->IsDataSourceValid(data));
    EXPECT_EQ(Source(data)->GetId(), data.GetId());
    for (int i = 0; i < 15; ++i) {
        EXPECT_TRUE(engine_->IsEmitterValid(handles[static_cast<size_t>(i)])) << i;
    }
}

TEST_F(SonmoEngineTest, HandlesOutliveTheEngineAsInertValues) {
    DataHandle data = LoadTone(0.2);
    EmitterHandle emitter = engine_->CreateEmitter(data, {});
    engine_->Play(emitter);
    sonmo::DestroySonmoEngine();
    EXPECT_EQ(sonmo::GetSonmoEngineInternal(), nullptr);
    EmitterHandle copy = emitter;
    copy = emitter;
    DataHandle dataCopy = data;
    EXPECT_EQ(copy, emitter);
    EXPECT_FALSE(copy == DataHandle());
    // The locals' destructors run with no engine: they must touch nothing.
}

TEST_F(SonmoEngineTest, HandlesOfADestroyedEngineNeverReachTheNextOnesObjects) {
    DataHandle oldData = LoadTone(0.2);
    EmitterHandle oldEmitter = engine_->CreateEmitter(oldData, {});
    sonmo::DestroySonmoEngine();
    // The next engine counts its ids from 1 again and its generations from 0.
    engine_ = sonmo::GetSonmoEngine();
    engine_->Initialize();
    DataHandle data = LoadTone(0.2);
    EmitterHandle emitter = engine_->CreateEmitter(data, {});
    ASSERT_EQ(emitter.GetId(), oldEmitter.GetId());
    ASSERT_EQ(data.GetId(), oldData.GetId());
    EXPECT_FALSE(engine_->IsEmitterValid(oldEmitter));
    EXPECT_FALSE(engine_->IsDataSourceValid(oldData));
    EXPECT_EQ(engine_->GetState(oldEmitter), 0);
    engine_->Play(oldEmitter);
    EXPECT_NE(engine_->GetState(emitter), sonmo::kEmitterPlaying);
    // Copying and dropping the old handles leaves the new objects' counts alone.
    { EmitterHandle copy = oldEmitter; }
    oldEmitter = EmitterHandle();
    oldData = DataHandle();
    Internal()->mainEmitterLock.LockRead();
    sonmo::Emitter* current = Internal()->Resolve(emitter);
    Internal()->mainEmitterLock.UnlockRead();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->HandleCount(), 1);
    EXPECT_EQ(Source(data)->HandleCount(), 1);
}

TEST_F(SonmoEngineTest, FailingLoadsGiveEmptyHandlesOrDestroyTheirEmitters) {
    // An empty decoder entry (the one after this program's own, unless the
    // table's test filled it with a decoder that refuses): nothing remains of
    // the attempt.
    std::vector<uint8_t> bytes(64, 7);
    ASSERT_GE(kClaimedDecoderType, 0);
    EXPECT_TRUE(LoadBytes(bytes, kClaimedDecoderType + 1, sonmo::kLoadNone).IsEmpty());
    EXPECT_TRUE(LoadBytes(bytes, 99, sonmo::kLoadNone).IsEmpty());
    // Garbage that only the loading step finds unreadable.
    for (int16_t mode : {sonmo::kLoadNone, sonmo::kLoadToRam, sonmo::kLoadAndDecode}) {
        DataHandle data = LoadBytes(bytes, sonmo::kDecoderMSWav, mode);
        ASSERT_FALSE(data.IsEmpty());
        EmitterHandle emitter = engine_->CreateEmitter(data, {});
        ASSERT_FALSE(emitter.IsEmpty());
        EXPECT_TRUE(WaitFor([&] {
            return !engine_->IsEmitterValid(emitter) && !engine_->IsDataSourceValid(data);
        })) << mode;
        // The handles outlive their objects and resolve to nothing.
        EXPECT_EQ(engine_->GetState(emitter), 0);
        engine_->Stop(emitter);
        engine_->Play(emitter);
        EmitterHandle stale = emitter;
        EXPECT_FALSE(engine_->IsEmitterValid(stale));
    }
    EXPECT_TRUE(WaitFor([&] { return Internal()->DataSourceCount() == 0; }));
}

TEST_F(SonmoEngineTest, LoadModesReplaceStreamAndDecoder) {
    struct Case {
        int16_t mode;
        int32_t streamType;
        int32_t decoderType;
    };
    // The WAV comes from memory, so its stream is a memory stream throughout.
    for (const Case& c : {Case{sonmo::kLoadNone, 0, sonmo::kDecoderMSWav},
                          Case{sonmo::kLoadToRam, 0, sonmo::kDecoderMSWav},
                          Case{sonmo::kLoadAndDecode, 0, sonmo::kDecoderRaw}}) {
        DataHandle data = LoadTone(0.1, c.mode);
        EmitterHandle emitter = engine_->CreateEmitter(data, {});
        ASSERT_TRUE(WaitFor([&] { return Source(data)->LoadState() == 0; })) << c.mode;
        sonmo::DataSource* source = Source(data);
        EXPECT_EQ(source->Stream()->GetStreamType(), c.streamType);
        EXPECT_EQ(source->Decoder()->GetDecoderType(), c.decoderType);
        EXPECT_EQ(source->Track().channels, 1);
        EXPECT_EQ(source->Track().numSamples, 3200);
        if (c.mode != sonmo::kLoadNone) {
            EXPECT_NE(static_cast<const void*>(
                          static_cast<sonmo::StreamMemoryBuffer*>(source->Stream())->GetData()),
                      memory_.back().data);
        }
        engine_->Play(emitter);
        EXPECT_TRUE(WaitFor([&] { return engine_->GetState(emitter) == sonmo::kEmitterPlaying; }));
    }
}

TEST_F(SonmoEngineTest, DecodeModeSizesTheBufferFromTheTrackIn64Bits) {
    const int32_t type = kClaimedDecoderType;
    ASSERT_GE(type, 0);
    std::vector<uint8_t> bytes(16, 0);
    ClaimedTrack::params = {2, 44100, 16, 44100};
    DataHandle data = LoadBytes(bytes, type, sonmo::kLoadAndDecode);
    EmitterHandle emitter = engine_->CreateEmitter(data, {});
    ASSERT_TRUE(WaitFor([&] { return Source(data)->LoadState() != 2; }));
    EXPECT_EQ(Source(data)->LoadState(), 0);
    EXPECT_EQ(Source(data)->Stream()->GetSize(), 2 * 44100 * 2);
    EXPECT_EQ(Source(data)->Decoder()->GetDecoderType(), sonmo::kDecoderRaw);
    // 2 x (2^30 + 1000) x 2 bytes wraps 32 bits to 4000; beyond 2^31 - 1 the
    // load fails.
    ClaimedTrack::params = {2, 44100, 16, (1 << 30) + 1000};
    DataHandle huge = LoadBytes(bytes, type, sonmo::kLoadAndDecode);
    EmitterHandle hugeEmitter = engine_->CreateEmitter(huge, {});
    EXPECT_TRUE(WaitFor([&] { return !engine_->IsDataSourceValid(huge); }));
    EXPECT_FALSE(engine_->IsEmitterValid(hugeEmitter));
}

// The decoded mode is for one-shots: a track that would decode past the
// budget is refused, with a line naming it, before any block is taken (a few
// megabytes of compressed silence claim gigabytes). One at the budget loads.
TEST_F(SonmoEngineTest, DecodeModeRefusesATrackPastTheDecodedBudget) {
    const int32_t type = kClaimedDecoderType;
    ASSERT_GE(type, 0);
    std::vector<uint8_t> bytes(16, 0);
    const int32_t framesAtBudget = static_cast<int32_t>(sonmo::DataSource::kMaxDecodedBytes / 4);
    struct Case {
        int32_t frames;
        bool loads;
    };
    for (const Case c : {Case{framesAtBudget, true}, Case{framesAtBudget + 1, false},
                         Case{476 * 1000 * 1000, false}}) {
        SCOPED_TRACE(c.frames);
        ClaimedTrack::params = {2, 44100, 16, c.frames};
        DataHandle data;
        EmitterHandle emitter;
        const std::string lines = sonmo_test::CapturedStderr([&] {
            data = LoadBytes(bytes, type, sonmo::kLoadAndDecode);
            emitter = engine_->CreateEmitter(data, {});
            if (c.loads) {
                ASSERT_TRUE(WaitFor([&] { return Source(data)->LoadState() != 2; }));
            } else {
                EXPECT_TRUE(WaitFor([&] { return !engine_->IsDataSourceValid(data); }));
            }
        });
        if (c.loads) {
            EXPECT_EQ(Source(data)->LoadState(), 0);
            EXPECT_EQ(Source(data)->Stream()->GetSize(), sonmo::DataSource::kMaxDecodedBytes);
            EXPECT_EQ(lines.find("sound loaded decoded"), std::string::npos) << lines;
        } else {
            EXPECT_FALSE(engine_->IsEmitterValid(emitter));
            EXPECT_NE(lines.find(" in memory: decoded it would take " +
                                 std::to_string(int64_t{c.frames} * 4) + " bytes"),
                      std::string::npos)
                << lines;
        }
    }
}

// Each track within its bound, the sources loaded decoded together are not:
// they hold no more than kMaxDecodedTotalBytes at once. A source past it
// fails with a line; one that goes gives its share back.
TEST_F(SonmoEngineTest, DecodedSourcesShareOneBudget) {
    const int32_t type = kClaimedDecoderType;
    ASSERT_GE(type, 0);
    std::vector<uint8_t> bytes(16, 0);
    const int32_t framesAtBound = static_cast<int32_t>(sonmo::DataSource::kMaxDecodedBytes / 4);
    static_assert(2 * sonmo::DataSource::kMaxDecodedBytes <=
                  sonmo::DataSource::kMaxDecodedTotalBytes);
    static_assert(3 * sonmo::DataSource::kMaxDecodedBytes >
                  sonmo::DataSource::kMaxDecodedTotalBytes);
    ClaimedTrack::params = {2, 44100, 16, framesAtBound};
    const int64_t before = sonmo::DataSource::DecodedBytesHeld();
    auto load = [&](DataHandle& data, EmitterHandle& emitter) {
        return sonmo_test::CapturedStderr([&] {
            data = LoadBytes(bytes, type, sonmo::kLoadAndDecode);
            emitter = engine_->CreateEmitter(data, {});
            ASSERT_TRUE(WaitFor([&] {
                return !engine_->IsDataSourceValid(data) || Source(data)->LoadState() != 2;
            }));
        });
    };
    DataHandle first, second, third;
    EmitterHandle firstEmitter, secondEmitter, thirdEmitter;
    load(first, firstEmitter);
    load(second, secondEmitter);
    ASSERT_EQ(Source(first)->LoadState(), 0);
    ASSERT_EQ(Source(second)->LoadState(), 0);
    EXPECT_EQ(sonmo::DataSource::DecodedBytesHeld(),
              before + 2 * sonmo::DataSource::kMaxDecodedBytes);
    const std::string lines = load(third, thirdEmitter);
    EXPECT_TRUE(WaitFor([&] { return !engine_->IsDataSourceValid(third); }));
    EXPECT_FALSE(engine_->IsEmitterValid(thirdEmitter));
    EXPECT_NE(lines.find("where the sounds loaded decoded hold " +
                         std::to_string(before + 2 * sonmo::DataSource::kMaxDecodedBytes) +
                         " of the " + std::to_string(sonmo::DataSource::kMaxDecodedTotalBytes) +
                         " they may; it does not play"),
              std::string::npos)
        << lines;
    // The first goes with its emitter: its share comes back.
    engine_->Stop(firstEmitter);
    firstEmitter = EmitterHandle();
    first = DataHandle();
    ASSERT_TRUE(WaitFor([&] {
        return sonmo::DataSource::DecodedBytesHeld() ==
               before + sonmo::DataSource::kMaxDecodedBytes;
    }));
    load(third, thirdEmitter);
    ASSERT_TRUE(engine_->IsDataSourceValid(third));
    EXPECT_EQ(Source(third)->LoadState(), 0);
}

// A source loaded to memory holds its encoded bytes: they count in the same
// total as the decoded ones, so that the sounds together hold no more than
// kMaxDecodedTotalBytes whatever their mode, and they come back with it.
TEST_F(SonmoEngineTest, SourcesInMemoryShareTheDecodedBudget) {
    const int32_t type = kClaimedDecoderType;
    ASSERT_GE(type, 0);
    std::vector<uint8_t> bytes(16, 0);
    ClaimedTrack::params = {2, 44100, 16,
                            static_cast<int32_t>(sonmo::DataSource::kMaxDecodedBytes / 4)};
    const int64_t before = sonmo::DataSource::DecodedBytesHeld();
    ASSERT_EQ(before, 0);
    auto load = [&](DataHandle& data, EmitterHandle& emitter, int16_t mode) {
        return sonmo_test::CapturedStderr([&] {
            data = LoadBytes(bytes, type, mode);
            emitter = engine_->CreateEmitter(data, {});
            ASSERT_TRUE(WaitFor([&] {
                return !engine_->IsDataSourceValid(data) || Source(data)->LoadState() != 2;
            }));
        });
    };
    DataHandle first, second, inMemory;
    EmitterHandle firstEmitter, secondEmitter, inMemoryEmitter;
    load(first, firstEmitter, sonmo::kLoadAndDecode);
    load(second, secondEmitter, sonmo::kLoadAndDecode);
    ASSERT_EQ(sonmo::DataSource::DecodedBytesHeld(), sonmo::DataSource::kMaxDecodedTotalBytes);
    const std::string lines = load(inMemory, inMemoryEmitter, sonmo::kLoadToRam);
    EXPECT_TRUE(WaitFor([&] { return !engine_->IsDataSourceValid(inMemory); }));
    EXPECT_NE(lines.find("in memory it would take 16 bytes where the sounds held in memory hold " +
                         std::to_string(sonmo::DataSource::kMaxDecodedTotalBytes)),
              std::string::npos)
        << lines;
    engine_->Stop(firstEmitter);
    firstEmitter = EmitterHandle();
    first = DataHandle();
    ASSERT_TRUE(WaitFor([&] {
        return sonmo::DataSource::DecodedBytesHeld() == sonmo::DataSource::kMaxDecodedBytes;
    }));
    load(inMemory, inMemoryEmitter, sonmo::kLoadToRam);
    ASSERT_TRUE(engine_->IsDataSourceValid(inMemory));
    EXPECT_EQ(Source(inMemory)->LoadState(), 0);
    EXPECT_EQ(sonmo::DataSource::DecodedBytesHeld(), sonmo::DataSource::kMaxDecodedBytes + 16);
    engine_->Stop(inMemoryEmitter);
    inMemoryEmitter = EmitterHandle();
    inMemory = DataHandle();
    EXPECT_TRUE(WaitFor([&] {
        return sonmo::DataSource::DecodedBytesHeld() == sonmo::DataSource::kMaxDecodedBytes;
    }));
}

// A WAV claiming 2^31 - 1 frames a second (a fuzz seed of the engine's
// target, as a raw tone): the emitter's buffer, sized in 64 bits, is far
// beyond any real format's, so the emitter fails and goes; and an emitter
// given a gain that is not a number still plays (its voice is silent, see
// the driver's test) without undefined conversions on the update thread.
TEST_F(SonmoEngineTest, AHugeRateFromAFileFailsTheEmitterAndANanGainPlaysOn) {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(
        sound_writer::ReadFile(std::string(SONMO_TEST_DATA) + "/engine_huge_rate.wav", &bytes));
    wavs_.push_back(bytes);
    // The refusal's line names the file, or the caller's number for the sound
    // when its bytes come from memory.
    sonmo_test::SoundSandbox box;
    const std::string path = box.Write("huge_rate.wav", bytes);
    memory_.push_back(
        {wavs_.back().data(), static_cast<int32_t>(wavs_.back().size()), false, false});
    const struct {
        int32_t streamFactory;
        const void* argument;
        std::string name;
    } sources[] = {{1, path.c_str(), path}, {0, &memory_.back(), "sound 7 in memory"}};
    EmitterParams params;
    params.is3D = false;
    for (const auto& source : sources) {
        SCOPED_TRACE(source.name);
        sonmo::DataSourceParams load;
        load.streamFactory = source.streamFactory;
        load.streamArgument = source.argument;
        load.decoderFactory = sonmo::kDecoderMSWav;
        load.userValue = 7;
        const std::string said = sonmo_test::CapturedStderr([&] {
            DataHandle data = engine_->LoadDataSource(load);
            ASSERT_FALSE(data.IsEmpty());
            EmitterHandle emitter = engine_->CreateEmitter(data, params);
            ASSERT_FALSE(emitter.IsEmpty());
            engine_->Play(emitter);
            EXPECT_TRUE(WaitFor([&] { return !engine_->IsEmitterValid(emitter); }));
        });
        EXPECT_NE(
            said.find("sonmo: " + source.name + ": refused a sound of 2147483647 Hz, 2 channels: "),
            std::string::npos)
            << said;
    }

    DataHandle tone = LoadTone(0.5);
    params.gain = std::numeric_limits<float>::quiet_NaN();
    EmitterHandle quiet = engine_->CreateEmitter(tone, params);
    ASSERT_FALSE(quiet.IsEmpty());
    engine_->Play(quiet);
    EXPECT_TRUE(WaitFor([&] { return engine_->GetState(quiet) == sonmo::kEmitterPlaying; }));
    engine_->Stop(quiet);
}

TEST_F(SonmoEngineTest, UnknownGroupLoadsIntoMaster) {
    DataHandle data = LoadTone(0.1, sonmo::kLoadNone, 42);
    EXPECT_EQ(Source(data)->GroupId(), 0);
    sonmo::GroupParams group;
    group.name = "sfx";
    const int32_t sfx = engine_->AddGroup(group);
    DataHandle inGroup = LoadTone(0.1, sonmo::kLoadNone, sfx);
    EXPECT_EQ(Source(inGroup)->GroupId(), sfx);
}

TEST_F(SonmoEngineTest, PlaybackDelayHoldsTheStart) {
    DataHandle data = LoadTone(1.0);
    EmitterParams params;
    params.playbackDelay = 0.5f;
    EmitterHandle emitter = engine_->CreateEmitter(data, params);
    const double start = sonmo::GetTime();
    engine_->Play(emitter);
    ASSERT_TRUE(WaitFor([&] { return engine_->GetState(emitter) == sonmo::kEmitterPlaying; }));
    const double waited = sonmo::GetTime() - start;
    // Within one update pass (up to 66 ms) of the delay less its tolerance.
    EXPECT_GE(waited, 0.5 - 0.0165 - 0.07);
    EXPECT_LE(waited, 0.5 + 0.15);
}

TEST_F(SonmoEngineTest, StopFadeKeepsTheShorterRunningFade) {
    DataHandle data = LoadTone(5.0);
    EmitterHandle emitter = engine_->CreateEmitter(data, {});
    engine_->Play(emitter);
    ASSERT_TRUE(WaitFor([&] { return engine_->GetState(emitter) == sonmo::kEmitterPlaying; }));
    Internal()->mainEmitterLock.LockRead();
    sonmo::Emitter* e = Internal()->Resolve(emitter);
    Internal()->mainEmitterLock.UnlockRead();
    e->StopWithFade(1.0f);
    EXPECT_TRUE(WaitFor([&] { return engine_->GetState(emitter) == sonmo::kEmitterFadingOut; }));
    e->StopWithFade(2.0f);  // longer: ignored
    const double start = sonmo::GetTime();
    EXPECT_TRUE(WaitFor([&] { return engine_->GetState(emitter) == sonmo::kEmitterStopped; }));
    const double took = sonmo::GetTime() - start;
    EXPECT_LT(took, 1.2);
    EXPECT_GT(took, 0.7);
}

TEST_F(SonmoEngineTest, RandomGainAndPitchStayInTheirRanges) {
    DataHandle data = LoadTone(0.5);
    for (int i = 0; i < 8; ++i) {
        EmitterParams params;
        params.gain = 0.8f;
        params.randomGain = 1;
        params.randomGainMin = 0.5f;
        params.randomGainMax = 1.5f;
        params.randomPitch = true;
        params.randomPitchMin = -1200.0f;
        params.randomPitchMax = 1200.0f;
        EmitterHandle emitter = engine_->CreateEmitter(data, params);
        engine_->Play(emitter);
        ASSERT_TRUE(WaitFor([&] { return engine_->GetState(emitter) == sonmo::kEmitterPlaying; }));
        const float gain = engine_->GetGain(emitter);
        EXPECT_GE(gain, 0.4f - 1e-5f);
        EXPECT_LE(gain, 1.2f + 1e-5f);
        // Steps of 1/1000 of the range.
        const double steps = (gain / 0.8 - 0.5) * 1000.0;
        EXPECT_NEAR(steps, std::round(steps), 1e-2);
        Internal()->mainEmitterLock.LockRead();
        const float pitch = Internal()->Resolve(emitter)->Voice()->GetPitch();
        Internal()->mainEmitterLock.UnlockRead();
        EXPECT_GE(pitch, 0.5f - 1e-4f);
        EXPECT_LE(pitch, 2.0f + 1e-4f);
        engine_->Stop(emitter);
    }
}

TEST_F(SonmoEngineTest, GroupFadesReachEmittersAndStopGroupStopsMembers) {
    sonmo::GroupParams music;
    music.name = "Music";
    const int32_t id = engine_->AddGroup(music);
    ASSERT_GT(id, 0);
    EXPECT_EQ(engine_->GetGroupId("MUSIC"), id);
    engine_->SetGroupVolume("music", 5.0f, 0.0f);
    EXPECT_FLOAT_EQ(engine_->GetGroupVolume("music"), 1.0f);
    EXPECT_FLOAT_EQ(engine_->GetGroupVolume("nothing"), 0.0f);
    DataHandle data = LoadTone(5.0, sonmo::kLoadNone, id);
    DataHandle other = LoadTone(5.0);
    EmitterHandle member = engine_->CreateEmitter(data, {});
    EmitterHandle outsider = engine_->CreateEmitter(other, {});
    engine_->Play(member);
    engine_->Play(outsider);
    ASSERT_TRUE(WaitFor([&] { return engine_->GetState(member) == sonmo::kEmitterPlaying; }));
    engine_->SetGroupVolume("music", 0.25f, 0.0f);
    EXPECT_TRUE(WaitFor([&] { return std::fabs(engine_->GetGain(member) - 0.25f) < 1e-6f; }));
    engine_->StopGroup("no such group", 0.0f);
    engine_->StopGroup("master", -1.0f);  // master contains both
    EXPECT_TRUE(WaitFor([&] {
        return engine_->GetState(member) == sonmo::kEmitterStopped &&
               engine_->GetState(outsider) == sonmo::kEmitterStopped;
    }));
}

TEST_F(SonmoEngineTest, PauseAndResumeGroup) {
    DataHandle data = LoadTone(5.0);
    EmitterHandle emitter = engine_->CreateEmitter(data, {});
    engine_->Play(emitter);
    ASSERT_TRUE(WaitFor([&] { return engine_->GetState(emitter) == sonmo::kEmitterPlaying; }));
    engine_->PauseGroup("master", 0.1f);
    EXPECT_TRUE(WaitFor([&] { return engine_->GetState(emitter) == sonmo::kEmitterPaused; }));
    engine_->ResumeGroup("master");
    EXPECT_TRUE(WaitFor([&] { return engine_->GetState(emitter) == sonmo::kEmitterPlaying; }));
}

TEST_F(SonmoEngineTest, FullBankRefusesOrStealsByItsBehaviour) {
    // Two play (priorities 5 then 3); the newcomer comes third.
    struct Case {
        int32_t behaviour;
        int32_t newcomer;
        int32_t victim;  // 0 the first, 1 the second, -1 refused
    };
    const Case cases[] = {{1, 3, -1}, {1, 4, 1},  {2, 3, 1}, {2, 2, -1},
                          {0, 9, 0},  {0, -5, 0}, {4, 9, -1}};
    for (const Case& c : cases) {
        sonmo::PriorityBankParams bank;
        bank.name = "two";
        bank.limits[4] = 2;
        bank.behaviour = c.behaviour;
        int32_t index = engine_->GetPriorityBankId("TWO");
        if (index < 0) {
            index = engine_->AddPriorityBank(bank);
        }
        ASSERT_TRUE(engine_->SetPriorityBank(index, bank));
        DataHandle data = LoadTone(5.0);
        EmitterParams params;
        params.bankIndex = index;
        std::vector<EmitterHandle> emitters;
        for (int32_t priority : {5, 3, c.newcomer}) {
            params.priority = priority;
            emitters.push_back(engine_->CreateEmitter(data, params));
        }
        engine_->Play(emitters[0]);
        engine_->Play(emitters[1]);
        ASSERT_TRUE(WaitFor([&] {
            return engine_->GetState(emitters[0]) == sonmo::kEmitterPlaying &&
                   engine_->GetState(emitters[1]) == sonmo::kEmitterPlaying;
        }));
        engine_->Play(emitters[2]);
        SonmoSleepForUpdates();
        EXPECT_EQ(engine_->GetState(emitters[2]),
                  c.victim < 0 ? sonmo::kEmitterStopped : sonmo::kEmitterPlaying)
            << c.behaviour << " " << c.newcomer;
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(engine_->GetState(emitters[static_cast<size_t>(i)]),
                      i == c.victim ? sonmo::kEmitterStopped : sonmo::kEmitterPlaying)
                << c.behaviour << " " << c.newcomer << " emitter " << i;
        }
        for (EmitterHandle& emitter : emitters) {
            engine_->Stop(emitter);
        }
        ASSERT_TRUE(WaitFor([&] {
            return std::all_of(emitters.begin(), emitters.end(), [&](const EmitterHandle& e) {
                return engine_->GetState(e) == sonmo::kEmitterStopped;
            });
        }));
    }
}

TEST_F(SonmoEngineTest, ChildWithRoomUnderAFullParentIsRefused) {
    sonmo::PriorityBankParams parent;
    parent.name = "parent";
    parent.limits[4] = 1;
    const int32_t p = engine_->AddPriorityBank(parent);
    sonmo::PriorityBankParams child;
    child.name = "child";
    child.limits[4] = 4;
    child.parentIndex = p;
    const int32_t c = engine_->AddPriorityBank(child);
    DataHandle data = LoadTone(5.0);
    EmitterParams params;
    params.bankIndex = c;
    EmitterHandle first = engine_->CreateEmitter(data, params);
    EmitterHandle second = engine_->CreateEmitter(data, params);
    engine_->Play(first);
    engine_->Play(first);  // a replay never takes a second entry
    engine_->Play(second);
    SonmoSleepForUpdates();
    EXPECT_EQ(engine_->GetState(first), sonmo::kEmitterPlaying);
    EXPECT_EQ(engine_->GetState(second), sonmo::kEmitterStopped);
    // Stopping the first frees the parent's entry.
    engine_->Stop(first);
    ASSERT_TRUE(WaitFor([&] { return engine_->GetState(first) == sonmo::kEmitterStopped; }));
    engine_->Play(second);
    EXPECT_TRUE(WaitFor([&] { return engine_->GetState(second) == sonmo::kEmitterPlaying; }));
}

TEST_F(SonmoEngineTest, BankLimitsClampOnAddOnly) {
    sonmo::PriorityBankParams bank;
    bank.name = "many";
    bank.limits[4] = 100;
    const int32_t index = engine_->AddPriorityBank(bank);
    sonmo::SonmoEngineInternal* internal = Internal();
    EXPECT_EQ(internal->banks.Bank(index)->limit, 32);
    bank.limits[4] = -3;
    EXPECT_EQ(internal->banks.Bank(engine_->AddPriorityBank(bank))->limit, 32);
    bank.limits[4] = 100;
    EXPECT_TRUE(engine_->SetPriorityBank(index, bank));
    EXPECT_EQ(internal->banks.Bank(index)->limit, 100);
    EXPECT_FALSE(engine_->SetPriorityBank(99, bank));
    EXPECT_EQ(engine_->GetPriorityBankId("DEFAULT"), 0);
    EXPECT_EQ(engine_->GetPriorityBankId("none"), -1);
    bank.name = nullptr;
    EXPECT_EQ(engine_->AddPriorityBank(bank), -1);
}

TEST_F(SonmoEngineTest, CallersOnEightThreadsAgainstTheUpdateThread) {
    DataHandle data = LoadTone(0.05);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load()) {
                std::this_thread::yield();
            }
            for (int i = 0; i < 40; ++i) {
                EmitterHandle emitter = engine_->CreateEmitter(data, {});
                EmitterHandle copy = emitter;
                engine_->Play(copy);
                if ((i + t) % 3 == 0) {
                    engine_->Stop(emitter);
                }
                EmitterHandle assigned;
                assigned = copy;
                (void)engine_->GetState(assigned);
                engine_->SetPosition(assigned, 1.0f, 2.0f, 3.0f);
                if (i % 8 == 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            }
        });
    }
    go = true;
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_TRUE(WaitFor([&] { return Internal()->EmitterCount() == 0; }, 5.0));
    data = DataHandle();
    EXPECT_TRUE(WaitFor([&] { return Internal()->DataSourceCount() == 0; }));
}

TEST(SonmoEngineWithout, EveryCallAnswersItsNeutralValue) {
    sonmo::SonmoEngine* engine = sonmo::GetSonmoEngine();
    sonmo::DestroySonmoEngine();
    // The facade object is gone; a fresh one without internal state is
    // made by hand to reach the calls' guards.
    sonmo::SonmoEngine bare;
    EmitterHandle none;
    EXPECT_TRUE(bare.LoadDataSource({}).IsEmpty());
    EXPECT_FALSE(bare.IsEmitterValid(none));
    EXPECT_EQ(bare.GetState(none), 0);
    EXPECT_EQ(bare.GetGain(none), 0.0f);
    EXPECT_EQ(bare.AddGroup({}), -1);
    EXPECT_EQ(bare.GetGroupId("master"), -1);
    EXPECT_EQ(bare.GetPriorityBankId("default"), -1);
    EXPECT_FALSE(bare.SetGroup(0, {}));
    bare.Initialize();
    EXPECT_FALSE(bare.IsInitialized());
    (void)engine;
}

// ---- The group tree on its own ----

TEST(SonmoGroups, TreeRulesAndEffectiveVolumes) {
    sonmo::GroupManager groups;
    sonmo::GroupParams params;
    params.name = "a";
    params.parentId = 3;  // a free slot
    EXPECT_EQ(groups.AddGroup(params), -1);
    params.parentId = 0;
    params.volume = 2.0f;
    const int32_t a = groups.AddGroup(params);
    params.name = "b";
    params.parentId = a;
    const int32_t b = groups.AddGroup(params);
    ASSERT_EQ(a, 1);
    ASSERT_EQ(b, 2);
    groups.Update(0.0f);
    EXPECT_FLOAT_EQ(groups.EffectiveVolume(b), 2.0f);  // 2 x 2 held to 2
    // Making a group the parent of its own parent fails, tree unchanged.
    params.name = "a";
    params.parentId = b;
    EXPECT_FALSE(groups.SetGroup(a, params));
    EXPECT_TRUE(groups.Contains(a, b));
    EXPECT_FALSE(groups.Contains(b, a));
    // A fade of 0.5 over 2 s from 1.0 is at 0.75 after 1 s.
    groups.SetVolume(a, 1.0f, 0.0f);
    groups.SetVolume(b, 1.0f, 0.0f);
    groups.Update(0.0f);
    groups.SetVolume(b, 0.5f, 2.0f);
    for (int i = 0; i < 10; ++i) {
        groups.Update(0.1f);
    }
    EXPECT_NEAR(groups.EffectiveVolume(b), 0.75f, 1e-5f);
    // Disabling silences at once; enabling restores the set volume at once.
    params.name = "b";
    params.parentId = a;
    params.volume = 0.5f;
    params.enabled = false;
    groups.SetGroup(b, params);
    groups.Update(0.0f);
    EXPECT_FLOAT_EQ(groups.EffectiveVolume(b), 0.0f);
    params.enabled = true;
    groups.SetGroup(b, params);
    groups.Update(0.0f);
    EXPECT_FLOAT_EQ(groups.EffectiveVolume(b), 0.5f);
    // Names: case-insensitive, 31 characters.
    params.name = "a_very_long_group_name_that_goes_past_31";
    params.parentId = 0;
    const int32_t longName = groups.AddGroup(params);
    EXPECT_EQ(groups.GetGroupId("A_VERY_LONG_GROUP_NAME_THAT_GOE"), longName);
    // Ids 0..500 and no more.
    params.name = "n";
    int32_t last = 0;
    while (true) {
        const int32_t id = groups.AddGroup(params);
        if (id < 0) {
            break;
        }
        last = id;
    }
    EXPECT_EQ(last, 500);
}

// The engine stepped by its host, as a run on a fixed frame time steps it:
// no update thread, and the audio unit pulled by hand with every step.
class HostSteppedEngineTest : public SonmoEngineTest {
protected:
    void SetUp() override {
        sonmo::SonmoEngine::SetHostSteps(true);
        platform::SetAudioManualPull(true);
        SonmoEngineTest::SetUp();
    }
    void TearDown() override {
        SonmoEngineTest::TearDown();
        sonmo::SonmoEngine::SetHostSteps(false);
        platform::SetAudioManualPull(false);
    }
    void Step() {
        engine_->Step(0.033f);
        platform::PullAudioUnit(1455);
    }
};

TEST_F(HostSteppedEngineTest, AnIdFindsItsEmitterWhileItLivesAndTheFoundHandleHoldsIt) {
    DataHandle data = LoadTone(0.3);
    EmitterHandle played = engine_->CreateEmitter(data, {});
    ASSERT_FALSE(played.IsEmpty());
    const int64_t id = played.GetId();
    engine_->Play(played);
    EXPECT_FALSE(engine_->IsEmitterLooping(played));
    // Nobody holds the one-shot any more: it plays on by itself.
    played = EmitterHandle();
    data = DataHandle();
    EXPECT_TRUE(engine_->FindEmitter(-1).IsEmpty());
    EXPECT_TRUE(engine_->FindEmitter(id + 1).IsEmpty());
    {
        // Found by its id, it is held as by any handle, past its end.
        const EmitterHandle found = engine_->FindEmitter(id);
        ASSERT_FALSE(found.IsEmpty());
        EXPECT_EQ(found.GetId(), id);
        for (int32_t step = 0; step < 30; ++step) {
            Step();
        }
        EXPECT_EQ(engine_->GetState(found), sonmo::kEmitterStopped);
        EXPECT_EQ(Internal()->EmitterCount(), 1);
    }
    // Let go, the next step destroys it, and its id finds nothing.
    Step();
    EXPECT_EQ(Internal()->EmitterCount(), 0);
    EXPECT_TRUE(engine_->FindEmitter(id).IsEmpty());
    // The engine's clock is the sum of the host's steps.
    EXPECT_NEAR(sonmo::GetTime(), 31 * 0.033, 1e-9);
}

}  // namespace
