// The global-illumination baker on the null driver with small hand-made GI
// data sets: the resources its initialisation makes and publishes, the
// cluster and tile records, the ambient occlusion decoded from the texel
// stream, the normalisation cube, and the probe lighting of object boxes
// checked against values worked out by hand.
#include "vertix/scene/gi_baker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "capturing_logger.h"
#include "vertix/logger.h"
#include "vertix/video/global_material_parameter_manager.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/null_driver.h"
#include "vertix/video/texture_manager.h"

namespace vertix::scene {
namespace {

using video::ITexture;

// The renderer the effect file would give: techniques by name, and the blend
// technique's three parameters.
Ref<video::CMaterialRenderer> effectRenderer(const std::vector<std::string>& techniques) {
    // Technique entries carry no names of their own here; the names are set separately and pair up
    // with the entries by position, so both lists must have the same length.
    std::vector<video::STechnique> list(techniques.size());
    std::vector<video::SShaderParameterDef> defs(3);
    const char* names[3] = {"TextureA", "TextureB", "InterpolationFactor"};
    // Each parameter is one four-float value of 16 bytes, hence offsets 0, 16 and 32. The order of
    // the names fixes the indices that the blend parameter checks expect.
    for (int i = 0; i < 3; ++i) {
        defs[i].name = names[i];
        defs[i].valueType = video::ESPVT_FLOAT4;
        defs[i].arraySize = 1;
        defs[i].offset = 16u * static_cast<uint32_t>(i);
    }
    Ref<video::CMaterialRenderer> renderer(new video::CMaterialRenderer(
        std::move(list), std::vector<uint8_t>(3, video::ESPT_CONSTANT), nullptr));
    renderer->setParameterDefinitions(std::move(defs));
    renderer->setTechniqueNames(techniques);
    return renderer;
}

// The null driver with what lightmaps need of a driver: cube maps, and 2D
// textures of any size.
class CGITestDriver : public video::CNullDriver {
public:
    // The lightmap sizes used here, such as 5 x 3 and 10 x 6, are neither square nor powers of
    // two, and the normalisation texture is a cube. The cube flag is found by adding the texture
    // type to the first texture flag.
    CGITestDriver() : CNullDriver(nullptr, 0, 0) {
        features.set(video::EDF_TEXTURE_1D + uint32_t(video::ETT_CUBE_MAP), true);
        features.set(video::EDF_TEXTURE_NON_SQUARE, true);
        features.set(video::EDF_TEXTURE_NPOT_LIMITED, true);
    }
};

// Passed to the loader through its user pointer. The technique names are input, which lets a test
// leave one out; the path and the call count are what the loader reports back.
struct SLoaderState {
    std::vector<std::string> techniques = {"BakeDirectLight", "BlendIndirectLight"};
    std::string path;
    int calls = 0;
};

// Stands in for reading an effect file: it records the request and builds a new renderer on each
// call, so a repeated initialisation shows up as a higher count.
Ref<video::CMaterialRenderer> loadEffect(video::IVideoDriver*, const char* path, void* user) {
    auto* state = static_cast<SLoaderState*>(user);
    ++state->calls;
    state->path = path;
    return effectRenderer(state->techniques);
}

// A GI data set: a 5 x 3 low-resolution lightmap in 2 x 2 clusters, three
// probes, a basis of +x, +y, +z, -y, two lights and one switch.
struct SDataSet {
    // The data structure holds bare pointers into the vectors below it. A set must therefore
    // outlive the baker's use of it and should not be copied, and a test that grows a vector has
    // to store the pointer and count again.
    SDataSet() {
        // With clusters of 2 the 5 x 3 map needs 3 columns and 2 rows, the last of each cut to one
        // texel.
        data.width = 5;
        data.height = 3;
        data.clusterSize = 2;
        // Rows of clusters: (0,0) (2,0) (4,0) / (0,2) (2,2) (4,2).
        clusters = {1, 0, 3, 2, 0, 1};
        data.clusters = clusters.data();
        data.clusterCount = static_cast<uint32_t>(clusters.size());
        // Texels of the non-empty clusters in order, 2 bytes each.
        // Cluster 0: 2 x 2, covered except its second texel.
        coverage = {0, 1, 0, 0, 0, 9, 0, 1};
        // Cluster 2: 1 x 2 (the lightmap's last column), both covered.
        coverage.insert(coverage.end(), {0, 1, 0, 1});
        // Cluster 3: 2 x 1, first covered only.
        coverage.insert(coverage.end(), {0, 1, 0, 0});
        // Cluster 5: 1 x 1, uncovered.
        coverage.insert(coverage.end(), {5, 0});
        // The set holds 4 + 2 + 2 + 1 = 9 texels, 18 bytes. A texel counts as covered when its
        // second byte is not zero: {0, 9} is covered and {5, 0} is not.
        data.coverage = coverage.data();
        data.coverageSize = static_cast<uint32_t>(coverage.size());
        data.coverageStride = 2;

        // Four directions of three floats fill the 12 values below. The object lighting works with
        // this count only; another test sets 3 and gets nothing written.
        data.basisCount = 4;
        const float basis[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, -1, 0};
        std::memcpy(data.basis, basis, sizeof basis);

        // Sample points (0,1,0) and (4,1,0) facing up; (0,-10.5,0) facing down.
        probes = {{{0, 0, 0}, {0, 1, 0}, 1.0f},
                  {{4, 0, 0}, {0, 1, 0}, 1.0f},
                  {{0, -10, 0}, {0, -1, 0}, 0.5f}};
        // A sample point is the position moved along the normal by the third value: (0, -10, 0)
        // plus 0.5 * (0, -1, 0) gives (0, -10.5, 0).
        data.probes = probes.data();
        data.probeCount = static_cast<uint32_t>(probes.size());

        lights.resize(2);
        for (uint32_t i = 0; i < 2; ++i) {
            // Fills the header with a pattern that would stand out if header bytes were copied in
            // place of the words.
            std::memset(lights[i].header, 0xEE, sizeof lights[i].header);
            for (uint32_t w = 0; w < 12; ++w) {
                // Every word gets its own value within a light, so a shifted copy shows; word 11
                // of light 1 is 10 + 11 + 1 = 22.
                lights[i].words[w] = static_cast<float>(10 * i + w + 1);
            }
        }
        // The last value is 7 rather than 1 to show that the baker reduces it to a plain yes or
        // no.
        switches = {{{10, 20, 30}, 0.5f, 2.0f, 7}};
        // The copying test runs with this value and with 0, and only this one makes the baker take
        // over the lights and switches.
        data.lightSet.flags = 2;
        data.lightSet.lights = lights.data();
        data.lightSet.lightCount = 2;
        data.lightSet.switches = switches.data();
        data.lightSet.switchCount = 1;
        data.lightSet.gridSize = 3;
    }

