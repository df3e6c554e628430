// The charging boss on the demo's tables and "BossParams"/"Borax": the
// danger zone, the knock-down by special hits, the refused line hit's
// voice, its missiles and stones, its rush paths, and a seeded fight driven
// by the authored graphs whose log is compared with a golden text.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "animation_component.h"
#include "boss_graph_fixture.h"
#include "bosses/boss_borax.h"
#include "recording_boss_hud.h"
#include "combat.h"
#include "enemy_ai_states.h"
#include "enemy_table_fixture.h"
#include "game_random.h"
#include "graph_instance.h"
#include "hit_info.h"
#include "kqtools/bdae_source.h"
#include "kqtools/graph_source.h"
#include "main_character.h"
#include "motion_component.h"
#include "object_doubles.h"
#include "sound_throttle.h"

namespace {

// The two type ids under test. The cases below expect a get-down bar of 3 and the forced skill 82
// for the main type, and a bar of 0 and no forced skill for the chase type.
constexpr int32_t kMain = CBossBorax::kMainType;
constexpr int32_t kChase = CBossBorax::kChaseType;

// Clips of 600 ms that end unless looping; "attack" fires at 300 ms, the
// clips carry no other event.
class StrikingClips : public CAnimationComponent {
public:
    // The owner is kept as a plain pointer beside the one given to the base class, because Update
    // has to call back into it. This class does not own it.
    explicit StrikingClips(CGameObject* owner) : CAnimationComponent(owner), owner_(owner) {}
    void Play(const std::string& clip, bool loop, bool restart, int32_t value) override {
        // Asking again for the clip that is already playing keeps its clock, so code that calls
        // Play on each frame does not hold the clip at 0. A new clip or a restart rewinds it and
        // lets "attack" fire again.
        if (clip != current || restart) {
            elapsed = 0;
        }
        current = clip;
        looping = loop;
        CAnimationComponent::Play(clip, loop, restart, value);
    }
    void Update(int32_t ms) override {
        // The event fires when the clock crosses 300, not when it equals it: with 16 ms frames it
        // goes from 288 to 304. The clock does not wrap, so a looping clip fires once per rewind.
        // The call to the owner comes last, since the handler may call Play and set elapsed back
        // to 0.
        const int32_t before = elapsed;
        elapsed += ms;
        if (before < kAttackAt && elapsed >= kAttackAt) {
            owner_->OnAnimationEvent("attack");
        }
    }
    // A looping clip is never done. Any other is done from 600 ms on, which with 16 ms frames is
    // the 38th update, at 608.
    bool IsAnimationDone() override { return !looping && elapsed >= kLength; }
    std::string GetCurrentAnimationName() const override { return current; }
    int32_t GetClipDuration() const override { return kLength; }
    int32_t GetTimeInClip() const override { return elapsed; }
    // The answer is -1 for any name, even "attack", although Update does fire it. Code that
    // measures a span between two events therefore finds none here, which is what the stream test
    // relies on for the default span.
    int32_t GetEventTime(const std::string&) override { return -1; }

    static constexpr int32_t kLength = 600;
    static constexpr int32_t kAttackAt = 300;
    std::string current;
    bool looping = false;
    int32_t elapsed = 0;

private:
    CGameObject* owner_;
};

// A placed waypoint naming the next one of its chain.
class TestWaypoint : public CGameObject {
public:
    TestWaypoint(int32_t typeId, int32_t next) : CGameObject(typeId), next_(next) {}
    int32_t GetNextPathNodeId() const override { return next_; }

private:
    int32_t next_;
};

class BoraxBoss : public BossFightWorld {
protected:
    void SetUp() override {
        BossFightWorld::SetUp();
        nextId_ = 910001;
    }
    // Makes a boss that already targets the hero, with 3000 both as the value given to MakeBoss
    // and as the previous hit points, so that the fight starts without an apparent loss.
    CBossBorax* Boss(int32_t type, const Vec3& at, const CBossPhaseList* phases = nullptr) {
        auto* boss = MakeBoss<CBossBorax>(
            type, at, 3000.0f,
            [this](CGameObject* owner) {
                auto clips = std::make_unique<StrikingClips>(owner);
                // The raw pointer is taken before ownership leaves with the returned unique_ptr.
                // It follows the boss made last and dangles once that boss is destroyed, so read
                // it only while that boss lives.
                clips_ = clips.get();
                return clips;
            },
            phases);
        Combat(*boss).prevHp = 3000.0f;
        boss->combat->SetTarget(hero_);
        return boss;
    }
    // The id is set before the object is registered, and the manager owns it from then on. The
    // chain is a link by id, so a waypoint may name one that is registered later.
    void Waypoint(int32_t id, const Vec3& at, int32_t next) {
        auto point = std::make_unique<TestWaypoint>(49950, next);
        point->id = id;
        point->position = at;
        world_.manager->RegisterObject(std::move(point));
    }
    void AddGraph(const char* name) { AddDemoGraph(*files_, name); }

