/*
 * Exercises the sonmo file layer against real files in a temporary sandbox: base path prefixes,
 * mounted archives, byte-range files and the check on disk names. Content checks go through one
 * helper that opens by name, drains the file and closes it, so a test can tell from the returned
 * text which source served the request. Base paths and mounts build up inside a test, so the order
 * of its statements matters.
 */
#include "sonmo/file_system.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sonmo/archive.h"
#include "sound_test_support.h"

namespace {

using sonmo::FileInterface;
using sonmo::FileSystemInterface;
using sonmo_test::Bytes;
using sonmo_test::SoundSandbox;

// Reads from the current position until Read returns zero or less. With an item size of 1 the
// result is also the byte count, so the last, shorter chunk is appended exactly. Closing the file
// stays with the caller.
std::string ReadAll(FileInterface* file) {
    std::string text;
    char chunk[64];
    int64_t got = 0;
    while ((got = file->Read(chunk, 1, sizeof chunk)) > 0) {
        text.append(chunk, static_cast<size_t>(got));
    }
    return text;
}

std::string OpenAndRead(FileSystemInterface& fs, const std::string& name) {
    FileInterface* file = fs.OpenFile(name.c_str(), 6);
    if (file == nullptr) {
        return "<none>";
    }
    std::string text = ReadAll(file);
    fs.CloseFile(file);
    return text;
}

TEST(SonmoFileSystem, BasePathsPrefixRequests) {
    SoundSandbox box;
    box.Write("a.wav", "root");
    std::filesystem::create_directory(box.Path("sounds"));
    box.Write("sounds/a.wav", "in sounds");
    FileSystemInterface fs;
    EXPECT_EQ(fs.PopBasePath(), -1);
    EXPECT_EQ(fs.PushBasePath(nullptr), -1);
    ASSERT_EQ(fs.PushBasePath(box.Path("sounds").c_str()), 0);
    EXPECT_EQ(OpenAndRead(fs, "a.wav"), "in sounds");
    EXPECT_EQ(fs.PopBasePath(), 0);
    ASSERT_EQ(fs.PushBasePath((box.Root() + "/").c_str()), 0);
    EXPECT_EQ(OpenAndRead(fs, "a.wav"), "root");
    bool directory = false;
    EXPECT_EQ(fs.IsDirectory("sounds", &directory), 0);
    EXPECT_TRUE(directory);
    // The flag is still true from the call before, so this also checks that a failed lookup resets
    // it.
    EXPECT_NE(fs.IsDirectory("missing", &directory), 0);
    EXPECT_FALSE(directory);
}

TEST(SonmoFileSystem, ArchivesFirstIsTheLastMountsFlag) {
    SoundSandbox box;
    box.Write("theme.ogg", "from disk");
    std::vector<uint8_t> archive;
    // The archive entry and the disk file share a name but differ in content, so the text read
    // back shows which one won.
    ASSERT_TRUE(sound_writer::WriteHashedArchive({{"theme.ogg", Bytes("from archive")}}, {},
                                                 &archive, nullptr));
    const std::string bin = box.Write("audio.bin", archive);
    const std::string theme = box.Path("theme.ogg");
    const std::string name = "theme.ogg";

    FileSystemInterface fs;
    ASSERT_EQ(fs.PushBasePath(box.Root().c_str()), 0);
    ASSERT_EQ(fs.AddArchive(bin.c_str(), true, true, true), 0);
    EXPECT_EQ(OpenAndRead(fs, name), "from archive");
    // Mounting again replaces the archive of that name; its flag now rules.
    ASSERT_EQ(fs.AddArchive(bin.c_str(), true, true, false), 0);
    EXPECT_EQ(fs.GetArchiveCount(), 1);
    EXPECT_EQ(OpenAndRead(fs, name), "from disk");
    // The flag sets only the order of lookup: with the disk copy gone, the archive still serves
    // the name.
    std::remove(theme.c_str());
    EXPECT_EQ(OpenAndRead(fs, name), "from archive");
    EXPECT_EQ(fs.RemoveArchive(bin.c_str()), 0);
    EXPECT_EQ(fs.RemoveArchive(bin.c_str()), -1);
    EXPECT_EQ(OpenAndRead(fs, name), "<none>");
}

TEST(SonmoFileSystem, RangeFilesReadWholeItemsAndSeekInsideOnly) {
    SoundSandbox box;
    const std::string path = box.Write("blob", std::string(100, 'x') + "0123456789" + "tail");
    void* handle = sonmo::GetFileCallbacks().open(path.c_str(), 6);
    ASSERT_NE(handle, nullptr);
    // The range covers file offsets 100 to 109, the ten digits. The 'x' run before and "tail"
    // after would show up in a read that left it.
    sonmo::FileRangeInterface range(path.c_str(), handle, 100, 10);
    char buffer[64] = {};
    ASSERT_EQ(range.Seek(4, 0), 0);
    // 6 bytes left: one 4-byte item, two bytes stay.
    EXPECT_EQ(range.Read(buffer, 4, 10), 1);
    EXPECT_EQ(std::string(buffer, 4), "4567");
    EXPECT_EQ(range.Tell(), 8);
    // Position 8 leaves "89", so a request for 10 gets 2, and the next read gets 0 instead of
    // running on into "tail".
    EXPECT_EQ(range.Read(buffer, 1, 10), 2);
    EXPECT_EQ(range.Read(buffer, 1, 10), 0);
    EXPECT_EQ(range.Write("ab", 1, 2), 0);
    EXPECT_EQ(range.Seek(0, 2), 0);
    EXPECT_EQ(range.Tell(), 10);
    EXPECT_EQ(range.Seek(11, 0), -1);
    EXPECT_EQ(range.Tell(), 10);
    // From the end this is 10 - 11 = -1. Unlike the seek past the end, which kept position 10,
    // this failure leaves the position at -1, and reads return 0 until a valid seek.
    EXPECT_EQ(range.Seek(-11, 2), -1);
    EXPECT_EQ(range.Tell(), -1);
    EXPECT_EQ(range.Read(buffer, 1, 10), 0);
    EXPECT_EQ(range.Seek(-3, 2), 0);
    EXPECT_EQ(range.Read(buffer, 1, 10), 3);
    EXPECT_EQ(std::string(buffer, 3), "789");
    sonmo::GetFileCallbacks().close(handle);
}

TEST(SonmoFileSystem, DiskStepOpensOnlyNamesInsideTheSandbox) {
    SoundSandbox box;
    std::filesystem::create_directory(box.Path("pack"));
    box.Write("pack/in.wav", "inside");
    box.Write("secret.txt", "outside the pack folder");
    FileSystemInterface fs;
    ASSERT_EQ(fs.PushBasePath(box.Path("pack").c_str()), 0);
    EXPECT_EQ(OpenAndRead(fs, "in.wav"), "inside");
    // Root-based game paths stay inside the sandbox; a pack's "../x" does not.
    EXPECT_EQ(fs.PopBasePath(), 0);
    // With no base path left, the full path is used as given.
    EXPECT_EQ(OpenAndRead(fs, box.Path("pack/in.wav")), "inside");
    EXPECT_EQ(OpenAndRead(fs, box.Path("pack/../secret.txt")), "outside the pack folder");
    EXPECT_EQ(OpenAndRead(fs, box.Path("../etc/passwd")), "<none>");
    EXPECT_EQ(OpenAndRead(fs, "/etc/passwd"), "<none>");

    struct Case {
        const char* name;
        bool safe;
    };
    // What counts is the depth at each step: "music/../a.wav" only returns to the start, while
    // "music/../../a" goes one level above it. Backslashes separate parts too.
    const Case cases[] = {
        {"a.wav", true},      {"music/a.wav", true},    {"music/../a.wav", true},
        {"../a.wav", false},  {"music/../../a", false}, {"a\\..\\..\\b", false},
        {"C:\\a.wav", false}, {"\\a.wav", false},       {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sonmo::IsSandboxedDiskName(c.name), c.safe) << c.name;
    }
}

TEST(SonmoFileSystem, ShortOrUnopenableArchivesAreNotMounted) {
    SoundSandbox box;
    FileSystemInterface fs;
    EXPECT_EQ(fs.AddArchive(box.Path("missing.bin").c_str(), true, true, true), -1);
    // Under 128 bytes: read as a zip, and without headers it is valid and empty.
    const std::string tiny = box.Write("tiny.bin", "Zowarch1 but short");
    EXPECT_EQ(fs.AddArchive(tiny.c_str(), true, true, true), 0);
    EXPECT_EQ(fs.GetArchiveCount(), 1);
    sonmo::ArchiveInfo info;
    EXPECT_FALSE(fs.GetArchiveInfo(tiny.c_str(), &info));
    // A range beyond the file is refused.
    EXPECT_EQ(fs.AddArchiveRange(tiny.c_str(), 4, 100, true, true, true, "r"), -1);
    // Offset 4 plus 100 bytes would end at 104, but the file has only 18, so no mount is added.
    EXPECT_EQ(fs.GetArchiveCount(), 1);
    // Neither a null entry nor names absent from the folder make the mount fail.
    const char* names[] = {"a.wav", nullptr, "b.wav"};
    EXPECT_EQ(fs.AddFolderArchive(nullptr, 3, names, true, true), -1);
    EXPECT_EQ(fs.AddFolderArchive(box.Root().c_str(), 3, names, true, true), 0);
    EXPECT_EQ(fs.GetArchiveCount(), 2);
}

}  // namespace
