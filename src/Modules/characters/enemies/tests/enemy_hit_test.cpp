// An enemy's reaction to hits, driven through its combat component on a
// world of recording services: hurt rows, knock-back, line flinches, guards,
// the baton's counter strike, stuns, the line trap with the level's trapped
// list, and the wall seal against walls of several shapes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "action_services.h"
#include "animation_component.h"
#include "battle_form.h"
#include "combat.h"
#include "enemy_hit.h"
#include "enemy_objects.h"
#include "enemy_tables.h"
#include "motion_component.h"
#include "object_doubles.h"
#include "object_manager.h"
#include "progress_service.h"
#include "quest_service.h"
#include "vertix/scene/empty_scene_node.h"

namespace {

constexpr int32_t kStreet = 40000;
// This type and the baton below get a guard in SetUp. The street type has none, so a test that
// wants it guarded sets the guard by hand.
constexpr int32_t kShield = 150000;
constexpr int32_t kBaton = 150001;

// Clips of a fixed length and position, with the events a test gives them.
class FakeClips : public CAnimationComponent {
public:
    using CAnimationComponent::CAnimationComponent;
    // A restart is kept as part of the text, so one comparison of `played` checks both the clip
    // and how it was started.
    void Play(const std::string& clip, bool loop, bool restart, int32_t value) override {
        played.push_back(clip + (restart ? " restart" : ""));
        CAnimationComponent::Play(clip, loop, restart, value);
    }
    int32_t GetClipDuration() const override { return duration; }
    int32_t GetTimeInClip() const override { return time; }
    // -1 stands for a clip without the event. The knock-back test uses this to choose between
    // sliding at once and waiting for "movestart".
    int32_t GetEventTime(const std::string& event) override {
        const auto found = events.find(event);
        return found != events.end() ? found->second : -1;
    }
    // Read by the victim while a hit is applied, so a test sets length, position and events before
    // it strikes.
    int32_t duration = 1000;
    int32_t time = 0;
    std::map<std::string, int32_t> events;
    std::vector<std::string> played;
};

// Keeps what its attack would carry when an event arrives.
class RecordingEnemy : public CEnemy {
public:
    using CEnemy::CEnemy;
    // Recorded before the base class handles the event. The counter strike lends the enemy its
    // charged values for the time of the event and takes them back, so a look afterwards would
    // find a marker of 0 and a power of 0.
    void OnAnimationEvent(const std::string& name) override {
        events.push_back(name + " kind " + std::to_string(GetAttackHitKind()) + " power " +
                         std::to_string(GetAttackDamage()) + " marker " +
                         std::to_string(counterStrikeMarker));
        CEnemy::OnAnimationEvent(name);
    }
    std::vector<std::string> events;
};

// The hero as far as hits need it: an object that is not an enemy.
class HeroStandIn : public CNpcGun {
public:
    using CNpcGun::CNpcGun;
};

class RecordingTutorials : public IActionTutorials {
public:
    void MarkForSave() override {}
    void Update(int32_t step) override { steps.push_back(step); }
    void SetCollected(const std::string&) override {}
    std::vector<int32_t> steps;
};

// Three thresholds but two times, on purpose: the third level has no time of its own, an edge that
// the stun table below covers.
EnemyDataRecord EnemyRow(int32_t typeId) {
    EnemyDataRecord row;
    row.SetInt(enemy_field::kTypeId, typeId);
    row.SetText(enemy_field::kStunThresholds, "100,200,300");
    row.SetText(enemy_field::kStunValues, "1000,2000");
    row.SetText(enemy_field::kPromptNode, "dummy_prompt");
    return row;
}

// `kind` and `subKind` together select the row for a hit. In the tests a sign of 0 drives the
// victim away from the attacker and 1 pulls it closer. The guarded animation is played instead of
// the normal one while a guard holds.
HurtDataRecord HurtRow(int32_t kind, int32_t subKind, const char* animation, int32_t sign) {
    HurtDataRecord row;
    row.SetInt(hurt_field::kKind, kind);
    row.SetInt(hurt_field::kSubKind, subKind);
    row.SetText(hurt_field::kAnimation, animation);
    row.SetText(hurt_field::kGuardedAnimation, "combat_guard_hit");
    row.SetInt(hurt_field::kDirectionSign, sign);
    row.SetInt(hurt_field::kObjectFlags, 256);
    row.SetInt(hurt_field::kPosture, 1);
    return row;
}

// Looks at the effects on the model. The hint in KindOneOnlySwitchesTargetAndShowsTheShatterHint
// is looked up with HasEffect instead.
bool CarriesModelEffect(const CGameObject& object, const std::string& name) {
    return std::any_of(object.modelEffects.begin(), object.modelEffects.end(),
                       [&](const auto& entry) { return entry.second.effectName == name; });
}

// Builds the enemy and hurt tables row by row, so that each expected number can be traced to a
// value set here. Hits are then sent from a hero at x = 1000 to enemies that Make places, the
// origin being the default.
class EnemyHit : public ::testing::Test {
protected:
    void SetUp() override {
        tables_ = std::make_unique<EnemyDataTables>();
        // Must stay the first row: the threshold test edits `enemies.front()` and expects to
        // change the street type.
        tables_->enemies.push_back(EnemyRow(kStreet));
        EnemyDataRecord shield = EnemyRow(kShield);
        shield.SetInt(enemy_field::kHasGuard, 1);
        shield.SetInt(enemy_field::kArmed, 1);
        // One node that the model from Make has and one that it lacks, so the guard tests also run
        // with a name that leads nowhere.
        shield.SetText(enemy_field::kGuardNodes, "Shield|no_such_node");
        tables_->enemies.push_back(shield);
        EnemyDataRecord baton = EnemyRow(kBaton);
        baton.SetInt(enemy_field::kHasGuard, 1);
        baton.SetInt(enemy_field::kArmed, 1);
        baton.SetInt(enemy_field::kChargeThreshold, 500);
        // The counter strike test finds these two numbers again in its recorded event, as kind 77
        // and power 90.
        baton.SetInt(enemy_field::kChargedAttackId, 77);
        baton.SetInt(enemy_field::kChargedAttackPower, 90);
        tables_->enemies.push_back(baton);

        HurtDataRecord plain = HurtRow(4, 0, "combat_hurt_new_02", 0);
        // Added to the reaction time, so a clip of 1000 ms that stands at 200 gives 1000 - 200 +
        // 100 = 900.
        plain.SetInt(hurt_field::kExtraTime, 100);
        tables_->hurts.push_back(plain);
        // A second row of the same pair is never used.
        tables_->hurts.push_back(HurtRow(4, 0, "combat_hurt_second_row", 0));
        // The row for a line shot taken in full. Kind 29 with sub-kind 5 or 6, the trap and the
        // wall seal, has no row here: those reactions play clips of their own.
        tables_->hurts.push_back(HurtRow(29, 0, "combat_hurt_new_03", 0));
        tables_->hurts.push_back(HurtRow(2, 3, "combat_hurt_new_07", 1));
        tables_->hurts.push_back(HurtRow(18, 0, "combat_hurt_slam", 1));

        world_.manager->Services().quests = &quests_;
        world_.manager->Services().progress = &progress_;
        actions_.tutorials = &tutorials_;
        world_.manager->Services().actions = &actions_;
        // Set before the hero is created, since the factory decides which class an id becomes.
        // Everything but the player turns into a RecordingEnemy, which is what makes the unchecked
        // cast in Make hold.
        world_.manager->SetFactory([](int32_t typeId) -> std::unique_ptr<CGameObjectRoot> {
            if (typeId == object_type::kPlayer) {
                return std::make_unique<HeroStandIn>(typeId);
            }
            return std::make_unique<RecordingEnemy>(typeId);
        });
        hero_ = world_.Create(object_type::kPlayer, Vec3(1000.0f, 0.0f, 0.0f));
        hero_->formation = std::make_unique<CBattleForm>();
        hero_->formation->Init(hero_);
    }
    void TearDown() override {
        // The objects go before the tables, so that no enemy is left while its rows disappear.
        world_.manager->DestroyAllObjects();
        tables_.reset();
    }

