#include "worlds/game_arena_world.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "application.h"
#include "battle_form.h"
#include "city_manager.h"
#include "combat.h"
#include "csv_table.h"
#include "enemy_objects.h"
#include "worlds/game_leaderboard_world.h"
#include "game_object.h"
#include "game_save_sections.h"
#include "game_sound.h"
#include "hud_boss_bar.h"
#include "hud_countdown.h"
#include "hud_manager.h"
#include "hud_popups.h"
#include "hud_score.h"
#include "ingame_hud_state.h"
#include "item_manager.h"
#include "kqf/console.h"
#include "main_character.h"
#include "motion_component.h"
#include "object_manager.h"
#include "online_manager.h"
#include "path_node.h"
#include "player_camera.h"
#include "quest_manager.h"
#include "ruckvane_manager.h"
#include "save_game.h"
#include "server_online_manager.h"
#include "system_popups.h"
#include "text_manager.h"
#include "trophy_manager.h"
#include "tutorial_manager.h"
#include "vertix/device.h"
#include "vertix/io/file_system.h"
#include "vertix/io/read_file.h"

namespace {

// An arena table is a few kilobytes; anything near this is damage.
constexpr int64_t kMaxTableBytes = int64_t{64} << 20;

// The leaderboard the arena's scores go to.
constexpr const char* kArenaLeaderboard = "Leaderboard_ABS";
// The name a score shows when the account has none of its own.
constexpr const char* kDefaultDisplayName = "Player";

CCharacterCombat* HeroCombat() {
    CMainCharacter* hero = CMainCharacter::Get();
    return hero != nullptr ? dynamic_cast<CCharacterCombat*>(hero->combat.get()) : nullptr;
}

CHudWidget* ArenaHudWidget(int32_t index) {
    CHudManager* hud = CHudManager::GetInstance();
    return hud != nullptr ? hud->GetWidget(index) : nullptr;
}

CHudCountdown* Countdown() {
    return dynamic_cast<CHudCountdown*>(ArenaHudWidget(22));
}

// The arena's view of the game: the hero, the level's objects, the HUD's
// widgets, the texts, the tutorial and the online manager, each reached
// through its own global when it exists. What the game has no home for yet
// keeps the interface's harmless default.
class CGameArenaWorld final : public IArenaWorld {
public:
    // The tables come from the mounted archives, through the engine's file
    // system, as the other text tables do.
    bool LoadTable(const char* fileName, CCsvTable& table) override {
        CApplication* app = CApplication::PeekInstance();
        vertix::CKqfDevice* device = app != nullptr ? app->GetDevice() : nullptr;
        vertix::io::CFileSystem* files = device != nullptr ? device->getFileSystem() : nullptr;
        const vertix::Ref<vertix::io::IReadFile> file =
            files != nullptr ? files->createAndOpenFile(fileName) : nullptr;
        if (!file) {
            return false;
        }
        const int64_t size = file->getSize();
        if (size < 0 || size > kMaxTableBytes) {
            return false;
        }
        std::string text(static_cast<size_t>(size), '\0');
        if (size > 0 && file->read(text.data(), static_cast<uint32_t>(size)) != size) {
            return false;
        }
        table.Parse(text);
        return true;
    }
    int32_t StoryChapter() override {
        const CQuestManager* quests = CQuestManager::GetInstance();
        return quests != nullptr ? quests->GetChapter() : 0;
    }

