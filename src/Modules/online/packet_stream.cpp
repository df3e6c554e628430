/*
 * Collects received bytes in one buffer and cuts whole packets off its front. Bytes arrive through
 * Feed, or are written at FreeSpace and reported to Received; Next is then called until it wants
 * more. A read may end inside a packet, whose start waits here for the rest.
 */
#include "packet_stream.h"

#include <cstring>

PacketStreamReader::PacketStreamReader() : mBuffer(PACKET_BUFFER_BYTES, 0) {}

void PacketStreamReader::Received(int32_t n) {
    // A count that does not fit is ignored, which keeps mBuffered inside the buffer.
    if (n > 0 && n <= FreeBytes()) {
        mBuffered += n;
    }
}

int32_t PacketStreamReader::Feed(const uint8_t* bytes, int32_t n) {
    if (n <= 0 || bytes == nullptr) {
        return 0;
    }
    // May take less than n; the caller offers the rest again after Next has made room.
    const int32_t taken = n < FreeBytes() ? n : FreeBytes();
    std::memcpy(FreeSpace(), bytes, static_cast<size_t>(taken));
    mBuffered += taken;
    return taken;
}

PacketStreamReader::Step PacketStreamReader::Next(std::vector<uint8_t>* packet) {
    if (mBuffered < PACKET_FRAME_HEAD_BYTES) {
        return Step::NeedMore;
    }
    const int32_t headerLength = mBuffer[4];
    // Example: a body of 65530 with a header of 15 sums to 65545, which wraps to 9 and is refused
    // below.
    const int32_t bodyLength = mBuffer[6] | mBuffer[7] << 8;
    // The server's 16-bit sum: a wrapped one is below the header length.
    const int32_t length = (headerLength + bodyLength) & 0xFFFF;
    // More than 10240 buffered bytes break the stream whatever stands first, so packets must be
    // taken out before that many gather.
    if (mBuffered > PACKET_RECEIVE_LIMIT || length < headerLength) {
        mBuffered = 0;
        return Step::Broken;
    }
    // For a header of 15 and a body of 92, 111 bytes must be here; the caller gets the 107 behind
    // the length word.
    if (mBuffered < length + 4) {
        return Step::NeedMore;
    }
    packet->assign(mBuffer.begin() + 4, mBuffer.begin() + 4 + length);
    const int32_t rest = mBuffered - (length + 4);
    // The rest may overlap its new place, hence memmove.
    std::memmove(mBuffer.data(), mBuffer.data() + length + 4, static_cast<size_t>(rest));
    mBuffered = rest;
    return Step::Packet;
}
