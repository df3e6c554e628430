/*
 * Reads key times and values of an animation track by way of its channel's first sampler and the
 * track handler that fits the channel. The key-time queries share one lookup and answer 0 when it
 * finds no table. The value queries start from zeros and go through a handler, so a missing track
 * or handler reads as 0.
 */
#include "particle_tracks.h"

#include <cstring>

#include "vertix/animation/track_handler.h"

namespace vertix::particles {
namespace {

// The key-time table of the channel's first sampler.
bool firstSamplerTimes(ParticleTrack track, int32_t& encoding, collada::SKeyBuffer& times) {
    if (track == nullptr || track->channel == nullptr || track->keyData == nullptr) {
        return false;
    }
    int32_t rel = 0;
    // The samplers field holds an offset counted from the field's own address, not from the
    // channel's start. memcpy reads it without asking for alignment.
    std::memcpy(&rel, track->channel + collada::kChannelSamplers, 4);
    const uint8_t* sampler = track->channel + collada::kChannelSamplers + rel;
    int32_t bufferIndex = 0;
    std::memcpy(&encoding, sampler + collada::kSamplerTimeEncoding, 4);
    std::memcpy(&bufferIndex, sampler + collada::kSamplerTimeBuffer, 4);
    times = collada::getKeyBuffer(track->keyData, bufferIndex);
    return times.data != nullptr;
}

}  // namespace

int32_t trackKeyCount(ParticleTrack track) {
    int32_t encoding = 0;
    collada::SKeyBuffer times;
    return firstSamplerTimes(track, encoding, times) ? collada::keyTimeCount(encoding, times) : 0;
}

int32_t trackSpanMs(ParticleTrack track) {
    int32_t encoding = 0;
    collada::SKeyBuffer times;
    if (!firstSamplerTimes(track, encoding, times)) {
        return 0;
    }
    const int32_t count = collada::keyTimeCount(encoding, times);
    if (count <= 0) {
        return 0;
    }
    return collada::keyTimeMilliseconds(encoding, times, count - 1) -
           collada::keyTimeMilliseconds(encoding, times, 0);
}

// Without a track or a handler nothing is written, so the caller must set out beforehand.
void sampleTrack(ParticleTrack track, float ms, void* out) {
    if (track == nullptr) {
        return;
    }
    if (const collada::IAnimationTrackHandler* handler =
            collada::getAnimationTrackHandler(track->channel)) {
        handler->sample(*track, out, true, ms);
    }
}

float sampleTrackFloat(ParticleTrack track, float ms) {
    // The handler writes the whole value, not just its first component, hence the room for four.
    float value[4] = {0, 0, 0, 0};
    sampleTrack(track, ms, value);
    return value[0];
}

int32_t trackKeyIndexAt(ParticleTrack track, float ms) {
    int32_t encoding = 0;
    collada::SKeyBuffer times;
    if (!firstSamplerTimes(track, encoding, times)) {
        return 0;
    }
    const int32_t count = collada::keyTimeCount(encoding, times);
    // Bisection over the key times: the last key not after `ms`.
    int32_t lo = 0;
    int32_t hi = count - 1;
    // The count is tested first, so an empty table is not asked for key 0. Past this test key 0 is
    // known to be not after ms, which the bisection relies on.
    if (count <= 0 || ms < static_cast<float>(collada::keyTimeMilliseconds(encoding, times, 0))) {
        return 0;
    }
    while (lo < hi) {
        // Rounding up is what ends the loop: with lo = 3 and hi = 4, mid is 4, while rounding down
        // would give 3 and lo = mid would change nothing.
        const int32_t mid = lo + (hi - lo + 1) / 2;
        if (static_cast<float>(collada::keyTimeMilliseconds(encoding, times, mid)) <= ms) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    return lo;
}

float trackKeyValue(ParticleTrack track, int32_t key) {
    float value[4] = {0, 0, 0, 0};
    if (track == nullptr) {
        return 0.0f;
    }
    if (const collada::IAnimationTrackHandler* handler =
            collada::getAnimationTrackHandler(track->channel)) {
        handler->getKeyValue(*track, key, value);
    }
    return value[0];
}

}  // namespace vertix::particles
