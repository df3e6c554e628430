// The hunter boss, its gun-firing fellow and the giant on the demo's boss
// rows, "BossParams" and graphs: the volley, the fellow phase and entries,
// the scattered shot, the rush and the charge, the counter prompt, the hurt
// voice, and a seeded fight per boss logged against a golden text in
// tests/data (KQ_WRITE_GOLDEN=1 rewrites them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "animation_component.h"
#include "battle_form.h"
#include "boss_graph_fixture.h"
#include "bosses/boss.h"
#include "bosses/boss_hud.h"
#include "bosses/skill_cast_item.h"
#include "combat.h"
#include "enemy_table_fixture.h"
#include "enemy_tables.h"
#include "game_random.h"
#include "graph_instance.h"
#include "hit_info.h"
#include "kqtools/bdae_source.h"
#include "main_character.h"
#include "mem_stream.h"
#include "motion_component.h"
#include "object_doubles.h"
#include "quest_service.h"
#include "sound_throttle.h"
#include "vertix/scene/empty_scene_node.h"

namespace {

// The same numbers pick the object to make and the rows of the skill table through BossTypeId(),
// so changing one moves its tests onto another boss's skills.
constexpr int32_t kTobrekType = 40019;
constexpr int32_t kGrindlockeType = 40020;
constexpr int32_t kGiantType = 150004;

// The hunter boss's fights load the fellow's choose-skill graph as well.
class BossShare : public DemoBossFight {
protected:
    // The scene named here is the one the model test below parses for its nodes, so the two paths
    // have to stay the same.
    BossShare() : DemoBossFight("content/demo/hunter_boss.scene.xml") {
        // gtest runs the constructor before SetUp(), so the extra graph's name is in place when
        // the set-up starts.
        extraGraphs_ = {"Enemy_Boss_Grindlocke_ChooseSkill"};
    }
};

// --- The model ---

// Every clip the three bosses' steps play is in the model and strikes
// ("attack"); the nodes and events the bosses' code reads are there.
TEST_F(BossShare, ModelHoldsTheClipsNodesAndEventsTheBossesRead) {
    // A step row names its skill but not its boss, so the skills of the three bosses are gathered
    // first and the steps are then filtered by them.
    std::set<int32_t> skillIds;
    for (const CBossSkillRecord& row : tables_->bossSkills) {
        if (row.BossTypeId() == kTobrekType || row.BossTypeId() == kGrindlockeType ||
            row.BossTypeId() == kGiantType) {
            skillIds.insert(row.SkillId());
        }
    }
    for (const CBossStepRecord& step : tables_->steps) {
        if (skillIds.count(step.SkillId()) == 0) {
            continue;
        }
        const std::string clip = step.Text(boss_step_field::kAnimations);
        const auto found = clips_.find(clip);
        // This has to be an ASSERT: the next line reads through the iterator, which must not be
        // end().
        ASSERT_NE(found, clips_.end()) << clip;
        const auto& events = found->second.events;
        // The rush clip carries the hunter and the fellow to the hero and is let off the strike
        // event. Its "movestart" is required further down instead.
        if (clip != "combat_rush") {
            EXPECT_NE(std::find_if(events.begin(), events.end(),
                                   [](const auto& e) { return e.first == "attack"; }),
                      events.end())
                << clip;
        }
    }
    // at() throws for a clip that is not in the map, so an absent clip ends the test with an
    // exception rather than with a false answer.
    const auto hasEvent = [&](const char* clip, const char* event) {
        const auto& events = clips_.at(clip).events;
        return std::find_if(events.begin(), events.end(),
                            [&](const auto& e) { return e.first == event; }) != events.end();
    };
    EXPECT_TRUE(hasEvent("combat_attack_wave", "VoidHint_A"));
    EXPECT_TRUE(hasEvent("combat_charge", "movestart"));
    EXPECT_TRUE(hasEvent("combat_rush", "movestart"));
    EXPECT_TRUE(hasEvent("combat_rush_attack", "VoidHint_L"));
    for (const char* clip : {"combat_run_loop", "run_weak_loop", "combat_high_jump", "combat_hurt",
                             "combat_hurt01", "combat_hurt02", "combat_weak_loop"}) {
        EXPECT_EQ(clips_.count(clip), 1u) << clip;
    }

    kqtools::BdaeScene scene;
    std::string error;
    ASSERT_TRUE(kqtools::parseBdaeSource(ReadEnemySource("content/demo/hunter_boss.scene.xml"),
                                         "hunter_boss", scene, &error))
        << error;
    // A set folds repeated names together, so a node that occurs in more than one visual scene
    // still counts as 1 below.
    std::set<std::string> nodes;
    for (const kqtools::BdaeVisualScene& visual : scene.visualScenes) {
        CollectNodeNames(visual.nodes, nodes);
    }
    for (const char* node : {"Bip001", "Bip001_Neck", "Bip001_R_Hand", "dummy_counterback_hint"}) {
        EXPECT_EQ(nodes.count(node), 1u) << node;
    }
}

// --- The hunter boss ---

TEST_F(BossShare, HunterReadsItsGroupAndNamesItsChooseSkillGraph) {
    auto* tobrek = Make<CBossTobrek>(kTobrekType, Vec3(600, 0, 0));
    EXPECT_EQ(tobrek->boundHitCount, 3);
    // This is a share of the full hit points. The phase test treats 600 as exactly the share,
    // which makes the full amount 1000.
    EXPECT_FLOAT_EQ(tobrek->callFellowActiveHp, 0.6f);
    EXPECT_EQ(tobrek->callFellowCooldown, 8000);
    EXPECT_EQ(tobrek->showHpBar, 1);
    EXPECT_EQ(tobrek->LoadActiveSubGraph(1), "Enemy_Boss_Tolbrek_ChooseSkill.graphml");
    // 20 and 21 are the pair that switches phaseMode back and on; 24 is the volley and counts as
    // an ordinary skill.
    EXPECT_TRUE(tobrek->IsSpecialSkill(20) && tobrek->IsSpecialSkill(21));
    EXPECT_FALSE(tobrek->IsSpecialSkill(24));
    // The fellow lists are read only when the fellow phase begins.
    EXPECT_TRUE(tobrek->fellowSkills.empty());
    EXPECT_FALSE(Logged("is missing"));
}

// n waves throw 3(n - 1) + 8 items; the first wave lands two thirds of the
// way, 200 apart across the line, the last one's items 50 ms apart.
TEST_F(BossShare, VolleyOfNWavesThrowsThreeAWaveAndEightInTheLast) {
    // Worked out: 1 wave gives 3 x 0 + 8 = 8, 2 give 3 + 8 = 11 and 4 give 9 + 8 = 17. For 0 waves
    // the formula would give 5, but nothing may be thrown, so that case stands apart.
    const struct {
        int32_t waves;
        size_t items;
    } cases[] = {{0, 0}, {1, 8}, {2, 11}, {4, 17}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.waves);
        // Field 3 of skill 24's row holds the wave count. It is written before the boss is made,
        // so whatever the boss takes from the row already has the new count.
        SkillRow(kTobrekType, 24).SetInt(3, c.waves);
        auto* tobrek = Make<CBossTobrek>(kTobrekType, Vec3(600, 0, 0));
        // The order matters: the skill is selected, its steps are loaded, and then the attack
        // moment throws the items of the selected skill.
        ASSERT_TRUE(tobrek->SelectSkill(24));
        tobrek->LoadSkillSteps();
        tobrek->OnAttackEvent();
        std::vector<CSkillCastItem*> items = CastItems();
        // Stops the test on a wrong count, because the checks below index items 0 to 10.
        ASSERT_EQ(items.size(), c.items);
        // The checks treat items 0 to 2 as the first wave and 3 to 10 as the last. Sorting by id
        // restores the order of creation, so the order in which CastItems() finds them does not
        // matter.
        std::sort(items.begin(), items.end(),
                  [](const CSkillCastItem* a, const CSkillCastItem* b) { return a->id < b->id; });
        if (c.waves == 2) {
            // Wave 0 from the boss at (600, 0) towards the hero at the origin:
            // two thirds of the way is x = 200, across the line y = -200, 0, 200.
            for (int j = 0; j < 3; ++j) {
                EXPECT_NEAR(items[j]->targetPoint.x, 200.0f, 0.01f);
                // The items come from the positive side down: j = 0 gives 200, j = 1 gives 0 and j
                // = 2 gives -200.
                EXPECT_NEAR(items[j]->targetPoint.y, static_cast<float>(200 * (1 - j)) * 1.0f,
                            0.01f);
                EXPECT_EQ(items[j]->appearDelay, 0);
            }
            for (int j = 0; j < 8; ++j) {
                // The eight delays run 200, 250 and so on up to 200 + 50 x 7 = 550.
                EXPECT_EQ(items[3 + j]->appearDelay, 200 + 50 * j);
                // Around the hero: at most 300 along the line and 297 across.
                EXPECT_LE(std::abs(items[3 + j]->targetPoint.x), 300.0f);
                EXPECT_LE(std::abs(items[3 + j]->targetPoint.y), 297.0f);
            }
        }
        // The items of this case must be gone before the next one counts its own. The hero goes
        // with them, so hero_ is pointed at a new one at the origin, the place the expected
        // coordinates are measured from.
        world_.manager->DestroyAllObjects();
        world_.manager->FlushDeadObjects();
        hero_ = world_.Create(object_type::kPlayer, Vec3(0, 0, 0));
    }
}