    bool ObjectPosition(int32_t id, SArenaVec& out) override {
        const CGameObject* object = FindLiveObject(id);
        if (object == nullptr) {
            return false;
        }
        out = {object->position.x, object->position.y, object->position.z};
        return true;
    }
    bool ObjectExists(int32_t id) override { return FindLiveObject(id) != nullptr; }
    // A class's size is its placed objects' (the level scales each one it
    // places): an enemy made from the class alone would keep the model's
    // own scale, a sliver of the fighters around it. It takes the scale of
    // the level's enemy of its type when there is one.
    int32_t CreateObject(int32_t typeId) override {
        CGameObjectManager* objects = CGameObjectManager::GetInstance();
        int32_t id = 0;
        CGameObject* made = objects != nullptr ? objects->CreateObject(typeId, &id) : nullptr;
        if (made == nullptr) {
            kqf::Console::Println("[arena] no object of type %d could be made", typeId);
            return 0;
        }
        for (const CGameObject* placed : objects->EnemyObjects()) {
            if (placed != nullptr && placed != made && placed->typeId == typeId &&
                !mMade.count(placed->id)) {
                made->SetScale(placed->scale);
                break;
            }
        }
        // The level files what it places in the object grid, where the
        // hero's blows look for what they strike: an object made here is
        // filed too, or no blow would ever reach it.
        made->SetFlags(object_flags::kGridFiled, true);
        mMade.insert(id);
        return id;
    }
    // Behaviour on: the object's graph runs.
    void SetObjectBehaviour(int32_t id, bool on) override {
        if (CGameObject* object = FindLiveObject(id)) {
            object->SetFlags(object_flags::kRunGraph, on);
        }
    }
    // A wave's enemy takes the wave's hit points (its maximum with them);
    // its score value is the arena's to keep, as enemies have none of their
    // own to set.
    // A damage above 0 becomes the enemy's attack power (a boss, given -1,
    // keeps its own attacks).
    void SetCombatValues(int32_t id, int32_t hitPoints, int32_t damage,
                         int32_t points) override {
        CGameObject* object = FindLiveObject(id);
        if (object == nullptr) {
            return;
        }
        mPoints[id] = points;
        if (auto* combat = dynamic_cast<CCharacterCombat*>(object->combat.get())) {
            combat->maxHp = std::max(combat->maxHp, static_cast<float>(hitPoints));
            combat->SetHp(static_cast<float>(hitPoints));
        }
        if (auto* enemy = dynamic_cast<CEnemy*>(object); enemy != nullptr && damage > 0) {
            enemy->SetAttackPower(damage);
        }
    }
    int32_t ObjectScoreValue(int32_t id) override {
        auto found = mPoints.find(id);
        return found != mPoints.end() ? found->second : 0;
    }
    void SetDetection(int32_t id, float radius, float range) override {
        if (auto* enemy = dynamic_cast<CEnemy*>(FindLiveObject(id))) {
            enemy->detectRange = static_cast<int32_t>(radius);
            enemy->detectHeight = static_cast<int32_t>(range);
        }
    }
    // As the level's spawn groups place what they make, the body goes along
    // (the next physics step would otherwise carry the object back to where
    // its class placed it) and the object shows. It stays in state 0, as
    // the level's own fighters do: the hero's blows search the grid's cells,
    // which leave an object of state 1 to the global list, so a woken enemy
    // could never be struck. It is near the hero, where the cells update.
    void PlaceObject(int32_t id, const SArenaVec& at) override {
        if (CGameObject* object = FindLiveObject(id)) {
            object->PlaceAt({at.x, at.y, at.z});
            object->ApplyMovement();
            object->SetVisible(true);
            // The level's fighters run their graphs only once a fight wakes
            // them; an arena enemy is made for the fight.
            object->SetFlags(object_flags::kRunGraph, true);
        }
    }
    void SetObjectVisible(int32_t id, bool visible) override {
        if (CGameObject* object = FindLiveObject(id)) {
            object->SetVisible(visible);
        }
    }
    void ExpireObject(int32_t id) override {
        mPoints.erase(id);
        mMade.erase(id);
        if (CGameObject* object = FindLiveObject(id)) {
            object->SetLifetime(0);
        }
    }
    // The guest boss joins the fight it has stood beside through its intro.
    void StartGuestFight(int32_t id) override {
        if (auto* boss = dynamic_cast<CEnemy*>(FindLiveObject(id))) {
            boss->Engage(true);
            kqf::Console::Println("[arena] guest boss %d joins the fight", id);
        }
    }

