// Emitters: requests set under the lock by callers, carried out once per
// engine update by talking to the voice, the decoder cursor and the buffers.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sonmo/decoder_native.h"
#include "sonmo/driver.h"
#include "sonmo/random.h"
#include "sonmo/sonmo_internal.h"
#include "sonmo/stream.h"

namespace sonmo {

namespace {

constexpr float kDelayTolerance = 0.0165f;

// Both ends can come up, as the remainder runs from 0 to 1000: between 0.8 and 1.2, a remainder of
// 500 gives 1.0.
float RandomFactor(float minimum, float maximum) {
    const auto r = static_cast<uint32_t>(Random());
    return minimum + static_cast<float>(r % 1001) / 1000.0f * (maximum - minimum);
}

}  // namespace

Emitter::Emitter(int64_t id, DataSource* data, DriverCallbackSource* voice,
                 const EmitterParams& params, bool voiceNeedsFormat)
    : HandleTarget(id),
      data_(data),
      voice_(voice),
      waitForPlay_(params.waitForPlay),
      voiceNeedsFormat_(voiceNeedsFormat),
      groupId_(params.groupId),
      priority_(params.priority),
      bankIndex_(params.bankIndex),
      baseGain_(params.gain),
      randomGain_(params.randomGain),
      randomGainMin_(params.randomGainMin),
      randomGainMax_(params.randomGainMax),
      basePitch_(params.pitch),
      randomPitch_(params.randomPitch),
      randomPitchMin_(params.randomPitchMin),
      randomPitchMax_(params.randomPitchMax),
      loopRequested_(params.loop),
      randomStart_(params.randomStart),
      playbackDelay_(params.playbackDelay),
      driverBufferCount_(params.driverBufferCount),
      driverBufferMs_(params.driverBufferMs),
      fadeInTime_(params.fadeInTime),
      fadeOutTime_(params.fadeOutTime),
      initialState_(params.interactiveState != nullptr ? params.interactiveState : ""),
      relative_(params.is3D ? (params.relative ? 1 : 0) : -1),
      maxDistance_(params.maxDistance),
      referenceDistance_(params.referenceDistance),
      rolloff_(params.rolloffFactor),
      innerCone_(params.innerConeAngle),
      outerCone_(params.outerConeAngle),
      outerGain_(params.outerConeGain) {
    // Nothing is loaded or sent to the voice here; that waits for Update. The play fade starts at
    // 0, so the emitter is silent until StartFadeIn. relative_ is -1 for a 2D emitter, which
    // Send3D tests for.
    std::copy(params.position, params.position + 3, position_);
    std::copy(params.velocity, params.velocity + 3, velocity_);
    std::copy(params.direction, params.direction + 3, direction_);
    volume_.start = volume_.target = baseGain_;
    pitch_.start = pitch_.target = basePitch_;
    play_.start = 0.0f;
    play_.target = 0.0f;
    pendingBus_ = params.busName != nullptr ? params.busName : "master";
    busPending_ = true;
}

Emitter::~Emitter() = default;

// Must run before the destructor, which does not give back cursors, voice or raw buffers. The
// decoder cursor goes before the stream cursor it was made from, and the voice before the buffers,
// because queued slots point into them. A second call finds nothing left to release.
void Emitter::ReleaseResources(DriverCallbackInterface* driver) {
    LockObject();
    if (cursor_ != nullptr) {
        data_->Decoder()->DestroyCursor(cursor_);
        cursor_ = nullptr;
    }
    if (streamCursor_ != nullptr) {
        data_->Stream()->DestroyCursor(streamCursor_);
        streamCursor_ = nullptr;
    }
    if (voice_ != nullptr && driver != nullptr) {
        driver->DestroyDriverSource(voice_);
    }
    voice_ = nullptr;
    if (!inMemory_) {
        for (uint8_t* buffer : buffers_) {
            SonmoFree(buffer);
        }
    }
    buffers_.clear();
    UnlockObject();
}

// Called by Update with the lock held. While the data is still loading it returns false and
// changes nothing, so the next Update asks again; real failures set invalid_ as well.
bool Emitter::LoadAsync() {
    const int32_t state = data_->LoadState();
    if (state == DataSource::kFailed) {
        invalid_ = true;
        return false;
    }
    if (state != DataSource::kReady) {
        return false;
    }
    decoderKind_ = data_->Decoder()->GetDecoderType();
    streamCursor_ = data_->Stream()->CreateNewCursor();
    cursor_ = streamCursor_ != nullptr ? data_->Decoder()->CreateNewCursor(streamCursor_) : nullptr;
    if (cursor_ == nullptr) {
        if (streamCursor_ != nullptr) {
            data_->Stream()->DestroyCursor(streamCursor_);
            streamCursor_ = nullptr;
        }
        state_ = kFailed;
        invalid_ = true;
        return false;
    }
    const TrackParams& track = cursor_->GetTrackParams();
    // Cleared after the call because SetFormat adds slots each time it runs.
    if (voiceNeedsFormat_) {
        voice_->SetFormat(track, driverBufferCount_);
        voiceNeedsFormat_ = false;
    }
    // In 64 bits: the rate comes from the file and may be anything up to 2^31 - 1.
    const int64_t frames = int64_t{std::max(1, driverBufferMs_)} * track.sampleRate / 1000;
    // 100 ms at 44100 Hz in 16-bit stereo is 4410 frames or 17640 bytes.
    const int64_t size = frames * track.channels * track.bitsPerSample / 8;
    // No real format needs more than a few hundred kilobytes a buffer; a
    // rate or channel count from a damaged file must not decide the memory.
    constexpr int64_t kMaxBufferBytes = int64_t{4} << 20;
    if (size <= 0 || size > kMaxBufferBytes || static_cast<uint64_t>(size) > kMaxAllocation) {
        std::fprintf(stderr,
                     "sonmo: %s: refused a sound of %d Hz, %d channels: %lld bytes a buffer\n",
                     data_->Stream()->GetName(), track.sampleRate, track.channels,
                     static_cast<long long>(size));
        data_->Decoder()->DestroyCursor(cursor_);
        data_->Stream()->DestroyCursor(streamCursor_);
        cursor_ = nullptr;
        streamCursor_ = nullptr;
        state_ = kFailed;
        invalid_ = true;
        return false;
    }
    bufferSize_ = static_cast<int32_t>(size);
    // Buffers are reused in turn while the voice still reads the queued ones in place, so a
    // queueing voice gets one more than the count it reports.
    const int32_t count = voice_->SupportsBufferQueue() ? voice_->GetBufferCount() + 1 : 1;
    for (int32_t i = 0; i < count; ++i) {
        auto* buffer = static_cast<uint8_t*>(SONMO_ALLOC(static_cast<uint64_t>(bufferSize_)));
        if (buffer == nullptr) {
            break;
        }
        buffers_.push_back(buffer);
    }
    bufferCount_ = static_cast<int32_t>(buffers_.size());
    if (bufferCount_ == 0) {
        invalid_ = true;
        return false;
    }
    return true;
}

// After a pause request it fades up from the present level and goes on; otherwise it starts over
// from silence, with the delay and random start position renewed. Random gain and pitch are drawn
// again in both cases.
void Emitter::StartFadeIn(float fadeTime) {
    LockObject();
    if (request_ == kPause) {
        play_.Fade(1.0f, fadeTime);
        request_ = kPlay;
    } else {
        play_.start = 0.0f;
        play_.target = 1.0f;
        play_.elapsed = 0.0f;
        play_.duration = fadeTime;
        play_.done = false;
        request_ = kPlay;
        randomStartChosen_ = false;
        remainingDelay_ = playbackDelay_;
    }
    if (randomGain_ != 0) {
        volume_.start = volume_.target = baseGain_ * RandomFactor(randomGainMin_, randomGainMax_);
        volume_.elapsed = volume_.duration = 0.0f;
    }
    if (randomPitch_) {
        const float cents = RandomFactor(randomPitchMin_, randomPitchMax_);
        // 1200 cents are an octave: 1200 doubles the base pitch, -1200 halves it, and 100 raises
        // it by about 6 %.
        pitch_.start = pitch_.target = basePitch_ * std::pow(2.0f, cents / 1200.0f);
        pitch_.elapsed = pitch_.duration = 0.0f;
    }
    UnlockObject();
}

void Emitter::StopWithFade(float fadeTime) {
    LockObject();
    if (state_ == kPlaying) {
        // A stop already under way is not prolonged: with 0.2 s left, a new fade of 0.5 s is
        // ignored and one of 0.1 s takes over.
        if (!(request_ == kStop && fadeTime >= play_.Remaining())) {
            request_ = kStop;
            play_.Fade(0.0f, fadeTime);
        }
    } else {
        request_ = kStop;
        play_.start = 0.0f;
        play_.target = 1.0f;
        play_.elapsed = play_.duration = 0.0f;
        // With nothing sounding there is no fade to wait for; Update stops the voice once `done`
        // is set.
        play_.done = true;
    }
    UnlockObject();
}

// During a pending pause or stop this can shorten the fade but does not change the request, so a
// stop stays a stop. Update pauses the voice itself when the fade is done.
void Emitter::Pause(float fadeTime) {
    LockObject();
    if (request_ == kPause || request_ == kStop) {
        if (fadeTime < play_.Remaining()) {
            play_.Fade(0.0f, fadeTime);
        }
    } else if (request_ == kPlay) {
        request_ = kPause;
        if (state_ != kPlaying) {
            play_.start = 0.0f;
            play_.target = 1.0f;
            play_.elapsed = play_.duration = 0.0f;
            play_.done = true;
        } else {
            play_.Fade(0.0f, fadeTime);
        }
    }
    UnlockObject();
}

void Emitter::Resume() {
    LockObject();
    // Also catches a pause whose fade is still running. A pending stop is not revived.
    if (request_ == kPause || (state_ == kPaused && request_ != kStop)) {
        request_ = kPlay;
        play_.Fade(1.0f, fadeInTime_);
    }
    UnlockObject();
}

bool Emitter::IsInteractive() {
    return data_->Decoder()->GetDecoderType() == kDecoderNative;
}

// Ordinary states queue up in order, while a direct one replaces an earlier direct one and skips
// the queue. Clearing comes before adding, so the name passed along with `reset` survives. While
// paused, nothing is cleared and a direct state is queued like the others.
void Emitter::QueueInteractiveState(const char* name, bool reset, bool direct) {
    if (!IsInteractive()) {
        return;
    }
    LockObject();
    if (reset && state_ != kPaused) {
        pendingStates_.clear();
        directState_.clear();
        transitionPending_ = false;
    }
    if (name != nullptr && name[0] != '\0') {
        if (direct && state_ != kPaused) {
            directState_ = name;
        } else {
            pendingStates_.emplace_back(name);
        }
    }
    UnlockObject();
}

// For callers that already hold the lock, such as Update. The cast relies on the decoder kind
// check, and a failed cursor is left untouched.
void Emitter::ResetInteractiveLocked() {
    if (decoderKind_ != kDecoderNative || cursor_ == nullptr) {
        return;
    }
    auto* native = static_cast<DecoderNativeCursor*>(cursor_);
    if (!native->HasFailed()) {
        native->Reset();
        pendingStates_.clear();
        directState_.clear();
        transitionPending_ = false;
    }
}

void Emitter::ResetInteractive() {
    LockObject();
    ResetInteractiveLocked();
    UnlockObject();
}

void Emitter::SetPosition(float x, float y, float z) {
    LockObject();
    position_[0] = x;
    position_[1] = y;
    position_[2] = z;
    // The bit number is the parameter index used by Send3D and Set3DParameter.
    dirty3D_ |= 1u << 7;
    UnlockObject();
}

void Emitter::SetGroupValues(float gain, float pitch) {
    LockObject();
    groupGain_ = gain;
    groupPitch_ = pitch;
    UnlockObject();
}

void Emitter::SetLoop(bool loop) {
    LockObject();
    loopRequested_ = loop;
    UnlockObject();
}

void Emitter::SetRestartPending() {
    LockObject();
    restartPending_ = true;
    UnlockObject();
}

bool Emitter::IsPlayingOrRequested() {
    LockObject();
    const bool playing = state_ == kPlaying || request_ == kPlay;
    UnlockObject();
    return playing;
}

float Emitter::Gain() {
    LockObject();
    const float gain = gain_;
    UnlockObject();
    return gain;
}

int32_t Emitter::StateCode() {
    LockObject();
    int32_t code = kEmitterInvalid;
    if (state_ == kPlaying) {
        // Until `done` is set a fade is running, and the request tells its direction. States
        // without a branch here, kFailed among them, report kEmitterInvalid.
        code = play_.done ? kEmitterPlaying
                          : (request_ == kPlay ? kEmitterFadingIn : kEmitterFadingOut);
    } else if (state_ == kPaused) {
        code = kEmitterPaused;
    } else if (state_ == kIdle || state_ == kStopped) {
        code = kEmitterStopped;
    }
    UnlockObject();
    return code;
}

// True for an emitter that has not been asked to play, or has stopped as requested. A sound that
// ends by itself gets there too, since Update then sets the stop request.
bool Emitter::IsDestroyable() {
    LockObject();
    const bool idle =
        (state_ == kIdle && request_ == kNone) || (state_ == kStopped && request_ == kStop);
    UnlockObject();
    return idle;
}

bool Emitter::IsActiveForBank() {
    LockObject();
    const bool active = state_ == kPlaying || request_ == kPlay || state_ == kPaused;
    UnlockObject();
    return active;
}

float Emitter::DistanceGain(const float listener[3], int32_t model) {
    LockObject();
    const bool origin = relative_ != 0;
    float d2 = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const float delta = position_[i] - (origin ? 0.0f : listener[i]);
        d2 += delta * delta;
    }
    const float d = std::sqrt(d2);
    const float r = referenceDistance_;
    const float m = maxDistance_;
    const float k = rolloff_;
    // Past the maximum distance the gain stays at the value reached there. Model 2 with reference
    // 1, maximum 11 and rolloff 1 gives 0.5 at distance 6, and 0 at 11 and beyond.
    const float dc = std::min(d, m);
    float gain = 1.0f;
    if (model == 1) {
        const float denominator = r + k * (dc - r);
        gain = d < r || r == 0.0f || !(denominator > 0.0f) ? 1.0f : r / denominator;
    } else if (model == 2) {
        gain = d < r || m - r <= 0.0f ? 1.0f : 1.0f - k * (dc - r) / (m - r);
    } else if (model == 3) {
        gain = d < r || r <= 0.0f || k < 0.0f ? 1.0f : std::pow(dc / r, -k);
    }
    UnlockObject();
    return gain;
}

