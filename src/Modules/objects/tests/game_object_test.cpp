// The object base: its virtual slots, lifecycle, per-frame order, flags,
// object references, saved state and destruction, with every service a
// recording double.
#include "game_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "blob_save_section.h"
#include "graph_instance.h"
#include "kqtools/graph_writer.h"
#include "object_doubles.h"
#include "recording_host.h"
#include "save_game.h"
#include "state_graph.h"

namespace {

// --- Slot order ---

// The virtual-table slot of a member function pointer. On the Itanium C++
// ABI (Linux with GCC and Clang) a pointer to a virtual member holds one
// plus the slot's byte offset; slots 0 and 1 are the two destructors.
template <typename Member>
int SlotOf(Member member) {
    // The decoding below reads two pointer-sized words, so a member pointer of another size stops
    // the build rather than giving false slots.
    static_assert(sizeof(Member) == 2 * sizeof(uintptr_t));
    uintptr_t words[2];
    // The bytes are copied because reading a member pointer through an integer pointer would break
    // the aliasing rules.
    std::memcpy(words, &member, sizeof(words));
    if ((words[0] & 1) == 0) {
        return -1;  // not virtual
    }
    // With 8-byte pointers a first word of 17 gives (17 - 1) / 8 = slot 2, which is Init, numbered
    // 3 when counting from 1.
    return static_cast<int>((words[0] - 1) / sizeof(void*));
}

struct SlotRow {
    const char* name;
    // The decoded slot counts from 0, so the comparison subtracts one from this number.
    int slot;  // counted from 1 as the class's contract numbers them
    int actual;
};

// Builds a row from the number and the bare member name, which also becomes the text shown when
// the row fails. Overloaded members cannot use it, since their address needs a cast to select one
// overload; their rows are spelled out.
#define SLOT(number, member)                          \
    SlotRow {                                         \
#member, number, SlotOf(&CGameObject::member) \
    }

TEST(GameObjectSlots, EightyFiveOperationsInOrder) {
    using CreateNodeData = std::unique_ptr<CGraphNodeData> (CGameObject::*)(int32_t, MemStream&);
    using ResolveRef = IScriptHost* (CGameObject::*)(IScriptHost*, int32_t);
    // The rows start at 3 because the two destructors take the first places and have no address to
    // test. A virtual method inserted or moved in the class shifts the ones behind it, so the
    // first failing row points at the place of the change.
    const SlotRow rows[] = {
        SLOT(3, Init),
        SLOT(4, Activate),
        SLOT(5, Update),
        SLOT(6, OnNotify),
        SLOT(7, IsGridFiled),
        SLOT(8, IsState1),
        SLOT(9, GetState),
        SLOT(10, ApplyPlacement),
        SLOT(11, SetPosition),
        SLOT(12, Reset),
        SLOT(13, ReceiveHit),
        SLOT(14, UpdateTouched),
        SlotRow{"OnHurt", 15, SlotOf(static_cast<void (CGameObject::*)()>(&CGameObject::OnHurt))},
        SLOT(16, ApplyNameRecord),
        SLOT(17, ApplyGraphRecord),
        SLOT(18, ApplyModelRecord),
        SLOT(19, ApplyEffectRecord),
        SLOT(20, OnNodeSynced),
        SLOT(21, LoadModel),
        SlotRow{"CreateNodeData", 22,
                SlotOf(static_cast<CreateNodeData>(&CGameObject::CreateNodeData))},
        SLOT(23, CreateState),
        SLOT(24, ExecuteNode),
        SLOT(25, UpdateState),
        SLOT(26, ExitState),
        SlotRow{"ResolveObjectRef", 27,
                SlotOf(static_cast<ResolveRef>(&CGameObject::ResolveObjectRef))},
        SLOT(28, EvaluateCondition),
        SLOT(29, ExecuteAction),
        SLOT(30, SetSleepTime),
        SLOT(31, SetVisible),
        SLOT(32, UpdateLogic),
        SLOT(33, IsAttached),
        SLOT(34, NeedsNodeSync),
        SLOT(35, IsNonCombatant),
        SLOT(36, SubclassHook36),
        SLOT(37, Freeze),
        SLOT(38, Unfreeze),
        SLOT(39, HasSavedState),
        SLOT(40, WriteSavedState),
        SLOT(41, ReadSavedState),
        SLOT(42, OnAnimationEvent),
        SLOT(43, SpawnEffect),
        SLOT(44, PlaySound),
        SLOT(45, PlayCameraEffect),
        SLOT(46, SpawnGhost),
        SLOT(47, OnDialogEvent),
        SLOT(48, GetCollisionBox),
        SLOT(49, GetTopPosition),
        SLOT(50, UpdateScreenRect),
        SLOT(51, RaiseGlobalFlag),
        SLOT(52, SetStoredValue),
        SLOT(53, OnCombatPhase),
        SLOT(54, OnHurtAnimation),
        SLOT(55, MoveTo),
        SLOT(56, FaceDirection),
        SLOT(57, SetOrientation),
        SLOT(58, SubclassHook58),
        SLOT(59, SubclassHook59),
        // The twenty-two kind queries.
        SLOT(60, IsAmbientActive),
        SLOT(61, IsUnarmed),
        SLOT(62, IsPedestrian),
        SLOT(63, IsVehicle),
        SLOT(64, IsQuestObject),
        SLOT(65, IsNpcCar),
        SLOT(66, IsQuestCharacter),
        SLOT(67, IsEngaged),
        SLOT(68, IsVehicleFlagged),
        SLOT(69, IsPlayer),
        SLOT(70, IsProjectile),
        SLOT(71, IsEnemyGroup),
        SLOT(72, IsEnemy),
        SLOT(73, IsRingChallenge),
        SLOT(74, IsBoss),
        SLOT(75, IsBossActivePhase),
        SLOT(76, IsLimitZone),
        SLOT(77, IsBullet),
        SLOT(78, IsTrain),
        SLOT(79, IsHelicopterAnchor),
        SLOT(80, IsHelicopterAvailable),
        SLOT(81, IsHelicopterBusy),
        SLOT(82, SearchAround),
        SLOT(83, PreSyncHook),
        SLOT(84, IsVisible),
        SLOT(85, GetShadowNode),
    };
    for (const SlotRow& row : rows) {
        EXPECT_EQ(row.actual, row.slot - 1) << row.name;
    }
    // The script host's own operations come after the 85.
    using ResolveId = int32_t (CGameObject::*)(int32_t);
    // Slots count from 0 here, so 85 is the first place after the eighty-five. A method that is
    // not virtual would decode to -1 and fail too.
    EXPECT_GE(SlotOf(static_cast<ResolveId>(&CGameObject::ResolveObjectRef)), 85);
    EXPECT_GE(SlotOf(&CGameObject::VariableOp), 85);
}

TEST(GameObjectSlots, KindQueryDefaults) {
    // A bare object with no world behind it; the queries have to answer from the base class alone.
    const CGameObject object(30000);
    using Query = bool (CGameObject::*)() const;
    // The queries stand in slot order, from 60 to 81. A plain object answers true to the first two
    // and false to the other twenty.
    const std::pair<Query, bool> rows[] = {
        {&CGameObject::IsAmbientActive, true},
        {&CGameObject::IsUnarmed, true},
        {&CGameObject::IsPedestrian, false},
        {&CGameObject::IsVehicle, false},
        {&CGameObject::IsQuestObject, false},
        {&CGameObject::IsNpcCar, false},
        {&CGameObject::IsQuestCharacter, false},
        {&CGameObject::IsEngaged, false},
        {&CGameObject::IsVehicleFlagged, false},
        {&CGameObject::IsPlayer, false},
        {&CGameObject::IsProjectile, false},
        {&CGameObject::IsEnemyGroup, false},
        {&CGameObject::IsEnemy, false},
        {&CGameObject::IsRingChallenge, false},
        {&CGameObject::IsBoss, false},
        {&CGameObject::IsBossActivePhase, false},
        {&CGameObject::IsLimitZone, false},
        {&CGameObject::IsBullet, false},
        {&CGameObject::IsTrain, false},
        {&CGameObject::IsHelicopterAnchor, false},
        {&CGameObject::IsHelicopterAvailable, false},
        {&CGameObject::IsHelicopterBusy, false},
    };
    // A member pointer has no printable name, so a failure reports its place in the list; place 1
    // is slot 60.
    int order = 1;
    for (const auto& [query, expected] : rows) {
        EXPECT_EQ((object.*query)(), expected) << "kind query " << order;
        ++order;
    }
    EXPECT_TRUE(object.IsNonCombatant());
    EXPECT_EQ(object.GetShadowNode(), nullptr);
}

// --- Objects the tests build ---

class TestPlayer : public CGameObject {
public:
    using CGameObject::CGameObject;
    bool IsPlayer() const override { return true; }
    // The opposite of the base class's answer.
    bool IsUnarmed() const override { return false; }
};

class TestEnemy : public CGameObject {
public:
    using CGameObject::CGameObject;
    bool IsEnemy() const override { return true; }
};

// Chooses the class by type id: the player type, then 40000 to 40999 as enemies, and a plain
// object for the rest. The tests pick ids such as 40001 to get an enemy.
std::unique_ptr<CGameObject> MakeByType(int32_t typeId) {
    if (typeId == object_type::kPlayer) {
        return std::make_unique<TestPlayer>(typeId);
    }
    if (typeId >= 40000 && typeId < 41000) {
        return std::make_unique<TestEnemy>(typeId);
    }
    return std::make_unique<CGameObject>(typeId);
}

class GameObjectTest : public ::testing::Test {
protected:
    // Installs the factory before a test creates its first object.
    GameObjectTest() {
        world.manager->SetFactory(MakeByType);
        // Small ids, so that objects meet the reference codes' numbers.
        world.manager->SetNextId(1);
    }
    ObjectWorld world;
};

// --- Object references ---

TEST_F(GameObjectTest, ObjectReferenceCodes) {
    // The player does not draw from the counter, so self gets id 1, the target 2 and the held
    // objects 3, 4 and 5. Ids and reference codes therefore overlap on purpose.
    CGameObject* player = world.Create(object_type::kPlayer);
    CGameObject* self = world.Create(30001);
    CGameObject* target = world.Create(40001);
    CGameObject* held[3] = {world.Create(30002), world.Create(30003), world.Create(30004)};
    ASSERT_TRUE(player && self && target && held[0] && held[1] && held[2]);
    // Code 6 means the third held object, while 5 is no code. Having a live object with id 5 shows
    // that such a number is looked up as an id.
    ASSERT_EQ(held[2]->id, 5);  // a live object whose id is one of the codes' neighbours
    self->AttachComponent(std::make_unique<CCombat>(self));
    self->combat->target = target;
    for (int slot = 0; slot < 3; ++slot) {
        // The player's hold stores object ids, not pointers, so a slot can also hold -1 for
        // nothing.
        world.player.held[slot] = held[slot]->id;
    }
    // Codes win over ids: 1 gives the player although self has id 1. The number 5 falls through to
    // the object with that id, 7 gives nothing even though it could be an id, and 999 matches no
    // object.
    const struct {
        int32_t code;
        CGameObject* expected;
    } rows[] = {
        {0, self},    {-1, self},           {1, player},    {2, target},
        {3, held[0]}, {4, held[1]},         {6, held[2]},   {7, nullptr},
        {5, held[2]}, {target->id, target}, {999, nullptr}, {kPlayerObjectId, player},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(world.manager->ResolveObjectRef(self, row.code), row.expected)
            << "code " << row.code;
        // Through the script host: the host of the object, or its id.
        IScriptHost* host = self->ResolveObjectRef(static_cast<IScriptHost*>(self), row.code);
        EXPECT_EQ(host, static_cast<IScriptHost*>(row.expected)) << "code " << row.code;
        EXPECT_EQ(static_cast<IScriptHost*>(self)->ResolveObjectRef(row.code),
                  row.expected != nullptr ? row.expected->id : -1)
            << "code " << row.code;
    }
    // Without a combat target, without a reference object, without a player's hold.
    self->combat->target = nullptr;
    EXPECT_EQ(world.manager->ResolveObjectRef(self, 2), nullptr);
    // This object has no combat component at all, a different case from a component without a
    // target; both give null.
    EXPECT_EQ(world.manager->ResolveObjectRef(held[0], 2), nullptr);
    // With no reference object, the codes for self and for its target have nothing to start from
    // and give null.
    EXPECT_EQ(world.manager->ResolveObjectRef(nullptr, 0), nullptr);
    EXPECT_EQ(world.manager->ResolveObjectRef(nullptr, 2), nullptr);
    // An empty slot of the hold, marked -1, gives null. It is not resolved as code -1, which would
    // mean self.
    world.player.held[0] = -1;
    EXPECT_EQ(world.manager->ResolveObjectRef(self, 3), nullptr);
}

TEST_F(GameObjectTest, PlayerGetsItsIdWhateverTheCounter) {
    // The counter stands on the player's own id, so the next plain object takes it.
    world.manager->SetNextId(kPlayerObjectId);
    CGameObject* first = world.Create(30000);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->id, kPlayerObjectId);
    // The counter already gave the player's id away: the player takes its
    // id all the same, and the id is not given twice.
    EXPECT_EQ(world.Create(object_type::kPlayer), nullptr);
    // Clearing the world frees the id, so the player can be created again with it.
    world.manager->DestroyAllObjects();
    world.manager->SetNextId(7);
    int32_t outId = 0;
    CGameObject* player = world.manager->CreateObject(object_type::kPlayer, {}, &outId);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(outId, kPlayerObjectId);
    EXPECT_EQ(world.manager->GetPlayer(), player);
    // The counter was set to 7 before the player was created. The next object still gets 7, which
    // shows that the player used up no number.
    EXPECT_EQ(world.Create(30000)->id, 7);
}

