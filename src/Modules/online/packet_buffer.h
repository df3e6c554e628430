// The frame of the game server's binary packets and the two buffers that
// build and read it. A frame is a 4-byte length word (the bytes that follow),
// a 15-byte header and a body; header numbers are little-endian:
//
//   0 u32 15 + body length   4 u8 header length (15)   5 u8 reserved
//   6 u16 body length        8 u16 net id              10 u16 api id
//   12 u8 kind               13 2 bytes 0              15 u32 body checksum
//
// A body made of fields holds, every 4 bytes aligned, a big-endian u16 type
// and u16 length (the distance to the next field) and the value; JSON bodies
// are plain text padded to 4 bytes. Each packet belongs to one request: the
// buffers share nothing and are used by one thread at a time.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "packet_cipher.h"

constexpr int32_t PACKET_BUFFER_BYTES = 10752;
constexpr int32_t PACKET_HEADER_BYTES = 15;
// The length word and the header in front of an outgoing body.
constexpr int32_t PACKET_FRAME_HEAD_BYTES = 4 + PACKET_HEADER_BYTES;
// The most bytes an outgoing packet holds, the longest one that may be
// sealed, and the most bytes of a received packet that are kept.
constexpr int32_t PACKET_APPEND_LIMIT = 10239;
constexpr int32_t PACKET_SEAL_LIMIT = 10224;
constexpr int32_t PACKET_RECEIVE_LIMIT = 10240;

// Kinds of the header's byte 12.
constexpr uint8_t PACKET_KIND_REQUEST = 0;
constexpr uint8_t PACKET_KIND_HEARTBEAT = 1;

// The zero bytes an encrypted seal adds to a packet of `length` bytes, so
// that the length leaves 15 when divided by 16.
int32_t PacketSealPadding(int32_t length);

// A packet under construction, owned by its request.
class OutgoingPacket {
public:
    OutgoingPacket();

    // Appends `n` bytes and zero bytes up to a multiple of 4. False, and
    // nothing appended, when n is negative or the packet would pass
    // PACKET_APPEND_LIMIT bytes.
    bool Append(const void* bytes, int32_t n);
    // The request's own header bytes (5, 8, 10 and 12).
    void SetRequestHeader(uint8_t reserved, uint16_t netId, uint16_t apiId, uint8_t kind);
    // Finishes the frame: length word, header length, body length and body
    // checksum; with `encrypt` the body is first zero-padded and encrypted
    // with `key`. 0, or -1 (nothing changed) when the packet is longer than
    // PACKET_SEAL_LIMIT or encryption is asked for without a key.
    int32_t Seal(bool encrypt, const PacketKey* key);

    // The whole frame, length word included.
    const uint8_t* Start() const { return mBuffer.data(); }
    const uint8_t* Header() const { return mBuffer.data() + 4; }
    int32_t Length() const { return mLength; }

private:
    std::vector<uint8_t> mBuffer;
    int32_t mLength = PACKET_FRAME_HEAD_BYTES;
};

// One received packet without its length word: header, then body.
class IncomingPacket {
public:
    // Copies at most PACKET_RECEIVE_LIMIT of the `n` bytes.
    IncomingPacket(const void* bytes, int32_t n);

    // Checks the body length against the bytes received and the checksum,
    // then optionally decrypts the body in place and indexes its fields.
    // 0, or -1 for a short or damaged packet, which is then neither
    // decrypted nor indexed.
    int32_t Open(bool index, bool decrypt, const PacketKey* key);
    // Indexes the fields of the body view, stopping at the first field
    // whose length is 0, below 4, not a multiple of 4 or past the body.
    void IndexFields();

    const uint8_t* Header() const { return mBuffer.data(); }
    int32_t Length() const { return mLength; }
    uint8_t HeaderLength() const { return mBuffer[0]; }
    uint16_t BodyLength() const;
    uint16_t NetId() const;
    uint16_t ApiId() const;
    uint8_t Kind() const { return mBuffer[8]; }
    const uint8_t* Body() const { return mBuffer.data() + PACKET_HEADER_BYTES; }
    // The field types and their offsets from the body start, in ascending
    // type order, equal types all kept.
    const std::multimap<uint16_t, int32_t>& Fields() const { return mFields; }

private:
    std::vector<uint8_t> mBuffer;
    int32_t mLength = 0;
    int32_t mBodyViewLength = 0;
    std::multimap<uint16_t, int32_t> mFields;
};
