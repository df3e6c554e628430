// The controller on a real hero: what the camera reads of it, and the hero's
// own camera calls reaching the game's controller.
#include <gtest/gtest.h>

#include "camera_drivers.h"
#include "camera_settings.h"
#include "hero_doubles.h"
#include "object_type_table.h"
#include "player_camera.h"

namespace {

using gamecam::Vec3;

CMainCharacter* MakeHero(HeroWorld& w, const Vec3& where) {
    auto* hero = dynamic_cast<CMainCharacter*>(w.world.Create(object_type::kPlayer, where));
    EXPECT_NE(hero, nullptr);
    hero->motion = std::make_unique<CMotionComponent>(hero);
    return hero;
}

TEST(HeroCamera, ReadsTheCurrentHero) {
    HeroWorld w;
    const gamecam::CHeroCameraSubject subject;
    int32_t type = -1;
    EXPECT_FALSE(subject.GetStateType(type));  // no hero yet
    EXPECT_EQ(subject.Position(), Vec3());

    CMainCharacter* hero = MakeHero(w, Vec3(100.0f, 200.0f, 300.0f));
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(subject.Position(), Vec3(100.0f, 200.0f, 300.0f));
    EXPECT_FALSE(subject.GetStateType(type));  // no graph runs
    Vec3 point;
    EXPECT_FALSE(subject.CameraPoint(point));  // no model, no "camerapoint"
    EXPECT_TRUE(subject.IsIngameHudOnTop());
    w.menus.top = nullptr;
    EXPECT_FALSE(subject.IsIngameHudOnTop());

    EXPECT_FALSE(subject.IsFighting());
    hero->stateFlags |= 1u;
    EXPECT_TRUE(subject.IsFighting());
    hero->motion->SetSpeed(700.0f);
    EXPECT_FLOAT_EQ(subject.Speed(), 700.0f);
    hero->wallCameraTurnTime = 0.25f;
    EXPECT_FLOAT_EQ(subject.PendingWallLanding(), 0.25f);

    gamecam::ICameraSubject::Target target;
    EXPECT_FALSE(subject.GetCombatTarget(target));
    CGameObject* enemy = w.Fighter(40000, Vec3(0.0f, 500.0f, 0.0f), 50.0f);
    hero->combat = std::make_unique<CCharacterCombat>(hero, nullptr);
    hero->combat->SetTarget(enemy);
    ASSERT_TRUE(subject.GetCombatTarget(target));
    EXPECT_EQ(target.typeId, 40000);
}

// What bosses set on the hero reaches the camera: the scripted sequence,
// the fight mode of the first-phase electric boss's fight only, and the
// search-range factor, which widens the camera's land search range.
TEST(HeroCamera, ReadsWhatBossesSetOnTheHero) {
    HeroWorld w;
    const gamecam::CHeroCameraSubject subject;
    EXPECT_EQ(subject.ScriptedSequence(), 0);  // no hero yet
    EXPECT_EQ(subject.FightMode(), 0);
    EXPECT_FLOAT_EQ(subject.SearchRangeFactor(), 1.0f);

    CMainCharacter* hero = MakeHero(w, Vec3(0.0f, 0.0f, 0.0f));
    ASSERT_NE(hero, nullptr);
    hero->scriptedSequence = 24;
    EXPECT_EQ(subject.ScriptedSequence(), 24);

    struct FightCase {
        bool bossFight;
        int32_t kind;
        int32_t mode;
    };
    for (const FightCase& c : {FightCase{false, 0, 0}, FightCase{true, 1, 1},
                               FightCase{false, 1, 0}, FightCase{true, 6, 0}}) {
        hero->bossFightMode = c.bossFight;
        hero->bossFightKind = c.kind;
        EXPECT_EQ(subject.FightMode(), c.mode) << c.bossFight << " kind " << c.kind;
    }

    const gamecam::CGameCamera& camera = gamecam::CGameCamera::GetInstance();
    // 3000 away lies past the plain range (the default 1500 + 500) and well
    // within 80 times it.
    EXPECT_FALSE(camera.IsWithinLandSearchRange(3000.0f));
    hero->searchRangeFactor = 80.0f;
    EXPECT_FLOAT_EQ(subject.SearchRangeFactor(), 80.0f);
    EXPECT_TRUE(camera.IsWithinLandSearchRange(3000.0f));
}

TEST(HeroCamera, TheHerosWallCallsReachTheGamesController) {
    HeroWorld w;
    CMainCharacter* hero = MakeHero(w, Vec3(0.0f, 0.0f, 0.0f));
    ASSERT_NE(hero, nullptr);
    auto table = std::make_unique<CParamGroupSet>();
    table->GetOrCreateGroup("switch").SetFloat(FixedString128("wall_to_ground"), 0.4f);
    w.settings.AdoptTable("CameraGlobalSetting", std::move(table));

    gamecam::CGameCamera& camera = gamecam::CGameCamera::GetInstance();
    ASSERT_EQ(::CGameCamera::GetInstance(), &camera);
    camera.Init();  // as the hero's construction does: the global times
    EXPECT_FLOAT_EQ(camera.wallToGroundBlend, 0.4f);

    hero->WallMoveToGround();
    EXPECT_FLOAT_EQ(camera.upAxisProgress, 0.0f);
    EXPECT_TRUE(camera.upProgress.active);
    EXPECT_FLOAT_EQ(camera.upProgress.rate * 1000.0f, 1.0f / 0.4f);
    ::CGameCamera::SetInstance(nullptr);
}

TEST(HeroCamera, TheHerosPhotoModeRunsThePhotoCamera) {
    HeroWorld w;
    CMainCharacter* hero = MakeHero(w, Vec3(0.0f, 0.0f, 0.0f));
    ASSERT_NE(hero, nullptr);
    gamecam::CGameCamera& camera = gamecam::CGameCamera::GetInstance();
    ::CGameCamera::SetInstance(&camera);  // an earlier test may have taken it out
    camera.Init();
    camera.PhotoDriver().yawChannel.SetTarget(BLEND_SNAP, 0, 99.0f, 0.0f);

    hero->EnterPhotoMode();
    EXPECT_TRUE(camera.photoMode);
    // The photo camera starts from the view the player saw.
    EXPECT_FLOAT_EQ(camera.PhotoDriver().yawChannel.value, camera.LastOutput().yaw);
    hero->LeavePhotoMode(true);
    EXPECT_FALSE(camera.photoMode);
    ::CGameCamera::SetInstance(nullptr);
}

}  // namespace

