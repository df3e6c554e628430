/*
 * Mixes one voice's queued 16-bit PCM into a stereo accumulator, with gains, panning, doppler and
 * pitch held in Q14 fixed point (16384 is 1.0). QueueBuffer fills a ring of slots; Mix moves the
 * pitch glide on, derives left and right gains and the step through the source, then takes either
 * the copying path or the interpolating one. Both paths end in MixWithGains, which smooths gain
 * changes, and both retire the slots they use up. The voice mutex guards queue, state and
 * parameters, while the work buffers carry no lock. SetFormat has to come before the first Mix,
 * since frame size and rate ratio come from it.
 */
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "sonmo/debug_json_writer.h"
#include "sonmo/driver.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sonmo {

namespace {

// The work buffers every voice shares (the source frames a mix fetches, and
// the resampled frames); only the render thread mixes.
struct WorkBuffer {
    // Bytes allocated at `data`; 0 goes with a null pointer, so the next request allocates.
    int32_t capacity = 0;
    uint8_t* data = nullptr;
};
WorkBuffer gWork;
WorkBuffer gResampled;

// Returns room for at least `bytes` bytes, or null when the allocation fails. The buffer only
// grows, and growing throws the old contents away, so a pointer from an earlier call on the same
// buffer is dead after a larger request.
uint8_t* GetBuffer(WorkBuffer& buffer, int32_t bytes) {
    if (buffer.capacity < bytes) {
        SonmoFree(buffer.data);
        buffer.data = static_cast<uint8_t*>(SONMO_ALLOC(static_cast<uint64_t>(bytes)));
        // A failed allocation puts the capacity back to 0; with the old value kept, the next call
        // would hand out the null pointer as a large enough buffer.
        buffer.capacity = buffer.data != nullptr ? bytes : 0;
    }
    return buffer.data;
}

uint8_t* GetWorkBuffer(int32_t bytes) {
    return GetBuffer(gWork, bytes);
}

// The steady stretch of a mix, frames [from, to) of a run at constant
// gains: out += (sample × gain) >> 14 per channel. Gains that fit 16 bits
// (every gain up to unity and most past it) take four or eight frames at a
// time, whose 16 × 16-bit products are the plain loop's exactly.
void AddAtSteadyGains(int32_t* out, const int16_t* run, int32_t channels, int32_t from,
                      int32_t to, int32_t left, int32_t right) {
    // The vector loops and the plain loops share this index: the plain ones finish the last frames
    // (up to three in stereo, seven in mono), or do the whole stretch when a gain does not fit 16
    // bits.
    int32_t i = from;
#if defined(__SSE2__)
    if (left >= INT16_MIN && left <= INT16_MAX && right >= INT16_MIN && right <= INT16_MAX) {
        // Left goes in the low half of each 32-bit lane and right in the high half, matching the
        // order of interleaved samples in memory.
        const __m128i gains = _mm_set1_epi32(static_cast<int32_t>(
            (static_cast<uint32_t>(static_cast<uint16_t>(right)) << 16) |
            static_cast<uint16_t>(left)));
        const auto add4 = [gains](int32_t* at, __m128i samples) {
            // Four frames, left and right samples alternating.
            const __m128i low = _mm_mullo_epi16(samples, gains);
            // The low and high halves of the signed products are computed apart; interleaving them
            // rebuilds full 32-bit values before the shift.
            const __m128i high = _mm_mulhi_epi16(samples, gains);
            const __m128i first = _mm_srai_epi32(_mm_unpacklo_epi16(low, high), 14);
            const __m128i second = _mm_srai_epi32(_mm_unpackhi_epi16(low, high), 14);
            auto* o = reinterpret_cast<__m128i*>(at);
            _mm_storeu_si128(o, _mm_add_epi32(_mm_loadu_si128(o), first));
            _mm_storeu_si128(o + 1, _mm_add_epi32(_mm_loadu_si128(o + 1), second));
        };
        if (channels == 2) {
            for (; i + 4 <= to; i += 4) {
                add4(out + 2 * i,
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(run + 2 * i)));
            }
        } else {
            for (; i + 8 <= to; i += 8) {
                const __m128i samples =
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(run + i));
                // Doubles each mono sample (s0 s1 becomes s0 s0 s1 s1), so the same gain pattern
                // serves both ears.
                add4(out + 2 * i, _mm_unpacklo_epi16(samples, samples));
                add4(out + 2 * i + 8, _mm_unpackhi_epi16(samples, samples));
            }
        }
    }
#endif
    if (channels == 2) {
        for (; i < to; ++i) {
            // At gain 8192 a sample of 1000 adds (1000 × 8192) >> 14 = 500. The shift rounds down,
            // so a sample of -1 adds -1 rather than 0.
            out[2 * i] += (run[2 * i] * left) >> 14;
            out[2 * i + 1] += (run[2 * i + 1] * right) >> 14;
        }
    } else {
        for (; i < to; ++i) {
            out[2 * i] += (run[i] * left) >> 14;
            out[2 * i + 1] += (run[i] * right) >> 14;
        }
    }
}

