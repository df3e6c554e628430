// Sound spots against a recording sound manager: the range in metres,
// inclusive, and a sound that ends by itself.
#include "proximity_sound.h"

#include <gtest/gtest.h>

#include "object_doubles.h"
#include "sound_throttle.h"

namespace {

class ProximitySounds : public testing::Test {
protected:
    ProximitySounds() { hero = world.Create(object_type::kPlayer); }

    // A spot at the origin with a range in metres.
    CProximitySound* AddSpot(float rangeMetres, const char* name = "amb_fountain") {
        auto spot = std::make_unique<CProximitySound>();
        spot->SetSound(ProximitySoundRecord{name, 7.0f, rangeMetres});
        return list.Add(std::move(spot));
    }

    TestLog Frame(float heroX) {
        if (CGameObject* current = CGameObject::Player()) {
            current->position = Vec3(heroX, 0, 0);
        }
        world.log.clear();
        list.UpdateAll(16);
        return world.log;
    }

    ObjectWorld world;
    ProximitySoundList list;
    CGameObject* hero = nullptr;
};

TEST_F(ProximitySounds, PlaysWithinTheRangeInclusiveAndStopsBeyond) {
    CProximitySound* spot = AddSpot(5.0f);
    EXPECT_EQ(Frame(501), TestLog{});
    EXPECT_EQ(Frame(500), (TestLog{"sound.Play amb_fountain at (0,0,0) event '' 1 1"}));
    EXPECT_EQ(Frame(10), TestLog{});  // already playing
    EXPECT_EQ(Frame(501), (TestLog{"sound.Stop 1"}));
    EXPECT_FALSE(spot->emitter.IsValid());
    EXPECT_EQ(Frame(2000), TestLog{});
    EXPECT_EQ(Frame(0), (TestLog{"sound.Play amb_fountain at (0,0,0) event '' 1 1"}));
}

TEST_F(ProximitySounds, RangeZeroPlaysOnlyOnTheSpot) {
    AddSpot(0.0f);
    EXPECT_EQ(Frame(0.5f), TestLog{});
    EXPECT_EQ(Frame(0), (TestLog{"sound.Play amb_fountain at (0,0,0) event '' 1 1"}));
}

TEST_F(ProximitySounds, SoundThatEndsItselfWaitsForTheHeroToComeBack) {
    AddSpot(10.0f);
    Frame(0);
    world.sound.playing.clear();  // the sound ended by itself
    EXPECT_EQ(Frame(100), TestLog{});
    Frame(5000);
    EXPECT_EQ(Frame(100), (TestLog{"sound.Play amb_fountain at (0,0,0) event '' 1 1"}));
}

TEST_F(ProximitySounds, ListUpdatesInOrderAndOwnsItsSpots) {
    EXPECT_EQ(ProximitySoundList::GetInstance(), &list);
    AddSpot(10.0f, "first");
    AddSpot(10.0f, "second");
    EXPECT_EQ(Frame(0), (TestLog{"sound.Play first at (0,0,0) event '' 1 1",
                                 "sound.Play second at (0,0,0) event '' 1 1"}));
    // The record keeps its name unless it changes; the range follows the record.
    CProximitySound& spot = *list.Sounds()[0];
    spot.SetSound(ProximitySoundRecord{"first", 0.0f, 2.5f});
    EXPECT_EQ(spot.SoundName(), "first");
    EXPECT_FLOAT_EQ(spot.RangeMetres(), 2.5f);
    // Without a hero nothing plays or stops.
    hero->SetSleepTime(0);
    world.manager->FlushDeadObjects();
    EXPECT_EQ(Frame(0), TestLog{});
}

}  // namespace

namespace {
int64_t gThrottleNow = 0;
}

TEST(SoundThrottle, ANameMayPlayOnlyAfterItsIntervalEvenAcrossTheTimersWrap) {
    CSoundThrottle throttle([] { return gThrottleNow; });
    struct Step {
        int64_t now;
        const char* name;
        int32_t interval;
        bool allowed;
    };
    const Step steps[] = {
        {0, "VO_WEBHIT", 10000, true},       // first sight: allowed and stamped
        {10000, "VO_WEBHIT", 10000, false},  // exactly the interval: not yet
        {10001, "VO_WEBHIT", 10000, true},   // past it
        {20001, "VO_WEBHIT", 10000, false},  // the stamp moved with the last play
        {20002, "VO_WEBHIT", 10000, true},
        // The engine timer is 32 bits a millisecond: after its wrap the
        // difference is still taken in 32 bits.
        {0xFFFFFFF0, "wrap", 100, true},
        {0x40, "wrap", 100, false},
        {0x80, "wrap", 100, true},
    };
    for (const Step& step : steps) {
        gThrottleNow = step.now;
        EXPECT_EQ(throttle.CanPlay(step.name, step.interval), step.allowed) << step.now;
    }
}
