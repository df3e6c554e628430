/*
 * Fills keyframe tracks from a stream and evaluates the three-channel scalar track. Each loader
 * reads a count, checks it against the bytes left before sizing the key vector, then reads the
 * keys in stream order. The tracks of N floats drop their old keys first, while the scalar track
 * keeps a channel's keys until a usable count arrives. Evaluation only reads the keys held.
 */
#include "particle_tracks.h"

#include "mem_stream.h"

namespace {

// The record of `count` keys of `keyBytes` each fits in what the stream has
// left; otherwise the stream is failed and nothing is read.
bool TrackKeysFit(MemStream& stream, int32_t count, uint64_t keyBytes) {
    // Callers pass a positive count, and the 64-bit product cannot overflow even for the largest
    // int32.
    if (static_cast<uint64_t>(count) * keyBytes > stream.Remaining()) {
        stream.MarkReadFailed();
        return false;
    }
    return true;
}

}  // namespace

template <int N>
bool TParticleKeyTrack<N>::Load(MemStream& stream) {
    mKeys.clear();
    const int32_t count = stream.ReadInt32();
    if (count <= 0 || stream.Failed()) {
        return !stream.Failed();
    }
    // A key is a time and N values of 4 bytes each, so 20 bytes for N = 4.
    if (!TrackKeysFit(stream, count, 4u * (N + 1))) {
        return false;
    }
    mKeys.resize(static_cast<size_t>(count));
    for (SKey& key : mKeys) {
        key.time = stream.ReadFloat();
        for (float& v : key.value) {
            v = stream.ReadFloat();
        }
    }
    return !stream.Failed();
}

template class TParticleKeyTrack<2>;
template class TParticleKeyTrack<3>;
template class TParticleKeyTrack<4>;

CScalar3KeyTrack::CScalar3KeyTrack() {
    for (std::vector<SKey>& channel : mChannels) {
        channel.assign(1, SKey{});
    }
}

bool CScalar3KeyTrack::Load(MemStream& stream) {
    for (std::vector<SKey>& channel : mChannels) {
        const int32_t count = stream.ReadInt32();
        if (stream.Failed()) {
            return false;
        }
        if (count <= 0) {
            continue;
        }
        if (!TrackKeysFit(stream, count, 8)) {
            return false;
        }
        channel.resize(static_cast<size_t>(count));
        for (SKey& key : channel) {
            key.time = stream.ReadFloat();
            key.value = stream.ReadFloat();
        }
    }
    return !stream.Failed();
}

void CScalar3KeyTrack::CopyFrom(const CScalar3KeyTrack& other) {
    for (int c = 0; c < 3; ++c) {
        mChannels[c] = other.mChannels[c];
    }
}

void CScalar3KeyTrack::SetChannelValue(int channel, float value) {
    mChannels[channel].assign(1, SKey{0.0f, value});
}

void CScalar3KeyTrack::SetChannel(int channel, std::vector<SKey> keys) {
    mChannels[channel] = std::move(keys);
}

void CScalar3KeyTrack::Evaluate(float t, float* out0, float* out1, float* out2) const {
    float* outs[3] = {out0, out1, out2};
    for (int c = 0; c < 3; ++c) {
        const std::vector<SKey>& keys = mChannels[c];
        if (outs[c] == nullptr || keys.empty()) {
            continue;
        }
        const int32_t count = static_cast<int32_t>(keys.size());
        int32_t k = count - 1;
        // Finds the last key at or before t. The negated test also steps over a time that is NaN;
        // a NaN t passes every key and ends up with keys[0].
        while (k >= 0 && !(keys[k].time <= t)) {
            --k;
        }
        if (k < 0) {
            *outs[c] = keys[0].value;
        } else if (k == count - 1) {
            *outs[c] = keys[k].value;
        } else {
            // Keys (0, 2) and (0.5, 6) at t = 0.25 give 2 + 4 * 0.25 / 0.5 = 4.
            const float span = keys[k + 1].time - keys[k].time;
            *outs[c] = span > 0.0f ? keys[k].value + (keys[k + 1].value - keys[k].value) *
                                                         (t - keys[k].time) / span
                                   : keys[k].value;
        }
    }
}