    SGIData data;
    std::vector<uint8_t> clusters;
    std::vector<uint8_t> coverage;
    std::vector<SGIProbe> probes;
    std::vector<SGILightRecord> lights;
    std::vector<SGISwitchRecord> switches;
};

// Each test gets its own logger and driver. The baker is kept in a member so that the helpers can
// reach it and so that TearDown can release it at the right moment.
class GIBakerTest : public ::testing::Test {
protected:
    // The logger goes in first so that messages from creating the driver are captured too. One
    // test calls this by hand for each of its cases, so it must be able to run again after
    // TearDown.
    void SetUp() override {
        logger_ = Ref<vertix::test::CapturingLogger>(new vertix::test::CapturingLogger());
        setLogger(logger_.get());
        driver_ = Ref<video::IVideoDriver>(new CGITestDriver());
        ASSERT_NE(driver_, nullptr);
        ASSERT_NE(driver_->getTextureManager(), nullptr);
        ASSERT_NE(driver_->getGlobalParameters(), nullptr);
    }
    void TearDown() override {
        // The order matters: the baker's end takes textures out of the driver's manager and clears
        // global parameters, so the driver must still exist. The global logger pointer is reset
        // before the logger itself is let go.
        baker_ = nullptr;
        driver_ = nullptr;
        setLogger(nullptr);
        logger_ = nullptr;
    }

    // The global parameter a material would declare.
    uint16_t declare(const char* name, uint8_t valueType = video::ESPVT_SAMPLER2D) {
        // The id sits in the low 16 bits of the result, and 0xFFFF there means that the parameter
        // could not be added.
        const uint32_t id =
            driver_->getGlobalParameters()->addParameter(name, video::ESPT_TEXTURE, valueType, 1);
        EXPECT_NE(id & 0xFFFF, 0xFFFFu) << name;
        return static_cast<uint16_t>(id & 0xFFFF);
    }
    // Reads element 0 of a global parameter as a bare texture pointer; null means that nothing is
    // published there.
    ITexture* globalTexture(uint16_t id) {
        ITexture* texture = nullptr;
        EXPECT_TRUE(driver_->getGlobalParameters()->getParameter(id, 0, &texture, sizeof texture));
        return texture;
    }
    // Keeps one reference in the fixture and returns another, so the baker ends only when both are
    // gone. The loader is set before init() can run, and the data is passed by address, not copied
    // here.
    Ref<CGIBaker> makeBaker(const SGIData& data) {
        baker_ = Ref<CGIBaker>(new CGIBaker(&data, driver_.get()));
        baker_->setEffectLoader(&loadEffect, &loader_);
        return baker_;
    }
    uint32_t textureCount() { return driver_->getTextureManager()->getTextureCount(); }
    // The registered texture of that name (the manager is asked by id).
    boost::intrusive_ptr<ITexture> texture(const char* name) {
        video::CTextureManager* manager = driver_->getTextureManager();
        // Ids may have gaps, so the search goes on until it has met as many textures as the
        // manager reports, or the id range ends.
        uint32_t seen = 0;
        for (uint32_t id = 0; id < 0xFFFF && seen < manager->getTextureCount(); ++id) {
            boost::intrusive_ptr<ITexture> t = manager->getTextureById(static_cast<uint16_t>(id));
            if (t == nullptr) {
                continue;
            }
            ++seen;
            if (t->getName() == name) {
                return t;
            }
        }
        return nullptr;
    }
    // Writes four RGBA8 basis colours of a probe into colour frame f.
    void setColours(uint32_t frame, uint32_t probe, const std::vector<uint8_t>& rgbPerBasis) {
        // The frame belongs to the baker and exists only after a successful init().
        uint8_t* colours = baker_->getColourFrame(frame);
        ASSERT_NE(colours, nullptr);
        for (uint32_t b = 0; b < 4; ++b) {
            for (uint32_t c = 0; c < 3; ++c) {
                // A probe takes 16 bytes, 4 for each basis direction, and the fourth of those is
                // left alone. Probe 1, direction 2, red lands at 16 + 8 + 0 = 24.
                colours[probe * 16 + b * 4 + c] = rgbPerBasis[b * 3 + c];
            }
        }
    }
    // Red and green stay constant while blue grows by the step for each direction, so directions
    // that got mixed up show in the blue channel. A step of 51 gives 0, 51, 102 and 153, or 0,
    // 0.2, 0.4 and 0.6 once scaled.
    static std::vector<uint8_t> sameForEachBasis(uint8_t r, uint8_t g, uint8_t b, uint8_t step) {
        std::vector<uint8_t> v;
        for (uint8_t k = 0; k < 4; ++k) {
            v.insert(v.end(), {r, g, static_cast<uint8_t>(b + step * k)});
        }
        return v;
    }
    // The half sizes differ by axis, but the lighting results worked out below depend only on the
    // centre.
    static core::aabbox3d<float> boxAround(float x, float y, float z) {
        return core::aabbox3d<float>(core::vector3df(x - 1, y - 2, z - 3),
                                     core::vector3df(x + 1, y + 2, z + 3));
    }

