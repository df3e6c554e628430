/*
 * Runs WAV files through the decoder and checks samples, seeking, looping and the message given
 * for a file that does not play. Most files are made by WriteWav() from generated samples, some
 * are then damaged byte by byte, and others come from sox or from stored test data. The Wav helper
 * joins memory, stream, stream cursor, decoder and decoder cursor, and its Decode() collects
 * samples until the request is met or the cursor has no more. A refused file still gives a cursor,
 * with 0 channels and no data, so the tests look at the channel count before they trust the
 * samples.
 */
#include "sonmo/decoder_mswav.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "sonmo/debug_json_writer.h"
#include "sonmo/stream.h"
#include "sound_test_support.h"
#include "sound_writer/wav_writer.h"

namespace {

using sonmo::DecoderCursorInterface;
using sonmo::DecoderInterface;
using sonmo_test::SoundSandbox;
using sound_writer::WavEncoding;
using sound_writer::WavOptions;

// A WAV decoder cursor over bytes in memory.
struct Wav {
    // The stream is given a pointer into this vector, so it must neither change nor go away while
    // the stream lives. A copied Wav would destroy the same cursors a second time; build it in
    // place or hold it by pointer.
    std::vector<uint8_t> bytes;
    sonmo::StreamMemoryBuffer* stream = nullptr;
    sonmo::StreamCursorInterface* streamCursor = nullptr;
    DecoderInterface* decoder = nullptr;
    DecoderCursorInterface* cursor = nullptr;

