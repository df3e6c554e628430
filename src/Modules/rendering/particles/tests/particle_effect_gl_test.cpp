// A burst of sparks from the effect pack drawn by the game scene manager on a
// real OpenGL ES 3.0 context: the pack is written by the pack writer, loaded
// by the effect library, and a copy of the effect is played from a fixed
// seed of the engine's generator for a few frames. The effect node registers
// once and draws its systems itself; the frame is compared with a golden
// picture (VERTIX_WRITE_GOLDEN=1 writes it anew).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effect_pack_fixture.h"
#include "game_scene_culler.h"
#include "game_scene_manager.h"
#include "gl_programmable_fixture.h"
#include "scene_gl_support.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/timer.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"

namespace {

using vertix::Ref;
using vertix::core::vector3df;
using vertix::video::test::kSize;
namespace video = vertix::video;

class ParticleEffectGL : public video::test::GLProgrammableFixture {
protected:
    ParticleEffectGL() : GLProgrammableFixture("particle-effect-gl") {}

    void SetUp() override {
        GLProgrammableFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // Vertex colours alone: the picture shows where the particles are and
        // the colour their track gives them.
        kqtools::ShaderPakWriter writer;
        writer.addSource("GLSL/spark.vert",
                         "attribute vec4 Position;\nattribute vec4 Color0;\n"
                         "uniform mat4 WorldViewProjectionMatrix;\nvarying vec4 vColor;\n"
                         "void main() {\n  vColor = Color0;\n"
                         "  gl_Position = WorldViewProjectionMatrix * Position;\n}\n");
        writer.addSource("GLSL/spark.frag",
                         "precision mediump float;\nvarying vec4 vColor;\n"
                         "void main() { gl_FragColor = vColor; }\n");
        addShaderVariant(writer, "spark", "GLSL/spark.vert", "GLSL/spark.frag");
        ASSERT_TRUE(writer.write(pakRoot_));
        Ref<video::IShader> shader = createShader("spark");
        ASSERT_NE(shader, nullptr) << logger_->all();
        renderer_ = onePassRenderer(shader, {});
        files_ = new effect_pack_test::CPackFiles();
        manager_ = new CGameSceneManager(driver.get(), files_.get(), new CGameSceneCuller());
        library_ = std::make_unique<CParticleEffectLibrary>();
        library_->SetSceneManager(manager_.get());
    }
    void TearDown() override {
        library_.reset();
        delete CEffectPackFile::GetInstance();
        manager_ = nullptr;
        files_ = nullptr;
        renderer_ = nullptr;
        GLProgrammableFixture::TearDown();
    }

    Ref<video::CMaterialRenderer> renderer_;
    Ref<effect_pack_test::CPackFiles> files_;
    Ref<CGameSceneManager> manager_;
    std::unique_ptr<CParticleEffectLibrary> library_;
};

TEST_F(ParticleEffectGL, BurstOfSparksDrawsThroughTheEffectNode) {
    kqtools::EffectPackSystem sparks;
    sparks.name = "0sparks";
    sparks.emitterType = 2;
    sparks.emitter = {0.0f, 0.0f, 0.0f, 0.0f, 0.05f};
    sparks.direction = {0.0f, 0.0f, 0.002f};
    sparks.speedVariation = 50;
    sparks.spreadX = 80;
    sparks.spreadY = 80;
    sparks.minRate = 300;
    sparks.maxRate = 300;
    sparks.minDuration = 100;
    sparks.maxDuration = 100;
    sparks.width = 0.25f;
    sparks.height = 0.25f;
    sparks.minLifetime = 2000;
    sparks.maxLifetime = 2000;
    sparks.minColor = {255, 220, 60, 255};
    sparks.maxColor = {255, 255, 160, 255};
    sparks.colorTrack = std::vector<kqtools::EffectPackColorKey>{
        {0.0f, {}}, {0.05f, {}}, {0.3f, {255.0f, 40.0f, 0.0f, 255.0f}}};
    kqtools::EffectPackAffector gravity;
    gravity.vector = {0.0f, 0.0f, -0.004f};
    sparks.affectors = {gravity};
    kqtools::EffectPack pack;
    pack.effects = {{"hit_sparks", {sparks}, std::nullopt}};
    files_->add("effects.bin", kqtools::BuildEffectPack(pack));
    ASSERT_EQ(library_->LoadPack("effects.bin", nullptr, true, 0), 0);

    Ref<vertix::scene::CCameraSceneNode> camera(new vertix::scene::CCameraSceneNode(
        -1, vector3df(0.0f, -3.0f, 0.3f), vector3df(0.0f, 0.0f, 0.3f)));
    camera->setUpVector(vector3df(0.0f, 0.0f, 1.0f));
    camera->setAspect(1.0f);
    manager_->getRootSceneNode()->addChild(camera.get());
    manager_->setCurrentCamera(camera.get());

    vertix::CRandomizer::setSeed(4242);
    std::srand(3);
    std::shared_ptr<CParticleEffect> effect = library_->CreateEffect("hit_sparks");
    ASSERT_NE(effect, nullptr);
    effect->SetParent(manager_->getRootSceneNode());
    effect->GetNode()->SetBox({vector3df(-80.0f), vector3df(80.0f)});
    CParticleSystemSceneNode* system = effect->GetNode()->GetSystems()[0].get();
    // The pack's material is a built-in renderer this context does not have;
    // the vertex-colour one stands in, at its only technique.
    system->SetMaterial(Ref<video::CMaterial>(new video::CMaterial(renderer_, 0)));
    system->SetTechniqueIndex(0);

    vertix::CTimer::stop();
    for (uint64_t frame = 1; frame <= 12; ++frame) {
        vertix::CTimer::setTime(frame * 33);
        manager_->advanceAnimation(0, 33.0f);
    }
    vertix::CTimer::start();
    // The burst is over: no new particles, but those thrown still fly.
    EXPECT_TRUE(effect->IsOneShot());
    EXPECT_TRUE(effect->HasParticles());
    EXPECT_FALSE(effect->IsFinished());
    EXPECT_GT(system->GetParticleCount(), 20u);

    driver->setClearColor(video::SColor(0, 0, 0, 255));
    manager_->drawAll(nullptr, 0);
    driver->commitRenderTarget();
    const std::vector<uint32_t> pixels = screenshot();
    size_t lit = 0;
    for (uint32_t p : pixels) {
        lit += (p & 0xFFFFFFu) != 0;
    }
    EXPECT_GT(lit, 40u);
    video::test::ExpectLikeGolden(std::string(KQ_PARTICLES_TEST_DATA) + "/effect_burst.png", pixels,
                                  kSize, kSize, kSize * kSize / 100);
    effect->SetParent(nullptr);
    camera->remove();
}

}  // namespace
