// The conditions about quests, the HUD and its panels, screens, tutorials
// and the other game services, each row on a fresh world.
#include <gtest/gtest.h>

#include <functional>

#include "catalogue_doubles.h"
#include "settings_manager.h"

namespace {

// The asking object belongs to quest "Q" (a random quest when asked), whose
// target is the other object 300 units from the hero.
QuestState& OwnQuest(ConditionWorld& w, bool random = false) {
    // The slot in names decides the role: index 2 names the object's own quest, while OwnObjective
    // uses 0 for the objective's quest and 1 for the objective. A row can therefore call both
    // helpers without one undoing the other's names.
    w.self->names[2] = FixedString("Q");
    QuestState& quest = *w.quests.GetQuest("Q");
    // Written on every call, as is targetId below. A plain OwnQuest(w) after OwnMission(w) would
    // turn the mission back into a quest that is not random, and a row that wants another target
    // must set it after this call.
    quest.isRandom = random;
    quest.targetId = kOther;
    // The distance rows turn on this 300. Condition 86 accepts a talkDistance of 300 and refuses
    // 299, so its limit is inclusive; 87 answers 1 for a maximum of 299 and 88 answers 0 for a
    // minimum of 300, so both of those need a strictly greater distance.
    w.other->position = {0.0f, 300.0f, 0.0f};
    return quest;
}

// The asking object's quest "Q" as a street mission.
StreetMissionDouble& OwnMission(ConditionWorld& w) {
    // The rows count on Mission("Q") and GetQuest("Q") meaning the same quest: the caller sets
    // mission fields through this reference, while OwnQuest sets the random mark and the target by
    // name.
    StreetMissionDouble& mission = w.quests.Mission("Q");
    OwnQuest(w, true);
    return mission;
}

// The object counts for objective "Obj" of quest "OQ".
QuestObjective& OwnObjective(ConditionWorld& w) {
    // Here "OQ" differs from the "Q" of OwnQuest on purpose of the lookups: a row that sets up
    // both can tell which of the two quests a condition read.
    w.self->names[0] = FixedString("OQ");
    w.self->names[1] = FixedString("Obj");
    // Indexing adds the objective if it is absent, so calling the helper is enough to make both
    // the quest and its objective exist.
    return w.quests.GetQuest("OQ")->objectives["Obj"];
}

// Indexing creates the widget, so a bare Widget(w, 54) is a complete setup: a widget that exists
// with its default, hidden state. The index is not checked here, which lets rows place a widget at
// -1 or 74 and show that the condition itself refuses it.
HudWidgetState& Widget(ConditionWorld& w, int32_t index) {
    return w.hudWidgets.widgets[index];
}

}  // namespace

