#include "demo_level.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "GameDelegate/GameDelegate.h"
#include "application.h"
#include "bosses/boss_screen_effects.h"
#include "bosses/skill_cast_item.h"
#include "catapult_object.h"
#include "chase_waypoint.h"
#include "combat.h"
#include "content.h"
#include "demo_boss_fight.h"
#include "demo_city.h"
#include "demo_enemy_fight.h"
#include "demo_hud_panels.h"
#include "demo_level_camera.h"
#include "demo_ring_props.h"
#include "demo_ring_quest.h"
#include "demo_objects.h"
#include "demo_screens.h"
#include "demo_skill_tutorials.h"
#include "demo_traffic.h"
#include "dock_manager.h"
#include "enemy_hit.h"
#include "enemy_tables.h"
#include "enemy_weapons.h"
#include "fog_of_war.h"
#include "game_object.h"
#include "game_object_hud.h"
#include "game_quest_actions.h"
#include "worlds/game_quest_world.h"
#include "game_sound.h"
#include "hud_combat_hooks.h"
#include "hud_widget_trace.h"
#include "kqf/console.h"
#include "kqf/event.h"
#include "kqf/gl_view.h"
#include "later_screens.h"
#include "level_loading_host.h"
#include "waypoint_ring.h"
#include "ambient_train.h"
#include "hero_library_objects.h"
#include "spawn_group.h"
#include "main_character.h"
#include "motion_component.h"
#include "navigation_mesh.h"
#include "npc_car.h"
#include "object_manager.h"
#include "path_node.h"
#include "physics_debug_lines.h"
#include "player_camera.h"
#include "progression_hooks.h"
#include "quest_manager.h"
#include "quest_service.h"
#include "ruckvane_manager.h"
#include "settings_manager.h"
#include "skill_manager.h"
#include "state_machine.h"
#include "static_collision.h"
#include "vertix/device.h"
#include "vertix/io/file_system.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/video/render_target.h"
#include "vertix/video/video_driver.h"
#include "visual_manager.h"
#include "world.h"

// The framework's touches go to the in-game HUD's controls (and through
// them to the hero), whichever screen is on top; the events go on to the
// other receivers.
// With the trails run, a finger draws a scratch across the screen: one
// screen trail per touch, keyed by the touch.
void DrawTouchTrail(const kqf::TouchEvent& touch) {
    const CDemoLevel* level = CDemoLevel::GetInstance();
    CVisualManager* visual = CVisualManager::GetInstance();
    if (level == nullptr || !level->PlaysTrails() || visual == nullptr) {
        return;
    }
    const int32_t x = kqf::PositionX(touch.position);
    const int32_t y = kqf::PositionY(touch.position);
    const auto key = static_cast<uint32_t>(touch.touchId);
    if (touch.type == kqf::IET_TOUCHPAD_BEGAN) {
        visual->StartScreenTrail(x, y, key, "DefaultScratch");
    } else if (touch.type == kqf::IET_TOUCHPAD_MOVED) {
        visual->MoveScreenTrail(x, y, key);
    } else {
        visual->EndScreenTrail(x, y, key);
    }
}

class CDemoHudInput final : public kqf::EventReceiver {
public:
    bool OnEvent(kqf::CoreEvent& event) override {
        if (event.type == kqf::IET_TOUCHPAD_BEGAN || event.type == kqf::IET_TOUCHPAD_MOVED ||
            event.type == kqf::IET_TOUCHPAD_ENDED) {
            DrawTouchTrail(static_cast<const kqf::TouchEvent&>(event));
        }
        CDemoLevel* level = CDemoLevel::GetInstance();
        if (level != nullptr && event.type == CDemoLevel::kPhotoEvent) {
            level->RequestPhoto();
        }
        if (event.type == kTrophyListEvent) {
            OpenDemoTrophyList();
        }
        StartDemoSkillTutorial(event.type);
        if (event.type == kFacebookGrantEvent) {
            GrantDemoFacebookLogIns();
        }
        TypeDemoRedeemCode(event.type);
        return false;
    }
};

