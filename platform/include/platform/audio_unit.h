// The device's audio output as the sound engine reaches it: the audio session
// and the RemoteIO output unit, in the shape of the AudioToolbox calls the
// engine's driver makes. On this host a unit started by AudioOutputUnitStart
// is pulled by a render thread at 44100 Hz, one buffer every I/O duration
// (setting "audio.ioBufferDuration", seconds, default 1024 / 44100);
// "audio.otherAudioPlaying" answers OtherAudioIsPlaying. Tests pull by hand,
// inject failures and interruptions, and everything the unit played can be
// captured to a 16-bit stereo WAV file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

using OSStatus = int32_t;
constexpr OSStatus noErr = 0;
// The error every injected failure answers.
constexpr OSStatus kAudioInjectedFailure = -50;

// --- Audio session ---

enum : uint32_t { kAudioSessionEndInterruption = 0, kAudioSessionBeginInterruption = 1 };
using AudioSessionInterruptionListener = void (*)(void* clientData, uint32_t state);

enum AudioSessionPropertyID : uint32_t {
    kAudioSessionProperty_AudioCategory = 0x61636174,                    // 'acat'
    kAudioSessionProperty_PreferredHardwareSampleRate = 0x68777372,      // 'hwsr'
    kAudioSessionProperty_CurrentHardwareIOBufferDuration = 0x63686264,  // 'chbd'
    kAudioSessionProperty_OtherAudioIsPlaying = 0x6f746872,              // 'othr'
};
constexpr uint32_t kAudioSessionCategory_AmbientSound = 0x616d6269;  // 'ambi'

OSStatus AudioSessionInitialize(void* runLoop, void* runLoopMode,
                                AudioSessionInterruptionListener listener, void* clientData);
OSStatus AudioSessionGetProperty(uint32_t property, uint32_t* size, void* data);
OSStatus AudioSessionSetProperty(uint32_t property, uint32_t size, const void* data);
OSStatus AudioSessionSetActive(bool active);

// --- Output unit ---

enum : uint32_t {
    kAudioUnitType_Output = 0x61756f75,         // 'auou'
    kAudioUnitSubType_RemoteIO = 0x72696f63,    // 'rioc'
    kAudioUnitManufacturer_Apple = 0x6170706c,  // 'appl'
    kAudioUnitScope_Global = 0,
    kAudioUnitScope_Input = 1,
    kAudioUnitScope_Output = 2,
    kAudioOutputUnitProperty_EnableIO = 2003,
    kAudioUnitProperty_StreamFormat = 8,
    kAudioUnitProperty_SetRenderCallback = 23,
    kAudioFormatLinearPCM = 0x6c70636d,  // 'lpcm'
    kAudioFormatFlagIsSignedInteger = 1u << 2,
    kAudioFormatFlagIsPacked = 1u << 3,
};

struct AudioComponentDescription {
    uint32_t componentType;
    uint32_t componentSubType;
    uint32_t componentManufacturer;
    uint32_t componentFlags;
    uint32_t componentFlagsMask;
};

struct AudioStreamBasicDescription {
    double mSampleRate;
    uint32_t mFormatID;
    uint32_t mFormatFlags;
    uint32_t mBytesPerPacket;
    uint32_t mFramesPerPacket;
    uint32_t mBytesPerFrame;
    uint32_t mChannelsPerFrame;
    uint32_t mBitsPerChannel;
    uint32_t mReserved;
};

struct AudioBuffer {
    uint32_t mNumberChannels;
    uint32_t mDataByteSize;
    void* mData;
};

// A list of up to four buffers (the device's list is variable-length).
struct AudioBufferList {
    uint32_t mNumberBuffers;
    AudioBuffer mBuffers[4];
};

using AURenderCallback = OSStatus (*)(void* refCon, uint32_t* actionFlags, const void* timeStamp,
                                      uint32_t bus, uint32_t frames, AudioBufferList* data);
struct AURenderCallbackStruct {
    AURenderCallback inputProc;
    void* inputProcRefCon;
};

struct OpaqueAudioComponent;
struct OpaqueAudioUnit;
using AudioComponent = OpaqueAudioComponent*;
using AudioUnit = OpaqueAudioUnit*;
using AudioComponentInstance = AudioUnit;

AudioComponent AudioComponentFindNext(AudioComponent after, const AudioComponentDescription* desc);
OSStatus AudioComponentInstanceNew(AudioComponent component, AudioComponentInstance* instance);
OSStatus AudioComponentInstanceDispose(AudioComponentInstance instance);
OSStatus AudioUnitSetProperty(AudioUnit unit, uint32_t property, uint32_t scope, uint32_t element,
                              const void* data, uint32_t size);
OSStatus AudioUnitInitialize(AudioUnit unit);
OSStatus AudioUnitUninitialize(AudioUnit unit);
OSStatus AudioOutputUnitStart(AudioUnit unit);
OSStatus AudioOutputUnitStop(AudioUnit unit);

void OSMemoryBarrier();

// --- Host and test controls ---

// Calls that can be made to fail (each answers kAudioInjectedFailure while set).
enum class AudioCall {
    kSessionInitialize,
    kSessionSetProperty,
    kSessionSetActive,
    kInstanceNew,
    kSetProperty,
    kInitialize,
    kStart,
};
// The next `count` calls fail (-1: every call until cleared).
void InjectAudioFailure(AudioCall call, int32_t count);
void ClearAudioFailures();
// Delivers an interruption to the session's listener, as the device does.
void BeginAudioInterruption();
void EndAudioInterruption();
// With manual pulls no render thread is started: the test pulls.
void SetAudioManualPull(bool manual);
// Pulls `frames` frames from the started unit's render callback in
// `buffers` buffers of the list (1 to 4, split as evenly as possible);
// empty when no unit is started. As on the device, the buffers are not
// cleared first: they hold 0x5A5A wherever the callback writes nothing.
std::vector<int16_t> PullAudioUnit(uint32_t frames, uint32_t buffers = 1);
// Everything the unit plays from now on goes to a 16-bit stereo WAV at 44100
// Hz, written (atomically) by StopAudioCapture; false when it cannot be written.
// With `maxFrames` above 0 only the first that many frames are kept.
void StartAudioCapture(const std::string& path, uint64_t maxFrames = 0);
bool StopAudioCapture();
// Whether a unit is started, and the last category set (for tests).
bool AudioUnitRunning();
uint32_t AudioSessionCategory();
// How many times a category was set since the last reset.
uint32_t AudioSessionCategorySets();
// Forgets the running unit, the failures and captures (between tests); the
// session's interruption listener stays, as a process initialises it once.
void ResetAudioPlatform();

}  // namespace platform