// --- Lifecycle ---

// An object that logs the virtual operations Update reaches.
class TracedObject : public CGameObject {
public:
    TracedObject(int32_t typeId, TestLog& log) : CGameObject(typeId), log(log) {}
    // Notes the heading at the moment the logic runs, so a test can tell whether the turn had been
    // advanced before or after it.
    void UpdateLogic(int32_t dt) override {
        log.push_back("UpdateLogic " + std::to_string(dt));
        forwardSeenByLogic = forward;
    }
    // Logs the damage without calling the base, so a strike leaves nothing but its place in the
    // order.
    void ReceiveHit(const HitRecord& hit) override {
        log.push_back("ReceiveHit " + std::to_string(hit.damage));
    }
    // Answers true so that the steps depending on the node sync are reached. Appending in a const
    // method is allowed because log is a reference.
    bool NeedsNodeSync() const override {
        log.push_back("NeedsNodeSync");
        return true;
    }
    bool IsEnemy() const override { return enemy; }
    // Logs first and then calls the base, so the graph still runs as usual.
    void ExecuteNode(CGraphState& state, bool isNew) override {
        log.push_back("graph enters node " + std::to_string(state.nodeIndex));
        CGameObject::ExecuteNode(state, isNew);
    }
    // Logged on each query, even when the shadow is null, so the query marks the last stage of the
    // update with or without a blob shadow.
    vertix::scene::ISceneNode* GetShadowNode() const override {
        log.push_back("GetShadowNode");
        return shadow.get();
    }
    TestLog& log;
    bool enemy = false;
    SceneNodeRef shadow;
    Vec3 forwardSeenByLogic;
};

