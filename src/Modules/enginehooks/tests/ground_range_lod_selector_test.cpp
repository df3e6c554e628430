/*
 * Checks a selector that picks a level of detail from the distance along the ground between a
 * camera and a bounding box. A table of positions drives chooseLevel directly, while other tests
 * go through selectLOD with a camera node or with none. The rest write a selector to a binary
 * record, read it back, and feed in shortened or contradictory records. Two ranges give three
 * levels, from 0 near to 2 far; a selector without ranges has level 0 alone.
 */
#include "ground_range_lod_selector.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <vector>

#include "vertix/io/read_file.h"
#include "vertix/io/write_file.h"
#include "vertix/scene/camera_scene_node.h"

namespace {

using vertix::Ref;
using vertix::core::aabbox3df;
using vertix::core::vector3df;

// The model's footprint: x and y in [0, 10], z (height) in [0, 20].
const aabbox3df kBox(vector3df(0, 0, 0), vector3df(10, 10, 20));

// One row of the table. A cap of 0 limits nothing, as "past-second" reaches level 2 with it, and a
// negative maxDistanceSquared turns that limit off. current is the level shown before the choice,
// which matters because of the hysteresis.
struct LevelCase {
    const char* name;
    int32_t cap;
    uint32_t heightLevel;
    vector3df camera;
    uint32_t current;
    float maxDistanceSquared;
    uint32_t level;
};

// Ranges 50 and 100 with hysteresis 5 and 10. A camera at x = 10 + d, y = 5
// is d away on the ground, whatever its height.
TEST(GroundRangeLodSelector, ChoosesByGroundDistanceWithHysteresisAndCaps) {
    // Hysteresis delays only the way back to a finer level. From level 1 the switch to 2 comes
    // past 100: x = 112 is 102 away and switches, x = 108 is 98 away and stays. From level 2 the
    // return needs less than 100 - 10 = 90: x = 105 is 95 away and stays coarse, x = 95 is 85 away
    // and returns to 1.
    const LevelCase cases[] = {
        {"near", 0, 0, {59, 5, 0}, 0, -1, 0},
        {"past-first", 0, 0, {62, 5, 0}, 0, -1, 1},
        {"past-second", 0, 0, {121, 5, 0}, 0, -1, 2},
        {"coarse-stays", 0, 0, {105, 5, 0}, 2, -1, 2},
        {"coarse-comes-back", 0, 0, {95, 5, 0}, 2, -1, 1},
        {"middle-goes-coarse", 0, 0, {112, 5, 0}, 1, -1, 2},
        {"middle-stays", 0, 0, {108, 5, 0}, 1, -1, 1},
        // Height does not count: 52 on the ground, 1000 up.
        {"height-ignored", 0, 0, {62, 5, 1000}, 0, -1, 1},
        // Diagonal: 30 and 40 off the corner is 50 on the ground.
        {"diagonal", 0, 0, {40, 50, 0}, 1, -1, 1},
        {"diagonal-nearer", 0, 0, {38, 48, 0}, 0, -1, 0},
        {"over-footprint", 0, 0, {5, 5, 5000}, 2, -1, 0},
        {"over-footprint-high", 0, 3, {5, 5, 10020}, 0, -1, 2},
        {"below-far", 0, 3, {500, 5, -10000}, 0, -1, 2},
        {"height-rule-short", 0, 3, {5, 5, 10019}, 2, -1, 0},
        {"cap-walk", 2, 0, {500, 5, 0}, 0, -1, 1},
        {"cap-max-distance", 2, 0, {500, 5, 0}, 0, 100.0f * 100.0f, 1},
        {"cap-with-height-level", 3, 1, {500, 5, 0}, 0, -1, 1},
        {"max-distance", 0, 0, {30, 5, 0}, 0, 20.0f * 20.0f, 2},
        {"max-distance-off", 0, 0, {30, 5, 0}, 0, -1.0f, 0},
    };
    for (const LevelCase& c : cases) {
        // A new selector for each row keeps the cap and height settings of one case out of the
        // next.
        CGroundRangeLodSelector selector({50, 100}, {5, 10});
        // A cap of 2 leaves levels 0 and 1, so a camera 490 away gets 1 instead of 2, even when
        // the maximum distance is exceeded.
        selector.LevelCap = c.cap;
        // The height rule measures from the box, whose top is at 20: with HeightLevel 3, z = 10020
        // is 10000 above it and gives level 2, while 10019 is one short and leaves the ground
        // distance of 0 to decide.
        selector.HeightLevel = c.heightLevel;
        EXPECT_EQ(selector.chooseLevel(&c.camera, kBox, c.current, c.maxDistanceSquared), c.level)
            << c.name;
    }
}

TEST(GroundRangeLodSelector, WithoutACameraTheDistanceIsTheLargestFloat) {
    CGroundRangeLodSelector selector({50, 100}, {5, 10});
    // The largest float lies beyond both ranges, so a missing camera gives the coarsest level, and
    // with a cap of 2 the coarsest one still allowed.
    EXPECT_EQ(selector.chooseLevel(nullptr, kBox, 0, -1), 2u);
    EXPECT_EQ(selector.selectLOD(nullptr, kBox, 0, -1.0f), 2u);
    selector.LevelCap = 2;
    EXPECT_EQ(selector.chooseLevel(nullptr, kBox, 0, -1), 1u);
    EXPECT_EQ(selector.chooseLevel(nullptr, kBox, 0, 1.0e6f), 1u);
}

TEST(GroundRangeLodSelector, ListsThatDoNotPairUpLeaveNoRanges) {
    // Pairs by index with the next line. The first differs in length; in the others one range only
    // equals its hysteresis, 100 with 100, 0 with 0 and 50 with 50. One bad pair discards the
    // whole list, not just itself.
    const std::vector<std::vector<float>> ranges = {{50, 100}, {50, 100}, {0, 100}, {50}};
    const std::vector<std::vector<float>> hysteresis = {{5}, {5, 100}, {0, 10}, {50}};
    for (size_t i = 0; i < ranges.size(); ++i) {
        CGroundRangeLodSelector selector(ranges[i], hysteresis[i]);
        // The count is the number of ranges plus one, so 1 means that none was kept.
        EXPECT_EQ(selector.getLODCount(), 1u) << i;
        const vector3df far(1000, 5, 0);
        EXPECT_EQ(selector.chooseLevel(&far, kBox, 0, -1), 0u) << i;
        EXPECT_EQ(selector.selectLOD(nullptr, kBox, 0, -1.0f), 0u) << i;
    }
}

// The camera node gives the position; selectLOD squares a positive maximum
// distance, and the squared variant ignores its reference point.
TEST(GroundRangeLodSelector, TheCameraNodeGivesThePosition) {
    CGroundRangeLodSelector selector({50, 100}, {5, 10});
    Ref<vertix::scene::CCameraSceneNode> camera(
        new vertix::scene::CCameraSceneNode(-1, vector3df(62, 5, 300), vector3df(0, 0, 0)));
    // Brings the absolute transform in line with the position given to the constructor before the
    // selector uses the node.
    camera->recomputeAbsoluteTransform(false, true);
    EXPECT_EQ(selector.selectLOD(camera.get(), kBox, 0, -1.0f), 1u);
    // The camera is 52 away on the ground. The limit of 40 becomes 1600, and 52 squared is 2704,
    // so the coarsest level is chosen although 52 alone would give level 1.
    EXPECT_EQ(selector.selectLOD(camera.get(), kBox, 0, 40.0f), 2u);
    EXPECT_EQ(selector.selectLOD(camera.get(), vector3df(5, 5, 5), kBox, 0, -1.0f), 1u);
    EXPECT_EQ(selector.selectLOD(camera.get(), vector3df(5, 5, 5), kBox, 0, 40.0f * 40.0f), 2u);
}

// A sink for the engine's selector writer.
class MemoryWriteFile final : public vertix::io::IWriteFile {
public:
    // Appends and reports the full size as written, so the sink never causes a failed write
    // itself.
    int32_t write(const void* data, uint32_t size) override {
        const auto* bytes = static_cast<const uint8_t*>(data);
        buffer.insert(buffer.end(), bytes, bytes + size);
        return static_cast<int32_t>(size);
    }
    // The sink can only grow: seeking is refused and the position is the end of the buffer.
    bool seek(int64_t, bool) override { return false; }
    int64_t getPos() const override { return static_cast<int64_t>(buffer.size()); }
    const char* getFileName() const override { return "memory"; }
    const char* getFullPath() const override { return "memory"; }
    void close() override {}
    std::vector<uint8_t> buffer;
};

// Callers declare the byte vector before the reader they get here, so the bytes outlive it.
Ref<vertix::io::IReadFile> ReaderOver(const std::vector<uint8_t>& bytes) {
    return vertix::io::createMemoryReadFile(bytes.data(), static_cast<int64_t>(bytes.size()),
                                            "record", false);
}

TEST(GroundRangeLodSelector, ReadsTheEnginesRecord) {
    CGroundRangeLodSelector written({50, 100}, {5, 10});
    written.setName("tower");
    Ref<MemoryWriteFile> sink(new MemoryWriteFile());
    ASSERT_TRUE(written.write(sink.get()));

    // Starts without ranges and with a cap of its own: the lists must come from the record, while
    // LevelCap is not part of it and has to survive the read.
    CGroundRangeLodSelector read({}, {});
    read.LevelCap = 2;
    Ref<vertix::io::IReadFile> file = ReaderOver(sink->buffer);
    ASSERT_TRUE(read.read(file.get()));
    EXPECT_STREQ(read.getName(), "tower");
    EXPECT_EQ(read.getThresholds(), (std::vector<float>{50, 100}));
    EXPECT_EQ(read.getHysteresis(), (std::vector<float>{5, 10}));
    EXPECT_EQ(read.LevelCap, 2);

    // Every shorter record fails and leaves no ranges.
    for (size_t size = 0; size < sink->buffer.size(); ++size) {
        std::vector<uint8_t> cut(sink->buffer.begin(), sink->buffer.begin() + size);
        // Starts with one valid range, so its level count is 2; falling to 1 shows that a failed
        // read also clears what was there before.
        CGroundRangeLodSelector selector({50}, {5});
        Ref<vertix::io::IReadFile> shortFile = ReaderOver(cut);
        EXPECT_FALSE(selector.read(shortFile.get())) << size;
        EXPECT_EQ(selector.getLODCount(), 1u) << size;
    }
}

// A damaged record: its counts disagree with each other, or a range does not
// exceed its hysteresis. The constructor's checks apply; nothing is paired
// with a value the file does not hold.
TEST(GroundRangeLodSelector, ARecordWhoseListsDoNotPairUpKeepsNoRanges) {
    auto record = [](std::vector<float> ranges, std::vector<float> hysteresis) {
        // Four fixed letters, the name's length as two bytes with the low one first, then the name
        // "g". Each list follows as a count byte and its raw floats.
        std::vector<uint8_t> bytes = {'r', 'a', 'n', 'g', 1, 0, 'g'};
        auto floats = [&bytes](const std::vector<float>& values) {
            bytes.push_back(static_cast<uint8_t>(values.size()));
            for (float v : values) {
                uint8_t raw[4];
                std::memcpy(raw, &v, 4);
                bytes.insert(bytes.end(), raw, raw + 4);
            }
        };
        floats(ranges);
        floats(hysteresis);
        return bytes;
    };
    // Counts of 2 and 1, counts of 1 and 2, a range of 100 under a hysteresis of 200, and a
    // negative pair. In the last one -1 does exceed -5, so that comparison alone would not be
    // enough to refuse it.
    const std::vector<uint8_t> damaged[] = {
        record({50, 100}, {5}),
        record({50}, {5, 10}),
        record({50, 100}, {5, 200}),
        record({-1}, {-5}),
    };
    for (const std::vector<uint8_t>& bytes : damaged) {
        CGroundRangeLodSelector selector({50}, {5});
        Ref<vertix::io::IReadFile> file = ReaderOver(bytes);
        EXPECT_FALSE(selector.read(file.get()));
        // The name comes before the lists in the record, so it is kept even though the read fails.
        EXPECT_STREQ(selector.getName(), "g");
        EXPECT_EQ(selector.getLODCount(), 1u);
        const vector3df far(1000, 5, 0);
        // Level 1 is passed as current although only level 0 is left; the answer must not repeat
        // the stale level.
        EXPECT_EQ(selector.chooseLevel(&far, kBox, 1, -1), 0u);
    }
    CGroundRangeLodSelector good({}, {});
    // The same builder with matching lists reads well, so the failures above come from the lists
    // and not from the handmade header.
    const std::vector<uint8_t> sound = record({50, 100}, {5, 10});
    Ref<vertix::io::IReadFile> file = ReaderOver(sound);
    EXPECT_TRUE(good.read(file.get()));
    EXPECT_EQ(good.getLODCount(), 3u);
}

}  // namespace
