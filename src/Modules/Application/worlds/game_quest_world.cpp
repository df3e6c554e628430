#include "worlds/game_quest_world.h"

#include <map>
#include <set>

#include "daily_quest_manager.h"
#include "worlds/game_daily_world.h"
#include "game_action_hud.h"
#include "game_object.h"
#include "game_trace.h"
#include "hud_manager.h"
#include "hud_panel_hooks.h"
#include "hud_popups.h"
#include "hud_quest_dialog.h"
#include "item_manager.h"
#include "kqf/console.h"
#include "later_managers.h"
#include "level_object_file.h"
#include "main_character.h"
#include "mem_stream.h"
#include "mission_protocol.h"
#include "object_components.h"
#include "object_manager.h"
#include "path_node.h"
#include "quest_guide_arrow.h"
#include "quest_manager.h"
#include "quest_objects.h"
#include "save_game.h"
#include "text_manager.h"
#include "world.h"

namespace {

// The level file whose records register the level's quests.
constexpr const char* kQuestConfigLevel = "level_01_QuestConfig";

// The HUD's revive popup.
constexpr int32_t kReviveWidget = 38;

// The guide arrow's marker kinds: a story quest's marker and a side
// mission's.
constexpr int32_t kArrowQuest = 1;
constexpr int32_t kArrowSideMission = 2;

class CGameQuestWorld final : public IQuestWorld {
public:
    bool HeroPosition(float& x, float& y, float& z) override {
        const CMainCharacter* hero = CMainCharacter::Get();
        if (hero == nullptr) {
            return false;
        }
        x = hero->position.x;
        y = hero->position.y;
        z = hero->position.z;
        return true;
    }
    bool ObjectPosition(int32_t id, float& x, float& y, float& z) override {
        return FindLiveObjectPosition(id, x, y, z);
    }
    int32_t ObjectTraits(int32_t id) override {
        const CGameObject* object = FindLiveObject(id);
        if (object == nullptr) {
            return 0;
        }
        int32_t traits = kObjectExists;
        if (object->HasFlags(1)) {
            traits |= kObjectFlag1;
        }
        // The quest object's third value is its giver flag.
        if (object->IsQuestObject() && static_cast<const CQuestObject*>(object)->values[2] == 1) {
            traits |= kObjectGiver;
        }
        if (!object->OwnEffectName().empty() || !object->OwnEffectFile().empty()) {
            traits |= kObjectNamedEffect;
        }
        if (HasMissionObjectFlag(id)) {
            traits |= kObjectMission;
        }
        return traits;
    }
    // Quests ask every frame; the effect starts and stops only on a change.
    void SetMarkerEffect(int32_t markerId, bool shown) override {
        auto [state, added] = mMarkerShown.try_emplace(markerId, !shown);
        (void)added;
        if (state->second == shown) {
            return;
        }
        state->second = shown;
        if (CGameObject* marker = FindLiveObject(markerId)) {
            if (shown) {
                marker->PlayOwnEffect(true);
            } else {
                marker->RemoveEffectB(marker->OwnEffectFile());
            }
        }
    }
    // The hero comes back at the respawn point nearest to where it fell.
    // A level without respawn points keeps the hero where it fell, but it
    // still gets its hit points back: left at none, it could never play on.
    void RespawnHero(int32_t fadeMs, float hitPointShare) override {
        CMainCharacter* hero = CMainCharacter::Get();
        if (hero == nullptr) {
            return;
        }
        CGameObject* point = RespawnPointList::FindNearest(hero->position);
        GameTrace("[quest] respawn at %d (fade %d ms, %d %% of the hit points)",
                  point != nullptr ? point->id : -1, fadeMs,
                  static_cast<int32_t>(hitPointShare * 100.0f));
        // The screen fades in on the hero standing at the point, facing its
        // way at once.
        CGameActionHud::Get().FadeIn(fadeMs);
        if (point != nullptr) {
            hero->MoveTo(point->position);
            hero->SetOrientation(point->forward, Vec3(0.0f, 0.0f, 1.0f), 0);
            hero->ApplyMovement();
        }
        HealHero(hitPointShare);
    }
    // The share is of the hero's maximum hit points, added to what it has.
    void HealHero(float hitPointShare) override {
        CMainCharacter* hero = CMainCharacter::Get();
        if (hero == nullptr || hero->combat == nullptr) {
            return;
        }
        const int32_t amount =
            static_cast<int32_t>(static_cast<float>(hero->combat->maxHitPoints) * hitPointShare);
        hero->combat->AddHp(amount);
    }
    int32_t OwnedItemCount(const std::string& item) override {
        CItemManager* items = CItemManager::GetInstance();
        return items != nullptr ? items->GetOwnedCount(FixedString128(item.c_str())) : 0;
    }
    // The HUD's revive popup (widget 38): closed unused, the quest fails
    // (or, with no quest running, the hero respawns); a revive heals fully.
    void OpenRevivePopup(int32_t ms, int32_t owned) override {
        const CHudManager* hud = CHudManager::GetInstance();
        auto* revive =
            hud != nullptr ? dynamic_cast<CReviveWidget*>(hud->GetWidget(kReviveWidget)) : nullptr;
        if (revive == nullptr) {
            return;
        }
        kqf::Console::Println("[quest] revive offered for %d ms, %d owned", ms, owned);
        revive->Show(
            owned,
            [](CReviveWidget*) {
                if (CQuestManager* quests = CQuestManager::GetInstance()) {
                    quests->OnReviveClosed();
                }
            },
            [] {
                if (CQuestManager* quests = CQuestManager::GetInstance()) {
                    quests->OnRevived();
                }
                // What the revive cost and gave, for the runs to check.
                const CMainCharacter* hero = CMainCharacter::Get();
                const CItemManager* items = CItemManager::GetInstance();
                kqf::Console::Println(
                    "[quest] revived: %d hit points of %d, %d revive items left",
                    hero != nullptr && hero->combat != nullptr ? hero->combat->GetCombatValue()
                                                               : -1,
                    hero != nullptr && hero->combat != nullptr ? hero->combat->maxHitPoints : -1,
                    items != nullptr ? items->GetOwnedCount(FixedString128("Nano_Structure")) : -1);
            },
            nullptr);
    }
    void FlagMissionObject(int32_t id) override {
        kqf::Console::Println("[quest] mission object %d", id);
        SetMissionObjectFlag(id, true);
    }
    // The quest's markers on the in-game screen's minimap; the quest objects
    // place theirs again every frame, so only a new target is traced.
    void SetMiniMapTarget(int32_t objectId, int32_t kind, const std::string& quest,
                          const std::string& objective, int32_t /*value*/, bool show) override {
        if (mMiniMapTargets.insert(objectId).second) {
            kqf::Console::Println("[quest] minimap target %d (kind %d) for %s/%s%s", objectId, kind,
                                  quest.c_str(), objective.c_str(), show ? ", shown" : "");
        }
        CGameActionHud::Get().SetMiniMapTarget(objectId, kind);
    }
    void RemoveMiniMapMarker(int32_t objectId, int32_t kind, const std::string&) override {
        if (mMiniMapTargets.erase(objectId) != 0) {
            kqf::Console::Println("[quest] minimap target %d removed", objectId);
        }
        CGameActionHud::Get().RemoveMiniMapTarget(objectId, kind);
    }
    void MissionObjectsChanged() override {}
    void ShowMissionText(const std::string& text, int32_t mode, int32_t ms) override {
        kqf::Console::Println("[quest] mission text (mode %d, %d ms): %s", mode, ms, text.c_str());
        HudPanelShowMissionText(text, ms, mode);
    }
    const char* LocalisedText(const std::string& section, const std::string& id) override {
        const CTextManager* texts = CTextManager::GetInstance();
        // Null for a missing text, as callers count on (a street mission's
        // dialogue variants end at the first one missing).
        return texts != nullptr ? texts->FindString(section.c_str(), id.c_str()) : nullptr;
    }

