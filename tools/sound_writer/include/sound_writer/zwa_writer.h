// Writer of ambience packs (".zwa", "v2.0.0" and "v3.0.0", little-endian):
// the "zowa" tag, the version, the "data" section and its ambiences, each
// sound with the fields of the version (weights and distances per sound in
// "v3.0.0", distances per ambience in "v2.0.0").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sound_writer {

struct ZwaSound {
    std::string name;
    float extraDelay = 0.0f;
    float weight = 1.0f;
    float minDistance = 0.0f;
    float maxDistance = 0.0f;
};

struct ZwaAmbience {
    std::string name;
    std::string loopSound;
    int32_t historySize = 0;
    float minDelay = 1.0f;
    float maxDelay = 2.0f;
    float defaultMinDistance = 0.0f;
    float defaultMaxDistance = 0.0f;
    std::vector<ZwaSound> sounds;
    // A sound count other than the sounds written (-1: theirs).
    int64_t claimedSounds = -1;
};

std::vector<uint8_t> WriteZwa(const std::string& version, const std::vector<ZwaAmbience>& ambiences,
                              int64_t claimedCount = -1);

}  // namespace sound_writer