// A node that logs the children taken from it.
class TracingParent : public vertix::scene::CEmptySceneNode {
public:
    explicit TracingParent(TestLog& log) : CEmptySceneNode(-1), log(log) {}
    using CEmptySceneNode::removeChild;
    // The log entry is written before the base takes the child out. The using-declaration keeps
    // the inherited overloads visible, which this override would hide.
    bool removeChild(ISceneNode* child, bool now) override {
        log.push_back(std::string("parent.removeChild ") + child->getName());
        return CEmptySceneNode::removeChild(child, now);
    }
    TestLog& log;
};

// Wraps a component class so that Init and Update only log their name. The base versions are not
// called, so these tests measure the order of the calls and not the components' work.
template <typename Base>
class Traced : public Base {
public:
    Traced(CGameObject* owner, TestLog& log, std::string name)
        : Base(owner), log(log), name(std::move(name)) {}
    void Init() override { log.push_back(name + ".Init"); }
    void Update(int32_t dt) override { log.push_back(name + ".Update " + std::to_string(dt)); }
    TestLog& log;
    std::string name;
};

class TracedSkillCaster : public CSkillCaster {
public:
    TracedSkillCaster(CGameObject* owner, TestLog& log) : CSkillCaster(owner), log(log) {}
    void Update(int32_t dt) override { log.push_back("skills.Update " + std::to_string(dt)); }
    TestLog& log;
};

class TracedLinks : public CLinkedObjectGroup {
public:
    explicit TracedLinks(TestLog& log) : log(log) {}
    // Overrides one operation of the group, the one the object's update reaches after the node
    // sync.
    void ApplyOwnerScale(CGameObject&) override { log.push_back("links.ApplyOwnerScale"); }
    TestLog& log;
};

class TracedFormation : public IBattleForm {
public:
    explicit TracedFormation(TestLog& log) : log(log) {}
    void Update(int32_t dt) override { log.push_back("formation.Update " + std::to_string(dt)); }
    TestLog& log;
};

// The order of attachment here differs from the order Init runs in, which starts with motion, so
// the expected log cannot come from the attachment order.
void AttachTracedComponents(CGameObject& object, TestLog& log) {
    object.AttachComponent(
        std::make_unique<Traced<CAnimationComponent>>(&object, log, "animation"));
    object.AttachComponent(std::make_unique<Traced<CCombat>>(&object, log, "combat"));
    object.AttachComponent(std::make_unique<Traced<CSoundComponentBase>>(&object, log, "cutscene"));
    object.AttachComponent(std::make_unique<Traced<CMotionComponent>>(&object, log, "motion"));
}

TEST_F(GameObjectTest, InitRunsComponentsAndMarksTheObject) {
    // This type has skills and 30006 has none, which decides whether Init creates a skill caster.
    world.skills.typesWithSkills.insert(30005);
    TracedObject object(30005, world.log);
    AttachTracedComponents(object, world.log);
    // Written straight to the field, so none of the side effects of SetFlags take place before
    // Init.
    object.flags = object_flags::kVisible | object_flags::kOwnCollisionMask;
    object.animation->Play("idle", true, false, 0);
    // The traced Init builds no body; the filter still follows the flags.
    object.motion->created = true;
    object.motion->savedGroup = 5;
    object.motion->savedMask = 0x7F;
    // With kOwnCollisionMask set, the saved mask 0x7F is used. kOwnCollisionGroup is missing, so
    // the group becomes kForeignGroup and not the saved 5.
    object.Init();
    EXPECT_EQ(world.log,
              (TestLog{"motion.Init", "animation.Init", "combat.Init", "cutscene.Init"}));
    EXPECT_EQ(object.motion->group, CMotionComponent::kForeignGroup);
    EXPECT_EQ(object.motion->mask, 0x7F);
    EXPECT_EQ(object.initialAnimation, "idle");
    // The snapshot lacks kInitialised although the object has it now, so it is taken before Init
    // marks the object.
    EXPECT_EQ(object.flagsAtInit, object_flags::kVisible | object_flags::kOwnCollisionMask);
    EXPECT_TRUE(object.HasFlags(object_flags::kInitialised));
    EXPECT_NE(object.skillCaster, nullptr);
    CGameObject plain(30006);
    plain.Init();
    EXPECT_EQ(plain.skillCaster, nullptr);
}