// Most rows come in pairs that differ in one fact, so that the changed answer can be put down to
// that fact. When adding a case, keep the rest of the setup equal to its neighbour's.
TEST(ServiceConditions, Quests) {
    // A row holds the condition number, its arguments, an optional setup, the expected answer and
    // a label. A nullptr setup leaves the world as built, which is how the "no quest" answers are
    // checked.
    RunConditionRows({
        {36, {}, nullptr, -1, "no quest"},
        {36, {}, [](ConditionWorld& w) { OwnQuest(w, false); }, 1, "no street mission: one"},
        {36, {}, [](ConditionWorld& w) { OwnMission(w).dialogueVariant = 3; }, 3, "variant"},
        {78,
         {I(2)},
         [](ConditionWorld& w) {
             // The argument 2 is looked up in objectCodes and gives the third object. It stands 40
             // straight above the hero, so the answer 40 also shows that condition 78 counts
             // height, unlike 93 below.
             OwnMission(w).objectCodes[2] = kThird;
             w.third->position = {0.0f, 0.0f, 40.0f};
         },
         40,
         "local index 2 of the generated quest"},
        {78,
         {I(5)},
         [](ConditionWorld& w) { OwnMission(w); },
         300,
         "nothing under the index: the quest's target"},
        {78,
         {I(kThird)},
         [](ConditionWorld& w) {
             // No mission is set up, so the argument is not looked up in any objectCodes and
             // kThird is taken as the object's own reference.
             w.third->position = {0.0f, 0.0f, 40.0f};
         },
         40,
         "no generated quest: a plain reference"},
        {78,
         {I(10000000)},
         [](ConditionWorld& w) { OwnMission(w); },
         0,
         "10000000 is never mapped"},
        {81, {}, [](ConditionWorld& w) { OwnQuest(w); }, 300, "to the target"},
        {81, {}, nullptr, 100, "no quest"},
        {82,
         {},
         [](ConditionWorld& w) {
             // The sides are chosen for whole results: 30, 40 and 120 give the square root of 900
             // + 1600 + 14400 = 16900, which is 130.
             OwnMission(w).startPlace = kThird;
             w.third->position = {30.0f, 40.0f, 120.0f};
         },
         130,
         "registered object, 3D"},
        {83,
         {},
         [](ConditionWorld& w) {
             // Same place as in the row before, but condition 83 leaves out the height of 120: the
             // square root of 900 + 1600 is 50.
             OwnMission(w).startPlace = kThird;
             w.third->position = {30.0f, 40.0f, 120.0f};
         },
         50,
         "planar"},
        {82, {}, [](ConditionWorld& w) { OwnMission(w); }, 0, "no registered object"},
        {84, {}, [](ConditionWorld& w) { OwnQuest(w); }, 300, "to the target"},
        {86, {}, [](ConditionWorld& w) { OwnQuest(w).talkDistance = 300.0f; }, 1, "in range"},
        {86, {}, [](ConditionWorld& w) { OwnQuest(w).talkDistance = 299.0f; }, 0, "out of range"},
        {86, {}, nullptr, 0, "no quest"},
        {87, {}, [](ConditionWorld& w) { OwnQuest(w).chaseMaxDistance = 299.0f; }, 1, "beyond"},
        {88, {}, [](ConditionWorld& w) { OwnQuest(w).chaseMinDistance = 300.0f; }, 0, "not beyond"},
        {89, {}, [](ConditionWorld& w) { w.quests.qmValueA = 8; }, 8, "value A"},
        {93,
         {I(2)},
         [](ConditionWorld& w) {
             // The offsets 3 and 4 give 5 on the plane. The height of 500 would swamp that if it
             // were counted.
             OwnMission(w).objectCodes[2] = kThird;
             w.third->position = {3.0f, 4.0f, 500.0f};
         },
         5,
         "planar to local index 2"},
        {127, {}, [](ConditionWorld& w) { w.quests.qmFlagA = 1; }, 1, "flag A"},
        {223,
         {},
         [](ConditionWorld& w) {
             // Condition 223 needs two things together: the quest on offer for talking is the
             // object's own, and control 1 has been released.
             OwnQuest(w);
             w.quests.talkQuestName = "Q";
             w.menus.ingameControls[1].released = 1;
         },
         1,
         "talk button released"},
        {223,
         {},
         [](ConditionWorld& w) {
             // The control is released here too, so the 0 can come from nothing but the offered
             // name "R" differing from "Q".
             OwnQuest(w);
             w.quests.talkQuestName = "R";
             w.menus.ingameControls[1].released = 1;
         },
         0,
         "another quest offered"},
        {226,
         {T("")},
         [](ConditionWorld& w) { OwnMission(w); },
         1,
         "class name of a type outside the library"},
        {226, {T("")}, nullptr, 0, "no generated quest: -1 names none"},
        {231, {}, [](ConditionWorld& w) { w.quests.qmValueB = -3; }, -3, "value B"},
        {250, {}, [](ConditionWorld& w) { OwnQuest(w).failCount = 4; }, 4, "fail count"},
        {255,
         {I(1)},
         [](ConditionWorld& w) { OwnMission(w).objectCodes[1] = 77; },
         77,
         "local object"},
        {255, {I(2)}, [](ConditionWorld& w) { OwnMission(w); }, -1, "none registered"},
        {255, {I(1)}, nullptr, -1, "no quest"},
        {267,
         {},
         [](ConditionWorld& w) {
             // Both the running state and the flag are needed; the next row sets the flag alone
             // and gets 0.
             QuestState& quest = OwnQuest(w);
             quest.running = true;
             quest.questFlagA = 1;
         },
         1,
         "running quest's flag A"},
        {267, {}, [](ConditionWorld& w) { OwnQuest(w).questFlagA = 1; }, 0, "not running"},
        {269,
         {},
         [](ConditionWorld& w) { OwnQuest(w).targetId = kOther; },
         1,
         "hero + 50 above the target"},
        {269,
         {},
         [](ConditionWorld& w) {
             // The target is raised to 50, level with the hero's height plus 50. The comparison is
             // strict: 50 is not above 50, so the answer drops to 0.
             OwnQuest(w);
             w.other->position.z = 50.0f;
         },
         0,
         "level + 50"},
        {338, {}, [](ConditionWorld& w) { OwnQuest(w).targetId = 10000001; }, 1, "own target"},
        {338, {}, [](ConditionWorld& w) { OwnQuest(w); }, 0, "another target"},
        {362, {}, [](ConditionWorld& w) { OwnObjective(w); }, 1, "objective quest found"},
        {362,
         {},
         [](ConditionWorld& w) { w.self->names[0] = FixedString("NoneQuest"); },
         0,
         "NoneQuest"},
        {363, {}, [](ConditionWorld& w) { OwnObjective(w).open = 1; }, 1, "open"},
        {363,
         {},
         [](ConditionWorld& w) {
             // The objective is left open so that the 0 comes from the name "NoneCondition" and
             // not from a closed objective.
             OwnObjective(w).open = 1;
             // This has to follow OwnObjective, which writes "Obj" into the same slot.
             w.self->names[1] = FixedString("NoneCondition");
         },
         0,
         "NoneCondition"},
        {364,
         {},
         [](ConditionWorld& w) {
             // The same missing objective that makes 363 answer 0 makes 364 answer 1: with no
             // objective to fulfil, the object counts as complete.
             OwnObjective(w);
             w.self->names[1] = FixedString("NoneCondition");
         },
         1,
         "no objective: complete"},
        {364,
         {},
         [](ConditionWorld& w) {
             // Completion is reached at equality: 3 of 3 answers 1, and the next row's 2 of 3
             // answers 0.
             QuestObjective& objective = OwnObjective(w);
             objective.counter = 3;
             objective.targetCount = 3;
         },
         1,
         "counter at the target count"},
        {364,
         {},
         [](ConditionWorld& w) {
             QuestObjective& objective = OwnObjective(w);
             objective.counter = 2;
             objective.targetCount = 3;
         },
         0,
         "short of it"},
        {365,
         {},
         [](ConditionWorld& w) {
             // Condition 365 measures the counter against a value held by the quest, not by the
             // objective, so targetCount is left alone here.
             OwnObjective(w).counter = 2;
             w.quests.GetQuest("OQ")->questGroupValue = 2;
         },
         1,
         "counter at the group value"},
        {366,
         {},
         [](ConditionWorld& w) {
             // The two calls fill different name slots, 0 and 2, and condition 366 wants both.
             // With OwnQuest alone the next row gets 0.
             OwnObjective(w);
             OwnQuest(w);
         },
         1,
         "objective quest set and own quest found"},
        {366, {}, [](ConditionWorld& w) { OwnQuest(w); }, 0, "objective quest not set"},
        {368,
         {T("Kill")},
         [](ConditionWorld& w) { OwnQuest(w).objectives["Kill"].counter = 6; },
         6,
         "objective counter"},
        {368, {T("Other")}, [](ConditionWorld& w) { OwnQuest(w); }, 0, "no such objective"},
        {369,
         {},
         [](ConditionWorld& w) {
             // The open mark is set on an objective of "Q", while "OQ" has just "Obj", which is
             // not opened. The answer 1 thus shows that the fourth name is looked up in the
             // object's own quest.
             OwnObjective(w);
             OwnQuest(w).objectives["Fourth"].open = 1;
             w.self->names[3] = FixedString("Fourth");
         },
         1,
         "fourth name's objective open"},
        {394, {}, [](ConditionWorld& w) { OwnQuest(w).questFlagB = 1; }, 1, "flag B"},
        {397, {}, [](ConditionWorld& w) { OwnQuest(w).running = true; }, 1, "running"},
        {397, {}, nullptr, 0, "none running"},
        {398, {}, [](ConditionWorld& w) { w.quests.qmFlagB = 1; }, 1, "flag B"},
        {401, {}, [](ConditionWorld& w) { w.quests.qmValueC = 12; }, 12, "value C"},
        {402,
         {},
         [](ConditionWorld& w) { OwnMission(w).definitionFlag = true; },
         1,
         "own random quest"},
        {402,
         {},
         [](ConditionWorld& w) {
             // The own quest is explicitly not random, so the 1 has to come from the
             // definitionFlag of "OQ", reached through the first name.
             OwnQuest(w, false);
             w.quests.Mission("OQ").definitionFlag = true;
             OwnObjective(w);
         },
         1,
         "the objective quest's"},
        {402,
         {},
         [](ConditionWorld& w) {
             OwnQuest(w, false);
             // The random mark does not give 1 by itself; no definitionFlag is set in this row.
             w.quests.GetQuest("Q")->isRandom = true;
         },
         0,
         "not random"},
        {403,
         {I(301)},
         [](ConditionWorld& w) {
             // The spot is the other object, which OwnQuest put 300 from the hero. The distance
             // must be below the argument: 300 against 301 answers 1, 300 against 300 answers 0.
             // The last of the three rows repeats 301 without targetPlaced and gets 0.
             QuestState& quest = OwnMission(w);
             quest.targetPlaced = true;
             quest.spotObjectId = kOther;
         },
         1,
         "near the spot"},
        {403,
         {I(300)},
         [](ConditionWorld& w) {
             QuestState& quest = OwnMission(w);
             quest.targetPlaced = true;
             quest.spotObjectId = kOther;
         },
         0,
         "exactly at the distance"},
        {403,
         {I(301)},
         [](ConditionWorld& w) { OwnMission(w).spotObjectId = kOther; },
         0,
         "target not placed"},
        {406, {}, nullptr, -1, "no quest"},
        {406,
         {},
         [](ConditionWorld& w) {
             // Condition 406 reads the objective's quest, so names[0] must be "OQ". The last entry
             // of the current group is "B", and its missing count is 4 - 1 = 3; "A" has no counts
             // of its own here.
             OwnObjective(w);
             QuestState& quest = *w.quests.GetQuest("OQ");
             quest.started = true;
             quest.currentGroup = {"A", "B"};
             quest.objectives["B"].counter = 1;
             quest.objectives["B"].targetCount = 4;
         },
         3,
         "missing in the group's last objective"},
        {407, {}, [](ConditionWorld& w) { OwnMission(w); }, 1, "nothing pending"},
        {407, {}, [](ConditionWorld& w) { OwnMission(w).spawnedIds = {1}; }, 0, "pending"},
        {408,
         {},
         [](ConditionWorld& w) {
             // For a mission the answer is the number of spawned ids, two here. The next row has
             // no mission and gets the object's scriptMarkFlag instead.
             OwnMission(w).spawnedIds = {1, 2};
         },
         2,
         "pending count"},
        {408, {}, [](ConditionWorld& w) { w.self->scriptMarkFlag = 1; }, 1, "mark flag otherwise"},
        {458, {T("OQ"), T("Obj")}, [](ConditionWorld& w) { OwnObjective(w).open = 1; }, 1, "open"},
        {458, {T("XX"), T("Obj")}, nullptr, 0, "no quest"},
        {459,
         {T("OQ"), T("Obj")},
         [](ConditionWorld& w) { OwnObjective(w).targetCount = 0; },
         1,
         "complete"},
        {460,
         {},
         [](ConditionWorld& w) {
             // Order in the offers matters: condition 460 looks at the first one.
             OwnQuest(w);
             w.quests.heroQuestOffers = {"Q", "R"};
         },
         1,
         "first offer"},
        {460,
         {},
         [](ConditionWorld& w) {
             // "Q" is still on offer, but second, and that is not enough.
             OwnQuest(w);
             w.quests.heroQuestOffers = {"R", "Q"};
         },
         0,
         "not first"},
        {461,
         {I(0)},
         [](ConditionWorld& w) {
             // The height difference must stay below 100, so 99 passes. The other coordinates are
             // not touched in this row.
             OwnMission(w).startPlace = kThird;
             w.third->position.z = 99.0f;
         },
         1,
         "heights within 100"},
        {461,
         {I(0)},
         [](ConditionWorld& w) {
             // A place below counts by the size of the difference: -100 is 100 apart and fails,
             // where a signed comparison would let it through.
             OwnMission(w).startPlace = kThird;
             w.third->position.z = -100.0f;
         },
         0,
         "100 apart"},
        {462, {}, [](ConditionWorld& w) { OwnQuest(w); }, kOther, "target id"},
        {462, {}, nullptr, -1, "no quest"},
        {463, {}, [](ConditionWorld& w) { OwnQuest(w); }, 1, "empty group list"},
        {463,
         {},
         [](ConditionWorld& w) {
             // One zero entry is enough for 0, whatever the others hold. The row before shows that
             // an empty list counts as all done.
             OwnQuest(w).groupObjectsDone = {1, 0};
         },
         0,
         "one not done"},
        {464, {}, [](ConditionWorld& w) { OwnQuest(w); }, 1, "target without motion"},
        {464,
         {},
         [](ConditionWorld& w) {
             // The target is the other object, set by OwnQuest. Until it is given motion it cannot
             // be falling and the answer is 1; with motion and the falling mark it is 0.
             OwnQuest(w);
             ConditionWorld::GiveMotion(*w.other).falling = true;
         },
         0,
         "target falling"},
        {474,
         {I(0)},
         [](ConditionWorld& w) {
             // The bits of running quests are joined: 0x11 | 0x6 = 0x17. "C" is not set running,
             // and its 0x80 would make the answer 0x97 if it were counted, so a wrong filter shows
             // at once.
             QuestState& a = *w.quests.GetQuest("A");
             a.running = true;
             a.stateBits = 0x11;
             QuestState& b = *w.quests.GetQuest("B");
             b.running = true;
             b.stateBits = 0x6;
             w.quests.GetQuest("C")->stateBits = 0x80;
         },
         0x17,
         "or of the running quests"},
        {477, {}, [](ConditionWorld& w) { w.quests.qmFlagC = 1; }, 1, "flag C"},
        {205, {}, [](ConditionWorld& w) { w.quests.chapter = 1; }, 1, "chapter 1"},
        {205, {}, [](ConditionWorld& w) { w.quests.chapter = 2; }, 0, "chapter 2"},
    });
}

