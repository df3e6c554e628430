#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

#include "city_manager.h"
#include "collection_manager.h"
#include "cutscene_manager.h"
#include "daily_quest_manager.h"
#include "combat.h"
#include "economy.h"
#include "GameDelegate/DeviceServices.h"
#include "game_action_hud.h"
#include "game_object.h"
#include "worlds/game_quest_world.h"
#include "game_save_sections.h"
#include "game_sound.h"
#include "game_trace.h"
#include "hud_boss_coming.h"
#include "hud_chapter.h"
#include "hud_countdown.h"
#include "hud_fade.h"
#include "hud_manager.h"
#include "hud_notices.h"
#include "hud_panel_hooks.h"
#include "hud_popups.h"
#include "hud_small_panels.h"
#include "hud_minimap.h"
#include "ingame_hud_screen.h"
#include "ingame_hud_state.h"
#include "item_manager.h"
#include "kqf/console.h"
#include "main_character.h"
#include "object_manager.h"
#include "path_node.h"
#include "player_camera.h"
#include "quest_guide_arrow.h"
#include "quest_manager.h"
#include "plain_save_sections.h"
#include "quest_objects.h"
#include "reward_grants.h"
#include "save_game.h"
#include "skill_manager.h"
#include "system_popups.h"
#include "text_manager.h"
#include "trophy_manager.h"
#include "visual_manager.h"
#include "world_collection_manager.h"
#include "world.h"