namespace {

// The hero's controller as the graphs' base actions reach it: their control
// flags are the hero's state flags (a hurt reaction's graph state clears the
// flag the blow raised). Carrying, battle entry, dock walks and point modes
// wait for the controller's other parts and do nothing yet.
class CDemoActionHero : public IActionHero {
public:
    void SetControlFlags(int32_t bits, int32_t ownerId) override {
        if (auto* hero = dynamic_cast<CMainCharacter*>(CGameObject::Player())) {
            hero->SetStateFlags(static_cast<uint32_t>(bits), ownerId);
        }
    }
    void ClearControlFlags(int32_t bits, int32_t ownerId) override {
        if (auto* hero = dynamic_cast<CMainCharacter*>(CGameObject::Player())) {
            hero->ClearStateFlags(static_cast<uint32_t>(bits), ownerId);
        }
    }
    void SetCarryTarget(int32_t, int32_t) override {}
    void EnterBattle(bool) override {}
    void GoToDockPoint(int32_t, bool, bool, const std::string&) override {}
    void RequestPointMode(int32_t, bool) override {}
};

// Before the menus' movies, which may take a touch: the trails see every one.
constexpr int32_t kHudInputPriority = 150;

// The dock points as the scene's active camera sees them. Points are picked
// through the sight, not by their screen rectangles, so nothing is projected.
class CDemoDockView final : public IDockView {
public:
    CDemoDockView(vertix::scene::CSceneManager* scene, int32_t width, int32_t height)
        : mScene(scene), mWidth(width), mHeight(height) {}
    bool GetCameraPose(DockCameraPose& pose) const override {
        vertix::scene::ICameraSceneNode* camera =
            mScene != nullptr ? mScene->getActiveCamera() : nullptr;
        if (camera == nullptr) {
            return false;
        }
        pose.position = camera->getAbsoluteMatrix().getTranslation();
        pose.nodeCentre = pose.position;
        pose.target = camera->getTarget();
        pose.frustum = camera->getFrustum();
        return true;
    }
    // The pad's x turns to the right of the direction.
    Vec3 PadToWorld(float x, float, const Vec3& direction, const Vec3& up) const override {
        return direction.crossProduct(up) * x;
    }
    void GetScreenSize(int32_t& width, int32_t& height) const override {
        width = mWidth;
        height = mHeight;
    }
    bool ProjectToScreen(const Vec3&, int32_t&, int32_t&) const override { return false; }

private:
    vertix::scene::CSceneManager* mScene;
    int32_t mWidth;
    int32_t mHeight;
};

// The hero as the dock points ask it: it may grapple to fixed and moving
// points; it aims at its dock target and stands on the point it perches on.
class CDemoDockHero final : public IDockHero {
public:
    bool HasAbility(int32_t ability) const override {
        return ability == kAbilityFixedDock || ability == kAbilityMovingDock;
    }
    int32_t AimedDockId() const override {
        const CMainCharacter* hero = CMainCharacter::GetInstance();
        return hero != nullptr ? hero->dockMoveTargetId : -1;
    }
    int32_t CurrentDockId() const override {
        const CMainCharacter* hero = CMainCharacter::GetInstance();
        return hero != nullptr ? hero->perchDockId : -1;
    }
    int32_t GrappleDockId() const override {
        const CMainCharacter* hero = CMainCharacter::GetInstance();
        return hero != nullptr ? hero->dockAtId : -1;
    }
};

// The level's hooks as far as the demo has managers: none of them, and the
// slow last step does not sleep, so a headless run loads alike everywhere.
class CDemoLevelHooks final : public CGameLevelHooks {
public:
    void Sleep(int32_t) override {}
    void EnableAmbience() override {
        if (SonmoSoundManager* sound = SonmoSoundManager::GetInstance()) {
            sound->EnableAmbience(true);
        }
    }
    // The enemy tables live as long as the level: enemies keep pointers to
    // their records.
    void PrepareLevelManagers() override {
        CGameLevelHooks::PrepareLevelManagers();
        if (EnemyDataTables::Instance() == nullptr) {
            enemyTables = std::make_unique<EnemyDataTables>();
            LoadEnemyTables(*enemyTables);
        }
        if (CTrappedEnemyList::Instance() == nullptr) {
            trappedEnemies = std::make_unique<CTrappedEnemyList>();
        }
        // Read once per level: every enemy's held and thrown weapons share it.
        if (CEnemyWeaponTable::Instance() == nullptr) {
            enemyWeapons = std::make_unique<CEnemyWeaponTable>();
            enemyWeapons->Load();
        }
        // Cast items borrow their records from the table while they fly.
        if (SkillCastItemTable::Instance() == nullptr) {
            castItems = std::make_unique<SkillCastItemTable>();
            LoadSkillCastItems(*castItems);
        }
        CBossScreenEffects::CreateForLevel();
        // The level's quests register before its objects name them; then,
        // as the loading screen does, the progress sync says which of them
        // the player is offered.
        LoadLevelQuestSettings();
        if (CQuestManager* quests = CQuestManager::GetInstance()) {
            quests->SendProgressSync(Json::Value(Json::objectValue));
        }
    }
    // Every object of a quest's level file belongs to that quest.
    void AddQuestObject(const std::string& quest, int32_t objectId) override {
        if (CQuestManager* quests = CQuestManager::GetInstance()) {
            quests->GetQuest(quest)->AddObject(objectId);
        }
    }
    void ResetQuests() override {
        if (CQuestManager* quests = CQuestManager::GetInstance()) {
            quests->Shutdown();
        }
    }
    // The city runs before the objects, after these; its vehicle switch
    // follows the hero.
    void UpdateBeforeObjects(int32_t frameTimeMs) override {
        CNavMesh::GetInstance()->Update();
        GateDemoTraffic();
        CGameLevelHooks::UpdateBeforeObjects(frameTimeMs);
    }
    void UpdateAfterObjects(int32_t frameTimeMs) override {
        if (CBossScreenEffects* screen = CBossScreenEffects::GetInstance()) {
            screen->Update(frameTimeMs);
        }
    }
    void ReleaseLevelManagers() override {
        CBossScreenEffects::DestroyForLevel();
        if (enemyWeapons != nullptr) {
            enemyWeapons->Clear();
        }
        enemyWeapons.reset();
        trappedEnemies.reset();
        enemyTables.reset();
        // After the objects: no cast item may outlive its record.
        castItems.reset();
    }
    // The hero stands where the level's spawn point stands, turned as it
    // is; without one, in the city's middle.
    void PlaceHeroAtStart(CGameObject& hero) override {
        const CGameObject* spawn = FindHeroSpawn();
        if (spawn == nullptr) {
            kqf::Console::Println("[level] no hero spawn point: the hero starts in the middle");
            hero.SetPosition({8000.0f, 8000.0f, 0.0f});
            return;
        }
        hero.SetPosition(spawn->position);
        hero.homePosition = spawn->position;
        hero.rotation = spawn->rotation;
        hero.SetOrientation(spawn->forward, spawn->up, 0);
        kqf::Console::Println("[level] the hero starts at its spawn point (%.0f, %.0f, %.0f)",
                              double(spawn->position.x), double(spawn->position.y),
                              double(spawn->position.z));
    }

private:
    static const CGameObject* FindHeroSpawn();

