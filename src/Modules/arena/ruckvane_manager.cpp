/*
 * Decides the course of an arena match: it loads the tables, starts and ends play, keeps score and
 * moves from wave to level to cycle. StartMatch prepares the hero and the world and gives stage
 * 1-1-1 to the director, which spawns the enemies. Kills come back through OnEnemyKilled, and a
 * cleared wave leads to the next SetStage. When the hero falls, the player is offered a revive or,
 * after a timeout, the score is submitted and OnScoreReply turns the answer into gifts, a result
 * and a rank. The static instance lets replies that arrive later find the manager.
 */
#include "ruckvane_manager.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "game_random.h"

namespace {

// Callers do their sums in 64 bits and clamp here, so a score or kill count at INT32_MAX stays
// there instead of turning negative.
int32_t Saturate(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Integer division that gives 0 for a divisor of 0.
int64_t DivOrZero(int64_t a, int64_t b) {
    return b == 0 ? 0 : a / b;
}

std::string FormatInt(int32_t value) {
    return std::to_string(value);
}

// The rank bounds: a score up to the bound of row i has rank i + 1.
constexpr int32_t kRankBounds[] = {1000, 5000, 50000, 100000, 500000, 1000000};

// Node types of the hero's states from which the arena may be entered.
constexpr int32_t kEnterableStates[] = {1, 13, 14, 15, 16, 17, 19, 20, 26, 27, 28, 29, 31, 32, 50};

// The hero's abilities a match switches off: bits 3 to 7.
constexpr int32_t kArenaAbilityMask = 0xF8;

}  // namespace

// Each bound belongs to the lower rank: 1000 gives rank 1, 1001 gives rank 2, and a score above
// 1000000 passes all six bounds and gives rank 7. Zero and negative scores have rank 1.
int32_t ArenaRankForScore(int32_t score) {
    int32_t rank = 1;
    for (int32_t bound : kRankBounds) {
        if (score <= bound) {
            return rank;
        }
        ++rank;
    }
    return rank;
}

// The world must be in place before the difficulty table is read through it. A later SetWorld does
// not read that table again. The director just stores the reference to this object here, so it may
// be built first.
CRuckvaneManager::CRuckvaneManager(IArenaWorld* world) : mDirector(*this) {
    sInstance = this;
    if (world != nullptr) {
        mWorld = world;
    }
    // The difficulty table stays for the whole run; the others are read
    // again for every level and match.
    mDifficulty = std::make_unique<CCsvTable>(",", "\r\n");
    if (!mWorld->LoadTable(kRuckvaneDifficultyFile, *mDifficulty)) {
        mWorld->Log(std::string("cannot read ") + kRuckvaneDifficultyFile);
    }
}

CRuckvaneManager::~CRuckvaneManager() {
    // A newer manager may have taken over the instance pointer, and destroying an older one must
    // not clear it.
    if (sInstance == this) {
        sInstance = nullptr;
    }
}

void CRuckvaneManager::SetWorld(IArenaWorld* world) {
    // Null selects the built-in default world, so mWorld can be used without a null check.
    mWorld = world != nullptr ? world : &mDefaultWorld;
}

// --- Tables ---

void CRuckvaneManager::LoadTables() {
    // Starts from empty pools, so a table that cannot be read leaves its part empty instead of
    // keeping entries from the last match.
    mPools = SRuckvanePools();
    mScore = 0;
    mKills = 0;
    auto load = [this](const char* name, CCsvTable& table) {
        // A failed read is logged but does not stop the load; whether a match can start is decided
        // below from what the pools hold.
        if (!mWorld->LoadTable(name, table)) {
            mWorld->Log(std::string("cannot read ") + name);
        }
    };
    {
        CCsvTable special(",", "\r\n");
        load(kRuckvaneSpecialFile, special);
        // Every row gets a record per group of its widest line: a few very
        // wide lines beside many short ones would ask for gigabytes. The
        // game's table holds a record per cycle and level; far more is
        // damaged data, read as no table.
        constexpr int64_t kMostSpecialRecords = int64_t{1} << 12;
        // Two header lines and the first column carry no records. The max with 0 covers an empty
        // table, and the 64-bit product cannot wrap below the limit: 1000 data lines of 5 groups
        // ask for 5000 records, which is over 4096.
        const int64_t records = int64_t{std::max(special.RowCount() - 2, 0)} *
                                std::max((special.ColumnCount() - 1) / kSpecialGroupWidth, 0);
        if (records > kMostSpecialRecords) {
            char line[160];
            std::snprintf(line, sizeof line,
                          "arena tables: %s asks for %lld records, more than %lld: ignored "
                          "(damaged data)",
                          kRuckvaneSpecialFile, static_cast<long long>(records),
                          static_cast<long long>(kMostSpecialRecords));
            mWorld->Log(line);
        } else {
            mPools.special = BuildSpecialControl(special);
        }
    }
    // Set for now and taken back below if the pools hold nothing to fight.
    mTablesLoaded = true;
    mGuestBossesEnabled = true;
    mWavesPerLevel = 4;
    const int32_t chapter = mWorld->StoryChapter();
    CCsvTable unlock(",", "\r\n");
    CCsvTable enemies(",", "\r\n");
    CCsvTable bosses(",", "\r\n");
    load(kRuckvaneUnlockFile, unlock);
    load(kRuckvaneEnemyFile, enemies);
    load(kRuckvaneBossFile, bosses);
    BuildUnlockPools(unlock, enemies, bosses, chapter, mPools);
    mFirstFightChapter = 0;
    if (PoolsHaveAFight(mPools)) {
        return;
    }
    // Without anything to fight every wave would clear at once and each
    // level close a cycle without a fight, so no match starts. Tables whose
    // fights come in a later chapter are the game's own (the arena opens
    // with the story); only tables with none at any chapter are damaged.
    mTablesLoaded = false;
    // Stays above 0 when a later chapter has a fight, and StartMatch then names that chapter in
    // its log. With 0 no chapter has one, and the tables are reported as damaged.
    mFirstFightChapter = FirstChapterWithAFight(unlock, enemies, bosses, chapter);
    if (mFirstFightChapter == 0) {
        char line[160];
        std::snprintf(line, sizeof line,
                      "arena tables refused: %s and %s unlock no enemy and no boss at any "
                      "chapter (damaged data)",
                      kRuckvaneUnlockFile, kRuckvaneEnemyFile);
        mWorld->Log(line);
    }
}

int32_t CRuckvaneManager::GetDifficultyValue(int32_t cycle, int32_t level, int32_t wave) const {
    return DifficultyCell(*mDifficulty, cycle, level, wave);
}

// Draws again while the site is the same as last time, so two levels in a row seldom share one
// when there is a choice. With a single site every draw gives the same index, and the limit of
// 1000 draws ends the loop.
int32_t CRuckvaneManager::PickSite(int32_t& anchorId) {
    anchorId = 0;
    const int32_t count = static_cast<int32_t>(mPools.sites.size());
    if (count == 0) {
        return 0;
    }
    int32_t index = GameRand() % count;
    for (int32_t draws = 1; index == mLastSite && draws < 1000; ++draws) {
        index = GameRand() % count;
    }
    mLastSite = index;
    // Sites and anchors are paired by index. A site beyond the end of the anchor list is still
    // used, with anchor 0.
    if (index < static_cast<int32_t>(mPools.anchors.size())) {
        anchorId = mPools.anchors[static_cast<size_t>(index)];
    }
    return mPools.sites[static_cast<size_t>(index)];
}

// Level 1 has no boss, so level 2 takes the first entry. A level outside the list gets a default
// template. The subtraction is done in 64 bits because an extreme level would overflow 32.
RuckvaneBossTemplate CRuckvaneManager::GetBossForLevel(int32_t level) const {
    const int64_t index = static_cast<int64_t>(level) - 2;
    if (index < 0 || index >= static_cast<int64_t>(mPools.bosses.size())) {
        return {};
    }
    return mPools.bosses[static_cast<size_t>(index)];
}

RuckvaneSpecialControl CRuckvaneManager::GetSpecialControl(int32_t cycle, int32_t level) const {
    return SpecialControlFor(mPools.special, cycle, level);
}

// Picks 3 to 5 templates at random, repeats allowed, and multiplies each to use up its share of
// the difficulty. With difficulty 120, cap 100 and a pool from 10 to 40, the size range is 3 to 5.
// If 4 are drawn, each share is 30: a template of difficulty 10 and 60 hit points is multiplied by
// 3 to 180, while one of difficulty 40 stays as it is.
std::vector<RuckvaneEnemyTemplate> CRuckvaneManager::BuildWave(int32_t difficulty,
                                                               int32_t cap) const {
    std::vector<RuckvaneEnemyTemplate> wave;
    const std::vector<RuckvaneEnemyTemplate>& pool = mPools.enemies;
    if (pool.empty()) {
        return wave;
    }
    const int64_t d = difficulty;
    const int64_t first = pool.front().difficulty;
    const int64_t last = pool.back().difficulty;
    // The lower bound is how many of the last template, at full multiplier, would use up the
    // difficulty; the upper bound is how many of the first at multiplier 1. This relies on the
    // pool being ordered from easy to hard.
    const int64_t lo = std::clamp<int64_t>(DivOrZero(d, last * cap), 3, 5);
    const int64_t hi = std::clamp<int64_t>(DivOrZero(d, first), 3, 5);
    // A table out of order (lo above hi) has no range to draw from; its
    // waves keep the smaller size's bound.
    const int64_t count = lo > hi ? lo : lo + GameRand() % (hi - lo + 1);
    const int64_t share = DivOrZero(d, count);
    for (int64_t n = 0; n < count; ++n) {
        const RuckvaneEnemyTemplate& chosen =
            pool[static_cast<size_t>(GameRand() % static_cast<int64_t>(pool.size()))];
        // A template of difficulty 0 gives 0 here and is raised to 1 below, so it appears
        // unscaled.
        int64_t m = DivOrZero(share, chosen.difficulty);
        if (m > cap) {
            m = cap;
        }
        // A negative difficulty would turn the multiplier and the enemy's
        // hit points negative; every entry is at least its template.
        if (m < 1) {
            m = 1;
        }
        RuckvaneEnemyTemplate entry = chosen;
        entry.hitPoints = Saturate(chosen.hitPoints * m);
        entry.damage = Saturate(chosen.damage * m);
        entry.points = Saturate(chosen.points * m);
        entry.difficulty = Saturate(chosen.difficulty * m);
        wave.push_back(entry);
    }
    return wave;
}

// --- Match flow ---

void CRuckvaneManager::UpdateStartRequest() {
    if (mStartRequested) {
        // Cleared before the start, so one request starts one match even if StartMatch refuses it.
        mStartRequested = false;
        StartMatch();
    }
}

// The order matters: tables are loaded before the stage is set, because the director picks a site
// and reads the special control at once. The first enemies are not made here; they come from steps
// that later Update calls run.
void CRuckvaneManager::StartMatch() {
    IArenaWorld& world = *mWorld;
    mWaveTimerRunning = false;
    world.SetArenaAmbience(true);
    active = true;
    LoadTables();
    if (!mTablesLoaded) {
        // Refused tables (logged): no match rather than one without a fight.
        if (mFirstFightChapter > 0) {
            char line[160];
            std::snprintf(line, sizeof line,
                          "nothing to fight before chapter %d (the story is at chapter "
                          "%d): no match",
                          mFirstFightChapter, world.StoryChapter());
            world.Log(line);
        }
        world.SetArenaAmbience(false);
        active = false;
        return;
    }
    world.CityRequest(2, 2);
    world.SetQuestArenaFlag(true);
    // Read before SetStage, which moves the hero to the arena site. EndMatch places the hero at
    // this position.
    world.HeroPosition(mSavedHeroPosition);
    mCycle = mLevel = mWave = 1;
    // A retry starts over: what the last match still had queued is dropped,
    // and the director forgets the stage it stood at, so that stage 1-1-1
    // always begins a level at a site (a retry from 1-1-2 would otherwise
    // count as a later wave of the same level and skip the level start).
    mDirector.DropSteps();
    mDirector.ClearStage();
    mDirector.SetStage(1, 1, 1);
    mSavedHeroFlags = world.HeroAbilityFlags();
    // Clears bits 3 to 7 and keeps the rest, so flags of 0xFF become 0x07.
    world.SetHeroAbilityFlags(mSavedHeroFlags & ~kArenaAbilityMask);
    SetPropsActive(true);
    mScore = 0;
    mKills = 0;
    world.SetHeroOutsideArenaByte(false);
    world.SetScore(0);
    world.ShowHudWidget(29, false);
    world.SetHeroArenaByte(true);
    world.ShowHudWidget(59, true);
    world.SetTypeEnabled(100000, false);
    world.StopHeroBehaviour();
    world.ClearHeroTargets();
    world.SetHeroHitPoints(world.HeroMaxHitPoints());
    world.ShowHudWidget(10, false);
    matchCoins = 0;
    world.RecomputeHeroMaxHitPoints();
    ApplyPendingBoosts();
    // A level starts without a running timer; the director's StartWaveTimer step turns it on if
    // the wave has a limit.
    mWaveTimerRunning = false;
    world.HideCountdown();
    world.Log("match started");
}

// Clears the stage, the enemies and the queued steps but leaves the match active and the hero as
// they are; EndMatch does the rest.
void CRuckvaneManager::ResetProgress() {
    mCycle = mLevel = mWave = 0;
    mDirector.RemoveWaveEnemies();
    mDirector.DropSteps();
}

void CRuckvaneManager::EndMatch() {
    // A second call does nothing, so the hero is not moved to a saved position when no match is
    // running.
    if (!active) {
        return;
    }
    IArenaWorld& world = *mWorld;
    world.SetArenaAmbience(false);
    active = false;
    world.CityRequest(1, 1);
    world.SetQuestArenaFlag(false);
    world.PlaceHero(mSavedHeroPosition);
    world.SetHeroAbilityFlags(mSavedHeroFlags);
    mDirector.RemoveWaveEnemies();
    // Steps left in the queue would otherwise run at the start of the next active period and spawn
    // enemies for a finished match.
    mDirector.DropSteps();
    SetPropsActive(false);
    world.SetHeroOutsideArenaByte(true);
    world.ShowHudWidget(50, false);
    world.ShowHudWidget(29, true);
    world.SetHeroArenaByte(false);
    world.ShowHudWidget(59, false);
    world.SetTypeEnabled(100000, true);
    world.StopHeroBehaviour();
    world.RecomputeHeroMaxHitPoints();
    world.SetHeroHitPoints(world.HeroMaxHitPoints());
    // Effects 9 to 11 are the three boosts from ApplyPendingBoosts; 5 and 6 are those that raise
    // the score in OnEnemyKilled.
    for (int32_t effect : {9, 10, 11, 5, 6}) {
        world.RemoveHeroEffect(effect);
    }
    world.RemoveHeroNamedValue("color");
    mWaveTimerRunning = false;
    world.HideCountdown();
    mCycle = mLevel = mWave = 0;
    mDirector.ClearStage();
    world.Log("match ended");
}

void CRuckvaneManager::Update(int32_t elapsedMs) {
    if (!active) {
        return;
    }
    // Clearing the flag makes a timeout fire once. The hero's hit points go to 0, and mTimedOut
    // tells OnHeroDown to submit the score instead of offering a revive.
    if (mWaveTimerRunning && mWorld->CountdownRemaining() <= 0) {
        mWaveTimerRunning = false;
        mWorld->SetHeroHitPoints(0);
        mWorld->SetBarPercent(21, 0);
        mTimedOut = true;
        mWorld->Log("wave timed out");
    }
    mDirector.Update(elapsedMs);
}

void CRuckvaneManager::OnEnemyKilled(int32_t objectId) {
    // Taken off the list first, so that the empty check below already counts this kill and the
    // last enemy clears the wave.
    mDirector.RemoveWaveEnemy(objectId);
    if (!mWorld->ObjectExists(objectId)) {
        return;
    }
    const int32_t points = mWorld->ObjectScoreValue(objectId);
    float bonus = 0.0f;
    if (mWorld->IsHeroEffectActive(6)) {
        bonus += 0.3f;
    }
    if (mWorld->IsHeroEffectActive(5)) {
        bonus += 0.1f;
    }
    // The two bonuses add up rather than multiply: 100 points become 110 with effect 5, 130 with
    // effect 6 and 140 with both.
    const float total = static_cast<float>(points) + static_cast<float>(points) * bonus;
    // Converting a float past the 32-bit range is undefined; clamp first.
    const int32_t gained = total >= 2147483647.0f    ? INT32_MAX
                           : total <= -2147483648.0f ? INT32_MIN
                                                     : static_cast<int32_t>(total);
    mKills = Saturate(static_cast<int64_t>(mKills) + 1);
    mScore = Saturate(static_cast<int64_t>(mScore) + gained);
    char line[96];
    std::snprintf(line, sizeof line, "kill %d points %d score %d kills %d", objectId, gained,
                  mScore, mKills);
    mWorld->Log(line);
    if (mDirector.WaveEnemies().empty()) {
        OnWaveCleared();
    }
    mWorld->SetScore(mScore);
}

// Also called by the director when a wave or a boss could not be made. With four waves per level,
// clearing 1-1-3 leads straight to 1-2-1 because level 1 has no boss, clearing 1-2-3 leads to the
// boss wave 1-2-4, and clearing that leads to 1-3-1.
void CRuckvaneManager::OnWaveCleared() {
    const int32_t oldWave = mWave;
    mWave += 1;
    char line[64];
    std::snprintf(line, sizeof line, "wave %d-%d-%d cleared", mCycle, mLevel, oldWave);
    mWorld->Log(line);
    if (mWave == mWavesPerLevel) {
        // The time limit covers the enemy waves; it is switched off before the boss wave or the
        // next level so that neither can time out on it.
        mWaveTimerRunning = false;
        mWorld->HideCountdown();
        if (mLevel == 1) {
            mWave = 1;
            OnLevelCleared();
        } else {
            mDirector.SetStage(mCycle, mLevel, mWave);
        }
    } else if (oldWave >= mWavesPerLevel) {
        mWaveTimerRunning = false;
        mWorld->HideCountdown();
        mWave = 1;
        OnLevelCleared();
    } else {
        mDirector.SetStage(mCycle, mLevel, mWave);
    }
}

void CRuckvaneManager::OnLevelCleared() {
    mWave = 1;
    const int32_t oldLevel = mLevel;
    mLevel = oldLevel + 1;
    // Bosses stand at levels 2 and up, so a list of 5 gives levels 1 to 6, and clearing level 6
    // begins the next cycle at level 1. With no bosses, each cycle is level 1 alone.
    if (oldLevel > static_cast<int32_t>(mPools.bosses.size())) {
        mLevel = mWave = 1;
        mCycle = Saturate(static_cast<int64_t>(mCycle) + 1);
        mDirector.SetStage(mCycle, 1, 1);
        mWorld->AddTrophyProgress(27, 1);
    } else {
        mDirector.SetStage(mCycle, oldLevel + 1, 1);
    }
}

// Remembers a boost for the next match start. Types outside 0 to 2 are ignored, which keeps the
// array access in range.
void CRuckvaneManager::SetPendingBoost(int32_t type) {
    if (type >= 0 && type < 3) {
        mPendingBoost[type] = true;
    }
}

bool CRuckvaneManager::HasPendingBoost(int32_t type) const {
    return type >= 0 && type < 3 && mPendingBoost[type];
}

// Each boost is used once: type 0 becomes hero effect 9, type 2 becomes effect 11, and the mark is
// cleared so the next match does not get it again.
void CRuckvaneManager::ApplyPendingBoosts() {
    for (int32_t index = 0; index < 3; ++index) {
        if (mPendingBoost[index]) {
            mWorld->SetHeroEffect(9 + index, 1000);
            mPendingBoost[index] = false;
        }
    }
}

void CRuckvaneManager::SetPropsActive(bool on) {
    for (int32_t id : mPools.props) {
        // An id in the table may have no object in the world at the moment, and such ids are
        // skipped.
        if (mWorld->ObjectExists(id)) {
            mWorld->SetObjectBehaviour(id, on);
            mWorld->SetObjectVisible(id, on);
        }
    }
}

bool CRuckvaneManager::IsArenaLocked() {
    return mWorld->StoryChapter() < 2;
}

// Without a HUD the answer is yes and nothing else is asked. Otherwise there must be a hero in one
// of the listed states, no quest that blocks the arena and no cutscene in progress.
bool CRuckvaneManager::CanEnterArena() {
    IArenaWorld& world = *mWorld;
    if (!world.HasHud()) {
        return true;
    }
    if (!world.HasHero()) {
        return false;
    }
    const int32_t node = world.HeroStateNodeType();
    if (node < 0) {
        return false;
    }
    const bool enterable = std::find(std::begin(kEnterableStates), std::end(kEnterableStates),
                                     node) != std::end(kEnterableStates);
    return enterable && !world.AnyQuestBlocksArena() && world.HeroCutsceneState() == 0;
}

// --- Match end ---

void CRuckvaneManager::OnHeroDown() {
    if (!active) {
        return;
    }
    // A timeout ends the run, so no revive is offered. The flag is cleared after use, and a later
    // death is treated as an ordinary one.
    if (mTimedOut) {
        mWorld->Log("hero down after the time limit");
        SubmitScore();
        mTimedOut = false;
        return;
    }
    mWorld->Log("hero down: revive offered");
    mWorld->ShowReviveOffer(mWorld->OwnedItems(kReviveItem), 6000);
}

// The match was never stopped, so the same wave goes on with its enemies and score unchanged.
void CRuckvaneManager::OnReviveAccepted() {
    mWorld->StopHeroBehaviour();
    mWorld->AddHeroHitPoints(mWorld->HeroMaxHitPoints());
    mWorld->Log("hero revived");
}

void CRuckvaneManager::SendScore() {
    char line[48];
    std::snprintf(line, sizeof line, "submit score %d", mScore);
    mWorld->Log(line);
    // Set before the post, so an answer delivered during the call itself is already expected by
    // OnScoreReply.
    mScoreReplyPending = true;
    mWorld->PostLeaderboardScore(
        mScore, [](int32_t result, int32_t type, const Json::Value& reply) {
            // The callback holds no pointer to this object. It looks up the current instance, and
            // a reply that comes after the manager is destroyed is dropped.
            if (CRuckvaneManager* manager = CRuckvaneManager::GetInstance()) {
                manager->OnScoreReply(result, type, reply);
            }
        });
}

// Both posts answer through OnScoreReply, which acts on the kArenaScoreRequest type alone. A retry
// goes through SendScore directly, so the second service is not sent the score again.
void CRuckvaneManager::SubmitScore() {
    SendScore();
    if (mWorld->IsGameCenterLoggedIn()) {
        mWorld->SnsPostScore(mScore, [](int32_t result, int32_t type, const Json::Value& reply) {
            if (CRuckvaneManager* manager = CRuckvaneManager::GetInstance()) {
                manager->OnScoreReply(result, type, reply);
            }
        });
    }
    mWorld->ShowWaiting(true);
    // Stops the timer so that Update cannot report a timeout while the player waits for the
    // answer.
    mWaveTimerRunning = false;
    mWorld->HideCountdown();
}

void CRuckvaneManager::OnScoreReply(int32_t result, int32_t requestType, const Json::Value& reply) {
    if (requestType != kArenaScoreRequest) {
        return;
    }
    // One answer per submission: a reply the session delivers twice, or one
    // that arrives after the player left the match, would otherwise queue
    // the same gifts again and show a second result.
    if (!mScoreReplyPending) {
        mWorld->Log("score reply without a submission ignored");
        return;
    }
    mScoreReplyPending = false;
    IArenaWorld& world = *mWorld;
    world.ShowWaiting(false);
    // The score, kills and stage are kept, so a retry sends the same result. The player's answer
    // to the question arrives in OnTimeoutChoice.
    if (result != 0) {
        char line[48];
        std::snprintf(line, sizeof line, "score not taken (%d)", result);
        world.Log(line);
        world.ShowRetryQuestion(world.Text("UI", "UI_Request_TimeOut"),
                                world.Text("UI", "UI_Button_YES"),
                                world.Text("UI", "UI_Button_NO"));
        return;
    }
    mDirector.ClearStage();
    world.AddTrophyProgress(60, 1);
    world.AddTrophyProgress(24, 1);
    world.SetArenaPlayedFlag();
    // The reply is the server's: every member is checked before it is read.
    if (reply.isObject() && reply.isMember("gift")) {
        const Json::Value& gift = reply["gift"];
        if (gift.isObject() && gift.isMember("gifts") && !gift["gifts"].isNull()) {
            // Passes on a new object with just the "gifts" member. A gift that is an array, such
            // as [1], or one without gifts queues nothing.
            Json::Value document(Json::objectValue);
            document["gifts"] = gift["gifts"];
            world.QueueGifts(document);
        }
    }
    world.ResetUploadCooldown();
    int32_t previous = 0;
    if (reply.isObject() && reply.isMember("lastscore")) {
        const Json::Value& last = reply["lastscore"];
        // A value that is not a 32-bit integer, such as the string "9", leaves the previous score
        // at 0.
        if (last.isInt()) {
            previous = last.asInt();
        }
    }
    char stage[32];
    // Uses the manager's own cycle and level, which still hold the stage reached; ClearStage above
    // reset the director's copy.
    std::snprintf(stage, sizeof stage, "%d-%d", mCycle, mLevel);
    world.ShowResult(stage, FormatInt(mKills), FormatInt(previous), FormatInt(mScore));
    mRank = ArenaRankForScore(mScore);
    char line[128];
    std::snprintf(line, sizeof line, "result stage %s kills %d previous %d score %d rank %d", stage,
                  mKills, previous, mScore, mRank);
    world.Log(line);
}

// Button 0 is the first choice, YES, and sends the score again. Any other index gives up and
// leaves the match.
void CRuckvaneManager::OnTimeoutChoice(int32_t buttonIndex) {
    if (buttonIndex == 0) {
        SendScore();
        mWorld->ShowWaiting(true);
        return;
    }
    // A reply that still arrives after the player gave up is then ignored, so it cannot bring up a
    // result outside the match.
    mScoreReplyPending = false;
    mCycle = mLevel = mWave = 0;
    mDirector.RemoveWaveEnemies();
    EndMatch();
}
