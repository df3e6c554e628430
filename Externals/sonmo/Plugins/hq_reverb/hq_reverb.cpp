// The reverb's fixed-point frame loop, its coefficients and the bank reader.
// Every product of two fixed-point values is taken in 64 bits before its
// shift, so loud input or a large gain wraps at the store instead of
// overflowing mid-product.
#include "hq_reverb/hq_reverb.h"

#include <strings.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "sonmo/debug_json_writer.h"
#include "sonmo/file_system.h"
#include "sonmo_memory.h"

namespace sonmo {

// Runs a stereo reverb in fixed point and reads its presets from a bank file. A preset sets fade
// targets for 14 values; each block advances the fades, turns the current values into integer
// coefficients and runs the frame loop over delay lines cut from one allocation. SetFormat must
// have allocated those lines, or Process gives silence. A mutex guards the presets and fades. The
// 14 values are known by index throughout, so the order of this table must match Value, SetValue
// and the indexes used in SetTarget and ComputeCoefficients.
const char* const kHqReverbParameterNames[14] = {"density",
                                                 "diffusion",
                                                 "gain_hf",
                                                 "hf_reference",
                                                 "decay_time",
                                                 "decay_hf_ratio",
                                                 "air_absorbtion_gain_hf",
                                                 "gain",
                                                 "early_reflection_gain",
                                                 "early_reflection_delay",
                                                 "late_reverb_gain",
                                                 "late_reverb_delay",
                                                 "dry_gain",
                                                 "wet_gain"};

namespace {

// Longest block in frames. Fades and coefficients move once per block, so this bounds how coarse
// their steps are.
constexpr int32_t kMaxChunk = 128;
// Early line lengths, each three times the one before.
constexpr double kEarlySeconds[4] = {0.0015, 0.0045, 0.0135, 0.0405};
constexpr double kAllPassSeconds[4] = {0.0151, 0.0167, 0.0183, 0.0200};
// Five times kLateBase, the late lengths at density 1. The lines are sized for these, so a density
// up to 1 fits without a new allocation.
constexpr double kLateSeconds[4] = {0.1055, 0.1555, 0.2305, 0.3400};
constexpr double kLateBase[4] = {0.0211, 0.0311, 0.0461, 0.0680};
// About 9.966 (3 x log2 of 10) times kEarlySeconds, so 2^(-K / T) is the gain of a decay by 60 dB
// over T seconds.
constexpr double kEarlyDecayK[4] = {0.014948551, 0.044845648, 0.13453695, 0.40361086};

// Truncation towards zero into 32 bits; NaN gives 0 and values beyond the
// range stop at its ends, where a plain conversion would be undefined.
int32_t Trunc(double value) {
    // NaN is the one value that differs from itself.
    if (!(value == value)) {
        return 0;
    }
    if (value >= 2147483647.0) {
        return 2147483647;
    }
    if (value <= -2147483648.0) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(value);
}
// A sample offset: non-negative, below 2^31 (the lines' masks keep it inside).
uint32_t Offset(double value) {
    return static_cast<uint32_t>(std::max(0, Trunc(value)));
}

// The smallest power of two above trunc(x), as a bit count.
uint32_t PowerOfTwoAbove(uint32_t x) {
    // Strictly above: 64 gives 128 and 0 gives 1. A line of this size holds a delay of x frames,
    // and size - 1 serves as its index mask.
    uint32_t bits = 0;
    while (bits < 31 && (x >> bits) != 0) {
        ++bits;
    }
    return 1u << bits;
}

// (a × b) >> shift, the product taken in 64 bits; a product beyond them
// (a sum of three values times a clamped coefficient) wraps instead of
// overflowing.
inline int32_t Mul(int64_t a, int64_t b, int shift) {
    // Multiplied unsigned, where wrapping is defined, then shifted as signed, which rounds down:
    // 1000 x 8192 >> 14 is 500, and -1 x 1 >> 14 is -1.
    const auto product = static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(product >> shift)));
}
inline int32_t Wrap(int64_t value) {
    // Keeps the low 32 bits: 2147483648 becomes -2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

// a × b + c × d of 32-bit values: each product fits 64 bits, their sum
// wraps (only at the very ends of the range) instead of overflowing.
inline int64_t SumOfProducts(int32_t a, int32_t b, int32_t c, int32_t d) {
    return static_cast<int64_t>(static_cast<uint64_t>(static_cast<int64_t>(a) * b) +
                                static_cast<uint64_t>(static_cast<int64_t>(c) * d));
}

// One of the frame loop's four channels: an early line, a late line with its
// damping and the all-pass line the late line goes through.
struct ReverbChannel {
    int32_t* earlyData;
    uint32_t earlyMask;
    uint32_t earlyOffset;
    // Q14, whereas feedback, dampingCoefficient and allPassDecay are Q12.
    int32_t earlyDecay;
    int32_t* lateData;
    uint32_t lateMask;
    uint32_t lateLength;
    // How far back in the master line this channel takes its input; lateLength is the delay in its
    // own line.
    uint32_t lateTap;
    int32_t feedback;
    int32_t dampingCoefficient;
    // Filter state, not a setting: it changes with each frame and has to be copied back to
    // dampingState_ after the loop.
    int32_t damping;
    int32_t* allPassData;
    uint32_t allPassMask;
    uint32_t allPassOffset;
    int32_t allPassDecay;
};

// The channels go by value: a member call or a reference would check the
// local structure's address, which keeps it in memory instead of registers.
inline int32_t EarlyReflection(const ReverbChannel c, uint32_t i) {
    return Mul(c.earlyData[(i - c.earlyOffset) & c.earlyMask], c.earlyDecay, 14);
}
// Stores the early line's new value and gives it back for the stored mask.
inline uint32_t WriteEarly(const ReverbChannel c, uint32_t i, int32_t m, int32_t e) {
    // m holds half the sum of the four reflections, so the lines get sum / 2 - e back. That mix
    // keeps the total energy, and the decay comes from earlyDecay alone.
    const int32_t w = Wrap(static_cast<int64_t>(m) - e);
    c.earlyData[i & c.earlyMask] = w;
    return static_cast<uint32_t>(w);
}
// The late line's damped value, the channel's next damping state.
inline int32_t LateValue(const ReverbChannel c, uint32_t i, const int32_t* master,
                         uint32_t masterMask, int32_t inputGain) {
    const int32_t v = Wrap(
        static_cast<int64_t>(Mul(c.lateData[(i - c.lateLength) & c.lateMask], c.feedback, 12)) +
        Mul(master[(i - c.lateTap) & masterMask], inputGain, 14));
    // A one-pole low-pass. With v 1000, state 200 and coefficient 2048 (0.5) the result is 600; a
    // coefficient of 0 passes v unchanged.
    return Wrap(static_cast<int64_t>(v) +
                Mul(static_cast<int64_t>(c.damping) - v, c.dampingCoefficient, 12));
}
// The all-pass step of late value v: the decorrelated value and the value
// stored into the all-pass line.
struct AllPassStep {
    int32_t decorrelated;
    uint32_t stored;
};
// The same feed goes in with opposite signs, negative to the output and positive to the store,
// which is what lets it smear the sound in time without colouring it much. At feed 0 it is a plain
// delay with decay.
inline AllPassStep AllPass(const ReverbChannel c, uint32_t i, int32_t v, int32_t feed) {
    const int32_t d =
        Wrap(static_cast<int64_t>(
                 Mul(c.allPassData[(i - c.allPassOffset) & c.allPassMask], c.allPassDecay, 12)) -
             Mul(feed, v, 12));
    const int32_t a = Wrap(static_cast<int64_t>(v) + Mul(feed, d, 12));
    c.allPassData[i & c.allPassMask] = a;
    return {d, static_cast<uint32_t>(a)};
}

// The one-pole coefficient that gives gain g at cos0 (0 when g is nearly 1).
double LowPassCoefficient(double g, double cos0) {
    // Near 1 the division by 1 - g would blow up, and the filter would do next to nothing anyway.
    if (g >= 0.9999) {
        return 0.0;
    }
    // Solves for the pole whose squared amplitude gain is g. Running the filter twice therefore
    // gives an amplitude gain of g, while a single pass needs the gain squared first. For g 0.25
    // and cos0 0 the result is about 0.451. Rounding could push the root below 0, hence the clamp
    // where it is used.
    const double root = 2.0 * g * (1.0 - cos0) - g * g * (1.0 - cos0 * cos0);
    return (1.0 - g * cos0 - std::sqrt(std::max(root, 0.0))) / (1.0 - g);
}

// Bank numbers are big-endian: bytes 0, 0, 1, 2 read as 258.
uint32_t ReadFxbU32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
           static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

}  // namespace

