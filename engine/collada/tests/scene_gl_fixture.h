// A real OpenGL ES context with a scene-file manager and a scene manager for
// tests that write a scene file, build it and draw it through its camera.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "gl_programmable_fixture.h"
#include "shader_pak/shader_pak_writer.h"
#include "vertix/collada/binary_resource_file_manager.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_culler.h"
#include "vertix/scene/scene_manager.h"

namespace vertix::collada::test {

// The effect "flat" of a scene source: the shader "flat" (see
// SceneFileGLFixture::addFlatShader) with the material's Tint.
inline constexpr const char* kFlatEffectSource = R"(  <effect id="flat">
    <programmable>
      <param name="Tint" type="colorf">1 1 1 1</param>
      <technique name="main">
        <pass>
          <vertex shader="flat"/>
          <fragment shader="flat">
            <bind shader_parameter="Tint" parameter="Tint"/>
          </fragment>
        </pass>
      </technique>
    </programmable>
  </effect>
)";

class SceneFileGLFixture : public video::test::GLProgrammableFixture {
protected:
    using GLProgrammableFixture::GLProgrammableFixture;

    void SetUp() override {
        GLProgrammableFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        files_ = Ref<CBinaryResourceFileManager>(new CBinaryResourceFileManager(nullptr));
        files_->setFileSystem(fileSystem_.get());
        scenes_ = Ref<scene::CSceneManager>(new scene::CSceneManager(
            driver.get(), nullptr, new scene::CSceneGraphTraversalBasedCuller()));
    }

    void TearDown() override {
        releaseScenes();
        files_ = nullptr;
        GLProgrammableFixture::TearDown();
    }

    // Drops every node and the scene manager (before the files they read).
    void releaseScenes() {
        if (scenes_) {
            scenes_->getRootSceneNode()->removeAllNow();
        }
        scenes_ = nullptr;
    }

    // Adds the shader "flat" (GLSL/flat.vert and GLSL/flat.frag) to `shaders`.
    static void addFlatShader(kqtools::ShaderPakWriter& shaders, const char* vertex,
                              const char* fragment) {
        shaders.addSource("GLSL/flat.vert", vertex);
        shaders.addSource("GLSL/flat.frag", fragment);
        addShaderVariant(shaders, "flat", "GLSL/flat.vert", "GLSL/flat.frag");
    }

    // Writes `bytes` as the file `name` in the file system's folder.
    void writeSceneFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        FILE* out = std::fopen((pakRoot_ + "/" + name).c_str(), "wb");
        ASSERT_NE(out, nullptr);
        const size_t written = std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
        ASSERT_EQ(written, bytes.size());
    }

    // Puts `root` in the scene and looks through its camera `camera`; false
    // (with a failure) when it has none.
    bool lookThrough(CRootSceneNode* root, const char* camera) {
        scene::ISceneNode* eye = root->findCamera(camera);
        EXPECT_NE(eye, nullptr);
        if (eye == nullptr) {
            return false;
        }
        scenes_->getRootSceneNode()->addChild(root);
        scenes_->setCurrentCamera(static_cast<scene::ICameraSceneNode*>(eye));
        return true;
    }

    // Draws one frame without clearing: a shader is linked at its first
    // draw, so that the frames that follow are all drawn the same way.
    void drawLinkingFrame() {
        scenes_->advanceAnimation(0, 0.0f);
        scenes_->drawFrame(nullptr, false, true);
        driver->commitRenderTarget();
    }

    // Clears to the tests' dark blue and draws one frame of the scene,
    // `elapsedMs` after the last one.
    void drawSceneFrame(float elapsedMs = 16.0f) {
        driver->setClearColor(video::SColor(20, 30, 60, 255));
        driver->clearBuffers(video::ECB_COLOR | video::ECB_DEPTH);
        scenes_->advanceAnimation(0, elapsedMs);
        scenes_->drawFrame(nullptr, false, true);
        driver->commitRenderTarget();
    }

    // Copies the kSize square `pixels` into place `frame` of `strip`, a row
    // of `frames` such squares side by side.
    static void putFrame(std::vector<uint32_t>& strip, int frames, int frame,
                         const std::vector<uint32_t>& pixels) {
        using video::test::kSize;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                strip[size_t(y) * size_t(frames) * kSize + size_t(frame) * kSize + x] =
                    pixels[size_t(y) * kSize + x];
            }
        }
    }

    Ref<CBinaryResourceFileManager> files_;
    Ref<scene::CSceneManager> scenes_;
};

}  // namespace vertix::collada::test
