#include "animation_component.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kqtools/binary_writer.h"
#include "mem_stream.h"
#include "object_doubles.h"
#include "param_group_set.h"
#include "settings_manager.h"
#include "vertix/animation/clip_timeline.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_manager.h"

namespace {

using vertix::Ref;
using vertix::collada::CClipTable;
using vertix::collada::CClipTimelineController;
using vertix::collada::SClipTableEntry;

// The slot of a virtual operation in its class's table: the Itanium C++ ABI
// stores a pointer to a virtual member as 1 + the byte offset of its slot.
template <class F>
int VirtualSlot(F function) {
    struct {
        uintptr_t pointer;
        ptrdiff_t adjustment;
    } raw;
    static_assert(sizeof(function) == sizeof(raw));
    std::memcpy(&raw, &function, sizeof raw);
    if ((raw.pointer & 1) == 0) {
        return -1;
    }
    return static_cast<int>((raw.pointer - 1) / sizeof(void*));
}

TEST(AnimationComponent, OperationsKeepTheirSlotOrder) {
    using C = CAnimationComponent;
    // Slots 0 and 1 are the two destructors.
    const int slots[] = {
        VirtualSlot(&C::ReadRecord),
        VirtualSlot(&C::Init),
        VirtualSlot(&C::Update),
        VirtualSlot(&C::GetTypeCode),
        VirtualSlot(&C::OnNotify),
        VirtualSlot(&C::SetFlag),
        VirtualSlot(&C::Play),
        VirtualSlot(&C::IsAnimationDone),
        VirtualSlot(&C::Query11),
        VirtualSlot(&C::GetCurrentAnimationName),
        VirtualSlot(&C::ShowAnimationEnd),
        VirtualSlot(&C::HasAnimation),
        VirtualSlot(&C::GetTimeline),
        VirtualSlot(&C::Query16),
        VirtualSlot(&C::Query17),
        VirtualSlot(&C::Query18),
        VirtualSlot(&C::SetSpeed),
        VirtualSlot(&C::ResetSpeedAlias),
        VirtualSlot(&C::GetTimeInClip),
        VirtualSlot(&C::GetClipDuration),
        VirtualSlot(&C::IsNotLooping),
        VirtualSlot(&C::IsLooping),
        VirtualSlot(&C::ApplySpeed),
        VirtualSlot(&C::SetTemporarySpeed),
        VirtualSlot(&C::OnNotify27),
        VirtualSlot(&C::Query28),
        VirtualSlot(&C::GetEventTime),
        VirtualSlot(&C::SetModelName),
        VirtualSlot(&C::GetModelName),
        VirtualSlot(&C::ResetSpeed),
    };
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(slots[i], i + 2) << "operation " << i + 3;
    }
    EXPECT_EQ(CAnimationComponent::kTypeCode, 257920253);

    // The frame skipper's: after its two destructors.
    EXPECT_EQ(VirtualSlot(&CAnimFrameSkipper::ShouldUpdate), 2);
    EXPECT_EQ(VirtualSlot(&CAnimFrameSkipper::GetStep), 3);
    EXPECT_EQ(VirtualSlot(&CAnimFrameSkipper::GetReserved), 4);
}

// A clip player's animator over a timeline made in memory: what the
// component asks of an animator, without a scene file. The events handler
// answers event times from a table.
class CEventTable : public vertix::collada::CAnimationEventTrack {
public:
    int32_t findEventTime(const char* name) override {
        for (const auto& [event, time] : times) {
            if (event == name) {
                return time;
            }
        }
        return -1;
    }
    std::vector<std::pair<std::string, int32_t>> times;
};

class CTestAnimator : public vertix::collada::CSceneNodeAnimator {
public:
    CTestAnimator() {
        timeline = vertix::collada::createTimelineController();
        timeline->setClipTable(
            CClipTable::make(
                {{"idle", 0, 1000, 0}, {"walk", 1000, 2000, 0}, {"attack", 2000, 2600, 0}})
                .get());
        setController(timeline.get());
    }
    void giveEvents(CEventTable* events) { eventsHandler_ = Ref<vertix::collada::CAnimationEventTrack>(events); }
    void fire(const char* name) {
        vertix::collada::SAnimationEvent event;
        event.name = name;
        getEventsCallback()(&event, getEventsUserData(), 0.0f);
    }

