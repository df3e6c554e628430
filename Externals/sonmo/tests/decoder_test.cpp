/*
 * Runs sound data through the sonmo decoders and compares the PCM, the track parameters, the seek
 * and loop results and the error text with exact expectations. A stream gives a stream cursor, a
 * decoder turns that into a decoder cursor, and samples are pulled from the latter. Teardown goes
 * the other way: the decoder cursor goes before its decoder and before the stream cursor it was
 * created on. The codec tests take their reference samples from command-line encoders and
 * decoders, so sox, oggenc, oggdec, mpcenc and mpcdec must be installed. Sizes passed to and
 * returned by Decode are bytes, while seeks and numSamples count frames.
 */
#include "sonmo/decoder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sonmo/debug_json_writer.h"
#include "sonmo/decoder_simple.h"
#include "sonmo/stream.h"
#include "sound_test_support.h"

namespace {

using sonmo::DecoderCursorInterface;
using sonmo::DecoderInterface;
using sonmo::StreamCursorInterface;
using sonmo::StreamInterface;
using sonmo::TrackParams;
using sonmo_test::SoundSandbox;

// A decoder cursor over a file stream, with everything it needs, released in order.
struct Opened {
    StreamInterface* stream = nullptr;
    StreamCursorInterface* streamCursor = nullptr;
    DecoderInterface* decoder = nullptr;
    DecoderCursorInterface* cursor = nullptr;

    // The parameter goes to the decoder unchanged, and its meaning depends on the type: track
    // parameters for raw data, an optional sample rate for Musepack. If the stream, its cursor or
    // the decoder can't be made, cursor stays null, so check it before decoding.
    Opened(int32_t type, const void* parameter, const std::string& path) {
        stream = sonmo::CreateStream(1, path.c_str());
        streamCursor = stream != nullptr ? stream->CreateNewCursor() : nullptr;
        decoder = sonmo::CreateDecoder(type, parameter);
        if (decoder != nullptr && streamCursor != nullptr) {
            cursor = decoder->CreateNewCursor(streamCursor);
        }
    }
    // A non-null cursor implies a non-null decoder, and a non-null streamCursor a non-null stream,
    // so the two guarded calls need no further test.
    ~Opened() {
        if (cursor != nullptr) {
            decoder->DestroyCursor(cursor);
        }
        sonmo::DestroyDecoder(decoder);
        if (streamCursor != nullptr) {
            stream->DestroyCursor(streamCursor);
        }
        sonmo::DestroyStream(stream);
    }
    // Decodes from the current position to the end. The chunk is in bytes and must be even, as the
    // buffer holds chunk / 2 samples: 4000 bytes are 2000 samples, or 1000 stereo frames.
    std::vector<int16_t> DecodeAll(int32_t chunk = 4000) {
        std::vector<int16_t> samples;
        std::vector<int16_t> buffer(static_cast<size_t>(chunk) / 2);
        // The guard bounds the loop for a cursor whose HasData stays true, as it does when
        // looping.
        for (int guard = 0; guard < 100000 && cursor->HasData(); ++guard) {
            const int32_t got = cursor->Decode(buffer.data(), chunk);
            if (got == 0) {
                break;
            }
            // The last call may return less than a chunk, so only the got / 2 samples really
            // written are kept.
            samples.insert(samples.end(), buffer.begin(), buffer.begin() + got / 2);
        }
        return samples;
    }
};

TEST(SonmoDecoderTable, HoldsTheFiveTypesAndAtMost31) {
    // In order: channels, sample rate, bits per sample and number of frames.
    const TrackParams params{1, 8000, 16, 5};
    DecoderInterface* raw = sonmo::CreateDecoder(sonmo::kDecoderRaw, &params);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw->GetDecoderType(), 0);
    EXPECT_EQ(raw->GetRawTrackParams()->numSamples, 5);
    sonmo::DestroyDecoder(raw);
    for (const int32_t type : {sonmo::kDecoderVorbis, sonmo::kDecoderMPC8}) {
        DecoderInterface* decoder = sonmo::CreateDecoder(type, nullptr);
        ASSERT_NE(decoder, nullptr);
        EXPECT_EQ(decoder->GetDecoderType(), type);
        EXPECT_EQ(decoder->GetRawTrackParams(), nullptr);
        sonmo::DestroyDecoder(decoder);
    }
    EXPECT_EQ(sonmo::CreateDecoder(-1, nullptr), nullptr);
    // Valid ids run from 0 to 30, so 31 is the first one past the table.
    EXPECT_EQ(sonmo::CreateDecoder(31, nullptr), nullptr);
    const auto none = [](const void*) -> DecoderInterface* { return nullptr; };
    int32_t last = 0;
    // 40 attempts are more than the 31 slots, so the table is full afterwards however many types
    // were there before. Later ids come back negative and leave last at the highest id handed out.
    for (int i = 0; i < 40; ++i) {
        const int32_t id = sonmo::RegisterDecoder(none);
        if (id >= 0) {
            last = id;
        }
    }
    EXPECT_EQ(last, 30);
    EXPECT_EQ(sonmo::RegisterDecoder(none), -1);
}