    // Clips of the boss made last, not owned.
    StrikingClips* clips_ = nullptr;
    // A state with no content, there only because EvaluateCondition takes one.
    CGraphState state_{nullptr};
};

TEST_F(BoraxBoss, ParamsComeFromItsGroupAndTheMainFightStartsItsGetDownBar) {
    CBossBorax* boss = Boss(kMain, Vec3(1000, 0, 0));
    EXPECT_EQ(boss->dangerZone, 250);
    EXPECT_EQ(boss->bigStoneDistance, 900);
    EXPECT_EQ(boss->hurtPointNodes.size(), 4u);
    EXPECT_EQ(boss->barTotal, 3);
    EXPECT_EQ(boss->barValue, 3);
    EXPECT_EQ(boss->LoadActiveSubGraph(CBoss::kBehaviourChooseSkill),
              CBossBorax::kChooseSkillGraph);
    EXPECT_TRUE(boss->IsSpecialSkill(79));
    EXPECT_TRUE(boss->IsSpecialSkill(80));
    EXPECT_FALSE(boss->IsSpecialSkill(82));
    CBossBorax* chase = Boss(kChase, Vec3(1000, 0, 0));
    EXPECT_EQ(chase->barValue, 0);
    // Checked last so that it covers the loading of both types: a parameter missing from either
    // group would have been logged by now.
    EXPECT_FALSE(Logged("is missing"));
}

// The hero stands at the origin, so a boss at x = 200 is inside the zone of 250 and one at x = 300
// is outside. Skills 84 and 85 leave the boss alone even inside it, and so does the chase type.
TEST_F(BoraxBoss, DangerZoneForcesSkill82OnlyForTheMainFightOutsideItsCharges) {
    struct Case {
        int32_t type;
        int32_t skill;
        float distance;
        int32_t forced;
    };
    const Case cases[] = {
        {kMain, 70, 200.0f, 82}, {kMain, 70, 300.0f, -1},  {kMain, 85, 200.0f, -1},
        {kMain, 84, 200.0f, -1}, {kChase, 70, 200.0f, -1},
    };
    for (const Case& c : cases) {
        CBossBorax* boss = Boss(c.type, Vec3(c.distance, 0, 0));
        boss->currentSkill = c.skill;
        // A running stream is planted so that its cancelling can be seen. One frame of 16 ms is
        // far too short for 900 to run out, so a 0 afterwards comes from the forced skill.
        boss->streamTimeLeft = 900;
        boss->streamItems = {22};
        boss->Update(16);
        EXPECT_EQ(boss->forcedSkill, c.forced) << c.type << " " << c.skill << " " << c.distance;
        if (c.forced == 82) {
            EXPECT_EQ(boss->bossFlag, 1);
            EXPECT_EQ(boss->streamTimeLeft, 0);
            EXPECT_TRUE(boss->streamItems.empty());
        }
        // Each case removes its boss, so that the next one is alone in the world with the hero.
        world_.manager->DestroyObject(boss->id);
    }
}

TEST_F(BoraxBoss, SpecialHitsCountDownTheBarAndTheLastKnocksItDown) {
    struct Case {
        int32_t barBefore;
        int32_t kind;
        int32_t barAfter;
        int32_t forced;
    };
    // A bar of 1 hit by kind 11 drops to 0 and forces skill 88, while a bar of 2 drops to 1 and
    // forces nothing. A bar already at 0 stays there without a second knock-down, and kind 4 does
    // not count at all.
    const Case cases[] = {{1, 11, 0, 88}, {2, 11, 1, -1}, {0, 11, 0, -1}, {2, 4, 2, -1}};
    for (const Case& c : cases) {
        CBossBorax* boss = Boss(kMain, Vec3(1000, 0, 0));
        boss->barValue = c.barBefore;
        boss->streamTimeLeft = 500;
        CHitInfo hit;
        hit.kind = c.kind;
        hit.attackerId = hero_->id;
        boss->OnHurt(hit);
        EXPECT_EQ(boss->barValue, c.barAfter) << c.barBefore << " " << c.kind;
        EXPECT_EQ(boss->forcedSkill, c.forced) << c.barBefore << " " << c.kind;
        // The knock-down also ends the missile stream and starts the hurt clip at once, inside
        // OnHurt, since no Update runs in this test.
        if (c.forced == 88) {
            EXPECT_EQ(boss->streamTimeLeft, 0);
            EXPECT_EQ(clips_->current, "combat_stand_hurt");
        }
        world_.manager->DestroyObject(boss->id);
    }
}

TEST_F(BoraxBoss, RefusedHitPlaysTheVoiceOnceInTenSecondsAndNoHurt) {
    CBossBorax* boss = Boss(kMain, Vec3(1000, 0, 0));
    // Skill 70's attack has hurt code 101: ordinary hits make it not react.
    boss->currentSkill = 70;
    // The hurt code belongs to the attack of the current skill, so both the skill and the attack
    // behaviour are set by hand before the hits.
    boss->activeBehaviour = CBoss::kBehaviourAttack;
    CHitInfo hit;
    hit.kind = 4;
    // Emptied after the boss is made, so that lines logged during its creation cannot be counted.
    world_.log.clear();
    boss->OnHurt(hit);
    // No time passes between the two hits, so the second falls within the ten seconds and its
    // voice is held back.
    boss->OnHurt(hit);
    int32_t voices = 0;
    for (const std::string& line : world_.log) {
        voices += line.find("EV_VO_BORAX_WEBHIT") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(voices, 1);
    EXPECT_NE(clips_->current, "combat_p1_hurt");
}

TEST_F(BoraxBoss, StreamRunsTheDefaultSpanAndFiresItsFirstVolleyAtOnce) {
    CBossBorax* boss = Boss(kMain, Vec3(1000, 0, 0));
    boss->currentSkill = 73;
    // Called directly in place of the clip's event: it sets the span, the item list and the aim
    // point, and the volleys come later from UpdateMissileStream.
    boss->OnAttackEvent();
    // The clips have no "attack"/"attackend" events.
    EXPECT_EQ(boss->streamTimeLeft, CBossBorax::kDefaultAttackSpan);
    ASSERT_EQ(boss->streamItems, std::vector<int32_t>{22});
    // 500 to the side of the hero.
    EXPECT_NEAR(boss->aimPoint.x, 0.0f, 1e-3f);
    // The side may be either one, hence the absolute value.
    EXPECT_NEAR(std::fabs(boss->aimPoint.y), 500.0f, 1e-3f);
    // Taking the next id before the call lets ItemsFrom pick out just what the call launches. The
    // tests below use the same pattern.
    const int32_t first = world_.manager->NextId();
    boss->UpdateMissileStream(16);
    EXPECT_EQ(ItemsFrom(first).size(), 1u);
    // The first volley goes out on the first update, and the countdown then starts at its full
    // 300, without the 16 ms of this frame taken off.
    EXPECT_EQ(boss->fireCountdown, 300);
    // The aim walks towards the hero at 1500 a second.
    EXPECT_NEAR(std::fabs(boss->aimPoint.y), 500.0f - 24.0f, 1e-2f);
    // This step uses up what is left of the span. The end of the stream must clear both the items
    // and the countdown, or the next stream would start with leftovers.
    boss->UpdateMissileStream(1200);
    EXPECT_TRUE(boss->streamItems.empty());
    EXPECT_EQ(boss->fireCountdown, 0);
}

TEST_F(BoraxBoss, MissileFanAimsAtTheHeroFirstAndScattersWithinItsRanges) {
    CBossBorax* boss = Boss(kMain, Vec3(1000, 0, 0));
    boss->currentSkill = 74;
    // No graph runs in this test, so the skill is chosen and its steps are loaded by hand before
    // the fan is fired.
    boss->LoadSkillSteps();
    int32_t first = world_.manager->NextId();
    boss->FireMissileFan(5);
    std::vector<CSkillCastItem*> items = ItemsFrom(first);
    ASSERT_EQ(items.size(), 5u);
    // The first missile goes exactly to the hero; the scatter applies to those after it. The
    // limits below are strict, and the first one meets them with an offset of 0.
    EXPECT_EQ(items[0]->targetPoint, hero_->position);
    for (CSkillCastItem* item : items) {
        EXPECT_EQ(item->castId, 21);
        // Right (y here) below 300, head (x) below 200.
        EXPECT_LT(std::fabs(item->targetPoint.y), 300.0f);
        EXPECT_LT(std::fabs(item->targetPoint.x), 200.0f);
    }
    // Ranges of 0 give no scatter instead of a division by zero.
    boss->missileScatterRight = 0;
    boss->missileScatterHead = 0;
    first = world_.manager->NextId();
    boss->FireMissileFan(3);
    for (CSkillCastItem* item : ItemsFrom(first)) {
        EXPECT_EQ(item->targetPoint, hero_->position);
    }
    first = world_.manager->NextId();
    boss->FireMissileFan(0);
    // A negative count is treated like 0: nothing is launched.
    boss->FireMissileFan(-2);
    EXPECT_TRUE(ItemsFrom(first).empty());
}

TEST_F(BoraxBoss, StonesRingTheBossAtItsDistancesWithIntegerSpacing) {
    CBossBorax* boss = Boss(kMain, Vec3(1000, 0, 0));
    int32_t first = world_.manager->NextId();
    // The arguments are the cast id, the number of stones and the delay before they appear. Cast
    // 26 lands on the ring at 900, while cast 27 is spread between the danger zone and that ring.
    boss->DropStones(26, 7, 0);
    std::vector<CSkillCastItem*> big = ItemsFrom(first);
    ASSERT_EQ(big.size(), 7u);
    float previous = 0.0f;
    for (size_t i = 0; i < big.size(); ++i) {
        const Vec3 offset = big[i]->targetPoint - boss->position;
        EXPECT_NEAR(std::hypot(offset.x, offset.y), 900.0f, 0.05f);
        EXPECT_EQ(big[i]->castId, 26);
        const float angle = std::atan2(offset.y, offset.x) * 180.0f / 3.14159265f;
        if (i > 0) {
            // 360 / 7 is 51 in integers: the ring does not close.
            EXPECT_NEAR(std::remainder(angle - previous, 360.0f), 51.0f, 0.01f);
        }
        previous = angle;
    }
    first = world_.manager->NextId();
    boss->DropStones(27, 20, 400);
    for (CSkillCastItem* small : ItemsFrom(first)) {
        const Vec3 offset = small->targetPoint - boss->position;
        const float r = std::hypot(offset.x, offset.y);
        // The lower bound has a small tolerance because the radius is computed back from float
        // coordinates and may come out just under 250.
        EXPECT_GE(r, 250.0f - 0.05f);
        EXPECT_LT(r, 900.0f);
        EXPECT_EQ(small->appearDelay, 400);
    }
    // A ring no wider than the zone: small stones on the zone's edge.
    boss->bigStoneDistance = boss->dangerZone;
    first = world_.manager->NextId();
    boss->DropStones(27, 3, 0);
    for (CSkillCastItem* small : ItemsFrom(first)) {
        const Vec3 offset = small->targetPoint - boss->position;
        EXPECT_NEAR(std::hypot(offset.x, offset.y), 250.0f, 0.05f);
    }
    first = world_.manager->NextId();
    // The spacing is 360 divided by the count, so a count of 0 has to end before that division.
    boss->DropStones(26, 0, 0);
    EXPECT_TRUE(ItemsFrom(first).empty());
}

// The size of a volley is random, so twenty are tried. With a maximum of 0 each is empty, yet the
// countdown starts again at 6000 as after a real volley.
TEST_F(BoraxBoss, RandomMissilesWithAMaximumOf0AreAlwaysEmpty) {
    CBossBorax* boss = Boss(kMain, Vec3(1000, 0, 0));
    boss->currentSkill = 70;
    boss->randomMissileMax = 0;
    const int32_t first = world_.manager->NextId();
    for (int32_t i = 0; i < 20; ++i) {
        // Makes a volley due on this very call; otherwise the 6000 set by the call before would
        // have to run out first.
        boss->randomMissileCountdown = 0;
        boss->UpdateRandomMissiles(16);
    }
    EXPECT_TRUE(ItemsFrom(first).empty());
    EXPECT_EQ(boss->randomMissileCountdown, 6000);
}

TEST_F(BoraxBoss, RushPathsPairGroupsAndAJumpNeedsAnotherGroup) {
    CBossBorax* boss = Boss(kMain, Vec3(1000, 0, 0));
    // Groups are separated by bars and counted from 0, and they pair as 0 with 1 and 2 with 3.
    // Action 55 moves to the partner, so from 2 it goes to 3 and from 3 back to 2.
    boss->waypointGroups = "1,2|3,4|5,6|7,8";
    struct Case {
        int32_t from;
        int32_t to;
    };
    for (const Case& c : {Case{2, 3}, Case{3, 2}, Case{0, 1}}) {
        boss->pathGroupIndex = c.from;
        boss->rushCounter = 2;
        boss->ExecuteAction(nullptr, 55, 0, 0, 0, std::string());
        // Action 55 also spends one rush, from 2 to 1. The 1 left by the last case is why
        // condition 54 answers 0 just after the loop; it answers 1 once the counter is 0.
        EXPECT_EQ(boss->rushCounter, 1);
        // No waypoint object lives: the group index still pairs.
        EXPECT_EQ(boss->pathGroupIndex, c.to) << c.from;
    }
    EXPECT_EQ(boss->EvaluateCondition(state_, 54, {}), 0);
    boss->rushCounter = 0;
    EXPECT_EQ(boss->EvaluateCondition(state_, 54, {}), 1);
    // One group only: there is no other to jump to.
    boss->waypointGroups = "1,2";
    boss->pathGroupIndex = 0;
    const Vec3 before = boss->position;
    // Action 56 is the jump. With a single group it must leave both the index and the position as
    // they are.
    boss->ExecuteAction(nullptr, 56, 0, 0, 0, std::string());
    EXPECT_EQ(boss->pathGroupIndex, 0);
    EXPECT_EQ(boss->position, before);
    // Condition 56 is the distance from home, truncated.
    boss->homePosition = boss->position - Vec3(99.9f, 0, 0);
    EXPECT_EQ(boss->EvaluateCondition(state_, 56, {}), 99);
    EXPECT_EQ(boss->EvaluateCondition(state_, 57, {}), 800);
}

TEST_F(BoraxBoss, RushPathIdsComeFromTheNodeTextOrNone) {
    struct Case {
        const char* text;
        std::set<int32_t> allowed;
    };
    // The pick among several ids is random, so each text is tried eight times against a set of
    // allowed answers. Text that is empty or holds no number gives 0, which stands for no path.
    const Case cases[] = {{"", {0}}, {"7", {7}}, {"5,6", {5, 6}}, {"x,", {0}}, {",,", {0}}};
    for (const Case& c : cases) {
        for (int32_t i = 0; i < 8; ++i) {
            EXPECT_EQ(c.allowed.count(CStateEnemyRush::PickPath(c.text)), 1u) << c.text;
        }
    }
    // One point per unit: a leg of 10 gives 10 samples, then its end.
    const std::vector<Vec3> path = CStateEnemyRush::SamplePath({Vec3(0, 0, 0), Vec3(10, 0, 0)});
    // The samples lie at 0 to 9 along the leg and the end point is added once, which makes 11. A
    // single point has no leg and gives just itself.
    ASSERT_EQ(path.size(), 11u);
    EXPECT_EQ(path[3], Vec3(3, 0, 0));
    EXPECT_EQ(path.back(), Vec3(10, 0, 0));
    EXPECT_EQ(CStateEnemyRush::SamplePath({Vec3(4, 4, 4)}).size(), 1u);
    EXPECT_TRUE(CStateEnemyRush::SamplePath({}).empty());
}

// The chain stops before it would return to 9201, so its last point is 9203 at (1200, 700).
// Counter 0 then adds the way home; counters 0 and 1 pass by the hero on the way, and counter 2
// goes straight to the chain.
TEST_F(BoraxBoss, RushRunsTheChainAndEndsAtHomeOnlyOnTheLastRun) {
    // 9201 -> 9202 -> 9203 -> back to 9201: the loop is followed once.
    Waypoint(9201, Vec3(1000, 500, 0), 9202);
    Waypoint(9202, Vec3(1000, 700, 0), 9203);
    Waypoint(9203, Vec3(1200, 700, 0), 9201);
    struct Case {
        int32_t counter;
        Vec3 end;
        bool viaHero;
    };
    // "RushCount" is 3: counters below 2 pass by the hero first.
    const Case cases[] = {
        {0, Vec3(1000, 0, 0), true}, {1, Vec3(1200, 700, 0), true}, {2, Vec3(1200, 700, 0), false}};
    for (const Case& c : cases) {
        CBossBorax* boss = Boss(kMain, Vec3(1000, 0, 0));
        boss->homePosition = Vec3(1000, 0, 0);
        boss->rushPathId = 9201;
        boss->rushCounter = c.counter;
        // The empty path text leaves the choice to the boss's rushPathId. At 100000 points a
        // second a frame covers 1600 points, so 100 frames are far more than the longest path of
        // about 3250 needs.
        CStateEnemyRush rush(nullptr, 100000, "");
        rush.Enter(*boss, true);
        // Enter links the boss to the first waypoint of the chain, and reaching the end of the
        // path sets the link back to -1.
        EXPECT_EQ(boss->linkedObjectId, 9201);
        ASSERT_GE(rush.path.size(), 2u);
        EXPECT_EQ(rush.path.back(), c.end) << c.counter;
        bool nearHero = false;
        for (const Vec3& p : rush.path) {
            nearHero = nearHero || p.getDistanceFrom(hero_->position) < 1.0f;
        }
        EXPECT_EQ(nearHero, c.viaHero) << c.counter;
        const int32_t role = boss->battleRole;
        for (int32_t i = 0; i < 100; ++i) {
            rush.Update(16, *boss);
        }
        EXPECT_EQ(boss->position, c.end);
        EXPECT_EQ(boss->linkedObjectId, -1);
        // The rush gives no completion signal: the role stays.
        EXPECT_EQ(boss->battleRole, role);
        rush.Exit(*boss, false);
        // Exit empties the state, so that a later Enter cannot run on along the old path.
        EXPECT_EQ(rush.pathId, -1);
        EXPECT_TRUE(rush.path.empty());
        world_.manager->DestroyObject(boss->id);
    }
}

TEST_F(BoraxBoss, RushSlowerThanOnePointAFrameNeverAdvancesAndOnePointIsBounded) {
    Waypoint(9301, Vec3(1000, 500, 0), -1);
    CBossBorax* boss = Boss(kMain, Vec3(1000, 0, 0));
    // 1000 / 16 = 62.5 points a second are needed to gain one point a frame.
    CStateEnemyRush slow(nullptr, 62, "9301");
    slow.Enter(*boss, true);
    for (int32_t i = 0; i < 50; ++i) {
        slow.Update(16, *boss);
    }
    EXPECT_EQ(slow.progress, 0);
    EXPECT_EQ(boss->position, slow.path.front());
    // A path of a single point: the boss stands on it, no direction.
    CStateEnemyRush single(nullptr, 1000, "9301");
    // The path is set directly, without Enter. A frame at this speed is worth 16 points, well past
    // the only index, 0, so the index has to be held inside the path.
    single.path = {Vec3(5, 5, 0)};
    single.Update(16, *boss);
    EXPECT_EQ(boss->position, Vec3(5, 5, 0));
}

// The model's source parses, holds every node the boss looks up and every
// clip its steps play, and its clips carry the events the boss reads.
TEST_F(BoraxBoss, ModelHasTheNodesClipsAndEventsTheBossReads) {
    kqtools::BdaeScene scene;
    std::string error;
    ASSERT_TRUE(kqtools::parseBdaeSource(ReadEnemySource("content/demo/borax.scene.xml"),
                                         "borax.scene.xml", scene, &error))
        << error;
    const std::set<std::string> nodes = ModelNodeNames("content/demo/borax.scene.xml");
    for (const char* name : {"Bip001_Head", "Bip001_L_Hand", "Bip001_R_Hand", "Bip001_R_Finger0",
                             "hurtpoint_chest", "hurtpoint_back"}) {
        EXPECT_EQ(nodes.count(name), 1u) << name;
    }
    std::map<std::string, std::pair<int32_t, int32_t>> clips;
    for (const kqtools::BdaeClip& clip : scene.clips) {
        // Start and end are positions on the one timeline that all clips of the scene share, which
        // is why events are matched to clips by time further down.
        clips[clip.name] = {clip.start, clip.end};
    }
    // Every clip a step of the boss plays.
    std::set<int32_t> boraxSkills;
    for (const CBossSkillRecord& skill : tables_->bossSkills) {
        if (skill.BossTypeId() == kMain) {
            boraxSkills.insert(skill.SkillId());
        }
    }
    // Guards the loop below: if the type filter matched nothing, no step would be checked and the
    // test would pass without testing anything.
    EXPECT_EQ(boraxSkills.size(), 8u);
    for (const CBossStepRecord& step : tables_->steps) {
        if (boraxSkills.count(step.SkillId()) == 0) {
            continue;
        }
        EXPECT_EQ(clips.count(step.Text(boss_step_field::kAnimations)), 1u)
            << step.Text(boss_step_field::kAnimations);
    }
    const auto eventsIn = [&](const std::string& clip) {
        std::set<std::string> names;
        // A clip name that is not in the map is added with the range 0 to 0, which holds no key,
        // so a missing clip shows up as an empty set of events.
        const auto [start, end] = clips[clip];
        for (const kqtools::BdaeEventKey& key : scene.events.keys) {
            // The end is exclusive, so a key on the border between two adjoining clips counts for
            // the later one.
            if (key.time >= start && key.time < end) {
                names.insert(key.events.begin(), key.events.end());
            }
        }
        return names;
    };
    EXPECT_EQ(eventsIn("combat_attack_rhand"),
              (std::set<std::string>{"gen_hurtpoint", "VoidHint_R", "attack", "del_hurtpoint"}));
    EXPECT_EQ(eventsIn("combat_missile_stream"), (std::set<std::string>{"attack", "attackend"}));
    EXPECT_EQ(eventsIn("combat_hurt_liedown_loop"),
              (std::set<std::string>{"gen_hurtpoint", "del_hurtpoint"}));
}

// A seeded fight of the main type against a hero standing still, driven by
// the control graph, the boss's choice graph and the template's skill and
// chase graphs; every skill start, cast-item launch, phase change and HUD
// call is logged and compared with tests/data/borax_fight.txt
// (KQ_WRITE_GOLDEN=path writes the run there).
TEST_F(BoraxBoss, SeededFightMatchesItsGoldenLog) {
    // The graphs are added before the boss is made, because its graph must already be there when
    // Boss returns, as the check below shows.
    for (const char* name : {"Enemy_Boss_Templet_AI_Control", "Enemy_Boss_Templet_Active_SubAS",
                             "Enemy_Boss_Templet_Chase", "Enemy_Boss_Templet_Skill_Move",
                             "Enemy_Boss_Templet_Skill_Steps", "Enemy_Boss_Borax_ChooseSkill"}) {
        AddGraph(name);
    }
    CBossPhaseList phases;
    phases.chaseGraph = "Enemy_Boss_Templet_Chase.graphml";
    PhaseEntry half;
    // 1400 of 3000 hit points is about 47 percent, so the blow at 15008 takes the boss below this
    // limit. That is the one disengagement expected at the end.
    half.hpBelow = 50;
    PhaseEntry never;
    phases.entries = {half, never};
    CBossBorax* boss = Boss(kMain, Vec3(1200, 0, 0), &phases);
    ASSERT_NE(boss->graph, nullptr);
    // The other tests call the boss's methods directly; this one lets the graphs make the choices
    // during Update.
    boss->flags |= object_flags::kRunGraph;

    std::vector<std::string> log;
    // A value that differs from both a real skill and the -1 for none, so that the first frame
    // logs its skill whichever it is.
    int32_t lastSkill = -2;
    int32_t lastMode = boss->phaseMode;
    int32_t lastEngagement = boss->engagement;
    size_t hudSeen = 0;
    std::map<std::string, std::string> lastHud;
    int32_t nextItem = world_.manager->NextId();
    for (int32_t t = 0; t <= 40000; t += 16) {
        // The hero's blows land as the game lands them, through the boss's
        // combat component: one that takes it down to 1400 hit points, ...
        if (t == 15008) {
            CHitInfo hit;
            hit.kind = 4;
            hit.attackerId = hero_->id;
            hit.damage = Combat(*boss).hp - 1400.0f;
            Combat(*boss).ApplyHit(hit);
        }
        if (t == 26000) {
            // ... and three special hits that knock it down.
            for (int32_t i = 0; i < 3; ++i) {
                CHitInfo hit;
                hit.kind = 11;
                hit.attackerId = hero_->id;
                Combat(*boss).ApplyHit(hit);
            }
        }
        boss->Update(16);
        const std::string at = "t=" + std::to_string(t) + " ";
        if (boss->currentSkill != lastSkill) {
            log.push_back(at + "skill " + std::to_string(boss->currentSkill));
            lastSkill = boss->currentSkill;
        }
        for (CSkillCastItem* item : ItemsFrom(nextItem)) {
            log.push_back(at + "cast " + std::to_string(item->castId));
        }
        // Moved on after each frame, so that an item is logged once, in the frame that launched
        // it.
        nextItem = world_.manager->NextId();
        if (boss->phaseMode != lastMode || boss->engagement != lastEngagement) {
            log.push_back(at + "phase mode " + std::to_string(boss->phaseMode) + " engagement " +
                          std::to_string(boss->engagement));
            lastMode = boss->phaseMode;
            lastEngagement = boss->engagement;
        }
        // The bars are set every frame: only a change is logged.
        const std::vector<std::string>& hud = RecordingBossHud().log;
        for (; hudSeen < hud.size(); ++hudSeen) {
            const std::string& call = hud[hudSeen];
            // The text before the first space names the call, and the last line is kept per name.
            // Two bars updated in turn thus do not hide each other's repeats.
            std::string& last = lastHud[call.substr(0, call.find(' '))];
            if (call != last) {
                log.push_back(at + "hud " + call);
                last = call;
            }
        }
    }
    std::set<int32_t> skills;
    for (const std::string& line : log) {
        const size_t at = line.find("skill ");
        if (at != std::string::npos) {
            // The number starts six characters after the match, the length of "skill " with its
            // space.
            skills.insert(std::stoi(line.substr(at + 6)));
        }
    }
    // These checks come before the comparison, so that a fight which lost its main events fails
    // with a clear message even when the golden text is being rewritten.
    EXPECT_GE(skills.size(), 3u);
    EXPECT_TRUE(skills.count(88) != 0) << "the special hits knock it down";
    EXPECT_EQ(boss->disengageCount, 1) << Combat(*boss).hp;

    std::string actual;
    for (const std::string& line : log) {
        actual += line + "\n";
    }
    if (const char* out = std::getenv("KQ_WRITE_GOLDEN")) {
        // The stream is a temporary that closes at the end of this statement, so if the path is
        // the golden file itself, the read below already sees the new text. Binary mode here and
        // below keeps line ends the same on all platforms.
        std::ofstream(out, std::ios::binary) << actual;
    }
    std::ifstream in(KQ_SOURCE_DIR "/src/Modules/characters/enemies/tests/data/borax_fight.txt",
                     std::ios::binary);
    std::stringstream golden;
    golden << in.rdbuf();
    // A golden file that cannot be opened reads as empty text, so it ends in this failure too,
    // with the log of the run saved for comparison.
    if (actual != golden.str()) {
        const std::string path = ::testing::TempDir() + "borax_fight.txt.actual";
        std::ofstream(path, std::ios::binary) << actual;
        ADD_FAILURE() << "The fight differs from tests/data/borax_fight.txt; its log is " << path;
    }
}

}  // namespace
