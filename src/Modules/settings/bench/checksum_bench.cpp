// The packet checksum over a 64 KiB body beside zlib's crc32 over the same
// bytes, the routine a user would pick for a 32-bit checksum. The server
// fixes our combination, so zlib cannot replace it; the pair shows what that
// costs. Each call is a whole packet: a new context, then its update.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "packet_checksum.h"

namespace {

constexpr int32_t kBodySize = 64 * 1024;

const std::vector<uint8_t>& Body() {
    static const std::vector<uint8_t> body = [] {
        std::vector<uint8_t> bytes(kBodySize);
        uint32_t x = 12345;
        for (uint8_t& b : bytes) {
            x = x * 1103515245u + 12345u;
            b = static_cast<uint8_t>(x >> 16);
        }
        return bytes;
    }();
    return body;
}

// The two sides compute different checksums, so each is checked against its
// own standard value before timing rather than against the other.
void BM_PacketChecksum64K(benchmark::State& state) {
    const std::vector<uint8_t>& body = Body();
    if (PacketChecksum("123456789", 9) != 0x3BF12F4Fu) {
        state.SkipWithError("the packet checksum misses its check value");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(PacketChecksum(body.data(), kBodySize));
    }
    state.SetBytesProcessed(state.iterations() * kBodySize);
}
BENCHMARK(BM_PacketChecksum64K);

void BM_ZlibCrc32_64K(benchmark::State& state) {
    const std::vector<uint8_t>& body = Body();
    if (crc32(0L, reinterpret_cast<const Bytef*>("123456789"), 9) != 0xCBF43926u) {
        state.SkipWithError("zlib's crc32 misses its check value");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(crc32(0L, body.data(), kBodySize));
    }
    state.SetBytesProcessed(state.iterations() * kBodySize);
}
BENCHMARK(BM_ZlibCrc32_64K);

}  // namespace