    vertix::collada::CAnimationSet* getAnimationSet() const override { return nullptr; }
    void onAttach(vertix::scene::ISceneNode*) override { ++attached; }
    void onDetach(vertix::scene::ISceneNode*) override { --attached; }
    bool evaluateValues(vertix::collada::CAnimationTargetTable*,
                        const vertix::collada::SAnimationOutputSlot&, float) override {
        return true;
    }
    void applyValues(vertix::collada::CAnimationTargetTable*, float step) override {
        steps.push_back(step);
    }
    void evaluateTrack(int32_t, void*, float) override {}

    Ref<CClipTimelineController> timeline;
    int attached = 0;
    std::vector<float> steps;
};

// An object of a chosen kind.
class CClipOwner : public CGameObject {
public:
    CClipOwner(bool enemy, bool pedestrian)
        : CGameObject(70001), enemy(enemy), pedestrian(pedestrian) {}
    bool IsEnemy() const override { return enemy; }
    bool IsPedestrian() const override { return pedestrian; }
    bool enemy;
    bool pedestrian;
};

class ClipPlayer : public testing::Test {
protected:
    void SetUp() override {
        record.clipName = "walk";
        object.sceneNode = MakeNode("model");
        animator = Ref<CTestAnimator>(new CTestAnimator());
    }
    std::unique_ptr<CClipAnimationComponent> make(CGameObject& owner) {
        auto component = std::make_unique<CClipAnimationComponent>(&owner, &record);
        component->ReadRecord(nullptr);
        component->InitWithAnimator(animator);
        return component;
    }
    CClipTimelineController& timeline() { return *animator->timeline; }

    ObjectWorld world;
    AnimationRecord record;
    CClipOwner object{false, false};
    Ref<CTestAnimator> animator;
};

TEST_F(ClipPlayer, InitSelectsTheRecordsClipAndHangsTheAnimatorBehindASkipper) {
    auto component = make(object);
    EXPECT_EQ(component->GetCurrentAnimationName(), "walk");
    ASSERT_EQ(object.sceneNode->getAnimators().size(), 1u);
    auto* skipping = dynamic_cast<CFrameSkipAnimator*>(object.sceneNode->getAnimators()[0].get());
    ASSERT_NE(skipping, nullptr);
    EXPECT_EQ(skipping->GetInner(), animator.get());
    EXPECT_EQ(animator->attached, 1);
    component.reset();
    EXPECT_TRUE(object.sceneNode->getAnimators().empty());
    EXPECT_EQ(animator->attached, 0);

    // A clip the file lacks keeps the first.
    record.clipName = "swim";
    animator = Ref<CTestAnimator>(new CTestAnimator());
    component = make(object);
    EXPECT_EQ(component->GetCurrentAnimationName(), "idle");
    EXPECT_FALSE(component->HasAnimation("swim"));
    EXPECT_TRUE(component->HasAnimation("ATTACK"));
}

TEST_F(ClipPlayer, PlayRestartsARunningClipOnlyWithTheRestartBit) {
    auto component = make(object);
    component->SetSpeed(2.0f);
    component->Play("attack", false, 0, 7);
    EXPECT_EQ(component->GetCurrentAnimationName(), "attack");
    EXPECT_FALSE(timeline().isLooping());
    EXPECT_EQ(timeline().getSpeed(), 2.0f);
    EXPECT_EQ(component->GetClipDuration(), 600);
    timeline().setTime(2300.0f);
    EXPECT_EQ(component->GetTimeInClip(), 300);

    // Running, not looping, not done: nothing changes without the bit.
    component->Play("attack", false, 0, 0);
    EXPECT_EQ(timeline().getTime(), 2300.0f);
    component->Play("attack", false, 1, 0);
    EXPECT_EQ(timeline().getTime(), 2000.0f);

    // Done: played again from its start.
    timeline().setTime(2599.5f);
    EXPECT_TRUE(component->IsAnimationDone());
    component->Play("attack", true, 0, 0);
    EXPECT_EQ(timeline().getTime(), 2000.0f);
    EXPECT_TRUE(component->IsLooping());
    // Looping: a second Play without the bit leaves it running.
    timeline().setTime(2100.0f);
    component->Play("attack", true, 0, 0);
    EXPECT_EQ(timeline().getTime(), 2100.0f);

    // An unknown clip plays clip 0.
    component->Play("swim", false, 0, 0);
    EXPECT_EQ(component->GetCurrentAnimationName(), "idle");
}

