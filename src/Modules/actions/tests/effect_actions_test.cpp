// The graph actions of combat and the hero, sound and screen effects, quests
// and the HUD: each id with its parameters against the calls it makes on
// recording services, and the state it leaves.
#include <gtest/gtest.h>

#include <algorithm>

#include "action_doubles.h"
#include "game_random.h"
#include "bosses/boss_hud.h"
#include "vertix/scene/empty_scene_node.h"

namespace {

// Object ids of the world: the hero, the acting object, the enemy.
constexpr int32_t kHero = 10000000;
// The expected strings spell these ids out as digits, so a new value here must be carried into the
// call tables too. The area hit of 159, for example, names kSelf as "10000001".
constexpr int32_t kSelf = 10000001;
// This enemy stands at (50,0,0), the place that the sound row of 62 prints. It is not the electric
// boss, which is why the first row of 17 expects no call for it.
constexpr int32_t kOther = 10000002;

// The ids of combat, sound and screen effects, quests and the HUD.
constexpr int32_t kEffectActionIds[] = {
    17,  22,  29,  37,  38,  76,  77,  80,  112, 127, 132, 133, 159, 167, 168, 169, 178, 179, 180,
    184, 187, 188, 197, 201, 202, 223, 232, 234, 235, 240, 248, 279, 280, 281, 282, 283, 301, 302,
    27,  39,  40,  41,  42,  58,  59,  60,  62,  64,  65,  66,  67,  68,  71,  75,  78,  79,  87,
    172, 69,  113, 120, 155, 231, 236, 237, 238, 239, 245, 246, 247, 249, 250, 257, 258, 266, 286,
    287, 291, 293, 294, 297, 299, 300, 305, 306, 307, 308, 309, 310, 313, 314, 315, 317, 318, 23,
    35,  72,  114, 130, 137, 138, 139, 156, 241, 242, 243, 244, 251, 252, 253, 254, 255, 256, 267,
    268, 269, 270, 271, 272, 273, 274, 275, 276, 277, 278, 284, 285, 288, 289, 290, 295, 296, 298};

// The fixture holds no state of its own. A table row becomes a test that builds its own
// ActionWorld, so the objects and quests one row changes are gone for the next.
class EffectActionCalls : public ::testing::TestWithParam<CallCase> {};

// The quest field of a row selects the setting: 0 leaves the acting object without a quest, 1
// joins a plain quest "Q", and 2 joins it as a generated quest with a mission double. The quest is
// then filled with distinct values, so a logged number shows which field the action read.
TEST_P(EffectActionCalls, MakeTheirCallsInOrder) {
    const CallCase& c = GetParam();
    ActionWorld w;
    if (c.quest != 0) {
        QuestState& quest = w.JoinQuest("Q", c.quest == 2);
        if (c.quest == 2) {
            StreetMissionDouble& mission = w.JoinMission("Q");
            // The number that replaces [N] in a generated quest's text comes from here: action 251
            // logs "Hi [N]" as "Hi 5". A plain quest keeps the [N] as it is.
            mission.questNumber = 5;
            mission.objectCodes[3] = kHero;
        }
        quest.targetId = kOther;
        // The limit stands in when the action is given 0: 272 and 273 then log 30000, while a p1
        // of 5000 goes through unchanged.
        quest.timeLimit = 30000;
        // Action 284 prefers the quest's two values to its own parameters. Its quest row passes 1
        // and 1 but logs 4 and 2.
        quest.promptValues[0] = 4;
        quest.promptValues[1] = 2;
        quest.hudControl = 6;
    }
    // The clear comes after the setup, so whatever building the world or joining a quest logged is
    // gone and an empty expected list means the action itself made no call.
    w.world.log.clear();
    w.Act(c.id, c.p1, c.p2, c.p3, c.text);
    EXPECT_EQ(w.world.log, c.calls);
}

// clang-format off
const CallCase kCombatCalls[] = {
    {"17 ignores an object that is not the electric boss", 17, kOther, 0, 0, "", 0, {}},
    {"17 without the boss", 17, 12345, 0, 0, "", 0, {}},
    {"22 ends poison kind 2", 22, 2, 0, 0, "", 0, {"media.EndPoison 2"}},
    {"22 ignores kind 3", 22, 3, 0, 0, "", 0, {}},
    {"29 hides widget 129 for a live id", 29, kOther, 0, 0, "", 0, {"menus.Hide 129 1"}},
    {"29 does nothing for id 0", 29, 0, 0, 0, "", 0, {}},
    {"132 heals by the maximum", 132, 0, 0, 0, "", 0, {"game.SaveSkills"}},
    {"159 area hit from the object", 159, 9, 300, 0, "", 0,
     {"area 10000001 reaction 9 damage 10 radius 300 angle 180 range 200 blockable 0 source 0 origin (10,20,30) dir (0,-1,0)"}},
    {"167 hits the hero through 10000000", 167, 4, kHero, 7, "", 0,
     {"hit 10000000 kind 4 damage 10 attacker 10000001 target 10000000 reaction 7 dir (0,1,0) mask 7"}},
    {"167 keeps reaction 0 for a negative p3", 167, 1, kOther, -1, "", 0,
     {"hit 10000002 kind 1 damage 10 attacker 10000001 target 10000002 reaction 0 dir (0,1,0) mask 7"}},
    {"168 hits the hero", 168, 25, 0, 0, "", 0,
     {"hit 10000000 kind 3 damage 25 attacker 10000001 target -1 reaction 0 dir (0,1,0) mask 7"}},
    {"169 takes half the hero's hit points", 169, 50, 0, 0, "", 0,
     {"hit 10000000 kind 3 damage 40 attacker 10000001 target -1 reaction 0 dir (0,1,0) mask 7"}},
    {"179 carries the object in mode 0", 179, 0, 0, 0, "", 0, {"hero.SetCarryTarget 10000001 0"}},
    {"180 with -1 clears the carry", 180, 3, -1, 0, "", 0, {"hero.SetCarryTarget -1 3"}},
    {"180 takes the quest target in a generated quest", 180, 1, 0, 0, "", 2, {"hero.SetCarryTarget 10000002 1"}},
    {"180 of a missing object clears", 180, 1, 999, 0, "", 0, {"hero.SetCarryTarget -1 1"}},
    {"197 enters battle", 197, 1, 0, 0, "", 0, {"hero.EnterBattle 1"}},
    {"201 goes to a dock", 201, 4, 1, 2, "1,2", 0, {"hero.GoToDockPoint 4 1 0 1,2"}},
    {"202 point mode", 202, 3, 1, 0, "", 0, {"hero.RequestPointMode 3 1"}},
    {"279 locks and selects the quest's control", 279, 0, 0, 0, "", 1,
     {"hero.SetControlFlags 8 10000001", "hud.SetActiveHudControl 6"}},
    {"279 without a quest selects 0", 279, 0, 0, 0, "", 0,
     {"hero.SetControlFlags 8 10000001", "hud.SetActiveHudControl 0"}},
    {"280 with -1 selects control 0", 280, -1, 0, 0, "", 0,
     {"hero.SetControlFlags 8 10000001", "hud.SetActiveHudControl 0"}},
    {"281 only selects", 281, 4, 0, 0, "", 0, {"hud.SetActiveHudControl 4"}},
    {"282 releases its own lock", 282, 0, 0, 0, "", 0, {"hero.ClearControlFlags 8 10000001"}},
    {"283 takes the quest target as owner", 283, 55, 16, 0, "", 2, {"hero.ClearControlFlags 16 10000002"}},
    {"283 outside a generated quest", 283, 55, 16, 0, "", 1, {"hero.ClearControlFlags 16 55"}},
};

// Several actions take arguments from the text and check the number of fields first. Action 64
// needs four, parted by bars, so "hum|p|1|250" plays and "hum|p|1" does not; 39 needs two reals
// parted by a comma. Action 60 sends a fixed event name and ignores its text, here "x".
const CallCase kMediaCalls[] = {
    {"27 resets the camera", 27, 0, 0, 0, "", 0, {"camera.Reset"}},
    {"39 two reals", 39, 0, 0, 0, "0.5,2", 0, {"media.SetBlendTarget 0.5 2"}},
    {"39 with one number does nothing", 39, 0, 0, 0, "0.5", 0, {}},
    {"40 restores", 40, 0, 0, 0, "", 0, {"media.RestoreBlendTarget"}},
    {"41 third blend", 41, 250, 0, 0, "", 0, {"media.StartTimedBlendC 250"}},
    {"42 second blend", 42, 300, 0, 0, "", 0, {"media.StartTimedBlendB 300"}},
    {"58 named event", 58, 0, 0, 0, "slowmo", 0, {"game.HandleNamedEvent 10000001 slowmo"}},
    {"60 spawns a ghost", 60, 0, 0, 0, "x", 0, {"game.HandleNamedEvent 10000001 SpawnGhost_"}},
    {"62 plays at the object", 62, kOther, 0, 0, "boom", 0, {"sound.Play boom at (50,0,0) event '' 1 1"}},
    {"62 of a missing object", 62, 7, 0, 0, "boom", 0, {}},
    {"64 plays the object's sound", 64, 0, 0, 0, "hum|p|1|250", 0, {"sound.Play hum at (10,20,30) event 'p' 1 0"}},
    {"64 with three fields plays nothing", 64, 0, 0, 0, "hum|p|1", 0, {}},
    {"68 mutes a group", 68, 500, 0, 0, "amb", 0, {"media.MuteGroupFor amb 500"}},
    {"71 stops music", 71, 0, 0, 0, "", 0, {"sound.StopMusic"}},
    {"87 holds for 5", 87, 5, 0, 0, "", 0, {"camera.SetAnimationHold 1"}},
    {"87 releases for -1", 87, -1, 0, 0, "", 0, {"camera.SetAnimationHold 0"}},
};

// Parameters are narrowed to 0 or 1 by different rules: 69 turns 3 into 1, 293 turns 2 into 0
// because it wants exactly 1, and 313 gives 0 for -1 and 1 for 0. Where a row lists two calls,
// their order is part of the check: 246 clears the tips before the dialog starts, and 314 places
// the target before turning it.
const CallCase kQuestCalls[] = {
    {"69 script flag", 69, 3, 0, 0, "", 0, {"quests.SetScriptFlag 1"}},
    {"155 collects linked objects", 155, kOther, 0, 0, "", 1, {"quests.CollectLinkedObjects Q 10000002"}},
    {"155 without a quest", 155, kOther, 0, 0, "", 0, {}},
    {"238 marks all bits", 238, 0, 0, 0, "", 1, {"quests.MarkChanged"}},
    {"245 faces", 245, 1, 0, 0, "", 1, {"quests.FaceHeroAndTarget Q 1"}},
    {"246 clears the tips and starts", 246, 0, 0, 0, "", 1, {"tips.Clear", "quests.StartDialog Q 0"}},
    {"247 continues", 247, 0, 0, 0, "", 1, {"quests.ContinueDialog Q"}},
    {"249 ends", 249, 0, 0, 0, "", 1, {"quests.EndDialog"}},
    {"250 ends keeping the camera", 250, 0, 0, 0, "", 1, {"quests.EndDialogKeepCamera"}},
    {"287 quest panel", 287, 0, 0, 0, "", 0, {"quests.ShowQuestPanel"}},
    {"291 hint", 291, 2, 1, 0, "", 0, {"quests.ShowHintByIndex 2 1"}},
    {"293 cue only for 1", 293, 2, 0, 0, "", 0, {"quests.PlayScriptCue 0"}},
    {"294 hides hints", 294, 0, 0, 0, "", 0, {"quests.HideHintPanel"}},
    {"297 toggle", 297, 1, 0, 0, "", 0, {"quests.SetScriptToggle 1"}},
    {"299 escort", 299, kOther, 0, 0, "", 1, {"quests.SetEscortTarget Q 10000002"}},
    {"300 clears escort", 300, 0, 0, 0, "", 1, {"quests.ClearEscortTarget Q"}},
    {"305 resets hints", 305, 0, 0, 0, "", 0, {"quests.ResetHintPanel"}},
    {"313 turns away unless -1", 313, 0, 0, 0, "", 1, {"quests.TurnHeroFromQuestTarget Q 1"}},
    {"313 turns toward for -1", 313, -1, 0, 0, "", 1, {"quests.TurnHeroFromQuestTarget Q 0"}},
    {"314 places then turns", 314, 0, 0, 0, "", 1,
     {"quests.PlaceQuestTargetAtHeroHeight Q", "quests.TurnQuestTarget Q 1"}},
    {"315 along the hero", 315, 1, 0, 0, "", 1, {"quests.TurnQuestTargetToHero Q 1"}},
    {"317 toward the hero", 317, 0, 0, 0, "", 1, {"quests.TurnQuestTarget Q 0"}},
    {"318 away from the target", 318, 0, 0, 0, "", 1, {"quests.TurnHeroFromQuestTarget Q 1"}},
};

// Action 72 hides its widget in mode 0 and otherwise shows it and then aims an arrow. Its p3 names
// the target: 1 is this object, -1 the quest's target, and an id without an object ends the action
// before the widget is shown. Action 244 replaces the first [N] alone, so "Go [N] now [N]" becomes
// "Go 5 now [N]". The tip lines differ in slot: -2 for 251, p3 for 253 and -3 for 254.
const CallCase kHudCalls[] = {
    {"23 two fields", 23, 7, 0, 0, "Menu;Hello", 0, {"menus.ShowPromptText Menu Hello 7"}},
    {"23 one field shows nothing", 23, 7, 0, 0, "Menu", 0, {}},
    {"35 trophy step", 35, 12, 0, 0, "", 0, {"menus.AddTrophyProgress 12 1 1"}},
    {"72 with p1 31 does nothing", 72, 31, 1, 0, "", 0, {}},
    {"72 hides for mode 0", 72, 32, 0, 0, "", 0, {"menus.Hide 32 1"}},
    {"72 aims at the object", 72, 32, 1, kOther, "", 0, {"menus.Show 32 1", "hud.SetArrowTarget 10000002 1"}},
    {"72 with p3 1 aims at this object", 72, 32, 2, 1, "", 0, {"menus.Show 32 1", "hud.SetArrowTarget 10000001 0"}},
    {"72 takes the quest target for -1", 72, 32, 1, -1, "", 2, {"menus.Show 32 1", "hud.SetArrowTarget 10000002 1"}},
    {"72 of a missing object", 72, 32, 1, 4242, "", 0, {}},
    {"114 shows 53", 114, 1, 0, 0, "", 0, {"menus.Show 53 1"}},
    {"114 hides 53", 114, 2, 0, 0, "", 0, {"menus.Hide 53 1"}},
    {"130 hides 25", 130, 0, 0, 0, "", 0, {"menus.Hide 25 1"}},
    {"137 aims the sight", 137, kOther, 1, 0, "", 0,
     {"hud.ShowSightArrow 1", "menus.Show 19 1", "hud.SetSightTarget 10000002 1", "hud.SetSightExtraVisible 0",
      "hero.SetControlFlags 512 -1"}},
    {"138 hides 19", 138, 0, 0, 0, "", 0, {"menus.Hide 19 1"}},
    {"139 arrow clips", 139, 1, 0, 0, "", 0, {"hud.ShowSightArrow 1"}},
    {"156 flashes", 156, 3, 2, 0, "", 0, {"hud.FlashMiniMapTarget 3 2"}},
    {"241 plain cutscene", 241, 0, 0, 0, "intro", 0, {"tips.Clear", "game.PlayCutscene intro -1"}},
    {"241 variant", 241, 0, 0, 0, "intro:b", 0, {"tips.Clear", "game.PlayCutsceneVariant intro b -1"}},
    {"242 fade in", 242, 400, 0, 0, "", 0, {"hud.FadeIn 400"}},
    {"243 fade out", 243, 400, 0, 0, "", 0, {"hud.FadeOut 400"}},
    {"244 replaces [N] in a generated quest", 244, 3000, 0, 0, "Go [N] now [N]", 2,
     {"hud.ShowDialogueLine Q Go 5 now [N] 3000"}},
    {"244 keeps a text without [N]", 244, 3000, 0, 0, "Go now", 2, {"hud.ShowDialogueLine Q Go now 3000"}},
    {"244 leaves [N] of a plain quest", 244, 10, 0, 0, "[N]", 1, {"hud.ShowDialogueLine Q [N] 10"}},
    {"244 without a quest", 244, 10, 0, 0, "x", 0, {}},
    {"251 quest line", 251, 1, 2, 0, "Hi [N]", 2, {"tips.AddLine -2 Q Hi 5 1 2"}},
    {"251 named line", 251, 1, 2, 1, "Ann|Hi", 0, {"tips.AddLine -2 Ann Hi 1 2"}},
    {"251 named line of one field", 251, 1, 2, 1, "Ann", 0, {}},
    {"252 clears tips", 252, 0, 0, 0, "", 0, {"tips.Clear"}},
    {"253 slot line", 253, 1, 2, 4, "t", 1, {"tips.AddLine 4 Q t 1 2"}},
    {"254 slot -3", 254, 1, 2, 0, "t", 1, {"tips.AddLine -3 Q t 1 2"}},
    {"255 localised list line", 255, 0, 0, 0, "k", 1, {"hud.AppendTextList k"}},
    {"256 skips", 256, 0, 0, 0, "", 0, {"tips.Skip"}},
    {"267 score", 267, 99, 0, 0, "", 0, {"hud.SetScoreValue 99"}},
    {"268 hides countdown", 268, 0, 0, 0, "", 0, {"menus.HideCountdown"}},
    {"269 places a marker", 269, kOther, 2, 1, "", 0, {"hud.SetMiniMapTarget 10000002 2"}},
    {"269 removes a marker", 269, kOther, 2, 0, "", 0, {"hud.RemoveMiniMapTarget 10000002 2"}},
    {"270 starts the bar", 270, 0, 0, 0, "", 0, {"hud.StartProgress"}},
    {"271 hides the bar", 271, 0, 0, 0, "", 0, {"menus.Hide 23 1"}},
    {"272 given time", 272, 5000, 0, 0, "", 0, {"menus.StartCountdown 5000"}},
    {"272 takes the quest's limit", 272, 0, 0, 0, "", 1, {"menus.StartCountdown 30000"}},
    {"272 without a quest does nothing", 272, 0, 0, 0, "", 0, {}},
    {"273 given maximum", 273, 50, 0, 0, "", 0, {"hud.ResetProgress 50"}},
    {"273 takes the quest's limit", 273, 0, 0, 0, "", 1, {"hud.ResetProgress 30000"}},
    {"273 without a quest does nothing", 273, 0, 0, 0, "", 0, {}},
    {"274 negative kind shows 3", 274, -1, 0, 0, "", 0, {"hud.ShowCounter 3"}},
    {"275 hides 36", 275, 0, 0, 0, "", 0, {"menus.Hide 36 1"}},
    {"277 label", 277, 1, 0, 0, "", 0, {"hud.SetProgressLabel 1"}},
    {"278 adds", 278, 5, 0, 0, "", 0, {"hud.AddProgress 5"}},
    {"284 the quest's prompt values", 284, 1, 1, 0, "k", 1, {"hud.ShowSkillTips k 4 2"}},
    {"284 the parameters without a quest", 284, 3, 5, 0, "k", 0, {"hud.ShowSkillTips k 3 5"}},
    {"284 falls back to 13 and 1", 284, 0, 5, 0, "k", 0, {"hud.ShowSkillTips k 13 1"}},
    {"285 hides 37", 285, 0, 0, 0, "", 0, {"menus.Hide 37 1"}},
    {"288 swipes and shows 27", 288, 8, 0, 0, "", 0,
     {"sound.Play ev_sfx_ui_swipe at (0,0,0) event '' 1 1", "menus.Show 27 1"}},
    {"289 shows 35", 289, 0, 0, 0, "", 0, {"menus.Show 35 1"}},
    {"290 shows 25", 290, 0, 0, 0, "", 0, {"menus.Show 25 1"}},
    {"295 shows 26", 295, 0, 0, 0, "", 0, {"menus.Show 26 1"}},
    {"296 hides 26", 296, 0, 0, 0, "", 0, {"menus.Hide 26 1"}},
    {"298 resets the hint widget", 298, 0, 0, 0, "", 0, {"hud.ResetHintWidget"}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Combat, EffectActionCalls, ::testing::ValuesIn(kCombatCalls));
// The prefixes have to differ. Rows are named by their index, which starts at 0 in each table, so
// the prefix is what tells the first Combat row from the first Media row.
INSTANTIATE_TEST_SUITE_P(Media, EffectActionCalls, ::testing::ValuesIn(kMediaCalls));
INSTANTIATE_TEST_SUITE_P(Quests, EffectActionCalls, ::testing::ValuesIn(kQuestCalls));
INSTANTIATE_TEST_SUITE_P(Hud, EffectActionCalls, ::testing::ValuesIn(kHudCalls));

TEST(EffectActions, CombatValuesAreStoredOnTheNamedComponent) {
    ActionWorld w;
    // Action 37 stores a negative value as 0, whereas 232 further down keeps -15 as given. An id
    // of 0 means the acting object.
    w.Act(37, 0, -5);
    EXPECT_EQ(w.self->combat->graphValueA, 0);
    w.Act(37, kOther, 12);
    EXPECT_EQ(w.other->combat->graphValueA, 12);
    w.Act(38, -1, 9);
    EXPECT_EQ(w.self->combat->graphValueB, 9);

    // Action 127 takes bit 0 away and leaves the rest, so 3 becomes 2. It also zeroes graphValueC,
    // which is why that field is set to 4 again before 184: the second check then shows that 184
    // clears it by itself.
    w.self->combat->graphBits = 3;
    w.self->combat->graphValueC = 4;
    w.Act(127, 0);
    EXPECT_EQ(w.self->combat->graphBits, 2u);
    EXPECT_EQ(w.self->combat->graphValueC, 0);
    w.self->combat->graphValueC = 4;
    w.Act(184, 0);
    EXPECT_EQ(w.self->combat->graphValueC, 0);

    // 133 only for enemies.
    w.Act(133, 0, 7);
    // The acting object is no enemy, so its rate stays at 0. The same 7 is stored for kOther in
    // the next step.
    EXPECT_EQ(w.self->combat->graphRate, 0.0f);
    w.Act(133, kOther, 7);
    EXPECT_EQ(w.other->combat->graphRate, 7.0f);

    // 223: 0 and -1 this object, 1 the hero, else the id.
    w.Act(223, 1, 1);
    EXPECT_EQ(w.hero->combat->graphFlag, 1);
    // The flag wants exactly 1, so a value of 2 leaves it at 0.
    w.Act(223, kOther, 2);
    EXPECT_EQ(w.other->combat->graphFlag, 0);
    w.Act(223, -1, 1);
    EXPECT_EQ(w.self->combat->graphFlag, 1);

    w.Act(232, kOther, -15);
    EXPECT_EQ(w.other->combat->combatValue, -15);
    w.Act(178, 0);
    EXPECT_EQ(w.self->combat->GetTarget(), w.hero);
}

TEST(EffectActions, HeroStateActions) {
    ActionWorld w;
    // The hero starts with 80 hit points, as the row of 169 shows by taking 40 at 50 percent. The
    // half heal gives 80 + 100 = 180.
    w.Act(132, 1);  // 50 % of 200
    EXPECT_EQ(w.hero->combat->combatValue, 180);
    // With 0 the full maximum is added to what is there: 180 + 200 = 380. The sum is expected as
    // it is, although it lies above 200.
    w.Act(132, 0);
    EXPECT_EQ(w.hero->combat->combatValue, 380);
    w.Act(240, 0);
    EXPECT_EQ(w.hero->combat->combatValue, 0);
    // Three actions write behaviourMode: 235 stores its parameter, 202 sets 8 and 241 sets 2. The
    // expected values differ from step to step, so no check can pass on what the step before left
    // behind.
    w.Act(235, 6);
    EXPECT_EQ(w.hero->behaviourMode, 6);
    w.Act(202, 1);
    EXPECT_EQ(w.hero->behaviourMode, 8);
    w.Act(241, 0, 0, 0, "cs");
    EXPECT_EQ(w.hero->behaviourMode, 2);

    // 77 releases the mark only for the marked object.
    w.Act(76, kOther);
    w.Act(77, 0);
    EXPECT_EQ(w.hero->markedObjectId, kOther);
    w.Act(77, kOther);
    EXPECT_EQ(w.hero->markedObjectId, -1);

    w.Act(80, 5);
    EXPECT_EQ(w.hero->heldByEnemy, 1);
    w.Act(112, 42);
    EXPECT_EQ(w.hero->scriptNumber, 42);
    // p1 is a bit mask and p2 chooses between setting and clearing. Setting 6 and then clearing 2
    // leaves 4.
    w.Act(234, 6, 1);
    w.Act(234, 2, 0);
    EXPECT_EQ(w.hero->controlBits, 4u);
    w.Act(248, 2);
    EXPECT_EQ(w.hero->dockRequest, 0);
    w.Act(248, 1);
    EXPECT_EQ(w.hero->dockRequest, 1);
}

TEST(EffectActions, DirectHitOnTheCombatTarget) {
    ActionWorld w;
    // With a p2 of -1, action 167 takes its victim from the combat target, so the target has to be
    // set first.
    w.self->combat->SetTarget(w.other);
    w.world.log.clear();
    w.Act(167, 2, -1, 5);
    ASSERT_EQ(w.world.log.size(), 1u);
    EXPECT_EQ(w.world.log[0].rfind("hit 10000002 kind 2", 0), 0u) << w.world.log[0];
    // 168 gives reaction 28 to objects of type 140023.
    CGameObject* wasp = w.WithCombat(w.world.Create(140023));
    w.world.log.clear();
    // The action runs on the wasp directly because the reaction depends on the type of the acting
    // object. w.Act would run it on the ordinary acting object, for which the combat table expects
    // reaction 0.
    wasp->ExecuteAction(nullptr, 168, 3, 0, 0, "");
    ASSERT_EQ(w.world.log.size(), 1u);
    EXPECT_NE(w.world.log[0].find("reaction 28"), std::string::npos) << w.world.log[0];
    // A percentage of a large hit-point count is held to the int32 range.
    w.hero->combat->combatValue = 1000000;
    w.world.log.clear();
    // 1,000,000 hit points at 1,000,000,000 percent come to 10,000,000,000,000, far beyond int32.
    // The damage has to stop at 2147483647 instead of wrapping.
    w.Act(169, 1000000000);
    ASSERT_EQ(w.world.log.size(), 1u);
    EXPECT_NE(w.world.log[0].find("damage 2147483647"), std::string::npos) << w.world.log[0];
}

TEST(EffectActions, FormationOfTheTargetReleasesTheMember) {
    ActionWorld w;
    w.other->formation = std::make_unique<LogFormation>(w.world.log);
    w.other->formation->memberIds = {kHero, kSelf};
    w.self->combat->SetTarget(w.other);
    w.world.log.clear();
    // Action 187 releases the slot but leaves the list of members alone, so two ids remain. Action
    // 188 releases the slot and also removes the acting object's id, after which the hero's is
    // left.
    w.Act(187, 0);
    EXPECT_EQ(w.other->formation->memberIds.size(), 2u);
    w.Act(188, 0);
    w.Act(187, kOther);  // the enemy has no target: nothing
    EXPECT_EQ(w.world.log,
              Calls({"formation.ReleaseSlot 10000001", "formation.ReleaseSlot 10000001"}));
    EXPECT_EQ(w.other->formation->memberIds, std::vector<int32_t>({kHero}));
}

TEST(EffectActions, WebLinesHangOnTheNamedNodes) {
    ActionWorld w;
    SceneNodeRef root = MakeNode("root");
    SceneNodeRef hand = MakeNode("Hand_L");
    SceneNodeRef foot = MakeNode("Foot");
    root->addChild(hand.get(), true);
    root->addChild(foot.get(), true);
    hand->setPosition(Vec3(1, 2, 3));
    root->recomputeAbsoluteTransform(true, true);
    w.other->sceneNode = root;

    // One name: only the first line, placed at the node and starting there.
    w.Act(301, kOther, 0, 0, "hand_l");
    // Node names match without regard to case: "hand_l" finds Hand_L, and "foot" below finds Foot.
    // The assert stops the test here because the next checks read through the pointer.
    ASSERT_NE(w.hero->leftHandLine, nullptr);
    EXPECT_EQ(w.hero->rightHandLine, nullptr);
    EXPECT_EQ(w.hero->leftHandLine->hand, 1);
    EXPECT_EQ(w.hero->leftHandLine->beginNode.get(), hand.get());
    EXPECT_EQ(FormatVec(w.hero->leftHandLine->position), "(1,2,3)");

    // A missing first node leaves the first slot as it was.
    CWebLine* first = w.hero->leftHandLine;
    w.Act(301, kOther, 0, 0, "Missing|foot");
    EXPECT_EQ(w.hero->leftHandLine, first);
    ASSERT_NE(w.hero->rightHandLine, nullptr);
    EXPECT_EQ(w.hero->rightHandLine->hand, 0);
    EXPECT_EQ(w.hero->rightHandLine->beginNode.get(), foot.get());

    // 302 ends both lines with the frame and lets go of them now.
    CWebLine* second = w.hero->rightHandLine;
    // Both lines are held in local pointers because 302 sets the hero's own to null. The line
    // objects still exist after the action, marked to end by a time of 0, so they may be read here
    // as long as no frame has run.
    w.Act(302, 0);
    EXPECT_EQ(w.hero->leftHandLine, nullptr);
    EXPECT_EQ(w.hero->rightHandLine, nullptr);
    EXPECT_EQ(first->timeBeforeSleep, 0);
    EXPECT_EQ(second->timeBeforeSleep, 0);

    // In a generated quest p1 is a local index; an unregistered one is none.
    w.JoinMission("R").objectCodes[2] = kOther;
    // Index 9 has no object code and so makes no line. Index 2 below resolves to the enemy, which
    // carries the nodes.
    w.Act(301, 9, 0, 0, "Hand_L");
    EXPECT_EQ(w.hero->leftHandLine, nullptr);
    w.Act(301, 2, 0, 0, "Hand_L|Foot");
    EXPECT_NE(w.hero->leftHandLine, nullptr);
    EXPECT_NE(w.hero->rightHandLine, nullptr);
}

TEST(EffectActions, MusicStatesAndTransitions) {
    ActionWorld w;
    // The emitter has to exist before 79 runs, since the transitions are sent to it. Its id is
    // given at run time, so the expected text is built from it and not written out.
    w.Act(75, 0, 0, 0, "theme");
    const int32_t emitter = w.self->musicEmitter.id;
    EXPECT_NE(emitter, -1);
    w.world.log.clear();
    // Asking again for the state already set logs nothing: calm, calm, fight makes two calls.
    w.Act(78, 0, 0, 0, "calm");
    w.Act(78, 0, 0, 0, "calm");
    w.Act(78, 0, 0, 0, "fight");
    // A call flips the flag, so three calls take it from 0 to 1, 0 and 1 again. They log
    // transition1, transition2, transition1.
    for (int i = 0; i < 3; ++i) {
        w.Act(79, 0);
    }
    const std::string e = std::to_string(emitter);
    EXPECT_EQ(w.world.log, Calls({"sound.SetMusicState calm", "sound.SetMusicState fight",
                                  "sound.SendState " + e + " transition1",
                                  "sound.SendState " + e + " transition2",
                                  "sound.SendState " + e + " transition1"}));
    // The toggle is the one-shot flag the conditions test.
    EXPECT_EQ(*OneShotFlag(7), 1);
}

TEST(EffectActions, ObjectSoundsByName) {
    ActionWorld w;
    w.Act(64, kOther, 0, 0, "hum|on|1|300");
    // The count is asserted before the lookup because operator[] would insert an empty entry for a
    // missing name and so change the state under test.
    ASSERT_EQ(w.other->sounds.count("hum"), 1u);
    EXPECT_EQ(w.other->sounds["hum"].range, 300.0f);
    w.world.log.clear();
    w.Act(65, kOther, 0, 0, "hum|loud");
    w.Act(65, kOther, 0, 0, "hum");  // one field: nothing
    w.Act(66, kOther, 0, 0, "hum");
    ASSERT_EQ(w.world.log.size(), 2u);
    EXPECT_NE(w.world.log[0].find("SendState"), std::string::npos);
    EXPECT_NE(w.world.log[1].find("sound.Stop"), std::string::npos);
    EXPECT_EQ(w.other->sounds.count("hum"), 0u);
}

TEST(EffectActions, ThrottleHoldsASoundBack) {
    ActionWorld w;
    // A time of 0 sets no hold. The 500 below holds the name until 1500, which puts the test clock
    // at 1000.
    w.Act(67, 0, 0, 0, "zap");
    EXPECT_EQ(w.throttle.NextAllowedTime("zap"), 0);
    EXPECT_TRUE(w.throttle.CanPlay("zap", 0));
    w.Act(67, 500, 0, 0, "zap");
    EXPECT_EQ(w.throttle.NextAllowedTime("zap"), 1500);
    EXPECT_FALSE(w.throttle.CanPlay("zap", -1));
    // The sound manager blocks the name for the same time.
    EXPECT_EQ(w.world.log.back(), "sound.BlockSound zap 500");
}

TEST(EffectActions, EffectVariantsStayWithinTheirEntries) {
    ActionWorld w;
    // Three variants make 0 to 2 the valid indexes, so -1 and 3 are both refused without a log
    // line.
    w.world.effects.variantCount = 3;
    w.self->currentEffect = 41;
    w.other->currentEffect = 42;
    w.world.log.clear();
    w.Act(172, -1, 0, 0, "10000001,10000002");
    w.Act(172, 3, 0, 0, "10000001");
    EXPECT_TRUE(w.world.log.empty());
    // The list is parted by commas. The empty field is passed over and 77 names no object, so four
    // fields give two log lines.
    w.Act(172, 2, 0, 0, "10000001,,10000002, 77");
    EXPECT_EQ(w.world.log.size(), 2u);
}

TEST(EffectActions, QuestBitsAndTimer) {
    ActionWorld w;
    QuestState& quest = w.JoinQuest("Q", false);
    quest.pendingBits = 6;
    // Marking a bit takes it out of the pending ones: 6 without 2 leaves 4. Action 237 then adds 1
    // to give 5.
    w.Act(236, 2);
    EXPECT_EQ(quest.markBits, 2);
    EXPECT_EQ(quest.pendingBits, 4);
    w.Act(237, 1);
    EXPECT_EQ(quest.pendingBits, 5);
    w.Act(239, 0);
    EXPECT_EQ(quest.pendingBits, 0);
    w.Act(113, 1);
    EXPECT_EQ(quest.timerRunning, 1);
    w.Act(155, 0);
    EXPECT_EQ(quest.linkedIndex, 0);

    // Without its own quest the objective quest is used and created.
    ActionWorld v;
    // The objective quest is named by names[0], while action 120 in a later test uses names[2].
    // The second world joins no quest, so 236 has to create this one, and the log shows that
    // creating it makes no call besides MarkChanged.
    v.self->names[0] = FixedString("Objective");
    v.Act(236, 8);
    ASSERT_NE(v.quests.FindQuest("Objective"), nullptr);
    EXPECT_EQ(v.quests.FindQuest("Objective")->markBits, 8);
    EXPECT_EQ(v.world.log, Calls({"quests.MarkChanged"}));
}

// Records the clips the object is asked to play.
class LogAnimation : public CAnimationComponent {
public:
    // The log is held by reference and belongs to the test world, so the component must not
    // outlive that world.
    LogAnimation(CGameObject* owner, TestLog& log) : CAnimationComponent(owner), log(log) {}
    // The last two arguments are dropped, so a test can judge the clip and the loop flag but not
    // those.
    void Play(const std::string& clip, bool loop, bool, int32_t) override {
        log.push_back(Rec("anim.Play", owner->id, clip, loop));
    }
    TestLog& log;
};

TEST(EffectActions, QuestTargetsPromptsAndTheManagersLists) {
    ActionWorld w;
    StreetMissionDouble& quest = w.JoinMission("Q");
    quest.objectCodes[3] = kHero;
    w.Act(266, 3, 0, 0, "tag");
    EXPECT_EQ(quest.targetId, kHero);
    EXPECT_EQ(quest.targetTag, FixedString("tag"));
    // An unregistered local index stores -1.
    w.Act(266, 4, 0, 0, "tag");
    EXPECT_EQ(quest.targetId, -1);
    w.Act(286, 0, 0, 0, "me");
    EXPECT_EQ(quest.targetId, kSelf);
    // Once the quest is no longer random, p1 is taken as an object id and not as a local index.
    // The same 4 that gave -1 above is now stored as 4.
    quest.isRandom = false;
    w.Act(266, 4, 0, 0, "x");
    EXPECT_EQ(quest.targetId, 4);

    // Prompt values create the quest when it is absent.
    w.self->names[2] = FixedString("Fresh");
    w.Act(120, 4, 9);
    ASSERT_NE(w.quests.FindQuest("Fresh"), nullptr);
    EXPECT_EQ(w.quests.FindQuest("Fresh")->promptValues[1], 9);

    // 307 appends in order, -1 skipped; 306 appends and shuffles the whole
    // list by the game's random draws: the first draw picks among four.
    w.Act(307, 9, -1, 7);
    EXPECT_EQ(w.quests.extraObjects, std::vector<int32_t>({9, 7}));
    // The generator is seeded, one draw is looked at, and the same seed is set again. The shuffle
    // inside 306 therefore begins with exactly the draw just seen.
    SeedGameRand(77);
    const int firstDraw = GameRand();
    SeedGameRand(77);
    w.Act(306, 5, -1, 2);
    const std::vector<int32_t> unshuffled{9, 7, 5, 2};
    std::vector<int32_t> shuffled = w.quests.extraObjects;
    ASSERT_EQ(shuffled.size(), 4u);
    EXPECT_EQ(shuffled[0], unshuffled[static_cast<size_t>(firstDraw) % 4]);
    // Sorting the copy shows that the shuffle lost and doubled nothing, while the manager's own
    // list keeps its order for the comparison below.
    std::sort(shuffled.begin(), shuffled.end());
    EXPECT_EQ(shuffled, std::vector<int32_t>({2, 5, 7, 9}));
    // The same seed draws the same order.
    const std::vector<int32_t> once = w.quests.extraObjects;
    // The list goes back to what it held before the first 306. Otherwise the new ids would join
    // four entries, not two, and the orders could not be compared.
    w.quests.extraObjects = {9, 7};
    SeedGameRand(77);
    w.Act(306, 5, -1, 2);
    EXPECT_EQ(w.quests.extraObjects, once);
    w.Act(307, -1, -1, 1);
    EXPECT_EQ(w.quests.extraObjects.back(), 1);
    EXPECT_EQ(w.quests.extraObjects.size(), 5u);

    // 309 shuffles the names after each append: with two names the draw
    // decides which comes first.
    w.other->animation = std::make_unique<LogAnimation>(w.other, w.world.log);
    w.Act(309, 0, 0, 0, "wave");
    SeedGameRand(5);
    const int nameDraw = GameRand();
    SeedGameRand(5);
    w.Act(309, 0, 0, 0, "bow");
    const std::vector<std::string> names = w.quests.animationNames;
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], nameDraw % 2 == 0 ? "wave" : "bow");
    w.world.log.clear();
    // p3 is a zero-based index into the shuffled names. p2 is the loop flag, where 1 loops and 2
    // does not.
    w.Act(310, kOther, 1, 1);
    w.Act(310, kOther, 2, 0);
    w.Act(310, kOther, 1, 2);   // beyond the list's end
    w.Act(310, kOther, 1, -1);  // before its start
    EXPECT_EQ(w.world.log, Calls({"anim.Play 10000002 " + names[1] + " 1",
                                  "anim.Play 10000002 " + names[0] + " 0"}));
    w.Act(308, 0);
    EXPECT_TRUE(w.quests.animationNames.empty());
}

