/*
 * Keeps a pool of random quests read from a definitions stream and decides on each pass which of
 * them to offer. UpdateRandomQuests drives this: after the story latch it checks the gang war,
 * waits out the pause after a quest's end and then calls GenerateRandomQuests, which filters the
 * pool, assigns start places through ChoosePlace and lets OfferQuests activate the result. The
 * pool holds names only; the quest objects are handed to mManager and looked up again by name.
 * Place counters and the active count outlive a pass and move on through MarkPlaceUsed and
 * RemoveActiveRandomQuest.
 */
#include "random_quest_generator.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <memory>

#include "game_random.h"
#include "kqf/console.h"
#include "mem_stream.h"
#include "quest_manager.h"
#include "random_quest.h"
#include "session_utilities.h"
#include "settings_manager.h"

namespace {

constexpr const char* kGenQuestConfig = "QuestConfig";
constexpr const char* kGenRandomConfig = "RandomQuestConfig";
constexpr const char* kGenRandomGroup = "RamdonQuest";

int32_t ClampToInt(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Kind numbers 12 and 13, and 14 to 16, are one family each: a quest of the
// family that ended last is not offered right after it.
bool DiffersFromLast(int32_t kind, int32_t last) {
    // The last kind decides which test applies: after 15, kinds 14, 15 and 16 are refused while 17
    // passes; after 12, kind 13 is refused too. Any other last kind blocks only itself.
    if (last >= 14 && last <= 16) {
        return kind < 14 || kind > 16;
    }
    if (last == 12 || last == 13) {
        return kind != 12 && kind != 13;
    }
    return kind != last;
}

}  // namespace

IRandomQuestWorld& CRandomQuestGenerator::World() {
    // One shared default object takes the calls while no world is set, so callers can use the
    // reference without a null check.
    static IRandomQuestWorld none;
    return mWorld != nullptr ? *mWorld : none;
}

void CRandomQuestGenerator::Trace(const char* format, ...) {
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    // The text is cut to 511 characters plus the terminator, so an overlong trace loses its tail
    // and cannot overrun the buffer.
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    World().Trace(line);
}

// Most values are stored as read, but two waiting times are scaled first, by 1000 and by 60000.
// The scaling is done in 64 bits and clamped: a gang-war setting of 5 becomes 300000, while 40000
// would give 2400000000 and is held at INT32_MAX.
void CRandomQuestGenerator::ReadSettings() {
    RandomQuestSettings& s = settings;
    s.finishWaitTime = RequiredSettingInt(kGenQuestConfig, "QuestArg", "QuestFinishWaitTime");
    s.show3DInstructionMin =
        RequiredSettingInt(kGenQuestConfig, "QuestArg", "ShowMission3DInstructionMinDis");
    s.show3DInstructionMax =
        RequiredSettingInt(kGenQuestConfig, "QuestArg", "ShowMission3DInstructionMaxDis");
    s.lightningXpMin =
        RequiredSettingInt(kGenQuestConfig, "LightningSetting", "LightningNeedXPMin");
    s.lightningXpMax =
        RequiredSettingInt(kGenQuestConfig, "LightningSetting", "LightningNeedXPMax");
    s.lightningProbability =
        RequiredSettingInt(kGenQuestConfig, "LightningSetting", "LightningProbability");
    s.questWaitTime = ClampToInt(
        int64_t{RequiredSettingInt(kGenRandomConfig, kGenRandomGroup, "QuestWaitTime")} * 1000);
    s.randomQuestNumber =
        RequiredSettingInt(kGenRandomConfig, kGenRandomGroup, "RandomQuestNumber");
    s.gangWarWaitTime = ClampToInt(
        int64_t{RequiredSettingInt(kGenRandomConfig, kGenRandomGroup, "ActiveGangWarWaitTime")} *
        60000);
    s.questCountGangWar =
        RequiredSettingInt(kGenRandomConfig, kGenRandomGroup, "QuestCountActiveGangWar");
    s.repeatNeed =
        RequiredSettingInt(kGenRandomConfig, kGenRandomGroup, "RepeatNeedFinishRandomQuestNumber");
    s.deleteDistance = RequiredSettingInt(kGenRandomConfig, kGenRandomGroup, "QuestDeleteDistance");
    s.activeMinRadius =
        RequiredSettingInt(kGenRandomConfig, kGenRandomGroup, "QuestActiveMinRadius");
    s.dialogueDistance = static_cast<float>(
        RequiredSettingInt(kGenRandomConfig, kGenRandomGroup, "RandomQuestNocontrolDialogDis"));
}

bool CRandomQuestGenerator::LoadRandomQuests() {
    std::shared_ptr<MemStream> in = MemStream::OpenFile(random_quests::kDefinitions, true);
    if (in == nullptr) {
        kqf::Console::Println("[quests] Cannot open file %s: no random quests",
                              random_quests::kDefinitions);
        return false;
    }
    return LoadRandomQuests(*in, random_quests::kDefinitions);
}

bool CRandomQuestGenerator::LoadRandomQuests(MemStream& in, const char* name) {
    const int32_t count = in.ReadInt32();
    if (in.Failed()) {
        kqf::Console::Println("[quests] %s is damaged: no record count", name);
        return false;
    }
    // The count is checked against the bytes left before anything is read, so a damaged count
    // cannot start a huge loop. Dividing the remaining bytes avoids a product that could overflow.
    // A negative count passes this test, runs no iteration and loads nothing.
    if (count > 0 &&
        static_cast<uint64_t>(count) > in.Remaining() / random_quests::kLeastRecordBytes) {
        kqf::Console::Println("[quests] %s is damaged: %d records in %llu bytes", name, count,
                              static_cast<unsigned long long>(in.Remaining()));
        return false;
    }
    mManager.firstPass = true;
    for (int32_t i = 0; i < count; ++i) {
        RandomQuestRecord record;
        // Quests from earlier records stay in the pool when a later record fails; the false result
        // does not undo them.
        if (!record.Read(in)) {
            kqf::Console::Println("[quests] %s is damaged in record %d; the rest is skipped", name,
                                  i);
            return false;
        }
        auto quest = std::make_unique<CRandomQuest>(this);
        quest->InitFromRecord(record);
        for (int32_t place : ParseIdList(record.places)) {
            quest->AddPlace(place);
        }
        quest->secondaryIds = ParseIdList(record.secondaryIds);
        // The name is copied out before the move below, after which the local pointer is empty.
        const std::string questName = quest->name;
        // A later record of the name replaces (and deletes) the earlier quest.
        activeRandomQuests.erase(questName);
        mManager.AdoptQuest(std::move(quest));
        pool.insert(questName);
    }
    return true;
}

// Only names and place bookkeeping are dropped here; the quest objects were handed over to
// mManager. With the pool empty, FindRandomQuest returns null for every name.
void CRandomQuestGenerator::Clear() {
    pool.clear();
    activeRandomQuests.clear();
    offerList.clear();
    placeUse.clear();
    placesTaken.clear();
    specialQuest.clear();
}

void CRandomQuestGenerator::AddPlace(int32_t place) {
    // A counter of -1 marks the place as free at once. Adding a place again therefore also ends
    // any rest it was serving. A place that was never added is treated by ChoosePlace as just
    // used.
    placeUse[place] = -1;
    placesTaken.erase(place);
}

CRandomQuest* CRandomQuestGenerator::FindRandomQuest(const std::string& name) const {
    if (pool.count(name) == 0) {
        return nullptr;
    }
    // The pool is tested first, but a name there may since belong to another quest in the manager.
    // The cast below is valid only because IsRandom is checked before it.
    CQuest* quest = mManager.FindQuest(FixedString(name));
    // Only the pool's own quests are random quests of this generator.
    return quest != nullptr && quest->IsRandom() ? static_cast<CRandomQuest*>(quest) : nullptr;
}

void CRandomQuestGenerator::UpdatePool(int32_t dt) {
    const std::map<FixedString, CQuest*>& active = mManager.ActiveQuests();
    // Names first: an update may end or replace another quest.
    const std::vector<std::string> names(pool.begin(), pool.end());
    for (const std::string& name : names) {
        CRandomQuest* quest = FindRandomQuest(name);
        // Quests in the active map are skipped here. Each name is looked up afresh, so a quest
        // removed by an earlier update in this loop yields null instead of a stale pointer.
        if (quest != nullptr && active.count(FixedString(name)) == 0) {
            quest->Update(dt);
        }
    }
}

// Control runs through fixed steps on each call. The gang war comes before the pause, so its timer
// keeps counting while the pause holds back new offers.
void CRandomQuestGenerator::UpdateRandomQuests(int32_t dt) {
    // 1. The story latch.
    if (mManager.chapter != 0 || storyLatch) {
        storyLatch = true;
    } else if (!storyCutsceneAsked) {
        // The cutscene is requested once; later passes only poll until it is done. A chapter other
        // than 0 sets the latch without it.
        World().PlayCutscene("story01_mission01");
        storyCutsceneAsked = true;
    } else if (World().IsCutsceneDone("story01_mission01")) {
        storyLatch = true;
    }
    // 2. The gang war (the manager's own update runs the quest guide).
    UpdateGangWar(dt);
    // 3. The pause after a quest's end.
    if (mManager.finishWait) {
        // The timer is tested before the step is added, and the pass that lifts the pause still
        // returns. With a wait of 1000 and steps of 400, three passes bring it to 1200, the fourth
        // lifts the pause and the fifth can generate.
        if (finishWaitTimer >= settings.finishWaitTime) {
            mManager.finishWait = false;
            finishWaitTimer = 0;
        } else {
            finishWaitTimer = ClampToInt(int64_t{finishWaitTimer} + std::max(0, dt));
        }
        return;
    }
    // 4.
    if (mManager.IsAnyQuestRunning() || mManager.IsArenaActive()) {
        mManager.SuspendInactiveQuests();
    }
    GenerateRandomQuests();
}

void CRandomQuestGenerator::UpdateGangWar(int32_t dt) {
    gangWarTimer = ClampToInt(int64_t{gangWarTimer} + std::max(0, dt));
    // Both conditions are needed: the time must be reached, while the number of completed quests
    // must exceed its setting, not just equal it.
    const bool due =
        gangWarTimer >= settings.gangWarWaitTime && questsCompleted > settings.questCountGangWar;
    // The application delegate raises the request when the game was opened
    // from the gang-war notification.
    const bool requested = GetGangWarRequested() != 0;
    if (!requested && !due) {
        return;
    }
    // When blocked, neither the request nor the timer is reset, so the gang war stays pending and
    // is tried again on the next call. The enabled flag is the one left by the last
    // UpdateRandomQuestsEnabled, which runs later in a pass than this check.
    if (mManager.IsAnyQuestRunning() || activeRandomQuests.count(kCampWaveQuest) != 0 || !enabled ||
        !mManager.allowed || mManager.IsArenaActive()) {
        return;
    }
    if (requested) {
        SetGangWarRequested(0);
    }
    gangWarTimer = 0;
    const int32_t id = World().CreateObject(kGangWarType);
    Trace("[random] gang war %d", id);
}

bool CRandomQuestGenerator::UpdateRandomQuestsEnabled() {
    // Chapter 0 switches random quests off and chapter 1 needs more than 1 experience; all other
    // chapters switch them on.
    if (mManager.chapter == 1) {
        enabled = World().HeroExperience() > 1;
    } else {
        enabled = mManager.chapter != 0;
    }
    return enabled;
}

void CRandomQuestGenerator::withdrawWaitingQuests() {
    // The quests are gathered first so that the active map is not being walked while objects are
    // unloaded or refreshed.
    std::vector<CQuest*> waiting;
    for (const auto& [name, quest] : mManager.ActiveQuests()) {
        if (quest->IsInProgress() && !quest->running) {
            waiting.push_back(quest);
        }
    }
    for (CQuest* quest : waiting) {
        if (CRandomQuest* random = FindRandomQuest(quest->name)) {
            random->UnloadObjects();
        } else if (quest->GetKind() == 4) {
            quest->RefreshObjects(false);
        }
    }
}

void CRandomQuestGenerator::GenerateRandomQuests() {
    // 1.
    if (!UpdateRandomQuestsEnabled() || !mManager.allowed || !specialQuest.empty()) {
        return;
    }
    // 2.
    for (const std::string& name : activeRandomQuests) {
        const CRandomQuest* quest = FindRandomQuest(name);
        if (quest != nullptr && quest->running &&
            (quest->kindNumber == 17 || quest->kindNumber == 3)) {
            specialQuest = name;
            return;
        }
    }
    // 3.
    if (mManager.IsAnyQuestRunning()) {
        // The flag makes the withdrawal happen once per stretch of running quests, not on each
        // pass. It is cleared below when nothing runs any more.
        if (!withdrawn) {
            withdrawWaitingQuests();
            withdrawn = true;
        }
        return;
    }
    withdrawn = false;
    // 4.
    AnnounceNearbyQuests();
    // 5.
    if (mManager.activeCount > 3 || (mManager.activeCount != 0 && !mManager.firstPass) ||
        mManager.chapter == 0) {
        return;
    }
    // 6.
    offerList.clear();
    for (const auto& [name, quest] : mManager.KindFourQuests()) {
        if (mManager.IsMissionOffered(*quest)) {
            offerList.push_back(quest->name);
        }
    }
    // 7.
    const auto& lists = mManager.MissionLists();
    const auto side = lists.find("sm");
    const bool sideListed = side != lists.end() && !side->second.empty();
    std::vector<CRandomQuest*> candidates;
    for (const std::string& name : pool) {
        CRandomQuest* quest = FindRandomQuest(name);
        if (quest == nullptr) {
            continue;
        }
        const int32_t k = quest->kindNumber;
        // Kinds 3 and 17 are left out while the "sm" list has entries, and kinds 8 and 9 are never
        // drawn here.
        if (!DiffersFromLast(k, lastKindNumber) || (sideListed && (k == 3 || k == 17)) ||
            !mManager.IsMissionOffered(*quest) || k == 8 || k == 9) {
            continue;
        }
        candidates.push_back(quest);
        Trace("[random] candidate %s (kind %d)", name.c_str(), k);
    }
    // 8. The game's generator is shared with the whole world: it is
    // reseeded only when there is something to draw, so that a pass with no
    // candidate leaves every other draw of the frame as it was.
    if (!candidates.empty()) {
        SeedGameRand(World().ClockSeconds());
    }
    // Each candidate is drawn exactly once and removed, so the modulus shrinks but never reaches
    // 0. The random order matters because ChoosePlace reserves places: a quest drawn earlier gets
    // first choice of a place that several share.
    const size_t draws = candidates.size();
    for (size_t i = 0; i < draws; ++i) {
        const size_t pick = static_cast<size_t>(GameRand()) % candidates.size();
        CRandomQuest* quest = candidates[pick];
        candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(pick));
        Trace("[random] pick %s", quest->name.c_str());
        ChoosePlace(*quest);
    }
    // 9. and 10.
    OfferQuests();
    // Reservations hold for one pass only; from here on, placeUse alone decides whether a place
    // must rest.
    placesTaken.clear();
}