    // The baker is declared last, so even plain member destruction would release it before the
    // loader state and the driver it points to.
    Ref<vertix::test::CapturingLogger> logger_;
    Ref<video::IVideoDriver> driver_;
    SLoaderState loader_;
    Ref<CGIBaker> baker_;
};

TEST_F(GIBakerTest, InitialisationMakesAndPublishesTheResources) {
    SDataSet set;
    // The parameters must exist before init(), which looks them up by name to publish its
    // textures. Without "LightmapGITex" it fails altogether.
    const uint16_t lightmap = declare("LightmapGITex");
    const uint16_t hotSpot = declare("LightmapHotSpotColorTex");
    const uint16_t switchColours = declare("LightSwitchColors");
    const uint16_t cube = declare("NormalizationCubeTex", video::ESPVT_SAMPLERCUBE);
    Ref<CGIBaker> baker = makeBaker(set.data);
    ASSERT_TRUE(baker->init()) << logger_->all();
    EXPECT_TRUE(baker->isInitialised());
    EXPECT_EQ(loader_.path, "GIBaker.bdae");
    // A second call finds everything made.
    EXPECT_TRUE(baker->init());
    // The loader ran once for two calls, so a repeated init() returns early instead of making a
    // second set of resources.
    EXPECT_EQ(loader_.calls, 1);

    struct SExpected {
        const char* name;
        uint32_t width;
        uint32_t height;
        uint32_t format;
        uint32_t filter;
    };
    // The low-resolution textures double the 5 x 3 map in both directions to 10 x 6, while the
    // hot-spot colours keep its size. The switch colours are one row of 16, as many as the baker
    // has switch slots.
    const SExpected textures[] = {
        {"lightmap_gi_lowres_0", 10, 6, video::EPF_R8G8B8A8, 1},
        {"lightmap_gi_lowres_1", 10, 6, video::EPF_R8G8B8A8, 1},
        {"lightmap_gi_lowres_2", 10, 6, video::EPF_R8G8B8A8, 1},
        {"lightmap_gi_hotspot_color_0", 5, 3, video::EPF_R8G8B8A8, 1},
        {"lightmap_gi_hotspot_color_1", 5, 3, video::EPF_R8G8B8A8, 1},
        {"lightmap_gi_switch_colors_0", 16, 1, video::EPF_R8G8B8A8, 0},
        {"lightmap_gi_switch_colors_1", 16, 1, video::EPF_R8G8B8A8, 0},
        {"lightmap_gi_lowres_rtt", 10, 6, video::EPF_R8G8B8A8, 1},
        {"gi_normalization_cube", 32, 32, video::EPF_R8G8B8A8, 1},
    };
    for (const SExpected& e : textures) {
        boost::intrusive_ptr<ITexture> t = texture(e.name);
        ASSERT_NE(t, nullptr) << e.name;
        EXPECT_EQ(t->getWidth(), e.width) << e.name;
        EXPECT_EQ(t->getHeight(), e.height) << e.name;
        EXPECT_EQ(t->getPixelFormat(), e.format) << e.name;
        EXPECT_EQ(t->getMinFilter(), e.filter) << e.name;
    }
    // No high-resolution lightmap: none of its textures.
    EXPECT_EQ(texture("lightmap_gi_highres_color_0"), nullptr);
    EXPECT_EQ(texture("lightmap_gi_ambient_occlusion_0"), nullptr);
    EXPECT_EQ(texture("lightmap_gi_direct_rtt"), nullptr);

    // What materials see as the lightmap is the render target, not one of the three low-resolution
    // textures.
    EXPECT_EQ(globalTexture(lightmap), baker->getLowResTarget());
    EXPECT_EQ(globalTexture(lightmap), texture("lightmap_gi_lowres_rtt").get());
    EXPECT_EQ(globalTexture(hotSpot), texture("lightmap_gi_hotspot_color_0").get());
    EXPECT_EQ(globalTexture(switchColours), texture("lightmap_gi_switch_colors_0").get());
    EXPECT_EQ(globalTexture(cube), texture("gi_normalization_cube").get());

    // The two materials select their techniques; the blend parameters are
    // found.
    ASSERT_NE(baker->getBlendMaterial(), nullptr);
    ASSERT_NE(baker->getBakeMaterial(), nullptr);
    // Technique numbers follow the order of the names the loader gave: the bake technique is
    // first, the blend technique second.
    EXPECT_EQ(baker->getBlendMaterial()->getTechnique(), 1);
    EXPECT_EQ(baker->getBakeMaterial()->getTechnique(), 0);
    // Parameters are found by name, so these indices match their places in the renderer's list.
    EXPECT_EQ(baker->getBlendParameter(0), 0);
    EXPECT_EQ(baker->getBlendParameter(2), 2);
    EXPECT_FLOAT_EQ(baker->getInterpolationFactor(), 1.0f);
    // Both evaluator slots share one evaluator over n x n grids.
    ASSERT_NE(baker->getEvaluator(0), nullptr);
    EXPECT_EQ(baker->getEvaluator(0), baker->getEvaluator(1));
    // A grid size of 3 gives 3 * 3 = 9 entries, and the first grid stores three values for each,
    // 27 in all.
    EXPECT_EQ(baker->getEvaluator(0)->getGridEntryCount(), 9u);
    EXPECT_EQ(baker->getEvaluator(0)->getGridA().size(), 27u);
    int32_t settings[3];
    float settingsFloat = 0;
    // The settings come as raw bytes, three 32-bit integers followed by a float at byte 12.
    // Copying them out avoids reading through a pointer of the wrong type.
    std::memcpy(settings, baker->getEvaluator(0)->getSettings(), sizeof settings);
    std::memcpy(&settingsFloat, baker->getEvaluator(0)->getSettings() + 12, 4);
    EXPECT_EQ(settings[0], 50);
    EXPECT_EQ(settings[1], 1);
    EXPECT_EQ(settings[2], 4);
    EXPECT_FLOAT_EQ(settingsFloat, 1.0f);

    // Destroying the baker takes its textures out of the manager and the
    // global parameters.
    baker_ = nullptr;
    // Both references have to go, the fixture's and this one, before the destructor runs.
    baker = nullptr;
    EXPECT_EQ(texture("lightmap_gi_lowres_0"), nullptr);
    // The published pointer must be cleared too, or a material would go on using a texture that is
    // gone.
    EXPECT_EQ(globalTexture(lightmap), nullptr);
}

TEST_F(GIBakerTest, LightsAndSwitchesAreCopiedOnlyWhenTheSetAsks) {
    declare("LightmapGITex");
    // The same data is run twice, so the flag alone makes the difference.
    for (const uint32_t flags : {2u, 0u}) {
        SDataSet set;
        set.data.lightSet.flags = flags;
        Ref<CGIBaker> baker = makeBaker(set.data);
        ASSERT_TRUE(baker->init());
        const SGILight* lights = baker->getLights();
        const SGISwitch* switches = baker->getSwitches();
        if (flags == 0) {
            // Left as they were: zero.
            EXPECT_EQ(lights[0].words[0], 0.0f);
            EXPECT_EQ(lights[5].words[6], 0.0f);
            EXPECT_EQ(switches[3].intensity, 0.0f);
            continue;
        }
        EXPECT_EQ(lights[0].words[0], 1.0f);
        EXPECT_EQ(lights[1].words[11], 22.0f);
        // Slots beyond the two given lights hold a default in which only word 6 is 1; the first
        // unused slot and the last of the 256 are checked.
        for (uint32_t w = 0; w < 12; ++w) {
            EXPECT_EQ(lights[2].words[w], w == 6 ? 1.0f : 0.0f) << w;
            EXPECT_EQ(lights[255].words[w], w == 6 ? 1.0f : 0.0f) << w;
        }
        // Slot 0 repeats the record: green is 20, and the 7 given as its last value arrives as 1.
        EXPECT_EQ(switches[0].colour[1], 20.0f);
        EXPECT_EQ(switches[0].intensity, 0.5f);
        EXPECT_EQ(switches[0].extra, 2.0f);
        EXPECT_EQ(switches[0].enabled, 1u);
        // Unused switch slots become white at intensity 1 but stay disabled.
        EXPECT_EQ(switches[15].colour[0], 255.0f);
        EXPECT_EQ(switches[15].colour[2], 255.0f);
        EXPECT_EQ(switches[15].intensity, 1.0f);
        EXPECT_EQ(switches[15].extra, 1.0f);
        EXPECT_EQ(switches[15].enabled, 0u);
        // The evaluator has its own copy.
        EXPECT_EQ(baker->getEvaluator(0)->getLights()[1].words[11], 22.0f);
        EXPECT_EQ(baker->getEvaluator(0)->getSwitches()[15].intensity, 1.0f);
        // Drops the fixture's reference so that this pass's baker ends together with the pass.
        baker_ = nullptr;
    }
}

TEST_F(GIBakerTest, ClustersWalkTheLightmapAndMarkCoveredTexels) {
    declare("LightmapGITex");
    SDataSet set;
    Ref<CGIBaker> baker = makeBaker(set.data);
    ASSERT_TRUE(baker->init());
    // The last three columns are running totals of what the clusters before this one hold, so a
    // cluster's own texels first count in the next row.
    struct SRow {
        uint32_t value, x, y, height, width, texels, offset, sum;
    };
    // Cluster 0 holds 4 texels, so cluster 1 starts at texel 4 and byte 8. Cluster 1 has value 0
    // and adds nothing, so cluster 2 starts at the same place; its 2 texels move cluster 3 to
    // texel 6 and byte 12, with a value sum of 1 + 3 = 4.
    const SRow expected[] = {
        {1, 0, 0, 2, 2, 0, 0, 0},  {0, 2, 0, 2, 2, 4, 8, 1},  {3, 4, 0, 2, 1, 4, 8, 1},
        {2, 0, 2, 1, 2, 6, 12, 4}, {0, 2, 2, 1, 2, 8, 16, 6}, {1, 4, 2, 1, 1, 8, 16, 6},
    };
    const std::vector<CGIBaker::SCluster>& clusters = baker->getClusters();
    ASSERT_EQ(clusters.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        const CGIBaker::SCluster& c = clusters[i];
        const SRow& e = expected[i];
        EXPECT_EQ(c.value, e.value) << i;
        EXPECT_EQ(c.x, e.x) << i;
        EXPECT_EQ(c.y, e.y) << i;
        EXPECT_EQ(c.height, e.height) << i;
        EXPECT_EQ(c.width, e.width) << i;
        EXPECT_EQ(c.texelsBefore, e.texels) << i;
        EXPECT_EQ(c.dataOffsetBefore, e.offset) << i;
        EXPECT_EQ(c.valueSumBefore, e.sum) << i;
    }
    // The mask has a 2-texel border: 9 x 7 bytes.
    const std::vector<uint8_t>& mask = baker->getCoverageMask();
    // Two texels are added on each side: (5 + 4) * (3 + 4) = 63.
    ASSERT_EQ(mask.size(), 63u);
    std::vector<uint8_t> want(63, 0);
    const auto at = [](uint32_t x, uint32_t y) { return (y + 2) * 9 + x + 2; };
    // The source byte is 9 for texel (0, 1) and 1 for the others, but the mask stores plain ones.
    want[at(0, 0)] = 1;
    want[at(0, 1)] = 1;
    want[at(1, 1)] = 1;
    want[at(4, 0)] = 1;
    want[at(4, 1)] = 1;
    want[at(0, 2)] = 1;
    // Comparing the whole mask also proves that the border and the empty clusters stay zero.
    EXPECT_EQ(mask, want);
}

TEST_F(GIBakerTest, AClusterListLongerThanTheLightmapGivesEmptyClustersBelowIt) {
    declare("LightmapGITex");
    SDataSet set;
    set.clusters.insert(set.clusters.end(), {1, 1, 1, 1});
    // Growing the vector may move its storage, so the pointer must be set again along with the
    // count.
    set.data.clusters = set.clusters.data();
    set.data.clusterCount = static_cast<uint32_t>(set.clusters.size());
    Ref<CGIBaker> baker = makeBaker(set.data);
    ASSERT_TRUE(baker->init());
    const std::vector<CGIBaker::SCluster>& clusters = baker->getClusters();
    ASSERT_EQ(clusters.size(), 10u);
    // Three clusters make a row, so 6 to 8 start at y = 4 and 9 at y = 6. The map is only 3 high,
    // so their height is cut to 0 instead of wrapping below zero.
    for (size_t i = 6; i < 10; ++i) {
        EXPECT_EQ(clusters[i].height, 0u) << i;
        EXPECT_EQ(clusters[i].y, i < 9 ? 4u : 6u) << i;
    }
    EXPECT_EQ(clusters[9].x, 0u);
    // They add their values but no texels.
    EXPECT_EQ(clusters[9].texelsBefore, 9u);
    // The first six values add up to 7, and clusters 6 to 8 add one each.
    EXPECT_EQ(clusters[9].valueSumBefore, 10u);
}

TEST_F(GIBakerTest, CoverageDataShorterThanItsClustersCountsAsUncovered) {
    declare("LightmapGITex");
    SDataSet set;
    // Texel 2 would need bytes 4 and 5, but byte 5 lies past the end, so it may not be read and
    // counts as uncovered.
    set.data.coverageSize = 5;  // only the first two texels and a half
    Ref<CGIBaker> baker = makeBaker(set.data);
    ASSERT_TRUE(baker->init());
    const std::vector<uint8_t>& mask = baker->getCoverageMask();
    uint32_t covered = 0;
    for (uint8_t m : mask) {
        covered += m;
    }
    EXPECT_EQ(covered, 1u);
    // This is texel (0, 0) behind the border: row 2 of 9 bytes, column 2. It is the only one whose
    // flag byte is both present and set.
    EXPECT_EQ(mask[2 * 9 + 2], 1);
}

// A 20 x 18 high-resolution lightmap: four tiles (16 x 16, 4 x 16, 16 x 2,
// 4 x 2), each texel a code byte and an occlusion byte; some codes name a
// table entry whose skip length jumps over bytes that would otherwise be
// read as texels.
TEST_F(GIBakerTest, AmbientOcclusionIsDecodedFromTheTexelStream) {
    declare("LightmapGITex");
    const uint16_t occlusionId = declare("AmbientOcclusionTex");
    SDataSet set;
    // Tiles measure 16 x 16, so 20 x 18 gives two columns and two rows, with the right and bottom
    // tiles cut short.
    set.data.highWidth = 20;
    set.data.highHeight = 18;
    const std::vector<uint8_t> tiles = {1, 0, 0, 2};
    // Entries of 4 bytes; the skip length is byte 2.
    const std::vector<uint8_t> entries = {9, 9, 3, 9, 9, 9, 0, 9, 9, 9, 5, 9};
    // Tile 0 reads entry integers[0 + code]; tile 3 reads from index 1.
    const std::vector<int32_t> integers = {0, 1, 2};
    // The pattern stays below 250, so a texel left at the initial 255 cannot pass for a decoded
    // one.
    const auto occlusion = [](uint32_t x, uint32_t y) {
        return static_cast<uint8_t>((x * 7 + y * 13) % 250);
    };
    std::vector<uint8_t> stream;
    std::vector<uint32_t> tileStarts;
    const uint32_t tileX[4] = {0, 16, 0, 16};
    const uint32_t tileY[4] = {0, 0, 16, 16};
    const uint32_t tileW[4] = {16, 4, 16, 4};
    const uint32_t tileH[4] = {16, 16, 2, 2};
    for (uint32_t t = 0; t < 4; ++t) {
        // Notes where each tile begins, to compare with the baker's records. The sizes are 512 +
        // 3, 128 and 64 bytes for the first three, so the starts are 0, 515, 643 and 707.
        tileStarts.push_back(static_cast<uint32_t>(stream.size()));
        for (uint32_t row = 0; row < tileH[t]; ++row) {
            for (uint32_t column = 0; column < tileW[t]; ++column) {
                const uint32_t x = tileX[t] + column;
                const uint32_t y = tileY[t] + row;
                // A code of 255 names no entry, so the next texel follows directly.
                uint8_t code = 255;
                uint32_t skip = 0;
                // The table index here is 0, and byte 2 of entry 0 is 3, so three filler bytes
                // follow this texel.
                if (t == 0 && row == 0 && column == 3) {
                    code = 0;  // integers[0] = 0: entry 0, skip 3
                    skip = 3;
                } else if (t == 3 && row == 1 && column == 2) {
                    code = 1;  // integers[1 + 1] = 2: entry 2, skip 5
                    skip = 5;
                } else if (t == 1 && row == 4 && column == 0) {
                    // The lookup gives integers[1] = 1, and entry 1 has a skip of 0: a code that
                    // names an entry need not skip anything.
                    code = 0;  // tile 1 starts at index 1: entry 1, skip 0
                }
                stream.push_back(code);
                stream.push_back(occlusion(x, y));
                // A decoder that missed a skip would read this filler as texels, and the texels
                // after it in the stream would be shifted.
                stream.insert(stream.end(), skip, 0xCC);
            }
        }
    }
    set.data.tiles = tiles.data();
    set.data.tileCount = 4;
    set.data.integers = integers.data();
    set.data.integerCount = 3;
    set.data.texelStream = stream.data();
    set.data.texelStreamSize = static_cast<uint32_t>(stream.size());
    set.data.skipEntries = entries.data();
    set.data.skipEntryCount = 3;
    // Entries are 4 bytes long, and the length is taken from this byte of each.
    set.data.skipOffset = 2;
    set.data.extraTexelBytes = 1;
    Ref<CGIBaker> baker = makeBaker(set.data);
    ASSERT_TRUE(baker->init()) << logger_->all();

    ITexture* ao = baker->getAmbientOcclusionTexture();
    ASSERT_NE(ao, nullptr);
    EXPECT_EQ(ao, texture("lightmap_gi_ambient_occlusion_0").get());
    EXPECT_EQ(ao->getPixelFormat(), video::EPF_L8);
    EXPECT_EQ(globalTexture(occlusionId), ao);
    const auto* pixels = static_cast<const uint8_t*>(ao->getData());
    ASSERT_NE(pixels, nullptr);
    // Rows may be padded, so pixels are addressed by pitch and not by the width of 20.
    const uint32_t pitch = ao->getPitch();
    // Counting the mismatches gives one message at the end instead of up to 360.
    int wrong = 0;
    for (uint32_t y = 0; y < 18; ++y) {
        for (uint32_t x = 0; x < 20; ++x) {
            wrong += pixels[y * pitch + x] == occlusion(x, y) ? 0 : 1;
        }
    }
    EXPECT_EQ(wrong, 0);
    const std::vector<CGIBaker::STile>& records = baker->getTiles();
    ASSERT_EQ(records.size(), 4u);
    // A tile's value is the number of integers it owns, so the index is the sum of the values
    // before it: the values 1, 0, 0, 2 give 0, 1, 1, 1.
    const uint32_t integerIndex[4] = {0, 1, 1, 1};
    for (uint32_t t = 0; t < 4; ++t) {
        EXPECT_EQ(records[t].value, tiles[t]);
        EXPECT_EQ(records[t].x, tileX[t]);
        EXPECT_EQ(records[t].y, tileY[t]);
        EXPECT_EQ(records[t].width, tileW[t]);
        EXPECT_EQ(records[t].height, tileH[t]);
        EXPECT_EQ(records[t].integerIndex, integerIndex[t]) << t;
        EXPECT_EQ(records[t].streamOffset, tileStarts[t]) << t;
    }
    // The high-resolution textures and the direct target.
    ASSERT_NE(texture("lightmap_gi_highres_color_1"), nullptr);
    // As with the low-resolution textures, the height is doubled: 2 * 18 = 36.
    EXPECT_EQ(texture("lightmap_gi_highres_color_1")->getHeight(), 36u);
    ASSERT_NE(texture("lightmap_gi_highres_switch_ids_0"), nullptr);
    EXPECT_EQ(texture("lightmap_gi_highres_switch_ids_0")->getMinFilter(), 0u);
    ASSERT_NE(baker->getDirectTarget(), nullptr);
    EXPECT_EQ(baker->getDirectTarget()->getWidth(), 20u);
}

// Damaged streams: the decoder stops at the damage, the rest of the map
// stays unoccluded (255), and nothing is read out of bounds.
TEST_F(GIBakerTest, ADamagedTexelStreamStopsTheDecodingSafely) {
    declare("LightmapGITex");
    struct SCase {
        const char* what;
        std::vector<uint8_t> stream;
        std::vector<int32_t> integers;
    };
    // Each map has 16 texels but the stream holds two or three. In the last three cases the second
    // texel's code cannot be resolved: 7 is past a table of one integer, 5 is past a table of one
    // entry, and -1 is below it.
    const SCase cases[] = {
        // Ends after two texels.
        {"short stream", {255, 10, 255, 20}, {0}},
        // A code past the integer table.
        {"code past the table", {255, 10, 7, 20, 255, 30}, {0}},
        // An integer naming an entry past the entry table.
        {"entry past the table", {255, 10, 0, 20, 255, 30}, {5}},
        {"negative entry", {255, 10, 0, 20, 255, 30}, {-1}},
    };
    for (const SCase& c : cases) {
        SDataSet set;
        // A map smaller than a tile gives a single tile of 4 x 4.
        set.data.highWidth = 4;
        set.data.highHeight = 4;
        const uint8_t tile = 1;
        const uint8_t entry[4] = {0, 0, 0, 0};
        set.data.tiles = &tile;
        set.data.tileCount = 1;
        set.data.integers = c.integers.data();
        set.data.integerCount = static_cast<uint32_t>(c.integers.size());
        set.data.texelStream = c.stream.data();
        set.data.texelStreamSize = static_cast<uint32_t>(c.stream.size());
        set.data.skipEntries = entry;
        set.data.skipEntryCount = 1;
        set.data.extraTexelBytes = 1;
        // The log keeps the messages of earlier cases, so the search has to begin where this case
        // starts.
        const size_t mark = logger_->all().size();
        Ref<CGIBaker> baker = makeBaker(set.data);
        ASSERT_TRUE(baker->init()) << c.what;
        const auto* pixels =
            static_cast<const uint8_t*>(baker->getAmbientOcclusionTexture()->getData());
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(pixels[0], 10) << c.what;
        // The occlusion byte is stored before the code is followed, so even a texel with a bad
        // code keeps its value; only what comes after it is lost.
        EXPECT_EQ(pixels[1], 20) << c.what;
        // No stream reaches this texel, so it shows the initial fill.
        EXPECT_EQ(pixels[3], 255) << c.what;
        EXPECT_NE(logger_->all().find("ambient-occlusion stream is damaged", mark),
                  std::string::npos)
            << c.what;
        baker_ = nullptr;
    }
}

TEST_F(GIBakerTest, TheNormalizationCubeHoldsTheBasisWeightsOfEachTexelDirection) {
    declare("LightmapGITex");
    SDataSet set;
    Ref<CGIBaker> baker = makeBaker(set.data);
    ASSERT_TRUE(baker->init());
    ITexture* cube = baker->getNormalizationCube();
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->getType(), video::ETT_CUBE_MAP);
    // Worked out for the basis +x, +y, +z, -y: +X row 16 column 16 is the
    // direction (16, -0.5, -0.5).
    struct SCase {
        uint32_t face, row, column;
        uint8_t rgba[4];
    };
    // The cases cover four different faces, among them two corner texels, so a swapped face or a
    // flipped row or column would not go unnoticed.
    const SCase cases[] = {
        {0, 16, 16, {226, 0, 0, 116}},
        {3, 0, 31, {128, 0, 128, 178}},
        {5, 31, 0, {149, 0, 0, 206}},
        {2, 5, 20, {68, 244, 0, 27}},
    };
    const uint32_t pitch = cube->getPitch();
    for (const SCase& c : cases) {
        const auto* face = static_cast<const uint8_t*>(cube->getFaceLevelData(c.face, 0));
        ASSERT_NE(face, nullptr);
        // The face data is row by row with its own pitch and four bytes a texel, one for each
        // basis direction.
        const uint8_t* texel = face + c.row * pitch + c.column * 4;
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(texel[k], c.rgba[k]) << c.face << " " << c.row << " " << c.column << " " << k;
        }
    }
    // Columns 0 and 31 of each face mirror each other about the face's
    // column axis (z for the x faces, x for the others): with a basis
    // without that component, their weights are equal.
    const float withoutZ[12] = {1, 0, 0, 0, 1, 0, 0, -1, 0, -1, 0, 0};
    const float withoutX[12] = {0, 1, 0, 0, -1, 0, 0, 0, 1, 0, 0, -1};
    for (uint32_t face = 0; face < 6; ++face) {
        // Faces 0 and 1 are the x faces, whose columns run along z; the other four have columns
        // along x. The basis is chosen to ignore the axis that changes sign.
        const float* basis = face < 2 ? withoutZ : withoutX;
        for (uint32_t row = 0; row < 32; ++row) {
            uint8_t left[4];
            uint8_t right[4];
            // The function needs no baker, so it can be tried with a basis the data set does not
            // have.
            CGIBaker::normalizationTexel(basis, face, row, 0, left);
            CGIBaker::normalizationTexel(basis, face, row, 31, right);
            // The match holds because directions go through texel centres: columns 0 and 31 lie
            // 15.5 to either side of the middle. Whole steps from -16 to 15 would not be
            // symmetric.
            EXPECT_EQ(std::memcmp(left, right, 4), 0) << face << " " << row;
        }
    }
}

