/*
 * Feeds a RemoteIO output unit from a mix made at kMixRate and brings the unit back after failed
 * starts and audio interruptions. The unit calls RenderCallback, which takes mutex_ and runs
 * Render; Render reads the internal_ block, converts the rate and has Refill mix a new block when
 * that one runs out. Code that starts or stops the unit under the mutex raises renderSilence_, so
 * that a waiting callback returns silence. Suspend, Resume and RequestReset only leave flags for
 * Render and Update. Update must be called regularly, because retries, resets and delayed restarts
 * happen there.
 */
#include "sonmo/driver_remoteio.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "sonmo/output_format.h"

namespace sonmo {

namespace pf = platform;

namespace {

constexpr int32_t kMixRate = 32000;
// The session listener is registered without client data, so it finds its driver here. Reads and
// writes go through CurrentDriverLock.
DriverIPhoneRemoteIO* gCurrentDriver = nullptr;
bool gSessionInitialized = false;
Mutex& CurrentDriverLock() {
    static Mutex lock;
    return lock;
}

// Rounds up to a multiple of 16: 1411 becomes 1424, and 0 stays 0.
int32_t RoundUp16(int64_t frames) {
    return static_cast<int32_t>((frames + 15) / 16 * 16);
}

}  // namespace

// The result of Init is not passed on: a driver whose unit failed to open is still returned, and
// its Update tries again. Null means that the allocation failed.
DriverCallbackInterface* CreateDriver() {
    auto* driver = SONMO_NEW(DriverIPhoneRemoteIO);
    if (driver != nullptr) {
        driver->Init();
    }
    return driver;
}

DriverIPhoneRemoteIO::DriverIPhoneRemoteIO() = default;

// Shutdown comes first because the unit holds this pointer for its render callback. The
// registration is cleared only while it still names this driver, so that of another driver stays
// in place.
DriverIPhoneRemoteIO::~DriverIPhoneRemoteIO() {
    Shutdown();
    MutexHold hold(CurrentDriverLock());
    if (gCurrentDriver == this) {
        gCurrentDriver = nullptr;
    }
}

bool DriverIPhoneRemoteIO::Init() {
    MutexHold hold(mutex_);
    _Init();
    return !needsOpen_;
}

// Expects mutex_ to be held. Listener settings made earlier are lost, also when Update comes here
// for a reset.
void DriverIPhoneRemoteIO::_Init() {
    ReleaseMixBuffers();
    if (MiniBusManager* manager = MiniBusManager::GetInstance()) {
        manager->SetMixRate(kMixRate);
    }
    GetMixingState().mixRate = kMixRate;
    dopplerFactor_ = 1.0f;
    speedOfSound_ = 343.3f;
    distanceModel_ = 2;
    enhanced_ = 0;
    listenerPosition_ = Vector3{};
    listenerVelocity_ = Vector3{};
    lookAt_ = Vector3{0.0f, 0.0f, -1.0f};
    up_ = Vector3{0.0f, 1.0f, 0.0f};
    // Same order as kEnhancedKeys, from stereo_panning_power at 0.96 to rolloff_factor at 1.
    const float defaults[18] = {0.96f, 0.355f, 0.555f, 40.0f, -0.5f, -0.1f, 0.0f, 0.025f,  5.0f,
                                1.0f,  0.0f,   3.0f,   12.0f, 6.0f,  0.0f,  0.2f, 1500.0f, 1.0f};
    std::copy(std::begin(defaults), std::end(defaults), enhancedParameters_);
    // Has to precede the sizes below, which use the resample_ and hardwareRate_ it sets. The unit
    // may call back as soon as it starts; the held mutex keeps Render out until internal_ is in
    // place.
    OpenOutputUnit();
    float duration = 0.0f;
    uint32_t size = sizeof duration;
    if (pf::AudioSessionGetProperty(pf::kAudioSessionProperty_CurrentHardwareIOBufferDuration,
                                    &size, &duration) != pf::noErr) {
        duration = 1024.0f / 44100.0f;
    }
    // With the fallback duration, 1024 / 44100 s times 44100 / 32000 gives 0.032 s. That is 524 in
    // Q14, and 0.032 * 44100 = 1411 frames, rounded up to a block of 1424.
    const double chunk = resample_ ? duration * hardwareRate_ / kMixRate : duration;
    const int32_t chunkQ14 = static_cast<int32_t>(chunk * 16384.0);
    GetMixingState().chunkQ14 = chunkQ14;
    SetIoBufferDurationQ14(chunkQ14);
    // A block that already exists is kept along with its read position; CloseUnit is what makes
    // room for a new one. A failed allocation stores -1 as the size, which Render answers with
    // silence.
    if (internal_ == nullptr) {
        const int32_t frames = RoundUp16(static_cast<int64_t>(chunk * hardwareRate_));
        internal_ = static_cast<int16_t*>(SONMO_ALLOC(static_cast<uint64_t>(frames) * 4));
        internalBytes_ = internal_ != nullptr ? frames * 4 : -1;
        // At the end, so that the first render refills at once.
        readPosition_ = static_cast<int64_t>(frames) << 14;
    }
}

void DriverIPhoneRemoteIO::SetCategory() {
    const uint32_t category = pf::kAudioSessionCategory_AmbientSound;
    pf::AudioSessionSetProperty(pf::kAudioSessionProperty_AudioCategory, sizeof category,
                                &category);
}

// Expects mutex_ to be held, and does nothing once the unit is open. On failure unit_ is null and
// needsOpen_ stays true, which is what makes Update try again.
void DriverIPhoneRemoteIO::OpenOutputUnit() {
    if (!needsOpen_) {
        return;
    }
    renderSilence_ = true;
    startFailed_ = true;
    if (!gSessionInitialized) {
        gSessionInitialized = pf::AudioSessionInitialize(nullptr, nullptr, InterruptionListener,
                                                         nullptr) == pf::noErr;
    }
    if (unit_ != nullptr) {
        active_ = false;
        pf::AudioUnitUninitialize(unit_);
        pf::AudioComponentInstanceDispose(unit_);
        unit_ = nullptr;
    }
    SetCategory();
    const double preferred = 44100.0;
    pf::AudioSessionSetProperty(pf::kAudioSessionProperty_PreferredHardwareSampleRate,
                                sizeof preferred, &preferred);
    // This is the rate asked for, not one read back from the device. It is also the rate declared
    // in the stream format below, so Render must produce exactly this. Keeping it at or above
    // kMixRate bounds the step in Render to one frame.
    hardwareRate_ = preferred < kMixRate ? kMixRate : preferred;
    pf::AudioSessionSetActive(true);
    resample_ = hardwareRate_ != kMixRate;
    const pf::AudioComponentDescription description{pf::kAudioUnitType_Output,
                                                    pf::kAudioUnitSubType_RemoteIO,
                                                    pf::kAudioUnitManufacturer_Apple, 0, 0};
    pf::AudioComponent component = pf::AudioComponentFindNext(nullptr, &description);
    if (component == nullptr || pf::AudioComponentInstanceNew(component, &unit_) != pf::noErr) {
        unit_ = nullptr;
        return;
    }
    const uint32_t enable = 1;
    // Interleaved 16-bit stereo: 4 bytes per packet, 1 frame per packet, 4 bytes per frame, 2
    // channels. Render and the division by 4 in RenderCallback depend on this layout.
    const pf::AudioStreamBasicDescription format{
        hardwareRate_,
        pf::kAudioFormatLinearPCM,
        pf::kAudioFormatFlagIsSignedInteger | pf::kAudioFormatFlagIsPacked,
        4,
        1,
        4,
        2,
        16,
        0};
    const pf::AURenderCallbackStruct callback{RenderCallback, this};
    // The chain stops at the first failure, and this flag records whether it got past
    // initialization, so that the cleanup undoes only what was done.
    bool initialized = false;
    const bool ok = pf::AudioUnitSetProperty(unit_, pf::kAudioOutputUnitProperty_EnableIO,
                                             pf::kAudioUnitScope_Output, 0, &enable,
                                             sizeof enable) == pf::noErr &&
                    pf::AudioUnitSetProperty(unit_, pf::kAudioUnitProperty_StreamFormat,
                                             pf::kAudioUnitScope_Input, 0, &format,
                                             sizeof format) == pf::noErr &&
                    pf::AudioUnitSetProperty(unit_, pf::kAudioUnitProperty_SetRenderCallback,
                                             pf::kAudioUnitScope_Global, 0, &callback,
                                             sizeof callback) == pf::noErr &&
                    (initialized = pf::AudioUnitInitialize(unit_) == pf::noErr) &&
                    pf::AudioOutputUnitStart(unit_) == pf::noErr;
    if (!ok) {
        if (initialized) {
            pf::AudioUnitUninitialize(unit_);
        }
        pf::AudioComponentInstanceDispose(unit_);
        unit_ = nullptr;
        return;
    }
    renderSilence_ = false;
    needsOpen_ = false;
    startFailed_ = false;
    active_ = true;
    // Taken while mutex_ is held; code that needs both locks must keep this order.
    MutexHold hold(CurrentDriverLock());
    gCurrentDriver = this;
}

// Expects mutex_ to be held, so no Render is using the buffers freed here. needsOpen_ is left
// alone: a driver that had been open stays closed until a reset is requested.
void DriverIPhoneRemoteIO::CloseUnit() {
    if (unit_ != nullptr) {
        active_ = false;
        // Raised before the stop, so that a callback waiting for the mutex can leave.
        renderSilence_ = true;
        pf::AudioSessionSetActive(false);
        pf::AudioOutputUnitStop(unit_);
        pf::AudioUnitUninitialize(unit_);
        pf::AudioComponentInstanceDispose(unit_);
        unit_ = nullptr;
    }
    pf::OSMemoryBarrier();
    SonmoFree(internal_);
    internal_ = nullptr;
    internalBytes_ = 0;
    SonmoFree(fakeFill_);
    fakeFill_ = nullptr;
    fakeFillCapacity_ = 0;
}

void DriverIPhoneRemoteIO::Shutdown() {
    MutexHold hold(mutex_);
    CloseUnit();
}

// The unit keeps running: the next Render fades its block out and later ones write zeros. A
// requested reset also waits until Resume.
void DriverIPhoneRemoteIO::Suspend() {
    MutexHold hold(mutex_);
    fadeOutRequest_ = true;
    suspended_ = true;
}

void DriverIPhoneRemoteIO::Resume() {
    MutexHold hold(mutex_);
    fadeInRequest_ = true;
    suspended_ = false;
    // Marking the interruption as ended lets Update count down to a restart even if the system
    // reports no end. If it was already marked, resumeAfterEnd_ lets the next end notice restart
    // the unit directly.
    if (interrupted_) {
        if (interruptionEnded_) {
            resumeAfterEnd_ = true;
        }
        interruptionEnded_ = true;
    }
}

void DriverIPhoneRemoteIO::HoldWhileStoppingForTesting(void (*body)(void*), void* context) {
    MutexHold hold(mutex_);
    renderSilence_ = true;
    body(context);
    renderSilence_ = false;
}

// Only leaves a flag; Update does the work once the driver is neither suspended nor interrupted.
void DriverIPhoneRemoteIO::RequestReset() {
    MutexHold hold(mutex_);
    resetRequest_ = true;
}

platform::OSStatus DriverIPhoneRemoteIO::RenderCallback(void* refCon, uint32_t*, const void*,
                                                        uint32_t, uint32_t,
                                                        platform::AudioBufferList* data) {
    auto* driver = static_cast<DriverIPhoneRemoteIO*>(refCon);
    if (driver == nullptr || data == nullptr) {
        return pf::noErr;
    }
    for (uint32_t b = 0; b < data->mNumberBuffers && b < 4; ++b) {
        pf::AudioBuffer& buffer = data->mBuffers[b];
        // Never wait on the mutex while the unit is being stopped or started
        // under it: that would hold the stop up for ever.
        bool locked = false;
        while (!(locked = driver->mutex_.TryLock())) {
            if (driver->renderSilence_.load()) {
                // Every buffer left in the list is silenced: the device
                // would otherwise play whatever its buffers last held.
                for (uint32_t rest = b; rest < data->mNumberBuffers && rest < 4; ++rest) {
                    std::memset(data->mBuffers[rest].mData, 0, data->mBuffers[rest].mDataByteSize);
                }
                return pf::noErr;
            }
            // Other holders of the mutex are waited out in sleeps of 1 ms.
            usleep(1000);
        }
        driver->Render(static_cast<int16_t*>(buffer.mData),
                       static_cast<int32_t>(buffer.mDataByteSize / 4));
        driver->mutex_.Unlock();
    }
    return pf::noErr;
}

void DriverIPhoneRemoteIO::Refill(int32_t frames) {
    // A block that could not be mixed plays as silence, not as the last one
    // again.
    if (!_FillBuffer(internal_, frames)) {
        std::memset(internal_, 0, static_cast<size_t>(frames) * 4);
    }
}

// Expects mutex_ to be held. Positions are Q14: the upper bits select a frame of internal_ and the
// low 14 are the fraction, so 24576 means frame 1.5.
void DriverIPhoneRemoteIO::Render(int16_t* out, int32_t frames) {
    if (out == nullptr || frames <= 0) {
        return;
    }
    if (unit_ == nullptr || fadedOut_) {
        std::memset(out, 0, static_cast<size_t>(frames) * 4);
        // This block stays silent and the request stays set, so the ramp up happens in the next
        // block.
        if (fadeInRequest_) {
            fadedOut_ = false;
        }
        return;
    }
    const int32_t internalFrames = internalBytes_ > 0 ? internalBytes_ / 4 : 0;
    if (internalFrames == 0) {
        std::memset(out, 0, static_cast<size_t>(frames) * 4);
        return;
    }
    const int64_t end = static_cast<int64_t>(internalFrames) << 14;
    // The read position and the previous frame are kept in locals through
    // the loop: a store into the output could otherwise alias them, and
    // every frame would load them again. Only a refill leaves the loop's
    // hands, and it touches neither.
    int64_t position = readPosition_;
    const int16_t* internal = internal_;
    int16_t* frameOut = out;
    if (resample_) {
        // For 32000 to 44100 the step is 11888, about 0.73 of a frame, so most input frames serve
        // more than one output frame.
        const int64_t step =
            (static_cast<int64_t>(kMixRate) << 14) / static_cast<int64_t>(hardwareRate_);
        int32_t previousLeft = previous_[0];
        int32_t previousRight = previous_[1];
        for (int32_t t = 0; t < frames; ++t, frameOut += 2) {
            if (position >= end) {
                Refill(internalFrames);
                // Drops the whole frames and keeps the fraction. A step is at most one frame, so
                // the position passes the end by less than a frame and nothing is skipped.
                position &= 16383;
            }
            const int64_t i = position >> 14;
            const int32_t f = static_cast<int32_t>(position & 16383);
            const int16_t* frame = internal + i * 2;
            const int32_t left = frame[0];
            const int32_t right = frame[1];
            // Interpolates from the previous frame to the current one: 100 to 200 at f = 4096
            // gives 125. The largest product, 16383 * 65535, still fits in int32_t.
            frameOut[0] = static_cast<int16_t>(previousLeft + ((f * (left - previousLeft)) >> 14));
            frameOut[1] =
                static_cast<int16_t>(previousRight + ((f * (right - previousRight)) >> 14));
            position += step;
            // The previous frame moves on only when the index does. Because previous_ outlives the
            // call and the refill, the seam between two blocks is interpolated too.
            if ((position >> 14) != i) {
                previousLeft = left;
                previousRight = right;
            }
        }
        previous_[0] = static_cast<int16_t>(previousLeft);
        previous_[1] = static_cast<int16_t>(previousRight);
    } else {
        for (int32_t t = 0; t < frames; ++t, frameOut += 2) {
            if (position >= end) {
                Refill(internalFrames);
                position &= 16383;
            }
            const int16_t* frame = internal + (position >> 14) * 2;
            frameOut[0] = frame[0];
            frameOut[1] = frame[1];
            position += 16384;
        }
    }
    readPosition_ = position;
    // A fade-in wins over a pending fade-out, so a Suspend followed by Resume before any render
    // does not end in silence. With 1024 frames per is 16, and the gain climbs from 0 to 16368 out
    // of 16384.
    if (fadeInRequest_) {
        fadeInRequest_ = false;
        fadeOutRequest_ = false;
        const int32_t per = 16384 / frames;
        for (int32_t k = 0; k < frames; ++k) {
            const int32_t g = k * per;
            out[2 * k] = static_cast<int16_t>((g * out[2 * k]) >> 14);
            out[2 * k + 1] = static_cast<int16_t>((g * out[2 * k + 1]) >> 14);
        }
    } else if (fadeOutRequest_) {
        fadeOutRequest_ = false;
        const int32_t per = 16384 / frames;
        for (int32_t k = 0; k < frames; ++k) {
            const int32_t g = 16384 - k * per;
            out[2 * k] = static_cast<int16_t>((g * out[2 * k]) >> 14);
            out[2 * k + 1] = static_cast<int16_t>((g * out[2 * k + 1]) >> 14);
        }
        fadedOut_ = true;
        // After the pause, interpolation starts from zero and not from the last frame played
        // before it.
        previous_[0] = previous_[1] = 0;
    }
}

// Frees nothing, so CloseUnit must run first. Setting needsOpen_ lets the following _Init open a
// unit, and clearing restartAttempts_ allows retries again after Update has given up.
void DriverIPhoneRemoteIO::ResetFields() {
    hardwareRate_ = 44100.0;
    resample_ = true;
    readPosition_ = 0;
    previous_[0] = previous_[1] = 0;
    fadeOutRequest_ = fadeInRequest_ = resetRequest_ = suspended_ = fadedOut_ = false;
    restartAttempts_ = 0;
    restartTimer_ = endTimer_ = 0.0f;
    endTicks_ = 0;
    interrupted_ = interruptionEnded_ = resumeAfterEnd_ = false;
    nesting_ = 0;
    needsOpen_ = true;
    startFailed_ = false;
}

// Expects mutex_ to be held and unit_ to be non-null. A failure leaves startFailed_ set, so Update
// tries again after a second; the third counted failure also sets the category again.
void DriverIPhoneRemoteIO::StartUnit() {
    renderSilence_ = true;
    restartTimer_ = 0.0f;
    const bool started = pf::AudioOutputUnitStart(unit_) == pf::noErr;
    renderSilence_ = false;
    if (!started) {
        startFailed_ = true;
        if (++restartAttempts_ == 3) {
            SetCategory();
        }
        return;
    }
    startFailed_ = false;
    fadeInRequest_ = true;
}

// The interruption flags are cleared even if no start follows. Otherwise Update would keep taking
// its interruption branch and not the one that retries a failed start.
void DriverIPhoneRemoteIO::RestartAfterInterruption() {
    interrupted_ = false;
    interruptionEnded_ = false;
    resumeAfterEnd_ = false;
    nesting_ = 0;
    if (unit_ == nullptr || restartAttempts_ > 5) {
        return;
    }
    SetCategory();
    pf::AudioSessionSetActive(true);
    StartUnit();
}

void DriverIPhoneRemoteIO::Update(float seconds) {
    MutexHold hold(mutex_);
    lastFakeFill_ = 0;
    // CloseUnit, ResetFields and _Init depend on this order: free the old unit and buffers, mark
    // the driver as unopened, then open it again.
    if (resetRequest_ && !suspended_ && !interrupted_) {
        CloseUnit();
        ResetFields();
        _Init();
    }
    if (unit_ != nullptr && (interruptionEnded_ || startFailed_)) {
        // The hardware does not pull: the mix keeps its pace by itself.
        const int32_t frames = RoundUp16(static_cast<int64_t>(seconds * kMixRate));
        // An update of 1/60 s gives 533 frames, rounded up to 544. The samples are thrown away;
        // rendering them is what makes Refill run the mix.
        if (frames > 0) {
            if (fakeFillCapacity_ < frames) {
                SonmoFree(fakeFill_);
                fakeFill_ = static_cast<int16_t*>(SONMO_ALLOC(static_cast<uint64_t>(frames) * 4));
                fakeFillCapacity_ = fakeFill_ != nullptr ? frames : 0;
            }
            if (fakeFill_ != nullptr) {
                Render(fakeFill_, frames);
                lastFakeFill_ = frames;
            }
        }
    }
    if (!interruptionEnded_ || needsOpen_) {
        restartTimer_ += seconds;
        // Six counted attempts end the retries until a reset clears the counter.
        if (restartAttempts_ > 5) {
            return;
        }
        if (needsOpen_ && restartTimer_ >= 1.0f) {
            // Starts at 0, so a failed query counts as no other audio. While other audio plays,
            // the check repeats each second and no attempt is counted.
            uint32_t other = 0;
            uint32_t size = sizeof other;
            pf::AudioSessionGetProperty(pf::kAudioSessionProperty_OtherAudioIsPlaying, &size,
                                        &other);
            restartTimer_ = 0.0f;
            if (other == 0) {
                OpenOutputUnit();
                if (needsOpen_ && ++restartAttempts_ == 3) {
                    SetCategory();
                }
            }
        } else if (unit_ != nullptr && startFailed_ && restartTimer_ >= 1.0f) {
            StartUnit();
        }
        return;
    }
    if (unit_ != nullptr) {
        endTimer_ += seconds;
        // Three such ticks lead to a restart. Updates of 0.2 s pass the limit at the third call,
        // so the restart comes at the ninth, after 1.8 s. A single long update still counts as one
        // tick.
        if (endTimer_ > 0.5f) {
            endTimer_ = 0.0f;
            if (++endTicks_ == 3) {
                endTicks_ = 0;
                RestartAfterInterruption();
            }
        }
    }
}

void DriverIPhoneRemoteIO::InterruptionListener(void*, uint32_t state) {
    DriverIPhoneRemoteIO* driver = nullptr;
    {
        // Released before mutex_ is taken below. OpenOutputUnit takes the two in the opposite
        // order, so holding both here could deadlock.
        MutexHold hold(CurrentDriverLock());
        driver = gCurrentDriver;
    }
    if (driver == nullptr) {
        return;
    }
    MutexHold hold(driver->mutex_);
    const auto stopUnit = [driver] {
        // A unit whose last start failed is not running and needs no stop.
        if (driver->unit_ != nullptr && !driver->startFailed_) {
            driver->renderSilence_ = true;
            pf::AudioOutputUnitStop(driver->unit_);
            driver->renderSilence_ = false;
        }
    };
    if (state == pf::kAudioSessionBeginInterruption) {
        driver->endTicks_ = 0;
        // A further begin only raises the nesting count; session and unit were already dealt with
        // by the first.
        if (driver->interrupted_) {
            ++driver->nesting_;
            return;
        }
        driver->interrupted_ = true;
        driver->endTimer_ = 0.0f;
        pf::AudioSessionSetActive(false);
        stopUnit();
        return;
    }
    // From here Update renders into fakeFill_ and counts towards the restart.
    driver->interruptionEnded_ = true;
    if (!driver->interrupted_) {
        // An end without a begin: the unit may have been stopped anyway.
        stopUnit();
        driver->endTimer_ = 0.0f;
        driver->endTicks_ = 0;
        return;
    }
    if (driver->resumeAfterEnd_) {
        // With a nesting of 0 or 1 this end restarts the unit at once; with 2 it waits for another
        // end, or for the countdown in Update.
        if (--driver->nesting_ <= 0) {
            driver->RestartAfterInterruption();
        }
    }
}

}  // namespace sonmo