// Picks the nearest usable place and puts the quest on offerList; if a test fails or no place
// fits, the quest is left as it was. A quest that is active, has spawned objects or is still
// counting down is not placed again.
void CRandomQuestGenerator::ChoosePlace(CRandomQuest& quest) {
    if (mManager.IsAnyQuestRunning() || quest.candidatePlaces.empty() ||
        !quest.spawnedIds.empty() || mManager.ActiveQuests().count(FixedString(quest.name)) != 0 ||
        quest.Countdown() > 0 || quest.kindNumber == 6 || quest.kindNumber == 9) {
        return;
    }
    IQuestWorld* world = mManager.World();
    float hx = 0, hy = 0, hz = 0;
    if (world == nullptr || !world->HeroPosition(hx, hy, hz)) {
        return;
    }
    const bool far = quest.kindNumber == 3 || quest.kindNumber == 17;
    int32_t best = -1;
    int64_t bestDistance = 0;
    for (int32_t place : quest.candidatePlaces) {
        if (placesTaken.count(place) != 0) {
            continue;
        }
        auto use = placeUse.find(place);
        // A counter of -1 is free, and one from 0 up to repeatNeed - 1 is resting. With repeatNeed
        // at 3, a used place sits out until three other marks have raised it from 0 to 3, when it
        // is set back to -1. A missing entry counts as 0.
        const int32_t counter = use != placeUse.end() ? use->second : 0;
        if (counter >= 0 && counter < settings.repeatNeed) {
            continue;
        }
        if (counter >= settings.repeatNeed) {
            placeUse[place] = -1;
        }
        float x = 0, y = 0, z = 0;
        if (!world->ObjectPosition(place, x, y, z)) {
            continue;
        }
        // Height is ignored. Places closer than activeMinRadius are refused, and kinds 3 and 17
        // must also be at least 9000 units away.
        const double planar = std::hypot(double{x} - hx, double{y} - hy);
        if (planar < settings.activeMinRadius || (far && planar < 9000.0)) {
            continue;
        }
        // Compared cut to whole units, the earlier of a tie staying.
        const int64_t cut = static_cast<int64_t>(planar);
        // Distances of 1200.3 and 1200.9 both become 1200, so the place listed first wins.
        if (best == -1 || cut < bestDistance) {
            best = place;
            bestDistance = cut;
        }
    }
    if (best == -1) {
        return;
    }
    offerList.push_back(quest.name);
    quest.startPlace = best;
    placesTaken.insert(best);
    Trace("[random] place %s %d at %lld", quest.name.c_str(), best,
          static_cast<long long>(bestDistance));
}

