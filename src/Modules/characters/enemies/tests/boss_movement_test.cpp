// The boss template's walk around the hero, its animation tags, the swipe
// event, the HUD and the enemy creators, in a world of recording services
// whose collision is a few boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "animation_component.h"
#include "bosses/boss.h"
#include "recording_boss_hud.h"
#include "enemy_world_fixture.h"
#include "menu_service.h"
#include "progress_service.h"

namespace {

// Rays stop at the nearest of a few boxes.
class BoxCollision : public ICollisionWorld {
public:
    bool RayTest(const Vec3& from, const Vec3& to, int32_t, int32_t, Vec3& hit,
                 Vec3& normal) override {
        float nearest = 2.0f;
        for (const vertix::core::aabbox3df& box : boxes) {
            float entry = 0.0f;
            float exit = 0.0f;
            if (IntersectSegmentBox(box, from, to, entry, exit) && entry < nearest) {
                nearest = entry;
            }
        }
        if (nearest > 1.0f) {
            return false;
        }
        hit = from + (to - from) * nearest;
        normal = Vec3(0.0f, 0.0f, 1.0f);
        return true;
    }
    bool SegmentHits(const Vec3& from, const Vec3& to, int32_t group, int32_t mask) override {
        Vec3 hit;
        Vec3 normal;
        return RayTest(from, to, group, mask, hit, normal);
    }
    std::vector<vertix::core::aabbox3df> boxes;
};

// Answers the "movestart" and "moveend" times it is given.
class TimedAnimation : public CAnimationComponent {
public:
    using CAnimationComponent::CAnimationComponent;
    int32_t GetEventTime(const std::string& event) override { return times[event]; }
    std::map<std::string, int32_t> times;
};

// The in-game HUD's control buttons by index.
class ControlMenus : public IMenuService {
public:
    CControlBtn* GetIngameHudControl(int32_t index) override {
        const auto found = controls.find(index);
        return found != controls.end() ? found->second : nullptr;
    }
    std::map<int32_t, CControlBtn*> controls;
};

class RecordingCreators : public IEnemyCreators {
public:
    bool IsCreator(const CGameObject& object) const override { return object.typeId == kType; }
    void ClearQuestRecord(CGameObject& creator) override { cleared.push_back(creator.id); }
    int32_t CreateCreatorInstance(CGameObject& creator) override {
        started.push_back(creator.id);
        return nextInstance;
    }
    std::vector<int32_t> SpawnedEnemies(int32_t instanceId) const override {
        const auto found = spawned.find(instanceId);
        return found != spawned.end() ? found->second : std::vector<int32_t>();
    }
    // The creator instances' class stands in for the creators too.
    static constexpr int32_t kType = 130012;
    std::vector<int32_t> cleared;
    std::vector<int32_t> started;
    int32_t nextInstance = -1;
    std::map<int32_t, std::vector<int32_t>> spawned;
};

class BossMovement : public EnemyWorld {
protected:
    void SetUp() override {
        EnemyWorld::SetUp();
        ObjectServices& services = world_.manager->Services();
        services.collision = &boxes_;
        services.progress = &progress_;
        services.menus = &menus_;
        RecordingBossHud().log.clear();
        RecordingBossHud().saveBarShown = false;
        skill_.SetInt(CBossSkillRecord::kSkillIdField, 7);
        skill_.SetInt(7, 300);   // maximum move distance
        skill_.SetInt(12, 400);  // ideal distance
        skill_.SetInt(13, 100);  // minimum distance
    }
    void TearDown() override {
        SetEnemyCreators(nullptr);
        EnemyWorld::TearDown();
    }
    CBoss* Boss(int32_t typeId, const Vec3& where) {
        auto* boss = static_cast<CBoss*>(Fighter(typeId, where, 2, 1000.0f));
        boss->combat->maxHitPoints = 1000;
        static_cast<CCharacterCombat*>(boss->combat.get())->maxHp = 1000.0f;
        boss->skills.push_back(&skill_);
        boss->currentSkill = 7;
        boss->engaged = 1;
        // Rays are cast through the boss's body.
        boss->motion = std::make_unique<CMotionComponent>(boss);
        return boss;
    }
    // Seeds the game's random numbers so that the next roll is below 51
    // (`low`) or not.
    static void SeedRoll(bool low) {
        for (uint32_t seed = 1;; ++seed) {
            SeedGameRand(seed);
            if ((GameRand() % 100 < 51) == low) {
                SeedGameRand(seed);
                return;
            }
        }
    }
    const std::vector<std::string>& HudLog() { return RecordingBossHud().log; }

