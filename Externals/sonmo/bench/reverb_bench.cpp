// The reverb's fixed-point frame loop over 10 s of stereo noise at 44100 Hz,
// beside a plain float loop of ours with the same equations, lines and
// quantised coefficients. The integer feedback drifts from float, so before
// timing the two impulse responses are checked to differ by at least 60 dB
// less than their RMS.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "hq_reverb/hq_reverb.h"

namespace {

// Runs the same reverb in fixed point and in float over identical noise and times both.
// FloatReverb takes its line sizes and coefficients from the engine's own implementation, so the
// two differ in arithmetic and not in tuning. ImpulseResponsesAgree feeds an impulse through a
// fresh pair before timing and compares the tails. Both sides are driven in blocks of kBlock
// frames, so input lengths must be a multiple of that.
constexpr float kRate = 44100.0f;
constexpr int32_t kBlock = 128;
// Rounds down to whole blocks: 441000 / 128 gives 3445, so 440960 frames are processed.
constexpr int32_t kFrames = 10 * 44100 / kBlock * kBlock;

sonmo::HqReverbPreset Preset() {
    sonmo::HqReverbPreset preset;
    preset.dryGain = 0.5f;
    preset.wetGain = 1.0f;
    return preset;
}

// The same loop in float: coefficients are the fixed-point ones divided by
// their scale, line lengths and taps the same.
class FloatReverb {
public:
    // The probe gets the same format as MakeFixed uses, so its line sizes match the reverb being
    // compared. The lines start at zero, so both sides begin silent.
    FloatReverb() {
        sonmo::HqReverb probe;
        probe.SetFormat(2, 0, kRate);
        lines_ = probe.Impl()->LineSizes();
        float values[14];
        const sonmo::HqReverbPreset preset = Preset();
        for (int32_t i = 0; i < 14; ++i) {
            values[i] = preset.Value(i);
        }
        c_ = sonmo::HqReverbImpl::ComputeCoefficients(values, kRate);
        master_.assign(lines_.master, 0.0f);
        for (int j = 0; j < 4; ++j) {
            early_[j].assign(lines_.early[j], 0.0f);
            allPass_[j].assign(lines_.allPass[j], 0.0f);
            late_[j].assign(lines_.late[j], 0.0f);
        }
    }

    void Process(const int32_t* in, int32_t* out, int32_t frames) {
        // Each divisor is the scale of its own coefficient, 16384, 4096 or 2048, so a stored 8192
        // over 16384 becomes 0.5. A wrong divisor would change the gain of that path.
        const float a = c_.lowPass / 16384.0f;
        const float feed = c_.allPassFeed / 4096.0f;
        const float mix = c_.mixing / 2048.0f;
        const float earlyGain = c_.earlyGain / 4096.0f;
        const float lateGain = c_.lateGain / 4096.0f;
        const float lateInput = c_.lateInputGain / 16384.0f;
        const float dry = c_.dry / 4096.0f;
        const float wet = c_.wet / 4096.0f;
        static constexpr int kAllPassOf[4] = {1, 3, 0, 2};
        for (int32_t n = 0; n < frames; ++n) {
            const float left = static_cast<float>(in[2 * n]);
            const float right = static_cast<float>(in[2 * n + 1]);
            const float x = left + right;
            // Two one-pole low-passes in series. With a at 0 the input passes unchanged, and a
            // larger a keeps more of the previous value; the states carry over between blocks.
            s1_ = x + (s1_ - x) * a;
            s2_ = s1_ + (s2_ - s1_) * a;
            // Written before the taps below are read, so that the master line already holds the
            // current frame.
            At(master_, i_) = s2_;
            float e[4];
            for (int j = 0; j < 4; ++j) {
                // The delayed values are read before the same lines are written at i_, and the
                // copies in e serve the feedback and the output further down.
                e[j] = At(early_[j], i_ - lines_.earlyOffsets[j]) * (c_.earlyDecay[j] / 16384.0f);
            }
            // Half the sum of the four delayed values is shared among the early lines; each then
            // takes back m less its own output.
            const float m = At(master_, i_ - c_.earlyTap) + (e[0] + e[1] + e[2] + e[3]) * 0.5f;
            for (int j = 0; j < 4; ++j) {
                At(early_[j], i_) = m - e[j];
            }
            float v[4];
            for (int j = 0; j < 4; ++j) {
                v[j] = At(late_[j], i_ - c_.lateLengths[j]) * (c_.feedback[j] / 4096.0f) +
                       At(master_, i_ - c_.lateTaps[j]) * lateInput;
                // Damping is another one-pole filter inside the loop, smoothing each late line's
                // signal before it reaches the all-pass and the feedback.
                v[j] += (damping_[j] - v[j]) * (c_.damping[j] / 4096.0f);
                damping_[j] = v[j];
            }
            float d[4];
            for (int j = 0; j < 4; ++j) {
                const int k = kAllPassOf[j];
                d[j] = At(allPass_[k], i_ - lines_.allPassOffsets[k]) *
                           (c_.allPassDecay[k] / 4096.0f) -
                       feed * v[j];
                At(allPass_[k], i_) = v[j] + feed * d[j];
            }
            // The signs make the four rows mutually orthogonal, so the mix spreads energy between
            // the lines and scales the total evenly by 1 + 3 * mix * mix. Changing one sign would
            // break that and alter the decay.
            const float f0 = d[0] + mix * (d[1] - d[2] + d[3]);
            const float f1 = d[1] + mix * (d[2] - d[0] + d[3]);
            const float f2 = d[2] + mix * (d[0] - d[1] + d[3]);
            const float f3 = d[3] - mix * (d[0] + d[1] + d[2]);
            At(late_[0], i_) = f2;
            At(late_[1], i_) = f0;
            At(late_[2], i_) = f3;
            At(late_[3], i_) = f1;
            ++i_;
            out[2 * n] =
                static_cast<int32_t>(dry * left + wet * ((m - e[0]) * earlyGain + f0 * lateGain));
            out[2 * n + 1] =
                static_cast<int32_t>(dry * right + wet * ((m - e[1]) * earlyGain + f1 * lateGain));
        }
    }

private:
    static float& At(std::vector<float>& line, uint32_t position) {
        // The mask replaces a modulo and requires a power-of-two size. Positions before the start
        // wrap as unsigned numbers: 0 - 100 in a line of 256 lands on index 156.
        return line[position & (line.size() - 1)];
    }

