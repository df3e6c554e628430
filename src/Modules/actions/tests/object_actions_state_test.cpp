// Node actions on object state, graphs, visuals and spawning.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "action_fixture.h"
#include "enemy_objects.h"
#include "collectable_object.h"
#include "collection_mission_start.h"
#include "mem_stream.h"
#include "object_components.h"
#include "progression_objects.h"
#include "sequence_component.h"
#include "skill_manager.h"
#include "world_collection_manager.h"

namespace {

// Type ids the tests can count without meeting objects of the fixture; the class library maps
// Alpha, Beta and Gamma to them.
constexpr int32_t kTypeA = 70011;
constexpr int32_t kTypeB = 70012;
constexpr int32_t kTypeC = 70013;

// A prop that links a second object by reference.
class LinkingProp : public CGameObject {
public:
    using CGameObject::CGameObject;
    int32_t GetLinkedObjectRef() const override { return linked; }
    // Values below 1 mean no link, so both this -1 and the 0 set later in the test switch the prop
    // alone.
    int32_t linked = -1;
};

class RecordingFormation : public IBattleForm {
public:
    explicit RecordingFormation(TestLog& log) : log(log) {}
    // Only logs. The member list is left as it is, so an id that vanishes from memberIds was not
    // taken out by this double.
    void ReleaseSlot(int32_t id) override {
        log.push_back("formation.Release " + std::to_string(id));
    }
    TestLog& log;
};

class BarBoss : public CBoss {
public:
    using CBoss::CBoss;
    // Replaces the real end of the fight with a counter, so the test sees that the call arrived
    // and how often.
    void EndBossFight() override { ++ended; }
    int ended = 0;
};

}  // namespace

class StateActionTest : public ActionTest {
protected:
    StateActionTest() {
        // The assignment replaces the library's whole name list. Names such as "Nobody" or
        // "Unknown" are therefore sure to be missing from it.
        world.manager->Library().names = {{"Alpha", kTypeA}, {"Beta", kTypeB}, {"Gamma", kTypeC}};
    }
};

// The actions differ in where they take the object from: 61 and 191 name it in p2 after the value,
// while 208 names it in p1 before the value.
TEST_F(StateActionTest, ScriptPercentAndBehaviourValues) {
    CGameObject* self = Make();
    CGameObject* other = Make();
    Run(*self, 6, 5, -1);
    EXPECT_EQ(self->scriptValue, 5);
    Run(*self, 61, 9, other->id);
    EXPECT_EQ(other->scriptValue, 9);
    EXPECT_EQ(self->scriptValue, 5);
    Run(*self, 191, 40, other->id);
    EXPECT_EQ(other->distanceValue, 40);
    // For action 191 a reference of 0 is this object, whereas 208 is given -1 for it.
    Run(*self, 191, 30, 0);
    EXPECT_EQ(self->distanceValue, 30);
    Run(*self, 208, -1, 12);
    EXPECT_EQ(self->behaviourMode, 12);
    Run(*self, 208, other->id, 4);
    EXPECT_EQ(other->behaviourMode, 4);
}

TEST_F(StateActionTest, FlagsAndFormationBit) {
    CGameObject* self = Make();
    CGameObject* other = Make();
    // p1 is the flag mask and p2 the switch, where any value above 0 sets and the rest clears.
    Run(*self, 7, 0x100, 1);
    EXPECT_TRUE(self->HasFlags(0x100));
    Run(*self, 7, 0x100, 0);
    EXPECT_FALSE(self->HasFlags(0x100));
    Run(*self, 7, 0x200, -3);  // only above 0 sets
    EXPECT_FALSE(self->HasFlags(0x200));
    // Action 304 switches flag 2 and sets it only for exactly 1. A p2 of 2 clears the bit here,
    // though it would set one through action 7.
    Run(*self, 304, other->id, 1);
    EXPECT_TRUE(other->HasFlags(2));
    Run(*self, 304, other->id, 2);  // (equal to 1)
    EXPECT_FALSE(other->HasFlags(2));
}

