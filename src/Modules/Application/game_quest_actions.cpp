#include "game_quest_actions.h"

#include <memory>
#include <string>

#include "action_services.h"
#include "camera_service.h"
#include "extra_object_manager.h"
#include "game_action_hud.h"
#include "game_object.h"
#include "worlds/game_route_world.h"
#include "game_sound.h"
#include "hud_manager.h"
#include "hud_qte_bar.h"
#include "hud_qte_circles.h"
#include "hud_qte_panels.h"
#include "hud_quest_dialog.h"
#include "hud_tips.h"
#include "control_btn.h"
#include "kqf/console.h"
#include "later_screens.h"
#include "main_character.h"
#include "path_node.h"
#include "progress_service.h"
#include "quest_manager.h"
#include "quest_routes.h"
#include "quest_service.h"
#include "random_quest.h"
#include "random_quest_generator.h"
#include "settings_manager.h"
#include "tutorial_manager.h"

namespace {

constexpr int32_t kQuestDialogWidget = 18;
constexpr int32_t kButtonQteWidget = 15;
constexpr int32_t kTapQteWidget = 16;
constexpr int32_t kQteBarWidget = 24;
constexpr const char* kBombDefuseLoop = "sfx_ui_bomb_defuse_loop";
constexpr int32_t kBombBarMode = 10;
// A quest conversation's shot: beside the hero, 120 above him and 200 from
// the one he talks to; the camera goes back to following him over a second.
constexpr int32_t kDialogueShot = 0;
constexpr float kDialogueShotHeight = 120.0f;
constexpr float kDialogueShotDistance = 200.0f;
constexpr int32_t kDialogueFramingBackMs = 1000;
// Talk states of the hero: none, a quest dialogue, a quick-time dialogue,
// a quest talk with the bubble.
constexpr int32_t kTalkNone = 0;
constexpr int32_t kTalkDialogue = 3;
constexpr int32_t kTalkQuickTime = 4;
constexpr int32_t kTalkBubble = 12;
// The voice tips of conversations.
constexpr int32_t kQuestVoiceTipsWidget = 1;
// A linked-object chain longer than this is taken to loop.
constexpr int32_t kMaxLinkedObjects = 4096;

CQuestManager* Manager() {
    return CQuestManager::GetInstance();
}

CQuest* ActiveQuest(const std::string& name) {
    CQuestManager* quests = Manager();
    return quests != nullptr && !name.empty() ? quests->FindActiveQuest(FixedString(name))
                                              : nullptr;
}

CQuest* NamedQuest(const std::string& name) {
    CQuestManager* quests = Manager();
    return quests != nullptr && !name.empty() ? quests->FindQuest(FixedString(name)) : nullptr;
}

// The pool's random quest of that name, or null.
CRandomQuest* RandomQuest(const std::string& name) {
    CQuestManager* quests = Manager();
    return quests != nullptr && quests->HasRandomQuests() && !name.empty()
               ? quests->RandomQuests().FindRandomQuest(name)
               : nullptr;
}

CGameObject* QuestTarget(const CQuest& quest) {
    const int32_t id = quest.GetTargetObjectId();
    return id != -1 ? FindLiveObject(id) : nullptr;
}

// Turns the object along the direction at once; a zero direction is kept
// as it is, as the object's own facing then decides.
void Turn(CGameObject& object, Vec3 direction) {
    if (direction.getLengthSQ() > 0.0f) {
        direction.normalize();
    }
    object.FaceDirection(direction, 0);
}

// The dialogue actions take the hero into a conversation only when it is
// in none; the ending actions bring it back.
void BeginTalk(int32_t state) {
    if (CMainCharacter* hero = CMainCharacter::Get(); hero != nullptr) {
        if (hero->talkState == kTalkNone) {
            hero->talkState = state;
            kqf::Console::Println("[quest] hero talk state %d", state);
        }
    }
}

void EndTalk() {
    if (CMainCharacter* hero = CMainCharacter::Get();
        hero != nullptr && hero->talkState != kTalkNone) {
        hero->talkState = kTalkNone;
        kqf::Console::Println("[quest] hero talk state %d", kTalkNone);
    }
}

CHudQuestDialog* Bubble() {
    const CHudManager* hud = CHudManager::GetInstance();
    return hud != nullptr ? dynamic_cast<CHudQuestDialog*>(hud->GetWidget(kQuestDialogWidget))
                          : nullptr;
}

// The hero and the quest's target turn to face each other.
void FaceEachOther(const CQuest& quest) {
    CMainCharacter* hero = CMainCharacter::Get();
    CGameObject* target = QuestTarget(quest);
    if (hero == nullptr || target == nullptr) {
        return;
    }
    Turn(*hero, target->position - hero->position);
    Turn(*target, hero->position - target->position);
}

const char* DialogueSound(const CQuest& quest) {
    return quest.IsRandom() || quest.GetKind() == 4 ? "ev_m_dialog_normal" : "ev_m_dialog_stress";
}

// The dialogue sounds play at the listener (two-dimensional).
void PlayDialogueSound(const CQuest& quest) {
    const char* sound = DialogueSound(quest);
    kqf::Console::Println("[quest] dialogue sound %s", sound);
    if (CGameSound* game = CGameSound::GetInstance()) {
        game->PlayInterfaceSound(sound);
    }
}

void StopQuestMusic() {
    if (CGameSound* game = CGameSound::GetInstance()) {
        game->Manager().StopMusic();
    }
}

// Whether a cut-scene holds an object and flags it (the bubble is then left
// to the cut-scene's own lines).
bool HasFlaggedCutsceneHolder() {
    const CGameProgressService* progress = CGameObject::Services().progress;
    return progress != nullptr && progress->HasFlaggedHolder();
}

template <class Widget>
Widget* QuestHudWidget(int32_t index) {
    const CHudManager* hud = CHudManager::GetInstance();
    return hud != nullptr ? dynamic_cast<Widget*>(hud->GetWidget(index)) : nullptr;
}

class CGameActionQuests final : public IActionQuests {
public:
    void MarkChanged() override {
        if (CQuestManager* quests = Manager()) {
            quests->progressChanged = true;
        }
    }
    // A mode-1 heal gives back the share the server's "recover_hp" names.
    int32_t HealPercentage() const override {
        const CQuestManager* quests = Manager();
        return quests != nullptr ? quests->recoverPercent : 100;
    }
    void SetScriptFlag(bool on) override {
        if (CQuestManager* quests = Manager()) {
            quests->randomQuestsEnabled = on;
        }
    }
    void SetScriptToggle(bool on) override { mQuickTimePending = on; }
    // The chain follows each object's next id; an id that names no object
    // ends it, and a chain that loops stops at the cap.
    void CollectLinkedObjects(QuestState& quest, int32_t firstId) override {
        quest.linkedObjects.clear();
        int32_t id = firstId;
        while (id != -1 && static_cast<int32_t>(quest.linkedObjects.size()) < kMaxLinkedObjects) {
            CGameObject* object = FindLiveObject(id);
            if (object == nullptr) {
                break;
            }
            quest.linkedObjects.push_back(id);
            id = object->GetNextPathNodeId();
        }
    }
    // The quest talk: the two face each other when asked, the bubble shows.
    void FaceHeroAndTarget(const std::string& questName, bool turnHero) override {
        CQuest* quest = ActiveQuest(questName);
        if (quest == nullptr) {
            return;
        }
        if (turnHero) {
            FaceEachOther(*quest);
        }
        // A cut-scene's own lines give way: its voice stops and its queue
        // empties.
        if (HasFlaggedCutsceneHolder()) {
            if (auto* tips = QuestHudWidget<CHudTipsWidget>(kQuestVoiceTipsWidget)) {
                tips->EndConversation();
            }
        }
        if (CHudQuestDialog* bubble = Bubble()) {
            bubble->Show();
        }
        BeginTalk(kTalkBubble);
    }
    void StartDialog(const std::string& questName, bool turnTarget) override {
        CQuest* quest = ActiveQuest(questName);
        if (quest == nullptr) {
            return;
        }
        // Cleared once, and a second time unless a cut-scene holds the
        // stage, whose own lines are then left to it.
        if (CHudQuestDialog* bubble = Bubble()) {
            bubble->ClearAll();
            if (!HasFlaggedCutsceneHolder()) {
                bubble->ClearAll();
            }
        }
        PlayDialogueSound(*quest);
        if (turnTarget) {
            FaceEachOther(*quest);
        }
        // The camera frames the one the hero talks to.
        const CGameObject* target = QuestTarget(*quest);
        if (IGameCamera* camera = CGameObject::Services().gameCamera; camera != nullptr && target) {
            camera->FrameObject(target->id, target->position, kDialogueShot, kDialogueShotHeight,
                                kDialogueShotDistance);
        }
        BeginTalk(kTalkDialogue);
    }
    void ContinueDialog(const std::string& questName) override {
        CQuest* quest = ActiveQuest(questName);
        if (quest == nullptr) {
            return;
        }
        PlayDialogueSound(*quest);
        if (IGameCamera* camera = CGameObject::Services().gameCamera) {
            camera->SetDialogueFlag(true);
        }
        BeginTalk(kTalkDialogue);
    }
    void EndDialog() override {
        StopQuestMusic();
        EndTalk();
        if (IGameCamera* camera = CGameObject::Services().gameCamera) {
            camera->SetDialogueFlag(false);
            camera->EndDialogFraming(true, kDialogueFramingBackMs);
        }
    }
    void EndDialogKeepCamera() override {
        StopQuestMusic();
        EndTalk();
        if (IGameCamera* camera = CGameObject::Services().gameCamera) {
            camera->SetDialogueFlag(false);
        }
    }
    void ShowQuestPanel() override {
        mQuickTimePending = false;
        if (auto* tap = QuestHudWidget<CHudTapQteWidget>(kTapQteWidget)) {
            tap->Show();
        }
    }
    // The key comes from the list graphs fill first (actions 306, 307); an
    // index outside it starts nothing.
    void ShowHintByIndex(int32_t index, bool setHeroMode) override {
        const CQuestService* records = CGameObject::Services().quests;
        if (records == nullptr || index < 0 ||
            static_cast<size_t>(index) >= records->extraObjects.size()) {
            return;
        }
        mQuickTimePending = false;
        const int32_t key = records->extraObjects[static_cast<size_t>(index)];
        kqf::Console::Println("[quest] quick-time key %d", key);
        if (auto* buttons = QuestHudWidget<CHudQteCircleGroupWidget>(kButtonQteWidget)) {
            buttons->Start(key);
        }
        if (setHeroMode) {
            BeginTalk(kTalkQuickTime);
        }
    }
    // The defuse loop is one sound for the whole process: a second start
    // stops the first, so no loop is left running unheld.
    void PlayScriptCue(bool on) override {
        CGameSound* game = CGameSound::GetInstance();
        if (game != nullptr && sBombLoop.IsValid()) {
            game->Stop(sBombLoop);
        }
        sBombLoop = SoundEmitterHandle();
        auto* bar = QuestHudWidget<CHudQteBarWidget>(kQteBarWidget);
        if (on) {
            if (game != nullptr) {
                sBombLoop = game->PlayKeptInterfaceSound(kBombDefuseLoop);
            }
            if (bar != nullptr) {
                // The defuse bar's mode: speed mode 10 (outside -1..1, so the
                // middle speed) on the second target zone.
                bar->Configure(kBombBarMode, 0);
                bar->Show();
            }
        } else if (bar != nullptr) {
            bar->Hide();
        }
    }
    void HideHintPanel() override {
        if (auto* buttons = QuestHudWidget<CHudQteCircleGroupWidget>(kButtonQteWidget)) {
            buttons->Stop();
        }
    }
    // The interaction control (HUD control 1) is on while a quest has an
    // interaction target.
    void SetEscortTarget(const std::string& questName, int32_t id) override {
        mInteractionQuest = questName;
        mInteractionObject = id;
        if (const CGameObject* object = FindLiveObject(id)) {
            mInteractionPosition = object->position;
        }
        SwitchInteractionControl(true);
    }
    // Only the quest that armed the interaction disarms it.
    void ClearEscortTarget(const std::string& questName) override {
        if (questName == mInteractionQuest) {
            mInteractionQuest.clear();
            mInteractionObject = -1;
            SwitchInteractionControl(false);
        }
    }
    // The key list empties with the widget.
    void ResetHintPanel() override {
        if (CQuestService* records = CGameObject::Services().quests) {
            records->extraObjects.clear();
        }
        if (auto* buttons = QuestHudWidget<CHudQteCircleGroupWidget>(kButtonQteWidget)) {
            buttons->Reset();
        }
    }
    void TurnHeroFromQuestTarget(const std::string& questName, bool away) override {
        CQuest* quest = ActiveQuest(questName);
        CMainCharacter* hero = CMainCharacter::Get();
        CGameObject* target = quest != nullptr ? QuestTarget(*quest) : nullptr;
        if (hero == nullptr || target == nullptr) {
            return;
        }
        Turn(*hero, away ? hero->position - target->position : target->position - hero->position);
    }
    void PlaceQuestTargetAtHeroHeight(const std::string& questName) override {
        CQuest* quest = ActiveQuest(questName);
        const CMainCharacter* hero = CMainCharacter::Get();
        CGameObject* target = quest != nullptr ? QuestTarget(*quest) : nullptr;
        if (hero == nullptr || target == nullptr) {
            return;
        }
        target->MoveTo(Vec3(target->position.x, target->position.y, hero->position.z));
        target->ApplyMovement();
    }
    void TurnQuestTargetToHero(const std::string& questName, bool along) override {
        CQuest* quest = ActiveQuest(questName);
        const CMainCharacter* hero = CMainCharacter::Get();
        CGameObject* target = quest != nullptr ? QuestTarget(*quest) : nullptr;
        if (hero == nullptr || target == nullptr) {
            return;
        }
        const Vec3 heading = hero->GetPlanarHeading();
        Turn(*target, along ? heading : -heading);
    }
    void TurnQuestTarget(const std::string& questName, bool away) override {
        CQuest* quest = ActiveQuest(questName);
        const CMainCharacter* hero = CMainCharacter::Get();
        CGameObject* target = quest != nullptr ? QuestTarget(*quest) : nullptr;
        if (hero == nullptr || target == nullptr) {
            return;
        }
        Turn(*target, away ? target->position - hero->position : hero->position - target->position);
        target->ApplyMovement();
    }

private:
    static void SwitchInteractionControl(bool on) {
        if (CControlBtn* control = CGameMenuService::Get().GetIngameHudControlBtn(1)) {
            control->SetEnabled(on);
        }
    }