// Linear interpolation of `count` frames of `samples` from position `f`
// (Q14 frames) on, `step` apart: a + ((weight × (b − a)) >> 14) per
// channel, which always lies between a and b. Plain code: the neighbours'
// loads depend on the position, and SSE2 gathers of them measured slower
// than this loop; the gains are then applied by AddAtSteadyGains.
void Interpolate(int16_t* run, const int16_t* samples, int32_t channels, int64_t f, int32_t step,
                 int32_t count) {
    for (int32_t i = 0; i < count; ++i, f += step) {
        // Position 24576 is frame 1 with weight 8192, halfway to frame 2: neighbours 100 and 200
        // give 150. The frame after the position is read even at weight 0, so the caller must
        // limit `count` to positions that have both neighbours.
        const int32_t weight = static_cast<int32_t>(f & 16383);
        const int16_t* a = samples + static_cast<size_t>(f >> 14) * channels;
        const int16_t* b = a + channels;
        run[static_cast<size_t>(i) * channels] =
            static_cast<int16_t>(a[0] + ((weight * (b[0] - a[0])) >> 14));
        if (channels == 2) {
            run[2 * static_cast<size_t>(i) + 1] =
                static_cast<int16_t>(a[1] + ((weight * (b[1] - a[1])) >> 14));
        }
    }
}

