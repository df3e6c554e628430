// Decoding 5 s of Ogg Vorbis and Musepack through the engine's cursors over
// a memory stream, beside the bare libraries (stb_vorbis on the same bytes;
// libmpcdec with a reader over memory and the same sample conversion).
// Both sides produce the same samples, checked before timing.
#include <benchmark/benchmark.h>

#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>
#undef STB_VORBIS_HEADER_ONLY
#include <mpc/mpcdec.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sonmo/decoder.h"
#include "sonmo/decoder_simple.h"
#include "sonmo/stream.h"

namespace {

// Times two ways of decoding the same encoded tone, once through the sonmo cursors and once
// through the bare library. Encoded makes the file on first use and keeps its bytes in memory, so
// disk and encoder work are done once and later decodes read that buffer. Each Decode function
// returns the whole tone as interleaved 16-bit samples, which lets Agree compare the two sides
// directly. The engine benchmarks call Agree before their loops, and a mismatch skips the run with
// an error.
std::vector<uint8_t> ReadAll(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        uint8_t chunk[65536];
        size_t got = 0;
        while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
            bytes.insert(bytes.end(), chunk, chunk + got);
        }
        std::fclose(file);
    }
    return bytes;
}

// The encoded tone, made once by sox and the Debian encoders.
const std::vector<uint8_t>& Encoded(bool musepack) {
    static std::vector<uint8_t> files[2];
    std::vector<uint8_t>& bytes = files[musepack ? 1 : 0];
    if (bytes.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        const std::string dir = tmp != nullptr ? tmp : ".";
        const std::string wav = dir + "/decode_bench.wav";
        const std::string out = dir + (musepack ? "/decode_bench.mpc" : "/decode_bench.ogg");
        // sox's -R makes its run repeatable and -D turns dithering off, so the tone does not
        // change from run to run.
        const std::string tone = "sox -R -D -n -r 44100 -c 2 -b 16 " + wav +
                                 " synth 5 sine 220 sine 330 gain -6 2>/dev/null";
        const std::string encode = musepack ? "mpcenc --silent --overwrite " + wav + " " + out
                                            : "oggenc -Q -s 3 -q 4 -o " + out + " " + wav;
        if (std::system(tone.c_str()) == 0 && std::system(encode.c_str()) == 0) {
            bytes = ReadAll(out);
        }
    }
    return bytes;
}

// Opens, decodes and tears down in one call, so a timed iteration covers the set-up of the cursors
// as well as the decoding.
std::vector<int16_t> DecodeEngine(bool musepack) {
    const std::vector<uint8_t>& bytes = Encoded(musepack);
    const sonmo::MemoryBufferParams params{bytes.data(), static_cast<int32_t>(bytes.size()), false,
                                           false};
    sonmo::StreamMemoryBuffer stream(&params);
    sonmo::StreamCursorInterface* streamCursor = stream.CreateNewCursor();
    sonmo::DecoderInterface* decoder =
        sonmo::CreateDecoder(musepack ? sonmo::kDecoderMPC8 : sonmo::kDecoderVorbis, nullptr);
    sonmo::DecoderCursorInterface* cursor = decoder->CreateNewCursor(streamCursor);
    std::vector<int16_t> out;
    std::vector<int16_t> buffer(4096);
    while (cursor->HasData()) {
        // Decode is given a size in bytes and its result is used as bytes: 4096 samples of two
        // bytes make 8192. A result of 8192 therefore appends 4096 samples, hence got / 2.
        const int32_t got = cursor->Decode(buffer.data(), 8192);
        // Leaves the loop when a call yields nothing, even if HasData still answers true;
        // otherwise the loop could spin for ever.
        if (got == 0) {
            break;
        }
        out.insert(out.end(), buffer.begin(), buffer.begin() + got / 2);
    }
    // Taken down in reverse order of creation: the decoder's cursor reads through the stream's
    // cursor, and the stream itself goes last, at the end of the scope.
    decoder->DestroyCursor(cursor);
    sonmo::DestroyDecoder(decoder);
    stream.DestroyCursor(streamCursor);
    return out;
}

std::vector<int16_t> DecodeBareVorbis() {
    const std::vector<uint8_t>& bytes = Encoded(false);
    int error = 0;
    stb_vorbis* vorbis =
        stb_vorbis_open_memory(bytes.data(), static_cast<int>(bytes.size()), &error, nullptr);
    std::vector<int16_t> out;
    if (vorbis == nullptr) {
        return out;
    }
    std::vector<int16_t> buffer(4096);
    int frames = 0;
    // The last argument counts shorts over both channels, while the result counts frames per
    // channel. A full buffer is 2048 frames, so frames * 2 gives the 4096 samples to append; 0
    // marks the end.
    while ((frames = stb_vorbis_get_samples_short_interleaved(vorbis, 2, buffer.data(), 4096)) >
           0) {
        out.insert(out.begin() + static_cast<long>(out.size()), buffer.begin(),
                   buffer.begin() + frames * 2);
    }
    stb_vorbis_close(vorbis);
    return out;
}

