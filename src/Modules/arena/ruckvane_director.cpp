/*
 * Runs the timed side of an arena match. The manager calls SetStage with a cycle, level and wave;
 * this either carries on the current level or begins a new one, and in both cases puts steps,
 * which are member functions with a delay, into a queue. Update works through the queue from the
 * front, and the spawning steps fill the list of wave enemies. The manager takes ids off that list
 * as enemies die and calls SetStage again once a wave is cleared. Tables, random picks and world
 * access come through the manager, which loads its tables before it sets the first stage.
 */
#include "ruckvane_director.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "ruckvane_manager.h"

namespace {

constexpr float kPi = 3.14159265358979f;
// How far from the site centre a wave's enemies and a boss appear.
constexpr float kEnemyRing = 800.0f;
constexpr float kBossAhead = 500.0f;

// Multiplies in 64 bits and then clamps, so a large cycle cannot wrap a boss's values to negative:
// 2000000000 times 2 gives INT32_MAX.
int32_t SaturatedProduct(int32_t a, int32_t b) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(static_cast<int64_t>(a) * b, INT32_MIN, INT32_MAX));
}

// The guest-boss families by their code: the five members' types.
struct SGuestFamily {
    char code;
    int32_t types[5];
    float raise;
};
constexpr SGuestFamily kGuestFamilies[] = {
    {'e', {40033, 40041, 40042, 40043, 40044}, 0.0f},
    {'g', {40034, 40045, 40046, 40047, 40048}, 200.0f},
    {'k', {40035, 40049, 40050, 40051, 40052}, 0.0f},
    {'v', {40036, 40037, 40038, 40039, 40040}, 0.0f},
};

// Seconds allowed for waves 1 to 3. A result of 0 means no limit, which is also the answer for the
// boss wave.
int16_t TimeLimit(const RuckvaneSpecialControl& record, int32_t wave) {
    switch (wave) {
        case 1:
            return record.timeLimit1;
        case 2:
            return record.timeLimit2;
        case 3:
            return record.timeLimit3;
        default:
            return 0;
    }
}

}  // namespace

// The index counts from 1, so code 'g' with index 1 gives type 40034 and a raise of 200. When
// nothing matches, 0 is returned and raise is left untouched, which is why callers that pass a
// pointer set their variable to 0 first.
int32_t GuestBossType(int32_t code, int32_t index, float* raise) {
    for (const SGuestFamily& family : kGuestFamilies) {
        if (code == family.code && index >= 1 && index <= 5) {
            if (raise != nullptr) {
                *raise = family.raise;
            }
            return family.types[index - 1];
        }
    }
    return 0;
}

// Asks the manager each time instead of keeping a pointer, so a world changed through SetWorld is
// used from the next call on.
IArenaWorld& CRuckvaneDirector::World() const {
    return mManager.World();
}

// The stage held here is compared with the new one to tell a later wave from a new level. After
// ClearStage it is 0-0-0, so setting 1-1-1 then takes the new-level path even if the last match
// stopped in level 1-1.
void CRuckvaneDirector::SetStage(int32_t cycle, int32_t level, int32_t wave) {
    // After the last kill the list is already empty. A match restarted in mid-wave still has
    // enemies here, and they must go before the new wave shares the list.
    for (int32_t id : mWaveEnemyIds) {
        World().ExpireObject(id);
    }
    mWaveEnemyIds.clear();
    if (cycle == mCycle && level == mLevel) {
        mCycle = cycle;
        mLevel = level;
        mWave = wave;
        // With four waves per level, waves 1 to 3 are enemy waves and wave 4 is the boss. Each
        // delay counts from the step before, so the boss appears about 2 seconds after its banner
        // and starts to act about 2 seconds later.
        if (wave < mManager.WavesPerLevel()) {
            Queue(&CRuckvaneDirector::ShowWaveBanner, 0);
            Queue(&CRuckvaneDirector::SpawnWave, 2000);
        } else {
            Queue(&CRuckvaneDirector::ShowBossBanner, 0);
            Queue(&CRuckvaneDirector::SpawnBossWave, 2000);
            Queue(&CRuckvaneDirector::ActivateBoss, 2000);
            ExpireGuestBoss();
        }
        if (mManager.TablesLoaded() && wave <= 3) {
            const int16_t seconds = TimeLimit(mManager.GetSpecialControl(cycle, level), wave);
            if (seconds != 0) {
                // Adds this wave's seconds to the countdown, for example 20 becomes 20000 ms. The
                // manager's timer flag stays as StartWaveTimer left it at the start of the level.
                World().AddCountdown(seconds * 1000);
            }
        }
        return;
    }
    mCycle = cycle;
    mLevel = level;
    mWave = wave;
    ExpireGuestBoss();
    BeginLevel();
}

