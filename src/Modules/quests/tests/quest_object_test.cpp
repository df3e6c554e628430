/*
 * Runs a quest object's numbered actions and conditions against a quest manager that holds one
 * quest, "Q", with the single objective "Talk". The fixture builds objects bound to that pair,
 * while the world double given to the manager records marker calls. Results are read from the
 * object's fields, from the recorded calls and from the values that conditions return. The tests
 * change the quest's progress between calls, so the order of steps within a test matters.
 */
#include <gtest/gtest.h>

#include "graph_instance.h"
#include "quest_fixture.h"
#include "quest_objects.h"

namespace {

// Calls are only appended, so back() is the latest one and an empty list proves that none was
// made.
struct MarkerWorld : FakeQuestWorld {
    void SetMiniMapTarget(int32_t objectId, int32_t kind, const std::string& quest,
                          const std::string& objective, int32_t, bool show) override {
        targets.push_back({objectId, kind, quest, objective, show});
    }
    void RemoveMiniMapMarker(int32_t objectId, int32_t, const std::string&) override {
        removed.push_back(objectId);
    }
    struct Target {
        int32_t id, kind;
        std::string quest, objective;
        bool show;
    };
    std::vector<Target> targets;
    std::vector<int32_t> removed;
};

class QuestObjectTest : public ::testing::Test {
protected:
    QuestObjectTest() : state(nullptr) {
        AdoptQuestSettings(settings, {});
        manager.SetWorld(&world);
        manager.AddQuest(MakeQuestRecord("Q", 1, {MakeObjective("Talk", 1)}));
    }
    std::unique_ptr<CQuestObject> Make(int32_t markerKind, int32_t triggerDistance = 0,
                                       bool hideWhenNear = false) {
        auto object = std::make_unique<CQuestObject>(65007);
        // Removals are recorded by object id, so this value is what ties a removed marker to the
        // object built here.
        object->id = 77;
        QuestObjectValues values;
        values.questName = "Q";
        values.secondName = "Talk";
        values.first = triggerDistance;
        values.flag = hideWhenNear;
        // The marker kind goes in the second slot: Make(3) stores {0, 3, 1}, and the world is
        // later handed kind 3.
        values.values = {0, markerKind, 1};
        object->ApplyQuestObjectRecord(values);
        return object;
    }
    int32_t Condition(CQuestObject& object, int32_t id) {
        return object.EvaluateCondition(state, id, {});
    }
    // Members are destroyed in reverse order, so the manager goes before the world and the
    // settings set up ahead of it.
    CSettingsManager settings;
    MarkerWorld world;
    CQuestManager manager;
    CGraphState state;
};

}  // namespace

// 643 shows the marker only while the quest is in progress, 646 always;
// marker kinds 0 and -1 show nothing.
TEST_F(QuestObjectTest, MarkerActionsFollowTheKindAndTheQuestsProgress) {
    for (int32_t kind : {0, -1}) {
        auto none = Make(kind);
        for (int32_t action : {643, 644, 645, 646}) {
            none->ExecuteAction(nullptr, action, 0, 0, 0, "");
        }
        EXPECT_FALSE(none->markerShown);
    }
    EXPECT_TRUE(world.targets.empty());
    EXPECT_TRUE(world.removed.empty());

    auto object = Make(3);
    EXPECT_EQ(manager.GetQuest(FixedString("Q"))->name, "Q");
    object->ExecuteAction(nullptr, 643, 0, 0, 0, "");
    EXPECT_FALSE(object->markerShown) << "the quest is not in progress";
    object->ExecuteAction(nullptr, 646, 0, 0, 0, "");
    EXPECT_TRUE(object->markerShown);
    ASSERT_EQ(world.targets.size(), 1u);
    EXPECT_EQ(world.targets[0].kind, 3);
    EXPECT_EQ(world.targets[0].quest, "Q");
    EXPECT_EQ(world.targets[0].objective, "Talk");
    EXPECT_TRUE(world.targets[0].show);
    object->ExecuteAction(nullptr, 645, 0, 0, 0, "");
    EXPECT_FALSE(object->markerShown);
    EXPECT_EQ(world.removed, std::vector<int32_t>{77});
    manager.GetQuest(FixedString("Q"))->SetInProgress(true);
    object->ExecuteAction(nullptr, 643, 0, 0, 0, "");
    EXPECT_TRUE(object->markerShown);
    // 643 also sets markerShown, but it hands the world show as false where 646 handed it true.
    EXPECT_FALSE(world.targets.back().show);
}

// With no hero the distance is 0, exactly the limits below: in range for
// 434, and too near for 642, which switches the object off.
TEST_F(QuestObjectTest, AtExactlyTheDistanceTheTriggerHoldsAndTheObjectHides) {
    auto object = Make(3, 0, true);
    EXPECT_EQ(Condition(*object, 434), 1);
    // Set by hand first, so that the 0 read below has to come from action 642.
    object->active = 1;
    object->ExecuteAction(nullptr, 642, 0, 0, 0, "");
    EXPECT_EQ(object->active, 0);
    EXPECT_EQ(manager.GetQuest(FixedString("Q"))->GetNameRef().c_str(), "Q");
}

TEST_F(QuestObjectTest, ConditionsAnswerForTheObjectsQuestAndObjective) {
    auto object = Make(3);
    CQuest& quest = *manager.GetQuest(FixedString("Q"));
    EXPECT_EQ(Condition(*object, 431), 0) << "no value";
    EXPECT_EQ(Condition(*object, 432), 1);
    EXPECT_EQ(Condition(*object, 436), 0);
    EXPECT_EQ(Condition(*object, 435), 0) << "the quest is not active";
    // Condition 436 answers 0 before these two calls and 1 after them.
    quest.SetInProgress(true);
    manager.ActivateQuest(quest);
    EXPECT_EQ(Condition(*object, 436), 1);
    EXPECT_EQ(Condition(*object, 433), 1);
    // This action completes the objective: 435 turns to 1 here, and IsFinished below relies on it.
    object->ExecuteAction(nullptr, 640, 0, 0, 0, "");
    EXPECT_EQ(Condition(*object, 435), 1);
    EXPECT_EQ(Condition(*object, 404), 0);
    EXPECT_EQ(Condition(*object, 438), 0);
    // 404 and 438 still answer 0 with the quest active and its objective done; they turn to 1 once
    // running is set.
    quest.running = true;
    EXPECT_EQ(Condition(*object, 404), 1);
    EXPECT_EQ(Condition(*object, 438), 1);
    EXPECT_TRUE(quest.IsFinished()) << "its only objective is done";
    EXPECT_EQ(Condition(*object, 430), 1);
}
