// The hero's speed lines and dive blur, and the travel statistics it
// reports to the trophies: which states and speeds show the lines, how the
// dive's node is turned and the blur left alone under another composition,
// and the wall, fall, swing and jump statistics with their clearing.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "graph_instance.h"
#include "hero_doubles.h"
#include "kqtools/graph_source.h"
#include "kqtools/graph_writer.h"
#include "motion_component.h"
#include "recording_host.h"
#include "state_graph.h"
#include "vertix/scene/empty_scene_node.h"

namespace {

class TrophyMenus : public TestMenus {
public:
    void AddTrophyProgress(int32_t trophy, int32_t value, bool add) override {
        reports.push_back(std::to_string(trophy) + " " + std::to_string(value) +
                          (add ? " add" : ""));
    }
    std::vector<std::string> reports;
};

class HeroSpeedTest : public ::testing::Test {
protected:
    HeroSpeedTest() {
        ObjectServices& services = w.world.manager->Services();
        trophies.hud = &w.hud;
        trophies.top = &w.hud;
        services.menus = &trophies;
        services.compose = &compose;
        CParamGroupSet* table = w.settings.FindTable(FixedString128("MCSettings"));
        table->GetOrCreateGroup("Swing").SetFloat(FixedString128("SwingSpeedLineShowSpeed"),
                                                  1500.0f);
        table->GetOrCreateGroup("Jump").SetFloat(FixedString128("DiveMotionBlurIntesity"), 0.6f);
        hero = dynamic_cast<CMainCharacter*>(
            w.world.Create(object_type::kPlayer, Vec3(0.0f, 0.0f, 1000.0f)));
        hero->motion = std::make_unique<CMotionComponent>(hero);
        hero->animation = std::make_unique<CAnimationComponent>(hero);
        hero->SetOrientation(Vec3(0, 1, 0), Vec3(0, 0, 1), 0);
        model = SceneNodeRef(new vertix::scene::CEmptySceneNode(1));
        hero->SetSceneNode(model);
    }
    ~HeroSpeedTest() override {
        hero->graph.reset();
        ClearStateGraphCache();
    }

    // The hero's graph: one state of `type` that it stays in.
    void Leaf(int32_t type) {
        kqtools::GraphSource source;
        std::string error;
        const std::string text = "state only\n    type " + std::to_string(type) + "\nend\n";
        ASSERT_TRUE(kqtools::CompileGraphSource(text, source, error)) << error;
        const std::string name = "leaf" + std::to_string(type) + ".graphml";
        files.Add(name, kqtools::WriteGraphFile(source));
        hero->graph.reset();
        hero->ApplyGraphRecord(GraphRecord{{name}, true});
        ASSERT_NE(hero->graph, nullptr);
        // The graph enters its first state on its first update.
        hero->graph->Start(true);
        hero->graph->Update(0);
        ASSERT_EQ(hero->CurrentLeafType(), type);
    }
    void Clip(const std::string& name) { hero->animation->ShowAnimationEnd(name); }
    bool LinesShown() const {
        return hero->runFastNode != nullptr && hero->runFastNode->getParent() == model.get() &&
               hero->runFastNodeAttached;
    }
    // A fall the statistics count: downward gravity, speed and 101 ms up.
    void Falling(bool on) {
        hero->motion->fallSpeed = on ? 500.0f : 0.0f;
        hero->motion->fallTimeMs = on ? 101 : 0;
    }

