// The skill and suit tables: the object skills characters launch and the
// skill objects they make ("SkillData.bin", "SkillSolutionData.bin"), the
// enemies' skill sequences and groups ("GameObjectSkill.bin",
// "GameObjectSkillGroup.bin"), the hero's upgradeable skills
// ("MCSkillData.bin", at most 23 with up to three levels) and the hero's
// suits ("MCSuitInfo.bin"), with the hero's progress next to the skill
// values and the index of the worn suit.
//
// One manager, made by the game's start-up, which loads the six tables once;
// published while it lives. Main thread only. Every file is an int32 record
// count and records back to back, little-endian, texts as an int32 byte
// length and bytes.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "object_skills.h"

class MemStream;

namespace vertix::io {
class CFileSystem;
}

struct CSkillData {
    virtual ~CSkillData() = default;
    int32_t solutionId = 0;
    int32_t skillId = 0;
    std::string nodeName;
    int32_t param[5] = {};
};

struct CSkillSolution {
    virtual ~CSkillSolution() = default;
    int32_t a[6] = {};
    int32_t aimMode = 0;
    int32_t a8to12[5] = {};
    std::string text1;
    int32_t b1 = 0;
    int32_t b2 = 0;
    int32_t solutionId = 0;
    int32_t b4to8[5] = {};
    std::string text2;
    std::string text3;
    std::string text4;
    int32_t modelMode = 0;
    int32_t ownerReaction = 0;
    std::string text5;
    int32_t c3 = 0;
};

struct CMCSuitInfo {
    virtual ~CMCSuitInfo() = default;
    float factor[7] = {};
    std::string modelFile;
    float factor8 = 0.0f;
    std::string assetSuffix;
    int32_t suitIndex = 0;
    std::string suitName;
    int32_t suitValue = 0;
    std::string skinModelFile;
};

// One "MCSkillData.bin" record as the file holds it.
struct CMCSkillData {
    virtual ~CMCSkillData() = default;
    int32_t defaultOwned = 0;
    int32_t id = 0;
    std::string arenaLevels;
    int32_t desc1 = 0;
    int32_t title1 = 0;
    int32_t desc3 = 0;
    int32_t title3 = 0;
    int32_t desc2 = 0;
    int32_t title2 = 0;
    std::string powers;
    int32_t levelCount = 0;
    int32_t tier = 0;
    std::string iconFlags;
    int32_t kind = 0;
    std::string baseName;
    int32_t reserved = 0;
    int32_t condition = 0;
    std::string levelValues;
};

// A hero skill: its record's values per level and the player's progress.
struct CMCSkill {
    int32_t id = 0;
    int32_t levelCount = 0;
    float power[3] = {};
    bool arenaAvailable[3] = {};
    int32_t iconFlags[3] = {};
    int32_t levelValues[3] = {};
    int32_t descTextId[3] = {};
    int32_t titleTextId[3] = {};
    // -1 not yet available, 0 available and not bought, n owns levels 1 to n.
    int32_t level = 0;
    bool defaultOwned = false;
    int32_t kind = 0;
    int32_t tier = 0;
    int32_t condition = 0;
    bool owned = false;
    bool available = false;
    std::string levelNames[3];
    std::string baseName;
};

// What the hero's skill progression asks of and tells the game.
class ISkillWorld {
public:
    virtual ~ISkillWorld() = default;
    virtual bool IsArenaActive() { return false; }
    virtual int32_t GetCoins() { return 0; }
    virtual void SetCoins(int32_t total) { (void)total; }
    // The hero's combat component recomputes what skill 11 adds.
    virtual void RefreshCombatDerived() {}
    virtual void AddTrophyProgress(int32_t trophy, int32_t value, bool accumulate) {
        (void)trophy;
        (void)value;
        (void)accumulate;
    }
    // The skill-tree screen (state type 7), when stacked, refreshes its icons.
    virtual void RefreshSkillTreeIcons() {}
    // The store's name of a stored key as a level name ("" without one).
    virtual std::string TranslateStoredKey(const std::string& key) { return key; }
    virtual void HideWaiting(int32_t reason) { (void)reason; }
    virtual void PlaySound(const char* event) { (void)event; }
    virtual void SetStoreReady() {}
    // The tutorial's active step (-1 when none is active) and the top
    // screen's tutorial stage.
    virtual int32_t ActiveTutorialStep() { return -1; }
    virtual void SetTopScreenTutorialStage(int32_t stage) { (void)stage; }
};

class CSkillManager : public IObjectSkillTable {
public:
    static constexpr int32_t kHeroSkillCount = 23;
    static constexpr int32_t kMaxLevels = 3;
    static constexpr int32_t kSuitPlaces = 8;

