// Mixing 64 voices for 10 s of output at 32 kHz through the engine's voices,
// buses and driver, beside a plain float mixing loop of ours over the same
// source buffers: the limit of what a mixer of these voices can cost. Both
// produce the same samples in the direct case (unit gain, no resampling),
// checked before timing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "sonmo/driver.h"

namespace {

// Mixes the same 64 looping voices with two interchangeable mixers, EngineMix and FloatMix, and
// times both. MakeSetup builds the sources and pitches, and both mixers hold a reference to that
// Setup, so it must outlive them. Each offers Block, which writes the next 1024 stereo frames and
// moves its voices on, so calls must follow one another in order. RunMix is the common timing
// loop, and in the direct case it first asks DirectOutputsAgree to compare the two outputs block
// by block.
constexpr int kVoices = 64;
constexpr int kBlock = 1024;
// Integer division drops the last half block: 320000 / 1024 gives 312 blocks, or 319488 frames,
// slightly under 10 s.
constexpr int kBlocks = 10 * 32000 / kBlock;
constexpr int kSourceFrames = 4096;

// A driver with no device behind it: blocks are pulled by calling FillBuffer directly, so the
// device hooks have nothing to do. It marks itself active on construction because no device start
// will do so.
class BenchDriver : public sonmo::DriverCallbackInterface {
public:
    BenchDriver() { active_ = true; }
    void Shutdown() override {}
    void Suspend() override {}
    void Resume() override {}
};

// MakeSetup fills this by position, so the order of the fields matters. The direct case is stereo
// at 32000 Hz, the resampled one mono at 22050 Hz.
struct Setup {
    bool resampled;
    int32_t channels;
    int32_t rate;
    std::vector<std::vector<int16_t>> sources;
    std::vector<float> pitches;
};

// Each voice gets a sine of its own frequency with a peak of 400, so even if 64 peaks coincide the
// sum is 25600, inside the 16-bit range.
Setup MakeSetup(bool resampled) {
    Setup setup{resampled, resampled ? 1 : 2, resampled ? 22050 : 32000, {}, {}};
    for (int v = 0; v < kVoices; ++v) {
        std::vector<int16_t> source(static_cast<size_t>(kSourceFrames) * setup.channels);
        for (size_t i = 0; i < source.size(); ++i) {
            // Small enough that 64 voices never saturate.
            source[i] =
                static_cast<int16_t>(400 * std::sin(0.01 * static_cast<double>(i) * (v + 1)));
        }
        setup.sources.push_back(std::move(source));
        // Spreads the pitches evenly from 0.5 to 2.0: voice 0 gets 0.5, voice 21 gets 1.0 and
        // voice 63 gets 2.0.
        setup.pitches.push_back(resampled ? 0.5f + 1.5f * v / (kVoices - 1) : 1.0f);
    }
    return setup;
}

// The engine: voices queued with the sources in four slots, re-queued as
// they free up, mixed block by block by the driver.
class EngineMix {
public:
    explicit EngineMix(const Setup& setup) : setup_(setup) {
        // The bus manager and the mixing state are global, so both are reset before any voice
        // exists; otherwise one run would inherit the buses and settings of the run before.
        sonmo::MiniBusManager::DestroyInstance();
        sonmo::MiniBusManager::GetInstance()->SetMixRate(32000);
        sonmo::GetMixingState() = sonmo::MixingState{};
        for (int v = 0; v < kVoices; ++v) {
            sonmo::DriverCallbackSource* voice = driver_.CreateDriverSource();
            voice->SetFormat(sonmo::TrackParams{setup.channels, setup.rate, 16, kSourceFrames}, 4);
            voice->SetPitch(setup.pitches[static_cast<size_t>(v)]);
            if (setup.resampled) {
                // Places the voices on a circle of radius 5 around the origin, 0.3 radians apart.
                const float position[3] = {std::cos(v * 0.3f) * 5, 0, std::sin(v * 0.3f) * 5};
                voice->Set3DParameter(7, position);
            }
            // Alternates the voices between two buses, so that the run includes the mixing of one
            // more bus besides the voices.
            voice->AttachToBus(0, v % 2 ? "MASTER" : "AUX1");
            voice->Play();
            voices_.push_back(voice);
        }
        // The slots must hold data before the first Block, since Block mixes first and refills
        // afterwards.
        Refill();
    }
    ~EngineMix() {
        // Voices go back to the driver while it and the buses still exist; driver_ is a member and
        // is destroyed only after this body.
        for (sonmo::DriverCallbackSource* voice : voices_) {
            driver_.DestroyDriverSource(voice);
        }
        sonmo::MiniBusManager::DestroyInstance();
    }
    void Block(int16_t* out) {
        driver_.FillBuffer(out, kBlock);
        Refill();
    }

private:
    // Tops up each voice until it takes no more. One quarter is 1024 frames, the length of an
    // output block, so at unit pitch a block uses up one slot.
    void Refill() {
        const int32_t quarter = kSourceFrames / 4;
        for (size_t v = 0; v < voices_.size(); ++v) {
            while (voices_[v]->CanQueueBuffer()) {
                int& next = nextQuarter_[v];
                // The offset counts samples and the size counts bytes. For stereo, quarter 3
                // starts at sample 3 * 1024 * 2 = 6144 and is 1024 * 2 * 2 = 4096 bytes long.
                voices_[v]->QueueBuffer(setup_.sources[v].data() +
                                            static_cast<size_t>(next * quarter * setup_.channels),
                                        quarter * setup_.channels * 2);
                // Going from quarter 3 back to 0 loops the source without a gap.
                next = (next + 1) % 4;
            }
        }
    }

