// Level-of-detail selectors: projected-area and distance choices with their
// hysteresis, the validating constructors, subsets and the binary record.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <vector>

#include "vertix/io/memory_read_file.h"
#include "vertix/io/write_file.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/lod_selector.h"

namespace vertix::scene {
namespace {

// Collects what is written.
class CByteSink : public io::IWriteFile {
public:
    // Appends and reports the full size, so a write to this sink never comes up short.
    int32_t write(const void* data, uint32_t size) override {
        const uint8_t* b = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), b, b + size);
        return int32_t(size);
    }
    // Seeking is refused, so a record has to be written strictly front to back; a writer can't
    // return to fill in a count.
    bool seek(int64_t, bool) override { return false; }
    int64_t getPos() const override { return int64_t(bytes.size()); }
    const char* getFileName() const override { return "sink"; }
    const char* getFullPath() const override { return "sink"; }
    void close() override {}
    std::vector<uint8_t> bytes;
};

// The callers here keep their vector alive for as long as the returned file is read.
Ref<io::IReadFile> lodBytesFile(const std::vector<uint8_t>& bytes) {
    return Ref<io::IReadFile>(
        new io::CMemoryReadFile(bytes.data(), int64_t(bytes.size()), "lod", false));
}

TEST(ProjectedAreaLODSelector, HysteresisKeepsTheCoarserLevelNearAThreshold) {
    // Area thresholds fall from fine to coarse, since a larger area on screen calls for a finer
    // level. Two thresholds give three levels.
    CProjectedAreaLODSelector s(std::vector<float>{0.5f, 0.1f}, std::vector<float>{0.05f, 0.05f});
    ASSERT_EQ(s.getLODCount(), 3u);
    const struct {
        float area;
        // The level in use before the choice. Coming from level 1, level 0 needs 0.5 + 0.05 =
        // 0.55, so 0.52 stays and 0.56 switches; from level 2, level 1 needs 0.15, so 0.12 stays
        // and 0.16 switches.
        uint32_t current;
        uint32_t expected;
    } cases[] = {
        {0.52f, 1, 1},  // finer level, but within the hysteresis
        {0.56f, 1, 0},  // past the hysteresis
        {0.52f, 0, 0},  // already fine: no hysteresis
        {0.3f, 2, 1},  {0.12f, 2, 2}, {0.16f, 2, 1},
        {0.05f, 0, 2}, {-1.0f, 0, 2},  // camera inside the box: the last level
    };
    for (const auto& c : cases) {
        EXPECT_EQ(s.selectForArea(c.area, c.current), c.expected) << c.area << " " << c.current;
    }
}

TEST(ProjectedAreaLODSelector, MeasuresTheSilhouetteThroughTheCamera) {
    Ref<CCameraSceneNode> camera(
        new CCameraSceneNode(-1, core::vector3df(0, 0, 5), core::vector3df(0, 0, 0)));
    // A square aspect makes the horizontal and vertical scales of the projection match, as the
    // square face seen below suggests.
    camera->setAspect(1.0f);
    camera->recomputeAbsoluteTransform(false, true);
    // The view is updated after the absolute transform, so that the area is measured from the
    // position given above.
    camera->updateView();
    const core::aabbox3df box(-1, -1, -1, 1, 1, 1);
    // The code has two bits per axis for the two sides of the box. Here x and y lie within the box
    // and z = 5 lies beyond its maximum 1, which sets the single bit 16.
    EXPECT_EQ(getRegionCode(core::vector3df(0, 0, 5), box), 16u);
    // Only the +z face faces the camera: a square 4 units in front.
    const float area = projectedArea(camera.get(), box);
    const core::matrix4& p = camera->getProjectionMatrix();
    // The face's half width on screen is p[0] * 1 / 4 (and p[5] / 4 high).
    const float expected = (2.0f * p[0] / 4.0f) * (2.0f * p[5] / 4.0f);
    // The size and the sign are checked apart: this line compares the magnitude, and the next
    // requires the corner order to give a positive area.
    EXPECT_NEAR(std::fabs(area), expected, 1e-4f);
    EXPECT_GT(area, 0.0f);

    // Inside or on the box there is no silhouette.
    EXPECT_EQ(projectedArea(camera.get(), core::aabbox3df(-10, -10, -10, 10, 10, 10)), -1.0f);
    // The box ends at z = 5, exactly where the camera is, so a camera on a face counts as inside.
    EXPECT_EQ(projectedArea(camera.get(), core::aabbox3df(-1, -1, -1, 1, 1, 5)), -1.0f);
    // Without a camera the result is 0, not the -1 that marks a camera inside the box.
    EXPECT_EQ(projectedArea(nullptr, box), 0.0f);

    CProjectedAreaLODSelector s(std::vector<float>{0.5f}, std::vector<float>{0.0f});
    // The -1 area is below the threshold 0.5, so even from level 0 the answer is the last level,
    // here 1.
    EXPECT_EQ(s.selectLOD(camera.get(), core::aabbox3df(-10, -10, -10, 10, 10, 10), 0, -1.0f), 1u);
}

