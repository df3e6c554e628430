// Shared set-up of the camera tests: a scene, a settings manager with a
// device profile, and settings files written to a temporary folder mounted
// in a file system of their own.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "param_group_set.h"
#include "settings_manager.h"
#include "vertix/io/file_system.h"
#include "vertix/scene/scene_manager.h"

namespace camera_test {

class CameraFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        mDir = std::filesystem::path(tmp != nullptr ? tmp : ".") /
               ("camera_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(mDir);
        std::filesystem::create_directories(mDir);
        fileSystem = vertix::io::createFileSystem(nullptr);
        ASSERT_TRUE(fileSystem->addFolderArchive(mDir.string().c_str(), false, false));
        settings = std::make_unique<CSettingsManager>(fileSystem.get());
    }
    void TearDown() override {
        settings.reset();
        fileSystem = nullptr;
        std::filesystem::remove_all(mDir);
    }
    void Write(const std::string& name, const std::string& text) {
        std::ofstream(mDir / name, std::ios::binary) << text;
    }
    // The flattened device group as start-up leaves it.
    void SetDeviceProfile(bool enable, float ground, float air, float moveBack) {
        auto table = std::make_unique<CParamGroupSet>();
        CParamBlock& device = table->GetOrCreateGroup("Device");
        device.SetBool(FixedString128("EnableFovReduction"), enable);
        device.SetFloat(FixedString128("FovReductionFactorGround"), ground);
        device.SetFloat(FixedString128("FovReductionFactorAir"), air);
        device.SetFloat(FixedString128("FovReductionMoveBackAmount"), moveBack);
        settings->AdoptTable("DeviceProfile", std::move(table));
    }

    vertix::Ref<vertix::scene::CSceneManager> scene{
        new vertix::scene::CSceneManager(nullptr, nullptr, nullptr)};
    vertix::Ref<vertix::io::CFileSystem> fileSystem;
    std::unique_ptr<CSettingsManager> settings;

private:
    std::filesystem::path mDir;
};

}  // namespace camera_test
