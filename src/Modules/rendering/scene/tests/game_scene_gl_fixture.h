// The game scene manager over the programmable driver of a real OpenGL ES
// context, with the flat-colour renderer; the layers are read from a text
// the test gives.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "game_scene_manager.h"
#include "scene_gl_support.h"
#include "vertix/io/read_file.h"
#include "vertix/scene/scene_culler.h"

class GameSceneGLFixture : public vertix::video::test::GLFlatColourFixture {
protected:
    explicit GameSceneGLFixture(const char* name) : GLFlatColourFixture(name) {}

    void SetUp() override {
        GLFlatColourFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        manager_ = vertix::Ref<CGameSceneManager>(new CGameSceneManager(
            driver.get(), nullptr, new vertix::scene::CSceneGraphTraversalBasedCuller()));
    }
    void TearDown() override {
        manager_ = nullptr;
        GLFlatColourFixture::TearDown();
    }

    void loadLayers(const std::string& layers) {
        vertix::Ref<vertix::io::IReadFile> file = vertix::io::createMemoryReadFile(
            layers.data(), static_cast<int64_t>(layers.size()), "SceneManager.xml", false);
        manager_->loadLayerSettings(nullptr, file.get());
    }

    vertix::Ref<CGameSceneManager> manager_;
};