    sonmo::HqReverbImpl::Lines lines_;
    sonmo::HqReverbImpl::Coefficients c_;
    std::vector<float> master_;
    std::vector<float> early_[4];
    std::vector<float> allPass_[4];
    std::vector<float> late_[4];
    float damping_[4] = {};
    float s1_ = 0.0f;
    float s2_ = 0.0f;
    // Counts frames and is never reset. Its overflow at 2^32 does no harm, because the
    // power-of-two line sizes divide that range evenly.
    uint32_t i_ = 0;
};

void RunFixed(sonmo::HqReverb& reverb, const std::vector<int32_t>& in, std::vector<int32_t>* out) {
    for (int32_t at = 0; at < static_cast<int32_t>(in.size() / 2); at += kBlock) {
        reverb.Process(in.data() + 2 * at, out->data() + 2 * at, kBlock);
    }
}
void RunFloat(FloatReverb& reverb, const std::vector<int32_t>& in, std::vector<int32_t>* out) {
    for (int32_t at = 0; at < static_cast<int32_t>(in.size() / 2); at += kBlock) {
        reverb.Process(in.data() + 2 * at, out->data() + 2 * at, kBlock);
    }
}

// The caller owns the result and has to delete it. The format is set before the preset, and the
// preset is the one FloatReverb uses.
sonmo::HqReverb* MakeFixed() {
    auto* reverb = new sonmo::HqReverb();
    reverb->SetFormat(2, 0, kRate);
    reverb->Impl()->SetTarget(Preset(), 0.0f);
    return reverb;
}

// Two seconds of impulse response from each; the difference's RMS in dB
// below the response's.
bool ImpulseResponsesAgree() {
    // 88192 frames make exactly 689 blocks of 128.
    std::vector<int32_t> in(2 * 2 * 44096, 0);
    // A large impulse keeps the rounding of the integer side small beside the response.
    in[0] = in[1] = 1 << 24;
    std::vector<int32_t> fixed(in.size()), floating(in.size());
    sonmo::HqReverb* reverb = MakeFixed();
    RunFixed(*reverb, in, &fixed);
    delete reverb;
    FloatReverb peer;
    RunFloat(peer, in, &floating);
    double signal = 0.0;
    double difference = 0.0;
    // Starts at 2 to leave out frame 0, where the dry impulse itself would swamp the signal sum
    // and hide errors in the tail.
    for (size_t i = 2; i < in.size(); ++i) {
        signal += static_cast<double>(fixed[i]) * fixed[i];
        difference += (static_cast<double>(fixed[i]) - floating[i]) * (fixed[i] - floating[i]);
    }
    const double db = 10.0 * std::log10(difference / signal);
    std::fprintf(stderr, "reverb_bench: float loop differs by %.1f dB of the response\n", db);
    // -60 dB means the difference has at most a thousandth of the response's RMS. A silent
    // fixed-point response gives infinity or NaN here, and both fail the test.
    return db <= -60.0;
}

std::vector<int32_t> Noise() {
    std::vector<int32_t> in(2 * static_cast<size_t>(kFrames));
    uint32_t seed = 12345;
    for (int32_t& s : in) {
        seed = seed * 1664525u + 1013904223u;
        // The upper 16 bits less 32768 give values from -32768 to 32767. The fixed seed makes the
        // noise the same for both benchmarks.
        s = static_cast<int32_t>(seed >> 16) - 32768;
    }
    return in;
}

void BM_Reverb10s_FixedPoint(benchmark::State& state) {
    if (!ImpulseResponsesAgree()) {
        state.SkipWithError("the impulse responses differ");
        return;
    }
    const std::vector<int32_t> in = Noise();
    std::vector<int32_t> out(in.size());
    sonmo::HqReverb* reverb = MakeFixed();
    for (auto _ : state) {
        // The reverb keeps its state from one iteration to the next, so later passes start with
        // the tail of the one before.
        RunFixed(*reverb, in, &out);
        benchmark::DoNotOptimize(out.data());
    }
    delete reverb;
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_Reverb10s_FixedPoint)->Unit(benchmark::kMillisecond);

void BM_Reverb10s_FloatLoop(benchmark::State& state) {
    if (!ImpulseResponsesAgree()) {
        state.SkipWithError("the impulse responses differ");
        return;
    }
    const std::vector<int32_t> in = Noise();
    std::vector<int32_t> out(in.size());
    FloatReverb reverb;
    for (auto _ : state) {
        RunFloat(reverb, in, &out);
        benchmark::DoNotOptimize(out.data());
    }
    // Items are stereo frames, counted as in the fixed-point run, so the two rates compare
    // directly.
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_Reverb10s_FloatLoop)->Unit(benchmark::kMillisecond);

}  // namespace