// Update's steps in their order, each seen through what it touches.
TEST_F(GameObjectTest, UpdateRunsItsStepsInOrder) {
    // Replaces the fixture's factory, so that the manager creates traced objects. They answer
    // IsEnemy with true, which the targeting step needs.
    world.manager->SetFactory([this](int32_t typeId) -> std::unique_ptr<CGameObject> {
        if (typeId == object_type::kPlayer) {
            return std::make_unique<TestPlayer>(typeId);
        }
        auto object = std::make_unique<TracedObject>(typeId, world.log);
        object->enemy = true;
        return object;
    });
    ASSERT_NE(world.Create(object_type::kPlayer), nullptr);
    // Made by the manager so that the object is registered and has a position. It gets id 1, the
    // number in the expected RemoveCandidate line.
    auto* object = static_cast<TracedObject*>(world.Create(40010, Vec3(10, 20, 30)));
    ASSERT_NE(object, nullptr);
    AttachTracedComponents(*object, world.log);
    // Not targetable (nothing makes it so) while the candidate flag is set:
    // the object leaves the player's candidates.
    object->playerCandidate = 1;
    // A second candidate, 99, stays behind, so the step reports SetEnemiesNear 1 and not 0.
    world.player.candidates = {object->id, 99};
    object->skillCaster = std::make_unique<TracedSkillCaster>(object, world.log);
    TracedLinks links(world.log);
    // The object holds a bare pointer to this local, which is why the test resets it before the
    // end.
    object->linkedObjects = &links;
    object->formation = std::make_unique<TracedFormation>(world.log);
    object->sunOcclusionOn = 1;
    object->sunOcclusionQuery = std::make_unique<SunOcclusionQuery>();
    // The node is set but not yet hung in the scene. The update does that, as the line
    // "root.addChild body" shows.
    object->SetSceneNode(MakeNode("body"));
    object->shadow = MakeNode("shadow");
    // A countdown under way that does not end within the test.
    object->timeBeforeSleep = 1000;
    GraphFiles files;
    kqtools::GraphSource source;
    // One node is enough: entering node 0 marks the place of the graph step in the log.
    source.nodes.resize(1);
    files.Add("idle.graphml", kqtools::WriteGraphFile(source));
    object->ApplyGraphRecord(GraphRecord{{"idle.graphml"}, true});
    // A ranged sound whose emitter is gone, a turn under way, periodic
    // damage to itself and an afterimage that has expired.
    object->sounds["hum"].event = "x";
    object->sounds["hum"].range = 100000.0f;
    // The turn is spread over 100, so a frame of 16 completes just a part of it.
    object->SetOrientation(Vec3(1, 0, 0), Vec3(0, 0, 1), 100);
    object->periodicDamageEnabled = 1;
    object->periodicDamageTarget = object_ref::kSelf;
    object->periodicDamageAmount = 5;
    object->periodicDamagePeriod = 1000;
    vertix::Ref<TracingParent> parent(new TracingParent(world.log));
    SceneNodeRef ghost = MakeNode("ghost");
    parent->addChild(ghost.get());
    // An expiry of -1 has already passed, so the first update removes the ghost. The traced parent
    // reports the removal.
    object->afterimages.push_back(Afterimage{ghost, -1});
    // Attaching, setting the node and loading the graph may have logged calls; the log from here
    // on belongs to Update.
    world.log.clear();

    object->Update(16);
    // The order is a contract between the steps: sounds come first, then animation, combat and
    // cutscene, the logic, targeting and the graph, and motion only after these. The node is
    // synced before links and formation follow it. The ray starts at z = 31, one unit above the
    // object's 30.
    EXPECT_EQ(world.log, (TestLog{
                             "sound.Play hum at (10,20,30) event 'x' 1 0",
                             "animation.Update 16",
                             "combat.Update 16",
                             "cutscene.Update 16",
                             "UpdateLogic 16",
                             "player.RemoveCandidate 1",
                             "player.SetEnemiesNear 1",
                             "graph enters node 0",
                             "motion.Update 16",
                             "root.addChild body",
                             "NeedsNodeSync",
                             "links.ApplyOwnerScale",
                             "formation.Update 16",
                             "sun.GetFactor refresh",
                             "skills.Update 16",
                             "parent.removeChild ghost",
                             "GetShadowNode",
                             // The blob shadow's height above the ground, with
                             // the motion component's group 1 and mask 0x37.
                             "collision.RayTest (10,20,31) (10,20,-50000) 1 55",
                         }));
    // The turn had advanced when the logic ran.
    EXPECT_NE(object->forwardSeenByLogic, Vec3(0, -1, 0));
    EXPECT_TRUE(object->afterimages.empty());
    // Periodic damage strikes from the second update on, after the skills.
    world.log.clear();
    object->Update(16);
    const auto skills = std::find(world.log.begin(), world.log.end(), "skills.Update 16");
    ASSERT_NE(skills, world.log.end());
    // Makes sure the two entries after the skills exist before they are read.
    ASSERT_LT(skills + 2, world.log.end());
    EXPECT_EQ(*(skills + 1), "ReceiveHit 5");
    EXPECT_EQ(*(skills + 2), "GetShadowNode");
    // Two updates of 16 take 1000 down to 968.
    EXPECT_EQ(object->timeBeforeSleep, 968);
    EXPECT_EQ(object->playerCandidate, 0);
    EXPECT_FLOAT_EQ(object->sunOcclusion, 0.5f);
    // The local group is about to go out of scope, so the object lets go of it first. The graph is
    // destroyed before the shared cache is cleared.
    object->linkedObjects = nullptr;
    object->DestroyGraph();
    ClearStateGraphCache();
}