    // The quest's level file makes its objects, each recorded with it;
    // the level is running already, so each one is activated as it comes.
    bool LoadQuestLevel(const std::string& file, const std::string& quest) override {
        CWorld* world = CWorld::GetInstance();
        return world != nullptr && world->CreateLevel(file, quest, 1) == 0;
    }
    void Trace(const char* line) override { kqf::Console::Println("%s", line); }

private:
    std::map<int32_t, bool> mMarkerShown;
    std::set<int32_t> mMiniMapTargets;
};

// Widget 18, the speech bubble, as graphs and objects address the HUD's
// line widgets: a line's slot is its speaker, and "skip" starts the
// scripted conversation.
class CQuestDialogLines final : public IHudTipLines {
public:
    void AddLine(int32_t slot, const std::string& section, const std::string& textId,
                 int32_t showMs, int32_t pauseMs) override {
        if (CHudQuestDialog* bubble = Bubble()) {
            kqf::Console::Println("[quest] bubble: speaker %d queues %s/%s", slot, section.c_str(),
                                  textId.c_str());
            bubble->AddLine(slot, section.c_str(), textId.c_str(), showMs, pauseMs);
        }
    }
    void Skip() override {
        if (CHudQuestDialog* bubble = Bubble()) {
            bubble->StartScripted();
        }
    }
    void KeepOnlySlot(int32_t slot) override {
        if (CHudQuestDialog* bubble = Bubble()) {
            bubble->KeepOnlySpeaker(slot);
        }
    }
    void Clear() override {
        if (CHudQuestDialog* bubble = Bubble()) {
            bubble->ClearAll();
        }
    }
    bool IsIdle() const override {
        const CHudQuestDialog* bubble = Bubble();
        return bubble == nullptr || !bubble->IsAnySpeakerActive();
    }
    bool HasNoPending() const override {
        const CHudQuestDialog* bubble = Bubble();
        return bubble == nullptr || bubble->IsScriptedIdle();
    }

private:
    static CHudQuestDialog* Bubble() {
        const CHudManager* hud = CHudManager::GetInstance();
        return hud != nullptr ? dynamic_cast<CHudQuestDialog*>(hud->GetWidget(18)) : nullptr;
    }
};

}  // namespace