namespace {

// The key-value member that holds a booked mission's owed trophies.
constexpr const char* kOwedTrophiesKey = "_trophies_owed";
constexpr int32_t kBossGaugeWidget = 8;
constexpr int32_t kMissionFailedWidget = 40;
constexpr int32_t kArenaTipsWidget = 61;
constexpr int32_t kCoinChangeWidget = 68;
constexpr int32_t kSkipWidget = 66;
// The minimap's list of the enemies a mission brings.
constexpr int32_t kEnemyMarkerList = 29;

// A step of the mission flow goes to the game's trace and to the console,
// where a run's log shows how its mission went.
__attribute__((format(printf, 1, 2))) void MissionTrace(const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    GameTrace("%s", line);
    kqf::Console::Println("%s", line);
}

template <typename T>
T* MissionWidget(int32_t index) {
    CHudManager* hud = CHudManager::GetInstance();
    return hud != nullptr ? dynamic_cast<T*>(hud->GetWidget(index)) : nullptr;
}

CCharacterCombat* MissionHeroCombat() {
    CMainCharacter* hero = CMainCharacter::Get();
    return hero != nullptr ? dynamic_cast<CCharacterCombat*>(hero->combat.get()) : nullptr;
}

std::string MissionUiText(const std::string& id) {
    const CTextManager* texts = CTextManager::GetInstance();
    const char* text = texts != nullptr ? texts->GetString("UI", id.c_str()) : nullptr;
    return text != nullptr ? text : "";
}

// The mission-object flag of the objects the current objective names. An
// object keeps it only as long as it lives: the entry holds the object it
// was set on, so a later object made under the same id starts without it.
std::map<int32_t, const CGameObject*>& MissionFlags() {
    static std::map<int32_t, const CGameObject*> flags;
    return flags;
}

CHudMiniMap* InGameMiniMap() {
    const hud::CIngameHudMenu* state = hud::CIngameHudMenu::GetInstance();
    const CIngameHudScreen* screen = state != nullptr ? state->GetHudScreen() : nullptr;
    return screen != nullptr ? screen->GetMiniMap() : nullptr;
}

// The objects a skipped step stops with it, beside the step's own.
constexpr int32_t kSkippedStepTypes[] = {40008, 40007, 40000, 65008};
constexpr int32_t kStopUpdates = 4;
// The hero's status flag that an object owns.
constexpr uint32_t kHeroOwnedFlag = 0x8;
// The hero's face-to-face pose of a quest's talk.
constexpr int32_t kHeroMissionPose = 12;
// The hero's walk to a mission prop's destination.
constexpr int32_t kHeroApproachMode = 15;
// Flag 2 of an object (bit 1 of its flag word).
constexpr uint32_t kObjectFlag2 = 2;

// The game's side of the mission flow: what has a HUD widget or a manager
// is carried out, and every request is traced, so a run's trace shows the
// flow's steps in order.
class CGameMissionWorld final : public IMissionWorld {
public:
    int32_t DailyQuestCount() override { return CDailyQuestManager::GetInstance().GetCount(); }
    // The level loader makes the file's objects, and the level hooks record
    // each one with the quest as it comes (running already, each is
    // activated), so no id is handed back to be recorded twice.
    std::vector<int32_t> LoadQuestLevel(const std::string& file, const std::string& questName,
                                        bool activate) override {
        CWorld* world = CWorld::GetInstance();
        const bool loaded = world != nullptr && !file.empty() &&
                            world->CreateLevel(file, questName, activate ? 1 : 0) == 0;
        const CQuestManager* quests = CQuestManager::GetInstance();
        const CQuest* quest =
            quests != nullptr ? quests->FindQuest(FixedString(questName)) : nullptr;
        kqf::Console::Println("[quest] %s unlocked: %s %s, %zu objects, marker %d",
                              questName.c_str(), file.c_str(), loaded ? "loaded" : "not loaded",
                              quest != nullptr ? quest->objects.size() : size_t{0},
                              quest != nullptr ? quest->MarkerObject() : -1);
        return {};
    }
    // The quest's spawned objects as the clean-up sees them. Everything that
    // still lists a destroyed object (the quests, the HUD's minimap and
    // bubble, the guide arrow, the routes) holds its id and looks it up
    // again, so a destroyed object is simply no longer found, and the level
    // file's next load may make the same id anew.
    int32_t ObjectType(int32_t id) override {
        const CGameObject* object = FindLiveObject(id);
        return object != nullptr ? object->typeId : 0;
    }
    bool IsEnemy(int32_t id) override {
        const CGameObject* object = FindLiveObject(id);
        return object != nullptr && object->IsEnemy();
    }
    bool IsCollectionObject(int32_t id) override {
        CWorldCollectionManager* collections = CWorldCollectionManager::GetInstance();
        return collections != nullptr && collections->IsCollectibleObject(id);
    }
    void StopObject(int32_t id) override {
        if (CGameObject* object = FindLiveObject(id)) {
            object->SetSleepTime(0);
        }
    }
    void DestroyObject(int32_t id) override {
        CGameObjectManager* objects = CGameObjectManager::GetInstance();
        if (objects != nullptr && objects->GetObject(id) != nullptr) {
            MissionFlags().erase(id);
            objects->DestroyObject(id);
        }
    }
    void HideObjectEffect(int32_t id) override {
        CGameObject* object = FindLiveObject(id);
        if (object == nullptr) {
            return;
        }
        if (!object->OwnEffectName().empty()) {
            object->RemoveEffect(object->OwnEffectName());
            return;
        }
        // A model effect's file names its resting form without the last
        // five characters.
        const std::string& file = object->OwnEffectFile();
        if (file.size() > 5) {
            object->AttachModelEffect(file.substr(0, file.size() - 5), false, std::string(),
                                      false, Vec3(0.0f, 0.0f, 0.0f));
        }
    }
    // An effect object comes back on: it runs again and its own effects
    // play (the reverse of hiding them). An object whose visual effect still
    // shows is left as it is, and a looping model effect is replaced rather
    // than stacked, so showing a quest's objects again and again adds none.
    void ActivateEffectObject(int32_t id) override {
        CGameObject* object = FindLiveObject(id);
        if (object == nullptr) {
            return;
        }
        object->active = 1;
        if (!object->OwnEffectName().empty() && object->HasEffect(object->OwnEffectName())) {
            return;
        }
        if (!object->OwnEffectFile().empty()) {
            object->RemoveModelEffect(object->OwnEffectFile());
        }
        object->PlayOwnEffect(true);
    }
    bool IsQuestObject(int32_t id) override {
        const CGameObject* object = FindLiveObject(id);
        return object != nullptr && object->IsQuestObject();
    }
    void ClearMissionObjectFlag(int32_t id) override { SetMissionObjectFlag(id, false); }
    // An object that vanished from the world is dropped from the cut-scene
    // manager too, which may still hold it as a sequence object.
    void RemoveCutsceneObject(int32_t id) override {
        MissionFlags().erase(id);
        if (CCutsceneManager* cutscenes = CCutsceneManager::GetInstance()) {
            cutscenes->Unregister(id);
        }
    }
    // The marker object's minimap marker, when it shows one; the marker then
    // counts as not shown and has no kind any more, so its own update does
    // not put it back.
    void RemoveQuestMarker(int32_t markerId) override {
        auto* marker = dynamic_cast<CQuestObject*>(FindLiveObject(markerId));
        if (marker == nullptr) {
            return;
        }
        const int32_t kind = marker->MarkerKind();
        if (kind == 0 || kind == -1) {
            return;
        }
        if (CQuestManager* quests = CQuestManager::GetInstance();
            quests != nullptr && quests->World() != nullptr) {
            quests->World()->RemoveMiniMapMarker(markerId, kind, marker->questName.c_str());
        }
        marker->markerShown = false;
        marker->values[1] = -1;
        MissionTrace("[mission] marker %d off the minimap (kind %d)", markerId, kind);
    }
    // An object's condition name is its second name, the objective it
    // belongs to.
    std::string ObjectConditionName(int32_t id) override {
        const CGameObject* object = FindLiveObject(id);
        return object != nullptr && !object->names[1].IsEmpty() ? object->names[1].c_str()
                                                                 : std::string();
    }
    // The object of a finished objective leaves the restarted mission: flag
    // 2 off, no more updates of its own and no longer a mission object.
    void RetireConditionObject(int32_t id) override {
        CGameObject* object = FindLiveObject(id);
        if (object == nullptr) {
            return;
        }
        object->SetFlags(kObjectFlag2, false);
        object->active = 0;
        SetMissionObjectFlag(id, false);
        MissionTrace("[mission] object %d of a finished objective taken back", id);
    }
    // Before each step a skip completes, the step's objects stop, with the
    // route and trigger objects of the step.
    void PrepareSkippedStep(CQuest& quest) override {
        CQuestManager* quests = CQuestManager::GetInstance();
        if (quests == nullptr) {
            return;
        }
        quests->SetQuestObjectsActive(quest.GetNameRef(), kStopUpdates);
        for (int32_t type : kSkippedStepTypes) {
            quests->SetQuestObjectsMode(quest.GetNameRef(), kStopUpdates, type);
        }
    }
    // The hero's status flag 8 is the one an object owns (the object whose
    // button the hero answers): a mission's start and failure take it from
    // whichever object holds it. The object flag word's bit of that value
    // is the motion's collision group and stays.
    void ClearHeroFlag8() override {
        if (CMainCharacter* hero = CMainCharacter::Get()) {
            hero->ClearStateFlags(kHeroOwnedFlag, -1);
        }
    }
    // The hero out of a mission's hold: no conversation, and no walk to a
    // mission prop's destination. Other behaviour modes are the hero's own
    // requests (a respawn, a pickup) and stay.
    void ResetHeroState() override {
        if (CMainCharacter* hero = CMainCharacter::Get()) {
            hero->talkState = 0;
            if (hero->behaviourMode == kHeroApproachMode) {
                hero->ResetBehaviourMode();
            }
        }
    }
    // The pose a quest's face-to-face talk gives the hero is behaviour mode
    // 12 (taken only from mode 0); a mission's end takes it back to 0 and
    // leaves every other mode to the hero.
    void LeaveMissionPose() override {
        CMainCharacter* hero = CMainCharacter::Get();
        if (hero != nullptr && hero->behaviourMode == kHeroMissionPose) {
            hero->ResetBehaviourMode();
        }
    }
    void MoveHeroToMarker(int32_t markerId) override {
        CMainCharacter* hero = CMainCharacter::Get();
        const CGameObject* marker = FindLiveObject(markerId);
        if (hero == nullptr || marker == nullptr) {
            return;
        }
        MissionTrace("[mission] hero to marker %d", markerId);
        hero->MoveTo(marker->position);
        hero->ApplyMovement();
    }
    // The countdown and the mission's widgets go away.
    void HideMissionWidgets() override {
        if (CHudManager* hud = CHudManager::GetInstance()) {
            hud->ResetMissionWidgets();
        }
    }
    // Back to free roaming: the minimap without the mission's guide target
    // and search zones, the guide arrow let go, the mission's widgets gone.
    void ResetMissionWidgets() override {
        MissionTrace("[mission] mission widgets reset");
        if (CHudMiniMap* map = InGameMiniMap()) {
            map->ClearGuideTarget();
            map->HideCircleMask();
            map->HideBoxMask();
        }
        if (CQuestGuideArrow* arrow = CQuestGuideArrow::GetInstance()) {
            arrow->ClearTarget();
        }
        HideMissionWidgets();
    }
    // Each step a skip completes shows the HUD's skip element; the in-game
    // screen's rules take it away again outside a cut-scene.
    void ShowSkipElement() override {
        if (CHudManager* hud = CHudManager::GetInstance()) {
            if (CHudWidget* skip = hud->GetWidget(kSkipWidget)) {
                skip->Show();
            }
        }
    }
    void ResetCamera() override {
        if (gamecam::CGameCamera* camera = gamecam::CGameCamera::ExistingInstance()) {
            MissionTrace("[mission] camera reset");
            camera->Reset();
        }
    }
    // The minimap places its markers again at once and drops those of
    // objects that are gone.
    void RefreshMiniMap() override {
        if (CHudMiniMap* map = InGameMiniMap()) {
            map->Update(0);
        }
    }
    // The language's texts hold every section from the language's load on:
    // a quest's section is there before the quest starts.
    void LoadTextSection(const std::string& /*section*/) override {}
    void StartTension(const std::string& quest) override {
        if (CQuestManager* quests = CQuestManager::GetInstance()) {
            quests->StartMissionTension(quest);
        }
    }
    void StopTension(const std::string& quest) override {
        if (CQuestManager* quests = CQuestManager::GetInstance()) {
            quests->StopMissionTension(quest);
        }
    }
    // A mission's end lets go of the HUD control a graph made active.
    void ClearTouchControl() override { CGameActionHud::Get().SetActiveHudControl(0); }
    void RemoveEnemyMarker(int32_t id) override {
        CGameActionHud::Get().RemoveMiniMapTarget(id, kEnemyMarkerList);
    }
    // A main mission the player takes starts with an empty bubble.
    void ClearQuestDialog() override {
        kqf::Console::Println("[quest] bubble cleared");
        QuestDialogLines()->Clear();
    }
    bool IsHeroAlive() override {
        const CCharacterCombat* combat = MissionHeroCombat();
        return combat == nullptr || combat->hp > 0.0f;
    }
    void RestoreHeroHitPoints(int32_t percent) override {
        if (CCharacterCombat* combat = MissionHeroCombat()) {
            combat->AddHp(combat->maxHp * static_cast<float>(percent) / 100.0f);
            MissionTrace("[mission] hit points +%d %%", percent);
        }
    }
    void MoveHeroToNearestRespawnPoint() override {
        CMainCharacter* hero = CMainCharacter::Get();
        CGameObject* point =
            hero != nullptr ? RespawnPointList::FindNearest(hero->position) : nullptr;
        if (point != nullptr) {
            MissionTrace("[mission] hero to respawn point %d", point->id);
            hero->MoveTo(point->position);
        }
    }
    // A level started from a saved start point: the hero stands at the
    // respawn point nearest to it, facing its way. The start point is a
    // respawn point's id; should the level no longer hold it, the position
    // the save's record kept beside it is the place to be near. The player
    // camera follows the hero on its own.
    void PlaceHeroAtStartPoint(int32_t startPoint) override {
        CMainCharacter* hero = CMainCharacter::Get();
        if (hero == nullptr) {
            return;
        }
        Vec3 where;
        if (const CGameObject* saved = RespawnPointList::FindById(startPoint)) {
            where = saved->position;
        } else if (CSaveManager* save = CSaveManager::GetInstance()) {
            const auto& position =
                static_cast<CPositionSaveSection&>(save->Section(SAVE_POSITION));
            where = Vec3(position.x, position.y, position.z);
        } else {
            return;
        }
        CGameObject* point = RespawnPointList::FindNearest(where);
        if (point == nullptr) {
            return;
        }
        MissionTrace("[mission] level start at start point %d: respawn point %d", startPoint,
                     point->id);
        hero->MoveTo(point->position);
        hero->SetOrientation(point->forward, Vec3(0.0f, 0.0f, 1.0f), 0);
        hero->ApplyMovement();
        // That point is the hero's last safe position, as the level's own
        // start is when no start point was saved.
        hero->respawnPosition = point->position;
        hero->respawnGroundSearch = false;
    }
    // After a payout the respawn point nearest to the hero becomes the
    // quests' saved start point (its id), and its position the save game's
    // position record, which is stored at once.
    void SaveStartPoint() override {
        CMainCharacter* hero = CMainCharacter::Get();
        CGameObject* point =
            hero != nullptr ? RespawnPointList::FindNearest(hero->position) : nullptr;
        CQuestManager* quests = CQuestManager::GetInstance();
        if (point == nullptr || quests == nullptr) {
            return;
        }
        quests->savedStartPoint = point->id;
        if (CSaveManager* save = CSaveManager::GetInstance()) {
            auto& position = static_cast<CPositionSaveSection&>(save->Section(SAVE_POSITION));
            position.x = point->position.x;
            position.y = point->position.y;
            position.z = point->position.z;
            position.Save();
            // The start point itself lives in the quests' section: stored
            // with the position, a later start finds the point it names.
            save->Section(SAVE_QUEST).Save();
        }
        MissionTrace("[mission] start point %d (%.0f, %.0f, %.0f)", point->id, point->position.x,
                     point->position.y, point->position.z);
    }
    // A payout of a special mission stores the whole game: every section
    // packs what it holds now, and the save's next tick writes each one
    // (a file of its own replaced in one step, an embedded one through the
    // key-value document). The coins and goods the reply brought are not
    // among what is counted here: the mission protocol booked them in the
    // key-value document before the payout began, so a crash between the
    // payout's steps neither loses them nor pays them twice.
    void SaveGame() override {
        CSaveManager* save = CSaveManager::GetInstance();
        if (save == nullptr) {
            return;
        }
        for (int32_t index = 0; index < SAVE_COUNT; ++index) {
            save->Section(index).Save();
        }
        MissionTrace("[mission] game saved");
    }
    // Hit points restored by a payout: the skills' section (the hero's
    // record and the worn suit) is stored.
    void SaveSkills() override {
        if (CSaveManager* save = CSaveManager::GetInstance()) {
            save->Section(SAVE_SKILLS).Save();
            MissionTrace("[mission] skills saved");
        }
    }
    // The failure screen waits for the play's HUD: neither covered, paused
    // nor holding a modal panel.
    bool IsHudActiveAndIdle() override {
        const hud::CIngameHudMenu* state = hud::CIngameHudMenu::GetInstance();
        return state != nullptr && !state->IsInactive() && !state->IsModalPanelOpen();
    }
    void FadeHud(bool in, int32_t ms) override {
        MissionTrace("[mission] HUD fade %s %d ms", in ? "in" : "out", ms);
        if (in) {
            HudFadeIn(CHudFade::GetInstance(), ms);
        } else {
            HudFadeOut(CHudFade::GetInstance(), ms);
        }
    }
    void ShowMissionTextThen(const std::string& text, int32_t mode, int32_t ms,
                             std::function<void()> shown) override {
        HudPanelShowMissionText(text, ms, mode);
        // The HUD's mission text has no end callback: the line is reported
        // as shown once it is on screen.
        shown();
    }
    void ShowCoinChange(int32_t amount, int32_t type, int32_t ms) override {
        MissionTrace("[mission] coin change %d (style %d, %d ms)", amount, type, ms);
        // A change of nothing would show an empty panel under the mission's
        // line.
        if (amount == 0) {
            return;
        }
        if (auto* panel = MissionWidget<CHudCoinChangeWidget>(kCoinChangeWidget)) {
            panel->ShowAmount(amount, type, ms);
        }
    }
    // A payout's experience: the chapter element shows the experience the
    // chapter's next step needs and the mission's reward experience, and
    // the boss-coming gauge takes the same two as its marker and the
    // progress it runs (a reward of 0 leaves it as it is).
    void SetProgressMarker(int32_t value) override {
        if (CHudChapterWidget* element = ChapterElement()) {
            element->SetNextXp(value);
        }
        if (auto* gauge = MissionWidget<CHudBossComingGaugeWidget>(kBossGaugeWidget)) {
            gauge->SetMarker(value);
        }
    }
    void AddProgress(int32_t value) override {
        if (CHudChapterWidget* element = ChapterElement()) {
            element->SetRewardXp(value);
        }
        if (auto* gauge = MissionWidget<CHudBossComingGaugeWidget>(kBossGaugeWidget)) {
            gauge->AddProgress(value);
        }
    }
    // The banner is the boss-coming gauge's chapter style; the gauge itself
    // shows only when a payout runs it.
    void ShowChapterBanner(int32_t style) override {
        MissionTrace("[mission] chapter banner %d", style);
        if (auto* gauge = MissionWidget<CHudBossComingGaugeWidget>(kBossGaugeWidget)) {
            gauge->SetStyle(style);
        }
    }
    // The level started in a chapter: the HUD's chapter element shows it,
    // unless the story is over.
    void ShowChapterElement() override {
        const CQuestManager* quests = CQuestManager::GetInstance();
        const int32_t chapter = quests != nullptr ? quests->GetChapter() : 0;
        const bool finished = quests != nullptr && quests->storyFinished != 0;
        MissionTrace("[mission] chapter element %d%s", chapter, finished ? ", story finished" : "");
        if (CHudChapterWidget* element = ChapterElement()) {
            element->SetStoryFinished(finished);
            element->SetChapter(chapter);
        }
    }
    void ShowMissionFailedScreen(CQuest& quest, std::function<void()> retry,
                                 std::function<void()> skip,
                                 std::function<void()> giveUp) override {
        MissionTrace("[mission] failure screen %s", quest.name.c_str());
        mRetry = std::move(retry);
        mSkip = std::move(skip);
        mGiveUp = std::move(giveUp);
        if (auto* screen = MissionWidget<CMissionFailedWidget>(kMissionFailedWidget)) {
            screen->Show("", "", "", &CGameMissionWorld::OnRetry, &CGameMissionWorld::OnSkip,
                         &CGameMissionWorld::OnGiveUp, this);
        }
    }
    // The saturation compose: 0 leaves the colours, 1 is the full effect.
    void SetSaturation(float saturation) override {
        MissionTrace("[mission] saturation %.1f", saturation);
        if (CVisualManager* visual = CVisualManager::GetInstance()) {
            visual->EnableSaturation(saturation > 0.0f);
            visual->SetSaturationLevel(saturation);
        }
    }
    void RestoreSaturation() override {
        MissionTrace("[mission] saturation restored");
        if (CVisualManager* visual = CVisualManager::GetInstance()) {
            visual->EnableSaturation(false);
            visual->SetSaturationLevel(0.0f);
        }
    }
    // The failure darkens the scene's tone over two timed blends.
    void StartFailureEffects(int32_t blendMs) override {
        MissionTrace("[mission] failure blends %d ms", blendMs);
        if (CVisualManager* visual = CVisualManager::GetInstance()) {
            visual->StartTimedBlend(false, static_cast<float>(blendMs));
            visual->StartTimedBlendB(static_cast<float>(blendMs));
        }
    }
    // The finish effect tints the screen's edge in the mission's colour.
    void ShowFinishEffect(float r, float g, float b, float strength) override {
        MissionTrace("[mission] finish effect %.2f %.2f %.2f", r, g, b);
        if (CVisualManager* visual = CVisualManager::GetInstance()) {
            const auto byte = [](float unit) {
                return static_cast<uint32_t>(std::clamp(unit, 0.0f, 1.0f) * 255.0f + 0.5f);
            };
            visual->EnableVignetting(true);
            visual->SetVignettingColor(byte(r) | byte(g) << 8 | byte(b) << 16 | 0xFFu << 24);
            visual->SetVignettingIntensity(strength);
        }
    }
    void ResetScreenCompose() override {
        MissionTrace("[mission] screen compose restored");
        if (CVisualManager* visual = CVisualManager::GetInstance()) {
            visual->EnableSaturation(false);
            visual->SetSaturationLevel(0.0f);
            visual->EnableVignetting(false);
        }
    }
    // The saturation goes at once; the saved near gains and the preset near
    // offset blend back, and the compose returns to normal, over `ms`.
    void RestoreScreenTimed(int32_t ms) override {
        MissionTrace("[mission] screen restored over %d ms", ms);
        if (CVisualManager* visual = CVisualManager::GetInstance()) {
            visual->EnableSaturation(false);
            visual->SetSaturationLevel(0.0f);
            visual->StartTimedBlend(true, static_cast<float>(ms));
            visual->StartTimedBlendB(static_cast<float>(ms));
            visual->RestoreNormalCompose(static_cast<float>(ms));
        }
    }
    void PlaySound(const std::string& event) override {
        MissionTrace("[mission] sound %s", event.c_str());
        PlayHudSound(event.c_str());
    }
    void StopMusic() override {
        if (CGameSound* sound = CGameSound::GetInstance()) {
            sound->Manager().StopMusic();
        }
    }
    // Request a != 0 switches the vehicles on, b != 0 the pedestrians.
    void TrafficRequest(int32_t request, int32_t value) override {
        MissionTrace("[mission] traffic %d %d", request, value);
        CCityManager::GetInstance().ForwardToTraffic(request, value);
    }
    // The city has no police of its own to reset: the request is traced.
    void PoliceRequest(int32_t request, int32_t value) override {
        MissionTrace("[mission] police %d %d", request, value);
    }
    void ResetUploadCooldown() override {
        if (CSaveManager* save = CSaveManager::GetInstance()) {
            save->ResetUploadCooldown(false);
        }
    }
    void ReportTrophy(int32_t id, int32_t amount, int32_t flag) override {
        MissionTrace("[mission] trophy %d %d %d", id, amount, flag);
        if (CTrophyManager* trophies = CTrophyManager::GetInstance()) {
            trophies->AddProgress(id, amount, flag != 0);
        }
    }
    // The booking and the owed trophies go to the key-value section before
    // the save's next tick, which writes them in one file; the payout's
    // coins and the record's removal go in one write as well. A kill
    // between the two writes leaves the record, and the next load pays.
    void OweMissionTrophies(const MissionTrophyFacts& facts) override {
        CSaveManager* save = CSaveManager::GetInstance();
        if (save == nullptr) {
            return;
        }
        Json::Value owed(Json::objectValue);
        owed["chapter"] = facts.chapter;
        owed["xp"] = facts.experience;
        owed["percent"] = facts.percent;
        owed["kind"] = facts.kind;
        owed["minutes"] = facts.minutes;
        owed["random"] = facts.random;
        owed["number"] = facts.number;
        save->JsonSection().SetValue(kOwedTrophiesKey, owed);
        save->JsonSection().Save();
    }
    void MissionTrophiesPaid() override {
        CSaveManager* save = CSaveManager::GetInstance();
        if (save != nullptr && save->JsonSection().RemoveValue(kOwedTrophiesKey)) {
            save->JsonSection().Save();
        }
    }
    void TrackMission(const std::string& event, const std::string& value,
                      int32_t success) override {
        MissionTrace("[mission] %s %s%s", event.c_str(), value.c_str(),
                  event == "finish" ? (success != 0 ? " success" : " failure") : "");
    }
    // --- The rate prompt ---
    // The save's rated flag is the profile's, the one the main menu's
    // prompt keeps too: once the system's review prompt has been shown the
    // game asks no more. It is stored at once, so a restart does not ask
    // again; without a profile the game counts as not rated.
    bool IsGameRated() override {
        const CProfileSaveSection* profile = RatedProfile();
        return profile != nullptr && profile->reviewAsked;
    }
    void SetGameRated() override {
        if (CProfileSaveSection* profile = RatedProfile()) {
            profile->reviewAsked = true;
            profile->Save();
        }
        MissionTrace("[mission] game rated");
    }
    bool RequestAppReview() override { return ::RequestAppReview(); }

