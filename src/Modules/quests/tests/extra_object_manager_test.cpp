/*
 * Exercises a manager of script objects whose ids run downwards from -100 and which update only
 * under the screens their mode bits name. Most tests add a counting object, call Update with a
 * frame time and a screen number, then read the counters through a raw pointer; that pointer
 * dangles once an update has deleted the object. The last test joins this manager to the world's
 * object manager and the quest manager, where a host and the object it hosts have to end together.
 */
#include "extra_object_manager.h"

#include <gtest/gtest.h>

#include "game_object.h"
#include "graph_host_object.h"
#include "object_manager.h"
#include "quest_manager.h"

namespace {

constexpr int32_t kIngameHud = 3;
constexpr int32_t kPauseMenu = 4;
constexpr int32_t kSkillTree = 7;
constexpr int32_t kMainMenu = 1;

// Counts its updates and the time each one was given.
class CountingObject : public CGameObject {
public:
    CountingObject() : CGameObject(-1) {}
    void Update(int32_t dt) override {
        ++updates;
        lastDt = dt;
        // The base update has to run too: it counts the sleep time down, so without this call a
        // timed object would never end.
        CGameObject::Update(dt);
    }
    int32_t updates = 0;
    int32_t lastDt = -1;
};

CountingObject* AddCounting(CExtraObjectManager& manager, int32_t modeBits,
                            int32_t* idOut = nullptr) {
    auto object = std::make_unique<CountingObject>();
    // The pointer is taken before the move, because the manager owns the object from then on.
    CountingObject* raw = object.get();
    manager.AddWithGraph(std::move(object), "", modeBits);
    if (idOut != nullptr) {
        *idOut = raw->id;
    }
    return raw;
}

}  // namespace

TEST(ExtraObjectManager, IdsCountDownFromMinusOneHundred) {
    CExtraObjectManager manager;
    EXPECT_EQ(CExtraObjectManager::GetInstance(), &manager);
    EXPECT_EQ(manager.CreateGraphObject({}, 1), -100);
    EXPECT_EQ(manager.CreateGraphObject({}, 1), -101);
    int32_t id = 0;
    AddCounting(manager, 1, &id);
    EXPECT_EQ(id, -102);
    ASSERT_NE(manager.FindObject(-100), nullptr);
    EXPECT_TRUE(manager.FindObject(-100)->HasFlags(2));
    manager.Clear();
    EXPECT_EQ(manager.CreateGraphObject({}, 1), -103) << "ids never go back";
}

// Each object runs only under the screens its mode bits name.
TEST(ExtraObjectManager, ObjectsRunOnlyUnderTheScreensOfTheirModeBits) {
    CExtraObjectManager manager;
    CountingObject* play = AddCounting(manager, 1);
    CountingObject* alsoPause = AddCounting(manager, 3);
    CountingObject* skills = AddCounting(manager, 4);
    // The three counts are running totals, since the same objects go through all the rows. The
    // object with bits 3 (1 + 2) reaches 1 under the HUD and 2 under the pause menu, then stays at
    // 2.
    struct Case {
        int32_t state;
        int32_t play, alsoPause, skills;
    };
    const Case cases[] = {
        {kIngameHud, 1, 1, 0}, {kPauseMenu, 1, 2, 0}, {kSkillTree, 1, 2, 1}, {kMainMenu, 1, 2, 1}};
    for (const Case& c : cases) {
        manager.Update(33, c.state);
        EXPECT_EQ(play->updates, c.play) << c.state;
        EXPECT_EQ(alsoPause->updates, c.alsoPause) << c.state;
        EXPECT_EQ(skills->updates, c.skills) << c.state;
    }
    // Swapping bit 1 for bit 2 moves the object from the HUD to the pause menu, so its total goes
    // from 1 to 2 there.
    manager.ClearModeBits(play->id, 1);
    manager.AddModeBits(play->id, 2);
    manager.Update(33, kPauseMenu);
    EXPECT_EQ(play->updates, 2);
    manager.SetMode(-999, 1);
    EXPECT_EQ(manager.ModeBits(-999), 0) << "an unknown id is left alone";
}

