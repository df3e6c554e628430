#pragma once

// The game's save sections: what each section holds, its defaults, and the
// stream it writes with the fields that older versions did not have behind
// their version gates. Sections that carry another manager's values own that
// manager's record (save_records.h) and tell the game through listeners
// where the manager would be asked to refresh.
//
// Every Load reads the whole stream into scratch values first: a stream cut
// short or damaged leaves the section with the defaults its Reset gave (and
// the fields Reset keeps), never with half of a stored state.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "blob_save_section.h"
#include "plain_save_sections.h"
#include "save_game.h"
#include "save_records.h"

class CParamGroupSet;
namespace vertix::video {
class CTextureManager;
}

// Section 0: profile values, the language, the collection lists and the
// daily-quest values.
class CProfileSaveSection : public CSaveSection {
public:
    static constexpr int32_t kVersion = 8;
    static constexpr int32_t kListCount = 5;
    static constexpr int32_t kDailyQuestValueCount = 29;

    // One list of the collection missions.
    struct CollectionList {
        bool firstFlag = false;
        bool secondFlag = false;
        std::vector<int32_t> values;
        bool operator==(const CollectionList&) const = default;
    };
    using CollectionLists = std::array<CollectionList, kListCount>;

    explicit CProfileSaveSection(CSaveManager& manager);

    // Every field to its default except the two arena flags; hands the
    // empty lists to the collection missions and asks for a refresh.
    void Reset() override;
    void Save() override;
    void Load() override;
    void Clear() override { Reset(); }

    // The collection missions take the lists after a reset and a load.
    void SetCollectionListener(std::function<void(const CollectionLists&)> listener) {
        mCollectionListener = std::move(listener);
    }
    // Asked after a reset.
    void SetCollectionRefreshListener(std::function<void()> listener) {
        mCollectionRefresh = std::move(listener);
    }
    // Asked after a reset and after a load that brought the daily-quest values.
    void SetDailyQuestRefreshListener(std::function<void()> listener) {
        mDailyQuestRefresh = std::move(listener);
    }
    // The device's language index (-1 when it reports none); a stored -1
    // loads as this value.
    void SetDeviceLanguage(std::function<int32_t()> deviceLanguage) {
        mDeviceLanguage = std::move(deviceLanguage);
    }

    int32_t socialStampA = 0;
    int32_t socialStampB = 0;
    int32_t socialNetworkValue = 0;
    // -1: not chosen.
    int32_t languageIndex = -1;
    int32_t progressValue = 0;
    // Not stored.
    int32_t runTimeValue = 1;
    int64_t dailyStamp = 0;
    int32_t spareValue = 0;
    bool reviewAsked = false;
    CollectionLists collectionLists{};
    // Both arena flags survive a reset.
    bool arenaScreenFlag = false;
    bool arenaModeFlag = false;
    bool dailyGoalsFlag = false;
    bool dailyQuestFlag = false;
    std::array<int32_t, kDailyQuestValueCount> dailyQuestValues{};

private:
    std::function<void(const CollectionLists&)> mCollectionListener;
    std::function<void()> mCollectionRefresh;
    std::function<void()> mDailyQuestRefresh;
    std::function<int32_t()> mDeviceLanguage;
};

// Section 1: the sky texture's name and the start flag.
class CSkySaveSection : public CSaveSection {
public:
    static constexpr int32_t kVersion = 0;
    // The stored name field; names are cut to one byte less.
    static constexpr int32_t kNameField = 128;

    explicit CSkySaveSection(CSaveManager& manager);

    // The start flag to true; the name stays.
    void Reset() override { startFlag = true; }
    void Save() override;
    void Load() override;
    void Clear() override { Reset(); }

    // Where the sky texture goes: the texture manager that has it and the
    // renderer's global parameter set. Without both, SetSkyTexture only
    // stores the name.
    void SetSkyTarget(vertix::video::CTextureManager* textures, CParamGroupSet* globals) {
        mTextures = textures;
        mGlobals = globals;
    }
    // Stores the name (and saves with `save`), then puts the texture of that
    // name as "SkyTexture" into the "__UNGROUPED__" group of the global
    // parameters. False when there is no target or the texture cannot be
    // had; the parameter then keeps its previous texture.
    bool SetSkyTexture(const std::string& name, bool save);

    std::string skyTextureName;
    bool startFlag = true;

private:
    vertix::video::CTextureManager* mTextures = nullptr;
    CParamGroupSet* mGlobals = nullptr;
};

