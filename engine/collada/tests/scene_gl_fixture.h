// A real OpenGL ES context with a scene-file manager and a scene manager for
// tests that write a scene file, build it and draw it through its camera.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "gl_programmable_fixture.h"
#include "vertix/collada/binary_resource_file_manager.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_culler.h"
#include "vertix/scene/scene_manager.h"

namespace vertix::collada::test {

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

    // Clears to the tests' dark blue and draws one frame of the scene.
    void drawSceneFrame() {
        driver->setClearColor(video::SColor(20, 30, 60, 255));
        driver->clearBuffers(video::ECB_COLOR | video::ECB_DEPTH);
        scenes_->advanceAnimation(0, 16.0f);
        scenes_->drawFrame(nullptr, false, true);
        driver->commitRenderTarget();
    }

    Ref<CBinaryResourceFileManager> files_;
    Ref<scene::CSceneManager> scenes_;
};

}  // namespace vertix::collada::test