TEST_F(GameObjectTest, SleepingObjectRunsOnlyItsSoundUpkeep) {
    ASSERT_NE(world.Create(object_type::kPlayer), nullptr);
    // Not registered with the manager: the unique_ptr owns the object, and the typed pointer
    // beside it gives access to the traced members.
    auto* object = new TracedObject(30010, world.log);
    std::unique_ptr<CGameObject> owner(object);
    AttachTracedComponents(*object, world.log);
    // The graph flag is set as well, so the sleeping state is what keeps the graph from running.
    object->flags = object_flags::kVisible | object_flags::kRunGraph;
    object->shadow = MakeNode("shadow");
    object->sounds["hum"].range = 100000.0f;
    // A countdown of 0 means asleep.
    object->SetSleepTime(0);
    world.log.clear();
    // Two updates yield one play: the first starts the sound, the second finds its emitter
    // playing. No component, logic or shadow query appears in the log.
    object->Update(16);
    object->Update(16);
    EXPECT_EQ(world.log, TestLog{"sound.Play hum at (0,0,0) event '' 1 0"});
    world.log.clear();
    object->sounds.clear();
    EXPECT_EQ(object->timeBeforeSleep, 0);
    // A countdown that ends in this frame stops the frame there as well.
    object->SetSleepTime(10);
    // 10 - 16 would be negative; the countdown is held at 0, because -1 stands for an object with
    // no sleep pending.
    object->Update(16);
    EXPECT_EQ(world.log, TestLog{});
    EXPECT_EQ(object->timeBeforeSleep, 0);
}

TEST_F(GameObjectTest, ObjectWithoutSceneNodeStillUpdatesComponents) {
    auto* object = new TracedObject(30011, world.log);
    std::unique_ptr<CGameObject> owner(object);
    AttachTracedComponents(*object, world.log);
    object->flags = object_flags::kVisible;
    world.log.clear();
    // Without a scene node the steps keep their relative order; what drops out is hanging the node
    // in the scene.
    object->Update(20);
    EXPECT_EQ(world.log,
              (TestLog{"animation.Update 20", "combat.Update 20", "cutscene.Update 20",
                       "UpdateLogic 20", "motion.Update 20", "NeedsNodeSync", "GetShadowNode"}));
    // An inactive object keeps its node up to date but runs nothing else.
    object->active = 0;
    world.log.clear();
    object->Update(20);
    // The components and the logic stay silent, while the sync and shadow queries still run.
    EXPECT_EQ(world.log, (TestLog{"NeedsNodeSync", "GetShadowNode"}));
}

TEST_F(GameObjectTest, BlobShadowFollowsTheHeightAboveTheGround) {
    // The ground lies at z = 1, so the height above it (measured from one
    // unit above the object) is the object's own z.
    world.collision.groundZ = 1.0f;
    // The shown rows fit a scale of 1 - height / 800 with a floor of 0.3: 400 gives 0.5, 799 would
    // give 0.00125 and gets 0.3, and at 800 the shadow is hidden. Its z is 12 whatever the height;
    // a start speed of 300 lifts it to 100, and 500 leaves it at 12.
    const struct {
        float z;
        float gravityStartSpeed;
        bool shown;
        float scale;
        float shadowZ;
    } rows[] = {
        {800.0f, 0.0f, false, 0.0f, 0.0f},  {799.0f, 0.0f, true, 0.3f, 12.0f},
        {0.0f, 0.0f, true, 1.0f, 12.0f},    {400.0f, 0.0f, true, 0.5f, 12.0f},
        {0.0f, 300.0f, true, 1.0f, 100.0f}, {0.0f, 500.0f, true, 1.0f, 12.0f},
    };
    for (const auto& row : rows) {
        // A new object for each row, so no scale or visibility carries over from the row before.
        TracedObject object(30012, world.log);
        object.AttachComponent(std::make_unique<CMotionComponent>(&object));
        object.motion->fallSpeedInit = row.gravityStartSpeed;
        object.position = Vec3(5, 6, row.z);
        object.shadow = MakeNode("shadow");
        // The shadow starts out opposite to what the row expects, so the check passes only if the
        // update sets the visibility.
        object.shadow->setVisible(!row.shown);
        object.Update(16);
        SCOPED_TRACE("height " + std::to_string(row.z));
        EXPECT_EQ(object.shadow->isVisible(), row.shown);
        if (row.shown) {
            EXPECT_FLOAT_EQ(object.shadow->getScale().x, row.scale);
            EXPECT_FLOAT_EQ(object.shadow->getScale().y, row.scale);
            // The scale applies to the two ground axes; the third stays 1.
            EXPECT_FLOAT_EQ(object.shadow->getScale().z, 1.0f);
            EXPECT_FLOAT_EQ(object.shadow->getPosition().x, 5.0f);
            EXPECT_FLOAT_EQ(object.shadow->getPosition().y, 6.0f);
            EXPECT_NEAR(object.shadow->getPosition().z, row.shadowZ, 1e-3f);
        }
    }
}

TEST_F(GameObjectTest, ManagerScalesFrameTimeAndUpdatesThePlayerFirst) {
    world.manager->SetFactory([this](int32_t typeId) -> std::unique_ptr<CGameObject> {
        return std::make_unique<TracedObject>(typeId, world.log);
    });
    // Created ahead of the player, yet it is updated after it.
    CGameObject* early = world.Create(30000);
    CGameObject* player = world.Create(object_type::kPlayer);
    CGameObject* slow = world.Create(30000);
    // The time scale is a percentage with integer division: 33 * 50 / 100 is 16.5 and becomes 16,
    // and the player's 33 * 33 / 100 is 10.89 and becomes 10. The untouched object gets the full
    // 33.
    slow->timeScale = 50;
    player->timeScale = 33;
    world.log.clear();
    world.manager->BeginFrame();
    world.manager->UpdateObjects(33);
    world.manager->EndFrame();
    EXPECT_EQ(world.log, (TestLog{"UpdateLogic 10", "NeedsNodeSync", "GetShadowNode",
                                  "UpdateLogic 33", "NeedsNodeSync", "GetShadowNode",
                                  "UpdateLogic 16", "NeedsNodeSync", "GetShadowNode"}));
    EXPECT_EQ(player->scaledFrameTime, 10);
    EXPECT_EQ(early->scaledFrameTime, 33);
    EXPECT_EQ(slow->scaledFrameTime, 16);
}

