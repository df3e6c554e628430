// The hero's skill progression: availability, the level states the skill
// tree sells by, stored and bought levels and the trophies that follow.
#include <cmath>
#include <limits>

#include "skill_manager.h"

namespace {

// One shared default world, built on the first call, so World() can return a reference even when
// mWorld is null and its callers need no null check.
ISkillWorld& NoSkillWorld() {
    static ISkillWorld world;
    return world;
}

// Each pair is a skill index and the trophy reported while that skill is unlocked: {22, 55} means
// skill 22 feeds trophy 55.
constexpr int32_t kSkillTrophies[][2] = {{3, 50}, {6, 51}, {9, 52}, {12, 53}, {15, 54}, {22, 55}};

}  // namespace

ISkillWorld& CSkillManager::World() const {
    return mWorld != nullptr ? *mWorld : NoSkillWorld();
}

// Lowest index with this tier and kind; a negative kind matches every kind. Finding nothing also
// gives 0, so a caller cannot tell that from a match at skill 0 and goes on to test skill 0.
int32_t CSkillManager::FirstOf(int32_t tier, int32_t kind) const {
    for (int32_t i = 0; i < kHeroSkillCount; ++i) {
        const CMCSkill& skill = heroSkills[static_cast<size_t>(i)];
        if (skill.tier == tier && (kind < 0 || skill.kind == kind)) {
            return i;
        }
    }
    return 0;
}

// However often refreshPending is set between two calls, the pass runs once.
void CSkillManager::Update() {
    if (refreshPending) {
        RefreshAvailability();
        refreshPending = false;
    }
}

void CSkillManager::RefreshAvailability() {
    // One pass in index order: a skill made owned or available earlier in
    // the pass counts for the later ones.
    for (int32_t i = 0; i < kHeroSkillCount; ++i) {
        CMCSkill& skill = heroSkills[static_cast<size_t>(i)];
        // This pass never takes availability away: a skill that has it is left alone, even if the
        // coins that earned it have been spent since.
        if (skill.available) {
            continue;
        }
        if (skill.owned) {
            skill.available = true;
            continue;
        }
        if (skill.defaultOwned) {
            skill.available = true;
            skill.owned = true;
            skill.level = 1;
            continue;
        }
        if (skill.tier < 0) {
            continue;
        }
        // Tier 1 waits for one and the same skill whatever its own kind; from tier 2 on, the gate
        // is the previous tier of the same kind.
        if (skill.tier == 1 && !heroSkills[static_cast<size_t>(FirstOf(0, 0))].owned) {
            continue;
        }
        if (skill.tier >= 2 &&
            !heroSkills[static_cast<size_t>(FirstOf(skill.tier - 1, skill.kind))].owned) {
            continue;
        }
        const int32_t c = skill.condition;
        // The bar is 1001 coins, so exactly 1000 is still too few.
        if (c == 1 && World().GetCoins() < 1001) {
            continue;
        }
        if (c == 2 || c == 3 || c == 4 || c == 5 || c == 7) {
            // The two skills before this one; skills 0 and 1 have none, so a
            // condition there is never met.
            if (i < 2) {
                continue;
            }
            const CMCSkill& a = heroSkills[static_cast<size_t>(i - 1)];
            const CMCSkill& b = heroSkills[static_cast<size_t>(i - 2)];
            if (a.level != a.levelCount || b.level != b.levelCount) {
                continue;
            }
        }
        skill.available = true;
        // Level 0 means on offer but not bought. At -1 GetLevelState answers 0 even for level 1,
        // because -1 + 1 is below 1; at 0 that level gets past the check.
        skill.level = 0;
    }
}

// Levels count from 1. The answer is 2 for a level already held, 1 for one that can be bought now
// and 0 otherwise; in the arena it is only 2 or 0. With skill.level at 2, levels 1 and 2 give 2,
// level 3 goes on to the tier checks and level 4 gives 0.
int32_t CSkillManager::GetLevelState(int32_t index, int32_t level) const {
    if (index < 0 || index >= kHeroSkillCount || level < 1 || level > kMaxLevels) {
        return 0;
    }
    const CMCSkill& skill = heroSkills[static_cast<size_t>(index)];
    if (World().IsArenaActive()) {
        return skill.arenaAvailable[level - 1] ? 2 : 0;
    }
    if (skill.level >= level) {
        return 2;
    }
    if (skill.level + 1 < level) {
        return 0;
    }
    if (skill.kind == 6 || skill.tier >= 3 || (level == 1 && skill.tier == 1)) {
        return 1;
    }
    int32_t required = 0;
    int32_t requiredLevel = 0;
    // Tiers 1 and 2 of a kind climb in turn: tier 2 level 1 needs tier 1 at level 1, tier 1 level
    // 2 needs tier 2 at level 1, and tier 2 level 2 needs tier 1 at level 2.
    if (skill.tier == 1) {
        required = FirstOf(2, skill.kind);
        requiredLevel = level - 1;
    } else if (skill.tier == 2) {
        required = FirstOf(1, skill.kind);
        requiredLevel = level;
    } else {
        required = FirstOf(0, skill.kind);
        requiredLevel = 0;
    }
    return heroSkills[static_cast<size_t>(required)].level >= requiredLevel ? 1 : 0;
}

