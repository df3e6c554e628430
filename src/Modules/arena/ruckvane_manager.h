// The arena event mode: one match at a time in the open world. The hero is
// moved to a random arena site with the city's traffic off and some of its
// abilities masked, fights generated waves, level bosses and guest bosses,
// and scores the points of what it kills; when it goes down and does not
// revive, the score goes to the game server and the result screen shows
// the answer. The game makes the one instance with its managers; it reaches
// the rest of the game through the world it is given.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "arena_tables.h"
#include "arena_world.h"
#include "csv_table.h"
#include "ruckvane_director.h"

// The score submission's request type and that of the Game Center post.
inline constexpr int32_t kArenaScoreRequest = 17;
inline constexpr int32_t kArenaGameCenterRequest = 88;
inline constexpr const char* kReviveItem = "Nano_Structure";

// 1 … 7 from the score's bound.
int32_t ArenaRankForScore(int32_t score);

class CRuckvaneManager {
public:
    static CRuckvaneManager* GetInstance() { return sInstance; }

    // Without a world every operation reaches the defaults of IArenaWorld.
    explicit CRuckvaneManager(IArenaWorld* world = nullptr);
    ~CRuckvaneManager();
    CRuckvaneManager(const CRuckvaneManager&) = delete;
    CRuckvaneManager& operator=(const CRuckvaneManager&) = delete;

    // The game sets its world once it has one; null goes back to the defaults.
    void SetWorld(IArenaWorld* world);
    IArenaWorld& World() const { return *mWorld; }

    // --- Tables ---
    void LoadTables();
    int32_t GetDifficultyValue(int32_t cycle, int32_t level, int32_t wave) const;
    int32_t PickSite(int32_t& anchorId);
    RuckvaneBossTemplate GetBossForLevel(int32_t level) const;
    RuckvaneSpecialControl GetSpecialControl(int32_t cycle, int32_t level) const;
    // The entries of a wave of difficulty D, each at most `cap` times its
    // template.
    std::vector<RuckvaneEnemyTemplate> BuildWave(int32_t difficulty, int32_t cap) const;
    const SRuckvanePools& Pools() const { return mPools; }
    bool TablesLoaded() const { return mTablesLoaded; }
    // After LoadTables: when the story's chapter has nothing to fight, the
    // first chapter that has (0 when the story's has, or when none has).
    int32_t FirstFightChapter() const { return mFirstFightChapter; }
    bool GuestBossesEnabled() const { return mGuestBossesEnabled; }
    int32_t WavesPerLevel() const { return mWavesPerLevel; }

    // --- Match flow ---
    void RequestStart(bool requested) { mStartRequested = requested; }
    bool IsStartRequested() const { return mStartRequested; }
    // Whether the leaderboard's entry spent an arena key on the coming run.
    void SetKeySpent(bool spent) { mKeySpent = spent; }
    bool IsKeySpent() const { return mKeySpent; }
    // Set when the leaderboard started the run inside the loaded world,
    // cleared when it starts one through the level load.
    void SetStartedInGame(bool started) { mStartedInGame = started; }
    bool IsStartedInGame() const { return mStartedInGame; }
    // The world step: starts a requested match.
    void UpdateStartRequest();
    void StartMatch();
    void ResetProgress();
    void EndMatch();
    void Update(int32_t elapsedMs);
    void OnEnemyKilled(int32_t objectId);
    void OnWaveCleared();
    void OnLevelCleared();
    void SetPendingBoost(int32_t type);
    bool HasPendingBoost(int32_t type) const;
    bool IsArenaLocked();
    bool CanEnterArena();
    bool IsActive() const { return active; }
    int32_t GetScore() const { return mScore; }
    int32_t GetKills() const { return mKills; }
    int32_t GetRank() const { return mRank; }
    void AddMatchCoins(int32_t amount) { matchCoins += amount; }
    int32_t Cycle() const { return mCycle; }
    int32_t Level() const { return mLevel; }
    int32_t Wave() const { return mWave; }
    bool IsWaveTimerRunning() const { return mWaveTimerRunning; }
    void SetWaveTimerRunning(bool running) { mWaveTimerRunning = running; }
    bool IsTimedOut() const { return mTimedOut; }
    CRuckvaneDirector& Director() { return mDirector; }

    // --- Match end ---
    void OnHeroDown();
    void SubmitScore();
    void OnScoreReply(int32_t result, int32_t requestType, const Json::Value& reply);
    void OnTimeoutChoice(int32_t buttonIndex);
    void OnReviveAccepted();

    // Read by much of the game; the economy adds a match's coins.
    bool active = false;
    int64_t matchCoins = 0;

private:
    void SetPropsActive(bool on);
    void ApplyPendingBoosts();
    void SendScore();

    static inline CRuckvaneManager* sInstance = nullptr;

    IArenaWorld mDefaultWorld;
    IArenaWorld* mWorld = &mDefaultWorld;
    CRuckvaneDirector mDirector;

    std::unique_ptr<CCsvTable> mDifficulty;
    SRuckvanePools mPools;
    bool mTablesLoaded = false;
    // The chapter whose unlocks bring the first fight, when the tables hold
    // none up to the story's chapter but do later; 0 otherwise.
    int32_t mFirstFightChapter = 0;
    bool mGuestBossesEnabled = false;
    int32_t mWavesPerLevel = 0;
    int32_t mLastSite = -1;

    bool mStartRequested = false;
    bool mKeySpent = false;
    bool mStartedInGame = false;
    SArenaVec mSavedHeroPosition;
    int32_t mSavedHeroFlags = -1;
    int32_t mCycle = 0;
    int32_t mLevel = 0;
    int32_t mWave = 0;
    int32_t mScore = -1;
    int32_t mKills = -1;
    int32_t mRank = 0;
    bool mWaveTimerRunning = false;
    bool mTimedOut = false;
    // A score submission waits for its answer.
    bool mScoreReplyPending = false;
    bool mPendingBoost[3] = {false, false, false};
};
