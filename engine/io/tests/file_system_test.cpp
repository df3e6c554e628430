/*
 * Tests the file system object over real folders and over ZIP and PAK archives built for the
 * purpose: lookup order, names and paths, containment of reads and writes, and mounting while
 * other threads open files. The fixture creates a sandbox, then the framework's file system, then
 * the object under test, and takes them down in the reverse order. writeFile(), writeZip() and
 * writePak() lay out the data, and openText() opens a name the way a client does and returns its
 * text. The logger is installed for the whole process during a test, so that refused opens can be
 * checked by their log line.
 */
#include "vertix/io/file_system.h"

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

#include "capturing_logger.h"
#include "kqf/file_stream.h"
#include "kqf/kqf_file_system.h"
#include "kqtools/archive_writer.h"
#include "platform/bundle.h"
#include "temp_sandbox.h"
#include "vertix/io/attributes.h"
#include "vertix/io/xml_reader.h"
#include "vertix/logger.h"

namespace vertix::io {
namespace {

namespace fs = std::filesystem;

using vertix::test::CapturingLogger;

// Reads from the current position in pieces of up to 256 bytes until a read gives 0 or less, so
// the size need not be known first.
std::string readText(IReadFile* file) {
    std::string text;
    char chunk[256];
    int32_t got = 0;
    while ((got = file->read(chunk, sizeof chunk)) > 0) {
        text.append(chunk, static_cast<size_t>(got));
    }
    return text;
}

// The entry is stored as it is unless deflate is set, which lets a test choose between both kinds
// of ZIP entry.
kqtools::ArchiveEntry entry(const std::string& name, const std::string& text,
                            bool deflate = false) {
    return {name, std::vector<uint8_t>(text.begin(), text.end()), deflate};
}

// A sandbox with the framework's file system over it; the bundle folder is
// the current directory while a test runs.
class FileSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The sandbox has to exist before the bundle path is asked for below, because that folder
        // lies inside it. Being optional, it can also be ended at a fixed point in TearDown().
        sandbox_.emplace("vertix-fs");
        ASSERT_TRUE(sandbox_->Ok());
        root_ = sandbox_->Root();
        framework_ = std::make_unique<kqf::FileSystem>();
        bundle_ = platform::BundlePath();
        logger_ = Ref<CapturingLogger>(new CapturingLogger());
        // Passes a plain pointer. The fixture's own reference keeps the logger alive until
        // TearDown() has uninstalled it.
        setLogger(logger_.get());
        fileSystem_ = createFileSystem(framework_.get());
    }

    void TearDown() override {
        // Goes first because it was built on a plain pointer to the framework object, which must
        // not disappear before it. The sandbox goes last, once no object is left that works on its
        // files.
        fileSystem_ = nullptr;
        setLogger(nullptr);
        logger_ = nullptr;
        framework_.reset();
        sandbox_.reset();
    }

