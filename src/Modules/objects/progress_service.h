// The game's progress services as the object catalogue reads them: the
// tutorial manager's flags, the game-mode flag, the global state record's
// value, skill states, experience, the holder service, and the game's own
// random numbers (a generator of their own). The progression and application
// subsystems fill it; the catalogue reads it (conditions) and changes it
// (actions). Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "game_random.h"

class CGameProgressService {
public:
    virtual ~CGameProgressService() = default;

    // The tutorial manager.
    virtual bool TestTutorialFlags(uint32_t mask) const { return (tutorialFlags & mask) != 0; }
    // The skill manager: a skill's stored state (0 for an unknown id) and
    // the value of a pair of skills.
    virtual int32_t GetSkillState(int32_t skillId) const;
    virtual int32_t GetSkillPairValue(int32_t first, int32_t second) const;
    // The skill's level when the skill is unlocked; false while it is locked
    // (or unknown).
    virtual bool GetUnlockedSkillLevel(int32_t skillId, int32_t& level) const {
        const auto found = unlockedSkillLevels.find(skillId);
        if (found == unlockedSkillLevels.end()) {
            return false;
        }
        level = found->second;
        return true;
    }
    // The holder service: an object is held and it is flagged.
    virtual bool HasFlaggedHolder() const { return holdingObject && holderFlagged; }
    // No object held, or not flagged: ready; otherwise the object's readiness.
    virtual bool IsHolderReady() const { return !HasFlaggedHolder() || holderReady; }
    // 0 without a flagged held object.
    virtual float GetHolderValue() const { return HasFlaggedHolder() ? holderValue : 0.0f; }

    uint8_t tutorialFlag = 0;
    uint32_t tutorialFlags = 0;
    // The game-mode service.
    uint8_t modeFlag = 0;
    // The game's global state record.
    int32_t globalValue = 0;
    // While set, a boss that goes leaves the hero's boss-fight flag as it is
    // (a fight that carries on into the next scene).
    uint8_t keepBossFight = 0;
    std::map<int32_t, int32_t> skillStates;
    std::map<std::pair<int32_t, int32_t>, int32_t> skillPairValues;
    // The unlocked skills and their levels.
    std::map<int32_t, int32_t> unlockedSkillLevels;
    // The economy.
    int32_t xp = 0;
    int32_t maxXp = 0;
    bool holdingObject = false;
    bool holderFlagged = false;
    bool holderReady = false;
    float holderValue = 0.0f;
    CGameRandom random;
};

// The progress service's generator, or the game's process-wide one when the
// object services have no progress service (tests, tools).
CGameRandom& ServiceRandom();
