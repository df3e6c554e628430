/*
 * Builds small music containers in memory, decodes them through the native decoder and compares
 * the output sample by sample. The writer turns a NativeMusic description into file bytes, the
 * Native helper puts a stream and a decoder over them, and DecodeFrames pulls PCM from a cursor as
 * a player would. Segments carry distinct sample values, so the output itself shows which segment
 * sounded and from which frame. Most state tests decode a little first, because a request made
 * before the first Decode picks the starting state instead of a transition. Refusals are checked
 * by the text captured from stderr.
 */
#include "sonmo/decoder_native.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <thread>
#include <vector>

#include "sonmo/debug_json_writer.h"
#include "sonmo/decoder_mswav.h"
#include "sonmo/stream.h"
#include "sound_test_support.h"
#include "sound_writer/native_writer.h"
#include "sound_writer/wav_writer.h"

namespace {

using sonmo::DecoderNativeCursor;
using sound_writer::NativeMusic;

std::vector<int16_t> Constant(int32_t frames, int16_t value) {
    return std::vector<int16_t>(static_cast<size_t>(frames), value);
}

// Each sample is its own frame number plus `from`, so a skipped or repeated frame shows up as a
// wrong value. The largest ramp here, Ramp(1000, 0), ends at 999 and stays well inside 16 bits.
std::vector<int16_t> Ramp(int32_t frames, int16_t from) {
    std::vector<int16_t> samples;
    for (int32_t i = 0; i < frames; ++i) {
        samples.push_back(static_cast<int16_t>(from + i));
    }
    return samples;
}

// A native container over bytes in memory and a cursor of it.
struct Native {
    // The stream is given a pointer into this vector, so the bytes must stay in place, unresized,
    // until the destructor has deleted the stream. As a member the vector is freed only after the
    // destructor's body has run.
    std::vector<uint8_t> bytes;
    sonmo::StreamMemoryBuffer* stream = nullptr;
    sonmo::DecoderInterface* decoder = nullptr;
    // Runs parallel to `cursors`: entry i here is the stream cursor that decoder cursor i reads
    // through. Both lists grow together in Cursor() and are torn down together.
    std::vector<sonmo::StreamCursorInterface*> streamCursors;
    std::vector<sonmo::DecoderCursorInterface*> cursors;