    bool HasHero() override { return CMainCharacter::Get() != nullptr; }
    bool HeroPosition(SArenaVec& out) override {
        const CMainCharacter* hero = CMainCharacter::Get();
        if (hero == nullptr) {
            return false;
        }
        out = {hero->position.x, hero->position.y, hero->position.z};
        return true;
    }
    void HeroForward(float& x, float& y) override {
        const CMainCharacter* hero = CMainCharacter::Get();
        x = hero != nullptr ? hero->forward.x : 1.0f;
        y = hero != nullptr ? hero->forward.y : 0.0f;
        if (x == 0.0f && y == 0.0f) {
            x = 1.0f;
        }
    }
    void PlaceHero(const SArenaVec& at) override {
        if (CMainCharacter* hero = CMainCharacter::Get()) {
            hero->PlaceAt({at.x, at.y, at.z});
            hero->ApplyMovement();
        }
    }
    int32_t HeroAbilityFlags() override {
        const CMainCharacter* hero = CMainCharacter::Get();
        return hero != nullptr ? static_cast<int32_t>(hero->abilityMask) : 0;
    }
    void SetHeroAbilityFlags(int32_t flags) override {
        if (CMainCharacter* hero = CMainCharacter::Get()) {
            hero->abilityMask = static_cast<uint32_t>(flags);
        }
    }
    void SetHeroArenaByte(bool on) override {
        if (CMainCharacter* hero = CMainCharacter::Get()) {
            hero->arenaByte = on ? 1 : 0;
        }
    }
    void SetHeroOutsideArenaByte(bool on) override {
        if (CMainCharacter* hero = CMainCharacter::Get()) {
            hero->outsideArenaByte = on ? 1 : 0;
        }
    }
    int32_t HeroCutsceneState() override {
        const CMainCharacter* hero = CMainCharacter::Get();
        return hero != nullptr ? hero->cutsceneState : 0;
    }
    void SetHeroCutsceneState(int32_t state) override {
        if (CMainCharacter* hero = CMainCharacter::Get()) {
            hero->cutsceneState = state;
        }
    }
    // A match starts with the hero aiming at nothing it had before: its
    // seven target references and the owned state flag 8 are let go.
    void ClearHeroTargets() override {
        if (CMainCharacter* hero = CMainCharacter::Get()) {
            hero->lastCombatTargetId = -1;
            hero->grappleTargetId = -1;
            hero->hintTargetId = -1;
            hero->interactionTargetId = -1;
            hero->dockMoveTargetId = -1;
            hero->pullTargetId = -1;
            hero->carryTargetId = -1;
            hero->stateFlags &= ~8u;
            hero->flagOwnerId = -1;
        }
    }
    // The level's two attacker lists are the hero's formation's attack
    // timer tables: (enemy count up to which it holds, delay) in pairs.
    void SetAttackerLists(const int32_t (&first)[6], const int32_t (&second)[6]) override {
        CMainCharacter* hero = CMainCharacter::Get();
        auto* form = hero != nullptr ? dynamic_cast<CBattleForm*>(hero->formation.get()) : nullptr;
        if (form == nullptr) {
            return;
        }
        std::vector<CBattleForm::TimerPair> minTable;
        std::vector<CBattleForm::TimerPair> maxTable;
        for (int32_t i = 0; i < 6; i += 2) {
            minTable.emplace_back(first[i], first[i + 1]);
            maxTable.emplace_back(second[i], second[i + 1]);
        }
        form->SetAttackTimerTable(minTable, maxTable);
        kqf::Console::Println("[arena] attacker lists %d %d %d, %d %d %d", first[1], first[3],
                              first[5], second[1], second[3], second[5]);
    }

    void FocusCameraOnObject(int32_t id, int32_t ms, float blend) override {
        gamecam::CGameCamera::GetInstance().FocusOnTarget(id, ms, false, 0.0f, 1.0f, false, true,
                                                          180.0f, -1, 0.0f, blend);
    }
    // The boss and guest-boss intros: a held shot of the point from the
    // distance given, blended in over the first time.
    void LookAt(const SArenaVec& at, int32_t ms, int32_t distance, int32_t blendMs) override {
        gamecam::CGameCamera::GetInstance().LookAtPoint({at.x, at.y, at.z}, static_cast<float>(ms),
                                                        static_cast<float>(blendMs), distance);
    }
    int32_t HeroMaxHitPoints() override {
        const CCharacterCombat* combat = HeroCombat();
        return combat != nullptr ? static_cast<int32_t>(combat->maxHp) : 0;
    }
    void RecomputeHeroMaxHitPoints() override {
        if (CCharacterCombat* combat = HeroCombat()) {
            combat->RecomputeMaxHp();
        }
    }
    void SetHeroHitPoints(int32_t hitPoints) override {
        if (CCharacterCombat* combat = HeroCombat()) {
            combat->SetHp(static_cast<float>(hitPoints));
        }
    }
    void AddHeroHitPoints(int32_t hitPoints) override {
        if (CCharacterCombat* combat = HeroCombat()) {
            combat->AddHp(static_cast<float>(hitPoints));
        }
    }
    bool IsHeroEffectActive(int32_t effect) override {
        const CMainCharacter* hero = CMainCharacter::Get();
        return hero != nullptr && hero->IsItemEffectActive(effect);
    }
    // A boost lasts the match: its effect runs until the match end removes it.
    void SetHeroEffect(int32_t effect, int32_t value) override {
        if (CMainCharacter* hero = CMainCharacter::Get()) {
            hero->StartItemEffect(effect, INT32_MAX, value);
        }
    }
    void RemoveHeroEffect(int32_t effect) override {
        CMainCharacter* hero = CMainCharacter::Get();
        if (hero != nullptr && hero->IsItemEffectActive(effect)) {
            hero->EndItemEffect(effect);
        }
    }

