// The random-quest giver on a live object and quest manager: the player's
// answer text, the two offers by mail, the accepted quest's start and the
// registry of givers.
#include "random_quest_giver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graph_instance.h"
#include "object_doubles.h"
#include "quest_fixture.h"
#include "quest_manager.h"
#include "variant.h"

namespace {

// Stands in for the mail system. Each mail is flattened into one string, so a test can compare all
// fields of all mails at once; the answer is whatever the test last put there.
class GiverMailHost final : public IRandomQuestGiverHost {
public:
    std::string MailAnswer() override { return answer; }
    void AddMail(int32_t sender, int32_t value, int32_t flag, int32_t kind,
                 const std::string& title, const std::string& extra,
                 const std::string& body) override {
        mails.push_back(std::to_string(sender) + " " + std::to_string(value) + " " +
                        std::to_string(flag) + " " + std::to_string(kind) + " [" + title + "] [" +
                        extra + "] [" + body + "]");
    }
    // The prefix shows that a name went through the text lookup and was not mailed as it stood.
    std::string TextByName(const std::string& name) override { return "text:" + name; }

    std::string answer;
    std::vector<std::string> mails;
};

TEST(RandomQuestGiverAnswer, TheAnswerTextNamesTheGiverTheVariantAndTheChoice) {
    struct Case {
        const char* text;
        int32_t objectId;
        int32_t answer;
        int32_t variant;  // after the answer; 9 is the variant before it
    };
    // The fields are object id, variant and choice: "42|2|1" gives object 42 variant 2 and answer
    // 1. A text for another object, or an empty one, gives 2 and leaves the variant alone. The
    // last row shows how numbers are read: a leading space and a plus sign are accepted, letters
    // after the digits are ignored, and a choice of -1 counts as 1.
    const Case cases[] = {
        {"", 42, 2, 9},
        {"42|2|1", 42, 1, 2},
        {"42|2|1", 7, 2, 9},
        {"42|1|0", 42, 0, 1},
        {"42", 42, 0, 0},          // missing fields read 0
        {"42|2", 42, 0, 2},
        {"x|2|1", 0, 1, 2},        // no number reads 0: only object 0 matches
        {"x|2|1", 42, 2, 9},
        {"42|1|1|extra", 42, 1, 1},
        {"99999999999|1|1", -1, 2, 9},  // clamped, never wraps to another id
        {"99999999999|1|1", 2147483647, 1, 1},
        {" 42abc|+2|-1", 42, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " to " + std::to_string(c.objectId));
        // Set again for each case, so a variant that was not written shows up as 9.
        int32_t variant = 9;
        EXPECT_EQ(ReadGiverAnswer(c.text, c.objectId, variant), c.answer);
        EXPECT_EQ(variant, c.variant);
    }
}

class RandomQuestGiverTest : public testing::Test {
protected:
    RandomQuestGiverTest() {
        AdoptQuestSettings(settings, {});
        quests.SetWorld(&questWorld);
    }
    void SetUp() override {
        SetRandomQuestGiverHost(&host);
        // The cast gives null if this class id creates another type, and the assert then keeps the
        // test body from running.
        giver = dynamic_cast<CRandomQuestGiver*>(world.manager->CreateObject(140024));
        ASSERT_NE(giver, nullptr);
    }
    // Objects go first, while the host is still set. The host is a member of this fixture, so the
    // global pointer to it must be cleared before the fixture ends.
    void TearDown() override {
        world.manager->DestroyAllObjects();
        SetRandomQuestGiverHost(nullptr);
    }
    int32_t Condition(int32_t id) {
        CGraphState state(nullptr);
        return giver->EvaluateCondition(state, id, {});
    }
    void Action(int32_t id, int32_t param = 0) {
        giver->ExecuteAction(nullptr, id, param, 0, 0, "");
    }

