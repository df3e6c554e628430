// The conditions about objects, their components, the hero and its
// controls, and the shared random values: each row sets up a world, asks one
// condition and checks the answer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <set>

#include "catalogue_doubles.h"
#include "object_state.h"

namespace {

constexpr int32_t kHero = kPlayerObjectId;

// A graph state that reports itself finished.
class FinishedState : public CObjectState {
public:
    // The override below ignores its host and reads no member, so the state can stand on its own
    // with a null graph pointer.
    FinishedState() : CObjectState(nullptr) {}
    // This is what condition 37 asks of the state it is handed; the constant answer lets a test
    // see the finished case without running a graph to its end.
    bool IsFinished(IScriptHost&) override { return true; }
};

}  // namespace

// The 235 ids without a body, and the ids just outside the catalogue, answer
// 0 even on a world where every value the catalogue reads is set.
TEST(ObjectConditions, IdsWithoutABodyAnswerZero) {
    // Each pair is a first and last id, both included, so {42, 43} stands for two ids and {96, 96}
    // for one. The five ids outside the catalogue are 32, 478, -5, 0 and 1000, listed after {465,
    // 473}. The order of the pairs has no effect on the result.
    const std::vector<std::pair<int32_t, int32_t>> ranges = {
        {42, 43},   {46, 58},   {60, 65},   {67, 75},   {96, 96},   {105, 115},  {117, 117},
        {119, 125}, {128, 128}, {130, 130}, {132, 132}, {138, 142}, {144, 144},  {148, 162},
        {164, 171}, {174, 188}, {215, 217}, {227, 227}, {230, 230}, {257, 262},  {264, 265},
        {276, 276}, {279, 282}, {285, 289}, {291, 292}, {299, 315}, {317, 329},  {332, 335},
        {342, 342}, {347, 359}, {387, 392}, {399, 400}, {404, 404}, {409, 409},  {412, 457},
        {465, 473}, {32, 32},   {478, 478}, {-5, -5},   {0, 0},     {1000, 1000}};
    // The values set below differ from 0, so an id in the table that read one of them would show
    // up as a wrong answer instead of passing on an untouched default.
    ConditionWorld world;
    world.self->scriptValue = 5;
    world.self->distanceValue = 7;
    world.self->combat = std::make_unique<CCombat>(world.self);
    world.self->combat->graphValueC = 9;
    world.self->combat->graphBits = 1;
    world.hero->behaviourMode = 3;
    world.progress.tutorialFlag = 1;
    world.quests.qmValueA = 4;
    int32_t count = 0;
    // One world serves the whole table: the setup above is made once and holds as long as the ids
    // asked change nothing in it.
    for (const auto& [first, last] : ranges) {
        for (int32_t id = first; id <= last; ++id) {
            // Two integers go along with each question, so a condition that wants arguments cannot
            // answer 0 merely because it got none.
            EXPECT_EQ(world.Evaluate(id, {I(1), I(1)}), 0) << "condition " << id;
            ++count;
        }
    }
    // The total guards the table itself: a range lost, doubled or widened by mistake changes the
    // 240 and fails here, even if the ids asked still answer 0.
    EXPECT_EQ(count, 235 + 5);
    // 265 reads nothing: graph value C is 298's.
    EXPECT_EQ(world.Evaluate(298), 9);
}