    std::unique_ptr<EnemyDataTables> enemyTables;
    std::unique_ptr<CTrappedEnemyList> trappedEnemies;
    std::unique_ptr<CEnemyWeaponTable> enemyWeapons;
    std::unique_ptr<SkillCastItemTable> castItems;
};

// The spawn point of objects.objlib that the level places.
constexpr int32_t kDemoHeroSpawnType = 70030;

// The catapult and the pull target start their graphs once the hero comes
// this near (in the plane). A running graph draws on the game's random
// numbers at every update, and the object manager updates every object
// whenever the hero changes grid cell: graphs running from the start would
// change every seeded run of the level, wherever they stand.
constexpr float kWakeDistance = 2500.0f;
constexpr int32_t kDemoPullTargetType = 65014;

void WakeNearGraphs(CGameObjectManager& objects, const CGameObject& hero) {
    for (const auto& [id, object] : objects.Grid().objects) {
        (void)id;
        if (object == nullptr || object->graph == nullptr ||
            object->HasFlags(object_flags::kRunGraph) ||
            (object->typeId != CCatapultObject::kTypeId && object->typeId != kDemoPullTargetType)) {
            continue;
        }
        const float dx = object->position.x - hero.position.x;
        const float dy = object->position.y - hero.position.y;
        if (dx * dx + dy * dy <= kWakeDistance * kWakeDistance) {
            object->SetFlags(object_flags::kRunGraph, true);
        }
    }
}

const CGameObject* CDemoLevelHooks::FindHeroSpawn() {
    CGameObjectManager* objects = CGameObjectManager::GetInstance();
    if (objects == nullptr) {
        return nullptr;
    }
    for (const auto& [id, object] : objects->Grid().objects) {
        (void)id;
        if (object != nullptr && object->typeId == kDemoHeroSpawnType) {
            return object.get();
        }
    }
    return nullptr;
}

// A runaway load (a step that never finishes) ends here.
constexpr int32_t kMaxLoadCalls = 10000;

// The fog's map over the box city (8 blocks of 2000 a side), a fine cell of
// 250 and the city's blocks as its coarse cells.
SFogSettings DemoFogSettings() {
    SFogSettings settings;
    settings.leftUpX = 0.0f;
    settings.leftUpY = 0.0f;
    settings.rightDownX = 16000.0f;
    settings.rightDownY = 16000.0f;
    settings.unitSize = 250.0f;
    settings.colour = 0xFF302820u;
    settings.unlockMin = 1500.0f;
    settings.unlockMax = 1500.0f;
    settings.gridSize = 2000.0f;
    return settings;
}

constexpr int32_t kFogPictureSide = 256;

// The demo's props and its rail and flight-path node of objects.objlib.
constexpr int32_t kDemoCrateType = 70010;
constexpr int32_t kDemoBallType = 70011;
constexpr int32_t kDemoPathNodeType = 70020;

// A node of the demo's rails and flight path: its placement's trailing value
// names the node that follows it, and the train is shown, colliding, along
// the whole track.
class CDemoPathNode final : public CPathNode {
public:
    using CPathNode::CPathNode;
    void ApplyPlacement(const PlacementRecord& record) override {
        CPathNode::ApplyPlacement(record);
        successorId = record.trailingValue;
        hasSection = true;
        sectionFirst = 1;
        sectionValue = 1.0f;
    }
};

// How an object of the level stands after the demo's frames, in words that
// do not depend on how long the frames took: moving objects by what they
// do, resting ones by where they rest.
// Whole units, without a "-0" for a value just below zero.
double Whole(float value) {
    return std::round(double(value)) + 0.0;
}

// Hundredths, without a "-0.00" for a value just below zero.
double Hundredths(float value) {
    return std::round(double(value) * 100.0) / 100.0 + 0.0;
}

std::string DescribeObject(CGameObject& object) {
    char text[320];
    if (const auto* hero = dynamic_cast<const CMainCharacter*>(&object)) {
        const auto* combat = dynamic_cast<const CCharacterCombat*>(hero->combat.get());
        int32_t iconsOnHead = 0;
        for (const SceneNodeRef& icon : hero->senseIcons) {
            const vertix::scene::ISceneNode* parent = icon != nullptr ? icon->getParent() : nullptr;
            iconsOnHead +=
                parent != nullptr && std::strcmp(parent->getName(), "duruduver_head") == 0;
        }
        const bool hands = hero->handNodes[0] != nullptr && hero->handNodes[1] != nullptr;
        std::snprintf(text, sizeof(text),
                      "the hero at (%.0f, %.0f, %.0f), %.0f of %.0f hit points, %zu attacks, "
                      "%zu hurt reactions, %zu enemy effects, %d sense icons on its head, %s, %s",
                      Whole(object.position.x), Whole(object.position.y), Whole(object.position.z),
                      combat != nullptr ? double(combat->hp) : 0.0,
                      combat != nullptr ? double(combat->maxHp) : 0.0, hero->combatInfos.size(),
                      hero->combatHurtInfos.size(), hero->hurtEnemyEffects.size(), iconsOnHead,
                      hands ? "both hands found" : "hands missing",
                      CMainCharacter::GetInstance() == hero ? "current" : "not current");
        return text;
    }
    if (auto* train = dynamic_cast<CAmbientTrain*>(&object)) {
        std::snprintf(text, sizeof(text),
                      "%s train, %zu cars from here, %s, speed %.0f, at (%.0f, %.0f, %.0f)",
                      train->IsHead() ? "the head of a" : "a car of a", train->Chain().size(),
                      train->active != 0 ? "running on its rails" : "stopped", double(train->speed),
                      Whole(object.position.x), Whole(object.position.y), Whole(object.position.z));
        return text;
    }
    if (const auto* helicopter = dynamic_cast<const CPathHelicopter*>(&object)) {
        std::snprintf(
            text, sizeof(text), "helicopter %s its path of %zu samples, at (%.0f, %.0f, %.0f)",
            helicopter->IsPathMoving() ? "flying" : "parked on", helicopter->samples.size(),
            Whole(object.position.x), Whole(object.position.y), Whole(object.position.z));
        return text;
    }
    if (const auto* group = dynamic_cast<const CSpawnGroup*>(&object)) {
        const auto live = std::count_if(group->spawned.begin(), group->spawned.end(),
                                        [](int32_t id) { return id != -1; });
        std::snprintf(text, sizeof(text),
                      "spawn group of %zu types at (%.0f, %.0f, %.0f), %d spawned",
                      group->typeIds.size(), Whole(object.position.x), Whole(object.position.y),
                      Whole(object.position.z), static_cast<int32_t>(live));
        return text;
    }
    if (const auto* cone = dynamic_cast<const CConeTrigger*>(&object)) {
        std::snprintf(text, sizeof(text),
                      "cone trigger of %.0f degrees, %.0f to %.0f units, at (%.0f, %.0f, %.0f)",
                      double(cone->coneAngle), double(cone->minDistance), double(cone->maxDistance),
                      Whole(object.position.x), Whole(object.position.y), Whole(object.position.z));
        return text;
    }
    if (const auto* car = dynamic_cast<const CNpcCar*>(&object)) {
        const char* progress = car->arrived              ? "arrived"
                               : car->Path().size() >= 2 ? "on its way"
                                                         : "waiting";
        std::snprintf(text, sizeof(text), "NPC car at (%.0f, %.0f, %.0f), %s, speed %d, %s",
                      Whole(object.position.x), Whole(object.position.y), Whole(object.position.z),
                      car->HasFlags(object_flags::kVisible) ? "shown" : "hidden", car->WholeSpeed(),
                      progress);
        return text;
    }
    if (const auto* node = dynamic_cast<const CPathNode*>(&object)) {
        std::snprintf(text, sizeof(text), "path node to %d at (%.0f, %.0f, %.0f)",
                      node->successorId, Whole(object.position.x), Whole(object.position.y),
                      Whole(object.position.z));
        return text;
    }
    if (const auto* waypoint = dynamic_cast<const CChaseWaypoint*>(&object)) {
        std::snprintf(text, sizeof(text), "chase waypoint to %d at (%.0f, %.0f, %.0f)",
                      waypoint->nextWaypointId, Whole(object.position.x), Whole(object.position.y),
                      Whole(object.position.z));
        return text;
    }
    std::snprintf(text, sizeof(text), "at (%.0f, %.0f, %.0f)", Whole(object.position.x),
                  Whole(object.position.y), Whole(object.position.z));
    return text;
}

// What a graph of the level would do with its props: the spawn group makes
// its objects and the cone trigger is asked whether the hero stands in it.
void StartLevelProps(CGameObjectManager& objects, uint32_t frame) {
    std::vector<CSpawnGroup*> groups;
    std::vector<const CConeTrigger*> cones;
    for (const auto& [id, object] : objects.Grid().objects) {
        (void)id;
        if (auto* group = dynamic_cast<CSpawnGroup*>(object.get())) {
            groups.push_back(group);
        } else if (const auto* cone = dynamic_cast<const CConeTrigger*>(object.get())) {
            cones.push_back(cone);
        }
    }
    // Spawning adds to the grid: the groups are collected first.
    for (CSpawnGroup* group : groups) {
        group->Spawn();
        std::string made;
        for (const int32_t id : group->spawned) {
            const CGameObject* object = id != -1 ? objects.GetObject(id) : nullptr;
            if (object == nullptr) {
                continue;
            }
            char text[96];
            std::snprintf(text, sizeof(text), "%s%d (type %d) at (%.0f, %.0f, %.0f)",
                          made.empty() ? "" : ", ", object->id, object->typeId,
                          Whole(object->position.x), Whole(object->position.y),
                          Whole(object->position.z));
            made += text;
        }
        kqf::Console::Println("[level] frame %u: spawn group %d spawns %s", frame, group->id,
                              made.empty() ? "nothing" : made.c_str());
    }
    for (const CConeTrigger* cone : cones) {
        const CGameObject* hero = objects.GetPlayer();
        kqf::Console::Println(
            "[level] frame %u: cone trigger %d asked: the hero at (%.0f, %.0f) is %s its cone",
            frame, cone->id, hero != nullptr ? Whole(hero->position.x) : 0.0,
            hero != nullptr ? Whole(hero->position.y) : 0.0,
            cone->IsHeroInCone() ? "in" : "not in");
    }
}

}  // namespace