TEST(SonmoRawDecoder, LoopsPointsIntoMemoryAndSeeksByFrame) {
    const char bytes[] = "0123456789";
    // The size 10 leaves out the terminating NUL and matches the track below: 5 mono frames of 2
    // bytes.
    const sonmo::MemoryBufferParams memory{bytes, 10, false, false};
    sonmo::StreamMemoryBuffer stream(&memory);
    StreamCursorInterface* streamCursor = stream.CreateNewCursor();
    const TrackParams params{1, 8000, 16, 5};
    DecoderInterface* raw = sonmo::CreateDecoder(sonmo::kDecoderRaw, &params);
    DecoderCursorInterface* cursor = raw->CreateNewCursor(streamCursor);
    EXPECT_EQ(cursor->GetTrackParams().channels, 1);
    EXPECT_EQ(cursor->GetRewindableBytes(), 0);
    cursor->SetLoop(true);
    char out[32] = {};
    // 25 bytes are two whole passes and half of a third, all from one call. The odd count also
    // shows that raw decoding isn't held to whole samples.
    EXPECT_EQ(cursor->Decode(out, 25), 25);
    EXPECT_EQ(std::string(out, 25), "0123456789012345678901234");
    cursor->SetLoop(false);
    // Frame 2 starts at byte 2 × 2 = 4, which leaves 6 of the 10 bytes. DecodeRef therefore cuts
    // the request for 100 down to 6 and returns a pointer into the caller's own array, not a copy.
    ASSERT_EQ(cursor->Seek(2), 0);
    const void* at = nullptr;
    EXPECT_TRUE(cursor->HasDirectAccess());
    EXPECT_EQ(cursor->DecodeRef(&at, 100), 6);
    EXPECT_EQ(at, bytes + 4);
    EXPECT_FALSE(cursor->HasData());
    // With looping off, a frame beyond the 5 in the track is refused; the Musepack test shows a
    // looping cursor wrapping instead.
    EXPECT_EQ(cursor->Seek(6), -1);
    EXPECT_TRUE(cursor->CanSeek());
    sonmo::DebugJsonWriter writer;
    // The flags select the fields after "type", which is written although no flag here asks for
    // it.
    cursor->DumpDebugInfo(&writer, sonmo::kDumpCompression | sonmo::kDumpChannels |
                                       sonmo::kDumpSampleRate | sonmo::kDumpSampleCount |
                                       sonmo::kDumpBitsPerSample);
    EXPECT_EQ(writer.Text(),
              "{\"type\":\"RAW\",\"compression\":\"none\",\"channel\":1,\"sample_rate\":8000,"
              "\"sample_count\":5,\"bit_per_sample\":16}");
    raw->DestroyCursor(cursor);
    sonmo::DestroyDecoder(raw);
    stream.DestroyCursor(streamCursor);
}