TEST_F(ClipPlayer, DoneMeansLoopingStoppedOrAtTheLastMillisecond) {
    auto component = make(object);
    component->Play("walk", false, 1, 0);
    struct Row {
        float time;
        float speed;
        bool done;
    } rows[] = {
        {1000, 1, false}, {1998.9f, 1, false}, {1999, 1, true}, {2500, 1, true}, {1200, 0, true}};
    for (const Row& row : rows) {
        timeline().setTime(row.time);
        timeline().setSpeed(row.speed);
        EXPECT_EQ(component->IsAnimationDone(), row.done) << row.time << " " << row.speed;
    }
    timeline().setLooping(true);
    timeline().setTime(1000);
    EXPECT_TRUE(component->IsAnimationDone());

    component->ShowAnimationEnd("attack");
    EXPECT_EQ(component->GetCurrentAnimationName(), "attack");
    EXPECT_EQ(timeline().getTime(), 2599.0f);
    EXPECT_FALSE(component->IsLooping());
    EXPECT_TRUE(component->IsNotLooping());
}

TEST_F(ClipPlayer, OneObjectIsForcedDoneOnEveryTenthCall) {
    CClipOwner special(false, false);
    special.id = CClipAnimationComponent::kForcedDoneObjectId;
    special.sceneNode = MakeNode("special");
    auto component = make(special);
    component->Play("attack", false, 1, 0);
    std::vector<int> forced;
    for (int call = 1; call <= 20; ++call) {
        timeline().setTime(2000.0f);
        if (component->IsAnimationDone()) {
            forced.push_back(call);
            EXPECT_EQ(timeline().getTime(), 2600.0f);
        }
    }
    EXPECT_EQ(forced, (std::vector<int>{10, 20}));

    // Any other object is never forced.
    animator = Ref<CTestAnimator>(new CTestAnimator());
    auto plain = make(object);
    plain->Play("attack", false, 1, 0);
    for (int call = 1; call <= 20; ++call) {
        EXPECT_FALSE(plain->IsAnimationDone()) << call;
    }
}

TEST_F(ClipPlayer, TemporarySpeedRestoresTheSpeedFromBeforeTheFirst) {
    auto component = make(object);
    component->SetSpeed(1.5f);
    component->SetTemporarySpeed(100, 0.5f);
    component->SetTemporarySpeed(50, 0.25f);
    EXPECT_EQ(timeline().getSpeed(), 0.25f);
    EXPECT_EQ(component->GetSavedSpeed(), 1.5f);
    component->Update(30);
    EXPECT_EQ(timeline().getSpeed(), 0.25f);
    component->Update(20);
    EXPECT_EQ(timeline().getSpeed(), 1.5f);
    EXPECT_EQ(component->GetTemporarySpeedTime(), 0);
    EXPECT_EQ(component->GetSavedSpeed(), 1.0f);

    // ResetSpeed leaves a running temporary speed's time alone.
    component->SetTemporarySpeed(100, 3.0f);
    component->ResetSpeedAlias();
    EXPECT_EQ(timeline().getSpeed(), 1.0f);
    EXPECT_EQ(component->GetTemporarySpeedTime(), 100);
}