    explicit Wav(std::vector<uint8_t> file) : bytes(std::move(file)) {
        const sonmo::MemoryBufferParams params{bytes.data(), static_cast<int32_t>(bytes.size()),
                                               false, false};
        stream = new sonmo::StreamMemoryBuffer(&params);
        streamCursor = stream->CreateNewCursor();
        decoder = sonmo::CreateDecoder(sonmo::kDecoderMSWav, nullptr);
        cursor = decoder->CreateNewCursor(streamCursor);
    }
    // Takes things down in reverse: the decoder cursor reads through the stream cursor, which
    // reads from the stream.
    ~Wav() {
        decoder->DestroyCursor(cursor);
        sonmo::DestroyDecoder(decoder);
        stream->DestroyCursor(streamCursor);
        delete stream;
    }
    // 0 stands for a file the decoder refused.
    int32_t Channels() const { return cursor->GetTrackParams().channels; }
    // Returns up to `frames` frames, interleaved; the result is shorter when the data ends first.
    // The size uses at least one channel so that a refused file still gets a valid buffer.
    std::vector<int16_t> Decode(int32_t frames) {
        std::vector<int16_t> out(static_cast<size_t>(frames) * std::max(1, Channels()));
        int32_t at = 0;
        while (at < static_cast<int32_t>(out.size()) && cursor->HasData()) {
            // Decode() counts in bytes, `at` in samples of two bytes. A mono request for 2500
            // frames asks for at most 2000 bytes at a time, so it takes several calls and carries
            // the cursor's state from one to the next.
            const int32_t got =
                cursor->Decode(out.data() + at,
                               std::min<int32_t>(1000, static_cast<int32_t>(out.size()) - at) * 2);
            // Without this a cursor that claims data but gives none would keep the loop going for
            // ever.
            if (got == 0) {
                break;
            }
            at += got / 2;
        }
        out.resize(static_cast<size_t>(at));
        return out;
    }
};

WavOptions Opts(WavEncoding encoding, int32_t channels = 1, int32_t rate = 32000) {
    WavOptions options;
    options.encoding = encoding;
    options.channels = channels;
    options.sampleRate = rate;
    return options;
}

// Each channel has its own first frequency, 0.05 and 0.08 radians a frame, so swapped or mixed
// channels show up. The peak is at most 9000 + 3000 = 12000, well inside 16 bits.
std::vector<int16_t> Tone(int32_t frames, int32_t channels) {
    std::vector<int16_t> samples;
    for (int32_t i = 0; i < frames; ++i) {
        for (int32_t c = 0; c < channels; ++c) {
            samples.push_back(static_cast<int16_t>(9000 * std::sin(i * (0.05 + 0.03 * c)) +
                                                   3000 * std::sin(i * 0.31)));
        }
    }
    return samples;
}

// Every sample is its own frame number, so a wrong sample tells at once where it was read from.
// This holds up to 32767.
std::vector<int16_t> Counting(int32_t frames) {
    std::vector<int16_t> samples(static_cast<size_t>(frames));
    for (int32_t i = 0; i < frames; ++i) {
        samples[static_cast<size_t>(i)] = static_cast<int16_t>(i);
    }
    return samples;
}

// Overwrites the first place where `find` occurs with exactly four bytes, so `replace` needs four
// characters and chunk sizes stay as they were. A failed ASSERT leaves only this function; the
// calling test goes on.
void Patch(std::vector<uint8_t>& bytes, const char* find, const char* replace) {
    const std::string text(bytes.begin(), bytes.end());
    const size_t at = text.find(find);
    ASSERT_NE(at, std::string::npos);
    std::memcpy(bytes.data() + at, replace, 4);
}

TEST(SonmoWavDecoder, PcmLoopsWithoutAGapAndSeeksModulo) {
    Wav wav(sound_writer::WriteWav(Counting(1000), WavOptions{}));
    ASSERT_EQ(wav.Channels(), 1);
    EXPECT_EQ(wav.cursor->GetTrackParams().numSamples, 1000);
    wav.cursor->SetLoop(true);
    // 2500 frames pass the end twice, after 1000 and after 2000, and neither a gap nor a repeated
    // sample may appear there.
    const std::vector<int16_t> out = wav.Decode(2500);
    ASSERT_EQ(out.size(), 2500u);
    for (size_t i = 0; i < out.size(); ++i) {
        ASSERT_EQ(out[i], static_cast<int16_t>(i % 1000)) << i;
    }
    // Frame 1005 of a looping sound of 1000 is frame 5.
    ASSERT_EQ(wav.cursor->Seek(1000 + 5), 0);
    EXPECT_EQ(wav.Decode(1)[0], 5);
    sonmo::DebugJsonWriter writer;
    wav.cursor->DumpDebugInfo(&writer, sonmo::kDumpCompression);
    EXPECT_EQ(writer.Text(), "{\"type\":\"WAV\",\"compression\":\"PCM\"}");
}

TEST(SonmoWavDecoder, WalksOddChunksAndSeveralDataChunks) {
    WavOptions options;
    // Chunks of 3 and 1 bytes are odd, and RIFF pads those to an even length; a walk that forgets
    // the pad byte would lose the chunk after "LIST", which holds the first samples.
    options.extraChunks = {{"LIST", {1, 2, 3}}, {"data", {10, 0, 11, 0}}, {"junk", {9}}};
    Wav wav(sound_writer::WriteWav(Counting(6), options));
    ASSERT_EQ(wav.Channels(), 1);
    // Both data chunks in file order: the extra one first.
    EXPECT_EQ(wav.cursor->GetTrackParams().numSamples, 8);
    EXPECT_EQ(wav.Decode(8), (std::vector<int16_t>{10, 11, 0, 1, 2, 3, 4, 5}));
    // The first data chunk holds 2 samples, so frame 3 is the second sample of the other chunk:
    // value 1, then 2.
    ASSERT_EQ(wav.cursor->Seek(3), 0);
    EXPECT_EQ(wav.Decode(2), (std::vector<int16_t>{1, 2}));
}

TEST(SonmoWavDecoder, RefusesWhatItCannotPlay) {
    const std::vector<int16_t> tone = Tone(500, 1);
    // Each says why, once: the lines of a second cursor of the same
    // factory are not said again.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string said;
    };
    const std::string kDamaged = "a WAV file's chunks are damaged";
    // Builds the message for a file that is well formed but in a format the decoder does not take.
    // Damage to the chunks and a wrong file type have fixed messages of their own, so each case
    // also shows which check caught it.
    const auto Format = [](int tag, const std::string& rest) {
        return "a WAV file in format " + std::to_string(tag) + " with " + rest +
               ", which it does not decode";
    };
    std::vector<Case> cases;
    {
        std::vector<uint8_t> bytes = sound_writer::WriteWav(tone, WavOptions{});
        bytes[34] = 8;  // bits per sample
        cases.push_back({"8-bit PCM", bytes, Format(1, "1 channel of 8 bits at 32000 Hz")});
    }
    cases.push_back({"three channels",
                     sound_writer::WriteWav(Tone(100, 3), Opts(WavEncoding::kPcm16, 3)),
                     Format(1, "3 channels of 16 bits at 32000 Hz")});
    {
        std::vector<uint8_t> bytes = sound_writer::WriteWav(tone, WavOptions{});
        bytes[20] = 3;  // IEEE float
        cases.push_back({"float samples", bytes, Format(3, "1 channel of 16 bits at 32000 Hz")});
    }
    {
        std::vector<uint8_t> bytes = sound_writer::WriteWav(tone, WavOptions{});
        // The sample rate lies at byte 24, four bytes after the format tag at 20.
        sound_writer::SetU32(bytes, 24, 0);
        cases.push_back({"no sample rate", bytes, Format(1, "1 channel of 16 bits at 0 Hz")});
    }
    {
        std::vector<uint8_t> bytes = sound_writer::WriteWav(tone, Opts(WavEncoding::kImaAdpcm));
        // "fact" carries the sample count of a compressed file. Renamed, it is still a chunk of
        // the right size, so the walk succeeds and the file is refused for its format and not as
        // damaged.
        Patch(bytes, "fact", "junk");
        cases.push_back({"IMA-ADPCM without fact", bytes, Format(17, "1 channel of 4 bits at 32000 Hz")});
    }
    {
        std::vector<uint8_t> bytes = sound_writer::WriteWav(tone, WavOptions{});
        // The RIFF size leaves out the first 8 bytes of the file, so the full file size claims 8
        // bytes too many.
        sound_writer::SetU32(bytes, 4, static_cast<uint32_t>(bytes.size()));
        cases.push_back({"RIFF size past the file", bytes, kDamaged});
    }
    {
        std::vector<uint8_t> bytes = sound_writer::WriteWav(tone, WavOptions{});
        Patch(bytes, "WAVE", "AVI ");
        cases.push_back({"not WAVE", bytes, "not a WAV file"});
        // With both faults at once the file type is what gets reported, so it has to be checked
        // before the size.
        sound_writer::SetU32(bytes, 4, static_cast<uint32_t>(bytes.size()));
        cases.push_back({"not WAVE, RIFF size past the file", bytes, "not a WAV file"});
    }
    {
        std::vector<uint8_t> bytes = sound_writer::WriteWav(tone, WavOptions{});
        Patch(bytes, "RIFF", "RIFX");
        cases.push_back({"not RIFF", bytes, "not a WAV file"});
    }
    {
        std::vector<uint8_t> bytes = sound_writer::WriteWav(tone, WavOptions{});
        // Read as a signed size this is -2^31; the next case takes a large positive one instead,
        // so both directions are covered.
        sound_writer::SetU32(bytes, 40, 0x80000000u);
        cases.push_back({"negative data size", bytes, kDamaged});
    }
    {
        std::vector<uint8_t> bytes = sound_writer::WriteWav(tone, WavOptions{});
        sound_writer::SetU32(bytes, 40, 0x7FFFFFF0u);
        cases.push_back({"data past the RIFF end", bytes, kDamaged});
    }
    {
        std::vector<uint8_t> bytes = sound_writer::WriteWav(tone, WavOptions{});
        Patch(bytes, "data", "dat_");
        cases.push_back({"no data chunk", bytes, kDamaged});
    }
    {
        // An MS-ADPCM extension of more than 256 coefficient pairs.
        WavOptions options = Opts(WavEncoding::kMsAdpcm);
        std::vector<uint8_t> bytes = sound_writer::WriteWav(tone, options);
        // The file is put together again around a longer "fmt " chunk: 16 bytes up to the chunk's
        // size, the new size 1048, the 16 basic fields and then the extension.
        std::vector<uint8_t> longer(bytes.begin(), bytes.begin() + 16);
        const uint32_t fmtSize = 16 + 1032;
        sound_writer::PutU32(longer, fmtSize);
        longer.insert(longer.end(), bytes.begin() + 20, bytes.begin() + 36);
        std::vector<uint8_t> extension(1032, 0);
        extension[4] = 0x02;  // 258 coefficients
        extension[5] = 0x01;
        longer.insert(longer.end(), extension.begin(), extension.end());
        // The two 16s cancel out, so this is 20 plus the old "fmt " size, the first byte after
        // that chunk. A chunk of 50 bytes would put it at 70.
        const size_t rest = 20 + 16 + (bytes[16] | bytes[17] << 8) - 16;
        longer.insert(longer.end(), bytes.begin() + static_cast<long>(rest), bytes.end());
        // The RIFF size is set to match the new length, so that the extension is the only thing
        // wrong.
        sound_writer::SetU32(longer, 4, static_cast<uint32_t>(longer.size() - 8));
        cases.push_back({"MS-ADPCM extension over 1030 bytes", longer,
                         Format(2, "1 channel of 4 bits at 32000 Hz")});
    }
    for (const Case& c : cases) {
        std::unique_ptr<Wav> made;
        // The message comes while the cursor is created, so the whole construction runs inside the
        // capture. Every case has a decoder of its own and therefore speaks again.
        const std::string said =
            sonmo_test::CapturedStderr([&] { made = std::make_unique<Wav>(c.bytes); });
        EXPECT_EQ(said, "sonmo: a sound in memory: " + c.said + "; it does not play\n") << c.what;
        Wav& wav = *made;
        EXPECT_EQ(wav.Channels(), 0) << c.what;
        EXPECT_FALSE(wav.cursor->HasData()) << c.what;
        EXPECT_EQ(wav.cursor->Seek(0), -1) << c.what;
        // The second cursor comes from the same decoder, which has already said why; it is just as
        // silent in its parameters, with 0 channels.
        DecoderCursorInterface* second = nullptr;
        EXPECT_EQ(sonmo_test::CapturedStderr(
                      [&] { second = wav.decoder->CreateNewCursor(wav.streamCursor); }),
                  "")
            << c.what;
        EXPECT_EQ(second->GetTrackParams().channels, 0) << c.what;
        wav.decoder->DestroyCursor(second);
    }
    // An empty sound is not refused: it says nothing.
    const std::string said = sonmo_test::CapturedStderr(
        [] { EXPECT_EQ(Wav(sound_writer::WriteWav({}, WavOptions{})).Channels(), 0); });
    EXPECT_EQ(said, "");
}