// ---- presets and the bank ----

float HqReverbPreset::Value(int32_t index) const {
    // Has to list the fields in the same order as SetValue, or a loaded preset would fade to
    // shuffled values. An index outside 0 to 13 gives 0.
    const float values[14] = {density,
                              diffusion,
                              gainHf,
                              hfReference,
                              decayTime,
                              decayHfRatio,
                              airAbsorptionGainHf,
                              gain,
                              earlyReflectionGain,
                              earlyReflectionDelay,
                              lateReverbGain,
                              lateReverbDelay,
                              dryGain,
                              wetGain};
    return index >= 0 && index < 14 ? values[index] : 0.0f;
}

void HqReverbPreset::SetValue(int32_t index, float value) {
    float* fields[14] = {&density,
                         &diffusion,
                         &gainHf,
                         &hfReference,
                         &decayTime,
                         &decayHfRatio,
                         &airAbsorptionGainHf,
                         &gain,
                         &earlyReflectionGain,
                         &earlyReflectionDelay,
                         &lateReverbGain,
                         &lateReverbDelay,
                         &dryGain,
                         &wetGain};
    // Any other index is ignored.
    if (index >= 0 && index < 14) {
        *fields[index] = value;
    }
}

namespace fxb {

// Turns a bank value, 0 to 1, into the preset's unit. The index is the bank's parameter number,
// which counts the flag at 6, so 10 and 12 are the two delays that sit at 9 and 11 in the preset.
float ToPresetValue(int32_t index, float p) {
    switch (index) {
        case 3:
            // 0 gives 750, 0.4 gives 3000 and 1 gives 24000.
            return 750.0f * std::pow(2.0f, 5.0f * p);
        case 4:
            return 8.0f * p;
        case 10:
        case 12:
            return 0.1f * p;
        default:
            return p;
    }
}

// The inverse of ToPresetValue, with the same numbering: at index 3, 3000 gives 0.4. There the
// value must be above 0 for the logarithm.
float ToBankValue(int32_t index, float value) {
    switch (index) {
        case 3:
            return std::log2(value / 750.0f) / 5.0f;
        case 4:
            return value / 8.0f;
        case 10:
        case 12:
            return value / 0.1f;
        default:
            return value;
    }
}

}  // namespace fxb

