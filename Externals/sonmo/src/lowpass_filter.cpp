/*
 * Smooths interleaved stereo 32-bit samples with two equal one-pole stages in a row, keeping both
 * stages' memory per channel between calls. SetCutoff starts a ramp in seconds, and Process moves
 * it on by one block and derives new coefficients before it filters. Until SetFormat has accepted
 * a rate, the ramp stands still and no coefficients are computed.
 */
#include "sonmo/lowpass_filter.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "sonmo/debug_json_writer.h"

namespace sonmo {

LowPassFilter::LowPassFilter(float cutoff) : start_(cutoff), target_(cutoff) {}

bool LowPassFilter::SetFormat(int32_t id, int32_t flag, float sampleRate) {
    // Written as a negated comparison so that a NaN rate is refused too.
    if (id != 2 || flag != 0 || !(sampleRate > 0.0f)) {
        return false;
    }
    MutexHold hold(mutex_);
    sampleRate_ = sampleRate;
    nyquist_ = sampleRate * 0.5f;
    done_ = false;
    return true;
}

bool LowPassFilter::IsActive(int32_t flag) {
    if (flag & 1) {
        return true;
    }
    for (float s : state_) {
        if (s != 0.0f) {
            return true;
        }
    }
    return false;
}

float LowPassFilter::CutoffLocked() const {
    // A zero duration lands here at once, so the cutoff jumps. Otherwise the ramp is linear: 1000
    // to 200 over 2 s stands at 1000 - 800 * 0.5 / 2 = 800 after 0.5 s.
    if (duration_ <= elapsed_) {
        return target_;
    }
    return duration_ > 0.0f ? start_ + (target_ - start_) * elapsed_ / duration_ : start_;
}

void LowPassFilter::UpdateCoefficientsLocked() {
    const double w = M_PI * CutoffLocked() / nyquist_;
    const double c = 2.0 - std::cos(w);
    // k lies between -1 and 0, so each stage is stable, and a = 1 + k gives it unity gain for a
    // constant input. At the cutoff each stage is 3 dB down, the pair 6 dB.
    const double k = std::sqrt(c * c - 1.0) - c;
    a_ = static_cast<float>(1.0 + k);
    b_ = static_cast<float>(k);
}

void LowPassFilter::SetCutoff(float target, float seconds) {
    MutexHold hold(mutex_);
    // Must come before the other fields change: a ramp cut short goes on from the value it had
    // reached, without a jump.
    start_ = CutoffLocked();
    target_ = target;
    elapsed_ = 0.0f;
    duration_ = seconds;
    done_ = false;
}

float LowPassFilter::CurrentCutoff() {
    MutexHold hold(mutex_);
    return CutoffLocked();
}

void LowPassFilter::Process(const int32_t* input, int32_t* output, int32_t frames) {
    {
        MutexHold hold(mutex_);
        if (!done_ && nyquist_ > 0.0f) {
            // Coefficients are computed once more after the ramp has ended, from the target
            // itself; then done_ spares later blocks the work.
            if (elapsed_ >= duration_) {
                done_ = true;
            } else {
                elapsed_ += static_cast<float>(frames) / sampleRate_;
            }
            UpdateCoefficientsLocked();
        }
    }
    const float a = a_;
    const float b = b_;
    // Silence through a filter at rest stays silence: with finite
    // coefficients the loop would only store zeros (of either sign, which no
    // later sample can tell apart).
    if (std::isfinite(a) && std::isfinite(b) &&
        std::all_of(std::begin(state_), std::end(state_), [](float s) { return s == 0.0f; }) &&
        std::all_of(input, input + 2 * frames, [](int32_t sample) { return sample == 0; })) {
        std::fill(output, output + 2 * frames, 0);
        return;
    }
    // The recurrences run on locals, stored back once: a member read in the
    // loop would be loaded (and its object's type checked) every sample.
    float state[4] = {state_[0], state_[1], state_[2], state_[3]};
    for (int32_t i = 0; i < frames; ++i) {
        for (int32_t ch = 0; ch < 2; ++ch) {
            // Entries 0 and 1 hold the first stage for left and right, 2 and 3 the second.
            float& s1 = state[ch];
            float& s2 = state[2 + ch];
            const float x = static_cast<float>(input[2 * i + ch]);
            s1 = a * x - b * s1;
            s2 = a * s1 - b * s2;
            // Truncated towards zero, and held inside 32 bits.
            const float clamped = std::fmax(-2147483520.0f, std::fmin(2147483520.0f, s2));
            output[2 * i + ch] = static_cast<int32_t>(clamped);
        }
    }
    std::copy(std::begin(state), std::end(state), std::begin(state_));
}

int32_t LowPassFilter::Serialize(std::string* text) {
    if (text == nullptr) {
        return -1;
    }
    DebugJsonWriter writer;
    writer.BeginObject();
    writer.WriteString("type", "lowpass_filter_order2");
    writer.WriteString("version", "veld2-1");
    float current = 0.0f;
    float target = 0.0f;
    {
        MutexHold hold(mutex_);
        current = CutoffLocked();
        target = target_;
    }
    writer.WriteNumber("cutoff_frequency_current", current);
    writer.WriteNumber("cutoff_frequency_target", target);
    writer.EndObject();
    *text += writer.Text();
    return 0;
}

}  // namespace sonmo