// State behind the reader callbacks, reached through the data pointer of mpc_reader. It borrows
// the bytes, and position stays between 0 and their count.
struct MemoryReader {
    const std::vector<uint8_t>* bytes;
    int32_t position = 0;
};
mpc_int32_t MemRead(mpc_reader* r, void* buffer, mpc_int32_t size) {
    auto* m = static_cast<MemoryReader*>(r->data);
    // Shortens a read that would pass the end. With 100 bytes, position 90 and a request for 32, n
    // is 10 and position becomes 100; the next read returns 0, which tells the library the data
    // has ended.
    const int32_t n = std::min<int32_t>(size, static_cast<int32_t>(m->bytes->size()) - m->position);
    std::memcpy(buffer, m->bytes->data() + m->position, static_cast<size_t>(std::max(n, 0)));
    m->position += std::max(n, 0);
    return std::max(n, 0);
}
mpc_bool_t MemSeek(mpc_reader* r, mpc_int32_t offset) {
    auto* m = static_cast<MemoryReader*>(r->data);
    // An offset equal to the size is accepted, and a read from there returns 0. A refused seek
    // leaves position as it was.
    if (offset < 0 || offset > static_cast<int32_t>(m->bytes->size())) {
        return MPC_FALSE;
    }
    m->position = offset;
    return MPC_TRUE;
}
mpc_int32_t MemTell(mpc_reader* r) {
    return static_cast<MemoryReader*>(r->data)->position;
}
mpc_int32_t MemSize(mpc_reader* r) {
    return static_cast<int32_t>(static_cast<MemoryReader*>(r->data)->bytes->size());
}
mpc_bool_t MemCanSeek(mpc_reader*) {
    return MPC_TRUE;
}

std::vector<int16_t> DecodeBareMpc() {
    MemoryReader memory{&Encoded(true)};
    // The fields are filled by position, so the callbacks must stay in the order that mpc_reader
    // declares them. Both reader and memory have to outlive the demuxer, which calls back into
    // them.
    mpc_reader reader{MemRead, MemSeek, MemTell, MemSize, MemCanSeek, &memory};
    mpc_demux* demux = mpc_demux_init(&reader);
    std::vector<int16_t> out;
    if (demux == nullptr) {
        return out;
    }
    mpc_streaminfo info;
    mpc_demux_get_info(demux, &info);
    // Length in samples over the channels, used below to cut off whatever the decoder delivers
    // beyond the stream's stated length.
    const size_t total =
        static_cast<size_t>(mpc_streaminfo_get_length_samples(&info)) * info.channels;
    std::vector<float> samples(MPC_DECODER_BUFFER_LENGTH);
    for (;;) {
        mpc_frame_info frame{};
        frame.buffer = samples.data();
        // libmpcdec signals the end of the stream with bits equal to -1 while the status is still
        // OK, so both have to be tested.
        if (mpc_demux_decode(demux, &frame) != MPC_STATUS_OK || frame.bits == -1) {
            break;
        }
        for (uint32_t i = 0; i < frame.samples * info.channels && out.size() < total; ++i) {
            out.push_back(sonmo::MpcSampleToPcm(samples[i]));
        }
    }
    mpc_demux_exit(demux);
    return out;
}

bool Agree(bool musepack) {
    const std::vector<int16_t> ours = DecodeEngine(musepack);
    const std::vector<int16_t> bare = musepack ? DecodeBareMpc() : DecodeBareVorbis();
    // Two failed decodes would compare equal as empty vectors, so an empty result counts as a
    // failure. The comparison covers the length and each sample.
    if (ours.empty() || ours != bare) {
        std::fprintf(stderr, "decode_bench: %s: ours %zu samples, bare %zu, not equal\n",
                     musepack ? "Musepack" : "Vorbis", ours.size(), bare.size());
        return false;
    }
    return true;
}

void BM_DecodeVorbis_Engine(benchmark::State& state) {
    // The check also fills the cache in Encoded, which keeps sox and the encoder out of the timed
    // loop below.
    if (!Agree(false)) {
        state.SkipWithError("outputs differ");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(DecodeEngine(false).data());
    }
}
void BM_DecodeVorbis_StbVorbis(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(DecodeBareVorbis().data());
    }
}
void BM_DecodeMusepack_Engine(benchmark::State& state) {
    if (!Agree(true)) {
        state.SkipWithError("outputs differ");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(DecodeEngine(true).data());
    }
}
void BM_DecodeMusepack_Libmpcdec(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(DecodeBareMpc().data());
    }
}

BENCHMARK(BM_DecodeVorbis_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeVorbis_StbVorbis)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeMusepack_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeMusepack_Libmpcdec)->Unit(benchmark::kMillisecond);

}  // namespace