// The samples start as 16 bits and come back unchanged, while the cursor reports 16 bits and not
// the 24 of the file.
TEST(SonmoWavDecoder, TwentyFourBitsKeepTheirHighBytes) {
    const std::vector<int16_t> tone = Tone(300, 2);
    Wav wav(sound_writer::WriteWav(tone, Opts(WavEncoding::kPcm24, 2, 48000)));
    ASSERT_EQ(wav.Channels(), 2);
    EXPECT_EQ(wav.cursor->GetTrackParams().bitsPerSample, 16);
    EXPECT_EQ(wav.Decode(300), tone);
}

TEST(SonmoWavDecoder, ReadsTheFormatExtensionWhereverFmtLiesAndSkipsALongFact) {
    const std::vector<int16_t> tone = Tone(2000, 2);
    WavOptions plain = Opts(WavEncoding::kMsAdpcm, 2, 22050);
    Wav reference(sound_writer::WriteWav(tone, plain));
    ASSERT_EQ(reference.Channels(), 2);
    const std::vector<int16_t> expected = reference.Decode(2000);
    WavOptions moved = plain;
    // 8 bytes of chunk header, 21 of content and a pad byte move "fmt " 30 bytes on, so reading
    // the ADPCM extension at a fixed place in the file would fail.
    moved.leadingChunks = {{"JUNK", std::vector<uint8_t>(21, 7)}};
    // A "fact" of 8 bytes before the usual one: the walk skips its end.
    moved.extraChunks = {{"fact", {0xD0, 0x07, 0, 0, 1, 2, 3, 4}}};
    // The long "fact" starts with 0x07D0 = 2000, the true number of frames, so the output must
    // equal that of the plain file.
    Wav wav(sound_writer::WriteWav(tone, moved));
    ASSERT_EQ(wav.Channels(), 2);
    EXPECT_EQ(wav.Decode(2000), expected);
}

