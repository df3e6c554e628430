/*
 * Keeps the 3D listener settings and turns a request for audio into a block of interleaved 16-bit
 * stereo. SetListenerParameter stores values under mutex_; _FillBuffer later copies them into the
 * shared gMixing, hands a cleared 32-bit buffer to MiniBusManager and clamps the result into the
 * caller's block. Both gMixing and gMixBuffer are globals, not part of a driver object. Voices are
 * created only while the driver is active and are detached from the manager before deletion.
 */
#include "sonmo/driver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "sonmo/debug_json_writer.h"

namespace sonmo {

void ReleaseVoiceWorkBuffer();

namespace {

MixingState gMixing;

// Capacity counts stereo frames, each of two int32_t or 8 bytes. It is 0 whenever data is null, so
// the size test in _FillBuffer also covers the unallocated case.
struct MixBuffer {
    int32_t capacity = 0;
    int32_t* data = nullptr;
};
MixBuffer gMixBuffer;

const char* const kDistanceModels[] = {"None", "Inverse Distance Clamped",
                                       "Linear Distance Clamped", "Exponential Distance Clamped"};

// Runs parallel to enhancedParameters_: the name at i belongs to slot i, which
// SetListenerParameter writes through index i + 7.
const char* const kEnhancedKeys[18] = {"stereo_panning_power",   "stereo_max_delay_front",
                                       "stereo_max_delay_back",  "notch_depth",
                                       "notch_depth_side",       "notch_depth_back",
                                       "notch_depth_distance",   "notch_width",
                                       "notch_width_side",       "notch_width_back",
                                       "notch_width_distance",   "distance_width_minimum",
                                       "distance_width_maximum", "distance_width_curve",
                                       "distance_width_side",    "distance_width_back",
                                       "distance_frequency",     "rolloff_factor"};

void WriteVector(DebugJsonWriter* writer, const char* name, const Vector3& v) {
    char text[96];
    std::snprintf(text, sizeof text, "[%g,%g,%g]", v.x, v.y, v.z);
    writer->WriteRaw(name, text);
}

}  // namespace

MixingState& GetMixingState() {
    return gMixing;
}

// Pointer and capacity are cleared together, so the next _FillBuffer allocates again and a
// repeated release has no stale pointer to free.
void ReleaseMixBuffers() {
    SonmoFree(gMixBuffer.data);
    gMixBuffer = MixBuffer{};
    ReleaseVoiceWorkBuffer();
}

DriverCallbackInterface::DriverCallbackInterface() = default;

DriverCallbackInterface::~DriverCallbackInterface() {
    MutexHold hold(mutex_);
    ReleaseMixBuffers();
}

bool DriverCallbackInterface::Init() {
    MutexHold hold(mutex_);
    ReleaseMixBuffers();
    return true;
}

// The index decides how much is read from value: three floats for 4 and 5, six for 6, otherwise
// one float or int32_t. The caller must supply that much. A new setting reaches the mix at the
// next _FillBuffer.
void DriverCallbackInterface::SetListenerParameter(int32_t index, const void* value) {
    if (value == nullptr || index < 0 || index >= kListenerParameters) {
        return;
    }
    MutexHold hold(mutex_);
    const auto* f = static_cast<const float*>(value);
    switch (index) {
        case 0:
            dopplerFactor_ = *f;
            break;
        case 1:
            speedOfSound_ = *f;
            break;
        case 2:
            distanceModel_ = *static_cast<const int32_t*>(value);
            break;
        case 3:
            enhanced_ = *static_cast<const int32_t*>(value);
            break;
        case 4:
            listenerPosition_ = Vector3{f[0], f[1], f[2]};
            break;
        case 5:
            listenerVelocity_ = Vector3{f[0], f[1], f[2]};
            break;
        case 6:
            lookAt_ = Vector3{f[0], f[1], f[2]};
            up_ = Vector3{f[3], f[4], f[5]};
            break;
        default:
            // Index 7 writes slot 0, the one Dump calls stereo_panning_power.
            enhancedParameters_[index - 7] = *f;
            break;
    }
}

void DriverCallbackInterface::ApplyRoute(int32_t flag, const MiniBusRouteCommand& command) {
    if (flag != 0) {
        return;
    }
    MutexHold hold(mutex_);
    if (MiniBusManager* manager = MiniBusManager::GetInstance()) {
        manager->ApplyRouteCommand(command);
    }
}

DriverCallbackSource* DriverCallbackInterface::CreateDriverSource() {
    MutexHold hold(mutex_);
    if (!active_) {
        return nullptr;
    }
    auto* voice = SONMO_NEW(DriverCallbackSource, nextVoice_);
    // The number moves on only after a successful allocation, so a failed one uses none up.
    if (voice != nullptr) {
        ++nextVoice_;
    }
    return voice;
}

void DriverCallbackInterface::DestroyDriverSource(DriverCallbackSource* voice) {
    if (voice == nullptr) {
        return;
    }
    MutexHold hold(mutex_);
    // Waits for a running pass, so the voice is never deleted while mixed.
    if (MiniBusManager* manager = MiniBusManager::GetInstance()) {
        manager->DetachDataGenerator(voice->Generator());
    }
    SonmoDelete(voice);
}

void DriverCallbackInterface::FillBuffer(int16_t* out, int32_t frames) {
    MutexHold hold(mutex_);
    if (active_) {
        _FillBuffer(out, frames);
    }
}

// Expects mutex_ to be held already. Returns false with out untouched when the arguments are
// unusable or the buffer cannot be allocated; the caller then decides what is played.
bool DriverCallbackInterface::_FillBuffer(int16_t* out, int32_t frames) {
    if (out == nullptr || frames <= 0) {
        return false;
    }
    MixingState& mix = gMixing;
    mix.listenerPosition = listenerPosition_;
    mix.listenerVelocity = listenerVelocity_;
    mix.lookAt = lookAt_;
    mix.up = up_;
    mix.distanceModel = distanceModel_;
    mix.dopplerFactor = dopplerFactor_;
    // A larger factor lowers the effective speed: 343.3 with factor 2 gives 171.65. A factor of 0
    // or below keeps the plain speed, which also avoids dividing by zero.
    mix.effectiveSpeedOfSound =
        dopplerFactor_ > 0.0f ? speedOfSound_ / dopplerFactor_ : speedOfSound_;
    mix.enhanced = enhanced_;
    std::copy(std::begin(enhancedParameters_), std::end(enhancedParameters_),
              mix.enhancedParameters);
    if (gMixBuffer.capacity < frames) {
        // The old samples need no copying because the buffer is cleared below. After a failed
        // allocation the capacity is 0, so the next call tries again.
        SonmoFree(gMixBuffer.data);
        gMixBuffer.data = static_cast<int32_t*>(SONMO_ALLOC(static_cast<uint64_t>(frames) * 8));
        gMixBuffer.capacity = gMixBuffer.data != nullptr ? frames : 0;
        if (gMixBuffer.data == nullptr) {
            return false;
        }
    }
    // Without a manager these zeros go straight to the output as silence, and the call still
    // succeeds.
    std::memset(gMixBuffer.data, 0, static_cast<size_t>(frames) * 8);
    if (MiniBusManager* manager = MiniBusManager::GetInstance()) {
        manager->_InitializeBusBuffers(gMixBuffer.data, frames);
    }
    // The only saturation of the whole mix.
    for (int32_t i = 0; i < frames * 2; ++i) {
        // A sum of 40000 becomes 32767; the bare cast would wrap it to -25536.
        out[i] = static_cast<int16_t>(std::clamp(gMixBuffer.data[i], -32768, 32767));
    }
    return true;
}

// Bits 2 and 4 count only together with bit 1, since their fields sit inside the I3DL1 object:
// flags 3 adds the scalar settings, while flags 6 writes nothing but active. Bit 8 also needs
// enhanced_ to be nonzero.
void DriverCallbackInterface::Dump(DebugJsonWriter* writer, uint64_t flags) {
    if (writer == nullptr) {
        return;
    }
    MutexHold hold(mutex_);
    writer->BeginObject();
    writer->WriteRaw("active", active_ ? "true" : "false");
    if (flags & 1) {
        writer->BeginObject("I3DL1");
        if (flags & 2) {
            writer->WriteNumber("doppler_factor", dopplerFactor_);
            writer->WriteNumber("speed_of_sound", speedOfSound_);
            writer->WriteString("distance_model", distanceModel_ >= 0 && distanceModel_ < 4
                                                      ? kDistanceModels[distanceModel_]
                                                      : "Unknown");
        }
        if (flags & 4) {
            WriteVector(writer, "listener_position", listenerPosition_);
            WriteVector(writer, "listener_velocity", listenerVelocity_);
            WriteVector(writer, "listener_up", up_);
            WriteVector(writer, "listener_lookat", lookAt_);
        }
        writer->EndObject();
    }
    if ((flags & 8) && enhanced_) {
        writer->BeginObject("enhanced_3d");
        for (int32_t i = 0; i < 18; ++i) {
            writer->WriteNumber(kEnhancedKeys[i], enhancedParameters_[i]);
        }
        writer->EndObject();
    }
    if (flags & 16) {
        if (MiniBusManager* manager = MiniBusManager::GetInstance()) {
            manager->DumpBuses(writer);
        }
    }
    writer->EndObject();
}

}  // namespace sonmo