TEST_F(StateActionTest, SpawnOnePickedClassOrAll) {
    CGameObject* self = Make();
    CGameObject* marker = Make(kPlainType, Vec3(50, 60, 0));
    // With p2 = 0 one class is drawn from the list, and the object named by p1 gives the place.
    // Blanks around the names are ignored.
    Run(*self, 8, marker->id, 0, 0, " Alpha ,Beta,  Gamma");
    const int32_t a = CountOfType(kTypeA);
    const int32_t b = CountOfType(kTypeB);
    const int32_t c = CountOfType(kTypeC);
    // The draw decides which class appears, so only the sum is certain. The counts are kept
    // because this object is still there when the next spawn is checked.
    EXPECT_EQ(a + b + c, 1);
    for (const auto& [id, object] : world.manager->Grid().objects) {
        if (object->typeId == kTypeA || object->typeId == kTypeB || object->typeId == kTypeC) {
            ExpectVecNear(object->position, Vec3(50, 60, 0));
        }
    }
    // With p2 = 1 each listed class is spawned once, which raises every count by one over the
    // first draw.
    Run(*self, 8, 7, 1, 0, "Alpha,Beta,Gamma");
    EXPECT_EQ(CountOfType(kTypeA), a + 1);
    EXPECT_EQ(CountOfType(kTypeB), b + 1);
    EXPECT_EQ(CountOfType(kTypeC), c + 1);
}

// A name the library lacks keeps its share of the draw: over many draws
// some spawn nothing, and none spawns more than one object.
TEST_F(StateActionTest, UnknownClassStillCountsForTheDraw) {
    CGameObject* self = Make();
    int32_t none = 0;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        // Fixed seeds make the forty draws the same on each run, so the two checks on the total
        // can't fail by chance.
        action::SeedRandom(seed);
        // Objects from earlier rounds remain in the world, so a round is measured by the
        // difference.
        const int32_t before = CountOfType(kTypeA);
        Run(*self, 8, 7, 0, 0, "Nobody,Alpha");
        const int32_t spawned = CountOfType(kTypeA) - before;
        EXPECT_LE(spawned, 1);
        none += spawned == 0 ? 1 : 0;
    }
    // Both bounds are needed. If unknown names were dropped before the draw, none would stay 0; if
    // one spoiled the whole list, it would reach 40.
    EXPECT_GT(none, 0);
    EXPECT_LT(none, 40);
}

TEST_F(StateActionTest, LifetimesOfOneObjectAndOfClasses) {
    CGameObject* self = Make();
    Run(*self, 9, 1500, 0);
    EXPECT_EQ(self->timeBeforeSleep, 1500);
    // A negative time is raised to 0.
    Run(*self, 9, -20, 0);
    EXPECT_EQ(self->timeBeforeSleep, 0);

    std::vector<CGameObject*> alphas;
    for (int i = 0; i < 3; ++i) {
        alphas.push_back(Make(kTypeA));
    }
    CGameObject* beta = Make(kTypeB);
    // Counts the Alpha objects whose time is exactly 700, whichever of them the action picked.
    auto limited = [&] {
        return std::count_if(alphas.begin(), alphas.end(),
                             [](CGameObject* o) { return o->timeBeforeSleep == 700; });
    };
    // p2 limits how many objects are changed: two of the three. The unknown name in the list does
    // not stop the known one from being handled.
    Run(*self, 10, 700, 2, 0, "Alpha, Unknown");
    EXPECT_EQ(limited(), 2);
    EXPECT_EQ(beta->timeBeforeSleep, -1);
    // With -1 there is no limit, so the third object gets its 700 as well.
    Run(*self, 10, 700, -1, 0, "Alpha");
    EXPECT_EQ(limited(), 3);
    Run(*self, 10, 700, -1, 0, "Unknown");
    EXPECT_EQ(beta->timeBeforeSleep, -1);
}

TEST_F(StateActionTest, ActiveAndVisibleThroughQuestLocalReferences) {
    CGameObject* self = Make();
    CGameObject* fellow = Make();
    JoinQuest(*self, "Rescue", true);
    // Files the fellow under index 3, so a p1 of 3 in the actions below reaches it and not an
    // object with the id 3.
    SetLocalId("Rescue", 3, fellow->id);

    Run(*self, 11, 3, 0);
    EXPECT_EQ(fellow->active, 0);
    EXPECT_EQ(self->active, 1);
    Run(*self, 11, -1, 0);  // -1 is this object, quest or not
    EXPECT_EQ(self->active, 0);
    Run(*self, 11, 9, 1);  // no object under index 9: -1, this object
    EXPECT_EQ(self->active, 1);

    // Shown first, so that the hiding by action 12 is a change that can be seen.
    fellow->SetVisible(true);
    Run(*self, 12, 3, 0);
    EXPECT_FALSE(fellow->IsShown());
    // The switch takes any value other than 0 here: 5 shows the object just as 1 would.
    Run(*self, 12, 3, 5);
    EXPECT_TRUE(fellow->IsShown());
}