bool Emitter::IsFailedOrInvalid() {
    LockObject();
    const bool failed = state_ == kFailed || invalid_;
    UnlockObject();
    return failed;
}

// A 2D emitter is sent as relative at the origin: distance 0 then gives no doppler and a centred
// pan.
void Emitter::Send3D() {
    const bool is2D = relative_ == -1;
    const int32_t relative = is2D ? 1 : relative_;
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    // The place in this table is both the dirty bit and the parameter index, so its order must
    // match the switch in Set3DParameter.
    const void* values[10] = {
        &relative,   &maxDistance_, &referenceDistance_,     &rolloff_, &innerCone_,
        &outerCone_, &outerGain_,   is2D ? zero : position_, velocity_, direction_};
    for (int32_t id = 0; id < 10; ++id) {
        if (dirty3D_ & (1u << id)) {
            voice_->Set3DParameter(id, values[id]);
        }
    }
    dirty3D_ = 0;
}

// bufferIndex_ names the next buffer to fill and moves on after a successful queueing, so a decode
// that yields nothing is tried again with the same buffer in the next Update.
void Emitter::FillBuffers() {
    while (voice_->CanQueueBuffer() && cursor_->HasData()) {
        if (bufferIndex_ < 0 || bufferIndex_ >= bufferCount_) {
            request_ = -1;
            return;
        }
        uint8_t* buffer = buffers_[static_cast<size_t>(bufferIndex_)];
        const int32_t got = cursor_->Decode(buffer, bufferSize_);
        if (got <= 0) {
            return;
        }
        voice_->QueueBuffer(buffer, got);
        bufferIndex_ = (bufferIndex_ + 1) % bufferCount_;
    }
}

