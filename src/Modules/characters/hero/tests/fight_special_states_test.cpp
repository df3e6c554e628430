// The special skill attack and the pad-steered fight states: the hit list
// over the engaged enemies, one hit clip per listed enemy, the final attack
// that strikes each enemy once and ties it to the hero's hands, the advance
// and lunge speeds under the pad, move 75's clean-up and the combat flight.
#include <gtest/gtest.h>

#include "graph_instance.h"
#include "graph_node_records.h"
#include "hero_tags_doubles.h"
#include "states/fight_special_states.h"
#include "web_line.h"

namespace {

class SpecialFightTest : public ::testing::Test {
protected:
    // The pad is read relative to the camera. With this view pad right is world +x and pad up is
    // world +y, and the directions expected below depend on it.
    SpecialFightTest() {
        // The camera looks along +y.
        w.world.camera.position = Vec3(0, -100, 0);
        w.world.camera.target = Vec3(0, 0, 0);
    }
    // The pad pushed by (x, y) in radii (y up the pad), or released.
    void Pad(float x, float y) { w.hud.controls.PushPad(x, y); }
    void ReleasePad() { w.hud.controls.ReleasePad(); }

    // Tests that need it install it as the global instance and set that back to null at the end,
    // because the camera dies with the fixture.
    CRecordingGameCamera camera;
    TagWorld w;
};

TEST_F(SpecialFightTest, TheSpecialAttackListsTheEnemiesInTurnAndStrikesEachOnce) {
    CGameCamera::SetInstance(&camera);
    w.hero->SetSceneNode(SceneNodeRef(new vertix::scene::CEmptySceneNode(0)));
    // This enemy has the belly node and the other one has not, which decides who gets tied at the
    // end.
    CGameObject* a = w.Enemy(Vec3(0, 300, 0), 80.0f, {"dummy_hurtpoint_belly"});
    CGameObject* b = w.Enemy(Vec3(300, 0, 0), 80.0f);
    w.hero->engagedEnemies = {a, b};
    w.AddDamageInfo(2, 4, 30, 5000);
    w.hero->MoveTo(Vec3(-50, -50, 0));

    auto state = MakeState<40>({80, 5});
    auto* special = dynamic_cast<CStateSpecialSkillAttack*>(state.get());
    ASSERT_NE(special, nullptr);
    special->Enter(*w.hero, true);
    // The order is read back from the container, since it need not be the order in which the
    // enemies were written above.
    const int32_t first = (*w.hero->engagedEnemies.begin())->id;
    const int32_t second = (*std::next(w.hero->engagedEnemies.begin()))->id;
    // The state's second parameter asks for five hits, and the list goes round the engaged enemies
    // until it is full, so two enemies give 1, 2, 1, 2, 1.
    EXPECT_EQ(special->hitTargets, (std::vector<int32_t>{first, second, first, second, first}));
    EXPECT_EQ(special->startPosition, Vec3(-50, -50, 0));

    // The node's own clip runs first.
    w.heroClips->done = false;
    special->Update(16, *w.hero);
    EXPECT_TRUE(w.heroClips->played.empty());
    w.heroClips->done = true;
    // A finished clip lets the next update start the following one. Hit n uses entry n - 1 of the
    // list and puts the hero 100 units from that enemy.
    for (int32_t hit = 1; hit <= 5; ++hit) {
        special->Update(16, *w.hero);
        EXPECT_EQ(w.heroClips->played.back(),
                  "ground_fight_special_skill_attack_ultimate1_g7_hit" + std::to_string(hit));
        const CGameObject* target = w.world.manager->GetObject(special->hitTargets[hit - 1]);
        EXPECT_NEAR(w.hero->GetDistanceTo(*target), 100.0f, 1e-3f) << hit;
    }
    EXPECT_EQ(w.hero->afterimageTimerOn, 1);
    // The hit clips do no damage themselves; it all comes with the final attack.
    EXPECT_EQ(w.CombatOf(*a).hp, 80.0f);

    special->Update(16, *w.hero);
    EXPECT_EQ(w.heroClips->played.back(),
              "ground_fight_special_skill_attack_ultimate1_g7_finalattack");
    EXPECT_EQ(w.hero->position, Vec3(-50, -50, 0));
    // 80 - 30 = 50 for both, although one enemy is listed three times and the other twice. Damage
    // per list entry would give different totals.
    EXPECT_EQ(w.CombatOf(*a).hp, 50.0f);
    EXPECT_EQ(w.CombatOf(*b).hp, 50.0f);
    // Only the enemy with the belly node is tied, by two lines it owns.
    ASSERT_EQ(special->webLines.size(), 2u);
    // The state keeps ids instead of pointers, because a line can disappear from the world while
    // the state still runs.
    auto* left = dynamic_cast<CWebLine*>(w.world.manager->GetObject(special->webLines[0]));
    auto* right = dynamic_cast<CWebLine*>(w.world.manager->GetObject(special->webLines[1]));
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(left->hand, 1);
    EXPECT_EQ(left->ownerId, a->id);
    EXPECT_EQ(left->endNode.get(),
              FindChildNodeNoCase(a->sceneNode.get(), "dummy_hurtpoint_belly"));
    EXPECT_EQ(right->hand, 0);
    EXPECT_EQ(w.hero->afterimageTimerOn, 0);
    // The view angle is blended once for the whole series, not once per hit, and is reset when the
    // final attack starts.
    EXPECT_EQ(camera.Calls(),
              (std::vector<std::string>{"BlendViewAngle(100,-1,90)", "ResetViewAngle()"}));

    // Nothing more once the final attack has run.
    const size_t clips = w.heroClips->played.size();
    special->Update(16, *w.hero);
    EXPECT_EQ(w.heroClips->played.size(), clips);

    // The enemy holding the lines goes with one of them before the state
    // ends; Exit ends the other and touches nothing gone.
    const int32_t leftId = left->id;
    // The flush makes the left line's id stop resolving, so Exit meets one missing line and one
    // that still exists.
    w.world.manager->DestroyObject(leftId);
    w.world.manager->FlushDeadObjects();
    // Set to a non-zero value so that the reset in Exit can be seen.
    w.hero->switchWindow = 1;
    special->Exit(*w.hero, false);
    EXPECT_EQ(w.hero->switchWindow, 0);
    EXPECT_TRUE(special->webLines.empty());
    // The line is ended by running out its time, not destroyed on the spot, so the pointer can
    // still be read here.
    EXPECT_EQ(right->timeBeforeSleep, 0);
    CGameCamera::SetInstance(nullptr);
}

TEST_F(SpecialFightTest, WithoutEngagedEnemiesTheFinalAttackComesFirst) {
    CGameCamera::SetInstance(&camera);
    // Three hits are asked for, but with nobody engaged the list stays empty and the first update
    // goes straight to the final attack. The view angle is then reset without having been blended.
    auto state = MakeState<40>({80, 3});
    state->Enter(*w.hero, true);
    state->Update(16, *w.hero);
    EXPECT_EQ(
        w.heroClips->played,
        (std::vector<std::string>{"ground_fight_special_skill_attack_ultimate1_g7_finalattack"}));
    EXPECT_EQ(camera.Calls(), (std::vector<std::string>{"ResetViewAngle()"}));
    CGameCamera::SetInstance(nullptr);
}

TEST_F(SpecialFightTest, AnEnemyGoneBeforeItsHitLeavesTheHeroWhereHeIs) {
    CGameObject* a = w.Enemy(Vec3(0, 300, 0), 80.0f);
    w.hero->engagedEnemies = {a};
    auto state = MakeState<40>({80, 1});
    state->Enter(*w.hero, true);
    w.world.manager->DestroyObject(a->id);
    w.world.manager->FlushDeadObjects();
    // The set holds raw pointers, so the destroyed enemy must leave it before the state runs
    // again. The hit list still carries the old id.
    w.hero->engagedEnemies.clear();
    state->Update(16, *w.hero);
    // The clip plays even though the id finds no enemy; only the move towards it is left out.
    EXPECT_EQ(w.heroClips->played.back(), "ground_fight_special_skill_attack_ultimate1_g7_hit1");
    EXPECT_EQ(w.hero->position, Vec3(0, 0, 0));
}

TEST_F(SpecialFightTest, TheAdvanceWalksAheadOrWhereThePadPointsFasterWhenPushedFar) {
    auto state = MakeState<42>({});
    struct Case {
        bool touched;
        float x, y;
        Vec3 direction;
        float speed;
    };
    // The speed doubles somewhere above a push of 0.4 and at the latest at 0.5. Without a touch
    // the hero walks along his own facing at the slower speed.
    const Case cases[] = {
        {false, 0, 0, Vec3(0, 1, 0), 150.0f},
        {true, 0.4f, 0, Vec3(1, 0, 0), 150.0f},
        {true, 0.5f, 0, Vec3(1, 0, 0), 300.0f},
        {true, 0, -1.0f, Vec3(0, -1, 0), 300.0f},
    };
    for (const Case& c : cases) {
        // Restored for each case so that a turn made in the one before cannot change where the
        // hero is facing.
        w.hero->SetOrientation(Vec3(0, 1, 0), Vec3(0, 0, 1), 0);
        if (c.touched) {
            Pad(c.x, c.y);
        } else {
            ReleasePad();
        }
        state->Update(16, *w.hero);
        EXPECT_EQ(w.hero->motion->GetMoveDirection(), c.direction) << c.x << "," << c.y;
        EXPECT_EQ(w.hero->motion->GetSpeed(), c.speed) << c.x << "," << c.y;
        // The turn goes through the blend target, which has to match the direction of travel.
        EXPECT_EQ(w.hero->blendTargetForward, c.direction) << c.x << "," << c.y;
    }
}

TEST_F(SpecialFightTest, ThePadSteersALungeOnlyWhileTheMoveAllowsIt) {
    w.AddMove(75, 10);
    auto state = MakeState<43>({75});
    state->Enter(*w.hero, true);
    EXPECT_TRUE(w.hero->hitLanded);
    w.hero->currentCombatInfoId = 75;
    Pad(0.6f, 0.0f);
    w.hero->approachActive = false;
    // The push of 0.6 has no effect while approachActive is off. The same push gives 650 once it
    // is on, and a push of 0.3 gives 200.
    state->Update(16, *w.hero);
    EXPECT_EQ(w.hero->motion->GetSpeed(), 0.0f);
    w.hero->approachActive = true;
    state->Update(16, *w.hero);
    EXPECT_EQ(w.hero->motion->GetSpeed(), 650.0f);
    EXPECT_EQ(w.hero->motion->GetMoveDirection(), Vec3(1, 0, 0));
    // The facing is left alone.
    EXPECT_EQ(w.hero->forward, Vec3(0, 1, 0));
    Pad(0.3f, 0.0f);
    state->Update(16, *w.hero);
    EXPECT_EQ(w.hero->motion->GetSpeed(), 200.0f);
    w.hero->combatInfos.back().noApproach = 1;
    // The state leaves the motion untouched when the move forbids the approach, so the 200 from
    // the previous update has to be cleared for the check to mean anything.
    w.hero->motion->SetSpeed(0.0f);
    state->Update(16, *w.hero);
    EXPECT_EQ(w.hero->motion->GetSpeed(), 0.0f);
}

TEST_F(SpecialFightTest, Move75LetsGoOfItsEnemyAndDropsTheLinesOnTheWayOut) {
    w.hero->SetSceneNode(SceneNodeRef(new vertix::scene::CEmptySceneNode(0)));
    CGameObject* carried = w.Enemy(Vec3(0, 100, 0), 80.0f);
    auto state = MakeState<43>({75});
    state->Enter(*w.hero, true);
    CGameObject::HangOnNode(w.hero->id, carried->id, "Point_GroundFight_f6", "dummy", 0.0f);
    ASSERT_EQ(w.hero->attachedChildId, carried->id);
    // Both marks are set by hand to stand for an enemy in the middle of the move, so that Exit has
    // something to undo.
    static_cast<CEnemy*>(carried)->specialHurt = 1;
    w.CombatOf(*carried).SetInvulnerable(true);
    w.hero->rightHandLine = CreateWebLine(0, 0);
    state->Exit(*w.hero, false);
    EXPECT_EQ(w.hero->attachedChildId, -1);
    EXPECT_EQ(static_cast<CEnemy*>(carried)->specialHurt, 0);
    EXPECT_EQ(w.CombatOf(*carried).invulnerable, 0);
    EXPECT_EQ(w.hero->rightHandLine, nullptr);

    // No object attached: the lines go all the same.
    state->Enter(*w.hero, true);
    // The first argument picks the hand: 1 is the left and 0, used above, the right. Between them
    // the two exits cover both lines.
    w.hero->leftHandLine = CreateWebLine(1, 0);
    state->Exit(*w.hero, false);
    EXPECT_EQ(w.hero->leftHandLine, nullptr);
}

TEST_F(SpecialFightTest, TheCombatFlightDriftsUnderThePadAndRestoresTheMotion) {
    auto state = MakeState<61>({});
    // A speed left over from before, which Enter has to stop so that the flight starts at rest.
    w.hero->motion->SetSpeed(700.0f);
    state->Enter(*w.hero, true);
    EXPECT_EQ(w.hero->motion->GetSpeed(), 0.0f);
    ReleasePad();
    state->Update(16, *w.hero);
    EXPECT_EQ(w.hero->motion->GetSpeed(), 0.0f);
    Pad(-0.8f, 0.0f);
    state->Update(16, *w.hero);
    EXPECT_EQ(w.hero->motion->GetSpeed(), 200.0f);
    // Unlike the lunge, the flight turns the hero himself towards the push. A push of 0.8 moves
    // him at 200 and one of 0.2 at 100.
    EXPECT_EQ(w.hero->forward, Vec3(-1, 0, 0));
    Pad(0.0f, 0.2f);
    state->Update(16, *w.hero);
    EXPECT_EQ(w.hero->motion->GetSpeed(), 100.0f);
    // Tilted sideways so that Exit has to put gravity back to straight down and cannot pass by
    // leaving it alone.
    w.hero->motion->SetGravityDirection(Vec3(1, 0, 0));
    state->Exit(*w.hero, false);
    EXPECT_EQ(w.hero->motion->GetGravityDirection(), Vec3(0, 0, -1));
}

}  // namespace