void CRuckvaneDirector::ExpireGuestBoss() {
    if (mGuestBossId != 0) {
        World().ExpireObject(mGuestBossId);
    }
    mGuestBossId = 0;
}

// Moves the hero and makes the guest boss at once, while banners, enemies and timer go through the
// queue. PickSite also gives the anchor that belongs to the chosen site, and the guest boss is
// placed there.
void CRuckvaneDirector::BeginLevel() {
    IArenaWorld& world = World();
    int32_t anchorId = 0;
    const int32_t siteId = mManager.PickSite(anchorId);
    char line[96];
    if (siteId != 0 && world.ObjectPosition(siteId, mSitePosition)) {
        world.PlaceHero(mSitePosition);
        std::snprintf(line, sizeof line, "level %d-%d at site %d", mCycle, mLevel, siteId);
    } else {
        // Without a site the level is fought where the hero stands.
        world.HeroPosition(mSitePosition);
        std::snprintf(line, sizeof line, "level %d-%d without a site: the hero stays", mCycle,
                      mLevel);
    }
    world.Log(line);
    world.StartScreenEffect(mSitePosition, 3.0f, -1.0f, 0.5f, 1000);
    ExpireGuestBoss();
    if (mCycle == 1 && mLevel == 1) {
        // The first level of the first cycle puts the tutorial ahead of the normal start.
        // OpenArenaTutorial holds the queue, so the HUD step and the wait begin to count down
        // after the tip has gone.
        Queue(&CRuckvaneDirector::OpenArenaTutorial, 2000);
        Queue(&CRuckvaneDirector::ShowArenaHud, 101);
        Queue(&CRuckvaneDirector::Wait, 3000);
    }
    Queue(&CRuckvaneDirector::ShowLevelStart, 0);
    Queue(&CRuckvaneDirector::ShowWaveBanner, 2000);
    Queue(&CRuckvaneDirector::Wait, 2000);
    if (mManager.GuestBossesEnabled()) {
        world.ObjectPosition(anchorId, mAnchorPosition);
        const RuckvaneSpecialControl record = mManager.GetSpecialControl(mCycle, mLevel);
        // Asks for the type alone, to choose between the two ways to start the first wave. With a
        // guest boss the camera shows it first, then the wave and its timer start, and the guest
        // joins the fight 5 seconds after the timer step.
        if (GuestBossType(record.guestCode, record.guestIndex, nullptr) != 0) {
            SpawnGuestBoss();
            Queue(&CRuckvaneDirector::FrameGuestBoss, 0);
            Queue(&CRuckvaneDirector::ReleaseHero, 3000);
            Queue(&CRuckvaneDirector::SpawnWave, 0);
            Queue(&CRuckvaneDirector::StartWaveTimer, 0);
            Queue(&CRuckvaneDirector::ActivateGuestBoss, 5000);
            return;
        }
    }
    Queue(&CRuckvaneDirector::SpawnWave, 0);
}

// Time is taken from the front step alone, and at most one step runs per call. Time left over is
// not passed on: a 1000 ms frame that finishes a step with 10 ms to go leaves the next step its
// full delay.
void CRuckvaneDirector::Update(int32_t elapsedMs) {
    if (!mReady) {
        // The call that finds the tip gone just reopens the queue; the steps move again from the
        // next call.
        if (!World().TutorialTipShowing()) {
            mReady = true;
        }
        return;
    }
    if (mSteps.empty()) {
        return;
    }
    SQueuedStep& front = mSteps.front();
    // Subtracts in 64 bits and stops at INT32_MIN, so an extreme elapsed time cannot overflow the
    // delay.
    front.delayMs = static_cast<int32_t>(
        std::max<int64_t>(static_cast<int64_t>(front.delayMs) - elapsedMs, INT32_MIN));
    if (front.delayMs < 1) {
        // Taken off before it runs: a step may change the queue.
        const Step step = front.step;
        mSteps.pop_front();
        (this->*step)();
    }
}

void CRuckvaneDirector::RemoveWaveEnemies() {
    for (int32_t id : mWaveEnemyIds) {
        World().ExpireObject(id);
    }
    mWaveEnemyIds.clear();
    ExpireGuestBoss();
}

bool CRuckvaneDirector::RemoveWaveEnemy(int32_t id) {
    auto found = std::find(mWaveEnemyIds.begin(), mWaveEnemyIds.end(), id);
    if (found == mWaveEnemyIds.end()) {
        return false;
    }
    mWaveEnemyIds.erase(found);
    return true;
}

// --- Steps ---

void CRuckvaneDirector::ShowWaveBanner() {
    World().ShowBanner(World().WaveText(mWave));
}

