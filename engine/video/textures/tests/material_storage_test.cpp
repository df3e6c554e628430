// Materials and renderer defaults hold textures and lights as counted
// references and 4x4 matrices in blocks of their own.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "parameter_storage_fixture.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/video_driver.h"

namespace vertix::video {
namespace {

using TexturePtr = boost::intrusive_ptr<ITexture>;
using LightPtr = boost::intrusive_ptr<CLight>;

// A texture that reports its destruction.
class CWatchedTexture : public test::CTypedTexture {
public:
    // The flag is written in the destructor, so it has to outlive the last reference to the
    // texture. The tests declare it before anything that can hold one.
    CWatchedTexture(IVideoDriver* driver, bool* destroyed)
        : CTypedTexture(driver, ETT_2D), destroyed_(destroyed) {}
    ~CWatchedTexture() override { *destroyed_ = true; }

private:
    bool* destroyed_;
};

class MaterialStorage : public ::testing::Test {
protected:
    // The constants are parameter ids: the index of the definition and also the position in the
    // kind list given to the renderer. Both orders must be changed together.
    static constexpr uint16_t kMap = 0;
    static constexpr uint16_t kLight = 1;
    static constexpr uint16_t kMatrices = 2;
    static constexpr uint16_t kColour = 3;

    MaterialStorage() {
        // Textures, lights and 4x4 matrices each take one pointer per element in the value bytes.
        // With 8-byte pointers the map lies at 0, the light at 8, the two matrices at 16 and 24
        // and the colour at 32.
        const uint32_t pointer = getShaderParameterElementSize(ESPVT_SAMPLER2D);
        std::vector<SShaderParameterDef> defs(4);
        defs[kMap].name = "map";
        defs[kMap].type = ESPT_TEXTURE;
        defs[kMap].valueType = ESPVT_SAMPLER2D;
        defs[kMap].arraySize = 1;
        defs[kLight].name = "light";
        defs[kLight].type = ESPT_LIGHT;
        defs[kLight].valueType = ESPVT_LIGHT;
        defs[kLight].arraySize = 1;
        defs[kLight].offset = pointer;
        defs[kMatrices].name = "matrices";
        defs[kMatrices].type = ESPT_CONSTANT;
        defs[kMatrices].valueType = ESPVT_FLOAT4X4;
        defs[kMatrices].arraySize = 2;
        defs[kMatrices].offset = 2 * pointer;
        defs[kColour].name = "colour";
        defs[kColour].type = ESPT_DIFFUSE_COLOR;
        defs[kColour].valueType = ESPVT_COLOR;
        defs[kColour].arraySize = 1;
        defs[kColour].offset = 4 * pointer;
        // No techniques are needed, since these tests set, copy and release values but never draw.
        renderer = Ref<CMaterialRenderer>(new CMaterialRenderer(
            {}, {ESPT_TEXTURE, ESPT_LIGHT, ESPT_CONSTANT, ESPT_DIFFUSE_COLOR}, nullptr));
        renderer->setParameterDefinitions(std::move(defs));
    }

    static core::CMatrix4<float> scaled(float s) {
        // A new matrix is the identity, so only the first two diagonal entries change.
        core::CMatrix4<float> m;
        m.pointer()[0] = s;
        m.pointer()[5] = s;
        return m;
    }
    // Reads the stored pointer of one matrix element, to tell whether two materials share a block.
    // Null means that the element was never written; it still reads as the identity.
    static const void* block(const CMaterial& m, uint32_t element) {
        const void* pointer = nullptr;
        // The value bytes are untyped storage, so the pointer is copied out of them and not read
        // through a cast.
        std::memcpy(&pointer,
                    m.getValue(kMatrices) + static_cast<size_t>(element) *
                                                getShaderParameterElementSize(ESPVT_FLOAT4X4),
                    sizeof pointer);
        return pointer;
    }

