// The diagnostic renderer on the OpenGL ES 1.1 driver: the "Pink Bad Shader"
// is a fixed-function shader whose diffuse colour carries the diagnostic
// colour, drawn on a real ES-CM 1.1 context.
#include <gtest/gtest.h>

#include "gl_fixed_fixture.h"
#include "gl_test_support.h"
#include "vertix/video/builtin_renderers.h"
#include "vertix/video/gl_fixed_driver.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer_manager.h"
#include "vertix/video/vertex_streams.h"

namespace vertix::video {
namespace {

using test::kSize;

class GLFixedDiagnostic : public test::GLFixedFixture {};

TEST_F(GLFixedDiagnostic, TheDiagnosticColourDrivesTheFixedFunctionDiffuseColour) {
    Ref<IShader> shader = getPinkBadShader(driver.get());
    ASSERT_NE(shader, nullptr);
    // Fixed-function shaders are named by their records; the diagnostic name
    // finds the same shader.
    EXPECT_EQ(driver->getShaderManager()->findShader(kPinkBadShaderName), shader);
    EXPECT_EQ(getPinkBadShader(driver.get()), shader);
    ASSERT_NE(shader->getParameterIndexByType(ESPT_DIFFUSE_COLOR, 0), IShader::kNotFound);

    CMaterialRendererManager* manager = driver->getMaterialRendererManager();
    ASSERT_NE(manager, nullptr);
    Ref<CMaterialRenderer> green =
        createDiagnosticRenderer(*manager, driver.get(), "Fixed Green", kDiagnosticGreen, false);
    ASSERT_NE(green, nullptr);
    const uint16_t colour = green->getParameterID(kDiagnosticColorParameter);
    ASSERT_NE(colour, kInvalidParameterId);
    EXPECT_EQ(green->getPass(0, 0)->shader, shader);

    Ref<CMaterial> material(new CMaterial(green, 0));
    driver->setClearColor(SColor(0, 0, 0, 255));
    driver->clearBuffers(ECB_COLOR | ECB_DEPTH);
    ASSERT_TRUE(driver->setMaterial(material.get()));
    Ref<CVertexStreams> streams = triangle(0.0f);
    driver->drawVertexPrimitiveList(streams.get(), triangles(3), 0);
    EXPECT_TRUE(near(readPixel(kSize / 2, kSize / 2), test::kGreen))
        << std::hex << readPixel(kSize / 2, kSize / 2);
}

}  // namespace
}  // namespace vertix::video