    // The rate prompt's answer is not acted on: the box only asks.
    void ShowConfirmBox(const std::string& text, const std::vector<std::string>& buttons) override {
        MissionTrace("[mission] confirm box \"%s\"", text.c_str());
        CSystemPopupManager* popups = CSystemPopupManager::GetInstance();
        if (popups == nullptr) {
            return;
        }
        std::vector<PopupButton> labels;
        for (size_t i = 0; i < buttons.size(); ++i) {
            labels.push_back({buttons[i], static_cast<int32_t>(i)});
        }
        popups->ShowConfirmBox(text.c_str(), labels, nullptr, nullptr);
    }

private:
    static CProfileSaveSection* RatedProfile() {
        CSaveManager* save = CSaveManager::GetInstance();
        return save != nullptr ? dynamic_cast<CProfileSaveSection*>(&save->Section(SAVE_PROFILE))
                               : nullptr;
    }
    static CHudChapterWidget* ChapterElement() {
        CHudManager* hud = CHudManager::GetInstance();
        return hud != nullptr ? hud->GetChapterWidget() : nullptr;
    }
    static void OnRetry(void* user) { run(static_cast<CGameMissionWorld*>(user)->mRetry); }
    static void OnSkip(void* user) { run(static_cast<CGameMissionWorld*>(user)->mSkip); }
    static void OnGiveUp(void* user) { run(static_cast<CGameMissionWorld*>(user)->mGiveUp); }
    // The choice is moved out first: it may open the screen anew.
    static void run(std::function<void()>& choice) {
        std::function<void()> taken = std::move(choice);
        choice = nullptr;
        if (taken) {
            taken();
        }
    }