TEST_F(BossShare, FellowPhaseBeginsOnceAtTheShareAndTheFirstEntryTakesTheFirstSkill) {
    auto* tobrek = Make<CBossTobrek>(kTobrekType, Vec3(600, 0, 0));
    // 700 of 1000 is a share of 0.7, still above 0.6. Writing hp starts nothing by itself;
    // OnHurt() is what compares it with the share.
    Combat(*tobrek).hp = 700.0f;
    tobrek->OnHurt(Hit(4));
    EXPECT_FALSE(tobrek->fellowPhase);
    // -1 stands for no fellow.
    EXPECT_EQ(tobrek->fellow, -1);

    Combat(*tobrek).hp = 600.0f;  // exactly the share
    tobrek->OnHurt(Hit(4));
    ASSERT_TRUE(tobrek->fellowPhase);
    // Both lists are filled at this moment, in the order in which the settings name them.
    EXPECT_EQ(tobrek->fellowSkills, (std::vector<int32_t>{33, 38}));
    EXPECT_EQ(tobrek->fellowPassiveSkills, (std::vector<int32_t>{34}));
    // The hunter keeps its fellow as an id and not as a pointer, so the tests look it up again.
    // The cast gives null for an object of another class, hence the ASSERT that follows.
    auto* fellow = dynamic_cast<CBossGrindlocke*>(world_.manager->GetObject(tobrek->fellow));
    ASSERT_NE(fellow, nullptr);
    // The link runs both ways by id. Until its entry the called fellow exists but is inactive and
    // no target for the player.
    EXPECT_EQ(fellow->partnerId, tobrek->id);
    EXPECT_EQ(fellow->active, 0);
    EXPECT_FALSE(fellow->HasFlags(object_flags::kPlayerTarget));
    // The first entry waits 10, less than one frame of 16, so the next Update() already brings the
    // fellow in.
    EXPECT_EQ(tobrek->fellowTimer, 10);
    EXPECT_TRUE(HudSaid("FellowCall ani2"));

    // A later hit reads nothing again.
    Combat(*tobrek).hp = 500.0f;
    tobrek->OnHurt(Hit(4));
    // Reading the lists a second time would append to them and leave 4 entries.
    EXPECT_EQ(tobrek->fellowSkills.size(), 2u);

    tobrek->Update(16);
    // fellowEntries counts entries, not calls: the call was made in OnHurt(), and the count rises
    // with this update.
    EXPECT_EQ(tobrek->fellowEntries, 1);
    EXPECT_EQ(fellow->active, 1);
    EXPECT_EQ(fellow->currentSkill, 33);
    EXPECT_EQ(fellow->forcedSkill, 33);
    // Skill 33 is not the rush: no leap back.
    EXPECT_EQ(tobrek->jumpWindow, 0);
}

