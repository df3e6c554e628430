// A game server packet as it arrives: any bytes, opened alone and cut from a
// stream. The first byte chooses whether the packet is decrypted and indexed
// and how large the stream's reads are.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "packet_buffer.h"
#include "packet_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const uint8_t flags = data[0];
    ++data;
    --size;
    const int32_t n = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(size);
    // A zero key: decrypting needs no secret to reach every path.
    const PacketKey key;

    IncomingPacket packet(data, n);
    if (packet.Open((flags & 1) != 0, (flags & 2) != 0, &key) == 0) {
        for (const auto& field : packet.Fields()) {
            if (field.second < 0 || field.second + 4 > packet.BodyLength()) {
                __builtin_trap();
            }
        }
    }

    PacketStreamReader reader;
    const size_t read = static_cast<size_t>(flags >> 2) * 37 + 1;
    std::vector<uint8_t> cut;
    size_t at = 0;
    while (at < size) {
        const size_t chunk = size - at < read ? size - at : read;
        const int32_t taken = reader.Feed(data + at, static_cast<int32_t>(chunk));
        at += static_cast<size_t>(taken);
        PacketStreamReader::Step step;
        while ((step = reader.Next(&cut)) == PacketStreamReader::Step::Packet) {
            IncomingPacket one(cut.data(), static_cast<int32_t>(cut.size()));
            one.Open(true, false, nullptr);
        }
        if (step == PacketStreamReader::Step::Broken) {
            reader.Clear();
        } else if (taken == 0) {
            break;
        }
    }
    return 0;
}
