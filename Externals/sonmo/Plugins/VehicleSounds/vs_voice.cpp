// A voice's ring set-up, its reset, the fetch from its ring and the mixing of
// one output buffer: linear interpolation at a Q14 step, Q14 volumes moved by
// Q32 ramps.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "VehicleSounds/vs_decoding.h"
#include "sonmo_memory.h"

namespace vehicle_sounds {

namespace {

// The process's work buffer: every voice fetches into it on the audio thread.
std::vector<uint8_t>& WorkBuffer() {
    // Grows to the largest request and keeps that size, so steady playback allocates nothing here.
    static std::vector<uint8_t> buffer;
    return buffer;
}
// Held from sizing the buffer until the last sample is read: another voice's resize could move the
// bytes being mixed.
sonmo::Mutex& WorkLock() {
    static sonmo::Mutex lock;
    return lock;
}

// With multiple 4, 10 becomes 12 and 12 stays; a multiple of 0 or less leaves the value alone.
int32_t RoundUp(int32_t value, int32_t multiple) {
    return multiple > 0 ? (value + multiple - 1) / multiple * multiple : value;
}

}  // namespace

// From 0 to 16384 over 4 frames the step is 4096 in Q32, giving 4096, 8192, 12288 and 16384. A
// length below 1 becomes 1, which keeps the division valid.
void VSSound::Ramp::Start(int32_t from, int32_t to, int32_t frames) {
    target = to;
    total = remaining = std::max(frames, 1);
    value = static_cast<int64_t>(from) << 32;
    step = ((static_cast<int64_t>(to) - from) << 32) / total;
}

// The options can enlarge the ring but not shrink it: a wish for fewer total bytes than count x
// size is ignored, as are values below 1.
void VSSound::ApplyRingOptions(int32_t optionCount, int32_t optionBytes, int32_t channels,
                               int32_t* count, int32_t* size) {
    if (optionCount < 1 || optionBytes < 1) {
        return;
    }
    const int64_t wanted = static_cast<int64_t>(optionCount) * optionBytes;
    if (wanted < static_cast<int64_t>(*count) * *size) {
        return;
    }
    // Larger buffers are taken as asked. This branch also catches a size of 0, so the loop below
    // has a positive size to grow by.
    if (optionBytes > *size) {
        *count = optionCount;
        *size = optionBytes;
    } else {
        // Small buffers are regrouped into fewer, larger ones of the same total. From 3 x 1000, a
        // wish for 8 x 600 = 4800 bytes raises n from 2 to 4, where 5 x 1000 covers it, and gives
        // 4 buffers of 1200 bytes.
        int64_t n = std::max(*count - 1, 1);
        while ((n + 1) * *size < wanted) {
            ++n;
        }
        *size = static_cast<int32_t>((wanted + n - 1) / n);
        *count = static_cast<int32_t>(n);
    }
    *size = RoundUp(*size, 2 * std::max(channels, 1));
}

// Settles the ring's size, then chooses between streaming through it and decoding the segment
// whole into one buffer. False leaves the voice without a usable ring.
bool VSSound::Init(VSStream* stream, const VSSegment& segment, bool loop, bool mayPreload,
                   int32_t optionCount, int32_t optionBytes) {
    segment_ = segment;
    int32_t count = 3;
    int32_t size = 0;
    RingSize(&count, &size);
    ApplyRingOptions(optionCount, optionBytes, segment.channels, &count, &size);
    // The ring's size follows the segment's rate and the layer's RPM range,
    // both from the package: a voice asking for more than any sane ring is
    // left silent instead of allocating it.
    if (static_cast<int64_t>(count) * size > kMaxRingBytes) {
        std::fprintf(stderr, "vehicle sound: %s: a ring of %d x %d bytes is refused\n",
                     stream != nullptr ? stream->Path() : "no package", count, size);
        return false;
    }
    VSSegment chosen = segment;
    const int64_t decoded = static_cast<int64_t>(segment.frames) * 2 * segment.channels;
    const int64_t ring = static_cast<int64_t>(count) * size;
    // Decoding whole is chosen when it takes no more memory than streaming. With a ring of 3 x
    // 8192 = 24576 bytes, 6000 mono frames (12000 bytes) are preloaded and 15000 (30000 bytes) are
    // streamed in mode 0; in mode 1 a segment of 8000 bytes raises the limit to 32576, so they are
    // preloaded.
    if (mayPreload && segment.frames > 0 &&
        ((segment.mode == 0 && decoded <= ring) ||
         (segment.mode == 1 && decoded <= ring + segment.size))) {
        chosen.mode = 2;
    }
    if ((chosen.mode & 2) == 0) {
        return Bind(stream, chosen, loop, count, size);
    }
    // Decoded whole once: the ring is that one buffer, never refilled.
    VSSegment streamed = chosen;
    streamed.mode = 0;
    // Bound as a streamed segment with no ring of its own, for DecodeSegment to read from.
    if (!Bind(stream, streamed, loop, 0, 0)) {
        return false;
    }
    uint8_t* data = nullptr;
    const int32_t bytes = DecodeSegment(&data);
    sonmo::MutexHold hold(voiceLock_);
    // From here Reset keeps the bytes, and Fetch loops or ends inside the one buffer.
    segment_.mode = 2;
    if (bytes <= 0) {
        return false;
    }
    ring_.assign(1, VSRingBuffer{data, bytes, bytes, 0, 0, false});
    return true;
}

// Rewinds the voice to the segment's start. The locks nest as voiceLock_, then ringLock_; taking
// them the other way round elsewhere could deadlock.
void VSSound::Reset() {
    sonmo::MutexHold hold(voiceLock_);
    {
        sonmo::MutexHold ring(ringLock_);
        for (VSRingBuffer& buffer : ring_) {
            buffer.readFrame = 0;
            buffer.fraction = 0;
            // A preloaded buffer keeps its samples, as nothing decodes them again; streamed
            // buffers are emptied and wait to be filled.
            if (segment_.mode != 2) {
                buffer.validBytes = 0;
                buffer.needsFill = true;
            }
        }
        readIndex_ = writeIndex_ = 0;
        // -1 matches no buffer, so Fetch sees no end until one is marked.
        endIndex_ = -1;
    }
    decodedFrames_ = 0;
    if (source_ != nullptr) {
        // The source goes back together with the ring; otherwise the first fill would carry on
        // from the old place.
        source_->Reset();
    }
    fadeInRamp_.Clear();
    decreaseRamp_.Clear();
    endRamp_.Clear();
    // A rewound voice is silent: a fade-out it was in has nothing left to fade.
    fadingOut_ = false;
    currentVolume_ = targetVolume_ = 0;
    // 16384 is 1.0 in Q14.
    pitch_ = 16384;
    finished_ = true;
    mixedSomething_ = false;
}

// Takes over the other voice's segment while keeping this voice's ring memory. Only this voice's
// lock is held, so the other one must not change its segment or cursor meanwhile.
void VSSound::CopySegmentFrom(VSSound& other) {
    // Copying onto itself would let TakeRange close the very buffer it is about to share.
    if (&other == this) {
        return;
    }
    sonmo::MutexHold hold(voiceLock_);
    segment_ = other.segment_;
    if (cursor_ != nullptr && other.cursor_ != nullptr) {
        static_cast<VSStreamCursor*>(cursor_)->TakeRange(
            *static_cast<VSStreamCursor*>(other.cursor_));
    }
    // The decoder destroys its own cursor, so the source has to go before the decoder does.
    if (source_ != nullptr) {
        source_->Release();
        decoder_->DestroyCursor(source_);
    }
    source_ = nullptr;
    sonmo::DestroyDecoder(decoder_);
    // Runs after the cursor has its new range and segment_ is set, so that the new source is
    // opened on the new segment.
    OpenSource();
    if (source_ != nullptr) {
        source_->SetLoop(true);
    }
    {
        sonmo::MutexHold ring(ringLock_);
        for (VSRingBuffer& buffer : ring_) {
            buffer.readFrame = buffer.fraction = buffer.validBytes = 0;
            buffer.needsFill = true;
        }
        readIndex_ = writeIndex_ = 0;
        endIndex_ = -1;
    }
    decodedFrames_ = 0;
    fadeInRamp_.Clear();
    decreaseRamp_.Clear();
    endRamp_.Clear();
    currentVolume_ = targetVolume_ = 0;
    pitch_ = 16384;
    lastState_.store(0);
    finished_ = true;
}

// -1 also stands for a cursor that reads from the file, or for no cursor.
int32_t VSSound::BufferId() const {
    const auto* buffered = dynamic_cast<const VSBufferedCursor*>(cursor_);
    return buffered != nullptr ? buffered->BufferId() : -1;
}

// Works in two passes: it copies up to `bytes` without moving, then moves the read position by
// `advance` Q14 frames. The copy may run past the advance, and those extra frames are delivered
// again by the next call. `fraction` receives the start position before the move.
int32_t VSSound::Fetch(uint8_t* out, int32_t bytes, int64_t advance, int32_t* fraction) {
    sonmo::MutexHold hold(ringLock_);
    *fraction = 0;
    // Nothing decoded yet: the position stays where it is and the caller mixes silence.
    if (ring_.empty() || ring_[static_cast<size_t>(readIndex_)].needsFill) {
        return 0;
    }
    const int32_t frameBytes = 2 * std::max(segment_.channels, 1);
    const int32_t count = static_cast<int32_t>(ring_.size());
    VSRingBuffer& first = ring_[static_cast<size_t>(readIndex_)];
    *fraction = first.fraction;
    // Copy, looking ahead into the decoded buffers after the read buffer.
    int32_t delivered = 0;
    int32_t index = readIndex_;
    int32_t from = first.readFrame * frameBytes;
    // The limit on visits ends the walk even if the buffers hold no bytes.
    for (int32_t visited = 0; delivered < bytes && visited <= count; ++visited) {
        VSRingBuffer& buffer = ring_[static_cast<size_t>(index)];
        if (buffer.needsFill) {
            break;
        }
        const int32_t take = std::max(0, std::min(bytes - delivered, buffer.validBytes - from));
        std::memcpy(out + delivered, buffer.data + from, static_cast<size_t>(take));
        delivered += take;
        if (delivered >= bytes) {
            break;
        }
        // At a buffer's end: a preloaded loop starts again, an end stops.
        if (segment_.mode == 2) {
            if (!loop_) {
                break;
            }
        } else if (index == endIndex_) {
            break;
        }
        index = (index + 1) % count;
        from = 0;
    }
    // Advance, consuming the buffers passed.
    int64_t total = static_cast<int64_t>(first.fraction) + advance;
    VSRingBuffer* buffer = &first;
    buffer->fraction = static_cast<int32_t>(total & 16383);
    int64_t frame = static_cast<int64_t>(buffer->readFrame) + (total >> 14);
    for (;;) {
        const int32_t frames = buffer->validBytes / frameBytes;
        if (frame < frames) {
            buffer->readFrame = static_cast<int32_t>(frame);
            break;
        }
        const int64_t overshoot = frame - frames;
        if (segment_.mode == 2) {
            if (loop_ && frames > 0) {
                // In a loop of 100 frames, frame 250 overshoots by 150 and goes on at frame 50.
                // The test for frames above 0 keeps the remainder defined.
                frame = overshoot % frames;
                continue;
            }
            finished_ = true;
            buffer->readFrame = frames;
            break;
        }
        // Compared before readIndex_ moves on, since it is the buffer just used up that may be the
        // last.
        const bool end = readIndex_ == endIndex_;
        // Hands the used buffer back for filling.
        buffer->needsFill = true;
        buffer->readFrame = 0;
        buffer->validBytes = 0;
        readIndex_ = (readIndex_ + 1) % count;
        if (end) {
            finished_ = true;
            endIndex_ = -1;
            break;
        }
        buffer = &ring_[static_cast<size_t>(readIndex_)];
        // The next buffer is not decoded yet, so the rest of the advance is dropped.
        if (buffer->needsFill) {
            break;
        }
        buffer->fraction = static_cast<int32_t>(total & 16383);
        // In a buffer of 100 frames, frame 130 becomes frame 30 of the next one, which may itself
        // be passed on another turn.
        frame = overshoot;
    }
    return delivered;
}

// Adds this voice to `out` from frame startOffset on. It fetches the source frames the step needs,
// picks a volume ramp, then interpolates frame by frame.
void VSSound::MixBuffer(int32_t* out, int32_t frames, int32_t outputRate, int32_t pitch,
                        int32_t startOffset, int32_t rampFrames) {
    const int32_t channels = std::max(segment_.channels, 1);
    const int32_t frameBytes = 2 * channels;
    pitch_ = pitch;
    // Pitch times the rate ratio, both Q14. A segment at 24000 Hz on a 48000 Hz output has a ratio
    // of 8192; at pitch 16384 the step is 8192, half a source frame per output frame.
    int64_t step = outputRate > 0 ? (static_cast<int64_t>(pitch) *
                                     ((static_cast<int64_t>(segment_.rate) << 14) / outputRate)) >>
                                        14
                                  : 0;
    // A step of 0 would never advance and would divide by zero below.
    if (step <= 0) {
        step = 1;
    }
    const int32_t s = std::clamp(startOffset, 0, frames);
    const int32_t w = frames - s;
    if (w <= 0) {
        return;
    }
    // The 3 extra frames cover the starting fraction and the right-hand neighbour that
    // interpolation reads. With w 480 and step 8192 that is 240 + 3.
    const int64_t needed = ((static_cast<int64_t>(w) * step) >> 14) + 3;
    sonmo::MutexHold work(WorkLock());
    std::vector<uint8_t>& buffer = WorkBuffer();
    if (needed * 4 > 0x7FFFFFFF) {
        currentVolume_ = 0;
        return;
    }
    if (buffer.size() < static_cast<size_t>(needed * 4)) {
        buffer.resize(static_cast<size_t>(needed * 4));
    }
    int32_t fraction = 0;
    const int32_t fetched = Fetch(buffer.data(), static_cast<int32_t>(needed * frameBytes),
                                  static_cast<int64_t>(w) * step, &fraction);
    const int64_t fetchedFrames = fetched / frameBytes;
    // Output frames the fetched data lasts for: 100 source frames at step 8192 last for 200.
    const int64_t available = (fetchedFrames << 14) / step;
    if (available <= 0) {
        currentVolume_ = 0;
        return;
    }
    const int32_t a = static_cast<int32_t>(std::min<int64_t>(available, w));
    const int32_t length = std::max(rampFrames, 1);
    // Where the data ends inside the buffer it fades out to its last frame.
    int32_t endFadeStart = frames;
    if (a < w) {
        const int32_t fade = std::min(length, a);
        // With s 0, 200 frames available and a ramp of 64, the fade starts at frame 136 and
        // reaches 0 at the last. Otherwise endFadeStart stays at `frames`, which the loop never
        // reaches.
        endFadeStart = s + a - fade;
        endRamp_.Clear();
        endRamp_.target = 0;
        endRamp_.total = fade;
    }
    Ramp* ramp = nullptr;
    // A rising volume is ramped only when fadeIn_ is set, and jumps otherwise; a falling one is
    // always ramped.
    if (fadeIn_ && targetVolume_ > currentVolume_) {
        ramp = &fadeInRamp_;
    } else if (targetVolume_ < currentVolume_) {
        ramp = &decreaseRamp_;
    }
    if (ramp != nullptr) {
        // A ramp already heading for this target carries on from the last buffer. Starting it
        // again each time would keep it from arriving.
        if (!(ramp->Active() && ramp->target == targetVolume_)) {
            // A new ramp that would run into the end fade is dropped, and the volume goes straight
            // to its target.
            if (a < w && s + length > endFadeStart) {
                ramp = nullptr;
            } else {
                ramp->Start(currentVolume_, targetVolume_, length);
            }
        }
    }
    if (ramp == nullptr) {
        currentVolume_ = targetVolume_;
    }
    const auto* samples = reinterpret_cast<const int16_t*>(buffer.data());
    int64_t position = fraction;
    int64_t volume = currentVolume_;
    int64_t endValue = 0;
    int64_t endStep = 0;
    // The ramp advances in locals, stored back after the loop: read through
    // its pointer it was loaded again after every output store.
    int32_t rampRemaining = ramp != nullptr ? ramp->remaining : 0;
    int64_t rampValue = ramp != nullptr ? ramp->value : 0;
    const int64_t rampStep = ramp != nullptr ? ramp->step : 0;
    const int64_t rampEnd = ramp != nullptr ? static_cast<int64_t>(ramp->target) << 32 : 0;
    const int32_t endTotal = endRamp_.total;
    for (int32_t i = s; i < s + a; ++i) {
        if (rampRemaining > 0) {
            rampValue += rampStep;
            // The step was truncated, so the last frame is set to the exact target.
            if (--rampRemaining == 0) {
                rampValue = rampEnd;
            }
            volume = rampValue >> 32;
        }
        if (i == endFadeStart) {
            // The end fade starts from whatever volume the ramp has reached, so there is no jump
            // where it takes over.
            endValue = volume << 32;
            endStep = endTotal > 0 ? -(endValue / endTotal) : 0;
        }
        if (i >= endFadeStart) {
            endValue = std::max<int64_t>(0, endValue + endStep);
            volume = endValue >> 32;
        }
        const int64_t at = position >> 14;
        const int64_t frac = position & 16383;
        // Interpolation needs the frame after this one, so mixing stops at the last fetched frame.
        if (at + 1 >= fetchedFrames) {
            break;
        }
        for (int32_t c = 0; c < channels; ++c) {
            const int32_t s0 = samples[at * channels + c];
            const int32_t s1 = samples[(at + 1) * channels + c];
            // Between 100 and 200 with frac 4096 (a quarter) the sample is 125.
            const int32_t sample = s0 + static_cast<int32_t>((frac * (s1 - s0)) >> 14);
            // Added, not stored, so what `out` already holds stays in the mix.
            out[static_cast<size_t>(i) * channels + c] +=
                static_cast<int32_t>((volume * sample) >> 14);
        }
        position += step;
    }
    if (ramp != nullptr) {
        ramp->remaining = rampRemaining;
        ramp->value = rampValue;
    }
    // After running dry the voice counts as silent, so later data rises from 0.
    currentVolume_ = a < w ? 0 : static_cast<int32_t>(volume);
    mixedSomething_ = true;
}

}  // namespace vehicle_sounds
