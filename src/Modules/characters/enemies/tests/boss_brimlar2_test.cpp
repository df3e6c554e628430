// The electric boss's second phase on the demo's rows, "BossParams"/
// "Zarvox2", model and graphs: binding by line hits and the bound hurt
// cycle, the limit zone, the counter request, the hand bolts, wave, spread
// and ring, the electric move and the ground crash, and a seeded fight
// logged against tests/data/brimlar2_fight.txt.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "boss_graph_fixture.h"
#include "bosses/boss_brimlar2.h"
#include "combat.h"
#include "game_random.h"
#include "graph_instance.h"
#include "hit_info.h"
#include "main_character.h"
#include "motion_component.h"

namespace {

constexpr int32_t kPlainType = 40033;
constexpr int32_t kZoneType = CBossBrimlar2::kZoneType;

class Brimlar2 : public BossFightWorld {
protected:
    void SetUp() override {
        BossFightWorld::SetUp();
        hero_->motion = std::make_unique<CMotionComponent>(hero_);
        auto combat = std::make_unique<CCharacterCombat>(hero_, nullptr);
        combat->hp = 1000.0f;
        combat->maxHp = 1000.0f;
        combat->maxHitPoints = 1000;
        combat->team = 1;
        hero_->combat = std::move(combat);
        hero_->flags |=
            object_flags::kVisible | object_flags::kPlayerTarget | object_flags::kInitialised;
        // Area hits reach only objects that show a model.
        hero_->sceneNode = MakeNode("hero");
    }
    CBossBrimlar2* Boss(int32_t type, const Vec3& at = Vec3(1000, 0, 0),
                        const CBossPhaseList* phases = nullptr) {
        auto* boss = MakeBoss<CBossBrimlar2>(
            type, at, 2000.0f,
            [this](CGameObject* owner) { return std::make_unique<EventClips>(owner, clips_); },
            phases);
        Combat(*boss).prevHp = 2000.0f;
        boss->sceneNode = MakeNode("model");
        boss->combat->SetTarget(hero_);
        return boss;
    }
    static EventClips& Clips(CGameObject& object) {
        return *static_cast<EventClips*>(object.animation.get());
    }
    CHitInfo Hit(int32_t kind, float damage = 0.0f) const {
        CHitInfo hit;
        hit.kind = kind;
        hit.damage = damage;
        hit.attackerId = hero_->id;
        return hit;
    }
    // Makes the skill current and fires its attack moment.
    void Attack(CBossBrimlar2& boss, int32_t skillId) {
        ASSERT_TRUE(boss.TrySelectSkill(skillId)) << skillId;
        boss.LoadSkillSteps();
        boss.OnAttackEvent();
    }
    bool Spawned(const std::string& effect) const {
        for (const std::string& line : world_.log) {
            if (line.rfind("effects.Spawn", 0) == 0 && line.find(effect) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    const ModelClips clips_ = ReadModelClips("content/demo/brimlar2.scene.xml");
    CGraphState state_{nullptr};
};

TEST_F(Brimlar2, SettingsGraphAndNodesComeWithTheBoss) {
    CBossBrimlar2* boss = Boss(kPlainType);
    EXPECT_EQ(boss->boundHitCount, 3);
    EXPECT_EQ(boss->bindTime, 4000);
    EXPECT_EQ(boss->limitZoneRange, 3000);
    EXPECT_EQ(boss->LoadActiveSubGraph(CBoss::kBehaviourChooseSkill),
              CBossBrimlar2::kChooseSkillGraph);
    EXPECT_TRUE(boss->IsSpecialSkill(20));
    EXPECT_TRUE(boss->IsSpecialSkill(21));
    EXPECT_FALSE(boss->IsSpecialSkill(62));
    // No skill 21 among its rows: the special counts as ready.
    EXPECT_TRUE(boss->IsSpecialSkillReady());
    EXPECT_EQ(boss->showHpBar, 1);
    EXPECT_TRUE(boss->noFailPrompt);
    EXPECT_EQ(boss->waveId, -1);
    ASSERT_NE(boss->transitionNode, nullptr);
    EXPECT_STREQ(boss->transitionNode->getName(), "Brimlar2_TransNode");
    EXPECT_EQ(boss->skills.size(), 6u);
    EXPECT_FALSE(Logged("is missing"));
}

// Every step clip of its skills is in the model with an "attack" moment;
// the nodes and events the code reads are there.
TEST_F(Brimlar2, ModelHoldsTheClipsNodesAndEventsTheBossReads) {
    std::set<int32_t> skillIds;
    for (const CBossSkillRecord& row : tables_->bossSkills) {
        if (row.BossTypeId() == kPlainType) {
            skillIds.insert(row.SkillId());
        }
    }
    EXPECT_EQ(skillIds, (std::set<int32_t>{59, 60, 61, 62, 63, 64}));
    const auto hasEvent = [&](const std::string& clip, const char* event) {
        const auto found = clips_.find(clip);
        if (found == clips_.end()) {
            return false;
        }
        for (const auto& [name, at] : found->second.events) {
            if (name == event) {
                return true;
            }
        }
        return false;
    };
    for (const CBossStepRecord& step : tables_->steps) {
        if (skillIds.count(step.SkillId()) != 0) {
            EXPECT_TRUE(hasEvent(step.Text(boss_step_field::kAnimations), "attack"))
                << step.Text(boss_step_field::kAnimations);
        }
    }
    EXPECT_TRUE(hasEvent("brimlar_phase2_attack_bolt", "VoidHint_R"));
    EXPECT_TRUE(hasEvent("brimlar_phase2_counter", "counter_start"));
    EXPECT_TRUE(hasEvent("brimlar_phase2_counter", "counter_end"));
    for (const char* clip :
         {CBossBrimlar2::kBindLoop, CBossBrimlar2::kBindOff, CBossBrimlar2::kHurtLeft,
          CBossBrimlar2::kHurtRight, CBossBrimlar2::kKneel, "combat_hurt_liedown",
          "combat_run_loop", "combat_weak_loop"}) {
        EXPECT_EQ(clips_.count(clip), 1u) << clip;
    }
    const std::set<std::string> nodes = ModelNodeNames("content/demo/brimlar2.scene.xml");
    for (const char* name : {"Bip001", "bottom", "dummy_cast_righthand", "dummy_cast_lefthand"}) {
        EXPECT_EQ(nodes.count(name), 1u) << name;
    }
}

// "BoundHitCount" line hits bind it; line hits during the bind loop do not
// count, a count below 1 never binds, and a line hit plays no hurt clip.
TEST_F(Brimlar2, LineHitsBindAtTheBoundHitCount) {
    struct Case {
        int32_t boundHitCount;
        int32_t hits;
        bool bound;
    };
    for (const Case& c : {Case{3, 2, false}, Case{3, 3, true}, Case{0, 5, false},
                          Case{-1, 5, false}, Case{1, 1, true}}) {
        CBossBrimlar2* boss = Boss(kPlainType);
        boss->boundHitCount = c.boundHitCount;
        for (int32_t i = 0; i < c.hits; ++i) {
            boss->OnHurt(Hit(hit_kind::kWeb));
        }
        const bool bound = (boss->stateFlags & enemy_state::kBound) != 0;
        EXPECT_EQ(bound, c.bound) << c.boundHitCount << " " << c.hits;
        if (bound) {
            EXPECT_EQ(Clips(*boss).current, CBossBrimlar2::kBindLoop);
            EXPECT_TRUE(Clips(*boss).looping);
            EXPECT_EQ(boss->hurtTimer, 4000);
            EXPECT_EQ(boss->lineHitCount, 0);
            // During the bind loop line hits are not counted.
            boss->OnHurt(Hit(hit_kind::kWeb));
            EXPECT_EQ(boss->lineHitCount, 0);
        } else {
            EXPECT_EQ(boss->lineHitCount, c.hits);
            EXPECT_TRUE(Clips(*boss).played.empty()) << "a line hit plays no hurt clip";
        }
        world_.manager->DestroyObject(boss->id);
    }
}

// While bound each hit plays a hurt clip, after which the bind loop
// resumes; when the hurt timer runs out the boss is free and plays the
// bind-off clip. A kind-9 hit while bound lays it down.
TEST_F(Brimlar2, BoundHurtCycleAlternatesThenLetsGo) {
    CBossBrimlar2* boss = Boss(kPlainType);
    for (int32_t i = 0; i < 3; ++i) {
        boss->OnHurt(Hit(hit_kind::kWeb));
    }
    ASSERT_NE(boss->stateFlags & enemy_state::kBound, 0u);
    boss->OnHurt(Hit(4, 10.0f));
    EXPECT_EQ(Clips(*boss).current, CBossBrimlar2::kHurtLeft);
    boss->OnHurt(Hit(4, 10.0f));
    EXPECT_EQ(Clips(*boss).current, CBossBrimlar2::kHurtRight);
    for (int32_t t = 0; t < 600; t += 16) {
        boss->Update(16);
    }
    EXPECT_EQ(Clips(*boss).current, CBossBrimlar2::kBindLoop);
    EXPECT_NE(boss->stateFlags & enemy_state::kBound, 0u);
    boss->hurtTimer = 0;
    boss->Update(16);
    EXPECT_EQ(boss->stateFlags & enemy_state::kBound, 0u);
    EXPECT_EQ(Clips(*boss).current, CBossBrimlar2::kBindOff);
    EXPECT_EQ(boss->hurtTimer, 800);

    CBossBrimlar2* other = Boss(kPlainType);
    for (int32_t i = 0; i < 3; ++i) {
        other->OnHurt(Hit(hit_kind::kWeb));
    }
    other->OnHurt(Hit(hit_reaction::kKnockDown));
    EXPECT_EQ(Clips(*other).current, "combat_hurt_liedown");
    EXPECT_EQ(other->flags & object_flags::kInitialised, 0u);
    EXPECT_NE(other->stateFlags & enemy_state::kKeepFacing, 0u);
}

// The wall hit comes only for the zone types, only once the hero is at
// least "LimitZoneRange" from home, and at most once per "WallDamageCD";
// a hero who stayed inside for long is hurt on the first frame outside.
TEST_F(Brimlar2, LimitZoneHurtsAStrayHeroOncePerCooldown) {
    struct Case {
        int32_t type;
        float heroX;
        int32_t hits;
    };
    for (const Case& c :
         {Case{kPlainType, 5000.0f, 0}, Case{40041, 5000.0f, 0}, Case{kZoneType, 2900.0f, 0},
          Case{kZoneType, 5000.0f, 2}, Case{CBossBrimlar2::kStillZoneType, 5000.0f, 2}}) {
        CBossBrimlar2* boss = Boss(c.type, Vec3(0, 0, 0));
        boss->homePosition = Vec3(0, 0, 0);
        hero_->position = Vec3(c.heroX, 0, 0);
        Combat(*hero_).hp = 1000.0f;
        int32_t hits = 0;
        float before = Combat(*hero_).hp;
        // 1.5 s: the first frame and one cooldown of 1000 ms later.
        for (int32_t t = 0; t < 1500; t += 16) {
            boss->Update(16);
            if (Combat(*hero_).hp < before) {
                ++hits;
            }
            before = Combat(*hero_).hp;
        }
        EXPECT_EQ(hits, c.hits) << c.type << " at " << c.heroX;
        world_.manager->DestroyObject(boss->id);
    }

    CBossBrimlar2* boss = Boss(kZoneType, Vec3(0, 0, 0));
    boss->homePosition = Vec3(0, 0, 0);
    hero_->position = Vec3(1000, 0, 0);
    for (int32_t t = 0; t < 10000; t += 16) {
        boss->Update(16);
    }
    EXPECT_LE(boss->wallDamageTimer, 0) << "the timer is not reloaded inside";
    hero_->position = Vec3(3000, 0, 0);
    const float inside = Combat(*hero_).hp;
    boss->Update(16);
    EXPECT_LT(Combat(*hero_).hp, inside);
    EXPECT_EQ(boss->wallDamageTimer, 1000);
}

// Only with no variant pending does the tick roll one, and only the roll 2
// against a hero attacking from closer than 200 requests the counter.
TEST_F(Brimlar2, CounterIsRequestedOnlyByVariantTwoAgainstACloseAttacker) {
    CBossBrimlar2* boss = Boss(kPlainType, Vec3(100, 0, 0));
    auto* hero = static_cast<CMainCharacter*>(hero_);
    hero->combat->SetTarget(boss);
    hero->actionState = 61;
    // Close by, each roll 2 requests the counter and no other roll does;
    // from 250 away nothing is rolled or requested.
    for (const float distance : {100.0f, 250.0f}) {
        std::set<int32_t> variants;
        for (int32_t roll = 0; roll < 40; ++roll) {
            boss->distanceToHero = distance;
            boss->counterVariant = -1;
            boss->counterTimer = 0;
            boss->forcedSkill = -1;
            boss->TickCounterTimer(16);
            variants.insert(boss->counterVariant);
            EXPECT_EQ(boss->forcedSkill == CBossBrimlar2::kCounterSkill, boss->counterVariant == 2)
                << "variant " << boss->counterVariant;
        }
        const std::set<int32_t> expected =
            distance < 200.0f ? std::set<int32_t>{0, 1, 2} : std::set<int32_t>{-1};
        EXPECT_EQ(variants, expected) << distance;
    }
    // With a variant pending the tick rolls nothing and requests nothing.
    boss->distanceToHero = 100.0f;
    boss->counterVariant = 2;
    boss->counterTimer = 0;
    boss->TickCounterTimer(16);
    EXPECT_EQ(boss->forcedSkill, -1);
}

TEST_F(Brimlar2, RandomDelaySpansTheGivenSeconds) {
    struct Case {
        int32_t a, b, roll, ms;
    };
    for (const Case& c : {Case{1, 3, 0, 1000}, Case{1, 3, 2147483647, 2999},
                          Case{1, 3, 1073741824, 2000}, Case{2, 2, 123456, 2000},
                          Case{3, 1, 0, 3000}, Case{2147483, 2147484, 2147483647, 2147483647},
                          Case{-2147483, -2147484, 2147483647, -2147483647 - 1}}) {
        EXPECT_EQ(CBossBrimlar2::RandomDelay(c.a, c.b, c.roll), c.ms) << c.a << " " << c.b;
    }
    CBossBrimlar2* boss = Boss(kPlainType);
    for (int32_t i = 0; i < 200; ++i) {
        boss->ExecuteAction(nullptr, 499, 1, 3, 0, std::string());
        const int32_t delay = boss->EvaluateCondition(state_, 488, {});
        EXPECT_GE(delay, 1000);
        EXPECT_LE(delay, 2999);
    }
}

TEST_F(Brimlar2, GraphActionsSetTimersFlagsAndTheHeroHold) {
    CBossBrimlar2* boss = Boss(kPlainType);
    EXPECT_EQ(boss->EvaluateCondition(state_, 47, {}), 1);
    boss->ExecuteAction(nullptr, 18, 100, 0, 0, std::string());
    EXPECT_EQ(boss->EvaluateCondition(state_, 47, {}), 0);
    for (int32_t t = 0; t < 96; t += 16) {
        boss->Update(16);
    }
    EXPECT_EQ(boss->EvaluateCondition(state_, 47, {}), 0);
    boss->Update(16);
    EXPECT_EQ(boss->EvaluateCondition(state_, 47, {}), 1);

    boss->ExecuteAction(nullptr, 448, 0, 1, 0, std::string());
    EXPECT_TRUE(boss->castDone);
    boss->ExecuteAction(nullptr, 448, 1, 0, 0, std::string());
    EXPECT_FALSE(boss->castDone);

    auto* hero = static_cast<CMainCharacter*>(hero_);
    boss->ExecuteAction(nullptr, 498, 1, 0, 0, std::string());
    EXPECT_TRUE(hero->bossUpdateHold);
    boss->ExecuteAction(nullptr, 498, 2, 0, 0, std::string());
    EXPECT_FALSE(hero->bossUpdateHold);

    // Action 127 stops the hurt reaction even while bound.
    boss->SetBound(true);
    Combat(*boss).hitFlags = 3;
    boss->combat->SetHurtKind(5);
    boss->motion->SetSpeed(300.0f);
    boss->ExecuteAction(nullptr, 127, 0, 0, 0, std::string());
    EXPECT_EQ(Combat(*boss).hitFlags, 2);
    EXPECT_EQ(boss->HurtKind(), 0);
    EXPECT_EQ(boss->motion->GetSpeed(), 0.0f);

    // Action 500 without a linked object walks toward the hero.
    hero_->position = Vec3(0, 500, 0);
    boss->ExecuteAction(nullptr, 500, 0, 0, 0, std::string());
    EXPECT_NEAR(boss->moveDestination.y, 500.0f, 0.01f);
    const Vec3 direction = boss->motion->GetMoveDirection();
    EXPECT_NEAR(direction.x, -1000.0f / std::sqrt(1250000.0f), 1e-4f);
    EXPECT_NEAR(direction.y, 500.0f / std::sqrt(1250000.0f), 1e-4f);
}

// Both hands strike the point under the hero; the strike's item waits
// there with a small hit effect, and each bolt reaches it from its hand.
TEST_F(Brimlar2, HandBoltsStrikeTheHeroFromBothHands) {
    CBossBrimlar2* boss = Boss(kPlainType);
    hero_->position = Vec3(0, 300, 0);
    // The hero's model has no "bottom" node here: its own place stands in.
    hero_->sceneNode->setPosition(hero_->position);
    hero_->sceneNode->recomputeAbsoluteTransform();
    const int32_t first = world_.manager->NextId();
    Attack(*boss, 59);
    const std::vector<CSkillCastItem*> items = ItemsFrom(first);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->castId, 590);
    EXPECT_EQ(items[0]->position, hero_->position);
    EXPECT_EQ(items[0]->targetPoint, hero_->position);
    EXPECT_FLOAT_EQ(items[0]->hitEffectScale, 0.1f);
    EXPECT_STREQ(boss->rightBoltNode->getName(), "RightHandLight");
    EXPECT_STREQ(boss->leftBoltNode->getName(), "LeftHandLight");
    EXPECT_EQ(boss->boltTargetNode->getPosition(), hero_->position);
    // The test's model has no hand nodes: both bolts leave the model's place.
    const Vec3 hand = boss->ModelNodePosition("dummy_cast_righthand", nullptr);
    EXPECT_EQ(boss->rightBoltNode->getPosition(), hand);
    const float length = hand.getDistanceFrom(hero_->position);
    EXPECT_NEAR(boss->rightBoltNode->getScale().x, length / 229.0f, 1e-4f);
    EXPECT_TRUE(Spawned("vfx_brimlar_phase2_shoot_bolt.bdae"));
}

// The wave pushes the hero off once per cast; a hit during the wave stops
// it and the push.
TEST_F(Brimlar2, WaveCastsOnceAndAHitStopsIt) {
    CBossBrimlar2* boss = Boss(kPlainType);
    const int32_t first = world_.manager->NextId();
    Attack(*boss, 60);
    std::vector<CSkillCastItem*> items = ItemsFrom(first);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->castId, 600);
    EXPECT_EQ(items[0]->pushTimer, 500);
    EXPECT_EQ(boss->waveId, items[0]->id);
    EXPECT_TRUE(boss->castDone);
    EXPECT_TRUE(Spawned("vfx_brimlar_phase2_electric_wave.bdae"));
    boss->OnAttackEvent();
    EXPECT_EQ(ItemsFrom(first).size(), 1u) << "the cast-done flag holds a second wave back";

    boss->OnHurt(Hit(4));
    EXPECT_EQ(boss->waveId, -1);
    EXPECT_EQ(items[0]->timeBeforeSleep, 0);
    EXPECT_FALSE(boss->castDone);
}

// Each spread bolt lands within 495 along and across the boss-to-hero line
// from the hero; the count is the skill's.
TEST_F(Brimlar2, SpreadBoltsLandAroundTheHero) {
    const Vec3 corner = CBossBrimlar2::SpreadTarget(Vec3(0, 0, 0), Vec3(1000, 0, 0), 495, 495);
    EXPECT_EQ(corner, Vec3(1495, -495, 0));
    CBossBrimlar2* boss = Boss(kPlainType, Vec3(0, 0, 0));
    hero_->position = Vec3(600, 800, 0);
    const Vec3 u = Vec3(0.6f, 0.8f, 0.0f);
    std::set<bool> negativeAlong;
    for (int32_t cast = 0; cast < 10; ++cast) {
        const int32_t first = world_.manager->NextId();
        Attack(*boss, 61);
        const std::vector<CSkillCastItem*> items = ItemsFrom(first);
        ASSERT_EQ(items.size(), 5u);
        for (CSkillCastItem* item : items) {
            EXPECT_EQ(item->castId, 610);
            const Vec3 off = item->targetPoint - hero_->position;
            const float along = off.dotProduct(u);
            const float side = off.dotProduct(Vec3(u.y, -u.x, 0.0f));
            EXPECT_LE(std::fabs(along), 495.01f);
            EXPECT_LE(std::fabs(side), 495.01f);
            negativeAlong.insert(along < 0.0f);
        }
    }
    EXPECT_EQ(negativeAlong.size(), 2u) << "both signs occur";
}

// Nine items a ring (skill 64 throws two rings), 40 degrees apart from the
// line to the hero, each set 15 out and 35 up; then one closing item; the
// boss stands at the hero's height and casts only once.
TEST_F(Brimlar2, RingPlacesNineItemsFortyDegreesApartPerRing) {
    CBossBrimlar2* boss = Boss(kPlainType, Vec3(0, 0, 50));
    hero_->position = Vec3(0, 1000, 0);
    const int32_t first = world_.manager->NextId();
    Attack(*boss, 64);
    EXPECT_EQ(boss->position, Vec3(0, 0, 0));
    const std::vector<CSkillCastItem*> items = ItemsFrom(first);
    ASSERT_EQ(items.size(), 2u * 9u + 1u);
    for (size_t n = 0; n < 18; ++n) {
        const float radians = static_cast<float>(n % 9) * 40.0f * static_cast<float>(M_PI) / 180.0f;
        const Vec3 direction(-std::sin(radians), std::cos(radians), 0.0f);
        EXPECT_EQ(items[n]->castId, 630);
        EXPECT_NEAR(items[n]->targetPoint.x, direction.x * 100.0f, 1e-3f) << n;
        EXPECT_NEAR(items[n]->targetPoint.y, direction.y * 100.0f, 1e-3f) << n;
        EXPECT_NEAR(items[n]->position.x, direction.x * 15.0f, 1e-3f) << n;
        EXPECT_NEAR(items[n]->position.y, direction.y * 15.0f, 1e-3f) << n;
        EXPECT_NEAR(items[n]->position.z, 35.0f, 1e-3f) << n;
    }
    EXPECT_EQ(items.back()->castId, 21);
    EXPECT_TRUE(boss->castDone);
    boss->OnAttackEvent();
    EXPECT_EQ(ItemsFrom(first).size(), 19u);
}

// The electric move lands on the destination, stretches the current over
// the way and hides the model until a hit; with neither destination nor
// linked object it stays.
TEST_F(Brimlar2, ElectricMoveLandsHiddenAndAHitShowsIt) {
    CBossBrimlar2* boss = Boss(kPlainType, Vec3(0, 0, 0));
    world_.collision.hasGround = false;
    boss->ExecuteAction(nullptr, 33, 0, 0, 0, std::string());
    EXPECT_EQ(boss->position, Vec3(0, 0, 0));
    EXPECT_TRUE(boss->sceneNode->isVisible());

    boss->moveDestination = Vec3(0, 2000, 0);
    boss->ExecuteAction(nullptr, 33, 0, 0, 0, std::string());
    EXPECT_EQ(boss->position, Vec3(0, 2000, 0));
    EXPECT_FALSE(boss->sceneNode->isVisible());
    EXPECT_NEAR(boss->transitionNode->getScale().y, 2000.0f * 0.0004f, 1e-5f);
    EXPECT_TRUE(Spawned("brimlar_move_current"));
    boss->OnHurt(Hit(4));
    EXPECT_TRUE(boss->sceneNode->isVisible());

    // A linked object gives the anchor when the destination is zero.
    CGameObject* anchor = world_.Create(40015, Vec3(-700, 0, 0));
    ASSERT_NE(anchor, nullptr);
    boss->linkedObjectId = anchor->id;
    boss->moveDestination = Vec3();
    boss->moveAnchor = Vec3();
    boss->ExecuteAction(nullptr, 33, 0, 0, 0, std::string());
    EXPECT_EQ(boss->position.x, -700.0f);
    EXPECT_EQ(boss->position.y, 0.0f);
}

TEST_F(Brimlar2, GroundCrashMarksTheHerosGroundAndLandsThere) {
    CBossBrimlar2* boss = Boss(kPlainType, Vec3(0, 0, 0));
    hero_->position = Vec3(400, 300, 120);
    boss->ExecuteAction(nullptr, 496, -1, 0, 0, std::string());
    EXPECT_EQ(boss->crashPoint, Vec3(400, 300, 0)) << "the ground below the hero";
    EXPECT_STREQ(boss->rightBoltNode->getName(), "JumpPoint");
    EXPECT_EQ(boss->rightBoltNode->getPosition(), boss->crashPoint);
    EXPECT_TRUE(Spawned("vfx_brimlar_phase2_electric_ground_crash_white_area.bdae"));
    boss->ExecuteAction(nullptr, 496, 0, 0, 0, std::string());
    EXPECT_TRUE(Spawned("brimlar_phase2_electric_ground_crash_pre"));
    boss->ExecuteAction(nullptr, 497, 0, 0, 0, std::string());
    EXPECT_EQ(boss->position, Vec3(400, 300, 0));
}

// A seeded 40 s fight of the zone type against a hero who circles, strikes
// it every 1.5 s and throws three lines at it at 9 s, driven by the control graph,
// its own choose-skill and skill graphs and the template's; a phase break
// at half its hit points leads to the chase and the next phase.
TEST_F(Brimlar2, SeededFightFollowsTheGoldenLog) {
    for (const char* name : {"Enemy_Boss_Templet_AI_Control", "Enemy_Boss_Templet_Chase",
                             "Enemy_Boss_Templet_Skill_Move", "Enemy_Boss_Zarvox2_ChooseSkill",
                             "Enemy_Boss_Zarvox2_Skill_Steps", "Enemy_Boss_Zarvox2_Skill_Teleport",
                             "Enemy_Boss_Zarvox2_Skill_Crash"}) {
        AddDemoGraph(*files_, name);
    }
    CBossPhaseList phases;
    phases.chaseGraph = "Enemy_Boss_Templet_Chase.graphml";
    PhaseEntry half;
    half.hpBelow = 50;
    phases.entries = {half, PhaseEntry{}};
    CBossBrimlar2* boss = Boss(kZoneType, Vec3(1200, 0, 0), &phases);
    ASSERT_NE(boss->graph, nullptr);
    boss->flags |= object_flags::kRunGraph;
    boss->homePosition = boss->position;

    FightLog log;
    auto last = std::make_shared<std::vector<int32_t>>(3, 0);
    log.Watch("brimlar2", *boss, {}, [boss, last](int32_t t, FightLog& out) {
        const int32_t bound = (boss->stateFlags & enemy_state::kBound) != 0 ? 1 : 0;
        const int32_t hidden = boss->sceneNode->isVisible() ? 0 : 1;
        const int32_t wave = boss->waveId >= 0 ? 1 : 0;
        if (bound != (*last)[0]) {
            out.Line(t, bound != 0 ? "brimlar2 bound" : "brimlar2 free");
        }
        if (hidden != (*last)[1]) {
            out.Line(t, hidden != 0 ? "brimlar2 hidden" : "brimlar2 shown");
        }
        if (wave != (*last)[2]) {
            out.Line(t, wave != 0 ? "brimlar2 wave on" : "brimlar2 wave off");
        }
        *last = {bound, hidden, wave};
    });
    float heroHp = Combat(*hero_).hp;
    for (int32_t t = 0; t < 40000; t += 16) {
        // The hits reach the boss through its combat component, as in the
        // game: damage, hurt kind, then the boss's hurt entry.
        if (t % 1504 == 0 && t > 0) {
            Combat(*boss).ApplyHit(Hit(4, 60.0f));
        }
        if (t == 9008 || t == 9024 || t == 9040) {
            Combat(*boss).ApplyHit(Hit(hit_kind::kWeb));
        }
        // The hero circles the origin (the ground crash lands where he
        // stood) and strays out of the zone for a second.
        const float turn = static_cast<float>(t) / 4000.0f;
        hero_->position = Vec3(300.0f * std::cos(turn), 300.0f * std::sin(turn), 0.0f);
        if (t >= 20000 && t < 21008) {
            hero_->position = Vec3(-2000, 0, 0);
        }
        world_.manager->BeginFrame();
        boss->Update(16);
        log.Frame(t, world_);
        if (Combat(*hero_).hp < heroHp) {
            log.Line(t, "hero hurt");
        }
        heroHp = Combat(*hero_).hp;
    }
    // What the fight must show whatever the golden says.
    EXPECT_GE(log.Count("brimlar2 skill"), 4u);
    EXPECT_GE(log.Count("cast item"), 5u);
    EXPECT_GE(log.Count("brimlar2 bound"), 1u);
    EXPECT_GE(log.Count("brimlar2 engagement 2"), 1u);
    EXPECT_EQ(boss->disengageCount, 1);
    CompareWithGolden(log.Text(), "brimlar2_fight.txt");
}

}  // namespace