TEST_F(ClipPlayer, EventsReachTheListenerAndEnemiesLookThemUpInTheClipRange) {
    auto* events = new CEventTable();
    events->times = {{"hit", 2100}, {"step", 1500}};
    animator->giveEvents(events);

    CClipOwner enemy(true, false);
    enemy.sceneNode = MakeNode("enemy");
    auto component = make(enemy);
    animator->fire("E_spark-sparks");
    EXPECT_EQ(enemy.lastAnimationEvent, "E_spark-sparks");

    component->Play("attack", false, 1, 0);
    EXPECT_EQ(component->GetEventRangeStart(), 2000);
    EXPECT_EQ(component->GetEventRangeEnd(), 2600);
    EXPECT_EQ(component->GetEventTime("hit"), 2100);
    EXPECT_EQ(component->GetEventTime("step"), -1);
    EXPECT_EQ(component->GetEventTime("none"), -1);
    component->Play("walk", false, 1, 0);
    EXPECT_EQ(component->GetEventTime("step"), 1500);

    // Not an enemy: no lookup.
    animator = Ref<CTestAnimator>(new CTestAnimator());
    animator->giveEvents(new CEventTable());
    auto plain = make(object);
    plain->Play("attack", false, 1, 0);
    EXPECT_EQ(plain->GetEventTime("hit"), 0);

    // A component gone leaves an animator that no longer calls it.
    Ref<CTestAnimator> kept = animator;
    plain.reset();
    EXPECT_EQ(kept->getEventsUserData(), nullptr);
}

TEST_F(ClipPlayer, RecordsComeFromTheStreamOrTheClass) {
    kqtools::BinaryWriter writer;
    writer.String("hero.bdae");
    writer.String("run");
    writer.Int32(3);
    std::vector<uint8_t> bytes = writer.Take();
    MemStream stream(bytes.data(), bytes.size(), false);
    record.modelFile = "class.bdae";
    CClipAnimationComponent component(&object, &record);
    component.ReadRecord(&stream);
    ASSERT_NE(component.GetRecord(), nullptr);
    EXPECT_EQ(component.GetModelName(), "hero.bdae");
    EXPECT_EQ(component.GetRecord()->clipName, "run");
    EXPECT_EQ(component.GetRecord()->kind, 3);
    component.SetModelName("other.bdae");
    EXPECT_EQ(record.modelFile, "class.bdae");
    component.ReadRecord(nullptr);
    EXPECT_EQ(component.GetModelName(), "class.bdae");

    // A record made in code belongs to the component.
    auto own = std::make_unique<AnimationRecord>();
    own->modelFile = "made.bdae";
    component.AdoptRecord(std::move(own));
    component.SetModelName("renamed.bdae");
    EXPECT_EQ(component.GetModelName(), "renamed.bdae");
    EXPECT_EQ(record.modelFile, "class.bdae");
}

TEST_F(ClipPlayer, PlayAppliesAPendingMoveFirst) {
    auto component = make(object);
    component->SetPendingMove(Vec3(5, 6, 7));
    component->Play("idle", true, 0, 0);
    EXPECT_EQ(object.position, Vec3(5, 6, 7));
    object.position = Vec3();
    component->Play("idle", true, 1, 0);
    EXPECT_EQ(object.position, Vec3());
}

TEST(FrameSkip, CountdownIsTheSkipTimesTheClampedSquaredRatio) {
    struct Row {
        float distance;
        float skipDistance;
        int32_t skip;
        int32_t countdown;
    } rows[] = {
        {1000, 1000, 2, 2},                // ratio 1
        {2000, 1000, 2, 2},                // ratio 4, clamped to 1
        {500, 1000, 2, 0},                 // 0.25 * 2 = 0.5
        {900, 1000, 2, 1},                 // 0.81 * 2 = 1.62
        {750, 1000, 7, 3},                 // 0.5625 * 7 = 3.9375
        {0, 1000, 5, 0},    {0, 0, 5, 5},  // 0 / 0: not a number, counts as 1
        {10, 0, 5, 5},                     // beyond any distance
        {1000, 1000, 0, 0},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(FrameSkipCountdown(row.distance * row.distance, row.skipDistance, row.skip),
                  row.countdown)
            << row.distance << " " << row.skipDistance << " " << row.skip;
    }
}

