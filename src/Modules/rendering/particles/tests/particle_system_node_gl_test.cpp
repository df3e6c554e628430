// Particle systems drawn by the game scene manager on a real OpenGL ES 3.0
// context: the game culler hands each system's one renderable to the layer
// lists, and each system draws its quads from its own dynamic buffer with
// the vertex colours the particles carry. Two systems in one frame each keep
// their own buffer and material.
#include <gtest/gtest.h>

#include <vector>

#include "game_scene_culler.h"
#include "game_scene_manager.h"
#include "gl_programmable_fixture.h"
#include "particle_system_node.h"
#include "scene_gl_support.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"

namespace {

using vertix::Ref;
using vertix::core::vector3df;
using vertix::video::test::kSize;
namespace scene = vertix::scene;
namespace video = vertix::video;

constexpr uint32_t kBlack = 0xFF000000u;

class ParticleSystemGL : public video::test::GLProgrammableFixture {
protected:
    ParticleSystemGL() : GLProgrammableFixture("particle-system-gl") {}

    void SetUp() override {
        GLProgrammableFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        kqtools::ShaderPakWriter writer;
        writer.addSource("GLSL/particle.vert",
                         "attribute vec4 Position;\n"
                         "attribute vec4 Color0;\n"
                         "uniform mat4 WorldViewProjectionMatrix;\n"
                         "varying vec4 vColor;\n"
                         "void main() {\n"
                         "  vColor = Color0;\n"
                         "  gl_Position = WorldViewProjectionMatrix * Position;\n"
                         "}\n");
        writer.addSource("GLSL/particle.frag",
                         "precision mediump float;\n"
                         "varying vec4 vColor;\n"
                         "void main() { gl_FragColor = vColor; }\n");
        addShaderVariant(writer, "particle", "GLSL/particle.vert", "GLSL/particle.frag");
        ASSERT_TRUE(writer.write(pakRoot_));
        Ref<video::IShader> shader = createShader("particle");
        ASSERT_NE(shader, nullptr) << logger_->all();
        renderer_ = onePassRenderer(shader, {});
        manager_ = Ref<CGameSceneManager>(
            new CGameSceneManager(driver.get(), nullptr, new CGameSceneCuller()));
    }
    void TearDown() override {
        manager_ = nullptr;
        renderer_ = nullptr;
        GLProgrammableFixture::TearDown();
    }

    // A system of one still particle at `at`, in one colour.
    Ref<CParticleSystemSceneNode> System(const vector3df& at, const ParticleRGBA& colour) {
        Ref<CParticleSystemSceneNode> node(new CParticleSystemSceneNode(
            false, -1, at, vector3df(0.0f, 0.0f, 0.0f), vector3df(1.0f, 1.0f, 1.0f)));
        manager_->getRootSceneNode()->addChild(node.get());
        node->CreateBuffers();
        node->SetMaterial(Ref<video::CMaterial>(new video::CMaterial(renderer_, 0)));
        node->SetEmitter(Ref<CParticleEmitter>(new CPointEmitter(vector3df(0.0f, 0.0f, 0.0f))));
        node->SetDirection(vector3df(0.0f, 0.0f, 0.0f));
        node->SetMinColor(colour);
        node->SetMaxColor(colour);
        node->SetWidth(0.5f);
        node->SetHeight(0.5f);
        node->SetMinEmitRate(1);
        node->SetMaxEmitRate(1);
        node->SetMinLifetime(100000);
        node->SetMaxLifetime(100000);
        return node;
    }

    Ref<video::CMaterialRenderer> renderer_;
    Ref<CGameSceneManager> manager_;
};

TEST_F(ParticleSystemGL, TwoSystemsDrawTheirParticlesThroughTheLayers) {
    Ref<scene::CCameraSceneNode> camera(
        new scene::CCameraSceneNode(-1, vector3df(0.0f, 0.0f, 2.0f), vector3df(0.0f, 0.0f, 0.0f)));
    manager_->getRootSceneNode()->addChild(camera.get());
    manager_->setCurrentCamera(camera.get());
    Ref<CParticleSystemSceneNode> red = System(vector3df(0.0f, 0.0f, 0.0f), {255, 0, 0, 255});
    Ref<CParticleSystemSceneNode> green = System(vector3df(0.6f, 0.0f, 0.0f), {0, 255, 0, 255});

    // The generic layer clears to its default black over the frame's colour.
    driver->setClearColor(video::SColor(0, 0, 255, 255));
    manager_->advanceAnimation(0, 16.0f);
    EXPECT_EQ(red->GetParticleCount(), 1u);
    EXPECT_EQ(green->GetParticleCount(), 1u);
    manager_->drawAll(nullptr, 0);
    driver->commitRenderTarget();

    EXPECT_EQ(readPixel(kSize / 2, kSize / 2), 0xFF0000FFu);
    EXPECT_EQ(readPixel(1, 1), kBlack);
    // The green quad lies right of the red one on the centre row.
    bool greenSeen = false;
    for (int x = kSize / 2; x < kSize; ++x) {
        greenSeen = greenSeen || readPixel(x, kSize / 2) == 0xFF00FF00u;
    }
    EXPECT_TRUE(greenSeen);

    // A hidden system registers nothing and leaves the frame to the other.
    red->setVisible(false);
    manager_->drawAll(nullptr, 0);
    driver->commitRenderTarget();
    EXPECT_EQ(readPixel(kSize / 2, kSize / 2), kBlack);

    red->remove();
    green->remove();
    camera->remove();
}

}  // namespace