// Section 2: the item manager keeps nothing in the save; the section stores
// an empty body so that its file exists.
class CItemSaveSection : public CSaveSection {
public:
    static constexpr int32_t kVersion = 0;
    explicit CItemSaveSection(CSaveManager& manager);
    void Save() override;
    void Load() override;
};

// Section 3: an empty body; clearing it resets the economy.
class CEconomySaveSection : public CSaveSection {
public:
    static constexpr int32_t kVersion = 0;
    explicit CEconomySaveSection(CSaveManager& manager);
    void Save() override;
    void Load() override;
    // Asks the economy to return coins, experience and their limits to their
    // start values.
    void Clear() override;
    void SetClearListener(std::function<void()> listener) { mClearListener = std::move(listener); }

private:
    std::function<void()> mClearListener;
};

// The hero as the skills section sees it: a stat it reads before a save and
// sets after a load.
class IHeroStat {
public:
    virtual ~IHeroStat() = default;
    virtual float GetStat() const = 0;
    virtual void SetStat(float value) = 0;
};

// Section 5: the skill manager's counter and the hero stat.
class CSkillsSaveSection : public CSaveSection {
public:
    static constexpr int32_t kVersion = 1;
    static constexpr int32_t kDefaultHeroStat = 200;
    static constexpr int32_t kMaxCounter = 7;

    explicit CSkillsSaveSection(CSaveManager& manager);
    void Reset() override;
    void Save() override;
    void Load() override;
    void Clear() override { Reset(); }

    // The hero while it exists; null when there is none.
    void SetHero(IHeroStat* hero) { mHero = hero; }
    // The skill manager's counter is the worn suit: a save takes it from
    // the manager, a load and a reset give it back. Unset: the record alone.
    struct SuitHooks {
        std::function<int32_t()> worn;
        std::function<void(int32_t)> wear;
    };
    void SetSuitHooks(SuitHooks hooks) { mSuit = std::move(hooks); }

    SkillRecord skills;
    int32_t heroStat = kDefaultHeroStat;

private:
    IHeroStat* mHero = nullptr;
    SuitHooks mSuit;
};

// Section 6: the trophy table.
class CTrophySaveSection : public CSaveSection {
public:
    static constexpr int32_t kVersion = 0;
    // The game's trophy manager, once it exists: it writes and reads the
    // section's body itself and resets its progress for a new game.
    struct TrophyHooks {
        std::function<void(MemStream&)> save;
        std::function<bool(MemStream&, int32_t)> load;
        std::function<void()> reset;
    };

    explicit CTrophySaveSection(CSaveManager& manager);
    // Points and 84 trophies of a few bytes each, with room to spare: the
    // chooser unpacks this section of the server's copy too.
    int32_t MaxUnpackedBytes() const override { return 64 << 10; }
    // Only the loaded flag: the table stays with its manager.
    void Reset() override { loaded = false; }
    void Save() override;
    void Load() override;
    void Clear() override;
    void SetTrophyManager(TrophyHooks hooks) { mTrophies = std::move(hooks); }

    bool loaded = false;
    TrophyRecord trophies;

private:
    TrophyHooks mTrophies;
};

// Section 7: play time not yet reported, a text, and the sound volumes.
class CPlayTimeSaveSection : public CSaveSection {
public:
    static constexpr int32_t kVersion = 2;
    explicit CPlayTimeSaveSection(CSaveManager& manager);
    // Play time and text; the volumes stay with the sound manager.
    void Reset() override;
    void Save() override;
    void Load() override;
    void Clear() override { Reset(); }

    // The sound manager's volume change: sets the group's volume and, with
    // `save`, saves the section for "SFX", "MUSIC", "VO" and "master". False
    // for a group the section does not hold.
    bool SetGroupVolume(const char* group, float volume, bool save);

    int32_t playTimeSeconds = 0;
    std::string text;
    SoundVolumes volumes;
};

// Section 8: the quest manager's counters.
class CQuestSaveSection : public CSaveSection {
public:
    static constexpr int32_t kVersion = QuestRecord::kVersion;
    explicit CQuestSaveSection(CSaveManager& manager);
    void Reset() override {}
    void Save() override;
    void Load() override;
    void Clear() override { quests.Reset(); }