CDemoLevel::CDemoLevel(std::string fogPng) : TGameGlobal(this), mFogPng(std::move(fogPng)) {
    mFogCanvas = std::make_unique<CFogImageCanvas>(kFogPictureSide, kFogPictureSide, 0xFF3C8C50u);
    mCompose = std::make_unique<CVisualScreenCompose>();
    mEffects = std::make_unique<CVisualEffectServices>();
    mActionScreen = std::make_unique<CVisualActionScreen>();
    mActions = std::make_unique<ActionServices>();
    // The graphs' HUD, quest, mission, script-object, hero-defeat and
    // tutorial actions reach the game's HUD and managers.
    InstallGameActions(*mActions);
    mActions->screen = mActionScreen.get();
    mActionMedia = MakeGameActionMedia();
    mActions->media = mActionMedia.get();
    mActionHero = std::make_unique<CDemoActionHero>();
    mActions->hero = mActionHero.get();
}

CDemoLevel::~CDemoLevel() {
    if (mHudInput != nullptr) {
        CApplication* app = CApplication::PeekInstance();
        if (app != nullptr && app->GetEventManager() != nullptr) {
            app->GetEventManager()->RemoveEventReceiver(mHudInput.get());
        }
    }
    // The game's fog outlives the level and must not keep drawing into the
    // level's canvas.
    if (mFog != nullptr && mFog != mOwnFog.get() && CFogOfWar::GetInstance() == mFog) {
        mFog->SetCanvas(nullptr);
    }
    mFog = nullptr;
    mOwnFog.reset();
    // The objects go with the world's unload; the manager made here goes
    // once they have, then the dock points they may have asked for.
    if (CWorld* world = CWorld::GetInstance()) {
        world->Unload();
    }
    mObjects.reset();
    mDocks.reset();
}