TEST_F(GameObjectTest, CleanUpPassDeletesSleepingObjects) {
    CGameObject* staying = world.Create(30000);
    CGameObject* leaving = world.Create(30000, Vec3(100, 0, 0));
    // The id is copied now because the pointer dangles once the object has been deleted.
    const int32_t leavingId = leaving->id;
    // State 1 puts the object on the global list, so the pass has to remove it from there as well
    // as from the id lookup and the grid.
    leaving->SetActiveState(1);
    ASSERT_EQ(world.manager->GlobalObjects().size(), 1u);
    leaving->SetSleepTime(0);
    // Deletes the objects whose countdown is 0. Pointers to them must not be used afterwards.
    world.manager->FlushDeadObjects();
    EXPECT_EQ(world.manager->GetObject(leavingId), nullptr);
    EXPECT_EQ(world.manager->GetObject(staying->id), staying);
    EXPECT_TRUE(world.manager->GlobalObjects().empty());
    // The two objects share a cell, so the check also shows that the survivor is still filed
    // there.
    EXPECT_EQ(world.manager->Grid().ObjectsInCell(world.manager->Grid().CellIndexOf(Vec3(100, 0, 0))),
              (std::vector<CGameObject*>{staying}));
}

TEST_F(GameObjectTest, LeavingTheGridPutsAnObjectToSleep) {
    CGameObject* object = world.Create(30000, Vec3(0, 0, 0));
    const int32_t firstCell = object->gridCell;
    ASSERT_NE(firstCell, -1);
    // Two cell sizes along x lead into another cell, still inside the grid; the object is refiled
    // and not put to sleep.
    object->SetPosition(Vec3(CObjectGrid::kDefaultCellSize * 2, 0, 0));
    world.manager->OnObjectMoved(*object);
    EXPECT_NE(object->gridCell, firstCell);
    EXPECT_EQ(object->timeBeforeSleep, -1);
    // One unit past the grid's limit. The countdown goes to 0, so the clean-up pass will delete
    // the object.
    object->SetPosition(Vec3(CObjectGrid::kDefaultMax + 1, 0, 0));
    world.manager->OnObjectMoved(*object);
    // It stays in its last cell, where the frames find it and delete it.
    EXPECT_NE(object->gridCell, -1);
    EXPECT_EQ(object->timeBeforeSleep, 0);
}

// --- Flags and state ---

TEST_F(GameObjectTest, FlagBitsAndTheirSideEffects) {
    CGameObject* object = world.Create(30000, Vec3(0, 0, 0));
    object->AttachComponent(std::make_unique<CMotionComponent>(object));
    SceneNodeRef body = MakeNode("body");
    object->SetSceneNode(body);
    world.log.clear();

    // Bit 0: hiding detaches the node, showing hangs it under the root.
    object->SetFlags(object_flags::kVisible, true);
    EXPECT_EQ(body->getParent(), world.root.get());
    object->SetFlags(object_flags::kVisible, false);
    EXPECT_EQ(body->getParent(), nullptr);
    // With this switch off, the flag is set as usual but the node is left where it is.
    object->attachNodeWhenVisible = 0;
    object->SetFlags(object_flags::kVisible, true);
    EXPECT_EQ(body->getParent(), nullptr);
    EXPECT_TRUE(object->IsVisible());

    // Bit 2: filing in the spatial grid follows the bit.
    const int32_t cell = world.manager->Grid().CellIndexOf(object->position);
    EXPECT_EQ(object->gridCell, cell);
    // Clearing the bit takes the object out of its cell and sets its cell index to -1; setting it
    // again files it by its position.
    object->SetFlags(object_flags::kGridFiled, false);
    EXPECT_EQ(object->gridCell, -1);
    EXPECT_TRUE(world.manager->Grid().ObjectsInCell(cell).empty());
    object->SetFlags(object_flags::kGridFiled, true);
    EXPECT_EQ(world.manager->Grid().ObjectsInCell(cell), (std::vector<CGameObject*>{object}));

    // Bits 3 to 5 go to the motion component; others do not.
    object->motion->created = true;
    object->motion->savedGroup = 5;
    object->motion->savedMask = 0xFF;
    // A marker value: it survives a flag that does not concern collisions and is overwritten by
    // one that does.
    object->motion->group = 77;
    object->SetFlags(object_flags::kPlayerTarget, true);
    EXPECT_EQ(object->motion->group, 77);
    object->SetFlags(object_flags::kOwnCollisionGroup | object_flags::kLimitedCollisionMask, true);
    // The own-group flag brings back the saved group 5. The own-mask flag is not set, so the mask
    // is 0 and not the saved 0xFF.
    EXPECT_EQ(object->motion->group, 5);
    EXPECT_EQ(object->motion->mask, 0);  // the limit applies only to an own mask

    EXPECT_TRUE(object->HasFlags(object_flags::kOwnCollisionGroup | object_flags::kInitialised));
    EXPECT_FALSE(object->HasFlags(object_flags::kOwnCollisionMask));
}

TEST_F(GameObjectTest, StateOneListFollowsTheStateId) {
    CGameObject* object = world.Create(30000);
    EXPECT_FALSE(object->IsState1());
    object->SetActiveState(1);
    // Setting the same state twice must not add the object to the list a second time.
    object->SetActiveState(1);
    EXPECT_TRUE(object->IsState1());
    EXPECT_EQ(world.manager->GlobalObjects(), (std::vector<CGameObject*>{object}));
    // Leaving state 1 for another state takes the object off the list.
    object->SetActiveState(4);
    EXPECT_EQ(object->GetState(), 4);
    EXPECT_TRUE(world.manager->GlobalObjects().empty());
    // A placement in state 1 puts the object on the list at registration.
    ObjectClassRecords records;
    records.placement = PlacementRecord{};
    // The state comes with the record here, with no call to SetActiveState. The first object has
    // left state 1, so the new one stands alone on the list.
    records.placement->stateId = 1;
    CGameObject* placed = world.manager->CreateObject(30000, records);
    EXPECT_EQ(world.manager->GlobalObjects(), (std::vector<CGameObject*>{placed}));
}

TEST_F(GameObjectTest, ReleasingACarrierDropsTheObjectFromIt) {
    CGameObject* carrier = world.Create(30000);
    carrier->AttachComponent(std::make_unique<CMotionComponent>(carrier));
    CGameObject* rider = world.Create(30000);
    carrier->motion->AddCarried(rider->id);
    // A second entry that no release concerns, to show that only the rider is taken out.
    carrier->motion->AddCarried(77);
    rider->carrierId = carrier->id;
    EXPECT_TRUE(rider->IsAttached());
    // With false the rider forgets its carrier, but the carrier's list still names the rider; with
    // true both sides are cleared.
    rider->ReleaseCarrier(false);
    EXPECT_EQ(rider->carrierId, -1);
    EXPECT_EQ(carrier->motion->GetCarried(), (std::vector<int32_t>{rider->id, 77}));
    rider->carrierId = carrier->id;
    rider->ReleaseCarrier(true);
    EXPECT_EQ(carrier->motion->GetCarried(), (std::vector<int32_t>{77}));
    EXPECT_FALSE(rider->IsAttached());
    // A carrier that no longer exists is none.
    rider->carrierId = 12345;
    rider->ReleaseCarrier(true);
    EXPECT_EQ(rider->carrierId, -1);
}

