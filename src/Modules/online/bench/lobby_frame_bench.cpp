// Encoding and decoding 100k lobby game-server frames (clear bodies) of 64 B,
// 1 KB and 10 KB, three ways: the packet buffers as the lobby requests run
// them (a static checksum table); the protocol's own description (a table
// built for every call, one byte at a time); and what a user would write by
// hand (a static byte table and direct stores into one buffer). All three
// must give the same bytes and the same verdict before any is timed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "bench_once.h"
#include "packet_buffer.h"

namespace {

constexpr int64_t kLobbyFrames = 100000;
const int kLobbySizes[] = {64, 1024, 10200};

std::vector<uint8_t> LobbyText(int size) {
    std::mt19937 random(static_cast<uint32_t>(size) + 110);
    std::vector<uint8_t> text(static_cast<size_t>(size));
    for (auto& b : text)
        b = static_cast<uint8_t>(' ' + random() % 90);
    return text;
}

void TableInto(uint32_t* table) {
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t entry = i;
        for (int bit = 0; bit < 8; ++bit)
            entry = (entry & 1u) != 0 ? (entry >> 1) ^ 0xEDB88320u : entry >> 1;
        table[i] = entry;
    }
}

uint32_t ChecksumWith(const uint32_t* table, const uint8_t* bytes, size_t length) {
    uint32_t value = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i)
        value = table[(value >> 24) ^ bytes[i]] ^ (value << 8);
    return value;
}

// The description's checksum: its table made afresh for every call.
uint32_t PerCallChecksum(const uint8_t* bytes, size_t length) {
    uint32_t table[256];
    TableInto(table);
    return ChecksumWith(table, bytes, length);
}

uint32_t StaticChecksum(const uint8_t* bytes, size_t length) {
    static const std::vector<uint32_t> table = [] {
        std::vector<uint32_t> made(256);
        TableInto(made.data());
        return made;
    }();
    return ChecksumWith(table.data(), bytes, length);
}

void Store16(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void Store32(uint8_t* at, uint32_t value) {
    Store16(at, value);
    Store16(at + 2, value >> 16);
}

// One frame by hand into `frame`; its length.
template <typename Checksum>
size_t HandEncode(const std::vector<uint8_t>& text, std::vector<uint8_t>& frame, Checksum sum) {
    const size_t body = (text.size() + 3) / 4 * 4;
    std::memset(frame.data(), 0, 19 + body);
    std::memcpy(frame.data() + 19, text.data(), text.size());
    Store32(frame.data(), static_cast<uint32_t>(15 + body));
    frame[4] = 15;
    Store16(frame.data() + 6, static_cast<uint32_t>(body));
    Store16(frame.data() + 8, 7);
    Store16(frame.data() + 10, 33);
    Store32(frame.data() + 15, sum(frame.data() + 19, body));
    return 19 + body;
}

// The receive side by hand: frame it and check its checksum.
template <typename Checksum>
bool HandDecode(const uint8_t* frame, size_t length, Checksum sum) {
    if (length < 19)
        return false;
    const size_t header = frame[4];
    const size_t body = frame[6] | (frame[7] << 8);
    if (header < 15 || length < 4 + header + body)
        return false;
    const uint32_t given =
        frame[15] | (frame[16] << 8) | (frame[17] << 16) | (static_cast<uint32_t>(frame[18]) << 24);
    return sum(frame + 4 + header, body) == given;
}

// The game's road; the frame's checksum word, or 0 when it failed.
uint32_t GameRoundTrip(const std::vector<uint8_t>& text, std::vector<uint8_t>* bytes) {
    OutgoingPacket packet;
    packet.Append(text.data(), static_cast<int32_t>(text.size()));
    packet.SetRequestHeader(0, 7, 33, PACKET_KIND_REQUEST);
    if (packet.Seal(false, nullptr) != 0)
        return 0;
    if (bytes != nullptr)
        bytes->assign(packet.Start(), packet.Start() + packet.Length());
    IncomingPacket in(packet.Header(), packet.Length() - 4);
    if (in.Open(false, false, nullptr) != 0)
        return 0;
    uint32_t word;
    std::memcpy(&word, packet.Start() + 15, 4);
    return word;
}

bool SameLobbyBytes(int size) {
    const std::vector<uint8_t> text = LobbyText(size);
    std::vector<uint8_t> game;
    const uint32_t word = GameRoundTrip(text, &game);
    std::vector<uint8_t> a(PACKET_BUFFER_BYTES);
    std::vector<uint8_t> b(PACKET_BUFFER_BYTES);
    const size_t na = HandEncode(text, a, PerCallChecksum);
    const size_t nb = HandEncode(text, b, StaticChecksum);
    return word != 0 && na == game.size() && nb == game.size() &&
           std::memcmp(a.data(), game.data(), na) == 0 &&
           std::memcmp(b.data(), game.data(), nb) == 0 &&
           HandDecode(a.data(), na, PerCallChecksum) && HandDecode(b.data(), nb, StaticChecksum);
}

void BM_LobbyFramesGame(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    if (!SameLobbyBytes(size)) {
        state.SkipWithError("the three ways disagree");
        return;
    }
    const std::vector<uint8_t> text = LobbyText(size);
    for (auto _ : state)
        benchmark::DoNotOptimize(GameRoundTrip(text, nullptr));
    state.SetBytesProcessed(state.iterations() * size);
}

void BM_LobbyFramesDescribedPerCall(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    if (!SameLobbyBytes(size)) {
        state.SkipWithError("the three ways disagree");
        return;
    }
    const std::vector<uint8_t> text = LobbyText(size);
    std::vector<uint8_t> frame(PACKET_BUFFER_BYTES);
    for (auto _ : state) {
        const size_t n = HandEncode(text, frame, PerCallChecksum);
        benchmark::DoNotOptimize(HandDecode(frame.data(), n, PerCallChecksum));
    }
    state.SetBytesProcessed(state.iterations() * size);
}

void BM_LobbyFramesHandLoop(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    if (!SameLobbyBytes(size)) {
        state.SkipWithError("the three ways disagree");
        return;
    }
    const std::vector<uint8_t> text = LobbyText(size);
    std::vector<uint8_t> frame(PACKET_BUFFER_BYTES);
    for (auto _ : state) {
        const size_t n = HandEncode(text, frame, StaticChecksum);
        benchmark::DoNotOptimize(HandDecode(frame.data(), n, StaticChecksum));
    }
    state.SetBytesProcessed(state.iterations() * size);
}

void LobbySizes(benchmark::internal::Benchmark* b) {
    for (int size : kLobbySizes)
        b->Arg(size);
    b->Iterations(kqbench::Iterations(kLobbyFrames))->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_LobbyFramesGame)->Apply(LobbySizes);
BENCHMARK(BM_LobbyFramesDescribedPerCall)->Apply(LobbySizes);
BENCHMARK(BM_LobbyFramesHandLoop)->Apply(LobbySizes);

}  // namespace

BENCHMARK_MAIN();