// A camera at the origin looking along +x, and pedestrians at chosen places.
class FrameSkipper : public testing::Test {
protected:
    void SetUp() override {
        manager = Ref<vertix::scene::CSceneManager>(
            new vertix::scene::CSceneManager(nullptr, nullptr, nullptr));
        camera = Ref<vertix::scene::CCameraSceneNode>(
            new vertix::scene::CCameraSceneNode(1, Vec3(0, 0, 0), Vec3(1, 0, 0)));
        manager->getRootSceneNode()->addChild(camera.get());
        manager->setCurrentCamera(camera.get());
        camera->recomputeAbsoluteTransform(false, true);
        camera->updateView();
        world.manager->Services().sceneRoot = manager->getRootSceneNode();
        pedestrian.SetFlags(object_flags::kVisible, true);
    }
    void TearDown() override {
        world.manager->Services().sceneRoot = world.root.get();
        CAnimFrameSkipper::ReadSettings();
        manager->getRootSceneNode()->removeAll();
    }
    // The steps of the frames that update, over frames of 10, 20, 30, ... ms.
    std::vector<float> run(CAnimFrameSkipper& skipper, int frames) {
        std::vector<float> steps;
        for (int frame = 1; frame <= frames; ++frame) {
            pedestrian.scaledFrameTime = frame * 10;
            steps.push_back(skipper.ShouldUpdate(0.0f) ? skipper.GetStep() : 0.0f);
        }
        return steps;
    }
    void setSettings(int32_t inSight, int32_t outOfSight, int32_t distance) {
        auto table = std::make_unique<CParamGroupSet>();
        CParamBlock& device = table->GetOrCreateGroup("Device");
        device.SetInt(FixedString128("Anim_FrameSkip_InSight"), inSight);
        device.SetInt(FixedString128("Anim_FrameSkip_OutSight"), outOfSight);
        device.SetInt(FixedString128("Anim_FrameSkip_Distance"), distance);
        settings.AdoptTable("DeviceProfile", std::move(table));
        CAnimFrameSkipper::ReadSettings();
    }

    CSettingsManager settings;
    ObjectWorld world;
    Ref<vertix::scene::CSceneManager> manager;
    Ref<vertix::scene::CCameraSceneNode> camera;
    CClipOwner pedestrian{false, true};
};

TEST_F(FrameSkipper, WithoutSettingsEveryFrameUpdatesByItsOwnStep) {
    setSettings(0, 0, 0);
    pedestrian.position = Vec3(5000, 0, 0);
    CAnimFrameSkipper skipper(&pedestrian);
    EXPECT_EQ(run(skipper, 4), (std::vector<float>{10, 20, 30, 40}));

    // Neither pedestrian nor vehicle: never skipped, whatever the settings.
    setSettings(2, 2, 10);
    CClipOwner plain(false, false);
    plain.position = Vec3(5000, 0, 0);
    CAnimFrameSkipper other(&plain);
    for (int frame = 1; frame <= 3; ++frame) {
        plain.scaledFrameTime = frame;
        EXPECT_TRUE(other.ShouldUpdate(0.0f));
        EXPECT_EQ(other.GetStep(), frame);
    }
}

TEST_F(FrameSkipper, FarObjectsInSightUpdateEveryThirdFrameBySummedSteps) {
    setSettings(2, 0, 1000);
    pedestrian.position = Vec3(1000, 0, 0);
    CAnimFrameSkipper skipper(&pedestrian);
    EXPECT_EQ(run(skipper, 7), (std::vector<float>{10, 0, 0, 20 + 30 + 40, 0, 0, 50 + 60 + 70}));
    EXPECT_TRUE(skipper.IsInSight());

    // At 500 (ratio 0.25, countdown 0) every frame.
    pedestrian.position = Vec3(500, 0, 0);
    CAnimFrameSkipper near(&pedestrian);
    EXPECT_EQ(run(near, 3), (std::vector<float>{10, 20, 30}));
}

