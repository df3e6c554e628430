// The null driver keeps the engine's bookkeeping without a graphics API: its
// objects are real engine objects with an empty GPU side, and its state dump
// has the layout inspection tools read.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "vertix/io/attributes.h"
#include "vertix/io/memory_read_file.h"
#include "vertix/video/global_material_parameter_manager.h"
#include "vertix/video/material_renderer_manager.h"
#include "vertix/video/null_driver.h"
#include "vertix/video/null_objects.h"
#include "vertix/video/render_target.h"
#include "vertix/video/shader_manager.h"
#include "vertix/video/shader_types.h"
#include "vertix/video/texture.h"

namespace vertix::video {
namespace {

// Each test gets its own driver, since the member is initialised with the fixture object. null()
// uses an unchecked static_cast, so createNullDriver must go on returning a CNullDriver.
class NullDriverTest : public ::testing::Test {
protected:
    Ref<IVideoDriver> driver_ = createNullDriver(nullptr);
    CNullDriver* null() { return static_cast<CNullDriver*>(driver_.get()); }
    static STextureDescription RGBA(uint32_t width, uint32_t height) {
        STextureDescription description;
        description.pixelFormat = EPF_R8G8B8A8;
        description.width = width;
        description.height = height;
        return description;
    }
};

TEST_F(NullDriverTest, ReportsItselfAndHasAScreenTarget) {
    EXPECT_EQ(driver_->getDriverType(), EDT_NULL);
    EXPECT_STREQ(driver_->getName(), "NullDriver");
    EXPECT_STREQ(driver_->getRendererName(), "");
    EXPECT_EQ(driver_->getReservedLimit(), 4u);
    EXPECT_EQ(driver_->getMaxUserClipPlanes(), 0u);
    ASSERT_NE(driver_->getScreenRenderTarget(0), nullptr);
    // GPU-only objects are never made.
    EXPECT_FALSE(driver_->createQuery(0));
    EXPECT_FALSE(driver_->createFence(0));
    // Two by two pixels of four bytes fill these 16 bytes exactly. The 0xAB pattern is there so
    // that a refused read which still wrote to the start of the buffer would be noticed.
    uint8_t pixels[16];
    std::memset(pixels, 0xAB, sizeof(pixels));
    EXPECT_FALSE(driver_->readFramebufferImpl(core::rect<int32_t>(0, 0, 2, 2), EPF_R8G8B8A8, 8, 0,
                                              0, pixels));
    EXPECT_EQ(pixels[0], 0xAB);
}

TEST_F(NullDriverTest, ScreenTargetFollowsTheWindowSize) {
    driver_->setScreenSize(core::dimension2d<uint32_t>(320, 200));
    // The target is asked for after the resize, so the test holds whether the driver resizes its
    // target or makes another one.
    IRenderTarget* screen = driver_->getScreenRenderTarget(0);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->getSize().width, 320);
    EXPECT_EQ(screen->getSize().height, 200);
    EXPECT_EQ(null()->getScreenWidth(), 320);
}

TEST_F(NullDriverTest, BuffersHaveNoGpuSideAndCloneIntoNullBuffers) {
    uint8_t data[64] = {};
    IBuffer::SDescription description;
    description.size = sizeof(data);
    description.clientData = data;
    Ref<IBuffer> buffer = driver_->createBuffer(description);
    ASSERT_TRUE(buffer);
    // The casts check the concrete class: clone() has to make another null buffer, separate from
    // the first and of the same size.
    EXPECT_NE(dynamic_cast<CNullBuffer*>(buffer.get()), nullptr);
    buffer->bind(0, 0);
    EXPECT_FALSE(buffer->isBound());
    Ref<IBuffer> clone = buffer->clone();
    ASSERT_TRUE(clone);
    EXPECT_NE(clone.get(), buffer.get());
    EXPECT_NE(dynamic_cast<CNullBuffer*>(clone.get()), nullptr);
    EXPECT_EQ(clone->getSize(), sizeof(data));
}

TEST_F(NullDriverTest, TextureBindForgetsThePendingUpload) {
    STextureDescription description = RGBA(4, 4);
    boost::intrusive_ptr<ITexture> texture = driver_->createTextureImpl("null", description);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->getWidth(), 4u);
    void* level = texture->map(1, 0, 0);
    ASSERT_NE(level, nullptr);
    texture->unmap();
    // The flag is set by hand and asserted first; without that, the check after bind() could pass
    // because there was nothing to clear. bind() must drop ETD_DATA even though the texture stays
    // unbound.
    texture->markDataDirty(true);
    ASSERT_NE(texture->getState().dirtyFlags & ETD_DATA, 0);
    texture->bind(0, 0);
    EXPECT_EQ(texture->getState().dirtyFlags & ETD_DATA, 0);
    EXPECT_FALSE(texture->isBound());
    // The client data stays: code above the driver can still read it.
    EXPECT_NE(texture->getData(), nullptr);

