// The game's managers whose own subsystems are not written yet, each as the
// least the game's start-up, frame and shutdown need of it: it publishes
// itself as the instance in its constructor, clears that in its destructor,
// and offers the operations the game calls. Those operations record
// themselves in the game trace (game_trace.h) and otherwise keep only the
// values the game reads back, so tests see what the frame asks of each
// manager, and in which order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bc_manager.h"
#include "compositor.h"
// The economy (coins, experience, cash) is the progression library's own.
#include "economy.h"
// So are the named constants of "Constants.bin" (LoadNamedEnums,
// GetEnumValue, GetEnumValueName, ClearNamedEnums).
#include "event_complete_widget.h"
#include "fog_of_war.h"
#include "named_enums.h"
// The scene-node factory is the game's own (CGameColladaFactory).
#include "game_collada_factory.h"
#include "game_trace.h"
// The store manager is the online module's (its catalogue, locations and
// promotions); the game makes and deletes it.
#include "iap_manager.h"
// The light manager with its time of day is the rendering library's own.
#include "light_manager.h"
#include "visual_manager.h"

namespace vertix {
namespace io {
class CFileSystem;
}
namespace scene {
class CSceneManager;
}
namespace video {
class IVideoDriver;
}
}  // namespace vertix
class CQuestService;
struct QuestState;

// The one instance of T, published while it lives. The derived class passes
// itself, so no cast of a half-built object is needed.
template <typename T>
class TGameGlobal {
public:
    static T* GetInstance() { return sInstance; }
    TGameGlobal(const TGameGlobal&) = delete;
    TGameGlobal& operator=(const TGameGlobal&) = delete;

protected:
    explicit TGameGlobal(T* self) { sInstance = self; }
    ~TGameGlobal() {
        if (static_cast<void*>(sInstance) == static_cast<void*>(this)) {
            sInstance = nullptr;
        }
    }

private:
    static inline T* sInstance = nullptr;
};

// Deletes the instance of T, if any; its destructor clears the global.
template <typename T>
void DeleteGameGlobal() {
    delete T::GetInstance();
}

// --- Rendering ---

class CHudEffects : public TGameGlobal<CHudEffects> {
public:
    CHudEffects() : TGameGlobal(this) {}
    void Init() { GameTrace("CHudEffects.Init"); }
    void Update(int32_t deltaMs) { GameTrace("CHudEffects.Update(%d)", deltaMs); }
    void Render() { GameTrace("CHudEffects.Render"); }
};

// What the game keeps of its culling settings; the culler's threads and
// limits are its own (culler_tasks.h).
struct SCullerSettings {
    bool distanceCulling = true;
    float distanceCullingRange = 0.0f;
};
SCullerSettings& CullerSettings();

// --- Game managers ---

class CSkillManager : public TGameGlobal<CSkillManager> {
public:
    CSkillManager() : TGameGlobal(this) {}
    void Init() { GameTrace("CSkillManager.Init"); }
    void Update() { GameTrace("CSkillManager.Update"); }
};

class CScreenRegistry : public TGameGlobal<CScreenRegistry> {
public:
    CScreenRegistry() : TGameGlobal(this) {}
};