TEST_F(BossShare, NextFellowComesOnlyAfterTheReleaseAndTheCooldown) {
    auto* tobrek = Make<CBossTobrek>(kTobrekType, Vec3(600, 0, 0));
    Combat(*tobrek).hp = 100.0f;
    tobrek->OnHurt(Hit(4));
    tobrek->Update(16);
    const int32_t first = tobrek->fellow;
    auto* fellow = dynamic_cast<CBossGrindlocke*>(world_.manager->GetObject(first));
    ASSERT_NE(fellow, nullptr);
    // 20 x 500 = 10000 is more than the cooldown of 8000, yet the same fellow stays: time alone
    // brings no new one while the first has not left.
    for (int i = 0; i < 20; ++i) {
        tobrek->Update(500);
    }
    EXPECT_EQ(tobrek->fellowEntries, 1);
    EXPECT_EQ(tobrek->fellow, first);

    // The fellow's leaving (action 118) frees the hunter and the hero.
    auto* hero = CMainCharacter::Get();
    ASSERT_NE(hero, nullptr);
    // The fellow gets one update first, so that the hero's list is seen to hold it. Otherwise the
    // empty list after action 118 would prove nothing.
    fellow->Update(16);
    EXPECT_EQ(hero->linkedEnemies, (std::vector<int32_t>{fellow->id}));
    fellow->ExecuteAction(nullptr, 118, 0, 0, 0, std::string());
    EXPECT_EQ(tobrek->fellow, -1);
    EXPECT_TRUE(hero->linkedEnemies.empty());

    // The next fellow is called in the first update after the release, but its entry has to wait
    // out the cooldown. The HUD line therefore carries 8000 here, where the first call showed
    // "ani2".
    tobrek->Update(16);
    ASSERT_GT(tobrek->fellow, 0);
    EXPECT_NE(tobrek->fellow, first);
    EXPECT_TRUE(HudSaid("FellowCall gray 8000"));
    // 7900 falls short of the 8000, and the following 100 completes it, so the entry comes when
    // the wait is used up.
    tobrek->Update(7900);
    EXPECT_EQ(tobrek->fellowEntries, 1);
    tobrek->Update(100);
    EXPECT_EQ(tobrek->fellowEntries, 2);
}

TEST_F(BossShare, FellowRushMakesTheHunterLeapBack) {
    // The order of the list is turned round so that the first entry takes 38, the rush. The change
    // has to come before the phase begins, because the lists are read then.
    settings_.FindTable(FixedString128("BossParams"))
        ->GetOrCreateGroup("Tolbrek")
        .SetString(FixedString128("FellowSkillLst"), "38,33");
    auto* tobrek = Make<CBossTobrek>(kTobrekType, Vec3(600, 0, 0));
    // The leap goes against this heading: 600 - (-1) x 300 = 900, the destination checked below.
    tobrek->forward = Vec3(-1, 0, 0);
    Combat(*tobrek).hp = 100.0f;
    tobrek->OnHurt(Hit(4));
    tobrek->Update(16);
    // The window counts down from the same frame on.
    EXPECT_EQ(tobrek->jumpWindow, 3300 - 16);
    // The hunter's own forced skill is the leap, while the fellow it called holds the rush.
    EXPECT_EQ(tobrek->forcedSkill, 29);
    EXPECT_EQ(Clips(*tobrek).current, "combat_high_jump");
    // Condition 63 answers 1 as long as the jump window is open.
    EXPECT_EQ(tobrek->EvaluateCondition(state_, 63, {}), 1);
    // The destination is 300 behind the hunter.
    EXPECT_NEAR(tobrek->moveDestination.x, 900.0f, 0.5f);
    auto* fellow = dynamic_cast<CBossGrindlocke*>(world_.manager->GetObject(tobrek->fellow));
    ASSERT_NE(fellow, nullptr);
    EXPECT_EQ(fellow->currentSkill, 38);
    // 3300 - 16 = 3284 is exactly what is left, so the window closes at 0 and condition 63 turns
    // with it.
    tobrek->Update(3284);
    EXPECT_EQ(tobrek->EvaluateCondition(state_, 63, {}), 0);
}