// "found quest" never creates; the rows that read the registered quest
// create it (and its fail count is 0).
TEST(ServiceConditions, FindingAQuestNeverCreatesIt) {
    ConditionWorld world;
    // The name is written directly, since OwnQuest would register the quest and leave nothing to
    // find out.
    world.self->names[2] = FixedString("Q");
    EXPECT_EQ(world.Evaluate(36), -1);
    EXPECT_EQ(world.Evaluate(462), -1);
    // This must stand before the next evaluation: condition 250 creates the quest, after which the
    // absence could no longer be checked.
    EXPECT_EQ(world.quests.FindQuest("Q"), nullptr);
    EXPECT_EQ(world.Evaluate(250), 0);
    EXPECT_NE(world.quests.FindQuest("Q"), nullptr);
}

// 249 compares the fail count with "QuestConfig"/"QuestArg"/"MaxFailNum";
// 405 the planar distance with "RandomQuestConfig"/"QuestArg"/
// "DisForDeleteCityFire". Without the settings neither answers 1.
TEST(ServiceConditions, QuestLimitsFromTheSettings) {
    ConditionWorld world;
    OwnQuest(world).failCount = 3;
    // The planar distance is 500. The height of 9000 is there to expose any three-dimensional
    // measure, which would exceed every limit used below.
    world.third->position = {0.0f, 500.0f, 9000.0f};
    // These two checks must run before the settings manager is built. The fail count and the
    // distance already have the values that answer 1 further down, so the 0 is due to the absent
    // settings.
    EXPECT_EQ(world.Evaluate(249), 0);
    EXPECT_EQ(world.Evaluate(405, {I(kThird)}), 0);
    // The manager is never handed to the world, yet the conditions answer from it afterwards:
    // building it is enough for them to reach it. It has to stay in scope until the last check.
    CSettingsManager settings;
    auto questConfig = std::make_unique<CParamGroupSet>();
    questConfig->GetOrCreateGroup("QuestArg").SetInt(FixedString128("MaxFailNum"), 3);
    // The table is moved into the manager, so questConfig is empty after this line and all values
    // must be set before it.
    settings.AdoptTable("QuestConfig", std::move(questConfig));
    auto randomConfig = std::make_unique<CParamGroupSet>();
    randomConfig->GetOrCreateGroup("QuestArg")
        .SetFloat(FixedString128("DisForDeleteCityFire"), 499.5f);
    settings.AdoptTable("RandomQuestConfig", std::move(randomConfig));
    // The limit counts as reached at equality: 3 failures against a maximum of 3 answer 1, and 2
    // against 3 answer 0 below.
    EXPECT_EQ(world.Evaluate(249), 1);
    world.quests.GetQuest("Q")->failCount = 2;
    EXPECT_EQ(world.Evaluate(249), 0);
    EXPECT_EQ(world.Evaluate(405, {I(kThird)}), 1);
    // Now 499 is short of the limit of 499.5 and the answer falls to 0, although the height is
    // still 9000.
    world.third->position.y = 499.0f;
    EXPECT_EQ(world.Evaluate(405, {I(kThird)}), 0);
}