namespace {

// Bank parameter p's place among the preset's fields: p6 is the limit flag,
// every other one a faded value in table order.
void ApplyBankValue(HqReverbPreset* preset, int32_t p, float value) {
    if (p == 6) {
        preset->decayHfLimit = value >= 0.5f;
        return;
    }
    // Parameters after the flag move down by one, so 7 goes to field 6. The conversion on the next
    // line still needs the bank's number p.
    const int32_t faded = p < 6 ? p : p - 1;
    preset->SetValue(faded, fxb::ToPresetValue(p, value));
}

}  // namespace

// Replaces *presets with the bank's programs. The old array goes first, so on failure the caller
// is left with null and a count of 0, not with the former bank. *presets must be null or come from
// SonmoAlloc.
bool loadBank(HqReverbPreset** presets, int32_t* count, const char* path) {
    SonmoFree(*presets);
    *presets = nullptr;
    *count = 0;
    FileSystemInterface* files = SonmoNewFileSystem();
    FileInterface* file = files != nullptr && path != nullptr ? files->OpenFile(path, 6) : nullptr;
    if (file == nullptr) {
        return false;
    }
    int64_t fileSize = -1;
    if (file->Seek(0, 2) == 0) {
        fileSize = file->Tell();
    }
    uint8_t header[fxb::kHeaderBytes];
    // The order matters: each test runs only if those before it passed, so the header bytes are
    // not looked at unless all of them were read.
    bool ok = fileSize >= 0 && file->Seek(0, 0) == 0 &&
              file->Read(header, 1, fxb::kHeaderBytes) == fxb::kHeaderBytes &&
              std::memcmp(header, fxb::kChunkMagic, 4) == 0 &&
              std::memcmp(header + 8, fxb::kBankMagic, 4) == 0 &&
              ReadFxbU32(header + 12) < fxb::kMaxVersion;
    const uint64_t programs = ok ? ReadFxbU32(header + 24) : 0;
    // The count must fit the file before anything is allocated for it.
    const uint64_t needed = static_cast<uint64_t>(fxb::kHeaderBytes + fxb::kReservedBytes) +
                            programs * static_cast<uint64_t>(fxb::kProgramBytes);
    if (ok && needed > static_cast<uint64_t>(fileSize)) {
        std::fprintf(stderr, "reverb bank %s: %llu programs do not fit its %lld bytes\n", path,
                     static_cast<unsigned long long>(programs), static_cast<long long>(fileSize));
        ok = false;
    }
    // Relative to the end of the header just read, where the reserved bytes begin.
    ok = ok && file->Seek(fxb::kReservedBytes, 1) == 0;
    HqReverbPreset* loaded = nullptr;
    // A bank with no programs is valid: it loads as null with count 0 and returns true.
    if (ok && programs > 0) {
        loaded = static_cast<HqReverbPreset*>(
            SonmoAlloc(programs * sizeof(HqReverbPreset), 0, __FILE__, "loadBank", __LINE__));
        ok = loaded != nullptr;
    }
    for (uint64_t i = 0; ok && i < programs; ++i) {
        HqReverbPreset& preset = loaded[i];
        // The block is raw memory, so each preset is constructed in place before its fields are
        // set. The array is later freed without destructor calls, so a preset must not own
        // anything.
        new (&preset) HqReverbPreset();
        uint8_t program[fxb::kProgramBytes];
        // The program's header is read and checked before the rest is read. One bad program
        // refuses the whole bank.
        ok = file->Read(program, 1, fxb::kProgramHeaderBytes) == fxb::kProgramHeaderBytes &&
             std::memcmp(program, fxb::kChunkMagic, 4) == 0 &&
             std::memcmp(program + 8, fxb::kProgramMagic, 4) == 0 &&
             std::memcmp(program + 16, fxb::kPluginId, 4) == 0 &&
             ReadFxbU32(program + 20) == fxb::kPluginVersion &&
             ReadFxbU32(program + 24) == static_cast<uint32_t>(fxb::kParameters) &&
             file->Read(program + fxb::kProgramHeaderBytes, 1,
                        fxb::kProgramBytes - fxb::kProgramHeaderBytes) ==
                 fxb::kProgramBytes - fxb::kProgramHeaderBytes;
        if (!ok) {
            break;
        }
        std::memcpy(preset.name, program + fxb::kProgramHeaderBytes, fxb::kNameBytes);
        // A name may fill all its bytes with no terminator of its own.
        preset.name[fxb::kNameBytes] = '\0';
        const uint8_t* values = program + fxb::kProgramHeaderBytes + fxb::kNameBytes;
        for (int32_t p = 0; p < fxb::kParameters; ++p) {
            const uint32_t bits = ReadFxbU32(values + 4 * p);
            float value = 0.0f;
            // The swapped bits are copied into the float, as a conversion would change the number.
            std::memcpy(&value, &bits, sizeof value);
            ApplyBankValue(&preset, p, value);
        }
    }
    files->CloseFile(file);
    if (!ok) {
        SonmoFree(loaded);
        return false;
    }
    *presets = loaded;
    *count = static_cast<int32_t>(programs);
    return true;
}

