/*
 * Checks how a render layer's name becomes an index and how a scene node counts references to its
 * layer record. One test runs a table of names through the lookup, another reads a new record's
 * defaults, and the last swaps records on a node while watching their counts. A record is freed
 * when its last reference is dropped, so the grabs and drops in the two record tests have to
 * balance.
 */
#include "render_layer.h"

#include <gtest/gtest.h>

#include "vertix/scene/empty_scene_node.h"

TEST(RenderLayer, NamesGiveTheirLayerAndAnythingElseNone) {
    const struct {
        const char* text;
        uint32_t layer;
    } cases[] = {
        {"ESNL_REFLECTION", 0},
        {"ESNL_REFRACTION", 1},
        {"ESNL_MASK_0", 2},
        {"ESNL_MASK_1", 3},
        {"ESNL_MASK_2", 4},
        {"ESNL_MASK_3", 5},
        {"ESNL_GENERIC", 6},
        {"ESNL_UI", 7},
        {"", kNoRenderLayer},
        {nullptr, kNoRenderLayer},
        {"esnl_ui", kNoRenderLayer},
        {"ESNL_UI ", kNoRenderLayer},
        {"ESNL_MASK_4", kNoRenderLayer},
    };
    for (const auto& c : cases) {
        // The match is exact: another letter case, a trailing space or a mask number above 3 gives
        // kNoRenderLayer.
        EXPECT_EQ(layerIndexFromName(c.text), c.layer) << (c.text ? c.text : "(null)");
    }
}

TEST(RenderLayer, FreshRecordDrawsInTheFirstViewOnly) {
    SRenderLayerInfo* info = new SRenderLayerInfo;
    EXPECT_EQ(info->layerBits, 0u);
    EXPECT_EQ(info->secondBits, 0u);
    EXPECT_EQ(info->viewBits, 1u);
    EXPECT_EQ(info->viewMask, 0xFFFFFFFFu);
    EXPECT_EQ(info->flags, 14u);
    EXPECT_EQ(info->lastWord, 0u);
    // Creating a record takes no reference; the count moves only with grab and drop.
    EXPECT_EQ(info->getReferenceCount(), 0);
    info->grab();
    info->grab();
    // drop returns true only when the count reaches zero, so 2 to 1 is false.
    EXPECT_FALSE(info->drop());
    EXPECT_EQ(info->getReferenceCount(), 1);
    EXPECT_TRUE(info->drop());  // freed here; the sanitizers see a leak or a double free otherwise
}

TEST(RenderLayer, NodeHoldsOneCountedReferenceToItsRecord) {
    using vertix::Ref;
    using vertix::scene::CEmptySceneNode;
    // The test keeps a reference of its own to watch the counts.
    SRenderLayerInfo* first = new SRenderLayerInfo;
    SRenderLayerInfo* second = new SRenderLayerInfo;
    // Without this grab, replacing the record on the node would free it before its count is read.
    first->grab();
    second->grab();
    {
        Ref<CEmptySceneNode> node(new CEmptySceneNode(0));
        EXPECT_EQ(node->getRenderLayerInfo(), nullptr);
        node->setRenderLayerInfo(first);
        EXPECT_EQ(node->getRenderLayerInfo(), first);
        EXPECT_EQ(first->getReferenceCount(), 2);
        node->setRenderLayerInfo(first);  // the same record again
        EXPECT_EQ(first->getReferenceCount(), 2);
        node->setRenderLayerInfo(second);
        EXPECT_EQ(first->getReferenceCount(), 1);
        EXPECT_EQ(second->getReferenceCount(), 2);
        // A record only the node holds is freed when replaced (the leak
        // checker reports it otherwise).
        node->setRenderLayerInfo(new SRenderLayerInfo);
        EXPECT_EQ(second->getReferenceCount(), 1);
        node->setRenderLayerInfo(second);
        // Null releases the held record and takes none, so the count goes from 2 to 1.
        node->setRenderLayerInfo(nullptr);
        EXPECT_EQ(node->getRenderLayerInfo(), nullptr);
        EXPECT_EQ(second->getReferenceCount(), 1);
        node->setRenderLayerInfo(second);
        EXPECT_EQ(second->getReferenceCount(), 2);
    }
    // The node's end released its reference.
    EXPECT_EQ(second->getReferenceCount(), 1);
    EXPECT_TRUE(first->drop());
    EXPECT_TRUE(second->drop());
}