    RecordingEnemy* Make(int32_t typeId, const Vec3& where = Vec3()) {
        // The combat component comes in with the creation. Animation and motion are put in place
        // afterwards, which settles that FakeClips is what the enemy plays on.
        ObjectClassRecords records;
        records.components = [](CGameObject& object) {
            std::vector<std::unique_ptr<CObjectComponent>> made;
            made.push_back(std::make_unique<CCharacterCombat>(&object, nullptr));
            return made;
        };
        auto* enemy = static_cast<RecordingEnemy*>(world_.Create(typeId, where, records));
        auto* combat = static_cast<CCharacterCombat*>(enemy->combat.get());
        combat->maxHp = 300.0f;
        combat->SetHp(300.0f);
        enemy->animation = std::make_unique<FakeClips>(enemy);
        enemy->motion = std::make_unique<CMotionComponent>(enemy);
        SceneNodeRef model = MakeNode("enemy");
        // Child nodes for the names the reactions look up, among them "Shield" from the guard
        // nodes and "dummy_prompt" from the prompt node of the enemy rows.
        for (const char* name : {"Shield", "head", "dummy_prompt", "Bip001_Footsteps"}) {
            SceneNodeRef child = MakeNode(name);
            model->addChild(child.get());
        }
        enemy->sceneNode = model;
        return enemy;
    }
    static FakeClips& Clips(CEnemy* enemy) { return static_cast<FakeClips&>(*enemy->animation); }
    static CCharacterCombat& Combat(CEnemy* enemy) {
        return static_cast<CCharacterCombat&>(*enemy->combat);
    }
    // A hit from the hero through the victim's combat component, as the
    // hero's strikes deliver it.
    CHitInfo HeroHit(int32_t kind, int32_t subKind = 0) const {
        // The attacker is passed as an id, so the hero must still be in the world when the hit is
        // applied. Damage and distances stay at their defaults until a test sets them.
        CHitInfo hit;
        hit.kind = kind;
        hit.reactionCode = subKind;
        hit.attackerId = hero_->id;
        return hit;
    }

