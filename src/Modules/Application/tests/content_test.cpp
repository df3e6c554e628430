#include "content.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "capturing_logger.h"
#include "kqtools/archive_writer.h"
#include "vertix/io/file_system.h"
#include "vertix/logger.h"

namespace veld2 {
namespace {

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// The capture keeps the first error of its scope and passes every message on
// to the logger it found, which is back in place when the scope ends.
TEST(EngineErrorCapture, KeepsTheFirstErrorAndPassesEverythingOn) {
    vertix::Ref<vertix::test::CapturingLogger> console(new vertix::test::CapturingLogger());
    vertix::setLogger(console.get());
    {
        EngineErrorCapture capture;
        vertix::logf(vertix::ELL_WARNING, "a warning %d", 1);
        EXPECT_EQ(capture.FirstError(), "");
        vertix::logf(vertix::ELL_ERROR, "Cannot open file %s", "a.vert");
        {
            EngineErrorCapture inner;  // shares the outer record
            vertix::logWithHint("second", "hint", vertix::ELL_ERROR);
            EXPECT_EQ(inner.FirstError(), "Cannot open file a.vert");
        }
        EXPECT_EQ(capture.FirstError(), "Cannot open file a.vert");
        EXPECT_NE(vertix::getLogger(), console.get());
    }
    EXPECT_EQ(vertix::getLogger(), console.get());
    EXPECT_EQ(console->lines(),
              (std::vector<std::string>{"a warning 1", "Cannot open file a.vert", "second hint"}));
    // A new scope starts with no error.
    {
        EngineErrorCapture capture;
        EXPECT_EQ(capture.FirstError(), "");
    }
    vertix::setLogger(nullptr);
}

// The game's PAK archives are checked before they are mounted: an absent one
// is no failure (the game's list names archives a build may leave out); one
// that is there but cannot be used is named with the reason.
TEST(CheckContentPak, AbsentAndWholeArchivesPassDamagedOnesSayWhy) {
    namespace fs = std::filesystem;
    const fs::path root = fs::path(::testing::TempDir()) / "check_content_pak";
    fs::remove_all(root);
    fs::create_directories(root);
    std::vector<uint8_t> pak;
    ASSERT_TRUE(kqtools::buildPak({{"a.txt", {'a', 'b', 'c'}, false}}, pak));
    const auto write = [&](const char* name, const std::vector<uint8_t>& bytes) {
        WriteBytes(root / name, bytes);
    };
    write("whole.pak", pak);
    write("empty.pak", {});
    write("garbage.pak", std::vector<uint8_t>(40, 'x'));
    write("cut.pak", std::vector<uint8_t>(pak.begin(), pak.begin() + pak.size() / 2));

    vertix::Ref<vertix::test::CapturingLogger> console(new vertix::test::CapturingLogger());
    vertix::setLogger(console.get());
    vertix::Ref<vertix::io::CFileSystem> files = vertix::io::createFileSystem(nullptr);
    files->addFolderArchive(root.string().c_str(), false, false);
    struct Case {
        const char* name;
        const char* reason;  // a part of the reason; empty for none
    };
    for (const Case& c :
         {Case{"absent.pak", ""}, Case{"whole.pak", ""}, Case{"empty.pak", "the file is empty"},
          Case{"garbage.pak", "it is no PAK archive"},
          Case{"cut.pak", "directory lies outside the file"}}) {
        const std::string why = CheckContentPak(files.get(), c.name);
        if (*c.reason == '\0') {
            EXPECT_EQ(why, "") << c.name;
        } else {
            EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
        }
    }
    EXPECT_EQ(CheckContentPak(nullptr, "whole.pak"), "");
    vertix::setLogger(nullptr);
    fs::remove_all(root);
}

// A zip archive a run needs is refused only when nothing of it can be read:
// an entry its directory refuses is left to the readers of the other
// entries, which stay.
TEST(CheckContentZip, OnlyAnArchiveWithNothingReadableIsRefused) {
    namespace fs = std::filesystem;
    const fs::path root = fs::path(::testing::TempDir()) / "check_content_zip";
    fs::remove_all(root);
    fs::create_directories(root);
    std::vector<uint8_t> zip;
    ASSERT_TRUE(
        kqtools::buildZip({{"a.txt", {'a', 'b', 'c'}, false}, {"b.txt", {'d'}, true}}, {}, zip));
    // The first directory record's local header offset sent past the file.
    const auto loseFirst = [](std::vector<uint8_t> bytes) {
        const uint8_t record[] = {'P', 'K', 1, 2};
        const auto at = static_cast<size_t>(
            std::search(bytes.begin(), bytes.end(), record, record + 4) - bytes.begin());
        EXPECT_LT(at + 46, bytes.size());
        for (size_t k = 0; at + 46 < bytes.size() && k < 4; ++k) {
            bytes[at + 42 + k] = 0x7F;
        }
        return bytes;
    };
    const std::vector<uint8_t> oneLost = loseFirst(zip);
    std::vector<uint8_t> single;
    ASSERT_TRUE(kqtools::buildZip({{"a.txt", {'a', 'b', 'c'}, false}}, {}, single));
    const std::vector<uint8_t> allLost = loseFirst(single);
    const auto write = [&](const char* name, const std::vector<uint8_t>& bytes) {
        WriteBytes(root / name, bytes);
    };
    write("whole.zip", zip);
    write("one_lost.zip", oneLost);
    write("all_lost.zip", allLost);
    write("empty.zip", {});
    write("garbage.zip", std::vector<uint8_t>(40, 'x'));
    write("cut.zip", std::vector<uint8_t>(zip.begin(), zip.begin() + zip.size() / 2));

    vertix::Ref<vertix::test::CapturingLogger> console(new vertix::test::CapturingLogger());
    vertix::setLogger(console.get());
    vertix::Ref<vertix::io::CFileSystem> files = vertix::io::createFileSystem(nullptr);
    files->addFolderArchive(root.string().c_str(), false, false);
    struct Case {
        const char* name;
        const char* reason;  // a part of the reason; empty for none
    };
    for (const Case& c :
         {Case{"whole.zip", ""}, Case{"one_lost.zip", ""},
          Case{"absent.zip", "no such file in the bundle"}, Case{"empty.zip", "the file is empty"},
          Case{"garbage.zip", "has no end record"}, Case{"cut.zip", "has no end record"},
          Case{"all_lost.zip", "lies outside the file"}}) {
        console->clear();
        const std::string why = CheckContentZip(files.get(), c.name);
        if (*c.reason == '\0') {
            EXPECT_EQ(why, "") << c.name;
            // The lost entry is named in the engine's log all the same.
            EXPECT_EQ(console->linesAt(vertix::ELL_ERROR).size(),
                      std::string(c.name) == "one_lost.zip" ? 1u : 0u)
                << c.name << ": " << console->all();
        } else {
            EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
        }
    }
    vertix::setLogger(nullptr);
    fs::remove_all(root);
}

}  // namespace
}  // namespace veld2