TEST_F(StateActionTest, QuestTargetAndListedObjectsSwitch) {
    CGameObject* self = Make();
    CGameObject* target = Make();
    CGameObject* a = Make();
    CGameObject* b = Make();
    JoinQuest(*self, "Rescue", true);
    SetTarget("Rescue", target->id);
    target->SetVisible(true);
    Run(*self, 150, 12345, 0);  // any reference becomes the quest target
    EXPECT_FALSE(target->IsShown());
    EXPECT_EQ(target->active, 0);

    // The empty field between the two ids is skipped, and b behind it is still reached.
    const std::string list = std::to_string(a->id) + ",," + std::to_string(b->id);
    a->SetVisible(true);
    b->SetVisible(true);
    // Action 152 touches only the active state, so a stays visible. Action 153 below takes away
    // both.
    Run(*self, 152, 0, 0, 0, list);
    EXPECT_EQ(a->active, 0);
    EXPECT_TRUE(a->IsShown());
    Run(*self, 153, 0, 0, 0, list);
    EXPECT_FALSE(b->IsShown());
    EXPECT_EQ(b->active, 0);
    // The list actions carry their objects in the text, so the switch moves up to p1. With 1,
    // action 151 gives back visibility and activity together.
    Run(*self, 151, 1, 0, 0, list);
    EXPECT_TRUE(a->IsShown() && b->IsShown());
    EXPECT_EQ(a->active + b->active, 2);
}

TEST_F(StateActionTest, LinkedObjectFollowsItsProp) {
    // Set in this test alone, so that the other tests of the fixture get ordinary objects for
    // kTypeA.
    world.manager->SetFactory([](int32_t typeId) -> std::unique_ptr<CGameObjectRoot> {
        if (typeId == kTypeA) {
            return std::make_unique<LinkingProp>(typeId);
        }
        return CreateGameObject(typeId);
    });
    auto* prop = static_cast<LinkingProp*>(Make(kTypeA));
    CGameObject* linked = Make();
    CGameObject* self = Make();
    prop->linked = linked->id;
    Run(*self, 154, prop->id, 0);
    EXPECT_EQ(prop->active, 0);
    EXPECT_EQ(linked->active, 0);
    prop->linked = 0;  // below 1: no link
    // The prop comes back on while the formerly linked object stays off, which shows that the link
    // is read anew each time the action runs.
    Run(*self, 154, prop->id, 1);
    EXPECT_EQ(prop->active, 1);
    EXPECT_EQ(linked->active, 0);
    Run(*self, 154, linked->id, 1);  // a plain object links nothing
    EXPECT_EQ(linked->active, 1);
}

TEST_F(StateActionTest, SceneNodesShownAndHidden) {
    CGameObject* self = Make();
    Run(*self, 24);  // no node: nothing
    self->SetSceneNode(MakeNode("body"));
    SceneNodeRef arm = MakeNode("Arm");
    self->sceneNode->addChild(arm.get());
    self->sceneNode->setVisible(false);
    // Without a name the action shows the object's own top node.
    Run(*self, 24);
    EXPECT_TRUE(self->sceneNode->isVisible());
    // "arm" finds the node "Arm", as case is ignored. Action 26 hides, action 24 shows.
    Run(*self, 26, 0, 0, 0, "arm");
    EXPECT_FALSE(arm->isVisible());
    Run(*self, 24, 0, 0, 0, "nothing");
    EXPECT_FALSE(arm->isVisible());
    CGameObject* other = Make();
    Run(*other, 24, 0, 0, 0, "Arm");  // another object's nodes are not its own
    EXPECT_FALSE(arm->isVisible());
    Run(*self, 24, 0, 0, 0, "Arm");
    EXPECT_TRUE(arm->isVisible());
    // Action 25 hides too, but takes the object whose nodes are searched from p1.
    Run(*other, 25, self->id, 0, 0, "Arm");
    EXPECT_FALSE(arm->isVisible());
}

