// The game's side of the scripted mission prop: its hero moves reach the
// live hero and its quest target lands in the quest record of the prop's
// quest.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bc_manager.h"
#include "camera_service.h"
#include "enemy_objects.h"
#include "game_object.h"
#include "worlds/game_props_world.h"
#include "launch_point.h"
#include "limit_zone.h"
#include "motion_component.h"
#include "settings_manager.h"
#include "world.h"
#include "level_loading_host.h"
#include "main_character.h"
#include "mission_prop.h"
#include "object_manager.h"
#include "param_group_set.h"
#include "pipeline_param_types.h"
#include "quest_manager.h"
#include "quest_service.h"
#include "random_quest_giver.h"
#include "tracer_anchors.h"
#include "vertix/io/memory_read_file.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/null_driver.h"
#include "visual_manager.h"

namespace {

class GameMissionPropHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        objects.Services().quests = &quests;
        hero = dynamic_cast<CMainCharacter*>(objects.CreateObject(object_type::kPlayer));
        ASSERT_NE(hero, nullptr);
        ASSERT_EQ(CMainCharacter::Get(), hero);
        hero->position = Vec3(100.0f, 200.0f, 0.0f);
    }
    void TearDown() override { objects.DestroyAllObjects(); }

    CGameObjectManager objects;
    CQuestService quests;
    CMainCharacter* hero = nullptr;
    IMissionPropHost& host = GameMissionPropHost();
};

TEST_F(GameMissionPropHostTest, TheHeroMovesReachTheHero) {
    host.SetCarryTarget(77, 2);
    EXPECT_EQ(hero->carryTargetId, 77);
    EXPECT_EQ(hero->carryMode, 2);

    host.ApproachPoint(Vec3(10.0f, 20.0f, 30.0f));
    EXPECT_EQ(hero->destinationPoint, Vec3(10.0f, 20.0f, 30.0f));
    EXPECT_EQ(hero->destinationOrigin, Vec3(100.0f, 200.0f, 0.0f));
    EXPECT_EQ(hero->behaviourMode, 15);

    hero->pullTargetId = 5;
    host.StartWebDrag(-1);
    EXPECT_EQ(hero->pullTargetId, -1);
}

TEST_F(GameMissionPropHostTest, TheQuestTargetGoesToThePropsQuest) {
    quests.GetQuest("Q");
    CGameObject* prop = objects.CreateObject(65008);
    ASSERT_NE(prop, nullptr);
    prop->names[2] = FixedString("Q");
    host.SetQuestTarget(*prop, 42, "box");
    const QuestState* quest = quests.FindQuest("Q");
    ASSERT_NE(quest, nullptr);
    EXPECT_EQ(quest->targetId, 42);
    EXPECT_EQ(quest->targetTag, FixedString("box"));
    // A prop of no known quest changes nothing.
    prop->names[2] = FixedString("Other");
    host.SetQuestTarget(*prop, 7, "crate");
    EXPECT_EQ(quest->targetId, 42);
    EXPECT_EQ(quests.FindQuest("Other"), nullptr);
}

// The camera's fixed shot, as the prop's scripted views ask it.
class ShotCamera final : public IGameCamera {
public:
    void SetFixedShot(int32_t objectId, const vertix::core::vector3df& from,
                      const vertix::core::vector3df& to, float first, float second,
                      int32_t timeMs) override {
        char line[160];
        std::snprintf(line, sizeof(line), "%d (%g %g %g)->(%g %g %g) %g %g %d", objectId, from.x,
                      from.y, from.z, to.x, to.y, to.z, first, second, timeMs);
        shots.push_back(line);
    }
    std::vector<std::string> shots;
};

