// Sealing (encrypted) and opening 100k game server packets of 64 B, 1 KB and
// 10 KB of body, three ways: the packet buffers as the game runs them (a
// static sliced checksum table, a cipher context and key schedule per call);
// the protocol's own description of them (a checksum table and a key
// schedule built for every call, one byte at a time); and what a user would
// write with the cipher library alone (a static byte table and one cipher
// context whose key is set once). All three must produce the same bytes
// before any is timed.
#include <benchmark/benchmark.h>

#include <openssl/evp.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "bench_once.h"
#include "packet_buffer.h"
#include "packet_cipher.h"

namespace {

constexpr int64_t kFrames = 100000;
const int kSizes[] = {64, 1024, 10200};

PacketKey makeKey() {
    std::mt19937 random(84);
    PacketKey key;
    for (auto& b : key.key) {
        b = static_cast<uint8_t>(random());
    }
    for (auto& b : key.iv) {
        b = static_cast<uint8_t>('0' + random() % 10);
    }
    return key;
}

std::vector<uint8_t> makeText(int size) {
    std::mt19937 random(static_cast<uint32_t>(size));
    std::vector<uint8_t> text(static_cast<size_t>(size));
    for (auto& b : text) {
        b = static_cast<uint8_t>(' ' + random() % 90);
    }
    return text;
}

// The sealed body length of a text: padded to 4, then to 12 modulo 16, and
// the bytes the cipher covers (rounded up to 16).
int32_t sealedBody(int size) {
    const int32_t length = PACKET_FRAME_HEAD_BYTES + (size + 3) / 4 * 4;
    return length + PacketSealPadding(length) - PACKET_FRAME_HEAD_BYTES;
}

// --- The protocol's description: everything built per call. ---

uint32_t reflect(uint32_t value) {
    uint32_t out = 0;
    for (int i = 0; i < 32; ++i) {
        out |= ((value >> i) & 1u) << (31 - i);
    }
    return out;
}

uint32_t perCallChecksum(const uint8_t* data, int32_t length) {
    uint32_t table[256];
    const uint32_t polynomial = reflect(0x04C11DB7u);
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t entry = i;
        for (int bit = 0; bit < 8; ++bit) {
            entry = (entry & 1u) != 0 ? (entry >> 1) ^ polynomial : entry >> 1;
        }
        table[i] = entry;
    }
    uint32_t c = 0xFFFFFFFFu;
    for (int32_t i = 0; i < length; ++i) {
        c = table[(c >> 24) ^ data[i]] ^ (c << 8);
    }
    return c;
}

bool perCallCipher(bool encrypt, const PacketKey& key, uint8_t* data, int32_t length) {
    const int32_t rounded = (length + 15) / 16 * 16;
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    int written = 0;
    const bool ok = EVP_CipherInit_ex(context, EVP_aes_128_cbc(), nullptr, key.key, key.iv,
                                      encrypt ? 1 : 0) == 1 &&
                    EVP_CIPHER_CTX_set_padding(context, 0) == 1 &&
                    EVP_CipherUpdate(context, data, &written, data, rounded) == 1;
    EVP_CIPHER_CTX_free(context);
    return ok && written == rounded;
}

// --- The cipher library alone: a static table, one context each way. ---

struct StaticTable {
    uint32_t t[256];
    StaticTable() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t entry = i;
            for (int bit = 0; bit < 8; ++bit) {
                entry = (entry & 1u) != 0 ? (entry >> 1) ^ 0xEDB88320u : entry >> 1;
            }
            t[i] = entry;
        }
    }
};
const StaticTable kTable;

uint32_t staticChecksum(const uint8_t* data, int32_t length) {
    uint32_t c = 0xFFFFFFFFu;
    for (int32_t i = 0; i < length; ++i) {
        c = kTable.t[(c >> 24) ^ data[i]] ^ (c << 8);
    }
    return c;
}

class OneShotCipher {
public:
    explicit OneShotCipher(const PacketKey& key) : mKey(key) {
        for (int d = 0; d < 2; ++d) {
            mContext[d] = EVP_CIPHER_CTX_new();
            EVP_CipherInit_ex(mContext[d], EVP_aes_128_cbc(), nullptr, key.key, key.iv, 1 - d);
            EVP_CIPHER_CTX_set_padding(mContext[d], 0);
        }
    }
    ~OneShotCipher() {
        EVP_CIPHER_CTX_free(mContext[0]);
        EVP_CIPHER_CTX_free(mContext[1]);
    }
    bool Run(bool encrypt, uint8_t* data, int32_t length) {
        EVP_CIPHER_CTX* context = mContext[encrypt ? 0 : 1];
        const int32_t rounded = (length + 15) / 16 * 16;
        int written = 0;
        // Only the vector is set again: the key schedule stays.
        return EVP_CipherInit_ex(context, nullptr, nullptr, nullptr, mKey.iv, -1) == 1 &&
               EVP_CipherUpdate(context, data, &written, data, rounded) == 1 && written == rounded;
    }

private:
    PacketKey mKey;
    EVP_CIPHER_CTX* mContext[2];
};