TEST_F(StateActionTest, EmptyNodeOnlyWhenThereIsNone) {
    CGameObject* self = Make(kPlainType, Vec3(10, 20, 30));
    Run(*self, 63);
    ASSERT_NE(self->sceneNode, nullptr);
    ExpectVecNear(self->sceneNode->getPosition(), Vec3(10, 20, 30));
    // Kept to compare addresses: a second run must leave the same node in place, as a new one
    // would lose whatever hangs on the old.
    vertix::scene::ISceneNode* first = self->sceneNode.get();
    Run(*self, 63);
    EXPECT_EQ(self->sceneNode.get(), first);
}

TEST_F(StateActionTest, GraphsPushedAndPoppedOnTheReferencedObject) {
    CGameObject* self = Make();
    CGameObject* other = Make();
    other->graphBusy = 1;  // while its graph runs, changes wait in its queue
    Run(*self, 13, other->id, 0, 0, "a.graphml");
    Run(*self, 14, other->id, 0, 0, "a.graphml");
    // ASSERT stops the test here if the queue is short, before the entries are indexed. The pop
    // does not cancel the waiting push: both stay, in the order they were asked for.
    ASSERT_EQ(other->deferredGraphOps.size(), 2u);
    EXPECT_EQ(other->deferredGraphOps[0].kind, DeferredGraphOp::kPush);
    EXPECT_EQ(other->deferredGraphOps[1].kind, DeferredGraphOp::kPop);
    EXPECT_EQ(other->deferredGraphOps[1].graphName, "a.graphml");
    EXPECT_TRUE(self->deferredGraphOps.empty());
}

TEST_F(StateActionTest, BossesByObjectId) {
    // Just type 40020 is replaced by the counting boss; 40019 still comes from the usual factory
    // as a CBossTobrek.
    world.manager->SetFactory([](int32_t typeId) -> std::unique_ptr<CGameObjectRoot> {
        if (typeId == 40020) {
            return std::make_unique<BarBoss>(typeId);
        }
        return CreateGameObject(typeId);
    });
    CGameObject* self = Make();
    auto* tobrek = dynamic_cast<CBossTobrek*>(Make(40019));
    auto* other = dynamic_cast<BarBoss*>(Make(40020));
    ASSERT_NE(tobrek, nullptr);
    ASSERT_NE(other, nullptr);
    // Run on a boss of another class first, which must be harmless; only the second call has a
    // result to check.
    Run(*self, 48, other->id);
    Run(*self, 48, tobrek->id);
    EXPECT_TRUE(tobrek->noFellow);
    Run(*self, 106, other->id);
    Run(*self, 106, self->id);  // not a boss
    EXPECT_EQ(other->ended, 1);
    Run(*self, 125, other->id, 4, 5);
    // Pairs are appended as given, in call order, and -1 is kept like any other number.
    Run(*self, 125, other->id, -1, 6);
    EXPECT_EQ(other->pairs, (std::vector<std::pair<int32_t, int32_t>>{{4, 5}, {-1, 6}}));
}

TEST_F(StateActionTest, CollectionMissionStartsAtThePlayer) {
    // The starter is registered for the whole program, not for this world. It is taken out again
    // before the first ASSERT, because a failed ASSERT leaves the test at once and later tests
    // would inherit it.
    SetCollectionMissionStart(StartCollectableMission);
    MakePlayer(Vec3(100, 200, 0));
    CGameObject* self = Make();
    Run(*self, 90, 3, 0, 0, "coins");
    SetCollectionMissionStart(nullptr);
    CCollectableObject* mission = nullptr;
    for (const auto& [id, object] : world.manager->Grid().objects) {
        if (object->typeId == 140018) {
            mission = dynamic_cast<CCollectableObject*>(object.get());
        }
    }
    ASSERT_NE(mission, nullptr);
    // The place is the player's, not that of the object running the action.
    ExpectVecNear(mission->position, Vec3(100, 200, 0));
    EXPECT_EQ(mission->kind, 3);
    EXPECT_EQ(mission->collectionName, "coins");
    EXPECT_EQ(mission->questName, "CollectionMission006DamageElecBox");
    // The find is recorded under the object that left the collectible.
    EXPECT_EQ(mission->reportId, self->id);
    EXPECT_EQ(mission->active, 1);
}