void CRuckvaneDirector::ShowBossBanner() {
    World().ShowBanner(World().Text("UI", "UI_Arena_Boss_Coming"));
}

void CRuckvaneDirector::SpawnWave() {
    IArenaWorld& world = World();
    // The stage's difficulty is a budget that BuildWave spreads over 3 to 5 enemies, none
    // multiplied by more than 100.
    const int32_t difficulty = mManager.GetDifficultyValue(mCycle, mLevel, mWave);
    std::vector<RuckvaneEnemyTemplate> entries = mManager.BuildWave(difficulty, 100);
    bool seen150004 = false;
    for (RuckvaneEnemyTemplate& entry : entries) {
        if (entry.typeId == 150004) {
            if (seen150004) {
                // The first enemy of type 150004 keeps its type and later ones in the same wave
                // become 150009. Their hit points, damage and points stay as BuildWave scaled
                // them.
                entry.typeId = 150009;
            }
            seen150004 = true;
        }
    }
    for (size_t k = 0; k < entries.size(); ++k) {
        // An enemy the world cannot make is left out of the list, since no kill would ever take
        // its id off again.
        if (const int32_t id = SpawnEnemy(entries[k], static_cast<int32_t>(k)); id != 0) {
            mWaveEnemyIds.push_back(id);
        }
    }
    char line[96];
    std::snprintf(line, sizeof line, "wave %d-%d-%d difficulty %d enemies %zu", mCycle, mLevel,
                  mWave, difficulty, mWaveEnemyIds.size());
    world.Log(line);
    if (!mWaveEnemyIds.empty()) {
        world.FocusCameraOnObject(mWaveEnemyIds.front(), 300, 0.5f);
    } else {
        // Nothing to fight (no enemy pool, or nothing could be made): the
        // wave is over at once rather than waiting for kills that cannot come.
        mManager.OnWaveCleared();
    }
}

int32_t CRuckvaneDirector::SpawnEnemy(const RuckvaneEnemyTemplate& entry, int32_t k) {
    IArenaWorld& world = World();
    float fx = 1.0f;
    float fy = 0.0f;
    world.HeroForward(fx, fy);
    const float facing = std::atan2(fy, fx);
    // Spreads enemies in 50 degree steps around the hero's facing: k = 0 stands at -100 degrees, k
    // = 2 straight ahead and k = 4 at +100. This fits the 5 enemies BuildWave gives at most.
    const float offset = static_cast<float>(k * 50 - 100);
    const int32_t id = world.CreateObject(entry.typeId);
    if (id == 0) {
        return 0;
    }
    world.SetCombatValues(id, entry.hitPoints, entry.damage, entry.points);
    world.MarkScriptedSpawn(id);
    world.SetDetection(id, 999999.0f, 99999.0f);
    const float angle = facing + offset * kPi / 180.0f;
    SArenaVec at = mSitePosition;
    at.x += kEnemyRing * std::cos(angle);
    at.y += kEnemyRing * std::sin(angle);
    world.PlaceObject(id, at);
    return id;
}

int32_t CRuckvaneDirector::SpawnBoss(const RuckvaneBossTemplate& boss) {
    IArenaWorld& world = World();
    float fx = 1.0f;
    float fy = 0.0f;
    world.HeroForward(fx, fy);
    const float facing = std::atan2(fy, fx);
    const int32_t id = world.CreateObject(boss.typeId);
    if (id == 0) {
        return 0;
    }
    world.SetCombatValues(id, boss.hitPoints, -1, boss.points);
    world.MarkScriptedSpawn(id);
    SArenaVec at = mSitePosition;
    at.x += kBossAhead * std::cos(facing);
    at.y += kBossAhead * std::sin(facing);
    if (boss.typeId == 40022) {
        at.z += 200.0f;
    }
    if (boss.typeId == 120013) {
        world.SetObjectVisible(id, true);
    }
    world.PlaceObject(id, at);
    return id;
}

