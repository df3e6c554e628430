// The vehicle-sound instance: loading, the caller's parameter updates with
// their trend, the per-buffer extrapolation and load estimate, the events'
// and layers' passes and the positional and stereo output with gain ramps.
#include "VehicleSounds/vehicle_sounds.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "sonmo/output_format.h"
#include "sonmo_memory.h"

namespace vehicle_sounds {

namespace {

// The process's scratch mix buffer: used inside GetData only.
std::vector<int32_t>& Scratch() {
    // Shared by all instances and only ever grown, so a buffer size seen once costs no further
    // allocation.
    static std::vector<int32_t> buffer;
    return buffer;
}
sonmo::Mutex& ScratchLock() {
    // GetData takes this after the instance's own mutex. Any other code that needs both must keep
    // that order to avoid a deadlock.
    static sonmo::Mutex lock;
    return lock;
}

// Gains moving linearly (Q32 steps) from `from` to `to` over `frames`.
struct GainRamp {
    int64_t value;
    int64_t step;
    GainRamp(int32_t from, int32_t to, int32_t frames)
        : value(static_cast<int64_t>(from) << 32),
          step(frames > 0 ? ((static_cast<int64_t>(to) - from) << 32) / frames : 0) {}
    int32_t Next() {
        // Steps before returning, so the first frame has already moved. From 0 to 16384 over 132
        // frames the first value is 124, and the last is 16383 because the step is truncated;
        // callers switch to the exact target after the ramp.
        value += step;
        return static_cast<int32_t>(value >> 32);
    }
};

double (*gClock)() = nullptr;

double Now() {
    return gClock != nullptr ? gClock() : sonmo::GetTime();
}

}  // namespace

// ---- VehicleSounds ----

void VehicleSounds::SetClock(double (*clock)()) {
    gClock = clock;
}

// The forwarders below test impl_: without it Init and IsLoaded return false, SetParams returns
// kVSStopped, GetVolume returns 0 and GetData leaves the buffer as it was.
VehicleSounds::VehicleSounds() : impl_(SONMO_NEW(VehicleSoundsImpl)) {}

VehicleSounds::~VehicleSounds() {
    sonmo::SonmoDelete(impl_);
}

bool VehicleSounds::Init(const char* path, const char* configuration,
                         const VehicleSoundsInitOptions* options) {
    return impl_ != nullptr && impl_->Init(path, configuration, options);
}
void VehicleSounds::Play(bool withStartup) {
    if (impl_ != nullptr) {
        impl_->Play(withStartup);
    }
}
int32_t VehicleSounds::SetParams(const VehicleSoundsParams* params) {
    return impl_ != nullptr ? impl_->SetParams(params) : kVSStopped;
}
void VehicleSounds::SetVolume(float volume) {
    if (impl_ != nullptr) {
        impl_->SetVolume(volume);
    }
}
float VehicleSounds::GetVolume() {
    return impl_ != nullptr ? impl_->GetVolume() : 0.0f;
}
void VehicleSounds::GetData(int32_t* buffer, int32_t frames, int32_t outputRate) {
    if (impl_ != nullptr) {
        impl_->GetData(buffer, frames, outputRate);
    }
}
bool VehicleSounds::IsLoaded() {
    return impl_ != nullptr && impl_->IsLoaded();
}

// ---- VehicleSoundsImpl ----

VehicleSoundsImpl::~VehicleSoundsImpl() {
    // The loader works on this object's mutex and package, so it must have ended before any member
    // goes.
    if (loader_ != nullptr) {
        loader_->join();
        delete loader_;
    }
    // The package hands its voices and stream to the decoding thread.
    package_.reset();
}

bool VehicleSoundsImpl::Init(const char* path, const char* configuration,
                             const VehicleSoundsInitOptions* options) {
    sonmo::MutexHold hold(mutex_);
    // The lengths must be below the array sizes to leave room for the terminating zero; a longer
    // path is refused rather than cut.
    if (path == nullptr || configuration == nullptr || std::strlen(path) >= sizeof path_ ||
        std::strlen(configuration) >= sizeof configuration_) {
        return false;
    }
    std::snprintf(path_, sizeof path_, "%s", path);
    std::snprintf(configuration_, sizeof configuration_, "%s", configuration);
    VSBufferPool::CreateInstance();
    const int32_t rate = sonmo::OutputSampleRate();
    const int32_t duration = sonmo::IoBufferDurationQ14();
    // Fallbacks for an output that reports no format. The duration is in 1/16384 seconds, so 380
    // is about 23 ms.
    output_.rate = rate > 0 ? rate : 44100;
    output_.durationQ14 = duration > 0 ? duration : 380;
    // Gain changes are spread over 3 ms, which is 132 frames at 44100 Hz.
    rampFrames_ = static_cast<int32_t>(output_.rate * 0.003);
    if (options != nullptr) {
        options_ = *options;
        if (options->decodingPeriodMs >= 1) {
            VSDecodingManager::GetInstance()->SetPeriodMs(options->decodingPeriodMs);
        }
        if (options->loadAsync) {
            // Init still holds the mutex here, so the loader's body waits until Init returns. It
            // reads the copy in options_, as the caller's structure may be gone by then. The true
            // returned below means that loading was started; its result shows later in SetParams.
            loader_ = new std::thread([this] {
                sonmo::MutexHold body(mutex_);
                if (!loaded_) {
                    Load(options_);
                }
            });
            return true;
        }
    }
    Load(options_);
    return loadResult_;
}

// Both callers hold mutex_. The parse runs under it, so other calls that lock the instance wait
// until the package is ready.
void VehicleSoundsImpl::Load(const VehicleSoundsInitOptions& options) {
    VSInitOptions parse;
    parse.ringCount = options.ringCount;
    parse.ringBytes = options.ringBytes;
    parse.output = output_;
    package_ = std::make_unique<VSPackage>();
    loadResult_ = ParseSoundPackage(path_, configuration_, &parse, package_.get());
    if (loadResult_) {
        // Covers a Play made before the package was there: Play could not yet tell whether a
        // startup sound exists, so the pending mark is set here.
        if (state_ == 1 && package_->hasStartup && playStartup_) {
            startupPending_ = true;
        }
        // The instance's volume from the extra settings.
        volume_ = std::clamp(package_->extra.volume, 0.0f, 1.0f);
    }
    // Set after a failed parse too: loaded_ says that the attempt is over, loadResult_ whether it
    // succeeded.
    loaded_ = true;
}

bool VehicleSoundsImpl::IsLoaded() {
    sonmo::MutexHold hold(mutex_);
    return loaded_;
}

void VehicleSoundsImpl::Play(bool withStartup) {
    sonmo::MutexHold hold(mutex_);
    // state_ is what was asked for, seenState_ what the last mix pass worked with. From unstarted
    // (0) or stopped (2) this is a fresh start that may have a startup sound; from playing or
    // paused the engine simply carries on.
    if (seenState_ == 0 || seenState_ == 2) {
        state_ = 1;
        playStartup_ = withStartup;
        startupPending_ = package_ != nullptr && package_->hasStartup && withStartup;
    } else {
        state_ = 1;
    }
}

// The caller holds mutex_. The tests run in order of precedence, so a pending startup is reported
// ahead of plain playing.
int32_t VehicleSoundsImpl::Status() const {
    if (!loadResult_) {
        return kVSNotPlaying;
    }
    if (state_ == 1 && startupPending_) {
        return kVSStartupPending;
    }
    if (state_ == 1 || seenState_ == 1) {
        return kVSPlaying;
    }
    if (state_ == 3 && seenState_ != 3) {
        return kVSPausing;
    }
    if (seenState_ == 3) {
        return kVSPaused;
    }
    if (state_ == 2 && seenState_ != 2) {
        return kVSStopping;
    }
    return seenState_ == 2 ? kVSStopped : kVSNotPlaying;
}

int32_t VehicleSoundsImpl::SetParams(const VehicleSoundsParams* params) {
    std::thread* finished = nullptr;
    {
        sonmo::MutexHold hold(mutex_);
        // The first call after loading ends takes the loader out under the lock, so that no other
        // call joins it as well. The join waits until the lock is released, because the loader's
        // body needs the same mutex.
        if (loader_ != nullptr && loaded_) {
            finished = loader_;
            loader_ = nullptr;
        }
    }
    if (finished != nullptr) {
        finished->join();
        delete finished;
    }
    sonmo::MutexHold hold(mutex_);
    if (!loadResult_ || params == nullptr) {
        return kVSNotPlaying;
    }
    // Until this is set GetData mixes nothing, since there is no RPM or position to work from.
    paramsReceived_ = true;
    std::copy(params->listenerLookAt, params->listenerLookAt + 3, listener_.lookAt);
    std::copy(params->listenerUp, params->listenerUp + 3, listener_.up);
    std::copy(params->sourceDirection, params->sourceDirection + 3, source_.direction);
    gear_ = params->gear;
    lfoEnabled_ = params->lfoEnable != 0;
    const double now = Now();
    previous_ = current_;
    if (state_ == 1 && seenState_ == 3) {
        // On resuming from a pause previous_ is a copy of current_, so this sets its time to now:
        // a time of 10 at now = 25 becomes 25. The pause then counts neither for the trend nor for
        // the extrapolation.
        previous_.time += now - current_.time;
    }
    const VSConfigurationValues& c = package_->configuration;
    // std::clamp needs ordered bounds, and the inner max supplies them even when the configured
    // maximum is below the minimum.
    current_.rpm = std::clamp(params->rpm, c.minRpm, std::max(c.minRpm, c.maxRpm));
    const float* parts[4] = {params->sourcePosition, params->sourceVelocity,
                             params->listenerPosition, params->listenerVelocity};
    // Packs the vectors at offsets 0, 3, 6 and 9 in the order of `parts`; Extrapolate unpacks them
    // in the same order.
    for (int32_t k = 0; k < 4; ++k) {
        std::copy(parts[k], parts[k] + 3, current_.vectors + 3 * k);
    }
    current_.time = now;
    // The trend needs a previous RPM and time that has passed.
    oldTrend_ = trend_;
    const double elapsed = now - previous_.time;
    if (previous_.rpm >= 0 && elapsed > 0.0) {
        // RPM per second: 3000 to 3040 in 0.1 s is 400 and sets a rising trend. Slopes between
        // -300 and 300 keep the old trend, so small wobbles do not flip it.
        const double slope = (current_.rpm - previous_.rpm) / elapsed;
        if (trend_ != 1 && slope > 300.0) {
            trend_ = 1;
        } else if (slope < -300.0 && trend_ != -1) {
            trend_ = -1;
        }
    }
    // An upshift is over when the falling RPM starts to rise again, a downshift when the rising
    // RPM starts to fall. Extrapolation then returns to full strength.
    if (gearChange_ && ((upshift_ && oldTrend_ == -1 && trend_ == 1) ||
                        (!upshift_ && oldTrend_ == 1 && trend_ == -1))) {
        gearChange_ = false;
        extrapolation_ = 1.0;
    }
    return Status();
}

void VehicleSoundsImpl::SetVolume(float volume) {
    sonmo::MutexHold hold(mutex_);
    volume_ = std::clamp(volume, 0.0f, 1.0f);
}

float VehicleSoundsImpl::GetVolume() {
    sonmo::MutexHold hold(mutex_);
    return volume_;
}

void VehicleSoundsImpl::Extrapolate(double now) {
    // During a gear change the RPM is about to reverse, so its extrapolation is weakened by 0.1
    // per call, down to half.
    if (gearChange_ && extrapolation_ > 0.5) {
        extrapolation_ = std::max(0.5, extrapolation_ - 0.1);
    }
    const double bufferSeconds = output_.durationQ14 / 16384.0;
    int32_t rpm = rpm_;
    float vectors[12];
    bool have = false;
    // Two updates are needed, more than one buffer apart; closer ones would give a shaky slope,
    // and the latest values are used as they are.
    if (previous_.rpm >= 0 && current_.time - previous_.time > bufferSeconds) {
        // With 3000 RPM at 1.0 s, 3200 at 1.25 s and now = 1.375 s, v is 0.5 and the result 3300,
        // or 3250 when extrapolation_ is 0.5. The vectors below are not weakened.
        const double v = (now - current_.time) / (current_.time - previous_.time);
        rpm = current_.rpm +
              static_cast<int32_t>(v * (current_.rpm - previous_.rpm) * extrapolation_);
        for (int32_t i = 0; i < 12; ++i) {
            vectors[i] = static_cast<float>(current_.vectors[i] +
                                            (current_.vectors[i] - previous_.vectors[i]) * v);
        }
        have = true;
    } else if (current_.rpm >= 0) {
        rpm = current_.rpm;
        std::copy(current_.vectors, current_.vectors + 12, vectors);
        have = true;
    }
    if (have) {
        std::copy(vectors, vectors + 3, source_.position);
        std::copy(vectors + 3, vectors + 6, source_.velocity);
        std::copy(vectors + 6, vectors + 9, listener_.position);
        std::copy(vectors + 9, vectors + 12, listener_.velocity);
    }
    const VSConfigurationValues& c = package_->configuration;
    // Extrapolation can run past the configured range, so the result is clamped again.
    rpm_ = std::clamp(rpm, c.minRpm, std::max(c.minRpm, c.maxRpm));
    // The load: how fast the RPM moves, leaking back to the middle.
    if (lastLoadRpm_ < 0) {
        // The first call has no earlier RPM to compare with, so the load starts in the middle.
        load_ = 0.5f;
        lastLoadRpm_ = rpm_;
        lastLoadTime_ = now;
    } else if (now > lastLoadTime_) {
        // With a scale of 1000, a leak of 0.5 and an empty accumulator, a rise of 10 RPM in 0.02 s
        // adds 0.5 and leaves 0.25, a load of 0.75. With steady RPM the next call leaves 0.125, a
        // load of 0.625. The time test above keeps the divisor from being zero through equal
        // times.
        loadAccumulator_ =
            (loadAccumulator_ +
             static_cast<float>((rpm_ - lastLoadRpm_) / (c.rpmRateScale * (now - lastLoadTime_)))) *
            c.loadLeak;
        load_ = std::clamp(loadAccumulator_ + 0.5f, 0.0f, 1.0f);
        lastLoadRpm_ = rpm_;
        lastLoadTime_ = now;
    }
}

void VehicleSoundsImpl::MixPass(int32_t* buffer, int32_t frames, int32_t rate, int32_t pass) {
    int32_t pitch = basePitch_;
    // Pitch is Q14, with 16384 as unity. The plain stereo pass has no place in the world and so
    // gets no Doppler shift.
    if (pass == 1 || package_->extra.stereoPositional) {
        pitch = static_cast<int32_t>((static_cast<int64_t>(pitch) * DopplerPitch()) >> 14);
    }
    pitch = std::max(pitch, 1);
    VSEventPass context;
    context.state = state_;
    context.pitch = pitch;
    context.out = buffer;
    context.frames = frames;
    context.outputRate = rate;
    context.pass = pass;
    context.startup = startup_;
    for (const std::unique_ptr<VSEvent>& event : package_->events) {
        if (event->Type() == 2) {
            // A working copy, so that an event that returns false cannot disturb the startup
            // already running.
            VSStartupBlock block = startup_;
            if (!static_cast<VSStartEvent*>(event.get())->Update(context, playStartup_, &block)) {
                continue;
            }
            if (block.remainingFrames >= 1) {
                startup_ = block;
            }
            if (startup_.remainingFrames >= 0) {
                // Counts the startup down by whole buffers: 1000 frames left with buffers of 512
                // go to 488 and then to -24, which ends it and clears the pending mark.
                startup_.remainingFrames -= frames;
                if (startup_.remainingFrames < 0) {
                    startup_ = VSStartupBlock{};
                    startupPending_ = false;
                }
            }
            continue;
        }
        // While the startup fills the whole buffer the other events stay silent; they resume in
        // the buffer where it runs out.
        if (startup_.remainingFrames >= frames) {
            continue;
        }
        if (event->Type() == 1) {
            static_cast<VSTurboDumpEvent*>(event.get())->Update(context, rpm_, load_);
        } else {
            // Every type other than 1 and 2 is cast to VSClutchEvent, so a new event type needs
            // its own branch before this one.
            int32_t direction = 0;
            if (static_cast<VSClutchEvent*>(event.get())->Update(context, gear_, &direction) &&
                direction != 0) {
                // Makes Extrapolate weaken the RPM from the next buffer on, until SetParams sees
                // the trend turn.
                gearChange_ = true;
                upshift_ = direction > 0;
            }
        }
    }
    // The layers wait until the startup has run out.
    if (startup_.remainingFrames < 0) {
        float lfo = 1.0f;
        if (lfoEnabled_) {
            // The phase advances once per pass, not per frame, so the modulation holds one value
            // for the whole buffer.
            lfoPhase_ += package_->extra.lfoIncrement;
            lfo = 1.0f + package_->extra.lfoDepth * std::sin(lfoPhase_);
        } else {
            lfoPhase_ = 0.0f;
        }
        VSLayerContext layer;
        layer.state = state_;
        layer.rpm = rpm_;
        layer.out = buffer;
        layer.frames = frames;
        layer.outputRate = rate;
        layer.pass = pass;
        layer.pitch = pitch;
        layer.startup = startup_;
        for (const std::unique_ptr<VSLayer>& each : package_->layers) {
            each->Update(layer, load_, lfo);
        }
    }
    // Set after the events and layers have been given state_, so they meet a new state in at least
    // one pass before it counts as seen.
    seenState_ = state_;
}

void VehicleSoundsImpl::PositionalOutput(const int32_t* mono, int32_t* bus, int32_t frames) {
    // Each factor is Q14, and shifting after each product keeps it so: a volume of 0.5 (8192) with
    // a distance gain of 8192 and a full cone gain of 16384 gives 4096.
    const int64_t gain =
        ((((static_cast<int64_t>(volume_ * 16384.0f) * DistanceGain()) >> 14) * ConeGain()) >> 14);
    uint32_t left = 0;
    uint32_t right = 0;
    PanGains(&left, &right);
    const int32_t g1 = static_cast<int32_t>((gain * left) >> 14);
    const int32_t g2 = static_cast<int32_t>((gain * right) >> 14);
    // A buffer shorter than the ramp shortens it, so the target is reached within this buffer.
    const int32_t rampFrames = std::min(frames, rampFrames_);
    const bool change = g1 != lastGains_[0] || g2 != lastGains_[1];
    GainRamp first(lastGains_[0], rampsInitialised_ ? g1 : lastGains_[0], rampFrames);
    GainRamp second(lastGains_[1], rampsInitialised_ ? g2 : lastGains_[1], rampFrames);
    for (int32_t i = 0; i < frames; ++i) {
        int32_t a = g1;
        int32_t b = g2;
        if (change && i < rampFrames) {
            a = first.Next();
            b = second.Next();
        }
        // Added to the interleaved bus rather than stored, so sounds already there are kept.
        bus[2 * i] += static_cast<int32_t>((static_cast<int64_t>(a) * mono[i]) >> 14);
        bus[2 * i + 1] += static_cast<int32_t>((static_cast<int64_t>(b) * mono[i]) >> 14);
    }
    // The next buffer's ramp starts from these gains, which avoids a click at the boundary.
    lastGains_[0] = g1;
    lastGains_[1] = g2;
    rampsInitialised_ = true;
}

void VehicleSoundsImpl::StereoOutput(const int32_t* stereo, int32_t* bus, int32_t frames) {
    // Volume alone sets this gain, without distance, cone or pan; full volume gives 11585 of
    // 16384, about 0.707.
    const int32_t gain = static_cast<int32_t>(volume_ * 11585.237f);
    const int32_t rampFrames = std::min(frames, rampFrames_);
    GainRamp ramp(lastStereoGain_, gain, rampFrames);
    // Read once: a bus store could alias the member and reload it every frame.
    const bool ramping = gain != lastStereoGain_;
    for (int32_t i = 0; i < frames; ++i) {
        const int32_t g = ramping && i < rampFrames ? ramp.Next() : gain;
        bus[2 * i] += static_cast<int32_t>((static_cast<int64_t>(g) * stereo[2 * i]) >> 14);
        bus[2 * i + 1] += static_cast<int32_t>((static_cast<int64_t>(g) * stereo[2 * i + 1]) >> 14);
    }
    lastStereoGain_ = gain;
}

// Called by GetData once a stop has gone through a mix pass. The package stays loaded, so Play can
// start afresh, but GetData stays silent until SetParams delivers new values.
void VehicleSoundsImpl::ResetAfterStop() {
    for (const std::unique_ptr<VSEvent>& event : package_->events) {
        event->Reset();
    }
    for (const std::unique_ptr<VSLayer>& layer : package_->layers) {
        for (VSLayerSound* voice : layer->Voices()) {
            voice->Reset();
        }
    }
    state_ = seenState_ = 0;
    volume_ = 1.0f;
    lastLoadRpm_ = -1;
    trend_ = oldTrend_ = 0;
    load_ = 0.5f;
    loadAccumulator_ = 0.0f;
    upshift_ = false;
    basePitch_ = 16384;
    playStartup_ = true;
    startupPending_ = false;
    gearChange_ = false;
    extrapolation_ = 1.0;
    rampsInitialised_ = false;
    paramsReceived_ = false;
    // An RPM of -1 marks a missing update, which keeps SetParams and Extrapolate from deriving a
    // slope from it.
    previous_.rpm = current_.rpm = -1;
    previous_.time = current_.time = 0.0;
}

void VehicleSoundsImpl::GetData(int32_t* buffer, int32_t frames, int32_t outputRate) {
    sonmo::MutexHold hold(mutex_);
    if (!loadResult_ || frames <= 0 || buffer == nullptr) {
        return;
    }
    sonmo::MutexHold scratchHold(ScratchLock());
    std::vector<int32_t>& scratch = Scratch();
    const size_t needed = static_cast<size_t>(frames) * (package_->stereo ? 2 : 1);
    if (scratch.size() < needed) {
        scratch.resize(needed);
    }
    // The buffer is shared, so it may still hold another instance's mix.
    std::fill(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(needed), 0);
    // seenState_ keeps the mix running for one more buffer after a stop or pause is requested, so
    // the events and layers receive the new state.
    const bool active = paramsReceived_ && (state_ == 1 || seenState_ == 1);
    if (active) {
        const double now = Now();
        Extrapolate(now);
        if (package_->stereo && package_->extra.stereoPositional) {
            // The stereo mix is folded to one channel, and the mono pass then runs on the same
            // buffer, so both leave through one positional output.
            MixPass(scratch.data(), frames, outputRate, 2);
            for (int32_t i = 0; i < frames; ++i) {
                const int32_t l = scratch[2 * static_cast<size_t>(i)];
                const int32_t r = scratch[2 * static_cast<size_t>(i) + 1];
                const int32_t mode = package_->extra.downmix;
                // Folding in place works because slot i is written after the pair at 2i has been
                // read and lies at or before it. Mode 0 takes left, 1 takes right, and any other
                // the mean: 100 and 50 give 75. The 64-bit sum cannot overflow.
                scratch[static_cast<size_t>(i)] = mode == 0 ? l
                                                  : mode == 1
                                                      ? r
                                                      : static_cast<int32_t>((int64_t{l} + r) >> 1);
            }
            // Clears the old stereo samples left behind the folded ones.
            std::fill(scratch.begin() + frames, scratch.begin() + 2 * frames, 0);
            MixPass(scratch.data(), frames, outputRate, 1);
            PositionalOutput(scratch.data(), buffer, frames);
        } else {
            MixPass(scratch.data(), frames, outputRate, 1);
            PositionalOutput(scratch.data(), buffer, frames);
            if (package_->stereo) {
                // The mono mix has already gone to the bus and must not be heard again in the
                // stereo pass.
                std::fill(scratch.begin(), scratch.begin() + 2 * frames, 0);
                MixPass(scratch.data(), frames, outputRate, 2);
                StereoOutput(scratch.data(), buffer, frames);
            }
        }
    }
    // Both must be 2: the stop was requested and a mix pass has carried it out. That pass may have
    // been the one just above.
    if (state_ == 2 && seenState_ == 2) {
        ResetAfterStop();
    }
}

}  // namespace vehicle_sounds
