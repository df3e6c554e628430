#include "screenshot.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "temp_sandbox.h"

namespace veld2 {
namespace {

class ScreenshotPath : public ::testing::Test {
protected:
    ScreenshotPath() : root(platform::testing::MakeTempFolder("veld2-shot")) {
        std::filesystem::create_directories(root + "/shots");
        std::ofstream(root + "/file") << "x";
    }
    ~ScreenshotPath() override { std::filesystem::remove_all(root); }

    std::string root;
};

TEST_F(ScreenshotPath, AFileInAnExistingFolderIsAccepted) {
    std::string path = root + "/shots/a.png";
    EXPECT_EQ(CheckScreenshotPath(&path), "");
    EXPECT_EQ(path, root + "/shots/a.png");
}

TEST_F(ScreenshotPath, ARelativePathIsTakenFromTheCurrentFolder) {
    const std::filesystem::path current = std::filesystem::current_path();
    std::filesystem::current_path(root);
    std::string path = "shots/a.png";
    const std::string why = CheckScreenshotPath(&path);
    std::filesystem::current_path(current);
    EXPECT_EQ(why, "");
    EXPECT_EQ(path, root + "/shots/a.png");
}

TEST_F(ScreenshotPath, RefusalsSayWhy) {
    const struct {
        std::string path;
        std::string why;
    } cases[] = {
        {root + "/missing/a.png", "folder \"" + root + "/missing\": No such file or directory"},
        {root + "/file/a.png", "\"" + root + "/file\" is not a folder"},
        {root + "/shots", "Is a directory"},
        {root + "/shots/", "names a folder, not a file"},
    };
    for (const auto& c : cases) {
        std::string path = c.path;
        EXPECT_EQ(CheckScreenshotPath(&path), c.why) << c.path;
    }
}

TEST_F(ScreenshotPath, AFolderThatCannotBeWrittenIsRefused) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "the superuser writes in any folder";
    }
    std::filesystem::permissions(
        root + "/shots", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    std::string path = root + "/shots/a.png";
    EXPECT_EQ(CheckScreenshotPath(&path), "folder \"" + root + "/shots\": Permission denied");
    std::filesystem::permissions(root + "/shots", std::filesystem::perms::owner_all);
}

}  // namespace
}  // namespace veld2
