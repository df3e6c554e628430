// The hero's clip tags: what reaches the base in a scripted sequence, the
// strike and web-ball tags by move, line shots and the bound target, the
// approach of a move, the carried-enemy tags (including tags too short for
// their fixed part), the throw retarget, field-of-view lists and the step
// and landing sounds.
#include <gtest/gtest.h>

#include "capturing_logger.h"
#include "game_camera.h"
#include "graph_instance.h"
#include "hero_tags_doubles.h"
#include "param_group_set.h"
#include "projectile.h"
#include "states/hero_state.h"
#include "vertix/logger.h"
#include "web_line.h"

namespace {

// GoogleTest builds a new fixture for each test, so no hero, clip or camera state carries over.
// Both members exist before the constructor body registers the camera, and the destructor body
// clears the global instance before either member is destroyed, so the global pointer does not
// outlive its camera.
class HeroTagTest : public ::testing::Test {
protected:
    HeroTagTest() { CGameCamera::SetInstance(&camera); }
    ~HeroTagTest() override { CGameCamera::SetInstance(nullptr); }
    // Calls the hero's handler directly, without playing a clip. The effects are checked as soon
    // as the call returns, and a tag that reads clip times gets whatever heroClips was last given.
    void Tag(const std::string& tag) { w.hero->OnAnimationEvent(tag); }
    float Hp(CGameObject* object) { return w.CombatOf(*object).hp; }