// The same fields recur on many widgets, so these rows mainly pin which widget index and which
// field a condition reads, and whether it returns the field or 1 minus it. Argument 11 moves 207,
// 208 and 209 from widget 15 to widget 24, and for 209 it also drops the inversion.
TEST(ServiceConditions, HudWidgetsAndScreens) {
    // Condition 256 splits widget 29's text at "|" into an object id and an answer. The id
    // 10000001 is the asking object's, so "10000001|3" gives 3; another id, an empty text or a
    // missing second field gives 2. A number beyond int32 is held at 2147483647.
    RunConditionRows({
        {92, {I(3)}, nullptr, 0, "no screen"},
        {92,
         {I(3)},
         [](ConditionWorld& w) {
             // Static because the world keeps just a pointer and reads it after this setup has
             // returned; a plain local would be gone by then. What is set on it outlives the row,
             // so do not share it with a row that expects a fresh screen.
             static TestScreen screen;
             screen.buttons[3].pressed = 1;
             w.menus.screen = &screen;
         },
         1,
         "pressed"},
        {196, {}, [](ConditionWorld& w) { Widget(w, 37).widgetFlagD = 1; }, 1, "flag D of 37"},
        {198, {}, [](ConditionWorld& w) { Widget(w, 16).qteDone = 1; }, 1, "done of 16"},
        {199, {}, [](ConditionWorld& w) { Widget(w, 27).qteDone = 1; }, 1, "done of 27"},
        {200, {}, [](ConditionWorld& w) { Widget(w, 25).qteDone = 1; }, 1, "done of 25"},
        {201, {}, [](ConditionWorld& w) { Widget(w, 35).qteResult = 1; }, 1, "result of 35"},
        {202, {}, nullptr, 1, "53 missing"},
        {202, {}, [](ConditionWorld& w) { Widget(w, 53).visible = 1; }, 0, "53 visible"},
        {206, {}, [](ConditionWorld& w) { Widget(w, 54); }, 1, "54 hidden"},
        {207, {}, [](ConditionWorld& w) { Widget(w, 15).stateBytes[1] = 1; }, 1, "15 second byte"},
        {207, {I(11)}, [](ConditionWorld& w) { Widget(w, 24).qteDone = 1; }, 1, "11: done of 24"},
        {208, {}, [](ConditionWorld& w) { Widget(w, 15).stateBytes[0] = 1; }, 1, "15 first byte"},
        {208, {I(11)}, [](ConditionWorld& w) { Widget(w, 24).qteResult = 1; }, 1, "result of 24"},
        {209, {}, [](ConditionWorld& w) { Widget(w, 15).stateBytes[0] = 1; }, 0, "1 - first byte"},
        {209, {I(11)}, [](ConditionWorld& w) { Widget(w, 24).qteFlag = 1; }, 1, "flag of 24"},
        {210, {}, [](ConditionWorld& w) { Widget(w, 16).qteResult = 1; }, 1, "result of 16"},
        {211, {}, [](ConditionWorld& w) { Widget(w, 16).qteResult = 1; }, 0, "1 - result of 16"},
        {212, {}, [](ConditionWorld& w) { Widget(w, 25).qteResult = 1; }, 1, "result of 25"},
        {213, {}, [](ConditionWorld& w) { Widget(w, 25).qteResult = 1; }, 0, "1 - result of 25"},
        {214, {}, [](ConditionWorld& w) { Widget(w, 27).qteResult = 1; }, 1, "result of 27"},
        {218, {I(31)}, [](ConditionWorld& w) { Widget(w, 31).qteResult = 1; }, 1, "result of 31"},
        {218,
         {I(28)},
         [](ConditionWorld& w) { Widget(w, 28).qteResult = 1; },
         0,
         "28 is not a panel"},
        {219, {I(33)}, [](ConditionWorld& w) { Widget(w, 33).qteFlag = 1; }, 1, "flag of 33"},
        {219, {I(27)}, [](ConditionWorld& w) { Widget(w, 27).qteResult = 1; }, 0, "flag clear"},
        {220, {I(73)}, [](ConditionWorld& w) { Widget(w, 73).visible = 1; }, 1, "visible 73"},
        {220, {I(74)}, [](ConditionWorld& w) { Widget(w, 74).visible = 1; }, 0, "past the table"},
        {220,
         {I(-1)},
         [](ConditionWorld& w) { Widget(w, -1).visible = 1; },
         0,
         "negative indexes are refused"},
        {221,
         {I(30)},
         [](ConditionWorld& w) { Widget(w, 30).widgetValue = 14; },
         14,
         "value of 30"},
        {221,
         {I(33)},
         [](ConditionWorld& w) { Widget(w, 33).widgetValue = -9; },
         -9,
         "value of 33"},
        {221, {I(31)}, [](ConditionWorld& w) { Widget(w, 31).widgetValue = 5; }, 0, "31 has none"},
        {222, {}, [](ConditionWorld& w) { Widget(w, 27).qteResult = 1; }, 0, "1 - result of 27"},
        {239, {}, [](ConditionWorld& w) { Widget(w, 22).qteDone = 1; }, 0, "1 - done of 22"},
        {240, {}, [](ConditionWorld& w) { Widget(w, 51); }, 1, "1 - done of 51"},
        {241, {}, [](ConditionWorld& w) { Widget(w, 23).gaugeMax = 10; }, 1, "empty gauge"},
        {241, {}, [](ConditionWorld& w) { Widget(w, 23).gaugeValue = 1; }, 0, "gauge not empty"},
        {251,
         {},
         [](ConditionWorld& w) {
             // 2 of 3 is 66.67 percent and is cut to 66, not rounded to 67. With no maximum set,
             // the next row expects 0.
             Widget(w, 23).gaugeValue = 2;
             Widget(w, 23).gaugeMax = 3;
         },
         66,
         "percentage truncated"},
        {251,
         {},
         [](ConditionWorld& w) { Widget(w, 23).gaugeValue = 2; },
         0,
         "no maximum: no division"},
        {252, {}, [](ConditionWorld& w) { Widget(w, 23).gaugeValue = 7; }, 7, "gauge value"},
        {256, {}, [](ConditionWorld& w) { Widget(w, 29).text = "10000001|3"; }, 3, "addressed"},
        {256, {}, [](ConditionWorld& w) { Widget(w, 29).text = "10000002|3"; }, 2, "another"},
        {256, {}, [](ConditionWorld& w) { Widget(w, 29).text = ""; }, 2, "empty"},
        {256, {}, [](ConditionWorld& w) { Widget(w, 29).text = "10000001"; }, 2, "no second field"},
        {256,
         {},
         [](ConditionWorld& w) { Widget(w, 29).text = "10000001|-4|9"; },
         -4,
         "third field ignored"},
        {256,
         {},
         [](ConditionWorld& w) { Widget(w, 29).text = "10000001|99999999999"; },
         2147483647,
         "held at the int32 range"},
        {263, {}, [](ConditionWorld& w) { Widget(w, 10).widgetFlagA = 1; }, 1, "flag A of 10"},
        {275,
         {},
         [](ConditionWorld& w) {
             // Both marks are needed: the following row sets flag B on a hidden widget and gets 0.
             Widget(w, 17).visible = 1;
             Widget(w, 17).widgetFlagB = 1;
         },
         1,
         "17 visible with flag B"},
        {275, {}, [](ConditionWorld& w) { Widget(w, 17).widgetFlagB = 1; }, 0, "17 hidden"},
        {370, {}, nullptr, 0, "no tips widget"},
        {370,
         {},
         [](ConditionWorld& w) {
             // Static for the same reason as the screen above. Each setup has its own object, so
             // the idle mark made here is not seen by the row for 371.
             static TestTips tips;
             tips.idle = true;
             w.hudWidgets.tips[1] = &tips;
         },
         1,
         "idle"},
        {371,
         {},
         [](ConditionWorld& w) {
             static TestTips tips;
             tips.noPending = true;
             w.hudWidgets.tips[18] = &tips;
         },
         1,
         "nothing pending"},
        {386, {}, [](ConditionWorld& w) { Widget(w, 19).widgetFlagC = 1; }, 1, "flag C of 19"},
    });
}

