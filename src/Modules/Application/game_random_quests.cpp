// The game's side of the random street missions: the object manager's
// objects, the hero, the cut-scene manager, the economy, the quest speech
// bubble and the "strID" table, and the pool's loading at level creation.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "application.h"
#include "cutscene_manager.h"
#include "dock_manager.h"
#include "battle_form.h"
#include "combat.h"
#include "economy.h"
#include "enemy_objects.h"
#include "ingame_hud_screen.h"
#include "ingame_hud_state.h"
#include "game_action_hud.h"
#include "worlds/game_arena_world.h"
#include "game_object.h"
#include "worlds/game_hud_world.h"
#include "game_quest_actions.h"
#include "worlds/game_quest_world.h"
#include "worlds/game_route_world.h"
#include "game_trace.h"
#include "hud_countdown.h"
#include "hud_manager.h"
#include "hud_minimap.h"
#include "hud_quest_dialog.h"
#include "hud_timed_counters.h"
#include "kqf/console.h"
#include "main_character.h"
#include "mission_prop.h"
#include "motion_component.h"
#include "object_services.h"
#include "named_enums.h"
#include "object_manager.h"
#include "path_node.h"
#include "quest_manager.h"
#include "quest_objects.h"
#include "random_quest.h"
#include "random_quest_generator.h"
#include "wave_spawner.h"