    CSkillManager();
    virtual ~CSkillManager();
    CSkillManager(const CSkillManager&) = delete;
    CSkillManager& operator=(const CSkillManager&) = delete;
    static CSkillManager* GetInstance() { return sInstance; }

    // The six files through the file system; one that cannot be opened is a
    // table of no records (logged).
    void LoadTables(vertix::io::CFileSystem* fileSystem);
    // Each table from a stream: false when the stream is damaged (the
    // records read before the damage are kept; logged with `name`).
    bool LoadSkillData(MemStream& in, const char* name);
    bool LoadSolutions(MemStream& in, const char* name);
    bool LoadObjectSkills(MemStream& in, const char* name);
    bool LoadObjectSkillGroups(MemStream& in, const char* name);
    bool LoadSuits(MemStream& in, const char* name);
    // Resets every hero skill's progress to -1 and reads the hero skills
    // again; sets refreshPending.
    bool LoadHeroSkills(MemStream& in, const char* name);
    void LoadHeroSkills(vertix::io::CFileSystem* fileSystem);

    // By key; a missing key gives the table's first record (an empty record
    // when the table is empty).
    const CSkillData& FindSkillData(int32_t skillId) const;
    const CSkillSolution& FindSolution(int32_t solutionId) const;
    const CGameObjectSkill& FindObjectSkill(int32_t sequenceId) const override;
    const CGameObjectSkillGroup& FindObjectSkillGroup(int32_t groupId) const override;
    bool HasObjectSkill(int32_t sequenceId) const;

    // Hero skills: index 0 to 22 (others answer an empty skill), level 1 to 3.
    CMCSkill& GetSkill(int32_t index);
    const CMCSkill& GetSkill(int32_t index) const;
    int32_t GetLevelCount(int32_t index) const { return GetSkill(index).levelCount; }
    std::string GetLevelName(int32_t index, int32_t level) const;
    // The first skill and level of that name; the outputs stay as they were
    // when none has it.
    void FindLevelByName(const std::string& name, int32_t& index, int32_t& level) const;
    int32_t GetIconFlags(int32_t index, int32_t level) const;
    int32_t GetDescTextId(int32_t index, int32_t level) const;
    int32_t GetTitleTextId(int32_t index, int32_t level) const;

    // Suits: by index among the first eight records, or by name among all;
    // the first suit when none matches (an empty one without suits).
    const CMCSuitInfo& FindSuitInfo(int32_t suitIndex) const;
    const CMCSuitInfo& FindSuitInfoByName(const std::string& name) const;
    // The worn suit's store id; 0 for an index outside the table.
    int32_t GetSuitId() const;
    void SetCurrentSuit(int32_t index) { currentSuit = index; }
    int32_t GetCurrentSuit() const { return currentSuit; }
    void SaveSuit(MemStream& out) const;
    void LoadSuit(MemStream& in);

    // --- The hero's skill progression ---
    // The world stays with the caller; without one the rules see no arena,
    // no coins and report to nobody.
    void SetWorld(ISkillWorld* world) { mWorld = world; }
    // Runs the availability rules once after a table load or a change.
    void Update();
    void RefreshAvailability();
    // 0 locked, 1 can be bought now, 2 owned.
    int32_t GetLevelState(int32_t index, int32_t level) const;
    bool IsUnlocked(int32_t index) const;
    float GetPower(int32_t index) const;
    void ApplyLevel(const std::string& levelName, int32_t value);
    // Stored levels (key to value, in key order) after a save's sync.
    void ApplyStoredLevels(const std::map<std::string, int32_t>& stored);
    void OnSkillsChanged();
    // A skill purchase the store completed: the bought levels, the new coin
    // total and the price paid.
    void OnSkillPurchased(const std::map<std::string, int32_t>& bought, int32_t coins,
                          double pricePaid);
    void ReportOwnedSuits(int32_t count);

    std::vector<CSkillData> skillData;
    std::vector<CGameObjectSkill> objectSkills;
    std::vector<CGameObjectSkillGroup> objectSkillGroups;
    std::vector<CSkillSolution> solutions;
    std::array<CMCSkill, kHeroSkillCount> heroSkills;
    bool refreshPending = true;
    std::vector<CMCSuitInfo> suits;
    int32_t currentSuit = 0;

private:
    // The first skill of that tier and kind (any kind when kind < 0); skill
    // 0 when none.
    int32_t FirstOf(int32_t tier, int32_t kind) const;
    ISkillWorld& World() const;

    static inline CSkillManager* sInstance = nullptr;
    ISkillWorld* mWorld = nullptr;
};

// The per-level values of a "_"-separated text: every separator splits, so
// "1__3" is three tokens and "" one empty token.
std::vector<std::string> SplitLevelText(const std::string& text);