TEST(EffectActions, QuestObjectsGetLifetimeEffectsAndActivity) {
    ActionWorld w;
    QuestState& quest = w.JoinQuest("Q", false);
    CGameObject* crate = w.world.Create(30001);
    // 999 names no object. It is listed to check that 231, 258 and 257 pass over an id whose
    // object is absent.
    quest.objects = {kOther, crate->id, 999};
    // p1 is an object type here, not an id, and p2 the time left. The crate of type 30001 gets 0,
    // while the enemy in the same quest keeps its own time.
    w.Act(231, 30001, 0);
    EXPECT_EQ(crate->timeBeforeSleep, 0);
    EXPECT_NE(w.other->timeBeforeSleep, 0);
    w.Act(258, 2);
    EXPECT_EQ(crate->active, 0);
    EXPECT_EQ(w.other->active, 0);
    w.Act(258, 1);
    EXPECT_EQ(crate->active, 1);
    // Each live object plays the effect its class names.
    w.other->firstAmbientEffect = "glow";
    crate->firstAmbientEffect = "spark";
    w.world.log.clear();
    w.Act(257, 0);
    ASSERT_EQ(w.world.log.size(), 2u);
    EXPECT_NE(w.world.log[0].find("glow"), std::string::npos) << w.world.log[0];
    EXPECT_NE(w.world.log[1].find("spark"), std::string::npos) << w.world.log[1];
}