// ---- HqReverb ----

HqReverb::HqReverb() : impl_(SONMO_NEW(HqReverbImpl)) {}

HqReverb::~HqReverb() {
    SonmoDelete(impl_);
}

// Both buffers are interleaved stereo, two values per frame. Without an implementation the output
// is silence, not a copy of the input.
void HqReverb::Process(const int32_t* input, int32_t* output, int32_t frames) {
    if (impl_ == nullptr) {
        std::fill(output, output + 2 * static_cast<int64_t>(std::max(frames, 0)), 0);
        return;
    }
    while (frames > 0) {
        const int32_t chunk = std::min(frames, kMaxChunk);
        impl_->Process(input, output, chunk);
        input += 2 * chunk;
        output += 2 * chunk;
        frames -= chunk;
    }
}

bool HqReverb::SetFormat(int32_t id, int32_t flag, float sampleRate) {
    sampleRate_ = sampleRate;
    return impl_ != nullptr && impl_->SetFormat(id, flag, sampleRate);
}

bool HqReverb::IsActive(int32_t flag) {
    return impl_ != nullptr && impl_->IsActive(flag);
}

// Appends to `text` and returns 0, or -1 when there is nothing to write to or from.
int32_t HqReverb::Serialize(std::string* text) {
    if (text == nullptr || impl_ == nullptr) {
        return -1;
    }
    impl_->Dump(text);
    return 0;
}

bool HqReverb::LoadBank(const char* path) {
    return impl_ != nullptr && impl_->LoadBank(path);
}

bool HqReverb::SelectPreset(const char* name, float fadeSeconds) {
    return impl_ != nullptr && impl_->SelectPreset(name, fadeSeconds);
}

// ---- FadedParam ----

float FadedParam::Current() const {
    // Also covers a duration of 0, which is at its target from the start.
    if (elapsed >= duration) {
        return target;
    }
    // From 0 to 1 over 2 seconds, 0.5 seconds in gives 0.25.
    return duration > 0.0f ? start + (target - start) * elapsed / duration : start;
}

// ---- HqReverbImpl ----

HqReverbImpl::HqReverbImpl() {
    // Sets the default preset without a fade. `done` is still false then, so the first
    // AdvanceFades computes the coefficients.
    SetTarget(HqReverbPreset{}, 0.0f);
}

HqReverbImpl::~HqReverbImpl() {
    // The 13 lines all point into this one block, so a single free covers them.
    SonmoFree(memory_);
    SonmoFree(presets_);
}

bool HqReverbImpl::LoadBank(const char* path) {
    // Held over the whole load, since loadBank frees the array that SelectPreset and Dump read.
    MutexHold hold(mutex_);
    bankPath_.clear();
    // The selection is an index into the old array and must not survive it.
    selected_ = -1;
    const bool ok = loadBank(&presets_, &presetCount_, path);
    if (ok) {
        bankPath_ = path;
    }
    return ok;
}

// Names match without regard to case, and the first match wins. For an unknown or null name the
// fade goes to the default preset and the result is false.
bool HqReverbImpl::SelectPreset(const char* name, float fadeSeconds) {
    HqReverbPreset target;
    int32_t found = -1;
    {
        MutexHold hold(mutex_);
        for (int32_t i = 0; name != nullptr && i < presetCount_; ++i) {
            if (strcasecmp(presets_[i].name, name) == 0) {
                found = i;
                // Copied while the lock is held, as a later load may free the array. The block
                // ends before SetTarget, which takes the same mutex itself.
                target = presets_[i];
                break;
            }
        }
        selected_ = found;
    }
    SetTarget(target, fadeSeconds);
    return found >= 0;
}

// A new fade starts from the value reached so far, so changing presets in the middle of a fade
// does not jump.
void HqReverbImpl::SetTarget(const HqReverbPreset& preset, float fadeSeconds) {
    MutexHold hold(mutex_);
    for (int32_t i = 0; i < 14; ++i) {
        FadedParam& p = params_[i];
        const float value = preset.Value(i);
        if (fadeSeconds > 0.0f) {
            const float current = p.Current();
            float duration = fadeSeconds;
            // Density and the two delays move the read positions in the lines, so they get a
            // minimum time in proportion to the change: density by 0.5 takes at least 25 seconds.
            if (i == 0) {
                duration = std::max(std::fabs(current - value) * 50.0f, fadeSeconds);
            } else if (i == 9 || i == 11) {
                // A delay changed by 0.01 seconds takes at least 2 seconds.
                duration = std::max(std::fabs(current - value) * 200.0f, fadeSeconds);
            }
            p = FadedParam{current, value, 0.0f, duration, false};
        } else {
            // `done` stays false so that the next AdvanceFades still recomputes the coefficients
            // once.
            p = FadedParam{value, value, 0.0f, 0.0f, false};
        }
    }
}

