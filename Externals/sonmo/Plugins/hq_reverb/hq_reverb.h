// The reverb the game puts on "AUX1": an input low-pass, four early-reflection
// lines, four all-pass lines and four damped feedback lines mixed by a 4 x 4
// matrix, all in 32-bit fixed point over power-of-two delay lines. Presets
// come from a VST 2 bank (".fxb") and glide over a fade time. Owned by
// whoever attaches it; the audio thread processes it while the game's threads
// select presets and dump it under the implementation's lock.
#pragma once

#include <cstdint>
#include <string>

#include "sonmo/thread.h"
#include "sonmo_minibus_system.h"

namespace sonmo {

struct HqReverbPreset {
    float density = 1.0f;
    float diffusion = 1.0f;
    float gainHf = 0.89f;
    float hfReference = 5000.0f;
    float decayTime = 1.49f;
    float decayHfRatio = 0.83f;
    bool decayHfLimit = true;
    float airAbsorptionGainHf = 0.994f;
    float gain = 0.427f;
    float earlyReflectionGain = 0.0375f;
    float earlyReflectionDelay = 0.007f;
    float lateReverbGain = 0.945f;
    float lateReverbDelay = 0.011f;
    float dryGain = 1.0f;
    float wetGain = 0.2f;
    char name[29] = {};

    void SetDefaults() { *this = HqReverbPreset{}; }
    // The 14 faded values in their order (the limit flag is not faded).
    float Value(int32_t index) const;
    void SetValue(int32_t index, float value);
};

// The bank layout's numbers, shared with the writer in tools/sound_writer.
namespace fxb {
constexpr int32_t kHeaderBytes = 28;
constexpr int32_t kReservedBytes = 128;
constexpr int32_t kProgramBytes = 116;
constexpr int32_t kProgramHeaderBytes = 28;
constexpr int32_t kNameBytes = 28;
constexpr int32_t kParameters = 15;
constexpr uint32_t kMaxVersion = 3;
constexpr uint32_t kPluginVersion = 1;
constexpr char kChunkMagic[] = "CcnK";
constexpr char kBankMagic[] = "FxBk";
constexpr char kProgramMagic[] = "FxCk";
constexpr char kPluginId[] = "hr1S";
// The preset's value for bank parameter p (index 0..14) and back.
float ToPresetValue(int32_t index, float p);
float ToBankValue(int32_t index, float value);
}  // namespace fxb

// The names of the 14 faded values, as the dump spells them.
extern const char* const kHqReverbParameterNames[14];

// Loads the bank at `path` through the engine's file system into `presets`
// (freed first; SonmoAlloc'd array). False, with no preset, for any bad bank.
bool loadBank(HqReverbPreset** presets, int32_t* count, const char* path);

class HqReverbImpl;

class HqReverb : public DSPInterface {
public:
    HqReverb();
    ~HqReverb() override;

    void Process(const int32_t* input, int32_t* output, int32_t frames) override;
    bool SetFormat(int32_t id, int32_t flag, float sampleRate) override;
    bool IsActive(int32_t flag) override;
    int32_t Serialize(std::string* text) override;

    bool LoadBank(const char* path);
    bool SelectPreset(const char* name, float fadeSeconds);
    HqReverbImpl* Impl() { return impl_; }

private:
    HqReverbImpl* impl_ = nullptr;
};

// A faded value: the current value glides from start to target.
struct FadedParam {
    float start = 0.0f;
    float target = 0.0f;
    float elapsed = 0.0f;
    float duration = 0.0f;
    bool done = false;
    float Current() const;
};

class HqReverbImpl {
public:
    HqReverbImpl();
    ~HqReverbImpl();
    HqReverbImpl(const HqReverbImpl&) = delete;
    HqReverbImpl& operator=(const HqReverbImpl&) = delete;

    // At most 128 frames of interleaved stereo.
    void Process(const int32_t* input, int32_t* output, int32_t frames);
    bool SetFormat(int32_t id, int32_t flag, float sampleRate);
    bool IsActive(int32_t flag);
    int32_t Dump(std::string* text);

    bool LoadBank(const char* path);
    bool SelectPreset(const char* name, float fadeSeconds);
    void SetTarget(const HqReverbPreset& preset, float fadeSeconds);

    // Inspection for tests.
    struct Lines {
        uint32_t master = 0;
        uint32_t early[4] = {};
        uint32_t allPass[4] = {};
        uint32_t late[4] = {};
        uint32_t earlyOffsets[4] = {};
        uint32_t allPassOffsets[4] = {};
    };
    Lines LineSizes() const;
    float TailLevel() const { return tailLevel_; }
    // Every line and filter state holds zeros.
    bool StateIsSilent() const { return memory_ != nullptr && silentFrames_ >= longestLine_; }
    uint32_t Position() const { return index_; }
    float CurrentValue(int32_t index);
    int32_t PresetCount() const { return presetCount_; }
    const HqReverbPreset* Presets() const { return presets_; }
    int32_t SelectedPreset() const { return selected_; }

    // The fixed-point coefficients of one set of values at rate R, as the
    // frame loop uses them (the float peer of the benchmark quantises the
    // same way).
    struct Coefficients {
        int32_t lowPass = 0;
        uint32_t earlyTap = 0;
        uint32_t lateTaps[4] = {};
        int32_t earlyGain = 0;
        int32_t earlyDecay[4] = {};
        int32_t lateGain = 0;
        int32_t lateInputGain = 0;
        int32_t allPassFeed = 0;
        int32_t mixing = 0;
        int32_t allPassDecay[4] = {};
        uint32_t lateLengths[4] = {};
        int32_t feedback[4] = {};
        int32_t damping[4] = {};
        int32_t dry = 0;
        int32_t wet = 0;
    };
    static Coefficients ComputeCoefficients(const float values[14], float rate);
    Coefficients CurrentCoefficients() const { return c_; }
    // Off, every block runs the frame loop, silent or not: the loop the
    // silence shortcut must match, for the tests.
    void SetSilenceShortcutForTesting(bool on) { silenceShortcut_ = on; }

private:
    struct Line {
        int32_t* data = nullptr;
        uint32_t mask = 0;
    };
    void AllocateLines();
    void AdvanceFades(float seconds);
    void UpdateCoefficientsLocked();

    float rate_ = -1.0f;
    int32_t* memory_ = nullptr;
    uint64_t memoryLength_ = 0;
    uint32_t index_ = 0;
    int32_t lowPassState_[2] = {};
    Line master_;
    Line early_[4];
    uint32_t earlyOffsets_[4] = {};
    Line allPass_[4];
    uint32_t allPassOffsets_[4] = {};
    Line late_[4];
    int32_t dampingState_[4] = {};
    // The frames, up to the longest line's length, since the frame loop
    // last wrote anything but zero to a line or a filter state. At that
    // length every line holds zeros; with silence coming in, every output
    // sample is zero and the state stays so.
    uint64_t silentFrames_ = 0;
    uint32_t longestLine_ = 0;
    bool silenceShortcut_ = true;
    Coefficients c_;
    float tailLevel_ = 0.0f;
    FadedParam params_[14];
    HqReverbPreset* presets_ = nullptr;
    int32_t presetCount_ = 0;
    int32_t selected_ = -1;
    std::string bankPath_;
    Mutex mutex_;
};

}  // namespace sonmo
