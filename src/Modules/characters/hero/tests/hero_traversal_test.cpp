// The hero's jump and fall states, the swing anchor and the traversal start
// checks, on a small world of boxes (the ground below z = 0 and the walls,
// rails and blocks each test places) whose segment tests are logged.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "demo_hero_graph.h"
#include "hero_doubles.h"
#include "object_type_table.h"
#include "state_graph.h"
#include "states/air_states.h"
#include "web_line.h"

namespace {

using vertix::core::aabbox3df;

// Axis-aligned boxes as the collision world; the first box along a segment
// is its hit.
class BoxWorld : public ICollisionWorld {
public:
    BoxWorld() { boxes.push_back(aabbox3df(Vec3(-1e5f, -1e5f, -100.0f), Vec3(1e5f, 1e5f, 0.0f))); }
    bool First(const Vec3& from, const Vec3& to, Vec3& hit, Vec3& normal) const {
        float best = 2.0f;
        for (const aabbox3df& box : boxes) {
            float entry = 0.0f;
            float exit = 0.0f;
            if (IntersectSegmentBox(box, from, to, entry, exit) && entry < best) {
                best = entry;
                hit = from + (to - from) * entry;
                normal = Vec3();
                const float eps = 1e-2f;
                if (std::fabs(hit.x - box.minEdge.x) < eps)
                    normal = Vec3(-1, 0, 0);
                else if (std::fabs(hit.x - box.maxEdge.x) < eps)
                    normal = Vec3(1, 0, 0);
                else if (std::fabs(hit.y - box.minEdge.y) < eps)
                    normal = Vec3(0, -1, 0);
                else if (std::fabs(hit.y - box.maxEdge.y) < eps)
                    normal = Vec3(0, 1, 0);
                else
                    normal = Vec3(0, 0, hit.z >= box.maxEdge.z - eps ? 1.0f : -1.0f);
            }
        }
        return best <= 1.0f;
    }
    bool RayTest(const Vec3& from, const Vec3& to, int32_t, int32_t, Vec3& hit,
                 Vec3& normal) override {
        return First(from, to, hit, normal);
    }
    bool SegmentHits(const Vec3& from, const Vec3& to, int32_t, int32_t) override {
        Vec3 hit;
        Vec3 normal;
        return First(from, to, hit, normal);
    }
    bool RayTestIgnoring(const Vec3& from, const Vec3& to, int32_t g, int32_t m, Vec3& hit,
                         Vec3& normal, const void*, const void*) override {
        return RayTest(from, to, g, m, hit, normal);
    }
    bool SegmentHitsIgnoring(const Vec3& from, const Vec3& to, int32_t g, int32_t m, const void*,
                             const void*) override {
        segments.push_back(FormatVec(from) + " " + FormatVec(to) + " " + std::to_string(g) + " " +
                           std::to_string(m));
        return SegmentHits(from, to, g, m);
    }
    void Add(const Vec3& mn, const Vec3& mx) { boxes.push_back(aabbox3df(mn, mx)); }
    std::vector<aabbox3df> boxes;
    std::vector<std::string> segments;
};

// An air state whose drags and accelerations the test sets.
class TunedFall : public CStateFall {
public:
    TunedFall() : CStateFall(nullptr) {}
    float GetDragX() override { return drag[0]; }
    float GetDragY() override { return drag[1]; }
    float GetDragZ() override { return drag[2]; }
    float drag[3] = {0.0f, 0.0f, 0.0f};
};

// A limit zone 200 by 100 and 2000 high around its origin, turned a
// quarter about z and moved to (1000, 0, 0).
class TestZone : public CGameObject {
public:
    explicit TestZone(int32_t typeId) : CGameObject(typeId) {}
    bool IsLimitZone() const override { return true; }
    bool GetCollisionBox(aabbox3df& box, vertix::core::matrix4& transform) override {
        box = aabbox3df(Vec3(-100, -50, 0), Vec3(100, 50, 2000));
        transform.makeIdentity();
        // A quarter turn about z: local x runs along world y.
        transform[0] = 0.0f;
        transform[1] = 1.0f;
        transform[4] = -1.0f;
        transform[5] = 0.0f;
        transform.setTranslation(Vec3(1000.0f, 0.0f, 0.0f));
        return true;
    }
};
constexpr int32_t kFreeSwingZone = 20012;
constexpr int32_t kNoSwingZone = 20013;

// A forbidding zone that counts how often the swing check asks it.
class CountedZone : public TestZone {
public:
    static constexpr int32_t kType = 20014;
    CountedZone() : TestZone(kType) {}
    bool IsLimitZone() const override {
        ++asked;
        return true;
    }
    static inline int32_t asked = 0;
};

class HeroTraversal : public ::testing::Test {
protected:
    void SetUp() override {
        w.world.manager->SetFactory([](int32_t typeId) -> std::unique_ptr<CGameObjectRoot> {
            if (typeId == object_type::kPlayer) {
                return std::make_unique<CMainCharacter>(typeId);
            }
            if (typeId == kFreeSwingZone || typeId == kNoSwingZone) {
                return std::make_unique<TestZone>(typeId);
            }
            if (typeId == CountedZone::kType) {
                return std::make_unique<CountedZone>();
            }
            return MakeObjectOfType(typeId);
        });
        w.world.manager->Services().collision = &boxes;
        w.hud.controls.Activate(11);
        hero = static_cast<CMainCharacter*>(w.world.Create(object_type::kPlayer, Vec3()));
        ASSERT_NE(hero, nullptr);
        hero->motion = std::make_unique<CMotionComponent>(hero);
        hero->motion->SetMaxSpeed(false, 1e7f);
        hero->forward = Vec3(0.0f, 1.0f, 0.0f);
        Swing().SetFloat(FixedString128("SilkPredLen"), 1000.0f);
        Swing().SetFloat(FixedString128("CalcHoldPointLenRate"), 0.5f);
        Swing().SetFloat(FixedString128("CalcHoldPointLenRate_Low"), 0.3f);
        Swing().SetFloat(FixedString128("CalcHoldPointLenRateContinous"), 0.7f);
        Swing().SetFloat(FixedString128("CalcHoldPointLenRateContinous_2"), 0.8f);
        Swing().SetFloat(FixedString128("CalcHoldPointStrafeRate"), 2.0f);
        Swing().SetFloat(FixedString128("RandomHolPointDistMin"), 0.0f);
        Swing().SetFloat(FixedString128("RandomHolPointDistMax"), 0.0f);
        Swing().SetInt(FixedString128("SwingOutHeadDownChangeAnimFrame"), 12);
        Swing().SetFloat(FixedString128("CheckLen"), 400.0f);
        Swing().SetFloat(FixedString128("CheckHeigth01"), 100.0f);
        Swing().SetFloat(FixedString128("CheckHeigth02"), 200.0f);
        Swing().SetFloat(FixedString128("CheckHeigth03"), 300.0f);
        Group("Move").SetFloat(FixedString128("DefaultWalkSpeed"), 350.0f);
        Group("Move").SetFloat(FixedString128("DefaultRunSpeed"), 750.0f);
        Group("Move").SetFloat(FixedString128("EdgeJumpUpSpeed"), -600.0f);
        Group("Jump").SetFloat(FixedString128("FallingMaxRotDegPerSec"), -1.0f);
        w.world.camera.position = Vec3(0.0f, -600.0f, 0.0f);
        w.world.camera.target = Vec3(0.0f, 0.0f, 0.0f);
    }
    CParamBlock& Group(const char* name) {
        return w.settings.FindTable(FixedString128("MCSettings"))->GetOrCreateGroup(name);
    }
    CParamBlock& Swing() { return Group("Swing"); }
    // Pushes the move pad's knob (x, y) radii from where the finger lands, y
    // up, and runs the controls' update.
    void TouchPad(float x, float y) {
        w.hud.controls.PushPad(x, y);
        w.hud.controls.Update(16);
    }
    void Place(const Vec3& where) { hero->position = where; }