// Our ADPCM files and sox's, decoded by sox and by us: the same samples.
class SoxAdpcm : public testing::TestWithParam<const char*> {
protected:
    // Lets sox write plain signed 16-bit little-endian samples next to the file and reads them
    // back as the reference.
    std::vector<int16_t> SoxDecode(const std::string& wav) {
        const std::string raw = wav + ".raw";
        EXPECT_EQ(sonmo_test::Run("sox " + wav + " -t raw -e signed -b 16 -L " + raw), 0);
        return sonmo_test::ReadShorts(raw);
    }
    SoundSandbox box_;
};

// Covers both directions: files of our writer and files of sox, each decoded by both. Comparing
// exact samples is possible because ADPCM decoding is integer arithmetic without free choices.
TEST_P(SoxAdpcm, OurDecoderAndSoxAgreeSampleForSample) {
    const std::string kind = GetParam();
    const WavEncoding encoding =
        kind == "ima-adpcm" ? WavEncoding::kImaAdpcm : WavEncoding::kMsAdpcm;
    for (const int32_t channels : {1, 2}) {
        // Ours: 2000 frames and a short last block.
        const std::string ours = box_.Write(
            kind + std::to_string(channels) + ".wav",
            sound_writer::WriteWav(Tone(2003, channels), Opts(encoding, channels, 22050)));
        // Sox's, from a sox tone.
        const std::string source = box_.Path("tone" + std::to_string(channels) + ".wav");
        const std::string theirs = box_.Path("sox-" + kind + std::to_string(channels) + ".wav");
        // "-R" and "-D" keep sox from using changing random numbers and from adding dither, so
        // each run gives the same file. 0.4 s at 22050 Hz are 8820 frames.
        ASSERT_EQ(sonmo_test::Run("sox -R -D -n -r 22050 -c " + std::to_string(channels) +
                                  " -b 16 " + source + " synth 0.4 sine 300 sine 1250 gain -4"),
                  0);
        ASSERT_EQ(sonmo_test::Run("sox " + source + " -e " + kind + " " + theirs), 0);
        for (const std::string& path : {ours, theirs}) {
            std::vector<uint8_t> bytes;
            ASSERT_TRUE(sound_writer::ReadFile(path, &bytes));
            Wav wav(bytes);
            ASSERT_EQ(wav.Channels(), channels) << path;
            const std::vector<int16_t> reference = SoxDecode(path);
            const std::vector<int16_t> decoded =
                wav.Decode(wav.cursor->GetTrackParams().numSamples);
            // Sox decodes whole blocks; we stop at the "fact" count.
            ASSERT_LE(decoded.size(), reference.size()) << path;
            // The difference may be no more than the unused rest of a last block, so it stays
            // under 1024 frames in each channel. The ASSERT before it matters to the unsigned
            // subtraction and to std::equal, which needs a reference at least as long.
            EXPECT_LT(reference.size() - decoded.size(), 1024u * channels) << path;
            EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), reference.begin())) << path;
            // Seeking into the middle of a block decodes from its start.
            const int32_t frame = 777;
            // The cursor has just reached the end, so this seek also shows that it can go back.
            // The reference is interleaved, hence frame 777 starts at sample 777 or 1554.
            ASSERT_EQ(wav.cursor->Seek(frame), 0);
            const std::vector<int16_t> after = wav.Decode(3);
            ASSERT_EQ(after.size(), 3u * channels);
            EXPECT_TRUE(std::equal(after.begin(), after.end(),
                                   reference.begin() + static_cast<long>(frame) * channels))
                << path;
        }
        // Ours stays close to what it encoded.
        std::vector<uint8_t> bytes;
        sound_writer::ReadFile(ours, &bytes);
        Wav wav(bytes);
        const std::vector<int16_t> decoded = wav.Decode(2003);
        // ADPCM keeps 4 bits a sample, so the tone does not come back exactly; the bound only asks
        // that the error stays small.
        EXPECT_LT(sonmo_test::DifferenceDbfs(decoded, Tone(2003, channels)), -30.0) << kind;
    }
}