    // Declared before the renderer and thus destroyed after it, because textures held by the
    // renderer's defaults were created with this driver.
    Ref<test::CStubDriver> driver{new test::CStubDriver};
    Ref<CMaterialRenderer> renderer;
};

TEST_F(MaterialStorage, ATextureStaysAliveWhileAMaterialNamesIt) {
    bool destroyed = false;
    Ref<CMaterial> material(new CMaterial(renderer, 0));
    {
        TexturePtr texture(new CWatchedTexture(driver.get(), &destroyed));
        // The untyped write the drawers use: a pointer to the texture.
        ITexture* raw = texture.get();
        // Even an untyped write of pointer bytes must be counted: the parameter's value type tells
        // the material that the bytes name a texture. The two references are the local one and the
        // material's.
        ASSERT_TRUE(material->setParameter(kMap, 0, &raw, sizeof raw));
        EXPECT_EQ(texture->getReferenceCount(), 2);
    }
    // The caller let go: the material's reference keeps the texture.
    EXPECT_FALSE(destroyed);
    ITexture* held = nullptr;
    ASSERT_TRUE(material->getParameter(kMap, 0, held));
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->getType(), ETT_2D);
    // Reading into a plain pointer adds no reference, so the material's is the only one left.
    // Reading into a counted pointer does add one, as the defaults test shows.
    EXPECT_EQ(held->getReferenceCount(), 1);
    // Writing null releases it.
    ITexture* none = nullptr;
    // Null replaces the last reference, so the texture dies within this call and held must not be
    // used any more.
    ASSERT_TRUE(material->setParameter(kMap, 0, &none, sizeof none));
    EXPECT_TRUE(destroyed);
}

TEST_F(MaterialStorage, AReleasedMaterialLetsGoOfItsTexturesAndLights) {
    bool destroyed = false;
    TexturePtr texture(new CWatchedTexture(driver.get(), &destroyed));
    LightPtr light = CLight::create();
    Ref<CMaterial> material(new CMaterial(renderer, 0));
    ASSERT_TRUE(material->setParameter(kMap, 0, texture));
    ASSERT_TRUE(material->setParameter(kLight, 0, light));
    ASSERT_TRUE(material->setParameter(kMatrices, 1, scaled(2.0f)));
    EXPECT_EQ(texture->getReferenceCount(), 2);
    EXPECT_EQ(light->getReferenceCount(), 2);
    // This drops the last reference to the material, and its destructor has to give back what its
    // value bytes name.
    material = nullptr;
    EXPECT_EQ(texture->getReferenceCount(), 1);
    EXPECT_EQ(light->getReferenceCount(), 1);
    texture = nullptr;
    EXPECT_TRUE(destroyed);
}

TEST_F(MaterialStorage, ClonesCopiesAndResetsCountTheirReferences) {
    TexturePtr texture(new test::CTypedTexture(driver.get(), ETT_2D));
    LightPtr light = CLight::create();
    Ref<CMaterial> a(new CMaterial(renderer, 0));
    ASSERT_TRUE(a->setParameter(kMap, 0, texture));
    ASSERT_TRUE(a->setParameter(kLight, 0, light));
    ASSERT_TRUE(a->setParameter(kMatrices, 0, scaled(3.0f)));

    Ref<CMaterial> clone = a->clone("clone");
    // Three holders: the local pointer, the original and the clone. Copying the value bytes alone
    // would leave the count at 2, and the two materials would later release one reference too
    // many.
    EXPECT_EQ(texture->getReferenceCount(), 3);
    EXPECT_EQ(light->getReferenceCount(), 3);
    // The clone's matrix is a block of its own with the same values; the
    // element that was never written stays empty.
    ASSERT_NE(block(*clone, 0), nullptr);
    EXPECT_NE(block(*clone, 0), block(*a, 0));
    EXPECT_EQ(block(*clone, 1), nullptr);
    core::CMatrix4<float> m;
    ASSERT_TRUE(clone->getParameter(kMatrices, 0, m));
    EXPECT_EQ(m, scaled(3.0f));
    // Writing to the clone and reading the original shows that the two blocks are separate in use
    // and not just at different addresses.
    ASSERT_TRUE(clone->setParameter(kMatrices, 0, scaled(5.0f)));
    ASSERT_TRUE(a->getParameter(kMatrices, 0, m));
    EXPECT_EQ(m, scaled(3.0f));
    clone = nullptr;
    EXPECT_EQ(texture->getReferenceCount(), 2);
    EXPECT_EQ(light->getReferenceCount(), 2);
    // Destroying the clone frees its own block, and the original must still read its matrix.
    ASSERT_TRUE(a->getParameter(kMatrices, 0, m));
    EXPECT_EQ(m, scaled(3.0f));

    // copyFrom lets go of what the target held before taking the source's.
    TexturePtr other(new test::CTypedTexture(driver.get(), ETT_2D));
    Ref<CMaterial> b(new CMaterial(renderer, 0));
    ASSERT_TRUE(b->setParameter(kMap, 0, other));
    EXPECT_EQ(other->getReferenceCount(), 2);
    // The target's old texture falls back to its local reference, while the source's rises to
    // three: the local pointer, a and b.
    ASSERT_TRUE(b->copyFrom(*a));
    EXPECT_EQ(other->getReferenceCount(), 1);
    EXPECT_EQ(texture->getReferenceCount(), 3);
    EXPECT_NE(block(*b, 0), block(*a, 0));
    // A reset goes back to the defaults, which name nothing.
    b->reset();
    EXPECT_EQ(texture->getReferenceCount(), 2);
    EXPECT_EQ(light->getReferenceCount(), 2);
    EXPECT_EQ(block(*b, 0), nullptr);
    // Clearing releases the references and matrix blocks while the material itself lives on.
    a->clearParameters();
    EXPECT_EQ(texture->getReferenceCount(), 1);
    EXPECT_EQ(light->getReferenceCount(), 1);
    EXPECT_EQ(block(*a, 0), nullptr);
}

TEST_F(MaterialStorage, TheDriversParameterCopyCountsAndComparesByValue) {
    TexturePtr texture(new test::CTypedTexture(driver.get(), ETT_2D));
    Ref<CMaterial> a(new CMaterial(renderer, 0));
    Ref<CMaterial> b(new CMaterial(renderer, 0));
    ASSERT_TRUE(a->setParameter(kMap, 0, texture));
    ASSERT_TRUE(a->setParameter(kMatrices, 1, scaled(4.0f)));
    // Arguments are the target with its parameter id, then the source with its id.
    ASSERT_TRUE(IVideoDriver::copyParameter(b.get(), kMap, a.get(), kMap));
    EXPECT_EQ(texture->getReferenceCount(), 3);
    EXPECT_TRUE(IVideoDriver::compareParameter(a.get(), kMap, b.get(), kMap));
    // Matrices compare by value: an empty element equals a written identity,
    // and a copy gets blocks of its own.
    EXPECT_FALSE(IVideoDriver::compareParameter(a.get(), kMatrices, b.get(), kMatrices));
    ASSERT_TRUE(IVideoDriver::copyParameter(b.get(), kMatrices, a.get(), kMatrices));
    EXPECT_TRUE(IVideoDriver::compareParameter(a.get(), kMatrices, b.get(), kMatrices));
    EXPECT_NE(block(*b, 1), block(*a, 1));
    // Element 0 is now a written identity in b and still empty in a. A comparison of the stored
    // pointers would call them different.
    ASSERT_TRUE(b->setParameter(kMatrices, 0, core::CMatrix4<float>()));
    EXPECT_TRUE(IVideoDriver::compareParameter(a.get(), kMatrices, b.get(), kMatrices));
    b = nullptr;
    EXPECT_EQ(texture->getReferenceCount(), 2);
}

TEST_F(MaterialStorage, RendererDefaultsAreCountedAndCopiedIntoNewMaterials) {
    bool destroyed = false;
    {
        TexturePtr texture(new CWatchedTexture(driver.get(), &destroyed));
        ASSERT_TRUE(renderer->setParameter(kMap, 0, texture));
        ASSERT_TRUE(renderer->setParameter(kMatrices, 0, scaled(6.0f)));
    }
    EXPECT_FALSE(destroyed);
    Ref<CMaterial> material(new CMaterial(renderer, 0));
    TexturePtr held;
    ASSERT_TRUE(material->getParameter(kMap, 0, held));
    ASSERT_NE(held, nullptr);
    // The three references are the renderer's default, the new material's copy of it and held.
    EXPECT_EQ(held->getReferenceCount(), 3);
    held = nullptr;
    core::CMatrix4<float> m;
    ASSERT_TRUE(material->getParameter(kMatrices, 0, m));
    EXPECT_EQ(m, scaled(6.0f));
    EXPECT_NE(block(*material, 0), nullptr);
    // Resetting the defaults releases the renderer's reference; the
    // material keeps its own.
    renderer->initParametersToIdentity();
    // The reset also fills the colour, whose neutral value is all bits set, so that it reads
    // 0xFFFFFFFF.
    uint32_t colour = 0;
    std::memcpy(&colour,
                renderer->getDefaultValues().data() + renderer->getParameterDef(kColour).offset,
                sizeof colour);
    EXPECT_EQ(colour, 0xFFFFFFFFu);
    EXPECT_FALSE(destroyed);
    // The renderer has already let go, so the material was the last holder and the texture dies
    // with it.
    material = nullptr;
    EXPECT_TRUE(destroyed);
}

TEST_F(MaterialStorage, RendererDefaultsAreReleasedWithTheRenderer) {
    bool destroyed = false;
    {
        TexturePtr texture(new CWatchedTexture(driver.get(), &destroyed));
        ASSERT_TRUE(renderer->setParameter(kMap, 0, texture));
    }
    // The local pointer is out of scope and no material was made, so the default value holds the
    // last reference. The destroyed flag shows that the renderer gives it back.
    renderer = nullptr;
    EXPECT_TRUE(destroyed);
}

}  // namespace
}  // namespace vertix::video