TEST(ExtraObjectManager, TheTimeScaleScalesTheFrameInIntegers) {
    CExtraObjectManager manager;
    CountingObject* object = AddCounting(manager, 1);
    object->timeScale = 50;
    manager.Update(33, kIngameHud);
    // 33 * 50 / 100 is 16.5, and the integer division drops the half.
    EXPECT_EQ(object->lastDt, 16);
    EXPECT_EQ(object->scaledFrameTime, 16);
    object->timeScale = 100;
    manager.Update(33, kIngameHud);
    EXPECT_EQ(object->lastDt, 33);
}

// A released object goes at the next update whatever the screen, and any
// number of objects may go in one update.
TEST(ExtraObjectManager, ReleasedObjectsAreDeletedAtTheNextUpdateOnAnyScreen) {
    CExtraObjectManager manager;
    // No object has this id, so the release must pass without effect.
    manager.ReleaseObject(-5);
    std::vector<int32_t> ids;
    for (int i = 0; i < 25; ++i) {
        ids.push_back(manager.CreateGraphObject({}, 1));
    }
    const int32_t keep = manager.CreateGraphObject({}, 1);
    for (int32_t id : ids) {
        manager.ReleaseObject(id);
    }
    manager.Update(16, kMainMenu);
    EXPECT_EQ(manager.Count(), 1u);
    EXPECT_NE(manager.FindObject(keep), nullptr);

    CountingObject* timed = AddCounting(manager, 1);
    // 20 ms outlast the first frame of 16 ms, with 4 ms left, but not the second. The pointer must
    // not be read after that.
    timed->SetSleepTime(20);
    manager.Update(16, kIngameHud);
    EXPECT_EQ(manager.Count(), 2u);
    manager.Update(16, kIngameHud);
    EXPECT_EQ(manager.Count(), 1u) << "its own update ran the lifetime out";
}

// The lightning chase: a host of an electric bolt (type 20017) runs among
// the script objects under the play's HUD; the bolt is the object manager's
// and scripted. Released, the host takes the bolt with it; a bolt that goes
// first ends the host at its next update.
TEST(LightningChase, AHostRunsTheChaseForItsBoltAndTheyGoTogether) {
    CGameObjectManager objects{ObjectServices{}};
    objects.SetFactory([](int32_t typeId) -> std::unique_ptr<CGameObjectRoot> {
        return std::make_unique<CGameObject>(typeId);
    });
    CExtraObjectManager extra;
    CQuestManager quests;
    // Neither manager is passed in, so both have to exist before the chase is triggered.
    quests.TriggerLightningChase();
    ASSERT_EQ(extra.Count(), 1u);
    auto* host = dynamic_cast<CGraphHostObject*>(extra.FindObject(CExtraObjectManager::kFirstId));
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(extra.ModeBits(host->id), CExtraObjectManager::kModeIngameHud);
    const int32_t bolt = host->HostedId();
    ASSERT_NE(objects.GetObject(bolt), nullptr);
    EXPECT_EQ(objects.GetObject(bolt)->typeId, 20017);
    objects.GetObject(bolt)->position = Vec3(10.0f, 20.0f, 30.0f);
    extra.Update(33, kIngameHud);
    EXPECT_FLOAT_EQ(host->position.y, 20.0f) << "the host stands where its bolt is";
    extra.ReleaseObject(host->id);
    extra.Update(33, kMainMenu);
    EXPECT_EQ(extra.Count(), 0u);
    // Destroying only marks the bolt; it can still be looked up until the dead objects are
    // flushed.
    objects.FlushDeadObjects();
    EXPECT_EQ(objects.GetObject(bolt), nullptr) << "the bolt goes with its host";

    quests.TriggerLightningChase();
    ASSERT_EQ(extra.Count(), 1u);
    // Ids are not reused, so the second host is -101 although the first one is gone.
    auto* second =
        dynamic_cast<CGraphHostObject*>(extra.FindObject(CExtraObjectManager::kFirstId - 1));
    ASSERT_NE(second, nullptr);
    objects.DestroyObject(second->HostedId());
    objects.FlushDeadObjects();
    extra.Update(33, kIngameHud);
    EXPECT_EQ(extra.Count(), 0u) << "a host without its bolt ends";
    objects.DestroyAllObjects();
    objects.FlushDeadObjects();
}