    void writeFile(const std::string& path, const std::string& text) {
        // Creates missing parent folders, so tests can name files in folders that do not exist
        // yet.
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    void writeZip(const std::string& path, const std::vector<kqtools::ArchiveEntry>& entries) {
        std::vector<uint8_t> bytes;
        // A fatal assertion ends this helper but not the test that called it, which then goes on
        // without the archive.
        ASSERT_TRUE(kqtools::buildZip(entries, {}, bytes));
        ASSERT_TRUE(kqtools::writeBytes(path, bytes.data(), bytes.size()));
    }

    void writePak(const std::string& path, const std::vector<kqtools::ArchiveEntry>& entries) {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(kqtools::buildPak(entries, bytes));
        ASSERT_TRUE(kqtools::writeBytes(path, bytes.data(), bytes.size()));
    }

    std::string openText(const char* name) {
        Ref<IReadFile> file = fileSystem_->createAndOpenFile(name);
        // The marker tells a file that could not be opened from one that opened and is empty.
        return file ? readText(file.get()) : std::string("<none>");
    }

    std::optional<platform::testing::TempSandbox> sandbox_;
    std::string root_;
    std::string bundle_;
    std::unique_ptr<kqf::FileSystem> framework_;
    Ref<CapturingLogger> logger_;
    Ref<CFileSystem> fileSystem_;
};

TEST_F(FileSystemTest, OpensFromFoldersThenZipsInOrderThenPaksThenDisk) {
    writeFile(bundle_ + "/data/a.txt", "folder");
    writeZip(bundle_ + "/one.zip", {entry("a.txt", "zip one"), entry("b.txt", "zip one b"),
                                    entry("c.txt", "zip c", true)});
    writeZip(bundle_ + "/two.zip", {entry("b.txt", "zip two b")});
    writePak(bundle_ + "/three.pak", {entry("c.txt", "pak c"), entry("d.txt", "pak d")});
    writeFile(bundle_ + "/e.txt", "disk");

    // Mounted in the reverse of the expected search order, PAK first and folder last, so the
    // results show that the kind of archive decides and not the time of mounting.
    ASSERT_TRUE(fileSystem_->addPakArchive("three.pak", false, false));
    ASSERT_TRUE(fileSystem_->addZipArchive("one.zip", false, false, 1));
    ASSERT_TRUE(fileSystem_->addZipArchive("two.zip", false, false, 1));
    ASSERT_TRUE(fileSystem_->addFolderArchive("data", false, false));

    EXPECT_EQ(openText("a.txt"), "folder");
    // Both zips hold this name. Among archives of one kind the one mounted first answers.
    EXPECT_EQ(openText("b.txt"), "zip one b");
    EXPECT_EQ(openText("c.txt"), "zip c");  // a PAK is asked only after every zip
    EXPECT_EQ(openText("d.txt"), "pak d");
    // In none of the archives, so it is found on disk, relative to the current directory.
    EXPECT_EQ(openText("e.txt"), "disk");
    EXPECT_EQ(openText("missing.txt"), "<none>");
    EXPECT_TRUE(logger_->sawLine("Cannot open file missing.txt"));

    EXPECT_TRUE(fileSystem_->fileExists("d.txt"));
    EXPECT_TRUE(fileSystem_->fileExists(std::string("e.txt")));
    EXPECT_FALSE(fileSystem_->fileExists("missing.txt"));
}

TEST_F(FileSystemTest, MountsAnArchiveThatLiesInsideAnotherArchive) {
    std::vector<uint8_t> inner;
    ASSERT_TRUE(kqtools::buildZip({entry("deep.txt", "inside")}, {}, inner));
    // The inner archive exists just as a compressed entry of the outer one, never as a file on
    // disk.
    writeZip(bundle_ + "/outer.zip", {{"inner.zip", inner, true}});

    ASSERT_TRUE(fileSystem_->addZipArchive("outer.zip", true, true, 1));
    // Opened through the archives mounted so far, so the outer archive has to be mounted before
    // this call.
    ASSERT_TRUE(fileSystem_->addZipArchive("inner.zip", true, true, 1));
    EXPECT_EQ(openText("deep.txt"), "inside");
    EXPECT_FALSE(fileSystem_->addZipArchive("absent.zip", true, true, 1));
    EXPECT_FALSE(fileSystem_->addPakArchive("absent.pak", true, true));
    // The two failed mounts leave no entry behind.
    EXPECT_EQ(fileSystem_->getArchiveCount(), 2u);
}

TEST_F(FileSystemTest, NamesArchivesAndRemovesThemByName) {
    writeZip(bundle_ + "/z.zip", {entry("a.txt", "a")});
    writePak(bundle_ + "/p.pak", {entry("b.txt", "b")});
    writeFile(bundle_ + "/not_a_pak.bin", "nothing here");
    ASSERT_TRUE(fileSystem_->addFolderArchive("data\\", false, false));
    ASSERT_TRUE(fileSystem_->addPakArchive("p.pak", false, false));
    ASSERT_TRUE(fileSystem_->addZipArchive("z.zip", false, false, 1));
    // A file without a PAK directory still mounts, as an empty archive.
    ASSERT_TRUE(fileSystem_->addPakArchive("not_a_pak.bin", false, false));

    ASSERT_EQ(fileSystem_->getArchiveCount(), 4u);
    // The zip comes first although it was mounted after the folder and a PAK. Archives are
    // numbered by kind, in search order, and by time of mounting within a kind.
    EXPECT_STREQ(fileSystem_->getArchiveName(0), "z.zip");
    EXPECT_STREQ(fileSystem_->getArchiveName(1), "p.pak");
    EXPECT_STREQ(fileSystem_->getArchiveName(2), "not_a_pak.bin");
    // The folder was mounted with a trailing backslash and is listed with a slash.
    EXPECT_STREQ(fileSystem_->getArchiveName(3), "data/");
    // An index past the end gives an empty string, not a null pointer.
    EXPECT_STREQ(fileSystem_->getArchiveName(4), "");

    // The name is matched without its trailing slash. The second call fails because the one folder
    // archive is already gone.
    EXPECT_TRUE(fileSystem_->removeFolderArchive("data"));
    EXPECT_FALSE(fileSystem_->removeFolderArchive("data/"));
    EXPECT_TRUE(fileSystem_->removeArchive("p.pak"));
    EXPECT_FALSE(fileSystem_->removeArchive("p.pak"));
    EXPECT_EQ(openText("b.txt"), "<none>");
    // No test file has been read from z.zip up to here, and neither call finds a spare handle to
    // give back.
    EXPECT_EQ(fileSystem_->releaseSpareZipHandles(), 0u);
    EXPECT_EQ(fileSystem_->releaseSpareZipHandlesOf("z.zip"), 0u);
    fileSystem_->removeAllArchives();
    EXPECT_EQ(fileSystem_->getArchiveCount(), 0u);
    EXPECT_EQ(openText("a.txt"), "<none>");
}

TEST_F(FileSystemTest, SplitsPathsIntoDirectoryAndBaseName) {
    struct Case {
        const char* name;
        const char* directory;
        const char* base;
        const char* baseWithExtension;
    };
    // Both separators split a path, and a bare name has "." as its directory. Just the last
    // extension is cut, so file.tar.gz becomes file.tar, and a dot in a folder name does not
    // count. A trailing separator leaves an empty base name.
    const Case cases[] = {
        {"a\\b/c.txt", "a\\b", "c", "c.txt"},
        {"c.txt", ".", "c", "c.txt"},
        {"dir/file.tar.gz", "dir", "file.tar", "file.tar.gz"},
        {"dir.old/file", "dir.old", "file", "file"},
        {"a/b\\", "a/b", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fileSystem_->getDirectoryPart(c.name), c.directory);
        EXPECT_EQ(fileSystem_->getBaseName(c.name, false), c.base);
        EXPECT_EQ(fileSystem_->getBaseName(c.name, true), c.baseWithExtension);
    }
}

TEST_F(FileSystemTest, ResolvesAbsolutePathsThroughArchivesFoldersAndDisk) {
    writeZip(bundle_ + "/z.zip", {entry("Textures/A.png", "png")});
    writeFile(bundle_ + "/data/x.txt", "x");
    ASSERT_TRUE(fileSystem_->addZipArchive("z.zip", true, true, 1));
    ASSERT_TRUE(fileSystem_->addFolderArchive("data", false, false));

    // This archive was mounted to ignore case and folders, so a name with another folder still
    // matches Textures/A.png. The answer is the entry's name in lower case without a folder.
    EXPECT_EQ(fileSystem_->getAbsolutePath("other\\A.png"), "a.png");
    EXPECT_EQ(fileSystem_->getAbsolutePath("x.txt"), bundle_ + "/data/x.txt");
    // Found nowhere, so the name is joined to the current directory with the "." step removed. The
    // file does not have to exist.
    EXPECT_EQ(fileSystem_->getAbsolutePath("sub/./y.txt"), bundle_ + "/sub/y.txt");
}

TEST_F(FileSystemTest, ListsTheWorkingDirectoryFoldersFirstIgnoringCase) {
    const std::string dir = root_ + "/Documents/list";
    writeFile(dir + "/B.txt", "bb");
    // In plain byte order "B" would sort before "a", so this pair shows whether case is ignored.
    writeFile(dir + "/a.txt", "a");
    fs::create_directories(dir + "/z");
    ASSERT_TRUE(fileSystem_->setWorkingDirectory(dir.c_str()));
    EXPECT_EQ(std::string(fileSystem_->getWorkingDirectory()), dir);

    Ref<CDirectoryList> list = fileSystem_->createDirectoryList();
    ASSERT_TRUE(list);
    // Counts the two files and the folder; the entries "." and ".." are not listed.
    ASSERT_EQ(list->getFileCount(), 3u);
    EXPECT_STREQ(list->getFileName(0), "z");
    EXPECT_TRUE(list->isDirectory(0));
    EXPECT_STREQ(list->getFileName(1), "a.txt");
    EXPECT_STREQ(list->getFileName(2), "B.txt");
    EXPECT_FALSE(list->isDirectory(2));
    EXPECT_EQ(std::string(list->getFullFileName(2)), dir + "/B.txt");
    EXPECT_EQ(list->getFileName(3), nullptr);
    EXPECT_EQ(list->getFullFileName(3), nullptr);
    EXPECT_FALSE(list->isDirectory(3));

    // A longer working directory is cut to what the buffer holds.
    const std::string longName(2000, 'w');
    fileSystem_->setWorkingDirectory(longName.c_str());
    EXPECT_EQ(std::string(fileSystem_->getWorkingDirectory()).size(),
              CFileSystem::kMaxWorkingDirectory);
}

TEST_F(FileSystemTest, RefusesNamesThatLeaveTheSandboxOrAMountedFolder) {
    writeFile(root_ + "/secret.txt", "sandbox secret");
    writeFile(bundle_ + "/data/inside.txt", "inside");
    // Lies beside the sandbox with a name that begins with the sandbox's own. For a root of /tmp/x
    // it is /tmp/x-outside.txt, which a plain comparison of the leading characters would take for
    // a path inside.
    const std::string outside =
        (fs::path(root_).parent_path() / (fs::path(root_).filename().string() + "-outside.txt"))
            .string();
    writeFile(outside, "outside");
    ASSERT_TRUE(fileSystem_->addFolderArchive("data", false, false));

    EXPECT_EQ(openText("inside.txt"), "inside");
    EXPECT_EQ(openText("../secret.txt"), "<none>");          // out of the data folder
    EXPECT_EQ(openText("data/../../secret.txt"), "<none>");  // out of the bundle
    EXPECT_EQ(openText("..\\secret.txt"), "<none>");
    EXPECT_EQ(openText(outside.c_str()), "<none>");  // absolute, outside
    // Begins with the sandbox path but climbs out of it, so the ".." must be resolved before the
    // comparison.
    const std::string escape = root_ + "/../" + fs::path(outside).filename().string();
    EXPECT_EQ(openText(escape.c_str()), "<none>");
    EXPECT_FALSE(fileSystem_->fileExists("../secret.txt"));
    EXPECT_FALSE(fileSystem_->createWriteFile(outside.c_str(), false, false));

    // Absolute names inside the sandbox and harmless ".." stay allowed.
    EXPECT_EQ(openText((root_ + "/secret.txt").c_str()), "sandbox secret");
    EXPECT_EQ(openText("data/../data/inside.txt"), "inside");
    // Reads the outside file again, because a write that was opened first and refused afterwards
    // would already have emptied it.
    std::ifstream check(outside);
    std::string kept;
    std::getline(check, kept);
    EXPECT_EQ(kept, "outside");
}

// Writes are checked against where the name really leads on disk: through
// links, with '/' as the only separator, and whatever the working directory.
TEST_F(FileSystemTest, WritesNeverLeaveTheSandbox) {
    const std::string outside = root_ + "-outside";
    const std::string outsideName = fs::path(outside).filename().string();
    // The folder lies outside the sandbox and is not removed with it. A destructor does this even
    // when a failed ASSERT returns early.
    struct RemovedAfterwards {
        ~RemovedAfterwards() {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
        std::string path;
    } outsideGoes{outside};
    fs::create_directories(outside);
    writeFile(outside + "/target.txt", "keep");
    const std::string docs = root_ + "/Documents";
    fs::create_directories(docs);
    fs::create_directories(bundle_);
    fs::create_directory_symlink(outside, bundle_ + "/link");
    fs::create_symlink(outside + "/target.txt", bundle_ + "/out.txt");
    // The target does not exist, yet opening the link for writing would create it outside the
    // sandbox.
    fs::create_symlink(outside + "/new.txt", bundle_ + "/dangling.txt");
    fs::create_directory_symlink(docs, bundle_ + "/docs");
    // On Linux a backslash is an ordinary character, so this is one folder and not three.
    fs::create_directories(bundle_ + "/a\\b\\c");
    fs::create_directories(root_ + "/a\\b\\c");

    // For the fifth name the three ".." lead from that one folder to the bundle, then the sandbox,
    // then its parent. Counted with backslashes as separators, three steps down and three up would
    // seem to end in the bundle.
    const std::string refused[] = {
        "link/x.txt",
        bundle_ + "/link/x.txt",
        "out.txt",
        "dangling.txt",
        "a\\b\\c/../../../" + outsideName + "/x.txt",
        root_ + "/a\\b\\c/../../" + outsideName + "/x.txt",
    };
    for (const std::string& name : refused) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(fileSystem_->createWriteFile(name.c_str(), false, false));
        // Tried again with append and checksum on, so neither mode can get round the check.
        EXPECT_FALSE(fileSystem_->createWriteFile(name.c_str(), true, true));
        EXPECT_TRUE(logger_->sawLine("Cannot open file " + name));
    }
    EXPECT_FALSE(fs::exists(outside + "/x.txt"));
    EXPECT_FALSE(fs::exists(outside + "/new.txt"));
    std::ifstream target(outside + "/target.txt");
    std::string kept;
    std::getline(target, kept);
    EXPECT_EQ(kept, "keep");

    // A link that stays inside the sandbox, and a name with a backslash that
    // stays inside once read as Linux reads it, are ordinary writes.
    for (const char* name : {"docs/in.txt", "a\\b\\c/../inside.txt"}) {
        SCOPED_TRACE(name);
        Ref<IWriteFile> out = fileSystem_->createWriteFile(name, false, false);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->write("in", 2), 2);
    }
    // The name went through a link, and the file is expected in the folder that the link leads to.
    EXPECT_TRUE(fs::exists(docs + "/in.txt"));
    EXPECT_TRUE(fs::exists(bundle_ + "/inside.txt"));