// 194 and 195 read the current screen's current control button; 195 only
// for the object that owns the hero's status bit 8. 197 and 372 ask the
// screen's type.
TEST(ServiceConditions, TheCurrentScreensControls) {
    ConditionWorld world;
    TestScreen screen;
    screen.type = IGameScreen::kIngameHudType;
    screen.currentControl = 4;
    // The button starts pressed but disabled, to show that 194 wants both: it answers 0 until
    // enabled is set below with nothing else changed.
    screen.buttons[4].enabled = 0;
    screen.buttons[4].pressed = 1;
    // Button 8 is not the current control. Condition 372 reads it for argument 0, which makes 23
    // an unmistakable answer.
    screen.buttons[8].buttonValue = 23;
    EXPECT_EQ(world.Evaluate(194), 0);  // no screen
    EXPECT_EQ(world.Evaluate(197, {I(3)}), 0);
    world.menus.screen = &screen;
    EXPECT_EQ(world.Evaluate(194), 0);
    screen.buttons[4].enabled = 1;
    EXPECT_EQ(world.Evaluate(194), 1);
    EXPECT_EQ(world.Evaluate(195), 0);  // status bit 8 clear
    // The bit alone is not enough for 195; the owner's id is tried wrong first and then right, so
    // each part of the test is seen to matter.
    world.hero->stateFlags = 8;
    world.hero->flagOwnerId = world.other->id;
    EXPECT_EQ(world.Evaluate(195), 0);  // owned by another object
    world.hero->flagOwnerId = world.self->id;
    EXPECT_EQ(world.Evaluate(195), 1);
    EXPECT_EQ(world.Evaluate(197, {I(3)}), 1);
    EXPECT_EQ(world.Evaluate(197, {I(4)}), 0);
    EXPECT_EQ(world.Evaluate(372, {I(0)}), 23);
    // Without an argument 372 answers 0, so a missing argument is not treated as 0 here, unlike
    // condition 254 in the flag test below.
    EXPECT_EQ(world.Evaluate(372), 0);
    // Button and argument stay as they were when 23 came back; the changed screen type alone
    // brings the 0.
    screen.type = 2;
    EXPECT_EQ(world.Evaluate(372, {I(0)}), 0);
}

