// Test support for objects over real scene files: a memory file system and
// resource-file manager (the engine's scene-file fixture) with the engine's
// track handlers and animators installed, and scene files compiled there by
// our writer from readable sources.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kqtools/bdae_source.h"
#include "scene_file_fixture.h"
#include "vertix/animation/animator_factory.h"
#include "vertix/animation/track_handler.h"
#include "vertix/collada/collada_factory.h"

class ObjectSceneFileTest : public vertix::collada::test::SceneFileTest {
protected:
    void SetUp() override {
        SceneFileTest::SetUp();
        savedCreator_ = vertix::collada::CColladaFactory::getAnimatorCreator();
        savedOfKind_ = vertix::collada::CColladaFactory::getAnimatorOfKindCreator();
        vertix::collada::installTrackHandlers();
        vertix::collada::installAnimators();
    }
    void TearDown() override {
        vertix::collada::CColladaFactory::setAnimatorCreators(savedCreator_, savedOfKind_);
        SceneFileTest::TearDown();
    }
    // Compiles the source into the file system under `name`.
    void AddScene(const std::string& name, const std::string& source) {
        kqtools::BdaeScene scene;
        std::string error;
        ASSERT_TRUE(kqtools::parseBdaeSource(source, name, scene, &error)) << error;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(kqtools::writeBdaeScene(scene, {}, bytes, &error)) << error;
        fileSystem_->add(name, std::move(bytes));
    }

private:
    vertix::collada::CColladaFactory::AnimatorCreator savedCreator_ = nullptr;
    vertix::collada::CColladaFactory::AnimatorOfKindCreator savedOfKind_ = nullptr;
};