// Turns the gathered names into active quests. Kind 4 quests are served first and use up slots;
// random quests share what remains. An empty list leaves the active count and the waiting quests
// untouched.
void CRandomQuestGenerator::OfferQuests() {
    // 1. and 2.
    if (offerList.empty()) {
        return;
    }
    mManager.activeCount = 0;
    // The old counted names must go together with the count, or a late release of one would lower
    // the new total.
    countedOffers.clear();
    withdrawWaitingQuests();
    // 3.
    SeedGameRand(World().ClockSeconds());
    // The draw gives 3 or 4 slots.
    int32_t slots = GameRand() % 2 + 3;
    // 4.
    std::vector<std::string> byName = offerList;
    std::sort(byName.begin(), byName.end());
    // Unique removes only neighbouring duplicates, so it depends on the sort before it.
    byName.erase(std::unique(byName.begin(), byName.end()), byName.end());
    for (const std::string& name : byName) {
        if (slots == 0) {
            break;
        }
        CQuest* quest = mManager.FindQuest(FixedString(name));
        if (quest == nullptr || quest->GetKind() != 4) {
            continue;
        }
        quest->SetLoaded(false);
        // Start is attempted only when TryUnlock succeeds, and a slot is spent only when both do.
        if (quest->TryUnlock() && quest->Start()) {
            ++mManager.activeCount;
            --slots;
        }
    }
    // 5.
    int32_t offered = 0;
    if (slots > 0) {
        std::vector<CRandomQuest*> randoms;
        for (const std::string& name : byName) {
            if (CRandomQuest* quest = FindRandomQuest(name)) {
                randoms.push_back(quest);
            }
        }
        const size_t draws = randoms.size();
        // With 3 slots and one kind 4 quest started, slots is 2 and activeCount 1, so at most two
        // random quests follow. A quest that is already active or refused by Activate uses a draw
        // but no slot.
        for (size_t i = 0; i < draws && offered < slots && mManager.activeCount < 4; ++i) {
            const size_t pick = static_cast<size_t>(GameRand()) % randoms.size();
            CRandomQuest* quest = randoms[pick];
            randoms.erase(randoms.begin() + static_cast<std::ptrdiff_t>(pick));
            if (mManager.ActiveQuests().count(FixedString(quest->name)) != 0) {
                continue;
            }
            if (Activate(*quest)) {
                ++mManager.activeCount;
                countedOffers.insert(quest->name);
                ++offered;
            }
        }
    }
    // 6.
    mManager.firstPass = false;
    offerList.clear();
    // 7.
    if (offered > 0) {
        World().LightMiniMap();
        World().PlaySound2D("ev_sfx_map_new_mision");
        World().PlayHeroVoice("EV_VO_DURUDUVER_NEWMISSION");
        Trace("[random] offered %d of %d slots", offered, slots);
    }
}