// Action 47 stops new calls; the fellow already called still enters.
TEST_F(BossShare, ActionFortySevenStopsNewFellowsButNotThePendingEntry) {
    auto* tobrek = Make<CBossTobrek>(kTobrekType, Vec3(600, 0, 0));
    Combat(*tobrek).hp = 100.0f;
    // The call is made here, ahead of action 47, which is why the entry is still pending when new
    // calls are stopped.
    tobrek->OnHurt(Hit(4));
    tobrek->ExecuteAction(nullptr, 47, 1, 0, 0, std::string());
    EXPECT_TRUE(tobrek->noFellow);
    tobrek->Update(16);
    EXPECT_EQ(tobrek->fellowEntries, 1);
    auto* fellow = dynamic_cast<CBossGrindlocke*>(world_.manager->GetObject(tobrek->fellow));
    ASSERT_NE(fellow, nullptr);
    // With the first fellow gone, 30 x 500 = 15000 is well over the cooldown. An unchanged count
    // of entries then shows that action 47 holds back the next call, not the wait.
    fellow->ExecuteAction(nullptr, 118, 0, 0, 0, std::string());
    for (int i = 0; i < 30; ++i) {
        tobrek->Update(500);
    }
    EXPECT_EQ(tobrek->fellow, -1);
    EXPECT_EQ(tobrek->fellowEntries, 1);
}

// Empty fellow lists give the fellow no skill instead of a draw from an
// empty list (a modulus of 0).
TEST_F(BossShare, EmptyFellowListsChooseNothing) {
    CParamBlock& group =
        settings_.FindTable(FixedString128("BossParams"))->GetOrCreateGroup("Tolbrek");
    // Both lists are emptied before the boss is made and so before the phase reads them.
    group.SetString(FixedString128("FellowSkillLst"), "");
    group.SetString(FixedString128("FellowPassiveSkillLst"), "");
    auto* tobrek = Make<CBossTobrek>(kTobrekType, Vec3(600, 0, 0));
    Combat(*tobrek).hp = 100.0f;
    tobrek->OnHurt(Hit(4));
    tobrek->Update(16);
    auto* fellow = dynamic_cast<CBossGrindlocke*>(world_.manager->GetObject(tobrek->fellow));
    ASSERT_NE(fellow, nullptr);
    // The entry still takes place; the fellow merely comes without a skill, and -1 stands for
    // none.
    EXPECT_EQ(fellow->currentSkill, -1);
    EXPECT_EQ(fellow->forcedSkill, -1);
    // A later entry after a hit on the hunter draws from the empty passive
    // list: nothing again.
    Combat(*tobrek).lastHitKind = 4;
    fellow->ExecuteAction(nullptr, 118, 0, 0, 0, std::string());
    // One update calls the second fellow and the next spends the whole cooldown of 8000, which
    // makes its entry the second one counted.
    tobrek->Update(16);
    tobrek->Update(8000);
    EXPECT_EQ(tobrek->fellowEntries, 2);
    auto* second = dynamic_cast<CBossGrindlocke*>(world_.manager->GetObject(tobrek->fellow));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->currentSkill, -1);
}

TEST_F(BossShare, HunterIgnoresAnimationEventsUnlessEngagedAndRushesToFiftyShort) {
    auto* tobrek = Make<CBossTobrek>(kTobrekType, Vec3(600, 0, 0));
    ASSERT_TRUE(tobrek->SelectSkill(25));
    tobrek->engaged = 0;
    // The same event is sent twice, with engaged at 0 and at 1, so the flag is the reason the
    // swipe opens the second time.
    tobrek->OnAnimationEvent("VoidHint_L");
    EXPECT_EQ(tobrek->stateFlags & enemy_state::kSwipeOpen, 0u);
    tobrek->engaged = 1;
    tobrek->OnAnimationEvent("movestart");
    // The hero stands at the origin and the hunter comes from +x, so stopping 50 short of the hero
    // means x = 50.
    EXPECT_NEAR(tobrek->moveDestination.x, 50.0f, 0.5f);
    tobrek->OnAnimationEvent("VoidHint_L");
    EXPECT_NE(tobrek->stateFlags & enemy_state::kSwipeOpen, 0u);
    // Skill 25's swipe shows the indicator of the next step.
    EXPECT_EQ(CMainCharacter::Get()->promptIndicator, 1);
}

