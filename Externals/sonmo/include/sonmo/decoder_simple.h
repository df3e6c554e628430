// The raw PCM, Ogg Vorbis (stb_vorbis) and Musepack SV8 (libmpcdec) decoders.
#pragma once

#include <cstdint>

#include "sonmo/decoder.h"

// Pairs a factory with a cursor for each of three formats, all giving 16-bit PCM through the
// common decoder interface. The factory holds at most the load call's parameter, while the cursor
// holds the playing position and the library state, so instances of one sound advance
// independently. The library structs are only declared here, which keeps the library headers out
// of files that include this one.
struct stb_vorbis;
struct mpc_demux_t;
struct mpc_reader_t;

namespace sonmo {

class DecoderRawFactory : public DecoderInterface {
public:
    explicit DecoderRawFactory(const TrackParams* params) {
        // Null leaves the default parameters, with every field 0. Otherwise they are copied, so
        // the caller's struct need not outlive this call.
        if (params != nullptr) {
            params_ = *params;
        }
    }
    DecoderCursorInterface* CreateNewCursor(StreamCursorInterface* stream) override;
    int32_t GetDecoderType() const override { return kDecoderRaw; }
    // Points into the factory, so the result is valid only while the factory lives.
    const TrackParams* GetRawTrackParams() const override { return &params_; }

private:
    TrackParams params_;
};

class DecoderRawCursor : public DecoderCursorInterface {
public:
    DecoderRawCursor(DecoderRawFactory* factory, StreamCursorInterface* stream);
    int32_t Decode(void* buffer, int32_t bytes) override;
    int32_t DecodeRef(const void** data, int32_t bytes) override;
    bool HasData() override;
    bool CanSeek() override;
    int32_t Seek(int32_t sample) override;
    bool HasDirectAccess() override;
    int32_t DumpDebugInfo(DebugJsonWriter* writer, uint64_t flags) override;

private:
    bool ended_ = false;
};

// Keeps no parsed headers or data, so each cursor opens its own stb_vorbis handle.
class DecoderStbVorbisFactory : public DecoderInterface {
public:
    DecoderCursorInterface* CreateNewCursor(StreamCursorInterface* stream) override;
    int32_t GetDecoderType() const override { return kDecoderVorbis; }
};

class DecoderStbVorbisCursor : public DecoderCursorInterface {
public:
    DecoderStbVorbisCursor(DecoderStbVorbisFactory* factory, StreamCursorInterface* stream);
    ~DecoderStbVorbisCursor() override;
    int32_t Decode(void* buffer, int32_t bytes) override;
    bool HasData() override;
    bool CanSeek() override;
    int32_t Seek(int32_t sample) override;
    int32_t DumpDebugInfo(DebugJsonWriter* writer, uint64_t flags) override;

private:
    // Works inside the two blocks below, so both must outlive it. The base class forbids copying,
    // which leaves each pointer a single owner.
    stb_vorbis* vorbis_ = nullptr;
    // The measured section stb_vorbis decodes from, owned.
    uint8_t* section_ = nullptr;
    int32_t sectionSize_ = 0;
    // stb_vorbis's working memory, owned.
    char* arena_ = nullptr;
    int32_t position_ = 0;
    bool ended_ = false;
};

class DecoderMPC8Factory : public DecoderInterface {
public:
    // The value is copied; null is stored as -1, meaning no override.
    explicit DecoderMPC8Factory(const int32_t* sampleRateOverride)
        : sampleRateOverride_(sampleRateOverride != nullptr ? *sampleRateOverride : -1) {}
    DecoderCursorInterface* CreateNewCursor(StreamCursorInterface* stream) override;
    int32_t GetDecoderType() const override { return kDecoderMPC8; }
    int32_t SampleRateOverride() const { return sampleRateOverride_; }

private:
    int32_t sampleRateOverride_;
};

class DecoderMPC8Cursor : public DecoderCursorInterface {
public:
    DecoderMPC8Cursor(DecoderMPC8Factory* factory, StreamCursorInterface* stream);
    ~DecoderMPC8Cursor() override;
    int32_t Decode(void* buffer, int32_t bytes) override;
    bool HasData() override;
    bool CanSeek() override;
    int32_t Seek(int32_t sample) override;
    int32_t DumpDebugInfo(DebugJsonWriter* writer, uint64_t flags) override;

    static constexpr int32_t kBufferBytes = 18432;

private:
    bool DecodeFrame();

    // The demuxer keeps a pointer to this reader, so it must stay alive until the demuxer is
    // closed.
    mpc_reader_t* reader_ = nullptr;
    mpc_demux_t* demux_ = nullptr;
    float* samples_ = nullptr;
    int32_t position_ = 0;
    // Musepack decodes whole frames while callers ask for any byte count, so leftovers wait here:
    // with 1152 held and 400 taken, 752 remain.
    int32_t framesInBuffer_ = 0;
    int32_t framesTaken_ = 0;
    int32_t lastError_ = 0;
    const char* profile_ = nullptr;
};

// A float sample of libmpcdec as a 16-bit sample: × 32768, rounded down and
// saturated.
int16_t MpcSampleToPcm(float sample);

}  // namespace sonmo