// Encoded with Debian's encoders from a sox tone, decoded by ours and by
// their own decoders, which must agree to within -80 dBFS RMS.
class CodecFixture : public testing::Test {
protected:
    // Writes a 16-bit WAV and returns its path. With two channels, the left one carries 440 Hz and
    // the right one 660 Hz, so swapped channels would show up in the comparison. Dither is off and
    // the run repeatable, so the input is the same every time.
    std::string Tone(const std::string& name, int rate, int channels, double seconds) {
        const std::string wav = box_.Path(name + ".wav");
        const std::string command = "sox -R -D -n -r " + std::to_string(rate) + " -c " +
                                    std::to_string(channels) + " -b 16 " + wav + " synth " +
                                    std::to_string(seconds) + " sine 440 sine 660 gain -6";
        // EXPECT and not ASSERT, because ASSERT returns without a value and can't be used in a
        // function that returns a string.
        EXPECT_EQ(sonmo_test::Run(command), 0);
        return wav;
    }
    SoundSandbox box_;
};

TEST_F(CodecFixture, VorbisMatchesOggdecAndRewindsOnlyToZero) {
    const std::string wav = Tone("tone", 44100, 2, 0.75);
    const std::string ogg = box_.Path("tone.ogg");
    const std::string raw = box_.Path("tone.oggdec.raw");
    ASSERT_EQ(sonmo_test::Run("oggenc -Q -s 1 -q 4 -o " + ogg + " " + wav), 0);
    // -R writes bare samples without a WAV header, which would otherwise be read as audio and
    // shift the comparison.
    ASSERT_EQ(sonmo_test::Run("oggdec -Q -R -o " + raw + " " + ogg), 0);
    const std::vector<int16_t> reference = sonmo_test::ReadShorts(raw);
    Opened opened(sonmo::kDecoderVorbis, nullptr, ogg);
    ASSERT_NE(opened.cursor, nullptr);
    const TrackParams& params = opened.cursor->GetTrackParams();
    EXPECT_EQ(params.channels, 2);
    EXPECT_EQ(params.sampleRate, 44100);
    EXPECT_EQ(params.bitsPerSample, 16);
    // 0.75 s × 44100 = 33075 frames, so the decoded vector holds twice as many samples, 66150.
    EXPECT_EQ(params.numSamples, 33075);
    const std::vector<int16_t> ours = opened.DecodeAll();
    ASSERT_EQ(ours.size(), reference.size());
    // -80 dBFS is an RMS difference of about 3.3 steps of a 16-bit sample, which leaves room for
    // rounding but not for a shift by a frame.
    EXPECT_LT(sonmo_test::DifferenceDbfs(ours, reference), -80.0);
    EXPECT_FALSE(opened.cursor->HasData());
    EXPECT_EQ(opened.cursor->Seek(100), -1);
    ASSERT_EQ(opened.cursor->Seek(0), 0);
    // The second pass must equal the first bit for bit, so the rewind may leave no decoder state
    // behind.
    EXPECT_EQ(opened.DecodeAll(), ours);
    // Looping: decoding goes on past the end.
    opened.cursor->SetLoop(true);
    std::vector<int16_t> buffer(4096);
    int64_t total = 0;
    // The cursor stands at the end here, so the first call already has to wrap. 40 calls ask for
    // 327680 bytes in all, and one pass is 66150 × 2 = 132300 bytes, so a total above that proves
    // a restart.
    for (int i = 0; i < 40; ++i) {
        total += opened.cursor->Decode(buffer.data(), 8192);
    }
    EXPECT_GT(total, static_cast<int64_t>(ours.size()) * 2);
    EXPECT_TRUE(opened.cursor->HasData());
}

