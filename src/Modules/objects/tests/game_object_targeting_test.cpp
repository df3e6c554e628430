// Player targeting by range and line of sight, the skill caster, periodic
// damage and afterimages, against recording services.
#include <gtest/gtest.h>

#include "game_object.h"
#include "motion_component.h"
#include "object_components.h"
#include "object_doubles.h"
#include "physics_factory.h"
#include "physics_ghost_body.h"
#include "settings_manager.h"

namespace {

constexpr int32_t kTargetEnemyType = 40002;
// The two ranges feed both the settings table and the expected distances, so the cases below stay
// in step with them.
constexpr float kLand = 1000.0f;
constexpr float kAir = 2000.0f;

class TargetEnemy : public CGameObject {
public:
    TargetEnemy() : CGameObject(kTargetEnemyType) {}
    bool IsEnemy() const override { return true; }
    // The base is not called, so a fall of combatValue seen by a test does not come from this
    // method.
    void ReceiveHit(const HitRecord& hit) override { hits.push_back(hit.damage); }
    std::vector<int32_t> hits;
};

// Records the casts of its owner.
class CastRecordingCombat : public CCombat {
public:
    CastRecordingCombat(CGameObject* owner, TestLog& log) : CCombat(owner), log(log) {}
    // Logs the cast instead of carrying it out; a null target is written as id -1.
    void CastSkill(int32_t skillId, CGameObject* target, const Vec3& offset) override {
        log.push_back("combat.CastSkill " + std::to_string(skillId) + " at " +
                      std::to_string(target != nullptr ? target->id : -1) + " " +
                      FormatVec(offset));
    }
    TestLog& log;
};

class Targeting : public testing::Test {
protected:
    Targeting() {
        auto table = std::make_unique<CParamGroupSet>();
        CParamBlock& info = table->GetOrCreateGroup("CombatInfo");
        info.SetFloat(FixedString128("LandEnemySearchRange"), kLand);
        info.SetFloat(FixedString128("AirEnemySearchRange"), kAir);
        settings.AdoptTable("MCCombatSettings", std::move(table));
        // MakeEnemy casts what this factory returns, so the enemy type has to yield a TargetEnemy
        // here.
        world.manager->SetFactory([](int32_t typeId) -> std::unique_ptr<CGameObject> {
            if (typeId == kTargetEnemyType) {
                return std::make_unique<TargetEnemy>();
            }
            return std::make_unique<CGameObject>(typeId);
        });
        // Object ids clear of the reference codes 0 to 7.
        world.manager->SetNextId(100);
        player = world.Create(object_type::kPlayer);
        // The player needs a combat component of its own because a locked target is read from it.
        player->AttachComponent(std::make_unique<CCombat>(player));
    }

    // A fightable enemy on the x axis.
    TargetEnemy& MakeEnemy(float x) {
        ObjectClassRecords records;
        TestLog* log = &world.log;
        // The components come from a callback that receives the new owner, so the combat double is
        // in place by the time the object is created. The lambda holds a pointer to the fixture's
        // log, which outlives this function, and no reference to a local.
        records.components = [log](CGameObject& owner) {
            std::vector<std::unique_ptr<CObjectComponent>> components;
            auto combat = std::make_unique<CastRecordingCombat>(&owner, *log);
            // State 2 counts as fightable; the same enemy in state 1 is refused as a target.
            combat->state = 2;
            components.push_back(std::move(combat));
            return components;
        };
        auto& enemy =
            static_cast<TargetEnemy&>(*world.Create(kTargetEnemyType, Vec3(x, 0, 0), records));
        // Both flags are needed: an enemy that is hidden or lacks kPlayerTarget does not qualify.
        enemy.SetFlags(object_flags::kVisible | object_flags::kPlayerTarget, true);
        return enemy;
    }

    // Tells whether a sight ray was cast. It scans the whole log, so a test has to clear the log
    // before the call it wants to observe. The rfind from position 0 matches a line's beginning
    // only.
    bool SightTested() const {
        for (const std::string& line : world.log) {
            if (line.rfind("collision.SegmentHits", 0) == 0) {
                return true;
            }
        }
        return false;
    }

