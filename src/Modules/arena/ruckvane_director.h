// The timed part of an arena match: the stage being played, the enemies of
// the current wave, the level's site and guest-boss anchor, and a queue of
// steps (banners, spawns, boss and guest-boss intros, the tutorial) that run
// one per frame, each after its delay from the step before. A member of the
// arena manager, which owns it.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "arena_tables.h"
#include "arena_world.h"

class CRuckvaneManager;

class CRuckvaneDirector {
public:
    using Step = void (CRuckvaneDirector::*)();
    struct SQueuedStep {
        Step step = nullptr;
        int32_t delayMs = 0;
    };

    explicit CRuckvaneDirector(CRuckvaneManager& manager) : mManager(manager) {}

    void SetStage(int32_t cycle, int32_t level, int32_t wave);
    // Forgets the stage without starting anything (after a result).
    void ClearStage() { mCycle = mLevel = mWave = 0; }
    void Update(int32_t elapsedMs);
    // Expires the wave's objects and the guest boss.
    void RemoveWaveEnemies();
    // Steps still queued belong to a match that is over.
    void DropSteps() { mSteps.clear(); }
    // The first occurrence of the id leaves the wave; false when it was not
    // in it.
    bool RemoveWaveEnemy(int32_t id);

    // The steps.
    void ShowWaveBanner();
    void SpawnWave();
    void ShowBossBanner();
    void SpawnBossWave();
    void ActivateBoss();
    void OpenArenaTutorial();
    void ShowArenaHud();
    void Wait() {}
    void ShowLevelStart();
    void FrameGuestBoss();
    void ReleaseHero();
    void StartWaveTimer();
    void ActivateGuestBoss();

    // One enemy of a wave (k from 0) and a boss, made and placed; their ids,
    // 0 when none could be made.
    int32_t SpawnEnemy(const RuckvaneEnemyTemplate& entry, int32_t k);
    int32_t SpawnBoss(const RuckvaneBossTemplate& boss);
    // The guest boss the special control names for the stage, if any.
    void SpawnGuestBoss();

    const std::vector<int32_t>& WaveEnemies() const { return mWaveEnemyIds; }
    const std::deque<SQueuedStep>& Steps() const { return mSteps; }
    int32_t Cycle() const { return mCycle; }
    int32_t Level() const { return mLevel; }
    int32_t Wave() const { return mWave; }
    bool IsReady() const { return mReady; }
    int32_t GuestBossId() const { return mGuestBossId; }
    const SArenaVec& SitePosition() const { return mSitePosition; }

private:
    void BeginLevel();
    void Queue(Step step, int32_t delayMs) { mSteps.push_back({step, delayMs}); }
    void ExpireGuestBoss();
    IArenaWorld& World() const;

    CRuckvaneManager& mManager;
    std::vector<int32_t> mWaveEnemyIds;
    int32_t mCycle = 0;
    int32_t mLevel = 0;
    int32_t mWave = 0;
    bool mReady = true;
    SArenaVec mSitePosition;
    SArenaVec mAnchorPosition;
    int32_t mGuestBossId = 0;
    std::deque<SQueuedStep> mSteps;
};

// The guest boss's type for a special-control code and index (1 to 5); 0
// for none. `raise` is how far above the anchor it appears.
int32_t GuestBossType(int32_t code, int32_t index, float* raise);
