// What a material pass samples for a texture parameter: the unit the
// sampler reads, the texture it holds and, for a part of an atlas, the
// atlas's region.
#include <gtest/gtest.h>

#include "sampler_pass_fixture.h"
#include "vertix/video/texture_stage.h"
#include "vertix/video/vertex_attribute.h"

namespace vertix::video {
namespace {

using test::shaderRecord;

void putTexture(CMaterial& material, uint16_t id, ITexture* texture) {
    ASSERT_TRUE(material.setParameter(id, 0, texture));
}

TEST(TextureStage, SamplersTakeUnitsInBindingOrderUnlessTheyNameTheirCoordinates) {
    // 0 a sampler, 1 a uniform, 2 the size of texture 0, 3 a sampler,
    // 4 a sampler reading coordinate set 5.
    const Ref<CMaterialRenderer> renderer = test::recordRenderer({
        shaderRecord(ESPT_TEXTURE, ESPVT_SAMPLER2D),
        shaderRecord(ESPT_CONSTANT, ESPVT_FLOAT4),
        shaderRecord(ESPT_TEXTURE_WIDTH, ESPVT_SAMPLER2D),
        shaderRecord(ESPT_TEXTURE, ESPVT_SAMPLER2D),
        shaderRecord(ESPT_TEXTURE, ESPVT_SAMPLER2D, EVA_TEXCOORD0 + 5),
    });
    Ref<CMaterial> material(new CMaterial(renderer, 0));
    const SRenderPass& pass = *renderer->getPass(0, 0);
    EXPECT_EQ(countTextureSamplers(pass), 3u);
    struct SRow {
        uint16_t parameter;
        bool sampled;
        uint32_t unit;
    };
    const SRow rows[] = {{0, true, 1}, {1, false, 0}, {2, false, 0},
                         {3, true, 2}, {4, true, 6},  {9, false, 0}};
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.parameter);
        STextureStage stage;
        stage.unit = 77;
        EXPECT_EQ(resolveTextureStage(*material, pass, row.parameter, stage), row.sampled);
        EXPECT_EQ(stage.unit, row.unit);
        // No texture is set yet.
        EXPECT_EQ(stage.texture, nullptr);
        EXPECT_FALSE(stage.inAtlas);
    }
}

TEST(TextureStage, APartOfAnAtlasAnswersItsRegionAndAnOrdinaryTextureNone) {
    const Ref<CMaterialRenderer> renderer = test::recordRenderer({
        shaderRecord(ESPT_TEXTURE, ESPVT_SAMPLER2D),
        shaderRecord(ESPT_TEXTURE, ESPVT_SAMPLER2D),
    });
    Ref<CMaterial> material(new CMaterial(renderer, 0));
    boost::intrusive_ptr<ITexture> atlas(new ITexture("atlas"));
    boost::intrusive_ptr<ITexture> part(new ITexture("part"));
    boost::intrusive_ptr<ITexture> plain(new ITexture("plain"));
    part->setAtlasRegion(atlas.get(), 0.5f, 0.25f, 0.5f, 0.125f);
    // The part keeps its atlas alive.
    EXPECT_EQ(atlas->getReferenceCount(), 2);
    putTexture(*material, 0, part.get());
    putTexture(*material, 1, plain.get());
    const SRenderPass& pass = *renderer->getPass(0, 0);

    STextureStage stage;
    ASSERT_TRUE(resolveTextureStage(*material, pass, 0, stage));
    EXPECT_EQ(stage.texture, part);
    EXPECT_TRUE(stage.inAtlas);
    EXPECT_EQ(stage.texture->getAtlas(), atlas.get());
    EXPECT_FLOAT_EQ(stage.offsetU, 0.5f);
    EXPECT_FLOAT_EQ(stage.offsetV, 0.25f);
    EXPECT_FLOAT_EQ(stage.scaleU, 0.5f);
    EXPECT_FLOAT_EQ(stage.scaleV, 0.125f);

    ASSERT_TRUE(resolveTextureStage(*material, pass, 1, stage));
    EXPECT_EQ(stage.texture, plain);
    EXPECT_EQ(stage.unit, 2u);
    EXPECT_FALSE(stage.inAtlas);
    EXPECT_FLOAT_EQ(stage.scaleU, 1.0f);

    // A texture cannot hold itself; a null atlas makes the part ordinary
    // again and lets the atlas go.
    plain->setAtlasRegion(plain.get(), 0.5f, 0.5f, 0.5f, 0.5f);
    EXPECT_EQ(plain->getAtlas(), nullptr);
    part->setAtlasRegion(nullptr, 0.5f, 0.5f, 0.5f, 0.5f);
    EXPECT_EQ(atlas->getReferenceCount(), 1);
    float region[4];
    part->getAtlasRegion(region[0], region[1], region[2], region[3]);
    EXPECT_EQ(region[0], 0.0f);
    EXPECT_EQ(region[3], 1.0f);
    ASSERT_TRUE(resolveTextureStage(*material, pass, 0, stage));
    EXPECT_FALSE(stage.inAtlas);
}

}  // namespace
}  // namespace vertix::video