class CQuestManager : public TGameGlobal<CQuestManager> {
public:
    CQuestManager();
    ~CQuestManager();
    bool HasChapter() const { return chapter != 0; }
    // The quest record of the key with its objectives; an empty one is
    // made when missing. The records are the manager's own unless the
    // level's catalogue hands its own (which it keeps).
    QuestState* GetQuest(const std::string& key);
    void SetRecords(CQuestService* records) { mRecords = records; }
    // The per-frame step: the random-quest director's world object (type
    // 140015) is made once, as soon as the object manager exists.
    void Update(int32_t ms);
    // Once: the HUD state asks for it when it enters.
    void MakeRandomQuestDirector();
    // An item bought counts toward the running quest's objective of that
    // item's name.
    void ReportItemBought(int32_t amount, const std::string& name);
    int32_t randomQuestDirectorId = -1;
    int32_t GetChapter() const {
        GameTrace("CQuestManager.GetChapter");
        return chapter;
    }
    // From chapter 1 on, and in chapter 1 only past 499 experience.
    bool IsStoryUnderway() const {
        GameTrace("CQuestManager.IsStoryUnderway");
        const CEconomy* economy = CEconomy::GetInstance();
        return chapter >= 1 && (chapter != 1 || (economy != nullptr && economy->GetXP() > 499));
    }
    int32_t chapter = 0;
    // The coins gained outside the arena, as the economy reports them.
    int64_t coinTotal = 0;
    void AddCoins(int32_t gain) { coinTotal += gain; }
    // The day's blue and red counts and the daily award's due flag.
    int32_t blueCount = 0;
    int32_t redCount = 0;
    bool dailyAwardDue = false;
    bool hudHidden = false;
    bool IsHudHidden() const { return hudHidden; }
    // 0 to 100, from the day's two counts.
    int32_t GetRating() const {
        const int64_t s = static_cast<int64_t>(blueCount) - redCount + 500;
        return s >= 1010 ? 100 : (s > -10 ? static_cast<int32_t>(s / 10) : 0);
    }
    // Until the quest server exists the claim is taken at once.
    void ClaimDailyAward(void (*completion)()) {
        GameTrace("CQuestManager.ClaimDailyAward");
        if (completion != nullptr) {
            completion();
        }
    }
    // The mission-progress component: its local files and its first request
    // to the quest server (which comes later).
    void StartMissionProgress() {
        GameTrace("CQuestManager.StartMissionProgress");
        missionProgressStarted = true;
    }
    void LoadMissionFiles() { GameTrace("CQuestManager.LoadMissionFiles"); }
    void StartMissionSync() { GameTrace("CQuestManager.StartMissionSync"); }
    // The level's play time counts from here.
    void BeginLevelTiming() {
        GameTrace("CQuestManager.BeginLevelTiming");
        levelTimingBegun = true;
    }
    bool missionProgressStarted = false;
    bool levelTimingBegun = false;
    void ReportEvent(int32_t id) { GameTrace("CQuestManager.ReportEvent(%d)", id); }
    void ResetRunningQuest() { GameTrace("CQuestManager.ResetRunningQuest"); }
    void ClearMaps() { GameTrace("CQuestManager.ClearMaps"); }
    // Loads the quests' configuration: with it the mission ambience table
    // of the sound manager.
    void LoadConfiguration();
    // A side mission's tension sound starts and stops with the mission.
    void StartMissionTension(const std::string& key);
    void StopMissionTension(const std::string& key);
    // Set while an arena fight runs: the world ambience takes its arena layer.
    bool arenaFight = false;

private:
    std::unique_ptr<CQuestService> mOwnRecords;
    CQuestService* mRecords = nullptr;
};

// The social server manager: the logged-in flags of Facebook (4) and Game
// Center (5).
class CSnsServerManager : public TGameGlobal<CSnsServerManager> {
public:
    CSnsServerManager() : TGameGlobal(this) {}
    bool IsLoggedIn(int32_t network) const {
        GameTrace("CSnsServerManager.IsLoggedIn(%d)", network);
        return (network == 4 && facebookLoggedIn) || (network == 5 && gameCenterLoggedIn);
    }
    bool facebookLoggedIn = false;
    bool gameCenterLoggedIn = false;
};

// Asks the social server manager to unlock a Game Center achievement; the
// completion is called with its user data once the request is answered.
inline void ReportAchievement(const std::string& achievement, void (*completion)(void*),
                              void* userData) {
    GameTrace("ReportAchievement(%s)", achievement.c_str());
    (void)completion;
    (void)userData;
}

// The CRM pointcut "unlock_achievement".
inline void TrackUnlockAchievement(int32_t trophy, int32_t firstTime) {
    GameTrace("TrackUnlockAchievement(%d,%d)", trophy, firstTime);
}

class CCollectionManager : public TGameGlobal<CCollectionManager> {
public:
    CCollectionManager() : TGameGlobal(this) {}
    void Reset() { GameTrace("CCollectionManager.Reset"); }
};

class CRuckvaneManager : public TGameGlobal<CRuckvaneManager> {
public:
    CRuckvaneManager() : TGameGlobal(this) {}
    // The arena event mode and its match's coins (the economy's arena tally).
    bool IsActive() const { return active; }
    void AddMatchCoins(int32_t gain) { matchCoins += gain; }
    bool active = false;
    int64_t matchCoins = 0;
};