bool CSkillManager::IsUnlocked(int32_t index) const {
    const CMCSkill& skill = GetSkill(index);
    return World().IsArenaActive() ? skill.arenaAvailable[0] : skill.owned;
}

float CSkillManager::GetPower(int32_t index) const {
    const CMCSkill& skill = GetSkill(index);
    if (World().IsArenaActive() && !skill.arenaAvailable[0]) {
        return 0.0f;
    }
    // The range check keeps the index inside the array: level 1 reads power[0].
    if (!skill.owned || skill.level < 1 || skill.level > kMaxLevels) {
        return 0.0f;
    }
    return skill.power[skill.level - 1];
}

// Levels only rise here, so the order of the entries in a map does not matter: level 1 arriving
// after level 3 changes nothing. The value is a plain yes or no; with 0 the level stays as it is.
void CSkillManager::ApplyLevel(const std::string& levelName, int32_t value) {
    int32_t index = 0;
    int32_t level = 0;
    FindLevelByName(levelName, index, level);
    // Kept: a name that matches no level lands on skill 0 with level 0,
    // which lifts skill 0 from -1 to 0 and nothing more.
    CMCSkill& skill = heroSkills[static_cast<size_t>(index)];
    if (value != 0 && skill.level < level) {
        skill.level = level;
    }
    if (skill.level > 0) {
        skill.owned = true;
        skill.available = true;
    }
}

void CSkillManager::ApplyStoredLevels(const std::map<std::string, int32_t>& stored) {
    for (const auto& [key, value] : stored) {
        ApplyLevel(World().TranslateStoredKey(key), value);
    }
    // Called once after the whole map, so trophies and availability are worked out from the final
    // levels.
    OnSkillsChanged();
}

void CSkillManager::OnSkillsChanged() {
    ISkillWorld& world = World();
    if (IsUnlocked(11)) {
        world.RefreshCombatDerived();
    }
    for (const auto& [skill, trophy] : kSkillTrophies) {
        if (IsUnlocked(skill)) {
            world.AddTrophyProgress(trophy, 1, false);
        }
    }
    int64_t all = 0;
    int64_t swing = 0;
    int64_t dodge = 0;
    int64_t gadget = 0;
    // Skill 0 is left out of the totals, and a skill at -1 is skipped because adding it would take
    // one off the sums.
    for (int32_t i = 1; i < kHeroSkillCount; ++i) {
        const CMCSkill& skill = heroSkills[static_cast<size_t>(i)];
        if (skill.level < 0) {
            continue;
        }
        all += skill.level;
        swing += skill.kind == 4 ? skill.level : 0;
        dodge += skill.kind == 2 || skill.kind == 6 ? skill.level : 0;
        gadget += skill.kind == 5 ? skill.level : 0;
    }
    world.AddTrophyProgress(32, static_cast<int32_t>(swing), false);
    world.AddTrophyProgress(31, static_cast<int32_t>(dodge), false);
    world.AddTrophyProgress(33, static_cast<int32_t>(gadget), false);
    world.AddTrophyProgress(34, static_cast<int32_t>(all), false);
    RefreshAvailability();
    world.RefreshSkillTreeIcons();
}

void CSkillManager::OnSkillPurchased(const std::map<std::string, int32_t>& bought, int32_t coins,
                                     double pricePaid) {
    ISkillWorld& world = World();
    world.HideWaiting(0);
    world.PlaySound("ev_sfx_ui_upgrade_skills");
    for (const auto& [key, value] : bought) {
        ApplyLevel(world.TranslateStoredKey(key), value);
    }
    OnSkillsChanged();
    world.SetCoins(coins);
    // The price as the trophy counts it: held to 32 bits, NaN as nothing.
    const double price = std::isfinite(pricePaid) ? pricePaid : 0.0;
    // Converting a double outside the int32_t range is undefined, so the bounds are tested before
    // the cast. 3e9 becomes 2147483647, 99.9 becomes 99, and an infinite price counts as 0 just as
    // NaN does.
    const int32_t paid =
        price >= std::numeric_limits<int32_t>::max()
            ? std::numeric_limits<int32_t>::max()
            : (price <= std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::min()
                                                            : static_cast<int32_t>(price));
    world.AddTrophyProgress(35, paid, true);
    world.HideWaiting(9);
    world.SetStoreReady();
    const int32_t step = world.ActiveTutorialStep();
    if (step == 49 || step == 59) {
        world.SetTopScreenTutorialStage(3);
    }
}

// The same count goes to all five trophies, 37 to 41.
void CSkillManager::ReportOwnedSuits(int32_t count) {
    for (int32_t trophy = 37; trophy <= 41; ++trophy) {
        World().AddTrophyProgress(trophy, count, false);
    }
}
