/*
 * Opens asset names through the game's file system and checks which real file answered, told apart
 * by the text each one holds. The fixture builds the framework file system, lets the object
 * factory create the vertix file system over it, and writes sample files into the bundle folder.
 * The tests add those files step by step, so an expectation depends on what earlier lines have
 * already put on disk. Further tests cover the scene manager the factory makes, the cache of
 * shader texts and the list of mounted archives.
 */
#include "game_file_system.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kqf/kqf_file_system.h"
#include "kqtools/archive_writer.h"
#include "platform/bundle.h"
#include "temp_sandbox.h"
#include "vertix/scene/scene_culler.h"
#include "vertix/scene/scene_manager.h"

namespace {

namespace fs = std::filesystem;
using vertix::Ref;
using vertix::io::IReadFile;

// Reads in chunks until read() returns zero or less, so the length need not be known beforehand; a
// read error ends the text just as the end of the file does.
std::string readText(IReadFile* file) {
    std::string text;
    char chunk[256];
    int32_t got = 0;
    while ((got = file->read(chunk, sizeof chunk)) > 0) {
        text.append(chunk, static_cast<size_t>(got));
    }
    return text;
}

class GameFileSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        sandbox_.emplace("game-fs");
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs with
        // files_ and game_ still null.
        ASSERT_TRUE(sandbox_->Ok());
        root_ = sandbox_->Root();
        framework_ = std::make_unique<kqf::FileSystem>();
        bundle_ = platform::BundlePath();
        files_ = factory_.createFileSystem(framework_.get());
        // The cast is unchecked and relies on the factory making a CGameFileSystem, which the
        // first test confirms with dynamic_cast. game_ only borrows the object; files_ holds the
        // reference.
        game_ = static_cast<CGameFileSystem*>(files_.get());
    }

    void TearDown() override {
        // Reverse order of SetUp: files_ was built on a raw pointer to the framework, so it has to
        // go before framework_ is destroyed.
        files_ = nullptr;
        framework_.reset();
        sandbox_.reset();
    }

    void write(const std::string& name, const std::string& text) {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the next open. No folders are created, hence the bare file names in the tests.
        std::ofstream(bundle_ + "/" + name, std::ios::binary) << text;
    }

    // The opened file's content, or "<none>".
    std::string open(const char* name) {
        Ref<IReadFile> file = files_->createAndOpenFile(name);
        return file ? readText(file.get()) : std::string("<none>");
    }

    std::optional<platform::testing::TempSandbox> sandbox_;
    std::string root_;
    std::string bundle_;
    std::unique_ptr<kqf::FileSystem> framework_;
    CGameEngineObjectFactory factory_;
    Ref<vertix::io::CFileSystem> files_;
    CGameFileSystem* game_ = nullptr;
};

TEST_F(GameFileSystemTest, TheGameFactoryIsCurrentAndMakesTheGameClasses) {
    // The fixture makes no call to register factory_; constructing it is enough to make it the
    // current factory.
    EXPECT_EQ(vertix::getObjectFactory(), &factory_);
    ASSERT_TRUE(files_);
    EXPECT_NE(dynamic_cast<CGameFileSystem*>(files_.get()), nullptr);

    // Without a maker the engine's own manager, over the traversal culler.
    using Culler = vertix::scene::CSceneGraphTraversalBasedCuller<>;
    Ref<vertix::scene::CSceneManager> scene = factory_.createSceneManager(nullptr, files_.get());
    ASSERT_TRUE(scene);
    EXPECT_NE(dynamic_cast<Culler*>(scene->getSceneCuller()), nullptr);
}

TEST(GameEngineObjectFactory, TheMakerGetsTheDriverFileSystemAndATraversalCuller) {
    // Static because the maker is a plain function pointer: the unary plus converts the lambda,
    // which works only without captures, so results must leave through variables it can reach
    // without capturing them.
    static vertix::scene::ISceneGraphCuller* seen = nullptr;
    static vertix::io::CFileSystem* seenFiles = nullptr;
    CGameEngineObjectFactory factory(
        +[](vertix::video::IVideoDriver* driver, vertix::io::CFileSystem* fileSystem,
           vertix::scene::ISceneGraphCuller* culler) {
            seen = culler;
            seenFiles = fileSystem;
            return Ref<vertix::scene::CSceneManager>(
                new vertix::scene::CSceneManager(driver, fileSystem, culler));
        });
    Ref<vertix::io::CFileSystem> files(new vertix::io::CFileSystem(nullptr));
    Ref<vertix::scene::CSceneManager> scene = factory.createSceneManager(nullptr, files.get());
    ASSERT_TRUE(scene);
    using Culler = vertix::scene::CSceneGraphTraversalBasedCuller<>;
    EXPECT_NE(dynamic_cast<Culler*>(seen), nullptr);
    EXPECT_EQ(scene->getSceneCuller(), seen);
    EXPECT_EQ(seenFiles, files.get());
}