// False means the quest was not activated and must not be counted. Once past the gate, the state
// flags are reset before ActivateQuest registers the quest, and the objectives are set up after
// that.
bool CRandomQuestGenerator::Activate(CRandomQuest& quest) {
    // 1. to 3.
    if (mManager.IsArenaActive()) {
        return false;
    }
    mManager.restoreHealth = false;
    World().ClearHeroFlag8();
    if (quest.kindNumber == 3) {
        // A gate of 0 or 1 refuses another quest of kind 3; -1 or a value from 2 up lets one
        // through and sets it to 0.
        if (World().HasCityRoute() || (specialGate != -1 && specialGate < 2)) {
            return false;
        }
        specialGate = 0;
    }
    // 4.
    quest.SetInProgress(true);
    quest.SetFailed(false);
    quest.SetFinished(false);
    quest.ClearFailHandled();
    quest.ClearFailureHandled();
    mManager.ActivateQuest(quest);
    activeRandomQuests.insert(quest.name);
    Trace("[random] offer %s at %d", quest.name.c_str(), quest.startPlace);
    // 5. Objectives in name order, each from a counter of 0.
    std::vector<CQuestObjective*> objectives;
    for (const std::unique_ptr<CQuestObjective>& objective : quest.Objectives()) {
        objectives.push_back(objective.get());
    }
    // Sorting a list of pointers leaves the quest's own order alone, and the stable sort keeps
    // objectives of equal name in that order.
    std::stable_sort(objectives.begin(), objectives.end(),
                     [](const CQuestObjective* a, const CQuestObjective* b) {
                         return std::string(a->name.c_str()) < std::string(b->name.c_str());
                     });
    for (CQuestObjective* objective : objectives) {
        objective->SetCount(0);
        quest.SetUpObjective(*objective);
    }
    quest.ReportEmptyObjectives();
    // 6. Random-quest definitions carry no script graphs of their own.
    return true;
}