// 253 answers 1 when the gauge's band changed since the last evaluation by
// any object, and stores the new band.
TEST(ServiceConditions, GaugeBandChangesOncePerBand) {
    ConditionWorld world;
    HudWidgetState& gauge = Widget(world, 23);
    // With a maximum of 200 the value can sit on half percents: 61 is 30.5 and is cut to 30,
    // staying in its band, while 62 is 31 and enters the next.
    gauge.gaugeMax = 200;
    // The steps form one sequence, since each expected answer depends on the band left by the step
    // before. The first expects 0 at value 0, so the stored band must be that of an empty gauge
    // when the test starts; inserting or moving a step changes the answers after it.
    struct Step {
        int32_t value;
        int32_t expected;
    };
    // Of 200: 45 %, 20 %, 30 %, 30.5 % (30), 31 %, 61 %, 200 % (held at 100),
    // 0.5 % (0) and 1 %.
    const Step steps[] = {{0, 0},   {90, 1},  {90, 0},  {40, 1},  {60, 0}, {61, 0}, {62, 1},
                          {122, 1}, {123, 0}, {400, 0}, {200, 0}, {1, 1},  {2, 1}};
    CGraphState state(nullptr);
    bool onOther = false;
    for (const Step& step : steps) {
        gauge.gaugeValue = step.value;
        // The asking object alternates to prove that the band is shared. The first 90 is asked by
        // the other object and answers 1; the second 90 is asked by self, which last saw 0, and
        // still answers 0. A band kept per object would give 1 there.
        CGameObject& asking = onOther ? *world.other : *world.self;
        EXPECT_EQ(EvaluateObjectCondition(asking, state, 253, {}), step.expected) << step.value;
        onOther = !onOther;
    }
}