namespace {

// The Borax boss as the camera sees it until the boss itself exists: a game
// object with a state number and a focus point.
class BoraxStandIn : public CGameObject, public gamecam::ICameraFramedBoss {
public:
    BoraxStandIn() : CGameObject(40026) {}
    int32_t CameraBossState() const override { return state; }
    Vec3 CameraFocusPoint() const override { return focus; }
    int32_t state = 3;
    Vec3 focus{0.0f, 900.0f, 250.0f};
};

TEST(HeroCamera, ReadsTheHudsDragAndPadAndObjectsWhileTheyLive) {
    HeroWorld w;
    CMainCharacter* hero = MakeHero(w, Vec3(0.0f, 0.0f, 0.0f));
    ASSERT_NE(hero, nullptr);
    const gamecam::CHeroCameraSubject subject;

    // A finger on the camera's drag area moves 12 right and 7 up in a frame.
    CHudControlDriver& controls = w.hud.controls;
    controls.Activate(CHudControlDriver::kCameraDrag);
    ASSERT_TRUE(controls.Press(CHudControlDriver::kCameraDrag));
    controls.Update(16);
    ASSERT_TRUE(controls.Drag(CHudControlDriver::kCameraDrag, 12.0f, -7.0f));
    controls.Update(16);
    int32_t x = 0;
    int32_t y = 0;
    ASSERT_TRUE(subject.GetCameraDrag(x, y));
    EXPECT_EQ(x, 12);
    EXPECT_EQ(y, -7);
    w.menus.top = nullptr;
    EXPECT_FALSE(subject.GetCameraDrag(x, y));
    EXPECT_EQ(x, 0);
    w.menus.top = &w.hud;

    controls.PushPad(0.0f, 1.0f);  // straight up, to the rim
    float px = 0.0f;
    float py = 0.0f;
    subject.GetPadDirection(px, py);
    EXPECT_FLOAT_EQ(px, 0.0f);
    EXPECT_FLOAT_EQ(py, 1.0f);

    // The real enemy: found while it lives, gone once destroyed.
    CGameObject* enemy = w.Fighter(40000, Vec3(0.0f, 500.0f, 0.0f), 50.0f);
    ASSERT_NE(enemy, nullptr);
    const int32_t enemyId = enemy->id;
    hero->combat = std::make_unique<CCharacterCombat>(hero, nullptr);
    hero->combat->SetTarget(enemy);
    EXPECT_EQ(subject.CombatTargetId(), enemyId);
    gamecam::ICameraSubject::ObjectFacts facts;
    ASSERT_TRUE(subject.GetObject(enemyId, facts));
    EXPECT_EQ(facts.typeId, 40000);
    EXPECT_EQ(facts.position, Vec3(0.0f, 500.0f, 0.0f));
    EXPECT_EQ(facts.focusPoint, facts.position);
    hero->combat->SetTarget(nullptr);
    w.world.manager->DestroyObject(enemyId);
    EXPECT_FALSE(subject.GetObject(enemyId, facts));

    // The boss stand-in gives its state and focus point.
    auto boss = std::make_unique<BoraxStandIn>();
    boss->id = 90000001;
    boss->position = Vec3(0.0f, 1000.0f, 0.0f);
    w.world.manager->RegisterObject(std::move(boss));
    ASSERT_TRUE(subject.GetObject(90000001, facts));
    EXPECT_EQ(facts.typeId, 40026);
    EXPECT_EQ(facts.bossState, 3);
    EXPECT_EQ(facts.focusPoint, Vec3(0.0f, 900.0f, 250.0f));
}

}  // namespace
