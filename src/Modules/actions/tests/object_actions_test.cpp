// The action dispatch (its range, the ignored ids, which ids have bodies)
// and the conventions every action body shares.
#include "object_actions.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <set>
#include <vector>

#include "action_fixture.h"

namespace {

// Checks action dispatch with two kinds of table: a local one filled with a recording handler, and
// the shared `BaseActionTable()`, which is only looked up. The fixture tests run actions on real
// objects and then compare object fields and the world log with their starting state. The
// remaining tests call the `action::` helpers directly, pinning how texts, numbers, random values,
// vectors and references are read. `gCalls` outlives a single test, so a test that uses it must
// clear it first.
std::vector<int32_t> gCalls;
void RecordCall(const ActionCall& call) {
    gCalls.push_back(call.id);
}

}  // namespace

TEST(ActionDispatch, OnlyIdsSixTo687ReachTheTable) {
    CActionTable table;
    table.Register({6, 687}, RecordCall);
    CGameObject object(kPlainType);
    gCalls.clear();
    // Both ends are probed from either side, and the extreme ints must return without reaching the
    // handler. The log also pins the order: one call for 6, then one for 687.
    for (const int32_t id : {INT_MIN, -1, 0, 5, 6, 687, 688, INT_MAX}) {
        table.Execute(object, nullptr, id, 0, 0, 0, std::string());
    }
    EXPECT_EQ(gCalls, (std::vector<int32_t>{6, 687}));
    EXPECT_TRUE(CActionTable::InRange(6));
    EXPECT_TRUE(CActionTable::InRange(687));
    EXPECT_FALSE(CActionTable::InRange(5));
    EXPECT_FALSE(CActionTable::InRange(688));
    EXPECT_FALSE(CActionTable::InRange(INT_MIN));
}

// The ignored ids are exactly 226, none of them has a body, and every id of
// the state, movement and collection domains has one.
TEST(ActionDispatch, IgnoredIdsHaveNoBodyAndDomainIdsHaveOne) {
    int32_t ignored = 0;
    for (int32_t id = 6; id <= 687; ++id) {
        // The range holds 687 - 6 + 1 = 682 ids, so 456 are not ignored. This loop does not
        // require those to have a body; only the hand-kept list below does, for its own ids.
        if (IsNoOpAction(id)) {
            ++ignored;
            EXPECT_EQ(BaseActionTable().Find(id), nullptr) << id;
        }
    }
    EXPECT_EQ(ignored, 226);
    // Ids outside the range are refused by `InRange`, yet they do not count as ignored ids.
    EXPECT_FALSE(IsNoOpAction(5));
    EXPECT_FALSE(IsNoOpAction(688));
    const int32_t kDomainIds[] = {
        // Object state, graphs, visuals and spawning.
        6, 7, 8, 9, 10, 11, 12, 13, 14, 24, 25, 26, 48, 61, 63, 73, 74, 88, 90, 93, 106, 125, 147,
        150, 151, 152, 153, 154, 191, 208, 217, 218, 228, 229, 230, 259, 260, 261, 262, 263, 264,
        265, 303, 304,
        // Movement, placement and orientation.
        20, 21, 28, 30, 32, 52, 53, 54, 81, 91, 92, 109, 129, 157, 158, 160, 161, 219, 311, 312,
        316,
        // The tutorial call without effect.
        166,
        // A collection mission started by name.
        662};
    for (const int32_t id : kDomainIds) {
        EXPECT_FALSE(IsNoOpAction(id)) << id;
        EXPECT_NE(BaseActionTable().Find(id), nullptr) << id;
    }
}

