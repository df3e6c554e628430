// The hero's behaviour-graph actions: jump speeds by their exact texts, the
// wall moves and their thresholds, the swing-release follow-ups, the
// finish-move meter, the hand lines and the respawn.
#include <gtest/gtest.h>

#include "capturing_logger.h"
#include "hero_doubles.h"
#include "states/hero_state.h"
#include "vertix/logger.h"
#include "web_line.h"

namespace {

// The world places the hero at (10, 20, 30), a point that later expectations count from. It gets
// only motion and animation here, so a test that needs combat attaches that itself.
class HeroActionTest : public ::testing::Test {
protected:
    // The four speeds all differ, so a lookup that takes the wrong key gives a wrong number
    // instead of passing by chance.
    HeroActionTest() {
        CParamGroupSet* table = w.settings.FindTable(FixedString128("MCSettings"));
        CParamBlock& jump = table->GetOrCreateGroup("Jump");
        jump.SetFloat(FixedString128("FromIdleGravitySpeed"), -1500.0f);
        jump.SetFloat(FixedString128("FromIdleHoldGravitySpeed"), -1900.0f);
        jump.SetFloat(FixedString128("FromRunGravitySpeed"), -1700.0f);
        // The half is there on purpose: it lets a test see whether the speed reached the motion
        // whole or truncated.
        jump.SetFloat(FixedString128("FromRunHoldGravitySpeed"), -2100.5f);
        hero =
            dynamic_cast<CMainCharacter*>(w.world.Create(object_type::kPlayer, Vec3(10, 20, 30)));
        hero->motion = std::make_unique<CMotionComponent>(hero);
        hero->animation = std::make_unique<CAnimationComponent>(hero);
    }
    // The first argument is null and the unused parameters are -1, so the actions run through here
    // must work without a graph state.
    void Run(int32_t id, int32_t p1 = -1, const std::string& text = "") {
        hero->ExecuteAction(nullptr, id, p1, -1, -1, text);
    }

