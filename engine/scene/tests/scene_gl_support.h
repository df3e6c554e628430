// What the scene tests that draw on a real GL context share: the programmable
// driver over a device with a 2D drawer, and the golden-picture comparison
// (VERTIX_WRITE_GOLDEN=1 writes the picture anew instead of comparing).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "gl_programmable_fixture.h"
#include "gl_test_support.h"
#include "platform/image.h"
#include "shader_pak/shader_pak_writer.h"
#include "vertix/scene/mesh.h"
#include "vertix/video/c2d_drawer.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/texture.h"

namespace vertix::video::test {

// A device that hands out a 2D drawer once the test has made one.
class CDrawerTestDevice : public CPakTestDevice {
public:
    using CPakTestDevice::CPakTestDevice;
    C2DDrawer* get2DDrawer() const override { return drawer.get(); }
    Ref<C2DDrawer> drawer;
};

// The programmable driver made again over a device with a 2D drawer; the test
// sets drawerDevice_->drawer once its 2D renderers are in place.
class GLDrawerFixture : public GLProgrammableFixture {
protected:
    using GLProgrammableFixture::GLProgrammableFixture;

    void SetUp() override {
        GLProgrammableFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        driver = nullptr;
        drawerDevice_ = Ref<CDrawerTestDevice>(new CDrawerTestDevice(fileSystem_.get()));
        driver = Ref<TProgrammableTestDriver>(new TProgrammableTestDriver(drawerDevice_.get()));
        drawingDriver_ = driver.get();
        ASSERT_TRUE(driver->initPlatform(nullptr));
        ASSERT_TRUE(driver->genericDriverInit(kSize, kSize)) << logger_->all();
    }
    void TearDown() override {
        if (drawerDevice_ != nullptr) {
            drawerDevice_->drawer = nullptr;
        }
        if (driver) {
            driver->releaseMaterialBinding();
        }
        driver = nullptr;
        drawerDevice_ = nullptr;
        GLProgrammableFixture::TearDown();
    }

    Ref<CDrawerTestDevice> drawerDevice_;
};

// The sources of a shader that draws every fragment in the uniform "Color",
// as "GLSL/flat.vert" and "GLSL/flat.frag".
inline void addFlatColourShaders(kqtools::ShaderPakWriter& writer) {
    writer.addSource("GLSL/flat.vert",
                     "attribute vec4 Position;\n"
                     "uniform mat4 WorldViewProjectionMatrix;\n"
                     "void main() { gl_Position = WorldViewProjectionMatrix * Position; }\n");
    writer.addSource("GLSL/flat.frag",
                     "precision mediump float;\n"
                     "uniform vec4 Color;\n"
                     "VERTIX_ALPHA_REF_UNIFORM\n"
                     "void main() { vec4 c = Color; VERTIX_ALPHA_TEST(c.a) gl_FragColor = c; }\n");
}

// The programmable driver with renderer_ drawing every fragment in the
// material's flat colour (parameter 0, "Color").
class GLFlatColourFixture : public GLProgrammableFixture {
protected:
    using GLProgrammableFixture::GLProgrammableFixture;

    void SetUp() override {
        GLProgrammableFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        kqtools::ShaderPakWriter writer;
        addFlatColourShaders(writer);
        addShaderVariant(writer, "flat", "GLSL/flat.vert", "GLSL/flat.frag");
        ASSERT_TRUE(writer.write(pakRoot_));
        Ref<IShader> shader = createShader("flat");
        ASSERT_NE(shader, nullptr) << logger_->all();
        renderer_ = onePassRenderer(shader, {def("Color", ESPVT_COLOR, 0)});
    }
    void TearDown() override {
        renderer_ = nullptr;
        GLProgrammableFixture::TearDown();
    }

    // A square of two triangles, `half` units from the centre each way in the
    // plane z, with its own material in one colour.
    Ref<scene::CMesh> flatSquareMesh(float half, float z, SColor colour) {
        const float positions[12] = {-half, -half, z, half,  -half, z,
                                     half,  half,  z, -half, half,  z};
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        Ref<scene::CMeshBuffer> b(new scene::CMeshBuffer);
        b->streams = positionStreams(positions, 4);
        b->indexBuffer =
            driver->createBuffer(bufferDescription(EBT_INDEX, EBU_STATIC_DRAW, 12, indices));
        b->indexCount = 6;
        b->vertexCount = 4;
        Ref<CMaterial> material(new CMaterial(renderer_, 0));
        EXPECT_TRUE(material->setParameter(0, 0, colour));
        Ref<scene::CMesh> mesh(new scene::CMesh);
        mesh->addMeshBuffer(b, material,
                            CMaterialVertexAttributeMap::allocate(renderer_, b->streams.get()));
        mesh->recomputeBoundingBox();
        return mesh;
    }

    Ref<CMaterialRenderer> renderer_;
};

// A texture of `width` x `height` RGBA texels, sampled nearest; null when
// the driver makes none.
inline boost::intrusive_ptr<ITexture> makeNearestTexture(IVideoDriver& driver, const char* name,
                                                         uint32_t width, uint32_t height,
                                                         const std::vector<uint32_t>& texels) {
    STextureDescription d;
    d.pixelFormat = EPF_R8G8B8A8;
    d.width = width;
    d.height = height;
    boost::intrusive_ptr<ITexture> texture = driver.createTexture(name, d);
    if (texture == nullptr) {
        return nullptr;
    }
    auto* out = static_cast<uint32_t*>(texture->map(1, 0, 0));
    std::copy(texels.begin(), texels.end(), out);
    texture->unmap();
    texture->setMinFilter(ETFT_NEAREST);
    texture->setMagFilter(ETFT_NEAREST);
    return texture;
}

// Compares a width x height read-back (0xAABBGGRR, rows from the top) with
// the PNG at `golden`. Edges may rasterise a little differently from one GL to
// the next, so up to `allowedDiffering` pixels may stray by more than the
// tolerance. Call it last in a test: writing the picture skips the test.
inline void ExpectLikeGolden(const std::string& golden, const std::vector<uint32_t>& pixels,
                             int width, int height, int allowedDiffering) {
    ASSERT_EQ(pixels.size(), static_cast<size_t>(width) * static_cast<size_t>(height));
    const char* write = std::getenv("VERTIX_WRITE_GOLDEN");
    if (write != nullptr && std::string(write) == "1") {
        platform::Image image;
        image.width = width;
        image.height = height;
        image.rgba.resize(pixels.size() * 4);
        for (size_t i = 0; i < pixels.size(); ++i) {
            for (int k = 0; k < 4; ++k) {
                image.rgba[i * 4 + k] = static_cast<uint8_t>(pixels[i] >> (8 * k));
            }
        }
        ASSERT_TRUE(platform::WritePng(golden, image));
        GTEST_SKIP() << "wrote " << golden;
    }
    platform::Image expected;
    ASSERT_TRUE(platform::ReadPng(golden, expected)) << golden;
    ASSERT_EQ(expected.width, width);
    ASSERT_EQ(expected.height, height);
    int differing = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t pixel = pixels[static_cast<size_t>(y) * width + x];
            if (!GLDrawFixture::near(pixel, expected.Pixel(x, y), 8)) {
                ++differing;
            }
        }
    }
    EXPECT_LE(differing, allowedDiffering) << "pixels unlike the golden picture";
}

}  // namespace vertix::video::test
