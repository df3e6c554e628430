// The low-pass effect the game puts on "AUX2": two cascaded one-pole stages
// (12 dB per octave) whose cutoff can fade. Owned by whoever attaches it; the
// audio thread runs it, and its lock keeps a dump from another thread
// consistent.
#pragma once

#include <cstdint>
#include <string>

#include "sonmo/thread.h"
#include "sonmo_minibus_system.h"

namespace sonmo {

class LowPassFilter : public DSPInterface {
public:
    explicit LowPassFilter(float cutoff);

    void Process(const int32_t* input, int32_t* output, int32_t frames) override;
    // Accepts only id 2 (the sample rate) with flag 0 and a rate above 0.
    bool SetFormat(int32_t id, int32_t flag, float sampleRate) override;
    void Release() override {}
    bool IsActive(int32_t flag) override;
    int32_t Serialize(std::string* text) override;

    // Fades the cutoff to `target` Hz over `seconds` of processed frames.
    void SetCutoff(float target, float seconds);
    float CurrentCutoff();
    float A() const { return a_; }
    float B() const { return b_; }

private:
    float CutoffLocked() const;
    void UpdateCoefficientsLocked();

    float nyquist_ = -1.0f;
    float start_;
    float target_;
    float elapsed_ = 0.0f;
    float duration_ = 0.0f;
    bool done_ = false;
    float a_ = 1.0f;
    float b_ = 0.0f;
    float state_[4] = {};
    Mutex mutex_;
};

}  // namespace sonmo