TEST_F(GIBakerTest, ObjectLightingBlendsTheNearestVisibleProbes) {
    declare("LightmapGITex");
    SDataSet set;
    Ref<CGIBaker> baker = makeBaker(set.data);
    ASSERT_TRUE(baker->init());
    // Frame index 0: pass 0 reads frame 1, pass 1 reads frame 2.
    setColours(1, 0, sameForEachBasis(255, 0, 0, 51));
    setColours(1, 1, sameForEachBasis(0, 255, 0, 51));
    setColours(2, 0, sameForEachBasis(0, 0, 255, 0));
    setColours(2, 1, sameForEachBasis(0, 0, 255, 0));
    // No pass reads frame 0 here, so its 99s must not show in a result.
    setColours(0, 0, sameForEachBasis(99, 99, 99, 0));
    // The result is 0.75 of pass 0 plus 0.25 of pass 1.
    baker->setInterpolationFactor(0.25f);

    struct SCase {
        const char* what;
        core::vector3df centre;
        // Per basis b: r, g, b0 + b * bStep.
        float r, g, b0, bStep;
    };
    // Weights are one over the squared distance: 1 and 1/9 become 0.9 and 0.1 once they sum to
    // one. Red is then 0.75 * 0.9, and blue 0.75 * 0.2b + 0.25. In the second case the distance is
    // zero, where that formula would divide by zero, so the probe there is used alone.
    const SCase cases[] = {
        // Probe 0 at distance 1 (weight 1), probe 1 at 3 (1/9), probe 2
        // behind its plane. Pass 0: r 0.9, g 0.1, b 0.2b; pass 1: b 1.
        {"two probes", core::vector3df(1, 1, 0), 0.75f * 0.9f, 0.75f * 0.1f, 0.25f, 0.15f},
        // On probe 1's sample point: its colours alone.
        {"on a sample point", core::vector3df(4, 1, 0), 0.0f, 0.75f, 0.25f, 0.15f},
    };
    for (const SCase& c : cases) {
        float basis[12];
        // Marker values that the call must leave as they are.
        float position[3] = {7, 7, 7};
        float colour[3] = {7, 7, 7};
        std::fill(basis, basis + 12, -1.0f);
        baker->getObjectLighting(boxAround(c.centre.x, c.centre.y, c.centre.z), basis, position,
                                 colour);
        for (int b = 0; b < 4; ++b) {
            // The output holds red, green and blue for each basis direction in turn, 12 floats
            // altogether.
            EXPECT_NEAR(basis[3 * b], c.r, 1e-5f) << c.what << " basis " << b;
            EXPECT_NEAR(basis[3 * b + 1], c.g, 1e-5f) << c.what << " basis " << b;
            EXPECT_NEAR(basis[3 * b + 2], c.b0 + c.bStep * b, 1e-5f) << c.what << " basis " << b;
        }
        // The hot-spot outputs are not the baker's.
        EXPECT_EQ(position[0], 7.0f);
        EXPECT_EQ(colour[2], 7.0f);
    }

    // Interpolation 1 (and above) gives the newer frame alone.
    baker->setInterpolationFactor(1.0f);
    float basis[12] = {};
    // The last two outputs may be null when the caller does not want them.
    baker->getObjectLighting(boxAround(1, 1, 0), basis, nullptr, nullptr);
    EXPECT_NEAR(basis[0], 0.0f, 1e-6f);
    // Value 11 is the blue of the last direction; frame 2 has full blue for both probes, so the
    // weights make no difference.
    EXPECT_NEAR(basis[11], 1.0f, 1e-6f);

    // Behind every probe's plane: the outputs stay as the caller set them.
    std::fill(basis, basis + 12, -1.0f);
    // At height -5 the centre lies below the two sample points at height 1 that face up, and above
    // the one at -10.5 that faces down. With no probe left there is nothing to write.
    baker->getObjectLighting(boxAround(0, -5, 0), basis, nullptr, nullptr);
    for (float v : basis) {
        EXPECT_EQ(v, -1.0f);
    }
}