void Emitter::FillNative() {
    auto* native = static_cast<DecoderNativeCursor*>(cursor_);
    if (native->HasFailed()) {
        pendingStates_.clear();
        directState_.clear();
        transitionPending_ = false;
    } else if (!directState_.empty()) {
        // Applied without asking CanSetState and without dropping queued data, so it is heard
        // after what is already in the queue.
        native->SetState(directState_.c_str());
        directState_.clear();
    } else if (!pendingStates_.empty()) {
        // Copied first, as the erase destroys the front element. At most one queued state is taken
        // per update, and one the cursor refuses is discarded.
        const std::string next = pendingStates_.front();
        pendingStates_.erase(pendingStates_.begin());
        if (native->CanSetState(next.c_str())) {
            native->SetState(next.c_str());
            transitionPending_ = true;
        }
    }
    if (transitionPending_) {
        int32_t freed = 0;
        int32_t dropped = 0;
        // Takes back audio decoded for the old state, so the new one is heard sooner. The decoder
        // is then rewound by exactly the bytes dropped, which keeps its position in step with the
        // queue.
        voice_->DropQueuedData(native->GetRewindableBytes(), &freed, &dropped);
        if (dropped > 0) {
            // Steps back over the freed buffers. The second modulo handles negatives: index 1, 3
            // freed, 5 buffers gives -2, then 3.
            bufferIndex_ = ((bufferIndex_ - freed) % bufferCount_ + bufferCount_) % bufferCount_;
            native->Rewind(dropped);
            uint8_t* buffer = buffers_[static_cast<size_t>(bufferIndex_)];
            const int32_t got = cursor_->Decode(buffer, bufferSize_);
            if (got > 0) {
                voice_->QueueBuffer(buffer, got);
                bufferIndex_ = (bufferIndex_ + 1) % bufferCount_;
            }
        }
        transitionPending_ = false;
        return;
    }
    FillBuffers();
}

