// The visual manager's texture residency against the engine's texture
// manager: textures read from files made here (a TGA, a KTX chain) and
// render targets, on a driver whose textures count their uploads, so that
// what was given back (no data, no storage) and what came back shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "settings_manager.h"
#include "temp_sandbox.h"
#include "texture_loading_fixtures.h"
#include "vertix/io/file_system.h"
#include "vertix/video/texture_manager.h"
#include "visual_manager.h"

namespace {

using vertix::video::ITexture;
using TexturePtr = boost::intrusive_ptr<ITexture>;
using vertix::video::loadtest::Bytes;

class VisualResidencyTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = platform::testing::MakeTempFolder("visual-residency");
        ASSERT_FALSE(folder_.empty());
        settings_ = std::make_unique<CSettingsManager>();
        driver_ = std::make_unique<vertix::video::loadtest::CCountingDriver>();
        textures_ = driver_->getTextureManager();
        ASSERT_NE(textures_, nullptr);
        // The textures' files are read, and read again, from the folder.
        vertix::Ref<vertix::io::CFileSystem> files(new vertix::io::CFileSystem(nullptr));
        ASSERT_TRUE(files->addFolderArchive(folder_.c_str(), false, false));
        textures_->setFileSystem(files.get());
        visual_ = std::make_unique<CVisualManager>();
        visual_->SetVideoDriver(driver_.get());
    }
    void TearDown() override {
        visual_.reset();
        textures_->removeAllTextures();
        driver_.reset();
        settings_.reset();
        std::filesystem::remove_all(folder_);
    }

    void Profile(bool whenBreak, bool whenShowUI, bool idleWhenBoss) {
        auto table = std::make_unique<CParamGroupSet>();
        CParamBlock& device = table->GetOrCreateGroup("Device");
        device.SetBool(FixedString128("FreeTexturesWhenBreak"), whenBreak);
        device.SetBool(FixedString128("FreeSceneTexturesWhenShowUI"), whenShowUI);
        device.SetBool(FixedString128("FreeIdleTexturesWhenBossBattle"), idleWhenBoss);
        settings_->AdoptTable("DeviceProfile", std::move(table));
        visual_->Init();
    }

    // Writes the file into the folder; answers its name there.
    std::string Write(const std::string& name, const Bytes& bytes) {
        const std::string path = folder_ + "/" + name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return name;
    }

    // A one-level texture read from a TGA file under `name`, uploaded.
    TexturePtr FileTexture(const std::string& name) {
        TexturePtr texture = textures_->getTexture(
            Write(name + ".tga", vertix::video::loadtest::tgaImage(4, 4)).c_str(), name.c_str());
        EXPECT_NE(texture, nullptr) << name;
        if (texture != nullptr) {
            texture->upload(0);
        }
        return texture;
    }
    // A mip-mapped texture read from a KTX chain under `name`, uploaded.
    TexturePtr ChainTexture(const std::string& name) {
        TexturePtr texture = textures_->getTexture(
            Write(name + ".ktx", vertix::video::loadtest::ktxChain(8)).c_str(), name.c_str());
        EXPECT_NE(texture, nullptr) << name;
        if (texture != nullptr) {
            EXPECT_GT(texture->getLevelCount(), 1u);
            texture->upload(0);
        }
        return texture;
    }
    // A render target: storage only, nothing to read back from.
    TexturePtr Target(const std::string& name) {
        TexturePtr texture =
            textures_->createEmptyTexture({4, 4}, name.c_str(), vertix::video::EPF_A8R8G8B8, false);
        EXPECT_NE(texture, nullptr) << name;
        if (texture != nullptr) {
            texture->upload(0);
        }
        return texture;
    }

    static bool Resident(const TexturePtr& texture) {
        return texture->isBound() || texture->getData() != nullptr;
    }

    std::string folder_;
    std::unique_ptr<CSettingsManager> settings_;
    std::unique_ptr<vertix::video::loadtest::CCountingDriver> driver_;
    vertix::video::CTextureManager* textures_ = nullptr;
    std::unique_ptr<CVisualManager> visual_;
};

}  // namespace