TEST_F(GIBakerTest, TheEvaluatorsVisibilityCallbackDropsHiddenProbes) {
    declare("LightmapGITex");
    SDataSet set;
    Ref<CGIBaker> baker = makeBaker(set.data);
    ASSERT_TRUE(baker->init());
    setColours(1, 0, sameForEachBasis(255, 0, 0, 0));
    setColours(1, 1, sameForEachBasis(0, 255, 0, 0));
    // A factor of 0 leaves pass 0 alone, so frame 2 needs no colours here.
    baker->setInterpolationFactor(0.0f);
    // Collects what the callback is told. It has to stay alive for as long as the evaluator may
    // call back with its address.
    struct SSeen {
        std::vector<core::vector3df> asked;
        core::aabbox3d<float> box;
        int32_t mode = 0;
    } seen;
    // The lambda captures nothing, so that it can serve as a plain function pointer; its state
    // travels through the user argument.
    baker->getEvaluator(0)->setVisibilityCallback(
        [](const core::vector3df& samplePoint, const core::vector3df&,
           const core::aabbox3d<float>& box, int32_t mode, void* user) {
            auto* s = static_cast<SSeen*>(user);
            s->asked.push_back(samplePoint);
            s->box = box;
            s->mode = mode;
            // Probe 0's sample point cannot see the box.
            return samplePoint != core::vector3df(0, 1, 0);
        },
        &seen);
    float basis[12] = {};
    const core::aabbox3d<float> box = boxAround(1, 1, 0);
    baker->getObjectLighting(box, basis, nullptr, nullptr);
    // Probe 1 alone lights the object.
    EXPECT_NEAR(basis[0], 0.0f, 1e-6f);
    // Probe 1 would weigh 0.1 beside probe 0. The full green shows that the weights are brought to
    // a sum of one after hidden probes are dropped.
    EXPECT_NEAR(basis[1], 1.0f, 1e-6f);
    // Probe 2 faces away and is dropped before the callback.
    EXPECT_EQ(seen.asked.size(), 2u);
    EXPECT_EQ(seen.mode, 1);
    // The callback gets the caller's box itself, not just its centre.
    EXPECT_EQ(seen.box.minEdge, box.minEdge);
}

