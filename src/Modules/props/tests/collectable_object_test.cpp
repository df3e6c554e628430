/*
 * Checks what a collectable does when it is picked up, by comparing one shared log line by line.
 * FindLog stands in for the game around a real CWorldCollectionManager and writes into the same
 * log as the sound double of ObjectWorld, so the order of finds, objective steps and sounds can be
 * tested. The manager reads its collections from a binary table that Collections() builds in
 * memory. Tests set an item up with Init, clear the log where earlier lines would disturb it, then
 * run an action on it.
 */
#include "collectable_object.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "mem_stream.h"
#include "object_doubles.h"
#include "world_collection_manager.h"

namespace {

// The collections' side of a find, written to the objects' log so that the
// order of finds and sounds shows.
class FindLog final : public IWorldCollectionHost {
public:
    // Keeps a reference, so the log has to outlive this object.
    explicit FindLog(TestLog& log_) : log(log_) {}
    void AddTrophyProgress(int32_t, int32_t, bool) override {}
    // Returns the text id itself, so a popup line shows which text was asked for without any text
    // table.
    std::string GetText(const std::string&, const std::string& id) override { return id; }
    int32_t GetBriefingShowTime() override { return 1; }
    void ShowMissionText(const std::string&, int32_t, int32_t) override {}
    void ShowPhotoPopup(int32_t picture, const std::string& text) override {
        log.push_back("popup " + std::to_string(picture) + " " + text);
    }
    // The quotes keep empty names visible: an unnamed quest and task are logged as '' ''.
    void AddObjectiveProgress(const std::string& quest, const std::string& task,
                              int32_t amount) override {
        log.push_back("objective '" + quest + "' '" + task + "' " + std::to_string(amount));
    }
    void AddCollected(int32_t) override {}
    void SetMiniMapTarget(int32_t, int32_t) override {}
    // The removal of the minimap marker is what the tests take as the sign of a find, hence the
    // word in the log line.
    void RemoveMiniMapMarker(int32_t id, int32_t) override {
        log.push_back("found " + std::to_string(id));
    }
    void SaveSlot(int32_t, const CollectionSlot&) override {}
    bool ObjectExists(int32_t) override { return false; }
    int32_t ObjectClass(int32_t) override { return 0; }
    int32_t CollectibleKind(int32_t) override { return -1; }
    bool ObjectPosition(int32_t, CollectionPosition&) override { return false; }
    void SetCollectionTag(int32_t, const std::string&) override {}
    void ShowObject(int32_t) override {}
    void PlayLoopSound(int32_t, const char*, float) override {}
    bool LinkedObject(int32_t, int32_t&) override { return false; }
    void DestroyObject(int32_t) override {}
    bool HeroPosition(CollectionPosition&) override { return false; }
    bool SenseEffect(float&) override { return false; }

    TestLog& log;
};

// One collection of each given name and total, indexes from 0.
std::vector<uint8_t> Collections(const std::vector<std::pair<std::string, int32_t>>& sets) {
    // The fields go out in the order the manager reads them, with the count in front; adding,
    // dropping or swapping one write shifts everything after it.
    MemStream out(256);
    out.WriteInt32(static_cast<int32_t>(sets.size()));
    int32_t index = 0;
    for (const auto& [name, total] : sets) {
        // The braced list is built once per collection, so index rises by one per set: three sets
        // get 0, 1 and 2.
        for (int32_t value : {0, 0, index++}) {
            out.WriteInt32(value);
        }
        out.WriteString(name);
        out.WriteInt32(total);
        out.WriteString("P");
        out.WriteInt32(3);
        out.WriteString("C");
        out.WriteString("icon");
        for (int32_t value : {0, 0, 0, 0}) {
            out.WriteInt32(value);
        }
        for (const char* text : {"D", "", "", "", "T", "S"}) {
            out.WriteString(text);
        }
    }
    // Copies only up to the write position, leaving out the unused rest of the buffer.
    return std::vector<uint8_t>(out.Data(), out.Data() + out.Position());
}

class CollectableObjectTest : public testing::Test {
protected:
    void SetUp() override {
        // The totals decide when a collection is complete: "Boxes" with its first find, "Items"
        // with its second, while two finds leave "Papers" short of its 3.
        const std::vector<uint8_t> bytes = Collections({{"Papers", 3}, {"Boxes", 1}, {"Items", 2}});
        MemStream table(bytes);
        collections = std::make_unique<CWorldCollectionManager>(host, table);
    }
    CCollectableObject& Make(int32_t typeId) {
        auto* object = dynamic_cast<CCollectableObject*>(world.Create(typeId, Vec3(1, 2, 3)));
        EXPECT_NE(object, nullptr) << typeId;
        return *object;
    }
    // Null state, zero parameters and empty text: the outcome rests on the action id and on what
    // the item already holds.
    void Run(CCollectableObject& object, int32_t action) {
        object.ExecuteAction(nullptr, action, 0, 0, 0, std::string());
    }