class CQuestSupport : public TGameGlobal<CQuestSupport> {
public:
    CQuestSupport() : TGameGlobal(this) {}
    void Update() { GameTrace("CQuestSupport.Update"); }
    void Reset() { GameTrace("CQuestSupport.Reset"); }
};

class CTutorialManager : public TGameGlobal<CTutorialManager>, public IBannerTutorial {
public:
    CTutorialManager() : TGameGlobal(this) {}
    void Update(int32_t deltaMs) override { GameTrace("CTutorialManager.Update(%d)", deltaMs); }
    // The event-complete banner runs a step when it closes with this set.
    bool IsBannerStepPending() const override { return bannerStepPending; }
    void ClearBannerStepPending() override { bannerStepPending = false; }
    void ClearBossWarningTrigger() { bossWarningPending = false; }

    // True when any of the completed-tutorial bits is set (2048 the camera
    // tutorial, 4096 the boss-coming gauge's).
    bool TestFlags(int32_t bits) const { return (completedFlags & bits) != 0; }

    bool active = false;
    int32_t currentStepId = 0;
    int32_t completedFlags = 0;
    int32_t stepTimer = 0;
    bool bossWarningPending = false;
    bool bannerStepPending = false;
};

// The player's consumables: the items the game knows with their owned
// counts, and the use of one, answered at the next frame as the server
// would: 0 with one fewer owned, -20004 when none is owned, or the code a
// test scripted (-9999 for a time-out).
class CItemManager : public TGameGlobal<CItemManager> {
public:
    struct SItem {
        std::string name;
        std::string titleId;
        int32_t owned = 0;
    };
    // (result, item, amount, user): called once per request.
    using Completion = void (*)(int32_t result, const std::string& item, int32_t amount,
                                void* user);
    static constexpr int32_t kNoneOwned = -20004;
    static constexpr int32_t kTimedOut = -9999;

    CItemManager() : TGameGlobal(this) {}
    void Init() { GameTrace("CItemManager.Init"); }
    // Answers the requests made before this frame; one made by an answer
    // waits for the next frame.
    void Update() {
        GameTrace("CItemManager.Update");
        std::vector<SRequest> due;
        due.swap(mRequests);
        for (const SRequest& request : due) {
            int32_t result = request.scripted;
            SItem* item = FindItem(request.item);
            if (result == 0 && (item == nullptr || item->owned < request.amount)) {
                result = kNoneOwned;
            }
            if (result == 0) {
                item->owned -= request.amount;
            }
            if (request.done != nullptr) {
                request.done(result, request.item, request.amount, request.user);
            }
        }
    }
    void AddItem(const std::string& name, const std::string& titleId, int32_t owned) {
        if (SItem* item = FindItem(name)) {
            item->titleId = titleId;
            item->owned = owned;
            return;
        }
        mItems.push_back({name, titleId, owned});
    }
    SItem* FindItem(const std::string& name) {
        for (SItem& item : mItems) {
            if (item.name == name) {
                return &item;
            }
        }
        return nullptr;
    }
    int32_t GetItemCount(const std::string& name) {
        const SItem* item = FindItem(name);
        return item != nullptr ? item->owned : 0;
    }
    // A positive amount only; the request is answered at the next Update.
    void BuyItem(const std::string& name, int32_t amount, Completion done, void* user) {
        mRequests.push_back({name, amount > 0 ? amount : 1, done, user, mScripted});
        mScripted = 0;
    }
    // The next request answers this code instead of the server's.
    void ScriptNextAnswer(int32_t code) { mScripted = code; }
    size_t PendingRequests() const { return mRequests.size(); }

private:
    struct SRequest {
        std::string item;
        int32_t amount = 1;
        Completion done = nullptr;
        void* user = nullptr;
        int32_t scripted = 0;
    };
    std::vector<SItem> mItems;
    std::vector<SRequest> mRequests;
    int32_t mScripted = 0;
};