// RunConditionRows builds a new world for each row, so a setup cannot leak into the next row, and
// a null setup asks the world as constructed. In the arguments, 0 names the asking object and 1
// the hero; 12345 and 7 name no object. That 12345 is also the number of kPlainTypeId has no
// bearing, as types and ids are separate.
TEST(ObjectConditions, TheObjectAndWhatItNames) {
    // Several rows fix where a fraction is dropped. In 103 a height of 120.9 becomes 120 before
    // the subtraction, giving |120 - 500| = 380; subtracting first would give 379.1 and so 379.
    // Defaults differ by condition as well: a missing object gives 100000 for 44 and 283, 100 for
    // 131, and 1 for 232, 235 and 236.
    RunConditionRows({
        {34, {}, [](ConditionWorld& w) { w.hero->markedObjectId = w.self->id; }, 0, "no argument"},
        {34, {I(0)}, [](ConditionWorld& w) { w.hero->markedObjectId = w.self->id; }, 1, "marked"},
        {34,
         {I(kOther)},
         [](ConditionWorld& w) { w.hero->markedObjectId = w.self->id; },
         0,
         "another object"},
        {35, {}, [](ConditionWorld& w) { w.self->scriptValue = -12; }, -12, "script value"},
        {38, {}, nullptr, 0, "no animation component"},
        {39, {T("")}, nullptr, 0, "no animation component"},
        {40, {}, [](ConditionWorld& w) { w.self->tagText = "tag"; }, 0, "no argument"},
        {40, {I(0), T("tag")}, [](ConditionWorld& w) { w.self->tagText = "tag"; }, 1, "equal"},
        {40, {I(0), T("TAG")}, [](ConditionWorld& w) { w.self->tagText = "tag"; }, 0, "byte-wise"},
        {41, {}, [](ConditionWorld& w) { w.self->switchWindow = 1; }, 1, "switch request"},
        {44,
         {I(kOther)},
         [](ConditionWorld& w) { w.other->position.z = -250.7f; },
         250,
         "height difference"},
        {44, {I(kOther), I(1)}, nullptr, 100000, "two arguments"},
        {44, {}, nullptr, 100000, "no argument"},
        {44, {I(12345)}, nullptr, 100000, "no such object"},
        {59,
         {},
         [](ConditionWorld& w) {
             // The object stands at the origin, so the distance is sqrt(9 + 16 + 144) = 13.
             // Leaving out the height would give 5, which makes this row tell a spatial measure
             // from a planar one.
             w.self->targetPoint = {3.0f, 4.0f, 12.0f};
         },
         13,
         "to the target point"},
        {77, {}, [](ConditionWorld& w) { w.self->behaviourMode = 6; }, 6, "behaviour mode"},
        {80,
         {I(1), I(kOther)},
         [](ConditionWorld& w) {
             // With two references the distance runs from the first to the second, here from the
             // hero to the other object; the asking object takes no part.
             w.hero->position = {0.0f, 0.0f, 0.0f};
             // One unit on each axis gives sqrt 3, about 1.73. Truncation makes it 1, where
             // rounding would make it 2.
             w.other->position = {1.0f, 1.0f, 1.0f};
         },
         1,
         "sqrt 3 truncated"},
        {85,
         {I(kOther)},
         [](ConditionWorld& w) {
             // With height left out, the facing (0, 2) normalises to (0, 1). Its dot product with
             // the hero's offset (7, -3.25) is -3.25, and the answer is ten times that, truncated
             // toward zero: -32.5 becomes -32. Without normalising it would be -65.
             w.other->forward = {0.0f, 2.0f, 5.0f};
             // The 7 lies at right angles to the facing and adds nothing, and the height of 100
             // must not count, or it would swamp the small negative result.
             w.hero->position = {7.0f, -3.25f, 100.0f};
         },
         -32,
         "behind the object, normalised facing"},
        {85,
         {I(kOther)},
         [](ConditionWorld& w) {
             // A facing straight up has no length on the plane, so dividing by that length would
             // divide by zero. Kept as (0, 0), it gives a product of 0 for whatever offset the
             // hero has.
             w.other->forward = {0.0f, 0.0f, 1.0f};
             w.hero->position = {7.0f, -3.0f, 100.0f};
         },
         0,
         "zero facing left as is"},
        {98, {}, [](ConditionWorld& w) { w.self->scriptFlagD = 1; }, 1, "flag D"},
        {100,
         {},
         [](ConditionWorld& w) { ConditionWorld::GiveMotion(*w.self).speed = 99.9f; },
         99,
         "speed"},
        {100, {}, nullptr, 0, "no motion component"},
        {101, {}, [](ConditionWorld& w) { w.self->linkedObjectId = 4; }, 1, "linked"},
        {101,
         {I(kOther)},
         [](ConditionWorld& w) { w.self->linkedObjectId = 4; },
         0,
         "the other is not"},
        {102, {}, nullptr, 0, "no motion: no height above ground"},
        {103, {}, [](ConditionWorld& w) { w.self->position.z = 120.9f; }, 380, "|120 - 500|"},
        {103,
         {I(kOther)},
         [](ConditionWorld& w) { w.other->position.z = 700.0f; },
         200,
         "another object"},
        {104, {}, nullptr, 999999, "no combat target"},
        {104,
         {},
         [](ConditionWorld& w) {
             // GiveCombat returns the component it made or found, which lets the target be set in
             // the same statement. The target is a plain pointer to an object that the world's
             // manager owns.
             ConditionWorld::GiveCombat(*w.self, 1, 1).target = w.other;
             // On the plane this is the 3-4-5 triangle scaled by ten, hence 50. With the height of
             // 900 counted, the answer would be about 901.
             w.other->position = {30.0f, 40.0f, 900.0f};
         },
         50,
         "planar"},
        {131,
         {I(kOther)},
         [](ConditionWorld& w) { w.self->distanceValue = 33; },
         33,
         "one argument reads this object"},
        {131,
         {I(kOther), I(0)},
         [](ConditionWorld& w) { w.other->distanceValue = 44; },
         44,
         "two arguments read the reference"},
        {131, {I(12345), I(0)}, nullptr, 100, "no object"},
        {135, {I(12345)}, nullptr, 0, "no object"},
        {136, {I(12345)}, nullptr, 0, "no object"},
        {145,
         {},
         [](ConditionWorld& w) {
             // The target needs a combat component of its own, since whether it lives is read from
             // its hit points; the next line gives it one point.
             ConditionWorld::GiveCombat(*w.self, 1, 1).target = w.other;
             ConditionWorld::GiveCombat(*w.other, 1, 1);
         },
         1,
         "live target"},
        {145,
         {},
         [](ConditionWorld& w) {
             ConditionWorld::GiveCombat(*w.self, 1, 1).target = w.other;
             // The target pointer is still set, but its hit points are 0. Compared with the row
             // before, that is the sole difference, so having a target is not enough for 145.
             ConditionWorld::GiveCombat(*w.other, 0, 1);
         },
         0,
         "dead target"},
        {146,
         {},
         [](ConditionWorld& w) { ConditionWorld::GiveCombat(*w.self, 1, 1).target = w.hero; },
         1,
         "targets the hero"},
        {146, {}, nullptr, 0, "no combat"},
        {147,
         {},
         [](ConditionWorld& w) { ConditionWorld::GiveMotion(*w.self).fallTimeMs = 100; },
         1,
         "100 ms"},
        {147,
         {},
         [](ConditionWorld& w) { ConditionWorld::GiveMotion(*w.self).fallTimeMs = 101; },
         0,
         "101 ms"},
        {163,
         {},
         [](ConditionWorld& w) {
             ConditionWorld::GiveCombat(*w.self, 1, 1).target = w.other;
             // The airborne mark sits on the target's component and not on the asking object's, so
             // the condition has to follow the target to find it.
             ConditionWorld::GiveCombat(*w.other, 1, 1).airborne = 1;
         },
         1,
         "target in the air"},
        {163,
         {T("x")},
         [](ConditionWorld& w) {
             // A text argument is not taken as a reference and falls back to the asking object,
             // whose target is in the air. The setup is the same as in the rows around it, so the
             // argument alone decides.
             ConditionWorld::GiveCombat(*w.self, 1, 1).target = w.other;
             ConditionWorld::GiveCombat(*w.other, 1, 1).airborne = 1;
         },
         1,
         "a text argument names this object"},
        {163,
         {I(kOther)},
         [](ConditionWorld& w) {
             // Here the reference is an object whose own combat component has no target. The
             // asking object's airborne target must not be used in its place.
             ConditionWorld::GiveCombat(*w.self, 1, 1).target = w.other;
             ConditionWorld::GiveCombat(*w.other, 1, 1).airborne = 1;
         },
         0,
         "the other has no target"},
        {172, {}, [](ConditionWorld& w) { w.self->scriptMarkFlag = 1; }, 1, "mark flag"},
        {173, {I(kOther)}, nullptr, 0, "the base class reports 0"},
        {224, {I(kOther)}, [](ConditionWorld& w) { w.other->active = 0; }, 0, "inactive"},
        {224, {I(kOther)}, nullptr, 1, "active"},
        {224, {I(7)}, nullptr, 0, "reference 7 names none"},
        {225, {I(7)}, nullptr, 1, "reference 7 names none"},
        {225, {I(kOther)}, nullptr, 0, "exists"},
        {228,
         {I(0)},
         [](ConditionWorld& w) {
             // The type is checked on the combat target and not on the asking object. The two rows
             // after this one repeat the setup and change the argument alone.
             ConditionWorld::GiveCombat(*w.self, 1, 1).target = w.other;
             w.other->typeId = 30006;
         },
         1,
         "target of type 30006"},
        {228,
         {I(1)},
         [](ConditionWorld& w) {
             ConditionWorld::GiveCombat(*w.self, 1, 1).target = w.other;
             w.other->typeId = 30006;
         },
         0,
         "argument other than 0"},
        {228,
         {T("0")},
         [](ConditionWorld& w) {
             // The text "0" is not converted to the integer 0, so it is refused like a wrong
             // number.
             ConditionWorld::GiveCombat(*w.self, 1, 1).target = w.other;
             w.other->typeId = 30006;
         },
         0,
         "not an integer"},
        {229, {}, [](ConditionWorld& w) { w.self->scriptFlagA = 1; }, 1, "flag A of this object"},
        {232, {I(kOther)}, [](ConditionWorld& w) { w.other->defeated = 1; }, 1, "defeated"},
        {232, {I(kOther)}, nullptr, 0, "standing"},
        {232, {I(12345)}, nullptr, 1, "missing"},
        {232,
         {I(12345)},
         [](ConditionWorld& w) {
             // The asking object carries the quest's name in name slot 2, and that is how the
             // condition gets from the object to the quest. The id 12345 alone would answer 1 for
             // a missing object, as the row above shows; with the quest's target in its place the
             // other object is found standing, hence 0.
             w.self->names[2] = FixedString("Q");
             w.quests.GetQuest("Q")->isRandom = true;
             w.quests.GetQuest("Q")->targetId = kOther;
         },
         0,
         "the generated quest's target replaces the id"},
        {233,
         {I(kOther), I(kThird), I(1)},
         [](ConditionWorld& w) {
             // The answer is the hit points themselves, 17, and not the share of the maximum,
             // which would be 85.
             ConditionWorld::GiveCombat(*w.other, 17, 20);
             w.third->defeated = 1;
             // Argument 1 names the hero, so he has to be defeated too. If he stood there would be
             // two standing, and the answer would be the fallback 100.
             w.hero->defeated = 1;
         },
         17,
         "the one standing"},
        {233, {I(kOther), I(kThird)}, nullptr, 100, "two standing"},
        {233, {}, nullptr, 100, "no arguments"},
        {234,
         {I(kOther), I(kThird), I(12345)},
         [](ConditionWorld& w) { w.third->defeated = 1; },
         1,
         "one standing, one missing"},
        {234, {}, nullptr, 0, "no arguments"},
        {235, {I(12345)}, nullptr, 1, "no object"},
        {235, {I(kOther)}, nullptr, 0, "exists"},
        {236,
         {I(kOther), I(50)},
         [](ConditionWorld& w) { ConditionWorld::GiveCombat(*w.other, 50, 100); },
         1,
         "at the percentage"},
        {236,
         {I(kOther), I(49)},
         [](ConditionWorld& w) { ConditionWorld::GiveCombat(*w.other, 50, 100); },
         0,
         "above it"},
        {236,
         {I(kOther), I(100)},
         [](ConditionWorld& w) { ConditionWorld::GiveCombat(*w.other, 2000000000, 2000000000); },
         1,
         "no overflow"},
        {236, {I(12345), I(0)}, nullptr, 1, "missing"},
        {238, {I(kOther)}, [](ConditionWorld& w) { w.other->classFlagA = 1; }, 1, "class flag A"},
        {246, {}, [](ConditionWorld& w) { ConditionWorld::GiveCombat(*w.self, 9, 10); }, 1, "hurt"},
        {246,
         {},
         [](ConditionWorld& w) { ConditionWorld::GiveCombat(*w.self, 10, 10); },
         0,
         "whole"},
        {248, {I(12345)}, nullptr, 0, "no object"},
        {271, {}, [](ConditionWorld& w) { w.self->classValue = 71; }, 71, "class value"},
        {283,
         {I(kOther)},
         [](ConditionWorld& w) {
             // The offset lies along y and z: sqrt(36 + 64) = 10. The plane alone would give 6, so
             // 283 measures in space.
             w.other->position = {0.0f, 6.0f, 8.0f};
         },
         10,
         "distance"},
        {283, {I(kOther), I(0)}, nullptr, 100000, "two arguments"},
        {283, {I(7)}, nullptr, 100000, "no object"},
        {284, {I(kOther), T("none")}, nullptr, 0, "no such node"},
        {293,
         {},
         [](ConditionWorld& w) { ConditionWorld::GiveMotion(*w.self).fallTimeMs = 101; },
         1,
         "falling long"},
        {293,
         {},
         [](ConditionWorld& w) { ConditionWorld::GiveMotion(*w.self).fallTimeMs = 100; },
         0,
         "not yet"},
        {294,
         {},
         [](ConditionWorld& w) { ConditionWorld::GiveMotion(*w.self).fallTimeMs = 345; },
         345,
         "fall time"},
        {294, {}, nullptr, 0, "no motion component"},
        {296,
         {},
         [](ConditionWorld& w) { ConditionWorld::GiveCombat(*w.self, 1, 1).graphBits = 3; },
         1,
         "bit 1"},
        {296,
         {},
         [](ConditionWorld& w) { ConditionWorld::GiveCombat(*w.self, 1, 1).graphBits = 2; },
         0,
         "bit 2 only"},
        {297,
         {I(kOther)},
         [](ConditionWorld& w) {
             // Both objects get hit points, and different ones, so the answer tells which of them
             // was read: 8 for the referenced object, 5 for the asking one.
             ConditionWorld::GiveCombat(*w.self, 5, 9);
             ConditionWorld::GiveCombat(*w.other, 8, 9);
         },
         8,
         "the referenced object"},
        {297,
         {I(kOther)},
         [](ConditionWorld& w) { ConditionWorld::GiveCombat(*w.self, 5, 9); },
         5,
         "no combat there: this object"},
        {297,
         {T("2")},
         [](ConditionWorld& w) {
             // Same values as in the row for the integer reference; the text "2" sends the
             // question back to the asking object.
             ConditionWorld::GiveCombat(*w.self, 5, 9);
             ConditionWorld::GiveCombat(*w.other, 8, 9);
         },
         5,
         "not an integer: this object"},
        {298,
         {},
         [](ConditionWorld& w) { ConditionWorld::GiveCombat(*w.self, 1, 1).graphValueC = -4; },
         -4,
         "graph value C"},
        {330, {I(kOther)}, [](ConditionWorld& w) { w.other->classValueB = 30; }, 30, "referenced"},
        {330,
         {I(kOther), I(0)},
         [](ConditionWorld& w) {
             // The two objects hold neighbouring values to tell them apart. The rule is the
             // reverse of 131: there one argument reads the asking object and two read the
             // reference, here one argument reads the reference and two read the asking object.
             w.other->classValueB = 30;
             w.self->classValueB = 31;
         },
         31,
         "two arguments: this object"},
        {331, {}, [](ConditionWorld& w) { w.self->linkedObjectId = 88; }, 88, "linked id"},
        {336, {I(10000001)}, nullptr, 1, "own id"},
        {336, {I(kOther)}, nullptr, 0, "other id"},
        {337, {T("fire")}, nullptr, 0, "no effect"},
        {374,
         {I(kOther)},
         [](ConditionWorld& w) {
             // The referenced height is taken from the asking object's: 10 - 30.5 = -20.5.
             // Truncating toward zero gives -20, where rounding down would give -21.
             w.self->position.z = 10.0f;
             w.other->position.z = 30.5f;
         },
         -20,
         "signed, truncated toward zero"},
        {374, {}, nullptr, 0, "no argument"},
        {375, {}, [](ConditionWorld& w) { w.hero->position.y = -7.5f; }, 7, "|dy| to the hero"},
        {378, {I(kOther)}, nullptr, 1, "not fading"},
        {378,
         {I(kOther)},
         [](ConditionWorld& w) { w.other->StartAlphaFade(100, 0.0f); },
         0,
         "fading"},
        {378,
         {I(kOther)},
         [](ConditionWorld& w) {
             // The fade aims at alpha 0. Starting it alone answers 0, as in the row before; the
             // next line then moves the current alpha to half the tolerance, which counts as
             // arrived.
             w.other->StartAlphaFade(100, 0.0f);
             w.other->alphaCurrent = 0.0000005f;
         },
         1,
         "within 0.000001 of the target"},
        {411, {I(kOther)}, [](ConditionWorld& w) { w.other->classFlagB = 1; }, 1, "class flag B"},
        {192, {}, nullptr, 1, "no fade"},
        {193, {}, [](ConditionWorld& w) { w.hudWidgets.fading = true; }, 0, "fading"},
    });
}

