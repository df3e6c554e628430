#include "sun_occlusion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kqtools/soc_writer.h"
#include "mem_stream.h"
#include "vertix/io/file_system.h"
#include "vertix/io/read_file.h"

namespace {

using vertix::core::vector3df;

// A 400 × 400 × 100 box cut into 100-unit columns and 50-unit floors: 5 × 5 × 3
// cells. Layer 0 has cell (1, 1, 0) lit; layer 1 (when asked for) has every
// cell lit but that one.
kqtools::SocGrid TestGrid(int32_t layers, float defaultFactor) {
    kqtools::SocGrid grid;
    grid.layerCount = layers;
    grid.defaultFactor = defaultFactor;
    grid.entries = {10, 20, 30, 40, 50, 60};
    kqtools::SocVolume v;
    v.id = 3;
    v.max[0] = 400.0f;
    v.max[1] = 400.0f;
    v.max[2] = 100.0f;
    v.horizontalCellSize = 100.0f;
    v.verticalCellSize = 50.0f;
    v.bitsPerCell = layers;
    EXPECT_TRUE(kqtools::SetSocBit(v, 0, 1, 1, 0, true));
    for (int32_t z = 0; layers > 1 && z < 3; ++z) {
        for (int32_t y = 0; y < 5; ++y) {
            for (int32_t x = 0; x < 5; ++x) {
                kqtools::SetSocBit(v, 1, x, y, z, !(x == 1 && y == 1 && z == 0));
            }
        }
    }
    grid.volumes.push_back(v);
    return grid;
}

std::vector<uint8_t> Bytes(const kqtools::SocGrid& grid) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(kqtools::WriteSoc(grid, bytes, &error)) << error;
    return bytes;
}

// The first volume of TestGrid's file starts after magic, layers, default,
// the entry count, two entries and the volume count.
constexpr size_t kVolume = 4 * 4 + 24 + 4;

float FactorAt(const CSunOcclusion& sun, vector3df p, int32_t layer = -1) {
    CSunOcclusion::Cache cache;
    float distance = 0.0f;
    return sun.GetFactor(p, cache, distance, true, layer, false);
}

TEST(SunOcclusion, ReadsTheWrittenGridWithAndWithoutDictionary) {
    for (bool dictionary : {false, true}) {
        kqtools::SocGrid grid = TestGrid(1, 0.6f);
        grid.dictionaryHeader = dictionary;
        const std::vector<uint8_t> bytes = Bytes(grid);
        CSunOcclusion sun;
        ASSERT_TRUE(sun.LoadFromMemory(bytes.data(), bytes.size())) << dictionary;
        EXPECT_TRUE(sun.IsLoaded());
        EXPECT_FLOAT_EQ(sun.GetDefaultFactor(), 0.6f);
        EXPECT_EQ(sun.GetEntryCount(), 2);
        EXPECT_EQ(sun.GetEntries(), (std::vector<int32_t>{10, 20, 30, 40, 50, 60}));
        ASSERT_EQ(sun.GetVolumes().size(), 1u);
        const CSunOcclusion::Volume& v = sun.GetVolumes()[0];
        EXPECT_EQ(v.id, 3);
        EXPECT_EQ(v.cellsX, 5);
        EXPECT_EQ(v.cellsY, 5);
        EXPECT_EQ(v.cellsZ, 3);
        EXPECT_EQ(v.cellCount, 75);
        EXPECT_EQ(v.byteCount, 10u);
    }
}

// Points are sampled 50 units above the asked position; between cells the
// eight bits around the point are blended.
TEST(SunOcclusion, SamplesKnownPointsOfAWrittenFile) {
    const std::vector<uint8_t> bytes = Bytes(TestGrid(1, 0.6f));
    CSunOcclusion sun;
    ASSERT_TRUE(sun.LoadFromMemory(bytes.data(), bytes.size()));
    struct Case {
        vector3df position;
        float expected;
    };
    const Case cases[] = {
        {{100, 100, -50}, 1.0f},    // the lit cell itself
        {{150, 100, -50}, 0.5f},    // halfway to the shaded neighbour in x
        {{100, 150, -50}, 0.5f},    // halfway in y
        {{100, 100, -25}, 0.5f},    // halfway up to the next floor
        {{150, 150, -25}, 0.125f},  // the middle of eight cells, one lit
        {{100, 100, 0}, 0.0f},      // one floor up: shaded
        {{0, 0, -50}, 0.0f},        // a shaded corner
        {{400, 400, 50}, 0.0f},     // the far corner, inclusive
        {{5400, 200, -50}, 1.0f},   // 5000 beyond the volume: outside is lit
        {{45400, 200, -50}, 0.8f},  // 45000 away: halfway to the default 0.6
        {{50400, 200, -50}, 0.6f},  // at the far distance: the default
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(FactorAt(sun, c.position), c.expected, 1e-5f)
            << c.position.x << " " << c.position.y << " " << c.position.z;
    }
}