IWorldLevelHooks& CDemoLevel::Hooks() {
    static CDemoLevelHooks hooks;
    return hooks;
}

bool CDemoLevel::Load(vertix::CKqfDevice* device, CWorld& world) {
    if (!Begin(device, world)) {
        return false;
    }
    int32_t left = world.GetStepsLeft();
    for (int32_t calls = 0; left > 0; ++calls) {
        if (calls == kMaxLoadCalls) {
            kqf::Console::Println("[level] load step %d did not finish",
                                  CWorld::kLoadSteps + 1 - left);
            return false;
        }
        const int32_t before = left;
        left = world.LoadStep(kLoadFrameMs);
        for (int32_t step = CWorld::kLoadSteps + 1 - before; step <= CWorld::kLoadSteps - left;
             ++step) {
            kqf::Console::Println("[level] load step %d of %d done", step, CWorld::kLoadSteps);
        }
    }
    Finish(world);
    return true;
}

bool CDemoLevel::Begin(vertix::CKqfDevice* device, CWorld& world) {
    vertix::io::CFileSystem* files = device != nullptr ? device->getFileSystem() : nullptr;
    const std::string archive = std::string(kLevelName) + ".zip";
    // The collision files, the physics-material table and the level object
    // file travel in the level's archive.
    if (files == nullptr || (!veld2::IsArchiveMounted(files, archive.c_str()) &&
                             !files->addZipArchive(archive.c_str(), false, true, 1))) {
        kqf::Console::Println("[level] the level archive \"%s\" can't be mounted", archive.c_str());
        return false;
    }
    // The level's objects stand on the static collision: their ground tests
    // ask the world's collision world.
    ObjectServices services;
    services.sceneRoot = device->getSceneManager() != nullptr
                             ? device->getSceneManager()->getRootSceneNode()
                             : nullptr;
    services.collision = &world.CollisionQueries();
    services.menus = &CGameMenuService::Get();
    // A running arena match scores every defeat (its kill message).
    services.enemyDefeated = [](int32_t objectId) {
        CRuckvaneManager* arena = CRuckvaneManager::GetInstance();
        if (arena != nullptr && arena->IsActive()) {
            arena->OnEnemyKilled(objectId);
        }
    };
    services.compose = mCompose.get();
    services.effects = mEffects.get();
    // The cars' engine loops and every other object sound play through the
    // game's sound manager.
    EnsureSoundManager();
    services.sound = CGameSound::GetInstance();
    services.actions = mActions.get();
    mQuests = MakeGameQuestCatalogue();
    SeedDemoQuests(*mQuests);
    services.quests = mQuests.get();
    services.items = GameHeroItems();
    // The hero's model and hits follow the worn suit.
    services.combatSkills = GameCombatSkills();
    // Enemies with a combat component walk the skill manager's sequences.
    services.skillSequences = CSkillManager::GetInstance();
    // The objects see the HUD manager's own widgets.
    mHud = std::make_unique<CGameObjectHud>();
    services.hud = mHud.get();
    services.realFrameTimeMs = [] {
        const CApplication* app = CApplication::GetInstance();
        return app != nullptr ? app->GetRealDelta() : 0;
    };
    // The hero installs its camera mode on the city's camera stack.
    if (CDemoCity* city = CDemoCity::GetInstance()) {
        services.cameraModes = city->CameraStack();
    }
    // The player camera: the game's controller, which the hero puts on top
    // of the stack and which the hero's calls and the graphs' camera
    // operations reach.
    services.gameCamera = &gamecam::CGameCamera::GetInstance();
    // The objects' camera: the scene's active camera for where it stands
    // and what it projects, the player camera for what they ask of it.
    int32_t width = 0;
    int32_t height = 0;
    vertix::video::IVideoDriver* driver = device->getVideoDriver();
    if (vertix::video::IRenderTarget* screen =
            driver != nullptr ? driver->getScreenRenderTarget(0) : nullptr) {
        width = static_cast<int32_t>(screen->getSize().width);
        height = static_cast<int32_t>(screen->getSize().height);
    }
    mCamera = std::make_unique<CDemoLevelCamera>(device->getSceneManager(), services.gameCamera,
                                                 width, height);
    services.camera = mCamera.get();
    // The scene-file factory's render settings: the "Shader" group says how
    // the hero's model is skinned, as in the object demo.
    if (CSettingsManager* settings = CSettingsManager::GetInstance()) {
        settings->LoadTable("RenderSettings", false);
        services.renderSettings = settings->FindTable(FixedString128("RenderSettings"));
    }
    mObjects = std::make_unique<CGameObjectManager>(services);
    mObjects->SetFactory([](int32_t typeId) -> std::unique_ptr<CGameObjectRoot> {
        // The demo's props rest on the ground; the library's own classes
        // (the train, the helicopter, the trigger, the spawn group, the
        // path nodes) are made as the game makes them.
        if (typeId == kDemoCrateType || typeId == kDemoBallType) {
            return MakeGroundedDemoObject(typeId);
        }
        if (typeId == kDemoPathNodeType) {
            return std::make_unique<CDemoPathNode>(typeId);
        }
        if (typeId == CDemoPanelBoard::kTypeId) {
            return std::make_unique<CDemoPanelBoard>(typeId);
        }
        return CreateGameObject(typeId);
    });

    // The level's dock points are handed to the dock manager as they load.
    mDocks = std::make_unique<CDockManager>();
    mDockHero = std::make_unique<CDemoDockHero>();
    mDockView = std::make_unique<CDemoDockView>(device->getSceneManager(), width, height);
    mDocks->SetHero(mDockHero.get());
    mDocks->SetView(mDockView.get());
    return true;
}