    // Only the width differs from the first description. The reset works on the existing object,
    // so holders of the pointer see the new width of 8.
    description.width = 8;
    EXPECT_TRUE(driver_->resetTextureImpl(texture.get(), description));
    EXPECT_EQ(texture->getWidth(), 8u);
}

// The game asks a screen-sized texture to repeat and mirror: on the null
// driver it does, as on OpenGL ES 3.0, rather than keeping its clamp.
TEST_F(NullDriverTest, ATextureOfAnySizeTakesEveryWrapMode) {
    boost::intrusive_ptr<ITexture> texture = driver_->createTextureImpl("npot", RGBA(1136, 639));
    ASSERT_TRUE(texture);
    texture->setWrap(0, ETW_REPEAT);
    texture->setWrap(1, ETW_MIRROR);
    EXPECT_EQ(texture->getWrap(0), ETW_REPEAT);
    EXPECT_EQ(texture->getWrap(1), ETW_MIRROR);
}

TEST_F(NullDriverTest, FlushWithoutABatchDrawsNothing) {
    EXPECT_FALSE(driver_->flush(1));
    EXPECT_FALSE(driver_->flush(2));
}

TEST_F(NullDriverTest, NullShadersAreRegisteredOncePerName) {
    CShaderManager* manager = driver_->getShaderManager();
    ASSERT_NE(manager, nullptr);
    // The manager may already hold shaders at this point, so ids are measured from the current
    // count instead of from 0. Three requests with two names then take two ids, firstFree and
    // firstFree + 1, because the repeated name returns the object already made.
    const uint16_t firstFree = static_cast<uint16_t>(manager->getShaderCount());
    Ref<IShader> pink = manager->getNullShader("Pink Bad Shader");
    ASSERT_TRUE(pink);
    EXPECT_EQ(pink->getId(), firstFree);
    EXPECT_EQ(pink->getVertexAttributeMask(), 1u);
    EXPECT_EQ(pink->getDriver(), driver_.get());
    EXPECT_EQ(manager->getNullShader("Pink Bad Shader").get(), pink.get());
    Ref<IShader> none = manager->getNullShader("NULL");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->getId(), firstFree + 1);
    EXPECT_EQ(manager->getShaderCount(), firstFree + 2u);
}

TEST(NullShader, StartsWithItsIdAndADefinedValue) {
    // Placement over dirty memory: a value left to chance would show here.
    alignas(CNullShader) unsigned char storage[sizeof(CNullShader)];
    std::memset(storage, 0xCD, sizeof(storage));
    // The storage is an array on the stack, so the object is built in place and its destructor is
    // called by hand; delete must not be used on it. A value the constructor left alone would read
    // back as 0xCD bytes instead of 0.
    auto* shader = new (storage) CNullShader(7, "NULL", nullptr);
    EXPECT_EQ(shader->getCurrentId(), 7);
    EXPECT_EQ(shader->getValue(), 0u);
    shader->~CNullShader();
}