float HqReverbImpl::CurrentValue(int32_t index) {
    MutexHold hold(mutex_);
    return index >= 0 && index < 14 ? params_[index].Current() : 0.0f;
}

bool HqReverbImpl::SetFormat(int32_t id, int32_t flag, float sampleRate) {
    rate_ = sampleRate;
    // Only id 2 with flag 0 is accepted. The rate has been stored by then either way.
    if (id != 2 || flag != 0) {
        return false;
    }
    // The lines are allocated at the first accepted call and kept after that.
    if (memory_ == nullptr) {
        AllocateLines();
    }
    // Without its lines the reverb would only give silence: the bus hears a refusal.
    return memory_ != nullptr;
}

// Before the allocation the sizes are 0; afterwards each is its mask + 1.
HqReverbImpl::Lines HqReverbImpl::LineSizes() const {
    Lines lines;
    lines.master = master_.mask + (memory_ != nullptr ? 1 : 0);
    for (int32_t j = 0; j < 4; ++j) {
        lines.early[j] = memory_ != nullptr ? early_[j].mask + 1 : 0;
        lines.allPass[j] = memory_ != nullptr ? allPass_[j].mask + 1 : 0;
        lines.late[j] = memory_ != nullptr ? late_[j].mask + 1 : 0;
        lines.earlyOffsets[j] = earlyOffsets_[j];
        lines.allPassOffsets[j] = allPassOffsets_[j];
    }
    return lines;
}

void HqReverbImpl::AllocateLines() {
    // Written as a negation so that NaN is refused too. The upper bound keeps the sizes below
    // moderate.
    if (!(rate_ > 0.0f) || rate_ > 1.0e6f) {
        return;
    }
    const double r = rate_;
    uint32_t sizes[13];
    // 0.23626563 seconds is the farthest tap: two delays of 0.1 plus 0.34375 x 0.1055 at density
    // 1. At 48000 Hz that is 11340 + 9 frames, so the master line gets 16384.
    sizes[0] = PowerOfTwoAbove(static_cast<uint32_t>(Trunc(r * 0.23626563) + 9));
    for (int32_t j = 0; j < 4; ++j) {
        sizes[1 + j] = PowerOfTwoAbove(Offset(r * kEarlySeconds[j]));
        sizes[5 + j] = PowerOfTwoAbove(Offset(r * kAllPassSeconds[j]));
        sizes[9 + j] = PowerOfTwoAbove(Offset(r * kLateSeconds[j]));
    }
    uint64_t total = 0;
    for (uint32_t size : sizes) {
        total += size;
    }
    memory_ = static_cast<int32_t*>(
        SonmoAlloc(total * sizeof(int32_t), 0, __FILE__, "AllocateLines", __LINE__));
    if (memory_ == nullptr) {
        return;
    }
    memoryLength_ = total;
    // The lines start zero-filled.
    longestLine_ = *std::max_element(std::begin(sizes), std::end(sizes));
    // Zeroed lines already count as silent, so silent input takes the shortcut in Process from the
    // first block.
    silentFrames_ = longestLine_;
    int32_t* at = memory_;
    // Same order as sizes: the master, four early, four all-pass, four late lines.
    Line* lines[13] = {&master_,     &early_[0],   &early_[1],   &early_[2],   &early_[3],
                       &allPass_[0], &allPass_[1], &allPass_[2], &allPass_[3], &late_[0],
                       &late_[1],    &late_[2],    &late_[3]};
    for (int32_t k = 0; k < 13; ++k) {
        lines[k]->data = at;
        lines[k]->mask = sizes[k] - 1;
        at += sizes[k];
    }
    for (int32_t j = 0; j < 4; ++j) {
        // These depend on the rate alone. The late lengths follow the density as well, so
        // ComputeCoefficients works them out.
        earlyOffsets_[j] = Offset(r * kEarlySeconds[j]);
        allPassOffsets_[j] = Offset(r * kAllPassSeconds[j]);
    }
}

