// A real OpenGL ES context with a scene-file manager and a scene manager for
// tests that write a scene file, build it and draw it through its camera.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "gl_programmable_fixture.h"
#include "kqtools/bdae_scene.h"
#include "shader_pak/shader_pak_writer.h"
#include "vertix/collada/binary_resource_file_manager.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_culler.h"
#include "vertix/scene/scene_manager.h"

namespace vertix::collada::test {

// A scene source's programmable effect `id` of one pass through the shader
// `id`: the param elements `params`, the bind elements `vertexBinds` of the
// vertex stage (none: an empty vertex element) and `fragmentBinds` of the
// fragment stage.
inline std::string programmableEffectSource(const std::string& id, const std::string& params,
                                            const std::string& vertexBinds,
                                            const std::string& fragmentBinds) {
    std::string source = "  <effect id=\"" + id + "\">\n    <programmable>\n" + params +
                         "      <technique name=\"main\">\n        <pass>\n";
    if (vertexBinds.empty()) {
        source += "          <vertex shader=\"" + id + "\"/>\n";
    } else {
        source +=
            "          <vertex shader=\"" + id + "\">\n" + vertexBinds + "          </vertex>\n";
    }
    return source + "          <fragment shader=\"" + id + "\">\n" + fragmentBinds +
           "          </fragment>\n        </pass>\n      </technique>\n    </programmable>\n"
           "  </effect>\n";
}

// The white Tint every effect here starts from, and its binding.
inline constexpr const char* kTintParam =
    "      <param name=\"Tint\" type=\"colorf\">1 1 1 1</param>\n";
inline constexpr const char* kTintBind =
    "            <bind shader_parameter=\"Tint\" parameter=\"Tint\"/>\n";

// The effect "flat" of a scene source: the shader "flat" (see
// SceneFileGLFixture::addFlatShader) with the material's Tint.
inline const std::string kFlatEffectSource =
    programmableEffectSource("flat", kTintParam, "", kTintBind);

// The skinning effect "skin<joints>": the shader of that name (see
// SceneFileGLFixture::addSkinningShaders) with the material's Tint, a joint
// array of `joints` identities and the weight mask.
inline std::string skinningEffectSource(int joints) {
    std::string identities;
    for (int j = 0; j < joints; ++j) {
        identities += j == 0 ? "        " : "  ";
        identities += "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1";
    }
    const std::string count = std::to_string(joints);
    return programmableEffectSource(
        "skin" + count,
        std::string(kTintParam) + "      <param name=\"BoneMatrices\" type=\"float4x4\" count=\"" +
            count + "\">\n" + identities + "\n      </param>\n" +
            "      <param name=\"WeightMask\" type=\"float4\">0 0 0 0</param>\n",
        "            <bind shader_parameter=\"BoneMatrices\" parameter=\"BoneMatrices\"/>\n"
        "            <bind shader_parameter=\"WeightMask\" parameter=\"WeightMask\"/>\n",
        kTintBind);
}

// The camera "eye" of a scene source, 3 units in front of the origin and
// looking at it along z, and the opening of the visual scene "main" with
// the camera's node first; the scene's other nodes follow.
inline constexpr const char* kEyeSceneOpening =
    R"(  <camera id="eye" fov="1.2" aspect="1" znear="0.5" zfar="50" look="0 0 1"/>
  <visual_scene id="main" name="main">
    <node id="eye" name="eye" position="0 0 -3">
      <instance_camera url="#eye"/>
    </node>
)";

// The fragment shader of a "flat" shader whose vertex shader passes `lit`
// (how squarely the surface faces the view): the tint times `shading`.
inline std::string litTintFragmentShader(const char* shading) {
    return std::string(R"(
precision mediump float;
uniform vec4 Tint;
varying float lit;
VERTIX_ALPHA_REF_UNIFORM
void main() {
    vec4 color = Tint;
    color.rgb *= )") +
           shading + R"(;
    VERTIX_ALPHA_TEST(color.a)
    gl_FragColor = color;
}
)";
}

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
    static void addFlatShader(kqtools::ShaderPakWriter& shaders, const std::string& vertex,
                              const std::string& fragment) {
        shaders.addSource("GLSL/flat.vert", vertex);
        shaders.addSource("GLSL/flat.frag", fragment);
        addShaderVariant(shaders, "flat", "GLSL/flat.vert", "GLSL/flat.frag");
    }

    // Adds the skinning shaders "skin1" and "skin2" to `shaders`: the vertex
    // shader `vertex` with its joint array JOINTS long, and the fragment
    // shader of "flat".
    static void addSkinningShaders(kqtools::ShaderPakWriter& shaders, const char* vertex) {
        for (const char* joints : {"1", "2"}) {
            std::string source = vertex;
            for (size_t at = source.find("JOINTS"); at != std::string::npos;
                 at = source.find("JOINTS")) {
                source.replace(at, 6, joints);
            }
            const std::string name = std::string("skin") + joints;
            shaders.addSource("GLSL/" + name + ".vert", source);
            addShaderVariant(shaders, name, "GLSL/" + name + ".vert", "GLSL/flat.frag");
        }
    }

    // Turns every material of `source` to the effect `effect`.
    static void useEffect(kqtools::BdaeScene& source, const std::string& effect) {
        for (kqtools::BdaeMaterial& material : source.materials) {
            material.effect = "#" + effect;
            for (size_t i = 0; i < source.effects.size(); ++i) {
                if (source.effects[i].id == effect) {
                    material.effectIndex = static_cast<int32_t>(i);
                }
            }
        }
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
