// The world streaming object on a level written by level_compile's member
// writers: set-up from the archive, what it reports when the archive is
// incomplete, the cells and objects resident after camera jumps, and the
// update running on a worker thread while the main thread ticks and
// commits.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "device_profile_text.h"
#include "kqf/task_manager.h"
#include "kqtools/archive_writer.h"
#include "kqtools/box_city.h"
#include "kqtools/level_archive_writer.h"
#include "kqtools/level_members.h"
#include "param_group_set.h"
#include "settings_manager.h"
#include "streaming/batch_streamer.h"
#include "streaming/bih_streamer.h"
#include "streaming/level_archive_format.h"
#include "streaming/lod_streamer.h"
#include "streaming/streamed_city_node.h"
#include "streaming/world_streaming.h"
#include "vertix/io/file_system.h"
#include "vertix/io/memory_read_file.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/timer.h"
#include "vertix/video/null_driver.h"

namespace {

namespace fs = std::filesystem;
using vertix::Ref;
using vertix::core::vector3df;
using Result = kqgame::streaming::CStreamTick::Result;

// A 12 by 12 city of 1000-unit blocks: corners 14000 apart, so a flight from
// one to the other is a jump.
const char kCity[] =
    "grid 12 12 1000\n"
    "cell 1000\n"
    "lod_ranges 1500 3000\n";

std::string CitySource() {
    std::string text = kCity;
    for (int r = 0; r < 12; ++r) {
        for (int c = 0; c < 12; ++c) {
            text += "block " + std::to_string(c) + " " + std::to_string(r) + " 600 600 " +
                    std::to_string(400 + 100 * ((c + r) % 5)) + " " + ((c + r) % 2 ? "3" : "2") +
                    " 8090a0\n";
        }
    }
    return text;
}

const char kStreamingProfile[] =
    "<int name=\"Streaming_RadiusAdd\" value=\"1500\"/>"
    "<int name=\"Streaming_RadiusSafe\" value=\"2000\"/>"
    "<int name=\"Streaming_VertexBuffer\" value=\"2\"/>"
    "<int name=\"Streaming_IndexBuffer\" value=\"2\"/>"
    "<int name=\"Streaming_LOD0_Range\" value=\"1500\"/>"
    "<int name=\"Streaming_LOD1_Range\" value=\"3000\"/>"
    "<int name=\"Streaming_LOD0_Hysteresis\" value=\"100\"/>"
    "<int name=\"Streaming_LOD1_Hysteresis\" value=\"100\"/>"
    "<int name=\"Streaming_MaxLodDistance\" value=\"20000\"/>";

class WorldStreamingTest : public ::testing::Test {
protected:
    void SetUp() override {
        mDir = fs::temp_directory_path() /
               ("kq_world_streaming_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(mDir);
        fs::create_directories(mDir);
        mFiles = Ref<vertix::io::CFileSystem>(new vertix::io::CFileSystem(nullptr));
        ASSERT_TRUE(mFiles->addFolderArchive(mDir.string().c_str(), false, true));

        AdoptDeviceProfile(mSettings, kStreamingProfile);

        mDriver = vertix::video::createNullDriver(nullptr);
        mScene = Ref<vertix::scene::CSceneManager>(
            new vertix::scene::CSceneManager(mDriver.get(), nullptr, nullptr));
        mCamera = Ref<vertix::scene::CCameraSceneNode>(
            new vertix::scene::CCameraSceneNode(-1, {1500, 1500, 800}, {1600, 1600, 0}));
        mCamera->setUpVector({0, 0, 1});
        mCamera->setZFar(5000.0f);
        mScene->getRootSceneNode()->addChild(mCamera.get());
        mScene->setCurrentCamera(mCamera.get());
    }
    void TearDown() override {
        mStreaming.reset();
        mCamera = nullptr;
        mScene = nullptr;
        mDriver = nullptr;
        fs::remove_all(mDir);
    }

    void WriteLevel(const std::vector<std::string>& leave = {}) {
        kqtools::BoxCity city;
        std::string error;
        ASSERT_TRUE(kqtools::ParseBoxCity(CitySource(), city, &error)) << error;
        std::vector<kqtools::ArchiveEntry> members;
        ASSERT_TRUE(kqtools::BuildLevelMembers(city, members, &error)) << error;
        // No material file the null driver could use: batches keep no material.
        members.push_back({"level_01_materials.bdae", {'n', 'o', 'n', 'e'}, false});
        std::vector<kqtools::ArchiveEntry> kept;
        for (auto& m : members) {
            if (std::find(leave.begin(), leave.end(), m.name) == leave.end())
                kept.push_back(m);
        }
        kqtools::LevelArchiveOptions options;
        options.allowMissingRequired = true;
        std::vector<uint8_t> zip;
        ASSERT_TRUE(kqtools::buildLevelArchive("level_01", kept, options, zip, &error)) << error;
        ASSERT_TRUE(kqtools::writeBytes((mDir / "level_01.zip").string(), zip.data(), zip.size()));
        mBlockCount = city.blocks.size();
    }

    CWorldStreaming& Streaming() {
        if (!mStreaming) {
            CWorldStreaming::SServices services;
            services.fileSystem = mFiles.get();
            services.driver = mDriver.get();
            services.scene = mScene.get();
            mStreaming = std::make_unique<CWorldStreaming>(services);
        }
        return *mStreaming;
    }

    void MoveCamera(float x, float y) {
        mCamera->setPosition({x, y, 800});
        mCamera->setTarget({x + 100, y + 100, 0});
        mCamera->recomputeAbsoluteTransform(false, true);
    }

    // The base object (coarsest level) of the block in column c, row r.
    static int32_t BlockObject(int c, int r) { return r * 12 + c; }
    bool Resident(int32_t objectIndex) {
        return Streaming().GetStreamSet().batches->GetCommittedObject(objectIndex) != nullptr;
    }

    fs::path mDir;
    Ref<vertix::io::CFileSystem> mFiles;
    CSettingsManager mSettings;
    Ref<vertix::video::IVideoDriver> mDriver;
    Ref<vertix::scene::CSceneManager> mScene;
    Ref<vertix::scene::CCameraSceneNode> mCamera;
    std::unique_ptr<CWorldStreaming> mStreaming;
    size_t mBlockCount = 0;
};

TEST_F(WorldStreamingTest, InitBuildsTheStreamSetOnce) {
    WriteLevel();
    std::string error;
    ASSERT_TRUE(Streaming().Init("level_01", &error)) << error;
    EXPECT_EQ(CWorldStreaming::GetInstance(), &Streaming());
    const SStreamSet& set = Streaming().GetStreamSet();
    ASSERT_TRUE(set.batches && set.city && set.bih && set.lod);
    EXPECT_EQ(set.city->getParent(), mScene->getRootSceneNode());
    // Every level of every block has an object index: 72 blocks of three
    // levels, 72 of two.
    EXPECT_EQ(set.bih->GetObjectCount(), 72u * 3 + 72u * 2);
    EXPECT_EQ(mBlockCount, 144u);
    EXPECT_FLOAT_EQ(Streaming().GetRadiusAdd(), 1500.0f);
    EXPECT_FLOAT_EQ(Streaming().GetRadiusSafe(), 2000.0f);
    // A second Init changes nothing.
    CBatchStreamer* batches = set.batches.get();
    CStreamedCityNode* city = set.city.get();
    EXPECT_TRUE(Streaming().Init("level_01", &error));
    EXPECT_EQ(set.batches.get(), batches);
    EXPECT_EQ(set.city.get(), city);
    mStreaming.reset();
    EXPECT_EQ(CWorldStreaming::GetInstance(), nullptr);
}

TEST_F(WorldStreamingTest, WithoutTheLodTableTheCityStreamsWithoutLevels) {
    WriteLevel({kqgame::streaming::kLodTableMember});
    std::string error;
    ASSERT_TRUE(Streaming().Init("level_01", &error)) << error;
    EXPECT_TRUE(Streaming().GetStreamSet().bih);
    EXPECT_FALSE(Streaming().GetStreamSet().lod);
    MoveCamera(11500, 11500);
    Streaming().Update({11500, 11500, 0}, false);
    EXPECT_TRUE(Resident(BlockObject(11, 11)));
    EXPECT_FALSE(Resident(BlockObject(1, 1)));
}

TEST_F(WorldStreamingTest, ReportsAnUnusableLevelAndThenDoesNothing) {
    std::string error;
    EXPECT_FALSE(Streaming().Init("level_01", &error));
    EXPECT_EQ(error, "the level archive \"level_01.zip\" can't be opened");
    WriteLevel({kqgame::streaming::kBihDataMember});
    EXPECT_FALSE(Streaming().Init("level_01", &error));
    EXPECT_EQ(error, "the level archive \"level_01.zip\" lacks \"bih_data.bin\"");
    EXPECT_FALSE(Streaming().IsInitialised());
    EXPECT_FALSE(Streaming().GetStreamSet().batches);
    MoveCamera(11000, 11000);
    Streaming().Update({11000, 11000, 0}, true);
    EXPECT_FLOAT_EQ(Streaming().GetTick().LastX(), 0.0f);
}

TEST_F(WorldStreamingTest, AfterACameraJumpTheCellsAroundTheCameraAreResident) {
    WriteLevel();
    std::string error;
    ASSERT_TRUE(Streaming().Init("level_01", &error)) << error;
    // The first tick compares against the origin: (1500, 1500) is near it,
    // so loading only records the point...
    EXPECT_EQ(Streaming().StreamAroundCamera(false), Result::kRecorded);
    EXPECT_FALSE(Resident(BlockObject(1, 1)));
    // ...and a jump to the far corner streams inline and commits at once.
    MoveCamera(11500, 11500);
    EXPECT_EQ(Streaming().StreamAroundCamera(false), Result::kJumped);
    EXPECT_EQ(Streaming().GetStreamSet().batches->PendingUpdates().load(), 0);
    EXPECT_TRUE(Resident(BlockObject(11, 11)));
    EXPECT_TRUE(Resident(BlockObject(10, 11)));
    EXPECT_FALSE(Resident(BlockObject(1, 1)));
    EXPECT_FALSE(Resident(BlockObject(5, 5)));
    CBihStreamer& bih = *Streaming().GetStreamSet().bih;
    EXPECT_NE(bih.GetCellState(uint32_t(bih.CellIndex(11, 11, 0))) & 0x8000, 0);
    // The LOD streamer's choice reaches the frame at the next commits: the
    // group under the camera shows its finest level.
    kqf::TaskManager& tasks = *kqf::TaskManager::GetInstance<kqf::CPU_TASK>();
    for (int f = 0; f < 6; ++f) {
        vertix::CTimer::tick();
        Streaming().StreamAroundCamera(true);
        while (tasks.RunOne()) {
        }
    }
    const SLodGroup* group =
        Streaming().GetStreamSet().lod->GetCommittedGroup(uint32_t(BlockObject(11, 11)));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->currentLevel, 0u);
    ASSERT_FALSE(group->Level(0).empty());
    EXPECT_TRUE(Resident(int32_t(group->Level(0)[0].objectIndex)));
    EXPECT_GE(group->Level(0)[0].objectIndex, 144u);
    EXPECT_EQ(bih.GetCellState(uint32_t(bih.CellIndex(2, 2, 0))) & 0x8000, 0);