// Which textures a freeing call gives back, with and without the render
// targets, and what comes back: files are read again, render targets get
// their storage back (never read), the fog-of-war map never goes; loads are
// deferred again afterwards.
TEST_F(VisualResidencyTest, SceneTexturesGoAndComeBackByTheirNames) {
    Profile(true, false, false);
    struct Texture {
        const char* name;
        TexturePtr texture;
        bool freedWithTargets;
        bool freedWithout;
    };
    std::vector<Texture> table = {
        {"chain_plain", ChainTexture("chain_plain"), true, true},
        {"city_atlas", FileTexture("city_atlas"), true, false},
        {"plain", FileTexture("plain"), false, false},
        {"RTA_FOGOFWAR_PP_MAP", Target("RTA_FOGOFWAR_PP_MAP"), false, false},
        {"RTA_FOGOFWAR_PP_MAP_2", Target("RTA_FOGOFWAR_PP_MAP_2"), true, false},
        {"RTA_SHADOW", Target("RTA_SHADOW"), true, false},
        {"X_RTA_MIDDLE", Target("X_RTA_MIDDLE"), false, false},
    };
    vertix::video::CTextureLoader* loader = textures_->getLoader();
    ASSERT_NE(loader, nullptr);
    for (bool withTargets : {true, false}) {
        SCOPED_TRACE(withTargets ? "with render targets" : "without render targets");
        for (const Texture& row : table) {
            ASSERT_TRUE(Resident(row.texture)) << row.name;
        }
        visual_->FreeSceneTextures(true, withTargets);
        EXPECT_FALSE(loader->isDeferredLoading());
        for (const Texture& row : table) {
            const bool freed = withTargets ? row.freedWithTargets : row.freedWithout;
            EXPECT_EQ(Resident(row.texture), !freed) << row.name;
        }
        visual_->FreeSceneTextures(false, withTargets);
        EXPECT_TRUE(loader->isDeferredLoading());
        EXPECT_EQ(visual_->GetFreedSceneTextureCount(), 0u);
        for (const Texture& row : table) {
            EXPECT_TRUE(Resident(row.texture)) << row.name << " did not come back";
        }
    }
}

// With both scene flags off nothing goes in either direction; the frame is
// drawn only after a reload that ran.
TEST_F(VisualResidencyTest, WithoutTheFlagsNothingGoes) {
    Profile(false, false, true);
    int frames = 0;
    visual_->SetSceneFrameDrawer([&] { ++frames; });
    TexturePtr chain = ChainTexture("chain");
    visual_->FreeSceneTextures(true, true);
    EXPECT_TRUE(Resident(chain));
    visual_->FreeSceneTextures(false, true);
    EXPECT_EQ(frames, 0);
    EXPECT_TRUE(textures_->getLoader()->isDeferredLoading());

    Profile(false, true, false);
    visual_->FreeSceneTextures(true, false);
    EXPECT_FALSE(Resident(chain));
    visual_->FreeSceneTextures(false, false);
    EXPECT_TRUE(Resident(chain));
    EXPECT_EQ(frames, 1);
}

// A boss battle gives back the textures named with "vehicle_", "npc_" or
// "enemy_" anywhere, and only with its flag.
TEST_F(VisualResidencyTest, IdleTexturesGoForABossBattle) {
    const struct {
        const char* name;
        bool freed;
    } rows[] = {{"vehicle_car", true}, {"big_vehicle_truck", true}, {"vehicleX", false},
                {"npc_walker", true},  {"enemy_thug", true},        {"hero", false}};
    std::vector<TexturePtr> loaded;
    for (const auto& row : rows) {
        loaded.push_back(FileTexture(row.name));
    }
    Profile(false, false, false);
    visual_->FreeIdleTextures();
    EXPECT_EQ(visual_->GetFreedIdleTextureCount(), 0u);

    Profile(false, false, true);
    visual_->FreeIdleTextures();
    EXPECT_EQ(visual_->GetFreedIdleTextureCount(), 4u);
    EXPECT_FALSE(textures_->getLoader()->isDeferredLoading());
    for (size_t i = 0; i < loaded.size(); ++i) {
        EXPECT_EQ(Resident(loaded[i]), !rows[i].freed) << rows[i].name;
    }
    visual_->ReloadIdleTextures();
    EXPECT_EQ(visual_->GetFreedIdleTextureCount(), 0u);
    EXPECT_TRUE(textures_->getLoader()->isDeferredLoading());
    for (size_t i = 0; i < loaded.size(); ++i) {
        EXPECT_TRUE(Resident(loaded[i])) << rows[i].name;
    }
}

// Preloading keeps one reference per name; releasing lets the texture leave
// the manager; unknown names change nothing.
TEST_F(VisualResidencyTest, PreloadedTexturesStayUntilReleased) {
    const std::string path = Write("boss.tga", vertix::video::loadtest::tgaImage(4, 4));
    visual_->PreloadTextures({path, path, "missing.tga"});
    EXPECT_TRUE(visual_->IsTexturePreloaded(path));
    EXPECT_FALSE(visual_->IsTexturePreloaded("missing.tga"));
    const uint32_t count = textures_->getTextureCount();
    visual_->ReleasePreloadedTextures({"never_preloaded"});
    EXPECT_EQ(textures_->getTextureCount(), count);
    EXPECT_TRUE(visual_->IsTexturePreloaded(path));
    visual_->ReleasePreloadedTextures({path});
    EXPECT_FALSE(visual_->IsTexturePreloaded(path));
    EXPECT_EQ(textures_->getTextureCount(), count - 1);
}
