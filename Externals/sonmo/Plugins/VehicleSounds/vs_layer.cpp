// Envelopes, the layer's pass and both voices' mixing rules.
#include "VehicleSounds/vs_layer.h"

#include <algorithm>
#include <cmath>

#include "sonmo_memory.h"

namespace vehicle_sounds {

namespace {

constexpr float kPi = 3.14159265f;

// Frames per hardware buffer plus one, in bytes of `channels` 16-bit samples.
int64_t HardwareBufferBytes(const VSOutput& output, int32_t channels) {
    // The duration is in Q14 seconds, and both additions make up for what rounding down cuts off.
    // For 163 at 44100 Hz this is 441 + 1 frames, or 1768 bytes in stereo.
    const int64_t frames = (static_cast<int64_t>(output.durationQ14) + 1) * output.rate / 16384 + 1;
    return frames * 2 * channels;
}

int32_t RingBytes(int64_t base, int32_t channels) {
    const int64_t multiple = 2 * channels;
    // Rounds up to whole 16-bit frames, so that no frame is split at a buffer's end: 1771 bytes
    // become 1772 in stereo. The clamp gives at least one frame and keeps the result within
    // int32_t.
    const int64_t rounded = (base + multiple - 1) / multiple * multiple;
    return static_cast<int32_t>(std::clamp<int64_t>(rounded, multiple, 0x7FFFFFF0));
}

}  // namespace

// ---- VSEnvelope ----

float VSEnvelope::Value(float x) const {
    // Without points the envelope is a neutral factor. Outside its points it holds the first or
    // last y, and an x equal to a point's belongs to the stretch on its right.
    if (points.empty()) {
        return 1.0f;
    }
    if (x < points[0].x) {
        return points[0].y;
    }
    for (size_t i = 1; i < points.size(); ++i) {
        if (!(x < points[i].x)) {
            continue;
        }
        const VSEnvelopePoint& left = points[i - 1];
        const VSEnvelopePoint& right = points[i];
        if (left.curve != 0 && left.curve != 1) {
            continue;
        }
        // Two points at the same x would make the division below one by zero.
        if (left.x == right.x) {
            return left.y;
        }
        const float t = (x - left.x) / (right.x - left.x);
        if (left.curve == 0) {
            return left.y + (right.y - left.y) * t;
        }
        // Curve 1 eases in and out along half a cosine. A quarter of the way from 0 to 1 it gives
        // about 0.146, where the straight line gives 0.25.
        return left.y + (0.5f - 0.5f * std::cos(kPi * t)) * (right.y - left.y);
    }
    return points.back().y;
}

float VSEnvelope::PassedMinimum(float previous, float x, bool* lower) const {
    // Checking the points is enough, as both curves run steadily from one point to the next and
    // have no dip in between. With points (0, 1), (0.5, 0.1) and (1, 1), going from 0.9 to 0.1
    // ends at 0.82 but returns 0.1 with *lower set. The value at previous itself does not count.
    float lowest = Value(x);
    *lower = false;
    const float from = std::min(previous, x);
    const float to = std::max(previous, x);
    for (const VSEnvelopePoint& point : points) {
        if (point.x > from && point.x < to && point.y < lowest) {
            lowest = point.y;
            *lower = true;
        }
    }
    return lowest;
}

// ---- VSLayerSound ----

VSLayerSound::VSLayerSound(const VSLayerSoundDescription& description, float headroom,
                           VSOutput output)
    : d_(description), headroom_(headroom), output_(output) {
    segment_ = description.segment;
}

void VSLayerSound::RingSize(int32_t* count, int32_t* bytes) {
    const int32_t channels = std::max(segment_.channels, 1);
    double g = 1.0;
    // A base RPM of 0 gives the plain size instead of a division by zero.
    if (d_.pitchFollowsRpm && d_.baseRpm > 0) {
        // The greatest speed-up the ring must feed: the top of the window plus a rise of 7000 RPM
        // per second of buffer, over the base RPM. With 6000, a base of 3000 and a tenth of a
        // second this is about 2.23.
        g = (d_.highRpm + (static_cast<double>(output_.durationQ14) + 1) * 7000.0 / 16384.0) /
            d_.baseRpm;
    }
    // Segment frames used per output frame: a 22050 Hz segment needs half as many at 44100 Hz.
    const double ratio = output_.rate > 0 ? static_cast<double>(segment_.rate) / output_.rate : 1;
    const double body =
        static_cast<double>(HardwareBufferBytes(output_, channels)) * ratio * 2.4 * g * headroom_;
    // A package's numbers can make the body negative or NaN: no body then.
    const double held = body > 0 ? std::min(body, 1e9) : 0.0;
    *count = 3;
    *bytes = RingBytes(6 * channels + 1 + static_cast<int64_t>(held), channels);
}

float VSLayerSound::WindowVolume(int32_t rpm, float volume) const {
    // A trapezoid over the RPM window: rising from lowRpm, flat between the fades, falling to
    // highRpm. Halfway up an edge the straight curve gives half of base and the sine about 0.707.
    // Where one window's sine edge overlaps another's cosine edge over the same range, their
    // summed power stays even.
    const float base = volume * d_.volume * segment_.gain;
    if (rpm < d_.lowRpm || rpm > d_.highRpm) {
        return 0.0f;
    }
    if (rpm < d_.fadeInEndRpm) {
        // Equal edges take the full value; otherwise t runs over the edge.
        const float t = static_cast<float>(rpm - d_.lowRpm) / (d_.fadeInEndRpm - d_.lowRpm);
        const float f = d_.fadeInCurve == 0 ? base * t : base * std::sin(t * kPi / 2);
        return std::clamp(f, 0.0f, base);
    }
    if (rpm <= d_.fadeOutStartRpm) {
        return base;
    }
    // Reached only with rpm above fadeOutStartRpm and not above highRpm, so the divisor is
    // positive.
    const float t =
        static_cast<float>(rpm - d_.fadeOutStartRpm) / (d_.highRpm - d_.fadeOutStartRpm);
    const float f = d_.fadeOutCurve == 0 ? base * (1.0f - t) : base * std::cos(t * kPi / 2);
    // Rounding can take the cosine just below zero at the window's end.
    return std::clamp(f, 0.0f, base);
}

bool VSLayerSound::Mix(const VSLayerContext& context) {
    if (context.pass != std::max(segment_.channels, 1)) {
        return false;
    }
    const int32_t r = context.rpm;
    const int32_t last = lastState_.load();
    int32_t state = context.state;
    const bool outside = r < d_.lowRpm || r > d_.highRpm;
    // Leaving the window is handled as a stop, and while outside the voice keeps its last state.
    // Coming back then looks like a fresh change to 1, which wakes the voice again.
    if (state == 1 && outside) {
        state = last == 1 ? 2 : last;
    }
    const int32_t offset = !context.startup.done ? context.startup.remainingFrames : -1;
    // The start-up sound ends within this buffer, so the voice starts from silence at that frame:
    // with 100 frames remaining out of 512, it comes in at frame 100.
    if (offset >= 0 && offset < context.frames) {
        currentVolume_ = 0;
    }
    if (state == 1 && last != 1) {
        finished_ = false;
        VSDecodingManager::GetInstance()->Wake(this);
    }
    // A silent voice has nothing to fade. For an audible one the flag keeps the mixing below going
    // although the state is no longer 1.
    if (last == 1 && (state == 2 || state == 3) && currentVolume_ != 0) {
        fadingOut_ = true;
    }
    if (state == 1 || fadingOut_) {
        // Playback speed in Q14, multiplied in 64 bits: 4500 RPM over a base of 3000 gives 24576,
        // and with a context pitch of 8192 the result is 12288.
        const int64_t follow =
            d_.pitchFollowsRpm && d_.baseRpm > 0
                ? static_cast<int64_t>(static_cast<double>(r) / d_.baseRpm * 16384.0)
                : 16384;
        const int32_t pitch = static_cast<int32_t>((follow * context.pitch) >> 14);
        const float f = fadingOut_ || r < d_.lowRpm ? 0.0f : WindowVolume(r, context.volume);
        targetVolume_ = static_cast<int32_t>(f * 16384.0f);
        // Volume changes are spread over 3 ms, 132 frames at 44100 Hz.
        const int32_t ramp = static_cast<int32_t>(context.outputRate * 0.003);
        MixBuffer(context.out, context.frames, context.outputRate, pitch, offset > 0 ? offset : 0,
                  ramp);
    }
    // Stores the state after the window check, not the one asked for; the comparisons with last in
    // the next pass depend on that.
    lastState_.store(state);
    if (d_.rewindOutOfRange && outside) {
        // Rewinds only a voice whose read position has moved from the start; otherwise it would be
        // reset again on each pass outside the window.
        bool played = readIndex_ > 0;
        if (!ring_.empty()) {
            played = played || ring_[0].readFrame > 0 || ring_[0].fraction > 0;
        }
        if (played) {
            Reset();
            return true;
        }
    }
    if (fadeInRamp_.target >= 0 && fadeInRamp_.remaining == 0) {
        fadeInRamp_.Clear();
    }
    if (decreaseRamp_.target >= 0 && decreaseRamp_.remaining == 0) {
        decreaseRamp_.Clear();
        fadingOut_ = false;
    }
    // Ends a fade that is already silent with no ramp running. Left set, the flag would hold the
    // target volume at 0 even after the voice plays again.
    if (fadingOut_ && currentVolume_ == 0 && !decreaseRamp_.Active()) {
        fadingOut_ = false;
    }
    return true;
}

// ---- VSEventSound ----

VSEventSound::VSEventSound(bool startupVoice, VSOutput output)
    : startupVoice_(startupVoice), output_(output) {}

void VSEventSound::RingSize(int32_t* count, int32_t* bytes) {
    const int32_t channels = std::max(segment_.channels, 1);
    const double ratio = output_.rate > 0 ? static_cast<double>(segment_.rate) / output_.rate : 1;
    // Unlike a layer voice's ring, this one has no factor for RPM or pitch envelopes, and a
    // start-up voice takes the body without the extra 2.4.
    const double k = startupVoice_ ? 1.0 : 2.4;
    const double body = static_cast<double>(HardwareBufferBytes(output_, channels)) * ratio * k;
    // A package's numbers can make the body negative or NaN: no body then.
    const double held = body > 0 ? std::min(body, 1e9) : 0.0;
    *count = 3;
    *bytes = RingBytes(6 * channels + 1 + static_cast<int64_t>(held), channels);
}

void VSEventSound::Reset() {
    VSSound::Reset();
    fadeIn_ = false;
}

bool VSEventSound::Mix(const VSEventContext& context) {
    if (context.pass != std::max(segment_.channels, 1)) {
        return false;
    }
    const int32_t last = lastState_.load();
    int32_t state = context.state;
    int32_t offset = 0;
    int32_t ramp = static_cast<int32_t>(context.outputRate * 0.003);
    // While the start-up block runs, a buffer that lies wholly inside it belongs to the playing
    // start-up voice and others are held at 2. In the buffer where it ends, the start-up voice
    // fades out and the others come in from silence at frame m: with 300 remaining out of 512, at
    // frame 300.
    const int32_t m = context.startup.remainingFrames;
    if (!context.startup.done && m >= 0) {
        if (m >= context.frames) {
            if (!(startupVoice_ && context.state == 1)) {
                state = 2;
            }
        } else if (startupVoice_) {
            fadingOut_ = true;
            state = 2;
            // The fade-out takes the crossfade's length instead of 3 ms, and at least one frame.
            ramp = std::max(context.startup.crossfadeFrames, 1);
        } else {
            currentVolume_ = 0;
            offset = m;
        }
    } else if (startupVoice_) {
        // Once the block is over, a start-up voice is stopped whatever state is asked for.
        state = 2;
    }
    // Comes after the start-up rules because it needs the effective state: a voice held back at 2
    // is woken when its own start arrives.
    if (state == 1 && last != 1) {
        finished_ = false;
        VSDecodingManager::GetInstance()->Wake(this);
    }
    fadeIn_ = context.restart;
    if (last == 1 && (state == 2 || state == 3) && currentVolume_ != 0) {
        fadingOut_ = true;
    }
    if (state == 1 || fadingOut_) {
        // The target is Q14, so a volume of 0.5 with a gain of 1 becomes 8192. A fading voice
        // heads for 0 whatever the context's volume.
        targetVolume_ =
            fadingOut_ ? 0 : static_cast<int32_t>(context.volume * segment_.gain * 16384.0f);
        MixBuffer(context.out, context.frames, context.outputRate, context.pitch, offset, ramp);
    }
    lastState_.store(state);
    if (fadeInRamp_.target >= 0 && fadeInRamp_.remaining == 0) {
        fadeInRamp_.Clear();
    }
    if (decreaseRamp_.target >= 0 && decreaseRamp_.remaining == 0) {
        decreaseRamp_.Clear();
        fadingOut_ = false;
    }
    if (fadingOut_ && currentVolume_ == 0 && !decreaseRamp_.Active()) {
        fadingOut_ = false;
    }
    return true;
}

// ---- VSLayer ----

VSLayer::~VSLayer() {
    for (VSLayerSound* voice : voices_) {
        VSDecodingManager::GetInstance()->DeleteLater(voice);
    }
}

VSLayerSound* VSLayer::CreateLayerSound(VSStream* stream,
                                        const VSLayerSoundDescription& description, VSOutput output,
                                        int32_t optionCount, int32_t optionBytes) {
    // The voice takes the headroom as it is now, so pitch envelopes must be added before the
    // sounds whose rings should allow for them.
    auto* voice = SONMO_NEW(VSLayerSound, description, headroom_, output);
    if (voice == nullptr) {
        return nullptr;
    }
    // Init comes before the voice is handed to the decoding thread, so the thread meets a voice
    // that is already set up. Its result is not checked: a voice without a decoder stays in the
    // layer, silent.
    voice->Init(stream, description.segment, description.loop, true, optionCount, optionBytes);
    VSDecodingManager::GetInstance()->StartDecodingThread(voice);
    voices_.push_back(voice);
    return voice;
}

VSEventSound* VSLayer::CreateEventSound(VSStream* stream, const VSSegment& segment, bool loop,
                                        bool startupVoice, VSOutput output, int32_t optionCount,
                                        int32_t optionBytes) {
    auto* voice = SONMO_NEW(VSEventSound, startupVoice, output);
    if (voice == nullptr) {
        return nullptr;
    }
    // Only the start-up voice may be decoded whole at load.
    voice->Init(stream, segment, loop, startupVoice, optionCount, optionBytes);
    VSDecodingManager::GetInstance()->StartDecodingThread(voice);
    // The voice is not added to voices_; the caller keeps it and has to hand it to DeleteLater.
    return voice;
}

void VSLayer::AddEnvelope(const VSEnvelope& envelope) {
    // Pitch envelopes multiply, so their peaks do too: 1.5 and 1.2 give a headroom of 1.8, the
    // most they can reach together. An envelope without points counts as 1 and changes nothing.
    if (envelope.target == 1 && !envelope.points.empty()) {
        float highest = envelope.points[0].y;
        for (const VSEnvelopePoint& point : envelope.points) {
            highest = std::max(highest, point.y);
        }
        headroom_ *= highest;
    }
    envelopes_.push_back(envelope);
}

void VSLayer::Update(const VSLayerContext& context, float load, float lfoValue) {
    if (voices_.empty()) {
        return;
    }
    float level = volume;
    float pitch = 1.0f;
    for (const VSEnvelope& envelope : envelopes_) {
        // A negative input or target switches the envelope off. Otherwise input 0 reads the RPM
        // and others the load, while target 0 scales the volume and others the pitch.
        if (envelope.input < 0 || envelope.target < 0) {
            continue;
        }
        const float x = envelope.input == 0 ? static_cast<float>(context.rpm) : load;
        (envelope.target == 0 ? level : pitch) *= envelope.Value(x);
    }
    if (lfo) {
        pitch *= lfoValue;
    }
    // The test of lastState_ lets the pass that ends playing through, so that the voices see the
    // change and can start their fade-out.
    if (context.state == 1 || lastState_ == 1) {
        VSLayerContext voice = context;
        voice.volume = level;
        // The factor is turned into Q14 before the 64-bit product: 1.25 becomes 20480, which
        // leaves a context pitch of 16384 at 20480.
        voice.pitch = static_cast<int32_t>(
            (static_cast<int64_t>(context.pitch) * static_cast<int32_t>(pitch * 16384.0f)) >> 14);
        for (VSLayerSound* sound : voices_) {
            sound->Mix(voice);
        }
    }
    lastState_ = context.state;
}

}  // namespace vehicle_sounds