// Action 336 reaches the camera: from the prop to its target with the
// default timings when p3 < 0, else from the second object to p3 above the
// target with p1 and p2.
TEST_F(GameMissionPropHostTest, TheScriptedViewIsTheCamerasFixedShot) {
    ShotCamera camera;
    objects.Services().gameCamera = &camera;
    SetMissionPropHost(&host);
    auto* prop = dynamic_cast<CMissionProp*>(objects.CreateObject(65008));
    CGameObject* target = objects.CreateObject(70010);
    CGameObject* second = objects.CreateObject(70010);
    ASSERT_NE(prop, nullptr);
    ASSERT_NE(target, nullptr);
    ASSERT_NE(second, nullptr);
    prop->position = Vec3(1.0f, 2.0f, 3.0f);
    target->position = Vec3(10.0f, 20.0f, 30.0f);
    second->position = Vec3(-5.0f, 0.0f, 7.0f);
    prop->targetRef = target->id;
    prop->secondObjectId = second->id;
    prop->ExecuteAction(nullptr, 336, 700, 900, -1, std::string());
    prop->ExecuteAction(nullptr, 336, 700, 900, 250, std::string());
    const std::string p = std::to_string(prop->id);
    EXPECT_EQ(camera.shots, (std::vector<std::string>{p + " (1 2 3)->(10 20 30) -1 2000 5000",
                                                      p + " (-5 0 7)->(10 20 280) -1 700 900"}));
    SetMissionPropHost(nullptr);
    objects.Services().gameCamera = nullptr;
}

class TrailMaterials : public IMaterialFactory {
public:
    vertix::Ref<vertix::video::CMaterial> createMaterial(vertix::video::IVideoDriver*,
                                                         const std::string&,
                                                         const char*) override {
        vertix::Ref<vertix::video::CMaterialRenderer> renderer(
            new vertix::video::CMaterialRenderer(std::vector<vertix::video::STechnique>(1),
                                                 std::vector<uint8_t>{}, nullptr));
        return vertix::Ref<vertix::video::CMaterial>(new vertix::video::CMaterial(renderer, 0));
    }
};

