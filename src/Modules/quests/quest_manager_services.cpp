// The quest manager's smaller services: registration of the class
// library's quests, lookups for graphs, the cached flag words, the item
// counters and the manager's save section.
#include <algorithm>
#include <cstdio>

#include "extra_object_manager.h"
#include "game_object.h"
#include "graph_host_object.h"
#include "mem_stream.h"
#include "object_manager.h"
#include "quest_manager.h"
#include "quest_objects.h"
#include "save_game.h"
#include "settings_manager.h"

namespace {

// Adds in 64 bits and only then narrows, because a signed 32-bit overflow would be undefined. The
// sum stops at the limits: 2147483647 plus 5 stays 2147483647, and a negative amount stops at
// INT32_MIN.
int32_t AddClamped(int32_t a, int32_t b) {
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{a} + b, INT32_MIN, INT32_MAX));
}

}  // namespace

// Builds a quest from a level record, hands its ownership to AdoptQuest and files the raw pointer
// by kind. Kind 0 goes to the main missions alone; kinds 1, 2, 4 and 5 go to the story quests, and
// 2 and 4 also to a map of their own. A record of another kind is dropped before anything is made.
void CQuestManager::AddQuest(const CLevelQuestRecord& record) {
    const int32_t kind = record.kind;
    if (kind != 0 && kind != 1 && kind != 2 && kind != 4 && kind != 5) {
        return;
    }
    auto quest = std::make_unique<CQuest>();
    quest->Setup(record);
    // Copied while `quest` still owns the object: the pointer is empty after the move below, and
    // the name is the key for every step that follows.
    const FixedString name = quest->GetNameRef();
    // A repeated name replaces the earlier quest everywhere, so no map keeps
    // a pointer to the quest that is deleted.
    CQuest* filed = AdoptQuest(std::move(quest));
    // Main missions and story quests keep their progress in a record of
    // their own.
    if (CSaveManager* save = CSaveManager::GetInstance()) {
        save->OpenQuestRecord(name.c_str());
    }
    if (mWorld != nullptr) {
        char line[256];
        std::snprintf(line, sizeof line, "[quest] registered %s: kind %d, server id %d",
                      name.c_str().c_str(), kind, GetServerId(name));
        mWorld->Trace(line);
    }
    if (kind == 0) {
        mMainMissions[name] = filed;
        return;
    }
    mStoryQuests[name] = filed;
    if (kind == 2) {
        // emplace would keep an entry already under this name, so this relies on AdoptQuest having
        // taken the earlier quest out of the map.
        mKind2.emplace(name, filed);
    } else if (kind == 4) {
        mKind4.emplace(name, filed);
    }
}

CQuest* CQuestManager::FindActiveQuest(FixedString name) const {
    auto found = mActive.find(name);
    return found != mActive.end() ? found->second : nullptr;
}

// Looks up with FindQuest, not GetQuest, so asking about an unknown name answers false and files
// no empty quest.
bool CQuestManager::IsRandomQuestByName(FixedString name) const {
    const CQuest* quest = FindQuest(name);
    return quest != nullptr && quest->IsRandom();
}

// The text "NoneQuest" counts as no name, just like an empty one; the comparison is
// case-sensitive.
bool CQuestManager::IsQuestNameSet(const std::string& name) {
    return !name.empty() && name != "NoneQuest";
}

// GetQuest never leaves this without a quest: an unknown name is filed as an empty one, and that
// one is asked to unlock.
bool CQuestManager::TryUnlockQuest(FixedString name) {
    return GetQuest(name)->TryUnlock();
}

// Searches the active quests only, so a quest that is filed but not active answers false whatever
// its objectives say.
bool CQuestManager::IsQuestObjectiveActive(FixedString questName, FixedString objective) const {
    CQuest* quest = FindActiveQuest(questName);
    if (quest == nullptr || !IsValidConditionName(objective)) {
        return false;
    }
    return quest->IsObjectiveActive(objective);
}

void CQuestManager::RequestSaveQuest(FixedString name) {
    CQuest* quest = GetQuest(name);
    if (CSaveManager* save = CSaveManager::GetInstance()) {
        save->StoreQuest(name.c_str(), *quest);
    }
}

// Only ever raises the dirty flags; passing false leaves a pending rebuild in place. The two quest
// words have a flag each because each getter clears its own, so reading one word must not make the
// other look fresh.
void CQuestManager::MarkFlagWordsDirty(bool words, bool hud) {
    mDirtyA = mDirtyA || words;
    mDirtyB = mDirtyB || words;
    mHudDirty = mHudDirty || hud;
}