    std::function<void()> mRetry;
    std::function<void()> mSkip;
    std::function<void()> mGiveUp;
};

// What a reward row names, in the player's language: the coins by the
// shop's word for them and an item by its title (the catalogue names are
// ids, not words). A name without a text stays as it is.
std::string RewardRowName(const std::string& name) {
    const CTextManager* texts = CTextManager::GetInstance();
    if (name.empty() || texts == nullptr) {
        return name;
    }
    std::string titleId;
    if (name == "Cash" || name == "cash") {
        titleId = "Shop_IAP_Coins";
    } else if (const CItemManager* items = CItemManager::GetInstance()) {
        if (const CItemData* item = items->FindItem(FixedString128(name.c_str()))) {
            titleId = item->GetTitle().c_str();
        }
    }
    const char* text = titleId.empty() ? nullptr : texts->FindString("SHOP", titleId.c_str());
    return text != nullptr && text[0] != '\0' ? std::string(text) : name;
}

}  // namespace

void SetMissionObjectFlag(int32_t id, bool on) {
    const CGameObject* object = FindLiveObject(id);
    if (on && object != nullptr) {
        MissionFlags()[id] = object;
    } else {
        MissionFlags().erase(id);
    }
}

bool HasMissionObjectFlag(int32_t id) {
    auto found = MissionFlags().find(id);
    return found != MissionFlags().end() && found->second == FindLiveObject(id) &&
           found->second != nullptr;
}

