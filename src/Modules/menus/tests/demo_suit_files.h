// The demo's suit models and the hero's clips for the shop's tests.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kqtools/bdae_source.h"
#include "scene_file_fixture.h"
#include "vertix/animation/animator_factory.h"
#include "vertix/animation/track_handler.h"
#include "vertix/collada/collada_factory.h"

// The demo's suit models and the hero's clips, compiled by our writer into a
// memory file system that the process-wide scene-file manager reads.
class DemoSuitFiles {
public:
    DemoSuitFiles() {
        // The hooks and the animator creators are process-wide, so they are saved before the two
        // install calls below can replace them.
        savedHooks_ = vertix::collada::CBinaryResourceFileManager::getHooks();
        savedCreator_ = vertix::collada::CColladaFactory::getAnimatorCreator();
        savedOfKind_ = vertix::collada::CColladaFactory::getAnimatorOfKindCreator();
        vertix::collada::installTrackHandlers();
        vertix::collada::installAnimators();
        files_ = vertix::Ref<vertix::collada::test::CMemoryFileSystem>(
            new vertix::collada::test::CMemoryFileSystem());
        manager_ = vertix::Ref<vertix::collada::CBinaryResourceFileManager>(
            new vertix::collada::CBinaryResourceFileManager(nullptr));
        // The manager reads from the memory files, so it is given them before the first model is
        // added.
        manager_->setFileSystem(files_.get());
        // Each name is both the source to compile, such as hero.scene.xml, and the file the tests
        // load, hero.bdae.
        for (const char* name : {"suit_classic", "suit_stealth", "hero"}) {
            Add(std::string(name) + ".bdae", std::string(name) + ".scene.xml");
        }
    }
    // The manager goes before the files it reads from, and the saved creators and hooks come back
    // last, so later tests in the same program find what was there before.
    ~DemoSuitFiles() {
        manager_.reset();
        files_.reset();
        vertix::collada::CColladaFactory::setAnimatorCreators(savedCreator_, savedOfKind_);
        vertix::collada::CBinaryResourceFileManager::setHooks(savedHooks_);
    }

private:
    // A failed assertion leaves only this function: the test is marked as failed, that model is
    // missing, and the constructor goes on with the next name. A source that cannot be opened
    // gives an empty text, which is then left to the parser to judge.
    void Add(const std::string& name, const std::string& source) {
        std::ifstream in(std::string(KQ_DEMO_CONTENT_DIR) + "/" + source, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        kqtools::BdaeScene scene;
        std::string error;
        ASSERT_TRUE(kqtools::parseBdaeSource(text.str(), name, scene, &error)) << error;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(kqtools::writeBdaeScene(scene, {}, bytes, &error)) << error;
        files_->add(name, std::move(bytes));
    }
    vertix::Ref<vertix::collada::test::CMemoryFileSystem> files_;
    vertix::Ref<vertix::collada::CBinaryResourceFileManager> manager_;
    vertix::collada::SBinaryFileHooks savedHooks_;
    vertix::collada::CColladaFactory::AnimatorCreator savedCreator_ = nullptr;
    vertix::collada::CColladaFactory::AnimatorOfKindCreator savedOfKind_ = nullptr;
};