// Answers the OR of the first flag word of all active quests, rebuilt only when marked dirty:
// quests with 1 and 4 give 5, no active quest gives 0. A change to a quest's flags or to the
// active set shows only after MarkFlagWordsDirty.
int32_t CQuestManager::GetActiveQuestFlags() {
    if (mDirtyA) {
        mFlagWordA = 0;
        for (const auto& [name, quest] : mActive) {
            mFlagWordA |= quest->Flags1();
        }
        mDirtyA = false;
    }
    return static_cast<int32_t>(mFlagWordA);
}

int32_t CQuestManager::GetActiveQuestFlags2() {
    if (mDirtyB) {
        mFlagWordB = 0;
        for (const auto& [name, quest] : mActive) {
            mFlagWordB |= quest->Flags2();
        }
        mDirtyB = false;
    }
    return static_cast<int32_t>(mFlagWordB);
}

// True when at least one of the asked bits is set in the cached word, not necessarily all: with 4
// cached, asking for 6 is true and asking for 3 is false. Zero bits are always false.
bool CQuestManager::HasActiveQuestHudFlag(int32_t bits) {
    if (mHudDirty) {
        mHudWord = 0;
        for (const auto& [name, quest] : mActive) {
            mHudWord |= quest->HudFlags();
        }
        mHudDirty = false;
    }
    return (mHudWord & static_cast<uint32_t>(bits)) != 0;
}

void CQuestManager::AddCollected(int32_t amount) {
    collected = AddClamped(collected, amount);
    if (CQuest* quest = GetRunningQuest()) {
        quest->collected = AddClamped(quest->collected, amount);
    }
}

// Counts a use in the manager's totals and, while a quest runs, in that quest's own counters. Uses
// during an arena match count for neither.
void CQuestManager::CountItemUse(int32_t itemType, int32_t amount, const std::string& itemName) {
    if (arenaActive && arenaActive()) {
        return;
    }
    CQuest* running = GetRunningQuest();
    auto count = [&](int32_t counter) {
        itemCounters[counter] = AddClamped(itemCounters[counter], amount);
        if (running != nullptr) {
            running->itemCounters[counter] = AddClamped(running->itemCounters[counter], amount);
        }
    };
    switch (itemType) {
        case 1:
        case 2:
        case 7:
            count(0);
            break;
        case 3:
        case 5:
        case 6:
            count(1);
            break;
        case 4:
            count(2);
            break;
        default:
            break;
    }
    // Checked in addition to the type, so one use can count in two places: a "Battery" of type 4
    // with amount 2 adds 2 to counter 2 and 2 to counter 1.
    if (itemName == "Battery") {
        count(1);
    } else if (itemName == "Arena_portoal_key") {
        count(0);
    }
}

// Writes the version 3 layout. The order must match case 3 of LoadQuestState, since the fields
// carry no tags; a changed layout needs a new version number and a case there.
void CQuestManager::SaveQuestState(MemStream& out) const {
    out.WriteInt32(savedStartPoint);
    out.WriteInt32(lastRandomPlace);
}

// Reads a section in the layout of its version, 0 to 3, and applies only the fields that layout
// holds; the others keep their present values. An unknown version changes nothing.
void CQuestManager::LoadQuestState(MemStream& in, int32_t version) {
    // Every field is read into a copy first: a short section changes nothing.
    struct Read {
        int32_t likes = 0, dislikes = 0, start = -1, chapter = 0, main = 0, second = 0,
                finished = 0, place = 0;
        bool kept = false, randomOn = true;
    } r;
    r.start = savedStartPoint;
    r.place = lastRandomPlace;
    switch (version) {
        case 0:
        case 1:
            r.likes = in.ReadInt32();
            r.dislikes = in.ReadInt32();
            r.start = in.ReadInt32();
            r.chapter = in.ReadInt32();
            r.kept = in.ReadBool();
            r.randomOn = in.ReadBool();
            r.main = in.ReadInt32();
            r.second = in.ReadInt32();
            // Version 1 is version 0 with this one count added at the end; reading it from a
            // version 0 section would run past that section's fields.
            if (version == 1) {
                r.finished = in.ReadInt32();
            }
            break;
        case 2:
            r.start = in.ReadInt32();
            r.randomOn = in.ReadBool();
            r.main = in.ReadInt32();
            r.second = in.ReadInt32();
            r.finished = in.ReadInt32();
            break;
        case 3:
            r.start = in.ReadInt32();
            r.place = in.ReadInt32();
            break;
        default:
            return;
    }
    // One check after the last read is enough, because no member has been touched up to here.
    if (in.Failed()) {
        return;
    }
    savedStartPoint = r.start;
    if (version == 3) {
        lastRandomPlace = r.place;
        return;
    }
    randomQuestsEnabled = r.randomOn;
    mainFinished = r.main;
    secondMissionCounter = r.second;
    if (version <= 1) {
        blueCount = r.likes;
        redCount = r.dislikes;
        chapter = r.chapter;
        mainMissionDone = r.kept;
    }
    // Version 0 has no such count, so the present one stays instead of being overwritten with the
    // default 0.
    if (version >= 1) {
        missionsFinished = r.finished;
    }
}