    static inline SoundEmitterHandle sBombLoop;
    bool mQuickTimePending = false;
    std::string mInteractionQuest;
    int32_t mInteractionObject = -1;
    Vec3 mInteractionPosition;
};

class CGameActionMissions final : public IActionMissions {
public:
    void SetRunning(const std::string& questName, bool running) override {
        if (CQuest* quest = NamedQuest(questName)) {
            kqf::Console::Println("[quest] %s %s", questName.c_str(),
                                  running ? "runs" : "stops running");
            quest->SetRunning(running);
        }
    }
    void Activate(const std::string& /*quest*/, bool /*on*/) override {}
    // The briefing's line goes only while the quest names a target label.
    void HideBriefing(const std::string& questName) override {
        CQuest* quest = ActiveQuest(questName);
        if (quest != nullptr && !quest->targetTag.IsEmpty()) {
            kqf::Console::Println("[quest] %s briefing dismissed", questName.c_str());
        }
    }
    void ClearBriefing(const std::string& questName) override {
        if (CQuest* quest = ActiveQuest(questName)) {
            quest->targetTag = FixedString();
        }
    }
    void StartSpotThief(const std::string&, int32_t, int32_t) override {}
    void SpawnSpotThief(const std::string&, int32_t, int32_t) override {}
    void MarkSpotThief(const std::string&) override {}
    void StartCarryToHospital(const std::string&, int32_t) override {}
    void StartAutoGraph(const std::string&) override {}
    bool RandomQuestAction(const std::string& questName, int32_t actionId, int32_t first,
                           int32_t second) override {
        CRandomQuest* quest = RandomQuest(questName);
        return quest != nullptr && quest->ExecuteRandomAction(actionId, first, second);
    }
    int32_t RandomQuestDestinationNear(const std::string& questName, int32_t distance) override {
        const CRandomQuest* quest = RandomQuest(questName);
        return quest == nullptr ? -1 : quest->IsDestinationNear(distance) ? 1 : 0;
    }
    // Actions 534 and 551: the quest's car (and a second car, -1 for none)
    // on a route the city's planner lays out from the settings group's
    // start node. Action 535: the quest's car on the closed loop of the way
    // points its settings list. Both need the quest active.
    void SetWaypoint(const std::string& questName, int32_t vehicle, int32_t second,
                     const std::string& group) override {
        if (CQuest* quest = ActiveQuest(questName)) {
            SetupPlannedRoute(*quest, GameQuestRouteWorld(), vehicle, second, group);
        }
    }
    void SetWaypointObject(const std::string& questName, int32_t vehicle) override {
        if (CQuest* quest = ActiveQuest(questName)) {
            SetupWayPointRoute(*quest, GameQuestRouteWorld(), vehicle);
        }
    }
    void SetMissionMarker(int32_t, int32_t, bool) override {}
    void ActivateGroupObjects(const std::string& questName, int32_t flags) override {
        if (CQuestManager* quests = Manager(); quests != nullptr && !questName.empty()) {
            quests->SetQuestObjectsActive(FixedString(questName), flags);
        }
    }
    void SaveQuest(const std::string& questName) override {
        if (CQuestManager* quests = Manager(); quests != nullptr && !questName.empty()) {
            quests->RequestSaveQuest(FixedString(questName));
        }
    }
    void SetObjectSilhouette(CGameObject& object, bool on, const std::string& style,
                             int32_t size) override {
        ApplyQuestColour(object, on, style, size);
    }
    void SetQuestTargetSilhouette(const std::string& questName, bool on, const std::string& style,
                                  int32_t size) override {
        const CQuest* quest = ActiveQuest(questName);
        if (CGameObject* target = quest != nullptr ? QuestTarget(*quest) : nullptr) {
            ApplyQuestColour(*target, on, style, size);
        }
    }
    // The step goes through the quest's chain, so its text and the next
    // step follow; a keyed count is the objective's own.
    int32_t AddObjectiveProgress(const std::string& questName, const std::string& objective,
                                 bool /*keyed*/, int32_t /*key*/) override {
        CQuest* quest = NamedQuest(questName);
        CQuestObjective* entry =
            quest != nullptr ? quest->GetObjective(FixedString(objective)) : nullptr;
        if (entry == nullptr) {
            return 0;
        }
        entry->AddProgress(1);
        return entry->GetCount();
    }
    bool IsGangWarCounterShown() const override { return false; }
    void SetGangWarCount(int32_t) override {}
};

class CGameActionScriptObjects final : public IActionScriptObjects {
public:
    // The quest's script object gains or loses mode bits.
    void SetQuestObjectFlags(const std::string& questName, int32_t bits, bool set) override {
        CQuest* quest = NamedQuest(questName);
        CExtraObjectManager* extra = CExtraObjectManager::GetInstance();
        if (quest == nullptr || extra == nullptr ||
            extra->FindObject(quest->ScriptObject()) == nullptr) {
            return;
        }
        if (set) {
            extra->AddModeBits(quest->ScriptObject(), bits);
        } else {
            extra->ClearModeBits(quest->ScriptObject(), bits);
        }
    }
    void SetObjectFlags(int32_t objectId, int32_t bits) override {
        CExtraObjectManager* extra = CExtraObjectManager::GetInstance();
        if (extra != nullptr && extra->FindObject(objectId) != nullptr) {
            extra->SetMode(objectId, bits);
        }
    }
    void StartGraphObject(const std::string& graphFile, int32_t flags) override {
        if (CExtraObjectManager* extra = CExtraObjectManager::GetInstance();
            extra != nullptr && !graphFile.empty()) {
            extra->CreateWithGraph(graphFile, flags);
        }
    }
};

// The catalogue the level's objects read: a quest the quest manager holds
// is the manager's own (a quest is its catalogue entry), so the graphs and
// the quest code read and change one set of values; a name the manager does
// not hold keeps an entry here. What was filed here under a name before the
// manager registered it (the demo's story, set up with the level) moves into
// the manager's quest the first time the name is asked for.
class CGameQuestCatalogue final : public CQuestService {
public:
    QuestState* FindQuest(const std::string& name) override {
        if (CQuest* quest = adopt(name)) {
            return quest;
        }
        return CQuestService::FindQuest(name);
    }
    QuestState* GetQuest(const std::string& name) override {
        if (CQuest* quest = adopt(name)) {
            return quest;
        }
        return CQuestService::GetQuest(name);
    }
    QuestState* GetRunningQuest() override {
        const CQuestManager* manager = Manager();
        if (CQuest* running = manager != nullptr ? manager->GetRunningQuest() : nullptr) {
            return running;
        }
        return CQuestService::GetRunningQuest();
    }
    bool IsAnyQuestRunning() override { return GetRunningQuest() != nullptr; }
    uint32_t GetRunningQuestBits() override {
        uint32_t bits = CQuestService::GetRunningQuestBits();
        if (const CQuestManager* manager = Manager()) {
            for (const auto& [name, quest] : manager->ActiveQuests()) {
                if (quest->running) {
                    bits |= quest->stateBits;
                }
            }
        }
        return bits;
    }
    bool GetAbilityMasks(uint32_t& forbidden, uint32_t& forced) override {
        bool any = CQuestService::GetAbilityMasks(forbidden, forced);
        if (const CQuestManager* manager = Manager()) {
            for (const auto& [name, quest] : manager->ActiveQuests()) {
                if (quest->running) {
                    any = true;
                    forbidden |= quest->forbiddenAbilities;
                    forced |= quest->forcedAbilities;
                }
            }
        }
        return any;
    }
    bool IsRandomQuest(const std::string& name) const override {
        if (const CQuest* quest = managed(name)) {
            return quest->IsRandom();
        }
        return CQuestService::IsRandomQuest(name);
    }
    int32_t GetQuestTargetId(const std::string& name) const override {
        if (const CQuest* quest = managed(name)) {
            return quest->GetTargetObjectId();
        }
        return CQuestService::GetQuestTargetId(name);
    }
    int32_t GetLocalObjectId(const std::string& name, int32_t localIndex) const override {
        if (const CQuest* quest = managed(name)) {
            return quest->GetLocalObjectId(localIndex);
        }
        return CQuestService::GetLocalObjectId(name, localIndex);
    }
    // The hero's consumables: the item counters of the quest manager and its
    // running quest count them by the item's kind (and name), the objects'
    // own record as before.
    void AddItemUse(int32_t kind, int32_t count, const std::string& name) override {
        CQuestService::AddItemUse(kind, count, name);
        if (CQuestManager* manager = Manager()) {
            manager->CountItemUse(kind, count, name);
        }
    }
    // A managed quest records the object as its level file's objects are.
    void AddQuestObject(const std::string& name, int32_t objectId) override {
        if (CQuest* quest = adopt(name)) {
            quest->AddObject(objectId);
            return;
        }
        CQuestService::AddQuestObject(name, objectId);
    }

private:
    static CQuest* managed(const std::string& name) {
        const CQuestManager* manager = Manager();
        return manager != nullptr && !name.empty() ? manager->FindQuest(FixedString(name))
                                                   : nullptr;
    }
    // The manager's quest of the name, with this catalogue's earlier entry
    // of the name moved into it: objectives it lacks, and its target when it
    // has none.
    CQuest* adopt(const std::string& name) {
        CQuest* quest = managed(name);
        if (quest == nullptr) {
            return nullptr;
        }
        auto own = quests.find(name);
        if (own != quests.end()) {
            for (const auto& [objective, state] : own->second.objectives) {
                quest->objectives.try_emplace(objective, state);
            }
            if (quest->targetId == -1) {
                quest->targetId = own->second.targetId;
            }
            quests.erase(own);
        }
        return quest;
    }
};

// The hero's defeat as the graphs report it (action 428): no revive-item
// handler is armed yet, so the quest manager offers the revive during a
// quest and respawns the hero otherwise (the arena takes its own).
class CGameActionHeroCare final : public IActionHeroCare {
public:
    bool UseReviveItem() override { return false; }
    void ReviveHero() override {
        if (CQuestManager* quests = Manager()) {
            quests->OnHeroDefeated();
        }
    }
};

}  // namespace