    bool HasHud() override { return CHudManager::GetInstance() != nullptr; }
    void ShowHudWidget(int32_t index, bool shown) override {
        if (CHudWidget* widget = ArenaHudWidget(index)) {
            if (shown) {
                widget->Show();
            } else {
                widget->Hide();
            }
        }
    }
    void SetScore(int32_t score) override {
        if (auto* widget = dynamic_cast<CHudArenaScoreWidget*>(ArenaHudWidget(50))) {
            widget->SetValue(score, true);
        }
    }
    void ShowBanner(const std::string& text) override {
        kqf::Console::Println("[arena] banner \"%s\"", text.c_str());
        if (auto* widget = dynamic_cast<CHudArenaBannerWidget*>(ArenaHudWidget(48))) {
            widget->ShowText(text.c_str());
        }
    }
    void ShowLevel(int32_t cycle, int32_t level) override {
        if (auto* widget = dynamic_cast<CHudArenaLevelWidget*>(ArenaHudWidget(49))) {
            widget->ShowLevel(cycle, level);
        }
    }
    int32_t CountdownRemaining() override {
        const CHudCountdown* countdown = Countdown();
        return countdown != nullptr ? countdown->GetRemaining() : 0;
    }
    void StartCountdown(int32_t ms) override {
        if (CHudCountdown* countdown = Countdown()) {
            countdown->Start(ms, 0);
        }
    }
    // The added time pours in with the countdown's own add-time display.
    void AddCountdown(int32_t ms) override {
        if (CHudCountdown* countdown = Countdown()) {
            countdown->Start(countdown->GetRemaining(), ms);
        }
    }
    void HideCountdown() override {
        if (CHudCountdown* countdown = Countdown()) {
            countdown->Hide();
        }
    }
    // Its decline submits the score, its revive brings the hero back.
    void ShowReviveOffer(int32_t owned, int32_t ms) override {
        kqf::Console::Println("[arena] revive offer: %d owned, %d ms", owned, ms);
        if (auto* revive = dynamic_cast<CReviveWidget*>(ArenaHudWidget(38))) {
            revive->Show(
                owned,
                [](CReviveWidget*) {
                    if (CRuckvaneManager* arena = CRuckvaneManager::GetInstance()) {
                        arena->SubmitScore();
                    }
                },
                [] {
                    if (CRuckvaneManager* arena = CRuckvaneManager::GetInstance()) {
                        arena->OnReviveAccepted();
                    }
                },
                nullptr);
        }
    }
    // The system popups' confirm box: its first button sends the score
    // again, its second gives the match up.
    void ShowRetryQuestion(const std::string& text, const std::string& yes,
                           const std::string& no) override {
        kqf::Console::Println("[arena] question \"%s\" (%s, %s)", text.c_str(), yes.c_str(),
                              no.c_str());
        CSystemPopupManager* popups = CSystemPopupManager::GetInstance();
        if (popups == nullptr) {
            return;
        }
        std::vector<PopupButton> buttons(2);
        buttons[0].label = yes;
        buttons[0].resultValue = 0;
        buttons[1].label = no;
        buttons[1].resultValue = 1;
        popups->ShowConfirmBox(
            text.c_str(), buttons,
            [](int32_t choice, void*) {
                if (CRuckvaneManager* arena = CRuckvaneManager::GetInstance()) {
                    arena->OnTimeoutChoice(choice);
                }
            },
            nullptr);
    }
    // The results menu over the play, with the four texts; closing it opens
    // the leaderboard and arena screen.
    void ShowResult(const std::string& stage, const std::string& kills, const std::string& previous,
                    const std::string& score) override {
        kqf::Console::Println("[arena] result screen: stage %s, kills %s, previous %s, score %s",
                              stage.c_str(), kills.c_str(), previous.c_str(), score.c_str());
        if (hud::CIngameHudMenu* play = hud::CIngameHudMenu::GetInstance()) {
            play->ShowResultsTexts(
                stage, kills, previous, score,
                [] {
                    if (hud::CIngameHudMenu* hud = hud::CIngameHudMenu::GetInstance()) {
                        hud->SetRequest(hud::kRequestLeaderboard);
                    }
                },
                nullptr);
        }
    }