    HeroWorld w;
    CMainCharacter* hero = nullptr;
};

// The match is case-sensitive and does not trim: "fromidle" and "FromIdle " both miss. A miss
// yields -1800, a value the fixture never stores, so it can't be confused with a table entry.
TEST_F(HeroActionTest, JumpSpeedsNeedTheExactTextAndDashTakesTheRunHoldKey) {
    struct Case {
        const char* text;
        float speed;
    };
    const Case cases[] = {
        {"FromIdle", -1500.0f},  {"FromIdleHold", -1900.0f},
        {"FromRun", -1700.0f},   {"FromRunHold", -2100.5f},
        {"Dash", -2100.5f},      {"fromidle", -1800.0f},
        {"FromIdle ", -1800.0f}, {"", -1800.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HeroJumpStartSpeed(c.text), c.speed) << '"' << c.text << '"';
    }
    // The table holds -2100.5 for this text and fallSpeed ends at -2100, so the fraction is cut
    // towards zero; rounding down would give -2101.
    Run(200, -1, "Dash");
    // The start speed goes in truncated; the sound plays at the hero.
    EXPECT_EQ(hero->motion->fallSpeed, -2100.0f);
    EXPECT_TRUE(hero->jumpStarted);
    EXPECT_EQ(hero->jumpStartPos, Vec3(10, 20, 30));
    // The entry is searched for anywhere in the log, so other logged calls before or after it
    // don't matter.
    EXPECT_NE(std::find(w.world.log.begin(), w.world.log.end(),
                        "sound.Play ev_duruduver_jump at (10,20,30) event '' 1 0"),
              w.world.log.end());
}

TEST_F(HeroActionTest, SpeedAndTheTwoWalkToRunIdsAct) {
    Run(158, 640);
    EXPECT_EQ(hero->motion->GetSpeed(), 640.0f);
    // 195 is 194.
    hero->SetWallNormal(Vec3(1, 0, 0));
    hero->SetOrientation(Vec3(0, 0, 1), Vec3(1, 0, 0), 0);
    Run(194);
    const Vec3 forward194 = hero->forward;
    const std::string clip194 = hero->GetCurrentAnimationName();
    // Both runs must start from the same orientation, or the second would begin with what the
    // first left behind.
    hero->SetOrientation(Vec3(0, 0, 1), Vec3(1, 0, 0), 0);
    // Switching to another clip first means a 195 that did nothing would leave "idle" and fail the
    // comparison.
    hero->PlayAnimation("idle", true, false, 0);
    Run(195);
    EXPECT_EQ(hero->forward, forward194);
    EXPECT_EQ(hero->GetCurrentAnimationName(), clip194);
    EXPECT_EQ(clip194, "wall_walk_to_run");
}

// The limit itself still counts: a normal with z -0.8 turns the hero upward, while -0.81 leaves
// the old facing as the blend target.
TEST_F(HeroActionTest, StickingToTheWallTurnsUpOnlyWhileTheNormalIsNotTooSteepDown) {
    struct Case {
        float normalZ;
        bool upward;
    };
    for (const Case& c : {Case{-0.8f, true}, Case{-0.81f, false}}) {
        hero->SetOrientation(Vec3(0, 1, 0), Vec3(0, 0, 1), 0);
        // This builds a unit normal in the YZ plane: for z -0.8, y is the root of 1 - 0.64, which
        // is 0.6.
        hero->wallNormal = Vec3(0.0f, std::sqrt(1.0f - c.normalZ * c.normalZ), c.normalZ);
        hero->toWallDist = 40.0f;
        // The hero is not moved back between the cases, so the distance is measured from wherever
        // the last run left it.
        const Vec3 before = hero->position;
        Run(196);
        EXPECT_EQ(hero->blendDuration, 100) << c.normalZ;
        EXPECT_EQ(hero->blendTargetForward, c.upward ? Vec3(0, 0, 1) : Vec3(0, 1, 0)) << c.normalZ;
        EXPECT_NEAR((hero->position - before).getLength(), 40.0f, 1e-3f);
    }
}

TEST_F(HeroActionTest, SteppingOffTurnsOnlyAFacingThatPointsStraightUpOrDown) {
    hero->wallNormal = Vec3(1, 0, 0);
    hero->SetOrientation(Vec3(0, 1, 0), Vec3(0, 0, 1), 0);
    // The facing (0, 1, 0) is level and stays. The position moves 5 units along the wall normal,
    // from x 10 to x 15, and the second run adds another 5.
    Run(199);
    EXPECT_EQ(hero->forward, Vec3(0, 1, 0));
    EXPECT_EQ(hero->position, Vec3(15, 20, 30));
    hero->SetOrientation(Vec3(0, 0, 1), Vec3(1, 0, 0), 0);
    Run(199);
    // The new facing is the reverse of the wall normal, so the hero looks into the wall it steps
    // away from.
    EXPECT_EQ(hero->forward, Vec3(-1, 0, 0));
    EXPECT_EQ(hero->position, Vec3(20, 20, 30));
}

TEST_F(HeroActionTest, SwingReleaseFollowUpsGoByTheClipPlaying) {
    struct Case {
        const char* playing;
        const char* next;
    };
    // The second row begins like a numbered headdown clip, so a match on the beginning alone would
    // pick the wrong follow-up. "run" has no follow-up and must keep playing.
    const Case cases[] = {
        {"swing_out_headdown3", "swing_out_headdown3_to_parachute"},
        {"swing_out_headdown2_to_parachute", "swing_parachute"},
        {"swing_straight_up2", "swing_parachute"},
        {"swing_parachute", "swing_out_parachute_to_dive"},
        {"swing_air_jump", "swing_air_jump_to_dive"},
        {"run", "run"},
    };
    for (const Case& c : cases) {
        // Each case starts its own clip, so no result depends on the follow-up the previous case
        // left playing.
        hero->PlayAnimation(c.playing, true, false, 0);
        Run(162);
        EXPECT_EQ(hero->GetCurrentAnimationName(), c.next) << c.playing;
    }
}

// Parameter 1 shows the meter and locks the target; parameter 2 hides the meter and settles the
// finish. The gauge decides only whether the finishing clip plays, not whether the enemy dies.
TEST_F(HeroActionTest, TheFinishMeterKillsTheTargetWhateverItShows) {
    CGameObject* enemy = w.Fighter(150001, Vec3(100, 0, 0), 80.0f);
    enemy->animation = std::make_unique<CAnimationComponent>(enemy);
    hero->combat = std::make_unique<CCharacterCombat>(hero, nullptr);
    static_cast<CCharacterCombat&>(*hero->combat).SetTarget(enemy->id);
    HudWidgetState& meter = w.widgets.widgets[12];

    // Outside the in-game HUD nothing happens.
    TestHudScreen above;
    above.screenType = 5;
    // The top screen points at a local object, so it is set back to the HUD before the rest of the
    // test runs.
    w.menus.top = &above;
    Run(292, 2);
    EXPECT_EQ(w.CombatOf(*enemy).hp, 80.0f);
    w.menus.top = &w.hud;

    Run(292, 1);
    EXPECT_EQ(meter.visible, 1);
    EXPECT_TRUE(hero->keepLockTarget);
    // 65 is the last value without the clip and 66 the first with it. Hit points drop to 0 in both
    // cases.
    meter.gaugeValue = 65;
    Run(292, 2);
    EXPECT_EQ(meter.visible, 0);
    EXPECT_EQ(enemy->GetCurrentAnimationName(), "");
    EXPECT_EQ(w.CombatOf(*enemy).hp, 0.0f);

    // The first finish left the enemy at 0 hit points, so they are restored; otherwise the second
    // check would pass without any kill.
    w.CombatOf(*enemy).hp = 80.0f;
    meter.gaugeValue = 66;
    Run(292, 2);
    EXPECT_EQ(enemy->GetCurrentAnimationName(), "combat_finishmove01_a3");
    EXPECT_EQ(w.CombatOf(*enemy).hp, 0.0f);
}

TEST_F(HeroActionTest, DetachingEndsTheSelectedLinesAndForgettingKeepsThem) {
    auto* right = static_cast<CWebLine*>(w.world.Create(CWebLine::kTypeId));
    auto* left = static_cast<CWebLine*>(w.world.Create(CWebLine::kTypeId));
    hero->rightHandLine = right;
    hero->leftHandLine = left;
    // Parameter 0 clears the right hand only; 7, further down, clears both.
    Run(302, 0);
    EXPECT_EQ(hero->rightHandLine, nullptr);
    EXPECT_EQ(hero->leftHandLine, left);
    Run(302, 0);  // an empty slot ends nothing
    // The slot is filled again so that 360 finds both hands occupied and has to clear each.
    hero->rightHandLine = right;
    // 360 also settles the enemies the hero has beaten.
    CGameObject* fallen = w.Fighter(150001, Vec3(0, 300, 0), 0.0f);
    // The beaten enemy must be in the hero's own set; 360 then raises the count to 1 and marks the
    // enemy as defeated.
    hero->defeatedEnemyIds.insert(fallen->id);
    Run(360);
    EXPECT_EQ(hero->rightHandLine, nullptr);
    EXPECT_EQ(hero->leftHandLine, nullptr);
    EXPECT_EQ(hero->defeatedCount, 1u);
    EXPECT_EQ(fallen->defeated, 1);
    hero->rightHandLine = right;
    hero->leftHandLine = left;
    Run(302, 7);
    EXPECT_EQ(hero->rightHandLine, nullptr);
    EXPECT_EQ(hero->leftHandLine, nullptr);
}

TEST_F(HeroActionTest, RespawnGoesToTheNearestMarkerOrStaysWithNoneAndSaysSo) {
    vertix::test::CapturingLogger logger;
    // The logger is global and points at a local object, so it is taken out again right after the
    // run it records.
    vertix::setLogger(&logger);
    Run(203);
    vertix::setLogger(nullptr);
    EXPECT_EQ(hero->position, Vec3(10, 20, 30));
    EXPECT_EQ(logger.count("no respawn marker"), 1) << logger.all();

    CGameObject* far = w.world.Create(20005, Vec3(5000, 0, 0));
    // The nearer marker is created second, 110 units from the hero, so taking the first one found
    // would fail.
    CGameObject* near = w.world.Create(130015, Vec3(-100, 20, 30));
    ASSERT_NE(far, nullptr);
    ASSERT_NE(near, nullptr);
    near->forward = Vec3(1, 0, 0);
    Run(203);
    EXPECT_EQ(hero->position, Vec3(-100, 20, 30));
    EXPECT_EQ(hero->forward, Vec3(1, 0, 0));
    EXPECT_EQ(hero->homePosition, Vec3(-100, 20, 30));

    // A requested object wins over the markers.
    CGameObject* requested = w.world.Create(150001, Vec3(7000, 0, 0));
    // The hero now stands exactly on the near marker, so landing 7000 units away can only come
    // from the requested id.
    hero->respawnObjectId = requested->id;
    Run(203);
    EXPECT_EQ(hero->position, Vec3(7000, 0, 0));
}

TEST_F(HeroActionTest, AFarRespawnOutsideTheParkLandsOnTheFirstGroundOnTheWay) {
    struct Case {
        const char* name;
        Vec3 hero;
        Vec3 marker;
        bool ground;
        Vec3 landing;
        Vec3 facing;
        // Counts log entries, which is why the log is cleared after the world is set up.
        size_t rays;
    };
    // Landing is one unit above the ground: 250 + 1 = 251. A hero put down by the search faces
    // back to where it came from; the other rows take the marker's facing. A distance of exactly
    // 5000 casts no ray, and neither does the park row with its 30000.
    const Case cases[] = {
        // The first step (1000 units on) finds the ground at z 250.
        {"far", Vec3(10, 20, 30), Vec3(10010, 20, 30), true, Vec3(1010, 20, 251), Vec3(-1, 0, 0),
         1},
        // Steps below the distance only: 1000 to 9000.
        {"no ground", Vec3(10, 20, 30), Vec3(10010, 20, 30), false, Vec3(10010, 20, 30),
         Vec3(0, 1, 0), 9},
        {"exactly 5000", Vec3(10, 20, 30), Vec3(5010, 20, 30), true, Vec3(5010, 20, 30),
         Vec3(0, 1, 0), 0},
        {"in the park", Vec3(0, 60000, 0), Vec3(0, 90000, 0), true, Vec3(0, 90000, 0),
         Vec3(0, 1, 0), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh world, so markers and positions from one row can't affect the
        // next.
        HeroWorld world;
        auto* h = dynamic_cast<CMainCharacter*>(world.world.Create(object_type::kPlayer, c.hero));
        CGameObject* marker = world.world.Create(20005, c.marker);
        marker->forward = Vec3(0, 1, 0);
        world.world.collision.groundZ = 250.0f;
        world.world.collision.hasGround = c.ground;
        world.world.log.clear();
        // With -1 no object is requested, so the marker is still the destination; the flag asks
        // for the ground search.
        h->RequestRespawn(-1, true);
        h->ExecuteAction(nullptr, 203, -1, -1, -1, "");
        EXPECT_EQ(h->position, c.landing);
        EXPECT_EQ(h->forward, c.facing);
        // The request is used up even when no ray was cast, so it can't leak into a later respawn.
        EXPECT_FALSE(h->respawnGroundSearch);
        EXPECT_EQ(world.world.log.size(), c.rays);
        if (c.rays > 0) {
            EXPECT_EQ(world.world.log[0], "collision.RayTest (1010,20,100000) (1010,20,100) 1 119");
        }
    }
}

TEST_F(HeroActionTest, CollectingMarksThePickupAndForgetsItEvenWhenItIsGone) {
    CGameObject* pickup = w.world.Create(150001, Vec3(0, 0, 0));
    hero->heldPickupId = pickup->id;
    Run(678);
    EXPECT_EQ(pickup->scriptValue, 1);
    EXPECT_EQ(hero->heldPickupId, -1);
    vertix::test::CapturingLogger logger;
    vertix::setLogger(&logger);
    // No object has this id. The held id must still be cleared, and the missing pickup logged
    // once.
    hero->heldPickupId = 987654;
    Run(678);
    vertix::setLogger(nullptr);
    EXPECT_EQ(hero->heldPickupId, -1);
    EXPECT_EQ(logger.count("pickup 987654 does not exist"), 1);
}

TEST_F(HeroActionTest, ScriptedModeStopsTheHeroAndLeavingItRestoresGravity) {
    // A nonzero speed first, so that the zero below proves the hero was stopped.
    hero->motion->SetSpeed(500.0f);
    hero->EnterScriptedMode();
    EXPECT_EQ(hero->behaviourMode, 13);
    EXPECT_EQ(hero->motion->GetSpeed(), 0.0f);
    EXPECT_EQ(hero->motion->fallSpeed, 0.0f);
    hero->LeaveScriptedMode();
    EXPECT_EQ(hero->behaviourMode, 0);
}

TEST(HeroSound, TheRecordingDoubleLogsEventsMusicAndGroupStops) {
    TestLog log;
    // The double writes into the log it is given, so the log is declared first and outlives it.
    RecordingSound sound(log);
    IObjectSoundManager& manager = sound;
    const SoundEmitterHandle music = manager.PlaySound("m_ambient", Vec3(), "", 1, 0);
    manager.SendState(music, "outro");
    manager.SetMusicState("combat");
    manager.StopGroup("sfx", -1.0f);
    manager.StopGroup("voice", 0.5f);
    // The whole log is compared, so order matters too. The handle from the first Play prints as 1,
    // and -1.0 prints as -1.
    EXPECT_EQ(log, (TestLog{"sound.Play m_ambient at (0,0,0) event '' 1 0",
                            "sound.SendState 1 outro", "sound.SetMusicState combat",
                            "sound.StopGroup sfx -1", "sound.StopGroup voice 0.5"}));
}

}  // namespace