// --- The hero's defeat ---

namespace {

constexpr int32_t kReviveTimeMs = 6000;
constexpr int32_t kRespawnFadeMs = 4000;
constexpr float kRespawnHitPointShare = 0.3f;
constexpr int32_t kTracePointType = 65015;

}  // namespace

// Sends a defeat one of three ways: to the arena's listener during a match, to the revive offer
// while a quest runs, or straight to a respawn. In a match without a listener nothing happens
// here.
void CQuestManager::OnHeroDefeated() {
    // The arena handles its own defeats.
    if (arenaActive && arenaActive()) {
        if (arenaHeroDefeated) {
            arenaHeroDefeated();
        }
        return;
    }
    if (IsAnyQuestRunning()) {
        OfferRevive();
    } else if (mWorld != nullptr) {
        mWorld->RespawnHero(kRespawnFadeMs, kRespawnHitPointShare);
    }
}

void CQuestManager::OfferRevive() {
    if (mWorld != nullptr) {
        mWorld->OpenRevivePopup(kReviveTimeMs, mWorld->OwnedItemCount("Nano_Structure"));
    }
}

void CQuestManager::OnReviveClosed() {
    // Asked again here rather than remembered from the offer, as the quest may have ended while
    // the popup was open; the hero then respawns as in a defeat without a quest.
    CQuest* running = GetRunningQuest();
    if (running == nullptr) {
        if (mWorld != nullptr) {
            mWorld->RespawnHero(kRespawnFadeMs, kRespawnHitPointShare);
        }
        return;
    }
    ShowHeroDeathHint();
    running->SetFailed(true);
    running->ClearFailHandled();
    heroDied = true;
}

void CQuestManager::OnRevived() {
    if (mWorld != nullptr) {
        mWorld->HealHero(1.0f);
    }
}

void CQuestManager::ShowHeroDeathHint() {
    if (mWorld == nullptr) {
        return;
    }
    const char* text = mWorld->LocalisedText("UI", "UI_tarrixdead_hint");
    // Without a localised text the key itself is shown, so the hint is never a null string.
    mWorld->ShowMissionText(text != nullptr ? text : "UI_tarrixdead_hint", 2,
                            RequiredSettingInt("QuestConfig", "QuestArg", "BriefingShowTime"));
}

// --- The in-game map's trace point ---

int32_t CQuestManager::SpawnMapMarker(float x, float y) {
    // Clears the earlier marker first, so at most one exists and its id is not lost. If the new
    // object can't be made, the result is -1 and the old marker is gone too.
    RemoveMapMarker();
    CGameObjectManager* objects = CGameObjectManager::GetInstance();
    int32_t id = -1;
    CGameObject* point = objects != nullptr ? objects->CreateObject(kTracePointType, &id) : nullptr;
    if (point == nullptr) {
        return -1;
    }
    // The map gives only x and y; the height stays the one the object was created with.
    point->SetPosition(Vec3(x, y, point->position.z));
    point->Update(0);
    tracePointObject = id;
    if (guideArrow) {
        guideArrow(id, false);
    }
    return id;
}

void CQuestManager::RemoveMapMarker() {
    if (tracePointObject == -1) {
        return;
    }
    // The arrow is hidden before the object is destroyed, so it never points at an id that is
    // gone.
    if (guideArrow) {
        guideArrow(-1, false);
    }
    if (CGameObjectManager* objects = CGameObjectManager::GetInstance()) {
        objects->DestroyObject(tracePointObject);
    }
    tracePointObject = -1;
}

// --- The objects of a quest's current step ---