    // An absolute name lands at that path even when the working directory
    // holds a copy of it.
    const std::string mirror = root_ + "/mirror";
    // Rebuilds the whole absolute path below the mirror folder. If the leading slash were lost,
    // the write would find a matching folder there and succeed in the wrong place.
    fs::create_directories(mirror + docs);
    ASSERT_EQ(::chdir(mirror.c_str()), 0);
    {
        Ref<IWriteFile> out =
            fileSystem_->createWriteFile((docs + "/abs.txt").c_str(), false, false);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->write("abs", 3), 3);
    }
    EXPECT_TRUE(fs::exists(docs + "/abs.txt"));
    EXPECT_FALSE(fs::exists(mirror + docs + "/abs.txt"));
}

TEST_F(FileSystemTest, CreatesMemoryFilesWriteFilesAndXmlReaders) {
    EXPECT_FALSE(fileSystem_->createMemoryReadFile(nullptr, 4, "none", false));
    char* block = new char[5]{'h', 'e', 'l', 'l', 'o'};
    // With true the file takes over the block, so the test does not delete it.
    Ref<IReadFile> memory = fileSystem_->createMemoryReadFile(block, 5, "hello", true);
    ASSERT_TRUE(memory);
    EXPECT_EQ(readText(memory.get()), "hello");
    EXPECT_FALSE(fileSystem_->createUnsupportedFile("anything"));
    EXPECT_EQ(fileSystem_->getNothing(), 0);
    EXPECT_EQ(fileSystem_->getSelf(), fileSystem_.get());

    {
        Ref<IWriteFile> out = fileSystem_->createWriteFile("doc.xml", false, false);
        ASSERT_TRUE(out);
        const char text[] = "<root a=\"1\"/>";
        // Leaves out the terminating zero of the literal, which is not part of the document.
        EXPECT_EQ(out->write(text, sizeof text - 1), static_cast<int32_t>(sizeof text - 1));
    }
    // The write file was released with the block above, so the document is complete on disk before
    // it is opened.
    Ref<CXMLReaderUTF8> reader = fileSystem_->createXMLReaderUTF8("doc.xml");
    ASSERT_TRUE(reader);
    ASSERT_TRUE(reader->readNextElement());
    EXPECT_STREQ(reader->nodeName(), "root");
    EXPECT_FALSE(fileSystem_->createXMLReader("absent.xml"));
    // The cast selects the overload that takes a file, since a bare nullptr would fit the one that
    // takes a name as well.
    EXPECT_FALSE(fileSystem_->createXMLReader(static_cast<IReadFile*>(nullptr)));
    EXPECT_TRUE(fileSystem_->createAttributes(nullptr));
}

