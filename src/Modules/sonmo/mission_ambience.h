// The tension of side missions: while a mission is active its tension sound
// plays at the mission's spot, and the hero's presence inside the spot's
// radius raises a smoothed weight that lets the tension ambience replace the
// district ambience. Part of the sound manager; game thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sonmo/sonmo.h"

class ISoundPlayer;

struct MissionAmbienceEntry {
    // Only "zwa_tension" is acted on.
    std::string type;
    float radius = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    std::string sound;
};

class CMissionAmbience {
public:
    static constexpr const char* kFileName = "MissionAmbiant.bin";
    static constexpr const char* kTensionType = "zwa_tension";
    // Position, radius and three int32 text lengths: the least a record
    // takes, which bounds the count a file may claim.
    static constexpr uint64_t kMinRecordBytes = 4 * 4 + 3 * 4;

    explicit CMissionAmbience(ISoundPlayer* player) : mPlayer(player) {}

    // Replaces the table with the records of "MissionAmbiant.bin" (read
    // from the game archives; null when it could not be): a missing file
    // leaves it empty, a damaged one keeps the whole records before the
    // damage. Both are reported.
    void LoadTable(const std::vector<uint8_t>* file);
    // The same from bytes; false when they are damaged. Little-endian; a
    // text is an int32 length and its bytes.
    bool ReadTable(const uint8_t* data, uint64_t size);

    void StartTension(const std::string& key);
    void StopSound(const std::string& key);
    // Advances the smoothed weight towards 1 while the hero (centimetres) is
    // strictly inside an active mission's radius, else towards 0.
    float UpdateTensionWeight(const float heroPosition[3]);

    float TensionWeight() const { return mWeight; }
    bool IsActive(const std::string& key) const { return mActive.count(key) != 0; }
    const std::map<std::string, MissionAmbienceEntry>& Table() const { return mTable; }

private:
    ISoundPlayer* mPlayer;
    std::map<std::string, sonmo::EmitterHandle> mActive;
    float mWeight = 0.0f;
    std::map<std::string, MissionAmbienceEntry> mTable;
};