TEST_F(GameFileSystemTest, TexturesAreFoundUnderTheirPreferredFormat) {
    // One file is added at a time while the same picture is requested: tga beats png and pvr beats
    // tga, although the request says .png throughout.
    write("Button.png", "png");
    EXPECT_EQ(open("textures/ui/Button.png"), "png");
    write("Button.tga", "tga");
    EXPECT_EQ(open("textures/ui/Button.png"), "tga");
    write("Button.pvr", "pvr");
    EXPECT_EQ(open("Button.png"), "pvr");

    write("Hero.DDS", "dds itself");
    EXPECT_EQ(open("Hero.DDS"), "<none>");  // never opened under its own extension
    write("Hero.png", "hero png");
    EXPECT_EQ(open("Hero.DDS"), "hero png");

    // Only the last extension is replaced: my.png.bak loses .bak and gains .tga, which gives
    // my.png.tga.
    write("my.png.tga", "inner");
    EXPECT_EQ(open("my.png.bak"), "inner");
}

TEST_F(GameFileSystemTest, ArchivesAndPlainFilesUseTheirBaseName) {
    // The .pak stands in for the requested .zip only while no level1.zip exists; once both are
    // there, the .zip wins.
    write("level1.pak", "pak");
    EXPECT_EQ(open("levels/level1.zip"), "pak");
    write("level1.zip", "zip");
    EXPECT_EQ(open("level1.zip"), "zip");
    write("LEVEL1.ZIP", "upper");
    EXPECT_EQ(open("LEVEL1.ZIP"), "upper");  // the archive test is case-sensitive
    write("click.wav", "wav");
    EXPECT_EQ(open("sounds/click.wav"), "wav");
    EXPECT_EQ(open("../click.wav"), "wav");  // directories never reach the disk
    EXPECT_EQ(open(""), "<none>");
}

TEST_F(GameFileSystemTest, ShaderSourcesAreReadOnceAndServedFromTheStart) {
    write("water.glsl", "void main() {}");
    Ref<IReadFile> first = files_->createAndOpenFile("shaders/water.glsl");
    ASSERT_TRUE(first);
    EXPECT_EQ(readText(first.get()), "void main() {}");
    // With the file deleted, the second open can succeed only from the cached text.
    std::remove((bundle_ + "/water.glsl").c_str());

    // The first reader has been read to its end, so getting the full text again shows that each
    // open starts at position zero.
    Ref<IReadFile> second = files_->createAndOpenFile("shaders/water.glsl");
    ASSERT_TRUE(second);
    EXPECT_EQ(readText(second.get()), "void main() {}");
    EXPECT_EQ(game_->getShaderCacheSize(), 1u);
    // A failed open must not leave an empty entry behind, or the name would stay broken after the
    // file appears.
    EXPECT_EQ(open("missing.glsl"), "<none>");
    EXPECT_EQ(game_->getShaderCacheSize(), 1u);

    // Threads that miss at once all get the text; one entry is kept.
    write("sky.glsl", "sky");
    std::atomic<int32_t> good{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            Ref<IReadFile> file = files_->createAndOpenFile("sky.glsl");
            if (file && readText(file.get()) == "sky") {
                good.fetch_add(1);
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    // Checked after the joins, so all four workers have finished counting.
    EXPECT_EQ(good.load(), 4);
    // water.glsl and sky.glsl make two entries, however many threads read sky.glsl from disk at
    // the same time.
    EXPECT_EQ(game_->getShaderCacheSize(), 2u);
}

TEST_F(GameFileSystemTest, MountsFoldersThenPacksInTheGamesOrder) {
    const std::string documents = root_ + "/Documents";
    const std::string caches = root_ + "/Library/Caches";
    fs::create_directories(documents);
    fs::create_directories(caches);
    std::ofstream(documents + "/save.txt") << "saved";
    std::vector<uint8_t> zip;
    const std::string text = "table";
    ASSERT_TRUE(kqtools::buildZip(
        {{"data/Table.bin", std::vector<uint8_t>(text.begin(), text.end()), true}}, {}, zip));
    // "gamedata.pak" is a zip archive, as every data pack is.
    ASSERT_TRUE(kqtools::writeBytes(bundle_ + "/gamedata.pak", zip.data(), zip.size()));
    ASSERT_TRUE(kqtools::writeBytes(bundle_ + "/gfxIpad.pak", zip.data(), zip.size()));

    // The third value selects the graphics pack: "Ipad" leads to gfxIpad.pak.
    MountGameArchives(*files_, {documents, caches, "Ipad"});
    ASSERT_EQ(files_->getArchiveCount(), 5u);
    // The packs take the lowest indexes, ahead of the bundle folder "./" and the two writable
    // folders.
    EXPECT_STREQ(files_->getArchiveName(0), "gamedata.pak");
    EXPECT_STREQ(files_->getArchiveName(1), "gfxIpad.pak");
    EXPECT_STREQ(files_->getArchiveName(2), "./");
    EXPECT_EQ(std::string(files_->getArchiveName(3)), documents + "/");
    EXPECT_EQ(std::string(files_->getArchiveName(4)), caches + "/");
    // The pack stores data/Table.bin, so the lookup inside it ignores both folder and letter case.
    EXPECT_EQ(open("table.bin"), "table");
    EXPECT_EQ(open("save.txt"), "saved");
}

}  // namespace