TEST_F(GIBakerTest, WithoutWhatInitialisationNeedsEveryQueryAnswersZero) {
    struct SCase {
        const char* what;
        bool declareLightmap;
        std::vector<std::string> techniques;
        bool probes;
        bool clusters;
    };
    // Each case takes away exactly one thing, so a failure points at that requirement.
    const SCase cases[] = {
        {"no probes", true, {"BakeDirectLight", "BlendIndirectLight"}, false, true},
        {"no clusters", true, {"BakeDirectLight", "BlendIndirectLight"}, true, false},
        {"no LightmapGITex", false, {"BakeDirectLight", "BlendIndirectLight"}, true, true},
        {"no blend technique", true, {"BakeDirectLight"}, true, true},
        {"no bake technique", true, {"BlendIndirectLight"}, true, true},
    };
    for (const SCase& c : cases) {
        // A fresh driver for each case, because a parameter declared for one case would still be
        // there for the next and hide the missing one.
        SetUp();
        if (c.declareLightmap) {
            declare("LightmapGITex");
        }
        // Resets the call count and the recorded path before the case sets its own techniques.
        loader_ = SLoaderState();
        loader_.techniques = c.techniques;
        SDataSet set;
        if (!c.probes) {
            set.data.probeCount = 0;
        }
        if (!c.clusters) {
            set.data.clusterCount = 0;
        }
        // Counted before the baker exists, so textures the driver may already own do not disturb
        // the comparison.
        const uint32_t before = textureCount();
        Ref<CGIBaker> baker = makeBaker(set.data);
        float basis[12];
        float position[3] = {5, 5, 5};
        float colour[3] = {5, 5, 5};
        std::fill(basis, basis + 12, 5.0f);
        // init() is not called here: the query tries it itself. When that fails, the three outputs
        // are zeroed, unlike a working baker, which leaves the position and colour alone.
        baker->getObjectLighting(boxAround(1, 1, 0), basis, position, colour);
        EXPECT_FALSE(baker->isInitialised()) << c.what;
        for (float v : basis) {
            EXPECT_EQ(v, 0.0f) << c.what;
        }
        EXPECT_EQ(position[1], 0.0f) << c.what;
        EXPECT_EQ(colour[2], 0.0f) << c.what;
        // Nothing is left half made.
        EXPECT_EQ(textureCount(), before) << c.what;
        // In the technique cases the effect was loaded before the failure, and still no material
        // may remain.
        EXPECT_EQ(baker->getBlendMaterial(), nullptr) << c.what;
        // A later query tries again.
        const int calls = loader_.calls;
        baker->getObjectLighting(boxAround(1, 1, 0), basis, position, colour);
        // The loader count is compared only where the data and the parameter are there and a
        // technique is missing, since those cases do get as far as loading.
        if (c.probes && c.clusters && c.declareLightmap) {
            EXPECT_EQ(loader_.calls, calls + 1) << c.what;
        }
        baker_ = nullptr;
        // The second reference must go as well, or the baker would outlive the driver that
        // TearDown releases.
        baker = nullptr;
        TearDown();
    }
}