    // The text is a translation's: the checked formatter lets it through
    // only with the one int it is given.
    std::string WaveText(int32_t wave) override { return ArenaWaveText(wave); }
    std::string Text(const char* section, const char* id) override {
        const CTextManager* texts = CTextManager::GetInstance();
        const char* text = texts != nullptr ? texts->GetString(section, id) : nullptr;
        return text != nullptr ? text : id;
    }

    void SetTutorialStep(int32_t step) override {
        if (CTutorialManager* tutorial = CTutorialManager::GetInstance()) {
            tutorial->SetStep(static_cast<uint32_t>(step));
        }
    }
    bool TutorialTipShowing() override {
        const CTutorialManager* tutorial = CTutorialManager::GetInstance();
        return tutorial != nullptr && tutorial->IsActive();
    }

    int32_t OwnedItems(const char* name) override {
        const CItemManager* items = CItemManager::GetInstance();
        return items != nullptr ? items->GetOwnedCount(FixedString128(name)) : 0;
    }
    void PostLeaderboardScore(int32_t score, ScoreReply reply) override {
        COnlineManager* online = COnlineManager::GetInstance();
        if (online == nullptr) {
            reply(ONLINE_RESULT_OFFLINE, kArenaScoreRequest, Json::Value());
            return;
        }
        // The server session files it under the log-in's own name and
        // credential on the lobby game server.
        if (auto* session = dynamic_cast<CServerOnlineManager*>(online)) {
            auto shared = std::make_shared<ScoreReply>(std::move(reply));
            const int32_t queued = session->PostLeaderboardScore(
                score,
                [shared](const COnlineResponse& response) {
                    (*shared)(response.result, kArenaScoreRequest, response.response);
                },
                nullptr, nullptr);
            if (queued != 0) {
                (*shared)(queued, kArenaScoreRequest, Json::Value());
            }
            return;
        }
        // The score is filed under the account the login named; a session
        // that named no display name shows the board's default one.
        const std::string name =
            online->DisplayName().empty() ? kDefaultDisplayName : online->DisplayName();
        online->PostLeaderboardScore(
            score, name, online->Credential(), kArenaLeaderboard,
            [reply = std::move(reply)](int32_t result, const Json::Value& response) {
                reply(result, kArenaScoreRequest, response);
            });
    }

    void SetArenaAmbience(bool on) override {
        if (CGameSound* sound = CGameSound::GetInstance()) {
            sound->Manager().SetArenaAmbience(on);
        }
    }
    // Request 2 takes the vehicles and pedestrians away and stops them, 1
    // lets them come back.
    void CityRequest(int32_t vehicles, int32_t pedestrians) override {
        CCityManager& city = CCityManager::GetInstance();
        if (vehicles == 1 || pedestrians == 1) {
            city.ForwardToTraffic(vehicles == 1 ? 1 : 0, pedestrians == 1 ? 1 : 0);
        }
        if (vehicles == 2 || pedestrians == 2) {
            city.ForwardStopToTraffic(vehicles == 2 ? 2 : 0, pedestrians == 2 ? 2 : 0);
        }
        kqf::Console::Println("[arena] traffic request %d %d", vehicles, pedestrians);
    }
    void SetQuestArenaFlag(bool on) override {
        if (CQuestManager* quests = CQuestManager::GetInstance()) {
            quests->arenaFight = on;
        }
    }
    void AddTrophyProgress(int32_t trophy, int32_t amount) override {
        kqf::Console::Println("[arena] trophy %d +%d", trophy, amount);
        if (CTrophyManager* trophies = CTrophyManager::GetInstance()) {
            trophies->AddProgress(trophy, amount, true);
        }
    }
    // The flag is the profile section's; it is written once, when first set.
    void SetArenaPlayedFlag() override {
        CSaveManager* save = CSaveManager::GetInstance();
        auto* profile = save != nullptr
                            ? dynamic_cast<CProfileSaveSection*>(&save->Section(SAVE_PROFILE))
                            : nullptr;
        if (profile != nullptr && !profile->arenaModeFlag) {
            profile->arenaModeFlag = true;
            profile->Save();
            kqf::Console::Println("[arena] arena played");
        }
    }
    void ResetUploadCooldown() override {
        if (CSaveManager* save = CSaveManager::GetInstance()) {
            save->ResetUploadCooldown(false);
        }
    }
    // Only queued, in the save: the leaderboard screen grants them when it
    // shows them.
    void QueueGifts(const Json::Value& document) override {
        QueueArenaGifts(document);
        const Json::Value& gifts = document.isObject() ? document["gifts"] : document;
        kqf::Console::Println("[arena] gifts queued: %u",
                              gifts.isArray() || gifts.isObject() ? gifts.size() : 0u);
    }

