#include "Nimbra/NimbraDeviceIdentity.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class DeviceIdentityTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder_ = fs::temp_directory_path() / (std::string("nimbra_") + info->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "a");
        fs::create_directories(folder_ / "b");
    }
    void TearDown() override {
        fs::permissions(folder_ / "a", fs::perms::owner_all);
        fs::remove_all(folder_);
    }
    std::string folder(const char* name) const { return (folder_ / name).string(); }

    fs::path folder_;
};

TEST_F(DeviceIdentityTest, AnInstallKeepsOneIdentifierAndAnotherInstallGetsItsOwn) {
    NimbraDeviceIdentity first;
    NimbraDeviceIdentity again;
    NimbraDeviceIdentity other;
    std::string error;
    ASSERT_TRUE(NimbraDeviceIdentity::LoadOrCreate(folder("a"), first, &error)) << error;
    EXPECT_NE(first.deviceId, (std::array<uint8_t, 16>{}));
    ASSERT_TRUE(NimbraDeviceIdentity::LoadOrCreate(folder("a"), again, &error)) << error;
    EXPECT_EQ(again.deviceId, first.deviceId);
    ASSERT_TRUE(NimbraDeviceIdentity::LoadOrCreate(folder("b"), other, &error)) << error;
    EXPECT_NE(other.deviceId, first.deviceId);

    // Only this user may read the record, and no temporary file is left.
    struct stat info {};
    ASSERT_EQ(::stat(NimbraDeviceIdentity::FilePath(folder("a")).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_ / "a"), fs::directory_iterator()), 1);
}

TEST_F(DeviceIdentityTest, ADamagedRecordIsReplacedByANewIdentifier) {
    for (const std::string& stored :
         {std::string("short"), std::string(17, 'x'), std::string(16, '\0'), std::string()}) {
        SCOPED_TRACE(stored.size());
        const std::string path = NimbraDeviceIdentity::FilePath(folder("a"));
        std::ofstream(path, std::ios::binary).write(stored.data(), std::streamsize(stored.size()));
        NimbraDeviceIdentity identity;
        ASSERT_TRUE(NimbraDeviceIdentity::LoadOrCreate(folder("a"), identity));
        EXPECT_NE(identity.deviceId, (std::array<uint8_t, 16>{}));
        EXPECT_EQ(fs::file_size(path), 16u);
        NimbraDeviceIdentity again;
        ASSERT_TRUE(NimbraDeviceIdentity::LoadOrCreate(folder("a"), again));
        EXPECT_EQ(again.deviceId, identity.deviceId);
    }
}

TEST_F(DeviceIdentityTest, AFolderThatCannotHoldTheRecordGivesNoIdentifier) {
    NimbraDeviceIdentity identity;
    identity.deviceId.fill(7);
    std::string error;
    EXPECT_FALSE(NimbraDeviceIdentity::LoadOrCreate(folder("missing"), identity, &error));
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
    EXPECT_EQ(identity.deviceId[0], 7);
    if (::geteuid() != 0) {
        fs::permissions(folder_ / "a", fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(NimbraDeviceIdentity::LoadOrCreate(folder("a"), identity, &error));
        EXPECT_EQ(identity.deviceId[0], 7);
    }
}

}  // namespace