// 276 shows the running quest's fail count, which 671 raises.
TEST(EffectActions, RunningQuestFailCount) {
    ActionWorld w;
    w.Act(276, 0);
    EXPECT_TRUE(w.world.log.empty());
    QuestState& run = *w.quests.GetQuest("Run");
    // The counter gets a different number, so the expected 3 can have come from failCount alone.
    run.counter = 9;
    run.failCount = 3;
    run.running = true;
    w.Act(276, 0);
    EXPECT_EQ(w.world.log, Calls({"hud.SetCounter 3"}));
}

// The bar styles a boss asks of the HUD.
class StyleBossHud final : public IBossHud {
public:
    void SetBossBarStyle(int32_t style) override {
        log.push_back("BossBar.Style " + std::to_string(style));
    }
    void SetBossBarPercent(int32_t) override {}
    void ShowBossWidget(bool) override {}
    void ShowSwipeWidget(int32_t, bool) override {}
    void ShowSaveBar(int32_t) override {}
    void HideSaveBar() override {}
    bool IsSaveBarShown() const override { return false; }
    std::vector<std::string> log;
};

TEST(EffectActions, TheElectricBossLetsTheHeroGo) {
    ActionWorld w;
    CGameObject* boss = w.world.Create(40013);
    w.world.log.clear();
    StyleBossHud hud;
    SetBossHud(&hud);
    w.Act(17, boss->id);
    // The registered pointer refers to a local variable, so it is withdrawn before hud goes out of
    // scope. Left in place, it would dangle for whatever asks for the boss HUD next.
    SetBossHud(nullptr);
    EXPECT_EQ(w.world.log, Calls({"game.ReleaseHeroFromBoss " + std::to_string(boss->id)}));
    // The boss began its fight: its bar shows.
    EXPECT_EQ(hud.log, Calls({"BossBar.Style 1"}));
}