// The names serve twice: they choose our encoding and are passed to sox as its "-e" argument.
INSTANTIATE_TEST_SUITE_P(Kinds, SoxAdpcm, testing::Values("ima-adpcm", "ms-adpcm"));

// Inputs fuzz_sound_wav found: a Microsoft ADPCM block whose step grew past
// 32 bits, and a looping file whose data chunk is empty (decoding spun for
// ever). Their first byte is the fuzz target's choice (bit 0: loop).
TEST(SonmoWavDecoder, ReplaysTheFuzzersFindings) {
    struct Case {
        const char* name;
        // A looping stream that decodes plays on; an empty one must end.
        bool ends;
    };
    for (const Case& c :
         {Case{"msadpcm_delta_overflow.bin", false}, Case{"msadpcm_empty_data_loop.bin", true}}) {
        const char* name = c.name;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(sound_writer::ReadFile(std::string(SONMO_TEST_DATA) + "/" + name, &bytes));
        // The choice byte is dropped, and the decoder sees a file that starts at its RIFF header.
        Wav wav(std::vector<uint8_t>(bytes.begin() + 1, bytes.end()));
        wav.cursor->SetLoop((bytes[0] & 1) != 0);
        std::vector<int16_t> buffer(4096);
        int calls = 0;
        // The limit of 1000 calls stands in for "for ever": the looping file must reach it, while
        // the empty one has to stop earlier, through HasData() or a Decode() of 0 bytes.
        while (wav.cursor->HasData() && calls < 1000) {
            if (wav.cursor->Decode(buffer.data(), 8192) == 0) {
                break;
            }
            ++calls;
        }
        EXPECT_EQ(calls < 1000, c.ends) << name;
    }
}