    HeroWorld w;
    BoxWorld boxes;
    CMainCharacter* hero = nullptr;
};

TEST(AirDrag, AppliedPerMillisecondAtMostOneSecond) {
    struct Case {
        float value;
        float k;
        int32_t dt;
        float expected;
    };
    const float oneSecond = std::pow(0.999f, 1000.0f);
    const Case cases[] = {
        {1.0f, 10.0f, 1000, oneSecond},
        {1.0f, 10.0f, 5000, oneSecond},  // a long frame drags for 1000 ms only
        {1.0f, 1e-7f, 1000, 1.0f},       // a drag this small is none
        {1.0f, 9999.0f, 1000, 1e-8f},    // stops once at 1e-6 or below
        {-2.0f, 10.0f, 0, -2.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(ApplyAirDrag(c.value, c.k, c.dt), c.expected, std::fabs(c.expected) * 1e-3f)
            << c.value << " " << c.k << " " << c.dt;
    }
}

TEST(AirProfile, NamesMatchExactly) {
    EXPECT_STREQ(AirProfilePrefix("JumpFromRunHold"), "FromRun");
    EXPECT_STREQ(AirProfilePrefix("JumpFromIdleHold"), "FromIdle");
    EXPECT_STREQ(AirProfilePrefix("FallToDive"), "FallToDive");
    EXPECT_EQ(AirProfilePrefix("JumpFromRunX"), nullptr);
    EXPECT_EQ(AirProfilePrefix("jumpfromrun"), nullptr);
    EXPECT_EQ(AirProfilePrefix(""), nullptr);
}

TEST_F(HeroTraversal, SlowFlightHasNoDrag) {
    w.menus.top = nullptr;
    TunedFall state;
    state.drag[0] = 10.0f;
    hero->motion->SetVelocity(Vec3(10.0f, 0.0f, 0.0f));
    state.UpdateAirControl(1000, *hero);
    EXPECT_FLOAT_EQ(hero->motion->GetVelocity().x, 10.0f);
    hero->motion->SetVelocity(Vec3(1000.0f, 0.0f, 0.0f));
    state.UpdateAirControl(1000, *hero);
    EXPECT_NEAR(hero->motion->GetVelocity().x, 1000.0f * std::pow(0.999f, 1000.0f), 0.5f);
}

TEST_F(HeroTraversal, PadPushTurnsTheFlightAtMostTheLimit) {
    // The camera looks along +y; the pad pushed right (0.975 of its radius)
    // pushes along +x.
    TouchPad(0.975f, 0.0f);
    TunedFall state;
    state.strafe = 100000.0f;
    Group("Jump").SetFloat(FixedString128("FallingMaxRotDegPerSec"), 90.0f);
    hero->motion->SetVelocity(Vec3(0.0f, 1000.0f, 0.0f));
    state.UpdateAirControl(100, *hero);
    const Vec3 v = hero->motion->GetVelocity();
    const float angle = std::atan2(v.x, v.y) * 180.0f / 3.14159265f;
    EXPECT_NEAR(angle, 9.0f, 0.01f);
    EXPECT_NEAR(v.getLength(), std::sqrt(1000.0f * 1000.0f + 9750.0f * 9750.0f), 1.0f);

    // A negative limit lets the push through whole.
    Group("Jump").SetFloat(FixedString128("FallingMaxRotDegPerSec"), -1.0f);
    hero->motion->SetVelocity(Vec3(0.0f, 1000.0f, 0.0f));
    state.UpdateAirControl(100, *hero);
    EXPECT_NEAR(hero->motion->GetVelocity().x, 9750.0f, 1.0f);
}

TEST_F(HeroTraversal, VelocityThatIsNotFiniteIsRefused) {
    TouchPad(0.975f, 0.0f);
    TunedFall state;
    state.strafe = FLT_MAX;
    Group("Jump").SetFloat(FixedString128("FallingMaxRotDegPerSec"), 10.0f);
    hero->motion->SetVelocity(Vec3(0.0f, 1000.0f, 0.0f));
    state.UpdateAirControl(1000, *hero);
    const Vec3 v = hero->motion->GetVelocity();
    EXPECT_FLOAT_EQ(v.x, 0.0f);
    EXPECT_FLOAT_EQ(v.y, 1000.0f);
}

TEST_F(HeroTraversal, FallNeverDriftsSlowerThanThreeWhileVerticalSpeedIsPositive) {
    w.menus.top = nullptr;
    TunedFall state;
    hero->forward = Vec3(1.0f, 0.0f, 0.0f);
    hero->motion->SetSpeed(0.0f);
    hero->motion->fallSpeed = 10.0f;
    state.Update(16, *hero);
    EXPECT_FLOAT_EQ(hero->motion->GetSpeed(), CStateFall::kMinSpeed);
    EXPECT_FLOAT_EQ(hero->motion->GetMoveDirection().x, 1.0f);
    hero->motion->SetSpeed(0.0f);
    hero->motion->fallSpeed = -10.0f;
    state.Update(16, *hero);
    EXPECT_FLOAT_EQ(hero->motion->GetSpeed(), 0.0f);
}

TEST_F(HeroTraversal, LineJumpShootsOnceAndLetsGo) {
    CStateLineJump state(nullptr);
    state.Enter(*hero, true);
    state.Update(200, *hero);
    EXPECT_EQ(hero->rightHandLine, nullptr);
    state.Update(1, *hero);
    CWebLine* line = hero->rightHandLine;
    ASSERT_NE(line, nullptr);
    EXPECT_FLOAT_EQ(line->endPoint.y, 3000.0f);
    EXPECT_FLOAT_EQ(line->endPoint.z, 5000.0f);
    state.Update(99, *hero);
    EXPECT_EQ(hero->rightHandLine, line);
    state.Update(1, *hero);
    EXPECT_EQ(hero->rightHandLine, nullptr);
    state.Update(500, *hero);
    EXPECT_EQ(hero->rightHandLine, nullptr);  // once per visit

    // Leaving while the line is held lets go of it.
    state.Enter(*hero, false);
    state.Update(250, *hero);
    ASSERT_NE(hero->rightHandLine, nullptr);
    state.Exit(*hero, false);
    EXPECT_EQ(hero->rightHandLine, nullptr);
}

TEST_F(HeroTraversal, BlockedAroundTestsDiagonalsFirst) {
    Place(Vec3(0.0f, 0.0f, 1000.0f));
    EXPECT_FALSE(hero->IsBlockedAround(100.0f, 50.0f));
    const std::vector<std::string> expected = {
        FormatVec(Vec3(-100, -100, 1050)) + " " + FormatVec(Vec3(100, 100, 1050)) + " 1 87",
        FormatVec(Vec3(-100, 100, 1050)) + " " + FormatVec(Vec3(100, -100, 1050)) + " 1 87",
        FormatVec(Vec3(-100, 0, 1050)) + " " + FormatVec(Vec3(100, 0, 1050)) + " 1 87",
        FormatVec(Vec3(0, -100, 1050)) + " " + FormatVec(Vec3(0, 100, 1050)) + " 1 87",
    };
    EXPECT_EQ(boxes.segments, expected);
    // A post on the x axis stops the search at the third segment.
    boxes.segments.clear();
    boxes.Add(Vec3(80, -5, 0), Vec3(90, 5, 2000));
    EXPECT_TRUE(hero->IsBlockedAround(100.0f, 50.0f));
    EXPECT_EQ(boxes.segments.size(), 3u);
}

TEST_F(HeroTraversal, AnchorRateByHeightAboveGround) {
    w.menus.top = nullptr;  // no pad: the hero's own heading
    struct Case {
        float z;
        bool chain;
        float rate;
    };
    // The height is taken 1 unit above the feet.
    const Case cases[] = {{1998.0f, false, 0.3f},
                          {1999.0f, false, 0.5f},
                          {2599.0f, true, 0.5f},
                          {2499.0f, false, 0.5f}};
    for (const Case& c : cases) {
        Place(Vec3(0.0f, 0.0f, c.z));
        hero->swingChain = c.chain;
        hero->PredictHoldPoint();
        const float ahead = 1000.0f * c.rate;
        EXPECT_NEAR(hero->holdPoint.y, ahead, 0.01f) << c.z;
        EXPECT_NEAR(hero->anchorRaise, std::sqrt(1000.0f * 1000.0f - ahead * ahead), 0.01f);
        EXPECT_NEAR(hero->holdPoint.z, c.z + hero->anchorRaise, 0.01f);
        EXPECT_NEAR(hero->holdOffset.y, ahead, 0.01f);
    }
}

TEST_F(HeroTraversal, AnchorClippedByAWallAhead) {
    w.menus.top = nullptr;
    Place(Vec3(0.0f, 0.0f, 3000.0f));
    boxes.Add(Vec3(-1000, 300, 0), Vec3(1000, 400, 5000));
    hero->PredictHoldPoint();
    EXPECT_NEAR(hero->holdPoint.y, 300.0f, 0.01f);
    EXPECT_NEAR(hero->anchorRaise, std::sqrt(1000.0f * 1000.0f - 300.0f * 300.0f), 0.01f);
    EXPECT_EQ(hero->predictedAnchor, hero->holdPoint);
}

TEST_F(HeroTraversal, StrafeOnlyBeyondHalfDeflection) {
    // Half the pad's radius is exactly 0.5: a random side (offset 0).
    Place(Vec3(0.0f, 0.0f, 3000.0f));
    TouchPad(-0.5f, 0.0f);
    hero->PredictHoldPoint();
    EXPECT_NEAR(hero->holdPoint.x, 0.0f, 0.01f);
    EXPECT_FALSE(hero->swingLeftHand);

    // 0.525 of the radius to the left: the left point and the left hand.
    w.hud.controls.GetControl(8)->SetActive(false);
    w.hud.controls.GetControl(8)->SetActive(true);
    TouchPad(-0.525f, 0.0f);
    hero->PredictHoldPoint();
    EXPECT_NEAR(hero->holdPoint.x, -2.0f * 0.1f * 1000.0f * 0.525f, 0.5f);
    EXPECT_TRUE(hero->swingLeftHand);
}

TEST_F(HeroTraversal, RandomSideOffsetIsTheMinimumWhenTheMaximumIsOne) {
    w.menus.top = nullptr;
    Swing().SetFloat(FixedString128("RandomHolPointDistMin"), 200.0f);
    Swing().SetFloat(FixedString128("RandomHolPointDistMax"), 1.0f);
    Place(Vec3(0.0f, 0.0f, 3000.0f));
    hero->PredictHoldPoint();
    EXPECT_NEAR(std::fabs(hero->holdPoint.x), 200.0f, 0.01f);
}

TEST_F(HeroTraversal, SwingLineIsShotOncePerSwing) {
    w.menus.top = nullptr;
    Place(Vec3(0.0f, 0.0f, 3000.0f));
    hero->PredictHoldPoint();
    hero->ShootSwingLine();
    ASSERT_NE(hero->rightHandLine, nullptr);
    EXPECT_EQ(hero->rightHandLine->endPoint, hero->holdPoint);
    hero->rightHandLine = nullptr;
    hero->ShootSwingLine();
    EXPECT_EQ(hero->rightHandLine, nullptr);
}

TEST_F(HeroTraversal, SwingStartRefusals) {
    w.menus.top = nullptr;
    Place(Vec3(0.0f, 0.0f, 1000.0f));
    boxes.Add(Vec3(300, -10, 0), Vec3(310, 10, 5000));  // something to hang on
    hero->afterSwingTimeMs = 1;
    EXPECT_FALSE(hero->CanStartSwing());
    hero->afterSwingTimeMs = 0;
    hero->forward = Vec3(0.0f, 0.0f, 1.0f);  // no planar heading: standing still
    EXPECT_FALSE(hero->CanStartSwing());
    hero->forward = Vec3(0.0f, 1.0f, 0.0f);
    hero->motion->SetVelocity(Vec3(0.0f, 500.0f, -300.0f));
    EXPECT_TRUE(hero->CanStartSwing());
    EXPECT_FLOAT_EQ(hero->motion->GetVelocity().z, 0.0f);  // the downward part is dropped
    EXPECT_TRUE(hero->jumpStarted);
    EXPECT_FALSE(hero->swingLineShot);
}

TEST_F(HeroTraversal, AnchorHeightsSwitchAboveThreeThousand) {
    w.menus.top = nullptr;
    Place(Vec3(0.0f, 0.0f, 3000.0f));
    EXPECT_FALSE(hero->CanStartSwing());
    ASSERT_FALSE(boxes.segments.empty());
    EXPECT_NE(boxes.segments.back().find("3300"), std::string::npos) << boxes.segments.back();

    // At 3001 nothing around: the free-fall catch, once, without an anchor.
    boxes.segments.clear();
    Place(Vec3(0.0f, 0.0f, 3001.0f));
    EXPECT_TRUE(hero->CanStartSwing());
    EXPECT_EQ(boxes.segments.size(), 9u);  // the ground, then the 3101 and 3201 tests
    EXPECT_TRUE(hero->swingFromFreeFall);
    EXPECT_EQ(hero->predictNodeType, -1);
    EXPECT_FALSE(hero->CanStartSwing());
}

TEST_F(HeroTraversal, LimitZonesAreTestedInTheirOwnFrameWithInclusiveBounds) {
    w.menus.top = nullptr;
    // Nothing around to hang a line on: only a free-swing zone lets the
    // hero swing.
    struct Case {
        int32_t zone;
        Vec3 where;
        bool expected;
    };
    const Case cases[] = {
        {kFreeSwingZone, Vec3(1050.0f, 100.0f, 1000.0f), true},   // local (100, -50): on the corner
        {kFreeSwingZone, Vec3(1050.0f, 101.0f, 1000.0f), false},  // local x 101: outside
        {kFreeSwingZone, Vec3(1051.0f, 0.0f, 1000.0f), false},    // local y -51: outside
        {kNoSwingZone, Vec3(300.0f, 0.0f, 1000.0f), false},       // outside, no anchor
        {kNoSwingZone, Vec3(1000.0f, 0.0f, 1000.0f), false},      // inside: forbidden
    };
    for (const Case& c : cases) {
        CGameObject* zone = w.world.Create(c.zone, Vec3());
        ASSERT_NE(zone, nullptr);
        zone->flags |= object_flags::kVisible;
        boxes.boxes.resize(1);
        Place(c.where);
        hero->swingFromFreeFall = true;  // no free-fall catch either
        EXPECT_EQ(hero->CanStartSwing(), c.expected)
            << c.zone << " " << c.where.x << " " << c.where.y;
        w.world.manager->DestroyObject(zone->id);
        w.world.manager->FlushDeadObjects();
    }
    // A post beside the hero inside the forbidding zone does not help.
    CGameObject* zone = w.world.Create(kNoSwingZone, Vec3());
    zone->flags |= object_flags::kVisible;
    boxes.Add(Vec3(1300, -10, 0), Vec3(1310, 10, 5000));
    Place(Vec3(1000.0f, 0.0f, 1000.0f));
    EXPECT_FALSE(hero->CanStartSwing());
    // Hidden zones do not count.
    zone->flags &= ~object_flags::kVisible;
    EXPECT_TRUE(hero->CanStartSwing());
}

// The swing check asks only the zones filed around the hero: a hundred
// zones two grid cells and more away are never asked, even ones whose box
// would hold him, while the free-swing zone beside him still counts.
TEST_F(HeroTraversal, TheSwingCheckAsksOnlyTheZonesAroundTheHero) {
    w.menus.top = nullptr;
    for (int i = 0; i < 100; ++i) {
        CGameObject* far = w.world.Create(
            CountedZone::kType, Vec3(60000.0f + 100.0f * float(i), 40000.0f, 0.0f));
        ASSERT_NE(far, nullptr);
        far->flags |= object_flags::kVisible;
    }
    CGameObject* zone = w.world.Create(kFreeSwingZone, Vec3());
    ASSERT_NE(zone, nullptr);
    zone->flags |= object_flags::kVisible;
    boxes.boxes.resize(1);
    Place(Vec3(1000.0f, 0.0f, 1000.0f));
    hero->swingFromFreeFall = true;
    CountedZone::asked = 0;
    EXPECT_TRUE(hero->CanStartSwing());
    EXPECT_EQ(CountedZone::asked, 0);
    // Beside the hero, the same zone is asked and forbids the swing.
    w.world.manager->DestroyObject(zone->id);
    w.world.manager->FlushDeadObjects();
    CGameObject* near = w.world.Create(CountedZone::kType, Vec3(500.0f, 0.0f, 0.0f));
    ASSERT_NE(near, nullptr);
    near->flags |= object_flags::kVisible;
    EXPECT_FALSE(hero->CanStartSwing());
    EXPECT_EQ(CountedZone::asked, 1);
}

TEST_F(HeroTraversal, SwingFromJumpNeedsATapOfAtMost149) {
    Place(Vec3(0.0f, 0.0f, 3000.0f));
    boxes.Add(Vec3(300, -10, 0), Vec3(310, 10, 5000));
    w.skills.owned = {14};
    CControlBtn* jump = w.hud.controls.GetControl(11);
    ASSERT_NE(jump, nullptr);
    jump->released = 1;
    jump->pressDuration = 150;
    EXPECT_FALSE(hero->CanSwingFromJump());
    jump->pressDuration = 149;
    EXPECT_TRUE(hero->CanSwingFromJump());
    w.skills.owned = {};
    EXPECT_FALSE(hero->CanSwingFromJump());
}

TEST_F(HeroTraversal, WallRunNeedsAHeadOnRunIntoATallWall) {
    struct Case {
        float headingX;
        float wallTop;
        bool expected;
    };
    const Case cases[] = {
        {0.0f, 1000.0f, true},
        {0.8f, 1000.0f, false},  // along the wall: d . n = -0.6
        {0.0f, 170.0f, false},   // lower than 180 above the feet
    };
    for (const Case& c : cases) {
        boxes.boxes.resize(1);
        boxes.Add(Vec3(-1000, 100, 0), Vec3(1000, 200, c.wallTop));
        hero->forward = Vec3(c.headingX, std::sqrt(1.0f - c.headingX * c.headingX), 0.0f);
        hero->motion->falling = false;
        hero->motion->side.hit = true;
        hero->motion->side.material = 2;
        hero->motion->side.normal = Vec3(0.0f, -1.0f, 0.0f);
        hero->motion->side.point = Vec3(0.0f, 100.0f, 0.0f);
        hero->wallNormal = Vec3(0.0f, 0.0f, 1.0f);
        EXPECT_EQ(hero->TryStartWallRun(), c.expected) << c.headingX << " " << c.wallTop;
        EXPECT_EQ(hero->wallNormal.y == -1.0f, c.expected);
    }
}

TEST_F(HeroTraversal, AirAttachRefusesSlopes) {
    for (const float nz : {0.3f, 0.0f}) {
        boxes.boxes.resize(1);
        boxes.Add(Vec3(-1000, 100, 0), Vec3(1000, 200, 5000));
        Place(Vec3(0.0f, 60.0f, 1000.0f));
        hero->motion->fallTimeMs = 500;
        hero->motion->side.hit = true;
        hero->motion->side.material = 2;
        hero->motion->side.normal = Vec3(0.0f, -std::sqrt(1.0f - nz * nz), nz);
        hero->motion->side.point = Vec3(0.0f, 100.0f, 1000.0f);
        hero->motion->SetVelocity(Vec3(0.0f, 800.0f, 0.0f));
        EXPECT_EQ(hero->TryAirWallAttach(), nz == 0.0f) << nz;
    }
    EXPECT_EQ(hero->wallMoveMode, 8);
    EXPECT_NEAR(hero->position.y, 100.0f - hero->toWallDist, 0.01f);
}

TEST_F(HeroTraversal, EdgeJumpNeedsRunSpeedAndADrop) {
    hero->motion->fallTimeMs = 16;
    struct Case {
        float speed;
        float z;
        bool expected;
    };
    // The height is taken 5 units above the feet.
    const Case cases[] = {
        {750.0f, 2495.0f, true}, {749.0f, 3000.0f, false}, {750.0f, 2494.0f, false}};
    for (const Case& c : cases) {
        Place(Vec3(0.0f, 0.0f, c.z));
        hero->motion->SetVelocity(Vec3(0.0f, c.speed, 0.0f));
        EXPECT_EQ(hero->TryEdgeJump(), c.expected) << c.speed << " " << c.z;
    }
}

TEST_F(HeroTraversal, RailIsVaultedByTheAngleOfApproach) {
    struct Case {
        float degrees;
        bool expected;
        int32_t kind;
    };
    const Case cases[] = {{0.0f, true, 4}, {30.0f, true, 2}, {-30.0f, true, 3}, {60.0f, false, 0}};
    for (const Case& c : cases) {
        boxes.boxes.resize(1);
        boxes.Add(Vec3(-2000, 200, 0), Vec3(2000, 220, 100));  // a rail, open ground behind
        Place(Vec3());
        hero->parkourKind = 0;
        const float r = c.degrees * 3.14159265f / 180.0f;
        hero->motion->SetVelocity(Vec3(std::sin(r), std::cos(r), 0.0f) * 1000.0f);
        EXPECT_EQ(hero->CheckParkourObstacle(), c.expected) << c.degrees;
        EXPECT_EQ(hero->parkourKind, c.kind) << c.degrees;
    }
}

TEST_F(HeroTraversal, BlockBehindALowFrontIsClimbedButAnswersFalse) {
    boxes.Add(Vec3(-2000, 200, 0), Vec3(2000, 300, 100));   // the low front
    boxes.Add(Vec3(-2000, 300, 0), Vec3(2000, 1300, 200));  // the block, 200 high
    hero->motion->SetVelocity(Vec3(0.0f, 900.0f, 0.0f));
    EXPECT_FALSE(hero->CheckParkourObstacle());
    EXPECT_EQ(hero->parkourKind, 1);
    EXPECT_NEAR(hero->parkourPoint.y, 200.0f, 0.01f);
    EXPECT_FLOAT_EQ(hero->parkourNormal.y, -1.0f);
}

TEST_F(HeroTraversal, DockNowBySightOrListOrTap) {
    HudWidgetState& sight = w.widgets.widgets[17];
    sight.visible = 1;
    sight.widgetFlagA = 1;
    hero->dockMoveTargetId = 5;
    EXPECT_TRUE(hero->CanDockNow());
    w.menus.top = nullptr;  // the in-game HUD is not on top
    EXPECT_FALSE(hero->CanDockNow());
    w.menus.top = &w.hud;
    sight.widgetFlagA = 0;  // shown but not aimed
    EXPECT_FALSE(hero->CanDockNow());
    sight.widgetFlagA = 1;
    hero->dockMoveTargetId = -1;
    EXPECT_FALSE(hero->CanDockNow());

    // The list mode needs candidates; without a tap the sight decides.
    hero->dockAssist2 = 1;
    EXPECT_FALSE(hero->CanDockNow());
    hero->dockCandidates = {7, 9};
    EXPECT_TRUE(hero->CanDockNow());
    // Picking by tap with no touch this frame picks nothing.
    hero->dockAssist = 1;
    EXPECT_FALSE(hero->CanDockNow());
    EXPECT_EQ(hero->dockMoveTargetId, -1);
}

// The demo's hero graph: the jump button leaves the ground from standing,
// a hero who never leaves it stands again, and walking off an edge falls
// under the "Falling" profile until the ground is back.
TEST_F(HeroTraversal, TheDemoGraphJumpsFallsAndLands) {
    Group("Jump").SetFloat(FixedString128("FromIdleGravitySpeed"), -1500.0f);
    Group("Jump").SetFloat(FixedString128("FallingMaxSpeed"), 1200.0f);
    GraphFiles files;
    ASSERT_TRUE(BindDemoHeroGraph(*hero, files));
    const auto frames = [this](int32_t count) { RunHeroFrames(*hero, count); };
    frames(2);
    EXPECT_EQ(hero->CurrentLeafType(), hero_state::kIdle);

    w.Touch(kqf::IET_TOUCHPAD_BEGAN, 11);
    w.hud.controls.Update(16);
    frames(1);
    EXPECT_EQ(hero->CurrentLeafType(), 32);
    EXPECT_FLOAT_EQ(hero->motion->fallSpeed, -1500.0f);
    w.Touch(kqf::IET_TOUCHPAD_ENDED, 11);
    w.hud.controls.Update(16);
    frames(20);  // never airborne: back on the ground after 300 ms
    EXPECT_EQ(hero->CurrentLeafType(), hero_state::kIdle);

    hero->motion->fallTimeMs = 200;
    frames(2);
    EXPECT_EQ(hero->CurrentLeafType(), 32);
    EXPECT_FLOAT_EQ(hero->motion->GetMaxSpeed(), 1200.0f);
    hero->motion->fallTimeMs = 0;
    frames(2);
    EXPECT_EQ(hero->CurrentLeafType(), hero_state::kIdle);
    hero->graph.reset();
    ClearStateGraphCache();
}

}  // namespace
