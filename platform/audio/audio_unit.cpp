/*
 * Implements the audio session and output unit calls in software, with a thread that takes the
 * place of the hardware. A unit is created, given its callback, initialised and then started; from
 * then on RenderLoop asks Pull for one buffer per period, or PullAudioUnit does so on request in
 * manual mode. Pull runs the callback and, while a capture is on, appends the samples that
 * StopAudioCapture later writes as a WAV file. All calls share the one AudioPlatform, and injected
 * failure counts let chosen calls fail on purpose. The callback and the interruption listener run
 * with no platform lock held, so they may call back into functions that take it.
 */
#include "platform/audio_unit.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/application.h"
#include "platform/notification_center.h"
#include "platform/settings.h"

namespace platform {

namespace {

constexpr double kHardwareRate = 44100.0;
constexpr int16_t kStaleSample = 0x5A5A;

// What an AudioUnit handle points to. AudioComponentInstanceNew allocates it and
// AudioComponentInstanceDispose deletes it. Pull reads the callback without a lock, so set it
// while the unit is stopped.
struct OpaqueUnitState {
    AURenderCallbackStruct callback{nullptr, nullptr};
    bool initialized = false;
    bool started = false;
};

// Shared state under two mutexes: `lock` covers the session, failure, unit and capture fields,
// while `renderLock` covers `renderSuspended` and `observing` and pairs with `renderWake`. No code
// here holds both at once; keep it so, or fix one order for taking them. `renderThread` is under
// neither, because joining it under `lock` would deadlock with a Pull that is waiting for `lock`.
struct AudioPlatform {
    std::mutex lock;
    bool sessionInitialized = false;
    AudioSessionInterruptionListener listener = nullptr;
    void* listenerData = nullptr;
    bool active = false;
    uint32_t category = 0;
    uint32_t categorySets = 0;
    double preferredRate = kHardwareRate;
    // Indexed by AudioCall: 0 lets calls through, a positive count fails that many calls, and a
    // negative one fails them until it is changed.
    int32_t failures[7] = {};
    OpaqueUnitState* started = nullptr;
    bool manual = false;
    std::thread renderThread;
    std::atomic<bool> renderStop{false};
    std::mutex renderLock;
    std::condition_variable renderWake;
    // The application is in the background: the device pulls no audio from
    // an application without background audio, so the render thread sleeps
    // until the foreground (the observers below, made with the first start).
    bool renderSuspended = false;
    bool observing = false;
    bool capturing = false;
    std::string capturePath;
    std::vector<int16_t> captured;
    uint64_t captureLimit = 0;  // samples; 0 keeps everything
};

AudioPlatform& Audio() {
    // Allocated once and not deleted, so no destructor runs at exit; destroying a std::thread that
    // is still joinable would terminate the process.
    static AudioPlatform* platform = new AudioPlatform();
    return *platform;
}

// The component the engine looks for; any pointer that is not null will do.
OpaqueAudioComponent* RemoteIOComponent() {
    // The address of this static is unique in the process, so AudioComponentInstanceNew can
    // recognise the component by comparing pointers.
    static char component;
    return reinterpret_cast<OpaqueAudioComponent*>(&component);
}

// Tells whether this call must fail, and uses up one injected failure. With a count of 2, two
// calls fail and the third succeeds. It takes `lock`, which is not recursive, so callers must ask
// before they lock it themselves.
bool Fails(AudioCall call) {
    AudioPlatform& audio = Audio();
    std::lock_guard<std::mutex> hold(audio.lock);
    int32_t& left = audio.failures[static_cast<int>(call)];
    if (left == 0) {
        return false;
    }
    if (left > 0) {
        --left;
    }
    return true;
}

OpaqueUnitState* State(AudioUnit unit) {
    return reinterpret_cast<OpaqueUnitState*>(unit);
}

// The default is 1024 frames at 44100 Hz, about 23.2 ms. AudioSessionGetProperty reports the same
// value that RenderLoop paces itself by.
double IoBufferDuration() {
    return GetSettingFloat("audio.ioBufferDuration", 1024.0 / kHardwareRate, 0.001, 1.0);
}

// One pull of the unit's callback; the caller holds no platform lock.
std::vector<int16_t> Pull(OpaqueUnitState* unit, uint32_t frames, uint32_t buffers) {
    // The device hands the callback buffers that still hold what they held
    // last; a callback that leaves one untouched plays that. The stand-in
    // fills them with a pattern, so that such a callback is heard (and seen).
    std::vector<int16_t> samples(static_cast<size_t>(frames) * 2, kStaleSample);
    if (unit == nullptr || unit->callback.inputProc == nullptr || frames == 0) {
        // With no callback the result is silence instead of the fill pattern, and the early return
        // also keeps it out of a capture.
        std::fill(samples.begin(), samples.end(), 0);
        return samples;
    }
    buffers = std::max(1u, std::min(buffers, 4u));
    AudioBufferList list{};
    list.mNumberBuffers = buffers;
    uint32_t at = 0;
    for (uint32_t b = 0; b < buffers; ++b) {
        // The first `frames % buffers` buffers take one frame more, so the parts add up to
        // `frames`. 1024 frames in 3 buffers give 342, 341 and 341. A stereo frame is two 16-bit
        // samples, hence 4 bytes per frame and an offset of `at * 2` samples: the second buffer
        // starts at sample 684.
        const uint32_t count = frames / buffers + (b < frames % buffers ? 1 : 0);
        list.mBuffers[b] = AudioBuffer{2, count * 4, samples.data() + static_cast<size_t>(at) * 2};
        at += count;
    }
    uint32_t flags = 0;
    unit->callback.inputProc(unit->callback.inputProcRefCon, &flags, nullptr, 0, frames, &list);
    AudioPlatform& audio = Audio();
    // Taken only after the callback has returned, so a callback may itself call functions that
    // lock.
    std::lock_guard<std::mutex> hold(audio.lock);
    if (audio.capturing) {
        size_t take = samples.size();
        if (audio.captureLimit > 0) {
            // Cuts the last pull to what the limit leaves. With a limit of 3000 samples and 2048
            // captured, 952 of the next 2048 are kept; once it is full, room is 0 and the capture
            // stays on without growing.
            const uint64_t room = audio.captureLimit > audio.captured.size()
                                      ? audio.captureLimit - audio.captured.size()
                                      : 0;
            take = static_cast<size_t>(std::min<uint64_t>(room, take));
        }
        audio.captured.insert(audio.captured.end(), samples.begin(), samples.begin() + take);
    }
    return samples;
}

void RenderLoop(OpaqueUnitState* unit) {
    // Named as the device's audio hardware it stands for, which pulls a
    // buffer every period whatever the game does (the idle test tells it
    // from the game's own threads by this name).
    pthread_setname_np(pthread_self(), "audio-hardware");
    AudioPlatform& audio = Audio();
    // Read once per thread, so a changed setting takes effect at the next start. Rounding gives
    // whole frames: 0.01 s makes 441.
    const double duration = IoBufferDuration();
    const auto period = std::chrono::duration<double>(duration);
    const auto frames = static_cast<uint32_t>(std::lround(duration * kHardwareRate));
    auto next = std::chrono::steady_clock::now();
    while (!audio.renderStop.load()) {
        {
            // This lock is released before Pull, so a callback that takes long does not block the
            // background and foreground observers.
            std::unique_lock<std::mutex> wait(audio.renderLock);
            if (audio.renderSuspended) {
                audio.renderWake.wait(
                    wait, [&] { return audio.renderStop.load() || !audio.renderSuspended; });
                // The pulls go on from now, not in a burst for the time away.
                next = std::chrono::steady_clock::now();
                continue;
            }
        }
        Pull(unit, frames, 1);
        // The deadline advances from the previous one, not from the current time, so the time
        // spent in the callback does not add up as drift. After a late pull the wait returns at
        // once until the loop has caught up.
        next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
        std::unique_lock<std::mutex> wait(audio.renderLock);
        audio.renderWake.wait_until(
            wait, next, [&] { return audio.renderStop.load() || audio.renderSuspended; });
    }
}

// The render thread follows the application into the background and out.
void ObserveApplication() {
    AudioPlatform& audio = Audio();
    {
        // `observing` is tested and set under one lock, so the observers are registered once
        // however often units start. Later starts return here and rely on those observers to have
        // kept `renderSuspended` current.
        std::lock_guard<std::mutex> hold(audio.renderLock);
        if (audio.observing) {
            return;
        }
        audio.observing = true;
        audio.renderSuspended = Application::Shared().GetState() == Application::State::kBackground;
    }
    const auto suspend = [](bool suspended) {
        AudioPlatform& platform = Audio();
        {
            std::lock_guard<std::mutex> hold(platform.renderLock);
            platform.renderSuspended = suspended;
        }
        platform.renderWake.notify_all();
    };
    NotificationCenter& center = NotificationCenter::Default();
    center.AddObserver(kApplicationDidEnterBackground, nullptr,
                       [suspend](const Notification&) { suspend(true); });
    center.AddObserver(kApplicationWillEnterForeground, nullptr,
                       [suspend](const Notification&) { suspend(false); });
}

// Ends the render thread and waits for it; does nothing but clear the flag when there is none.
// Since the thread's last Pull may need `lock`, the caller must not hold it.
void StopRenderThread() {
    AudioPlatform& audio = Audio();
    if (audio.renderThread.joinable()) {
        {
            // The flag is atomic, but it is set under `renderLock` so that the change cannot fall
            // between the thread's test of its condition and its sleep, where the notification
            // would be lost.
            std::lock_guard<std::mutex> hold(audio.renderLock);
            audio.renderStop = true;
        }
        audio.renderWake.notify_all();
        audio.renderThread.join();
    }
    // Cleared after the join, so that the old thread has seen it and the next one does not end at
    // once.
    audio.renderStop = false;
}

// Appends the lowest byte first, the order WAV files use: 44100 is 0xAC44 and becomes 44 AC 00 00.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

}  // namespace

OSStatus AudioSessionInitialize(void*, void*, AudioSessionInterruptionListener listener,
                                void* clientData) {
    if (Fails(AudioCall::kSessionInitialize)) {
        return kAudioInjectedFailure;
    }
    AudioPlatform& audio = Audio();
    std::lock_guard<std::mutex> hold(audio.lock);
    audio.sessionInitialized = true;
    audio.listener = listener;
    audio.listenerData = clientData;
    return noErr;
}

// `size` works both ways: it brings in the room at `data` and takes back the bytes written. A
// failed call leaves both untouched.
OSStatus AudioSessionGetProperty(uint32_t property, uint32_t* size, void* data) {
    if (size == nullptr || data == nullptr) {
        return kAudioInjectedFailure;
    }
    switch (property) {
        case kAudioSessionProperty_CurrentHardwareIOBufferDuration:
            if (*size < sizeof(float)) {
                return kAudioInjectedFailure;
            }
            *static_cast<float*>(data) = static_cast<float>(IoBufferDuration());
            *size = sizeof(float);
            return noErr;
        case kAudioSessionProperty_OtherAudioIsPlaying:
            if (*size < sizeof(uint32_t)) {
                return kAudioInjectedFailure;
            }
            *static_cast<uint32_t*>(data) =
                GetSettingBool("audio.otherAudioPlaying", false) ? 1 : 0;
            *size = sizeof(uint32_t);
            return noErr;
        default:
            return kAudioInjectedFailure;
    }
}

OSStatus AudioSessionSetProperty(uint32_t property, uint32_t size, const void* data) {
    // Asked before the property is looked at, so an unsupported property uses up an injected
    // failure too.
    if (Fails(AudioCall::kSessionSetProperty)) {
        return kAudioInjectedFailure;
    }
    AudioPlatform& audio = Audio();
    std::lock_guard<std::mutex> hold(audio.lock);
    if (property == kAudioSessionProperty_AudioCategory && size >= 4 && data != nullptr) {
        audio.category = *static_cast<const uint32_t*>(data);
        // Counts accepted sets, including those that repeat the current category.
        ++audio.categorySets;
        return noErr;
    }
    if (property == kAudioSessionProperty_PreferredHardwareSampleRate && size >= 8 &&
        data != nullptr) {
        audio.preferredRate = *static_cast<const double*>(data);
        return noErr;
    }
    return kAudioInjectedFailure;
}

OSStatus AudioSessionSetActive(bool active) {
    if (Fails(AudioCall::kSessionSetActive)) {
        return kAudioInjectedFailure;
    }
    AudioPlatform& audio = Audio();
    std::lock_guard<std::mutex> hold(audio.lock);
    audio.active = active;
    return noErr;
}

AudioComponent AudioComponentFindNext(AudioComponent after, const AudioComponentDescription* desc) {
    // There is one component, so a search that continues after it finds nothing, which ends a
    // caller's loop over the matches.
    if (after != nullptr || desc == nullptr || desc->componentType != kAudioUnitType_Output ||
        desc->componentSubType != kAudioUnitSubType_RemoteIO ||
        desc->componentManufacturer != kAudioUnitManufacturer_Apple) {
        return nullptr;
    }
    return RemoteIOComponent();
}

OSStatus AudioComponentInstanceNew(AudioComponent component, AudioComponentInstance* instance) {
    // Fails stands last in the condition, so a call with bad arguments does not use up an injected
    // failure.
    if (component != RemoteIOComponent() || instance == nullptr || Fails(AudioCall::kInstanceNew)) {
        return kAudioInjectedFailure;
    }
    *instance = reinterpret_cast<AudioUnit>(new OpaqueUnitState());
    return noErr;
}

OSStatus AudioComponentInstanceDispose(AudioComponentInstance instance) {
    if (instance == nullptr) {
        return kAudioInjectedFailure;
    }
    // Must come before the delete: stopping joins the render thread, which would otherwise go on
    // using the freed state.
    AudioOutputUnitStop(instance);
    delete State(instance);
    return noErr;
}

// Only the callback is stored. A stream format is checked against the one fixed format and not
// kept, the EnableIO property is accepted without effect, and the two unnamed parameters are
// ignored.
OSStatus AudioUnitSetProperty(AudioUnit unit, uint32_t property, uint32_t, uint32_t,
                              const void* data, uint32_t size) {
    if (unit == nullptr || data == nullptr || Fails(AudioCall::kSetProperty)) {
        return kAudioInjectedFailure;
    }
    if (property == kAudioUnitProperty_SetRenderCallback) {
        if (size < sizeof(AURenderCallbackStruct)) {
            return kAudioInjectedFailure;
        }
        State(unit)->callback = *static_cast<const AURenderCallbackStruct*>(data);
        return noErr;
    }
    if (property == kAudioUnitProperty_StreamFormat) {
        // The host plays 16-bit interleaved stereo at 44100 Hz only.
        if (size < sizeof(AudioStreamBasicDescription)) {
            return kAudioInjectedFailure;
        }
        const auto* format = static_cast<const AudioStreamBasicDescription*>(data);
        return format->mFormatID == kAudioFormatLinearPCM && format->mChannelsPerFrame == 2 &&
                       format->mBitsPerChannel == 16 && format->mSampleRate == kHardwareRate
                   ? noErr
                   : kAudioInjectedFailure;
    }
    return property == kAudioOutputUnitProperty_EnableIO ? noErr : kAudioInjectedFailure;
}

OSStatus AudioUnitInitialize(AudioUnit unit) {
    if (unit == nullptr || Fails(AudioCall::kInitialize)) {
        return kAudioInjectedFailure;
    }
    State(unit)->initialized = true;
    return noErr;
}

OSStatus AudioUnitUninitialize(AudioUnit unit) {
    if (unit == nullptr) {
        return kAudioInjectedFailure;
    }
    State(unit)->initialized = false;
    return noErr;
}

OSStatus AudioOutputUnitStart(AudioUnit unit) {
    if (unit == nullptr || !State(unit)->initialized || Fails(AudioCall::kStart)) {
        return kAudioInjectedFailure;
    }
    AudioPlatform& audio = Audio();
    OpaqueUnitState* state = State(unit);
    bool startThread = false;
    {
        std::lock_guard<std::mutex> hold(audio.lock);
        // Starting a running unit succeeds without a second thread, though the call has already
        // passed through Fails.
        if (state->started) {
            return noErr;
        }
        state->started = true;
        audio.started = state;
        // `manual` counts only at this moment; changing it later neither stops a running thread
        // nor creates one.
        startThread = !audio.manual;
    }
    if (startThread) {
        // Assigning to a std::thread that is still joinable terminates the process, so an earlier
        // thread is joined first. ObserveApplication comes before the new thread so that a start
        // in the background makes no pull.
        StopRenderThread();
        ObserveApplication();
        audio.renderThread = std::thread(RenderLoop, state);
    }
    return noErr;
}

OSStatus AudioOutputUnitStop(AudioUnit unit) {
    if (unit == nullptr) {
        return kAudioInjectedFailure;
    }
    AudioPlatform& audio = Audio();
    OpaqueUnitState* state = State(unit);
    {
        std::lock_guard<std::mutex> hold(audio.lock);
        if (!state->started) {
            return noErr;
        }
        state->started = false;
        // Another unit may have been started since; its entry must then stay.
        if (audio.started == state) {
            audio.started = nullptr;
        }
    }
    // The render thread may be inside the callback: it finishes that pull.
    StopRenderThread();
    return noErr;
}

void OSMemoryBarrier() {
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

void InjectAudioFailure(AudioCall call, int32_t count) {
    AudioPlatform& audio = Audio();
    std::lock_guard<std::mutex> hold(audio.lock);
    audio.failures[static_cast<int>(call)] = count;
}

void ClearAudioFailures() {
    AudioPlatform& audio = Audio();
    std::lock_guard<std::mutex> hold(audio.lock);
    std::fill(std::begin(audio.failures), std::end(audio.failures), 0);
}

namespace {

void Interrupt(uint32_t state) {
    AudioPlatform& audio = Audio();
    AudioSessionInterruptionListener listener = nullptr;
    void* data = nullptr;
    {
        // The listener and its data are copied as a pair, and the lock is released before the
        // call, so the listener can use the session functions, which take the same lock.
        std::lock_guard<std::mutex> hold(audio.lock);
        listener = audio.listener;
        data = audio.listenerData;
    }
    if (listener != nullptr) {
        listener(data, state);
    }
}

}  // namespace

void BeginAudioInterruption() {
    Interrupt(kAudioSessionBeginInterruption);
}

void EndAudioInterruption() {
    Interrupt(kAudioSessionEndInterruption);
}

void SetAudioManualPull(bool manual) {
    AudioPlatform& audio = Audio();
    std::lock_guard<std::mutex> hold(audio.lock);
    audio.manual = manual;
}

// Pulls from the started unit on the caller's thread and returns interleaved stereo, two samples
// per frame; empty when no unit is started. The pointer is copied under the lock, which must be
// free again because Pull takes it.
std::vector<int16_t> PullAudioUnit(uint32_t frames, uint32_t buffers) {
    OpaqueUnitState* unit = nullptr;
    {
        AudioPlatform& audio = Audio();
        std::lock_guard<std::mutex> hold(audio.lock);
        unit = audio.started;
    }
    if (unit == nullptr) {
        return {};
    }
    return Pull(unit, frames, buffers);
}

void StartAudioCapture(const std::string& path, uint64_t maxFrames) {
    AudioPlatform& audio = Audio();
    std::lock_guard<std::mutex> hold(audio.lock);
    audio.capturing = true;
    // Counted in samples, two per frame: 100 frames give 200, and 0 stays 0, which means no limit.
    audio.captureLimit = maxFrames * 2;
    audio.capturePath = path;
    audio.captured.clear();
}

// Ends the capture and writes it to its path; false when none is running or the file could not be
// written. The samples are swapped out under the lock, so the slow file work does not hold up the
// render thread.
bool StopAudioCapture() {
    AudioPlatform& audio = Audio();
    std::vector<int16_t> samples;
    std::string path;
    {
        std::lock_guard<std::mutex> hold(audio.lock);
        if (!audio.capturing) {
            return false;
        }
        audio.capturing = false;
        samples.swap(audio.captured);
        path = audio.capturePath;
    }
    std::vector<uint8_t> file;
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    const auto text = [&file](const char* t) { file.insert(file.end(), t, t + 4); };
    text("RIFF");
    // The RIFF size leaves out its own first 8 bytes: of the 44 header bytes, 36 remain, plus the
    // samples.
    PutU32(file, 36 + dataBytes);
    text("WAVE");
    text("fmt ");
    PutU32(file, 16);
    // Two 16-bit fields go out as one word, the first in the low half: 0x00020001 is written as 01
    // 00 02 00.
    PutU32(file, 1 | 2u << 16);  // PCM, 2 channels
    PutU32(file, 44100);
    PutU32(file, 44100 * 4);
    PutU32(file, 4 | 16u << 16);  // block align 4, 16 bits
    text("data");
    PutU32(file, dataBytes);
    for (const int16_t s : samples) {
        file.push_back(static_cast<uint8_t>(s));
        file.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
    }
    // Written beside the target and renamed at the end, so a reader of `path` does not meet a
    // half-written file.
    const std::string temporary = path + ".part";
    FILE* out = std::fopen(temporary.c_str(), "wb");
    if (out == nullptr) {
        return false;
    }
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    if (std::fclose(out) != 0 || !written) {
        std::remove(temporary.c_str());
        return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

bool AudioUnitRunning() {
    AudioPlatform& audio = Audio();
    std::lock_guard<std::mutex> hold(audio.lock);
    return audio.started != nullptr;
}

uint32_t AudioSessionCategory() {
    AudioPlatform& audio = Audio();
    std::lock_guard<std::mutex> hold(audio.lock);
    return audio.category;
}

uint32_t AudioSessionCategorySets() {
    AudioPlatform& audio = Audio();
    std::lock_guard<std::mutex> hold(audio.lock);
    return audio.categorySets;
}

void ResetAudioPlatform() {
    // Comes before the lock is taken: the thread's last Pull may need that lock to finish, and the
    // join would then wait forever.
    StopRenderThread();
    AudioPlatform& audio = Audio();
    std::lock_guard<std::mutex> hold(audio.lock);
    // The session and its interruption listener live as long as the process,
    // as on the device, where a process initialises its session once.
    audio.active = false;
    audio.category = 0;
    audio.categorySets = 0;
    std::fill(std::begin(audio.failures), std::end(audio.failures), 0);
    audio.started = nullptr;
    audio.capturing = false;
    audio.captured.clear();
}

}  // namespace platform