namespace {

// The quest objects (types 65007, 130005 and 65012) of one quest and
// objective, and with a value given, of that value.
class CQueryQuestObjective final : public CObjectQuery {
public:
    // Keeps the pointer, not the value, so the caller's variable must outlive the query; null
    // matches any value.
    CQueryQuestObjective(FixedString quest, FixedString objective, const int32_t* value)
        : mQuest(quest), mObjective(objective), mValue(value) {}
    bool Test(CGameObject& object) const override {
        if (object.typeId != 65007 && object.typeId != 130005 && object.typeId != 65012) {
            return false;
        }
        const auto* quest = dynamic_cast<const CQuestObject*>(&object);
        return quest != nullptr && quest->questName == mQuest && quest->secondName == mObjective &&
               (mValue == nullptr || quest->Value() == *mValue);
    }

private:
    FixedString mQuest;
    FixedString mObjective;
    const int32_t* mValue;
};

constexpr int32_t kMaxStepObjects = 999999;

// The bits are independent and applied in the order 1, 2, 4: flags 3 shows the object and puts it
// in scripted mode, and leaves its sleep time alone.
void ApplyStepFlags(CGameObject& object, int32_t flags) {
    if ((flags & 1) != 0) {
        object.flags |= object_flags::kVisible;
        object.SetVisible(true);
    }
    if ((flags & 2) != 0) {
        object.EnterScriptedMode();
    }
    if ((flags & 4) != 0) {
        object.SetSleepTime(0);
    }
}

// Calls `visit` with each objective of the active quest's current step, in
// chain order; nothing for an inactive quest or one whose chain is done.
template <typename Visit>
void ForEachStepObjective(const CQuestManager& manager, FixedString name, Visit visit) {
    CQuest* quest = manager.FindActiveQuest(name);
    if (quest == nullptr) {
        return;
    }
    int32_t stepSize = 1;
    CQuestObjective* at = quest->GetCurrentObjective(stepSize);
    // Stops at the step's size or at the chain's end, whichever comes first: a size of 3 with two
    // objectives left visits two. The next link is read after the visit, so a visit must not
    // delete the objective.
    for (int32_t i = 0; i < stepSize && at != nullptr; ++i, at = at->GetNext()) {
        visit(*quest, *at);
    }
}

}  // namespace

void CQuestManager::SetQuestObjectsActive(FixedString name, int32_t flags) {
    CGameObjectManager* objects = CGameObjectManager::GetInstance();
    if (objects == nullptr) {
        return;
    }
    ForEachStepObjective(*this, name, [&](CQuest& quest, CQuestObjective& objective) {
        const CQueryQuestObjective query(quest.GetNameRef(), objective.name, nullptr);
        const CObjectQuery* predicates[] = {&query};
        std::vector<CGameObject*> found;
        objects->FindObjects(found, predicates, 1, nullptr, kMaxStepObjects);
        if (found.empty()) {
            // Leaves only this visit; the step's remaining objectives are still handled.
            return;
        }
        // Done whatever the flags are, even for 4 alone; SetQuestObjectsMode makes no such call.
        found.front()->SetActiveState(1);
        ApplyStepFlags(*found.front(), flags);
    });
}

void CQuestManager::SetQuestObjectsMode(FixedString name, int32_t flags, int32_t value) {
    CGameObjectManager* objects = CGameObjectManager::GetInstance();
    if (objects == nullptr) {
        return;
    }
    ForEachStepObjective(*this, name, [&](CQuest& quest, CQuestObjective& objective) {
        // Points at this method's own parameter, which lives until every objective has been
        // visited.
        const CQueryQuestObjective query(quest.GetNameRef(), objective.name, &value);
        const CObjectQuery* predicates[] = {&query};
        std::vector<CGameObject*> found;
        objects->FindObjects(found, predicates, 1, nullptr, kMaxStepObjects);
        for (CGameObject* object : found) {
            ApplyStepFlags(*object, flags);
        }
    });
}

// --- The lightning chase ---

void CQuestManager::TriggerLightningChase() {
    constexpr int32_t kLightningType = 20017;
    CExtraObjectManager* extra = CExtraObjectManager::GetInstance();
    if (extra == nullptr) {
        return;
    }
    auto host = std::make_unique<CGraphHostObject>(kLightningType);
    host->id = -1;
    // On failure the unique_ptr frees the host on return, and nothing has been added to the script
    // objects yet.
    if (!host->CreateHosted()) {
        trace("CQuestManager.TriggerLightningChase: no object of type 20017");
        return;
    }
    if (sTrace != nullptr) {
        char line[96];
        std::snprintf(line, sizeof line, "CQuestManager.TriggerLightningChase(%d)",
                      host->HostedId());
        sTrace(line);
    }
    if (mWorld != nullptr) {
        char line[64];
        std::snprintf(line, sizeof line, "[quest] lightning chase: bolt %d", host->HostedId());
        mWorld->Trace(line);
    }
    // Ownership of the host passes on here, so the traces that read HostedId have to come before
    // this call.
    extra->AddWithGraph(std::move(host), "Lighting_ChaseElectric.graphml",
                        CExtraObjectManager::kModeIngameHud);
}