TEST_F(BossShare, HiddenTimeFeedsConditionThreeThirtyFiveAndTheSaveBar) {
    auto* tobrek = Make<CBossTobrek>(kTobrekType, Vec3(600, 0, 0));
    // The state is set by hand: disengaged, and out of sight for 1. With the numbers it is
    // compared against at 0, that is already enough for condition 335 and for the save bar.
    tobrek->engagement = 2;
    tobrek->disengagedHiddenTime = 1;
    // The attribute-number table is empty here: entries 13 and 30 answer 0.
    EXPECT_EQ(tobrek->EvaluateCondition(state_, 335, {}), 1);
    EXPECT_TRUE(tobrek->WantsSaveBar(true));
    // A script value other than 0 holds the bar back although the hidden time has not changed.
    tobrek->scriptValue = 1;
    EXPECT_FALSE(tobrek->WantsSaveBar(true));
    // Nothing blocks the view in this world: the time starts again.
    tobrek->Update(16);
    EXPECT_EQ(tobrek->disengagedHiddenTime, 0);
}

TEST_F(BossShare, NeckItemSitsOnTheHeroWithoutANeckNode) {
    auto* tobrek = Make<CBossTobrek>(kTobrekType, Vec3(600, 0, 0));
    ASSERT_TRUE(tobrek->SelectSkill(26));
    tobrek->LoadSkillSteps();
    tobrek->OnAttackEvent();
    const std::vector<CSkillCastItem*> items = CastItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->castId, 3);
    // Without the node the item falls back to a point 100 above the hero's own position, on the
    // same x and y.
    EXPECT_NEAR(items[0]->position.z, hero_->position.z + 100.0f, 0.01f);
    EXPECT_NEAR(items[0]->position.x, hero_->position.x, 0.01f);
}

TEST_F(BossShare, HunterSpecialPairSwitchesPhaseMode) {
    auto* tobrek = Make<CBossTobrek>(kTobrekType, Vec3(600, 0, 0));
    EXPECT_TRUE(tobrek->IsSpecialSkillReady());
    ASSERT_TRUE(tobrek->SelectSkill(21));
    // Readiness is looked at before and after the start: once skill 21 has been started, the
    // special pair is no longer ready.
    tobrek->StartCurrentSkill();
    EXPECT_FALSE(tobrek->IsSpecialSkillReady());
    tobrek->OnAttackEvent();
    // The attack moment of 21 sets the mode to 1 and that of 20 puts it back to 0.
    EXPECT_EQ(tobrek->phaseMode, 1);
    ASSERT_TRUE(tobrek->SelectSkill(20));
    tobrek->OnAttackEvent();
    EXPECT_EQ(tobrek->phaseMode, 0);
}

// --- The gun-firing fellow ---

TEST_F(BossShare, ScatterPointFollowsTheFourRolls) {
    // The hero is away from the origin so that a point measured from the origin instead of from
    // the hero would show up.
    const Vec3 hero(100, 100, 0);
    const Vec3 dir(1, 0, 0);  // across is (0, -1, 0)
    // The rolls are passed in as arguments, so the arithmetic is checked without random numbers.
    // An along roll of 150 moves the point as far as a roll of 50 does, 150, while 99 moves it
    // 297.
    const struct {
        int32_t along, alongSign, across, acrossSign;
        Vec3 expected;
    } cases[] = {
        {0, 0, 0, 0, Vec3(100, 100, 0)},
        {50, 10, 0, 99, Vec3(-50, 100, 0)},     // roll below 51: back along the line
        {150, 51, 99, 51, Vec3(250, -197, 0)},  // 51 is forward; 99 x 3 = 297 across
        {99, 99, 99, 50, Vec3(397, 397, 0)},
    };
    for (const auto& c : cases) {
        const Vec3 got =
            CBossGrindlocke::ScatterPoint(hero, dir, c.along, c.alongSign, c.across, c.acrossSign);
        EXPECT_NEAR(got.x, c.expected.x, 0.01f) << c.along << " " << c.across;
        EXPECT_NEAR(got.y, c.expected.y, 0.01f) << c.along << " " << c.across;
    }
}

TEST_F(BossShare, ScatteredShotFiresOnlyAtTheFirstStepAndStartsWhereItStrikes) {
    auto* fellow = Make<CBossGrindlocke>(kGrindlockeType, Vec3(800, 0, 0));
    EXPECT_EQ(fellow->LoadActiveSubGraph(1), "Enemy_Boss_Grindlocke_ChooseSkill.graphml");
    ASSERT_TRUE(fellow->SelectSkill(33));
    fellow->LoadSkillSteps();
    ASSERT_EQ(fellow->steps.size(), 2u);
    // The second step goes first, while no cast item exists yet. Run after the first step, the
    // empty check would find that step's item.
    fellow->stepIndex = 1;
    fellow->OnAttackEvent();
    EXPECT_TRUE(CastItems().empty());
    fellow->stepIndex = 0;
    fellow->OnAttackEvent();
    const std::vector<CSkillCastItem*> items = CastItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->castId, 1);
    // Start and target are the same point: the shot does not fly from the fellow to the place it
    // strikes.
    EXPECT_EQ(items[0]->position, items[0]->targetPoint);
    // The rolls are random here, so limits are checked and not points. With the hero at the origin
    // the coordinates are the offsets themselves, at most 99 x 3 = 297 across.
    EXPECT_LE(std::abs(items[0]->position.x), 300.0f);
    EXPECT_LE(std::abs(items[0]->position.y), 297.0f);
}

