// Test support for the effect pack: packs written by the pack writer, served
// from memory as "effects.bin" to an effect library over the null driver.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kqtools/effect_pack_writer.h"
#include "particle_effect_library.h"
#include "vertix/io/file_system.h"
#include "vertix/io/memory_read_file.h"
#include "vertix/scene/scene_culler.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/video/null_driver.h"

namespace effect_pack_test {

// Maps names to byte vectors and logs each open request, so a test can check both what was served
// and what was asked for.
class CPackFiles : public vertix::io::CFileSystem {
public:
    CPackFiles() : vertix::io::CFileSystem(nullptr) {}
    void add(const std::string& name, std::vector<uint8_t> bytes) {
        mFiles[name] = std::move(bytes);
    }
    vertix::Ref<vertix::io::IReadFile> createAndOpenFile(const char* name) override {
        // Logged before the lookup, so that requests for absent files show up too.
        opened.push_back(name != nullptr ? name : "");
        auto found = mFiles.find(name != nullptr ? name : "");
        if (found == mFiles.end()) {
            return {};
        }
        // Each open gets its own copy, which leaves the stored bytes intact for later opens. The
        // extra byte keeps the allocation from being empty; the size passed on leaves it out.
        auto* copy = new uint8_t[found->second.size() + 1];
        // An empty vector may have a null data pointer, which memcpy must not be given.
        if (!found->second.empty()) {
            std::memcpy(copy, found->second.data(), found->second.size());
        }
        return vertix::io::createMemoryReadFile(copy, static_cast<int64_t>(found->second.size()),
                                                name, true);
    }

    // Every name asked for, in order.
    std::vector<std::string> opened;

private:
    std::map<std::string, std::vector<uint8_t>> mFiles;
};

class EffectPackTest : public ::testing::Test {
protected:
    // Built from the bottom up: the scene needs the driver and files, and the library needs the
    // scene.
    void SetUp() override {
        driver = new vertix::video::CNullDriver(nullptr, 64, 64);
        files = new CPackFiles();
        scene = new vertix::scene::CSceneManager(
            driver.get(), files.get(), new vertix::scene::CSceneGraphTraversalBasedCuller<>());
        library = std::make_unique<CParticleEffectLibrary>();
        library->SetSceneManager(scene.get());
    }
    void TearDown() override {
        // Taken down in reverse, the library before the scene it was given. The pack file instance
        // is reached through a static accessor and not held by the fixture, so it is deleted by
        // hand.
        library.reset();
        delete CEffectPackFile::GetInstance();
        scene = nullptr;
        files = nullptr;
        driver = nullptr;
    }

    // Writes the pack as "effects.bin" and loads it at `detail`.
    int load(const kqtools::EffectPack& pack, int32_t detail = 0) {
        return loadBytes(kqtools::BuildEffectPack(pack), detail);
    }
    int loadBytes(std::vector<uint8_t> bytes, int32_t detail = 0) {
        // A second load in the same test replaces the bytes under this name.
        files->add("effects.bin", std::move(bytes));
        return library->LoadPack("effects.bin", nullptr, true, detail);
    }
    // The first system of the named template.
    CParticleSystemSceneNode* system(const std::string& effect, size_t index = 0) {
        // Null when the template, its node or the index is missing. The result is a borrowed
        // pointer: the local reference to the effect ends on return.
        std::shared_ptr<CParticleEffect> found = library->GetTemplate(effect);
        if (found == nullptr || found->GetNode() == nullptr ||
            found->GetNode()->GetSystems().size() <= index) {
            return nullptr;
        }
        return found->GetNode()->GetSystems()[index].get();
    }

    // The effect is named "fx", so system("fx") finds its only system after a load.
    static kqtools::EffectPack onePack(uint32_t version, const kqtools::EffectPackSystem& s) {
        kqtools::EffectPack pack;
        pack.version = version;
        pack.effects = {{"fx", {s}, std::nullopt}};
        return pack;
    }

    vertix::Ref<vertix::video::CNullDriver> driver;
    vertix::Ref<CPackFiles> files;
    vertix::Ref<vertix::scene::CSceneManager> scene;
    std::unique_ptr<CParticleEffectLibrary> library;
};

}  // namespace effect_pack_test