// A game that keeps nothing of what the collections ask.
class QuietCollectionHost final : public IWorldCollectionHost {
public:
    void AddTrophyProgress(int32_t, int32_t, bool) override {}
    std::string GetText(const std::string&, const std::string& id) override { return id; }
    int32_t GetBriefingShowTime() override { return 1; }
    void ShowMissionText(const std::string&, int32_t, int32_t) override {}
    void ShowPhotoPopup(int32_t, const std::string&) override {}
    void AddObjectiveProgress(const std::string&, const std::string&, int32_t) override {}
    void AddCollected(int32_t) override {}
    void SetMiniMapTarget(int32_t, int32_t) override {}
    void RemoveMiniMapMarker(int32_t, int32_t) override {}
    // The one call this host remembers; an entry in saved means that the manager changed a
    // collection's state.
    void SaveSlot(int32_t index, const CollectionSlot& slot) override { saved[index] = slot; }
    bool ObjectExists(int32_t) override { return false; }
    int32_t ObjectClass(int32_t) override { return 0; }
    int32_t CollectibleKind(int32_t) override { return -1; }
    // Answers that there is no such object and leaves the position argument unwritten.
    bool ObjectPosition(int32_t, CollectionPosition&) override { return false; }
    void SetCollectionTag(int32_t, const std::string&) override {}
    void ShowObject(int32_t) override {}
    void PlayLoopSound(int32_t, const char*, float) override {}
    bool LinkedObject(int32_t, int32_t&) override { return false; }
    void DestroyObject(int32_t) override {}
    bool HeroPosition(CollectionPosition&) override { return false; }
    bool SenseEffect(float&) override { return false; }

    // Last saved state by slot index, copied, so it can be read after the call.
    std::map<int32_t, CollectionSlot> saved;
};

TEST_F(StateActionTest, ACollectionMissionStartsByName) {
    // The table is written by hand in the order in which the manager reads it. A field added or
    // left out shifts all that follow.
    MemStream table(64);
    table.WriteInt32(1);
    // The 2 written here is the index under which the slot is later found in saved.
    for (int32_t value : {0, 0, 2}) {
        table.WriteInt32(value);
    }
    table.WriteString("Items");
    table.WriteInt32(5);
    table.WriteString("P");
    table.WriteInt32(3);
    for (const char* text : {"C", "icon"}) {
        table.WriteString(text);
    }
    for (int32_t value : {0, 0, 0, 0}) {
        table.WriteInt32(value);
    }
    for (const char* text : {"D", "", "", "", "T", "S"}) {
        table.WriteString(text);
    }
    // Copies up to the write position and no further, since the stream may have more room than was
    // filled. The second stream then starts reading at the first byte.
    const std::vector<uint8_t> bytes(table.Data(), table.Data() + table.Position());
    MemStream written(bytes);
    QuietCollectionHost host;
    CWorldCollectionManager collections(host, written);
    CGameObject* self = Make();
    // A name that no entry carries starts nothing, so no slot is saved either.
    Run(*self, 662, 0, 0, 0, "Nobody");
    EXPECT_TRUE(host.saved.empty());
    Run(*self, 662, 0, 0, 0, "Items");
    EXPECT_TRUE(collections.FindEntry("Items")->IsActive());
    EXPECT_TRUE(host.saved[2].active);
}

TEST_F(StateActionTest, GoCommandAndQuestSpawn) {
    CGameObject* self = Make();
    Run(*self, 93);
    Run(*self, 230);  // no random quest: spawned, not registered
    JoinQuest(*self, "Rescue", true);
    Run(*self, 230);
    // Both runs of action 230 spawned an object, with the quest and without it.
    EXPECT_EQ(CountOfType(140006), 2);
    // The whole log is compared, so this also shows that spawning added no entry: the only one
    // comes from action 93.
    EXPECT_EQ(world.log, (TestLog{"menus.SetPendingCommand 11"}));
    // Holds one id though two objects were spawned, because the first run came before the quest
    // was joined.
    const std::vector<int32_t>& registered = quests.FindQuest("Rescue")->objects;
    ASSERT_EQ(registered.size(), 1u);
    CGameObject* spawned = world.manager->GetObject(registered[0]);
    ASSERT_NE(spawned, nullptr);
    EXPECT_EQ(spawned->typeId, 140006);
    EXPECT_EQ(spawned->active, 1);
}