TEST_F(GIBakerTest, OtherBasisCountsWriteNothing) {
    declare("LightmapGITex");
    SDataSet set;
    // Three directions are accepted by init(), but the lighting query writes only for four, so the
    // caller's values stay.
    set.data.basisCount = 3;
    Ref<CGIBaker> baker = makeBaker(set.data);
    ASSERT_TRUE(baker->init());
    float basis[12];
    std::fill(basis, basis + 12, 3.0f);
    baker->getObjectLighting(boxAround(1, 1, 0), basis, nullptr, nullptr);
    for (float v : basis) {
        EXPECT_EQ(v, 3.0f);
    }
}

TEST_F(GIBakerTest, DamagedSizesAreRefusedWithAnError) {
    declare("LightmapGITex");
    SDataSet set;
    // Such a width is refused before resources are made from it, and the message names the GI
    // data.
    set.data.width = 100000;
    Ref<CGIBaker> baker = makeBaker(set.data);
    EXPECT_FALSE(baker->init());
    EXPECT_NE(logger_->all().find("GI data"), std::string::npos);
    SDataSet other;
    // Nine directions would need 27 floats, while the caller's block has 12. Here init() itself
    // fails, so the result is zeros, not the untouched values of the three-direction case.
    other.data.basisCount = 9;
    Ref<CGIBaker> second = makeBaker(other.data);
    float basis[12];
    std::fill(basis, basis + 12, 3.0f);
    // Zeroes only the four basis colours the caller's block holds.
    second->getObjectLighting(boxAround(1, 1, 0), basis, nullptr, nullptr);
    for (float v : basis) {
        EXPECT_EQ(v, 0.0f);
    }
}