// Carries out the stored requests once per engine update, with the lock held throughout. Settings
// and data reach the voice before the play, pause or stop request is acted on.
void Emitter::Update(float seconds) {
    LockObject();
    // Until play is asked for nothing is loaded; a stop in the meantime merely marks the emitter
    // stopped.
    if (waitForPlay_ && request_ != kPlay) {
        if (request_ == kStop) {
            state_ = kStopped;
        }
        UnlockObject();
        return;
    }
    waitForPlay_ = false;
    if (configurationPending_ && state_ != kFailed) {
        if (!LoadAsync()) {
            UnlockObject();
            return;
        }
        configurationPending_ = false;
    }
    if (decoderKind_ == -1 || cursor_ == nullptr) {
        invalid_ = true;
        UnlockObject();
        return;
    }
    if (restartPending_) {
        restartPending_ = false;
        cursor_->Reset();
        // A voice that has been used is emptied now and the rest waits for the next Update; one
        // still in kInitial holds no old audio and can go straight on.
        if (voice_->GetState() != DriverCallbackSource::kInitial) {
            voice_->Rewind();
            UnlockObject();
            return;
        }
    }
    if (loopRequested_ != loopApplied_) {
        cursor_->SetLoop(loopRequested_);
        loopApplied_ = loopRequested_;
    }
    const TrackParams track = cursor_->GetTrackParams();
    if (randomStart_ && !randomStartChosen_) {
        if (track.sampleRate >= 1 && track.numSamples != 0) {
            const auto r1 = static_cast<uint32_t>(Random());
            const auto r2 = static_cast<uint32_t>(Random());
            // The product wraps in 32 bits, and the remainder keeps the frame inside the track.
            // Frame 0 needs no seek.
            const uint32_t frame = (r1 * r2) % static_cast<uint32_t>(track.numSamples);
            const float offset = static_cast<float>(frame) / static_cast<float>(track.sampleRate);
            if (offset > 0.0f) {
                seekPending_ = true;
                startOffset_ = offset;
            }
        }
        randomStartChosen_ = true;
    }
    if (seekPending_ && cursor_->CanSeek()) {
        const auto frames = static_cast<int32_t>(std::max(0.0f, startOffset_) * track.sampleRate);
        // Rewind comes first because it clears the queue and the byte counter. An offset of 1.5 s
        // at 44100 Hz in 16-bit stereo is frame 66150, byte 264600.
        voice_->Rewind();
        voice_->SetBytePosition(frames * track.channels * (track.bitsPerSample / 8));
        cursor_->Seek(frames);
        if (request_ == kPause) {
            request_ = kStop;
        }
        seekPending_ = false;
    }
    if (remainingDelay_ != 0.0f) {
        remainingDelay_ -= seconds;
    }
    // The mix applies 3D to mono voices only; for others the dirty bits stay set.
    if (track.channels == 1) {
        Send3D();
    }
    if (busPending_) {
        bus_ = pendingBus_;
        busPending_ = false;
        voice_->AttachToBus(0, bus_.c_str());
    }
    // Goes before SetPitch, which divides by the averaged period to size the glide.
    voice_->UpdatePeriod(seconds);
    volume_.Advance(seconds);
    play_.Advance(seconds);
    gain_ = groupGain_ * play_.Value() * volume_.Value();
    // GetGain returns the truncated Q14 value, so 0.4 comes back as 6553 / 16384 = 0.39996,
    // compares unequal and is set again.
    if (gain_ != voice_->GetGain()) {
        voice_->SetGain(gain_);
    }
    pitch_.Advance(seconds);
    const float pitch = groupPitch_ * pitch_.Value();
    if (pitch != voice_->GetPitch()) {
        voice_->SetPitch(pitch);
    }
    // The voice's code is taken over unchanged, so both classes must number their states alike.
    state_ = voice_->GetState();
    if (state_ == kStopped && request_ != kStop && !cursor_->HasData()) {
        // The sound has ended by itself.
        request_ = kStop;
        restartPending_ = true;
    }
    if (state_ == kFailed) {
        UnlockObject();
        return;
    }
    // Data is queued before Play below, because a playing voice with an empty queue reports
    // kStopped.
    if (decoderKind_ == kDecoderNative) {
        FillNative();
    } else {
        FillBuffers();
    }
    if (state_ != request_) {
        switch (request_) {
            case kNone:
                request_ = state_;
                break;
            case kPlay:
                if (remainingDelay_ <= kDelayTolerance) {
                    voice_->Play();
                    state_ = voice_->GetState();
                    remainingDelay_ = 0.0f;
                }
                break;
            case kPause:
                // The voice keeps sounding until the fade-out is over, and pauses then.
                if (play_.done) {
                    voice_->SetGain(0.0f);
                    voice_->Pause();
                    state_ = voice_->GetState();
                }
                break;
            case kStop:
                if (state_ != kIdle && play_.done) {
                    voice_->Stop();
                    state_ = voice_->GetState();
                    if (state_ == kIdle) {
                        state_ = kStopped;
                    }
                    // Stop has emptied the voice's queue; the next Update resets the cursor so
                    // that a later play begins at the start.
                    restartPending_ = true;
                } else if (state_ == kIdle) {
                    // The voice has not started, so the stop request is simply withdrawn and
                    // IsDestroyable holds.
                    request_ = kNone;
                }
                ResetInteractiveLocked();
                break;
            default:
                state_ = request_ = kFailed;
                break;
        }
    }
    UnlockObject();
}

}  // namespace sonmo