TEST_F(StateActionTest, EnemySkinsAndFormation) {
    CGameObject* player = MakePlayer();
    auto formation = std::make_unique<RecordingFormation>(world.log);
    // Taken before the pointer moves into the player, to reach the formation afterwards.
    RecordingFormation* form = formation.get();
    player->formation = std::move(formation);
    CGameObject* self = Make();
    auto* enemy = dynamic_cast<CEnemy*>(Make(40000));
    ASSERT_NE(enemy, nullptr);
    // The enemy stands between two others, so the later {5, 6} shows that only its own entry goes
    // and the order holds.
    form->memberIds = {5, enemy->id, 6};
    enemy->defaultSkinTexture = "enemy_skin.png";

    Run(*self, 218, enemy->id, 0, 0, "red.png");
    EXPECT_EQ(enemy->textureSwapTechniqueName, "Default");
    // Emptied between the runs; otherwise the "Default" left by the last action would pass the
    // next check.
    enemy->textureSwapTechniqueName.clear();
    Run(*self, 218, enemy->id);  // empty text: its own skin again
    EXPECT_EQ(enemy->textureSwapTechniqueName, "Default");
    enemy->textureSwapTechniqueName.clear();
    // Action 217 takes a list of ids. This object is in it but is no enemy, so its technique name
    // stays empty.
    Run(*self, 217, 0, 0, 0, std::to_string(self->id) + "," + std::to_string(enemy->id));
    EXPECT_EQ(enemy->textureSwapTechniqueName, "Default");
    EXPECT_TRUE(self->textureSwapTechniqueName.empty());

    // The formation flag and a speed of 5 are set up so that action 303 has something to undo.
    enemy->SetFlags(2, true);
    enemy->AttachComponent(std::make_unique<CMotionComponent>(enemy));
    enemy->motion->SetVelocity(Vec3(5, 0, 0));
    Run(*self, 303, enemy->id);
    EXPECT_EQ(enemy->teamAttackPrompts, 1);
    EXPECT_EQ(form->memberIds, (std::vector<int32_t>{5, 6}));
    EXPECT_FALSE(enemy->HasFlags(2));
    EXPECT_EQ(enemy->motion->GetSpeed(), 0.0f);
    const std::string release = "formation.Release " + std::to_string(enemy->id);
    // The slot is released twice in one run of action 303. The count is taken again after the run
    // on a non-enemy, where it must not grow.
    EXPECT_EQ(std::count(world.log.begin(), world.log.end(), release), 2);
    Run(*self, 303, self->id);  // not an enemy
    EXPECT_EQ(std::count(world.log.begin(), world.log.end(), release), 2);
}

TEST_F(StateActionTest, OwnEffectsPlayedAndRemoved) {
    CGameObject* self = Make();
    CGameObject* other = Make();
    other->firstAmbientEffect = "glow";
    other->secondAmbientEffect = "spark.bdae";
    Run(*self, 259, other->id, 0);  // p2 = 0: looping, kept in both lists
    EXPECT_EQ(other->effects.size(), 1u);
    EXPECT_EQ(other->modelEffects.size(), 1u);
    // Both lists are emptied, so that from here on they hold only the entries planted by hand.
    other->effects.clear();
    other->modelEffects.clear();

    // The second list files the model effect under its name less ".bdae".
    other->modelEffects[70] = EffectEntry{"_NONE_", "spark"};
    other->modelEffects[71] = EffectEntry{"_NONE_", "spark.bdae"};
    other->effects[72] = EffectEntry{"_NONE_", "glow"};
    // The text has two fields, the first for the first effect's object and the second for the
    // model effect's. With the first empty, "glow" survives and only the second list is searched.
    Run(*self, 261, 0, 0, 0, "|" + std::to_string(other->id));
    EXPECT_EQ(other->modelEffects.count(70), 0u);
    EXPECT_EQ(other->modelEffects.count(71), 1u);
    EXPECT_EQ(other->effects.size(), 1u);
    Run(*self, 262, 0, 0, 0, std::to_string(other->id));
    EXPECT_TRUE(other->effects.empty());

    Run(*self, 260, 0, 1, 0, std::to_string(other->id) + "|0");  // p2 = 1: once
    EXPECT_EQ(other->effects.size(), 1u);                        // kept while it runs
    // The one entry counted here is number 71, left over from the removal above.
    EXPECT_EQ(other->modelEffects.size(), 1u);  // a one-shot model effect is not kept
    Run(*self, 263, other->id);
    EXPECT_TRUE(other->effects.empty());

    other->modelEffects[73] = EffectEntry{"_NONE_", "spark"};
    Run(*self, 264, other->id);
    EXPECT_EQ(other->modelEffects.count(73), 0u);
    // A file name shorter than its extension names no effect.
    other->secondAmbientEffect = "ab";
    // The entry with an empty name is bait: it would be removed if "ab" were cut down to nothing
    // and then matched.
    other->modelEffects[74] = EffectEntry{"_NONE_", ""};
    Run(*self, 264, other->id);
    EXPECT_EQ(other->modelEffects.count(74), 1u);

    self->modelEffects[77] = EffectEntry{"_NONE_", "flare"};
    // Action 265 takes the effect's name from the text and removes it from this object's own
    // second list.
    Run(*self, 265, 0, 0, 0, "flare");
    EXPECT_TRUE(self->modelEffects.empty());
}