namespace {

// The quest speech bubble of the HUD.
constexpr int32_t kQuestBubbleWidget = 18;
constexpr int32_t kRandomQuestCountdownWidget = 22;
constexpr int32_t kKillCounterWidget = 51;
// A negative size of the graphs' colour actions stands for this one.
constexpr int32_t kQuestColourSize = 5;

class CGameRandomQuestWorld final : public IRandomQuestWorld {
public:
    IQuestRouteWorld* RouteWorld() override { return &GameQuestRouteWorld(); }
    bool HasCityRoute() override { return GameQuestRouteWorld().RouteListed(); }
    int32_t CreateObject(int32_t typeId) override {
        CGameObjectManager* objects = CGameObjectManager::GetInstance();
        const CGameObject* made = objects != nullptr ? objects->CreateObject(typeId) : nullptr;
        return made != nullptr ? made->id : -1;
    }
    void PlayCutscene(const std::string& name) override {
        if (CCutsceneManager* cutscenes = CCutsceneManager::GetInstance()) {
            cutscenes->PlayByName(name, -1);
        }
    }
    // A scene that never started (the level has none of the name) is done.
    bool IsCutsceneDone(const std::string& /*name*/) override {
        const CCutsceneManager* cutscenes = CCutsceneManager::GetInstance();
        return cutscenes == nullptr || !cutscenes->IsPlaying();
    }
    int32_t HeroExperience() override {
        const CEconomy* economy = CEconomy::GetInstance();
        return economy != nullptr ? economy->GetXP() : 0;
    }
    void PlaceObject(int32_t id, float x, float y, float z, float faceX, float faceY) override {
        CGameObject* object = FindLiveObject(id);
        if (object == nullptr) {
            return;
        }
        object->MoveTo(Vec3(x, y, z));
        object->ApplyMovement();
        if (faceX != 0.0f || faceY != 0.0f) {
            object->FaceDirection(Vec3(faceX, faceY, 0.0f), 0);
        }
    }
    void SetQuestTags(int32_t id, const std::string& quest, const std::string& objective,
                      bool bothPairs, bool thirdField) override {
        CGameObject* object = FindLiveObject(id);
        if (object == nullptr) {
            return;
        }
        object->names[0] = FixedString(quest);
        object->names[1] = FixedString(objective);
        if (bothPairs || thirdField) {
            object->names[2] = FixedString(quest);
        }
        if (bothPairs) {
            object->names[3] = FixedString(objective);
        }
    }
    void DestroyObject(int32_t id) override {
        CGameObjectManager* objects = CGameObjectManager::GetInstance();
        if (objects != nullptr && FindLiveObject(id) != nullptr) {
            objects->DestroyObject(id);
        }
    }
    int32_t HeroId() override {
        const CMainCharacter* hero = CMainCharacter::Get();
        return hero != nullptr ? hero->id : -1;
    }
    int32_t ObjectType(int32_t id) override {
        const CGameObject* object = FindLiveObject(id);
        return object != nullptr ? object->typeId : 0;
    }
    void SetObjectFacing(int32_t id, float x, float y) override {
        CGameObject* object = FindLiveObject(id);
        if (object != nullptr && (x != 0.0f || y != 0.0f)) {
            object->FaceDirection(Vec3(x, y, 0.0f), 0);
            object->ApplyMovement();
        }
    }
    void SetCountsForQuest(int32_t id, int32_t value) override {
        if (CGameObject* object = FindLiveObject(id)) {
            object->countsForObjective = value != 0 ? 1 : 0;
        }
    }
    // A quest marker shows on the minimap as the quest's marker kind and
    // belongs to the quest's objective; a quest object keeps both as its
    // own too, which its conditions and marker actions read.
    void SetMarkerValues(int32_t id, int32_t kind, const std::string& quest,
                         const std::string& objective) override {
        CGameObject* object = FindLiveObject(id);
        if (object == nullptr) {
            return;
        }
        object->markerKind = kind;
        object->names[0] = FixedString(quest);
        object->names[1] = FixedString(objective);
        if (auto* marker = dynamic_cast<CQuestObject*>(object)) {
            marker->questName = FixedString(quest);
            marker->secondName = FixedString(objective);
            marker->values[1] = kind;
        }
    }
    // A camp enemy takes its side and leads a formation of its own.
    void SetUpCampEnemy(int32_t id, int32_t side) override {
        CEnemy* enemy = Enemy(id);
        if (enemy == nullptr) {
            return;
        }
        enemy->campSide = side;
        auto form = std::make_unique<CBattleForm>();
        form->Init(enemy);
        enemy->formation = std::move(form);
    }
    // Bit 0 of the combat component's hit flags, which every recorded hit
    // raises; read once: it is cleared as it is seen.
    bool TakeEnemyHit(int32_t id) override {
        CGameObject* object = FindLiveObject(id);
        auto* combat =
            object != nullptr ? dynamic_cast<CCharacterCombat*>(object->combat.get()) : nullptr;
        if (combat == nullptr || (combat->hitFlags & 1) == 0) {
            return false;
        }
        combat->ClearFlags(1);
        return true;
    }
    int32_t EnemyQuestCommand(int32_t id) override {
        const CEnemy* enemy = Enemy(id);
        return enemy != nullptr ? enemy->questCommand : 0;
    }
    void SetEnemyQuestCommand(int32_t id, int32_t command) override {
        if (CEnemy* enemy = Enemy(id)) {
            enemy->questCommand = command;
        }
    }
    // -1 (or an id that names nothing) clears the target.
    void SetCombatTarget(int32_t id, int32_t target) override {
        CGameObject* object = FindLiveObject(id);
        if (object != nullptr && object->combat != nullptr) {
            object->combat->SetTarget(target != -1 ? FindLiveObject(target) : nullptr);
        }
    }
    void SendEnemyTo(int32_t id, float x, float y, float z, float faceX, float faceY) override {
        CEnemy* enemy = Enemy(id);
        if (enemy == nullptr) {
            return;
        }
        enemy->previousMovementMode = enemy->movementMode;
        enemy->movementMode = 1;
        enemy->moveDestination = Vec3(x, y, z);
        enemy->moveTarget = Vec3(x, y, z);
        if (faceX != 0.0f || faceY != 0.0f) {
            enemy->FaceDirection(Vec3(faceX, faceY, 0.0f), 0);
        }
    }
    void ResetFormation(int32_t npc) override {
        CGameObject* object = FindLiveObject(npc);
        if (object == nullptr || object->formation == nullptr) {
            return;
        }
        const std::vector<int32_t> members = object->formation->memberIds;
        for (int32_t member : members) {
            object->formation->RemoveMember(member);
        }
    }
    void JoinFormation(int32_t npc, int32_t enemy) override {
        CGameObject* object = FindLiveObject(npc);
        if (object == nullptr || object->formation == nullptr || FindLiveObject(enemy) == nullptr) {
            return;
        }
        std::vector<int32_t>& members = object->formation->memberIds;
        if (std::find(members.begin(), members.end(), enemy) == members.end()) {
            members.push_back(enemy);
        }
    }
    bool HeroHeading(float& x, float& y) override {
        const CMainCharacter* hero = CMainCharacter::Get();
        if (hero == nullptr) {
            return false;
        }
        x = hero->forward.x;
        y = hero->forward.y;
        return true;
    }
    // The filter object's motion gives the ray its group and mask; an
    // object without one looks with the default filter.
    bool CastRay(int32_t filter, float x, float y, float z, float dx, float dy, float dz,
                 float& hitX, float& hitY, float& hitZ) override {
        ICollisionWorld* collision = CGameObject::Services().collision;
        if (collision == nullptr) {
            return false;
        }
        int32_t group = CMotionComponent::kDefaultGroup;
        int32_t mask = CMotionComponent::kDefaultMask;
        if (const CGameObject* object = FindLiveObject(filter);
            object != nullptr && object->motion != nullptr) {
            group = object->motion->group;
            mask = object->motion->mask;
        }
        const vertix::core::vector3df from(x, y, z);
        const vertix::core::vector3df to(x + dx, y + dy, z + dz);
        vertix::core::vector3df hit;
        vertix::core::vector3df normal;
        if (!collision->RayTest(from, to, group, mask, hit, normal)) {
            return false;
        }
        hitX = hit.x;
        hitY = hit.y;
        hitZ = hit.z;
        return true;
    }
    void ClearObjectFlags(int32_t id, uint32_t flags) override {
        if (CGameObject* object = FindLiveObject(id)) {
            object->SetFlags(flags, false);
        }
    }
    // The new-mission light of the in-game minimap, and the hero's line.
    void LightMiniMap() override {
        if (CHudMiniMap* map = MiniMap()) {
            map->ShowLight();
        }
    }
    void PlayHeroVoice(const std::string& event) override { PlayGameHudVoice(event.c_str()); }
    void ShowSearchArea(float x, float y, int32_t radius) override {
        if (CHudMiniMap* map = MiniMap()) {
            map->ShowCircleMask(vertix::core::vector3df(x, y, 0.0f), radius);
        }
    }
    void HideSearchArea() override {
        if (CHudMiniMap* map = MiniMap()) {
            map->HideCircleMask();
        }
    }
    void HideKillCounter() override {
        const CHudManager* hud = CHudManager::GetInstance();
        if (auto* counter = hud != nullptr ? dynamic_cast<CHudKillCounterWidget*>(
                                                 hud->GetWidget(kKillCounterWidget))
                                           : nullptr) {
            counter->HideNow();
        }
    }
    void SetGuideTarget(int32_t id) override {
        CHudMiniMap* map = MiniMap();
        if (map == nullptr) {
            return;
        }
        if (id == -1) {
            map->ClearGuideTarget();
        } else {
            map->SetGuideTarget(id, 0, 0);
        }
    }
    void ClearHeroFlag8() override {
        if (CMainCharacter* hero = CMainCharacter::Get()) {
            hero->SetFlags(8, false);
        }
    }
    void AttachEffect(int32_t id, const std::string& effect) override {
        if (CGameObject* object = FindLiveObject(id)) {
            object->AttachEffect(effect, true, std::string(), true, Vec3());
        }
    }
    void SetActiveState(int32_t id, int32_t state) override {
        if (CGameObject* object = FindLiveObject(id)) {
            object->SetActiveState(state);
        }
    }
    // A quest graph pushed onto a street mission's character is what drives
    // it: the object's graphs run from the next update on, starting from the
    // new graph's first node.
    void SetScriptGraph(int32_t id, const std::string& graph) override {
        if (CGameObject* object = FindLiveObject(id)) {
            object->SetScriptGraph(graph);
            object->SetFlags(object_flags::kRunGraph, true);
        }
    }
    // Switching an object on or off: its visible flag, model, effects and
    // looping sounds, its body in the physics world, and, when asked, the
    // enabled byte that lets its update run its components and graphs.
    void SetEnabled(int32_t id, bool on, bool writeByte) override {
        CGameObject* object = FindLiveObject(id);
        if (object == nullptr) {
            return;
        }
        object->SetVisible(on);
        if (object->motion != nullptr) {
            object->motion->SetEnabled(on);
        }
        if (writeByte) {
            object->active = on ? 1 : 0;
        }
    }
    // The set-ups' colour is switched on at the graphs' default size.
    void SetObjectColour(int32_t id, const std::string& colour) override {
        if (CGameObject* object = FindLiveObject(id)) {
            ApplyQuestColour(*object, true, colour, kQuestColourSize);
        }
    }
    // A looping sound event on the object, heard within `parameter` units.
    void PlayObjectSound(int32_t id, const std::string& event, int32_t loop,
                         int32_t parameter) override {
        if (CGameObject* object = FindLiveObject(id)) {
            object->PlaySoundEvent(event, std::string(), loop, std::string(),
                                   static_cast<float>(parameter));
        }
    }
    // The camp's group controller is the wave spawner: its trigger radius,
    // the enemy types it sends, and the camp's own enemies as members it
    // waits to see beaten. Any other object is left alone.
    void SetUpGroupController(int32_t id, int64_t radiusSquared,
                              const std::vector<int32_t>& types) override {
        if (auto* spawner = dynamic_cast<CWaveSpawner*>(FindLiveObject(id))) {
            spawner->triggerRadiusSq = static_cast<float>(radiusSquared);
            spawner->enemyTypes = types;
        }
    }
    // A gang fight (a mission prop) lists its members as the prop's linked
    // ids and takes the member's quest name (its third name) when asked.
    void AddControllerMember(int32_t controller, int32_t member, bool copyThirdTag) override {
        CGameObject* controlling = FindLiveObject(controller);
        const CGameObject* joining = FindLiveObject(member);
        if (controlling == nullptr || joining == nullptr) {
            return;
        }
        if (auto* fight = dynamic_cast<CMissionProp*>(controlling)) {
            if (std::find(fight->linkedIds.begin(), fight->linkedIds.end(), member) ==
                fight->linkedIds.end()) {
                fight->linkedIds.push_back(member);
            }
            if (copyThirdTag) {
                fight->names[2] = joining->names[2];
            }
            return;
        }
        auto* spawner = dynamic_cast<CWaveSpawner*>(controlling);
        if (spawner != nullptr && std::find(spawner->spawned.begin(), spawner->spawned.end(),
                                            member) == spawner->spawned.end()) {
            spawner->spawned.push_back(member);
        }
    }
    // The grab zones riding on the object take the street mission's mark.
    void MarkGrabZones(int32_t id) override {
        const CGameObject* object = FindLiveObject(id);
        CDockManager* docks = CDockManager::GetInstance();
        if (object != nullptr && docks != nullptr) {
            docks->MarkObjectZones(*object);
        }
    }
    // The HUD's target arrow (widget 32) on the object, shown animated
    // (state 1).
    void PointTargetArrow(int32_t id) override {
        if (FindLiveObject(id) == nullptr) {
            return;
        }
        if (CHudManager* hud = CHudManager::GetInstance();
            hud != nullptr && hud->GetWidget(32) != nullptr) {
            hud->GetWidget(32)->ShowAnimated(true);
        }
        CGameActionHud::Get().SetArrowTarget(id, 1);
    }
    // The hero may pick the object up and carry it (mode 0).
    void SetCarryTarget(int32_t id) override {
        CMainCharacter* hero = CMainCharacter::Get();
        if (hero != nullptr && FindLiveObject(id) != nullptr) {
            hero->SetCarryTarget(id, 0);
        }
    }
    // The object stands: no speed, no fall speed or acceleration.
    void StopMotion(int32_t id) override {
        CGameObject* object = FindLiveObject(id);
        if (object != nullptr && object->motion != nullptr) {
            object->motion->SetSpeed(0.0f);
            object->motion->SetSpeedAndAcceleration(0, 0);
        }
    }
    void ClearEnabledByte(int32_t id) override {
        if (CGameObject* object = FindLiveObject(id)) {
            object->active = 0;
        }
    }
    // Beaten: the defeat mark, or no hit points left of a fighter that had
    // some (a plain strike takes the last ones without marking the defeat).
    bool IsObjectDead(int32_t id) override {
        const CGameObject* object = FindLiveObject(id);
        if (object == nullptr) {
            return false;
        }
        const auto* combat = dynamic_cast<const CCharacterCombat*>(object->combat.get());
        return object->defeated != 0 || (combat != nullptr && combat->maxHp > 0.0f &&
                                          combat->hp <= 0.0f);
    }
    void PlayAnimation(int32_t id, const std::string& clip) override {
        if (CGameObject* object = FindLiveObject(id)) {
            object->PlayAnimation(clip, true, true, 0);
        }
    }
    void PlaySound2D(const std::string& event) override { PlayHudSound(event.c_str()); }
    // The mission clock, widget 22.
    void StartCountdown(int32_t ms) override {
        const CHudManager* hud = CHudManager::GetInstance();
        auto* clock =
            hud != nullptr
                ? dynamic_cast<CHudCountdown*>(hud->GetWidget(kRandomQuestCountdownWidget))
                : nullptr;
        if (clock != nullptr) {
            clock->Start(ms, 0);
        }
    }
    void KeepOnlySpeaker(int32_t speaker) override {
        if (CHudQuestDialog* bubble = Bubble()) {
            bubble->KeepOnlySpeaker(speaker);
        }
    }
    void AddDialogueLine(int32_t speaker, const std::string& section, const std::string& textId,
                         int32_t showMs, int32_t pauseMs) override {
        if (CHudQuestDialog* bubble = Bubble()) {
            bubble->AddLine(speaker, section.c_str(), textId.c_str(), showMs, pauseMs);
        }
    }
    void ShowDialogue() override {
        if (CHudQuestDialog* bubble = Bubble()) {
            bubble->Show();
        }
    }
    int32_t TextIdRow(const std::string& name) override {
        return GetEnumValue("strID", name.c_str());
    }
    std::string TextIdName(int32_t row) override { return GetEnumValueName("strID", row).c_str(); }
    std::vector<int32_t> TextIdRowsBetween(int32_t first, int32_t last) override {
        return GetEnumValuesBetween("strID", first, last);
    }
    // The generator's lines are the run's own: the console shows them, and
    // a trace sink (a test's) sees them too.
    void Trace(const std::string& line) override {
        kqf::Console::Println("%s", line.c_str());
        GameTrace("%s", line.c_str());
    }
    // The frame clock, which steps by the fixed frame time in runs that must
    // repeat, so that a seeded pass repeats with them.
    uint32_t ClockSeconds() override {
        const CApplication* application = CApplication::PeekInstance();
        return application != nullptr ? static_cast<uint32_t>(application->GetClockMs() / 1000) : 0;
    }

private:
    static CEnemy* Enemy(int32_t id) { return dynamic_cast<CEnemy*>(FindLiveObject(id)); }
    static CHudMiniMap* MiniMap() {
        const hud::CIngameHudMenu* state = hud::CIngameHudMenu::GetInstance();
        const CIngameHudScreen* screen = state != nullptr ? state->GetHudScreen() : nullptr;
        return screen != nullptr ? screen->GetMiniMap() : nullptr;
    }
    static CHudQuestDialog* Bubble() {
        const CHudManager* hud = CHudManager::GetInstance();
        return hud != nullptr ? dynamic_cast<CHudQuestDialog*>(hud->GetWidget(kQuestBubbleWidget))
                              : nullptr;
    }
};

}  // namespace