TEST(SunOcclusion, CacheKeepsVolumeAndDistanceUntilRefresh) {
    const std::vector<uint8_t> bytes = Bytes(TestGrid(1, 0.6f));
    CSunOcclusion sun;
    ASSERT_TRUE(sun.LoadFromMemory(bytes.data(), bytes.size()));
    CSunOcclusion::Cache cache;
    float distance = -1.0f;
    EXPECT_FLOAT_EQ(sun.GetFactor({100, 100, -50}, cache, distance, true, -1, false), 1.0f);
    EXPECT_EQ(cache.volume, 0);
    EXPECT_FLOAT_EQ(distance, 0.0f);
    // Far away without refresh: the cached volume and the old distance hold.
    EXPECT_FLOAT_EQ(sun.GetFactor({90000, 0, 0}, cache, distance, false, -1, false), 1.0f);
    EXPECT_FLOAT_EQ(sun.GetFactor({90000, 0, 0}, cache, distance, true, -1, false), 0.6f);
    EXPECT_GT(distance, 50000.0f);
}

TEST(SunOcclusion, NewLayerFadesInOverASecondOfTicks) {
    const std::vector<uint8_t> bytes = Bytes(TestGrid(2, 1.0f));
    CSunOcclusion sun;
    ASSERT_TRUE(sun.LoadFromMemory(bytes.data(), bytes.size()));
    const vector3df litInLayer0(100, 100, -50);
    sun.SetLayer(0);  // the current layer: no fade
    sun.Tick(16);
    EXPECT_FLOAT_EQ(FactorAt(sun, litInLayer0), 1.0f);
    EXPECT_FLOAT_EQ(FactorAt(sun, litInLayer0, 1), 0.0f);  // layer 1 shades that cell
    sun.SetLayer(1);
    EXPECT_FLOAT_EQ(FactorAt(sun, litInLayer0), 1.0f);
    sun.Tick(250);
    EXPECT_NEAR(FactorAt(sun, litInLayer0), 0.75f, 1e-5f);
    sun.Tick(750);
    EXPECT_FLOAT_EQ(FactorAt(sun, litInLayer0), 0.0f);
    sun.SetLayer(1);
    sun.Tick(16);
    EXPECT_FLOAT_EQ(FactorAt(sun, litInLayer0), 0.0f);
}

TEST(SunOcclusion, ZeroCellSizeAnswersTheLayersFirstBitEverywhere) {
    kqtools::SocGrid grid = TestGrid(2, 0.5f);
    kqtools::SocVolume& v = grid.volumes[0];
    v.horizontalCellSize = 0.0f;
    v.bits.clear();
    ASSERT_TRUE(kqtools::SetSocBit(v, 1, 0, 0, 0, true));
    const std::vector<uint8_t> bytes = Bytes(grid);
    CSunOcclusion sun;
    ASSERT_TRUE(sun.LoadFromMemory(bytes.data(), bytes.size()));
    EXPECT_EQ(sun.GetVolumes()[0].cellCount, 1);
    for (vector3df p : {vector3df(100, 100, -50), vector3df(399, 5, 40), vector3df(900, 0, 0)}) {
        EXPECT_FLOAT_EQ(FactorAt(sun, p, 0), 0.0f);
        EXPECT_FLOAT_EQ(FactorAt(sun, p, 1), 1.0f);
    }
}