void PayOwedMissionTrophies() {
    CSaveManager* save = CSaveManager::GetInstance();
    CQuestManager* quests = CQuestManager::GetInstance();
    // Only once the trophies' own section has loaded: a report before it
    // would be dropped, and the record with it.
    if (save == nullptr || quests == nullptr || !save->AllLoaded()) {
        return;
    }
    const Json::Value owed = save->JsonSection().GetValue(kOwedTrophiesKey);
    if (owed.isNull()) {
        return;
    }
    const auto number = [&owed](const char* key, int32_t fallback) {
        const Json::Value& value = owed.isObject() ? owed[key] : Json::Value::null;
        return value.isInt() ? value.asInt() : fallback;
    };
    MissionTrophyFacts facts;
    facts.chapter = number("chapter", 0);
    facts.experience = number("xp", 0);
    facts.percent = number("percent", 0);
    facts.kind = number("kind", -1);
    facts.minutes = number("minutes", 1);
    facts.random = owed.isObject() && owed["random"].isBool() && owed["random"].asBool();
    facts.number = number("number", 0);
    MissionTrace("[mission] the trophies a booked mission owed are paid (chapter %d, kind %d)",
                 facts.chapter, facts.kind);
    // The tiers' receipts in the save keep a payout that was made already
    // from paying its coins twice.
    IMissionWorld& world = quests->MissionWorld();
    ReportMissionTrophies(world, facts);
    world.MissionTrophiesPaid();
}

