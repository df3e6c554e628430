// The video light: defaults, its attribute form, and where its matrix lives.
#include "vertix/video/light.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "vertix/io/attributes.h"

namespace vertix::video {
namespace {

TEST(VideoLight, DefaultsSerialiseInTheirOrder) {
    Ref<CLight> light = CLight::create();
    Ref<io::CAttributes> out(new io::CAttributes());
    light->serializeAttributes(out.get());
    const std::vector<std::string> expected = {"Type",          "AmbientColor",   "DiffuseColor",
                                               "SpecularColor", "Intensity",      "Attenuation",
                                               "Radius",        "InnerConeAngle", "OuterConeAngle",
                                               "Falloff",       "AspectRatio",    "CastShadows"};
    // A wrong count ends the test here, because the loop below would otherwise ask for names by an
    // index that may not exist.
    ASSERT_EQ(out->getAttributeCount(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(out->getAttributeName(static_cast<int32_t>(i)), expected[i]);
    }
    EXPECT_STREQ(out->getEnum("Type"), "Point");
    EXPECT_EQ(out->getFloat("OuterConeAngle"), 45.0f);
    EXPECT_EQ(out->getFloat("Falloff"), 2.0f);
    EXPECT_TRUE(out->getBool("CastShadows"));
    EXPECT_EQ(out->getColorf("AmbientColor").a, 1.0f);
    EXPECT_EQ(out->getVector3d("Attenuation"), core::vector3d<float>(1.0f, 0.0f, 0.0f));
    // Neighbouring floats near 5.3e18 lie 2^39, about 5.5e11, apart, so a tolerance of 1e12 admits
    // an error of a single step and no more.
    EXPECT_NEAR(out->getFloat("Radius"), 5.3251162e18f, 1e12f);
}

TEST(VideoLight, AttributesReadBackIntoTheSameFields) {
    Ref<CLight> light = CLight::create();
    // Spot type, quadratic attenuation, outer cone, falloff and shadow flag all differ from the
    // defaults checked above, so a field that is not read back shows up as its default in the
    // copy.
    light->type = ELT_SPOT;
    light->diffuse = SColorf(0.5f, 0.25f, 0.125f, 1.0f);
    light->intensity = 3.0f;
    light->attenuation[2] = 0.5f;
    light->radius = 40.0f;
    light->innerCone = 10.0f;
    light->outerCone = 30.0f;
    light->falloff = 4.0f;
    light->aspectRatio = 2.0f;
    light->setCastShadows(false);
    Ref<io::CAttributes> attributes(new io::CAttributes());
    light->serializeAttributes(attributes.get());

    Ref<CLight> copy = CLight::create();
    copy->deserializeAttributes(attributes.get());
    EXPECT_EQ(copy->type, ELT_SPOT);
    // Green differs from red and blue, so swapped channels would fail here. The value is a power
    // of two, which lets the comparison be exact.
    EXPECT_EQ(copy->diffuse.g, 0.25f);
    EXPECT_EQ(copy->intensity, 3.0f);
    EXPECT_EQ(copy->attenuation[2], 0.5f);
    EXPECT_EQ(copy->radius, 40.0f);
    EXPECT_EQ(copy->innerCone, 10.0f);
    EXPECT_EQ(copy->outerCone, 30.0f);
    EXPECT_EQ(copy->falloff, 4.0f);
    EXPECT_EQ(copy->aspectRatio, 2.0f);
    EXPECT_FALSE(copy->castsShadows());
}

TEST(VideoLight, OwnMatricesComeFromTheSharedPool) {
    // The pool is shared, so the checks compare against the count at the start and do not assume
    // that it is zero.
    const uint32_t before = detail::getMatrixBlocksInUse();
    {
        // The inner scope drops the last reference, which must give the block back before the
        // final count is taken.
        Ref<CLight> light = CLight::create();
        EXPECT_EQ(detail::getMatrixBlocksInUse(), before + 1);
        ASSERT_NE(light->getTransformation(), nullptr);
        EXPECT_TRUE(light->getTransformation()->isIdentity());
        EXPECT_FALSE(light->isBorrowed());
    }
    EXPECT_EQ(detail::getMatrixBlocksInUse(), before);
}

TEST(VideoLight, BorrowedMatricesAreNeverFreedNorCopied) {
    const uint32_t before = detail::getMatrixBlocksInUse();
    core::CMatrix4<float>** slot = nullptr;
    // Passing a slot makes the light borrow its matrix: create() stores the address of the light's
    // own matrix pointer in slot. That pointer stays null until the owner writes through it, and
    // no pool block is taken.
    Ref<CLight> light = CLight::create(&slot);
    ASSERT_NE(slot, nullptr);
    EXPECT_TRUE(light->isBorrowed());
    EXPECT_EQ(light->getTransformation(), nullptr);
    core::CMatrix4<float> owner;
    owner[12] = 8.0f;
    *slot = &owner;
    EXPECT_EQ(light->getTransformation(), &owner);
    EXPECT_EQ(detail::getMatrixBlocksInUse(), before);

    // A clone without a slot starts from the identity in a block of its own.
    Ref<CLight> clone = light->clone();
    EXPECT_FALSE(clone->isBorrowed());
    EXPECT_TRUE(clone->getTransformation()->isIdentity());
    EXPECT_EQ(detail::getMatrixBlocksInUse(), before + 1);

    // When the owner goes, the light keeps its last placement in a block.
    light->adoptTransformation(owner);
    EXPECT_FALSE(light->isBorrowed());
    EXPECT_NE(light->getTransformation(), &owner);
    EXPECT_EQ((*light->getTransformation())[12], 8.0f);
    EXPECT_EQ(detail::getMatrixBlocksInUse(), before + 2);
    // Both lights are released by hand because they would otherwise live past the last count.
    light.reset();
    clone.reset();
    EXPECT_EQ(detail::getMatrixBlocksInUse(), before);
}

TEST(VideoLight, ThePoolGrowsAndRecyclesBlocks) {
    const uint32_t before = detail::getMatrixBlocksInUse();
    std::vector<core::CMatrix4<float>*> blocks;
    // More than the first chunks hold.
    for (int i = 0; i < 200; ++i) {
        // Each block is tagged with its index and read back only after all 200 exist, so blocks
        // that overlap, or that are disturbed when the pool grows, would show a wrong number.
        blocks.push_back(detail::allocateMatrixBlock());
        blocks.back()->makeIdentity();
        (*blocks.back())[0] = static_cast<float>(i);
    }
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ((*blocks[i])[0], static_cast<float>(i));
    }
    EXPECT_EQ(detail::getMatrixBlocksInUse(), before + 200);
    for (core::CMatrix4<float>* block : blocks) {
        detail::freeMatrixBlock(block);
    }
    // Freeing null has to be a no-op; if it lowered the count, the next check would fail.
    detail::freeMatrixBlock(nullptr);
    EXPECT_EQ(detail::getMatrixBlocksInUse(), before);
    // A freed block is handed out again before any new memory.
    core::CMatrix4<float>* again = detail::allocateMatrixBlock();
    // The pointers in blocks are stale by now and are only compared, not followed.
    EXPECT_NE(std::find(blocks.begin(), blocks.end(), again), blocks.end());
    detail::freeMatrixBlock(again);
}

}  // namespace
}  // namespace vertix::video
