// Clip timelines: what a step does to the time, which stretches the listener
// hears and which clip events fire (a table over clip, range, speed, loop and
// steps), the second pass that carries a wrap's overshoot, the end callback,
// sub-clip tables read from a generated file (by index and name, damaged
// tables refused), the position-driven looping timeline and the proxy that
// never advances.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kqtools/bdae_animation_sets.h"
#include "scene_file_fixture.h"
#include "vertix/animation/animation_event_track.h"
#include "vertix/animation/clip_timeline.h"

namespace vertix::collada::test {
namespace {

std::string formatTime(float t) {
    char text[32];
    std::snprintf(text, sizeof(text), "%g", double(t));
    return text;
}

// Writes down every call a timeline makes to its listener.
class RecordingListener : public IClipTimeListener {
public:
    void onTimeAdvanced(float from, float to, float start, float end) override {
        calls.push_back(formatTime(from) + ">" + formatTime(to) + " in " + formatTime(start) +
                        ".." + formatTime(end));
    }
    void onTimeReset(float time) override { calls.push_back("reset " + formatTime(time)); }

    std::vector<std::string> calls;
};

struct EndCount {
    int calls = 0;
    scene::IPlaybackController* last = nullptr;
};

void countEnd(scene::IPlaybackController* controller, void* user) {
    auto* count = static_cast<EndCount*>(user);
    ++count->calls;
    count->last = controller;
}

struct StepCase {
    const char* name;
    float start, end;
    float time;
    float speed;
    bool loop;
    std::vector<float> steps;
    float expectedTime;
    std::vector<std::string> heard;
    int endCalls;
};

class TimelineSteps : public ::testing::TestWithParam<StepCase> {};

TEST_P(TimelineSteps, MovesTheTimeAndTellsTheListener) {
    const StepCase& c = GetParam();
    Ref<CClipTimelineController> timeline(new CClipTimelineController());
    Ref<RecordingListener> listener(new RecordingListener());
    EndCount ends;
    timeline->setRange(c.start, c.end, false);
    timeline->setLooping(c.loop);
    timeline->setSpeed(c.speed);
    timeline->setTime(c.time);
    timeline->setTimeListener(listener.get());
    timeline->setRangeEndCallback(&countEnd, &ends);
    for (float step : c.steps) {
        timeline->advance(step);
    }
    EXPECT_FLOAT_EQ(timeline->getTime(), c.expectedTime);
    EXPECT_EQ(listener->calls, c.heard);
    EXPECT_EQ(ends.calls, c.endCalls);
    if (c.endCalls > 0) {
        EXPECT_EQ(ends.last, timeline.get());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Clip, TimelineSteps,
    ::testing::Values(
        StepCase{"Plain", 0, 1000, 100, 1, true, {250}, 350, {"100>350 in 0..1000"}, 0},
        // The wrap tells the end of the lap, then the restart (0 to 0), and
        // the second pass plays the 150 ms overshoot.
        StepCase{"LoopWrapCarriesTheOvershoot",
                 0,
                 1000,
                 900,
                 1,
                 true,
                 {250},
                 150,
                 {"900>1000 in 0..1000", "0>0 in 0..1000", "0>150 in 0..1000"},
                 1},
        // A step longer than a lap keeps less than one range length.
        StepCase{"OvershootBeyondALap",
                 0,
                 100,
                 90,
                 1,
                 true,
                 {250},
                 40,
                 {"90>100 in 0..100", "0>0 in 0..100", "0>40 in 0..100"},
                 1},
        StepCase{"SubRange",
                 200,
                 600,
                 550,
                 1,
                 true,
                 {100},
                 250,
                 {"550>600 in 200..600", "200>200 in 200..600", "200>250 in 200..600"},
                 1},
        // Without loop the time stays at the end; the end is reported once.
        StepCase{"NoLoopClampsAndReportsOnce",
                 0,
                 1000,
                 900,
                 1,
                 false,
                 {250, 100},
                 1000,
                 {"900>1000 in 0..1000", "1000>1000 in 0..1000", "1000>1000 in 0..1000"},
                 1},
        // Backwards, the wrap goes to the range end and plays on downwards.
        StepCase{"BackwardsWrap",
                 0,
                 1000,
                 100,
                 -1,
                 true,
                 {250},
                 850,
                 {"100>1000 in 0..1000", "0>1000 in 0..1000", "1000>850 in 0..1000"},
                 1},
        // Landing exactly on the end is no crossing.
        StepCase{"ExactlyOnTheEnd", 0, 1000, 900, 1, true, {100}, 1000, {"900>1000 in 0..1000"}, 0},
        StepCase{"DoubleSpeed", 0, 1000, 0, 2, true, {100}, 200, {"0>200 in 0..1000"}, 0},
        // Speed 0: no carry is computed and nothing moves.
        StepCase{"SpeedZero", 0, 1000, 300, 0, true, {100}, 300, {"300>300 in 0..1000"}, 0},
        // A range of length 0 wraps with no overshoot.
        StepCase{"EmptyRangeLoops",
                 500,
                 500,
                 500,
                 1,
                 true,
                 {10},
                 500,
                 {"500>500 in 500..500", "500>500 in 500..500"},
                 1}),
    [](const ::testing::TestParamInfo<StepCase>& info) { return info.param.name; });

TEST(ClipTimeline, FreshTimelineAndBoundaryTest) {
    Ref<CClipTimelineController> timeline(new CClipTimelineController());
    EXPECT_EQ(timeline->getTime(), 0.0f);
    EXPECT_EQ(timeline->getSpeed(), 1.0f);
    EXPECT_TRUE(timeline->isLooping());
    EXPECT_EQ(timeline->getClipCount(), 0);
    EXPECT_EQ(timeline->getCurrentClipValue(), 0.0f) << "no table: no reference time";
    EXPECT_STREQ(timeline->getClipName(0), "");
    EXPECT_EQ(timeline->getClipTable(), nullptr);

    timeline->setRange(100, 500, true);
    EXPECT_EQ(timeline->getTime(), 100.0f) << "apply moves the time to the start";
    timeline->setTime(450);
    EXPECT_FALSE(timeline->willLeaveRange(50));
    EXPECT_TRUE(timeline->willLeaveRange(51));
    timeline->setSpeed(-2);
    EXPECT_FALSE(timeline->willLeaveRange(175));
    EXPECT_TRUE(timeline->willLeaveRange(176));
    EXPECT_EQ(timeline->getCurrentClipLength(), 400.0f);
}

// A callback or listener that sets the time during advance keeps that time,
// and setting the time lets a stopped timeline report its end again.
TEST(ClipTimeline, TimeSetDuringAdvanceIsKept) {
    Ref<CClipTimelineController> timeline(new CClipTimelineController());
    timeline->setRange(0, 1000, false);
    timeline->setLooping(false);
    timeline->setTime(900);
    struct Rewind {
        CClipTimelineController* timeline;
        int calls = 0;
    } rewind{timeline.get()};
    timeline->setRangeEndCallback(
        [](scene::IPlaybackController*, void* user) {
            auto* r = static_cast<Rewind*>(user);
            ++r->calls;
            r->timeline->setTime(300);
        },
        &rewind);
    timeline->advance(250);
    // The second pass starts at 300 and plays the 150 ms left over.
    EXPECT_EQ(timeline->getTime(), 450.0f);
    EXPECT_EQ(rewind.calls, 1);
    timeline->advance(600);
    EXPECT_EQ(rewind.calls, 2) << "setTime cleared the end report";
    EXPECT_EQ(timeline->getTime(), 350.0f);

    // The stored pair of setEndCallback is never called by advance.
    EndCount stored;
    Ref<CClipTimelineController> other(new CClipTimelineController());
    other->setRange(0, 100, false);
    other->setEndCallback(&countEnd, &stored);
    other->advance(150);
    EXPECT_EQ(stored.calls, 0);
    EXPECT_EQ(other->getEndCallback(), &countEnd);
    EXPECT_EQ(other->getEndCallbackUserData(), &stored);
}

TEST(ClipTimeline, TablesInMemory) {
    Ref<CClipTable> table = CClipTable::make(
        {{"walk", 1000, 2000, 1200}, {"Idle", 0, 1000, 0}, {"run", 2000, 2600, 2100}});
    EXPECT_EQ(table->getStartIndex(), (std::vector<uint16_t>{1, 0, 2}));
    // Part search: start equal, else the last starting before; clamped.
    EXPECT_EQ(table->findEntryAt(-5), 1);
    EXPECT_EQ(table->findEntryAt(999), 1);
    EXPECT_EQ(table->findEntryAt(1000), 0);
    EXPECT_EQ(table->findEntryAt(5000), 2);
    EXPECT_STREQ(table->getEntry(7).name, "") << "an index outside reads as empty";
    EXPECT_EQ(CClipTable::make({})->findEntryAt(0), -1);

    Ref<CClipTimelineController> timeline(new CClipTimelineController());
    Ref<RecordingListener> listener(new RecordingListener());
    timeline->setTimeListener(listener.get());
    timeline->setClipTable(table.get());
    EXPECT_EQ(timeline->getCurrentClip(), 0);
    EXPECT_EQ(timeline->getTime(), 1000.0f);
    EXPECT_EQ(timeline->getRangeStart(), 1000.0f);
    EXPECT_EQ(timeline->getRangeEnd(), 2000.0f);
    EXPECT_EQ(timeline->getCurrentClipValue(), 1200.0f);

    // A range set from outside does not replace the entry's range.
    timeline->setRange(5, 6, false);
    EXPECT_EQ(timeline->getRangeEnd(), 2000.0f);

    timeline->setClip(2);
    EXPECT_EQ(timeline->getCurrentClipStart(), 2000.0f);
    EXPECT_EQ(timeline->getCurrentClipEnd(), 2600.0f);
    EXPECT_EQ(timeline->getClipLength(1), 1000.0f);
    EXPECT_STREQ(timeline->getClipName(1), "Idle");
    EXPECT_EQ(listener->calls, (std::vector<std::string>{"reset 1000", "reset 2000"}));

    // An empty table gives the range [0, 1] and leaves the time alone.
    timeline->setTime(1500);
    timeline->setClipTable(CClipTable::make({}).get());
    EXPECT_EQ(timeline->getRangeStart(), 0.0f);
    EXPECT_EQ(timeline->getRangeEnd(), 1.0f);
    EXPECT_EQ(timeline->getTime(), 1500.0f);
    timeline->setClipTable(nullptr);
    EXPECT_EQ(timeline->findClip("walk"), 0) << "no table: 0, silently";
}

TEST(ClipTimeline, LoopingTimelineTakesPositions) {
    Ref<CLoopingTimelineController> timeline(new CLoopingTimelineController());
    Ref<RecordingListener> listener(new RecordingListener());
    timeline->setRange(200, 700, false);
    timeline->setTimeListener(listener.get());
    timeline->advance(1234);
    EXPECT_EQ(timeline->getTime(), 234.0f) << "1234 mod 500; the start is not added";
    timeline->setRange(300, 300, false);
    timeline->advance(50);
    EXPECT_EQ(timeline->getTime(), 0.0f);
    EXPECT_EQ(listener->calls, (std::vector<std::string>{"reset 234", "reset 0"}));
}

TEST(ClipTimeline, ProxyReadsAndSelectsButNeverAdvances) {
    Ref<CClipTimelineController> inner(new CClipTimelineController());
    inner->setClipTable(CClipTable::make({{"a", 0, 100, 10}, {"b", 100, 400, 250}}).get());
    Ref<CTimelineControllerProxy> proxy(new CTimelineControllerProxy(inner.get()));
    Ref<RecordingListener> listener(new RecordingListener());
    proxy->setTimeListener(listener.get());
    EXPECT_EQ(inner->getTimeListener(), nullptr);

    EXPECT_EQ(proxy->setClipByName("B"), 1);
    EXPECT_EQ(inner->getCurrentClip(), 1);
    EXPECT_EQ(proxy->getCurrentClipValue(), 250.0f);
    EXPECT_EQ(proxy->getClipCount(), 2);
    EXPECT_EQ(proxy->getCurrentClipLength(), 300.0f);
    proxy->setTime(150);
    proxy->advance(100);
    EXPECT_EQ(inner->getTime(), 150.0f);
    inner->advance(100);
    EXPECT_EQ(proxy->getTime(), 250.0f);
    EXPECT_FALSE(proxy->willLeaveRange(150));
    EXPECT_TRUE(proxy->willLeaveRange(151));
    proxy->setLooping(false);
    proxy->setSpeed(0.5f);
    EXPECT_FALSE(inner->isLooping());
    EXPECT_EQ(inner->getSpeed(), 0.5f);
}

// ---- tables and events in a generated scene file

void recordEvent(const SAnimationEvent* event, void* user, float offset) {
    static_cast<std::vector<std::string>*>(user)->push_back(std::string(event->name) + "@" +
                                                            formatTime(offset));
}

class ClipTableFileTest : public SceneFileTest {
protected:
    void TearDown() override {
        db_ = CColladaDatabase();
        file_.reset();
        SceneFileTest::TearDown();
    }

    // Clips sorted by name: 0 "Idle" [0, 1000], 1 "Run" [2000, 2600],
    // 2 "walk" [1000, 2000]; events (ms keys) a 100, b+c 500, d 990,
    // w 1500, r 2300. `damage` may change the root directory's bytes.
    void load(void (*damage)(std::vector<uint8_t>&, size_t) = nullptr) {
        kqtools::BdaeSceneWriter writer;
        kqtools::writeClipLibrary(
            writer, {{"walk", 1000, 2000, 1200}, {"Idle", 0, 1000, 0}, {"Run", 2000, 2600, 2100}},
            0, 2600);
        kqtools::BdaeEventBlock block;
        block.encoding = 4;
        block.keys = {{100, {"a"}}, {500, {"b", "c"}}, {990, {"d"}}, {1500, {"w"}}, {2300, {"r"}}};
        events_ = kqtools::writeAnimationEvents(writer, block);
        std::vector<uint8_t> bytes = build(writer);
        uint64_t rootAt;
        std::memcpy(&rootAt, &bytes[kBinaryRootField], 8);
        if (damage != nullptr) {
            damage(bytes, size_t(rootAt));
        }
        const std::string name = "clips" + std::to_string(files_++) + ".bdae";
        fileSystem_->add(name, bytes);
        file_ = manager_->load(name.c_str(), kLoadDefault);
        ASSERT_TRUE(file_);
        db_ = CColladaDatabase(file_.get());
    }

    const uint8_t* eventBlock() const {
        return db_.getRoot() + kqtools::kBdaeRecordsFromRoot + events_;
    }

    Ref<CBinaryResourceFile> file_;
    CColladaDatabase db_;
    uint32_t events_ = 0;
    int files_ = 0;
};

TEST_F(ClipTableFileTest, ReadsTheClipLibraryWithItsStartIndex) {
    load();
    Ref<CClipTable> table = CClipTable::readClipLibrary(db_);
    ASSERT_TRUE(table);
    ASSERT_EQ(table->getCount(), 3);
    const SClipTableEntry& walk = table->getEntry(2);
    EXPECT_STREQ(walk.name, "walk");
    EXPECT_EQ(walk.start, 1000);
    EXPECT_EQ(walk.end, 2000);
    EXPECT_EQ(walk.reference, 1200);
    EXPECT_EQ(table->getStartIndex(), (std::vector<uint16_t>{0, 2, 1}));
    EXPECT_EQ(table->findEntryAt(1999), 2);
    EXPECT_EQ(CClipTable::read(db_, nullptr), nullptr);
    EXPECT_TRUE(linesAt(3).empty());
}

TEST_F(ClipTableFileTest, DamagedTablesReadAsEmpty) {
    // The entries' offset sent far beyond the image.
    load([](std::vector<uint8_t>& bytes, size_t root) {
        const int32_t far = 0x40000000;
        std::memcpy(&bytes[root + kRootClipLibrary + 4], &far, 4);
    });
    Ref<CClipTable> table = CClipTable::readClipLibrary(db_);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->getCount(), 0);
    EXPECT_EQ(linesAt(3).size(), 1u);

    // A count larger than the image holds.
    load([](std::vector<uint8_t>& bytes, size_t root) {
        const int32_t many = 0x7FFFFFF0;
        std::memcpy(&bytes[root + kRootClipLibrary], &many, 4);
    });
    EXPECT_EQ(CClipTable::readClipLibrary(db_)->getCount(), 0);

    // An index that leaves the image refuses the whole table.
    load([](std::vector<uint8_t>& bytes, size_t root) {
        const int32_t far = -0x40000000;
        std::memcpy(&bytes[root + kRootClipLibrary + 12], &far, 4);
    });
    table = CClipTable::readClipLibrary(db_);
    EXPECT_EQ(table->getCount(), 0);
    EXPECT_TRUE(table->getStartIndex().empty());

    // A timeline given an empty table plays [0, 1].
    Ref<CClipTimelineController> timeline(new CClipTimelineController());
    timeline->setClipTable(table.get());
    EXPECT_EQ(timeline->getRangeEnd(), 1.0f);
}

TEST_F(ClipTableFileTest, SelectsSubClipsByIndexAndName) {
    load();
    Ref<CClipTable> table = CClipTable::readClipLibrary(db_);
    Ref<CClipTimelineController> timeline(new CClipTimelineController());
    timeline->setClipTable(table.get());
    EXPECT_EQ(timeline->getClipCount(), 3);
    EXPECT_EQ(timeline->findClip("WALK"), 2) << "names compare ignoring ASCII case";
    EXPECT_EQ(timeline->setClipByName("run"), 1);
    EXPECT_EQ(timeline->getTime(), 2000.0f);
    EXPECT_EQ(timeline->getCurrentClipValue(), 2100.0f);

    timeline->setTime(2300);
    EXPECT_EQ(timeline->setClipByName("crawl"), -1);
    EXPECT_EQ(linesAt(3), (std::vector<std::string>{"Unknown animation clip: crawl"}));
    EXPECT_EQ(timeline->getCurrentClip(), 1) << "an unknown name changes nothing";
    EXPECT_EQ(timeline->getTime(), 2300.0f);
}

struct EventCase {
    const char* name;
    const char* clip;
    bool loop;
    float speed;
    float time;
    std::vector<float> steps;
    float expectedTime;
    std::vector<std::string> fired;
};

class TimelineEvents : public ClipTableFileTest, public ::testing::WithParamInterface<EventCase> {};

// The events track of the file listens to a timeline over the clip library:
// each row selects a sub-clip, plays the steps and lists the events fired
// (name@offset from the key) in order.
TEST_P(TimelineEvents, FireInOrder) {
    const EventCase& c = GetParam();
    load();
    Ref<CClipTable> table = CClipTable::readClipLibrary(db_);
    Ref<CAnimationEventTrack> events(new CAnimationEventTrack());
    ASSERT_TRUE(events->setEventBlock(db_, eventBlock()));
    std::vector<std::string> fired;
    events->setCallback(&recordEvent, &fired);

    Ref<CClipTimelineController> timeline(new CClipTimelineController());
    timeline->setClipTable(table.get());
    timeline->setTimeListener(events.get());
    ASSERT_GE(timeline->setClipByName(c.clip), 0);
    timeline->setLooping(c.loop);
    timeline->setSpeed(c.speed);
    if (c.time >= 0) {
        timeline->setTime(c.time);
    }
    for (float step : c.steps) {
        timeline->advance(step);
    }
    EXPECT_FLOAT_EQ(timeline->getTime(), c.expectedTime);
    EXPECT_EQ(fired, c.fired);
}

INSTANTIATE_TEST_SUITE_P(
    ClipLibrary, TimelineEvents,
    ::testing::Values(
        EventCase{"Steps", "idle", true, 1, -1, {50, 100, 400}, 550, {"a@50", "b@50", "c@50"}},
        // The wrap fires the lap's last key, then the carried overshoot
        // fires the first key of the next lap.
        EventCase{"WrapAndCarry", "Idle", true, 1, 900, {250}, 150, {"d@10", "a@50"}},
        EventCase{"NoLoopStops", "Idle", false, 1, 900, {250, 100}, 1000, {"d@10"}},
        // Only keys inside the sub-clip's stretch fire.
        EventCase{"SubClipRange", "WALK", true, 1, -1, {600}, 1600, {"w@100"}},
        EventCase{"SpeedFactor", "run", true, 2, -1, {200}, 2400, {"r@100"}},
        // Backwards over the start: the lap up to the range end is reported
        // (r at 2600), then the carried step down from the end (r at 2500).
        EventCase{"Backwards", "Run", true, -1, 2100, {200}, 2500, {"r@300", "r@200"}}),
    [](const ::testing::TestParamInfo<EventCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vertix::collada::test