// One seal and open by hand on the same bytes the game's buffers hold: the
// zero-filled body encrypted in place and checksummed, then the checksum
// checked and the body decrypted. Answers whether the text came back; the
// sealed body is left in `sealed` when it is given.
template <typename Checksum, typename Cipher>
bool handRoundTrip(const std::vector<uint8_t>& text, std::vector<uint8_t>& body,
                   std::vector<uint8_t>* sealed, uint32_t* sum, Checksum checksum, Cipher cipher) {
    const int32_t length = sealedBody(static_cast<int>(text.size()));
    const int32_t rounded = (length + 15) / 16 * 16;
    std::memcpy(body.data(), text.data(), text.size());
    std::memset(body.data() + text.size(), 0, static_cast<size_t>(rounded) - text.size());
    if (!cipher(true, body.data(), length)) {
        return false;
    }
    *sum = checksum(body.data(), length);
    if (sealed != nullptr) {
        sealed->assign(body.begin(), body.begin() + length);
    }
    if (checksum(body.data(), length) != *sum || !cipher(false, body.data(), length)) {
        return false;
    }
    return std::memcmp(body.data(), text.data(), text.size()) == 0;
}

bool gameRoundTrip(const PacketKey& key, const std::vector<uint8_t>& text,
                   std::vector<uint8_t>* sealedBodyOut, uint32_t* sum) {
    OutgoingPacket packet;
    if (!packet.Append(text.data(), static_cast<int32_t>(text.size())) ||
        packet.Seal(true, &key) != 0) {
        return false;
    }
    const int32_t body = packet.Length() - PACKET_FRAME_HEAD_BYTES;
    if (sealedBodyOut != nullptr) {
        sealedBodyOut->assign(packet.Start() + PACKET_FRAME_HEAD_BYTES,
                              packet.Start() + PACKET_FRAME_HEAD_BYTES + body);
        std::memcpy(sum, packet.Start() + 15, 4);
    }
    // The receiver gets the whole cipher blocks.
    IncomingPacket received(packet.Start() + 4, packet.Length() - 4 + 4);
    return received.Open(false, true, &key) == 0 &&
           std::memcmp(received.Body(), text.data(), text.size()) == 0;
}

bool sameBytes(const PacketKey& key, int size) {
    const std::vector<uint8_t> text = makeText(size);
    std::vector<uint8_t> game;
    uint32_t gameSum = 0;
    if (!gameRoundTrip(key, text, &game, &gameSum)) {
        return false;
    }
    std::vector<uint8_t> body(PACKET_BUFFER_BYTES), a, b;
    uint32_t sumA = 0, sumB = 0;
    OneShotCipher oneShot(key);
    const bool ok =
        handRoundTrip(text, body, &a, &sumA, perCallChecksum,
                      [&](bool e, uint8_t* d, int32_t n) { return perCallCipher(e, key, d, n); }) &&
        handRoundTrip(text, body, &b, &sumB, staticChecksum,
                      [&](bool e, uint8_t* d, int32_t n) { return oneShot.Run(e, d, n); });
    return ok && sumA == gameSum && sumB == gameSum && a == game && b == game;
}

void BM_GamePackets(benchmark::State& state) {
    const PacketKey key = makeKey();
    const int size = static_cast<int>(state.range(0));
    if (!sameBytes(key, size)) {
        state.SkipWithError("the three ways disagree");
        return;
    }
    const std::vector<uint8_t> text = makeText(size);
    for (auto _ : state) {
        benchmark::DoNotOptimize(gameRoundTrip(key, text, nullptr, nullptr));
    }
    state.SetBytesProcessed(state.iterations() * size);
}

void BM_DescribedPerCall(benchmark::State& state) {
    const PacketKey key = makeKey();
    const int size = static_cast<int>(state.range(0));
    if (!sameBytes(key, size)) {
        state.SkipWithError("the three ways disagree");
        return;
    }
    const std::vector<uint8_t> text = makeText(size);
    std::vector<uint8_t> body(PACKET_BUFFER_BYTES);
    uint32_t sum = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(handRoundTrip(
            text, body, nullptr, &sum, perCallChecksum,
            [&](bool e, uint8_t* d, int32_t n) { return perCallCipher(e, key, d, n); }));
    }
    state.SetBytesProcessed(state.iterations() * size);
}

void BM_StaticTableOneShotEvp(benchmark::State& state) {
    const PacketKey key = makeKey();
    const int size = static_cast<int>(state.range(0));
    if (!sameBytes(key, size)) {
        state.SkipWithError("the three ways disagree");
        return;
    }
    const std::vector<uint8_t> text = makeText(size);
    std::vector<uint8_t> body(PACKET_BUFFER_BYTES);
    uint32_t sum = 0;
    OneShotCipher oneShot(key);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            handRoundTrip(text, body, nullptr, &sum, staticChecksum,
                          [&](bool e, uint8_t* d, int32_t n) { return oneShot.Run(e, d, n); }));
    }
    state.SetBytesProcessed(state.iterations() * size);
}

void sizes(benchmark::internal::Benchmark* b) {
    for (int size : kSizes) {
        b->Arg(size);
    }
    b->Iterations(kqbench::Iterations(kFrames))->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_GamePackets)->Apply(sizes);
BENCHMARK(BM_DescribedPerCall)->Apply(sizes);
BENCHMARK(BM_StaticTableOneShotEvp)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