float Dot(const Vector3& a, const Vector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
float Length(const Vector3& v) {
    return std::sqrt(Dot(v, v));
}
Vector3 Minus(const Vector3& a, const Vector3& b) {
    return Vector3{a.x - b.x, a.y - b.y, a.z - b.z};
}
Vector3 Cross(const Vector3& a, const Vector3& b) {
    return Vector3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Truncates toward zero: 0.5 gives 8192, 0.99999 gives 16383. The scaled value has to fit 32 bits,
// and NaN has no defined result, so callers sort such input out first.
int32_t Q14(double value) {
    return static_cast<int32_t>(value * 16384.0);
}

}  // namespace

// Takes no lock, so it must not run while a voice is mixing. Both buffers go back to the empty
// state, and a later mix simply allocates again.
void ReleaseVoiceWorkBuffer() {
    SonmoFree(gWork.data);
    gWork = WorkBuffer{};
    SonmoFree(gResampled.data);
    gResampled = WorkBuffer{};
}

// A gain ramp lasts 3 ms, for example 144 frames at a mix rate of 48000. The ring starts with a
// single slot, which SetFormat counts as one of the requested buffers.
DriverCallbackSource::DriverCallbackSource(int32_t number)
    : number_(number), maxDistance_(FLT_MAX) {
    generator_.voice = this;
    rampLength_ = static_cast<int32_t>(GetMixingState().mixRate * 0.003);
    slots_.resize(1);
}

DriverCallbackSource::~DriverCallbackSource() {
    MutexHold hold(mutex_);
    slots_.clear();
}

// The caller must hold the mutex. Resetting a slot marks it free and forgets its data pointer; the
// memory itself stays with whoever queued it.
void DriverCallbackSource::FreeAllSlots() {
    for (Slot& slot : slots_) {
        slot = Slot{};
    }
    writeIndex_ = 0;
    readIndex_ = 0;
    byteCounter_ = 0;
}

// Derives all that depends on the format and sizes the ring. Emitter::LoadAsync calls it at most
// once per emitter, which matters because the resize below adds to the slots already there.
void DriverCallbackSource::SetFormat(const TrackParams& format, int32_t bufferCount) {
    MutexHold hold(mutex_);
    format_ = format;
    // 16-bit stereo gives 4. The lower bound of 1 keeps later divisions by this value defined for
    // odd formats.
    bytesPerFrame_ = std::max(1, format.bitsPerSample / 8 * format.channels);
    const int32_t mixRate = GetMixingState().mixRate;
    rateRatio_ = mixRate > 0 ? static_cast<float>(format.sampleRate) / mixRate : 0.0f;
    const float chunk = GetMixingState().chunkQ14 / 16384.0f;
    // With a ratio of 1 and a chunk of 0.01 s the step limit is 0.25 / 0.0102, about 24.5, and the
    // pitch limit about 8.4. Without a usable rate or chunk both limits keep their former values.
    if (rateRatio_ != 0.0f && chunk > 0.0f) {
        // A mix never consumes more than a quarter second of source (less
        // 2 %), and the pitch leaves room for the largest doppler factor.
        maxStep_ = rateRatio_ * 0.25f / (chunk * 1.02f);
        maxPitch_ = maxStep_ / rateRatio_ / 2.9f;
    }
    const int32_t count = std::max(1, bufferCount);
    // One slot exists from construction, so asking for 4 buffers adds 3.
    slots_.resize(slots_.size() + static_cast<size_t>(count - 1));
    slotCount_ = static_cast<int32_t>(slots_.size());
    if (slots_.empty()) {
        state_ = kFailed;
    }
}

void DriverCallbackSource::Play() {
    MutexHold hold(mutex_);
    if (state_ != kFailed) {
        state_ = kPlaying;
    }
}

// Empties the queue and zeroes the current gains, so a voice that has mixed before ramps up from
// silence when it plays again. A failed voice is left as it is.
void DriverCallbackSource::Stop() {
    MutexHold hold(mutex_);
    if (state_ == kFailed) {
        return;
    }
    state_ = kStopped;
    FreeAllSlots();
    currentLeft_ = 0;
    currentRight_ = 0;
}

// Keeps the queue, so playing again goes on at the same frame; the zeroed gains make it ramp up
// instead of jumping to full level.
void DriverCallbackSource::Pause() {
    MutexHold hold(mutex_);
    if (state_ == kPlaying) {
        state_ = kPaused;
        currentLeft_ = 0;
        currentRight_ = 0;
    }
}

// Drops the queue and the byte counter but, unlike Stop, leaves the current gains alone and ends
// in kInitial.
void DriverCallbackSource::Rewind() {
    MutexHold hold(mutex_);
    if (!slots_.empty()) {
        state_ = kInitial;
        FreeAllSlots();
    }
}

// A playing voice whose read slot is empty reports kStopped while state_ stays kPlaying, so
// queueing more data lets it sound again without a new Play. Emitter::Update uses this to notice
// both the end of a sound and starvation.
int32_t DriverCallbackSource::GetState() {
    MutexHold hold(mutex_);
    if (state_ == kPlaying && (slots_.empty() || slots_[static_cast<size_t>(readIndex_)].free)) {
        return kStopped;
    }
    return state_;
}

int32_t DriverCallbackSource::GetBytePosition() {
    MutexHold hold(mutex_);
    return byteCounter_;
}

// Has to follow Rewind, which sets the counter to 0. A position past the start also makes the next
// mix ramp up from silence, as the sound then begins in mid-wave.
void DriverCallbackSource::SetBytePosition(int32_t position) {
    MutexHold hold(mutex_);
    byteCounter_ = position;
    if (position > 0) {
        restartFromSilence_ = 1;
    }
}

bool DriverCallbackSource::CanQueueBuffer() {
    MutexHold hold(mutex_);
    return state_ != kFailed && !slots_.empty() && slots_[static_cast<size_t>(writeIndex_)].free;
}

// Stores the pointer, not a copy, so the memory must stay valid and unchanged until its slot is
// retired or the queue emptied. Bad input or a full ring is ignored without a report; callers ask
// CanQueueBuffer first.
void DriverCallbackSource::QueueBuffer(const void* data, int32_t bytes) {
    MutexHold hold(mutex_);
    if (bytes <= 0 || data == nullptr || state_ == kFailed || slots_.empty()) {
        return;
    }
    Slot& slot = slots_[static_cast<size_t>(writeIndex_)];
    if (!slot.free) {
        return;
    }
    slot = Slot{static_cast<const uint8_t*>(data), bytes, bytes, 0, 0, 0};
    writeIndex_ = Next(writeIndex_);
}

// Keeps gain_ within 0 to 16384, so its product with another Q14 factor up to 1.0 stays far inside
// 32 bits.
void DriverCallbackSource::SetGain(float gain) {
    MutexHold hold(mutex_);
    // A gain that is not a number is silence, not a wrapped fixed-point value.
    gain_ = gain > 1.0f ? 16384 : gain >= 0.0f ? Q14(gain) : 0;
}

// Zero, negative and NaN pitches become 3/32768, which Q14 truncates to 1, the smallest pitch that
// still moves. A voice that is not playing takes the new pitch at once; a playing one glides to
// it, one increment per Mix.
void DriverCallbackSource::SetPitch(float pitch) {
    MutexHold hold(mutex_);
    const float v = pitch > maxPitch_ ? maxPitch_ : pitch > 0.0f ? pitch : 3.0f / 32768.0f;
    pitchTarget_ = Q14(v);
    if (state_ == kPlaying) {
        const int32_t chunk = GetMixingState().chunkQ14;
        // Going from 16384 to 32768 with a chunk of 164 and a period of 1640 gives 16384 × 164 /
        // 1640 = 1638 per mix, about ten mixes. 64 bits are needed for the product.
        const int64_t difference = static_cast<int64_t>(pitchTarget_) - pitchCurrent_;
        // The glide takes about one update period.
        pitchIncrement_ = updatePeriod_ > chunk && updatePeriod_ > 0
                              ? static_cast<int32_t>(difference * chunk / updatePeriod_)
                              : static_cast<int32_t>(difference);
    } else {
        pitchCurrent_ = pitchTarget_;
    }
}

float DriverCallbackSource::GetGain() {
    MutexHold hold(mutex_);
    return gain_ / 16384.0f;
}

float DriverCallbackSource::GetPitch() {
    MutexHold hold(mutex_);
    return pitchTarget_ / 16384.0f;
}

// The index decides how `value` is read: one int32 for 0, one float for 1 to 6, three floats for 7
// to 9. Emitter::Send3D builds its table in this same order. Values are copied before returning,
// so the caller may pass locals.
void DriverCallbackSource::Set3DParameter(int32_t index, const void* value) {
    if (value == nullptr) {
        return;
    }
    MutexHold hold(mutex_);
    const auto* f = static_cast<const float*>(value);
    switch (index) {
        case 0:
            relative_ = *static_cast<const int32_t*>(value);
            break;
        case 1:
            maxDistance_ = *f;
            break;
        case 2:
            referenceDistance_ = *f;
            break;
        case 3:
            rolloff_ = *f;
            break;
        case 4:
            innerCone_ = *f;
            break;
        case 5:
            outerCone_ = *f;
            break;
        case 6:
            outerGain_ = *f;
            break;
        case 7:
            position_ = Vector3{f[0], f[1], f[2]};
            break;
        case 8:
            velocity_ = Vector3{f[0], f[1], f[2]};
            break;
        case 9:
            direction_ = Vector3{f[0], f[1], f[2]};
            break;
        default:
            break;
    }
}

// What joins the bus is generator_, whose back pointer to this voice was set in the constructor.
// Nothing happens for a nonzero flag or when there is no bus manager.
void DriverCallbackSource::AttachToBus(int32_t flag, const char* busName) {
    if (flag != 0) {
        return;
    }
    if (MiniBusManager* manager = MiniBusManager::GetInstance()) {
        manager->AttachDataGeneratorToBus(BusDestinationOf(busName), &generator_);
    }
}

void DriverCallbackSource::UpdatePeriod(float seconds) {
    // Called from the engine's update thread only; the mix reads it under
    // the voice mutex through SetPitch.
    MutexHold hold(mutex_);
    // A running average that takes an eighth of the difference each time: from 0, an update of
    // 0.016 s (262 in Q14) moves it by 262 >> 3 = 32. One slow update therefore hardly disturbs
    // the pitch glide.
    updatePeriod_ += (Q14(seconds) - updatePeriod_) >> 3;
}

// Removes the slots themselves, not just their data: afterwards CanQueueBuffer is false and Mix
// returns at once, until SetFormat adds slots again.
void DriverCallbackSource::ClearQueue() {
    MutexHold hold(mutex_);
    slots_.clear();
    writeIndex_ = 0;
    readIndex_ = 0;
}

// --- 3D ---

void DriverCallbackSource::Compute3D(int32_t* left, int32_t* right, float* doppler) {
    // Called by Mix for mono voices with the mutex held. It turns position, velocity and cone into
    // two Q14 gains and a doppler factor.
    const MixingState& mix = GetMixingState();
    const bool relative = relative_ != 0;
    // From the voice to the listener.
    const Vector3 d = relative ? Vector3{-position_.x, -position_.y, -position_.z}
                               : Minus(mix.listenerPosition, position_);
    const float distance = Length(d);
    float D = 1.0f;
    if (mix.dopplerFactor > 0.0f) {
        const float a = relative ? 0.0f : Dot(d, mix.listenerVelocity);
        // The dot products below carry the distance as a factor, so the speed of sound is scaled
        // by it too and no division by the distance is needed.
        const float c = distance * mix.effectiveSpeedOfSound;
        const float v = Dot(d, velocity_);
        if (c - v > 0.0f) {
            // A voice 10 units away closing in at 34, with sound at 340, has c = 3400 and v = 340,
            // so D = 1 + 340 / 3060 = 1.11. At distance 0, or at or past the speed of sound, D
            // stays 1. The upper limit is the 2.9 that SetFormat leaves room for.
            D = std::clamp(1.0f + (v - std::min(a, c)) / (c - v), 0.001f, 2.9f);
        }
    }
    *doppler = D;

    double attenuation = 1.0;
    const float ref = referenceDistance_;
    const float max = maxDistance_;
    const float roll = rolloff_;
    // Nearer than the reference distance counts as the reference distance, and farther than the
    // maximum as the maximum.
    const auto clamped = [&](float r) { return std::max(ref, std::min(r, max)); };
    switch (mix.distanceModel) {
        case 1: {
            const float r = clamped(distance);
            // Inverse distance: reference 1, rolloff 1 and distance 4 give 1 / (1 + 3) = 0.25.
            const float divisor = ref + roll * (r - ref);
            attenuation = divisor > 0.0f ? ref / divisor : 1.0;
            break;
        }
        case 2: {
            const float r = clamped(distance);
            // Linear: reference 1, maximum 11, rolloff 1 and distance 6 give 1 - 5 / 10 = 0.5. A
            // rolloff above 1 reaches silence before the maximum and is held at 0.
            attenuation =
                max - ref > 0.0f
                    ? std::max(0.0, 1.0 - static_cast<double>(roll) * (r - ref) / (max - ref))
                    : 1.0;
            break;
        }
        case 3:
            // Exponential: reference 1, rolloff 2 and distance 4 give 4^-2 = 0.0625.
            attenuation =
                roll > 0.0f && ref > 0.0f ? std::pow(clamped(distance) / ref, -roll) : 1.0;
            break;
        default:
            break;
    }

    double cone = 1.0;
    const float dirLength = Length(direction_);
    if (innerCone_ < 360.0f && dirLength > 0.0f && distance > 0.0f) {
        const double vd = Dot(d, direction_);
        // The square root of the squared cosine loses the sign, so this yields 0 to 90 degrees and
        // the test below mirrors it for a listener behind the voice. The cap at 1.0 keeps rounding
        // from pushing acos out of its domain.
        double theta = std::acos(std::min(1.0, std::sqrt(vd * vd /
                                                         (static_cast<double>(distance) * distance *
                                                          dirLength * dirLength)))) *
                       180.0 / M_PI;
        if (vd < 0.0) {
            theta = 180.0 - theta;
        }
        // Cone angles are full widths while theta is measured from the axis, hence the halves.
        const double inner = innerCone_ / 2.0;
        const double outer = outerCone_ / 2.0;
        if (theta <= inner) {
            cone = 1.0;
        } else if (theta >= outer) {
            cone = outerGain_;
        } else {
            double h = outer - inner;
            if (h <= 0.0) {
                h = 1.0;
            }
            // Blends linearly from 1 at the inner edge to the outer gain: cones of 60 and 120
            // degrees, outer gain 0 and theta 45 give 15 / 30 = 0.5.
            cone = ((outer - theta) + (theta - inner) * outerGain_) / h;
        }
    }

    // Panning: the cosine between the listener's right and the way to the voice.
    double p = 0.0;
    // A relative position is already in the listener's frame, where x points right.
    if (relative) {
        const float length = Length(position_);
        p = length > 0.0f ? position_.x / length : 0.0;
    } else {
        const Vector3 rightVector = Cross(mix.lookAt, mix.up);
        const float rightLength = Length(rightVector);
        const Vector3 toVoice = Minus(position_, mix.listenerPosition);
        if (distance > 0.0f && rightLength > 0.0f) {
            p = Dot(rightVector, toVoice) / (rightLength * distance);
        }
    }
    // Constant-power panning, the squares of both gains adding up to 1. Straight ahead (p = 0)
    // gives 0.7071 or 11585 per ear; fully right (p = 1) gives 16384 right and 0 left.
    const double c = std::sqrt(std::clamp(p / 2.0 + 0.5, 0.0, 1.0));
    const int32_t leftPan = Q14(std::sqrt(std::max(0.0, 1.0 - c * c)));
    const int32_t rightPan = Q14(c);

    // Shifting after each product keeps the value in Q14: gain 16384, attenuation 0.25 and cone
    // 0.5 give 4096, then 2048, and centred 1448 per ear.
    int32_t g = (gain_ * Q14(attenuation)) >> 14;
    g = (g * Q14(cone)) >> 14;
    *left = (g * leftPan) >> 14;
    *right = (g * rightPan) >> 14;
}

// --- Mixing ---

void DriverCallbackSource::MixWithGains(int32_t* out, int32_t frames, int32_t available,
                                        int32_t left, int32_t right, const int16_t* run,
                                        int32_t channels) {
    // In mono the right ear reads the same sample as the left.
    const int32_t second = channels == 2 ? 1 : 0;
    const auto sample = [run, channels, second](int32_t i, int32_t* l, int32_t* r) {
        *l = run[static_cast<size_t>(i) * channels];
        *r = run[static_cast<size_t>(i) * channels + second];
    };
    const int32_t mixed = std::min(frames, std::max(available, 0));
    int32_t fadeStart = frames;
    int32_t fadeLength = 0;
    if (available < frames) {
        // When the source runs out inside the block, the fade takes the last rampLength_ frames
        // before the end: 300 of 480 frames with a ramp of 144 fade from frame 156 on.
        fadeStart = std::max(available - rampLength_, 0);
        fadeLength = std::min(std::max(available, 0), rampLength_);
    }
    // Set after a seek; it also keeps the branch below from starting straight at the target.
    if (restartFromSilence_) {
        currentLeft_ = 0;
        currentRight_ = 0;
    }
    int32_t gains[2] = {currentLeft_, currentRight_};
    const int32_t targets[2] = {left, right};
    int32_t increments[2] = {0, 0};
    int32_t rampFrames[2] = {0, 0};
    if (!rampStarted_ && !restartFromSilence_) {
        // The very first mix starts at the target.
        gains[0] = left;
        gains[1] = right;
        rampStarted_ = 1;
    } else {
        restartFromSilence_ = 0;
        // The ramp has to finish before an underrun fade starts, so it is cut to the frames ahead
        // of that fade.
        const int32_t length = fadeStart < rampLength_ ? fadeStart : std::min(frames, rampLength_);
        for (int c = 0; c < 2; ++c) {
            const int32_t difference = targets[c] - gains[c];
            if (difference == 0 || length <= 0) {
                continue;
            }
            // Integer steps may fall short: 0 to 8192 over 144 frames steps by 56 and ends at
            // 8064. currentLeft_ and currentRight_ remember that, and the next mix covers the
            // remaining 128.
            increments[c] = difference / length;
            rampFrames[c] = length;
            // A difference smaller than the ramp would give a step of 0 and never arrive, so it
            // moves by 1 per frame for just that many frames: 128 takes 128 frames.
            if (increments[c] == 0) {
                increments[c] = difference > 0 ? 1 : -1;
                rampFrames[c] = std::abs(difference);
            }
        }
    }
    // Three stretches: the ramp, the steady gains (the common case, without
    // a branch per frame) and the underrun fade.
    const int32_t fadeFrom = std::min(fadeStart, mixed);
    const int32_t rampEnd = std::min(std::max(rampFrames[0], rampFrames[1]), fadeFrom);
    int32_t i = 0;
    for (; i < rampEnd; ++i) {
        for (int c = 0; c < 2; ++c) {
            if (i < rampFrames[c]) {
                gains[c] += increments[c];
            }
        }
        int32_t l = 0;
        int32_t r = 0;
        sample(i, &l, &r);
        out[2 * i] += (l * gains[0]) >> 14;
        out[2 * i + 1] += (r * gains[1]) >> 14;
    }
    if (i < fadeFrom) {
        AddAtSteadyGains(out, run, channels, i, fadeFrom, gains[0], gains[1]);
        i = fadeFrom;
    }
    int32_t fadeSteps[2] = {0, 0};
    for (; i < mixed; ++i) {
        for (int c = 0; c < 2; ++c) {
            if (i == fadeStart && fadeLength > 0) {
                // Fixed once, at the first frame of the fade, from the gain reached there: 16384
                // over 144 frames gives 113 per frame.
                fadeSteps[c] = std::abs(gains[c] / fadeLength);
            }
            gains[c] = std::max(0, gains[c] - fadeSteps[c]);
        }
        int32_t l = 0;
        int32_t r = 0;
        sample(i, &l, &r);
        out[2 * i] += (l * gains[0]) >> 14;
        out[2 * i + 1] += (r * gains[1]) >> 14;
    }
    // The next mix ramps from here, which keeps the level continuous across blocks even when this
    // one ended in a fade.
    currentLeft_ = gains[0];
    currentRight_ = gains[1];
}

// The path for a step of exactly 1.0: source frames are copied as they are, with no interpolation.
// Mix calls it with the mutex held and a filled read slot.
void DriverCallbackSource::MixDirect(int32_t* out, int32_t frames, int32_t left, int32_t right) {
    const int32_t channels = format_.channels;
    Slot* first = &slots_[static_cast<size_t>(readIndex_)];
    // An earlier resampled mix may have stopped between two frames; this path cannot play from
    // there, so it moves on to the next whole frame.
    if (first->fraction != 0) {
        first->position += 1;
        first->fraction = 0;
    }
    // Frames available along the ring, up to the block.
    int32_t available = 0;
    int32_t index = readIndex_;
    for (size_t turn = 0; turn < slots_.size() && available < frames; ++turn) {
        const Slot& slot = slots_[static_cast<size_t>(index)];
        if (slot.free) {
            break;
        }
        available += std::max(0, SlotFrames(slot) - slot.position);
        index = Next(index);
    }
    // The block's frames, gathered from the ring into one run (slots that
    // are used up are retired as they are left).
    const int32_t mixed = std::min(frames, available);
    // Asking for at least one frame means a null result stands for a failed allocation, not an
    // empty block.
    auto* run = reinterpret_cast<int16_t*>(GetWorkBuffer(std::max(mixed, 1) * bytesPerFrame_));
    if (run == nullptr) {
        state_ = kFailed;
        return;
    }
    int32_t copied = 0;
    int32_t at = readIndex_;
    for (size_t turn = 0; turn <= slots_.size(); ++turn) {
        Slot& slot = slots_[static_cast<size_t>(at)];
        if (slot.free) {
            break;
        }
        const int32_t take =
            std::min(mixed - copied, std::max(0, SlotFrames(slot) - slot.position));
        if (take > 0) {
            std::memcpy(run + static_cast<size_t>(copied) * channels,
                        slot.data + static_cast<size_t>(slot.position) * bytesPerFrame_,
                        static_cast<size_t>(take) * bytesPerFrame_);
            slot.position += take;
            copied += take;
        }
        // A slot used up exactly at the end of the block is retired here as well, so the writer
        // can refill it before the next mix. With 100 frames left in one slot and a block of 480,
        // the next slot supplies 380 and stays current.
        if (slot.position < SlotFrames(slot)) {
            break;
        }
        slot = Slot{};
        at = Next(at);
    }
    readIndex_ = at;
    byteCounter_ += copied * channels * 2;
    MixWithGains(out, frames, available, left, right, run, channels);
}

// Fetches a contiguous piece of source without consuming it, interpolates from that, and advances
// the ring at the end, since the fetch holds more frames than the block uses up.
void DriverCallbackSource::MixResampled(int32_t* out, int32_t frames, int32_t left, int32_t right) {
    const int32_t channels = format_.channels;
    const int32_t step = step_;
    // Three frames beyond the span cover the starting fraction and the last interpolation partner:
    // 480 frames at step 15052 span 440 source frames, so 443 are asked for.
    const int64_t k = (static_cast<int64_t>(frames) * step) >> 14;
    const int64_t wantBytes = (k + 3) * 2 * channels;
    if (wantBytes > INT32_MAX) {
        return;
    }
    uint8_t* work = GetWorkBuffer(static_cast<int32_t>(wantBytes));
    if (work == nullptr) {
        state_ = kFailed;
        return;
    }
    // Fetch whole frames from the read slot's position on, across slots.
    const int32_t fraction = slots_[static_cast<size_t>(readIndex_)].fraction;
    int32_t copied = 0;
    int32_t index = readIndex_;
    int32_t offsetFrames = slots_[static_cast<size_t>(index)].position;
    for (size_t turn = 0; turn < slots_.size() && copied < wantBytes; ++turn) {
        const Slot& slot = slots_[static_cast<size_t>(index)];
        if (slot.free) {
            break;
        }
        const int32_t start = offsetFrames * bytesPerFrame_;
        const int32_t take =
            std::min<int32_t>(static_cast<int32_t>(wantBytes) - copied,
                              std::max(0, SlotFrames(slot) * bytesPerFrame_ - start));
        if (take > 0) {
            std::memcpy(work + copied, slot.data + start, static_cast<size_t>(take));
            copied += take;
        }
        // Slots after the first are read from their beginning.
        offsetFrames = 0;
        index = Next(index);
    }
    byteCounter_ += copied;
    const int32_t copiedFrames = copied / bytesPerFrame_;
    // Output frames the fetched source yields; short of the block, one
    // fewer (the last needs an interpolation partner) and a fade-out.
    int64_t available = step > 0 ? (static_cast<int64_t>(copiedFrames) * 16384) / step : 0;
    // 200 fetched frames at step 8192 yield 400 output frames, and with a block of 480 that
    // becomes 399. A value below `frames` is also what makes MixWithGains fade out.
    if (available < frames) {
        available = std::max<int64_t>(available - 1, 0);
    }
    // The frames the mix takes, resampled first: those whose position has
    // both neighbours fetched, then silence (positions only grow, so the
    // first frame without them ends the interpolation).
    const int32_t mixed =
        static_cast<int32_t>(std::min<int64_t>(frames, std::max<int64_t>(available, 0)));
    auto* run = reinterpret_cast<int16_t*>(
        GetBuffer(gResampled, std::max(mixed, 1) * channels * 2));
    if (run == nullptr) {
        state_ = kFailed;
        return;
    }
    // Positions have to stay below the last fetched frame. With 3 frames, fraction 0 and step 8192
    // the room is 32768 and the count 4: positions 0, 0.5, 1 and 1.5, as 2.0 would read a fourth
    // frame.
    const int64_t room = static_cast<int64_t>(copiedFrames - 1) * 16384 - fraction;
    const int32_t interpolated =
        room > 0 ? static_cast<int32_t>(std::min<int64_t>(mixed, (room + step - 1) / step)) : 0;
    Interpolate(run, reinterpret_cast<const int16_t*>(work), channels, fraction, step,
                interpolated);
    std::memset(run + static_cast<size_t>(interpolated) * channels, 0,
                static_cast<size_t>(mixed - interpolated) * channels * 2);
    MixWithGains(out, frames, static_cast<int32_t>(available), left, right, run, channels);
    // Advance the ring by the block's whole span; what passes the last slot
    // is dropped with it.
    int64_t advance = static_cast<int64_t>(frames) * step;
    while (advance > 0) {
        Slot& slot = slots_[static_cast<size_t>(readIndex_)];
        if (slot.free) {
            break;
        }
        // At frame 98 of 100, an advance of 3.5 frames (57344) lands on 101: one whole frame plus
        // 8192 carries over, and the next slot continues at position 1, fraction 8192.
        const int64_t total = slot.fraction + advance;
        const int64_t position = slot.position + (total >> 14);
        const int32_t end = SlotFrames(slot);
        if (position < end) {
            slot.position = static_cast<int32_t>(position);
            slot.fraction = static_cast<int32_t>(total & 16383);
            break;
        }
        // The overshoot carries into the next slot.
        advance = ((position - end) << 14) + (total & 16383);
        slot = Slot{};
        readIndex_ = Next(readIndex_);
        // The leftover fraction already travels in `advance`; one kept here would count twice.
        slots_[static_cast<size_t>(readIndex_)].fraction = 0;
    }
}

// Adds this voice to `out`, two values per frame, without clearing it, so voices can sum into one
// buffer. A voice that is not playing or has nothing queued leaves `out` alone. The mutex is held
// for the whole block, so setters wait for it.
void DriverCallbackSource::Mix(int32_t* out, int32_t frames) {
    MutexHold hold(mutex_);
    if (state_ != kPlaying || slots_.empty() || slots_[static_cast<size_t>(readIndex_)].free ||
        frames <= 0) {
        return;
    }
    if (pitchTarget_ != pitchCurrent_) {
        // The last step is usually uneven; snapping to the target keeps the glide from
        // overshooting and swinging round it.
        if (std::abs(pitchTarget_ - pitchCurrent_) < std::abs(pitchIncrement_)) {
            pitchCurrent_ = pitchTarget_;
        } else {
            pitchCurrent_ += pitchIncrement_;
        }
    }
    const bool mono = format_.channels == 1;
    float doppler = 1.0f;
    // Stereo voices play at the plain gain in both ears, without 3D or doppler.
    int32_t left = gain_;
    int32_t right = gain_;
    if (mono) {
        Compute3D(&left, &right, &doppler);
    }
    lastDoppler_ = doppler;
    // A 44100 Hz sound in a 48000 Hz mix at pitch 1 gives 0.91875, which is 15052 in Q14. The
    // limit bounds how much source a single mix can fetch.
    const double step =
        std::min(static_cast<double>(doppler) * (pitchCurrent_ / 16384.0) * rateRatio_,
                 static_cast<double>(maxStep_));
    step_ = static_cast<int32_t>(step * 16384.0);
    // A step of 0 would hold the voice on one frame for ever and leave nothing to divide by when
    // resampling.
    if (step_ == 0) {
        step_ = 1;
    }
    // Other formats add nothing, and their queue does not advance either.
    if (format_.bitsPerSample != 16 || (format_.channels != 1 && format_.channels != 2)) {
        return;
    }
    if (step_ == 16384) {
        MixDirect(out, frames, left, right);
    } else {
        MixResampled(out, frames, left, right);
    }
}

// --- Dropping queued data ---

void DriverCallbackSource::DropQueuedData(int32_t bytes, int32_t* freedSlots,
                                          int32_t* droppedBytes) {
    MutexHold hold(mutex_);
    int32_t freed = 0;
    int64_t dropped = 0;
    if (bytes > 0 && !slots_.empty()) {
        const MixingState& mix = GetMixingState();
        // Output frames per mix, rounded up: rate 48000 and chunk 164 give 483 + 1 = 484. At step
        // 1.0 in 16-bit stereo the guard is then 485 × 4 × 2 = 3880 bytes.
        const int64_t perMix = ((static_cast<int64_t>(mix.mixRate) * (mix.chunkQ14 + 1)) >> 14) + 1;
        const int64_t guard =
            (static_cast<int64_t>(step_) * perMix / 16384 + 1) * bytesPerFrame_ * 2;
        // What the next two mixes play stays: find where the guard ends.
        int32_t protectedSlot = -1;
        int64_t protectedOffset = 0;
        int64_t covered = 0;
        int32_t index = readIndex_;
        for (size_t turn = 0; turn < slots_.size(); ++turn) {
            const Slot& slot = slots_[static_cast<size_t>(index)];
            if (slot.free) {
                break;
            }
            const int64_t start = static_cast<int64_t>(slot.position) * bytesPerFrame_;
            const int64_t remaining = std::max<int64_t>(0, slot.size - start);
            // The guard ends inside this slot; bytes before protectedOffset are kept and those
            // after it may go.
            if (covered + remaining > guard) {
                protectedSlot = index;
                protectedOffset = start + (guard - covered);
                break;
            }
            covered += remaining;
            index = Next(index);
        }
        // From the newest slot backwards.
        const int32_t count = static_cast<int32_t>(slots_.size());
        // Adding the count keeps the index from going negative when writeIndex_ is 0.
        int32_t at = (writeIndex_ - 1 + count) % count;
        int32_t newWrite = writeIndex_;
        for (int32_t turn = 0; turn < count && dropped < bytes; ++turn) {
            Slot& slot = slots_[static_cast<size_t>(at)];
            if (slot.free) {
                break;
            }
            const int64_t floor = at == protectedSlot
                                      ? protectedOffset
                                      : static_cast<int64_t>(slot.position) * bytesPerFrame_;
            const int64_t droppable = std::max<int64_t>(0, slot.size - floor);
            const int64_t want = bytes - dropped;
            // With two unplayed slots of 4000 bytes, a guard of 3880 and 5000 bytes to drop, the
            // newer slot goes whole (4000) and the older is cut to 3880, so 4120 are dropped and
            // one slot is freed. An exact fit from the slot's start frees it instead of leaving it
            // queued with size 0.
            if (droppable < want || (droppable == want && floor == 0)) {
                dropped += droppable;
                if (floor == 0 || at != protectedSlot) {
                    slot = Slot{};
                    ++freed;
                    newWrite = at;
                } else {
                    slot.size = static_cast<int32_t>(floor);
                    newWrite = Next(at);
                }
            } else {
                // The request ends inside this slot: just its tail goes, and the slot stays queued
                // with its new size.
                slot.size = static_cast<int32_t>(slot.size - want);
                dropped += want;
                newWrite = Next(at);
            }
            if (at == protectedSlot || at == readIndex_) {
                break;
            }
            at = (at - 1 + count) % count;
        }
        // Writing resumes right behind the last slot that kept data. The freed count lets
        // Emitter::FillNative move its own buffer index back by as many.
        writeIndex_ = newWrite;
    }
    if (freedSlots != nullptr) {
        *freedSlots = freed;
    }
    if (droppedBytes != nullptr) {
        *droppedBytes = static_cast<int32_t>(dropped);
    }
}

// --- Dump ---

int32_t DriverCallbackSource::Dump(DebugJsonWriter* writer, uint64_t flags) {
    MutexHold hold(mutex_);
    // Bits 22 to 31 of the flags each switch on a group of fields. Bits 27 to 31 lie inside the
    // object that bit 26 opens and do nothing without it.
    const auto bit = [flags](int n) { return (flags >> n) & 1; };
    const auto vector = [writer](const char* name, const Vector3& v) {
        char text[96];
        std::snprintf(text, sizeof text, "[%g,%g,%g]", v.x, v.y, v.z);
        writer->WriteRaw(name, text);
    };
    writer->BeginObject();
    if (bit(22)) {
        writer->WriteNumber("gain", gain_ / 16384.0);
    }
    if (bit(23)) {
        writer->WriteNumber("pitch_user", pitchCurrent_ / 16384.0);
    }
    if (format_.channels == 1) {
        if (bit(24)) {
            const double l = currentLeft_ / 16384.0;
            const double r = currentRight_ / 16384.0;
            writer->WriteNumber("gain_left", l);
            // The key is read by the tools that show these dumps, as spelled.
            writer->WriteNumber("gain_rigth", r);
            // Pan gains have squares that add up to 1, so this recovers the level before panning:
            // 0.5 and 0.5 give 0.707.
            writer->WriteNumber("gain_effective", std::sqrt(l * l + r * r));
        }
        if (bit(25)) {
            writer->WriteNumber("pitch_doppler", lastDoppler_);
        }
        if (bit(26)) {
            writer->BeginObject("I3DL1");
            if (bit(27)) {
                vector("position", position_);
            }
            if (bit(28)) {
                vector("velocity", velocity_);
            }
            if (bit(29)) {
                vector("direction", direction_);
            }
            if (bit(30)) {
                writer->WriteUInt("relative", static_cast<uint32_t>(relative_));
                writer->WriteNumber("max_distance", maxDistance_);
                writer->WriteNumber("reference_distance", referenceDistance_);
                writer->WriteNumber("rolloff_factor", rolloff_);
                writer->WriteRaw("enhanced", enhanced_ ? "true" : "false");
            }
            if (bit(31)) {
                writer->WriteNumber("inner_cone_angle", innerCone_);
                writer->WriteNumber("outer_cone_angle", outerCone_);
                writer->WriteNumber("outer_cone_gain", outerGain_);
            }
            writer->EndObject();
        }
    }
    writer->EndObject();
    return 0;
}

}  // namespace sonmo
