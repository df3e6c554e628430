// The platform file system: tokenising, path composition, whole files and
// the documents-relative operations, kept inside their folders.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "PlatformBaseInterface/PlatformBaseImpl.h"
#include "platform/assertion_handler.h"
#include "platform/bundle.h"
#include "platform_fixture.h"

namespace {

namespace fs = std::filesystem;
using platformbase::IosFileSystem;
using platformbase::PlatformFilePath;

// Creates the documents folder before each test, because mkdir and fopen need an existing parent.
// docs_ ends in a slash and can therefore serve directly as a root.
class FileSystemTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        fs::create_directories(platform::DocumentsPath());
        docs_ = files_.GetDocumentsPath();
    }
    IosFileSystem files_;
    std::string docs_;
};

TEST_F(FileSystemTest, TokenizeAppendsEveryRun) {
    struct Case {
        const char* text;
        const char* delimiters;
        std::vector<std::string> pieces;
    } cases[] = {
        {"//a//b/", "/", {"a", "b"}},
        {"///", "/", {}},
        {"", "/", {}},
        {"a\\b//c/", "/\\", {"a", "b", "c"}},
        {"abc", "/", {"abc"}},
        {"a b,c", ", ", {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        // The piece already present shows that Tokenize appends instead of replacing.
        std::vector<std::string> pieces = {"kept"};
        files_.Tokenize(c.text, pieces, c.delimiters);
        std::vector<std::string> expected = {"kept"};
        expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
        EXPECT_EQ(pieces, expected) << c.text;
    }
}

TEST_F(FileSystemTest, BuildPathJoinsWithSlashesOnly) {
    struct Case {
        const char* root;
        const char* directory;
        const char* file;
        const char* path;  // empty: refused
    } cases[] = {
        {"/r/", "a\\b//c/", "f.dat", "/r/a/b/c/f.dat"},
        {"/r/", "", "f.dat", "/r/f.dat"},
        {"/r", "a", "f", "/ra/f"},  // nothing is put between the root and the first piece
        {"/r/", "a/../b", "f", ""},
        {"/r/", "./a", "f", ""},
        {"/r/", "a", "..", ""},
        {"/r/", "a", "x/f", ""},
        {"/r/", "a", "x\\f", ""},
        {"/r/", "/abs/", "f", "/r/abs/f"},
    };
    for (const Case& c : cases) {
        // With createFolders false nothing touches the disk, so roots such as "/r/" need not
        // exist.
        EXPECT_EQ(files_.BuildPath(PlatformFilePath{c.root, c.directory, c.file}, false), c.path)
            << c.root << " " << c.directory << " " << c.file;
    }
}

TEST_F(FileSystemTest, WholeFilesAndTheirFolders) {
    // Result 1 is kFileEmptyName, for an empty file name and then an empty root. Both are refused
    // before any folder is made, which the check for "a" confirms.
    EXPECT_EQ(files_.WriteFile({docs_, "a", ""}, "x"), 1);
    EXPECT_EQ(files_.WriteFile({"", "a", "f"}, "x"), 1);
    EXPECT_FALSE(fs::exists(docs_ + "a"));

    // The explicit length keeps the embedded null: 5 bytes, the null and 8 more make 14. Without
    // it the string would stop after "bytes".
    const std::string content("bytes\0and more", 14);
    ASSERT_EQ(files_.WriteFile({docs_, "a\\b//c/", "f.data"}, content), 0);
    EXPECT_TRUE(fs::is_directory(docs_ + "a/b/c"));
    std::string back = "stale";
    // The plain-slash spelling reaches the file written through mixed separators.
    EXPECT_EQ(files_.ReadFile({docs_, "a/b/c", "f.data"}, back), 0);
    EXPECT_EQ(back, content);

    ASSERT_EQ(files_.WriteFile({docs_, "", "empty"}, ""), 0);
    back = "stale";
    // An empty file is a successful read that replaces the old content with nothing.
    EXPECT_EQ(files_.ReadFile({docs_, "", "empty"}, back), 0);
    EXPECT_EQ(back, "");
    // Result 2 is kFileCannotOpen.
    EXPECT_EQ(files_.ReadFile({docs_, "", "missing"}, back), 2);

    // A folder opens for reading but has no size: a failed read, content kept.
    back = "kept";
    // "b" is the folder made by the first write above, and 3 is kFileReadFailed.
    EXPECT_EQ(files_.ReadFile({docs_, "a", "b"}, back), 3);
    EXPECT_EQ(back, "kept");

    // Outside names cannot climb out of the root.
    EXPECT_EQ(files_.WriteFile({docs_, "..", "escape"}, "x"), 2);
    EXPECT_EQ(files_.WriteFile({docs_, "a", "../escape"}, "x"), 2);
    // docs_ ends in a slash, so the first parent_path() only removes that slash and the second
    // moves up to the folder above.
    EXPECT_FALSE(fs::exists(fs::path(docs_).parent_path().parent_path() / "escape"));
}

TEST_F(FileSystemTest, CreateDirectoriesStopsAtANameWithPieces) {
    // Result 6 is kFileNameHasPieces. "x" was made before "y/z" was reached and stays.
    EXPECT_EQ(files_.CreateDirectories(docs_, {"x", "y/z"}), 6);
    EXPECT_TRUE(fs::is_directory(docs_ + "x"));
    EXPECT_FALSE(fs::exists(docs_ + "x/y"));
    // "x" already exists, so its mkdir fails and is ignored; "t/" is accepted because nothing
    // follows its slash.
    EXPECT_EQ(files_.CreateDirectories(docs_, {"x", "t/"}), 0);
    EXPECT_TRUE(fs::is_directory(docs_ + "x/t"));
    EXPECT_EQ(files_.CreateDirectories(docs_, {"x", "t/"}), 0);

    // The portable base cannot make folders: a reported programming error.
    class Portable : public IosFileSystem {
    public:
        // WriteFile reaches this override through BuildPath, which puts the base version to work
        // in an otherwise complete file system.
        int32_t CreateDirectories(const std::string& base,
                                  const std::vector<std::string>& names) override {
            return PlatformFileSystem::CreateDirectories(base, names);
        }
    } portable;
    // Cleared before and after, so the list holds just this report and none is left for later
    // tests.
    platform::ClearRecordedAssertions();
    EXPECT_NE(portable.WriteFile({docs_, "p", "f"}, "x"), 0);
    EXPECT_EQ(platform::RecordedAssertions(),
              std::vector<std::string>{
                  "CreateDirectories ../../../include/PlatformBaseInterface/PlatformBase:270 "
                  "false"});
    platform::ClearRecordedAssertions();
}

TEST_F(FileSystemTest, DocumentsRelativeOperations) {
    EXPECT_EQ(docs_, platform::DocumentsPath() + "/");
    EXPECT_EQ(files_.GetDataPath(), docs_);
    FILE* file = files_.Open("filesConfig.dat", "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("config", file);
    // Closing flushes the buffered text, so the size read next is the full 6 bytes of "config".
    EXPECT_EQ(files_.Close(file), 0);
    int64_t size = -5;
    EXPECT_EQ(files_.GetFileSize("filesConfig.dat", size), 0);
    EXPECT_EQ(size, 6);
    EXPECT_EQ(files_.Rename("filesConfig.dat", "renamed.dat"), 0);
    // A marker no real size could equal, showing that a failed call leaves the variable alone.
    size = -5;
    EXPECT_EQ(files_.GetFileSize("filesConfig.dat", size), -1);
    EXPECT_EQ(size, -5);
    EXPECT_EQ(files_.Remove("renamed.dat"), 0);
    EXPECT_EQ(files_.Remove("renamed.dat"), -1);

    // The cases cover a leading slash, an empty path, and "." or ".." as a piece at the start or
    // further in.
    for (const char* outside : {"../Library/x", "/etc/passwd", "a/./b", "", "a/../../x"}) {
        EXPECT_EQ(files_.Open(outside, "rb"), nullptr) << outside;
        EXPECT_EQ(files_.GetFileSize(outside, size), -1) << outside;
        EXPECT_EQ(files_.Remove(outside), -1) << outside;
        EXPECT_EQ(files_.Rename("x", outside), -1) << outside;
    }
}

TEST_F(FileSystemTest, WideTextsBecomeUtf8) {
    // Covers sequences of one, two and four bytes, with the euro sign below adding three. The last
    // character needs a wchar_t that holds a whole code point.
    EXPECT_EQ(files_.ToPlatformString(std::wstring(L"caf\u00e9 \U0001F600")),
              "caf\xC3\xA9 \xF0\x9F\x98\x80");
    EXPECT_EQ(files_.ToPlatformString(L"\u20ac"), "\xE2\x82\xAC");
    // Built by a cast because a literal cannot name a surrogate. The leading "a" shows that the
    // whole text is dropped, not just the bad character.
    std::wstring surrogate = L"a";
    surrogate += static_cast<wchar_t>(0xD800);
    EXPECT_EQ(files_.ToPlatformString(surrogate), "");
    std::wstring beyond = L"a";
    // One past 0x10FFFF, the last Unicode code point.
    beyond += static_cast<wchar_t>(0x110000);
    EXPECT_EQ(files_.ToPlatformString(beyond), "");
    EXPECT_EQ(files_.ToPlatformString("plain"), "plain");
    EXPECT_EQ(files_.ToUtf8String("text"), "text");
}

}  // namespace