TEST(EffectActions, SightExtraClipForAFollowUpTarget) {
    ActionWorld w;
    CGameObject* follow = w.world.Create(40013);
    w.world.log.clear();
    // With a p2 of 0 the calls end at the extra clip, which is 1 for this target but 0 for kOther
    // in the HUD table. Setting followUps to 2 adds the control lock as the last call, although p2
    // is still 0.
    w.Act(137, follow->id, 0);
    EXPECT_EQ(w.world.log.back(), "hud.SetSightExtraVisible 1");
    w.actions.followUps = 2;
    w.world.log.clear();
    w.Act(137, follow->id, 0);
    EXPECT_EQ(w.world.log.back(), "hero.SetControlFlags 512 -1");
}

TEST(EffectActions, CountdownWithoutATimeLimitRunsTenSeconds) {
    ActionWorld w;
    w.JoinQuest("Q", false);
    // The joined quest keeps its limit of 0. The countdown replaces that by 10000, while the
    // progress bar is reset to 0.
    w.Act(272, 0);
    w.Act(273, -5);  // the bar takes the limit as it is
    EXPECT_EQ(w.world.log, Calls({"menus.StartCountdown 10000", "hud.ResetProgress 0"}));
}

TEST(EffectActions, SwipeStoresItsValueInWidget27) {
    ActionWorld w;
    w.Act(288, 8);
    EXPECT_EQ(w.objectHud.widgets[27].widgetValue, 8);
}