int32_t CRandomQuestGenerator::CountDialogueVariants(const CRandomQuest& quest,
                                                     const std::string& objective) {
    IQuestWorld* world = mManager.World();
    if (world == nullptr) {
        return 0;
    }
    const std::string section = quest.GetTextSectionRef().c_str();
    for (int32_t n = 1; n <= 9; ++n) {
        char id[256];
        std::snprintf(id, sizeof id, "Random_%s_00%d_Start", objective.c_str(), n);
        // The first missing number ends the count: with texts 001 and 002 present and 003 missing,
        // the result is 2.
        if (world->LocalisedText(section, id) == nullptr) {
            return n - 1;
        }
    }
    return 0;
}

void CRandomQuestGenerator::AnnounceNearbyQuests() {
    IQuestWorld* world = mManager.World();
    float hx = 0, hy = 0, hz = 0;
    if (world == nullptr || !world->HeroPosition(hx, hy, hz)) {
        return;
    }
    std::vector<CRandomQuest*> near;
    for (const auto& [name, active] : mManager.ActiveQuests()) {
        CRandomQuest* quest = FindRandomQuest(active->name);
        float x = 0, y = 0, z = 0;
        // The announced flag limits the dialogue to one playing until it is cleared elsewhere.
        // Quests outside the pool or without a start place are passed over.
        if (quest == nullptr || quest->announced || quest->startPlace == -1 ||
            !world->ObjectPosition(quest->startPlace, x, y, z)) {
            continue;
        }
        const double distance =
            std::sqrt((double{x} - hx) * (double{x} - hx) + (double{y} - hy) * (double{y} - hy) +
                      (double{z} - hz) * (double{z} - hz));
        if (static_cast<float>(distance) < settings.dialogueDistance) {
            near.push_back(quest);
        }
    }
    // Dialogues start after the walk over the active map has ended, so nothing they trigger can
    // disturb the iteration.
    for (CRandomQuest* quest : near) {
        const CQuestObjective* first = quest->FirstObjective();
        const std::string objective = first != nullptr ? first->name.c_str() : "";
        const int32_t variants = CountDialogueVariants(*quest, objective);
        Trace("[random] announce %s (%d variants)", quest->name.c_str(), variants);
        quest->PlayStartDialogue(variants, objective);
        quest->announced = true;
    }
}