void InstallMissionWorld(CQuestManager& quests) {
    static CGameMissionWorld world;
    quests.SetMissionWorld(&world);
    SRewardHooks hooks;
    hooks.currentSuit = [] {
        const CSkillManager* skills = CSkillManager::GetInstance();
        return skills != nullptr ? skills->GetCurrentSuit() : 0;
    };
    hooks.setCoins = [](int32_t coins) {
        if (CEconomy* economy = CEconomy::GetInstance()) {
            economy->SetCoins(coins);
        }
    };
    hooks.showCoinChange = [](int32_t amount, int32_t style, int32_t value) {
        world.ShowCoinChange(amount, style, value);
    };
    // The reward popup is the system popups' (its OK closes it, which runs
    // the main mission's result screen); without them it closes at once.
    hooks.showRewardPopup = [](const std::vector<RewardRow>& rows, std::function<void()> onClose) {
        std::vector<CSystemPopupManager::RewardPopupRow> shown;
        for (const RewardRow& row : rows) {
            MissionTrace("[mission] reward row \"%s\" %d %d", row.name.c_str(), row.base, row.boosted);
            shown.push_back({RewardRowName(row.name), row.base, row.boosted});
        }
        CSystemPopupManager* popups = CSystemPopupManager::GetInstance();
        if (popups == nullptr) {
            if (onClose) {
                onClose();
            }
            return;
        }
        popups->ShowRewardPopup(shown, std::move(onClose));
    };
    hooks.showResultScreen = [](int32_t coins, int32_t chapter, int32_t pending,
                                std::function<void()> onClose) {
        MissionTrace("[mission] result screen %d coins, chapter %d, %d", coins, chapter, pending);
        hud::CIngameHudMenu* state = hud::CIngameHudMenu::GetInstance();
        if (state == nullptr) {
            if (onClose) {
                onClose();
            }
            return;
        }
        state->ShowResults(coins, chapter, pending, 0, onClose, onClose);
    };
    hooks.showArenaTips = [](const std::string& label, const std::string& text, const char*) {
        MissionTrace("[mission] arena notice %s: %s", label.c_str(), text.c_str());
        if (auto* tips = MissionWidget<CHudRuckvaneTipsWidget>(kArenaTipsWidget)) {
            tips->ShowTips(label.c_str(), text.c_str());
        }
    };
    hooks.uiText = MissionUiText;
    // The shards: a reward naming one adds to it, the daily drop is boosted
    // by the shard table's tuning, and booked goods set the shards' counts.
    hooks.addShards = [](const std::string& name, int32_t amount) {
        CCollectionManager* shards = CCollectionManager::GetInstance();
        ShardInfo* shard = shards != nullptr ? shards->FindByName(name) : nullptr;
        if (shard == nullptr) {
            return false;
        }
        shards->AddShards(*shard, amount);
        return true;
    };
    hooks.applyDailyDropBonus = [](const RewardList& list) {
        return CCollectionManager::ApplyDailyDropBonus(CCollectionManager::GetDropTuning(), list);
    };
    hooks.setShardCounts = [](const Json::Value& goods) {
        if (CCollectionManager* shards = CCollectionManager::GetInstance()) {
            shards->SetCountsFromDocument(goods);
        }
    };
    SetRewardHooks(std::move(hooks));
    CQuestManager::InstallRewardHooks(RewardHooks());
}
