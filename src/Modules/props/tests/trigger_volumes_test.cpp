/*
 * Covers volumes that react to the hero: trigger boxes, damage volumes, camera focus triggers and
 * swing rules, along with the plain props' answers by type. Tests place objects through a record,
 * move the hero by setting his previous and current positions, and call `Update` by hand. Hits and
 * camera requests end up in two recording doubles. Damage volumes and swing rules keep state
 * shared by the whole class, so the first is reset before each test and the second is measured
 * relative to its size at the start.
 */
#include "trigger_volumes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "camera_service.h"
#include "hit_info.h"
#include "object_components.h"
#include "object_doubles.h"

namespace {

// The hero's combat component: it keeps who hit him and how.
class HitLog final : public CCombat {
public:
    using CCombat::CCombat;
    void ApplyHit(const CHitInfo& hit) override { hits.push_back(hit); }
    std::vector<CHitInfo> hits;
};

class FocusLog final : public IGameCamera {
public:
    void FocusOnTarget(const CameraFocusRequest& request) override {
        requests.push_back(request);
    }
    std::vector<CameraFocusRequest> requests;
};

class TriggerVolumeTest : public testing::Test {
protected:
    void SetUp() override {
        // The current volume and the contact timer belong to the class and would otherwise carry
        // over from an earlier test.
        CDamageVolume::ResetShared();
        auto hero = std::make_unique<CGameObject>(20000);
        hero->id = kPlayerObjectId;
        // The hero starts far from the volumes the tests place. With equal previous and current
        // positions he also has no path that could cross one.
        hero->position = Vec3(5000, 5000, 0);
        hero->previousPosition = hero->position;
        auto combat = std::make_unique<HitLog>(hero.get());
        // The raw pointer is taken before ownership moves to the hero; it is valid as long as he
        // is.
        hits = combat.get();
        hero->combat = std::move(combat);
        world.manager->RegisterObject(std::move(hero));
        world.manager->Services().gameCamera = &camera;
    }
    void TearDown() override { world.manager->DestroyAllObjects(); }

    template <class T>
    T* Make(int32_t typeId, const Vec3& position, const Vec3& scale = Vec3(1, 1, 1)) {
        ObjectClassRecords records;
        PlacementRecord placement;
        placement.position = position;
        placement.scale = scale;
        records.placement = placement;
        // Gives null if the type is built as another class, so callers check the result before
        // using it.
        return dynamic_cast<T*>(world.manager->CreateObject(typeId, records));
    }
    CGameObject* Hero() { return world.manager->GetPlayer(); }
    // The two points form the segment that a trigger tests for a crossing.
    void MoveHero(const Vec3& from, const Vec3& to) {
        Hero()->previousPosition = from;
        Hero()->position = to;
    }