TEST(EffectActions, MinimapMarkersNeedTheInGameHud) {
    ActionWorld w;
    w.actions.inGameHud = false;
    w.Act(269, kOther, 1, 1);
    EXPECT_TRUE(w.world.log.empty());
}

TEST(EffectActions, AbsentServicesLeaveEverythingAlone) {
    ActionWorld w;
    ObjectServices& objects = w.world.manager->Services();
    objects.actions = nullptr;
    objects.menus = nullptr;
    objects.gameCamera = nullptr;
    objects.quests = nullptr;
    objects.hud = nullptr;
    // The acting object still has a quest, so actions that need one get past that test and on to
    // the service that is absent.
    w.JoinQuest("Q", true);
    for (int32_t id : kEffectActionIds) {
        // Parameters of 1 and four text fields pass many of the zero tests and field counts, so
        // more of the actions' code runs. Getting through the loop is part of the check, since a
        // call through a null service would crash.
        w.Act(id, 1, 1, 1, "a|b|c|d");
    }
    // Only what the object base and the combat components do by themselves
    // remains: sounds, effects and hits.
    for (const std::string& line : w.world.log) {
        const bool own = line.rfind("sound.", 0) == 0 || line.rfind("effects.", 0) == 0 ||
                         line.rfind("hit ", 0) == 0 || line.rfind("area ", 0) == 0;
        EXPECT_TRUE(own) << line;
    }
}