void ApplyQuestColour(CGameObject& object, bool on, const std::string& name, int32_t size) {
    if (!on) {
        object.SetSilhouette(false);
        return;
    }
    uint32_t colour = 0xFF000000u;
    const CSettingsManager* settings = CSettingsManager::GetInstance();
    static constexpr const char* kChannels[3] = {"R", "G", "B"};
    for (uint32_t channel = 0; channel < 3; ++channel) {
        int32_t value = 0;
        if (settings != nullptr) {
            settings->GetInt("QuestArg", FixedString128((name + kChannels[channel]).c_str()),
                             value, FixedString128("QuestConfig"));
        }
        colour |= static_cast<uint32_t>(static_cast<uint8_t>(value)) << (8 * channel);
    }
    object.SetSilhouette(true);
    object.SetSilhouetteStyle(colour, static_cast<float>(size));
}

IActionHeroCare& GameActionHeroCare() {
    static CGameActionHeroCare care;
    return care;
}

std::unique_ptr<CQuestService> MakeGameQuestCatalogue() {
    return std::make_unique<CGameQuestCatalogue>();
}

IActionQuests& GameActionQuests() {
    static CGameActionQuests quests;
    return quests;
}

IActionMissions& GameActionMissions() {
    static CGameActionMissions missions;
    return missions;
}