// Advances the rest of all other places by one step and starts that of the given place at 0. Free
// places stay at -1, and counters that have reached repeatNeed wait there for ChoosePlace. Passing
// -1 advances the others without marking a place.
void CRandomQuestGenerator::MarkPlaceUsed(int32_t place) {
    for (auto& [id, counter] : placeUse) {
        if (id != place && counter != -1 && counter < settings.repeatNeed) {
            ++counter;
        }
    }
    if (place != -1) {
        placeUse[place] = 0;
    }
}

void CRandomQuestGenerator::RemoveActiveRandomQuest(const std::string& name) {
    activeRandomQuests.erase(name);
    ReleaseOffer(name);
}

// Street missions have no script object, so their script-object release
// alone would never lower the count, and four first offers would hold every
// later pass for good: an offer leaves the count when its quest leaves the
// active random quests, as the release does for the quests that have one.
void CRandomQuestGenerator::ReleaseOffer(const std::string& name) {
    // The erase succeeds once per counted name, so releasing the same quest twice lowers the count
    // once. Kind 4 quests never enter countedOffers and are unaffected here.
    if (countedOffers.erase(name) != 0 && mManager.activeCount > 0) {
        --mManager.activeCount;
    }
}

int32_t CRandomQuestGenerator::TranslateReference(const std::string& quest,
                                                  int32_t reference) const {
    // References pass through unchanged unless the quest is an active random quest, whose object
    // codes, such as those set by its actions, then decide the result.
    if (activeRandomQuests.count(quest) == 0) {
        return reference;
    }
    const CRandomQuest* random = FindRandomQuest(quest);
    return random != nullptr ? random->GetObjectCode(reference) : reference;
}