    CSettingsManager settings;
    FakeQuestWorld questWorld;
    CQuestManager quests;
    ObjectWorld world;
    GiverMailHost host;
    // Owned by the object manager, so this pointer is dead once all objects are destroyed.
    CRandomQuestGiver* giver = nullptr;
};

TEST_F(RandomQuestGiverTest, OffersGoByMailAndTheAnswerIsRead) {
    const std::string id = std::to_string(giver->id);
    // The parameter picks the offer: 0 mails the bomb quest with value 1 and flag 1, 2 mails the
    // camp quest with value 2 and flag 0. The sender is the giver's own id, which the answer must
    // name in return.
    Action(612, 0);
    Action(612, 2);
    EXPECT_EQ(host.mails,
              (std::vector<std::string>{
                  id + " 1 1 510108 [text:UI_RandomQuest23_DisarmBomb_Mail_Name] [] "
                       "[text:UI_RandomQuest23_DisarmBomb_Mail_Text_01]",
                  id + " 2 0 510108 [text:UI_RandomQuest27_DefeatCampEnemyWave_Mail_Name] [] "
                       "[text:UI_RandomQuest27_DefeatCampEnemyWave_Mail_Text_01]"}));
    host.answer = id + "|2|1";
    EXPECT_EQ(Condition(257), 1);
    EXPECT_EQ(giver->variant, 2);
    // With no answer the condition gives 2 and the variant read before stays, so a later poll does
    // not lose the choice.
    host.answer = "";
    EXPECT_EQ(Condition(257), 2);
    EXPECT_EQ(giver->variant, 2);
    EXPECT_EQ(Condition(259), 0);
    // An offer is due only while the mail counter stands at 0.
    quests.mailCounter = 3;
    EXPECT_EQ(Condition(258), 0);
    quests.mailCounter = 0;
    EXPECT_EQ(Condition(258), 1);
}

TEST_F(RandomQuestGiverTest, TheAcceptedQuestStartsAndTheGiverMovesToItsTarget) {
    CGameObject* target = world.Create(20006, Vec3(500.0f, 600.0f, 0.0f));
    ASSERT_NE(target, nullptr);
    quests.AddQuest(MakeQuestRecord(CRandomQuestGiver::kBombQuest, 0));
    CQuest* bomb = quests.GetQuest(CRandomQuestGiver::kBombQuest);
    ASSERT_NE(bomb, nullptr);
    // The giver takes its new position from the quest's target, so the target is set before the
    // action runs.
    bomb->targetId = target->id;
    // Variant 0 starts nothing: the giver stays where it is.
    Action(611);
    EXPECT_EQ(giver->position.x, 0.0f);
    EXPECT_TRUE(giver->questName.IsEmpty());
    // Variant 1 stands for the bomb quest, the same value its offer was mailed with.
    giver->variant = 1;
    Action(611);
    EXPECT_EQ(bomb->targetId, target->id);
    EXPECT_EQ(giver->position.x, 500.0f);
    EXPECT_EQ(giver->position.y, 600.0f);
    EXPECT_EQ(std::string(giver->questName.c_str()), CRandomQuestGiver::kBombQuest);
}

TEST_F(RandomQuestGiverTest, TheRegistryKeepsIdsAndOutlivesItsGivers) {
    CRandomQuestGiverRegistry registry;
    // A new registry already holds a giver of its own, which is why one more registration makes
    // the size 2, not 1. The second Register of the same giver adds nothing.
    ASSERT_NE(registry.firstGiverId, -1);
    EXPECT_NE(registry.Find(registry.firstGiverId), nullptr);
    registry.Register(*giver);
    registry.Register(*giver);
    EXPECT_EQ(registry.Size(), 2u);
    EXPECT_EQ(registry.Find(giver->id), giver);
    // Action 615 takes the giver off the registry. The registry is not passed in, so the giver
    // reaches the live one by itself.
    Action(615);
    EXPECT_FALSE(registry.IsRegistered(giver->id));
    registry.Unregister(123456);  // not registered: nothing changes
    EXPECT_EQ(registry.Size(), 1u);
    // A giver destroyed without unregistering is simply not found.
    const int32_t firstId = registry.firstGiverId;
    // This destroys the registry's own first giver too. The registry keeps ids, not pointers, so
    // the id stays registered while Find looks for the object and gives null.
    world.manager->DestroyAllObjects();
    EXPECT_TRUE(registry.IsRegistered(firstId));
    EXPECT_EQ(registry.Find(firstId), nullptr);
    // The object is gone, so the pointer is cleared; TearDown then destroys all objects a second
    // time, with none left.
    giver = nullptr;
}

}  // namespace