// 97 on the plane (squared 5000) and 99 in space (squared 10000): an object
// that has reached or passed its target point has arrived.
TEST(ObjectConditions, ArrivalAtTheTargetPoint) {
    // The target point is the origin in each case, so a position is also the object's offset from
    // it. The last two members are the answers expected from 97 and 99.
    struct Case {
        Vec3 start, position;
        int32_t planar, spatial;
    };
    // Arrival has two grounds: being close enough, or having passed the point as seen from the
    // start. At x = -71 the square 5041 is over 5000 but under 10000, so 99 alone answers 1. At
    // (-50, 0, 90) the plane gives 2500, but space gives 10600. At x = -500 and x = 500 the square
    // is 250000, outside both limits, and the side of the point decides.
    const Case cases[] = {
        {{-1000.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 1, 1},     // on the point: dot 0
        {{-1000.0f, 0.0f, 0.0f}, {-70.0f, 0.0f, 0.0f}, 1, 1},   // 4900 within both
        {{-1000.0f, 0.0f, 0.0f}, {-71.0f, 0.0f, 0.0f}, 0, 1},   // 5041
        {{-1000.0f, 0.0f, 0.0f}, {-50.0f, 0.0f, 90.0f}, 1, 0},  // z counts only in space
        {{-1000.0f, 0.0f, 0.0f}, {-500.0f, 0.0f, 0.0f}, 0, 0},  // on the way
        {{-1000.0f, 0.0f, 0.0f}, {500.0f, 0.0f, 0.0f}, 1, 1},   // passed
    };
    for (const Case& c : cases) {
        ConditionWorld world;
        world.self->targetPoint = {0.0f, 0.0f, 0.0f};
        // The start point gives the direction of travel. Without it, an object 500 units short of
        // the target could not be told from one 500 units beyond it.
        world.self->moveStartPoint = c.start;
        world.self->position = c.position;
        // The position goes into the failure message, because the line number is the same for all
        // the cases.
        EXPECT_EQ(world.Evaluate(97), c.planar) << FormatVec(c.position);
        EXPECT_EQ(world.Evaluate(99), c.spatial) << FormatVec(c.position);
    }
}

TEST(ObjectConditions, StateFinishAnimationAndKeyedList) {
    ConditionWorld world;
    FinishedState finished;
    // The state is passed to the catalogue directly, since the world's Evaluate makes a plain
    // CGraphState of its own and would hide this one.
    EXPECT_EQ(EvaluateObjectCondition(*world.self, finished, 37, {}), 1);
    EXPECT_EQ(world.Evaluate(37), 0);  // a plain graph state never finishes
    // 79 reads the value of the keyed list's entry.
    world.manager->Numbers().push_back({});
    // The id 5 is unlike the entry's place in the list, and the value 77 is unlike both, so the
    // answer shows that the entry is looked up by id and its value returned.
    world.manager->Numbers().back().id = 5;
    world.manager->Numbers().back().value = 77;
    EXPECT_EQ(world.Evaluate(79, {I(5)}), 77);
}

// 295 answers the bit once and clears it; 296 leaves it.
TEST(ObjectConditions, StoredBitIsClearedByTheOneThatConsumesIt) {
    ConditionWorld world;
    CCombat& combat = ConditionWorld::GiveCombat(*world.self, 1, 1);
    // 0x5 is bit 1 and bit 4 together. The second bit is there to show that consuming the first
    // leaves the rest of the word alone.
    combat.graphBits = 0x5;
    EXPECT_EQ(world.Evaluate(296), 1);
    EXPECT_EQ(world.Evaluate(295), 1);
    EXPECT_EQ(world.Evaluate(295), 0);
    EXPECT_EQ(world.Evaluate(296), 0);
    // Clearing bit 1 from 0x5 leaves 0x4; a condition that reset the whole word would leave 0.
    EXPECT_EQ(combat.graphBits, 0x4u);
}

// Evaluate still passes the plain object as the one asking, while the setups mostly write to the
// hero, so these conditions have to find him themselves.
TEST(ObjectConditions, TheHeroAndItsState) {
    // The argument of 129 is a mask and not a bit number: 6 is 4 + 2, so 4 matches and 1 does not.
    // For 410 an index of 0 is a valid link, so it cannot stand for "none". In 384 the stored
    // value is 2^32 + 7, and dropping the upper half leaves 7.
    RunConditionRows({
        {45, {}, nullptr, 0, "up, no revive shield"},
        {45,
         {},
         [](ConditionWorld& w) {
             // 45 answers 1 on two separate grounds: this item effect, in slot 8 and with time
             // left, or hit points of 0 as in the next row.
             w.hero->itemEffectOn[8] = 1;
             w.hero->itemEffectTimeLeft[8] = 100;
         },
         1,
         "revive shield"},
        {45,
         {},
         [](ConditionWorld& w) { ConditionWorld::GiveCombat(*w.hero, 0, 10); },
         1,
         "hit points 0"},
        {66, {}, nullptr, 1, "no in-game HUD"},
        {66, {}, [](ConditionWorld& w) { w.menus.hasIngameHud = true; }, 0, "hero runs no graph"},
        {94,
         {},
         [](ConditionWorld& w) {
             w.hero->formation = std::make_unique<IBattleForm>();
             // 94 counts the ids in the formation, and these two objects have been given no combat
             // component for it.
             w.hero->formation->memberIds = {kOther, kThird};
         },
         2,
         "members"},
        {95, {}, nullptr, 1, "no formation"},
        {95,
         {},
         [](ConditionWorld& w) {
             w.hero->formation = std::make_unique<IBattleForm>();
             w.hero->formation->memberIds = {kOther};
             // 51 of 100 is just above half and answers 0; the following row has 50 of 100 and
             // answers 1, so exactly half belongs to the low side. Having no formation at all
             // answers 1 too.
             ConditionWorld::GiveCombat(*w.other, 51, 100);
         },
         0,
         "first member above half"},
        {95,
         {},
         [](ConditionWorld& w) {
             w.hero->formation = std::make_unique<IBattleForm>();
             w.hero->formation->memberIds = {kOther};
             ConditionWorld::GiveCombat(*w.other, 50, 100);
         },
         1,
         "first member at half"},
        {116, {}, [](ConditionWorld& w) { w.hero->moveSubMode = 3; }, 3, "sub-mode"},
        {126, {}, nullptr, 0, "not grappling"},
        {129, {}, [](ConditionWorld& w) { w.hero->controlBits = 6; }, 0, "no argument"},
        {129, {I(4)}, [](ConditionWorld& w) { w.hero->controlBits = 6; }, 1, "bit set"},
        {129, {I(1)}, [](ConditionWorld& w) { w.hero->controlBits = 6; }, 0, "bit clear"},
        {237,
         {},
         [](ConditionWorld& w) { ConditionWorld::GiveMotion(*w.hero).ground.hit = true; },
         1,
         "on the ground"},
        {247, {}, nullptr, 0, "no animation component"},
        {266, {}, nullptr, 0, "no dock manager"},
        {268, {}, [](ConditionWorld& w) { w.hero->pendingDeath = 1; }, 1, "pending death"},
        {270, {}, [](ConditionWorld& w) { w.hero->stateFlags = 1; }, 1, "flag 1"},
        {273, {}, [](ConditionWorld& w) { w.hero->stateFlags = 1; }, 0, "flag 2 clear"},
        {272, {}, [](ConditionWorld& w) { w.hero->firstMissionTutorial = 1; }, 1, "tutorial"},
        {274,
         {},
         [](ConditionWorld& w) { ConditionWorld::GiveMotion(*w.hero).fallTimeMs = 150; },
         1,
         "hero falling"},
        {277, {}, nullptr, 0, "no animation component"},
        {278, {}, nullptr, 0, "no animation component"},
        {290, {}, [](ConditionWorld& w) { w.hero->finishMoveFlag = 1; }, 1, "finish move"},
        {316, {}, [](ConditionWorld& w) { w.hero->isCarrying = 1; }, 1, "carrying"},
        {367, {}, [](ConditionWorld& w) { w.hero->switchB = 1; }, 1, "switch B"},
        {373, {}, [](ConditionWorld& w) { w.hero->behaviourMode = 8; }, 8, "behaviour mode"},
        {376,
         {I(kOther)},
         [](ConditionWorld& w) {
             CMotionComponent& motion = ConditionWorld::GiveMotion(*w.hero);
             // The ground contact is set together with the id of the object underneath. The next
             // row keeps both and asks about a different object, so a contact alone does not
             // satisfy 376.
             motion.ground.hit = true;
             motion.ground.objectId = kOther;
         },
         1,
         "standing on it"},
        {376,
         {I(kThird)},
         [](ConditionWorld& w) {
             CMotionComponent& motion = ConditionWorld::GiveMotion(*w.hero);
             motion.ground.hit = true;
             motion.ground.objectId = kOther;
         },
         0,
         "standing on another"},
        {377, {I(-1)}, nullptr, 0, "-1 never matches"},
        {380, {}, nullptr, -1, "no dock"},
        {382, {}, nullptr, 0, "not grappling"},
        {383, {}, [](ConditionWorld& w) { w.hero->stateFlags = 1; }, 0, "flag 1 set"},
        {383, {}, nullptr, 1, "flag 1 clear"},
        {384, {}, [](ConditionWorld& w) { w.hero->longValue = 0x100000007LL; }, 7, "low 32 bits"},
        {396, {}, [](ConditionWorld& w) { w.hero->switchD = 1; }, 1, "switch D"},
        {410, {}, [](ConditionWorld& w) { w.hero->linkIndex = 0; }, 1, "link index 0"},
        {410, {}, nullptr, 0, "no link"},
        {475, {}, nullptr, -1, "not perched"},
        {476, {}, nullptr, -1, "no last dock"},
    });
}

// The hero's dock points as 266, 380, 381 and 476 read them: the owner of
// a moving point, -1 for a fixed or vanished one. The perch rows (126, 377,
// 382, 475) need the perch state: without a graph none sees one.
TEST(ObjectConditions, TheHerosDockPoints) {
    ConditionWorld world;
    // The first point moves with the other object and the second is fixed, which covers both kinds
    // of owner the conditions report.
    world.AddDock(40, kOther);
    world.AddDock(41, -1);
    // 266 asks whether the point exists at all. A fixed point is enough for 1, while 99 was never
    // added and answers 0.
    world.hero->dockMoveTargetId = 41;
    EXPECT_EQ(world.Evaluate(266), 1);
    world.hero->dockMoveTargetId = 99;
    EXPECT_EQ(world.Evaluate(266), 0);
    // The answer is the id of the object that carries point 40, not the 40 itself.
    world.hero->dockAtId = 40;
    EXPECT_EQ(world.Evaluate(380), kOther);
    EXPECT_EQ(world.Evaluate(381, {I(kOther)}), 1);
    EXPECT_EQ(world.Evaluate(381, {I(kOther), I(0)}), 0);  // two arguments read -1
    // Point 41 exists but has no carrier, so the answer is -1, the same as with no dock at all.
    world.hero->dockAtId = 41;
    EXPECT_EQ(world.Evaluate(380), -1);
    world.hero->lastDockId = 40;
    EXPECT_EQ(world.Evaluate(476), kOther);
    // The dock id alone does not make the hero perched: the conditions ask for his graph state
    // first, and he runs no graph here.
    world.hero->perchDockId = 40;
    EXPECT_EQ(world.Evaluate(126), 0);
    EXPECT_EQ(world.Evaluate(475), -1);
    EXPECT_EQ(world.Evaluate(91), 0);
}

// 339 to 361 need an integer index of an in-game HUD control.
uint64_t gButtonClock = 0;

TEST(ObjectConditions, ControlButtons) {
    ConditionWorld world;
    // The clock is set on the class and so is shared by the buttons. The counter lives outside the
    // test because the lambda captures nothing.
    CControlBtn::SetClock([] { return gButtonClock; });
    gButtonClock = 1000;
    // The clock and the frame time must advance by the same amount, and the clock first, so that
    // the update sees the time at which its frame ends.
    auto step = [](CControlBtn& b, int32_t ms) {
        gButtonClock += static_cast<uint64_t>(ms);
        b.Update(ms);
    };
    // AddTouchControl places a button at x = 100 * index and y = 100, which is why the touches for
    // index 2 start at (200, 100) and those for index 3 at (300, 100). The reference stays valid
    // when the second button is added, because the map holds pointers to the buttons.
    CControlBtn& button = world.menus.AddTouchControl(2);
    struct Case {
        int32_t id;
        int32_t expected;
    };
    // Just pressed, and dragged at once; the press update counts its frame.
    button.OnTouchBegan({200, 100}, 1);
    button.OnTouchMoved({220, 110}, 1);
    step(button, 16);
    // Read this beside the second table: 339 is 1 just after the press and 0 later, while 340
    // stays 1 as long as the button is down. 344 and 345 change places once the hold becomes long.
    // 360 and 361 both give the 16 ms of the single update.
    const Case pressed[] = {{339, 1}, {340, 1}, {341, 0},  {343, 0}, {344, 1},
                            {345, 0}, {346, 1}, {360, 16}, {361, 16}};
    for (const Case& c : pressed) {
        EXPECT_EQ(world.Evaluate(c.id, {I(2)}), c.expected) << c.id;
        // The same button is asked with indexes that must be refused. The ids that answer other
        // than 0 for the integer 2 are the telling ones: text is not converted, and an unknown or
        // negative index finds no control.
        EXPECT_EQ(world.Evaluate(c.id, {T("2")}), 0) << c.id << " text index";
        EXPECT_EQ(world.Evaluate(c.id, {I(99)}), 0) << c.id << " index outside";
        EXPECT_EQ(world.Evaluate(c.id, {I(-1)}), 0) << c.id << " negative index";
    }
    // Held on for 400 ms more; the long hold shows from the next update.
    step(button, 400);
    // This second update is needed for 345 to turn to 1. It also counts toward the hold: 16 + 400
    // + 16 = 432.
    step(button, 16);
    const Case held[] = {{339, 0}, {340, 1}, {341, 0},   {343, 0},  {344, 0},
                         {345, 1}, {346, 1}, {360, 432}, {361, 432}};
    for (const Case& c : held) {
        EXPECT_EQ(world.Evaluate(c.id, {I(2)}), c.expected) << c.id;
    }
    // Released after a short, undragged press: a tap.
    CControlBtn& tapped = world.menus.AddTouchControl(3);
    tapped.OnTouchBegan({300, 100}, 1);
    step(tapped, 16);
    step(tapped, 120);
    // No time passes between the last update and the release, so the press lasted 16 + 120 = 136
    // ms.
    tapped.OnTouchEnded({300, 100}, 1);
    // The release becomes visible to the conditions through an update. Its own 16 ms are not added
    // to the press.
    step(tapped, 16);
    // 360 and 361 part here: the first falls back to 0 on release, while the second keeps the
    // length of the finished press, 136.
    const Case tap[] = {{339, 0}, {340, 0}, {341, 1}, {343, 1},  {344, 1},
                        {345, 0}, {346, 0}, {360, 0}, {361, 136}};
    for (const Case& c : tap) {
        EXPECT_EQ(world.Evaluate(c.id, {I(3)}), c.expected) << c.id;
    }
    // The clock would outlive this world and its buttons, so the test takes it back before later
    // tests run.
    CControlBtn::SetClock(nullptr);
}

// 90 draws low + r mod (high - low) from the game's own generator; equal
// bounds answer low instead of dividing by zero.
TEST(ObjectConditions, RandomBetweenBounds) {
    ConditionWorld world;
    // A set keeps each value once, so its size tells how many different answers came up.
    std::set<int32_t> seen;
    for (int i = 0; i < 200; ++i) {
        // With low 5 and high 8 the remainder is taken by 3, giving 5, 6 or 7; the upper bound is
        // never drawn. The size check after the loop asks that all three have appeared.
        const int32_t value = world.Evaluate(90, {I(5), I(8)});
        EXPECT_GE(value, 5);
        EXPECT_LE(value, 7);
        seen.insert(value);
    }
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(world.Evaluate(90, {I(4), I(4)}), 4);
    // The distance between these bounds is 4294967295, which does not fit a signed 32-bit integer.
    // The lowest value is written as a subtraction because 2147483648 is too large for an int
    // literal.
    const int32_t wide = world.Evaluate(90, {I(-2147483647 - 1), I(2147483647)});
    EXPECT_GE(wide, -2147483647 - 1);
    // The draws come from the game's generator: the same seed, the same
    // numbers, whatever the process-wide rand() does in between.
    world.progress.random.Seed(99);
    // The wide range makes it unlikely that two unrelated draws agree by chance.
    const int32_t first = world.Evaluate(90, {I(0), I(1000000)});
    world.progress.random.Seed(99);
    std::srand(1);
    EXPECT_EQ(world.Evaluate(90, {I(0), I(1000000)}), first);
}

// 137 keeps one percentage for every object: 0 reads it back once drawn,
// anything else draws anew after reseeding the game's own generator.
TEST(ObjectConditions, SharedPercentage) {
    // Making the world clears the stored percentage, which is what lets the first question with 0
    // draw a number instead of reading one left by another test.
    ConditionWorld world;
    const int32_t drawn = world.Evaluate(137, {I(0)});  // none stored yet: draws
    EXPECT_GE(drawn, 0);
    EXPECT_LT(drawn, 100);
    EXPECT_EQ(world.Evaluate(137, {I(0)}), drawn);
    CGraphState state(nullptr);
    // Another object with another state gets the same number, so the percentage belongs neither to
    // the object nor to its graph.
    EXPECT_EQ(EvaluateObjectCondition(*world.other, state, 137, {I(0)}), drawn);
    // Anything but a lone 0 reseeds the game's generator from the clock in
    // seconds and draws; the process-wide rand() is left alone.
    std::srand(7);
    // This notes what rand() gives first after seed 7, and the next line winds it back. If 137
    // drew from rand() or reseeded it, the comparison further down would be expected to fail.
    const int processFirst = std::rand();
    std::srand(7);
    // A known seed is planted so that leaving it in place can be told from reseeding by the clock.
    world.progress.random.Seed(12345);
    // The second may change during the call, so the time is taken on both sides and each second in
    // between is tried as the seed.
    const time_t before = std::time(nullptr);
    const int32_t value = world.Evaluate(137, {I(1)});
    const time_t after = std::time(nullptr);
    EXPECT_EQ(std::rand(), processFirst);
    // Taken straight after the condition, this shows where it left the generator: one draw past
    // the new seed.
    const int32_t nextDraw = world.progress.random.Next();
    bool reseeded = false;
    for (time_t t = before; t <= after; ++t) {
        CGameRandom clock;
        clock.Seed(static_cast<uint32_t>(t));
        const int32_t first = clock.Next() % 100;
        // A percentage alone would match a wrong seed about once in a hundred tries. Asking for
        // the following draw as well makes a chance match very unlikely, and shows that exactly
        // one number was used.
        reseeded = reseeded || (first == value && clock.Next() == nextDraw);
    }
    EXPECT_TRUE(reseeded);
    // The new draw has replaced the stored percentage, so a lone 0 now reads this one back.
    EXPECT_EQ(world.Evaluate(137, {I(0)}), value);
    // Without arguments, or with two, it draws as well.
    world.progress.random.Seed(1);
    const int32_t fresh = world.Evaluate(137);
    EXPECT_EQ(world.Evaluate(137, {I(0)}), fresh);
}

// 248 refreshes the referenced object's screen rectangle and tap test first:
// a stale touched flag is not answered.
TEST(ObjectConditions, TapTestIsRefreshedBeforeItIsRead) {
    ConditionWorld world;
    // The flag is set by hand while no finger is down, so it is out of date before the question is
    // asked.
    world.self->touched = 1;
    EXPECT_EQ(world.Evaluate(248), 0);  // no touch now
    // Without a model the rectangle is the single pixel (0, 0).
    world.player.touchPressed = true;
    // The touch has to hit that one pixel exactly. The other object has no model either, so the
    // same touch hits it as well.
    world.player.touchX = 0;
    world.player.touchY = 0;
    EXPECT_EQ(world.Evaluate(248), 1);
    EXPECT_EQ(world.Evaluate(248, {I(kOther)}), 1);
    // The finger is still down and has moved five pixels, so the position alone turns the answer
    // to 0.
    world.player.touchX = 5;
    EXPECT_EQ(world.Evaluate(248), 0);
    // The refresh writes its result into the object, so the flag is cleared too and not just left
    // out of the answer.
    EXPECT_EQ(world.self->touched, 0);
}

// 284 measures to the first node of the referenced object's model whose
// name matches ignoring case, at its absolute position.
TEST(ObjectConditions, DistanceToANamedNodeOfAnotherModel) {
    ConditionWorld world;
    SceneNodeRef root = MakeNode("body");
    SceneNodeRef hand = MakeNode("Hand_R");
    root->addChild(hand.get());
    root->setPosition(Vec3(0.0f, 40.0f, 0.0f));
    // A child's position is relative to its parent, so the hand ends up at (30, 40, 0), which is
    // 50 from the origin. Reading the relative position would give 30.
    hand->setPosition(Vec3(30.0f, 0.0f, 0.0f));
    // This must follow the linking and both moves, because the absolute positions that 284
    // measures to are worked out here.
    root->recomputeAbsoluteTransform(true, true);
    world.other->sceneNode = root;
    world.self->position = Vec3(0.0f, 0.0f, 0.0f);
    EXPECT_EQ(world.Evaluate(284, {I(kOther), T("hand_r")}), 50);
    // The root itself takes part in the search, at its distance of 40, and not just its children.
    EXPECT_EQ(world.Evaluate(284, {I(kOther), T("BODY")}), 40);
    // An unknown name answers 0, unlike the 100000 that 283 gives for a missing object, so a graph
    // that tests for "near" sees a missing node as near.
    EXPECT_EQ(world.Evaluate(284, {I(kOther), T("foot")}), 0);
    // The object lets go of the model before the tree is taken apart, so it does not keep a
    // reference to a root without its children.
    world.other->sceneNode = SceneNodeRef();
    root->removeAll();
}