// A gun's shot draws two trails that follow the objects: the line from the
// bullet to the gun's muzzle node, whose tracer the bullet gets to hold,
// and the streak on the bullet alone, which ends once the bullet is gone.
TEST_F(GameMissionPropHostTest, AShotsTrailsFollowTheBulletAndTheGunsMuzzle) {
    CGameObject* gun = objects.CreateObject(70010);
    CGameObject* bullet = objects.CreateObject(70010);
    ASSERT_NE(gun, nullptr);
    ASSERT_NE(bullet, nullptr);
    EXPECT_EQ(AddGunShotTrails(*bullet, *gun), nullptr);  // no visual manager

    vertix::Ref<vertix::video::CNullDriver> driver(
        new vertix::video::CNullDriver(nullptr, 64, 64));
    vertix::Ref<vertix::scene::CSceneManager> scene(
        new vertix::scene::CSceneManager(driver.get(), nullptr, nullptr));
    CBCManager trails(scene.get(), 128);
    auto visual = std::make_unique<CVisualManager>();
    TrailMaterials materials;
    visual->LoadTrailTable(nullptr, "BC.xml", &materials);
    const std::string xml =
        "<attributes><group name=\"BulletTrailLine\">"
        "<string name=\"BCP_Material\" value=\"MTL(BCTrail, bc_trail.bdae)\"/>"
        "<int name=\"BCP_MaxPointCount\" value=\"2\"/>"
        "<int name=\"BCP_MultiPointTrace\" value=\"1\"/></group>"
        "<group name=\"BulletTrail02\">"
        "<string name=\"BCP_Material\" value=\"MTL(BCTrail, bc_trail.bdae)\"/>"
        "<int name=\"BCP_MaxPointCount\" value=\"16\"/></group></attributes>";
    vertix::Ref<vertix::io::IReadFile> file(new vertix::io::CMemoryReadFile(
        xml.data(), static_cast<int64_t>(xml.size()), "BC.xml", false));
    visual->TrailTable().LoadFromXml(file.get());

    gun->position = Vec3(0.0f, 0.0f, 100.0f);
    bullet->position = Vec3(500.0f, 0.0f, 100.0f);
    vertix::Ref<CTracer> held = AddGunShotTrails(*bullet, *gun);
    ASSERT_NE(held, nullptr);
    ASSERT_EQ(trails.Trails().size(), 2u);
    EXPECT_EQ(trails.Trails()[0]->name, "HeliBullet");
    EXPECT_EQ(trails.Trails()[0]->tracer, held);
    EXPECT_EQ(trails.Trails()[1]->name, "HeliBullet02");
    auto* line = dynamic_cast<CTracerObjectLink*>(held.get());
    auto* streak = dynamic_cast<CTracerObjectAnchor*>(trails.Trails()[1]->tracer.get());
    ASSERT_NE(line, nullptr);
    ASSERT_NE(streak, nullptr);
    EXPECT_EQ(line->ids[0], bullet->id);
    EXPECT_EQ(line->nodes[0], "");
    EXPECT_EQ(line->ids[1], gun->id);
    EXPECT_EQ(line->nodes[1], "dummy_muzzlew");
    EXPECT_EQ(streak->objectId, bullet->id);
    EXPECT_EQ(streak->nodeName, "");

    // The gun has no model: its own position stands for the muzzle.
    Vec3 at;
    line->subTracerIndex = 1;
    ASSERT_TRUE(line->GetVector(TracerKeyPos(), at));
    EXPECT_EQ(at, gun->position);
    line->subTracerIndex = 0;
    ASSERT_TRUE(line->GetVector(TracerKeyPos(), at));
    EXPECT_EQ(at, bullet->position);
    const int32_t bulletId = bullet->id;
    objects.DestroyObject(bulletId);
    ASSERT_TRUE(streak->GetVector(TracerKeyPos(), at));
    EXPECT_EQ(at, Vec3());
    EXPECT_FALSE(streak->active);
    ASSERT_TRUE(line->GetVector(TracerKeyPos(), at));
    EXPECT_EQ(at, Vec3(500.0f, 0.0f, 100.0f));
    visual.reset();
}

// The random quests' director is the givers' first giver, made through the
// registry the first time; a later level's manager gets a giver of its own.
TEST_F(GameMissionPropHostTest, TheRandomQuestsDirectorIsTheFirstGiver) {
    CQuestManager manager;
    InstallPropHosts();
    manager.MakeRandomQuestDirector();
    CRandomQuestGiverRegistry& registry = GameGiverRegistry();
    EXPECT_EQ(CRandomQuestGiverRegistry::Get(), &registry);
    const int32_t first = manager.randomQuestDirectorId;
    ASSERT_NE(first, -1);
    EXPECT_EQ(registry.firstGiverId, first);
    ASSERT_NE(registry.Find(first), nullptr);
    EXPECT_EQ(registry.Find(first)->typeId, CRandomQuestGiver::kTypeId);
    // Once made, the director is not made again.
    manager.MakeRandomQuestDirector();
    EXPECT_EQ(registry.MakeFirstGiver(), first);
    const CQueryTypeId givers(CRandomQuestGiver::kTypeId);
    const CObjectQuery* const predicates[] = {&givers};
    std::vector<CGameObject*> found;
    objects.FindObjects(found, predicates, 1, nullptr, 100);
    EXPECT_EQ(found.size(), 1u);

    objects.DestroyObject(first);
    manager.randomQuestDirectorId = -1;
    manager.MakeRandomQuestDirector();
    const int32_t second = manager.randomQuestDirectorId;
    EXPECT_NE(second, -1);
    EXPECT_NE(second, first);
    EXPECT_EQ(registry.firstGiverId, second);
    EXPECT_NE(registry.Find(second), nullptr);
    EXPECT_EQ(registry.Find(first), nullptr);
}

