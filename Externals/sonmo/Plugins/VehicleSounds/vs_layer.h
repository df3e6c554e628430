// The continuous sound: layers of looping voices, each sounding inside its
// RPM window with faded edges and a pitch that follows the RPM, shaped by
// breakpoint envelopes of RPM and load; and the event voices driven by the
// events. Owned by their instance; voices are destroyed by the decoding
// thread.
#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "VehicleSounds/vs_decoding.h"

namespace vehicle_sounds {

struct VSEnvelopePoint {
    // 0 linear, 1 cosine; 2 and 3 are accepted and passed over.
    int32_t curve = 0;
    float x = 0.0f;
    float y = 0.0f;
};

struct VSEnvelope {
    char name[32] = {};
    // 0 RPM, 1 load, -1 none.
    int32_t input = -1;
    // 0 volume, 1 pitch, -1 none.
    int32_t target = -1;
    std::vector<VSEnvelopePoint> points;

    float Value(float x) const;
    // The lowest of the value at x and of every point strictly between
    // `previous` and x; *lower tells whether such a point was lower.
    float PassedMinimum(float previous, float x, bool* lower) const;
};

// The start-up sound's crossfade as the voices see it.
struct VSStartupBlock {
    bool done = true;
    int32_t crossfadeFrames = 0;
    int32_t remainingFrames = -1;
};

struct VSLayerContext {
    int32_t state = 0;
    int32_t rpm = 0;
    float volume = 1.0f;
    int32_t* out = nullptr;
    int32_t frames = 0;
    int32_t outputRate = 44100;
    int32_t pass = 1;
    int32_t pitch = 16384;
    VSStartupBlock startup;
};

struct VSEventContext {
    int32_t state = 0;
    float volume = 1.0f;
    bool restart = false;
    int32_t* out = nullptr;
    int32_t frames = 0;
    int32_t outputRate = 44100;
    int32_t pass = 1;
    int32_t pitch = 16384;
    VSStartupBlock startup;
};

// The ring sizing's inputs: the hardware buffer's duration (Q14 seconds)
// and the output rate.
struct VSOutput {
    int32_t durationQ14 = 380;
    int32_t rate = 44100;
};

struct VSLayerSoundDescription {
    VSSegment segment;
    int32_t baseRpm = 1000;
    int32_t lowRpm = 0;
    int32_t highRpm = 10000;
    int32_t fadeInEndRpm = 0;
    int32_t fadeOutStartRpm = 10000;
    float volume = 1.0f;
    bool rewindOutOfRange = false;
    bool pitchFollowsRpm = true;
    bool loop = true;
    // 0 linear, 1 sine.
    int32_t fadeInCurve = 0;
    int32_t fadeOutCurve = 0;
};

class VSLayerSound : public VSSound {
public:
    VSLayerSound(const VSLayerSoundDescription& description, float headroom, VSOutput output);

    void RingSize(int32_t* count, int32_t* bytes) override;
    bool Mix(const VSLayerContext& context);
    // The target volume (before Q14) for RPM r at context volume v.
    float WindowVolume(int32_t rpm, float volume) const;
    const VSLayerSoundDescription& Description() const { return d_; }

private:
    VSLayerSoundDescription d_;
    float headroom_;
    VSOutput output_;
};

class VSEventSound : public VSSound {
public:
    // `startupVoice`: the start-up event's voice, which crossfades into the layers.
    VSEventSound(bool startupVoice, VSOutput output);

    void RingSize(int32_t* count, int32_t* bytes) override;
    void Reset() override;
    bool Mix(const VSEventContext& context);

private:
    bool startupVoice_;
    VSOutput output_;
};

class VSLayer {
public:
    ~VSLayer();

    // Builds a voice, registers it with the decoding thread and keeps it.
    VSLayerSound* CreateLayerSound(VSStream* stream, const VSLayerSoundDescription& description,
                                   VSOutput output, int32_t optionCount, int32_t optionBytes);
    // An event's voice, registered likewise; the event keeps it.
    static VSEventSound* CreateEventSound(VSStream* stream, const VSSegment& segment, bool loop,
                                          bool startupVoice, VSOutput output, int32_t optionCount,
                                          int32_t optionBytes);
    void AddEnvelope(const VSEnvelope& envelope);
    // One mix pass: the envelopes at the context's RPM and load, then every
    // voice (only while no start-up sound counts down).
    void Update(const VSLayerContext& context, float load, float lfo);

    int32_t id = 0;
    char name[32] = {};
    float volume = 1.0f;
    bool lfo = false;
    float Headroom() const { return headroom_; }
    const std::list<VSEnvelope>& Envelopes() const { return envelopes_; }
    const std::list<VSLayerSound*>& Voices() const { return voices_; }

private:
    int32_t lastState_ = 0;
    // 1.04, times the highest point of every pitch envelope.
    float headroom_ = 1.04f;
    std::list<VSLayerSound*> voices_;
    std::list<VSEnvelope> envelopes_;
};

}  // namespace vehicle_sounds