TEST_F(StateActionTest, AttachedEffectListsFollowTheirFlags) {
    CGameObject* self = Make();
    self->SetSceneNode(MakeNode("body"));
    world.log.clear();
    // p1 chooses the list: 1 files the effect in effects, and the 2 on the next line files it in
    // modelEffects.
    Run(*self, 73, 1, 0, 1, "fire");
    Run(*self, 73, 2, 0, 1, "smoke");  // (equal to 1): 2 is the second list
    ASSERT_EQ(self->effects.size(), 1u);
    ASSERT_EQ(self->modelEffects.size(), 1u);
    Run(*self, 74, 0, 0, 0, "fire");  // the second list has no fire
    EXPECT_EQ(self->effects.size(), 1u);
    // Several names may be given, separated by "|". Only the list chosen by p1 is searched, so
    // smoke stays in the second one until the next call.
    Run(*self, 74, 1, 0, 0, "fire|smoke");
    EXPECT_TRUE(self->effects.empty());
    Run(*self, 74, 0, 0, 0, "smoke");
    EXPECT_TRUE(self->modelEffects.empty());
}

// Hanging a quest-local object on a holder's node and releasing it; the rock
// that the rock thrower's projectile is swaps both node names.
class HangActionTest : public StateActionTest {
protected:
    HangActionTest() {
        player = MakePlayer(Vec3(0, 0, 0));
        player->SetSceneNode(MakeNode("hero"));
        // The holder's nodes that the tests hang things on. "dummy_rock" is there for the swapped
        // name; without it the thrown rock would have nowhere to go.
        for (const char* name : {"back", "dummy_rock", "bottom"}) {
            SceneNodeRef node = MakeNode(name);
            player->sceneNode->addChild(node.get());
        }
        rock = dynamic_cast<CSkillCastItem*>(Make(40017, Vec3(500, 0, 0)));
        rock->SetSceneNode(MakeNode("rock"));
        self = Make();
        JoinQuest(*self, "Carry", true);
        // Files the rock under index 2, the p2 that most of the hang and release calls use.
        SetLocalId("Carry", 2, rock->id);
        world.log.clear();
    }
    // Name of the node the rock hangs on, or an empty text if it has no parent. After a release
    // the tests expect "root".
    std::string ParentOfRock() const {
        vertix::scene::ISceneNode* parent = rock->sceneNode->getParent();
        return parent != nullptr ? parent->getName() : std::string();
    }
    // Sets up the state the swap looks at: this object's combat target is of type 40027, and the
    // rock carries the given grab kind. Call it before action 228.
    void ThrowerTargeted(int32_t grabKind) {
        CGameObject* thrower = Make(40027);
        auto combat = std::make_unique<CCombat>(self);
        combat->SetTarget(thrower);
        self->AttachComponent(std::move(combat));
        rock->grabKind = grabKind;
    }

    CGameObject* player = nullptr;
    CSkillCastItem* rock = nullptr;
    CGameObject* self = nullptr;
};

TEST_F(HangActionTest, HangOnBackSetsTheCarriedObject) {
    // p1 = 1 makes the player the holder, p2 = 2 is the rock's local index, and the name before
    // the colon is the holder's node.
    Run(*self, 228, 1, 2, 0, "back:hangpoint");
    EXPECT_EQ(ParentOfRock(), "back");
    EXPECT_EQ(player->hungObjectId, rock->id);
    EXPECT_TRUE(quests.carriedObject);
    EXPECT_EQ(quests.carriedObjectId, rock->id);

    Run(*self, 229, 1, 2, 0, "bottom:bottom_npc");  // p3 < 1: left where it hangs
    EXPECT_EQ(ParentOfRock(), "root");
    // -1 stands for nothing hung, both on the holder and in the quest's carried object.
    EXPECT_EQ(player->hungObjectId, -1);
    EXPECT_FALSE(quests.carriedObject);
    EXPECT_EQ(quests.carriedObjectId, -1);
}

