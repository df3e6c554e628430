/*
 * Builds and reads the game server's binary frames in fixed, zero-filled buffers. An outgoing
 * packet starts behind room for its head, grows by Append and is finished by one call of Seal,
 * which pads, encrypts, then writes lengths and checksum. An incoming packet goes the other way in
 * Open: length check, checksum, decryption, field index. The checksum covers the body as it
 * travels, so it is made after encrypting and checked before decrypting.
 */
#include "packet_buffer.h"

#include <cstring>

#include "packet_checksum.h"

namespace {

uint16_t readLittle16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Each byte is widened before its shift: a byte of 0x80 or more moved up 24 bits would not fit a
// signed int.
uint32_t readLittle32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void writeLittle16(uint8_t* p, uint16_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

void writeLittle32(uint8_t* p, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// Field types and lengths are big-endian, unlike the header's numbers: bytes 0x01 0x08 give 264.
uint16_t readBig16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

}  // namespace

// C++ keeps the sign in a remainder, hence the second step. For length 100, 31 - 100 is -69, its
// remainder -5, and -5 + 16 gives 11 zero bytes: 111 is 6 * 16 + 15.
int32_t PacketSealPadding(int32_t length) {
    return ((31 - length) % 16 + 16) % 16;
}

OutgoingPacket::OutgoingPacket() : mBuffer(PACKET_BUFFER_BYTES, 0) {}

bool OutgoingPacket::Append(const void* bytes, int32_t n) {
    // The sum is taken in 64 bits so that a huge n cannot overflow. Lengths are 19 plus a multiple
    // of 4, and so is the limit of 10239, so a packet that passes this test stays within the limit
    // after its padding too.
    if (n < 0 || (n > 0 && bytes == nullptr) ||
        static_cast<int64_t>(mLength) + n > PACKET_APPEND_LIMIT) {
        return false;
    }
    // The limit keeps the padded end inside the fixed buffer.
    const int64_t padded = (static_cast<int64_t>(n) + 3) / 4 * 4;
    if (n > 0) {
        std::memcpy(mBuffer.data() + mLength, bytes, static_cast<size_t>(n));
    }
    // For n = 5 the padded size is 8 and three zero bytes follow the value. With n = 0 nothing is
    // written and the call succeeds.
    std::memset(mBuffer.data() + mLength + n, 0, static_cast<size_t>(padded - n));
    mLength += static_cast<int32_t>(padded);
    return true;
}

void OutgoingPacket::SetRequestHeader(uint8_t reserved, uint16_t netId, uint16_t apiId,
                                      uint8_t kind) {
    // Offsets count from the length word, 4 more than in the header. Bytes 17 and 18 are not
    // written and keep the constructor's zeros.
    mBuffer[5] = reserved;
    writeLittle16(mBuffer.data() + 8, netId);
    writeLittle16(mBuffer.data() + 10, apiId);
    mBuffer[12] = kind;
}

int32_t OutgoingPacket::Seal(bool encrypt, const PacketKey* key) {
    if (mLength > PACKET_SEAL_LIMIT || (encrypt && key == nullptr)) {
        return -1;
    }
    uint8_t* body = mBuffer.data() + PACKET_FRAME_HEAD_BYTES;
    if (encrypt) {
        // Brings the length to 15 modulo 16; the cipher then covers the body
        // rounded up to its block, four zero bytes past the written length.
        const int32_t pad = PacketSealPadding(mLength);
        std::memset(mBuffer.data() + mLength, 0, static_cast<size_t>(pad));
        mLength += pad;
        // Works in place, so a second encrypting Seal would encrypt the encrypted body again.
        if (!PacketEncrypt(*key, body, mLength - PACKET_FRAME_HEAD_BYTES, body)) {
            return -1;
        }
    }
    const uint16_t bodyLength = static_cast<uint16_t>(mLength - PACKET_FRAME_HEAD_BYTES);
    mBuffer[4] = PACKET_HEADER_BYTES;
    writeLittle16(mBuffer.data() + 6, bodyLength);
    // A body of 92 bytes gives a length word of 107 in a frame of 111.
    writeLittle32(mBuffer.data(), static_cast<uint32_t>(bodyLength) + PACKET_HEADER_BYTES);
    writeLittle32(mBuffer.data() + PACKET_FRAME_HEAD_BYTES - 4, PacketChecksum(body, bodyLength));
    return 0;
}

IncomingPacket::IncomingPacket(const void* bytes, int32_t n) : mBuffer(PACKET_BUFFER_BYTES, 0) {
    // Bytes past the limit are dropped; if the body reached into them, Open then refuses the
    // packet. Negative sizes and null input make an empty packet.
    if (n > PACKET_RECEIVE_LIMIT) {
        n = PACKET_RECEIVE_LIMIT;
    }
    if (n < 0 || bytes == nullptr) {
        n = 0;
    }
    if (n > 0) {
        std::memcpy(mBuffer.data(), bytes, static_cast<size_t>(n));
    }
    mLength = n;
}

uint16_t IncomingPacket::BodyLength() const {
    // No length word is kept here, so offsets are 4 less than in an outgoing buffer.
    return readLittle16(mBuffer.data() + 2);
}

uint16_t IncomingPacket::NetId() const {
    return readLittle16(mBuffer.data() + 4);
}

uint16_t IncomingPacket::ApiId() const {
    return readLittle16(mBuffer.data() + 6);
}

int32_t IncomingPacket::Open(bool index, bool decrypt, const PacketKey* key) {
    const int32_t bodyLength = BodyLength();
    // The body must lie in what was received, behind the whole header.
    if (mLength < PACKET_HEADER_BYTES + bodyLength) {
        return -1;
    }
    uint8_t* body = mBuffer.data() + PACKET_HEADER_BYTES;
    if (PacketChecksum(body, bodyLength) != readLittle32(mBuffer.data() + 11)) {
        return -1;
    }
    if (decrypt) {
        // The rounded-up block stays inside the fixed buffer: the body is at
        // most PACKET_RECEIVE_LIMIT - 15 bytes.
        if (key == nullptr || !PacketDecrypt(*key, body, bodyLength, body)) {
            return -1;
        }
    }
    // Comes after decryption, since the fields are read from the plain body.
    if (index) {
        mFields.clear();
        mBodyViewLength = bodyLength;
        IndexFields();
    }
    return 0;
}

void IncomingPacket::IndexFields() {
    const uint8_t* body = Body();
    int64_t position = 0;
    while (position + 4 <= mBodyViewLength) {
        const uint16_t type = readBig16(body + position);
        const int64_t length = readBig16(body + position + 2);
        // A field's length includes its own 4-byte head, so 8 means a 4-byte value. A length of 0
        // would keep the loop on one spot for ever.
        if (length < 4 || length % 4 != 0 || position + length > mBodyViewLength) {
            return;
        }
        mFields.emplace(type, static_cast<int32_t>(position));
        position += length;
    }
}