// The level links neighbouring launch anchors with a launch point; the
// game's hooks put it 500 units to the side of the pair, and without ground
// below 65 under their midpoint. Another kind of link stays where it is.
TEST_F(GameMissionPropHostTest, TheLevelsAnchorLinkIsALaunchPointBesideThePair) {
    CGameLevelHooks hooks;
    CGameObject* marker = objects.CreateObject(CLaunchPoint::kAnchorTypeId);
    auto* point = dynamic_cast<CLaunchPoint*>(objects.CreateObject(CLaunchPoint::kTypeId));
    ASSERT_NE(marker, nullptr);
    ASSERT_NE(point, nullptr);
    hooks.SetLinkEnds(*point, Vec3(1650.0f, 8150.0f, 0.0f), Vec3(2250.0f, 8150.0f, 0.0f), *marker);
    EXPECT_NEAR(point->position.x, 1950.0f, 1e-2f);
    EXPECT_NEAR(point->position.y, 7650.0f, 1e-2f);
    EXPECT_NEAR(point->position.z, -65.0f, 1e-2f);
    EXPECT_EQ(point->midpoint, Vec3(1950.0f, 8150.0f, 0.0f));
    EXPECT_EQ(point->anchorB, Vec3(2250.0f, 8150.0f, 0.0f));

    CGameObject* other = objects.CreateObject(70010);
    ASSERT_NE(other, nullptr);
    other->position = Vec3(1.0f, 2.0f, 3.0f);
    hooks.SetLinkEnds(*other, Vec3(0.0f, 0.0f, 0.0f), Vec3(600.0f, 0.0f, 0.0f), *marker);
    EXPECT_EQ(other->position, Vec3(1.0f, 2.0f, 3.0f));
}

// A hero that walks as the game's character body does.
class WalkingHero : public CGameObject {
public:
    WalkingHero() : CGameObject(object_type::kPlayer) {}
    bool IsPlayer() const override { return true; }
};

CMotionComponentRecord BodyRecord(int32_t bodyKind, const Vec3& size) {
    CMotionComponentRecord values;
    values.bodyKind = bodyKind;
    values.shapeKind = CMotionComponent::kBox;
    values.size = {size.x, size.y, size.z};
    values.setsFlag8 = true;
    values.setsFlag16 = true;
    values.collisionGroup = 1;
    values.collisionMask = 0x37;
    return values;
}

// A physics world with the game's zone host: the walls are the level's
// wall class (an unseen static box 100 wide, 20 thick, 100 high), the hero
// a character box on a floor.
class LimitZoneWallWorld : public ::testing::Test {
protected:
    LimitZoneWallWorld() {
        ObjectServices services;
        services.collision = &world.CollisionQueries();
        objects = std::make_unique<CGameObjectManager>(services);
        EXPECT_TRUE(objects->Grid().Configure(-20000.0f, -20000.0f, 20000.0f, 20000.0f, 1000));
        objects->SetFactory([this](int32_t typeId) -> std::unique_ptr<CGameObject> {
            std::unique_ptr<CGameObject> object;
            const CMotionComponentRecord* record = nullptr;
            if (typeId == object_type::kPlayer) {
                object = std::make_unique<WalkingHero>();
                record = &heroBody;
            } else if (typeId == CLimitZone::kTypeId) {
                object = std::make_unique<CLimitZone>(typeId);
            } else if (typeId == CLimitZone::kWallTypeId) {
                // Shown and filed in the grid, as the wall class's placement
                // has it: an unseen or unfiled object takes no part in the
                // physics.
                object = std::make_unique<CLimitZoneWall>(typeId);
                object->SetFlags(object_flags::kVisible | object_flags::kGridFiled, true);
                record = &wallBody;
            } else {
                object = std::make_unique<CGameObject>(typeId);
                record = &floorBody;
            }
            if (record != nullptr) {
                auto motion = std::make_unique<CMotionComponent>(object.get());
                motion->SetClassRecord(record);
                motion->ApplyRecord(nullptr);
                object->AttachComponent(std::move(motion));
            }
            return object;
        });
        SetLimitZoneHost(&GameLimitZoneHost());
    }
    ~LimitZoneWallWorld() override {
        SetLimitZoneHost(nullptr);
        objects->DestroyAllObjects();
    }

