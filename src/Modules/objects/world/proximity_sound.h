// Sound spots placed by levels: each plays one named sound event at its
// position while the hero is within its range and stops it when the hero
// leaves. They stay out of the object manager's list: the level's
// ProximitySoundList owns and updates them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game_object.h"

// The attribute record of a sound spot.
struct ProximitySoundRecord {
    std::string soundName;
    float unused = 0.0f;  // carried by the record, not used by the spot
    float rangeMetres = 0.0f;
};

class CProximitySound : public CGameObject {
public:
    static constexpr int32_t kTypeId = 20010;

    CProximitySound() : CGameObject(kTypeId) {}

    // Replaces the base update entirely; the elapsed time is not used.
    void Update(int32_t dt) override;
    virtual void SetSound(const ProximitySoundRecord& record);

    const std::string& SoundName() const { return mSoundName; }
    float RangeMetres() const { return mRangeMetres; }

private:
    std::string mSoundName;
    float mRangeMetres = 0.0f;
};

// The level's sound spots, in the order they were added. The level creates
// the list empty and destroys it, with every spot in it, when it is removed.
class ProximitySoundList {
public:
    ProximitySoundList();
    ~ProximitySoundList();
    ProximitySoundList(const ProximitySoundList&) = delete;
    ProximitySoundList& operator=(const ProximitySoundList&) = delete;

    // The current level's list, or null.
    static ProximitySoundList* GetInstance() { return sInstance; }

    CProximitySound* Add(std::unique_ptr<CProximitySound> sound);
    // Updates every spot in list order; called from the level's per-frame
    // physics-world update.
    void UpdateAll(int32_t elapsedMs);
    const std::vector<std::unique_ptr<CProximitySound>>& Sounds() const { return mSounds; }

private:
    static inline ProximitySoundList* sInstance = nullptr;
    std::vector<std::unique_ptr<CProximitySound>> mSounds;
};
