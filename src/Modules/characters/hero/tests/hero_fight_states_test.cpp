// The hero's fight states and its counter and finisher checks, on a hero of
// recording services against target enemies: the move's record applied and
// undone around a state, the approach timed to the clip's "moveend" event,
// the finisher's ratings, the pre-counter's and dodge's tables, the hurt
// reaction, the roll and pull, and the two checks.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <typeinfo>

#include "demo_hero_graph.h"
#include "enemy_objects.h"
#include "game_random.h"
#include "graph_node_records.h"
#include "hero_doubles.h"
#include "kqtools/graph_source.h"
#include "state_graph.h"
#include "states/fight_states.h"

namespace {

using hero_state::kUp;

// A clip player with event times and a clip time the test sets.
class TimedClips : public CAnimationComponent {
public:
    using CAnimationComponent::CAnimationComponent;
    // A name absent from the events map answers -1, so a test that fills nothing in runs its state
    // on a clip without event tags.
    int32_t GetEventTime(const std::string& event) override {
        const auto found = events.find(event);
        return found != events.end() ? found->second : -1;
    }
    int32_t GetTimeInClip() const override { return timeInClip; }
    int32_t GetClipDuration() const override { return clipLength; }
    // Unless a test holds the clip running, a clip that does not loop is
    // done at once.
    bool IsAnimationDone() override { return !running && CAnimationComponent::IsAnimationDone(); }
    std::map<std::string, int32_t> events;
    // Clip time stands still between updates: only a test moves it. That lets the approach test
    // place the hero at exactly 250 of 500 ms and check the speed for the 250 ms left.
    int32_t timeInClip = 0;
    int32_t clipLength = 500;
    bool running = false;
};

// Camera calls become text lines in the same log that the menus and the world's sounds write to,
// so a test can look for any of them with one search. The log is borrowed by reference and has to
// outlive the camera.
class FightCamera : public IGameCamera {
public:
    explicit FightCamera(TestLog& log) : log(log) {}
    void FocusOnTarget(const CameraFocusRequest& r) override {
        log.push_back("camera.FocusOnTarget " + std::to_string(r.targetId) + " " +
                      std::to_string(r.timeMs));
    }
    void RestoreFov(int32_t ms) override {
        log.push_back("camera.RestoreFov " + std::to_string(ms));
    }
    // Only the name reaches the log; the other two arguments are dropped, so no test here can
    // notice a change in them.
    void PlayAnimation(const std::string& name, int32_t, float) override {
        log.push_back("camera.Play " + name);
    }
    TestLog& log;
};

class StateFightMenus : public TestMenus {
public:
    explicit StateFightMenus(TestLog& log) : log(log) {}
    // The suffix is written only for an animated hide, which makes "menus.Hide 12" and "menus.Hide
    // 12 animated" different lines. A test therefore has to name the kind of hide it expects.
    void HideWidget(int32_t index, bool animated) override {
        log.push_back("menus.Hide " + std::to_string(index) + (animated ? " animated" : ""));
    }
    void AddTrophyProgress(int32_t trophy, int32_t value, bool add) override {
        log.push_back("menus.Trophy " + std::to_string(trophy) + " " + std::to_string(value) +
                      (add ? " add" : ""));
    }
    void SetComboFrozen(bool frozen) override {
        log.push_back(frozen ? "combo.Freeze" : "combo.Release");
    }
    void ShowFightRatingScore(int32_t score) override {
        log.push_back("rating.Score " + std::to_string(score));
    }
    void ShowFightRatingLabel() override { log.push_back("rating.Label"); }
    TestLog& log;
};

// The node type is fixed at compile time by the template argument, while the move id goes into the
// first extra value, the one a fight state reads as its combatMoveId. States are built from the
// raw pointer of this node, so the tests keep the node in a local declared before the state.
template <int32_t Type>
std::unique_ptr<CGraphNodeType<Type>> FightNode(int32_t move) {
    auto node = std::make_unique<CGraphNodeType<Type>>();
    node->nodeType = Type;
    node->values[0] = move;
    return node;
}

// A fight node of a type known only at run time.
std::unique_ptr<CGraphNodeCommon> FightNodeOfType(int32_t type, int32_t move) {
    // A template argument cannot come from a run-time number, so each fight type needs its own
    // case here. Any other type answers nullptr, which the graph test takes as "not a fight node"
    // and skips; a new fight state type is checked there only once it has a case.
    switch (type) {
        case 39:
            return FightNode<39>(move);
        case 44:
            return FightNode<44>(move);
        case 45:
            return FightNode<45>(move);
        case 48:
            return FightNode<48>(move);
        case 49:
            return FightNode<49>(move);
        case 50:
            return FightNode<50>(move);
        case 51:
            return FightNode<51>(move);
        case 52:
            return FightNode<52>(move);
        case 53:
            return FightNode<53>(move);
        default:
            return nullptr;
    }
}

// Lines are compared whole, so "camera.RestoreFov 300" does not match a line with another time.
// Tests that must rule out any value, such as any rating score, search by prefix or substring
// themselves instead.
bool Has(const TestLog& log, const std::string& line) {
    return std::find(log.begin(), log.end(), line) != log.end();
}

// Every test starts from the same hero: motion, settable clips, 100 hit points, heading +y and
// four combat records. Camera and menus are installed as services and log into the world's log, so
// a state is driven by hand through Enter, Update and Exit and then judged by the hero's fields
// and the logged lines.
class HeroFightStateTest : public ::testing::Test {
protected:
    // Both doubles bind a reference to the log inside w, which works because w is declared before
    // them and members are built in declaration order.
    HeroFightStateTest() : camera(w.world.log), menus(w.world.log) {
        ObjectServices& services = w.world.manager->Services();
        services.gameCamera = &camera;
        menus.hud = &w.hud;
        menus.top = &w.hud;
        services.menus = &menus;
        hero = dynamic_cast<CMainCharacter*>(w.world.Create(object_type::kPlayer));
        hero->motion = std::make_unique<CMotionComponent>(hero);
        auto clips = std::make_unique<TimedClips>(hero);
        // The raw pointer is taken before ownership moves to the hero. It stays usable only while
        // the hero keeps this animation component, so a test that replaces hero->animation must
        // not use clips afterwards.
        this->clips = clips.get();
        hero->animation = std::move(clips);
        hero->combat = std::make_unique<CCharacterCombat>(hero, nullptr);
        heroCombat().maxHp = 100.0f;
        heroCombat().hp = 100.0f;
        hero->SetOrientation(Vec3(0, 1, 0), kUp, 0);
        // Order matters as well as ids: the first record is the one used for a move that has none
        // of its own, such as 12, 13, 33 or 34 in the tests below. Move 26 has an empty time list
        // to cover the exit that restores no field of view.
        hero->combatInfos = {Move(0, "0|100|300"), Move(21, "0|100|300"), Move(26, ""),
                             Move(11, "0|200|600")};
        // Index 1 is move 21, the one record with effects a test can see: combatFlag 1 turns into
        // the hero's invulnerable mark and moveParam 900 into the motion's fallAcc. Inserting a
        // record before it would give these values to another move.
        hero->combatInfos[1].moveMode = 600;
        hero->combatInfos[1].moveParam = 900;
        hero->combatInfos[1].combatFlag = 1;
    }

