// The flight wind's layer mixing: eight looping mono noise layers of a
// ".zwvs" package streamed through the vehicle sounds' voices (raw segments
// decoded into each voice's ring, then resampled at a Q14 step and mixed at a
// Q14 volume into the plug-in's integer buffer), beside a plain float loop of
// ours that resamples and mixes the same samples at the same steps and
// volumes. Each layer alone is checked to agree within 2 LSB before timing.
//
// The rings are refilled synchronously before each block, as the decoding
// thread would between the audio thread's calls, so a tight loop never mixes
// from an empty ring and both sides do all of their work in the timed loop.
// What is measured: ring refill of raw data, fetch, interpolation and volume.
// What is not: the plug-in's RPM windows, envelopes, events and voice
// choice, its volume ramps (the volumes hold still), its positional output
// and the engine's bus behind it, and the Vorbis or Musepack decoding of
// compressed segments (bench_sonmo's decode benchmarks time those).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "VehicleSounds/vs_decoding.h"
#include "VehicleSounds/vs_stream.h"
#include "platform/bundle.h"
#include "sonmo_memory.h"
#include "sound_writer/zwvs_writer.h"

namespace {

using vehicle_sounds::VSSegment;
using vehicle_sounds::VSSound;
using vehicle_sounds::VSStream;

constexpr int32_t kLayers = 8;
constexpr int32_t kLayerRate = 22050;
// Not a multiple of the ring buffers, so every loop's seam is crossed.
constexpr int32_t kLayerFrames = 3 * kLayerRate + 77;
constexpr int32_t kOutputRate = 44100;
constexpr int32_t kBlock = 1024;
constexpr int32_t kBlocks = 10 * kOutputRate / kBlock;
constexpr int32_t kRingCount = 4;
constexpr int32_t kRingBytes = 4096;

// A voice that keeps its volume where the benchmark puts it, so no ramp runs.
class BenchVoice : public VSSound {
public:
    void RingSize(int32_t* count, int32_t* bytes) override {
        *count = kRingCount;
        *bytes = kRingBytes;
    }
    void HoldVolume(int32_t q14) { targetVolume_ = currentVolume_ = q14; }
};

struct Layer {
    std::vector<int16_t> samples;
    int32_t pitch = 16384;  // Q14
    int32_t volume = 0;     // Q14
};

// Noise bands of rising brightness (a one-pole low-pass of a repeatable
// LCG), pitched and weighted as a wind's layers are across its RPM range.
std::vector<Layer> MakeLayers() {
    std::vector<Layer> layers(kLayers);
    uint32_t seed = 12345;
    for (int32_t l = 0; l < kLayers; ++l) {
        Layer& layer = layers[static_cast<size_t>(l)];
        const float pole = 0.05f + 0.1f * static_cast<float>(l);
        float state = 0.0f;
        layer.samples.resize(kLayerFrames);
        for (int16_t& sample : layer.samples) {
            seed = seed * 1103515245u + 12345u;
            const float white = static_cast<float>(static_cast<int32_t>(seed >> 16) - 32768);
            state += pole * (white - state);
            sample = static_cast<int16_t>(std::lround(state * 0.5f));
        }
        layer.pitch = 12000 + 1500 * l;
        layer.volume = 2000 + 1100 * (l % 4);
    }
    return layers;
}

std::string WritePackage(const std::vector<Layer>& layers) {
    sound_writer::ZwvsPackage package;
    sound_writer::AppendZwvsChunk(&package.chunks, "Segm", {1, 0, 0, 0});
    for (const Layer& layer : layers) {
        for (const int16_t sample : layer.samples) {
            package.segmentData.push_back(static_cast<uint8_t>(sample & 0xFF));
            package.segmentData.push_back(static_cast<uint8_t>((sample >> 8) & 0xFF));
        }
    }
    // The engine's file system opens absolute names only inside the sandbox.
    const std::string path = platform::SandboxRoot() + "/bench_wind.zwvs";
    const std::vector<uint8_t> bytes = sound_writer::WriteZwvs(package);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
}

// The step the voices advance by per output frame, Q14 source frames.
int64_t StepOf(int32_t pitch) {
    return (static_cast<int64_t>(pitch) *
            ((static_cast<int64_t>(kLayerRate) << 14) / kOutputRate)) >>
           14;
}

// The plug-in's side: the package opened once, the voices bound to its
// segments as looping streamed layers.
class PluginMix {
public:
    PluginMix(const std::string& path, const std::vector<Layer>& layers, int32_t only)
        : stream_(path.c_str(), 0) {
        for (int32_t l = 0; l < kLayers; ++l) {
            if (only >= 0 && l != only) {
                continue;
            }
            VSSegment segment;
            segment.codec = 0;
            segment.rate = kLayerRate;
            segment.offset = l * kLayerFrames * 2;
            segment.size = kLayerFrames * 2;
            segment.frames = kLayerFrames;
            segment.mode = 0;
            auto voice = std::make_unique<BenchVoice>();
            if (!voice->Bind(&stream_, segment, true, kRingCount, kRingBytes)) {
                std::fprintf(stderr, "the wind layer %d of %s does not bind (package %s)\n", l,
                             path.c_str(), stream_.IsOpen() ? "open" : "not open");
                std::abort();
            }
            voice->HoldVolume(layers[static_cast<size_t>(l)].volume);
            pitches_.push_back(layers[static_cast<size_t>(l)].pitch);
            voices_.push_back(std::move(voice));
        }
    }
    void Block(int32_t* out) {
        std::fill(out, out + kBlock, 0);
        for (size_t v = 0; v < voices_.size(); ++v) {
            // The decoding thread's share, done here: fill every free buffer.
            while (voices_[v]->DecodeNext()) {
            }
            voices_[v]->MixBuffer(out, kBlock, kOutputRate, pitches_[v], 0, kBlock);
        }
    }

private:
    VSStream stream_;
    std::vector<std::unique_ptr<BenchVoice>> voices_;
    std::vector<int32_t> pitches_;
};

// Ours: each layer's samples looped, linearly interpolated at the same step
// in float, scaled by its volume and summed.
class FloatMix {
public:
    FloatMix(const std::vector<Layer>& layers, int32_t only) : layers_(layers) {
        for (int32_t l = 0; l < kLayers; ++l) {
            if (only < 0 || l == only) {
                active_.push_back(l);
                steps_.push_back(static_cast<double>(StepOf(layers[static_cast<size_t>(l)].pitch)) /
                                 16384.0);
                positions_.push_back(0.0);
            }
        }
    }
    void Block(float* out) {
        std::fill(out, out + kBlock, 0.0f);
        for (size_t v = 0; v < active_.size(); ++v) {
            const Layer& layer = layers_[static_cast<size_t>(active_[v])];
            const int16_t* samples = layer.samples.data();
            const double size = static_cast<double>(layer.samples.size());
            const float gain = static_cast<float>(layer.volume) / 16384.0f;
            const double step = steps_[v];
            double position = positions_[v];
            for (int32_t i = 0; i < kBlock; ++i) {
                const int32_t at = static_cast<int32_t>(position);
                const int32_t next = at + 1 < kLayerFrames ? at + 1 : 0;
                const float frac = static_cast<float>(position - at);
                const float s0 = samples[at];
                out[i] += gain * (s0 + frac * (static_cast<float>(samples[next]) - s0));
                position += step;
                if (position >= size) {
                    position -= size;
                }
            }
            positions_[v] = position;
        }
    }

private:
    const std::vector<Layer>& layers_;
    std::vector<int32_t> active_;
    std::vector<double> steps_;
    std::vector<double> positions_;
};

const std::vector<Layer>& Layers() {
    static const std::vector<Layer> layers = MakeLayers();
    return layers;
}

const std::string& PackagePath() {
    static const std::string path = WritePackage(Layers());
    return path;
}

// Before any timing: each layer alone, over every block of the run (loop
// seams included), agrees within 2 LSB; the integer side truncates twice a
// sample where ours rounds once.
void CheckEqual() {
    static bool checked = false;
    if (checked) {
        return;
    }
    checked = true;
    float largest = 0.0f;
    float worst = 0.0f;
    for (int32_t l = 0; l < kLayers; ++l) {
        PluginMix plugin(PackagePath(), Layers(), l);
        FloatMix ours(Layers(), l);
        std::vector<int32_t> a(kBlock);
        std::vector<float> b(kBlock);
        for (int32_t block = 0; block < kBlocks; ++block) {
            plugin.Block(a.data());
            ours.Block(b.data());
            for (int32_t i = 0; i < kBlock; ++i) {
                const float difference = std::fabs(static_cast<float>(a[static_cast<size_t>(i)]) -
                                                   b[static_cast<size_t>(i)]);
                largest = std::max(largest, std::fabs(b[static_cast<size_t>(i)]));
                worst = std::max(worst, difference);
                if (difference > 2.0f) {
                    std::fprintf(stderr, "layer %d, block %d, frame %d: plug-in %d, ours %.2f\n", l,
                                 block, i, a[static_cast<size_t>(i)],
                                 static_cast<double>(b[static_cast<size_t>(i)]));
                    std::abort();
                }
            }
        }
    }
    std::fprintf(stderr, "wind layers: peak %.0f, largest difference %.2f LSB\n",
                 static_cast<double>(largest), static_cast<double>(worst));
}

void BM_WindLayersPlugin(benchmark::State& state) {
    CheckEqual();
    std::vector<int32_t> out(kBlock);
    for (auto _ : state) {
        // Opening the package and binding the voices stay outside the timing.
        state.PauseTiming();
        auto plugin = std::make_unique<PluginMix>(PackagePath(), Layers(), -1);
        state.ResumeTiming();
        for (int32_t block = 0; block < kBlocks; ++block) {
            plugin->Block(out.data());
            benchmark::DoNotOptimize(out.data());
        }
        state.PauseTiming();
        plugin.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kBlocks * kBlock * kLayers);
}

void BM_WindLayersFloatLoop(benchmark::State& state) {
    CheckEqual();
    std::vector<float> out(kBlock);
    for (auto _ : state) {
        FloatMix ours(Layers(), -1);
        for (int32_t block = 0; block < kBlocks; ++block) {
            ours.Block(out.data());
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kBlocks * kBlock * kLayers);
}

}  // namespace

BENCHMARK(BM_WindLayersPlugin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindLayersFloatLoop)->Unit(benchmark::kMillisecond);
