// The cipher over the body of the game server's binary packets: AES-128 in
// CBC mode with a fixed initialisation vector and no padding of its own, as
// the server expects. The key and the vector are the server's and come from
// the platform settings, never from the program. Stateless: each call keeps
// its cipher context to itself, so the send and receive threads may call at
// once. The checksum of a body is PacketChecksum (packet_checksum.h).
//
// The fixed vector means two equal bodies encrypt to equal bytes, and the
// packets carry only a CRC, no authentication: that is the peer's format.
#pragma once

#include <cstdint>

constexpr int32_t PACKET_KEY_BYTES = 16;

struct PacketKey {
    uint8_t key[PACKET_KEY_BYTES] = {};
    uint8_t iv[PACKET_KEY_BYTES] = {};
};

// Reads "gameServer.packetKey" (32 hexadecimal digits) and
// "gameServer.packetIv" (16 ASCII decimal digits). False, with a warning
// naming the setting, when either is missing or malformed.
bool LoadPacketKey(PacketKey* out);

// Encrypt or decrypt `length` bytes rounded up to a multiple of 16 from
// `input` to `output`, which may be the same buffer; the caller fills the
// bytes up to the block boundary. A length of 0 does nothing. False for a
// negative length or when the cipher library refuses.
bool PacketEncrypt(const PacketKey& key, const uint8_t* input, int32_t length, uint8_t* output);
bool PacketDecrypt(const PacketKey& key, const uint8_t* input, int32_t length, uint8_t* output);
