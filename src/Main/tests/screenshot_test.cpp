/*
 * Checks the screenshot path test and the strip builder against real files and a small hand-made
 * image. Each path test gets its own temporary folder tree, passes a path by pointer, and reads
 * both the returned reason, empty when accepted, and the path as the call left it. The strip test
 * needs no disk.
 */
#include "screenshot.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/image.h"
#include "temp_sandbox.h"

namespace veld2 {
namespace {

class ScreenshotPath : public ::testing::Test {
protected:
    ScreenshotPath() : root(platform::testing::MakeTempFolder("veld2-shot")) {
        std::filesystem::create_directories(root + "/shots");
        // The temporary stream closes at the end of this statement, so the file is on disk before
        // a test body runs.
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
    // The current folder belongs to the whole process, so it is put back before the expectations
    // run; the reason is kept in a local until then.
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
        // The check takes a mutable pointer and the table is const, so each row works on a copy.
        std::string path = c.path;
        EXPECT_EQ(CheckScreenshotPath(&path), c.why) << c.path;
    }
}

TEST_F(ScreenshotPath, AFolderThatCannotBeWrittenIsRefused) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "the superuser writes in any folder";
    }
    // Read and search stay allowed, so only the missing write permission can cause the refusal.
    std::filesystem::permissions(
        root + "/shots", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    std::string path = root + "/shots/a.png";
    EXPECT_EQ(CheckScreenshotPath(&path), "folder \"" + root + "/shots\": Permission denied");
    std::filesystem::permissions(root + "/shots", std::filesystem::perms::owner_all);
}

// A frame captured under a fade carries the blend's alpha; the strip shows
// the screen, which is opaque, so its colours stay and its alpha does not,
// and the slots no frame filled are opaque black.
TEST(ScreenshotStrip, IsOpaqueWhateverAlphaTheFramesCarry) {
    platform::Image frame;
    frame.width = 4;
    frame.height = 2;
    for (int i = 0; i < 8; ++i) {
        const uint8_t pixel[4] = {200, 100, 50, 197};
        frame.rgba.insert(frame.rgba.end(), pixel, pixel + 4);
    }
    platform::Image strip;
    AddStripFrame(frame, 0, 2, strip);
    // These stop the test on a wrong size, before pixels outside the strip are read.
    ASSERT_EQ(strip.width, 4);
    ASSERT_EQ(strip.height, 1);
    // Red sits in the low byte: 200, 100, 50 are c8, 64, 32, and the alpha 197 becomes ff.
    EXPECT_EQ(strip.Pixel(0, 0), 0xff3264c8u);
    EXPECT_EQ(strip.Pixel(1, 0), 0xff3264c8u);
    EXPECT_EQ(strip.Pixel(2, 0), 0xff000000u);
    EXPECT_EQ(strip.Pixel(3, 0), 0xff000000u);
}

}  // namespace
}  // namespace veld2