IActionScriptObjects& GameActionScriptObjects() {
    static CGameActionScriptObjects scripts;
    return scripts;
}

namespace {

class CGameActionTutorials final : public IActionTutorials {
public:
    // The manager's flag setter saves its section (once it has loaded);
    // no bits are set by it.
    void MarkForSave() override {
        if (CTutorialManager* tutorial = CTutorialManager::GetInstance()) {
            tutorial->SetFlags(0);
        }
    }
    void Update(int32_t step) override {
        CTutorialManager* tutorial = CTutorialManager::GetInstance();
        if (tutorial == nullptr || step < 0) {
            return;
        }
        kqf::Console::Println("[tutorial] a graph enters step %d", step);
        tutorial->SetStep(static_cast<uint32_t>(step));
    }
    // The world's collectibles are not among the tutorial manager's.
    void SetCollected(const std::string& /*name*/) override {}
};

}  // namespace

IActionTutorials& GameActionTutorials() {
    static CGameActionTutorials tutorials;
    return tutorials;
}

void InstallGameActions(ActionServices& actions) {
    actions.hud = &CGameActionHud::Get();
    actions.panels = &CGameActionPanels::Get();
    actions.miniMap = &CGameActionMiniMap::Get();
    actions.constants = &CGameActionConstants::Get();
    actions.quests = &GameActionQuests();
    actions.missions = &GameActionMissions();
    actions.scriptObjects = &GameActionScriptObjects();
    actions.heroCare = &GameActionHeroCare();
    actions.tutorials = &GameActionTutorials();
}