    CGameObject* Place(int32_t typeId, const Vec3& at, const Vec3& scale = Vec3(1, 1, 1)) {
        ObjectClassRecords records;
        PlacementRecord placement;
        placement.position = at;
        placement.scale = scale;
        records.placement = placement;
        return objects->CreateObject(typeId, records);
    }

    void Frame(int32_t ms) {
        objects->BeginFrame();
        objects->UpdateObjects(ms);
        world.Update(ms);
        objects->EndFrame();
        world.StepPhysics();
        world.WaitForPhysics();
    }

    CSettingsManager settings;
    CWorld world;
    CMotionComponentRecord heroBody =
        BodyRecord(CMotionComponent::kCharacter, Vec3(30.0f, 30.0f, 170.0f));
    CMotionComponentRecord wallBody =
        BodyRecord(CMotionComponent::kStatic, Vec3(100.0f, 20.0f, 100.0f));
    CMotionComponentRecord floorBody =
        BodyRecord(CMotionComponent::kStatic, Vec3(8000.0f, 8000.0f, 100.0f));
    // Destroyed first: the bodies leave the world before it goes.
    std::unique_ptr<CGameObjectManager> objects;
};

// The zone (600 by 1200 by 400 round the origin) closes on the hero inside
// it; walking south, he passes under the top wall, which lies flat over
// the zone, and is stopped by the south wall at y = -600, while the same
// walk in an asleep zone, which raises no walls, takes him past it.
TEST_F(LimitZoneWallWorld, AClosedZonesWallsStopTheHero) {
    for (const bool awake : {true, false}) {
        SCOPED_TRACE(awake ? "awake zone" : "asleep zone");
        ASSERT_NE(Place(70010, Vec3(0.0f, 0.0f, -100.0f)), nullptr);
        auto* zone = dynamic_cast<CLimitZone*>(
            Place(CLimitZone::kTypeId, Vec3(0.0f, 0.0f, 0.0f), Vec3(6.0f, 12.0f, 4.0f)));
        ASSERT_NE(zone, nullptr);
        zone->active = awake ? 1 : 0;
        CGameObject* hero = Place(object_type::kPlayer, Vec3(0.0f, 400.0f, 1.0f));
        ASSERT_NE(hero, nullptr);
        for (int32_t frame = 0; frame < 10; ++frame) {
            Frame(33);
        }
        ASSERT_EQ(zone->IsClosed(), awake);
        if (awake) {
            ASSERT_EQ(zone->WallIds().size(), 5u);
            const CGameObject* south = objects->GetObject(zone->WallIds()[1]);
            ASSERT_NE(south, nullptr);
            EXPECT_NEAR(south->position.y, -600.0f, 1e-3f);
            ASSERT_NE(south->motion, nullptr);
            ASSERT_NE(south->motion->GetBody(), nullptr);
            // The body stands where the wall does, not where it was made.
            EXPECT_NEAR(south->motion->GetBody()->GetPosition().y, -600.0f, 1e-2f);
            EXPECT_NEAR(south->motion->GetBody()->GetPosition().z, 200.0f, 1e-2f);
        }
        hero->motion->SetDirection(Vec3(0.0f, -1.0f, 0.0f));
        hero->motion->SetSpeed(500.0f);
        for (int32_t frame = 0; frame < 80; ++frame) {
            Frame(33);
        }
        if (awake) {
            EXPECT_GT(hero->position.y, -600.0f);
            EXPECT_LT(hero->position.y, -500.0f);
        } else {
            EXPECT_LT(hero->position.y, -800.0f);
        }
        objects->DestroyAllObjects();
    }
}

}  // namespace
