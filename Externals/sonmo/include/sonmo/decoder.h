// Decoders: one factory per loaded sound (DecoderInterface) and one cursor
// per playing instance (DecoderCursorInterface), each over its own stream
// cursor, delivering interleaved 16-bit PCM. Factories and cursors live in
// SonmoAlloc blocks; a cursor goes back through its factory's DestroyCursor.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>

namespace sonmo {

class DebugJsonWriter;
class StreamCursorInterface;

struct TrackParams {
    int32_t channels = 0;
    int32_t sampleRate = 0;
    // Always 16 for what the decoders deliver.
    int32_t bitsPerSample = 0;
    // Frames per channel; 0 when open-ended.
    int32_t numSamples = 0;
};

// Flag bits of a decoder cursor's DumpDebugInfo.
constexpr uint64_t kDumpCompression = uint64_t{1} << 33;
constexpr uint64_t kDumpChannels = uint64_t{1} << 34;
constexpr uint64_t kDumpSampleRate = uint64_t{1} << 35;
constexpr uint64_t kDumpSampleCount = uint64_t{1} << 36;
constexpr uint64_t kDumpBitsPerSample = uint64_t{1} << 37;

class DecoderCursorInterface;

class DecoderInterface {
public:
    virtual ~DecoderInterface() = default;
    virtual void Prepare() {}
    virtual void Release() {}
    // A cursor over `stream` (not owned: the caller destroys it after the cursor).
    virtual DecoderCursorInterface* CreateNewCursor(StreamCursorInterface* stream) = 0;
    virtual void DestroyCursor(DecoderCursorInterface* cursor);
    virtual int32_t GetDecoderType() const = 0;
    virtual const TrackParams* GetRawTrackParams() const { return nullptr; }

    // Says why the bytes of `stream` are refused, as "sonmo: NAME: WHAT; it
    // does not play", once for this factory: a sound whose every instance
    // is refused for the same bytes says so once, not once a play.
    void SayRefused(const StreamCursorInterface* stream, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    void SayRefusedV(const StreamCursorInterface* stream, const char* format, va_list arguments)
        __attribute__((format(printf, 3, 0)));

private:
    std::atomic<bool> refusalSaid_{false};
};

class DecoderCursorInterface {
public:
    DecoderCursorInterface(DecoderInterface* factory, StreamCursorInterface* stream)
        : factory_(factory), stream_(stream) {}
    virtual ~DecoderCursorInterface() = default;
    DecoderCursorInterface(const DecoderCursorInterface&) = delete;
    DecoderCursorInterface& operator=(const DecoderCursorInterface&) = delete;

    virtual void Prepare() {}
    virtual void Release() {}
    // Bytes written (0 at the end or on error).
    virtual int32_t Decode(void* buffer, int32_t bytes) = 0;
    // By default decodes into the buffer `*data` designates.
    virtual int32_t DecodeRef(const void** data, int32_t bytes);
    virtual bool HasData() = 0;
    virtual bool CanSeek() = 0;
    virtual void Reset() { Seek(0); }
    virtual int32_t GetRewindableBytes() { return 0; }
    virtual void Rewind(int32_t /*bytes*/) {}
    virtual int32_t Seek(int32_t sample) = 0;
    virtual void SetLoop(bool loop) { loop_ = loop; }
    virtual StreamCursorInterface* GetStreamCursor() const { return stream_; }
    virtual bool HasDirectAccess() { return false; }
    virtual int32_t DumpDebugInfo(DebugJsonWriter* writer, uint64_t flags);

    const TrackParams& GetTrackParams() const { return params_; }
    DecoderInterface* GetFactory() const { return factory_; }
    bool IsLooping() const { return loop_; }

protected:
    // The dump's object with the fields every decoder writes.
    int32_t DumpCommon(DebugJsonWriter* writer, uint64_t flags, const char* type,
                       const char* compression);

    DecoderInterface* factory_;
    StreamCursorInterface* stream_;
    TrackParams params_;
    bool loop_ = false;
};

// The decoder table: type ids 0 raw PCM, 1 MS-WAV, 2 Ogg Vorbis, 3 Musepack,
// 4 the native container. A creation function takes the load call's
// parameter (raw: a TrackParams; Musepack: an i32 sample-rate override).
using DecoderCreateFunction = DecoderInterface* (*)(const void* parameter);
constexpr int32_t kMaxDecoders = 31;
enum DecoderType : int32_t {
    kDecoderRaw = 0,
    kDecoderMSWav = 1,
    kDecoderVorbis = 2,
    kDecoderMPC8 = 3,
    kDecoderNative = 4,
};
// Appends a creation function while fewer than 31 are in use; its id or -1.
int32_t RegisterDecoder(DecoderCreateFunction create);
// The factory of type `type`, or null (unknown type, or the decoder refused).
DecoderInterface* CreateDecoder(int32_t type, const void* parameter);
void DestroyDecoder(DecoderInterface* decoder);

DecoderInterface* CreateDecoderRaw(const void* parameter);
DecoderInterface* CreateDecoderMSWav(const void* parameter);
DecoderInterface* CreateDecoderStbVorbis(const void* parameter);
DecoderInterface* CreateDecoderMPC8(const void* parameter);
DecoderInterface* CreateDecoderNative(const void* parameter);

}  // namespace sonmo
