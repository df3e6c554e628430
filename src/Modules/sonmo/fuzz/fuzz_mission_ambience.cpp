// Feeds the reader of "MissionAmbiant.bin" any bytes, huge record counts and
// text lengths included, then starts every mission it kept and moves a hero
// through their spots.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "mission_ambience.h"
#include "sound_player.h"

namespace {
class SilentPlayer : public ISoundPlayer {
public:
    sonmo::EmitterHandle PlaySound(const char*, const float*, const char*, bool, bool) override {
        return sonmo::EmitterHandle();
    }
    void StopSound(sonmo::EmitterHandle&) override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SilentPlayer player;
    CMissionAmbience ambience(&player);
    ambience.ReadTable(data, size);
    std::vector<std::string> keys;
    for (const auto& [key, entry] : ambience.Table()) {
        keys.push_back(key);
    }
    for (const std::string& key : keys) {
        ambience.StartTension(key);
        const MissionAmbienceEntry& entry = ambience.Table().at(key);
        const float hero[3] = {entry.x, entry.y, entry.z};
        ambience.UpdateTensionWeight(hero);
    }
    for (const std::string& key : keys) {
        ambience.StopSound(key);
    }
    return 0;
}
