// The one-shot parts of a vehicle sound: a random gear-change sample, a
// throttle-release sample chosen by how loud the engine was, and the
// start-up sample that holds the rest back until it ends. Owned by their
// instance; their voices go to the decoding thread's deletion list.
#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "VehicleSounds/vs_layer.h"

namespace vehicle_sounds {

// What the instance hands its events each mix pass.
struct VSEventPass {
    // 0 stopped, 1 playing, 2 stopping, 3 paused.
    int32_t state = 0;
    int32_t pitch = 16384;
    int32_t* out = nullptr;
    int32_t frames = 0;
    int32_t outputRate = 44100;
    int32_t pass = 1;
    VSStartupBlock startup;
};

struct VSEventSoundDescription {
    VSStream* stream = nullptr;
    VSSegment segment;
    bool loop = false;
    VSOutput output;
    int32_t optionCount = 0;
    int32_t optionBytes = 0;
};

class VSEvent {
public:
    VSEvent(int32_t type, float volume) : type_(type), volume_(volume) {}
    virtual ~VSEvent();
    VSEvent(const VSEvent&) = delete;
    VSEvent& operator=(const VSEvent&) = delete;

    virtual void AddSound(const VSEventSoundDescription& description) = 0;
    virtual void Reset();

    int32_t Type() const { return type_; }
    int32_t Id() const { return id_; }
    const char* Name() const { return name_; }
    void SetIdentity(int32_t id, const char* name);
    int32_t State() const { return state_; }
    int32_t VoiceCount() const { return static_cast<int32_t>(voices_.size()); }
    VSEventSound* Voice(int32_t index) const { return voices_[static_cast<size_t>(index)]; }

protected:
    bool Finished() const { return current_ == nullptr || current_->IsFinished(); }
    // Sends `state` to `voice`; false when the voice does not take the pass.
    bool Send(VSEventSound* voice, const VSEventPass& pass, int32_t state, bool restart);
    // The handling of a pass without a trigger; false when the voice refused it.
    bool Common(const VSEventPass& pass);
    VSEventSound* NewVoice(const VSEventSoundDescription& description, bool startupVoice);
    // The shared choice, rebinding and start of sample `sample` (clutch and
    // turbo dump).
    bool Trigger(const VSEventPass& pass, int32_t sample);

    int32_t type_;
    int32_t id_ = 0;
    char name_[32] = {};
    float volume_;
    int32_t state_ = 0;
    bool retrigger_ = false;
    std::vector<VSEventSound*> voices_;
    VSEventSound* current_ = nullptr;
    // Voice i holds sample map_[i]; the spare voice N holds N at first.
    std::vector<int32_t> map_;
    int32_t currentIndex_ = -1;
    int32_t spareIndex_ = 0;
    int32_t samples_ = 0;
};

class VSClutchEvent : public VSEvent {
public:
    // `history` above samples - 1 is held to samples - 1.
    VSClutchEvent(float volume, int32_t firstGear, int32_t neutralGear, int32_t samples,
                  int32_t history, uint32_t seed);

    void AddSound(const VSEventSoundDescription& description) override;
    void Reset() override;
    // `direction`: 1 up, -1 down, 0 for no click.
    bool Update(const VSEventPass& pass, int32_t gear, int32_t* direction);
    // The sample the current voice holds, -1 for none.
    int32_t CurrentSample() const;

private:
    int32_t firstGear_;
    int32_t neutralGear_;
    int32_t previousGear_;
    int32_t history_;
    std::vector<int32_t> pool_;
    std::vector<int32_t> ring_;
    int32_t ringCount_ = 0;
    int32_t oldest_ = 0;
    int32_t newest_ = -1;
    uint32_t random_;
};

class VSTurboDumpEvent : public VSEvent {
public:
    // `thresholds`: N + 1 values as the file gives them (more are ignored).
    VSTurboDumpEvent(float volume, int32_t samples, int32_t linkedLayer, float levelThreshold,
                     float dropThreshold, const std::vector<float>& thresholds);

    void AddSound(const VSEventSoundDescription& description) override;
    void Reset() override;
    bool Update(const VSEventPass& pass, int32_t rpm, float load);
    void AddEnvelope(const VSEnvelope& envelope) { envelopes_.push_back(envelope); }
    int32_t LinkedLayer() const { return linkedLayer_; }
    // The sample for an intensity (exposed for tests).
    int32_t SampleFor(float intensity) const;
    int32_t CurrentSample() const;

private:
    int32_t linkedLayer_;
    float previousLevel_ = 0.0f;
    float previousLoad_ = 0.5f;
    float previousRpm_ = 0.0f;
    float levelThreshold_;
    float dropThreshold_;
    std::vector<float> thresholds_;
    float scale_;
    std::list<VSEnvelope> envelopes_;
};

class VSStartEvent : public VSEvent {
public:
    VSStartEvent(float volume, float length) : VSEvent(2, volume), length_(length) {}

    void AddSound(const VSEventSoundDescription& description) override;
    // `playStartup`: the instance starts with its start-up sound; `block`
    // receives the crossfade when it begins.
    bool Update(const VSEventPass& pass, bool playStartup, VSStartupBlock* block);

private:
    float length_;
    int32_t lastContextState_ = 0;
};

}  // namespace vehicle_sounds