    const Setup& setup_;
    BenchDriver driver_;
    std::vector<sonmo::DriverCallbackSource*> voices_;
    // The quarter each voice queues next. It is kept per voice because voices at different pitches
    // free their slots at different times.
    int nextQuarter_[kVoices] = {};
};

// The limit: floats, one pass per voice over the same sources, linear
// interpolation when resampling, then one conversion with saturation.
class FloatMix {
public:
    explicit FloatMix(const Setup& setup) : setup_(setup), positions_(kVoices, 0.0) {
        mix_.resize(static_cast<size_t>(kBlock) * 2);
    }
    void Block(int16_t* out) {
        std::fill(mix_.begin(), mix_.end(), 0.0f);
        for (int v = 0; v < kVoices; ++v) {
            const std::vector<int16_t>& source = setup_.sources[static_cast<size_t>(v)];
            double& position = positions_[static_cast<size_t>(v)];
            if (!setup_.resampled) {
                // Whole frames: an index that wraps, no arithmetic per sample
                // beyond the sums.
                size_t at = static_cast<size_t>(position);
                // This branch reads pairs of samples, which relies on the direct setup being
                // stereo; the branch below reads one sample per frame and relies on mono.
                const int16_t* frames = source.data();
                for (int i = 0; i < kBlock; ++i) {
                    mix_[2 * i] += frames[2 * at];
                    mix_[2 * i + 1] += frames[2 * at + 1];
                    if (++at == kSourceFrames) {
                        at = 0;
                    }
                }
                position = static_cast<double>(at);
                continue;
            }
            // Source frames per output frame: pitch 0.5 gives about 0.34, and pitch 2.0 gives
            // about 1.38.
            const float step =
                static_cast<float>(setup_.pitches[static_cast<size_t>(v)] * setup_.rate / 32000.0);
            // The left gain moves between 0.1 and 0.9 and the two gains sum to 1.
            const float left = 0.5f + 0.4f * std::cos(v * 0.3f);
            const float right = 1.0f - left;
            // An integer frame and a float fraction that carries into it.
            size_t a = static_cast<size_t>(position);
            float f = static_cast<float>(position - static_cast<double>(a));
            for (int i = 0; i < kBlock; ++i) {
                // The frame after the last is frame 0, so the interpolation runs smoothly across
                // the loop.
                const size_t b = a + 1 == kSourceFrames ? 0 : a + 1;
                const float s = source[a] + f * (source[b] - source[a]);
                mix_[2 * i] += s * left;
                mix_[2 * i + 1] += s * right;
                f += step;
                // A loop and not a single test, because a step above 1 can carry twice: 0.9 + 1.38
                // = 2.28 moves on two frames and leaves 0.28.
                while (f >= 1.0f) {
                    f -= 1.0f;
                    if (++a == kSourceFrames) {
                        a = 0;
                    }
                }
            }
            position = static_cast<double>(a) + f;
        }
        for (size_t i = 0; i < mix_.size(); ++i) {
            // Clamping comes before the cast, since converting an out-of-range float to int16_t is
            // undefined. In the direct case the sums are whole numbers that a float holds exactly,
            // so the cast loses nothing.
            out[i] = static_cast<int16_t>(std::clamp(mix_[i], -32768.0f, 32767.0f));
        }
    }

private:
    const Setup& setup_;
    std::vector<double> positions_;
    std::vector<float> mix_;
};

bool DirectOutputsAgree() {
    const Setup setup = MakeSetup(false);
    EngineMix engine(setup);
    FloatMix plain(setup);
    std::vector<int16_t> a(static_cast<size_t>(kBlock) * 2);
    std::vector<int16_t> b(a.size());
    // Forty blocks are 40960 frames, ten passes over the 4096-frame sources, so the wrap is
    // compared as well.
    for (int block = 0; block < 40; ++block) {
        engine.Block(a.data());
        plain.Block(b.data());
        if (a != b) {
            std::fprintf(stderr, "mix_bench: the engine and the float loop differ in block %d\n",
                         block);
            return false;
        }
    }
    return true;
}

template <typename Mixer>
void RunMix(benchmark::State& state, bool resampled) {
    if (!resampled && !DirectOutputsAgree()) {
        state.SkipWithError("outputs differ");
        return;
    }
    const Setup setup = MakeSetup(resampled);
    std::vector<int16_t> out(static_cast<size_t>(kBlock) * 2);
    for (auto _ : state) {
        // A new mixer per iteration starts the voices from the same position each time; its
        // construction and destruction are part of the measured time.
        Mixer mixer(setup);
        for (int block = 0; block < kBlocks; ++block) {
            mixer.Block(out.data());
        }
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_Mix64VoicesDirect_Engine(benchmark::State& state) {
    RunMix<EngineMix>(state, false);
}
void BM_Mix64VoicesDirect_FloatLoop(benchmark::State& state) {
    RunMix<FloatMix>(state, false);
}
void BM_Mix64VoicesResampled_Engine(benchmark::State& state) {
    RunMix<EngineMix>(state, true);
}
void BM_Mix64VoicesResampled_FloatLoop(benchmark::State& state) {
    RunMix<FloatMix>(state, true);
}

BENCHMARK(BM_Mix64VoicesDirect_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mix64VoicesDirect_FloatLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mix64VoicesResampled_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mix64VoicesResampled_FloatLoop)->Unit(benchmark::kMillisecond);

}  // namespace