class StateDumpTest : public NullDriverTest {
protected:
    // A new tree for each dump keeps entries of an earlier state out of the result, so a test can
    // change the driver and dump again.
    Ref<io::IAttributes> dump() {
        Ref<io::IAttributes> tree = io::createAttributes();
        driver_->serializeAttributes(tree.get(), nullptr);
        return tree;
    }
};

TEST_F(StateDumpTest, WritesTechniqueMapGroupsAndThreeMatrices) {
    core::CMatrix4<float> view;
    // The translation makes the view matrix recognisable, so that another matrix written under its
    // name would be noticed.
    view.setTranslation(core::vector3df(1.0f, 2.0f, 3.0f));
    driver_->setTransform(ETS_VIEW, view, 0);
    Ref<io::IAttributes> tree = dump();
    // No technique map is in force: the value is the index of "(none)".
    EXPECT_STREQ(tree->getEnum("Material Technique Map"), "(none)");

    tree->beginGroup("Matrices");
    // Inside the group, counts and lookups refer to its own entries. The order is part of the
    // check, as the names are read by index.
    ASSERT_EQ(tree->getAttributeCount(), 3u);
    EXPECT_STREQ(tree->getAttributeName(0), "Projection");
    EXPECT_STREQ(tree->getAttributeName(1), "View");
    EXPECT_STREQ(tree->getAttributeName(2), "World 0");
    EXPECT_EQ(tree->getMatrix("View").getTranslation(), core::vector3df(1.0f, 2.0f, 3.0f));
    tree->endGroup();
}

TEST_F(StateDumpTest, NamesTheLoadedTechniqueMapsAndWritesTheGlobalParameters) {
    // Map names are interned strings.
    core::SConstString::TPool::initHeap();
    core::SConstStringArray::initHeap();
    CMaterialRendererManager* renderers = driver_->getMaterialRendererManager();
    CGlobalMaterialParameterManager* globals = driver_->getGlobalParameters();
    ASSERT_TRUE(renderers != nullptr && globals != nullptr);
    const char maps[] = R"(<?xml version="1.0"?>
<VERTIXTECHNIQUEMAPS version="0.0.2">
  <map id="Shadow"/><map id="Depth"/><map id="Glow"/>
  <renderer ref="Char*">
    <map ref="Shadow"><group ref="default"><rule from="*" to="Dark"/></group></map>
    <map ref="Depth"><group ref="default"><rule from="*" to="DepthOnly"/></group></map>
    <map ref="Glow"><group ref="default"><rule from="*" to="Bright"/></group></map>
  </renderer>
</VERTIXTECHNIQUEMAPS>)";
    // sizeof counts the terminating zero of the literal, and the 1 taken off keeps it out of the
    // XML.
    Ref<io::IReadFile> file(new io::CMemoryReadFile(maps, sizeof maps - 1, "maps.xml", false));
    ASSERT_TRUE(renderers->loadTechniqueMaps(file.get()));
    const uint32_t tint = globals->addParameter("FogTint", ESPT_FOG_COLOR, ESPVT_COLOR, 1);
    // A result of 0xFFFF means failure, so it is ruled out before the value goes into a group name
    // below. That name uses just the low 16 bits.
    ASSERT_NE(tint, 0xFFFFu);

    // Three maps and none in force: the value is "(none)", the fourth name.
    Ref<io::IAttributes> tree = dump();
    EXPECT_STREQ(tree->getEnum("Material Technique Map"), "(none)");
    driver_->setCurrentTechniqueMap(renderers->getTechniqueMapId("Glow"));
    tree = dump();
    EXPECT_STREQ(tree->getEnum("Material Technique Map"), "Glow");

    // The group holds the manager's own dump: its definitions, then values.
    tree->beginGroup("Global parameters");
    tree->beginGroup("Definitions");
    EXPECT_EQ(tree->getInt("ParameterCount"), static_cast<int32_t>(globals->getParameterCount()));
    tree->beginGroup(("Param_" + std::to_string(tint & 0xFFFFu)).c_str());
    EXPECT_EQ(tree->getString("Name"), "FogTint");
    tree->endGroup();
    tree->endGroup();
    tree->endGroup();
}

