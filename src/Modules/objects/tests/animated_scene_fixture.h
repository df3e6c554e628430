// Scene files with animations, compiled by our writer from readable sources
// into the memory file system of the engine's scene-file fixture, with the
// engine's track handlers and animators installed for the test and the
// previous ones put back after it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kqtools/bdae_source.h"
#include "scene_file_fixture.h"
#include "vertix/animation/animator_factory.h"
#include "vertix/animation/track_handler.h"
#include "vertix/collada/collada_factory.h"

class AnimatedSceneFileTest : public vertix::collada::test::SceneFileTest {
protected:
    void SetUp() override {
        SceneFileTest::SetUp();
        savedHooks_ = vertix::collada::CBinaryResourceFileManager::getHooks();
        savedCreator_ = vertix::collada::CColladaFactory::getAnimatorCreator();
        savedOfKind_ = vertix::collada::CColladaFactory::getAnimatorOfKindCreator();
        vertix::collada::installTrackHandlers();
        vertix::collada::installAnimators();
    }
    void TearDown() override {
        vertix::collada::CColladaFactory::setAnimatorCreators(savedCreator_, savedOfKind_);
        vertix::collada::CBinaryResourceFileManager::setHooks(savedHooks_);
        SceneFileTest::TearDown();
    }

    // Compiles a readable scene source into the file system under `name`.
    void addScene(const char* name, const std::string& source) {
        kqtools::BdaeScene scene;
        std::string error;
        ASSERT_TRUE(kqtools::parseBdaeSource(source, name, scene, &error)) << error;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(kqtools::writeBdaeScene(scene, {}, bytes, &error)) << error;
        fileSystem_->add(name, std::move(bytes));
    }

private:
    vertix::collada::SBinaryFileHooks savedHooks_;
    vertix::collada::CColladaFactory::AnimatorCreator savedCreator_ = nullptr;
    vertix::collada::CColladaFactory::AnimatorOfKindCreator savedOfKind_ = nullptr;
};
