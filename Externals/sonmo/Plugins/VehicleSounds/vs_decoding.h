// Decoding ahead for the vehicle sounds' voices: the voice base with its ring
// of decoded buffers, and the process-wide manager whose thread
// "VehicleSoundsDecoding" fills the rings of every voice that needs data,
// every 10 ms while one does, and destroys voices and package streams once
// their owners are gone (never on the caller's thread). With every voice's
// ring full it sleeps until a voice plays again or a list changes.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include "VehicleSounds/vs_stream.h"
#include "sonmo/decoder.h"
#include "sonmo/thread.h"

namespace vehicle_sounds {

// The most a voice's ring, and a segment decoded whole, may take.
constexpr int64_t kMaxRingBytes = int64_t{8} << 20;
constexpr int64_t kMaxDecodedSegmentBytes = int64_t{32} << 20;

// The codecs a segment may name, from 0: those the engine has a decoder for.
constexpr int32_t kCodecCount = 7;

// A segment of the package as its voices play it.
struct VSSegment {
    int32_t id = 0;
    // 0 raw PCM, 1-3 WAV, 4 Musepack, 5 Ogg Vorbis, 6 native (below kCodecCount).
    int32_t codec = 0;
    int32_t rate = 0;
    int32_t offset = 0;
    int32_t size = 0;
    int32_t frames = 0;
    // 0 streamed, 1 held in memory, 2 decoded at load.
    int32_t mode = 0;
    float gain = 1.0f;
    int32_t channels = 1;
};

struct VSRingBuffer {
    uint8_t* data = nullptr;
    int32_t validBytes = 0;
    int32_t capacity = 0;
    // Q14, below 16384.
    int32_t fraction = 0;
    int32_t readFrame = 0;
    bool needsFill = true;
};

// The base of layer and event voices: what decoding needs of them. Owned by
// its layer or event; destroyed by the decoding thread (DeleteLater).
class VSSound {
public:
    VSSound() = default;
    virtual ~VSSound();
    VSSound(const VSSound&) = delete;
    VSSound& operator=(const VSSound&) = delete;

    // Points the voice at a segment of `stream` with a ring of `ringCount`
    // buffers of `bufferBytes`; false when it has no decoder (it stays silent).
    bool Bind(VSStream* stream, const VSSegment& segment, bool loop, int32_t ringCount,
              int32_t bufferBytes);

    // The engine's decoder for the segment's codec, null for an unknown one.
    sonmo::DecoderInterface* GetDecoder();
    // The whole segment decoded into one new SonmoAlloc buffer (*out); its
    // byte length, or 0.
    int32_t DecodeSegment(uint8_t** out);
    // Fills the next free ring buffer; whether the voice still needs the thread.
    bool DecodeNext();

    // The mixing side (the audio thread, under its instance's mutex).
    //
    // Sizes and fills the ring as the voice's kind asks (RingSize), with the
    // instance's ring options (count and bytes, 0 for none); a segment whose
    // decoded data fits the ring is decoded whole once (mode 2) when
    // `mayPreload`. False when the voice has no decoder (it never sounds).
    bool Init(VSStream* stream, const VSSegment& segment, bool loop, bool mayPreload,
              int32_t optionCount, int32_t optionBytes);
    // The ring the voice's kind wants: count and bytes per buffer.
    virtual void RingSize(int32_t* count, int32_t* bytes) = 0;
    // Rewinds the voice to its segment's start, silent and finished.
    virtual void Reset();
    // Mixes one output buffer at `pitch` (Q14) toward `target` (Q14 volume)
    // into `out` (frames x the voice's channels). `startOffset` > 0 starts
    // the voice that many frames in (from silence); `rampFrames` is the
    // length of its volume ramps.
    void MixBuffer(int32_t* out, int32_t frames, int32_t outputRate, int32_t pitch,
                   int32_t startOffset, int32_t rampFrames);
    // Re-points the voice at `other`'s segment: its cursor takes the other's
    // range (and pooled bytes), a new decoder opens on it, the ring and
    // ramps start again, silent and finished.
    void CopySegmentFrom(VSSound& other);
    int32_t BufferId() const;
    // Applies `size` ring options to a computed ring (exposed for tests).
    static void ApplyRingOptions(int32_t optionCount, int32_t optionBytes, int32_t channels,
                                 int32_t* count, int32_t* size);