    // Back to the first corner: the old cells go, the new ones come.
    MoveCamera(1500, 1500);
    EXPECT_EQ(Streaming().StreamAroundCamera(true), Result::kJumped);
    EXPECT_TRUE(Resident(BlockObject(1, 1)));
    EXPECT_FALSE(Resident(BlockObject(11, 11)));
    EXPECT_EQ(bih.GetCellState(uint32_t(bih.CellIndex(11, 11, 0))) & 0x8000, 0);
}

TEST_F(WorldStreamingTest, TheWorkerStreamsWhileTheMainThreadTicksAndCommits) {
    WriteLevel();
    std::string error;
    ASSERT_TRUE(Streaming().Init("level_01", &error)) << error;
    MoveCamera(1500, 1500);
    Streaming().Update({1500, 1500, 0}, false);
    // One worker runs the pushed updates as the game's CPU workers do.
    kqf::TaskManager& tasks = *kqf::TaskManager::GetInstance<kqf::CPU_TASK>();
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        while (!stop.load()) {
            if (!tasks.RunOne())
                std::this_thread::yield();
        }
    });
    // Fly diagonally in steps of 100 (never a jump), two engine frames per step.
    int started = 0;
    for (int step = 0; step <= 90; ++step) {
        const float p = 1500.0f + 100.0f * float(step);
        MoveCamera(p, p);
        for (int f = 0; f < 2; ++f) {
            // A frame's length: the worker has time to finish an update.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            vertix::CTimer::tick();
            started += Streaming().StreamAroundCamera(true) == Result::kStarted ? 1 : 0;
        }
    }
    // Let the last update finish and commit it.
    while (Streaming().GetStreamSet().batches->PendingUpdates().load() != 0) {
        std::this_thread::yield();
    }
    stop = true;
    worker.join();
    vertix::CTimer::tick();
    if (vertix::CTimer::getFrameCount() % 2 == 0)
        vertix::CTimer::tick();
    Streaming().StreamAroundCamera(true);
    while (Streaming().GetStreamSet().batches->PendingUpdates().load() != 0)
        tasks.RunOne();
    Streaming().GetStreamSet().batches->CommitUploads();
    EXPECT_GT(started, 10);
    EXPECT_TRUE(Resident(BlockObject(10, 10)));
    EXPECT_FALSE(Resident(BlockObject(1, 1)));
}

}  // namespace