// Damaged files are refused whole: no volume, every factor 1.0.
TEST(SunOcclusion, RefusesDamagedGrids) {
    struct Case {
        const char* name;
        void (*damage)(std::vector<uint8_t>&);
    };
    const Case cases[] = {
        {"negative extent",
         [](std::vector<uint8_t>& b) {
             const float v = -1.0f;
             std::memcpy(b.data() + kVolume + 4 + 12, &v, 4);  // max x below min x
         }},
        {"bits per cell overflowing",
         [](std::vector<uint8_t>& b) {
             const int32_t v = 0x7FFFFFFF;
             std::memcpy(b.data() + kVolume + 36, &v, 4);
         }},
        {"cell count out of int range",
         [](std::vector<uint8_t>& b) {
             const float tiny = 1e-30f;
             std::memcpy(b.data() + kVolume + 28, &tiny, 4);
         }},
        {"cells overflowing 64 bits",
         [](std::vector<uint8_t>& b) {
             // About 2e9 cells along each axis: each fits, their product not.
             const float tiny = 2e-7f;
             std::memcpy(b.data() + kVolume + 28, &tiny, 4);
             std::memcpy(b.data() + kVolume + 32, &tiny, 4);
         }},
        {"negative cell size",
         [](std::vector<uint8_t>& b) {
             const float v = -100.0f;
             std::memcpy(b.data() + kVolume + 28, &v, 4);
         }},
        {"bits cut short", [](std::vector<uint8_t>& b) { b.resize(b.size() - 3); }},
        {"negative entry count",
         [](std::vector<uint8_t>& b) {
             const int32_t v = -2;
             std::memcpy(b.data() + 12, &v, 4);
         }},
        {"huge volume count",
         [](std::vector<uint8_t>& b) {
             const int32_t v = 0x40000000;
             std::memcpy(b.data() + kVolume - 4, &v, 4);
         }},
        {"wrong magic", [](std::vector<uint8_t>& b) { b[3] = 'X'; }},
        {"no layers",
         [](std::vector<uint8_t>& b) {
             const int32_t v = 0;
             std::memcpy(b.data() + 4, &v, 4);
         }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = Bytes(TestGrid(1, 0.6f));
        c.damage(bytes);
        CSunOcclusion sun;
        EXPECT_FALSE(sun.LoadFromMemory(bytes.data(), bytes.size())) << c.name;
        EXPECT_FALSE(sun.IsLoaded()) << c.name;
        EXPECT_TRUE(sun.GetVolumes().empty()) << c.name;
        EXPECT_FLOAT_EQ(FactorAt(sun, {100, 100, -50}), 1.0f) << c.name;
    }
}

// The level opens "level_01.soc" through the engine's file system; the global
// pointer follows the instance's life.
class SocFileSystem : public vertix::io::CFileSystem {
public:
    explicit SocFileSystem(std::vector<uint8_t> bytes)
        : vertix::io::CFileSystem(nullptr), bytes_(std::move(bytes)) {}
    vertix::Ref<vertix::io::IReadFile> createAndOpenFile(const char* name) override {
        if (std::strcmp(name, "level_01.soc") != 0) {
            return nullptr;
        }
        return vertix::io::createMemoryReadFile(bytes_.data(), bytes_.size(), name, false);
    }

private:
    std::vector<uint8_t> bytes_;
};

int gAllocations = 0;
void* CountingAllocate(size_t bytes) {
    ++gAllocations;
    return std::malloc(bytes);
}
void CountingRelease(void* block) {
    --gAllocations;
    std::free(block);
}

TEST(SunOcclusion, LoadsThroughTheFileSystemWithTheGivenAllocator) {
    SocFileSystem files(Bytes(TestGrid(1, 0.7f)));
    EXPECT_EQ(CSunOcclusion::Instance(), nullptr);
    {
        CSunOcclusion sun(&files);
        EXPECT_EQ(CSunOcclusion::Instance(), &sun);
        sun.SetAllocator(&CountingAllocate, &CountingRelease);
        EXPECT_FALSE(sun.Load("missing.soc"));
        EXPECT_FLOAT_EQ(FactorAt(sun, {100, 100, -50}), 1.0f);
        ASSERT_TRUE(sun.Load("level_01.soc"));
        EXPECT_EQ(gAllocations, 1);
        EXPECT_FLOAT_EQ(FactorAt(sun, {100, 100, -50}), 1.0f);
        EXPECT_FLOAT_EQ(FactorAt(sun, {0, 0, -50}), 0.0f);
    }
    EXPECT_EQ(gAllocations, 0);
    EXPECT_EQ(CSunOcclusion::Instance(), nullptr);
}

}  // namespace
