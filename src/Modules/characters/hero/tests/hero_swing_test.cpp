// The swing and the states around it: the line's stretch and pull, the
// swing's speed rules and the mended degenerate cases, the release and the
// three ways off the line, the pre-swing's fall and start speeds, the
// swing-out's fall and the straight-up launch's lines; and the demo graph's
// swing nodes.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "graph_instance.h"
#include "graph_node_records.h"
#include "hero_doubles.h"
#include "kqtools/graph_source.h"
#include "kqtools/graph_writer.h"
#include "recording_host.h"
#include "state_graph.h"
#include "states/swing_launch_states.h"
#include "states/swing_state.h"
#include "web_line.h"
#include "world.h"

namespace {

bool Finite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// --- The swing's rules as functions ---

TEST(SwingRules, TheLineStretchesWithTheDropBetweenOnceAndTwiceItsLength) {
    struct Case {
        const char* name;
        float drop;
        float expected;
    };
    // L = 1000, rate 0.5: one L of drop stretches by half, two L doubles.
    const Case cases[] = {
        {"level with the anchor", 0.0f, 1000.0f},
        {"above the anchor", -800.0f, 1000.0f},
        {"one line length below", 1000.0f, 1500.0f},
        {"1/rate line lengths below", 2000.0f, 2000.0f},
        {"far below", 9000.0f, 2000.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(SwingLineMaxLength(1000.0f, c.drop, 0.5f), c.expected);
    }
    // A line of length 0 stays 0 rather than dividing by it.
    EXPECT_EQ(SwingLineMaxLength(0.0f, 100.0f, 0.5f), 0.0f);
    EXPECT_FLOAT_EQ(SwingPullLimit(16, 2500.0f), 16.0f);
}

TEST(SwingRules, ThePadPushLosesItsClimbAndAZeroPushStaysZero) {
    struct Case {
        const char* name;
        Vec3 push;
        bool stuck;
        Vec3 expected;
    };
    // s = 0.6: up by 1 - sqrt(0.6); down by 1 - 0.6.
    const float up = 30.0f * (1.0f - std::sqrt(0.6f));
    const Case cases[] = {
        {"no pad input", Vec3(), false, Vec3()},
        {"level", Vec3(10, 0, 0), false, Vec3(10, 0, 0)},
        {"climbing", Vec3(40, 0, 30), false, Vec3(40, 0, up)},
        {"diving", Vec3(40, 0, -30), false, Vec3(40, 0, -12)},
        {"stuck", Vec3(40, 0, 30), true, Vec3(40, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vec3 damped = DampSwingPush(c.push, c.stuck);
        ASSERT_TRUE(Finite(damped));
        EXPECT_NEAR(damped.x, c.expected.x, 1e-4f);
        EXPECT_NEAR(damped.z, c.expected.z, 1e-4f);
    }
    // Straight down at full speed keeps 1 - SpeedRateBase; rising keeps it all.
    EXPECT_FLOAT_EQ(SwingSlopeFactor(Vec3(0, 0, -1), 0.3f), 0.7f);
    EXPECT_FLOAT_EQ(SwingSlopeFactor(Vec3(0, 0.6f, 0.8f), 0.3f), 1.0f);
    EXPECT_FLOAT_EQ(SwingSlopeFactor(Vec3(0, 0.8f, -0.6f), 0.5f), 0.7f);
}

// --- The states on a hero ---

void SetSwingKeys(CParamBlock& swing) {
    const auto f = [&swing](const char* key, float value) {
        swing.SetFloat(FixedString128(key), value);
    };
    f("SilkPredLen", 2500.0f);
    f("GravitySpeedRate", 0.0f);
    f("PadFrontRate", 0.01f);
    f("PadStrafeRate", 0.01f);
    f("SlowDownRate", 0.5f);
    f("SpeedRateBase", 0.0f);
    f("ForceSwingOutMinSpeedRate", 0.0f);
    f("SilkLenChangeRate", 0.5f);
    f("HoldPointDownRate", 0.0f);
    f("SwingStartAccRate", 1.0f);
    f("HeadupToSwingoutCheckSpeed", 600.0f);
    f("SwingSpeedMax", 3000.0f);
    f("InitSpeedMin", 500.0f);
    f("InitSpeedMax", 2000.0f);
    f("ThrowUpGravitySpeedMin", 600.0f);
    f("ThrowUpGravitySpeedMax", 1600.0f);
    f("ThrowUpPadRate", 0.5f);
    f("SwignIdleDownThrowUpGravitySpeed", 700.0f);
    f("SwignDownThrowUpGravitySpeed", 500.0f);
    f("PreSwingPadRotDegPerSec", 90.0f);
    f("PreSwingNoFallingMaxHeight", 300.0f);
    f("PreSwingGravityRatePerMeter", 0.1f);
    f("PreSwingGravityMaxRate", 0.8f);
    f("PreSwingGravityAccRate", 0.5f);
    f("SwingOutSpeedMax", 1800.0f);
    f("SwingOutGravityAcc", 1600.0f);
    swing.SetInt(FixedString128("SwingFrontDir"), 1);
    swing.SetInt(FixedString128("SwingStartAccTime"), 0);
    swing.SetInt(FixedString128("ThrowUpSwingAgainInterval"), 300);
    for (const char* key :
         {"IsAutoSwingOut", "IsSwingOutRightAfterRelease", "IsKeepDir", "InvertPadAtStart"}) {
        swing.SetBool(FixedString128(key), false);
    }
}

class HeroSwingTest : public ::testing::Test {
protected:
    HeroSwingTest() {
        CParamGroupSet* table = w.settings.FindTable(FixedString128("MCSettings"));
        SetSwingKeys(table->GetOrCreateGroup("Swing"));
        CParamBlock& jump = table->GetOrCreateGroup("Jump");
        for (int32_t level = 0; level < 4; ++level) {
            jump.SetFloat(FixedString128("StraightUp_1_Gravity_" + std::to_string(level)),
                          -1000.0f - 100.0f * level);
            jump.SetFloat(FixedString128("StraightUp_2_Gravity_" + std::to_string(level)),
                          -2000.0f - 100.0f * level);
        }
        // The level's gravity: what -1 restores.
        auto level = std::make_unique<CParamGroupSet>();
        CParamBlock& gravity = level->GetOrCreateGroup("Gravity");
        gravity.SetFloat(FixedString128("InitSpeed"), 0.0f);
        gravity.SetFloat(FixedString128("Acc"), 2400.0f);
        gravity.SetFloat(FixedString128("MaxSpeed"), 4000.0f);
        w.settings.AdoptTable(CWorld::kLevelSettings, std::move(level));

        hero = dynamic_cast<CMainCharacter*>(
            w.world.Create(object_type::kPlayer, Vec3(0.0f, 0.0f, 1000.0f)));
        hero->motion = std::make_unique<CMotionComponent>(hero);
        hero->animation = std::make_unique<CAnimationComponent>(hero);
        hero->motion->SetSpeedLimit(-1);
        hero->SetOrientation(Vec3(0, 1, 0), Vec3(0, 0, 1), 0);
        w.world.camera.position = Vec3(0, -600, 1150);
        w.world.camera.target = Vec3(0, 400, 1150);
        w.world.collision.hasGround = false;
    }
    ~HeroSwingTest() override {
        hero->graph.reset();
        ClearStateGraphCache();
    }

    CParamBlock& Swing() {
        return w.settings.FindTable(FixedString128("MCSettings"))->GetOrCreateGroup("Swing");
    }
    CMotionComponent& Motion() { return *hero->motion; }
    std::string Clip() const { return hero->GetCurrentAnimationName(); }

    // A swing entered with the anchor at `hold`, the hero moving along +y
    // at `speed`.
    void EnterSwing(CStateSwing& state, const Vec3& hold, float speed) {
        Motion().SetVelocity(Vec3(0.0f, speed, 0.0f));
        hero->holdPoint = hold;
        state.Enter(*hero, true);
    }

    HeroWorld w;
    CMainCharacter* hero = nullptr;
};

template <int32_t kType>
std::unique_ptr<CGraphNodeType<kType>> SwingNode() {
    auto node = std::make_unique<CGraphNodeType<kType>>();
    node->nodeType = kType;
    return node;
}

TEST_F(HeroSwingTest, EnterMovesAHoldPointBehindAheadAndMeasuresTheLineFromThere) {
    auto node = SwingNode<19>();
    CStateSwing state(node.get());
    Motion().fallSpeed = 300.0f;
    // 300 behind the hero and 500 up: moved to 300 + 200 ahead.
    EnterSwing(state, Vec3(0.0f, -300.0f, 1500.0f), 100.0f);
    EXPECT_EQ(state.anchor, Vec3(0.0f, 500.0f, 1500.0f));
    EXPECT_NEAR(state.lineLength, std::sqrt(2.0f) * 500.0f, 1e-2f);
    EXPECT_EQ(state.startDirection, Vec3(0, 1, 0));
    // The fall is off, its speed kept for the first frame; the entry speed
    // is raised to InitSpeedMin.
    EXPECT_EQ(state.entryFallSpeed, 300.0f);
    EXPECT_EQ(Motion().fallSpeed, 0.0f);
    EXPECT_EQ(Motion().fallAcc, 0.0f);
    EXPECT_EQ(state.speed, 500.0f);
    EXPECT_EQ(Motion().GetMaxSpeed(), 3000.0f);
    EXPECT_TRUE(Motion().ownerRotationSource);
    EXPECT_TRUE(hero->swingChain);
    EXPECT_EQ(hero->swingEndKind, 0);

    // A hold point ahead stays; an entry speed above InitSpeedMax is cut.
    CStateSwing again(node.get());
    EnterSwing(again, Vec3(100.0f, 800.0f, 1600.0f), 2900.0f);
    EXPECT_EQ(again.anchor, Vec3(100.0f, 800.0f, 1600.0f));
    EXPECT_EQ(again.speed, 2000.0f);
}

TEST_F(HeroSwingTest, TheLinePullsAtMostItsLimitPerFrameUnlessBlockedOrOffAFacingWall) {
    auto node = SwingNode<19>();
    CStateSwing state(node.get());
    EnterSwing(state, Vec3(0.0f, 100.0f, 2000.0f), 600.0f);
    // Dropped far below: the allowed length is twice L, the pull 10 a frame
    // at dt 10 (10 × 0.0004 × 2500).
    const Vec3 low(0.0f, 0.0f, -3000.0f);
    hero->SetPosition(low);
    state.Update(10, *hero);
    const Vec3 moved = hero->position - low;
    EXPECT_NEAR(moved.getLength(), 10.0f, 1e-3f);
    const Vec3 u = (state.anchor - low) / (state.anchor - low).getLength();
    EXPECT_NEAR(moved.dotProduct(u), 10.0f, 1e-3f);

    // A blocked pull leaves the hero where it is.
    w.world.collision.blocked = true;
    hero->SetPosition(low);
    state.Update(10, *hero);
    EXPECT_EQ(hero->position, low);

    // Following a wall whose normal points away from the anchor: no pull.
    w.world.collision.blocked = false;
    state.wallFollow = true;
    state.followedWallNormal = Vec3(0.0f, 0.0f, -1.0f);
    state.Update(10, *hero);
    EXPECT_EQ(hero->position, low);
}

TEST_F(HeroSwingTest, WithoutPadInputTheSpeedFallsToZeroButNotDuringTheStartPush) {
    auto node = SwingNode<19>();
    CStateSwing state(node.get());
    // The anchor straight above (a hair ahead): the travel is across the line.
    EnterSwing(state, Vec3(0.0f, 1.0f, 2000.0f), 1000.0f);
    ASSERT_NEAR(state.lineLength, 1000.0f, 1e-3f);
    // 0.5 × L per second: 10 a frame at dt 20.
    state.Update(20, *hero);
    EXPECT_NEAR(state.speed, 990.0f, 1e-2f);
    state.Update(20000, *hero);
    EXPECT_EQ(state.speed, 0.0f);
    EXPECT_TRUE(Finite(Motion().GetVelocity()));

    // While the start push lasts nothing is taken off.
    CStateSwing pushed(node.get());
    Swing().SetInt(FixedString128("SwingStartAccTime"), 40);
    hero->SetPosition(Vec3(0.0f, 0.0f, 1000.0f));
    EnterSwing(pushed, Vec3(0.0f, 1.0f, 2000.0f), 1000.0f);
    pushed.Update(20, *hero);
    pushed.Update(20, *hero);
    EXPECT_GE(pushed.speed, 1000.0f);
    EXPECT_EQ(pushed.startAccTimeMs, 0);
    const float before = pushed.speed;
    pushed.Update(20, *hero);
    EXPECT_LT(pushed.speed, before);
}

TEST_F(HeroSwingTest, AHeroAtTheAnchorGetsNoPushInsteadOfNaN) {
    auto node = SwingNode<19>();
    CStateSwing state(node.get());
    EnterSwing(state, Vec3(0.0f, 500.0f, 1500.0f), 800.0f);
    Swing().SetFloat(FixedString128("GravitySpeedRate"), 0.01f);
    hero->SetPosition(state.anchor);
    state.Update(16, *hero);
    EXPECT_TRUE(Finite(Motion().GetVelocity()));
    EXPECT_TRUE(Finite(hero->position));
    EXPECT_TRUE(Finite(hero->forward));
    EXPECT_TRUE(std::isfinite(state.speed));
}

TEST_F(HeroSwingTest, AnAutomaticSwingOutReleasesAtTheTopOfTheArcAndWithholdsThatVelocity) {
    Swing().SetBool(FixedString128("IsAutoSwingOut"), true);
    Swing().SetFloat(FixedString128("GravitySpeedRate"), 0.01f);
    Swing().SetFloat(FixedString128("SlowDownRate"), 0.0f);
    auto node = SwingNode<19>();
    CStateSwing state(node.get());
    EnterSwing(state, Vec3(0.0f, 2000.0f, 2000.0f), 600.0f);
    // In the outward half: the anchor behind and 1000 above, the line at 45
    // degrees; gravity (0.01 × L) takes 10 a frame off the speed along the
    // arc, forward and up.
    hero->SetPosition(Vec3(0.0f, 1000.0f, 1000.0f));
    state.anchor = Vec3(0.0f, 0.0f, 2000.0f);
    state.lineLength = std::sqrt(2.0f) * 1000.0f;
    hero->PlayAnimation("swing_movedown", false, false, 0);
    state.rising = true;
    state.headupTimeMs = 1000;
    const Vec3 arc(0.0f, std::sqrt(0.5f), std::sqrt(0.5f));

    // At 20 the hero still climbs: no release, the velocity applies.
    state.speed = 20.0f;
    Motion().SetVelocity(arc * 20.0f);
    state.Update(16, *hero);
    EXPECT_FALSE(state.releaseAllowed);
    EXPECT_NEAR((Motion().GetVelocity() - arc * 10.0f).getLength(), 0.0f, 1e-3f);

    // At 5 the arc tops out this frame: released, and the velocity that
    // would turn back is withheld.
    state.speed = 5.0f;
    state.headupTimeMs = 1000;
    Motion().SetVelocity(arc * 5.0f);
    state.Update(16, *hero);
    EXPECT_TRUE(state.releaseAllowed);
    EXPECT_EQ(state.HeroStateValue(110), 1);
    EXPECT_NEAR((Motion().GetVelocity() - arc * 5.0f).getLength(), 0.0f, 1e-4f);
}

TEST_F(HeroSwingTest, ReleasingTheControlEarlyAllowsTheEndAndHoldingItKeepsSwinging) {
    w.hud.controls.Activate(11);
    auto node = SwingNode<19>();
    CStateSwing state(node.get());
    EnterSwing(state, Vec3(0.0f, 1000.0f, 2000.0f), 800.0f);
    w.Hold(11, 100);
    state.Update(16, *hero);
    EXPECT_FALSE(state.releaseAllowed);
    EXPECT_EQ(state.HeroStateValue(110), 0);
    w.Touch(kqf::IET_TOUCHPAD_ENDED, 11);
    w.hud.controls.Update(16);
    state.Update(16, *hero);
    EXPECT_TRUE(state.releaseAllowed);
}

TEST_F(HeroSwingTest, ExitThrowsUpJumpsOffJumpsBackOrLandsAndAlwaysLetsGo) {
    auto node = SwingNode<19>();
    struct Case {
        const char* name;
        bool rising;
        Vec3 release;
        bool abort;
        int32_t endKind;
        const char* clip;
        // The clips a case may end with; the throw draws one of four.
        std::vector<std::string> clips;
        int32_t kind;
        float fallSpeed;
        Vec3 velocity;
        int32_t afterSwing;
    };
    const std::vector<std::string> throws = {"swing_out_headdown1", "swing_out_headdown2",
                                             "swing_out_headdown3", "swing_out_headdown4"};
    const Case cases[] = {
        // Rising with the remembered velocity going up: E = 2000, bounded.
        {"throw", true, Vec3(300, 0, 2000), false, 0, "swing_movedown", throws, 0, -1600.0f,
         Vec3(300, 0, 0), 300},
        {"weak throw", true, Vec3(300, 0, 100), false, 0, "swing_movedown", throws, 0, -600.0f,
         Vec3(300, 0, 0), 300},
        // Before any phase change: a jump-off.
        {"jump-off",
         false,
         Vec3(0, 500, 200),
         false,
         0,
         "swing_movedown",
         {"swing_air_jump"},
         1,
         -500.0f,
         Vec3(0, 500, 0),
         200},
        {"jump-off from idle",
         false,
         Vec3(0, 500, 200),
         false,
         0,
         "swing_basic_idle",
         {"swing_basic_idle_to_jump"},
         1,
         -700.0f,
         Vec3(0, 500, 0),
         200},
        {"quit",
         false,
         Vec3(0, 500, 200),
         false,
         0,
         "swing_basic_headup_to_swing_out",
         {"swing_end_quit"},
         1,
         -500.0f,
         Vec3(0, 500, 0),
         200},
        // The hero faces +y: the abort jumps back along -y.
        {"abort",
         true,
         Vec3(0, 0, 900),
         true,
         0,
         "swing_movedown",
         {"swing_air_jump"},
         1,
         -800.0f,
         Vec3(0, -400, 0),
         400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CStateSwing state(node.get());
        hero->SetPosition(Vec3(0.0f, 0.0f, 1000.0f));
        hero->SetOrientation(Vec3(0, 1, 0), Vec3(0, 0, 1), 0);
        EnterSwing(state, Vec3(0.0f, 1000.0f, 2000.0f), 800.0f);
        state.rising = c.rising;
        state.releaseVelocity = c.release;
        hero->swingAbort = c.abort;
        hero->PlayAnimation(c.clip, false, false, 0);
        hero->rightHandLine = static_cast<CWebLine*>(w.world.Create(CWebLine::kTypeId));
        state.Exit(*hero, false);
        EXPECT_EQ(hero->swingEndKind, c.kind);
        EXPECT_NE(std::find(c.clips.begin(), c.clips.end(), Clip()), c.clips.end()) << Clip();
        EXPECT_EQ(Motion().fallSpeed, c.fallSpeed);
        EXPECT_EQ(Motion().fallAcc, 2400.0f);
        EXPECT_NEAR((Motion().GetVelocity() - c.velocity).getLength(), 0.0f, 1e-3f);
        EXPECT_EQ(hero->afterSwingTimeMs, c.afterSwing);
        EXPECT_FALSE(hero->swingAbort);
        EXPECT_EQ(hero->rightHandLine, nullptr);
        EXPECT_FALSE(Motion().ownerRotationSource);
        EXPECT_EQ(hero->up, Vec3(0, 0, 1));
        hero->rightHandLine = nullptr;
    }

    // On a wall the fall is the level's and a new swing waits 500 ms.
    CStateSwing state(node.get());
    EnterSwing(state, Vec3(0.0f, 1000.0f, 2000.0f), 800.0f);
    hero->swingEndKind = 2;
    state.Exit(*hero, true);
    EXPECT_EQ(hero->swingEndKind, 2);
    EXPECT_EQ(hero->afterSwingTimeMs, 500);
    EXPECT_EQ(Motion().fallSpeed, 0.0f);
}

TEST_F(HeroSwingTest, AThrowsUpwardSpeedGrowsWithAForwardPadWithinItsBounds) {
    auto node = SwingNode<19>();
    CStateSwing state(node.get());
    EnterSwing(state, Vec3(0.0f, 1000.0f, 2000.0f), 800.0f);
    state.rising = true;
    state.releaseVelocity = Vec3(0, 300, 1000);
    // Half up the pad: E = 1000 × (1 + 0.5 × 0.5).
    w.hud.controls.PushPad(0.0f, 0.5f);
    state.Exit(*hero, false);
    EXPECT_EQ(hero->swingEndKind, 0);
    EXPECT_EQ(Motion().fallSpeed, -1250.0f);
}

// --- Pre-swing ---

TEST(PreSwingRules, TheFallShareGrowsPerMetreWithinItsBoundsAndHalfWhileRising) {
    struct Case {
        const char* name;
        float height;
        bool rising;
        float expected;
    };
    // No fall up to 300; then 0.1 × 0.01 per unit, at most 0.8.
    const Case cases[] = {
        {"below the no-fall height", 250.0f, false, 0.0f},
        {"at it", 300.0f, false, 0.0f},
        {"three metres above", 600.0f, false, 0.3f},
        {"bounded", 5000.0f, false, 0.8f},
        {"bounded while rising", 5000.0f, true, 0.5f},
        {"rising below the half", 600.0f, true, 0.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(PreSwingFallRate(c.height, c.rising, 300.0f, 0.1f, 0.8f), c.expected, 1e-6f);
    }
}

TEST_F(HeroSwingTest, PreSwingStartClipsGuaranteeTheirSpeedInTheFacingDirection) {
    struct Case {
        const char* clip;
        float speed;
    };
    const Case cases[] = {
        {"swing_start_ground_front_righthand_new", 1700.0f},
        {"swing_start_left_lefthand", 1600.0f},
        {"swing_start_right_righthand", 1600.0f},
        {"swing_dive", 1300.0f},
        {"swing_parachute", 1300.0f},
        {"swing_out_parachute_to_dive", 1300.0f},
        {"swing_start_ground_up", 800.0f},
        {"swing_start_air", 0.0f},
    };
    auto node = SwingNode<17>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip);
        CStatePreSwing state(node.get());
        Motion().SetMaxSpeed(true, 1000.0f);
        Motion().SetVelocity(Vec3());
        Motion().SetDirection(Vec3(1, 0, 0));
        hero->PlayAnimation(c.clip, false, false, 0);
        state.Enter(*hero, true);
        EXPECT_EQ(Motion().GetSpeed(), c.speed);
        EXPECT_EQ(Motion().GetMaxSpeed(), std::max(1000.0f, c.speed));
        // A hero at rest takes the direction it faces.
        EXPECT_EQ(Motion().GetMoveDirection(), c.speed > 0.0f ? Vec3(0, 1, 0) : Vec3(1, 0, 0));
        EXPECT_FALSE(state.startSignalled);
    }
    // The standing start pushes up.
    CStatePreSwing up(node.get());
    hero->PlayAnimation("swing_start_ground_up", false, false, 0);
    up.Enter(*hero, true);
    EXPECT_EQ(Motion().fallSpeed, -800.0f);
    EXPECT_EQ(Motion().fallAcc, 1000.0f);
    // A fast hero keeps its speed.
    Motion().SetMaxSpeed(true, 3000.0f);
    Motion().SetVelocity(Vec3(0, 2500, 0));
    hero->PlayAnimation("swing_dive", false, false, 0);
    up.Enter(*hero, true);
    EXPECT_EQ(Motion().GetSpeed(), 2500.0f);
}

TEST_F(HeroSwingTest, PreSwingHangsLowFallsSoftlyHighAndFinishesOnItsSignals) {
    auto node = SwingNode<17>();
    CStatePreSwing state(node.get());
    // 1000 above the ground (at z 0): 7 metres above the no-fall height,
    // a share of 0.7 of the fall and half the acceleration.
    w.world.collision.hasGround = true;
    hero->SetPosition(Vec3(0.0f, 0.0f, 999.0f));
    Motion().fallSpeed = 1000.0f;
    Motion().fallAcc = 2000.0f;
    hero->PlayAnimation("swing_start_air", false, false, 0);
    state.Enter(*hero, true);
    EXPECT_NEAR(Motion().fallSpeed, 700.0f, 1.0f);
    EXPECT_EQ(Motion().fallAcc, 1000.0f);
    // Low over the ground the hero hangs still.
    hero->SetPosition(Vec3(0.0f, 0.0f, 199.0f));
    state.Enter(*hero, true);
    EXPECT_EQ(Motion().fallSpeed, 0.0f);
    EXPECT_EQ(Motion().fallAcc, 0.0f);

    // A looping start clip has not ended: not finished until a signal.
    hero->PlayAnimation("swing_start_air", true, false, 0);
    EXPECT_FALSE(state.IsFinished(*hero));
    Motion().side.hit = true;
    Motion().side.normal = Vec3(1, 0, 0);
    Motion().side.material = 4;
    state.Update(16, *hero);
    EXPECT_FALSE(state.IsFinished(*hero));
    Motion().side.material = 2;
    state.Update(16, *hero);
    EXPECT_TRUE(state.IsFinished(*hero));
    EXPECT_EQ(Clip(), "swing_basic_start_to_headdown");

    // The hop starts are signalled on entry.
    hero->PlayAnimation("swing_basic_hedgehop", true, false, 0);
    state.Enter(*hero, true);
    EXPECT_TRUE(state.IsFinished(*hero));
    EXPECT_EQ(Clip(), "swing_basic_start_to_headdown");

    // Stopped, the fall is the level's and the line is let go; otherwise
    // the fall speed stays.
    auto* line = static_cast<CWebLine*>(w.world.Create(CWebLine::kTypeId));
    hero->rightHandLine = line;
    Motion().fallSpeed = 300.0f;
    state.Exit(*hero, false);
    EXPECT_EQ(Motion().fallSpeed, 300.0f);
    EXPECT_EQ(Motion().fallAcc, 2400.0f);
    EXPECT_EQ(hero->rightHandLine, line);
    state.Exit(*hero, true);
    EXPECT_EQ(Motion().fallSpeed, 0.0f);
    EXPECT_EQ(hero->rightHandLine, nullptr);
}

TEST_F(HeroSwingTest, ThePadTurnsThePreSwingTheWayInvertPadAtStartSays) {
    auto node = SwingNode<17>();
    CStatePreSwing state(node.get());
    hero->PlayAnimation("swing_start_air", true, false, 0);
    state.Enter(*hero, true);
    Motion().SetDirection(Vec3(0, 1, 0));
    w.hud.controls.PushPad(1.0f, 0.0f);
    // Full right for 1 s at 90 degrees/s: a quarter turn clockwise.
    state.Update(1000, *hero);
    EXPECT_NEAR(Motion().GetMoveDirection().x, 1.0f, 1e-5f);
    EXPECT_NEAR(Motion().GetMoveDirection().y, 0.0f, 1e-5f);
    Swing().SetBool(FixedString128("InvertPadAtStart"), true);
    state.Update(2000, *hero);
    EXPECT_NEAR(Motion().GetMoveDirection().x, -1.0f, 1e-5f);
    EXPECT_NEAR(hero->GetFacingTarget().x, -1.0f, 1e-4f);
}

// --- Swing-out and straight-up ---

TEST_F(HeroSwingTest, TheSwingOutFallsSoftlyOnlyWhileRising) {
    auto node = SwingNode<20>();
    CStateSwingOut state(node.get());
    Motion().SetSpeedAndAcceleration(-900, -1);
    Motion().SetVelocity(Vec3(0, 2500, 0));
    state.Enter(*hero, true);
    EXPECT_EQ(Motion().GetMaxSpeed(), 1800.0f);
    EXPECT_EQ(Motion().GetSpeed(), 1800.0f);
    EXPECT_EQ(Motion().fallAcc, 1600.0f);
    state.Update(16, *hero);
    EXPECT_EQ(Motion().fallAcc, 1600.0f);
    Motion().fallSpeed = 0.0f;
    state.Update(16, *hero);
    EXPECT_EQ(Motion().fallAcc, 2400.0f);
    EXPECT_EQ(Motion().fallSpeed, 0.0f);

    // A negative acceleration keeps the fall as it is.
    Swing().SetFloat(FixedString128("SwingOutGravityAcc"), -1.0f);
    Motion().fallAcc = 1234.0f;
    state.Enter(*hero, true);
    EXPECT_EQ(Motion().fallAcc, 1234.0f);
}

TEST_F(HeroSwingTest, AStraightUpLaunchPicksItsSpeedBySkillAndLetsGoOnTheSecondUpdate) {
    struct Case {
        const char* name;
        int32_t variant;
        int32_t skillLevel;  // -1: not owned
        float fallSpeed;
    };
    const Case cases[] = {
        {"no skill", 0, -1, -1000.0f},
        {"level 2", 0, 2, -1200.0f},
        {"variant 2 at level 3", 2, 3, -2300.0f},
        {"a level past the table takes its top", 2, 7, -2300.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto node = SwingNode<21>();
        node->values[5] = c.variant;
        w.progress.unlockedSkillLevels.clear();
        if (c.skillLevel >= 0) {
            w.progress.unlockedSkillLevels[CStateStraightUp::kLaunchSkill] = c.skillLevel;
        }
        w.world.log.clear();
        CStateStraightUp state(node.get());
        state.Enter(*hero, true);
        EXPECT_EQ(Motion().fallSpeed, c.fallSpeed);
        ASSERT_NE(hero->leftHandLine, nullptr);
        ASSERT_NE(hero->rightHandLine, nullptr);
        EXPECT_EQ(hero->rightHandLine->endPoint - hero->rightHandLine->position,
                  Vec3(0.0f, 5000.0f, 10000.0f));
        EXPECT_EQ(std::count_if(w.world.log.begin(), w.world.log.end(),
                                [](const std::string& line) {
                                    return line.rfind("sound.Play ev_mc_web_shot", 0) == 0;
                                }),
                  1);
        state.Update(16, *hero);
        EXPECT_NE(hero->rightHandLine, nullptr);
        state.Update(16, *hero);
        EXPECT_EQ(hero->leftHandLine, nullptr);
        EXPECT_EQ(hero->rightHandLine, nullptr);
        state.Exit(*hero, false);
        w.world.manager->FlushDeadObjects();
    }
}

// --- The demo graph ---

std::string ReadDemoGraph() {
    std::ifstream in(std::string(KQ_SOURCE_DIR) + "/content/demo/graphs/hero.graph",
                     std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(HeroSwingTest, TheDemoGraphLeavesTheSwingByTheEndKindAfterTheExitChoseIt) {
    // The demo graph entered at its swing: the first state is the start.
    const std::string text =
        "state enter\n    type 1\n    when true -> swing\nend\n" + ReadDemoGraph();
    kqtools::GraphSource source;
    std::string error;
    ASSERT_TRUE(kqtools::CompileGraphSource(text, source, error)) << error;
    GraphFiles files;
    files.Add("hero.graphml", kqtools::WriteGraphFile(source));
    hero->holdPoint = Vec3(0.0f, 1000.0f, 2000.0f);
    hero->ApplyGraphRecord(GraphRecord{{"hero.graphml"}, true});
    ASSERT_NE(hero->graph, nullptr);
    for (int32_t i = 0; i < 3 && hero->CurrentLeafType() != 19; ++i) {
        hero->Update(16);
    }
    ASSERT_EQ(hero->CurrentLeafType(), 19);
    auto* swing = dynamic_cast<CStateSwing*>(hero->graph->GetCurrentLeafState());
    ASSERT_NE(swing, nullptr);
    // The control is not held: the swing may end, and shortly after a
    // phase change the exit throws.
    swing->rising = true;
    swing->releaseVelocity = Vec3(0, 400, 900);
    swing->phaseTimeMs = 100;
    swing->swingTimeMs = 500;
    for (int32_t i = 0; i < 3 && hero->CurrentLeafType() == 19; ++i) {
        hero->Update(16);
    }
    for (int32_t i = 0; i < 3 && hero->CurrentLeafType() != 20; ++i) {
        hero->Update(16);
    }
    EXPECT_EQ(hero->CurrentLeafType(), 20);
    EXPECT_EQ(hero->swingEndKind, 0);
}

}  // namespace