// Depends on nothing but its arguments. lowPass, earlyDecay and lateInputGain come out in Q14,
// mixing in Q11 and the other gains in Q12; the shifts in the frame loop rely on these formats.
HqReverbImpl::Coefficients HqReverbImpl::ComputeCoefficients(const float v[14], float rate) {
    Coefficients c;
    const double R = rate;
    const double density = v[0];
    const double diffusion = v[1];
    const double decay = v[4];
    const double cos0 = std::cos(2.0 * 3.14159265358979323846 * v[3] / R);
    // 1. input low-pass
    const double g = std::max(static_cast<double>(v[2]), 0.0001);
    // g goes in unsquared because the input filter runs twice per frame.
    c.lowPass = Trunc(LowPassCoefficient(g, cos0) * 16384.0);
    // 2. taps
    const double earlyDelay = v[9];
    const double lateDelay = v[11];
    c.earlyTap = Offset(R * earlyDelay);
    const double t = earlyDelay + lateDelay;
    // Spreads the four late taps. At density 1 d0 is 0.1055, so the last three lie about 3.3, 13.2
    // and 36.3 ms behind the first.
    const double d0 = 0.0211 + 0.0844 * density;
    c.lateTaps[0] = Offset(R * t);
    c.lateTaps[1] = Offset(R * (t + 0.03125 * d0));
    c.lateTaps[2] = Offset(R * (t + 0.125 * d0));
    c.lateTaps[3] = Offset(R * (t + 0.34375 * d0));
    // 3. early gain and decay; a late delay of 0 is the limit, no decay at all
    c.earlyGain = Trunc(static_cast<double>(v[8]) * v[7] * 4096.0);
    for (int32_t j = 0; j < 4; ++j) {
        c.earlyDecay[j] =
            lateDelay > 0.0 ? Trunc(std::pow(2.0, -kEarlyDecayK[j] / lateDelay) * 16384.0) : 0;
    }
    // 4. late gain
    const double x = 1.0 - 0.5 * diffusion * diffusion * diffusion;
    const int64_t x14 = Trunc(x * 16384.0);
    const int64_t gain12 = Trunc(static_cast<double>(v[7]) * 4096.0);
    const int64_t late14 = Trunc(static_cast<double>(v[10]) * 16384.0);
    // Q12 x Q14 >> 14 stays in Q12: a gain of 4096, a late gain of 16384 and x14 of 8192 give
    // 2048.
    c.lateGain = Mul(Mul(gain12, late14, 14), x14, 14);
    // 5. late input gain
    const double u = decay > 0.0 ? std::pow(10.0, -3.0 * 0.1663 * (1.0 + density) / decay) : 0.0;
    c.lateInputGain =
        std::min(16384, Trunc(std::sqrt(std::max(1.059986 * (1.0 - u * u), 0.0)) * 16384.0));
    // 6. all-pass
    c.allPassFeed = Trunc(0.6 * diffusion * diffusion * diffusion * 4096.0);
    // With x as the diagonal, the other three entries of a row must be sqrt((1 - x²) / 3) for it
    // to keep energy; dividing by x gives the factor used in the loop. Diffusion 1 gives 2048,
    // which is 1.0 in Q11; diffusion 0 gives 0, and the lines do not mix.
    c.mixing = x != 0.0 ? Trunc(std::sqrt(std::max((1.0 - x * x) / 3.0, 0.0)) / x * 2048.0) : 0;
    for (int32_t j = 0; j < 4; ++j) {
        c.allPassDecay[j] =
            decay > 0.0 ? Trunc(std::pow(10.0, -3.0 * kAllPassSeconds[j] / decay) * 4096.0) : 0;
    }
    // 7. high-frequency ratio, limited by the air's absorption
    double h = v[5];
    const double air = v[6];
    // At 1 the logarithm would be 0 and there is no absorption to account for. With air 0.994 and
    // decay 10 the limit is about 0.334, so a ratio of 0.83 is cut to that; the limit is never
    // below 0.1.
    if (air < 1.0) {
        const double limit = air > 0.0 && decay > 0.0
                                 ? std::max(-3.0 / (std::log10(air) * 343.3 * decay), 0.1)
                                 : (air > 0.0 ? h : 0.1);
        h = std::min(h, limit);
    }
    // 8. late lines
    for (int32_t j = 0; j < 4; ++j) {
        const double length = kLateBase[j] * (1.0 + 4.0 * density);
        c.lateLengths[j] = Offset(length * R);
        // The gain of one trip through the line for a decay by 60 dB over `decay` seconds. For
        // 0.0211 seconds and decay 1 it is about 0.864, or 3540.
        const int32_t decay12 =
            decay > 0.0 ? Trunc(std::pow(10.0, -3.0 * length / decay) * 4096.0) : 0;
        c.feedback[j] = Mul(decay12, x14, 14);
        double damping = 0.0;
        // Damping is needed only when high frequencies are to fade faster than the rest. The test
        // on decay12 also guards the division below.
        if (h < 1.0 && decay12 != 0 && decay > 0.0 && h > 0.0) {
            // The high-frequency gain per trip divided by the gain feedback already applies, so
            // the filter adds just the extra loss.
            double gd = std::pow(10.0, -3.0 * length / (decay * h)) / (decay12 / 4096.0);
            gd = std::max(gd, 0.1);
            // Squared because this filter runs once per frame, unlike the input low-pass.
            gd *= gd;
            // The cap at 0.98 holds the filter's pole below 1.
            damping = gd >= 0.9999 ? 0.0 : std::min(LowPassCoefficient(gd, cos0), 0.98);
        }
        c.damping[j] = Trunc(damping * 4096.0);
    }
    // 9. dry and wet
    c.dry = Trunc(static_cast<double>(v[12]) * 4096.0);
    c.wet = Trunc(static_cast<double>(v[13]) * 4096.0);
    return c;
}

// The caller must hold mutex_, since the fades are read here.
void HqReverbImpl::UpdateCoefficientsLocked() {
    float values[14];
    for (int32_t i = 0; i < 14; ++i) {
        values[i] = params_[i].Current();
    }
    c_ = ComputeCoefficients(values, rate_);
}