    // The quest manager's own form of the section. While a hook answers
    // true the section is written and read through it, not the record.
    struct StateHooks {
        std::function<bool(MemStream& out)> save;
        std::function<bool(MemStream& in, int32_t version)> load;
    };
    void SetStateHooks(StateHooks hooks) { mHooks = std::move(hooks); }

    QuestRecord quests;

private:
    StateHooks mHooks;
};

// Section 9: option flags, a float option and the HUD button layouts.
class COptionsSaveSection : public CSaveSection {
public:
    static constexpr int32_t kVersion = 0;
    static constexpr int32_t kLayoutCount = 5;
    // The buttons of the layouts, in stored order; the ids are not stored.
    static constexpr std::array<int32_t, kLayoutCount> kButtonIds{16, 11, 10, 12, 13};

    struct ButtonLayout {
        int32_t currentX = 0;
        int32_t currentY = 0;
        int32_t initialX = 0;
        int32_t initialY = 0;
        int32_t id = 0;
        bool operator==(const ButtonLayout&) const = default;
    };

    explicit COptionsSaveSection(CSaveManager& manager);
    void Reset() override;
    void Save() override;
    void Load() override;
    void Clear() override { Reset(); }

    // The layout of the button, or the first layout when none matches.
    ButtonLayout& FindButtonLayout(int32_t buttonId);
    bool HasButtonLayout(int32_t buttonId) const;

    bool optionA = true;
    bool optionB = true;
    // Not stored.
    uint8_t runTimeByte = 0;
    float cameraSensitivity = 0.5f;
    std::array<ButtonLayout, kLayoutCount> layouts{};
};

// Section 10: the tutorial manager's flag bits.
class CTutorialSaveSection : public CSaveSection {
public:
    static constexpr int32_t kVersion = 0;
    explicit CTutorialSaveSection(CSaveManager& manager);
    void Reset() override {}
    void Save() override;
    void Load() override;
    void Clear() override {}

    // Whether the quest system has a chapter: the stored bits count only
    // then. Without a source there is no chapter.
    void SetChapterSource(std::function<bool()> hasChapter) { mHasChapter = std::move(hasChapter); }
    // The record's bits are the tutorial manager's completion word: a save
    // takes the word from the manager, every load that read the stream
    // (start-up's and each later reload's) replaces it.
    struct WordHooks {
        std::function<int32_t()> word;
        std::function<void(int32_t)> loaded;
    };
    void SetWordHooks(WordHooks hooks) { mWord = std::move(hooks); }

    TutorialRecord tutorial;

private:
    std::function<bool()> mHasChapter;
    WordHooks mWord;
};

// Section 11: the fog-of-war map.
class CFogMapSaveSection : public CSaveSection {
public:
    static constexpr int32_t kVersion = 0;
    // The game's live fog-of-war map, once it exists: it writes and reads the
    // section's body itself (the same count and words as the record) and is
    // reset with the section. Load gets null when the section has no data.
    struct FogMapHooks {
        std::function<void(MemStream&)> save;
        std::function<void(MemStream*)> load;
        std::function<void()> reset;
    };

    explicit CFogMapSaveSection(CSaveManager& manager);
    void Reset() override;
    void Save() override;
    void Load() override;
    void Clear() override { Reset(); }
    void SetFogMap(FogMapHooks hooks) { mFogMap = std::move(hooks); }

    FogMapRecord fogMap;

private:
    FogMapHooks mFogMap;
};

// The game's sections 0 to 15, installed in a manager.
struct GameSaveSections {
    CProfileSaveSection* profile = nullptr;
    CSkySaveSection* sky = nullptr;
    CItemSaveSection* item = nullptr;
    CEconomySaveSection* economy = nullptr;
    CBlobSaveSection* blob = nullptr;
    CSkillsSaveSection* skills = nullptr;
    CTrophySaveSection* trophy = nullptr;
    CPlayTimeSaveSection* playTime = nullptr;
    CQuestSaveSection* quest = nullptr;
    COptionsSaveSection* options = nullptr;
    CTutorialSaveSection* tutorial = nullptr;
    CFogMapSaveSection* fogMap = nullptr;
    CFlagsSaveSection* flags = nullptr;
    CCounterSaveSection* counter = nullptr;
    CPositionSaveSection* position = nullptr;
    CSocialSaveSection* social = nullptr;
};

// Puts the game's section classes in place of the plain ones (before the
// first reload) and lets the tutorial section ask the quest section for the
// chapter.
GameSaveSections InstallGameSections(CSaveManager& manager);
