// Technique maps through the driver on a real context: a technique-maps file
// read through the device's file system switches the technique a material
// draws with, by map and by material group; a file that fails to load keeps
// the maps in force. Built for ES 3.0 and, in a program of its own, for ES 2.0.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "gl_programmable_fixture.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer_creation.h"
#include "vertix/video/material_renderer_manager.h"
#include "vertix/video/vertex_streams.h"

namespace vertix::video {
namespace {

using test::kSize;

// Both shader variants share this vertex stage, so the fragment colour alone tells which technique
// drew.
constexpr const char* kMapsVertex =
    "attribute vec4 Position;\n"
    "uniform mat4 WorldViewProjectionMatrix;\n"
    "void main() { gl_Position = WorldViewProjectionMatrix * Position; }\n";
constexpr const char* kMapsRed = "void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n";
constexpr const char* kMapsGreen = "void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n";

// Characters draw depth-only (here: green) under the shadow map, except the
// materials of group Glass, which keep their technique.
constexpr const char* kShadowMapsFile = R"(<?xml version="1.0"?>
<VERTIXTECHNIQUEMAPS version="0.0.2">
  <map id="Shadow"/>
  <group id="Glass"/>
  <renderer ref="Char*">
    <map ref="Shadow">
      <group ref="default"><rule from="*" to="DepthOnly"/></group>
    </map>
  </renderer>
  <renderer ref="Unused"><map ref="Shadow"><group ref="Glass"/></map></renderer>
</VERTIXTECHNIQUEMAPS>
)";

// The shaders and the technique-maps files go under the same pakRoot_, and the tests load the maps
// by bare file name through the driver.
class GLTechniqueMaps : public test::GLProgrammableFixture {
protected:
    GLTechniqueMaps() : GLProgrammableFixture("vertix-technique-maps") {}

    void SetUp() override {
        GLProgrammableFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        kqtools::ShaderPakWriter writer;
        writer.addSource("GLSL/plain.vert", kMapsVertex);
        writer.addSource("GLSL/red.frag", kMapsRed);
        writer.addSource("GLSL/green.frag", kMapsGreen);
        addShaderVariant(writer, "red", "GLSL/plain.vert", "GLSL/red.frag");
        addShaderVariant(writer, "green", "GLSL/plain.vert", "GLSL/green.frag");
        ASSERT_TRUE(writer.write(pakRoot_));
        writeFile("shadow.xml", kShadowMapsFile);
        // Not well-formed: the root element is never closed, and the rule stands outside any
        // group. The load has to fail while parsing or reading it.
        writeFile("broken.xml", "<VERTIXTECHNIQUEMAPS version=\"0.0.2\"><map id=\"M\"><rule/>");
    }

    // The stream closes when the function returns, so the text is on disk before a test asks the
    // driver to load it. An existing file of that name is replaced.
    void writeFile(const char* name, const char* text) {
        std::ofstream out(pakRoot_ + "/" + name, std::ios::binary);
        out << text;
    }

    // "CharHero": technique Lit draws red, DepthOnly green.
    Ref<CMaterialRenderer> characterRenderer() {
        // The order is a contract: index 0 is red and index 1 green, and setTechniqueNames below
        // names them in the same order, Lit then DepthOnly.
        std::vector<STechnique> techniques(2);
        const char* shaders[2] = {"red", "green"};
        for (int t = 0; t < 2; ++t) {
            techniques[t].passes.resize(1);
            techniques[t].passes[0].shader = createShader(shaders[t]);
            // EXPECT and not ASSERT, since a gtest ASSERT returns without a value and this method
            // returns a renderer.
            EXPECT_NE(techniques[t].passes[0].shader, nullptr) << logger_->all();
            buildPassBindings(techniques[t].passes[0], {}, driver->getGlobalParameters());
        }
        Ref<CMaterialRenderer> r(new CMaterialRenderer(std::move(techniques), {}, nullptr));
        r->setName("CharHero");
        r->setTechniqueNames({"Lit", "DepthOnly"});
        return r;
    }