void CDemoLevel::Finish(CWorld& world) {
    // The characters' paths: the navigation mesh of the tiles that the
    // level's list names in its archive, unless the boot's preload loaded it.
    const std::string navList = std::string(kLevelName) + "_NavMesh.xml";
    CNavMesh* navMesh = CNavMesh::GetInstance();
    if (navMesh->GetTileCount() != 0) {
        kqf::Console::Println("[level] navigation mesh: %d tiles, loaded before the level",
                              navMesh->GetTileCount());
    } else if (navMesh->Load(navList.c_str())) {
        kqf::Console::Println("[level] navigation mesh: %d tiles from %s", navMesh->GetTileCount(),
                              navList.c_str());
    } else {
        kqf::Console::Println("[level] navigation mesh: %d tiles from %s, %s",
                              navMesh->GetTileCount(), navList.c_str(),
                              navMesh->LastError().c_str());
    }
    // The fog comes with the loaded level: the load's second step would wait
    // for a rebuild that only the frame's drawing does.
    mFog = CFogOfWar::GetInstance();
    if (mFog == nullptr) {
        mOwnFog = std::make_unique<CFogOfWar>(DemoFogSettings(), nullptr);
        mFog = mOwnFog.get();
    }
    mFog->SetCanvas(mFogCanvas.get());
    // The flight starts as a graph would start it; the train runs by itself.
    for (const auto& [id, object] : mObjects->Grid().objects) {
        (void)id;
        if (auto* helicopter = dynamic_cast<CPathHelicopter*>(object.get())) {
            helicopter->ExecuteAction(nullptr, CPathHelicopter::kActionBuildPath, 0, 0, 0, {});
        }
    }
    // The level is played: the in-game HUD goes on top of the loading
    // screen, its movie's controls taking the touches. A HUD that has left
    // the screens (a hard reset took the play away) is only waiting to be
    // deleted: the new play gets one of its own.
    CIngameHudMenu* shown = CIngameHudMenu::GetInstance();
    if (shown == nullptr || shown->HasLeft()) {
        auto* hud = new CIngameHudMenu();
        CStateMachine::GetGlobal().PushState(hud);
        CMenuBase::ScreenTrail().push_back(hud);
    }
    CApplication* app = CApplication::PeekInstance();
    if (mHudInput == nullptr && app != nullptr && app->GetEventManager() != nullptr) {
        mHudInput = std::make_unique<CDemoHudInput>();
        app->GetEventManager()->AddEventReceiver(mHudInput.get(), kHudInputPriority);
    }
    if (mEnemyFight != nullptr) {
        mEnemyFight->Start(*mObjects);
    }
    if (mBossFight != nullptr) {
        mBossFight->Start(*mObjects);
    }
    if (mTraffic != nullptr) {
        mTraffic->Start(*mObjects);
    }
    if (mRings && mObjects != nullptr) {
        ShowRingCourse();
        if (mRingQuestRun) {
            mRingQuest = std::make_unique<CDemoRingQuest>();
            mRingQuest->Start(*mObjects);
        }
    }
    const CStaticCollision& collision = world.StaticCollision();
    size_t placed = 0;
    for (const auto& [id, object] : mObjects->Grid().objects) {
        (void)id;
        placed += object != nullptr ? 1 : 0;
    }
    kqf::Console::Println(
        "[level] %s loaded: progress %d%%, static collision %s with %zu areas, %zu objects",
        kLevelName, int32_t(world.GetProgress()),
        collision.GetState() == CStaticCollision::kFinished ? "finished" : "not loaded",
        collision.GetAreas().size(), placed);
}

void CDemoLevel::WearDownHeroInStreetFight() {
    const CQuestManager* quests = CQuestManager::GetInstance();
    const CQuest* running = quests != nullptr ? quests->GetRunningQuest() : nullptr;
    CMainCharacter* hero = CMainCharacter::GetInstance();
    if (running == nullptr || !running->IsRandom() || hero == nullptr || hero->combat == nullptr) {
        return;
    }
    mStreetMissionLost = false;
    hero->combat->SetHitPoints(1);
    kqf::Console::Println("[game] the hero is down to 1 hit point in %s", running->name.c_str());
}