TEST_F(GameObjectTest, TouchCountsInsideTheScreenRectangleEdgesIncluded) {
    ASSERT_NE(world.Create(object_type::kPlayer), nullptr);
    CGameObject* object = world.Create(30000);
    // The rectangle is left, top, right, bottom: x runs from 10 to 30 and y from 20 to 40.
    object->screenRect[0] = 10;
    object->screenRect[1] = 20;
    object->screenRect[2] = 30;
    object->screenRect[3] = 40;
    const struct {
        bool pressed;
        int16_t x, y;
        uint8_t touched;
    } rows[] = {
        {true, 10, 20, 1}, {true, 30, 40, 1}, {true, 20, 30, 1},  {true, 9, 30, 0},
        {true, 31, 30, 0}, {true, 20, 41, 0}, {false, 20, 30, 0},
    };
    // The corners (10,20) and (30,40) count as inside, while 9, 31 and 41 are just outside. The
    // last row lies inside but is not pressed.
    for (const auto& row : rows) {
        world.player.touchPressed = row.pressed;
        world.player.touchX = row.x;
        world.player.touchY = row.y;
        object->UpdateTouched();
        EXPECT_EQ(object->touched, row.touched) << row.x << "," << row.y;
    }
    // Without a player there is no touch to test.
    world.player.touchPressed = true;
    world.player.touchX = 20;
    world.player.touchY = 30;
    // The player leaves the way other objects do, by a countdown of 0 and a clean-up pass.
    world.manager->GetPlayer()->SetSleepTime(0);
    world.manager->FlushDeadObjects();
    ASSERT_EQ(world.manager->GetPlayer(), nullptr);
    object->UpdateTouched();
    EXPECT_EQ(object->touched, 0);
}

TEST_F(GameObjectTest, RecordAppliersAndSmallOperations) {
    CGameObject object(30000);
    NameRecord names;
    names.names[0] = "crate";
    names.names[3] = "prop";
    names.groupId = 12;
    object.ApplyNameRecord(names);
    EXPECT_EQ(object.names[0], FixedString("crate"));
    EXPECT_TRUE(object.names[1].IsEmpty());
    EXPECT_EQ(object.names[3], FixedString("prop"));
    EXPECT_EQ(object.groupId, 12);

    EffectRecord effect{"fx_smoke_loop", "fx_sparks_loop", 1};
    // A stale value, to show that applying an effect record resets the current effect to 0.
    object.currentEffect = 9;
    object.ApplyEffectRecord(effect);
    EXPECT_EQ(object.firstAmbientEffect, "fx_smoke_loop");
    EXPECT_EQ(object.secondAmbientEffect, "fx_sparks_loop");
    EXPECT_EQ(object.ambientEffectsAutostart, 1);
    EXPECT_EQ(object.currentEffect, 0);

    object.position = Vec3(1, 2, 3);
    // The top lies 140 above the position: 3 + 140 = 143.
    EXPECT_EQ(object.GetTopPosition(), Vec3(1, 2, 143));
    object.Freeze();
    EXPECT_EQ(object.freezeCode, 13);
    object.Unfreeze();
    EXPECT_EQ(object.freezeCode, 0);
    object.SetStoredValue(4);
    EXPECT_EQ(object.storedValue, 4);
    object.RaiseGlobalFlag();
    EXPECT_EQ(CGameObject::sGlobalFlag, 1);
    // The flag is static and shared by the objects of the whole process, so it is reset for the
    // tests that follow.
    CGameObject::sGlobalFlag = 0;

    world.log.clear();
    // "open_" followed by a name opens that dialog, even when the name is empty, and "close" has
    // to match in full. "opened" and "closed" do nothing, so five texts give three calls.
    const char* texts[] = {"open_shop", "close", "opened", "open_", "closed"};
    for (const char* text : texts) {
        object.OnDialogEvent(text);
    }
    EXPECT_EQ(world.log, (TestLog{"dialog.Open shop", "dialog.Close", "dialog.Open "}));
}

TEST_F(GameObjectTest, CollisionBoxAndScreenRectangle) {
    CGameObject* object = world.Create(30000, Vec3(100, 200, 0));
    vertix::core::aabbox3df box;
    vertix::core::matrix4 transform;
    // Without a scene node there is no box to report.
    EXPECT_FALSE(object->GetCollisionBox(box, transform));
    object->SetSceneNode(MakeNode("body"));
    EXPECT_TRUE(object->GetCollisionBox(box, transform));

    // Too far from the camera, or behind it: an empty rectangle.
    object->screenRect[2] = 5;
    world.camera.position = Vec3(100, 200 + 10001, 0);
    object->UpdateScreenRect();
    EXPECT_EQ(object->screenRect[2], 0);
    // Now 500 away, so distance is no longer the reason; the point behind the camera empties the
    // rectangle.
    world.camera.position = Vec3(100, 200, 500);
    world.camera.behind = true;
    object->screenRect[2] = 5;
    object->UpdateScreenRect();
    EXPECT_EQ(object->screenRect[2], 0);
}

TEST_F(GameObjectTest, VisibilityMovesNodeAndSounds) {
    CGameObject* object = world.Create(30000, Vec3(100, 0, 0));
    SceneNodeRef body = MakeNode("body");
    object->SetSceneNode(body);
    // Indexing creates the entry; its emitter is invalid, so this sound has to be started when the
    // object is shown. The horn already plays as emitter 1.
    object->sounds["engine"].event = "idle";
    object->sounds["horn"].emitter = world.sound.PlaySound("horn", Vec3(), "", 1, 0);
    world.log.clear();
    // Shown: hung under the root, and a sound whose emitter is gone starts
    // again at the object with its event; one still playing is left alone.
    object->SetVisible(true);
    EXPECT_EQ(body->getParent(), world.root.get());
    EXPECT_EQ(world.log,
              (TestLog{"root.addChild body", "sound.Play engine at (100,0,0) event 'idle' 1 0"}));
    EXPECT_TRUE(object->sounds["engine"].emitter.IsValid());
    world.log.clear();
    // Hidden: detached, every emitter stopped.
    object->SetVisible(false);
    EXPECT_FALSE(object->IsVisible());
    EXPECT_EQ(body->getParent(), nullptr);
    // The engine restarted as emitter 2 and is stopped first, in the order of the names.
    EXPECT_EQ(world.log, (TestLog{"sound.Stop 2", "sound.Stop 1"}));
}

