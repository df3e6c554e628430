// What the animation benchmarks share: joint channels of a packed-quaternion
// rotation (x, y, z in 16 bits, w rebuilt) and a float position, keyed at
// thirtieths of a second; scene files kept in memory; and, for the plain
// loops beside the animators, the key search and the quaternion decoding
// done the way the track handlers do them.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "kqtools/bdae_animation.h"
#include "vertix/io/file_system.h"
#include "vertix/io/read_file.h"

namespace vertix::bench {

constexpr int kKeys = 31;
constexpr float kScale = 1.0f / 16384.0f;

// The key-time buffer every channel reads: frames 0 to kKeys - 1.
inline std::vector<uint8_t> jointKeyTimes() {
    std::vector<int32_t> frames;
    for (int k = 0; k < kKeys; ++k) {
        frames.push_back(k);
    }
    return kqtools::bdaeKeyTimes(kqtools::BdaeTimeEncoding::U8Frames, frames);
}

// Adds the value buffers and the channels of one joint `target` to
// `animation`, whose key-time buffer is buffer 0: the rotation channel
// (`rotation`, three stored components a key) and the position channel
// (`translation`, three floats a key).
inline void addJointChannels(kqtools::BdaeAnimation& animation, const std::string& target,
                             const std::string& rotationName, const std::string& positionName,
                             const std::vector<int32_t>& rotation,
                             const std::vector<float>& translation) {
    auto& buffers = animation.keyData[0].buffers;
    buffers.push_back(kqtools::bdaeKeyIntegers(kqtools::BdaeKeyEncoding::S16, rotation));
    buffers.push_back(kqtools::bdaeKeyFloats(translation));
    const int32_t values = int32_t(buffers.size());
    kqtools::BdaeChannel rot;
    rot.name = rotationName;
    rot.targets.push_back({target, 5, 0, ""});
    kqtools::BdaeAnimationSampler sampler;
    sampler.timeEncoding = int32_t(kqtools::BdaeTimeEncoding::U8Frames);
    sampler.timeBuffer = 0;
    sampler.valueBuffer = values - 2;
    sampler.stride = 6;
    rot.samplers.push_back(sampler);
    rot.hasFormat = true;
    rot.formatWord = 16 | uint32_t(kqtools::BdaeKeyEncoding::S16);
    rot.scale = {kScale, kScale, kScale};
    rot.offset = {0.0f, 0.0f, 0.0f};
    animation.channels.push_back(rot);
    kqtools::BdaeChannel pos;
    pos.name = positionName;
    pos.targets.push_back({target, 1, 0, ""});
    sampler.valueBuffer = values - 1;
    sampler.stride = 12;
    pos.samplers.push_back(sampler);
    animation.channels.push_back(pos);
}

// Named files held in memory; each open reads a copy.
class CFilesInMemory : public io::CFileSystem {
public:
    CFilesInMemory() : io::CFileSystem(nullptr) {}
    void add(const std::string& name, std::vector<uint8_t> bytes) {
        files_[name] = std::move(bytes);
    }
    Ref<io::IReadFile> createAndOpenFile(const char* name) override {
        auto found = files_.find(name);
        if (found == files_.end()) {
            return nullptr;
        }
        auto* copy = new uint8_t[found->second.size()];
        std::memcpy(copy, found->second.data(), found->second.size());
        return io::createMemoryReadFile(copy, int64_t(found->second.size()), name, true);
    }

private:
    std::map<std::string, std::vector<uint8_t>> files_;
};

// The last of the kKeys keys at `frames` at or before `probe` (in frames),
// searched as the track handlers search stored key times.
inline int plainKeySearch(const uint8_t* frames, float probe) {
    int lo = 1, hi = kKeys - 1;
    for (;;) {
        const int mid = (lo + hi) >> 1;
        if (probe < float(frames[mid])) {
            hi = mid - 1;
            if (!(lo < mid)) {
                break;
            }
        } else {
            lo = mid + 1;
            if (!(mid < hi)) {
                break;
            }
        }
    }
    return hi;
}

// The quaternion of one stored rotation key: x, y and z scaled, w rebuilt
// with the sign kept in the lowest bit of z.
inline void decodePackedRotation(const int16_t* stored, float* q) {
    q[0] = 0.0f + kScale * float(stored[0]);
    q[1] = 0.0f + kScale * float(stored[1]);
    const int32_t z = stored[2];
    q[2] = 0.0f + kScale * float(z & ~1);
    const float r = 1.0f - (q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
    q[3] = r > 0.0f ? std::sqrt(r) : 0.0f;
    if ((z & 1) != 0 && q[3] != 0.0f) {
        q[3] = -q[3];
    }
}

}  // namespace vertix::bench
