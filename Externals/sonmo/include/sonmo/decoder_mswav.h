// The RIFF WAVE decoder (type 1): 16- and 24-bit PCM, IMA/DVI ADPCM (tag 17)
// and Microsoft ADPCM (tag 2). The factory walks the RIFF chunks once, on
// its first cursor, and keeps the headers; each cursor delegates to a
// sub-decoder for the format tag.
#pragma once

#include <cstdint>
#include <vector>

#include "sonmo/decoder.h"
#include "sonmo/thread.h"
#include "sonmo_memory.h"

namespace sonmo {

struct MSWavFormat {
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
};

struct MSWavDataChunk {
    // Of the chunk's header in the file.
    int32_t position;
    int32_t size;
};

struct MSWavHeaders {
    uint32_t riffTag = 0;
    int32_t riffSize = 0;
    uint32_t formType = 0;
    uint32_t fmtTag = 0;
    int32_t fmtSize = 0;
    MSWavFormat format;
    uint32_t dataTag = 0;
    int32_t dataSize = 0;
    uint32_t factTag = 0;
    int32_t factSize = 0;
    uint32_t factSamples = 0;
    bool hasFact = false;
    std::vector<MSWavDataChunk, InternalAllocator<MSWavDataChunk>> chunks;
    // The bytes of "fmt " after its 16-byte record (the MS-ADPCM extension);
    // more than 1030 of them are refused.
    std::vector<uint8_t, InternalAllocator<uint8_t>> extension;
    bool extensionTooLong = false;
};

// The largest MS-ADPCM extension: u16 extra size, u16 samples per block,
// u16 coefficient count and 256 coefficient pairs.
constexpr int32_t kMaxMSAdpcmExtension = 1030;

class MSWavSubDecoder;

class DecoderMSWavFactory : public DecoderInterface {
public:
    DecoderCursorInterface* CreateNewCursor(StreamCursorInterface* stream) override;
    int32_t GetDecoderType() const override { return kDecoderMSWav; }

    // Walks the file's chunks into `headers`; false when it is not a WAV
    // this engine can read (see the checks in the source).
    static bool ParseFile(StreamCursorInterface* stream, MSWavHeaders* headers);

private:
    Mutex mutex_;
    MSWavHeaders headers_;
    bool notParsed_ = true;
};

class DecoderMSWavCursor : public DecoderCursorInterface {
public:
    DecoderMSWavCursor(DecoderMSWavFactory* factory, StreamCursorInterface* stream,
                       const MSWavHeaders& headers);
    ~DecoderMSWavCursor() override;
    int32_t Decode(void* buffer, int32_t bytes) override;
    bool HasData() override;
    bool CanSeek() override;
    int32_t Seek(int32_t sample) override;
    void SetLoop(bool loop) override;
    int32_t DumpDebugInfo(DebugJsonWriter* writer, uint64_t flags) override;

private:
    const MSWavHeaders& headers_;
    MSWavSubDecoder* sub_ = nullptr;
};

}  // namespace sonmo