void LoadLevelRandomQuests(CQuestManager& quests) {
    static CGameRandomQuestWorld world;
    CRandomQuestGenerator& generator = quests.RandomQuests();
    generator.SetWorld(&world);
    generator.ReadSettings();
    if (generator.LoadRandomQuests()) {
        kqf::Console::Println("[random] %zu street missions in the pool", generator.pool.size());
    }
}

void UpdateGameStreetMissions(int32_t ms) {
    CQuestManager* quests = CQuestManager::GetInstance();
    if (quests == nullptr || quests->IsArenaActive()) {
        return;
    }
    static bool heroDown = false;
    const CMainCharacter* hero = CMainCharacter::Get();
    const auto* combat =
        hero != nullptr ? dynamic_cast<const CCharacterCombat*>(hero->combat.get()) : nullptr;
    const bool down = combat != nullptr && combat->maxHp > 0.0f && combat->hp <= 0.0f;
    if (!down) {
        heroDown = false;
    } else if (!heroDown && quests->IsAnyQuestRunning()) {
        heroDown = true;
        quests->OnHeroDefeated();
    }
    CQuest* running = quests->GetRunningQuest();
    if (running == nullptr || !running->IsRandom()) {
        return;
    }
    for (int32_t id : static_cast<CRandomQuest*>(running)->spawnedIds) {
        if (auto* enemy = dynamic_cast<CEnemy*>(FindLiveObject(id))) {
            MoveEngagedEnemy(*enemy, ms);
        }
    }
}
