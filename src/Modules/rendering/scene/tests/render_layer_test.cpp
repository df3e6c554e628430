#include "render_layer.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(info->getReferenceCount(), 0);
    info->grab();
    info->grab();
    EXPECT_FALSE(info->drop());
    EXPECT_EQ(info->getReferenceCount(), 1);
    EXPECT_TRUE(info->drop());  // freed here; the sanitizers see a leak or a double free otherwise
}
