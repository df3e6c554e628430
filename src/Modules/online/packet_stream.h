// Cuts the byte stream of the game server's connection into packets. The
// stream is framed by each packet's header length byte and body length, not
// by its length word, as the server frames it; a stream that cannot be
// framed is to be closed. Owned and used by one thread.
#pragma once

#include <cstdint>
#include <vector>

#include "packet_buffer.h"

class PacketStreamReader {
public:
    enum class Step {
        NeedMore,  // no whole packet is buffered yet
        Packet,    // one packet (header and body, no length word) was taken
        Broken,    // the stream cannot be framed: close it; the buffer is emptied
    };

    PacketStreamReader();

    // Where the next received bytes go, and how many fit.
    uint8_t* FreeSpace() { return mBuffer.data() + mBuffered; }
    int32_t FreeBytes() const { return static_cast<int32_t>(mBuffer.size()) - mBuffered; }
    // `n` bytes were written at FreeSpace (at most FreeBytes).
    void Received(int32_t n);
    // Copies bytes in as a read would (up to FreeBytes); answers how many.
    int32_t Feed(const uint8_t* bytes, int32_t n);

    // Takes the packet at the start of the stream into `packet`.
    Step Next(std::vector<uint8_t>* packet);
    int32_t Buffered() const { return mBuffered; }
    void Clear() { mBuffered = 0; }

private:
    std::vector<uint8_t> mBuffer;
    int32_t mBuffered = 0;
};