TEST_F(FileSystemTest, LoadsAChecksumManifestFromAMountedArchive) {
    const std::string content = "verified content";
    writeFile(bundle_ + "/a.bin", content);
    const int32_t key = 1234;
    std::vector<uint8_t> manifest = kqtools::buildManifest(
        {{"a.bin", kqtools::fileChecksum(content.data(), content.size())}}, key);
    writeZip(bundle_ + "/m.zip", {{"checks", manifest, false}});
    writeFile(bundle_ + "/checks.crc", kqtools::buildCrcList({"a.bin"}));
    ASSERT_TRUE(fileSystem_->addZipArchive("m.zip", false, false, 1));

    // The wrong key is tried first, while no successful load could have registered a checksum yet.
    EXPECT_FALSE(fileSystem_->loadChecksumManifest("checks", key + 1));
    EXPECT_TRUE(fileSystem_->loadChecksumManifest("checks", key));
    // The checksum in the manifest was computed from this same content, so the file still opens
    // after the load.
    EXPECT_EQ(openText("a.bin"), content);
    // The list is kept for the whole process and this fixture's TearDown() does not clear it, so
    // it would reach into later tests.
    kqf::FileStream::ClearCrcList();
}

// Readers open files while another thread mounts and unmounts an archive;
// every open answers either a whole file or nothing.
TEST_F(FileSystemTest, OpensStayConsistentWhileArchivesChange) {
    writeZip(bundle_ + "/a.zip", {entry("shared.txt", "from zip", true)});
    writeFile(bundle_ + "/shared.txt", "from disk");
    std::atomic<bool> stop{false};
    std::atomic<int32_t> bad{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            // Each reader makes at most 200 opens and stops earlier once the main thread has
            // finished changing the archives.
            for (int n = 0; n < 200 && !stop.load(); ++n) {
                Ref<IReadFile> file = fileSystem_->createAndOpenFile("shared.txt");
                // The archive may be unmounted between the open and the read, and the text must
                // still be whole. A failed open becomes an empty string and counts as bad, because
                // the disk copy is there to fall back on throughout.
                const std::string text = file ? readText(file.get()) : "";
                if (text != "from zip" && text != "from disk") {
                    bad.fetch_add(1);
                }
                fileSystem_->fileExists("shared.txt");
            }
        });
    }
    for (int n = 0; n < 50; ++n) {
        ASSERT_TRUE(fileSystem_->addZipArchive("a.zip", true, true, 1));
        // Each round takes the archive away again, so the readers meet both states: the zip entry
        // hides the disk file while mounted and uncovers it afterwards.
        ASSERT_TRUE(fileSystem_->removeZipArchive("a.zip"));
    }
    stop.store(true);
    for (std::thread& t : readers) {
        // The threads use local variables by reference, so they must end before the test returns.
        // The count is final after the joins.
        t.join();
    }
    EXPECT_EQ(bad.load(), 0);
}

// Checks the rule on names alone, without a fixture, since no file has to exist for it.
TEST(FileSystemNames, ContainmentRules) {
    struct Case {
        const char* name;
        bool contained;
    };
    // A name must not climb above its start at any step: a/../../b goes to depth 1, 0 and then -1
    // and is refused, while a/b/../c.txt stays at 1 or above. Names that are empty, begin with a
    // separator or carry a drive letter are refused as well, and so is a ".." followed by a
    // backslash.
    const Case cases[] = {
        {"a.txt", true},
        {"a/b/../c.txt", true},
        {"./a.txt", true},
        {"../a.txt", false},
        {"a/../../b", false},
        {"..\\a", false},
        {"/etc/passwd", false},
        {"\\x", false},
        {"C:/x", false},
        {"", false},
        // Linux reads a\b\c as one name, so two ".." climb out of it.
        {"a\\b\\c/../../x", false},
        {"a\\b\\c/../x", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isContainedRelativeName(c.name), c.contained);
    }
}

}  // namespace
}  // namespace vertix::io
