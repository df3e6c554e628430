#include "mission_ambience.h"

#include <algorithm>
#include <cstdio>

#include "mem_stream.h"
#include "sound_player.h"

void CMissionAmbience::LoadTable() {
    mTable.clear();
    std::shared_ptr<MemStream> stream = MemStream::OpenFile(kFileName, false);
    if (!stream) {
        std::fprintf(stderr, "warning: %s: cannot open the file; no mission tension\n", kFileName);
        return;
    }
    if (!ReadTable(*stream)) {
        std::fprintf(stderr, "warning: %s: damaged table; %zu missions kept\n", kFileName,
                     mTable.size());
    }
}

bool CMissionAmbience::ReadTable(MemStream& stream) {
    mTable.clear();
    const int32_t count = stream.ReadInt32();
    if (stream.Failed() || count < 0 ||
        static_cast<uint64_t>(count) > stream.Remaining() / kMinRecordBytes) {
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        int32_t position[3];
        stream.ReadInts3(position);
        std::string key = stream.ReadLengthString();
        std::string sound = stream.ReadLengthString();
        const int32_t radius = stream.ReadInt32();
        std::string type = stream.ReadLengthString();
        if (stream.Failed()) {
            return false;
        }
        if (type.empty()) {
            continue;
        }
        MissionAmbienceEntry& entry = mTable[key];
        entry.type = std::move(type);
        entry.radius = static_cast<float>(radius);
        entry.x = static_cast<float>(position[0]);
        entry.y = static_cast<float>(position[1]);
        entry.z = static_cast<float>(position[2]);
        entry.sound = std::move(sound);
    }
    return true;
}

void CMissionAmbience::StartTension(const std::string& key) {
    auto found = mTable.find(key);
    if (found == mTable.end() || mActive.count(key) != 0 || found->second.type != kTensionType) {
        return;
    }
    const MissionAmbienceEntry& entry = found->second;
    const float position[3] = {entry.x, entry.y, entry.z};
    // The mission stays active with an empty handle, so that a sound the pack
    // lacks is not retried every time the quest asks again.
    mActive[key] = mPlayer != nullptr
                       ? mPlayer->PlaySound(entry.sound.c_str(), position, nullptr, true, false)
                       : sonmo::EmitterHandle();
}

void CMissionAmbience::StopSound(const std::string& key) {
    auto found = mActive.find(key);
    if (found == mActive.end()) {
        return;
    }
    if (mPlayer != nullptr) {
        mPlayer->StopSound(found->second);
    }
    mActive.erase(found);
}

float CMissionAmbience::UpdateTensionWeight(const float heroPosition[3]) {
    float target = 0.0f;
    for (const auto& [key, emitter] : mActive) {
        auto found = mTable.find(key);
        if (found == mTable.end()) {
            continue;
        }
        const MissionAmbienceEntry& entry = found->second;
        const float dx = heroPosition[0] - entry.x;
        const float dy = heroPosition[1] - entry.y;
        const float dz = heroPosition[2] - entry.z;
        if (dx * dx + dy * dy + dz * dz < entry.radius * entry.radius) {
            target = 1.0f;
            break;
        }
    }
    mWeight = std::clamp(mWeight + (target - mWeight) * 0.1f, 0.0f, 1.0f);
    return mWeight;
}

void LoadMissionAmbienceTable(CMissionAmbience& ambience) {
    ambience.LoadTable();
}