    GraphFiles files;
    HeroWorld w;
    TrophyMenus trophies;
    CScreenCompose compose;
    SceneNodeRef model;
    CMainCharacter* hero = nullptr;
};

TEST_F(HeroSpeedTest, TheLineNodeBindsTheEffectOnceAndHangsInTheModelOnlyWhileLinesShow) {
    Leaf(13);
    hero->UpdateSpeedEffects();
    ASSERT_NE(hero->runFastNode, nullptr);
    EXPECT_STREQ(hero->runFastNode->getName(), "runfastbind");
    EXPECT_EQ(hero->runFastNode->getParent(), nullptr);
    EXPECT_FALSE(hero->runFastNodeAttached);
    const std::string spawn = "effects.Spawn visual vfx_runfast.bdae on runfastbind";
    EXPECT_EQ(std::count(w.world.log.begin(), w.world.log.end(), spawn), 1);
    // A fast swing hangs the same node in; the effect is not started again.
    vertix::scene::ISceneNode* node = hero->runFastNode.get();
    Leaf(19);
    hero->motion->SetVelocity(Vec3(0.0f, 1600.0f, 0.0f));
    hero->UpdateSpeedEffects();
    EXPECT_TRUE(LinesShown());
    EXPECT_EQ(hero->runFastNode.get(), node);
    EXPECT_EQ(std::count(w.world.log.begin(), w.world.log.end(), spawn), 1);
    Leaf(13);
    hero->UpdateSpeedEffects();
    EXPECT_FALSE(LinesShown());
    EXPECT_EQ(hero->runFastNode->getParent(), nullptr);
}

TEST_F(HeroSpeedTest, LinesShowOnlyAboveEachStatesSpeed) {
    struct Case {
        const char* name;
        int32_t type;
        float speed;
        bool lines;
    };
    const Case cases[] = {
        {"swing at the show speed", 19, 1500.0f, false},
        {"swing above it", 19, 1500.5f, true},
        {"grapple flight at 2000", 23, 2000.0f, false},
        {"grapple flight above", 23, 2000.1f, true},
        {"catapult launch above", 38, 2000.1f, true},
        {"running fast", 15, 5000.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Leaf(c.type);
        hero->motion->SetMaxSpeed(false, 10000.0f);
        hero->motion->SetVelocity(Vec3(0.0f, c.speed, 0.0f));
        ASSERT_FLOAT_EQ(hero->motion->GetSpeed(), c.speed);
        hero->UpdateSpeedEffects();
        EXPECT_EQ(LinesShown(), c.lines);
        EXPECT_FALSE(compose.IsMotionBlurOn());
    }
}

TEST_F(HeroSpeedTest, AFullSpeedDiveTurnsTheLinesAlongItAndBlursTheScreen) {
    Leaf(32);
    Clip("swing_dive");
    hero->homePosition = Vec3(0.0f, 0.0f, 2000.0f);
    hero->SetPosition(Vec3(0.0f, 0.0f, 1000.0f));
    model->setPosition(Vec3(0.0f, 0.0f, 1000.0f));
    model->recomputeAbsoluteTransform(false, true);
    hero->motion->fallSpeedMax = 3000.0f;
    // Just below the limit: no lines, no blur.
    hero->motion->fallSpeed = 2999.0f;
    hero->UpdateSpeedEffects();
    EXPECT_FALSE(LinesShown());
    EXPECT_FALSE(compose.IsMotionBlurOn());

    hero->motion->fallSpeed = 3000.0f;
    hero->UpdateSpeedEffects();
    EXPECT_TRUE(LinesShown());
    EXPECT_TRUE(compose.IsMotionBlurOn());
    EXPECT_FLOAT_EQ(compose.motionBlurStrength, 0.6f);
    // Straight down, tilted toward the heading +y: the node's y axis is
    // minus the dive direction, its z axis the heading made square to it,
    // and it sits where the model does.
    const vertix::core::matrix4& m = hero->runFastNode->getAbsoluteMatrix();
    const Vec3 f = Vec3(0.0f, 0.3f, -1.0f) / Vec3(0.0f, 0.3f, -1.0f).getLength();
    EXPECT_NEAR(m[4], -f.x, 1e-5f);
    EXPECT_NEAR(m[5], -f.y, 1e-5f);
    EXPECT_NEAR(m[6], -f.z, 1e-5f);
    const Vec3 up(m[8], m[9], m[10]);
    EXPECT_NEAR(up.dotProduct(f), 0.0f, 1e-5f);
    EXPECT_GT(up.y, 0.9f);
    const Vec3 x(m[0], m[1], m[2]);
    EXPECT_NEAR(x.dotProduct(f.crossProduct(up)), -1.0f, 1e-5f);
    EXPECT_EQ(m.getTranslation(), Vec3(0.0f, 0.0f, 1000.0f));

    // Out of the dive the blur goes off, leaving 0.01.
    Clip("swing_idle");
    hero->UpdateSpeedEffects();
    EXPECT_FALSE(LinesShown());
    EXPECT_FALSE(compose.IsMotionBlurOn());
    EXPECT_FLOAT_EQ(compose.motionBlurStrength, 0.01f);
    // A blur that is already off is not touched again.
    compose.motionBlurStrength = 0.3f;
    hero->UpdateSpeedEffects();
    EXPECT_FLOAT_EQ(compose.motionBlurStrength, 0.3f);
}

TEST_F(HeroSpeedTest, ADiveUnderAnotherCompositionKeepsItButStoresTheStrength) {
    Leaf(32);
    Clip("swing_dive");
    hero->homePosition = Vec3(0.0f, 0.0f, 2000.0f);
    hero->motion->fallSpeedMax = 3000.0f;
    hero->motion->fallSpeed = 3000.0f;
    compose.technique = "Compose_Twist";
    hero->UpdateSpeedEffects();
    EXPECT_TRUE(LinesShown());
    EXPECT_EQ(compose.technique, "Compose_Twist");
    EXPECT_FLOAT_EQ(compose.motionBlurStrength, 0.6f);
    // The saturation effect keeps the screen even from a normal one.
    compose.technique.clear();
    compose.saturationOn = true;
    hero->UpdateSpeedEffects();
    EXPECT_TRUE(compose.technique.empty());
}

TEST_F(HeroSpeedTest, TheWallDistanceAddsEachFramesMovementNotTheWayFromHome) {
    // The statistics read the wall move, not the state that set it.
    Leaf(14);
    // Far from home: measuring from there would pass 100 at once.
    hero->homePosition = Vec3(0.0f, 0.0f, 0.0f);
    hero->wallMoveMode = 1;
    hero->SetPosition(Vec3(5000.0f, 0.0f, 1000.0f));
    hero->UpdateTravelStats(16);
    EXPECT_EQ(hero->wallStatDistance, 0.0f);
    for (int32_t frame = 1; frame <= 3; ++frame) {
        hero->SetPosition(Vec3(5000.0f, 0.0f, 1000.0f + 30.0f * frame));
        hero->UpdateTravelStats(16);
    }
    EXPECT_FLOAT_EQ(hero->wallStatDistance, 90.0f);
    EXPECT_TRUE(trophies.reports.empty());
    // Standing still a frame keeps what was climbed.
    hero->UpdateTravelStats(16);
    EXPECT_FLOAT_EQ(hero->wallStatDistance, 90.0f);
    hero->SetPosition(Vec3(5000.0f, 0.0f, 1100.0f));
    hero->UpdateTravelStats(16);
    EXPECT_EQ(trophies.reports, std::vector<std::string>{"5 1"});
    EXPECT_EQ(hero->wallTimeMs, 6 * 16);
    // Off the wall both go back to 0.
    hero->wallMoveMode = 0;
    hero->UpdateTravelStats(16);
    EXPECT_EQ(hero->wallTimeMs, 0);
    EXPECT_EQ(hero->wallStatDistance, 0.0f);
}

TEST_F(HeroSpeedTest, AFallIsReportedInWholeHundredsWhenItEnds) {
    struct Case {
        float drop;
        std::vector<std::string> reports;
    };
    const Case cases[] = {{99.0f, {}}, {100.0f, {"4 1"}}, {399.9f, {"4 3"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drop);
        Leaf(14);
        trophies.reports.clear();
        hero->SetPosition(Vec3(0.0f, 0.0f, 1000.0f));
        Falling(true);
        hero->UpdateTravelStats(16);
        hero->SetPosition(Vec3(0.0f, 0.0f, 1000.0f - c.drop));
        hero->UpdateTravelStats(16);
        EXPECT_EQ(hero->fallStatTimeMs, 32);
        EXPECT_FLOAT_EQ(hero->fallStartZ, 1000.0f);
        Falling(false);
        hero->UpdateTravelStats(16);
        EXPECT_EQ(trophies.reports, c.reports);
        EXPECT_EQ(hero->fallStatTimeMs, 0);
    }
}

TEST_F(HeroSpeedTest, SwingTimeGrowsOutsideTheIdleClipAndEndsWithTheChain) {
    Leaf(19);
    hero->swingStatTimeMs = 0;
    hero->freeSwingTimeMs = 0;
    Clip("swing_idle");
    hero->UpdateTravelStats(500);
    EXPECT_EQ(hero->swingStatTimeMs, 0);
    Clip("swing_loop");
    hero->freeSwingTimeMs = 1200;
    hero->UpdateTravelStats(600);
    hero->UpdateTravelStats(600);
    EXPECT_EQ(hero->swingStatTimeMs, 1200);
    EXPECT_EQ(trophies.reports, (std::vector<std::string>{"1 1", "0 1", "1 1"}));
    // A fall in a swing clip carries the chain on; another clip ends it.
    Leaf(32);
    Clip("swing_fall");
    hero->UpdateTravelStats(100);
    EXPECT_EQ(hero->swingStatTimeMs, 1300);
    Clip("fall");
    hero->UpdateTravelStats(100);
    EXPECT_EQ(hero->swingStatTimeMs, 0);
    EXPECT_EQ(hero->freeSwingTimeMs, 0);
    // A swing-out only carries a chain that is already running, and a
    // contact ends the free swing.
    Leaf(20);
    hero->swingStatTimeMs = 0;
    hero->freeSwingTimeMs = 300;
    hero->motion->side.hit = true;
    hero->UpdateTravelStats(100);
    EXPECT_EQ(hero->swingStatTimeMs, 0);
    EXPECT_EQ(hero->freeSwingTimeMs, 0);
}

TEST_F(HeroSpeedTest, AJumpReportsItsReachAndHeightWhileAirborne) {
    Leaf(32);
    Clip("fall");
    trophies.reports.clear();
    hero->jumpStarted = true;
    hero->jumpStartPos = Vec3(0.0f, 0.0f, 0.0f);
    hero->SetPosition(Vec3(150.0f, 200.0f, 340.0f));
    hero->UpdateTravelStats(16);
    EXPECT_EQ(trophies.reports, (std::vector<std::string>{"2 2", "3 3"}));
    // A height far beyond the int range saturates instead of overflowing.
    trophies.reports.clear();
    hero->SetPosition(Vec3(0.0f, 0.0f, 1e20f));
    hero->UpdateTravelStats(16);
    EXPECT_EQ(trophies.reports, std::vector<std::string>{"3 " + std::to_string(INT32_MAX / 100)});
    // Landing ends the jump.
    Leaf(13);
    hero->UpdateTravelStats(16);
    EXPECT_FALSE(hero->jumpStarted);
}

TEST_F(HeroSpeedTest, APendingInstantActionClearsTheStatisticsButNotTheWallTime) {
    Leaf(14);
    hero->swingStatTimeMs = 700;
    hero->freeSwingTimeMs = 400;
    hero->jumpStarted = true;
    hero->jumpStartPos = Vec3(1.0f, 2.0f, 3.0f);
    hero->fallStatTimeMs = 50;
    hero->fallStartZ = 900.0f;
    hero->wallStatDistance = 60.0f;
    hero->wallTimeMs = 250;
    hero->pendingMode = 3;
    hero->UpdateTravelStats(16);
    EXPECT_EQ(hero->swingStatTimeMs, 0);
    EXPECT_EQ(hero->freeSwingTimeMs, 0);
    EXPECT_FALSE(hero->jumpStarted);
    EXPECT_EQ(hero->jumpStartPos, Vec3());
    EXPECT_EQ(hero->fallStatTimeMs, 0);
    EXPECT_EQ(hero->fallStartZ, 0.0f);
    EXPECT_EQ(hero->wallStatDistance, 0.0f);
    EXPECT_EQ(hero->wallTimeMs, 250);
    EXPECT_TRUE(trophies.reports.empty());
}

}  // namespace