TEST_F(CodecFixture, MusepackMatchesMpcdecAndSeeksModuloWhenLooping) {
    const std::string wav = Tone("tone", 44100, 2, 1.0);
    const std::string mpc = box_.Path("tone.mpc");
    const std::string raw = box_.Path("tone.mpcdec.raw");
    ASSERT_EQ(sonmo_test::Run("mpcenc --silent --overwrite " + wav + " " + mpc), 0);
    ASSERT_EQ(sonmo_test::Run("mpcdec -r " + mpc + " " + raw + " 2>/dev/null"), 0);
    const std::vector<int16_t> reference = sonmo_test::ReadShorts(raw);
    Opened opened(sonmo::kDecoderMPC8, nullptr, mpc);
    ASSERT_NE(opened.cursor, nullptr);
    const TrackParams params = opened.cursor->GetTrackParams();
    EXPECT_EQ(params.channels, 2);
    EXPECT_EQ(params.sampleRate, 44100);
    EXPECT_EQ(params.numSamples, 44100);
    const std::vector<int16_t> ours = opened.DecodeAll(3000);
    ASSERT_EQ(ours.size(), reference.size());
    EXPECT_LT(sonmo_test::DifferenceDbfs(ours, reference), -80.0);

    opened.cursor->SetLoop(true);
    // 44110 modulo 44100 is frame 10. In stereo that is sample 20, and 16 bytes are 8 samples,
    // hence the range 20 to 28 below.
    ASSERT_EQ(opened.cursor->Seek(params.numSamples + 10), 0);
    std::vector<int16_t> after(8);
    ASSERT_EQ(opened.cursor->Decode(after.data(), 16), 16);
    const std::vector<int16_t> expected(ours.begin() + 20, ours.begin() + 28);
    EXPECT_EQ(after, expected);
    // Past the end the loop starts again from the first frame.
    ASSERT_EQ(opened.cursor->Seek(params.numSamples - 2), 0);
    std::vector<int16_t> wrap(8);
    ASSERT_EQ(opened.cursor->Decode(wrap.data(), 16), 16);
    // Two frames, or 4 samples, were left before the end, so the second half of the buffer must be
    // the first two frames of the track.
    EXPECT_EQ(std::vector<int16_t>(wrap.begin() + 4, wrap.end()),
              std::vector<int16_t>(ours.begin(), ours.begin() + 4));

    // For Musepack the parameter points to a sample rate that replaces the file's own 44100 in the
    // track parameters.
    const int32_t override = 22050;
    Opened slowed(sonmo::kDecoderMPC8, &override, mpc);
    EXPECT_EQ(slowed.cursor->GetTrackParams().sampleRate, 22050);
    sonmo::DebugJsonWriter writer;
    slowed.cursor->DumpDebugInfo(&writer, sonmo::kDumpCompression);
    // rfind with position 0 can match only at the start, which makes this a prefix check; the
    // compression text itself is left open.
    EXPECT_EQ(writer.Text().rfind("{\"type\":\"MPC\",\"compression\":\"", 0), 0u);
}