TEST_F(StateDumpTest, FramebufferStateWordIsSplitIntoItsFields) {
    struct Case {
        uint32_t word;
        bool masks;
        bool dither;
        int32_t stencilMask;
        int32_t clearStencil;
    };
    // The low byte is the stencil mask, the next byte the stencil clear value, and bits 16 to 20
    // hold the four colour masks and the dither flag. In 0x001F00FF those five bits are set and
    // the low byte is 255; 0x00003C01 splits into mask 1 and clear value 0x3C with the flags off.
    const Case cases[] = {
        {0x001F00FFu, true, true, 255, 0},
        {0x00003C01u, false, false, 1, 0x3C},
        {0x00008000u, false, false, 0, 0x80},
    };
    for (const Case& c : cases) {
        SFramebufferState state;
        state.word = c.word;
        state.clearColor = 0x80402010u;
        state.depthNear = 0.25f;
        Ref<io::IAttributes> tree = io::createAttributes();
        IVideoDriver::serializeFramebufferState(state, tree.get());
        SCOPED_TRACE(c.word);
        EXPECT_EQ(tree->getBool("RedMask"), c.masks);
        EXPECT_EQ(tree->getBool("AlphaMask"), c.masks);
        EXPECT_EQ(tree->getBool("DitherEnable"), c.dither);
        EXPECT_EQ(tree->getInt("StencilMask"), c.stencilMask);
        EXPECT_EQ(tree->getInt("ClearStencil"), c.clearStencil);
        // 0x80402010 is taken apart from its lowest byte up: 0x10, 0x20, 0x40, 0x80. ClearDepth is
        // not set in this test, so 1.0 is the state's default.
        EXPECT_EQ(tree->getColor("ClearColor"), SColor(0x10, 0x20, 0x40, 0x80));
        EXPECT_FLOAT_EQ(tree->getFloat("DepthRangeNear"), 0.25f);
        EXPECT_FLOAT_EQ(tree->getFloat("ClearDepth"), 1.0f);
    }
    // Each mask reads its own bit: 0xA sets green and alpha only.
    SFramebufferState state;
    // 0xA is binary 1010 and starts at bit 16, so bits 17 and 19 are set. A dump that tested the
    // masks as one group could pass the cases above but would fail here.
    state.word = 0x000A0000u;
    Ref<io::IAttributes> tree = io::createAttributes();
    IVideoDriver::serializeFramebufferState(state, tree.get());
    EXPECT_FALSE(tree->getBool("RedMask"));
    EXPECT_TRUE(tree->getBool("GreenMask"));
    EXPECT_FALSE(tree->getBool("BlueMask"));
    EXPECT_TRUE(tree->getBool("AlphaMask"));
}

TEST(DriverNameTables, HaveTheirSizesAndEnds) {
    // Counts names up to the null pointer that must end a table; a table without it would be read
    // past its end. Size and last name together pin the end of the list: 115 names put
    // gi_hotspot_color at index 114.
    auto count = [](const char* const* table) {
        size_t n = 0;
        while (table[n] != nullptr) {
            ++n;
        }
        return n;
    };
    EXPECT_EQ(count(getShaderParameterTypeNameTable()), 115u);
    EXPECT_STREQ(getShaderParameterTypeNameTable()[114], "gi_hotspot_color");
    EXPECT_EQ(count(getShaderParameterValueTypeNameTable()), 23u);
    EXPECT_STREQ(getShaderParameterValueTypeNameTable()[22], "light");
    EXPECT_EQ(count(getVertexAttributeNameTable()), 30u);
    EXPECT_STREQ(getVertexAttributeNameTable()[29], "instance_id");
    EXPECT_EQ(count(getVertexComponentTypeNameTable()), 7u);
    EXPECT_STREQ(getVertexComponentTypeNameTable()[6], "Float");
}

}  // namespace
}  // namespace vertix::video