TEST_F(BossShare, FellowRushStopsFiftyShortAndNotWhenAlreadyClose) {
    auto* fellow = Make<CBossGrindlocke>(kGrindlockeType, Vec3(800, 0, 0));
    ASSERT_TRUE(fellow->SelectSkill(38));
    fellow->OnAnimationEvent("movestart");
    EXPECT_NEAR(fellow->moveDestination.x, 50.0f, 0.5f);
    EXPECT_NEAR(fellow->motion->GetMoveDirection().x, -1.0f, 0.001f);

    // At 40 the fellow is already nearer than the 50 it would stop at.
    auto* close = Make<CBossGrindlocke>(kGrindlockeType, Vec3(40, 0, 0));
    ASSERT_TRUE(close->SelectSkill(38));
    // The destination is cleared by hand, so a value still at zero after the event shows that no
    // rush was set up.
    close->moveDestination = Vec3();
    close->OnAnimationEvent("movestart");
    EXPECT_EQ(close->moveDestination, Vec3());
    close->OnAnimationEvent("moveend");
    EXPECT_TRUE(close->HasFlags(object_flags::kOwnCollisionGroup));
}

TEST_F(BossShare, WebHitVoiceOnceInTenSecondsAndTheBareHurtClip) {
    auto* fellow = Make<CBossGrindlocke>(kGrindlockeType, Vec3(800, 0, 0));
    fellow->OnHurt(Hit(hit_kind::kWeb));
    // The voice is timed by this clock, which the test moves by hand. The second hit comes 5000
    // after the first line and stays silent.
    gBossFightNowMs += 5000;
    fellow->OnHurt(Hit(hit_kind::kWeb));
    EXPECT_EQ(VoiceLines("EV_VO_GRINDLOCKE_WEBHIT"), 1);
    // Now 5000 + 5001 = 10001 have passed since the line was spoken. The silent hit in between did
    // not restart the wait, or 5001 would still be too early.
    gBossFightNowMs += 5001;
    fellow->OnHurt(Hit(hit_kind::kWeb));
    EXPECT_EQ(VoiceLines("EV_VO_GRINDLOCKE_WEBHIT"), 2);

    // The hurt clip depends on the clip playing when the hit lands. Only "combat_hurt" leads to
    // "combat_hurt02" here; "combat_hurt01" is started again by a second hit.
    const struct {
        const char* playing;
        const char* hurt;
    } cases[] = {{"combat_hurt", "combat_hurt02"},
                 {"combat_hurt01", "combat_hurt01"},
                 {"combat_idle", "combat_hurt01"}};
    for (const auto& c : cases) {
        fellow->PlayAnimation(c.playing, false, true, 0);
        fellow->OnHurt(Hit(4));
        EXPECT_EQ(Clips(*fellow).current, c.hurt) << c.playing;
    }
}

TEST_F(BossShare, FellowFliesAwayFromTheHero) {
    auto* fellow = Make<CBossGrindlocke>(kGrindlockeType, Vec3(800, 0, 0));
    fellow->ExecuteAction(nullptr, 119, 0, 0, 0, std::string());
    // The hero is at the origin, so away means further along +x: 800 + 2000 = 2800. The direction
    // also has to climb, which the check on z covers.
    EXPECT_NEAR(fellow->moveDestination.x, 2800.0f, 0.5f);
    const Vec3 direction = fellow->motion->GetMoveDirection();
    EXPECT_GT(direction.x, 0.9f);
    EXPECT_GT(direction.z, 0.0f);
}

// --- The giant ---

TEST_F(BossShare, GiantChargeOnlyFromChapterFive) {
    // The quest service is attached before a giant is made, because the priority checked below is
    // already settled right after Make().
    world_.manager->Services().quests = &quests_;
    // 4 and 5 lie on either side of the limit. Running 5 after 4 also shows that the priority
    // comes back from -1 to 1 in the same table.
    for (const int32_t chapter : {1, 4, 5, 7}) {
        SCOPED_TRACE(chapter);
        quests_.chapter = chapter;
        auto* giant = Make<CBossGiant>(kGiantType, Vec3(600, 0, 0));
        EXPECT_EQ(SkillRow(kGiantType, 39).Int(boss_skill_field::kPriority), chapter < 5 ? -1 : 1);
        std::set<int32_t> chosen;
        // Cooldowns are cleared before every draw, so that only the priority can keep skill 39
        // out. With 300 draws, the skill should turn up at least once where it is allowed.
        for (int i = 0; i < 300; ++i) {
            for (auto& entry : giant->cooldowns) {
                entry.second = 0;
            }
            giant->ChooseSkill();
            chosen.insert(giant->currentSkill);
        }
        EXPECT_EQ(chosen.count(39) != 0, chapter >= 5);
    }
}