    void Log(const std::string& line) override {
        kqf::Console::Println("[arena] %s", line.c_str());
    }

private:
    // The score value of each enemy the arena made, by id.
    std::map<int32_t, int32_t> mPoints;
    // The ids of the objects the arena made and has not expired.
    std::set<int32_t> mMade;
};

// No enemy state walks the navigation mesh's paths yet: an engaged enemy
// with the attack token runs straight at its target until it stands well
// inside its chase range, and the others walk to the key points the hero's
// formation gives them, as in the level's street fight.
constexpr float kArenaWalkSpeed = 300.0f;
constexpr float kArenaRunSpeed = 500.0f;
constexpr float kArenaChaseStop = 0.75f;

bool RunAtTarget(CEnemy& enemy, int32_t dt) {
    const CGameObject* target = enemy.combat != nullptr ? enemy.combat->GetTarget() : nullptr;
    if (target == nullptr || enemy.motion == nullptr || enemy.battleRole != battle_role::kAttack) {
        return false;
    }
    const CMainCharacter* hero = CMainCharacter::Get();
    if (hero != nullptr && hero->HoldsInFinisher(enemy)) {
        return false;
    }
    if (enemy.chaseFlag != 1) {
        enemy.motion->SetSpeed(0.0f);
        return true;
    }
    Vec3 to = target->position - enemy.position;
    to.z = 0.0f;
    const float left = to.getLength() - enemy.chaseRange * kArenaChaseStop;
    if (left <= 0.0f) {
        enemy.motion->SetSpeed(0.0f);
        return true;
    }
    enemy.motion->SetDirection(to / to.getLength());
    enemy.motion->SetSpeed(std::min(kArenaRunSpeed, left * 1000.0f / static_cast<float>(dt)));
    return true;
}

}  // namespace

void UpdateGameArenaEnemies(int32_t ms) {
    CRuckvaneManager* arena = CRuckvaneManager::GetInstance();
    // The hero reports no fall of its own: during a match its hit points
    // reaching 0 is its defeat, told the quests (which hand it to the
    // arena) once a fall; a revive's hit points arm the next.
    static bool heroDown = false;
    if (arena == nullptr || !arena->IsActive()) {
        heroDown = false;
        return;
    }
    const CCharacterCombat* combat = HeroCombat();
    const bool down = combat != nullptr && combat->hp <= 0.0f;
    if (down && !heroDown) {
        heroDown = true;
        if (CQuestManager* quests = CQuestManager::GetInstance()) {
            quests->OnHeroDefeated();
        }
    } else if (!down) {
        heroDown = false;
    }
    if (ms <= 0 || !arena->IsActive()) {
        return;
    }
    for (int32_t id : arena->Director().WaveEnemies()) {
        auto* enemy = dynamic_cast<CEnemy*>(FindLiveObject(id));
        if (enemy != nullptr && enemy->HasFlags(object_flags::kRunGraph) && enemy->IsEngaged() &&
            !RunAtTarget(*enemy, ms)) {
            enemy->WalkToDestination(ms, kArenaWalkSpeed);
        }
    }
}

IArenaWorld& GameArenaWorld() {
    static CGameArenaWorld world;
    return world;
}

bool MoveEngagedEnemy(CEnemy& enemy, int32_t ms) {
    if (ms <= 0 || !enemy.HasFlags(object_flags::kRunGraph) || !enemy.IsEngaged()) {
        return false;
    }
    if (!RunAtTarget(enemy, ms)) {
        enemy.WalkToDestination(ms, kArenaWalkSpeed);
    }
    return true;
}