TEST_F(HangActionTest, ReleaseWithADistancePutsItAheadOfTheHolder) {
    player->SetOrientation(Vec3(1, 0, 0), Vec3(0, 0, 1), 0);
    Run(*self, 228, 1, 2, 0, "back:hangpoint");
    // p3 is the distance: 200 along the facing (1, 0, 0) from the player at the origin puts the
    // rock at (200, 0, 0), away from its start at x = 500.
    Run(*self, 229, 1, 2, 200, "back:hangpoint");
    ExpectVecNear(rock->position, Vec3(200, 0, 0));
}

TEST_F(HangActionTest, ThrownRockHangsOnTheRockDummy) {
    ThrowerTargeted(28);
    Run(*self, 228, 1, 2, 0, "back:hangpoint");
    EXPECT_EQ(ParentOfRock(), "dummy_rock");
    // The names were swapped, so the carried-object flag is not touched.
    EXPECT_FALSE(quests.carriedObject);
    EXPECT_EQ(quests.carriedObjectId, -1);
}

TEST_F(HangActionTest, OtherGrabKindsKeepTheirNames) {
    // Same thrower as in the test before, with kind 27 in place of 28, so the grab kind alone
    // makes the difference.
    ThrowerTargeted(27);
    Run(*self, 228, 1, 2, 0, "back:hangpoint");
    EXPECT_EQ(ParentOfRock(), "back");
}

// An unregistered local index and -1 both fall back to the quest target.
TEST_F(HangActionTest, MissingLocalObjectFallsBackToTheQuestTarget) {
    // With the local objects gone, the quest target is the only way left to reach the rock.
    quests.Mission("Carry").objectCodes.clear();
    SetTarget("Carry", rock->id);
    Run(*self, 228, 1, -1, 0, "back:x");
    EXPECT_EQ(ParentOfRock(), "back");
    Run(*self, 229, 1, -1, 0, "back:x");
    EXPECT_EQ(ParentOfRock(), "root");
    // A local index other than -1 whose lookup fails names this object.
    Run(*self, 228, 1, 5, 0, "back:x");
    EXPECT_EQ(ParentOfRock(), "root");
}

TEST_F(StateActionTest, SequenceRestartsAndStaysOnOnlyWithAGroup) {
    CSkillManager tables;
    CGameObjectSkill& sequence = tables.objectSkills.emplace_back();
    // The component is created with kPlainType, and this id is what ties it to the sequence. The
    // 11 in skills leads on to the group with groupId 11.
    sequence.sequenceId = kPlainType;
    sequence.startDelay = 50;
    sequence.skills[0] = 11;
    CGameObjectSkillGroup& group = tables.objectSkillGroups.emplace_back();
    group.groupId = 11;
    group.skills[0] = 1;
    group.params[0] = 10;
    // Has neither sequences nor groups, for the object that can't stay switched on.
    const CSkillManager empty;

    CGameObject* self = Make();
    CGameObject* armed = Make();
    armed->sequencer = std::make_unique<CSequenceComponent>(kPlainType, &tables);
    // Random order and step 4 are planted, so the check for kInOrder and step 0 proves a restart
    // and not just an untouched fresh component.
    armed->sequencer->mode = CSequenceComponent::kRandom;
    armed->sequencer->stepIndex = 4;
    Run(*self, 88, armed->id, 1);
    EXPECT_EQ(armed->sequencer->active, 1);
    EXPECT_EQ(armed->sequencer->mode, CSequenceComponent::kInOrder);
    EXPECT_EQ(armed->sequencer->stepIndex, 0);
    EXPECT_EQ(armed->sequencer->currentGroup, 11);
    Run(*self, 88, armed->id, 0);
    EXPECT_EQ(armed->sequencer->active, 0);

    CGameObject* bare = Make();
    bare->sequencer = std::make_unique<CSequenceComponent>(kPlainType, &empty);
    // Switching on succeeds only if a group is found; with the empty tables active falls back to 0
    // within the same call.
    Run(*self, 88, bare->id, 1);  // no group to hold: off again
    EXPECT_EQ(bare->sequencer->active, 0);
}