TEST(HudProgressBar, NeverPassesTheMaximum) {
    // The expected offsets follow (maximum - value) * 2000 / maximum: 80 of 100 gives 400 and 75
    // of 100 gives 500. A maximum of 0 gives 0, with no division, and the negative row gives (-1 +
    // 2) * 2000 / -1 = -2000.
    struct Case {
        int32_t maximum;
        int32_t start;  // value after the reset, then lowered to this
        int32_t add;
        int32_t value;
        int32_t offset;
    };
    const Case cases[] = {
        {100, 50, 30, 80, 400}, {100, 90, 30, 100, 0},  {100, 100, -25, 75, 500},
        {0, 0, 5, 0, 0},        {-1, -3, 1, -2, -2000},
    };
    for (const Case& c : cases) {
        HudProgressBar bar;
        bar.Reset(c.maximum);
        EXPECT_EQ(bar.value, c.maximum);
        bar.value = c.start;
        // The sum is held at the maximum, so 90 + 30 stops at 100. A negative amount lowers the
        // bar, 100 - 25 = 75, and the last row, -3 + 1 = -2, shows that there is no floor at 0.
        bar.Add(c.add);
        EXPECT_EQ(bar.value, c.value) << c.maximum << " " << c.add;
        EXPECT_EQ(bar.offset, c.offset) << c.maximum << " " << c.add;
    }
}

}  // namespace