TEST(LODSilhouette, EveryValidRegionHasACornerListAndOthersNone) {
    uint32_t valid = 0;
    for (uint32_t code = 0; code < 64; ++code) {
        uint32_t count = 0;
        const uint8_t* corners = getSilhouette(code, count);
        // Each pair of bits holds the two opposite sides of one axis, and a point can't be beyond
        // both.
        const bool contradicts = (code & 3) == 3 || (code & 12) == 12 || (code & 48) == 48;
        if (corners != nullptr) {
            ++valid;
            // One visible face has an outline of 4 corners; two or three visible faces have one of
            // 6.
            EXPECT_TRUE(count == 4 || count == 6) << code;
            EXPECT_FALSE(contradicts) << code;
        }
    }
    // Three states per axis give 27 combinations, less the one with the camera inside. As no
    // contradictory code has a list, this count means that every possible outside region has one.
    EXPECT_EQ(valid, 26u);
    uint32_t count = 0;
    EXPECT_EQ(getSilhouette(0, count), nullptr);
    EXPECT_EQ(count, 0u);
}

TEST(DistanceLODSelector, HysteresisDelaysTheSwitchToACoarserLevel) {
    CDistanceLODSelector s(std::vector<float>{10.0f, 20.0f}, std::vector<float>{2.0f, 3.0f});
    ASSERT_EQ(s.getLODCount(), 3u);
    const struct {
        float distance;
        uint32_t current;
        // A negative limit switches the cut-off off in this form. With limit 5, distance 5 already
        // gives the last level, although the thresholds alone would give level 0.
        float limit;
        uint32_t expected;
    } cases[] = {
        {17.0f, 0, -1.0f, 2},   {17.0f, 1, -1.0f, 1}, {9.0f, 0, -1.0f, 0}, {9.0f, 1, -1.0f, 0},
        {21.0f, 1, -1.0f, 2},   {19.0f, 1, -1.0f, 1}, {5.0f, 0, 5.0f, 2},  // at the limit: the last
                                                                           // level
        {FLT_MAX, 0, -1.0f, 2},
    };
    for (const auto& c : cases) {
        // The first two cases differ only in the current level: 17 equals 20 - 3, which gives
        // level 2 from level 0 but level 1 from level 1.
        EXPECT_EQ(s.selectForDistance(c.distance, c.current, c.limit), c.expected)
            << c.distance << " " << c.current;
    }
}

TEST(DistanceLODSelector, PointFormUsesSquaredDistancesAndHysteresis) {
    CDistanceLODSelector s(std::vector<float>{10.0f, 20.0f}, std::vector<float>{2.0f, 3.0f});
    const core::aabbox3df box(0, 0, 0, 1, 1, 1);
    // Only x counts: y and z lie within the box, so the nearest point is on the face x = 1 and the
    // distance is 18 - 1 = 17.
    const core::vector3df at17(18.0f, 0.5f, 0.5f);            // 17 from the box
    EXPECT_EQ(s.selectLOD(nullptr, at17, box, 0, 1e9f), 1u);  // 289 < 400 + 9
    // The distance is 20.5 and its square 420.25, above 400 + 9 = 409, so the last level is
    // chosen.
    EXPECT_EQ(s.selectLOD(nullptr, core::vector3df(21.5f, 0.5f, 0.5f), box, 0, 1e9f), 2u);
    EXPECT_EQ(s.selectLOD(nullptr, at17, box, 1, 1e9f), 1u);
    // A point inside the box has distance 0 and gets the finest level, even coming from the
    // coarsest.
    EXPECT_EQ(s.selectLOD(nullptr, core::vector3df(0.5f, 0.5f, 0.5f), box, 2, 1e9f), 0u);
    EXPECT_EQ(s.selectLOD(nullptr, at17, box, 0, 289.0f), 2u);  // at the squared limit
    // Unlike the distance form above, a negative limit doesn't turn the cut-off off here: any
    // squared distance is past it, so the last level results.
    EXPECT_EQ(s.selectLOD(nullptr, at17, box, 0, -1.0f), 2u);
}

