/*
 * Checks path cleaning and joining as plain string functions, then root mapping, aliases, file
 * operations and directory listing against real files in a temporary sandbox. Most tests share one
 * fixture, which supplies the file system object, the sandbox root and helpers that write and read
 * files. The non-ASCII test builds its own sandbox first and its file system second, because the
 * file system takes its working directory from the sandbox's bundle. The last test covers the
 * separate fs2 accessor and needs a process in which fs2 has not been initialised.
 */
#include "kqf/kqf_file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kqf/file_stream.h"
#include "sandbox_fixture.h"

namespace kqf {
namespace {

using FileSystemTest = testing::SandboxTest;

// Turns the size that NormalisePath returns into something a table can compare. A size of 0
// becomes the text "<rejected>", so rejected paths sit in the same table as cleaned ones.
std::string Normalise(const char* path) {
    char out[kMaxPath];
    const size_t n = FileSystem::NormalisePath(out, sizeof out, path);
    // A null buffer of size 0 only asks for the size. The answer must equal that of the writing
    // call, or a caller that measures first would allocate the wrong amount.
    EXPECT_EQ(FileSystem::NormalisePath(nullptr, 0, path), n) << path;
    if (n == 0) {
        return "<rejected>";
    }
    // The size includes the terminator: "a/c" is 3 characters, so 4 is returned.
    EXPECT_EQ(n, std::strlen(out) + 1) << path;
    return out;
}

TEST(FileSystemPaths, NormaliseCleansComponents) {
    std::string deep;
    // Builds 33 components, one more than the limit, for the rejected case at the end of the
    // table.
    for (int i = 0; i < 33; ++i) {
        deep += "d/";
    }
    struct Case {
        std::string path;
        const char* expected;
    } cases[] = {
        {"a/./b/../c", "a/c"},
        {"/../x", "/x"},
        {"../../x", "../../x"},
        {"//net/a", "//net/a"},
        {"///a", "/a"},
        {"a//b/", "a/b"},
        {"", "."},
        {"a/..", "."},
        {"/", "/"},
        {"a/b/../../..", ".."},
        {"x/../../y", "../y"},
        {deep, "<rejected>"},
    };
    // A ".." with nothing left to remove is kept in a relative path and dropped at the root:
    // "a/b/../../.." leaves "..", while "/../x" leaves "/x". Exactly two leading slashes survive,
    // three shrink to one, and a path that cancels out becomes ".".
    for (const Case& c : cases) {
        EXPECT_EQ(Normalise(c.path.c_str()), c.expected) << c.path;
    }
    // Exactly 32 components is still a path.
    const std::string deep32 = deep.substr(2);
    // The input is 32 times "d/", 64 characters; the result loses only the trailing slash and has
    // 63.
    EXPECT_EQ(Normalise(deep32.c_str()), deep32.substr(0, deep32.size() - 1));
    char tiny[4];
    // "abcd" needs 5 bytes with its terminator, so 4 are too few and the answer is 0, the same as
    // for a rejected path.
    EXPECT_EQ(FileSystem::NormalisePath(tiny, sizeof tiny, "abcd"), 0u);
}

TEST(FileSystemPaths, JoinPartsPutsOneSeparatorBetweenParts) {
    char out[kMaxPath];
    ASSERT_TRUE(FileSystem::JoinParts(out, sizeof out, {"/root/", "/data/x.bin"}));
    EXPECT_STREQ(out, "/root/data/x.bin");
    // A trailing slash on the last part is dropped, yet the lone "/" further down stays, as it is
    // the root itself.
    ASSERT_TRUE(FileSystem::JoinParts(out, sizeof out, {"/root", "x/"}));
    EXPECT_STREQ(out, "/root/x");
    // Null and empty parts are skipped without leaving a doubled slash. An empty first part
    // likewise adds no leading one, so "rel" stays relative.
    ASSERT_TRUE(FileSystem::JoinParts(out, sizeof out, {"/root", nullptr, "", "a", "b"}));
    EXPECT_STREQ(out, "/root/a/b");
    ASSERT_TRUE(FileSystem::JoinParts(out, sizeof out, {"", "rel"}));
    EXPECT_STREQ(out, "rel");
    ASSERT_TRUE(FileSystem::JoinParts(out, sizeof out, {"/"}));
    EXPECT_STREQ(out, "/");
    char small[8];
    // "/root/toolong" needs 14 bytes. On failure the buffer holds an empty string, not a cut-off
    // path that could name another file.
    EXPECT_FALSE(FileSystem::JoinParts(small, sizeof small, {"/root", "toolong"}));
    EXPECT_STREQ(small, "");
}

TEST(FileSystemPaths, JoinPathsHandlesBothSeparators) {
    EXPECT_EQ(FileSystem::JoinPaths("", "b"), "b");
    EXPECT_EQ(FileSystem::JoinPaths("a", "b"), "a/b");
    EXPECT_EQ(FileSystem::JoinPaths("a/", "b"), "a/b");
    // A separator already present on either side is used as it is, and "/" is added only when both
    // lack one. When both have one, the left one stays: "a\" and "/b" give "a\b".
    EXPECT_EQ(FileSystem::JoinPaths("a", "\\b"), "a\\b");
    EXPECT_EQ(FileSystem::JoinPaths("a\\", "/b"), "a\\b");
    EXPECT_EQ(FileSystem::JoinPaths(".", "/abs/x"), "./abs/x");
}

TEST_F(FileSystemTest, RootsMapToTheSandbox) {
    EXPECT_EQ(FileSystem::GetInstance(), fs_.get());
    EXPECT_EQ(fs_->GetRoot0(), platform::BundlePath());
    struct Case {
        uint32_t root;
        std::string expected;
    } cases[] = {
        {kRootBundle, platform::BundlePath()},
        {kRootDocuments, platform::DocumentsPath()},
        {kRootTemporary, platform::TemporaryPath()},
        {kRootHome, platform::HomePath()},
        {kRootLibrary, platform::LibraryPath()},
        {5, platform::BundlePath()},
        {7, platform::BundlePath()},
        {kRootCurrentDirectory, platform::BundlePath()},
    };
    // The values 5 and 7 fall back to the bundle. The current-directory root also answers the
    // bundle here, because the working directory has not been changed yet.
    for (const Case& c : cases) {
        EXPECT_EQ(fs_->GetRootPath(RootFlags(c.root)), c.expected) << c.root;
    }
    // The current-directory root follows the process's working directory.
    ASSERT_TRUE(fs_->ChangeDirectory(platform::DocumentsPath().c_str()));
    EXPECT_EQ(fs_->GetRootPath(RootFlags(kRootCurrentDirectory)), platform::DocumentsPath());
    EXPECT_EQ(fs_->GetCurrentDirectory(), platform::DocumentsPath());

    // Replacing root 1 redirects the documents root, which answered the platform's folder in the
    // table above.
    fs_->SetRoot1(root_ + "/mine");
    EXPECT_EQ(fs_->GetRootPath(RootFlags(kRootDocuments)), root_ + "/mine");
}

// A sandbox under a folder named with an accented letter ("é", two bytes in
// UTF-8, and a byte that is no UTF-8 at all): the roots keep the path's
// bytes, the working directory becomes the bundle, and a bundle file opens
// by its plain name as the engine's folder archive opens it.
TEST(FileSystemRoots, KeepTheBytesOfANonAsciiSandboxPath) {
    for (const char* prefix : {"kqf-odd\xC3\xA9", "kqf-raw\xE9"}) {
        platform::testing::TempSandbox sandbox(prefix);
        ASSERT_TRUE(sandbox.Ok()) << prefix;
        const std::string bundle = platform::BundlePath();
        // Guards the test itself: if the odd bytes were missing from the bundle path, the
        // comparisons below would prove nothing.
        ASSERT_NE(bundle.find(prefix), std::string::npos) << bundle;
        std::filesystem::create_directories(bundle);
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the file is opened for reading.
        std::ofstream(bundle + "/file.map", std::ios::binary) << "mapped";
        FileSystem fs;
        EXPECT_EQ(fs.GetRootPath(RootFlags(kRootBundle)), bundle) << prefix;
        EXPECT_EQ(fs.GetRootPath(RootFlags(kRootDocuments)), platform::DocumentsPath()) << prefix;
        EXPECT_EQ(fs.GetCurrentDirectory(), bundle) << prefix;
        FileStream stream("file.map", kOpenRead);
        ASSERT_TRUE(stream.IsOpen()) << prefix;
        char text[8] = {};
        // Eight bytes are asked for and the six in the file are reported. The zeroed buffer
        // supplies the terminator for the string comparison.
        EXPECT_EQ(stream.Read(text, sizeof text), 6) << prefix;
        EXPECT_STREQ(text, "mapped") << prefix;
    }
}

TEST_F(FileSystemTest, ResolvesPathsAgainstTheirRoot) {
    const std::string docs = platform::DocumentsPath();
    EXPECT_EQ(fs_->ResolvePath("save/a.dat", RootFlags(kRootDocuments)), docs + "/save/a.dat");
    // An absolute path is left alone, even one already under the root, so resolving a resolved
    // path does not add the root twice.
    EXPECT_EQ(fs_->ResolvePath((docs + "/x").c_str(), RootFlags(kRootDocuments)), docs + "/x");
    EXPECT_EQ(fs_->ResolvePath("/elsewhere/y", RootFlags(kRootDocuments)), "/elsewhere/y");
    EXPECT_EQ(fs_->ResolvePath("C:stuff", 0), "C:stuff");
    EXPECT_EQ(fs_->ResolvePath("", RootFlags(kRootTemporary)), platform::TemporaryPath());

    char out[kMaxPath];
    // This overload writes the path to the buffer and returns the flags, here unchanged because no
    // alias took part.
    EXPECT_EQ(fs_->ResolvePath("a", RootFlags(kRootLibrary) | kOpenVerifyCrc, out, sizeof out),
              RootFlags(kRootLibrary) | kOpenVerifyCrc);
    EXPECT_EQ(std::string(out), platform::LibraryPath() + "/a");

    char small[8];
    fs_->ResolvePath("a", 0, small, sizeof small);
    EXPECT_STREQ(small, "");
}

TEST_F(FileSystemTest, AliasesRedirectAbsolutePathsAndAddTheirFlags) {
    ASSERT_TRUE(fs_->AddAlias("data", "assets/packed", kOpenVerifyCrc));
    char out[kMaxPath];
    // The first component "data" is replaced by the alias target under the bundle, and the alias's
    // flag is added to the 0 passed in.
    const uint32_t flags = fs_->ResolvePath("/data/x.bin", 0, out, sizeof out);
    EXPECT_EQ(std::string(out), platform::BundlePath() + "/assets/packed/x.bin");
    EXPECT_EQ(flags, kOpenVerifyCrc);
    // The component must begin the alias name; "dat" does, "other" does not.
    EXPECT_EQ(fs_->ResolvePath("/dat/y", 0), platform::BundlePath() + "/assets/packed/y");
    EXPECT_EQ(fs_->ResolvePath("/other/y", 0), "/other/y");
    EXPECT_EQ(fs_->ResolvePath("/data", 0), "/data");  // no folder after it

    // Starts at 1 because "data" already holds one place; after the loop the table is full and the
    // next alias is refused.
    for (int i = 1; i < FileSystem::kMaxAliases; ++i) {
        EXPECT_TRUE(fs_->AddAlias("a" + std::to_string(i), "t", 0));
    }
    EXPECT_FALSE(fs_->AddAlias("full", "t", 0));
}

TEST_F(FileSystemTest, LowerCasesPathsWhenAsked) {
    fs_->SetLowerCasePaths(true);
    // Only the caller's part is expected in lower case; the root is compared exactly as the
    // platform reports it.
    EXPECT_EQ(fs_->ResolvePath("Save/A.DAT", RootFlags(kRootDocuments)),
              platform::DocumentsPath() + "/save/a.dat");
}

TEST_F(FileSystemTest, DirectoryOperations) {
    const std::string docs = platform::DocumentsPath();
    WriteFile(docs + "/a.txt", "alpha");
    EXPECT_TRUE(fs_->FileExists("a.txt", RootFlags(kRootDocuments)));
    EXPECT_FALSE(fs_->FileExists("b.txt", RootFlags(kRootDocuments)));
    EXPECT_TRUE(fs_->FileExists(docs.c_str(), RootFlags(kRootDocuments)));

    EXPECT_TRUE(fs_->MakeDirectory((docs + "/sub").c_str()));
    // Making a folder that exists fails, and so does making one whose parent is missing: only one
    // level is created per call.
    EXPECT_FALSE(fs_->MakeDirectory((docs + "/sub").c_str()));
    EXPECT_FALSE(fs_->MakeDirectory((docs + "/no/such/parent").c_str()));

    EXPECT_TRUE(fs_->CopyFile("a.txt", RootFlags(kRootDocuments), "sub/copy.txt",
                              RootFlags(kRootDocuments)));
    EXPECT_EQ(ReadFile(docs + "/sub/copy.txt"), "alpha");
    // 5000 bytes are four full chunks and a last one of 904, so both the loop and the short final
    // read are covered.
    const std::string big(5000, 'z');  // several 1024-byte chunks
    WriteFile(docs + "/big.bin", big);
    EXPECT_TRUE(
        fs_->CopyFile("big.bin", RootFlags(kRootDocuments), "b2.bin", RootFlags(kRootTemporary)));
    EXPECT_EQ(ReadFile(platform::TemporaryPath() + "/b2.bin"), big);
    EXPECT_FALSE(
        fs_->CopyFile("missing", RootFlags(kRootDocuments), "x", RootFlags(kRootDocuments)));

    EXPECT_TRUE(fs_->RemoveFile((docs + "/a.txt").c_str()));
    EXPECT_FALSE(fs_->RemoveFile((docs + "/a.txt").c_str()));
    EXPECT_FALSE(fs_->RemoveFile(nullptr));
}

// Collects the names an iterator yields, with "/" after directories. Open already stands on the
// first entry, so Next is called only after that entry is read. The names are sorted because the
// order of directory entries is not defined. The path check is fixed to the documents folder's
// "list", so the helper suits that folder only.
std::vector<std::string> List(const char* path, uint32_t flags) {
    std::vector<std::string> names;
    DirectoryIterator it;
    for (bool ok = it.Open(path, flags); ok; ok = it.Next()) {
        names.push_back(it.GetName() + (it.IsDirectory() ? "/" : ""));
        EXPECT_EQ(it.GetPath(), platform::DocumentsPath() + "/list/" + it.GetName());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(FileSystemTest, DirectoryListingFiltersEntries) {
    const std::string list = platform::DocumentsPath() + "/list";
    std::filesystem::create_directories(list + "/d1");
    std::filesystem::create_directories(list + "/d2");
    WriteFile(list + "/f1", "1234");
    WriteFile(list + "/f2", "");
    const uint32_t docs = RootFlags(kRootDocuments);

    EXPECT_EQ(List("list", docs | kListFiles), (std::vector<std::string>{"f1", "f2"}));
    EXPECT_EQ(List("list", docs | kListDirectories), (std::vector<std::string>{"d1/", "d2/"}));
    EXPECT_EQ(List("list", docs | kListFiles | kListDirectories),
              (std::vector<std::string>{"d1/", "d2/", "f1", "f2"}));
    // Without either list flag nothing matches; the filter does not default to listing everything.
    EXPECT_TRUE(List("list", docs).empty());

    DirectoryIterator it;
    ASSERT_TRUE(it.Open("list", docs | kListFiles));
    do {
        if (it.GetName() == "f1") {
            EXPECT_EQ(it.GetSize(), 4u);
            EXPECT_GT(it.GetModificationTime(), 0);
        }
    } while (it.Next());

    DirectoryIterator missing;
    EXPECT_FALSE(missing.Open("nowhere", docs | kListFiles));
    EXPECT_EQ(missing.GetError(), DirectoryIterator::kCannotOpen);
}

TEST(Fs2, GetAnswersNullAndComplainsOnce) {
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(fs2::FileSystem::IsInstalled());
    EXPECT_EQ(fs2::FileSystem::Get(), nullptr);
    // The second call must return null again but print nothing, which the newline count below
    // confirms. An earlier Get in the same process would already have used up the single message.
    EXPECT_EQ(fs2::FileSystem::Get(), nullptr);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // Only the text around the parentheses is compared; what stands between them is left open.
    EXPECT_TRUE(out.starts_with("Externals/kqf/source/fs2/fileSystem(")) << out;
    EXPECT_TRUE(out.ends_with(
        "): Get - kqf::fs2::Init() must be called before FileSystem::Get() is valid.\n"))
        << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
}

}  // namespace
}  // namespace kqf
