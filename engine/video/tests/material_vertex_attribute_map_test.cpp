/*
 * Checks how a vertex attribute map numbers the passes of a renderer's techniques, which stream
 * number it stores for an attribute, and who owns the pass maps put into it. The helper builds a
 * renderer from bare pass counts, so the numbering can be worked out by hand, and the tests read
 * the entries back through the map.
 */
#include "vertix/video/material_vertex_attribute_map.h"

#include <gtest/gtest.h>

#include "vertix/video/vertex_streams.h"

namespace vertix::video {
namespace {

Ref<CMaterialRenderer> rendererWithPasses(std::initializer_list<uint32_t> passCounts) {
    std::vector<STechnique> techniques;
    for (uint32_t passes : passCounts) {
        STechnique t;
        t.passes.resize(passes);
        techniques.push_back(std::move(t));
    }
    return Ref<CMaterialRenderer>(new CMaterialRenderer(std::move(techniques), {}, nullptr));
}

TEST(MaterialVertexAttributeMap, NumbersPassesAcrossTechniques) {
    Ref<CMaterialVertexAttributeMap> map =
        CMaterialVertexAttributeMap::allocate(rendererWithPasses({2, 3}));
    // Technique 0 owns entries 0 and 1, so technique 1 starts at 2 and its pass 1 is entry 3. A
    // pass or technique out of range gives the entry count, 5; (0, 2) must not run on into
    // technique 1 and come out as 2.
    EXPECT_EQ(map->getEntryCount(), 5u);
    EXPECT_EQ(map->getEntryIndex(1, 1), 3u);
    EXPECT_EQ(map->getEntryIndex(0, 2), 5u);
    EXPECT_EQ(map->getEntryIndex(2, 0), 5u);
    EXPECT_EQ(map->get(1, 1), nullptr);
}

TEST(MaterialVertexAttributeMap, MapsEachAttributeToItsStream) {
    // Position, normal (15) and texture coordinates 0 (1): streams are kept
    // in attribute order, so the map follows that order.
    Ref<CVertexStreams> streams = CVertexStreams::allocate(1, 1u << EVA_NORMAL);
    Ref<CMaterialVertexAttributeMap> map =
        CMaterialVertexAttributeMap::allocate(rendererWithPasses({1}), streams.get());
    CPassAttributeMap* pass = map->get(0, 0);
    ASSERT_NE(pass, nullptr);
    for (uint8_t i = 0; i < streams->getStreamCount(); ++i) {
        EXPECT_EQ((*pass)[streams->getStream(i).attribute], i);
    }
    EXPECT_EQ((*pass)[EVA_COLOR0], 255);
    EXPECT_EQ((*pass)[EVA_INSTANCE_ID], 255);
    const CPassAttributeMap empty(nullptr);
    for (uint32_t a = 0; a < EVA_COUNT; ++a) {
        EXPECT_EQ(empty[a], 255) << a;
    }
}

TEST(MaterialVertexAttributeMap, SettingTheSameMapKeepsItAlive) {
    Ref<CMaterialVertexAttributeMap> map =
        CMaterialVertexAttributeMap::allocate(rendererWithPasses({2}));
    CPassAttributeMap* raw = new CPassAttributeMap(nullptr);
    map->set(0, 1, Ref<CPassAttributeMap>(raw));
    EXPECT_EQ(raw->getReferenceCount(), 1);
    // The argument holds a second reference during the call; afterwards the count must be back at
    // 1 with the entry still alive.
    map->set(0, 1, Ref<CPassAttributeMap>(map->get(0, 1)));
    ASSERT_EQ(map->get(0, 1), raw);
    EXPECT_EQ(raw->getReferenceCount(), 1);
    map->set(0, 1, nullptr);
    EXPECT_EQ(map->get(0, 1), nullptr);
}

}  // namespace
}  // namespace vertix::video