    ObjectWorld world;
    FocusLog camera;
    HitLog* hits = nullptr;
};

TEST_F(TriggerVolumeTest, TheTriggerBoxFollowsScaleAndAxes) {
    auto* box = Make<CActionBox>(20008, Vec3(100, 200, 300), Vec3(2, 3, 4));
    ASSERT_NE(box, nullptr);
    vertix::core::aabbox3df local;
    vertix::core::matrix4 transform;
    GetTriggerBox(*box, local, transform);
    // At scale 1 the box measures 100 per axis, half of it on either side. Scales 2, 3 and 4 give
    // half sizes of 100, 150 and 200.
    EXPECT_EQ(local.minEdge, Vec3(-100, -150, -200));
    EXPECT_EQ(local.maxEdge, Vec3(100, 150, 200));
    // Unturned, the box lies along the world axes around the position.
    EXPECT_EQ(transform.transformVect(local.maxEdge), Vec3(200, 350, 500));

    struct Segment {
        const char* name;
        Vec3 from, to;
        bool meets;
    };
    const vertix::core::aabbox3df unit(Vec3(-1, -1, -1), Vec3(1, 1, 1));
    // Touching a face counts as meeting, while stopping 0.01 short does not. A segment wholly
    // inside meets the box without crossing a face, and the zero-length one covers a hero who
    // stands still.
    const Segment segments[] = {
        {"through", Vec3(-5, 0, 0), Vec3(5, 0, 0), true},
        {"ends on a face", Vec3(-5, 0, 0), Vec3(-1, 0, 0), true},
        {"stops short", Vec3(-5, 0, 0), Vec3(-1.01f, 0, 0), false},
        {"beside, parallel", Vec3(-5, 2, 0), Vec3(5, 2, 0), false},
        {"inside", Vec3(0, 0, 0), Vec3(0.5f, 0, 0), true},
        {"a point outside", Vec3(3, 3, 3), Vec3(3, 3, 3), false},
    };
    for (const Segment& s : segments) {
        EXPECT_EQ(SegmentMeetsBox(s.from, s.to, unit), s.meets) << s.name;
    }
}

TEST_F(TriggerVolumeTest, DamageVolumesShareOneContactTimer) {
    auto* a = Make<CDamageVolume>(140023, Vec3(0, 0, 0));
    auto* b = Make<CDamageVolume>(140023, Vec3(1000, 0, 0));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    a->damage = 7;
    b->damage = 9;
    auto frame = [&] {
        // A runs before B in a frame, and the frame counts below depend on that order.
        a->Update(100);
        b->Update(100);
    };
    // The first update only takes the corners.
    Hero()->position = Vec3(0, 0, 0);
    frame();
    ASSERT_EQ(a->Corners().size(), 8u);
    EXPECT_TRUE(hits->hits.empty());

    // Touching A: hit at once, then on the first frame past 1000 ms.
    std::vector<int> hitFrames;
    // A frame with a hit ends with the timer at 100. Frame 10 therefore ends at exactly 1000,
    // which is not yet past the limit, and frame 11 hits.
    for (int f = 1; f <= 12; ++f) {
        const size_t before = hits->hits.size();
        frame();
        if (hits->hits.size() != before) {
            hitFrames.push_back(f);
        }
    }
    EXPECT_EQ(hitFrames, (std::vector<int>{1, 11}));
    ASSERT_FALSE(hits->hits.empty());
    EXPECT_EQ(hits->hits[0].attackerId, a->id);
    EXPECT_EQ(hits->hits[0].kind, 28);
    EXPECT_EQ(hits->hits[0].damage, 7.0f);
    EXPECT_EQ(CDamageVolume::ContactTimer(), 200);  // hit at frame 11, one frame since

    // Over to B with A's timer at 400: B waits for the timer A keeps
    // growing, then hits and takes over.
    frame();
    // Two more frames take the timer from 200 to 400, the starting point for the count below.
    frame();
    ASSERT_EQ(CDamageVolume::ContactTimer(), 400);
    Hero()->position = Vec3(1000, 0, 0);
    hitFrames.clear();
    // Six frames bring the timer from 400 to 1000, where B still waits. In the seventh A raises it
    // to 1100 first, and B, updated next, sees that value in the same frame.
    for (int f = 1; f <= 9; ++f) {
        const size_t before = hits->hits.size();
        frame();
        if (hits->hits.size() != before) {
            hitFrames.push_back(f);
        }
    }
    EXPECT_EQ(hitFrames, (std::vector<int>{7}));  // A's update took it to 1100
    EXPECT_EQ(hits->hits.back().attackerId, b->id);
    EXPECT_TRUE(b->IsCurrent());
    EXPECT_FALSE(a->IsCurrent());
    EXPECT_EQ(CDamageVolume::CurrentVolumeId(), b->id);
    const int32_t timer = CDamageVolume::ContactTimer();
    a->Update(100);  // no longer current: the timer is B's alone
    EXPECT_EQ(CDamageVolume::ContactTimer(), timer);

    // A current volume that goes stops the timer.
    world.manager->DestroyObject(b->id);
    world.manager->FlushDeadObjects();
    EXPECT_EQ(CDamageVolume::ContactTimer(), 0);
}

TEST_F(TriggerVolumeTest, AFocusTriggerFramesOncePerCrossingAndExpires) {
    CGameObject* target = Make<CStaticProp>(20006, Vec3(0, 400, 0));
    ASSERT_NE(target, nullptr);
    auto* trigger = Make<CCameraFocusTrigger>(170002, Vec3(0, 0, 0));
    ASSERT_NE(trigger, nullptr);
    trigger->targetId = target->id;
    // Two framings are allowed before the trigger expires.
    trigger->count = 2;
    trigger->durationMs = 1500;

    // West to east passes through the trigger at the origin. West to far keeps x at -200 and stays
    // clear of it.
    const Vec3 west(-200, 0, 10), east(200, 0, 10), far(-200, 300, 10);
    MoveHero(west, east);  // crosses
    trigger->Update(16);
    // The trigger was disarmed by the first crossing and is armed again by an update whose path
    // misses the box.
    MoveHero(east, west);  // crosses again at once: no second framing
    trigger->Update(16);
    EXPECT_EQ(camera.requests.size(), 1u);
    EXPECT_FALSE(trigger->IsArmed());
    MoveHero(west, far);  // misses: armed again
    trigger->Update(16);
    EXPECT_TRUE(trigger->IsArmed());
    // -1 means no expiry is pending: one of the two framings is still left.
    EXPECT_EQ(trigger->timeBeforeSleep, -1);
    MoveHero(west, east);
    trigger->Update(16);
    ASSERT_EQ(camera.requests.size(), 2u);
    // A sleep time of 0 marks the trigger for removal. No flush runs here, so it can still be
    // read.
    EXPECT_EQ(trigger->timeBeforeSleep, 0);  // spent
    const CameraFocusRequest& r = camera.requests[0];
    EXPECT_EQ(r.targetId, target->id);
    EXPECT_EQ(r.timeMs, 1500);
    EXPECT_TRUE(r.keepPlayer);
    EXPECT_EQ(r.distance, 1500.0f);
    EXPECT_EQ(r.angle, 180.0f);
    EXPECT_EQ(r.blend, 0.5f);

    // A gone target frames nothing, and count 0 expires at once.
    auto* lone = Make<CCameraFocusTrigger>(170002, Vec3(0, 0, 0));
    ASSERT_NE(lone, nullptr);
    // No object has this id. The crossing sends no camera request, yet the trigger is used up all
    // the same.
    lone->targetId = 424242;
    lone->count = 0;
    MoveHero(west, east);
    lone->Update(16);
    EXPECT_EQ(camera.requests.size(), 2u);
    EXPECT_EQ(lone->timeBeforeSleep, 0);
}

TEST_F(TriggerVolumeTest, PlainPropsAndSwingRulesAnswerByType) {
    struct Case {
        int32_t type;
        bool blocks;
    };
    // Props of one class differ by type number alone: 20015, 20016 and 20025 block contacts and
    // the others listed do not.
    for (const Case& c : {Case{20006, false}, Case{20013, false}, Case{20015, true},
                          Case{20016, true}, Case{20025, true}, Case{65001, false}}) {
        auto* prop = Make<CStaticProp>(c.type, Vec3());
        ASSERT_NE(prop, nullptr) << c.type;
        EXPECT_EQ(prop->BlocksContacts(), c.blocks) << c.type;
        EXPECT_TRUE(prop->UsesVisualNode());
        EXPECT_FALSE(prop->IsLimitZone()) << "a plain prop rules no swing";
    }

    // The registry is shared by the class, so the checks compare against its size here and not
    // against zero.
    const size_t before = CSwingRuleVolume::Registry().size();
    auto* forbid = Make<CSwingRuleVolume>(20009, Vec3());
    auto* allow = Make<CSwingRuleVolume>(20012, Vec3());
    ASSERT_NE(forbid, nullptr);
    ASSERT_NE(allow, nullptr);
    EXPECT_FALSE(forbid->IsAllowVolume());
    EXPECT_TRUE(allow->IsAllowVolume());
    ASSERT_EQ(CSwingRuleVolume::Registry().size(), before + 2);
    const int32_t forbidId = forbid->id;
    world.manager->DestroyObject(forbidId);
    world.manager->FlushDeadObjects();
    ASSERT_EQ(CSwingRuleVolume::Registry().size(), before + 1);
    // The entry left at the end is the allowing volume, so destruction took out the right one and
    // not just the last.
    EXPECT_EQ(CSwingRuleVolume::Registry().back(), allow);
}

}  // namespace