void HqReverbImpl::AdvanceFades(float seconds) {
    MutexHold hold(mutex_);
    // Four entries stand for all 14: SetTarget gives index 1 the plain fade time, which the
    // remaining ones share, and 0, 9 and 11 may take longer.
    if (params_[0].done && params_[1].done && params_[9].done && params_[11].done) {
        return;
    }
    for (FadedParam& p : params_) {
        if (p.elapsed >= p.duration) {
            // Marked one call after the end is reached, and the update below still runs in that
            // call, so the coefficients have settled on the targets before the early return
            // applies.
            p.done = true;
        } else {
            p.elapsed += seconds;
        }
    }
    UpdateCoefficientsLocked();
}

// A non-zero flag refills the tail, and this call then reports active; with 0 it tells whether any
// tail is left.
bool HqReverbImpl::IsActive(int32_t flag) {
    if (flag != 0) {
        tailLevel_ = 2.0f;
        return true;
    }
    return tailLevel_ > 0.0f;
}

void HqReverbImpl::Process(const int32_t* input, int32_t* output, int32_t frames) {
    if (frames <= 0) {
        return;
    }
    // Runs before the test for lines, so fades keep time even while the output is silent.
    if (rate_ > 0.0f) {
        AdvanceFades(static_cast<float>(frames) / rate_);
    }
    if (memory_ == nullptr) {
        std::fill(output, output + 2 * frames, 0);
        return;
    }
    // The first block after a refill only drops 2 to 1; the blocks after it count down to 0 over
    // 1.6 x decay + 0.5 seconds, which is 2.9 seconds for a decay of 1.5.
    if (tailLevel_ > 1.0f) {
        tailLevel_ = 1.0f;
    } else {
        const float decay = params_[4].Current();
        const float s = decay > 0.0f ? 1.6f * decay + 0.5f : 0.5f;
        tailLevel_ = std::max(0.0f, tailLevel_ - static_cast<float>(frames) / (rate_ * s));
    }
    // Once zeros have been stored for as long as the longest line, every cell and filter state is
    // 0, so silent input can give nothing but silence.
    if (silenceShortcut_ && silentFrames_ >= longestLine_ &&
        std::all_of(input, input + 2 * frames, [](int32_t sample) { return sample == 0; })) {
        std::fill(output, output + 2 * frames, 0);
        // The index advances as it would in a processed block.
        index_ += static_cast<uint32_t>(frames);
        return;
    }
    uint32_t i = index_;
    // Every value the loop stores, or-ed together.
    uint32_t stored = 0;
    int32_t s1 = lowPassState_[0];
    int32_t s2 = lowPassState_[1];
    // Every line, mask, offset, coefficient and damping state is a local for
    // the block: a member would be loaded again after every store into a line
    // (which may alias it). The four channels are named structures, never
    // indexed, and made inline: a small array, or a structure whose address
    // goes to a call, would stay in memory, each access checked, where one
    // whose address is never taken becomes registers. Late line j goes
    // through all-pass line {1, 3, 0, 2}[j].
    int32_t* const masterData = master_.data;
    const uint32_t masterMask = master_.mask;
    const int32_t lowPass = c_.lowPass;
    const uint32_t earlyTap = c_.earlyTap;
    const int32_t earlyGain = c_.earlyGain;
    const int32_t lateGain = c_.lateGain;
    const int32_t lateInputGain = c_.lateInputGain;
    const int32_t allPassFeed = c_.allPassFeed;
    const int32_t mixing = c_.mixing;
    const int32_t dry = c_.dry;
    const int32_t wet = c_.wet;
    const auto channel = [this](int32_t line, int32_t allPass) __attribute__((always_inline)) {
        // Filled by position, so the order must follow the fields of ReverbChannel.
        return ReverbChannel{
            early_[line].data,      early_[line].mask,        earlyOffsets_[line],
            c_.earlyDecay[line],    late_[line].data,         late_[line].mask,
            c_.lateLengths[line],   c_.lateTaps[line],        c_.feedback[line],
            c_.damping[line],       dampingState_[line],      allPass_[allPass].data,
            allPass_[allPass].mask, allPassOffsets_[allPass], c_.allPassDecay[allPass]};
    };
    ReverbChannel c0 = channel(0, 1), c1 = channel(1, 3), c2 = channel(2, 0), c3 = channel(3, 2);
    const int32_t* in = input;
    int32_t* out = output;
    for (int32_t n = 0; n < frames; ++n, in += 2, out += 2) {
        // Every value is 32-bit as the lines store it; only the products and
        // the two sums of products before a shift are taken wider.
        const int32_t left = in[0];
        const int32_t right = in[1];
        // 1. input low-pass into the master line
        const int32_t x = Wrap(static_cast<int64_t>(left) + right);
        // Two equal one-pole stages in a row; a coefficient of 0 lets x through unchanged.
        s1 = Wrap(static_cast<int64_t>(x) + Mul(static_cast<int64_t>(s1) - x, lowPass, 14));
        s2 = Wrap(static_cast<int64_t>(s1) + Mul(static_cast<int64_t>(s2) - s1, lowPass, 14));
        // Written before the taps are read, so a tap of 0 gets this very frame.
        masterData[i & masterMask] = s2;
        // 2. early reflections
        const int32_t e0 = EarlyReflection(c0, i), e1 = EarlyReflection(c1, i),
                      e2 = EarlyReflection(c2, i), e3 = EarlyReflection(c3, i);
        // The delayed input plus half the sum of the reflections; WriteEarly then takes each
        // line's own one off again.
        const int32_t m = Wrap(static_cast<int64_t>(masterData[(i - earlyTap) & masterMask]) +
                               ((static_cast<int64_t>(e0) + e1 + e2 + e3) >> 1));
        stored |= WriteEarly(c0, i, m, e0) | WriteEarly(c1, i, m, e1) | WriteEarly(c2, i, m, e2) |
                  WriteEarly(c3, i, m, e3);
        // 3. late lines with their damping
        const int32_t v0 = c0.damping = LateValue(c0, i, masterData, masterMask, lateInputGain);
        const int32_t v1 = c1.damping = LateValue(c1, i, masterData, masterMask, lateInputGain);
        const int32_t v2 = c2.damping = LateValue(c2, i, masterData, masterMask, lateInputGain);
        const int32_t v3 = c3.damping = LateValue(c3, i, masterData, masterMask, lateInputGain);
        stored |= static_cast<uint32_t>(v0) | static_cast<uint32_t>(v1) |
                  static_cast<uint32_t>(v2) | static_cast<uint32_t>(v3);
        // 4. all-pass decorrelation
        const AllPassStep p0 = AllPass(c0, i, v0, allPassFeed);
        const AllPassStep p1 = AllPass(c1, i, v1, allPassFeed);
        const AllPassStep p2 = AllPass(c2, i, v2, allPassFeed);
        const AllPassStep p3 = AllPass(c3, i, v3, allPassFeed);
        stored |= p0.stored | p1.stored | p2.stored | p3.stored;
        // 5. the mixing matrix
        const int64_t d0w = p0.decorrelated, d1w = p1.decorrelated, d2w = p2.decorrelated,
                      d3w = p3.decorrelated;
        // Each output keeps its own line and adds the other three with signs that make the rows
        // orthogonal, so together with the factor x in feedback the mix neither gains nor loses
        // energy.
        const int32_t f0 = Wrap(d0w + Mul(mixing, d1w - d2w + d3w, 11));
        const int32_t f1 = Wrap(d1w + Mul(mixing, d2w - d0w + d3w, 11));
        const int32_t f2 = Wrap(d2w + Mul(mixing, d0w - d1w + d3w, 11));
        const int32_t f3 = Wrap(d3w - Mul(mixing, d0w + d1w + d2w, 11));
        c0.lateData[i & c0.lateMask] = f2;
        c1.lateData[i & c1.lateMask] = f0;
        c2.lateData[i & c2.lateMask] = f3;
        c3.lateData[i & c3.lateMask] = f1;
        stored |= static_cast<uint32_t>(s1) | static_cast<uint32_t>(s2) |
                  static_cast<uint32_t>(f0) | static_cast<uint32_t>(f1) |
                  static_cast<uint32_t>(f2) | static_cast<uint32_t>(f3);
        // Moved on after the last store, since all lines share one index within a frame.
        ++i;
        // 7. dry plus wet
        const int32_t wetLeft =
            Wrap(SumOfProducts(Wrap(static_cast<int64_t>(m) - e0), earlyGain, f0, lateGain) >> 12);
        const int32_t wetRight =
            Wrap(SumOfProducts(Wrap(static_cast<int64_t>(m) - e1), earlyGain, f1, lateGain) >> 12);
        // With dry at 4096 and wet at 0 an input of 1000 comes out as 1000.
        out[0] = Wrap(SumOfProducts(dry, left, wet, wetLeft) >> 12);
        out[1] = Wrap(SumOfProducts(dry, right, wet, wetRight) >> 12);
    }
    // The channels are copies, so the states are written back for the next block; the lines
    // themselves were written through pointers.
    dampingState_[0] = c0.damping;
    dampingState_[1] = c1.damping;
    dampingState_[2] = c2.damping;
    dampingState_[3] = c3.damping;

    index_ = i;
    lowPassState_[0] = s1;
    lowPassState_[1] = s2;
    // Counted by whole blocks: a block that stored anything starts the count
    // again after its end.
    silentFrames_ = stored == 0 ? std::min<uint64_t>(silentFrames_ + static_cast<uint64_t>(frames),
                                                     longestLine_)
                                : 0;
}

// Appends one JSON object with the current and target value of each parameter. The lock is taken
// before the first shared member is read.
int32_t HqReverbImpl::Dump(std::string* text) {
    if (text == nullptr) {
        return -1;
    }
    DebugJsonWriter writer;
    writer.BeginObject();
    writer.WriteString("type", "hq_reverb");
    writer.WriteString("version", "C++");
    MutexHold hold(mutex_);
    // selected_ is a valid index here because LoadBank clears it, under the same lock, whenever
    // the array changes.
    writer.WriteString("preset", selected_ >= 0 ? presets_[selected_].name : "user_defined");
    writer.WriteString("fxb_filename", bankPath_.empty() ? "none" : bankPath_.c_str());
    writer.BeginObject("parameters");
    for (int32_t k = 0; k < 14; ++k) {
        const std::string name = kHqReverbParameterNames[k];
        writer.WriteNumber((name + "_current").c_str(), params_[k].Current());
        writer.WriteNumber((name + "_target").c_str(), params_[k].target);
    }
    writer.EndObject();
    writer.EndObject();
    *text += writer.Text();
    return 0;
}

}  // namespace sonmo