TEST_F(BossShare, GiantPromptOnlyForTheWaveAndUpUntilAnotherClip) {
    auto* giant = Make<CBossGiant>(kGiantType, Vec3(600, 0, 0));
    // Effects hang on the model: the giant needs a node.
    giant->SetSceneNode(SceneNodeRef(new vertix::scene::CEmptySceneNode(giant->id)));
    // The same event is first sent during another skill. The prompt belongs to skill 40 and not to
    // the event alone.
    ASSERT_TRUE(giant->SelectSkill(41));
    giant->OnAnimationEvent("VoidHint_A");
    EXPECT_EQ(giant->promptShown, 0);
    EXPECT_FALSE(giant->HasEffect(CBossGiant::kPromptEffect));

    ASSERT_TRUE(giant->SelectSkill(40));
    giant->OnAnimationEvent("VoidHint_A");
    EXPECT_EQ(giant->promptShown, 1);
    EXPECT_TRUE(giant->HasEffect(CBossGiant::kPromptEffect));
    EXPECT_EQ(CMainCharacter::Get()->promptIndicator, 0);
    // The wave's own clip keeps the prompt up, so the call as such does not take it down; the
    // change of clip does.
    giant->OnHurtAnimation("combat_attack_wave");
    EXPECT_EQ(giant->promptShown, 1);
    giant->OnHurtAnimation("combat_idle");
    EXPECT_EQ(giant->promptShown, 0);
    EXPECT_FALSE(giant->HasEffect(CBossGiant::kPromptEffect));
}

TEST_F(BossShare, GiantChargesPastTheHeroOnlyDuringItsCharge) {
    auto* giant = Make<CBossGiant>(kGiantType, Vec3(600, 0, 0));
    // Skill 41 gets the same event first: neither the charge nor the fixed facing may start from
    // "movestart" alone.
    ASSERT_TRUE(giant->SelectSkill(41));
    giant->OnAnimationEvent("movestart");
    EXPECT_EQ(giant->charging, 0);
    EXPECT_EQ(giant->stateFlags & enemy_state::kKeepFacing, 0u);

    ASSERT_TRUE(giant->SelectSkill(39));
    giant->OnAnimationEvent("movestart");
    EXPECT_EQ(giant->charging, 1);
    EXPECT_NE(giant->stateFlags & enemy_state::kKeepFacing, 0u);
    // The facing is held from "movestart" to "moveend" and has to be given back with the charge,
    // or the giant could not turn afterwards.
    giant->OnAnimationEvent("moveend");
    EXPECT_EQ(giant->charging, 0);
    EXPECT_EQ(giant->stateFlags & enemy_state::kKeepFacing, 0u);
}

// Action 214 makes the hero's formation give way to the giant, but only the
// members the hero could lock on; 213 lets them close in again.
TEST_F(BossShare, GiantShovesTheFormationMembersTheHeroCanLockOn) {
    auto* giant = Make<CBossGiant>(kGiantType, Vec3(600, 0, 0));
    hero_->formation = std::make_unique<CBattleForm>();
    hero_->formation->Init(hero_);
    // The cast needs no check: the formation was created as a CBattleForm two lines above.
    auto* form = static_cast<CBattleForm*>(hero_->formation.get());
    std::vector<CEnemy*> members;
    // The two members share position, state and hit points and differ in the kPlayerTarget flag
    // alone, so a different outcome can come only from that.
    for (const bool lockable : {true, false}) {
        auto made = std::make_unique<CEnemy>(40000);
        made->id = nextId_++;
        made->position = Vec3(100, 0, 0);
        made->Init();
        auto combat = std::make_unique<CCombat>(made.get());
        combat->state = 2;  // fightable
        combat->maxHitPoints = 100;
        made->combat = std::move(combat);
        made->SetFlags(object_flags::kVisible, true);
        made->SetFlags(object_flags::kPlayerTarget, lockable);
        // The manager takes over the object; members keeps plain pointers for the checks, while
        // the formation is given the id.
        members.push_back(static_cast<CEnemy*>(world_.manager->RegisterObject(std::move(made))));
        form->AddMember(members.back()->id);
    }
    // Both answers are confirmed before the action. Without them, a member left alone could mean
    // that neither was ever a target.
    ASSERT_TRUE(members[0]->IsTargetableByPlayer());
    ASSERT_FALSE(members[1]->IsTargetableByPlayer());
    giant->ExecuteAction(nullptr, 214, 0, 0, 0, std::string());
    EXPECT_EQ(members[0]->shovingObjectId, giant->id);
    // -1 means that no object is shoving this member.
    EXPECT_EQ(members[1]->shovingObjectId, -1);
    giant->ExecuteAction(nullptr, 213, 0, 0, 0, std::string());
    EXPECT_EQ(members[0]->shovingObjectId, -1);
}

// --- Seeded fights against the hero, logged against golden texts ---

// The hunter's fellow phase and entries, after the template's lines.
FightLog::Hook TobrekLines(const std::string& who, const CBossTobrek& tobrek) {
    // The last values sit behind a shared pointer: the lambda can write through it although its
    // own captures are const, and copies of the hook share one memory. They start at the values of
    // a fresh hunter, so a line appears when something changes.
    auto last = std::make_shared<std::pair<bool, int32_t>>(false, 0);
    // The boss is captured by reference, so it has to exist for as long as the log calls the hook.
    return [who, &tobrek, last](int32_t t, FightLog& log) {
        if (tobrek.fellowPhase != last->first) {
            log.Line(t, who + " fellow phase");
        }
        if (tobrek.fellowEntries != last->second) {
            log.Line(t, who + " fellow entry " + std::to_string(tobrek.fellowEntries));
        }
        *last = {tobrek.fellowPhase, tobrek.fellowEntries};
    };
}