// Hit points and points grow with the cycle, so a boss with 400 hit points has 1200 in cycle 3.
// The boss goes into the wave list like an enemy, and its death clears the wave by the same path.
void CRuckvaneDirector::SpawnBossWave() {
    IArenaWorld& world = World();
    RuckvaneBossTemplate boss = mManager.GetBossForLevel(mLevel);
    boss.hitPoints = SaturatedProduct(boss.hitPoints, mCycle);
    boss.points = SaturatedProduct(boss.points, mCycle);
    const int32_t id = SpawnBoss(boss);
    char line[96];
    std::snprintf(line, sizeof line, "boss %d of level %d-%d hit points %d", boss.typeId, mCycle,
                  mLevel, boss.hitPoints);
    world.Log(line);
    if (id == 0) {
        // Without a boss no kill could end the wave, so it is cleared here. ActivateBoss is still
        // queued and then finds the list empty, but it still resets the cutscene state.
        mManager.OnWaveCleared();
        return;
    }
    mWaveEnemyIds.push_back(id);
    ShowBossBanner();
    world.SetHeroCutsceneState(9);
    SArenaVec at;
    if (world.ObjectPosition(id, at)) {
        at.z += 100.0f;
        world.LookAt(at, 300, 2200, 500);
    }
    world.UpdateObject(id, 30);
    // The boss is shown but does not act until ActivateBoss turns its behaviour on, so the hero is
    // not attacked during the intro.
    world.SetObjectBehaviour(id, false);
    world.SetObjectVisible(id, true);
}

// The boss is the front entry because SetStage emptied the list before SpawnBossWave added it. The
// hero is released even when the boss is already gone.
void CRuckvaneDirector::ActivateBoss() {
    if (!mWaveEnemyIds.empty()) {
        World().SetObjectBehaviour(mWaveEnemyIds.front(), true);
    }
    World().SetHeroCutsceneState(0);
}

void CRuckvaneDirector::OpenArenaTutorial() {
    World().SetTutorialStep(65);
    mReady = false;
}

void CRuckvaneDirector::ShowArenaHud() {
    World().ShowHudWidget(35, true);
}

void CRuckvaneDirector::ShowLevelStart() {
    World().ShowLevel(mCycle, mLevel);
    // The attacker lists come from the record of level 1-1 whatever level is starting.
    const RuckvaneSpecialControl first = mManager.GetSpecialControl(1, 1);
    const int32_t a[6] = {2, first.formationA1, 4, first.formationA2, 9999, first.formationA3};
    const int32_t b[6] = {2, first.formationB1, 4, first.formationB2, 9999, first.formationB3};
    World().SetAttackerLists(a, b);
}

void CRuckvaneDirector::SpawnGuestBoss() {
    IArenaWorld& world = World();
    const RuckvaneSpecialControl record = mManager.GetSpecialControl(mCycle, mLevel);
    float raise = 0.0f;
    const int32_t type = GuestBossType(record.guestCode, record.guestIndex, &raise);
    if (type == 0) {
        return;
    }
    // If this fails, mGuestBossId stays 0, and the steps already planned for the guest skip their
    // work on it.
    const int32_t id = world.CreateObject(type);
    if (id == 0) {
        return;
    }
    SArenaVec at = mAnchorPosition;
    at.z += raise;
    world.PlaceObject(id, at);
    world.TurnTowardHero(id);
    mGuestBossId = id;
    char line[64];
    std::snprintf(line, sizeof line, "guest boss %d", type);
    world.Log(line);
}

void CRuckvaneDirector::FrameGuestBoss() {
    IArenaWorld& world = World();
    SArenaVec at;
    if (mGuestBossId != 0 && world.ObjectPosition(mGuestBossId, at)) {
        float raise = 0.0f;
        const RuckvaneSpecialControl record = mManager.GetSpecialControl(mCycle, mLevel);
        const int32_t type = GuestBossType(record.guestCode, record.guestIndex, &raise);
        // The whole 'e' family, 40033 and 40041 to 40044, is viewed from a point 300 above its
        // position, the other families 200.
        at.z += (type == 40033 || (type >= 40041 && type <= 40044)) ? 300.0f : 200.0f;
        world.LookAt(at, 300, 2000, 500);
    }
    // Set even without a guest to show; ReleaseHero follows in the queue and sets the state back
    // to 0.
    world.SetHeroCutsceneState(9);
}

void CRuckvaneDirector::ReleaseHero() {
    World().SetHeroCutsceneState(0);
}

void CRuckvaneDirector::StartWaveTimer() {
    IArenaWorld& world = World();
    int16_t seconds = 0;
    if (mManager.TablesLoaded() && mWave <= 3) {
        seconds = TimeLimit(mManager.GetSpecialControl(mCycle, mLevel), mWave);
    }
    if (seconds != 0) {
        // The flag and the countdown change together, because the manager's Update reads a set
        // flag with no time remaining as a lost wave.
        mManager.SetWaveTimerRunning(true);
        world.StartCountdown(seconds * 1000);
    } else {
        mManager.SetWaveTimerRunning(false);
        world.HideCountdown();
    }
}

void CRuckvaneDirector::ActivateGuestBoss() {
    if (mGuestBossId != 0 && World().ObjectExists(mGuestBossId)) {
        World().StartGuestFight(mGuestBossId);
        World().SetObjectBehaviour(mGuestBossId, true);
    }
}