TEST_F(GIBakerTest, ResetWaitsForTheBakeThenClearsTexturesAndFrames) {
    declare("LightmapGITex");
    SDataSet set;
    Ref<CGIBaker> baker = makeBaker(set.data);
    ASSERT_TRUE(baker->init());
    // The slot holds one of the textures that reset() has to clear.
    ITexture* lowRes = baker->getLowResSlots()[0].texture.get();
    auto* pixels = static_cast<uint8_t*>(lowRes->map(2, 0, 0));
    ASSERT_NE(pixels, nullptr);
    // Any value but zero would do: it makes sure that the zeros found later come from the reset.
    std::memset(pixels, 0x5A, lowRes->getLevelSize(0));
    lowRes->unmap();
    // Dirties a colour frame as well, since reset() has to clear both kinds of storage.
    setColours(2, 1, sameForEachBasis(9, 9, 9, 0));

    // Set on this thread before the other one starts. If the new thread set it, reset() could run
    // first and find nothing to wait for.
    baker->setBusy(true);
    std::atomic<bool> released{false};
    std::thread bake([&] {
        // The pause gives reset() time to begin waiting while the bake still counts as busy.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The flag is raised before the busy mark is dropped, so a reset() that truly waited must
        // see it set; one that returned early would find it false.
        released = true;
        baker->setBusy(false);
    });
    baker->reset();
    // This check does not leave the test when it fails. Returning before the join would destroy a
    // running thread object and end the whole program.
    EXPECT_TRUE(released.load());
    bake.join();
    const auto* cleared = static_cast<const uint8_t*>(lowRes->getData());
    ASSERT_NE(cleared, nullptr);
    for (uint32_t i = 0; i < lowRes->getLevelSize(0); ++i) {
        // Stops at the first byte that is not zero instead of reporting each one.
        ASSERT_EQ(cleared[i], 0) << i;
    }
    const uint8_t* frame = baker->getColourFrame(2);
    // The frame is checked to its full size, so probes and directions that were not dirtied must
    // be zero too.
    for (uint32_t i = 0; i < baker->getColourFrameSize(); ++i) {
        ASSERT_EQ(frame[i], 0) << i;
    }
}

}  // namespace
}  // namespace vertix::scene