TEST(DistanceLODSelector, CameraDistanceIsMeasuredToTheBox) {
    CDistanceLODSelector s(std::vector<float>{10.0f, 20.0f}, std::vector<float>{2.0f, 3.0f});
    // The camera at z = 18 is 17 away from the box face at z = 1, which gives the same pair of
    // answers as the first two cases of the distance table.
    Ref<CCameraSceneNode> camera(
        new CCameraSceneNode(-1, core::vector3df(0, 0, 18), core::vector3df(0, 0, 0)));
    camera->recomputeAbsoluteTransform(false, true);
    EXPECT_EQ(s.selectLOD(camera.get(), core::aabbox3df(-1, -1, -1, 1, 1, 1), 0, -1.0f), 2u);
    EXPECT_EQ(s.selectLOD(camera.get(), core::aabbox3df(-1, -1, -1, 1, 1, 1), 1, -1.0f), 1u);
    // Without a camera the distance is infinite.
    EXPECT_EQ(s.selectLOD(nullptr, core::aabbox3df(-1, -1, -1, 1, 1, 1), 0, -1.0f), 2u);
    // No thresholds means a single level, so 0 is the only possible answer, whatever the distance.
    CDistanceLODSelector empty;
    EXPECT_EQ(empty.selectLOD(camera.get(), core::aabbox3df(-1, -1, -1, 1, 1, 1), 0, -1.0f), 0u);
}

TEST(LODSelector, VectorConstructorsRefuseInvalidThresholds) {
    const struct {
        std::vector<float> t;
        std::vector<float> h;
        bool distance;
        // An accepted set of n thresholds gives n + 1 levels. A refused one leaves the selector
        // empty with one level, so the constructor reports the refusal only through this count.
        uint32_t levels;
    } cases[] = {
        {{10.0f}, {10.0f}, true, 1},  // distance equal to its hysteresis
        {{10.0f}, {9.0f}, true, 2},          {{0.0f}, {0.0f}, true, 1},
        {{10.0f, 20.0f}, {1.0f}, true, 1},  // sizes differ
        {{4294967296.0f}, {0.0f}, false, 1}, {{4e9f}, {0.0f}, false, 2},
        {{0.5f, 0.1f}, {0.0f}, false, 1},
    };
    for (const auto& c : cases) {
        // The two selectors are different pointer types, so both branches are wrapped in the
        // common Ref for the conditional to have one type.
        Ref<ILODSelector> s = c.distance
                                  ? Ref<ILODSelector>(new CDistanceLODSelector(c.t, c.h))
                                  : Ref<ILODSelector>(new CProjectedAreaLODSelector(c.t, c.h));
        EXPECT_EQ(s->getLODCount(), c.levels);
    }
}

TEST(LODSelector, SubsetsKeepTheChosenThresholds) {
    const float t[3] = {10.0f, 20.0f, 30.0f};
    const float h[3] = {1.0f, 2.0f, 3.0f};
    // Three thresholds make four levels, so bits 0 to 3 of the masks below stand for levels 0 to
    // 3.
    CDistanceLODSelector d(t, h, 3);
    d.setName("trees");
    const struct {
        uint32_t mask;
        // With 1 the result is a run of thresholds from the front; with 0 single thresholds are
        // taken out according to the clear bits.
        uint32_t flags;
        std::vector<float> expected;
    } distanceCases[] = {
        {0b0111, 1, {10.0f, 20.0f}},  // three levels: the first two thresholds
        {0b0001, 1, {}},
        {0b0000, 1, {}},
        {0b1111, 0, {10.0f, 20.0f, 30.0f}},
        {0b1110, 0, {20.0f, 30.0f}},  // level 0 dropped: threshold 0 goes
        // level i dropped: threshold i - 1 goes (or i when that one already went)
        {0b1101, 0, {20.0f, 30.0f}},
        {0b1001, 0, {30.0f}},
        {0b1100, 0, {30.0f}},
    };
    for (const auto& c : distanceCases) {
        Ref<ILODSelector> s = d.cloneSubset(c.mask, c.flags);
        // Both the type and the name must carry over to the subset, even when no threshold is
        // left.
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getType(), kLODSelectorDistance);
        EXPECT_EQ(s->getThresholds(), c.expected) << c.mask << " " << c.flags;
        EXPECT_STREQ(s->getName(), "trees");
    }
    CProjectedAreaLODSelector p(t, h, 3);
    // With flag 1 the gap at bit 1 has no effect: the first two thresholds stay, as they do for
    // 0b0111 above.
    EXPECT_EQ(p.cloneSubset(0b101, 1)->getThresholds(), (std::vector<float>{10.0f, 20.0f}));
    // The area selector drops a different threshold from the distance one: the clear bit 1 removes
    // threshold 1, the 20, while 10 and 30 stay.
    EXPECT_EQ(p.cloneSubset(0b101, 0)->getThresholds(), (std::vector<float>{10.0f, 30.0f}));
    // Hysteresis values go with their thresholds, so the 2 that belonged to 20 is gone as well.
    EXPECT_EQ(p.cloneSubset(0b101, 0)->getHysteresis(), (std::vector<float>{1.0f, 3.0f}));
}