void InstallQuestWorld(CQuestManager& quests) {
    static CGameQuestWorld world;
    quests.SetWorld(&world);
    quests.arenaActive = [] {
        const CRuckvaneManager* arena = CRuckvaneManager::GetInstance();
        return arena != nullptr && arena->IsActive();
    };
    quests.arenaHeroDefeated = [] {
        if (CRuckvaneManager* arena = CRuckvaneManager::GetInstance()) {
            arena->OnHeroDown();
        }
    };
    quests.dailyProgress = [](int32_t count) {
        GameTrace("CDailyQuestManager.AddProgress(%d)", count);
        CDailyQuestManager::GetInstance().AddProgress(count);
    };
    quests.guideArrow = [](int32_t marker, bool sideStyle) {
        // The quest asks every frame; the trace says when the target moves.
        static int32_t traced = -1;
        if (marker != traced) {
            traced = marker;
            kqf::Console::Println("[quest] guide arrow: marker %d (kind %d)", marker,
                                  sideStyle ? kArrowSideMission : kArrowQuest);
        }
        CQuestGuideArrow* arrow = CQuestGuideArrow::GetInstance();
        if (arrow == nullptr) {
            return;
        }
        if (marker == -1) {
            arrow->ClearTarget();
        } else {
            arrow->SetTarget(marker, sideStyle ? kArrowSideMission : kArrowQuest, 0);
        }
    };
}

IHudTipLines* QuestDialogLines() {
    static CQuestDialogLines lines;
    return &lines;
}

void LoadLevelQuestSettings() {
    CQuestManager* quests = CQuestManager::GetInstance();
    CWorld* world = CWorld::GetInstance();
    if (quests == nullptr || world == nullptr) {
        return;
    }
    quests->Init();
    InstallMissionDailyGoal(*quests);
    if (world->LoadQuestRecords(kQuestConfigLevel) != 0) {
        kqf::Console::Println("[quest] %s%s cannot be read", kQuestConfigLevel,
                              level_object_file::kSuffix);
    }
    LoadLevelRandomQuests(*quests);
    // The chapter files lie in the game's archives, which the game's file
    // system reads (the request's own reader would open the working folder);
    // the manager gives the request the save's key section.
    CMission* mission = quests->MissionRequest();
    if (mission == nullptr || mission->HasMissionFiles()) {
        return;
    }
    mission->SetFileReader([](const std::string& name, std::string& bytes) {
        std::shared_ptr<MemStream> file = MemStream::OpenFile(name.c_str(), false);
        if (file == nullptr || static_cast<uint64_t>(file->Size()) > CMission::kMaxFileBytes) {
            return false;
        }
        bytes.assign(reinterpret_cast<const char*>(file->Data()),
                     static_cast<size_t>(file->Size()));
        return true;
    });
    quests->LoadMissionFiles();
}