// The giant's charge and counter prompt, before the template's lines.
FightLog::Hook GiantLines(const std::string& who, const CBossGiant& giant) {
    auto last = std::make_shared<std::pair<uint8_t, uint8_t>>(0, 0);
    // The giant is captured by reference as well and has to outlive the log's frames. Each flag is
    // compared with its last value, so a charge gives one line at its start and one at its end,
    // however many frames it lasts.
    return [who, &giant, last](int32_t t, FightLog& log) {
        if (giant.charging != last->first) {
            log.Line(t, who + (giant.charging != 0 ? " charges" : " charge over"));
        }
        if (giant.promptShown != last->second) {
            log.Line(
                t, who + (giant.promptShown != 0 ? " counter prompt up" : " counter prompt down"));
        }
        *last = {giant.charging, giant.promptShown};
    };
}

TEST_F(BossShare, HunterAndFellowFightFollowsTheGoldenLog) {
    auto* tobrek = StartFight<CBossTobrek>(kTobrekType, "Enemy_Boss_Tolbrek_ChooseSkill", 30);

    FightLog log;
    // The third argument is the hook that runs before the template's lines and the fourth the one
    // after them. The hunter leaves the third empty; the giant's fight uses it.
    log.Watch("hunter", *tobrek, {}, TobrekLines("hunter", *tobrek));
    std::set<int32_t> fellowsSeen;
    for (int32_t t = 0; t < 40000; t += 16) {
        // The clock moves with the frames, 16 each and 2500 frames in all, so anything timed by it
        // repeats from run to run.
        gBossFightNowMs += 16;
        StrikeNow(*tobrek, t, 50.0f);
        // The class library would give each fellow its graph: here the
        // control graph, which runs the fellow's own choose-skill graph.
        if (auto* fellow =
                dynamic_cast<CBossGrindlocke*>(world_.manager->GetObject(tobrek->fellow))) {
            // insert() reports true the first time an id is seen, so each fellow is set up once
            // and not again in every frame.
            if (fellowsSeen.insert(fellow->id).second) {
                fellow->animation = std::make_unique<EventClips>(fellow, clips_);
                fellow->engaged = 1;
                fellow->SetScriptGraph(CBoss::kControlGraph);
                fellow->flags |= object_flags::kRunGraph;
                // The size is taken after the insertion, so the first fellow is "fellow1", the
                // name the count below looks for.
                log.Watch("fellow" + std::to_string(fellowsSeen.size()), *fellow);
            }
        }
        world_.manager->BeginFrame();
        tobrek->Update(16);
        // The set is ordered by id, which keeps the order of updates, and with it the log, the
        // same in every run. The lookup by id skips fellows that are gone.
        for (int32_t id : fellowsSeen) {
            if (CGameObject* fellow = world_.manager->GetObject(id)) {
                fellow->Update(16);
            }
        }
        log.Frame(t, world_);
    }
    // What the fight must show whatever the golden says.
    EXPECT_GE(log.Count("hunter skill 24"), 1u);
    // 11 is what one volley of two waves throws, 3 + 8.
    EXPECT_GE(log.Count("cast item 2"), 11u);
    // A second entry needs the first fellow to leave and the cooldown to pass, so this covers the
    // whole cycle.
    EXPECT_GE(log.Count("hunter fellow entry"), 2u);
    EXPECT_GE(log.Count("fellow1 skill 33"), 1u);
    EXPECT_GE(log.Count("hunter engagement 2"), 1u);
    EXPECT_GE(log.Count("hud FellowCall"), 2u);
    CompareWithGolden(log.Text(), "hunter_fight.txt");
}

TEST_F(BossShare, GiantFightFollowsTheGoldenLog) {
    // 5 is the first chapter in which skill 39 can be chosen, and it has to be set before the
    // giant is made. In an earlier one the charge lines asked for below could not appear.
    quests_.chapter = 5;
    world_.manager->Services().quests = &quests_;
    auto* giant = StartFight<CBossGiant>(kGiantType, "Enemy_Boss_Giant_ChooseSkill", 50);

    FightLog log;
    log.Watch("giant", *giant, GiantLines("giant", *giant));
    for (int32_t t = 0; t < 30000; t += 16) {
        // 30000 / 16 gives 1875 frames. The strike comes before the update, so the giant's
        // reaction is logged in the same frame.
        gBossFightNowMs += 16;
        StrikeNow(*giant, t, 40.0f);
        world_.manager->BeginFrame();
        giant->Update(16);
        log.Frame(t, world_);
    }
    EXPECT_GE(log.Count("giant skill 39"), 1u);
    EXPECT_GE(log.Count("giant skill 40"), 1u);
    EXPECT_GE(log.Count("giant charges"), 1u);
    EXPECT_GE(log.Count("giant counter prompt up"), 1u);
    EXPECT_GE(log.Count("giant engagement 2"), 1u);
    CompareWithGolden(log.Text(), "giant_fight.txt");
}

}  // namespace