TEST_F(GameObjectTest, ActivateShowsTheObjectAsPlaced) {
    ObjectClassRecords records;
    // The record is reused with visible changed from 0 to 1, so the two objects differ in nothing
    // else. Creation itself activates them.
    records.placement = PlacementRecord{};
    records.placement->visible = 0;
    CGameObject* hidden = world.manager->CreateObject(30000, records);
    EXPECT_FALSE(hidden->IsVisible());
    records.placement->visible = 1;
    CGameObject* shown = world.manager->CreateObject(30000, records);
    EXPECT_TRUE(shown->IsVisible());
    EXPECT_TRUE(shown->HasFlags(object_flags::kInitialised));
}

// --- Saved state ---

class SavingObject : public CGameObject {
public:
    using CGameObject::CGameObject;
    bool HasSavedState() const override { return saves; }
    // Writes an integer and a text; ReadSavedState has to take them in the same order, since the
    // blob carries no field names.
    void WriteSavedState(MemStream& blob) override {
        blob.WriteInt32(value);
        blob.WriteString("door");
    }
    // Keeps what it read apart from value, so a test can tell restored data from the data it
    // wrote.
    void ReadSavedState(MemStream& blob, int32_t version) override {
        readValue = blob.ReadInt32();
        readText = blob.ReadLengthString();
        readVersion = version;
        ++reads;
    }
    // Turns saving off for an object, as for one that has nothing to store.
    bool saves = true;
    int32_t value = 0;
    int32_t readValue = 0;
    std::string readText;
    int32_t readVersion = -1;
    int reads = 0;
};

TEST_F(GameObjectTest, SavedStateGoesThroughTheBlobSection) {
    CSaveManager saves((std::filesystem::current_path() / "objects_blob_unused").string());
    auto owned = std::make_unique<CBlobSaveSection>(saves);
    // The reference is taken before the pointer moves into the save manager, which then owns the
    // section; the section itself stays at its address.
    CBlobSaveSection& section = *owned;
    saves.InstallSection(std::move(owned));
    // The service points at a section owned by a local, so it is set back to null at the end of
    // the test.
    world.manager->Services().blobSection = &section;

    SavingObject object(30000);
    object.id = 41;
    object.value = 0x1234;
    object.SaveState(false);
    const CBlobSaveSection::Entry* entry = section.Find(41);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->id, 41);
    // The blob is rewound after writing, so that a restore reads from its beginning.
    EXPECT_EQ(entry->blob->Position(), 0u);
    // Four bytes for the integer, four for the text's length and four for "door" make 12.
    EXPECT_EQ(entry->blob->Size(), 4u + 4u + 4u);

    object.RestoreState();
    EXPECT_EQ(object.readValue, 0x1234);
    EXPECT_EQ(object.readText, "door");
    // Rewound after reading too, so the same entry can be restored again.
    EXPECT_EQ(entry->blob->Position(), 0u);

    // Stored now: the section written and read back holds the blob.
    object.value = 99;
    object.SaveState(true);
    // Emptying the section leaves the stored copy as the only source for what Load brings back.
    section.Clear();
    ASSERT_EQ(section.Find(41), nullptr);
    section.Load();
    ASSERT_NE(section.Find(41), nullptr);
    object.RestoreState();
    EXPECT_EQ(object.readValue, 99);
    EXPECT_EQ(object.readVersion, section.LoadedVersion());

    // An object without saved state, or without an entry, reads nothing.
    SavingObject stranger(30000);
    stranger.id = 42;
    // This object can be saved, but no entry has id 42, so nothing is read.
    stranger.RestoreState();
    EXPECT_EQ(stranger.reads, 0);
    stranger.saves = false;
    stranger.SaveState(true);
    EXPECT_EQ(section.Find(42), nullptr);
    world.manager->Services().blobSection = nullptr;
}

// --- Destruction ---

TEST_F(GameObjectTest, DestructionReleasesEverythingItHolds) {
    CGameObject* player = world.Create(object_type::kPlayer);
    ASSERT_NE(player, nullptr);
    CGameObject* carrier = world.Create(30000);
    carrier->AttachComponent(std::make_unique<CMotionComponent>(carrier));
    // Owned by the test and not by the manager, so the moment of destruction is under the test's
    // control. The id is set by hand for the candidate set and the carrier's list.
    auto* object = new TestEnemy(40001);
    std::unique_ptr<CGameObject> owner(object);
    object->id = 500;
    object->effects[3] = EffectEntry{"_NONE_", "fx_a"};
    object->modelEffects[8] = EffectEntry{"hand", "fx_b"};
    object->playerCandidate = 1;
    world.player.candidates.insert(500);
    object->carrierId = carrier->id;
    // The carrier lists the object by id; a leftover entry would name an object that no longer
    // exists.
    carrier->motion->AddCarried(500);
    SceneNodeRef body = MakeNode("body");
    object->SetSceneNode(body);
    world.root->addChild(body.get());
    object->sounds["engine"].emitter = world.sound.PlaySound("engine", Vec3(), "", 1, 0);
    world.log.clear();

    // The destructor has to undo every tie set up above: effects in both tables, the candidate
    // entry, the sound, the carrier's list and the node's parent.
    owner.reset();
    EXPECT_EQ(world.log, (TestLog{"effects.Stop model 8", "effects.Stop visual 3",
                                  "player.RemoveCandidate 500", "sound.Stop 1"}));
    EXPECT_TRUE(carrier->motion->GetCarried().empty());
    EXPECT_EQ(body->getParent(), nullptr);
    // The remaining reference is the test's own, so neither the object nor the scene root still
    // holds the node.
    EXPECT_EQ(body->getReferenceCount(), 1);
}

TEST_F(GameObjectTest, DestroyingThePlayerLeavesItsCandidateSet) {
    CGameObject* player = world.Create(object_type::kPlayer);
    // The same flag made the enemy above leave the candidates when destroyed. The player does not
    // do so for itself: nothing is logged and its entry stays in the set.
    player->playerCandidate = 1;
    world.player.candidates.insert(player->id);
    world.log.clear();
    world.manager->DestroyAllObjects();
    EXPECT_EQ(world.log, TestLog{});
    EXPECT_EQ(world.player.candidates.size(), 1u);
}

}  // namespace