// 385 hides widget 19 when its flag C is set, and says so.
TEST(ServiceConditions, FlaggedWidgetIsHiddenByTheCondition) {
    ConditionWorld world;
    HudWidgetState& widget = Widget(world, 19);
    EXPECT_EQ(world.Evaluate(385), 0);
    // With the flag clear the condition must not touch the menus at all, not merely answer 0.
    EXPECT_TRUE(world.log.empty());
    widget.widgetFlagC = 1;
    EXPECT_EQ(world.Evaluate(385), 1);
    // The whole log is compared, so a second hide or any other logged call would fail as well.
    EXPECT_EQ(world.log, TestLog{"menus.HideWidget 19"});
}

// Percentages and float values are cut toward zero here, and rows with a missing maximum or a
// missing partner mark expect 0.
TEST(ServiceConditions, TutorialsCameraAndGameServices) {
    // Condition 379 tests its argument as a mask on tutorialFlags: 6 & 2 leaves 2 and answers 1,
    // while 1 & 2 leaves nothing and answers 0. For 118 just the low byte of the skill state
    // counts, so 0x100 answers 0 and 0x101 answers 1.
    RunConditionRows({
        {33, {}, [](ConditionWorld& w) { w.progress.tutorialFlag = 1; }, 1, "tutorial flag"},
        {76, {}, [](ConditionWorld& w) { w.progress.globalValue = 5; }, 5, "global value"},
        {143, {}, [](ConditionWorld& w) { w.progress.globalValue = 5; }, 0, "not 0"},
        {143, {}, nullptr, 1, "0"},
        {118, {}, [](ConditionWorld& w) { w.progress.skillStates[13] = 0x100; }, 0, "low byte 0"},
        {118, {}, [](ConditionWorld& w) { w.progress.skillStates[13] = 0x101; }, 1, "low byte set"},
        {189,
         {},
         [](ConditionWorld& w) {
             w.progress.holdingObject = true;
             w.progress.holderFlagged = true;
         },
         1,
         "flagged holder"},
        {190, {}, nullptr, 1, "nothing held"},
        {190,
         {},
         [](ConditionWorld& w) {
             // The same state that makes 189 answer 1 makes 190 answer 0, while holding nothing
             // satisfies 190.
             w.progress.holdingObject = true;
             w.progress.holderFlagged = true;
         },
         0,
         "held and not ready"},
        {191,
         {},
         [](ConditionWorld& w) {
             // The value counts once an object is held by a flagged holder; the next row sets 7.9
             // without that and gets 0.
             w.progress.holdingObject = true;
             w.progress.holderFlagged = true;
             w.progress.holderValue = 7.9f;
         },
         7,
         "holder value truncated"},
        {191, {}, [](ConditionWorld& w) { w.progress.holderValue = 7.9f; }, 0, "not flagged"},
        {203, {}, [](ConditionWorld& w) { w.progress.tutorialFlags = 0x4000; }, 1, "0x4000"},
        {204, {}, [](ConditionWorld& w) { w.progress.modeFlag = 1; }, 1, "mode flag"},
        {242, {I(4)}, [](ConditionWorld& w) { w.progress.skillStates[4] = 2; }, 1, "skill 4"},
        {242, {I(5)}, nullptr, 0, "unknown skill"},
        {243,
         {I(1), I(2)},
         [](ConditionWorld& w) {
             // The key is the two arguments in the order given, first 1 and then 2.
             w.progress.skillPairValues[{1, 2}] = 9;
         },
         9,
         "pair value"},
        {244, {}, nullptr, 1, "normal time scale"},
        {245,
         {},
         [](ConditionWorld& w) {
             w.progress.xp = 2;
             w.progress.maxXp = 3;
         },
         66,
         "share truncated"},
        {245,
         {},
         [](ConditionWorld& w) {
             // Multiplying by 100 first gives 200000000000, far above the int32 limit of
             // 2147483647, so the share has to be worked out in a wider type to come to 100.
             w.progress.xp = 2000000000;
             w.progress.maxXp = 2000000000;
         },
         100,
         "no overflow"},
        {245, {}, [](ConditionWorld& w) { w.progress.xp = 5; }, 0, "no maximum: no division"},
        {379, {I(6)}, [](ConditionWorld& w) { w.progress.tutorialFlags = 2; }, 1, "bits"},
        {379, {I(1)}, [](ConditionWorld& w) { w.progress.tutorialFlags = 2; }, 0, "bits clear"},
        {393, {}, [](ConditionWorld& w) { w.gameCamera.defaultMode = true; }, 1, "default mode"},
        {395, {}, [](ConditionWorld& w) { w.gameCamera.defaultMode = true; }, 0, "not settled"},
        {395, {}, [](ConditionWorld& w) { w.gameCamera.settled = true; }, 1, "settled"},
    });
}