    CRecordingGameCamera camera;
    TagWorld w;
};

TEST_F(HeroTagTest, AScriptedSequenceLetsOnlyEffectSoundAndCameraTagsThrough) {
    // The enemy, the target and a 30-damage move are set up so that a leaked tag would show:
    // "attack" would have something to strike, and "counterstart" would be passed on to the target
    // and land in the tag log.
    CGameObject* enemy = w.Enemy(Vec3(0, 100, 0), 80.0f);
    w.Target(enemy);
    w.AddMove(1001, 30);
    w.hero->currentCombatInfoId = 1001;
    w.hero->behaviourMode = 13;
    struct Case {
        const char* tag;
        bool reachesBase;
    };
    for (const Case& c : {Case{"attack", false}, Case{"counterstart", false}, Case{"E_spark", true},
                          Case{"S_whoosh", true}, Case{"C_shake", true}, Case{"switch", false}}) {
        // A tag that is held back leaves this field unwritten, so without the reset the previous
        // tag's name would still be there and could not be told from a new one.
        w.hero->lastAnimationEvent = "none";
        Tag(c.tag);
        EXPECT_EQ(w.hero->lastAnimationEvent, c.reachesBase ? c.tag : "none") << c.tag;
    }
    EXPECT_EQ(Hp(enemy), 80.0f);
    EXPECT_TRUE(w.tags.empty());
}

TEST_F(HeroTagTest, TheStrikeTagHitsWithTheMoveShootsTheWebBallOrDoesNothing) {
    CGameObject* enemy = w.Enemy(Vec3(0, 100, 0), 80.0f);
    w.Target(enemy);
    w.AddMove(1001, 30);
    // Move 69 has the same 30 damage as move 1001, so unchanged hit points after its tag mean that
    // no strike took place, not that the strike was weak.
    w.AddMove(69, 30);

    // No move: only the base.
    Tag("attack");
    EXPECT_EQ(Hp(enemy), 80.0f);
    EXPECT_EQ(w.Count(CLineShot::kTypeId), 0);
    EXPECT_EQ(w.hero->lastAnimationEvent, "attack");

    // Move 69 throws a web ball instead of striking.
    w.hero->currentCombatInfoId = 69;
    Tag("attack");
    EXPECT_EQ(Hp(enemy), 80.0f);
    EXPECT_EQ(w.Count(CLineShot::kTypeId), 1);

    w.hero->currentCombatInfoId = 1001;
    Tag("attack");
    // The record's damage is taken off whole: 80 - 30 = 50. An ordinary strike also leaves the
    // time scale normal, unlike the hit stop of "heavypunch".
    EXPECT_EQ(Hp(enemy), 50.0f);
    EXPECT_TRUE(IsNormalTimeScale());
}

TEST_F(HeroTagTest, FinishingMovesSlowTheGameAndArmTheFirstMeter) {
    HudWidgetState& meter = w.widgets.widgets[12];
    struct Case {
        int32_t move;
        int32_t mode;
    };
    for (const Case& c : {Case{11, 2}, Case{12, 3}, Case{13, 0}}) {
        // The time scale is global and outlasts one pass of the loop. Without the reset, move 13
        // would run under the slow motion of move 12 and its check for normal time would fail.
        ResetTimeScale();
        meter = HudWidgetState{};
        // Starts as done so that arming is visible: moves 11 and 12 must set it back to 0 along
        // with their mode of 2 or 3, while move 13 must leave the 1 untouched.
        meter.qteDone = 1;
        w.hero->currentCombatInfoId = c.move;
        w.hero->StartFinishMoveSlowMotion();
        EXPECT_EQ(meter.widgetValue, c.mode) << c.move;
        EXPECT_EQ(meter.qteDone, c.mode != 0 ? 0 : 1) << c.move;
        EXPECT_EQ(IsNormalTimeScale(), c.mode == 0) << c.move;
        if (c.mode != 0) {
            EXPECT_EQ(GetTimeScalePercent(), 50);
            EXPECT_EQ(GetTimeScaleRemainingMs(), 10000);
        }
    }
}

TEST_F(HeroTagTest, TheHitStopHoldsTheGameForThreeFramesAndStrikes) {
    CGameObject* enemy = w.Enemy(Vec3(0, 100, 0), 80.0f);
    w.Target(enemy);
    w.AddMove(1001, 30);
    w.hero->currentCombatInfoId = 1001;
    Tag("heavypunch");
    // The hold is a scale of 0 percent counted in frames, where the finishing moves use a time in
    // milliseconds. The strike belongs to the same tag, so the 30 damage has already landed when
    // the hold begins to count.
    EXPECT_EQ(GetTimeScalePercent(), 0);
    EXPECT_EQ(GetTimeScaleRemainingFrames(), 3);
    EXPECT_EQ(Hp(enemy), 50.0f);
}

TEST_F(HeroTagTest, HurtDistanceStrikesTheAreaWithFiveTimesTheReactionDistance) {
    CGameObject* near = w.Enemy(Vec3(0, 100, 0), 80.0f);
    CGameObject* far = w.Enemy(Vec3(0, 2000, 0), 80.0f);
    w.Target(near);
    // With 40 the area reaches 5 × 40 = 200. The enemy at 100 is inside it and drops from 80 to
    // 50; the one at 2000 is outside and keeps its 80.
    w.AddMove(1001, 30).hurtDistance = 40;
    w.hero->currentCombatInfoId = 1001;
    Tag("attackhurtdistance");
    EXPECT_EQ(Hp(near), 50.0f);
    EXPECT_EQ(Hp(far), 80.0f);
}

TEST_F(HeroTagTest, BothLinesBindTheTargetThreeTimesAndAnEmptyBoneStillSoundsTheShot) {
    CGameObject* enemy = w.Enemy(Vec3(0, 300, 0), 80.0f, {"Bip001", "bip001_spine"});
    w.Target(enemy);
    // The reference points into the hero's combatInfos, and the bone is changed through it further
    // down. Another AddMove while it is in use could move the records and leave it dangling.
    MCCombatInfo& move = w.AddMove(7, 10);
    move.leftLineBone = "Bip001";
    // Differs in case from the model's node "bip001_spine" on purpose: bones are looked up without
    // regard to case, and the line must still end at that node.
    move.rightLineBone = "Bip001_Spine";
    move.reactionCode = 2;
    w.hero->currentCombatInfoId = 7;
    Tag("combatshootboth");
    const std::string bound = std::to_string(enemy->id) + ":BoundEnemy";
    // One tag for both hands sends the bind three times, while the single-hand tag at the end of
    // this test sends it once. The log is cleared in between, so the two counts do not add up.
    EXPECT_EQ(w.CountTag(bound), 3);
    ASSERT_NE(w.hero->leftHandLine, nullptr);
    ASSERT_NE(w.hero->rightHandLine, nullptr);
    EXPECT_EQ(w.hero->leftHandLine->endNode.get(),
              FindChildNodeNoCase(enemy->sceneNode.get(), "Bip001"));
    EXPECT_EQ(w.hero->rightHandLine->endNode.get(),
              FindChildNodeNoCase(enemy->sceneNode.get(), "Bip001_Spine"));
    // The line object sits at the bone, not at the enemy's origin: the enemy's (0,300,0) plus the
    // node's offset of (0,0,100) gives (0,300,100).
    EXPECT_EQ(w.hero->leftHandLine->position, Vec3(0, 300, 100));
    EXPECT_TRUE(w.Logged("sound.Play ev_mc_web_shot at (0,0,0) event '' 1 1"));

    // The end tags forget the lines without ending them.
    CWebLine* left = w.hero->leftHandLine;
    Tag("combatshootbothend");
    EXPECT_EQ(w.hero->leftHandLine, nullptr);
    EXPECT_EQ(w.hero->rightHandLine, nullptr);
    // The object manager still holds the line after the hero has dropped its pointer. The pointer
    // had to be saved before the end tag, because that tag sets the hero's field to null.
    EXPECT_EQ(w.world.manager->GetObject(left->id), left);

    // An empty left bone: the shot sounds, no line, the target still bound.
    w.world.log.clear();
    w.tags.clear();
    move.leftLineBone.clear();
    Tag("combatshootl");
    EXPECT_EQ(w.hero->leftHandLine, nullptr);
    EXPECT_TRUE(w.Logged("sound.Play ev_mc_web_shot at (0,0,0) event '' 1 1"));
    EXPECT_EQ(w.CountTag(bound), 1);
}

TEST_F(HeroTagTest, SingleLineTagsOfWebMovesShootPelletsAndNoLines) {
    CGameObject* enemy = w.Enemy(Vec3(0, 300, 0), 80.0f, {"Bip001"});
    w.Target(enemy);
    // The enemy's model does have this bone, so the missing left line comes from the move being a
    // web move and not from a failed bone lookup.
    w.AddMove(21, 10).leftLineBone = "Bip001";
    w.AddMove(78, 10);
    struct Case {
        int32_t move;
        const char* tag;
    };
    int32_t pellets = 0;
    for (const Case& c : {Case{21, "combatshootl"}, Case{21, "combatshootr"},
                          Case{78, "combatshootl"}, Case{78, "combatshootr"}}) {
        w.hero->currentCombatInfoId = c.move;
        Tag(c.tag);
        // Earlier pellets stay in the world, so the expected count runs 1, 2, 3, 4 over the cases.
        // A tag that shot two pellets, or none, would break the count at its own case.
        EXPECT_EQ(w.Count(CLineShot::kTypeId), ++pellets) << c.move << c.tag;
    }
    EXPECT_EQ(w.hero->leftHandLine, nullptr);
    EXPECT_EQ(w.hero->rightHandLine, nullptr);
    // Without a target nothing is shot.
    w.Target(nullptr);
    Tag("combatshootl");
    EXPECT_EQ(w.Count(CLineShot::kTypeId), pellets);
}

TEST_F(HeroTagTest, FieldOfViewTagsTakeTheirEntryOnlyWhenBothListsHaveIt) {
    MCCombatInfo& move = w.AddMove(1001, 10);
    // Entry 01 pairs 55 with 200. Entry 02 has the value 70 but no time yet, so both of its tags
    // are dropped until the times become "200|350", which completes the pair 70 and 350.
    move.fovValues = "55|70";
    move.fovTimes = "200";
    w.hero->currentCombatInfoId = 1001;
    Tag("changefov01");
    Tag("changefov02");
    Tag("revertfov01");
    Tag("revertfov02");
    move.fovTimes = "200|350";
    Tag("changefov02");
    Tag("revertfov02");
    // The whole call list is compared, so the two dropped 02 tags would show up as extra calls.
    // Reverting passes on the time alone, since the camera restores its own field of view.
    EXPECT_EQ(camera.Calls(), (std::vector<std::string>{"BlendFov(55,200)", "RestoreFov(200)",
                                                        "BlendFov(70,350)", "RestoreFov(350)"}));
    camera.ClearCalls();
    w.hero->currentCombatInfoId = -1;
    Tag("changefov01");
    EXPECT_TRUE(camera.Calls().empty());
}

TEST_F(HeroTagTest, TheApproachClosesOnTheTargetByTheClipsEventTimes) {
    CGameObject* enemy = w.Enemy(Vec3(0, 250, 0), 80.0f);
    w.Target(enemy);
    w.AddMove(1001, 10);
    w.hero->currentCombatInfoId = 1001;
    w.hero->motion->SetMaxSpeed(false, 1000.0f);
    // The approach time is the gap between the two events, 400 - 100 = 300 ms. At the maximum
    // speed of 1000 per second that is enough to cover the 250 to the enemy.
    w.heroClips->events = {{"movestart", 100}, {"moveend", 400}};
    Tag("movestart");
    EXPECT_TRUE(w.hero->approachActive);
    EXPECT_EQ(w.hero->approachTimeMs, 300);

    // 250 away: moved to 100 from the target, and stopped.
    w.hero->motion->SetSpeed(500.0f);
    Tag("moveend");
    EXPECT_FALSE(w.hero->approachActive);
    EXPECT_EQ(w.hero->approachTimeMs, 0);
    EXPECT_NEAR(w.hero->position.y, 150.0f, 1e-3f);
    // The speed was set to 500 just before the tag, so the zero is the tag's doing.
    EXPECT_EQ(w.hero->motion->GetSpeed(), 0.0f);

    // 2000 away with 100 ms left at 1000/s: only stops.
    w.hero->MoveTo(Vec3(0, -1750, 0));
    w.heroClips->timeInClip = 300;
    Tag("movestart");
    // With the clip at 300 and "moveend" at 400, the 100 ms left cover 100 units at full speed,
    // far short of the 2000 to go, so the hero keeps his place instead of jumping to the target.
    Tag("moveend");
    EXPECT_EQ(w.hero->position, Vec3(0, -1750, 0));

    // A move that does not close: the record's approach distance becomes a
    // velocity, 1000 / d × v along the heading.
    w.hero->combatInfos.back().noApproach = 1;
    w.hero->combatInfos.back().approachDistance = 150;
    Tag("movestart");
    EXPECT_FALSE(w.hero->approachActive);
    // The duration d is again the 300 ms between the events, although the clip time still stands
    // at 300: 1000 / 300 × 150 = 500. Taking the 100 ms left in the clip would give 1500.
    EXPECT_NEAR(w.hero->motion->GetSpeed(), 500.0f, 1e-3f);
    EXPECT_EQ(w.hero->motion->GetMoveDirection(), Vec3(0, 1, 0));
}

TEST_F(HeroTagTest, LungeMoveClosesOnlyWithinItsReach) {
    ObjectNumber reach;
    // Number 31 is where the reach of move 61 is looked up, so the limit comes from the data
    // tables and not from the move's own range of 1000.
    reach.id = 31;
    reach.value = 500;
    w.world.manager->Numbers().push_back(reach);
    w.AddMove(61, 10);
    w.hero->currentCombatInfoId = 61;
    // The move is set but there is no target yet, and that alone is enough for a refusal.
    EXPECT_FALSE(w.hero->CanMoveDuringCombatMove());
    CGameObject* enemy = w.Enemy(Vec3(0, 499, 0), 80.0f);
    w.Target(enemy);
    EXPECT_TRUE(w.hero->CanMoveDuringCombatMove());
    // The limit is strict: a distance of 499 is within a reach of 500, a distance of exactly 500
    // is not.
    enemy->MoveTo(Vec3(0, 500, 0));
    EXPECT_FALSE(w.hero->CanMoveDuringCombatMove());
    w.hero->currentCombatInfoId = -1;
    EXPECT_FALSE(w.hero->CanMoveDuringCombatMove());
}

TEST_F(HeroTagTest, CarriedEnemyTagsHangAndSetDownAndShortTagsAreRefused) {
    CGameObject* enemy = w.Enemy(Vec3(0, 100, 0), 80.0f, {"Bip001"});
    w.hero->SetSceneNode(SceneNodeRef(new vertix::scene::CEmptySceneNode(0)));
    w.Target(enemy);
    w.AddMove(75, 10);
    // The hit of move 75 takes its 15 damage from this record and not the 10 of the move record,
    // which gives the steps 80, 65 and 50 below.
    w.AddDamageInfo(5, 4, 15, 1000);
    w.hero->currentCombatInfoId = 75;

    // One part only: nothing is hung, but move 75's hit still lands.
    Tag("addchild_enemy_spine");
    EXPECT_EQ(w.hero->attachedChildId, -1);
    EXPECT_EQ(Hp(enemy), 65.0f);

    // The names after "enemy_" are split at the hyphen, since the underscore occurs inside bone
    // names: "Bip001_R_Hand" and "Bip001".
    Tag("addchild_enemy_Bip001_R_Hand-Bip001");
    EXPECT_EQ(w.hero->attachedChildId, enemy->id);
    EXPECT_EQ(Hp(enemy), 50.0f);

    // Set by hand so that the check after the removal shows the flag being cleared; setting the
    // enemy down also ends its invulnerability.
    w.CombatOf(*enemy).SetInvulnerable(true);
    Tag("removechild_enemy_Bip001_R_Hand-Bip001");
    EXPECT_EQ(w.hero->attachedChildId, -1);
    EXPECT_EQ(w.CombatOf(*enemy).invulnerable, 0);

    // Without a child the id is cleared and nothing else happens.
    w.hero->attachedChildId = 12345;
    Tag("removechild_enemy_a-b");
    EXPECT_EQ(w.hero->attachedChildId, -1);

    // Too short to hold the separator, "enemy" and the second separator.
    vertix::test::ScopedCapture log;
    for (const char* tag : {"addchild", "addchild_enem", "removechild_enemy", "addchild_"}) {
        log->clear();
        Tag(tag);
        EXPECT_EQ(log->count("shorter than its fixed part"), 1) << tag;
    }
    // A tag refused for its length stops before the hit of move 75. That differs from
    // "addchild_enemy_spine", which is long enough and still costs the enemy 15.
    EXPECT_EQ(Hp(enemy), 50.0f);
    // Another word in place of "enemy": nothing, and no complaint.
    log->clear();
    Tag("addchild_thing_Bip001-Bip001");
    EXPECT_EQ(log->count("fixed part"), 0);
    EXPECT_EQ(w.hero->attachedChildId, -1);
}

TEST_F(HeroTagTest, TheThrowRetargetsToThePadsEnemyOrBackToTheSwungOne) {
    CGameObject* swung = w.Enemy(Vec3(0, 200, 0), 80.0f);
    w.Target(swung);
    // Set beforehand so that its surviving the first tag shows that the retarget did not run at
    // all while another screen was on top.
    w.hero->keepLockTarget = true;
    // Outside the in-game HUD the swung enemy stays the target.
    TestHudScreen above;
    above.screenType = 5;
    w.menus.top = &above;
    Tag("mcrotateend");
    EXPECT_EQ(w.CombatOf(*w.hero).GetTarget(), swung);
    EXPECT_TRUE(swung->HasFlags(64));
    EXPECT_TRUE(w.hero->keepLockTarget);
    // The menu must point back at the in-game HUD for the rest of the test, and also because the
    // other screen is a local that ends before the fixture does. With the pad still at rest, the
    // swung enemy remains the target.
    w.menus.top = &w.hud;
    Tag("mcrotateend");
    EXPECT_EQ(w.CombatOf(*w.hero).GetTarget(), swung);

    // The pad points right (the camera looks along +y): the enemy there is
    // the new target, the swung one is thrown at it and carried round to
    // the hero's new heading at its own distance.
    CGameObject* next = w.Enemy(Vec3(400, 0, 0), 80.0f);
    // Both enemies are engaged, so the pad's direction decides between them: right is +x here,
    // where the new enemy stands at (400,0,0), while the swung one is straight ahead on +y.
    w.hero->engagedEnemies = {swung, next};
    w.world.camera.position = Vec3(0, -100, 0);
    w.world.camera.target = Vec3(0, 0, 0);
    CControlBtn* pad = w.hud.controls.GetControl(8);
    ASSERT_NE(pad, nullptr);
    w.hud.controls.PushPad(1.0f, 0.0f);
    Tag("mcrotateend");
    EXPECT_EQ(w.CombatOf(*w.hero).GetTarget(), next);
    EXPECT_EQ(static_cast<CEnemy*>(swung)->throwTargetId, next->id);
    // The new heading is the direction from the swung enemy to the new target: (400,0) - (0,200) =
    // (400,-200), which divided by its length of 447.214 gives (0.894427, -0.447214).
    EXPECT_NEAR(w.hero->forward.x, 0.894427f, 1e-4f);
    EXPECT_NEAR(w.hero->forward.y, -0.447214f, 1e-4f);
    EXPECT_NEAR(swung->position.getDistanceFrom(w.hero->position), 200.0f, 1e-3f);
    EXPECT_TRUE(swung->HasFlags(64));
}

TEST_F(HeroTagTest, TheThrowAwaySendsTheTargetSidewaysUnderTheDebugKeys) {
    CParamBlock& debug =
        w.settings.FindTable(FixedString128("MCCombatSettings"))->GetOrCreateGroup("Debug");
    debug.SetInt(FixedString128("DebugA"), -600);
    debug.SetInt(FixedString128("DebugB"), 2400);
    debug.SetInt(FixedString128("DebugC"), 900);
    CGameObject* enemy = w.Enemy(Vec3(100, 0, 0), 80.0f);
    w.Target(enemy);
    // No record is added for move 75 in this test; the tag goes by the id alone.
    w.hero->currentCombatInfoId = 75;
    Tag("throwaway");
    // The throw is at right angles to the line from the hero to the enemy: the enemy stands on +x
    // and is sent along -y. DebugA becomes the fall speed and DebugC the speed along that
    // direction.
    EXPECT_EQ(enemy->motion->GetMoveDirection(), Vec3(0, -1, 0));
    EXPECT_EQ(enemy->motion->fallSpeed, -600.0f);
    EXPECT_EQ(enemy->motion->GetSpeed(), 900.0f);
    // Another move leaves the target alone.
    enemy->motion->SetSpeed(0.0f);
    w.hero->currentCombatInfoId = 74;
    Tag("throwaway");
    EXPECT_EQ(enemy->motion->GetSpeed(), 0.0f);
}

TEST_F(HeroTagTest, PassedOnTagsReachTheTargetOrTheCarriedObject) {
    CGameObject* target = w.Enemy(Vec3(0, 200, 0), 80.0f);
    CGameObject* carried = w.Enemy(Vec3(0, -200, 0), 80.0f);
    w.hero->carryTargetId = carried->id;
    const std::string t = std::to_string(target->id) + ":";
    const std::string c = std::to_string(carried->id) + ":";
    // Without a target nothing is sent.
    Tag("webdrag");
    EXPECT_TRUE(w.tags.empty());
    w.Target(target);
    for (const char* tag :
         {"webdrag", "webpull_left", "counterstart", "counterend", "animeffect_mcrelated_E_dust"}) {
        Tag(tag);
    }
    // The order is checked too. The first four tags reach the target unchanged, while the last one
    // loses its "animeffect_mcrelated_" prefix and goes to the carried object as plain "E_dust".
    EXPECT_EQ(w.tags, (TestLog{t + "webdrag", t + "webpull_left", t + "counterstart",
                               t + "counterend", c + "E_dust"}));
    // The carried object (not the electric boss) is hidden; another rest
    // hides nothing.
    Tag("hideobject_other");
    EXPECT_TRUE(carried->IsVisible());
    Tag("hideobject_mcrelated");
    EXPECT_FALSE(carried->IsVisible());
    EXPECT_TRUE(target->IsVisible());
}

TEST_F(HeroTagTest, SealBallsGoToTheTargetInCombatElseToTheCarriedObject) {
    CGameObject* target = w.Enemy(Vec3(0, 200, 0), 80.0f);
    CGameObject* carried = w.Enemy(Vec3(0, -200, 0), 80.0f);
    w.Target(target);
    w.hero->carryTargetId = carried->id;
    w.hero->carryMode = 1;
    Tag("combatsealballshootr");
    ASSERT_EQ(w.Count(CLineShot::kTypeId), 1);
    // The first ball went to the carried object although a target was set. With this flag and a
    // current move in place, the second one goes to the target instead.
    w.hero->stateFlags |= 0x1;
    w.hero->currentCombatInfoId = 1001;
    w.AddMove(1001, 10);
    Tag("combatsealballshootl");
    ASSERT_EQ(w.Count(CLineShot::kTypeId), 2);
    std::vector<int32_t> aims;
    // The expected list is in shooting order, so this relies on the manager iterating over objects
    // in the order they were created. Objects other than pellets fail the cast and are skipped.
    for (const int32_t id : w.world.manager->IterateAll().ids) {
        if (auto* pellet = dynamic_cast<CLineShot*>(w.world.manager->GetObject(id))) {
            aims.push_back(pellet->heroHit.targetId);
        }
    }
    EXPECT_EQ(aims, (std::vector<int32_t>{carried->id, target->id}));
}

TEST_F(HeroTagTest, SwingTagsEndWithoutTheBase) {
    w.hero->lastAnimationEvent = "none";
    Tag("swingstart");
    EXPECT_EQ(w.hero->lastAnimationEvent, "none");
    Tag("swing_web_shoot");
    EXPECT_EQ(w.hero->lastAnimationEvent, "none");
    // The swing line needs neither a target nor a move, as none is set here; it goes to the right
    // hand.
    EXPECT_TRUE(w.hero->swingLineShot);
    EXPECT_NE(w.hero->rightHandLine, nullptr);
}

TEST_F(HeroTagTest, TheQteHintSlowsTheGameOnceAndShowsThePhasesMeter) {
    // The factory turns type 40013 into a TagBoss, which is what makes the static cast to CBoss
    // below valid.
    CGameObject* boss = w.Enemy(Vec3(0, 200, 0), 80.0f, {}, 40013);
    w.Target(boss);
    static_cast<CBoss*>(boss)->phaseCounter = 1;
    Tag("qtehint");
    EXPECT_EQ(w.CountTag(std::to_string(boss->id) + ":qtehint"), 1);
    EXPECT_EQ(w.widgets.widgets[13].visible, 1);
    EXPECT_EQ(GetTimeScalePercent(), 4);
    EXPECT_EQ(GetTimeScaleRemainingMs(), 3000);
    // Back to normal first, so that the second hint would be seen if it slowed the game again; the
    // 4 percent for 3000 ms is given for the first hint alone.
    ResetTimeScale();
    Tag("qtehint");
    EXPECT_TRUE(IsNormalTimeScale());
}

TEST_F(HeroTagTest, StepAndLandingSoundsFollowTheSurface) {
    struct Case {
        int32_t wallMode;
        bool grounded;
        int32_t material;
        const char* sound;
    };
    // The wall mode decides first, without any ground contact. On the ground the material picks
    // the sound, with concrete for material 0. The last row has neither wall nor ground, so its
    // material 0x10 must not matter.
    const Case cases[] = {
        {1, false, 0, "ev_duruduver_walk_wall"},    {0, true, 0x18, "ev_duruduver_walk_grass"},
        {0, true, 0x0C, "ev_duruduver_walk_water"}, {0, true, 4, "ev_duruduver_walk_sand"},
        {0, true, 0, "ev_duruduver_walk_concrete"}, {0, false, 0x10, ""},
    };
    for (const Case& c : cases) {
        w.world.log.clear();
        w.hero->wallMoveMode = c.wallMode;
        w.hero->motion->ground.hit = c.grounded;
        w.hero->motion->ground.material = c.material;
        Tag("step_sound");
        std::vector<std::string> played;
        for (const std::string& line : w.world.log) {
            // Matches the start of the line, so other services' log entries are left out. Every
            // sound played is collected, and a second one for the same step would fail the
            // comparison.
            if (line.rfind("sound.Play ", 0) == 0) {
                played.push_back(line);
            }
        }
        const std::vector<std::string> expected =
            *c.sound != 0 ? std::vector<std::string>{std::string("sound.Play ") + c.sound +
                                                     " at (0,0,0) event '' 1 1"}
                          : std::vector<std::string>{};
        EXPECT_EQ(played, expected) << c.material;
    }
    w.world.log.clear();
    // The hero is still as the last row left him, off the wall and off the ground, and the generic
    // landing sound plays all the same.
    Tag("landing_sound");
    EXPECT_TRUE(w.Logged("sound.Play ev_sfx_mc_fall_generic at (0,0,0) event '' 1 1"));
}

}  // namespace