TEST_F(ActionTest, IgnoredIdsLeaveTheObjectUnchanged) {
    CGameObject* object = Make(kPlainType, Vec3(1, 2, 3));
    // Read after creation, so the test assumes no particular starting flags. The other
    // expectations are literal starting values of a fresh object.
    const uint32_t flags = object->flags;
    for (const int32_t id : {15, 31, 89, 185, 233, 292, 484, 684}) {
        for (const int32_t p : {-1, 0, 1, 2, 10000000}) {
            Run(*object, id, p, p, p, "1,2,3");
        }
    }
    // Checked once after all the runs, so a failure here does not tell which id or parameter
    // caused it.
    EXPECT_EQ(object->scriptValue, 0);
    EXPECT_EQ(object->distanceValue, 100);
    EXPECT_EQ(object->behaviourMode, 0);
    EXPECT_EQ(object->flags, flags);
    EXPECT_EQ(object->active, 1);
    ExpectVecNear(object->position, Vec3(1, 2, 3));
    EXPECT_TRUE(world.log.empty());
}

TEST(ActionConventions, TextListsCollapseRunsOfDelimiters) {
    struct Case {
        const char* text;
        char delimiter;
        std::vector<std::string> fields;
    };
    // A run of delimiters counts as one, so a middle field cannot be left empty: in "a,,b" the b
    // is field 1, not 2. An empty field survives only at the start or end, which is why ",,,"
    // gives two. Empty text still gives one empty field, never an empty list.
    const Case kCases[] = {
        {"", ',', {""}},
        {"a", ',', {"a"}},
        {"a,,b", ',', {"a", "b"}},
        {",a", ',', {"", "a"}},
        {",,a", ',', {"", "a"}},
        {"a,", ',', {"a", ""}},
        {"a,,b,,", ',', {"a", "b", ""}},
        {",,,", ',', {"", ""}},
        {"a||b|c", '|', {"a", "b", "c"}},
        {"back:hangpoint", ':', {"back", "hangpoint"}},
        {"a,b", ';', {"a,b"}},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(action::SplitList(c.text, c.delimiter), c.fields) << c.text;
    }
}

TEST(ActionConventions, NumbersReadLikeAtoiAndAtof) {
    EXPECT_EQ(action::FieldInt("  42abc"), 42);
    EXPECT_EQ(action::FieldInt("-7"), -7);
    EXPECT_EQ(action::FieldInt("x12"), 0);
    EXPECT_EQ(action::FieldInt(""), 0);
    // Values too large for 32 bits clamp to the nearest limit instead of wrapping.
    EXPECT_EQ(action::FieldInt("99999999999999"), INT_MAX);
    EXPECT_EQ(action::FieldInt("-99999999999999"), INT_MIN);
    EXPECT_FLOAT_EQ(action::FieldFloat(" 2.5m"), 2.5f);
    EXPECT_FLOAT_EQ(action::FieldFloat("abc"), 0.0f);
    // The doubled comma adds no 0 to the list, and the blank before 5 is skipped.
    EXPECT_EQ(action::ListInts("3,,4, 5", ','), (std::vector<int32_t>{3, 4, 5}));
    EXPECT_EQ(action::Trim(" \tname \n"), "name");
    EXPECT_EQ(action::Trim("   "), "");
}

TEST(ActionConventions, TheGameGeneratorIsItsOwn) {
    action::SeedRandom(1234);
    std::vector<int32_t> first;
    for (int i = 0; i < 4; ++i) {
        first.push_back(action::Random());
    }
    action::SeedRandom(1234);
    // Placed between reseeding and the second draw: if `Random` drew from `std::rand`, this seed
    // would change the sequence.
    std::srand(99);  // the process-wide generator is another one
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(action::Random(), first[static_cast<size_t>(i)]);
    }
    // A count of 0 still returns 0, which is no valid index into an empty list, so callers must
    // check for emptiness themselves.
    EXPECT_EQ(action::RandomIndex(0), 0);
    for (int i = 0; i < 50; ++i) {
        const int32_t index = action::RandomIndex(3);
        EXPECT_GE(index, 0);
        EXPECT_LT(index, 3);
    }
}