    static MCCombatInfo Move(int32_t id, const char* fovTimes) {
        MCCombatInfo info = CombatInfo(id, 1, 1, 1, 0);
        info.moveMode = -1;
        info.fovTimes = fovTimes;
        return info;
    }

    CCharacterCombat& heroCombat() { return w.CombatOf(*hero); }

    // An enemy (type 40000) with hit points, made the hero's target.
    CEnemy* Enemy(const Vec3& where, float hp = 50.0f, int32_t type = 40000) {
        // Creating an enemy does not choose it as target; tests call Target for that, and some
        // create one first to show what happens without a target. It gets a plain animation
        // component so that clips a state plays on the enemy can be read back.
        auto* enemy = dynamic_cast<CEnemy*>(w.Fighter(type, where, hp));
        enemy->motion = std::make_unique<CMotionComponent>(enemy);
        enemy->animation = std::make_unique<CAnimationComponent>(enemy);
        return enemy;
    }
    void Target(CGameObject* object) { heroCombat().SetTarget(object); }

    // Keep this first: camera and menus hold references into its log, and being declared first it
    // is also destroyed last.
    HeroWorld w;
    FightCamera camera;
    StateFightMenus menus;
    CMainCharacter* hero = nullptr;
    TimedClips* clips = nullptr;
};

// --- The fight base ---

TEST_F(HeroFightStateTest, EnterAppliesTheMoveAndExitUndoesIt) {
    CEnemy* enemy = Enemy(Vec3(0, 500, 0));
    Target(enemy);
    auto node = FightNode<39>(21);
    CStateFightBase state(node.get());
    // Set beforehand so that the check after Enter proves the state cleared it, instead of finding
    // a value that was false all along.
    hero->approachActive = true;
    hero->stateFlags = 2048;
    state.Enter(*hero, true);
    EXPECT_EQ(hero->currentCombatInfoId, 21);
    EXPECT_FALSE(hero->approachActive);
    EXPECT_TRUE(hero->keepLockTarget);
    EXPECT_EQ(heroCombat().invulnerable, 1);
    EXPECT_EQ(hero->motion->fallAcc, 900.0f);
    EXPECT_EQ(state.GetTargetId(), enemy->id);
    EXPECT_FLOAT_EQ(hero->animation->GetSpeed(), 1.2f);

    // A landed hit and a sideways gravity are planted between Enter and Exit, because otherwise
    // both would already hold the values Exit is expected to restore. The 300 in the restored
    // field of view is the last entry of the record's "0|100|300".
    hero->hitLanded = true;
    hero->motion->SetGravityDirection(Vec3(1, 0, 0));
    state.Exit(*hero, true);
    EXPECT_EQ(hero->motion->GetGravityDirection(), Vec3(0, 0, -1));
    EXPECT_EQ(heroCombat().invulnerable, 0);
    EXPECT_TRUE(Has(w.world.log, "camera.RestoreFov 300"));
    EXPECT_EQ(hero->currentCombatInfoId, -1);
    EXPECT_FALSE(hero->hitLanded);
    EXPECT_FALSE(hero->keepLockTarget);
    EXPECT_EQ(state.GetTargetId(), -1);
}

TEST_F(HeroFightStateTest, NoMoveAppliesNoRecordButRemembersTheTarget) {
    CEnemy* enemy = Enemy(Vec3(0, 500, 0));
    Target(enemy);
    // Move -1 means no record at all, unlike an unknown id, which falls back to the first record.
    // Hence no lock, no invulnerability and no field of view to restore, though the target is
    // still remembered.
    auto node = FightNode<39>(-1);
    CStateFightBase state(node.get());
    state.Enter(*hero, true);
    EXPECT_FALSE(hero->keepLockTarget);
    EXPECT_EQ(heroCombat().invulnerable, 0);
    EXPECT_EQ(state.GetTargetId(), enemy->id);
    state.Exit(*hero, true);
    EXPECT_FALSE(Has(w.world.log, "camera.RestoreFov 300"));
}

TEST_F(HeroFightStateTest, AnUnknownMoveUsesTheFirstRecordAndAnEmptyFovListRevertsNothing) {
    // No record has id 999, so the first one is marked to make its use visible: the flag must
    // reach the hero, and the exit must restore over 40 ms, the last entry of "0|40".
    hero->combatInfos[0].combatFlag = 1;
    hero->combatInfos[0].fovTimes = "0|40";
    auto node = FightNode<39>(999);
    CStateFightBase state(node.get());
    state.Enter(*hero, true);
    EXPECT_EQ(heroCombat().invulnerable, 1);
    state.Exit(*hero, true);
    EXPECT_TRUE(Has(w.world.log, "camera.RestoreFov 40"));

    // The first half has already logged a RestoreFov line, which would fail the search below if it
    // stayed.
    w.world.log.clear();
    auto none = FightNode<39>(26);
    CStateFightBase plain(none.get());
    plain.Enter(*hero, true);
    plain.Exit(*hero, true);
    for (const std::string& line : w.world.log) {
        EXPECT_EQ(line.find("RestoreFov"), std::string::npos) << line;
    }
}

TEST_F(HeroFightStateTest, TheApproachStopsShortOfTheTargetAtMoveEnd) {
    struct Case {
        const char* name;
        float distance;
        int32_t eventTime;
        int32_t clipTime;
        bool active;
        float speed;
        Vec3 direction;
    };
    // The expected speed is the distance less a margin of 100, covered in the time left until
    // "moveend". From 1100 away with 500 ms left that is 1000 / 500 * 1000 = 2000; at 250 ms into
    // the clip it doubles to 4000. At 100.05 away only 0.05 remains, giving 0.1, too little to
    // turn the hero. With no time left the speed is 0 and the direction falls back to the heading
    // +y.
    const Case cases[] = {
        {"1100 away, 500 ms left", 1100.0f, 500, 0, true, 2000.0f, Vec3(1, 0, 0)},
        {"halfway through the clip", 1100.0f, 500, 250, true, 4000.0f, Vec3(1, 0, 0)},
        {"event passed: stop along the heading", 1100.0f, 500, 500, true, 0.0f, Vec3(0, 1, 0)},
        {"within the margin: direction kept", 100.05f, 500, 0, true, 0.1f, Vec3(0, 0, -1)},
        {"approach off: motion untouched", 1100.0f, 500, 0, false, 77.0f, Vec3(0, 0, -1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CEnemy* enemy = Enemy(Vec3(c.distance, 0, 0));
        Target(enemy);
        auto node = FightNode<39>(-1);
        CStateFightBase state(node.get());
        state.Enter(*hero, true);
        // This has to follow Enter, which clears the flag; set earlier, no case would approach at
        // all.
        hero->approachActive = c.active;
        clips->events["moveend"] = c.eventTime;
        clips->timeInClip = c.clipTime;
        // Straight down and 77 are values the approach would not produce here, so a case that must
        // leave the motion alone can be told from one that writes it.
        hero->motion->SetDirection(Vec3(0, 0, -1));
        hero->motion->SetSpeed(77.0f);
        state.Update(16, *hero);
        EXPECT_NEAR(hero->motion->GetSpeed(), c.speed, 1e-2f);
        EXPECT_NEAR(hero->motion->GetMoveDirection().getDistanceFrom(c.direction), 0.0f, 1e-5f);
        w.world.manager->DestroyObject(enemy->id);
    }
}

TEST_F(HeroFightStateTest, TurningTheBackNeedsATarget) {
    auto node = FightNode<39>(26);
    CStateFightBase state(node.get());
    state.Enter(*hero, true);
    EXPECT_EQ(hero->GetPlanarHeading(), Vec3(0, 1, 0));

    CEnemy* enemy = Enemy(Vec3(0, 400, 0));
    Target(enemy);
    // The same state is entered again, now with the target straight ahead along +y. The heading
    // flips to -y, so the hero ends with its back to the target.
    state.Enter(*hero, true);
    EXPECT_EQ(hero->GetPlanarHeading(), Vec3(0, -1, 0));
}

TEST_F(HeroFightStateTest, FightWaitLeavesTheMoveInUseAlone) {
    // The node carries move 11 while 21 is in use. A state that ran the base entry would switch to
    // 11, and the base exit would leave -1; staying at 21 shows that neither happened.
    hero->currentCombatInfoId = 21;
    auto node = FightNode<48>(11);
    CStateFightWait state(node.get());
    state.Enter(*hero, true);
    state.Exit(*hero, true);
    EXPECT_EQ(hero->currentCombatInfoId, 21);
}

// --- Finishing moves ---

TEST_F(HeroFightStateTest, FinisherPartsFreezeTheComboAndRateAsTheyEnd) {
    struct Case {
        int32_t move;
        bool bonus;
        const char* rating;  // nullptr: none shown
    };
    // The parts 11 and 12 rate only when flag 256 is up at the exit, with 20 and 50 points, while
    // part 13 rates 100 without it. Both outcomes are listed for 11 and 12 so that a rating given
    // regardless of the flag would be caught.
    const Case cases[] = {
        {11, false, nullptr}, {11, true, "rating.Score 20"},   {12, true, "rating.Score 50"},
        {12, false, nullptr}, {13, false, "rating.Score 100"},
    };
    // One beaten enemy serves all the cases, so what the parts do to its hit points adds up over
    // the loop: two cases with move 12 take it from 0 to 2.
    CEnemy* enemy = Enemy(Vec3(0, 300, 0), 0.0f);
    Target(enemy);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.move);
        w.world.log.clear();
        auto node = FightNode<45>(c.move);
        CStateFinishMove state(node.get());
        state.Enter(*hero, true);
        EXPECT_TRUE(Has(w.world.log, "combo.Freeze"));
        EXPECT_EQ(hero->abilityMask & 1u, 0u);
        EXPECT_NE(hero->stateFlags & 128u, 0u);
        // The flag goes up after Enter and is read at Exit, which must then clear it together with
        // 128. Left standing, it would give the next part its rating for nothing.
        if (c.bonus) {
            hero->stateFlags |= 256u;
        }
        state.Exit(*hero, true);
        EXPECT_EQ(hero->abilityMask & 1u, 1u);
        EXPECT_EQ(hero->stateFlags & (128u | 256u), 0u);
        EXPECT_TRUE(Has(w.world.log, "combo.Release"));
        bool rated = false;
        for (const std::string& line : w.world.log) {
            rated = rated || line.rfind("rating.Score", 0) == 0;
        }
        EXPECT_EQ(rated, c.rating != nullptr);
        if (c.rating != nullptr) {
            EXPECT_TRUE(Has(w.world.log, c.rating));
        }
    }
    EXPECT_EQ(w.CombatOf(*enemy).hp, 2.0f);  // each move 12 gave the beaten target 1 back
}

TEST_F(HeroFightStateTest, TheFinishersLastPartCountsTheTrophyAndHidesTheGauge) {
    CEnemy* enemy = Enemy(Vec3(300, 0, 0), 0.0f);
    Target(enemy);
    auto node = FightNode<45>(13);
    CStateFinishMove state(node.get());
    state.Enter(*hero, true);
    EXPECT_TRUE(Has(w.world.log, "menus.Trophy 10 1 add"));
    EXPECT_TRUE(Has(w.world.log, "menus.Hide 12"));
    EXPECT_TRUE(Has(w.world.log, "camera.Play camera_ground_fight_finishmove01_a3_Camera001"));
    // The hero faces the target and moves toward it.
    EXPECT_EQ(hero->GetPlanarHeading(), Vec3(1, 0, 0));
    EXPECT_EQ(hero->motion->GetMoveDirection(), Vec3(1, 0, 0));
}

TEST_F(HeroFightStateTest, BossFinishersActOnlyOnTheElectricBoss) {
    CEnemy* enemy = Enemy(Vec3(300, 0, 0));
    Target(enemy);
    auto node = FightNode<45>(17);
    CStateFinishMove state(node.get());
    // The ordinary enemy comes first: with the same move 17, the boss camera clip must not play
    // for a target of another type.
    state.Enter(*hero, true);
    state.Exit(*hero, true);
    EXPECT_FALSE(Has(w.world.log, "camera.Play camera_fa_BRMLR_01_Camera001"));

    auto* boss =
        dynamic_cast<CBossBrimlar*>(w.Fighter(fight_state::kElectricBossType, Vec3(300, 0, 0), 10));
    ASSERT_NE(boss, nullptr);
    // One health unit per stage, as its settings give it.
    boss->healthUnits = {1, 1};
    Target(boss);
    // Each pass uses a fresh node and state, so the phase carries over in the boss alone. The
    // running mark has to be up between Enter and Exit in all three passes, including the last,
    // which changes no phase.
    for (int32_t move : {17, 18, 18}) {
        auto part = FightNode<45>(move);
        CStateFinishMove finisher(part.get());
        finisher.Enter(*hero, true);
        EXPECT_TRUE(boss->finishMoveRunning);
        finisher.Exit(*hero, true);
        EXPECT_FALSE(boss->finishMoveRunning);
    }
    // 17 ended phase 0, 18 phase 1; the second 18 found phase 2 and left it.
    EXPECT_EQ(boss->GetFightPhase(), 2);
}

// --- Twist attack and charge ---

TEST_F(HeroFightStateTest, TheTwistHoldRidesTheTargetAndLetsItGo) {
    CEnemy* enemy = Enemy(Vec3(0, 200, 0));
    Target(enemy);
    auto node = FightNode<44>(34);
    CStateTwistAttack state(node.get());
    state.Enter(*hero, true);
    // Flag 64 marks the hold and has to fall at Exit: the counter check refuses to act while it is
    // set.
    EXPECT_NE(hero->stateFlags & 64u, 0u);
    EXPECT_TRUE(enemy->heldByHero);
    EXPECT_EQ(enemy->GetCurrentAnimationName(), "combat_twistattack_hurt_07");
    state.Exit(*hero, true);
    EXPECT_EQ(hero->stateFlags & 64u, 0u);
    EXPECT_FALSE(hero->keepLockTarget);
}

TEST_F(HeroFightStateTest, TwistApproachesAimPastTheTargetWithoutAMargin) {
    struct Case {
        const char* name;
        int32_t move;
        bool hitLanded;
        bool approach;
        uint8_t nodeEvent;
        float speed;  // the target stands 1000 ahead, facing +x
    };
    // 500 ms to "moveend", 250 to "switch".
    const Case cases[] = {
        {"33 closes on a point 100 past the target", 33, false, true, 0, 2010.0f},
        {"33 after a hit rises to the target's top", 33, true, false, 0,
         std::sqrt(1000.0f * 1000.0f + 438.2f * 438.2f) / 250.0f * 1000.0f},
        {"33 stops on the node event", 33, true, true, 1, 0.0f},
        {"33 stops without the approach", 33, false, false, 0, 0.0f},
        {"32 closes on a point 150 past the target", 32, false, true, 0, 2022.4f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CEnemy* enemy = Enemy(Vec3(0, 1000, 0));
        enemy->SetOrientation(Vec3(1, 0, 0), kUp, 0);
        Target(enemy);
        auto node = FightNode<44>(c.move);
        CStateTwistAttack state(node.get());
        state.Enter(*hero, true);
        EXPECT_TRUE(enemy->heldByHero);
        // All three inputs are written after Enter and before the single Update, since the entry
        // clears the approach flag and would undo an earlier setting.
        hero->hitLanded = c.hitLanded;
        hero->approachActive = c.approach;
        hero->switchWindow = c.nodeEvent;
        clips->events = {{"moveend", 500}, {"switch", 250}};
        clips->timeInClip = 0;
        hero->motion->SetSpeed(77.0f);
        state.Update(16, *hero);
        EXPECT_NEAR(hero->motion->GetSpeed(), c.speed, 0.1f);
        state.Exit(*hero, true);
        EXPECT_FALSE(enemy->heldByHero);
        w.world.manager->DestroyObject(enemy->id);
    }
}

TEST_F(HeroFightStateTest, TheChargeHitsOnContactThenSlowsByAHundredAStep) {
    CEnemy* enemy = Enemy(Vec3(0, 1000, 0));
    Target(enemy);
    auto node = FightNode<52>(-1);
    CStateCharge state(node.get());
    state.Enter(*hero, true);
    // The charge leaves this speed alone until something touches the hero's side. The step that
    // finds the contact marks the hit and brings 1500 down to 1000.
    hero->motion->SetSpeed(1500.0f);
    state.Update(16, *hero);
    EXPECT_FALSE(state.hitDone);
    EXPECT_EQ(hero->motion->GetSpeed(), 1500.0f);  // no contact: the launch goes on

    hero->motion->side.hit = true;
    state.Update(16, *hero);
    EXPECT_TRUE(state.hitDone);
    EXPECT_EQ(hero->motion->GetSpeed(), 1000.0f);
    // Ten steps of 100 use up the 1000; the two extra ones check that the speed stops at zero and
    // does not turn negative.
    for (int32_t step = 0; step < 12; ++step) {
        state.Update(16, *hero);
    }
    EXPECT_EQ(hero->motion->GetSpeed(), 0.0f);
}

// --- Dodges and counters ---

TEST_F(HeroFightStateTest, ThePreCounterPicksItsClipByWhereTheAttackerStands) {
    struct Case {
        const char* name;
        Vec3 enemyAt;  // the hero looks along +y
        float reach;
        uint32_t flags;
        const char* clip;
        int32_t kind;
    };
    // The clip depends on the side alone, the kind also on reach and flag 2048. An attacker at
    // (300, 0, 0) lies in direction (-1, 0) seen from itself to the hero, 270 degrees clockwise
    // from +y, which is the right side; one ahead gives 180, one behind 0, one on the left 90.
    // Reach 350 still keeps the side's own kind and 351 turns it into 7, while with the flag near
    // gives 10 and far 6.
    const Case cases[] = {
        // The relative angle runs clockwise from the hero's heading to the
        // direction from the attacker to the hero.
        {"attacker ahead", Vec3(0, 300, 0), 100.0f, 0, "ground_fight_pre_counter_back_front", 1},
        {"attacker behind", Vec3(0, -300, 0), 100.0f, 0, "ground_fight_pre_counter_back_back", 0},
        {"attacker right", Vec3(300, 0, 0), 100.0f, 0, "ground_fight_pre_counter_back_right", 2},
        {"attacker left", Vec3(-300, 0, 0), 100.0f, 0, "ground_fight_pre_counter_back_left", 3},
        {"reach exactly 350 is near", Vec3(0, 300, 0), 350.0f, 0,
         "ground_fight_pre_counter_back_front", 1},
        {"far reach", Vec3(0, 300, 0), 351.0f, 0, "ground_fight_pre_counter_back_front", 7},
        {"fast fighting, near", Vec3(0, -300, 0), 100.0f, 2048,
         "ground_fight_pre_counter_back_back", 10},
        {"fast fighting, far", Vec3(0, -300, 0), 400.0f, 2048, "ground_fight_pre_counter_back_back",
         6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Heading and flags are set anew for every case, because the sides are measured from the
        // heading and an earlier entry may have changed either.
        hero->SetOrientation(Vec3(0, 1, 0), kUp, 0);
        hero->stateFlags = c.flags;
        CEnemy* enemy = Enemy(c.enemyAt);
        enemy->attackReach = c.reach;
        Target(enemy);
        auto node = FightNode<49>(50);
        CStateDodgeCounter state(node.get());
        state.Enter(*hero, true);
        EXPECT_EQ(hero->GetCurrentAnimationName(), c.clip);
        EXPECT_EQ(hero->counterSwipeDir, c.kind);
        EXPECT_EQ(hero->counterStage, 8);
        EXPECT_NE(hero->stateFlags & 2u, 0u);
        EXPECT_FLOAT_EQ(hero->animation->GetSpeed(), 0.7f);
        EXPECT_EQ(enemy->failedAttackEffects, 1);
        state.Exit(*hero, true);
        EXPECT_EQ(hero->stateFlags & 2u, 0u);
        EXPECT_FLOAT_EQ(hero->animation->GetSpeed(), 1.0f);
        w.world.manager->DestroyObject(enemy->id);
    }
}

TEST_F(HeroFightStateTest, TheDodgeFollowsTheSwipe) {
    struct Case {
        int32_t swipe;
        const char* clip;
        float speed;
        Vec3 direction;
    };
    // The target stands along +x; D = (1, 0, 0).
    const Case cases[] = {
        {0, "ground_fight_dodge_front", 1000.0f, Vec3(-1, 0, 0)},
        {1, "ground_fight_dodge_back", 0.0f, Vec3(1, 0, 0)},
        {2, "ground_fight_dodge_right", 0.0f, Vec3(0, -1, 0)},
        {3, "ground_fight_dodge_left", 0.0f, Vec3(0, 1, 0)},
        {4, "", 55.0f, Vec3(1, 0, 0)},
    };
    CEnemy* enemy = Enemy(Vec3(500, 0, 0));
    Target(enemy);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.swipe);
        // Clears the clip of the case before; without it the last case would still show
        // "ground_fight_dodge_left" and could not prove that nothing was played.
        hero->PlayAnimation("", true, false, 0);
        hero->counterSwipeDir = c.swipe;
        hero->motion->SetSpeed(55.0f);
        auto node = FightNode<49>(51);
        CStateDodgeCounter state(node.get());
        state.Enter(*hero, true);
        EXPECT_EQ(hero->GetCurrentAnimationName(), c.clip);
        EXPECT_EQ(hero->motion->GetSpeed(), c.speed);
        EXPECT_NEAR(hero->motion->GetMoveDirection().getDistanceFrom(c.direction), 0.0f, 1e-5f);
        EXPECT_FLOAT_EQ(hero->animation->GetSpeed(), 1.3f);
    }
}

TEST_F(HeroFightStateTest, TheSweepCirclesTheTargetUnlessTheSwipeIsBack) {
    CEnemy* enemy = Enemy(Vec3(0, 0, 0));
    hero->SetPosition(Vec3(1200, 0, 0));
    Target(enemy);
    auto node = FightNode<49>(49);
    CStateDodgeCounter state(node.get());
    state.Enter(*hero, true);
    // A step of 3 degrees on a circle of radius 1200 is about 63 units along +y and under 2
    // towards the centre, so the direction is almost pure +y. The loose bound of 0.9 leaves room
    // for a correction of the radius.
    hero->counterSwipeDir = 2;
    state.Update(16, *hero);
    // +3 degrees about up from (1, 0): the aim lies ahead in +y.
    EXPECT_GT(hero->motion->GetMoveDirection().y, 0.9f);

    // Swipe 1 must leave the direction untouched, hence the downward one set just before the
    // update. Exit then puts the swipe back to 4, the value that picks no dodge clip, so an old
    // swipe does not steer the next dodge.
    hero->counterSwipeDir = 1;
    hero->motion->SetDirection(Vec3(0, 0, -1));
    state.Update(16, *hero);
    EXPECT_EQ(hero->motion->GetMoveDirection(), Vec3(0, 0, -1));
    state.Exit(*hero, true);
    EXPECT_EQ(hero->counterSwipeDir, 4);
}

TEST_F(HeroFightStateTest, TheHurtReactionTakesTheLastHitsRecord) {
    // The last column is the hit kind that selects a record. A negative speed pushes the hero
    // back: -300 becomes a maximum speed of 300 along the reversed heading. The first two columns
    // decide the launch, and only a record with -1 in both leaves fallAcc alone, as the second
    // half shows with its 5.
    hero->combatHurtInfos = {{-1, -1, "hurt_light", -150, "ev_hurt_light", 1},
                             {900, -1, "hurt_launch", -300, "ev_hurt_heavy", 2}};
    heroCombat().lastHitKind = 2;
    hero->motion->fallAcc = 5.0f;
    auto node = FightNode<50>(-1);
    CStateHurtReact state(node.get());
    state.Enter(*hero, true);
    EXPECT_EQ(hero->GetCurrentAnimationName(), "hurt_launch");
    EXPECT_EQ(hero->motion->GetMoveDirection(), Vec3(0, -1, 0));  // backward
    EXPECT_EQ(hero->motion->GetMaxSpeed(), 300.0f);
    EXPECT_EQ(hero->motion->GetSpeed(), 0.0f);
    EXPECT_EQ(hero->motion->fallAcc, 900.0f);  // one column of -1 still launches
    EXPECT_TRUE(Has(w.world.log,
                    "sound.Play ev_hurt_heavy at " + FormatVec(hero->position) + " event '' 0 0"));

    heroCombat().lastHitKind = 7;  // no record: the first
    hero->motion->fallAcc = 5.0f;
    state.Enter(*hero, true);
    EXPECT_EQ(hero->GetCurrentAnimationName(), "hurt_light");
    EXPECT_EQ(hero->motion->fallAcc, 5.0f);
}

TEST_F(HeroFightStateTest, RollsNeedATargetAndPickTheirClipBySector) {
    // With no target set, Enter, Update and Exit must all run through without one and start no
    // clip.
    auto node = FightNode<51>(22);
    CStateRollSwitch lonely(node.get());
    lonely.Enter(*hero, true);
    lonely.Update(16, *hero);
    lonely.Exit(*hero, true);
    EXPECT_EQ(hero->GetCurrentAnimationName(), "");

    struct Case {
        int32_t move;
        Vec3 enemyAt;  // the hero looks along +y
        const char* clip;
    };
    // Sides are judged from the heading +y, and the move alone does not settle the clip: 25 rolls
    // to the right for an enemy 400 ahead but plays the switch clip for one 100 behind. The names
    // are compared exactly, so "swith" has to stay spelled as it is here.
    const Case cases[] = {
        {22, Vec3(0, 400, 0), ""},  // dead ahead: angle 0, no clip
        {22, Vec3(400, 0, 0), "ground_fight_qt_roll_toa2_right"},
        {22, Vec3(0, -400, 0), "ground_fight_qt_roll_toa2"},
        {23, Vec3(-200, 0, 0), "ground_fight_swith_to_attack_left"},
        {25, Vec3(0, 400, 0), "ground_fight_qt_roll_toa2_right"},  // 25 always rolls
        {25, Vec3(0, -100, 0), "ground_fight_swith_to_attack_back"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip);
        hero->SetOrientation(Vec3(0, 1, 0), kUp, 0);
        hero->PlayAnimation("", true, false, 0);
        CEnemy* enemy = Enemy(c.enemyAt);
        Target(enemy);
        auto roll = FightNode<51>(c.move);
        CStateRollSwitch state(roll.get());
        state.Enter(*hero, true);
        EXPECT_EQ(hero->GetCurrentAnimationName(), c.clip);
        state.Exit(*hero, true);
        w.world.manager->DestroyObject(enemy->id);
    }
}

TEST_F(HeroFightStateTest, ThePullNeverOvershootsTheStopPoint) {
    CEnemy* enemy = Enemy(Vec3(0, 1000, 0));
    Target(enemy);
    auto node = FightNode<51>(28);
    CStateRollSwitch state(node.get());
    state.Enter(*hero, true);
    EXPECT_TRUE(enemy->heldByHero);
    // The stop point lies 150 short of the enemy on the hero's side: 1000 - 150 = 850.
    EXPECT_EQ(state.stopPoint, Vec3(0, 850, 0));
    // The first two positions lie before the stop point, where one update may not take the hero
    // farther from it than the 350 or 90 it started with. The last two lie beyond it, and there
    // the allowed distance is 0, so the hero must be put exactly on the point.
    for (const float y : {500.0f, 760.0f, 900.0f, 1200.0f}) {
        SCOPED_TRACE(y);
        hero->SetPosition(Vec3(0, y, 0));
        // The enemy is shoved aside before each update to show that the hold puts it back, not
        // merely that it never moved.
        enemy->SetPosition(Vec3(50, 50, 0));
        state.Update(16, *hero);
        EXPECT_EQ(enemy->position, Vec3(0, 1000, 0));  // held where it was
        EXPECT_LE(hero->position.getDistanceFrom(state.stopPoint),
                  y < 850.0f ? std::max(850.0f - y, 0.0f) : 0.0f);
    }
    // Contact at the side blocks the switch while the state runs. Exit has to clear the block and
    // release the enemy, or both would outlast the move.
    hero->motion->side.hit = true;
    state.Update(16, *hero);
    EXPECT_TRUE(hero->rollSwitchBlocked);
    state.Exit(*hero, true);
    EXPECT_FALSE(enemy->heldByHero);
    EXPECT_FALSE(hero->rollSwitchBlocked);
}

TEST_F(HeroFightStateTest, TheAvoidCounterFloatsWhenAirborne) {
    auto node = FightNode<53>(-1);
    CStateAvoidCounter state(node.get());
    // A move is put in use first: the base entry would replace it with the node's own, so finding
    // 21 afterwards shows this state has its own entry.
    hero->currentCombatInfoId = 21;
    state.Enter(*hero, true);
    EXPECT_EQ(hero->GetCurrentAnimationName(), "ground_fight_avoid");
    EXPECT_EQ(hero->currentCombatInfoId, 21);  // no base entry
    hero->motion->fallTimeMs = 101;
    state.Enter(*hero, true);
    EXPECT_EQ(hero->GetCurrentAnimationName(), "float_fight_counter01");
    EXPECT_EQ(hero->motion->fallAcc, 1500.0f);
}

// --- The counter check ---

class HeroCounterTest : public HeroFightStateTest {
protected:
    HeroCounterTest() {
        // Flag 1 is a precondition for the counter check, which refuses without it. The swipe area
        // starts hidden so that the button tests are answered by the button alone; the swipe test
        // shows it again.
        hero->stateFlags = 1;  // in combat
        counter = w.hud.controls.GetControl(16);
        swipe = w.hud.controls.GetControl(4);
        swipe->shown = 0;
    }
    // The enemy goes straight into the hero's engaged set, and its attack state is written by
    // hand, so a test chooses exactly what the check finds. It is not made the target: where the
    // check finds an answerable attack, it has to do that itself.
    CEnemy* Engaged(const Vec3& where, uint64_t flags, int32_t direction, bool airborne) {
        CEnemy* enemy = Enemy(where);
        enemy->stateFlags = flags;
        enemy->attackDirection = direction;
        enemy->motion->falling = airborne;
        hero->engagedEnemies.insert(enemy);
        return enemy;
    }
    // The update after the touch lets the control take in the press. No release follows, so one
    // press serves several CheckCounter calls in a test.
    void PressCounter() {
        w.Touch(kqf::IET_TOUCHPAD_BEGAN, 16);
        w.hud.controls.Update(16);
    }
    CControlBtn* counter = nullptr;
    CControlBtn* swipe = nullptr;
};

TEST_F(HeroCounterTest, TheButtonAnswersAGroundedAttackAndStagesAnAirborneOne) {
    // One held press meets three situations. An airborne attacker gives stage 11 and false, yet is
    // already locked as the target; once it stands on the ground the same press gives true and
    // stage 8. An attack open only to a swipe refuses the button with stage 9.
    CEnemy* enemy = Engaged(Vec3(0, 300, 0), enemy_state::kCounterOpen, 4, true);
    PressCounter();
    EXPECT_FALSE(hero->CheckCounter());
    EXPECT_EQ(hero->counterStage, 11);
    EXPECT_EQ(heroCombat().GetTarget(), enemy);
    EXPECT_TRUE(hero->keepLockTarget);

    enemy->motion->falling = false;
    EXPECT_TRUE(hero->CheckCounter());
    EXPECT_EQ(hero->counterStage, 8);

    enemy->stateFlags = enemy_state::kSwipeOpen;
    EXPECT_FALSE(hero->CheckCounter());
    EXPECT_EQ(hero->counterStage, 9);
}

TEST_F(HeroCounterTest, ItRefusesWhatTheMoveOrFlagsForbid) {
    Engaged(Vec3(0, 300, 0), enemy_state::kCounterOpen, 4, false);
    PressCounter();
    // Record 40 forbids the counter outright, while 41 allows it only after a landed hit. The
    // stage reads 8 even for the refused counter, so callers have to go by the returned value and
    // not by the stage.
    hero->combatInfos.push_back(CombatInfo(40, 1, 1, 0, 0));  // col18 0
    hero->currentCombatInfoId = 40;
    EXPECT_FALSE(hero->CheckCounter());
    EXPECT_EQ(hero->counterStage, 8);
    hero->combatInfos.push_back(CombatInfo(41, 1, 1, 1, 1));  // needs a landed hit
    hero->currentCombatInfoId = 41;
    EXPECT_FALSE(hero->CheckCounter());
    hero->hitLanded = true;
    EXPECT_TRUE(hero->CheckCounter());
    // Record 41 and the landed hit stay in force here, so the flags alone cause each refusal: 0
    // lacks the combat flag, and 4, 64, 128 and 256 each block it on their own.
    for (uint32_t flags : {0u, 1u | 4u, 1u | 64u, 1u | 128u, 1u | 256u}) {
        hero->stateFlags = flags;
        EXPECT_FALSE(hero->CheckCounter()) << flags;
    }
    hero->stateFlags = 1u | 2u;  // bits outside the mask do not matter
    EXPECT_TRUE(hero->CheckCounter());
}

TEST_F(HeroCounterTest, ASwipeAnswersTheFirstMatchingEnemy) {
    CEnemy* first = Engaged(Vec3(0, 300, 0), enemy_state::kSwipeOpen, 5, false);
    CEnemy* second = Engaged(Vec3(0, 600, 0), enemy_state::kSwipeOpen, 5, false);
    // Both enemies match, and the set's own order decides which is found first, not the order in
    // which they were engaged. The expected one is therefore read from the set.
    CGameObject* expected = *hero->engagedEnemies.begin();
    swipe->shown = 1;
    w.Touch(kqf::IET_TOUCHPAD_BEGAN, 4);
    ASSERT_TRUE(w.hud.controls.Drag(4, 60.0f, 0.0f));
    // A step of 0 ms handles the press without adding hold time, so the later step of 1000 lands
    // exactly on the limit and 1 more passes it.
    w.hud.controls.Update(0);  // the press's own update counts its frame
    ASSERT_TRUE(swipe->IsDragging());
    EXPECT_FALSE(hero->CheckCounter());
    EXPECT_EQ(hero->counterStage, 12);
    EXPECT_EQ(heroCombat().GetTarget(), expected);
    EXPECT_EQ(hero->counterSwipeDir, swipe->swipeDirection);
    (void)first;
    (void)second;

    w.hud.controls.Update(1000);  // held exactly 1000 ms: still a swipe
    ASSERT_EQ(swipe->holdTime, 1000);
    EXPECT_FALSE(hero->CheckCounter());
    EXPECT_EQ(hero->counterStage, 12);
    w.hud.controls.Update(1);  // 1001 ms: too long
    EXPECT_FALSE(hero->CheckCounter());
    EXPECT_EQ(hero->counterStage, 8);
}

TEST_F(HeroCounterTest, NothingToCounterHidesTheComboAndLetsTheLinesGo) {
    Engaged(Vec3(0, 300, 0), 0, 4, false);
    PressCounter();
    hero->leftHandLine = reinterpret_cast<CWebLine*>(hero);  // never dereferenced
    EXPECT_FALSE(hero->CheckCounter());
    EXPECT_EQ(hero->counterStage, 13);
    EXPECT_TRUE(Has(w.world.log, "menus.Hide 0 animated"));
    EXPECT_TRUE(Has(w.world.log, "menus.Hide 6 animated"));
    EXPECT_EQ(hero->leftHandLine, nullptr);
    // The check above does not end the test when it fails, so this keeps the made-up pointer from
    // reaching the teardown.
    hero->leftHandLine = nullptr;
}

// --- The finisher choice ---

// A seed whose first draw of the game's generator gives `r` modulo 100.
uint32_t SeedFor(int32_t r) {
    // Seeds are tried from 1 upwards until the first draw fits, so r has to lie in 0 to 99; for
    // any other value no seed fits and the loop does not end. It also relies on the finisher
    // choice using the very first draw after seeding.
    for (uint32_t seed = 1;; ++seed) {
        CGameRandom probe;
        probe.Seed(seed);
        if (probe.Next() % 100 == r) {
            return seed;
        }
    }
}

// A wall across +y at `wallY`, stepped back by `lowStep` below z -10 and
// by `raisedStep` above z 10; rays along +y hit it.
class WallAhead : public ICollisionWorld {
public:
    bool RayTest(const Vec3&, const Vec3&, int32_t, int32_t, Vec3&, Vec3&) override {
        return false;
    }
    bool SegmentHits(const Vec3&, const Vec3&, int32_t, int32_t) override { return false; }
    bool RayCast(const Vec3& from, const Vec3& to, int32_t, int32_t, CollisionRayHit& hit,
                 const void*) override {
        // Counted before the hit is decided, so misses count too and zero means that no ray was
        // cast at all.
        ++casts;
        // The start height picks one of three wall depths. With wallY 900 and lowStep 49, a ray
        // from below z -10 meets the wall at 949 and one from the middle band at 900, a step of 49
        // between them.
        const float y = wallY + (from.z < -10.0f ? lowStep : from.z > 10.0f ? raisedStep : 0.0f);
        // Written for rays towards +y: one that ends before the wall or starts behind it misses.
        // The hit keeps the start's x and z, which holds only for a ray straight along y.
        if (to.y < y || from.y > y) {
            return false;
        }
        hit.point = Vec3(from.x, y, from.z);
        hit.material = material;
        return true;
    }
    float wallY = 0.0f;
    float lowStep = 0.0f;
    float raisedStep = 0.0f;
    int32_t material = 2;
    int32_t casts = 0;
};

TEST_F(HeroFightStateTest, TheFinisherChoiceDrawsAndTestsTheWallBehindTheTarget) {
    WallAhead wall;
    w.world.manager->Services().collision = &wall;
    CEnemy* enemy = Enemy(Vec3(0, 300, 0), 0.0f);
    // Without a model the root bone is the body's centre, 60 below the
    // position here; a sideways gravity moves the base position aside
    // instead, so the first two rays start at different heights.
    enemy->motion->centreOffset[0] = -60.0f;
    enemy->motion->SetGravityDirection(Vec3(1, 0, 0));
    Target(enemy);
    hero->switchWindow = 1;
    wall.wallY = 900.0f;  // 600 behind the target

    struct Case {
        const char* name;
        int32_t r;
        float lowStep;
        float raisedStep;
        int32_t material;
        bool result;
        int32_t kind;
    };
    // The draw decides first: 70 gives none, 49 the standard finisher at once, and 50 to 69 look
    // at the wall. Kind 2 then needs the material bit 2, a step below 50 between the first two
    // rays and a raised ray that meets the wall in line; failing one of these falls back to the
    // standard kind 1 and still returns true.
    const Case cases[] = {
        {"70: no finisher", 70, 0.0f, 0.0f, 2, false, 0},
        {"49: standard without a ray", 49, 0.0f, 0.0f, 2, true, 1},
        {"50: a step of 49 is flat", 50, 49.0f, 0.0f, 2, true, 2},
        {"50: no wall bit", 50, 0.0f, 0.0f, 1, true, 1},
        {"60: a step of 50 is not flat", 60, 50.0f, 0.0f, 2, true, 1},
        {"69: the raised ray passes over", 69, 0.0f, 200.0f, 2, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wall.lowStep = c.lowStep;
        wall.raisedStep = c.raisedStep;
        wall.material = c.material;
        wall.casts = 0;
        // The choice never gives 9, so the 0 expected from a draw of 70 has to be written by the
        // call and cannot be left over.
        hero->finisherKind = 9;
        SeedGameRand(SeedFor(c.r));
        EXPECT_EQ(hero->ChooseEnvironmentFinisher(), c.result);
        EXPECT_EQ(hero->finisherKind, c.kind);
        if (c.r <= 49 || c.r > 69) {
            EXPECT_EQ(wall.casts, 0);
        }
    }
    // A target still standing is not finished.
    w.CombatOf(*enemy).hp = 1.0f;
    // A draw of 10 would give the standard finisher for a beaten target, so the refusal can come
    // only from the 1 hit point left.
    SeedGameRand(SeedFor(10));
    EXPECT_FALSE(hero->ChooseEnvironmentFinisher());
    // The wall is a local of this test while the services live on in the fixture, so the pointer
    // is put back before the wall goes.
    w.world.manager->Services().collision = &w.world.collision;
}

// --- The demo's graph ---

TEST_F(HeroFightStateTest, TheDemoGraphStrikesAtTheTargetOnTheAttackButton) {
    GraphFiles files;
    ASSERT_TRUE(BindDemoHeroGraph(*hero, files));
    RunHeroFrames(*hero, 2);
    ASSERT_EQ(hero->CurrentLeafType(), hero_state::kIdle);
    // The strike's clip plays on: a played-out strike hands over to the
    // fight clean-up and back to idling.
    clips->running = true;
    w.hud.controls.Activate(10);
    // Without a target the button does not strike.
    w.Touch(kqf::IET_TOUCHPAD_BEGAN, 10);
    // Controls are updated before the hero so that the graph sees the press in the same frame.
    w.hud.controls.Update(16);
    hero->Update(16);
    EXPECT_EQ(hero->CurrentLeafType(), hero_state::kIdle);
    // The first press has to be released, or the second touch below would not be a new press.
    w.Touch(kqf::IET_TOUCHPAD_ENDED, 10);
    w.hud.controls.Update(16);

    // An engaged enemy in a running fight, held by the lock-on.
    CEnemy* enemy = Enemy(Vec3(0, 600, 0));
    // The enemy joins the other team, is engaged and targeted, and only then does the fight start
    // with the lock held. The strike expected below is node type 39 with move 21, reached in a
    // single frame.
    w.CombatOf(*enemy).team = 2;
    hero->AddEngagedEnemy(*enemy);
    Target(enemy);
    hero->EnterCombat(true);
    hero->keepLockTarget = true;
    w.Touch(kqf::IET_TOUCHPAD_BEGAN, 10);
    w.hud.controls.Update(16);
    hero->Update(16);
    EXPECT_EQ(hero->CurrentLeafType(), 39);
    EXPECT_EQ(hero->currentCombatInfoId, 21);
    EXPECT_EQ(hero->GetCurrentAnimationName(), "combat_attack_01");
    // The hero lets go of its graph before the cache is emptied, the same order the scenario test
    // keeps.
    hero->graph.reset();
    ClearStateGraphCache();
}

TEST(HeroFightGraph, TheDemoGraphsFightNodesMakeTheFightStates) {
    std::ifstream in(std::string(KQ_SOURCE_DIR) + "/content/demo/graphs/hero.graph");
    ASSERT_TRUE(in);
    std::stringstream text;
    text << in.rdbuf();
    kqtools::GraphSource graph;
    std::string error;
    ASSERT_TRUE(kqtools::CompileGraphSource(text.str(), graph, error)) << error;
    int32_t fightNodes = 0;
    for (const auto& source : graph.nodes) {
        // A node without extra values gets -1, the id that stands for no move.
        const std::unique_ptr<CGraphNodeCommon> node =
            FightNodeOfType(source.type, source.extraValues.empty() ? -1 : source.extraValues[0]);
        if (node == nullptr) {
            continue;  // not a node type of these states
        }
        ++fightNodes;
        const std::unique_ptr<CGraphState> state = CreateHeroState(*node);
        const auto* fight = dynamic_cast<const CStateFightBase*>(state.get());
        ASSERT_NE(fight, nullptr);
        // Every fight node but the plain base runs a state of its own type.
        EXPECT_EQ(source.type == 39, typeid(*fight) == typeid(CStateFightBase)) << source.type;
        EXPECT_EQ(fight->combatMoveId, node->ExtraValue(0));
    }
    // Guards the loop against passing on nothing: if the graph's types stopped matching the cases
    // of FightNodeOfType, every node would be skipped and no check would run.
    EXPECT_GE(fightNodes, 7);
}

}  // namespace