void CDemoLevel::Update(int32_t deltaMs) {
    ++mFrames;
    if (mDemoEffects == 1) {
        StartDemoEffects();
    }
    if (const CMainCharacter* hero = CMainCharacter::GetInstance(); hero != nullptr && mObjects) {
        WakeNearGraphs(*mObjects, *hero);
    }
    if (!mFog) {
        return;
    }
    // The fog clears under the camera as it flies over the city.
    mFog->Tick(deltaMs);
    if (mCameraKnown) {
        mFog->UpdateHero(mCameraX, mCameraY, 0.0f);
    }
    mFog->Draw(0);
    TraceCamera();
    TraceHudWidgets(mFrames);
    if (mFrames % 10 == 0) {
        TraceHero();
    }
    TraceChase();
    if (mStreetMissionLost) {
        WearDownHeroInStreetFight();
    }
    if (mRings && mObjects != nullptr) {
        TraceRings();
        if (mRingProps == nullptr) {
            mRingProps = std::make_unique<CDemoRingProps>();
        }
        mRingProps->Update(*mObjects, mFrames);
        if (mRingQuest != nullptr) {
            mRingQuest->Update(*mObjects, mFrames);
        }
    }
    if (mEnemyFight != nullptr && mObjects != nullptr) {
        mEnemyFight->Update(*mObjects, mFrames, deltaMs);
    }
    if (mBossFight != nullptr && mObjects != nullptr) {
        mBossFight->Update(*mObjects, mFrames);
    }
    if (mTraffic != nullptr) {
        mTraffic->Update(mFrames);
    }
    if (mHudPanels != nullptr) {
        mHudPanels->Update(mFrames);
    }
    if (mFrames == kPropsFrame && mObjects != nullptr) {
        if (mLevelProps) {
            StartLevelProps(*mObjects, mFrames);
        }
    }
    if (mFrames == kReportFrame) {
        ReportObjects();
        WriteFogPicture();
    }
}

void CDemoLevel::DrawDebugLines(vertix::video::IVideoDriver* driver,
                                vertix::scene::ICameraSceneNode* camera) {
    CWorld* world = CWorld::GetInstance();
    if (world == nullptr || driver == nullptr || camera == nullptr ||
        driver->getCurrentRenderTarget() == nullptr) {
        return;
    }
    // The level's collision lies in the scene's own space: the lines go to
    // the driver as they are, under the camera's transforms.
    CPhysicsDebugLines* lines =
        world->CollectDebugLines(camera->getAbsoluteMatrix().getTranslation());
    if (lines == nullptr) {
        return;
    }
    driver->setTransform(vertix::video::ETS_PROJECTION, PulledNearer(camera->getProjectionMatrix()),
                         0);
    driver->setTransform(vertix::video::ETS_VIEW, camera->getViewMatrix(), 0);
    driver->setTransform(vertix::video::ETS_WORLD, vertix::core::matrix4(), 0);
    // Plain vertex colours, tested against the scene's depth: a block hides
    // the outlines behind it.
    vertix::Ref<vertix::video::CMaterial> material =
        DepthTestedCopy(driver->get2DMaterial(nullptr, true));
    if (!material) {
        lines->Flush();
        return;
    }
    if (!mDebugViewReported) {
        mDebugViewReported = true;
        kqf::Console::Println("[game] debug view: %d lines, %d of them the navigation mesh's",
                              lines->LineCount(), world->GetNavMeshLineCount());
    }
    driver->setMaterial(material.get());
    CDriverLineTarget target(driver);
    lines->SetTarget(&target);
    lines->Flush();
    lines->SetTarget(nullptr);
}

void CDemoLevel::PlayEnemyFight(std::string ringPng) {
    mEnemyFight = std::make_unique<CDemoEnemyFight>(std::move(ringPng), mTrails);
}

// The effects stand 250 units to each side of the hero, across its facing.
void CDemoLevel::StartDemoEffects() {
    const CMainCharacter* hero = CMainCharacter::GetInstance();
    CVisualManager* visual = CVisualManager::GetInstance();
    if (hero == nullptr || visual == nullptr) {
        return;
    }
    mDemoEffects = 2;
    vertix::core::vector3df side(hero->forward.y, -hero->forward.x, 0.0f);
    if (side.getLengthSQ() < 1e-6f) {
        side = vertix::core::vector3df(1.0f, 0.0f, 0.0f);
    }
    side.normalize();
    const vertix::core::vector3df right = hero->position + side * 250.0f;
    const vertix::core::vector3df left = hero->position - side * 250.0f;
    const int32_t smoke = visual->PlayEffect("demo_smoke", right, true);
    const int32_t ring = visual->PlayBdaeEffect("shock_ring.bdae", left, 1);
    kqf::Console::Println("[game] demo effects: smoke %d, shock ring %d", smoke, ring);
}

void CDemoLevel::PlayBossFight() {
    mBossFight = std::make_unique<CDemoBossFight>();
}

void CDemoLevel::PlayHudPanels() {
    mHudPanels = std::make_unique<CDemoHudPanels>();
}

void CDemoLevel::PlayCollections() {
    mHudPanels = std::make_unique<CDemoHudPanels>("collections_board.graphml");
}

void CDemoLevel::PlayTraffic(bool chase) {
    mTraffic = std::make_unique<CDemoTraffic>(chase);
}

void CDemoLevel::SetCameraPosition(float x, float y) {
    mCameraX = x;
    mCameraY = y;
    mCameraKnown = true;
}

// The HUD's photo widget, whose camera page the hero opens.
constexpr int32_t kPhotoPage = 44;

void CDemoLevel::RequestPhoto() {
    mPhotoRequested = true;
    GameDelegate* delegate = GameDelegate::sharedInstance();
    if (delegate != nullptr && delegate->GetMainView() != nullptr) {
        delegate->GetMainView()->GetDrawable().RequestCapture();
    }
}