TEST(LODSelector, RecordsRoundTripAndDumpWithoutCounts) {
    CDistanceLODSelector d(std::vector<float>{10.0f, 20.0f}, std::vector<float>{2.0f, 3.0f});
    d.setName("rock");
    CByteSink sink;
    ASSERT_TRUE(d.write(&sink));
    // Type code, name length, the name without a terminating zero, then each table as a one-byte
    // count followed by its floats: 28 bytes.
    ASSERT_EQ(sink.bytes.size(), 4u + 2 + 4 + 1 + 8 + 1 + 8);
    // The length is stored low byte first, so a zero byte sits inside the record; memcmp goes past
    // it where a string comparison would stop.
    EXPECT_EQ(std::memcmp(sink.bytes.data(), "rang\x04\x00rock\x02", 11), 0);

    CDistanceLODSelector back;
    ASSERT_TRUE(back.read(lodBytesFile(sink.bytes).get()));
    EXPECT_STREQ(back.getName(), "rock");
    EXPECT_EQ(back.getThresholds(), d.getThresholds());
    EXPECT_EQ(back.getHysteresis(), d.getHysteresis());
    // The squared tables follow what was read.
    EXPECT_EQ(back.selectLOD(nullptr, core::vector3df(17, 0, 0), core::aabbox3df(0, 0, 0, 0, 0, 0),
                             0, 1e9f),
              1u);

    CByteSink dump;
    ASSERT_TRUE(d.dumpContent(&dump));
    // Two tables of 8 bytes, a 4-byte length and the name. Neither the type code nor the table
    // counts are in the dump.
    ASSERT_EQ(dump.bytes.size(), 8u + 8 + 4 + 5);
    uint32_t length = 0;
    std::memcpy(&length, dump.bytes.data() + 16, 4);
    // The dump counts the terminating zero of the name, 5 for "rock", while the record above
    // stores 4.
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(std::memcmp(dump.bytes.data() + 20, "rock", 5), 0);

    CProjectedAreaLODSelector empty;
    CByteSink small;
    ASSERT_TRUE(empty.write(&small));
    // Even an empty selector writes its code, a zero name length and two zero counts: 4 + 2 + 1 +
    // 1 bytes.
    EXPECT_EQ(small.bytes.size(), 8u);
    EXPECT_EQ(std::memcmp(small.bytes.data(), "proj\0\0\0\0", 8), 0);
}

TEST(LODSelector, ReadingCutsTheNameAndRefusesShortRecords) {
    // The type code isn't checked; the name stops at its first zero.
    std::vector<uint8_t> bytes = {'x', 'x', 'x', 'x', 5, 0, 'a', 'b', 0, 'c', 'd', 1};
    const float threshold = 12.0f;
    // The float is copied byte for byte from memory, so the record is built in the byte order of
    // the machine running the test.
    bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(&threshold),
                 reinterpret_cast<const uint8_t*>(&threshold) + 4);
    bytes.push_back(0);  // no hysteresis: read as 0
    CDistanceLODSelector s;
    ASSERT_TRUE(s.read(lodBytesFile(bytes).get()));
    EXPECT_STREQ(s.getName(), "ab");
    EXPECT_EQ(s.getThresholds(), std::vector<float>{12.0f});
    EXPECT_EQ(s.getHysteresis(), std::vector<float>{0.0f});
    // 13 is past the threshold 12 and the hysteresis is 0, so the switch from level 0 happens at
    // once.
    EXPECT_EQ(s.selectForDistance(13.0f, 0, -1.0f), 1u);

    // Every shorter prefix fails and leaves the selector empty.
    for (size_t n = 0; n + 1 < bytes.size(); ++n) {
        std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + n);
        // Starts with one threshold, that is two levels, so the count of 1 below shows that the
        // failed read emptied the selector rather than leaving it as it was.
        CDistanceLODSelector t(std::vector<float>{1.0f}, std::vector<float>{0.0f});
        EXPECT_FALSE(t.read(lodBytesFile(prefix).get())) << n;
        EXPECT_EQ(t.getLODCount(), 1u) << n;
        // This holds even for prefixes that contain the whole name: a name already read doesn't
        // survive a later failure.
        EXPECT_STREQ(t.getName(), "");
    }
    EXPECT_FALSE(s.read(nullptr));
}

}  // namespace
}  // namespace vertix::scene