    int32_t CurrentVolume() const { return currentVolume_; }
    int32_t TargetVolume() const { return targetVolume_; }
    int32_t Pitch() const { return pitch_; }
    bool IsFinished() const { return finished_; }
    int32_t Mode() const { return segment_.mode; }
    int32_t Channels() const { return segment_.channels; }
    bool MixedSomething() const { return mixedSomething_; }

    VSStream* Stream() const { return stream_; }
    // Read under the ring lock.
    int32_t EndIndex() const { return endIndex_; }
    int32_t WriteIndex() const { return writeIndex_; }
    const VSRingBuffer& Ring(int32_t index) const { return ring_[static_cast<size_t>(index)]; }
    int32_t RingCount() const { return static_cast<int32_t>(ring_.size()); }
    // The mixer's side (under the ring lock): a buffer played out is free again.
    void ConsumeBuffer(int32_t index);
    void SetLastState(int32_t state) { lastState_.store(state); }
    sonmo::Mutex& RingLock() { return ringLock_; }

protected:
    struct Ramp {
        int32_t target = -1;
        int32_t total = 0;
        int32_t remaining = 0;
        int64_t step = 0;
        // Q32 of the Q14 volume.
        int64_t value = 0;
        bool Active() const { return target >= 0 && remaining > 0; }
        void Start(int32_t from, int32_t to, int32_t frames);
        void Clear() { *this = Ramp{}; }
    };
    void ReleaseDecoder();
    // Opens the segment's decoder and source on cursor_: no decoder for a
    // codec that has none, which is said as a decoder says its refusals.
    void OpenSource();
    // Copies `bytes` from the ring at its read position (looking ahead into
    // decoded buffers) and advances the read position by `advance` (Q14
    // frames); the bytes delivered. *fraction is the start's fraction.
    int32_t Fetch(uint8_t* out, int32_t bytes, int64_t advance, int32_t* fraction);
    void ClearRing();

    // Mixing state.
    bool fadeIn_ = false;
    bool fadingOut_ = false;
    Ramp fadeInRamp_;
    Ramp decreaseRamp_;
    Ramp endRamp_;
    int32_t targetVolume_ = 0;
    int32_t currentVolume_ = 0;
    int32_t pitch_ = 16384;
    bool finished_ = true;
    bool mixedSomething_ = false;
    uint8_t* block_ = nullptr;

    VSStream* stream_ = nullptr;
    sonmo::StreamCursorInterface* cursor_ = nullptr;
    sonmo::DecoderInterface* decoder_ = nullptr;
    sonmo::DecoderCursorInterface* source_ = nullptr;
    int32_t decodedFrames_ = 0;
    VSSegment segment_;
    std::atomic<int32_t> lastState_{0};
    bool loop_ = false;
    std::vector<VSRingBuffer> ring_;
    int32_t readIndex_ = 0;
    int32_t writeIndex_ = 0;
    int32_t endIndex_ = -1;
    sonmo::TrackParams rawParams_;
    int32_t musepackParameter_ = -1;
    sonmo::Mutex ringLock_;
    sonmo::Mutex voiceLock_;
};

class VSDecodingManager {
public:
    static VSDecodingManager* GetInstance();

    void StartDecodingThread(VSSound* voice);
    void Wake(VSSound* voice);
    void DeleteLater(VSSound* voice);
    void DeleteWhenUnreferenced(VSStream* stream);

    bool IsRunning();
    // The counts of the lists, for tests: new, decoding, idle, deferred.
    void Counts(int32_t* fresh, int32_t* decoding, int32_t* idle, int32_t* deferred);
    void SetPeriodMs(int32_t ms) { periodMs_.store(ms); }

    static constexpr double kIdleTimeout = 2.0;
    static constexpr int32_t kDeferredMargin = 5;

private:
    void Body();
    void StartLocked();
    void Notify();
    // Sleeps the period while voices decode; else until Notify, and with no
    // voice at all at most the idle time-out, after which the thread ends.
    void Rest(bool decoding, bool voices);
    bool Referenced(VSStream* stream) const;

    std::list<VSSound*> decoding_;
    std::list<VSSound*> idle_;
    std::list<VSSound*> wakes_;
    std::list<VSSound*> fresh_;
    std::list<VSSound*> deletions_;
    std::list<VSStream*> deferred_;
    std::thread* thread_ = nullptr;
    std::atomic<int32_t> periodMs_{10};
    std::atomic<bool> running_{false};
    double idleSince_ = -1.0;
    sonmo::Mutex threadLock_;
    sonmo::Mutex listLock_;
    std::mutex restLock_;
    std::condition_variable restCondition_;
    bool notified_ = false;
};

}  // namespace vehicle_sounds