    // Declared first and so destroyed last, after the services below whose addresses its manager
    // holds. TearDown has destroyed the objects by then.
    ObjectWorld world_;
    CQuestService quests_;
    CGameProgressService progress_;
    RecordingTutorials tutorials_;
    ActionServices actions_;
    std::unique_ptr<EnemyDataTables> tables_;
    CGameObject* hero_ = nullptr;
};

// `speed` and `storedDistance` exclude each other: the distance is either turned into speed at
// once or kept for "movestart".
struct KnockCase {
    const char* name;
    int32_t duration;
    bool moveStartEvent;
    float speed;
    int32_t storedDistance;
};

class EnemyKnockBack : public EnemyHit, public ::testing::WithParamInterface<KnockCase> {};

// The reaction covers the knock-back in its own time, unless the clip's
// "movestart" starts the slide later or the reaction has no time.
TEST_P(EnemyKnockBack, SpeedIsDistanceOverTheReactionTime) {
    const KnockCase& c = GetParam();
    CEnemy* enemy = Make(kStreet);
    Clips(enemy).duration = c.duration;
    // The hit lands 200 ms into the clip, so the time left is not simply the clip's length.
    Clips(enemy).time = 200;
    if (c.moveStartEvent) {
        Clips(enemy).events["movestart"] = 100;
    }
    // Role and move state are set because a hit also takes the enemy out of its turn: the checks
    // below expect the role at hold and the 2 saved as the previous state.
    enemy->keyPointMoveState = 2;
    enemy->battleRole = battle_role::kAttack;
    CHitInfo hit = HeroHit(4);
    hit.hurtDistance = 450.0f;
    hit.damage = 10.0f;
    enemy->combat->ApplyHit(hit);

    // The first row of the pair, played, then again with the row's restart
    // flag; its timer: length - time + extra.
    EXPECT_EQ(Clips(enemy).played,
              (std::vector<std::string>{"combat_hurt_new_02", "combat_hurt_new_02"}));
    // 900 in the two long cases and 0 in the short one, where a speed would mean dividing by zero.
    EXPECT_EQ(enemy->hurtTimer, c.duration - 200 + 100);
    EXPECT_EQ(enemy->HurtKind(), 4);
    EXPECT_EQ(enemy->hurtPosture, 1);
    EXPECT_FLOAT_EQ(enemy->motion->GetSpeed(), c.speed);
    EXPECT_EQ(enemy->knockBackDistance, c.storedDistance);
    // Away from the hero (direction sign 0).
    EXPECT_EQ(enemy->motion->GetMoveDirection(), Vec3(-1.0f, 0.0f, 0.0f));
    EXPECT_EQ(enemy->battleRole, battle_role::kHold);
    EXPECT_EQ(enemy->keyPointMoveState, 0);
    EXPECT_EQ(enemy->previousMoveState, 2);
    EXPECT_EQ(enemy->combat->GetTarget(), hero_);
    // The street type has no guard, so the 10 points of damage stay taken.
    EXPECT_FLOAT_EQ(Combat(enemy).hp, 290.0f);
}

// NoEvent covers 450 units in 900 ms, a speed of 500. MoveStartEvent has the same time but waits,
// so the speed is 0 and the 450 are stored. NoTimeLeft has 100 - 200 + 100 = 0 ms and stores them
// as well. The lambda turns the names into test names, for which gtest wants letters and digits,
// each name once.
INSTANTIATE_TEST_SUITE_P(Cases, EnemyKnockBack,
                         ::testing::Values(KnockCase{"NoEvent", 1000, false, 500.0f, 0},
                                           KnockCase{"MoveStartEvent", 1000, true, 0.0f, 450},
                                           KnockCase{"NoTimeLeft", 100, false, 0.0f, 450}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EnemyHit, MoveStartSlidesTheStoredDistanceUntilMoveEnd) {
    CEnemy* enemy = Make(kStreet);
    // The slide takes the span between the events plus 15 ms: 385 - 100 + 15 = 300, and 450 units
    // in 300 ms are 1500 a second.
    Clips(enemy).events = {{"movestart", 100}, {"moveend", 385}};
    CHitInfo hit = HeroHit(4);
    hit.hurtDistance = 450.0f;
    enemy->combat->ApplyHit(hit);
    ASSERT_FLOAT_EQ(enemy->motion->GetSpeed(), 0.0f);
    enemy->OnAnimationEvent("movestart");
    EXPECT_FLOAT_EQ(enemy->motion->GetSpeed(), 1500.0f);

    // "moveend" before "movestart": no slide, and no division by a time of
    // zero or less.
    enemy->motion->SetSpeed(0.0f);
    // 85 - 100 + 15 is exactly 0, the edge at which there is no time left to divide by.
    Clips(enemy).events["moveend"] = 85;
    enemy->OnAnimationEvent("movestart");
    EXPECT_FLOAT_EQ(enemy->motion->GetSpeed(), 0.0f);
}

TEST_F(EnemyHit, PullFromFourHundredUnitsIn800MsMovesAt500TowardsTheAttacker) {
    // The hero stands at x = 1000, so the gap is 400 units. The hit carries no distance of its
    // own: the pull takes the gap, and 400 units in 800 ms make 500.
    CEnemy* enemy = Make(kStreet, Vec3(600.0f, 0.0f, 0.0f));
    Clips(enemy).duration = 800;
    enemy->combat->ApplyHit(HeroHit(2, 3));
    EXPECT_EQ(enemy->hurtTimer, 800);
    EXPECT_FLOAT_EQ(enemy->motion->GetSpeed(), 500.0f);
    EXPECT_EQ(enemy->motion->GetMoveDirection(), Vec3(1.0f, 0.0f, 0.0f));
    // The victim is turned to face the attacker as well as moved towards it.
    EXPECT_EQ(enemy->forward, Vec3(1.0f, 0.0f, 0.0f));
}

TEST_F(EnemyHit, SlamGoesStraightDownWhateverTheDirectionSign) {
    CEnemy* enemy = Make(kStreet);
    CHitInfo hit = HeroHit(18);
    // The slam's row has the same sign of 1 as the pull's, which there means towards the attacker.
    // Here the direction is -z all the same.
    hit.hurtDistance = 100.0f;
    enemy->combat->ApplyHit(hit);
    EXPECT_EQ(enemy->motion->GetMoveDirection(), Vec3(0.0f, 0.0f, -1.0f));
}

TEST_F(EnemyHit, EarlyOutsLeaveTheReactionUnstarted) {
    // Alive and lying: the hit passes.
    CEnemy* lying = Make(kStreet);
    lying->stateFlags |= enemy_state::kLyingDown;
    lying->combat->ApplyHit(HeroHit(4));
    EXPECT_TRUE(Clips(lying).played.empty());
    EXPECT_EQ(lying->hurtPosture, 0);

    // Dead and lying: it still reacts.
    CEnemy* dead = Make(kStreet);
    dead->stateFlags |= enemy_state::kLyingDown;
    // The hit points are set directly, so the enemy is dead without a hit of its own having
    // started a reaction.
    Combat(dead).SetHp(0.0f);
    dead->combat->ApplyHit(HeroHit(4));
    EXPECT_EQ(Clips(dead).played.front(), "combat_hurt_new_02");

    // Trapped and defeated: not even the target changes.
    CEnemy* trapped = Make(kStreet);
    trapped->stateFlags |= enemy_state::kTrapped;
    trapped->defeated = 1;
    Combat(trapped).SetHp(0.0f);
    // Calls the reaction directly rather than through the combat component, so it is the enemy's
    // own check that turns the hit away. The target would otherwise become the hero.
    trapped->OnHurt(HeroHit(4));
    EXPECT_EQ(trapped->combat->GetTarget(), nullptr);

    // Hit-immune: no reaction, no stun points.
    CEnemy* immune = Make(kStreet);
    immune->stunEnabled = true;
    immune->combat->SetHitImmune(1);
    // Carries stun points and meets an enemy with stun enabled, so the 0 at the end comes from the
    // immunity and not from a hit that had nothing to give.
    CHitInfo stunning = HeroHit(4);
    stunning.reactionAmount = 50;
    immune->combat->ApplyHit(stunning);
    EXPECT_TRUE(Clips(immune).played.empty());
    EXPECT_EQ(immune->stunPoints, 0);
}

TEST_F(EnemyHit, KindOneOnlySwitchesTargetAndShowsTheShatterHint) {
    CEnemy* enemy = Make(kStreet);
    enemy->stunEnabled = true;
    // The open counter is what calls for the hint here, and the second enemy gets it too. The two
    // hits differ in their attack id alone.
    enemy->stateFlags |= enemy_state::kCounterOpen;
    CHitInfo hit = HeroHit(hit_kind::kUnrecorded);
    hit.reactionAmount = 50;
    enemy->OnHurt(hit);
    EXPECT_EQ(enemy->combat->GetTarget(), hero_);
    // The 50 points of the hit are not counted, although stun is enabled.
    EXPECT_EQ(enemy->stunPoints, 0);
    EXPECT_TRUE(Clips(enemy).played.empty());
    EXPECT_TRUE(enemy->HasEffect("duruduver_combat_enemy_hint_shatter_break_attack"));

    // The shatter attack itself gives no hint.
    CEnemy* shattered = Make(kStreet);
    // A new enemy, because the hint from the first hit would still be on the old one.
    shattered->stateFlags |= enemy_state::kCounterOpen;
    hit.attackId = 50;
    shattered->OnHurt(hit);
    EXPECT_FALSE(shattered->HasEffect("duruduver_combat_enemy_hint_shatter_break_attack"));
}

TEST_F(EnemyHit, TargetSwitchLeavesTheOldFormationButOnlyTheKeyPointOfTheHero) {
    // An enemy with a formation of its own, so it can serve both as the old target and, further
    // down, as an attacker that is an enemy too.
    CGameObject* escort = world_.Create(kStreet, Vec3(0.0f, 500.0f, 0.0f));
    escort->formation = std::make_unique<CBattleForm>();
    escort->formation->Init(escort);
    CEnemy* enemy = Make(kStreet);
    escort->formation->memberIds.push_back(enemy->id);
    // The enemy is a member in both formations. After the switch it has to be gone from the
    // escort's and still be in the hero's.
    hero_->formation->memberIds.push_back(enemy->id);
    enemy->combat->SetTarget(escort);
    enemy->OnHurt(HeroHit(4));
    EXPECT_EQ(enemy->combat->GetTarget(), hero_);
    EXPECT_TRUE(escort->formation->memberIds.empty());

    // Hit again by the hero, its target: membership stays.
    enemy->OnHurt(HeroHit(4));
    EXPECT_EQ(hero_->formation->memberIds, std::vector<int32_t>{enemy->id});

    // Enemies never make each other switch.
    CHitInfo friendly = HeroHit(4);
    friendly.attackerId = escort->id;
    enemy->OnHurt(friendly);
    // The escort's hit does not move the target, since its attacker is an enemy as well.
    EXPECT_EQ(enemy->combat->GetTarget(), hero_);
}

TEST_F(EnemyHit, SevenLineShotsFlinchAndTheEighthReactsInFull) {
    CEnemy* enemy = Make(kStreet);
    for (int shot = 1; shot <= 8; ++shot) {
        // Cleared for every shot, so that front() is the first clip of this shot and not of the
        // first one.
        Clips(enemy).played.clear();
        enemy->combat->ApplyHit(HeroHit(hit_kind::kWeb));
        const std::string expected =
            shot <= 7 ? "combat_hurt_new_01 restart" : "combat_hurt_new_03";
        // An assertion that stops the test, because the shots build on one count and everything
        // after a wrong one would fail too. The flinch restarts its clip, so a quick second shot
        // shows again.
        ASSERT_EQ(Clips(enemy).played.front(), expected) << "shot " << shot;
        // The eighth shot sets the count back to 0, and the next seven would flinch again.
        EXPECT_EQ(enemy->lineHitCount, shot <= 7 ? shot : 0);
    }
    // A guard takes every line shot in full at once.
    CEnemy* guarded = Make(kStreet);
    // The street type has no guard in its row, so it is given one by hand. The guard shows in the
    // clip, which is the row's guarded animation.
    guarded->guardIntact = true;
    guarded->guardPoints = 10;
    guarded->combat->ApplyHit(HeroHit(hit_kind::kWeb));
    EXPECT_EQ(guarded->lineHitCount, 0);
    EXPECT_EQ(Clips(guarded).played.front(), "combat_guard_hit");
}

// `guardLeft` may go below 0: the guard's points are not held at zero when it breaks.
struct GuardCase {
    const char* name;
    float damage;
    int32_t attackId;
    int32_t guardLeft;
    bool broken;
};

class EnemyShieldGuard : public EnemyHit, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(EnemyShieldGuard, GuardTakesTheDamageAndBreaksBelowOne) {
    const GuardCase& c = GetParam();
    CEnemy* enemy = Make(kShield);
    enemy->guardPoints = 50;
    // Guard and armed state come from the row when the enemy is made. The test stops here if they
    // don't, as the checks below would mean nothing.
    ASSERT_TRUE(enemy->guardIntact);
    ASSERT_TRUE(enemy->armed);
    CHitInfo hit = HeroHit(4);
    hit.damage = c.damage;
    hit.attackId = c.attackId;
    enemy->combat->ApplyHit(hit);
    EXPECT_EQ(enemy->guardPoints, c.guardLeft);
    EXPECT_EQ(enemy->guardBroken, c.broken);
    EXPECT_EQ(enemy->hurtPosture, 1);
    // The guard takes the hit: hit points back at the maximum.
    EXPECT_FLOAT_EQ(Combat(enemy).hp, 300.0f);
    const auto& played = Clips(enemy).played;
    // Searched for in the whole list, since the guard break need not be the first clip the hit
    // plays.
    const bool breakPlayed =
        std::find(played.begin(), played.end(), "combat_hurt_guardbreak") != played.end();
    EXPECT_EQ(breakPlayed, c.broken);
    EXPECT_EQ(enemy->armed, !c.broken);
    // The model's node is called "Shield", while the search uses small letters and ignores case.
    // The node is hidden when the guard breaks and stays visible otherwise.
    auto* shield = FindChildNodeNoCase(enemy->sceneNode.get(), "shield");
    EXPECT_EQ(shield->isVisible(), !c.broken);
}

// 50 - 30 leaves 20 and the guard holds. 50 - 50 leaves 0, which is below one and breaks it.
// Attack 53 with 10 damage would leave 40 by that sum, but it ends at -10 and breaks the guard at
// once.
INSTANTIATE_TEST_SUITE_P(Cases, EnemyShieldGuard,
                         ::testing::Values(GuardCase{"Holds", 30.0f, -1, 20, false},
                                           GuardCase{"Breaks", 50.0f, -1, 0, true},
                                           GuardCase{"GuardBreakingAttack", 10.0f, 53, -10, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EnemyHit, BatonTurnsWeakOnAGuardBreakerAndCountersWithItsChargedAttack) {
    RecordingEnemy* baton = Make(kBaton);
    baton->guardPoints = 50;
    // Well above the row's charge threshold of 500, so the drop to 0 is visible.
    baton->batonCharge = 4000;
    CHitInfo breaker = HeroHit(4);
    breaker.damage = 40.0f;
    breaker.attackId = 53;
    baton->combat->ApplyHit(breaker);
    EXPECT_FALSE(baton->guardUp);
    EXPECT_EQ(baton->batonCharge, 0);
    // Unlike the shield, the baton's guard keeps its points. The breaker lowers the guard and
    // empties the charge instead.
    EXPECT_EQ(baton->guardPoints, 50);
    EXPECT_TRUE(CarriesModelEffect(*baton, "vfx_electric_baton_weak.bdae"));
    EXPECT_FALSE(CarriesModelEffect(*baton, "vfx_electric_baton_strong.bdae"));
    // The baton's guard gives the damage back.
    EXPECT_FLOAT_EQ(Combat(baton).hp, 300.0f);
    EXPECT_TRUE(baton->events.empty());

    // A second baton, because the first has just lost its guard and its charge.
    RecordingEnemy* strong = Make(kBaton);
    strong->guardPoints = 50;
    CHitInfo countered = HeroHit(4);
    // Attack 65 is what the baton answers with its counter strike. The breaker above, 53, brought
    // no event at all.
    countered.attackId = 65;
    strong->combat->ApplyHit(countered);
    // The marker is set while the "attack" event runs and is 0 again on the next line, as is the
    // power. Comparing the whole list also shows that the strike came once.
    EXPECT_EQ(strong->events, std::vector<std::string>{"attack kind 77 power 90 marker 1000000"});
    EXPECT_EQ(strong->counterStrikeMarker, 0);
    EXPECT_EQ(strong->GetAttackDamage(), 0);
}

TEST_F(EnemyHit, StunStartsOnlyWhenItsTimeGrows) {
    quests_.chapter = 2;
    CEnemy* enemy = Make(kStreet);
    enemy->stunEnabled = true;
    CHitInfo hit = HeroHit(4);
    // 150 points lie above the threshold of 100 and below 200, so the level is 0 and the time
    // 1000.
    hit.reactionAmount = 150;
    enemy->combat->ApplyHit(hit);
    EXPECT_NE(enemy->stateFlags & enemy_state::kStunned, 0u);
    EXPECT_EQ(enemy->stunLevel, 0);
    EXPECT_EQ(enemy->lastStunTime, 1000);
    EXPECT_TRUE(CarriesModelEffect(*enemy, "vfx_stun01.bdae"));
    EXPECT_EQ(tutorials_.steps, std::vector<int32_t>{63});

    // No growth: no new stun.
    hit.reactionAmount = 0;
    // The points stay at 150 and the time at 1000, which is no growth. An unchanged number of
    // effects shows that no second stun began.
    const size_t effects = enemy->modelEffects.size();
    enemy->combat->ApplyHit(hit);
    EXPECT_EQ(enemy->modelEffects.size(), effects);

    // Past the second threshold: level 1 replaces level 0; the tutorial
    // that is done does not run again.
    progress_.tutorialFlags = 0x10000;
    // 150 + 100 = 250 points pass the threshold of 200. The time grows from 1000 to 2000, and that
    // growth lets the stun start again.
    hit.reactionAmount = 100;
    enemy->combat->ApplyHit(hit);
    EXPECT_EQ(enemy->stunLevel, 1);
    EXPECT_FALSE(CarriesModelEffect(*enemy, "vfx_stun01.bdae"));
    EXPECT_TRUE(CarriesModelEffect(*enemy, "vfx_stun02.bdae"));
    // Still the one step from the first stun: the tutorial's flag was set before this hit.
    EXPECT_EQ(tutorials_.steps.size(), 1u);
}

// `time` is what EvaluateStun returns and `level` what it leaves in the enemy. Both are -1 where
// there is no stun.
struct StunCase {
    const char* thresholds;
    const char* values;
    int32_t points;
    int32_t time;
    int32_t level;
};

TEST_F(EnemyHit, EvaluateStunWalksThresholdsFromTheEndStrictlyBelow) {
    // With 250 points the walk passes 300 and stops at 200, index 1, which gives 2000. Exactly 100
    // points are not above 100 and give nothing, while 101 give level 0. In the last row "abc"
    // reads as 0, so 50 points stop at index 1 before the 100 is looked at, and the time is 6.
    const StunCase cases[] = {
        {"100,200,300", "1000,2000", 250, 2000, 1},
        // Level 2 has no time of its own: the last one, at its index.
        {"100,200,300", "1000,2000", 350, 2000, 1},
        {"100,200,300", "1000,2000", 100, -1, -1},
        {"100,200,300", "1000,2000", 101, 1000, 0},
        {"", "1000", 500, -1, -1},
        {"-1,100", "1000,2000", 500, -1, -1},
        // Thresholds without any time give no stun.
        {"100", "", 500, -1, -1},
        // A piece that is not a number reads 0.
        {"100,abc", "5,6", 50, 6, 1},
    };
    CEnemy* enemy = Make(kStreet);
    // A reference into the table, so each row's texts reach the enemy without making a new one.
    EnemyDataRecord& row = tables_->enemies.front();
    for (const StunCase& c : cases) {
        row.SetText(enemy_field::kStunThresholds, c.thresholds);
        row.SetText(enemy_field::kStunValues, c.values);
        // Put back for each row, because the level a former row left would hide a walk that found
        // nothing.
        enemy->stunLevel = -1;
        enemy->stunPoints = c.points;
        EXPECT_EQ(enemy->EvaluateStun(), c.time)
            << c.thresholds << " / " << c.values << " @ " << c.points;
        EXPECT_EQ(enemy->stunLevel, c.level) << c.thresholds << " @ " << c.points;
    }
}

TEST_F(EnemyHit, LineTrapDefeatsAndTheLevelKeepsTheFiveLatest) {
    // Creating the list is enough for the traps below to find it, as it is not passed to any
    // enemy.
    CTrappedEnemyList list;
    // The suit's suffix becomes part of the seal effect's name, placed before ".bdae".
    world_.player.suitSuffix = "_red";
    std::vector<CEnemy*> enemies;
    // One more than the list holds, so the last trap has to push out the first.
    for (int i = 0; i < 6; ++i) {
        CEnemy* enemy = Make(kStreet);
        // Set beforehand so that the trap can be seen to clear it.
        enemy->flags |= 64;
        // Kind 29 with sub-kind 5 is the trap. It does no damage by itself, yet the enemy ends up
        // defeated with 0 hit points.
        enemy->combat->ApplyHit(HeroHit(29, 5));
        enemies.push_back(enemy);
    }
    CEnemy* first = enemies.front();
    EXPECT_NE(first->stateFlags & enemy_state::kTrapped, 0u);
    EXPECT_EQ(first->defeated, 1);
    EXPECT_FLOAT_EQ(Combat(first).hp, 0.0f);
    EXPECT_FALSE(first->HasFlags(64));
    EXPECT_EQ(first->sealedEffect, "vfx_ground_fight_enemy_sealed_red.bdae");
    EXPECT_TRUE(CarriesModelEffect(*first, first->sealedEffect));
    EXPECT_EQ(Clips(first).played, std::vector<std::string>{"combat_hurt_liedown_loop"});

    EXPECT_EQ(list.Count(), 5u);
    EXPECT_FALSE(list.Contains(first->id));
    // The enemy that was pushed out is told through its own flag. The second one, still on the
    // list, does not carry it.
    EXPECT_NE(first->stateFlags & enemy_state::kPushedFromTrapList, 0u);
    EXPECT_EQ(enemies[1]->stateFlags & enemy_state::kPushedFromTrapList, 0u);
    // This id is on the list already, and entering it again must not add a sixth entry.
    CEnemy::SetTrappedListEntry(&list, enemies[5]->id);
    EXPECT_EQ(list.Count(), 5u);

    // A defeated, trapped enemy takes no further hit.
    Clips(first).played.clear();
    first->combat->ApplyHit(HeroHit(4));
    EXPECT_TRUE(Clips(first).played.empty());
}

TEST_F(EnemyHit, TrappedListUnregistersWithItsLevel) {
    {
        // The list makes itself the instance when it is created and withdraws when the block ends,
        // so a level that is gone leaves no dangling pointer.
        CTrappedEnemyList list;
        EXPECT_EQ(CTrappedEnemyList::Instance(), &list);
    }
    EXPECT_EQ(CTrappedEnemyList::Instance(), nullptr);
    // Without a level's list a trap still defeats the enemy.
    CEnemy* enemy = Make(kStreet);
    enemy->combat->ApplyHit(HeroHit(29, 5));
    EXPECT_EQ(enemy->defeated, 1);
}

// A wall at x = `wallX` whose foot (the ray from `lowZ`) lies `tilt`
// further, its surface bits `material`.
class WallCollision : public ICollisionWorld {
public:
    // This query and SegmentHits report nothing, so whatever a test sees of the wall comes from
    // RayCast.
    bool RayTest(const Vec3&, const Vec3&, int32_t, int32_t, Vec3&, Vec3&) override {
        return false;
    }
    bool SegmentHits(const Vec3&, const Vec3&, int32_t, int32_t) override { return false; }
    bool RayCast(const Vec3& from, const Vec3& to, int32_t, int32_t, CollisionRayHit& hit,
                 const void*) override {
        ++rays;
        // The exact comparison of floats works because the test computes `lowZ` from the enemy's
        // position. A ray starting at another height meets the wall without the tilt.
        const float wall = wallX + (from.z == lowZ ? tilt : 0.0f);
        // The wall is hit by rays that start at or before it and end at or behind it in x. A ray
        // running in -x, away from the wall, passes.
        if (to.x < wall || from.x > wall) {
            return false;
        }
        hit.point = Vec3(wall, from.y, from.z);
        // The normal points back along -x, and a sealed enemy is expected to face that way.
        hit.normal = Vec3(-1.0f, 0.0f, 0.0f);
        hit.material = material;
        return true;
    }
    float wallX = 50.0f;
    float tilt = 0.0f;
    float lowZ = 0.0f;
    int32_t material = 2;
    int rays = 0;
};

struct SealCase {
    const char* name;
    float wallX;
    float tilt;
    int32_t material;
    bool sealed;
};

class EnemyWallSeal : public EnemyHit, public ::testing::WithParamInterface<SealCase> {};

TEST_P(EnemyWallSeal, SealsOnlyAgainstAnUprightWallBehind) {
    const SealCase& c = GetParam();
    WallCollision wall;
    wall.wallX = c.wallX;
    wall.tilt = c.tilt;
    wall.material = c.material;
    // The manager now points at a local object. It has to be given the world's own collision back
    // before the test ends.
    world_.manager->Services().collision = &wall;
    // The hero stands on the enemy's -x side; the wall is behind it.
    hero_->position = Vec3(-300.0f, 0.0f, 0.0f);
    CEnemy* enemy = Make(kStreet);
    // The lower of the two heights that are compared, 20 above the enemy's position. This must
    // match the height the seal casts from, or the tilt would go unnoticed.
    wall.lowZ = enemy->position.z + 20.0f;
    // If the top were at the same height, both rays would be tilted alike and a leaning wall would
    // look upright.
    ASSERT_NE(enemy->GetTopPosition().z, wall.lowZ);
    enemy->motion->SetSpeed(300.0f);
    enemy->combat->ApplyHit(HeroHit(29, 6));
    // Done before the checks, so `wall` is out of the services when the test body ends and
    // TearDown destroys the objects.
    world_.manager->Services().collision = &world_.collision;

    EXPECT_EQ((enemy->stateFlags & enemy_state::kTrapped) != 0, c.sealed);
    EXPECT_EQ(enemy->defeated != 0, c.sealed);
    EXPECT_EQ(CarriesModelEffect(*enemy, "vfx_ground_fight_enemy_sealed.bdae"), c.sealed);
    // Sealed or not, the enemy stops, and no hurt row plays.
    EXPECT_FLOAT_EQ(enemy->motion->GetSpeed(), 0.0f);
    // The seal plays its own clip once. Without a seal not even a hurt clip is played, although
    // the hit was of the same kind.
    EXPECT_EQ(Clips(enemy).played, c.sealed ? std::vector<std::string>{"combat_hurt_overhit"}
                                            : std::vector<std::string>{});
    if (c.sealed) {
        EXPECT_EQ(enemy->forward, Vec3(-1.0f, 0.0f, 0.0f));
    }
}

// A foot 9.5 further out still counts as upright, and 10 does not. NotAWall has the shape of
// Upright and differs only in its surface bits. At 150 the wall is beyond the length of the rays,
// which do reach 50.
INSTANTIATE_TEST_SUITE_P(Cases, EnemyWallSeal,
                         ::testing::Values(SealCase{"Upright", 50.0f, 0.0f, 2, true},
                                           SealCase{"SlightTilt", 50.0f, 9.5f, 2, true},
                                           SealCase{"TiltedByTen", 50.0f, 10.0f, 2, false},
                                           SealCase{"NotAWall", 50.0f, 0.0f, 1, false},
                                           SealCase{"OutOfReach", 150.0f, 0.0f, 2, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