    BoxCollision boxes_;
    ControlMenus menus_;
    CGameProgressService progress_;
    CBossSkillRecord skill_;
};

TEST_F(BossMovement, TheArcAroundTheHeroWidensAt500) {
    const struct {
        float distance;
        size_t points;
    } cases[] = {{499.0f, 91}, {500.0f, 151}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        CBoss* boss = Boss(40022, Vec3(c.distance, 0.0f, 0.0f));
        boss->MoveAroundHero(true);
        // Every degree of one side passes in an empty world.
        EXPECT_EQ(boss->movePoints.size(), c.points);
    }
}

TEST_F(BossMovement, TheStepStateFollowsTheAngleBetweenHeroLineAndPath) {
    struct Case {
        const char* name;
        float distance;
        bool lowRoll;
        int32_t state;
    };
    // Near the hero (arc 90) the low roll searches 270..360 first: the first
    // point lies beside the hero (sideways, 2); the other side starts
    // straight behind the boss (outwards, 4). Far away the maximum move of
    // 300 leaves every point nearer the hero (inwards, 5).
    const Case cases[] = {
        {"side", 200.0f, true, 2},
        {"out", 200.0f, false, 4},
        {"in", 1000.0f, false, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CBoss* boss = Boss(40022, Vec3(c.distance, 0.0f, 0.0f));
        boss->keyPointMoveState = 6;
        SeedRoll(c.lowRoll);
        boss->MoveAroundHero(false);
        EXPECT_EQ(boss->keyPointMoveState, c.state);
        EXPECT_EQ(boss->previousMoveState, 6);
        EXPECT_FALSE(boss->moveDestination == Vec3());
    }
}

TEST_F(BossMovement, TheSearchSkipsDegreesStoppedNearTheHero) {
    CBoss* boss = Boss(40022, Vec3(200.0f, 0.0f, 0.0f));
    // A pillar close to the hero stops the rays of the first 35 degrees
    // before they reach the boss's distance: those degrees have no
    // candidate yet.
    boxes_.boxes.emplace_back(Vec3(50.0f, -1.0f, 0.0f), Vec3(60.0f, 35.0f, 100.0f));
    const Vec3 point = boss->FindMovePoint(false, 0.0f, 90.0f, 1.0f);
    ASSERT_FALSE(point == Vec3());
    const float degrees = std::atan2(point.y, point.x) * 180.0f / 3.14159265f;
    EXPECT_GT(degrees, 34.0f);
    EXPECT_LT(degrees, 37.0f);
    EXPECT_NEAR(point.getDistanceFrom(Vec3(0.0f, 0.0f, 30.0f)), 300.0f, 0.01f);
}

TEST_F(BossMovement, TheSweepAcrossTheBodyCastsRaysFiveApart) {
    struct Case {
        const char* name;
        float pillarLow;
        float pillarHigh;
        bool found;
    };
    // A body radius of 12 sweeps rays at -12, -7, -2, 3 and 8 beside the
    // path: a pillar between 9 and 11 slips between them, one around 8
    // does not, and none lies beyond the body.
    const Case cases[] = {
        {"between rays", 9.0f, 11.0f, true},
        {"on a ray", 7.5f, 8.5f, false},
        {"beyond the body", 12.5f, 14.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes_.boxes.assign(1, vertix::core::aabbox3df(Vec3(250.0f, c.pillarLow, 0.0f),
                                                       Vec3(260.0f, c.pillarHigh, 100.0f)));
        CBoss* boss = Boss(40022, Vec3(200.0f, 0.0f, 0.0f));
        boss->motion->size = Vec3(12.0f, 12.0f, 100.0f);
        // The search keeps only the points that pass.
        boss->FindMovePoint(true, 0.0f, 0.0f, 1.0f);
        EXPECT_EQ(boss->movePoints.size(), c.found ? 1u : 0u);
    }
}

TEST_F(BossMovement, TheRedrawEndsWhenEveryPointIsTheCurrentDestination) {
    CBoss* boss = Boss(40022, Vec3(200.0f, 0.0f, 0.0f));
    // Rays at 1..10 degrees stop nearer than the boss: the candidate of 0
    // degrees stays, and every degree appends it again.
    boxes_.boxes.emplace_back(Vec3(90.0f, 1.0f, 0.0f), Vec3(110.0f, 40.0f, 100.0f));
    const Vec3 first(300.0f, 0.0f, 30.0f);
    boss->moveDestination = first;
    const Vec3 point = boss->FindMovePoint(true, 0.0f, 10.0f, 1.0f);
    EXPECT_EQ(boss->movePoints.size(), 11u);
    EXPECT_TRUE(std::all_of(boss->movePoints.begin(), boss->movePoints.end(),
                            [&](const Vec3& p) { return p == first; }));
    EXPECT_EQ(point, first);
}

TEST_F(BossMovement, WithoutACurrentSkillNoPointIsFound) {
    CBoss* boss = Boss(40022, Vec3(200.0f, 0.0f, 0.0f));
    boss->currentSkill = -1;
    EXPECT_EQ(boss->FindMovePoint(false, 0.0f, 90.0f, 1.0f), Vec3());
    boss->MoveAroundHero(false);
    EXPECT_EQ(boss->moveDestination, Vec3());
}

TEST_F(BossMovement, TheMoveStartSpeedCoversTheDestinationInTheClipsMoveTime) {
    CBoss* boss = Boss(40022, Vec3(0.0f, 0.0f, 0.0f));
    boss->motion = std::make_unique<CMotionComponent>(boss);
    boss->motion->SetMaxSpeed(false, 100.0f);
    auto animation = std::make_unique<TimedAnimation>(boss);
    TimedAnimation* clip = animation.get();
    boss->animation = std::move(animation);

    // A clip whose move takes no time moves nothing, and keeps the goal.
    boss->moveDestination = Vec3(600.0f, 800.0f, 50.0f);
    clip->times = {{"movestart", 200}, {"moveend", 200}};
    boss->OnAnimationEvent("movestart");
    EXPECT_FLOAT_EQ(boss->motion->GetSpeed(), 0.0f);
    EXPECT_EQ(boss->moveDestination, Vec3(600.0f, 800.0f, 50.0f));

    clip->times = {{"movestart", 200}, {"moveend", 700}};
    boss->OnAnimationEvent("movestart");
    EXPECT_FLOAT_EQ(boss->motion->GetSpeed(), 2000.0f);
    EXPECT_FLOAT_EQ(boss->motion->GetMaxSpeed(), 2000.0f);
    EXPECT_EQ(boss->moveDestination, Vec3());
    boss->OnAnimationEvent("moveend");
    EXPECT_FLOAT_EQ(boss->motion->GetSpeed(), 0.0f);
}

TEST_F(BossMovement, TheViewTestSeesTheWallBetweenHeroAndBoss) {
    CBoss* boss = Boss(40022, Vec3(1000.0f, 0.0f, 0.0f));
    EXPECT_FALSE(boss->IsViewToHeroBlocked());
    boxes_.boxes.emplace_back(Vec3(400.0f, -50.0f, -50.0f), Vec3(450.0f, 50.0f, 50.0f));
    EXPECT_TRUE(boss->IsViewToHeroBlocked());
}

TEST_F(BossMovement, TheSwipeDirectionIsTheFirstSuffixInTheFixedOrder) {
    struct Case {
        const char* tag;
        int32_t style;
        bool widget;
    };
    const Case cases[] = {
        {"VoidHint_R_L", 3, true}, {"VoidHint_R", 2, true},  {"VoidHint_D", 0, true},
        {"VoidHint_U", 1, true},   {"VoidHint_A", 4, false}, {"VoidHint", 4, false},
    };
    CControlBtn button;
    menus_.controls[4] = &button;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        CBoss* boss = Boss(40022, Vec3(300.0f, 0.0f, 0.0f));
        RecordingBossHud().log.clear();
        button.enabled = 0;
        boss->OnAnimationEvent(c.tag);
        EXPECT_NE(boss->stateFlags & enemy_state::kSwipeOpen, 0u);
        EXPECT_EQ(hero_->promptIndicator, 0);
        EXPECT_EQ(boss->promptStyle, c.style);
        const bool shown = std::count(HudLog().begin(), HudLog().end(),
                                      "Swipe.Show " + std::to_string(c.style)) == 1;
        EXPECT_EQ(shown, c.widget);
        EXPECT_EQ(button.enabled, c.widget ? 1 : 0);
        // The attack ends the event without force.
        boss->OnAnimationEvent("attack");
        EXPECT_EQ(boss->stateFlags & enemy_state::kSwipeOpen, 0u);
        EXPECT_EQ(boss->promptStyle, 4);
        EXPECT_EQ(button.enabled, 0);
        EXPECT_EQ(hero_->promptIndicator, -1);
    }
}

TEST_F(BossMovement, EndingASwipeThatIsNotRunningNeedsForce) {
    CBoss* boss = Boss(40022, Vec3(300.0f, 0.0f, 0.0f));
    boss->promptStyle = 2;
    boss->EndSwipeQte(false);
    EXPECT_EQ(boss->promptStyle, 2);
    EXPECT_TRUE(HudLog().empty());
    boss->EndSwipeQte(true);
    EXPECT_EQ(boss->promptStyle, 4);
    EXPECT_EQ(HudLog(), std::vector<std::string>{"Swipe.Hide"});
}

TEST_F(BossMovement, TheBarShowsTheCounterOrTheHitPointPercentage) {
    struct Case {
        int32_t value;
        int32_t total;
        float hp;
        const char* shown;
    };
    const Case cases[] = {
        {3, 4, 1000.0f, "BossBar.Percent 75"},
        {3, 0, 1000.0f, "BossBar.Percent 0"},
        {0, 4, 333.0f, "BossBar.Percent 33"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        CBoss* boss = Boss(40019, Vec3(300.0f, 0.0f, 0.0f));
        static_cast<CCharacterCombat*>(boss->combat.get())->hp = c.hp;
        boss->showHpBar = 1;
        boss->barValue = c.value;
        boss->barTotal = c.total;
        RecordingBossHud().log.clear();
        boss->UpdateBossHud(16);
        EXPECT_EQ(HudLog().at(0), "BossBar.Style 5");
        EXPECT_EQ(HudLog().at(1), c.shown);
    }
}

TEST_F(BossMovement, TheBarStyleTableAndItsDefault) {
    const std::pair<int32_t, int32_t> styles[] = {
        {30006, 2}, {40019, 5},  {40022, 4},  {40031, 4}, {40026, 8},
        {40027, 8}, {120013, 7}, {120014, 7}, {40013, 0}, {40029, 0},
    };
    for (const auto& [type, style] : styles) {
        EXPECT_EQ(CBoss::BossBarStyle(type), style) << type;
    }
}

TEST_F(BossMovement, EngagementShowsTheBossWidgetAndSetsTheHeroFightMode) {
    CBoss* boss = Boss(40022, Vec3(300.0f, 0.0f, 0.0f));
    boss->engagement = 1;
    boss->UpdateBossHud(16);
    EXPECT_EQ(HudLog().back(), "BossWidget.Show");
    EXPECT_EQ(hero_->bossFightFlag, 1);
    EXPECT_TRUE(hero_->bossFightMode);

    // A held cut-scene object hides the widget; the hero stays in the fight.
    progress_.holdingObject = true;
    progress_.holderFlagged = true;
    boss->UpdateBossHud(16);
    EXPECT_EQ(HudLog().back(), "BossWidget.Hide");
    EXPECT_EQ(hero_->bossFightFlag, 1);

    boss->engagement = 2;
    boss->UpdateBossHud(16);
    EXPECT_EQ(HudLog().back(), "BossWidget.Hide");
    EXPECT_EQ(hero_->bossFightFlag, 0);
}

TEST_F(BossMovement, BossTypes40033To40062ShowNoHud) {
    CBoss* boss = Boss(40041, Vec3(300.0f, 0.0f, 0.0f));
    boss->showHpBar = 1;
    boss->UpdateBossHud(16);
    EXPECT_TRUE(HudLog().empty());
    EXPECT_EQ(hero_->bossFightFlag, 0);
}

TEST_F(BossMovement, TheSaveBarFillsWith5000ForMinusOneAndShowsOnce) {
    // The template's own save bar (the flying boss of type 40022 fills it
    // with its own hit points).
    CBoss* boss = Boss(40022, Vec3(300.0f, 0.0f, 0.0f));
    boss->CBoss::ShowSaveBar(true, -1);
    boss->CBoss::ShowSaveBar(true, 300);
    EXPECT_TRUE(boss->IsSaveBarShown());
    boss->CBoss::ShowSaveBar(false, 0);
    boss->CBoss::ShowSaveBar(false, 0);
    EXPECT_EQ(HudLog(), (std::vector<std::string>{"SaveBar.Show 5000", "SaveBar.Hide"}));
}

// A boss that wants the save bar whenever it is asked.
class SaveBarBoss : public CBoss {
public:
    using CBoss::CBoss;
    bool WantsSaveBar(bool /*show*/) override { return true; }
};

TEST_F(BossMovement, TheSaveBarShowsWhileDisengagedAndVisibleWhenTheBossWantsIt) {
    // The template itself never wants it.
    CBoss plain(40022);
    plain.flags |= object_flags::kVisible;
    plain.engagement = 2;
    plain.UpdateSaveBar(16);
    EXPECT_TRUE(HudLog().empty());

    SaveBarBoss boss(40022);
    boss.engagement = 1;
    boss.flags |= object_flags::kVisible;
    boss.UpdateSaveBar(16);
    EXPECT_TRUE(HudLog().empty());
    boss.engagement = 2;
    boss.flags &= ~object_flags::kVisible;
    boss.UpdateSaveBar(16);
    EXPECT_TRUE(HudLog().empty());
    boss.flags |= object_flags::kVisible;
    boss.UpdateSaveBar(16);
    EXPECT_EQ(HudLog(), std::vector<std::string>{"SaveBar.Show 5000"});
}

TEST_F(BossMovement, CreatorsParseStartTheNearestAndAreReleased) {
    RecordingCreators creators;
    SetEnemyCreators(&creators);
    CBoss* boss = Boss(40022, Vec3(0.0f, 0.0f, 0.0f));
    CGameObject* far = Fighter(RecordingCreators::kType, Vec3(900.0f, 0.0f, 0.0f), 0);
    CGameObject* near = Fighter(RecordingCreators::kType, Vec3(0.0f, 400.0f, 0.0f), 0);
    CGameObject* instance = Fighter(RecordingCreators::kType, Vec3(), 0);
    CGameObject* spawned = Fighter(RecordingCreators::kType, Vec3(), 0);
    boss->ParseCreatorList(std::to_string(far->id) + ",x,0,-4," + std::to_string(near->id) + ",");
    EXPECT_EQ(boss->creators, (std::vector<int32_t>{far->id, near->id}));

    creators.nextInstance = instance->id;
    creators.spawned[instance->id] = {spawned->id};
    boss->StartNearestCreator();
    EXPECT_EQ(creators.cleared, std::vector<int32_t>{near->id});
    EXPECT_EQ(creators.started, std::vector<int32_t>{near->id});
    EXPECT_EQ(boss->creatorInstances, std::vector<int32_t>{instance->id});

    hero_->bossFightFlag = 1;
    boss->ReleaseCreators();
    for (CGameObject* object : {far, near, instance, spawned}) {
        EXPECT_EQ(object->timeBeforeSleep, 0);
    }
    EXPECT_TRUE(boss->creatorInstances.empty());
    EXPECT_EQ(hero_->bossFightFlag, 0);
}

TEST_F(BossMovement, TheGamesKeepFlagLeavesTheHerosFightFlagOnRelease) {
    CBoss* boss = Boss(40022, Vec3());
    progress_.keepBossFight = 1;
    hero_->bossFightFlag = 1;
    boss->ReleaseCreators();
    EXPECT_EQ(hero_->bossFightFlag, 1);
    EXPECT_EQ(HudLog().back(), "BossWidget.Hide");
}

}  // namespace
