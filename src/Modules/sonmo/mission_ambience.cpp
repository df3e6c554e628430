/*
 * Reads the mission table and runs the tension sounds of its entries. StartTension and StopSound
 * move a mission's key into and out of the active map, which holds its emitter, and
 * UpdateTensionWeight looks each active key up in the table to ease one weight shared by all
 * missions. The two maps are joined only by key: refilling the table stops no sound, and an active
 * mission that is no longer listed just stops counting towards the weight.
 */
#include "mission_ambience.h"

#include <algorithm>
#include <cstdio>

#include "sound_player.h"

void CMissionAmbience::LoadTable(const std::vector<uint8_t>* file) {
    mTable.clear();
    if (file == nullptr) {
        std::fprintf(stderr, "warning: %s: cannot open the file; no mission tension\n", kFileName);
        return;
    }
    if (!ReadTable(file->data(), file->size())) {
        std::fprintf(stderr, "warning: %s: damaged table; %zu missions kept\n", kFileName,
                     mTable.size());
    }
}

namespace {
// A bounded little-endian reader: a read that does not fit fails it.
class TableReader {
public:
    TableReader(const uint8_t* data, uint64_t size) : mData(data), mSize(data ? size : 0) {}
    uint64_t Remaining() const { return mSize - mPosition; }
    bool Failed() const { return mFailed; }
    int32_t Int() {
        if (Remaining() < 4) {
            mFailed = true;
            // Jumping to the end makes every later read fail as well, so a caller can read a whole
            // record and check once.
            mPosition = mSize;
            return 0;
        }
        const uint8_t* p = mData + mPosition;
        mPosition += 4;
        // Each byte is widened to unsigned first, since shifting a byte of 0x80 or more by 24
        // would overflow a signed int.
        return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                    static_cast<uint32_t>(p[2]) << 16 |
                                    static_cast<uint32_t>(p[3]) << 24);
    }
    std::string Text() {
        const int32_t length = Int();
        // The sign is tested before the cast, which would turn a negative length into a huge one.
        if (mFailed || length < 0 || static_cast<uint64_t>(length) > Remaining()) {
            mFailed = true;
            mPosition = mSize;
            return std::string();
        }
        std::string text(reinterpret_cast<const char*>(mData + mPosition),
                         static_cast<size_t>(length));
        mPosition += static_cast<uint64_t>(length);
        return text;
    }

private:
    const uint8_t* mData;
    uint64_t mSize;
    uint64_t mPosition = 0;
    bool mFailed = false;
};
}  // namespace

bool CMissionAmbience::ReadTable(const uint8_t* data, uint64_t size) {
    mTable.clear();
    TableReader stream(data, size);
    const int32_t count = stream.Int();
    // A record takes at least 28 bytes, so 56 remaining bytes allow a count of 2 at most; an
    // inflated count is refused before the loop starts.
    if (stream.Failed() || count < 0 ||
        static_cast<uint64_t>(count) > stream.Remaining() / kMinRecordBytes) {
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        int32_t position[3];
        for (int32_t& value : position) {
            value = stream.Int();
        }
        std::string key = stream.Text();
        std::string sound = stream.Text();
        const int32_t radius = stream.Int();
        std::string type = stream.Text();
        // Checked before the table is touched, so a cut-off record adds nothing while the earlier
        // ones stay.
        if (stream.Failed()) {
            return false;
        }
        // The record's bytes are already consumed here, so skipping it keeps the reader aligned
        // with the next one.
        if (type.empty()) {
            continue;
        }
        // A repeated key overwrites every field, so the last record with a type wins.
        MissionAmbienceEntry& entry = mTable[key];
        entry.type = std::move(type);
        entry.radius = static_cast<float>(radius);
        entry.x = static_cast<float>(position[0]);
        entry.y = static_cast<float>(position[1]);
        entry.z = static_cast<float>(position[2]);
        entry.sound = std::move(sound);
    }
    // Bytes after the last counted record are ignored, not treated as damage.
    return true;
}

void CMissionAmbience::StartTension(const std::string& key) {
    auto found = mTable.find(key);
    // Starting an active mission again must do nothing: a second emitter would replace the stored
    // handle, and the first could no longer be stopped from here.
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
        // The handle is passed by reference from inside the map, so the entry is erased only
        // afterwards.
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
        // Comparing squares avoids a square root; with a radius of 0 the hero is never inside.
        if (dx * dx + dy * dy + dz * dz < entry.radius * entry.radius) {
            target = 1.0f;
            break;
        }
    }
    // Each call closes a tenth of the gap, so the speed depends on how often it is called: from 0
    // with the hero inside, the weight goes 0.1, 0.19, 0.271.
    mWeight = std::clamp(mWeight + (target - mWeight) * 0.1f, 0.0f, 1.0f);
    return mWeight;
}