TEST_F(FrameSkipper, ComingIntoSightUpdatesAtOnce) {
    // A visible object takes the in-sight skip even behind the camera.
    setSettings(5, 3, 1000);
    pedestrian.position = Vec3(-2000, 0, 0);
    CAnimFrameSkipper skipper(&pedestrian);
    EXPECT_EQ(run(skipper, 3), (std::vector<float>{10, 0, 0}));
    EXPECT_FALSE(skipper.IsInSight());
    EXPECT_EQ(skipper.GetCountdown(), 3);
    pedestrian.position = Vec3(100, 0, 0);
    pedestrian.scaledFrameTime = 5;
    EXPECT_TRUE(skipper.ShouldUpdate(0.0f));
    EXPECT_EQ(skipper.GetStep(), 20 + 30 + 5);
    EXPECT_TRUE(skipper.IsInSight());
    EXPECT_EQ(skipper.GetCountdown(), 0);  // 5 * (100² / 1000²) = 0.05

    // Hidden: never in sight, and the out-of-sight skip.
    pedestrian.SetFlags(object_flags::kVisible, false);
    pedestrian.position = Vec3(1000, 0, 0);
    pedestrian.scaledFrameTime = 1;
    EXPECT_TRUE(skipper.ShouldUpdate(0.0f));
    EXPECT_FALSE(skipper.IsInSight());
    EXPECT_EQ(skipper.GetCountdown(), 3);
}

// A skipper that lets the steps of a script through, summing the steps it
// held back into the one it lets through.
class ScriptedSkipper : public CAnimFrameSkipper {
public:
    ScriptedSkipper(CGameObject* owner, std::vector<bool> script)
        : CAnimFrameSkipper(owner), mScript(std::move(script)) {}
    bool ShouldUpdate(float frameStep) override {
        mHeld += frameStep;
        const bool go = mScript[mNext++ % mScript.size()];
        if (go) {
            mStep = mHeld;
            mHeld = 0.0f;
        }
        return go;
    }
    float GetStep() const override { return mStep; }
    std::shared_ptr<CAnimFrameSkipper> Clone() const override {
        return std::make_shared<ScriptedSkipper>(*this);
    }

private:
    std::vector<bool> mScript;
    size_t mNext = 0;
    float mHeld = 0.0f;
    float mStep = 0.0f;
};

// Records the steps it runs; its clones record into their own lists.
class StepLog : public vertix::scene::ISceneNodeAnimator {
public:
    void applyAnimation(vertix::scene::ISceneNode*, float timeMs) override {
        steps.push_back(timeMs);
    }
    vertix::Ref<vertix::scene::ISceneNodeAnimator> clone() override {
        clones.push_back(vertix::Ref<StepLog>(new StepLog()));
        return clones.back();
    }
    void onAbsoluteTime(float timeMs) override { absolute = timeMs; }
    std::vector<float> steps;
    std::vector<vertix::Ref<StepLog>> clones;
    float absolute = 0.0f;
};

TEST(FrameSkipAnimator, RunsTheInnerStepOnlyWhenLetThroughWithTheGatheredTime) {
    ObjectWorld world;
    CGameObject owner(30000);
    vertix::Ref<StepLog> inner(new StepLog());
    vertix::Ref<CFrameSkipAnimator> wrapper(new CFrameSkipAnimator(
        inner.get(), std::make_shared<ScriptedSkipper>(&owner, std::vector<bool>{false, false, true})));
    for (int i = 0; i < 6; ++i) {
        wrapper->applyAnimation(nullptr, 16.0f);
    }
    EXPECT_EQ(inner->steps, (std::vector<float>{48.0f, 48.0f}));
    wrapper->onAbsoluteTime(250.0f);
    EXPECT_EQ(inner->absolute, 250.0f);

    // A skipper that refuses every step never advances the inner animator,
    // nor does the clone, which has its own inner animator and skipper.
    vertix::Ref<CFrameSkipAnimator> refusing(new CFrameSkipAnimator(
        inner.get(), std::make_shared<ScriptedSkipper>(&owner, std::vector<bool>{false})));
    vertix::Ref<vertix::scene::ISceneNodeAnimator> copy = refusing->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getReferenceCount(), 1);
    ASSERT_EQ(inner->clones.size(), 1u);
    EXPECT_EQ(static_cast<CFrameSkipAnimator*>(copy.get())->GetInner(), inner->clones[0].get());
    for (int i = 0; i < 5; ++i) {
        refusing->applyAnimation(nullptr, 16.0f);
        copy->applyAnimation(nullptr, 16.0f);
    }
    EXPECT_EQ(inner->steps.size(), 2u);
    EXPECT_TRUE(inner->clones[0]->steps.empty());
}

}  // namespace