    CSettingsManager settings;
    ObjectWorld world;
    CGameObject* player = nullptr;
};

TEST_F(Targeting, RangesDependOnCandidacyAndAltitude) {
    world.player.searchRangeScale = 2.0f;  // E
    // With a scale of 2 and a ground range of 1000, a newcomer is refused at 2001, tested at 2000
    // and accepted untested at 199, below 200. In the air (range 2000) even 399 is tested. A
    // candidate is kept out to 2 * 1500 = 3000 and refused at 3001; it skips the test at 1399 on
    // the ground, below 1400, and at 1999 in the air, below 2000.
    struct Case {
        float distance;
        bool candidate;
        bool airborne;
        bool targetable;
        bool sightTest;
    } const cases[] = {
        // Not yet a candidate: out beyond E·R, in without a test within 0.1·R·E on the ground.
        {2 * kLand + 1, false, false, false, false},
        {2 * kLand, false, false, true, true},  // exactly E·R: the sight test decides
        {0.1f * kLand * 2 - 1, false, false, true, false},
        {0.1f * kLand * 2 + 1, false, false, true, true},
        {0.1f * kAir * 2 - 1, false, true, true, true},  // no shortcut in the air
        // A candidate stays up to E·(R + 500), without a test within 0.7·R·E (0.5 in the air).
        {2 * kLand, true, false, true, true},
        {0.7f * kLand * 2 - 1, true, false, true, false},
        {0.5f * kAir * 2 - 1, true, true, true, false},
        {0.5f * kAir * 2 + 1, true, true, true, true},
        {2 * (kLand + 500) + 1, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.distance << (c.candidate ? " candidate" : "")
                                        << (c.airborne ? " airborne" : ""));
        TargetEnemy& enemy = MakeEnemy(c.distance);
        enemy.combat->airborne = c.airborne ? 1 : 0;
        enemy.playerCandidate = c.candidate ? 1 : 0;
        // Creating the enemy can log calls too, and SightTested reads everything in the log.
        world.log.clear();
        EXPECT_EQ(enemy.IsTargetableByPlayer(), c.targetable);
        EXPECT_EQ(SightTested(), c.sightTest);
        // The flag was set by hand without an entry among the player's candidates, so it is
        // cleared before the enemy is put to sleep.
        enemy.playerCandidate = 0;
        enemy.SetSleepTime(0);
    }
}

TEST_F(Targeting, OnlyFightableVisibleEnemiesQualify) {
    TargetEnemy& enemy = MakeEnemy(10);
    EXPECT_TRUE(enemy.IsTargetableByPlayer());
    enemy.combat->state = 1;
    EXPECT_FALSE(enemy.IsTargetableByPlayer());
    enemy.combat->state = 2;
    enemy.SetFlags(object_flags::kPlayerTarget, false);
    EXPECT_FALSE(enemy.IsTargetableByPlayer());
    enemy.SetFlags(object_flags::kPlayerTarget, true);
    // With this option on, the enemy fails at its initial combatValue and passes once the value is
    // 5.
    enemy.SetAliveOnlyTargeting(1);
    EXPECT_FALSE(enemy.IsTargetableByPlayer());
    enemy.combat->combatValue = 5;
    EXPECT_TRUE(enemy.IsTargetableByPlayer());
    enemy.SetFlags(object_flags::kVisible, false);
    EXPECT_FALSE(enemy.IsTargetableByPlayer());
}

TEST_F(Targeting, LockedCombatTargetStaysWhateverTheDistance) {
    TargetEnemy& enemy = MakeEnemy(50000);
    // Being the target of the player's combat component is not enough at 50000; the lock has to be
    // on as well.
    player->combat->target = &enemy;
    EXPECT_FALSE(enemy.IsTargetableByPlayer());
    world.player.targetLocked = true;
    EXPECT_TRUE(enemy.IsTargetableByPlayer());
}

TEST_F(Targeting, SightRunsBetweenTheRootBonesWithTheMotionCollisionWord) {
    TargetEnemy& enemy = MakeEnemy(500);
    auto motion = std::make_unique<CMotionComponent>(&enemy);
    motion->group = 8;
    // 0x37 is 55 in decimal, which is how the expected call prints the mask after group 8.
    motion->mask = 0x37;
    // Bodies made by a factory of the test's own, outside any world: only
    // their identity reaches the collision double.
    CPhysicsFactory bodies;
    CPhysicsShape* shape = bodies.CreateShape(0, 0, 1, 1, 1);
    IPhysicsBody* enemyBody = bodies.CreateGhostBody(shape);
    IPhysicsBody* heroBody = bodies.CreateGhostBody(shape);
    motion->body = enemyBody;
    enemy.AttachComponent(std::move(motion));
    auto heroMotion = std::make_unique<CMotionComponent>(player);
    heroMotion->body = heroBody;
    player->AttachComponent(std::move(heroMotion));
    world.collision.bodyNames = {{enemyBody, "enemy"}, {heroBody, "hero"}};
    // The enemy's bone hangs 150 above its root; the player has no model.
    SceneNodeRef body = MakeNode("body");
    SceneNodeRef bone = MakeNode("Bip001");
    body->addChild(bone.get());
    bone->setPosition(Vec3(0, 0, 150));
    body->setPosition(Vec3(500, 0, 0));
    // The sight line starts at the bone's absolute position, so the transforms are brought up to
    // date by hand: 500 from the body and 150 from the bone give (500,0,150).
    body->recomputeAbsoluteTransform(true, true);
    enemy.SetSceneNode(body);
    world.log.clear();
    EXPECT_TRUE(enemy.IsTargetableByPlayer());
    // back() on an empty log is undefined, so the test stops here if nothing was logged.
    ASSERT_FALSE(world.log.empty());
    EXPECT_EQ(world.log.back(),
              "collision.SegmentHits (500,0,150) (0,0,0) 8 55 ignoring enemy ignoring hero");
}

TEST_F(Targeting, CandidateBehindAWallLeavesOnTheNextFrame) {
    // Beyond 0.7·R, where a candidate on the ground is kept only in sight.
    TargetEnemy& enemy = MakeEnemy(800);
    // Set beforehand, so that the false expected at the end can come only from the update that
    // drops the last candidate.
    world.player.enemiesNear = true;
    enemy.Update(16);
    EXPECT_EQ(world.player.candidates.count(enemy.id), 1u);
    EXPECT_EQ(enemy.playerCandidate, 1);
    // From here on the collision double reports the line of sight as cut. The enemy has not moved,
    // so the wall alone makes the difference.
    world.collision.blocked = true;
    world.log.clear();
    enemy.Update(16);
    EXPECT_EQ(world.player.candidates.count(enemy.id), 0u);
    EXPECT_EQ(enemy.playerCandidate, 0);
    EXPECT_FALSE(world.player.enemiesNear);
}

TEST_F(Targeting, PeriodicDamageFirstStrikesOnTheSecondUpdate) {
    TargetEnemy& victim = MakeEnemy(100);
    victim.combat->combatValue = 100;
    CGameObject* source = world.Create(30000);
    source->periodicDamageEnabled = 1;
    source->periodicDamageTarget = victim.id;
    source->periodicDamageAmount = 7;
    source->periodicDamagePeriod = 1000;
    // The first update merely takes the countdown below 0. The strike in frame 2 sets it to 1000
    // and the same frame takes off 100, leaving 900; it is 0 after frame 11 and -100 after frame
    // 12, so frame 13 strikes again and frame 24 after that.
    std::vector<int32_t> strikesAt;
    for (int32_t frame = 1; frame <= 25; ++frame) {
        const size_t before = victim.hits.size();
        source->UpdatePeriodicDamage(100);
        if (victim.hits.size() != before) {
            strikesAt.push_back(frame);
        }
    }
    // After the first strike the countdown runs from 1000 and must fall below 0.
    EXPECT_EQ(strikesAt, (std::vector<int32_t>{2, 13, 24}));
    EXPECT_EQ(victim.combat->combatValue, 100 - 3 * 7);
    EXPECT_EQ(victim.hits, (std::vector<int32_t>{7, 7, 7}));

    // A target that is gone only restarts the countdown.
    source->periodicDamageTarget = 987654;
    source->periodicDamageCountdown = -1;
    source->UpdatePeriodicDamage(100);
    // The countdown was below 0, so it restarts at 1000 and loses this frame's 100, although no
    // target is found.
    EXPECT_EQ(source->periodicDamageCountdown, 900);
    EXPECT_EQ(victim.hits.size(), 3u);
}

TEST_F(Targeting, SkillCasterCastsTheListAtThePlayerThenIdles) {
    // The type is registered before the enemy is created, because Init decides there whether the
    // object gets a skill caster.
    world.skills.typesWithSkills.insert(kTargetEnemyType);
    // Each pair is a delay and a skill id: 11 after 300, then 12 with no delay.
    world.skills.lists[kTargetEnemyType] = {{300, 11}, {0, 12}};
    TargetEnemy& enemy = MakeEnemy(100);
    ASSERT_NE(enemy.skillCaster, nullptr);
    CSkillCaster& caster = *enemy.skillCaster;
    caster.enabled = 1;
    caster.idleWait = 500;
    world.log.clear();
    caster.Update(400);  // idle
    EXPECT_EQ(caster.running, 0);
    // The idle time of 500 is used up by 400 + 100. The first pair is picked in this same frame,
    // so its delay is already down to 300 - 100 = 200 and skillIndex points past it, at 1.
    caster.Update(100);  // idle over: the first skill waits 300, counted from this frame
    EXPECT_EQ(caster.running, 1);
    EXPECT_EQ(caster.skillIndex, 1);
    EXPECT_EQ(caster.countdown, 200);
    caster.Update(199);
    EXPECT_TRUE(world.log.empty());
    caster.Update(1);  // reaches 0: casts 11, picks 12 with no delay
    // A delay of 0 does not cast in the frame that picks the skill; the cast waits for the next
    // update.
    caster.Update(1);  // casts 12, the list is exhausted
    EXPECT_EQ(world.log,
              (TestLog{"combat.CastSkill 11 at " + std::to_string(kPlayerObjectId) + " (0,0,0)",
                       "combat.CastSkill 12 at " + std::to_string(kPlayerObjectId) + " (0,0,0)"}));
    EXPECT_EQ(caster.running, 0);
    caster.enabled = 0;
    // Far longer than the idle time, yet a disabled caster does not start.
    caster.Update(10000);
    EXPECT_EQ(caster.running, 0);
}

// The clock is a plain function and cannot reach the fixture, so the time it reports is kept at
// namespace scope.
int64_t gAfterimageClockMs = 0;
int64_t AfterimageClockNow() {
    return gAfterimageClockMs;
}

TEST_F(Targeting, AfterimagesExpireAfterTheirTimeAndTheTimerSpawnsThem) {
    world.manager->Services().virtualTimeMs = &AfterimageClockNow;
    // The copy made at 1000 with a life of 250 is due at 1250. At 1250 it is still kept, and at
    // 1251 it goes.
    gAfterimageClockMs = 1000;
    CGameObject* object = world.Create(30000);
    object->SetSceneNode(MakeNode("body"));
    // Copies hang where the model hangs.
    object->AttachNodeToScene();
    object->afterimageTimerOn = 1;
    object->afterimagePeriod = 100;
    object->afterimageParam1 = 250;
    object->UpdateTimedNodes(60);
    EXPECT_TRUE(object->afterimages.empty());
    object->UpdateTimedNodes(40);  // the period is reached
    ASSERT_EQ(object->afterimages.size(), 1u);
    EXPECT_EQ(object->afterimages[0].expiresAtMs, 1250);
    EXPECT_EQ(object->afterimages[0].node->getParent(), world.root.get());
    object->afterimageTimerOn = 0;
    gAfterimageClockMs = 1250;  // expiring now: kept for one more frame
    object->UpdateTimedNodes(16);
    ASSERT_EQ(object->afterimages.size(), 1u);
    // Holds a reference of its own, so the node can still be asked for its parent after the object
    // has dropped it.
    const SceneNodeRef image = object->afterimages[0].node;
    gAfterimageClockMs = 1251;
    object->UpdateTimedNodes(16);
    EXPECT_TRUE(object->afterimages.empty());
    EXPECT_EQ(image->getParent(), nullptr);
}

}  // namespace