TEST(ActionConventions, RotationIsCounterClockwise) {
    // The angle is in degrees and the turn is about the z axis, so the height 5 is kept.
    ExpectVecNear(action::RotateCounterClockwise(Vec3(1, 0, 5), 90), Vec3(0, 1, 5));
    ExpectVecNear(action::RotateCounterClockwise(Vec3(0, 1, 0), 90), Vec3(-1, 0, 0));
    // The height is dropped and the rest scaled to length 1: (3, 4) has length 5, giving (0.6,
    // 0.8). A purely vertical vector has no horizontal length and gives zero, not a division by 0.
    ExpectVecNear(action::Horizontal(Vec3(3, 4, 9)), Vec3(0.6f, 0.8f, 0));
    ExpectVecNear(action::Horizontal(Vec3(0, 0, 9)), Vec3(0, 0, 0));
}

// References and quest-local references, resolved from an object of a
// random quest and from one of a plain quest.
TEST_F(ActionTest, QuestLocalReferencesFollowTheirQuest) {
    CGameObject* self = Make();
    CGameObject* plain = Make();
    CGameObject* registered = Make();
    CGameObject* target = Make();
    JoinQuest(*self, "Rescue", true);
    JoinQuest(*plain, "Story", false);
    SetLocalId("Rescue", 2, registered->id);
    SetTarget("Rescue", target->id);
    // The plain quest gets a target too, so the `kTarget` row for `plain` shows that the target is
    // ignored there, not merely absent.
    SetTarget("Story", target->id);

    using action::QuestRef;
    struct Case {
        CGameObject* object;
        int32_t reference;
        QuestRef mode;
        int32_t expected;
    };
    // In the random quest, index 2 is registered and 5 is not, so 5 gives -1 or falls back to the
    // target, depending on the mode. The player's id passes through unchanged. In the plain quest
    // a reference is already an object id and comes back as it is.
    const Case kCases[] = {
        {self, 2, QuestRef::kLocal, registered->id},
        {self, 5, QuestRef::kLocal, -1},
        {self, 5, QuestRef::kTarget, target->id},
        {self, 2, QuestRef::kLocalThenTarget, registered->id},
        {self, 5, QuestRef::kLocalThenTarget, target->id},
        {self, kPlayerObjectId, QuestRef::kLocalThenTarget, kPlayerObjectId},
        {plain, 2, QuestRef::kLocal, 2},
        {plain, 5, QuestRef::kTarget, 5},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(action::QuestLocal(*c.object, c.reference, c.mode), c.expected)
            << c.reference << " mode " << static_cast<int>(c.mode);
    }
    // An unregistered local index (-1) names the asking object itself.
    EXPECT_EQ(ResolveReference(*self, action::QuestLocal(*self, 5, QuestRef::kLocal)), self);
    // Unlike -1, `kNone` resolves to no object at all.
    EXPECT_EQ(ResolveReference(*self, object_ref::kNone), nullptr);
    EXPECT_EQ(ResolveReference(*self, 424242), nullptr);
    EXPECT_EQ(action::ObjectById(0), nullptr);
    EXPECT_EQ(action::ObjectById(target->id), target);
}

// A reference to no live object makes reference actions do nothing.
TEST_F(ActionTest, MissingReferencesChangeNothing) {
    CGameObject* object = Make();
    for (const int32_t id : {6, 9, 13, 14, 25, 88, 154, 191, 208, 218, 259, 263, 264}) {
        // The reference fills both parameters because actions differ in where they take it; action
        // 9, for one, reads its object from the second. -1 would not do here, since it resolves to
        // the object itself.
        Run(*object, id, object_ref::kNone, object_ref::kNone, 0, "x");
        Run(*object, id, 424242, 424242, 0, "x");
    }
    EXPECT_EQ(object->scriptValue, 0);
    EXPECT_EQ(object->distanceValue, 100);
    EXPECT_EQ(object->behaviourMode, 0);
    EXPECT_EQ(object->timeBeforeSleep, -1);
    EXPECT_TRUE(world.log.empty());
}