    // Order matters: host is built from world.log, so world comes first. Destruction runs
    // backwards, so the manager goes before the host it was given, and the host before the log.
    ObjectWorld world;
    FindLog host{world.log};
    std::unique_ptr<CWorldCollectionManager> collections;
};

TEST_F(CollectableObjectTest, TheFactoryMakesItForItsThreeClasses) {
    for (int32_t typeId : {65014, 140018, 180001}) {
        CCollectableObject& item = Make(typeId);
        EXPECT_EQ(item.kind, 0);
        EXPECT_EQ(item.reportId, 0);
        EXPECT_TRUE(item.collectionName.empty());
    }
}

TEST_F(CollectableObjectTest, InitNamesTheMissionOfItsKind) {
    struct Case {
        int32_t kind;
        const char* quest;
        const char* task;
    };
    // Kinds 0 to 4 each have their own quest and task, compared letter for letter; the kinds 7 and
    // -1 leave both names empty.
    const Case cases[] = {
        {0, "CollectionMission003CollectDailyLantern",
         "CollectionMission003CollectDailyLantern_FinishMission"},
        {1, "CollectionMission002DestoyBox", "CollectionMission002DestoyBox_FinishMission"},
        {2, "CollectionMission001MysteryItem", "CollectionMission001MysteryItem_FinishMission"},
        {3, "CollectionMission006DamageElecBox", "CollectionMission006DamageElecBox_FinishMission"},
        {4, "CollectionMission007GreyMothPhoto", "CollectionMission007GreyMothPhoto_FinishMission"},
        {7, "", ""},
        {-1, "", ""},
    };
    for (const Case& c : cases) {
        CCollectableObject& item = Make(65014);
        item.Init(c.kind, "Papers");
        EXPECT_EQ(item.kind, c.kind);
        EXPECT_EQ(item.collectionName, "Papers");
        EXPECT_EQ(item.questName, c.quest) << c.kind;
        EXPECT_EQ(item.taskName, c.task) << c.kind;
    }
    CCollectableObject& item = Make(140018);
    // Here the names come from the caller: kind 3 keeps "Quest" and "Task" rather than the pair
    // Init gives it above.
    item.ApplyMissionAttribute(3, "Quest", "Task", "Boxes");
    EXPECT_EQ(item.kind, 3);
    EXPECT_EQ(item.questName, "Quest");
    EXPECT_EQ(item.taskName, "Task");
    EXPECT_EQ(item.collectionName, "Boxes");
}

TEST_F(CollectableObjectTest, AFindIsRecordedUnderTheReportIdOrTheObjectsOwn) {
    CCollectableObject& own = Make(65014);
    own.Init(1, "Papers");
    Run(own, CCollectableObject::kCollectAction);
    CCollectableObject& left = Make(65014);
    left.Init(1, "Papers");
    left.SetReportId(77);
    Run(left, CCollectableObject::kCollectAction);
    // The ids stand in the order of the finds: the first item under its own id, the second under
    // the 77 set before its action ran.
    EXPECT_EQ(collections->FindEntry("Papers")->collected, (std::vector<int32_t>{own.id, 77}));
    // Kind 1 (a crate's collectible) makes no sound.
    for (const std::string& line : world.log) {
        // rfind with position 0 can match only at the start of the line, which makes it a prefix
        // test.
        EXPECT_EQ(line.rfind("sound.", 0), std::string::npos) << line;
    }
}

TEST_F(CollectableObjectTest, PickupSoundsFollowTheFindOr669PlaysThemFirst) {
    CCollectableObject& item = Make(65014);
    item.Init(2, "Items");
    // Starts a sound first so that the pickup has one to stop; the log is cleared afterwards to
    // keep the start out of the comparison.
    item.PlaySoundEvent("ev_sfx_collectable_loop", std::string(), 0, std::string(), 3000.0f);
    world.log.clear();
    Run(item, CCollectableObject::kCollectAction);
    // The find is logged before the running sound stops and the grab sound plays.
    EXPECT_EQ(world.log, (TestLog{"found " + std::to_string(item.id), "sound.Stop 1",
                                  "sound.Play ev_sfx_collectable_grab at (1,2,3) event '' 1 1"}));

    world.log.clear();
    // The grab sound now leads, and there is no stop line because the first action already ended
    // the loop. One objective step comes before the find and one after it, and the find itself is
    // logged with id 0, not the item's own.
    Run(item, CCollectableObject::kCollectForObjectiveAction);
    // The second find completes "Items" (total 2): the objective steps twice.
    EXPECT_EQ(world.log, (TestLog{"sound.Play ev_sfx_collectable_grab at (1,2,3) event '' 1 1",
                                  "objective "
                                  "'CollectionMission001MysteryItem' "
                                  "'CollectionMission001MysteryItem_FinishMission' 1",
                                  "found 0",
                                  "objective 'CollectionMission001MysteryItem' "
                                  "'CollectionMission001MysteryItem_FinishMission' 1"}));
}

TEST_F(CollectableObjectTest, AnUnnamedKindAdvancesTheEmptyObjectiveAndThePopupShowsOnce) {
    CCollectableObject& item = Make(180001);
    item.Init(7, "Boxes");
    // Nothing has been found yet, so the popup action has to leave the log empty.
    Run(item, CCollectableObject::kFirstFindPopupAction);
    EXPECT_TRUE(world.log.empty());
    Run(item, CCollectableObject::kCollectAction);
    // "Boxes" has a total of 1, so this single find completes it and the objective step is logged,
    // ahead of the find. No sound line appears for kind 7.
    EXPECT_EQ(world.log, (TestLog{"objective '' '' 1", "found " + std::to_string(item.id)}));
    world.log.clear();
    Run(item, CCollectableObject::kFirstFindPopupAction);
    EXPECT_EQ(world.log, (TestLog{"popup 3 CollectionMission_World_1"}));

    // Without the collections the actions do nothing but their sounds.
    collections.reset();
    world.log.clear();
    Run(item, CCollectableObject::kCollectAction);
    Run(item, CCollectableObject::kFirstFindPopupAction);
    // An entirely empty log can be expected because kind 7 was silent in the pickup above as well.
    EXPECT_TRUE(world.log.empty());
}

}  // namespace