void CDemoLevel::TakeRequestedPhoto() {
    if (!mPhotoRequested) {
        return;
    }
    mPhotoRequested = false;
    CMainCharacter* hero = CMainCharacter::GetInstance();
    if (hero == nullptr) {
        kqf::Console::Println("[photo] no hero to take a photo");
        return;
    }
    hero->EnterPhotoMode();
    hero->TakePhoto();
    const std::string path = hero->SavePhoto();
    hero->LeavePhotoMode(false);
    // The shot is taken without the HUD's buttons: its camera page closes
    // as the HUD's back button would close it.
    if (HudWidgetState* page = mHud != nullptr ? mHud->GetWidgetByIndex(kPhotoPage) : nullptr) {
        page->visible = 0;
    }
    // The file's name holds the local time: only where it went is printed.
    kqf::Console::Println("[photo] %s", path.empty() ? "not saved" : "saved in the cache folder");
}

void CDemoLevel::ReportObjects() const {
    kqf::Console::Println("[level] frame %u: the placed objects", mFrames);
    for (const auto& [id, object] : mObjects->Grid().objects) {
        if (object == nullptr) {
            continue;
        }
        const std::string& name = mObjects->GetClassName(object->typeId);
        kqf::Console::Println("[level] %s %d (type %d): %s, state %d",
                              name.empty() ? "(no class)" : name.c_str(), id, object->typeId,
                              DescribeObject(*object).c_str(), object->GetState());
    }
}

void CDemoLevel::TraceHero() const {
    const CMainCharacter* hero = CMainCharacter::GetInstance();
    if (hero == nullptr) {
        return;
    }
    const float speed = hero->motion != nullptr ? hero->motion->GetSpeed() : 0.0f;
    const float fall = hero->motion != nullptr ? hero->motion->fallSpeed : 0.0f;
    kqf::Console::Println("[hero] frame %u: node %d at (%.0f, %.0f, %.0f), speed %.0f, fall %.0f",
                          mFrames, hero->CurrentLeafType(), Whole(hero->position.x),
                          Whole(hero->position.y), Whole(hero->position.z), Whole(speed),
                          Whole(fall));
}

void CDemoLevel::TraceCamera() const {
    const CCameraModeStack* stack = CGameObject::Services().cameraModes;
    if (stack == nullptr || CMainCharacter::GetInstance() == nullptr) {
        return;
    }
    // One CSV row a frame: the camera the hero is filmed with, as the stack
    // applied it (position, pitch, yaw, roll, field of view).
    const SCameraState& state = stack->Result();
    kqf::Console::Println(
        "[camera] %u,%.2f,%.2f,%.2f,%.2f,%.2f,%.2f,%.2f", mFrames, Hundredths(state.position[0]),
        Hundredths(state.position[1]), Hundredths(state.position[2]), Hundredths(state.look[0]),
        Hundredths(state.look[1]), Hundredths(state.look[2]), Hundredths(state.fovDegrees));
}

// The level's rings are shown; the first of the course (the ring no other
// names as its next) wakes, the others wait for the passes before them.
void CDemoLevel::ShowRingCourse() {
    std::map<int32_t, CWaypointRing*> rings;
    std::map<int32_t, bool> named;
    for (const auto& [id, object] : mObjects->Grid().objects) {
        if (CWaypointRing* ring = AsRing(object.get())) {
            rings[id] = ring;
        }
        if (object != nullptr) {
            named[object->GetNextPathNodeId()] = true;
        }
    }
    for (auto& [id, ring] : rings) {
        ring->SetVisible(true);
        if (!named.count(id)) {
            ring->active = 1;
        }
    }
    kqf::Console::Println("[props] ring course: %zu rings shown", rings.size());
}

// Prints each ring whose state changed: woken (with its delay) or passed.
void CDemoLevel::TraceRings() {
    for (const auto& [id, object] : mObjects->Grid().objects) {
        const CWaypointRing* ring = AsRing(object.get());
        if (ring == nullptr) {
            continue;
        }
        const int32_t state = ring->passed ? 2 : ring->active ? 1 : 0;
        int32_t& traced = mRingStates[id];
        if (state == traced) {
            continue;
        }
        traced = state;
        if (state == 2) {
            kqf::Console::Println("[props] frame %d: ring %d passed", mFrames, id);
        } else if (state == 1) {
            kqf::Console::Println("[props] frame %d: ring %d awake, delay %d ms", mFrames, id,
                                  ring->activationDelay);
        }
    }
}

void CDemoLevel::TraceChase() {
    const CMainCharacter* hero = CMainCharacter::GetInstance();
    if (hero == nullptr) {
        return;
    }
    // The chase states: the climb, the waypoint and lane chases, the dash.
    const int32_t leaf = hero->CurrentLeafType();
    const int32_t node = leaf >= 54 && leaf <= 57 ? leaf : -1;
    if (node == mChaseNode && hero->chaseMode == mChaseMode &&
        hero->chaseRunVariant == mChaseLane) {
        return;
    }
    mChaseNode = node;
    mChaseMode = hero->chaseMode;
    mChaseLane = hero->chaseRunVariant;
    kqf::Console::Println(
        "[chase] frame %u: node %d, chase mode %d, lane %d, pull %d at (%.0f, %.0f, %.0f)", mFrames,
        node, mChaseMode, mChaseLane, hero->chaseLane, Whole(hero->position.x),
        Whole(hero->position.y), Whole(hero->position.z));
}

void CDemoLevel::WriteFogPicture() {
    if (mFogPng.empty()) {
        return;
    }
    if (mFogCanvas->WritePng(mFogPng)) {
        kqf::Console::Println("[level] fog of war: %d of %d cells revealed, written to %s",
                              mFog->RevealedCount(), mFog->Cols() * mFog->Rows(), mFogPng.c_str());
    } else {
        kqf::Console::Println("[level] fog of war: could not write %s", mFogPng.c_str());
    }
}