    explicit Native(std::vector<uint8_t> file) : bytes(std::move(file)) {
        const sonmo::MemoryBufferParams params{bytes.data(), static_cast<int32_t>(bytes.size()),
                                               false, false};
        stream = new sonmo::StreamMemoryBuffer(&params);
        decoder = sonmo::CreateDecoder(sonmo::kDecoderNative, nullptr);
    }
    // Each call adds a new pair of cursors on the same decoder, so a test can check what a factory
    // remembers from one cursor to the next. The Native keeps ownership and callers must not
    // destroy the result. The downcast holds because the decoder was created as kDecoderNative.
    // For a refused file the tests still expect an object here, one that reports 0 channels.
    DecoderNativeCursor* Cursor() {
        streamCursors.push_back(stream->CreateNewCursor());
        cursors.push_back(decoder->CreateNewCursor(streamCursors.back()));
        return static_cast<DecoderNativeCursor*>(cursors.back());
    }
    ~Native() {
        // A decoder cursor goes before the stream cursor it was made on, and both go before the
        // decoder and the stream that created them.
        for (size_t i = 0; i < cursors.size(); ++i) {
            decoder->DestroyCursor(cursors[i]);
            stream->DestroyCursor(streamCursors[i]);
        }
        sonmo::DestroyDecoder(decoder);
        delete stream;
    }
};

// Decodes up to `frames` frames in calls of at most `chunk` frames and returns interleaved
// samples, fewer when the sound ends early. Decode counts in bytes, so 333 mono frames are asked
// for as 333 * 1 * 2 = 666. The buffer has room for two channels. A cursor with 0 channels gives
// an empty result: the loop condition is then 0 < 0, so the division by `channels` is not reached.
std::vector<int16_t> DecodeFrames(sonmo::DecoderCursorInterface* cursor, int32_t frames,
                                  int32_t chunk = 256) {
    std::vector<int16_t> out;
    std::vector<int16_t> buffer(static_cast<size_t>(chunk) * 2);
    const int32_t channels = cursor->GetTrackParams().channels;
    while (static_cast<int32_t>(out.size()) < frames * channels && cursor->HasData()) {
        // Trims the last call so that no more than `frames` come back: 1200 frames in chunks of
        // 128 are nine full calls and one of 48.
        const int32_t want = std::min(chunk, frames - static_cast<int32_t>(out.size()) / channels);
        const int32_t got = cursor->Decode(buffer.data(), want * channels * 2);
        // A cursor may still claim to have data while it delivers nothing, and without this exit
        // the loop would not end.
        if (got == 0) {
            break;
        }
        out.insert(out.end(), buffer.begin(), buffer.begin() + got / 2);
    }
    return out;
}

// Two states of mono PCM: "calm" plays segment 0 then 1, "battle" plays
// segment 2 (then 3); rules as the test sets them.
NativeMusic TwoStates(std::vector<NativeMusic::Rule> rules, int32_t calmToBattleRule,
                      int32_t battleToCalmRule = -1) {
    NativeMusic music;
    // The four contents can be told apart by value: 0 to 999 is segment 0, 2000 is segment 1, 7 is
    // segment 2 and 9 is segment 3. Where two segments sound together the samples add up, so a
    // ramp value plus 7 proves a mix of segments 0 and 2.
    const std::vector<std::vector<int16_t>> segments = {Ramp(1000, 0), Constant(1000, 2000),
                                                        Constant(800, 7), Constant(400, 9)};
    for (const std::vector<int16_t>& s : segments) {
        music.segments.push_back({sound_writer::PcmBytes(s), static_cast<uint32_t>(s.size())});
    }
    // Segment 0: exit point at 600; segment 2: entry point 300, exit 700.
    music.cues = {{2, 0, 600}, {0, 2, 300}, {0, 2, 700}};
    music.states = {{0, "calm"}, {1, "battle"}};
    // The third number is the index into `rules` for going from the first state to the second. -1
    // means there is no such transition, which is why battle cannot return to calm unless a test
    // passes a rule for it.
    music.transitions = {{0, 1, calmToBattleRule, 0}, {1, 0, battleToCalmRule, 0}};
    music.rules = std::move(rules);
    music.playlists = {{0, 1}, {0, 1}};
    music.groups = {{0, 0, -1, 1, -1}, {1, 0, -1, 1, -1}};
    // The fourth number is the segment an element plays, so the two calm elements name segments 0
    // and 1 and the two battle elements segments 2 and 3.
    music.elements = {{0, 0, 0, 0, 0, 0, 1, 1},
                      {0, 1, 0, 1, 0, 0, 1, 1},
                      {1, 0, 0, 2, 1, 0, 1, 1},
                      {1, 1, 0, 3, 0, 0, 1, 1}};
    return music;
}

TEST(SonmoNativeContainer, ParsesTablesAndCompletesCueLists) {
    sonmo::NativeTables tables;
    Native native(sound_writer::WriteNativeMusic(TwoStates({NativeMusic::Rule{}}, 0)));
    // ParseFile is run directly on a stream cursor, without a decoder cursor, so that the parsed
    // tables themselves can be inspected.
    sonmo::StreamCursorInterface* cursor = native.stream->CreateNewCursor();
    ASSERT_TRUE(sonmo::DecoderNativeFactory::ParseFile(cursor, &tables));
    native.stream->DestroyCursor(cursor);
    ASSERT_EQ(tables.segments.size(), 4u);
    // A type-2 cue at 600: 0, 0, 600, last; none: 0, 0, last, last; two
    // plain cues: 0, 300, 700, last.
    EXPECT_EQ(tables.cues[0], (std::vector<int32_t>{0, 0, 600, 999}));
    // The last entry is the final frame, not the length: 1000 frames give 999 here, and the 800
    // frames of segment 2 give 799 below.
    EXPECT_EQ(tables.cues[1], (std::vector<int32_t>{0, 0, 999, 999}));
    EXPECT_EQ(tables.cues[2], (std::vector<int32_t>{0, 300, 700, 799}));
    EXPECT_EQ(tables.stateNames.at("battle"), 1);
    EXPECT_EQ(tables.Cell(0, 1).rule, 0);
    EXPECT_EQ(tables.Cell(1, 0).rule, -1);
}

// The line of a refusal: once a factory, naming the bytes (in memory here).
std::string Refused(const std::string& why) {
    return "sonmo: a sound in memory: a native sound file " + why + "; it does not play\n";
}

TEST(SonmoNativeContainer, RefusesDamagedFilesSayingWhyOnce) {
    const std::vector<uint8_t> good =
        sound_writer::WriteNativeMusic(TwoStates({NativeMusic::Rule{}}, 0));
    // `at` is the byte offset of the 32-bit field to overwrite and `value` what goes there. A null
    // `why` marks the one case that is reported with a different sentence, as not being a native
    // sound file at all.
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        const char* why;
    };
    const Case cases[] = {
        {"magic", 0, 0x4E776F7Au, nullptr},
        {"N below 16", 4, 8, "whose header length 8 is not 16 to 40"},
        {"N above 40", 4, 41, "whose header length 41 is not 16 to 40"},
        {"D past the file", 20, 0x7FFFFFF0u,
         "whose data offset 2147483632 is not between its header and its end"},
        {"D inside the header", 20, 12,
         "whose data offset 12 is not between its header and its end"},
        {"Afmt size", 28, 0x7FFFFFF0u, "whose \"Afmt\" chunk runs past its chunks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case damages a fresh copy in one field only, so the expected reason cannot come
        // from an earlier case.
        std::vector<uint8_t> bytes = good;
        sound_writer::SetU32(bytes, c.at, c.value);
        // A new Native also means a new factory, which has not yet used up its single line of
        // complaint.
        Native native(bytes);
        std::string said = sonmo_test::CapturedStderr(
            [&] { EXPECT_EQ(native.Cursor()->GetTrackParams().channels, 0); });
        EXPECT_EQ(said, c.why != nullptr ? Refused(c.why)
                                         : "sonmo: a sound in memory: not a native sound file; "
                                           "it does not play\n");
        // The factory reads the file again for its next cursor, and says nothing more.
        said = sonmo_test::CapturedStderr(
            [&] { EXPECT_EQ(native.Cursor()->GetTrackParams().channels, 0); });
        EXPECT_EQ(said, "");
    }
    // A segment index out of range in "Grpe", and a count near 2^31.
    for (const uint32_t value : {9u, 0x7FFFFFFFu}) {
        NativeMusic music = TwoStates({NativeMusic::Rule{}}, 0);
        // The music has four segments, 0 to 3, so both 9 and 2147483647 lie outside the table. The
        // second would also overflow if it were multiplied by a record size before being checked.
        music.elements[1].segment = static_cast<int32_t>(value);
        Native native(sound_writer::WriteNativeMusic(music));
        const std::string said = sonmo_test::CapturedStderr(
            [&] { EXPECT_EQ(native.Cursor()->GetTrackParams().channels, 0) << value; });
        EXPECT_EQ(said, Refused("whose \"Grpe\" chunk is damaged"));
    }
    NativeMusic bigCount = TwoStates({NativeMusic::Rule{}}, 0);
    std::vector<uint8_t> bytes = sound_writer::WriteNativeMusic(bigCount);
    const std::string text(bytes.begin(), bytes.end());
    // Adding 8 steps over the four letters of the chunk name and its 32-bit size, and lands on the
    // count of segments.
    sound_writer::SetU32(bytes, text.find("Segm") + 8, 0x7FFFFFFFu);
    {
        Native native(bytes);
        const std::string said = sonmo_test::CapturedStderr(
            [&] { EXPECT_EQ(native.Cursor()->GetTrackParams().channels, 0); });
        EXPECT_EQ(said, Refused("whose \"Segm\" chunk is damaged"));
    }
    // A format it has no codec for parses, but its every cursor is invalid.
    NativeMusic unknown = TwoStates({NativeMusic::Rule{}}, 0);
    // 0x55 is 85 in decimal, the number the message gives.
    unknown.formatTag = 0x55;
    Native native(sound_writer::WriteNativeMusic(unknown));
    // Two cursors are made inside one capture, so the single expected line also proves that the
    // second one stays silent.
    const std::string said = sonmo_test::CapturedStderr([&] {
        EXPECT_EQ(native.Cursor()->GetTrackParams().channels, 0);
        EXPECT_EQ(native.Cursor()->GetTrackParams().channels, 0);
    });
    EXPECT_EQ(said, Refused("in format 85 with 1 channel, which it does not play"));
}

TEST(SonmoNativeDecoder, PlaysTheFirstStatesPlaylistGaplesslyAndEnds) {
    Native native(sound_writer::WriteNativeMusic(TwoStates({NativeMusic::Rule{}}, 0)));
    DecoderNativeCursor* cursor = native.Cursor();
    ASSERT_EQ(cursor->GetTrackParams().channels, 1);
    EXPECT_EQ(cursor->GetTrackParams().numSamples, 0);
    EXPECT_FALSE(cursor->CanSeek());
    // Asks for far more than there is, so the result ends where the music ends. With 333 frames a
    // call the change of segment falls inside the second call, which covers frames 333 to 665, so
    // the join is not helped by a call boundary.
    const std::vector<int16_t> out = DecodeFrames(cursor, 5000, 333);
    // Segment 0 up to its exit point (600), then segment 1 from its entry (0) to its end.
    std::vector<int16_t> expected = Ramp(601, 0);
    const std::vector<int16_t> second = Constant(1000, 2000);
    // The exit frame itself is played, so segment 0 contributes frames 0 to 600, which is 601 of
    // them. With the 1000 of segment 1 the whole output is 1601 frames.
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(out, expected);
    EXPECT_FALSE(cursor->HasData());
    EXPECT_EQ(cursor->Seek(100), 0);
    sonmo::DebugJsonWriter writer;
    cursor->DumpDebugInfo(&writer, sonmo::kDumpCompression | sonmo::kDumpSampleCount);
    EXPECT_EQ(writer.Text(),
              "{\"type\":\"ZWN\",\"compression\":\"PCM\",\"sample_count\":-1,\"state\":\"calm\"}");
}

TEST(SonmoNativeDecoder, StateRequestsFollowTheTransitionTable) {
    Native native(sound_writer::WriteNativeMusic(TwoStates({NativeMusic::Rule{}}, 0)));
    DecoderNativeCursor* cursor = native.Cursor();
    // Before the first Decode nothing plays: any name is acceptable.
    EXPECT_TRUE(cursor->CanSetState("anything"));
    // With nothing playing there is nothing to leave, so the request simply becomes the starting
    // state and no rule is consulted.
    cursor->SetState("battle");
    std::vector<int16_t> out = DecodeFrames(cursor, 10);
    // Started in "battle": segment 2 from its entry point.
    EXPECT_EQ(out, Constant(10, 7));
    // Once decoding has begun, a name must exist and must also be reachable from the current
    // state. The two checks here fail for one reason each.
    EXPECT_FALSE(cursor->CanSetState("nowhere"));
    EXPECT_FALSE(cursor->CanSetState("calm"));  // rule -1 from battle to calm

    // A second cursor of the factory starts in state 0 on its own.
    DecoderNativeCursor* other = native.Cursor();
    // The first cursor is in battle by now. The ramp from 0 shows that the playing state belongs
    // to the cursor and not to the factory.
    EXPECT_EQ(DecodeFrames(other, 3), (std::vector<int16_t>{0, 1, 2}));
    EXPECT_TRUE(other->CanSetState("battle"));
}

TEST(SonmoNativeDecoder, AnImmediateRuleSwitchesAtTheDecodeThatAppliesIt) {
    Native native(sound_writer::WriteNativeMusic(TwoStates({NativeMusic::Rule{}}, 0)));
    DecoderNativeCursor* cursor = native.Cursor();
    EXPECT_EQ(DecodeFrames(cursor, 100, 100), Ramp(100, 0));
    cursor->SetState("battle");
    // The 100 frames just decoded stop being rewindable as soon as a request is pending, before
    // any further Decode.
    EXPECT_EQ(cursor->GetRewindableBytes(), 0);
    // The call that applies the request starts at its first frame.
    EXPECT_EQ(DecodeFrames(cursor, 50, 50), Constant(50, 7));
    EXPECT_EQ(cursor->GetRewindableBytes(), 0);
    DecodeFrames(cursor, 40, 40);
    EXPECT_GT(cursor->GetRewindableBytes(), 0);
    // Only the 40 frames decoded after the switch may be taken back, and 40 mono frames of 2 bytes
    // are 80 bytes.
    EXPECT_LE(cursor->GetRewindableBytes(), 80);
}

TEST(SonmoNativeDecoder, ACueRuleSwitchesOnTheExactFrame) {
    NativeMusic::Rule atExit;
    // With this type the switch waits for the exit point of the playing segment, where a default
    // rule would switch at once.
    atExit.type = 1;
    Native native(sound_writer::WriteNativeMusic(TwoStates({atExit}, 0)));
    DecoderNativeCursor* cursor = native.Cursor();
    DecodeFrames(cursor, 100, 100);
    cursor->SetState("battle");
    // Calls of 128 frames put the start of the mix at output frame 200, inside the second call.
    // Output frame i is frame 100 + i of segment 0, since 100 frames were decoded before.
    const std::vector<int16_t> out = DecodeFrames(cursor, 1200, 128);
    // The target starts at zero with its entry point at 300: 300 frames
    // before segment 0's exit point (600), both sound together until it.
    const int32_t start = 600 - 300 - 100;
    for (int32_t i = 0; i < start; ++i) {
        ASSERT_EQ(out[static_cast<size_t>(i)], 100 + i) << i;
    }
    // The last mixed index is 500, which is frame 600 of segment 0. By then segment 2 has played
    // its frames 0 to 300 and stands on its entry point, so both cues meet on the same frame.
    for (int32_t i = start; i <= 600 - 100; ++i) {
        ASSERT_EQ(out[static_cast<size_t>(i)], 100 + i + 7) << i;
    }
    // One frame later segment 0 is gone and only the 7 of segment 2 is left.
    EXPECT_EQ(out[600 - 100 + 1], 7);
}

TEST(SonmoNativeDecoder, TwoRequestsApplyOnTwoDecodesOldestFirst) {
    NativeMusic music = TwoStates({NativeMusic::Rule{}}, 0, 0);
    Native native(sound_writer::WriteNativeMusic(music));
    DecoderNativeCursor* cursor = native.Cursor();
    DecodeFrames(cursor, 10, 10);
    cursor->SetState("battle");
    // The second request queues behind the first and does not replace it, although calm is the
    // state still playing at this moment.
    cursor->SetState("calm");
    EXPECT_EQ(DecodeFrames(cursor, 5, 5), Constant(5, 7));
    // Back in calm: its playlist goes on with the next element (segment 1).
    EXPECT_EQ(DecodeFrames(cursor, 5, 5), Constant(5, 2000));
}

TEST(SonmoNativeDecoder, AdpcmSegmentsDecodeAsTheirWavTwins) {
    // A slow and a fast sine together peak below 10000, which leaves headroom in 16 bits while
    // giving the ADPCM predictors changing slopes to follow.
    std::vector<int16_t> tone;
    for (int i = 0; i < 3000; ++i) {
        tone.push_back(static_cast<int16_t>(8000 * std::sin(i * 0.02) + 2000 * std::sin(i * 0.3)));
    }
    for (const bool ms : {false, true}) {
        NativeMusic music;
        music.formatTag = ms ? 2 : 17;
        music.blockAlign = 256;
        if (ms) {
            // A mono block has a 7-byte header that already holds two samples, and every remaining
            // byte holds two more: 249 * 2 + 2 = 500. The 3000 frames therefore fill exactly six
            // blocks.
            music.msSamplesPerBlock = (256 - 7) * 2 + 2;
            music.coefficients = sound_writer::StandardMsCoefficients();
        }
        music.segments = {{sound_writer::AdpcmBlocks(tone, 1, ms, 256), 3000}};
        music.states = {{0, "only"}};
        music.playlists = {{0, 1}};
        music.groups = {{0, 0, -1, 1, -1}};
        music.elements = {{0, 0, 0, 0, 0, 0, 1, 1}};
        Native native(sound_writer::WriteNativeMusic(music));
        DecoderNativeCursor* cursor = native.Cursor();
        ASSERT_EQ(cursor->GetTrackParams().channels, 1) << ms;
        // The container is read 200 frames at a time and its twin below 300 at a time, so equal
        // output also shows that the call size does not affect decoding. Both ask for 4000 frames
        // and must stop by themselves.
        const std::vector<int16_t> ours = DecodeFrames(cursor, 4000, 200);

        sound_writer::WavOptions options;
        options.encoding =
            ms ? sound_writer::WavEncoding::kMsAdpcm : sound_writer::WavEncoding::kImaAdpcm;
        options.blockAlign = 256;
        std::vector<uint8_t> wav = sound_writer::WriteWav(tone, options);
        const sonmo::MemoryBufferParams params{wav.data(), static_cast<int32_t>(wav.size()), false,
                                               false};
        sonmo::StreamMemoryBuffer stream(&params);
        sonmo::StreamCursorInterface* streamCursor = stream.CreateNewCursor();
        sonmo::DecoderInterface* decoder = sonmo::CreateDecoder(sonmo::kDecoderMSWav, nullptr);
        sonmo::DecoderCursorInterface* twin = decoder->CreateNewCursor(streamCursor);
        EXPECT_EQ(ours, DecodeFrames(twin, 4000, 300)) << ms;
        // The twin is taken down by hand in the same order as in ~Native, while `wav` and the
        // stream are still in scope.
        decoder->DestroyCursor(twin);
        sonmo::DestroyDecoder(decoder);
        stream.DestroyCursor(streamCursor);
    }
}

TEST(SonmoNativeDecoder, MusepackSegmentsDecodeThroughTheirOwnCursor) {
    sonmo_test::SoundSandbox box;
    const std::string wav = box.Path("seg.wav");
    const std::string mpc = box.Path("seg.mpc");
    // Needs sox and mpcenc to be runnable. The tone lasts 0.3 seconds at 44100 Hz, which is the
    // 13230 frames written into the segment table below.
    ASSERT_EQ(
        sonmo_test::Run("sox -R -D -n -r 44100 -c 2 -b 16 " + wav + " synth 0.3 sine 500 gain -6"),
        0);
    ASSERT_EQ(sonmo_test::Run("mpcenc --silent --overwrite " + wav + " " + mpc), 0);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(sound_writer::ReadFile(mpc, &bytes));
    NativeMusic music;
    music.formatTag = 2048;
    music.channels = 2;
    music.sampleRate = 44100;
    music.blockAlign = 4;
    music.segments = {{bytes, 13230}};
    music.states = {{0, "only"}};
    music.playlists = {{0, 1}};
    music.groups = {{0, 0, -1, 1, -1}};
    music.elements = {{0, 0, 0, 0, 0, 0, 1, 1}};
    Native native(sound_writer::WriteNativeMusic(music));
    DecoderNativeCursor* cursor = native.Cursor();
    ASSERT_EQ(cursor->GetTrackParams().channels, 2);
    const std::vector<int16_t> ours = DecodeFrames(cursor, 20000, 500);
    // The request was for 20000 frames, so it is the segment's frame count that ends the output.
    // The factor 2 is for the two channels.
    ASSERT_EQ(ours.size(), 13230u * 2);
    // The same bytes through a Musepack cursor of their own.
    const sonmo::MemoryBufferParams params{bytes.data(), static_cast<int32_t>(bytes.size()), false,
                                           false};
    sonmo::StreamMemoryBuffer stream(&params);
    sonmo::StreamCursorInterface* streamCursor = stream.CreateNewCursor();
    sonmo::DecoderInterface* decoder = sonmo::CreateDecoder(sonmo::kDecoderMPC8, nullptr);
    sonmo::DecoderCursorInterface* alone = decoder->CreateNewCursor(streamCursor);
    // Asks for exactly 13230 frames, so anything this cursor could deliver beyond the container's
    // frame count stays out of the comparison.
    EXPECT_EQ(ours, DecodeFrames(alone, 13230, 500));
    decoder->DestroyCursor(alone);
    sonmo::DestroyDecoder(decoder);
    stream.DestroyCursor(streamCursor);
    sonmo::DebugJsonWriter writer;
    cursor->DumpDebugInfo(&writer, sonmo::kDumpCompression);
    EXPECT_NE(writer.Text().find("\"compression\":\"Unsupported\""), std::string::npos);

    // A segment that is not Musepack fails the cursor when it starts, and
    // the line names the container and the segment.
    music.segments[0].data[0] = 'X';
    // Writing the music again leaves the first container untouched. Only the data inside the
    // segment is broken here; the tables around it still parse.
    Native damaged(sound_writer::WriteNativeMusic(music));
    DecoderNativeCursor* refused = damaged.Cursor();
    // The cursor is valid at first, because a segment's own header is not looked at until that
    // segment starts. The refusal appears during the first Decode, inside the capture below.
    ASSERT_EQ(refused->GetTrackParams().channels, 2);
    const std::string said =
        sonmo_test::CapturedStderr([&] { EXPECT_TRUE(DecodeFrames(refused, 2000, 500).empty()); });
    EXPECT_EQ(said,
              "sonmo: a sound in memory, segment 0: not a Musepack SV8 file, or its header is "
              "damaged; it does not play\n");
    // An empty result alone could also mean that the music had ended, so the failure has to be
    // readable separately.
    EXPECT_TRUE(refused->HasFailed());
}

TEST(SonmoNativeDecoder, RewindingReplaysTheSameSamplesButNotAcrossAChange) {
    const std::vector<uint8_t> file =
        sound_writer::WriteNativeMusic(TwoStates({NativeMusic::Rule{}}, 0));
    // The reference plays on without rewinding.
    Native reference(file);
    DecoderNativeCursor* straight = reference.Cursor();
    DecodeFrames(straight, 100, 100);
    straight->SetState("battle");
    // `expected` holds what follows the request: 100 frames of the call that applies it and then
    // 600 more, 700 in all.
    std::vector<int16_t> expected = DecodeFrames(straight, 100, 100);
    const std::vector<int16_t> later = DecodeFrames(straight, 600, 100);
    expected.insert(expected.end(), later.begin(), later.end());

    Native native(file);
    DecoderNativeCursor* cursor = native.Cursor();
    DecodeFrames(cursor, 100, 100);
    cursor->SetState("battle");
    std::vector<int16_t> played = DecodeFrames(cursor, 100, 100);
    // Right after the change nothing can be taken back.
    EXPECT_EQ(cursor->GetRewindableBytes(), 0);
    const std::vector<int16_t> more = DecodeFrames(cursor, 300, 100);
    played.insert(played.end(), more.begin(), more.end());
    const int32_t rewindable = cursor->GetRewindableBytes();
    // If nothing could be rewound, the rest of the test would pass without testing anything.
    ASSERT_GT(rewindable, 0);
    // Never back across the state change (the 100 frames of its call).
    ASSERT_LE(rewindable, 300 * 2);
    cursor->Rewind(rewindable);
    // Rewind counts in bytes and `played` in 16-bit mono samples, hence the half. If 600 bytes
    // were rewindable, the last 300 samples would be dropped, 100 would remain and 600 would be
    // decoded again.
    played.resize(played.size() - static_cast<size_t>(rewindable) / 2);
    const std::vector<int16_t> again =
        DecodeFrames(cursor, 700 - static_cast<int32_t>(played.size()), 100);
    played.insert(played.end(), again.begin(), again.end());
    EXPECT_EQ(played, expected);
}

// Each cursor mixes in buffers of its own: two cursors crossfading on two
// threads at once (the vehicle plug-in decodes on a thread of its own).
TEST(SonmoNativeDecoder, CursorsMixOnTheirOwnThreads) {
    NativeMusic::Rule atExit;
    atExit.type = 1;
    // Fades make the mix depend on gains that change from frame to frame, so a buffer shared
    // between the threads would be likely to disturb the result.
    atExit.fadeInSeconds = 0.01f;
    atExit.fadeOutSeconds = 0.01f;
    const std::vector<uint8_t> file = sound_writer::WriteNativeMusic(TwoStates({atExit}, 0));
    // The expected samples are made on one thread before the others start, with the same sequence
    // of calls.
    Native reference(file);
    DecoderNativeCursor* expectedCursor = reference.Cursor();
    DecodeFrames(expectedCursor, 100, 100);
    expectedCursor->SetState("battle");
    const std::vector<int16_t> expected = DecodeFrames(expectedCursor, 1500, 64);
    Native a(file);
    Native b(file);
    std::vector<int16_t> outA;
    std::vector<int16_t> outB;
    // The cursor is created, steered and read on the thread that runs this, and each thread gets a
    // Native and an output vector of its own.
    const auto play = [](Native* native, std::vector<int16_t>* out) {
        DecoderNativeCursor* cursor = native->Cursor();
        DecodeFrames(cursor, 100, 100);
        cursor->SetState("battle");
        *out = DecodeFrames(cursor, 1500, 64);
    };
    std::thread first(play, &a, &outA);
    std::thread second(play, &b, &outB);
    // Both threads must have finished before their vectors are read, and before `a` and `b` are
    // destroyed.
    first.join();
    second.join();
    EXPECT_EQ(outA, expected);
    EXPECT_EQ(outB, expected);
}

// Inputs fuzz_sound_native found (8 bytes of state requests, then the file):
// fade seconds far beyond the 32-bit frame range, a segment whose entry
// point lies after its exit point, which looped without playing a frame,
// random-group weights whose sum leaves 32 bits, a playlist of the lowest
// loop count and a group of the lowest pass count (negative: they never run
// out, and must not wrap).
TEST(SonmoNativeDecoder, ReplaysTheFuzzersFindings) {
    struct Case {
        const char* name;
        bool refused;
    };
    for (const Case& c :
         {Case{"native_fade_seconds_overflow.bin", false}, Case{"native_short_loop.bin", true},
          Case{"native_weight_sum_overflow.bin", false}, Case{"native_loops_lowest.bin", false},
          Case{"native_passes_lowest.bin", false}}) {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(sound_writer::ReadFile(std::string(SONMO_TEST_DATA) + "/" + c.name, &bytes));
        // The container starts after the 8 request bytes; `bytes` keeps them for the loop below.
        Native native(std::vector<uint8_t>(bytes.begin() + 8, bytes.end()));
        DecoderNativeCursor* cursor = nullptr;
        // The cursor is created inside the capture because a refusal is printed at that moment.
        const std::string said = sonmo_test::CapturedStderr([&] { cursor = native.Cursor(); });
        EXPECT_EQ(cursor->GetTrackParams().channels == 0, c.refused) << c.name;
        EXPECT_EQ(said, c.refused ? Refused("whose segment 1 enters after its exit") : "");
        // Exactly eight names, because the top three bits of a request byte select one. Some exist
        // in no state table, and one is empty.
        const char* names[] = {"calm", "battle", "only", "a", "b", "c", "", "x"};
        // Holds 16384 bytes, far above the largest request of 512 + 61 * 15 = 1427.
        std::vector<int16_t> buffer(8192);
        // The fixed number of calls ends the loop for music that never runs out. It goes through
        // the 8 request bytes six times. A refused file is expected to have no data.
        for (int call = 0; call < 48 && cursor->HasData(); ++call) {
            const uint8_t step = bytes[static_cast<size_t>(call % 8)];
            // A byte requests a state only when its low three bits equal its own position among
            // the eight. For example 0xB3 as byte 3 requests names[5], "c", on calls 3, 11, 19 and
            // so on. It also decodes 512 + 61 * 3 = 695 bytes, not a whole number of 16-bit
            // samples, and rewinds afterwards because bit 16 is set.
            if ((step & 7) == (call & 7)) {
                cursor->SetState(names[step >> 5]);
            }
            cursor->Decode(buffer.data(), 512 + 61 * (step & 15));
            if (step & 16) {
                cursor->Rewind(cursor->GetRewindableBytes());
            }
        }
    }
}

}  // namespace