TEST(SonmoMpcSamples, ScaleRoundDownAndSaturate) {
    struct Case {
        float in;
        int16_t out;
    };
    // Samples are scaled by 32768, rounded towards minus infinity and clamped. 1.0 gives 32768 and
    // is cut to 32767, while 1/65536 gives 0.5 and becomes 0. Its negative gives -0.5 and becomes
    // -1, where a plain cast would give 0.
    const Case cases[] = {{0.0f, 0},       {0.5f, 16384},     {-0.5f, -16384},
                          {1.0f, 32767},   {-1.0f, -32768},   {2.0f, 32767},
                          {-3.0f, -32768}, {1.0f / 65536, 0}, {-1.0f / 65536, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(sonmo::MpcSampleToPcm(c.in), c.out) << c.in;
    }
}

TEST(SonmoCodecDecoders, GarbageGivesZeroTrackParamsAndOneLineNamingTheFile) {
    SoundSandbox box;
    const std::string garbage = box.Write("garbage.bin", std::string(5000, '\x5a'));
    // The explicit length 6 is needed because the text contains a NUL, at which the string would
    // otherwise end.
    const std::string cutOgg = box.Write("cut.ogg", std::string("OggS\0\2", 6));
    const struct {
        int32_t type;
        std::string path;
        const char* why;
    } rows[] = {
        {sonmo::kDecoderVorbis, garbage, "not an Ogg Vorbis file"},
        {sonmo::kDecoderVorbis, cutOgg, "an Ogg Vorbis file whose headers are damaged or cut"},
        {sonmo::kDecoderMPC8, garbage, "not a Musepack SV8 file, or its header is damaged"},
        {sonmo::kDecoderMPC8, cutOgg, "not a Musepack SV8 file, or its header is damaged"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path + " as " + std::to_string(row.type));
        // Held by pointer so that it can be built inside the capturing lambda and still be used
        // after it.
        std::unique_ptr<Opened> opened;
        const std::string said = sonmo_test::CapturedStderr(
            [&] { opened = std::make_unique<Opened>(row.type, nullptr, row.path); });
        EXPECT_EQ(said, "sonmo: " + row.path + ": " + row.why + "; it does not play\n");
        // A refused sound still yields a cursor: zero channels, not a null pointer, marks it as
        // unplayable, and it must be destroyed like any other.
        ASSERT_NE(opened->cursor, nullptr);
        EXPECT_EQ(opened->cursor->GetTrackParams().channels, 0);
        EXPECT_FALSE(opened->cursor->HasData());
        char buffer[64];
        EXPECT_EQ(opened->cursor->Decode(buffer, 64), 0);
        // Each new instance of the same sound is refused again, silently.
        StreamCursorInterface* again = opened->stream->CreateNewCursor();
        DecoderCursorInterface* cursor = nullptr;
        EXPECT_EQ(
            sonmo_test::CapturedStderr([&] { cursor = opened->decoder->CreateNewCursor(again); }),
            "");
        EXPECT_EQ(cursor->GetTrackParams().channels, 0);
        opened->decoder->DestroyCursor(cursor);
        opened->stream->DestroyCursor(again);
    }
}

TEST(SonmoVorbisDecoder, RefusesACommentHeaderWhoseLengthsLeaveThePacket) {
    // Found by fuzz_sound_codecs: a comment header whose lengths run past the
    // packet made stb_vorbis write past the block it allocated for them.
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(sound_writer::ReadFile(SONMO_TEST_DATA "/vorbis_comment_length_wraps.bin", &bytes));
    // The sound starts at the second byte of the file, so both the pointer and the size move by
    // one. The stream is given a pointer into bytes, which is declared first and so outlives it.
    const sonmo::MemoryBufferParams memory{bytes.data() + 1, static_cast<int32_t>(bytes.size() - 1),
                                           false, false};
    sonmo::StreamMemoryBuffer stream(&memory);
    StreamCursorInterface* streamCursor = stream.CreateNewCursor();
    DecoderInterface* vorbis = sonmo::CreateDecoder(sonmo::kDecoderVorbis, nullptr);
    DecoderCursorInterface* cursor = nullptr;
    const std::string said =
        sonmo_test::CapturedStderr([&] { cursor = vorbis->CreateNewCursor(streamCursor); });
    // Without a path, the message names the source as a sound in memory.
    EXPECT_EQ(said,
              "sonmo: a sound in memory: an Ogg Vorbis file whose headers are damaged or cut; it "
              "does not play\n");
    EXPECT_EQ(cursor->GetTrackParams().channels, 0);
    vorbis->DestroyCursor(cursor);
    sonmo::DestroyDecoder(vorbis);
    stream.DestroyCursor(streamCursor);
}

}  // namespace