    // Clears to black before it draws, so a draw that leaves the centre untouched reads as neither
    // red nor green and cannot pass for either technique.
    uint32_t drawCentre(CMaterial* material) {
        driver->setClearColor(SColor(0, 0, 0, 255));
        driver->clearBuffers(ECB_COLOR | ECB_DEPTH);
        EXPECT_TRUE(driver->setMaterial(material));
        Ref<CVertexStreams> streams = triangle(0.0f);
        driver->drawVertexPrimitiveList(streams.get(), triangles(3), 0);
        return readPixel(kSize / 2, kSize / 2);
    }
};

TEST_F(GLTechniqueMaps, TheCurrentMapSwitchesTheTechniqueByGroup) {
    CMaterialRendererManager* manager = driver->getMaterialRendererManager();
    Ref<CMaterialRenderer> renderer = characterRenderer();
    // The name matches the file's "Char*" pattern. Here the renderer is registered before the maps
    // are loaded; the other test takes the opposite order.
    manager->addRenderer("CharHero", renderer.get());
    Ref<CMaterial> material(new CMaterial(renderer, 0));
    EXPECT_EQ(drawCentre(material.get()), test::kRed);

    ASSERT_TRUE(driver->loadTechniqueMaps("shadow.xml")) << logger_->all();
    const int32_t shadow = manager->getTechniqueMapId("Shadow");
    ASSERT_EQ(shadow, 0);
    // Loading only makes the maps available. Until one is made current the id is -1 and the
    // material draws with its own technique, Lit.
    EXPECT_EQ(driver->getCurrentTechniqueMap(), -1);
    EXPECT_EQ(drawCentre(material.get()), test::kRed);

    // The material has technique 0 (Lit) and is in the default group, whose rule sends "*" to
    // DepthOnly, so technique 1 draws and the pixel turns green.
    driver->setCurrentTechniqueMap(shadow);
    EXPECT_EQ(drawCentre(material.get()), test::kGreen);
    // The file does list Glass under the map, but for the renderer "Unused"; "Char*" has a rule
    // for the default group alone, so Lit stays.
    material->setGroup(1);  // Glass: no rule
    EXPECT_EQ(drawCentre(material.get()), test::kRed);
    material->setGroup(200);  // a group the maps never defined
    EXPECT_EQ(drawCentre(material.get()), test::kRed);
    // Back in the default group, so that green below proves the map still applies after the failed
    // loads.
    material->setGroup(0);

    // A file that fails keeps the maps and the current map.
    EXPECT_FALSE(driver->loadTechniqueMaps("broken.xml"));
    // SetUp never writes this file, so this covers a failed open, where broken.xml covers failed
    // content.
    EXPECT_FALSE(driver->loadTechniqueMaps("missing.xml"));
    EXPECT_EQ(manager->getTechniqueMapId("Shadow"), shadow);
    EXPECT_EQ(driver->getCurrentTechniqueMap(), shadow);
    EXPECT_EQ(drawCentre(material.get()), test::kGreen);

    // A successful load puts the current map back to none.
    ASSERT_TRUE(driver->loadTechniqueMaps("shadow.xml"));
    // The same file is loaded again, so id 0 would still name a map; the reset comes from the load
    // itself.
    EXPECT_EQ(driver->getCurrentTechniqueMap(), -1);
    EXPECT_EQ(drawCentre(material.get()), test::kRed);
}

// The renderer is built through the manager's creation handle once the maps are in force, and has
// to come out of endMaterialRenderer with its technique table already set.
TEST_F(GLTechniqueMaps, ARendererRegisteredAfterLoadingGetsItsTable) {
    CMaterialRendererManager* manager = driver->getMaterialRendererManager();
    ASSERT_TRUE(driver->loadTechniqueMaps("shadow.xml")) << logger_->all();
    CMaterialRendererManager::CreationHandle handle;
    manager->beginMaterialRenderer(handle, driver.get(), "CharLate", nullptr, true);
    ASSERT_NE(handle, nullptr);
    SRenderState state;
    state.setDepthTest(false);
    for (const char* technique : {"Lit", "DepthOnly"}) {
        ASSERT_TRUE(handle->beginTechnique(technique, true));
        // The first letter picks the shader: "Lit" gets red, "DepthOnly" green, the same pairing
        // as in characterRenderer.
        Ref<IShader> shader = createShader(technique[0] == 'L' ? "red" : "green");
        ASSERT_TRUE(handle->addRenderPass(shader.get(), state));
        ASSERT_NE(handle->endTechnique(true, 0), nullptr) << logger_->all();
    }
    Ref<CMaterialRenderer> renderer = manager->endMaterialRenderer(handle);
    ASSERT_NE(renderer, nullptr) << logger_->all();
    EXPECT_NE(renderer->getTechniqueTable(), nullptr);
    Ref<CMaterial> material(new CMaterial(renderer, 0));
    EXPECT_EQ(drawCentre(material.get()), test::kRed);
    driver->setCurrentTechniqueMap(manager->getTechniqueMapId("Shadow"));
    EXPECT_EQ(drawCentre(material.get()), test::kGreen);
    driver->setCurrentTechniqueMap(-1);
}

}  // namespace
}  // namespace vertix::video