// 254: a clear flag is set and answers 0, a set one answers 1; the table is
// shared by every object, and flag 7 is the one the music toggle uses.
TEST(ServiceConditions, OneShotFlags) {
    ConditionWorld world;
    CGraphState state(nullptr);
    // This expects flag 7 to be clear when the test begins, as line by line below flag 0 is too.
    // Another test that sets either one and leaves it set would turn the 0 into 1.
    EXPECT_EQ(world.Evaluate(254, {I(7)}), 0);
    EXPECT_EQ(EvaluateObjectCondition(*world.other, state, 254, {I(7)}), 1);
    // ASSERT rather than EXPECT, because the pointer is dereferenced right after and the test must
    // stop if it is null.
    ASSERT_NE(OneShotFlag(7), nullptr);
    *OneShotFlag(7) = 0;  // as the music toggle clears it
    EXPECT_EQ(world.Evaluate(254, {I(7)}), 0);
    // Called without arguments the condition sets flag 0, and the explicit 0 in the next check
    // finds it already set.
    EXPECT_EQ(world.Evaluate(254), 0);  // no argument: flag 0
    EXPECT_EQ(world.Evaluate(254, {I(0)}), 1);
    // Outside the table: 1, nothing written.
    EXPECT_EQ(world.Evaluate(254, {I(-1)}), 1);
    // The count is the first index past the table, so this checks the upper edge exactly; the next
    // check takes the largest int32.
    EXPECT_EQ(world.Evaluate(254, {I(kOneShotFlagCount)}), 1);
    EXPECT_EQ(world.Evaluate(254, {I(2147483647)}), 1);
    EXPECT_EQ(OneShotFlag(-1), nullptr);
    EXPECT_EQ(OneShotFlag(kOneShotFlagCount), nullptr);
}

// Without the HUD, the menus, the quests and the progress services the
// conditions that read them answer their values for missing things.
TEST(ServiceConditions, MissingServicesGiveTheRowsDefaults) {
    ConditionWorld world;
    // The services are taken away after the world is built, and conditions must test each pointer
    // before use.
    world.manager->Services().hud = nullptr;
    world.manager->Services().menus = nullptr;
    world.manager->Services().quests = nullptr;
    world.manager->Services().progress = nullptr;
    world.manager->Services().gameCamera = nullptr;
    // The object does name a quest, so the -1 of 36 and 462 is due to the absent quest service and
    // not to an empty name.
    world.self->names[2] = FixedString("Q");
    // Each pair is a condition and its expected answer. Several match the rows above for things
    // that are absent: 81 gives 100 as with no quest, 364 counts as complete, 202 takes widget 53
    // as not visible, 256 gives 2 and 190 holds nothing.
    const std::pair<int32_t, int32_t> rows[] = {
        {36, -1}, {81, 100}, {255, -1}, {364, 1}, {406, -1}, {462, -1}, {66, 1},
        {192, 1}, {202, 1},  {206, 1},  {220, 0}, {253, 0},  {256, 2},  {385, 0},
        {143, 1}, {190, 1},  {33, 0},   {245, 0}, {393, 0},  {197, 0},  {90, 0},
    };
    for (const auto& [id, expected] : rows) {
        // Every condition gets two zero arguments, whether it reads them or not, so one loop
        // serves all; the number in the message tells which pair failed.
        EXPECT_EQ(world.Evaluate(id, {I(0), I(0)}), expected) << "condition " << id;
    }
}