class CFogOfWarMap : public TGameGlobal<CFogOfWarMap> {
public:
    CFogOfWarMap() : TGameGlobal(this) {}
    void Reset() { GameTrace("CFogOfWarMap.Reset"); }
    // The fog creeps back over that percentage of the map's border cells,
    // on the level's fog of war when there is one.
    void CoverPercent(int32_t percent) {
        GameTrace("CFogOfWarMap.CoverPercent(%d)", percent);
        if (CFogOfWar* fog = CFogOfWar::GetInstance()) {
            fog->Refog(percent);
        }
    }
};

// The menu command handling's two-byte state.
class CMenuCommandState : public TGameGlobal<CMenuCommandState> {
public:
    CMenuCommandState() : TGameGlobal(this) {}
    void Init() { GameTrace("CMenuCommandState.Init"); }
    void Update() { GameTrace("CMenuCommandState.Update"); }
    uint8_t first = 0;
    uint8_t second = 1;
};

class CMissionProgressSync : public TGameGlobal<CMissionProgressSync> {
public:
    CMissionProgressSync() : TGameGlobal(this) {}
    void Update(int32_t deltaMs) { GameTrace("CMissionProgressSync.Update(%d)", deltaMs); }
};

class CCameraSettingsManager : public TGameGlobal<CCameraSettingsManager> {
public:
    explicit CCameraSettingsManager(vertix::scene::CSceneManager* scene)
        : TGameGlobal(this), mScene(scene) {}
    void Load(const std::string& file) {
        GameTrace("CCameraSettingsManager.Load(%s)", file.c_str());
    }
    void Update(int32_t deltaMs) { GameTrace("CCameraSettingsManager.Update(%d)", deltaMs); }
    void UnwindAnimations() { GameTrace("CCameraSettingsManager.UnwindAnimations"); }
    void ResetPlayerCamera() { GameTrace("CGameCamera.Reset"); }
    vertix::scene::CSceneManager* GetSceneManager() const { return mScene; }

private:
    vertix::scene::CSceneManager* mScene;
};

class CCrmActions : public TGameGlobal<CCrmActions> {
public:
    explicit CCrmActions(std::string language)
        : TGameGlobal(this), mLanguage(std::move(language)) {}
    void SetFeedFileName(std::string name) { mFeedFile = std::move(name); }
    void Init() { GameTrace("CCrmActions.Init"); }
    void Update(int32_t deltaMs) { GameTrace("CCrmActions.Update(%d)", deltaMs); }
    const std::string& Language() const { return mLanguage; }
    const std::string& FeedFileName() const { return mFeedFile; }

private:
    std::string mLanguage;
    std::string mFeedFile;
};

class CSuitSkillManager : public TGameGlobal<CSuitSkillManager> {
public:
    CSuitSkillManager() : TGameGlobal(this) {}
    void Init() { GameTrace("CSuitSkillManager.Init"); }
    void Update() { GameTrace("CSuitSkillManager.Update"); }
};

// The in-app purchase manager: loads the store catalogue at start-up, is
// ticked every frame and keeps the store screens' current and previous ids.

// The streamed world: made on demand by the first full world step.
class CWorldStreamer : public TGameGlobal<CWorldStreamer> {
public:
    CWorldStreamer() : TGameGlobal(this) {}
    // The streamed city's first level-of-detail distance.
    float lod1Distance = 0.0f;
};
// Makes sure the world exists; the streamer.
CWorldStreamer* EnsureWorld();

// What the loading screen's boot sequence leaves behind for the game to
// delete at shutdown.
class CBootObject : public TGameGlobal<CBootObject> {
public:
    CBootObject() : TGameGlobal(this) {}
};

// The calendar time record the tutorial compares days with.
struct SCalendarTime {
    int32_t year = 0;
    int32_t day = 0;
    int32_t seconds = 0;
};
SCalendarTime& CalendarTime();

// The game's GPU-skinning switch, read by the scene database's factory.
extern bool GpuSkinningEnabled;

// The physics library's allocation hooks, as start-up installs them.
struct SPhysicsAllocHooks {
    void* (*alloc)(size_t size) = nullptr;
    void (*free)(void* block) = nullptr;
};
SPhysicsAllocHooks& PhysicsAllocHooks();

// The hero, while one is in the world.
class CHero : public TGameGlobal<CHero> {
public:
    CHero() : TGameGlobal(this) {}
};