// Two hostile files, each through one factory twice as two playing
// instances do. MS-ADPCM coefficients and samples of -32768 predict 2^31
// (the prediction saturates instead of wrapping); a chunk walk that fails
// after the data chunk (a "LIST" running past the RIFF form) leaves every
// cursor with zero TrackParams, and a second cursor finds the same.
TEST(SonmoWavDecoder, HostileFilesDecodeSaturatedOrNotAtAll) {
    {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(sound_writer::ReadFile(
            std::string(SONMO_TEST_DATA) + "/wav_msadpcm_prediction_overflow.bin", &bytes));
        Wav wav(std::vector<uint8_t>(bytes.begin() + 1, bytes.end()));
        ASSERT_EQ(wav.cursor->GetTrackParams().channels, 1);
        std::vector<int16_t> buffer(4096);
        // At least three samples are needed before the buffer is looked at: two from the block
        // header and one predicted.
        ASSERT_GE(wav.cursor->Decode(buffer.data(), 400), 3 * 2);  // bytes
        // The two header samples, then the first predicted one: 2^23 + 7 × 16
        // saturates at full scale.
        EXPECT_EQ(buffer[0], -32768);
        EXPECT_EQ(buffer[1], -32768);
        EXPECT_EQ(buffer[2], 32767);
    }
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(sound_writer::ReadFile(
        std::string(SONMO_TEST_DATA) + "/wav_chunk_walk_fails_after_data.bin", &bytes));
    // Again the first byte is not part of the file; it goes before both uses below.
    bytes.erase(bytes.begin());
    // The damage is said once a factory, naming the file, or what the bytes
    // are when they have no name.
    {
        SoundSandbox box;
        const std::string path = box.Write("walk.wav", bytes);
        // The same bytes are played from a named file here and from memory further down, as the
        // message names the path in one case and says "a sound in memory" in the other.
        sonmo::StreamCFile file(path.c_str());
        sonmo::StreamCursorInterface* fileCursor = file.CreateNewCursor();
        ASSERT_NE(fileCursor, nullptr);
        DecoderInterface* decoder = sonmo::CreateDecoder(sonmo::kDecoderMSWav, nullptr);
        DecoderCursorInterface* cursor = nullptr;
        const std::string said =
            sonmo_test::CapturedStderr([&] { cursor = decoder->CreateNewCursor(fileCursor); });
        EXPECT_EQ(said, "sonmo: " + path + ": a WAV file's chunks are damaged; it does not play\n");
        EXPECT_EQ(cursor->GetTrackParams().channels, 0);
        // Same order as in ~Wav(): the decoder's cursor goes before the stream cursor it reads
        // from.
        decoder->DestroyCursor(cursor);
        sonmo::DestroyDecoder(decoder);
        file.DestroyCursor(fileCursor);
    }
    std::unique_ptr<Wav> made;
    const std::string said =
        sonmo_test::CapturedStderr([&] { made = std::make_unique<Wav>(bytes); });
    EXPECT_EQ(said,
              "sonmo: a sound in memory: a WAV file's chunks are damaged; it does not play\n");
    Wav& wav = *made;
    EXPECT_EQ(wav.cursor->GetTrackParams().channels, 0);
    EXPECT_EQ(wav.cursor->GetTrackParams().numSamples, 0);
    DecoderCursorInterface* second = wav.decoder->CreateNewCursor(wav.streamCursor);
    EXPECT_EQ(second->GetTrackParams().channels, 0);
    std::vector<int16_t> buffer(4096);
    // Asking a refused cursor to decode is allowed and gives 0 bytes.
    EXPECT_EQ(second->Decode(buffer.data(), 1000), 0);
    wav.decoder->DestroyCursor(second);
}

// An outside reader checks the writer, so that a mistake shared by our writer and decoder would
// still be noticed.
TEST(SonmoWavWriter, PythonsWaveReadsOurPcmFiles) {
    SoundSandbox box;
    const std::vector<int16_t> tone = Tone(1234, 2);
    const std::string path =
        box.Write("pcm.wav", sound_writer::WriteWav(tone, Opts(WavEncoding::kPcm16, 2, 32000)));
    // Two stereo frames are four 16-bit samples, which "<4h" unpacks as little-endian; they must
    // equal the first four of the tone, left and right in turn.
    const std::string check =
        "python3 -c \"import wave,sys,struct; w=wave.open(sys.argv[1]); "
        "assert "
        "(w.getnchannels(),w.getsampwidth(),w.getframerate(),w.getnframes())==(2,2,32000,1234); "
        "d=struct.unpack('<4h', w.readframes(2)); assert d==(" +
        std::to_string(tone[0]) + "," + std::to_string(tone[1]) + "," + std::to_string(tone[2]) +
        "," + std::to_string(tone[3]) + "), d\" " + path;
    EXPECT_EQ(sonmo_test::Run(check), 0);
}

}  // namespace
