#include "vertix/io/zip_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "archive_fixtures.h"
#include "capturing_logger.h"
#include "test_files.h"
#include "vertix/io/archive_format.h"
#include "vertix/io/folder_archive.h"
#include "vertix/io/sub_range_read_file.h"

namespace {

using kqtools::ArchiveEntry;
using kqtools::ZipOptions;
using vertix::Ref;
using vertix::io::CFolderArchive;
using vertix::io::CZipReader;
using vertix::io::IReadFile;
using vertix::io::testing::bytesOf;
using vertix::io::testing::memoryFile;
using vertix::io::testing::patternBytes;
using vertix::io::testing::put16;
using vertix::io::testing::put32;
using vertix::io::testing::readAll;
using vertix::io::testing::ScratchFolder;
using vertix::test::ScopedCapture;

std::vector<uint8_t> buildZip(const std::vector<ArchiveEntry>& entries, ZipOptions options = {}) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(kqtools::buildZip(entries, options, bytes, &error)) << error;
    return bytes;
}

Ref<CZipReader> openZip(const std::vector<uint8_t>& bytes, bool ignoreCase = false,
                        bool ignorePaths = false, bool skipFolders = false) {
    Ref<IReadFile> file = memoryFile(bytes, "test.zip");
    return Ref<CZipReader>(new CZipReader(file.get(), ignoreCase, ignorePaths, 1, skipFolders));
}

uint32_t centralOffset(const std::vector<uint8_t>& zip) {
    const size_t end = zip.size() - 22;
    return zip[end + 16] | (zip[end + 17] << 8) | (zip[end + 18] << 16) |
           (static_cast<uint32_t>(zip[end + 19]) << 24);
}

struct ZipArchive : ScratchFolder {};

// Every layout the reader meets: plain and masked headers, with and without
// data descriptors; each with stored and deflated entries, a folder, an empty
// file, a masked-size entry and one above the masking limit.
struct ZipLayout {
    const char* label;
    bool masked;
    bool descriptors;
};

class ZipLayouts : public ScratchFolder, public ::testing::WithParamInterface<ZipLayout> {};

TEST_P(ZipLayouts, ReadsEveryEntryByteExact) {
    const ZipLayout layout = GetParam();
    const std::vector<ArchiveEntry> entries = {
        {"Textures/A.png", patternBytes(100, 1), false},
        {"b.txt", patternBytes(3000, 2), true},
        {"big.bin", patternBytes(5000, 3), false},
        {"big_deflated.bin", patternBytes(70000, 4), true},
        {"maps/", {}, false},
        {"empty_stored.txt", {}, false},
        {"empty_deflated.txt", {}, true},
    };
    ZipOptions options;
    options.masked = layout.masked;
    options.dataDescriptors = layout.descriptors;
    const std::vector<uint8_t> bytes = buildZip(entries, options);
    put("layout.zip", bytes);
    // From memory, and from disk, where the reader reads through a
    // descriptor of its own.
    for (bool onDisk : {false, true}) {
        SCOPED_TRACE(onDisk ? "disk" : "memory");
        Ref<IReadFile> file = onDisk ? vertix::io::createReadFile(path("layout.zip").c_str())
                                     : memoryFile(bytes, "test.zip");
        ASSERT_TRUE(file);
        Ref<CZipReader> zip(new CZipReader(file.get(), false, false));
        ASSERT_EQ(zip->getEntryCount(), entries.size());
        for (const ArchiveEntry& entry : entries) {
            SCOPED_TRACE(entry.name);
            int32_t position = -1;
            Ref<IReadFile> entryFile = zip->openFile(entry.name.c_str(), &position);
            ASSERT_TRUE(entryFile);
            EXPECT_GT(position, 0);
            EXPECT_EQ(entryFile->getSize(), static_cast<int64_t>(entry.data.size()));
            EXPECT_EQ(readAll(entryFile.get()), entry.data);
            const bool inMemory = entry.deflate || (layout.masked && !entry.data.empty() &&
                                                    entry.data.size() <= 4096);
            EXPECT_EQ(entryFile->isMemoryFile(), inMemory);
        }
    }
}

// The name is read with the local header, as long as the central record
// announces it; the local header has the final say, so a directory that
// announces a shorter or longer name (or one past the end of the file)
// still gives the entry its whole name and its data.
TEST_F(ZipArchive, TheLocalHeaderDecidesTheNameWhateverTheDirectorySays) {
    const std::vector<uint8_t> data = patternBytes(700, 9);
    for (uint16_t announced : {uint16_t{0}, uint16_t{3}, uint16_t{40}, uint16_t{1000}}) {
        SCOPED_TRACE(announced);
        std::vector<uint8_t> bytes =
            buildZip({{"textures/long_name_of_a_texture.png", data, true}});
        put16(bytes, centralOffset(bytes) + 28, announced);
        put("named.zip", bytes);
        Ref<IReadFile> file = vertix::io::createReadFile(path("named.zip").c_str());
        ASSERT_TRUE(file);
        Ref<CZipReader> zip(new CZipReader(file.get(), false, false));
        ASSERT_EQ(zip->getEntryCount(), 1u);
        Ref<IReadFile> entry = zip->openFile("textures/long_name_of_a_texture.png");
        ASSERT_TRUE(entry);
        EXPECT_EQ(readAll(entry.get()), data);
    }
}

INSTANTIATE_TEST_SUITE_P(All, ZipLayouts,
                         ::testing::Values(ZipLayout{"plain", false, false},
                                           ZipLayout{"masked", true, false},
                                           ZipLayout{"plain_descriptors", false, true},
                                           ZipLayout{"masked_descriptors", true, true}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(ZipArchive, LookupFollowsCaseAndPathOptions) {
    const std::vector<uint8_t> bytes =
        buildZip({{"Textures/A.png", bytesOf("png"), false}, {"b.txt", bytesOf("b"), true}});
    struct Case {
        bool ignoreCase;
        bool ignorePaths;
        const char* name;
        bool found;
    };
    const Case cases[] = {
        {true, true, "a.png", true},
        {true, true, "TEXTURES/a.png", true},
        {true, true, "x\\a.png", true},
        {true, true, "/a.png", false},
        {true, false, "Textures/A.png", true},
        {true, false, "textures/a.png", true},
        {true, false, "a.png", false},
        {false, false, "Textures/A.png", true},
        {false, false, "textures/a.png", false},
        {false, true, "A.png", true},
        {false, true, "a.png", false},
        {true, true, "B.TXT", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<CZipReader> zip = openZip(bytes, c.ignoreCase, c.ignorePaths);
        const int32_t index = zip->findFile(c.name);
        EXPECT_EQ(index >= 0, c.found);
        if (c.found && index >= 0) {
            EXPECT_EQ(readAll(zip->openEntry(index).get()).empty(), false);
        }
    }
    Ref<CZipReader> zip = openZip(bytes, true, true);
    const auto& entry = zip->getEntry(static_cast<uint32_t>(zip->findFile("a.png")));
    EXPECT_EQ(entry.storedName, "textures/a.png");
    EXPECT_EQ(entry.lookupName, "a.png");
    EXPECT_EQ(entry.path, "textures/");
}

TEST_F(ZipArchive, EntriesAreSortedAndNamedAsTheFormatSays) {
    Ref<CZipReader> zip = openZip(buildZip({{"zeta", bytesOf("z"), false},
                                            {"alpha/beta", bytesOf("b"), true},
                                            {"alpha", bytesOf("a"), false},
                                            {"maps/", {}, false}}));
    ASSERT_EQ(zip->getEntryCount(), 4u);
    EXPECT_EQ(zip->getEntry(0).lookupName, "alpha");
    EXPECT_EQ(zip->getEntry(1).lookupName, "alpha/beta");
    EXPECT_EQ(zip->getEntry(2).lookupName, "maps/");
    EXPECT_EQ(zip->getEntry(3).lookupName, "zeta");
    // Stored entries carry the lookup name, inflated ones the stored name.
    EXPECT_STREQ(zip->openFile("zeta")->getFileName(), "zeta");
    EXPECT_STREQ(zip->openFile("alpha/beta")->getFileName(), "alpha/beta");

    Ref<CZipReader> skipping = openZip(
        buildZip({{"maps/", {}, false}, {"maps/a", bytesOf("a"), false}}), false, false, true);
    ASSERT_EQ(skipping->getEntryCount(), 1u);
    EXPECT_EQ(skipping->findFile("maps/"), -1);
}

TEST_F(ZipArchive, WorkerThreadReadsDeflatedEntryThroughItsOwnHandle) {
    const std::vector<uint8_t> data = patternBytes(20000, 7);
    const std::vector<uint8_t> bytes =
        buildZip({{"first.bin", bytesOf("x"), false}, {"data.bin", data, true}});
    put("pack.zip", bytes);
    Ref<IReadFile> file = vertix::io::createReadFile(path("pack.zip").c_str());
    ASSERT_TRUE(file);
    Ref<CZipReader> zip(new CZipReader(file.get(), false, false));
    ASSERT_TRUE(file->seek(3, false));

    std::vector<uint8_t> fromWorker;
    std::thread worker([&] {
        Ref<IReadFile> entry = zip->openFile("data.bin");
        if (entry) {
            fromWorker = readAll(entry.get());
        }
    });
    worker.join();
    EXPECT_EQ(file->getPos(), 3);
    EXPECT_EQ(fromWorker, data);
    Ref<IReadFile> onMain = zip->openFile("data.bin");
    ASSERT_TRUE(onMain);
    EXPECT_EQ(readAll(onMain.get()), data);
}

TEST_F(ZipArchive, StoredEntryReadsIndependentlyAndOutlivesTheReader) {
    const std::vector<uint8_t> data = patternBytes(9000, 5);
    put("pack.zip", buildZip({{"a.bin", data, false}, {"b.bin", bytesOf("bee"), false}}));
    Ref<IReadFile> file = vertix::io::createReadFile(path("pack.zip").c_str());
    ASSERT_TRUE(file);
    Ref<IReadFile> a;
    Ref<IReadFile> b;
    {
        Ref<CZipReader> zip(new CZipReader(file.get(), false, false));
        a = zip->openFile("a.bin");
        b = zip->openFile("b.bin");
    }
    file = nullptr;
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(a->isMemoryFile());
    uint8_t head[10];
    ASSERT_EQ(a->read(head, sizeof(head)), 10);
    EXPECT_EQ(readAll(b.get()), bytesOf("bee"));
    std::vector<uint8_t> rest = readAll(a.get());
    rest.insert(rest.begin(), head, head + sizeof(head));
    EXPECT_EQ(rest, data);
}

TEST_F(ZipArchive, UnsupportedMethodIsLoggedWithTheEntryName) {
    std::vector<uint8_t> bytes = buildZip({{"odd.bin", bytesOf("12345"), false}});
    put16(bytes, 8, 12);
    put16(bytes, centralOffset(bytes) + 10, 12);
    ScopedCapture log;
    Ref<CZipReader> zip = openZip(bytes);
    ASSERT_EQ(zip->getEntryCount(), 1u);
    EXPECT_FALSE(zip->openFile("odd.bin"));
    ASSERT_FALSE(log->lines().empty());
    EXPECT_EQ(log->lines().back(), "file has unsupported compression method. odd.bin");
    EXPECT_EQ(log->levels().back(), vertix::ELL_ERROR);
}

TEST_F(ZipArchive, DamagedDataIsReportedNotHandedOut) {
    const std::vector<uint8_t> data = patternBytes(3000, 9);
    const std::vector<uint8_t> good =
        buildZip({{"d.bin", data, true}, {"s.bin", patternBytes(200, 3), false}});
    Ref<CZipReader> probe = openZip(good);
    const auto& deflated = probe->getEntry(static_cast<uint32_t>(probe->findFile("d.bin")));
    const auto& stored = probe->getEntry(static_cast<uint32_t>(probe->findFile("s.bin")));

    struct Case {
        const char* label;
        size_t at;
        uint8_t xorWith;
        const char* entry;
        const char* message;
    };
    const Case cases[] = {
        {"deflate stream broken", static_cast<size_t>(deflated.dataPosition), 0xFF, "d.bin",
         "Error decompressing"},
        {"deflated crc wrong", 14, 0x01, "d.bin", "file checksum does not match."},
        {"stored byte changed", static_cast<size_t>(stored.dataPosition) + 10, 0x01, "s.bin",
         "file checksum does not match."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<uint8_t> bytes = good;
        bytes[c.at] ^= c.xorWith;
        ScopedCapture log;
        Ref<CZipReader> zip = openZip(bytes);
        EXPECT_FALSE(zip->openFile(c.entry));
        EXPECT_TRUE(log->saw(c.message));
    }
    // A stream cut short ends before its final block.
    std::vector<uint8_t> cut = good;
    put32(cut, 18, deflated.header.compressedSize / 2);
    ScopedCapture log;
    EXPECT_FALSE(openZip(cut)->openFile("d.bin"));
    EXPECT_TRUE(log->saw("Error decompressing"));
}

TEST_F(ZipArchive, RefusesOffsetsAndLengthsOutsideTheFile) {
    const std::vector<uint8_t> good =
        buildZip({{"a.bin", patternBytes(300, 1), true}, {"b.bin", patternBytes(40, 2), false}});
    const uint32_t central = centralOffset(good);
    const size_t end = good.size() - 22;
    // The second central record follows the first (46 bytes and its 5-byte name).
    const size_t second = central + 46 + 5;
    struct Case {
        const char* label;
        size_t at;
        uint32_t value;
        int width;
        uint32_t entriesLeft;
    };
    const Case cases[] = {
        {"directory offset past end", end + 16, 0x7FFFFFF0u, 4, 0},
        {"directory offset in the end record", end + 16, static_cast<uint32_t>(end + 4), 4, 0},
        {"entry count above 32767 and larger than directory", end + 10, 0x8000, 2, 2},
        {"entry count larger than directory", end + 10, 0x7FFF, 2, 2},
        {"local header past end", central + 42, 0xFFFFFF00u, 4, 1},
        {"compressed size past end", 18, 0x7FFFFFF0u, 4, 1},
        {"name length negative", 26, 0x8001, 2, 1},
        {"name length past end", 26, 0x7FFF, 2, 1},
        {"extra length negative", 28, 0xFFFF, 2, 1},
        {"inflated size impossible", 22, 0x7FFFFFF0u, 4, 1},
        {"central name length negative", central + 28, 0x8000, 2, 0},
        {"second record's comment past end", second + 32, 0x7FFF, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<uint8_t> bytes = good;
        if (c.width == 2) {
            put16(bytes, c.at, static_cast<uint16_t>(c.value));
        } else {
            put32(bytes, c.at, c.value);
        }
        ScopedCapture log;
        Ref<CZipReader> zip = openZip(bytes);
        EXPECT_EQ(zip->getEntryCount(), c.entriesLeft);
        if (c.entriesLeft < 2 && c.value != 0x8000) {
            EXPECT_FALSE(log->lines().empty());
        }
        for (uint32_t i = 0; i < zip->getEntryCount(); ++i) {
            Ref<IReadFile> file = zip->openEntry(static_cast<int32_t>(i));
            EXPECT_TRUE(file);
        }
    }
    for (size_t size : {0, 4, 21}) {
        std::vector<uint8_t> shortFile(good.begin(), good.begin() + static_cast<long>(size));
        EXPECT_EQ(openZip(shortFile)->getEntryCount(), 0u);
    }
}

TEST_F(ZipArchive, IsZipFileLeavesThePositionAlone) {
    Ref<IReadFile> plain = memoryFile(buildZip({{"a", bytesOf("a"), false}}), "a.zip");
    ZipOptions masked;
    masked.masked = true;
    Ref<IReadFile> maskedFile = memoryFile(buildZip({{"a", bytesOf("a"), false}}, masked), "m.zip");
    Ref<IReadFile> tiny = memoryFile(bytesOf("PK\x03"), "tiny");
    ASSERT_TRUE(plain->seek(7, false));
    EXPECT_TRUE(vertix::io::isZipFile(plain.get()));
    EXPECT_EQ(plain->getPos(), 7);
    EXPECT_FALSE(vertix::io::isZipFile(maskedFile.get()));
    EXPECT_FALSE(vertix::io::isZipFile(tiny.get()));
    EXPECT_FALSE(vertix::io::isZipFile(nullptr));
}

TEST_F(ZipArchive, EmptyReaderAndSpareHandles) {
    Ref<CZipReader> none(new CZipReader(nullptr, true, true, 4));
    EXPECT_EQ(none->getEntryCount(), 0u);
    EXPECT_FALSE(none->openFile("a"));
    EXPECT_FALSE(none->openEntry(0));
    EXPECT_EQ(none->releaseSpareHandles(), 0u);

    // One slot fewer than the handle count; with no handle in use, releasing
    // keeps every slot.
    const std::vector<uint8_t> bytes = buildZip({{"a", bytesOf("a"), false}});
    for (const auto& [handles, slots] :
         {std::pair<uint32_t, size_t>{0, 0}, {1, 0}, {2, 1}, {4, 3}, {9, 8}}) {
        SCOPED_TRACE(handles);
        Ref<IReadFile> file = memoryFile(bytes, "h.zip");
        Ref<CZipReader> zip(new CZipReader(file.get(), false, false, handles));
        EXPECT_EQ(zip->getSpareHandleCount(), slots);
        EXPECT_EQ(zip->releaseSpareHandles(), 0u);
        EXPECT_EQ(zip->getSpareHandleCount(), slots);
        EXPECT_EQ(readAll(zip->openFile("a").get()), bytesOf("a"));
    }
}

// A read file over a memory file that counts the bytes read through it and
// through every clone made of it.
class CountingReadFile : public IReadFile {
public:
    CountingReadFile(Ref<IReadFile> inner, std::shared_ptr<int64_t> counter)
        : inner_(std::move(inner)), counter_(std::move(counter)) {}

    int32_t read(void* buffer, uint32_t size) override {
        const int32_t n = inner_->read(buffer, size);
        *counter_ += n > 0 ? n : 0;
        return n;
    }
    bool readAsyncAt(void*, uint32_t, int64_t, vertix::io::ReadCompletion, void*) override {
        return false;
    }
    bool seek(int64_t position, bool relative) override { return inner_->seek(position, relative); }
    Ref<IReadFile> clone(bool keepPosition) override {
        Ref<IReadFile> copy = inner_->clone(keepPosition);
        return copy ? Ref<IReadFile>(new CountingReadFile(copy, counter_)) : Ref<IReadFile>();
    }
    int64_t getSize() const override { return inner_->getSize(); }
    int64_t getPos() const override { return inner_->getPos(); }
    const char* getFileName() const override { return inner_->getFileName(); }
    void setFileName(const char* name) override { inner_->setFileName(name); }
    const char* getFullPath() const override { return inner_->getFullPath(); }
    const void* getMemory(int64_t*) override { return nullptr; }
    bool isMemoryFile() const override { return false; }

private:
    Ref<IReadFile> inner_;
    std::shared_ptr<int64_t> counter_;
};

TEST_F(ZipArchive, StoredEntryIsCheckedOnceThenReadStraightFromTheArchive) {
    const std::vector<uint8_t> data = patternBytes(5000, 21);
    const std::vector<uint8_t> good =
        buildZip({{"s.bin", data, false}, {"bad.bin", patternBytes(300, 22), false}});
    std::vector<uint8_t> bytes = good;
    Ref<CZipReader> probe = openZip(good);
    const auto& bad = probe->getEntry(static_cast<uint32_t>(probe->findFile("bad.bin")));
    bytes[static_cast<size_t>(bad.dataPosition) + 7] ^= 0x20;

    auto counter = std::make_shared<int64_t>(0);
    Ref<IReadFile> file(new CountingReadFile(memoryFile(bytes, "count.zip"), counter));
    Ref<CZipReader> zip(new CZipReader(file.get(), false, false));
    ASSERT_EQ(zip->getEntryCount(), 2u);

    // The first open reads the whole entry for its checksum.
    *counter = 0;
    Ref<IReadFile> first = zip->openFile("s.bin");
    ASSERT_TRUE(first);
    EXPECT_GE(*counter, static_cast<int64_t>(data.size()));
    EXPECT_EQ(readAll(first.get()), data);

    // Later opens read nothing until the caller does, and then only the entry.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        *counter = 0;
        Ref<IReadFile> again = zip->openFile("s.bin");
        ASSERT_TRUE(again);
        EXPECT_FALSE(again->isMemoryFile());
        EXPECT_EQ(*counter, 0);
        EXPECT_EQ(readAll(again.get()), data);
        EXPECT_EQ(*counter, static_cast<int64_t>(data.size()));
    }

    // A damaged entry stays refused, and each refusal is reported.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ScopedCapture log;
        EXPECT_FALSE(zip->openFile("bad.bin"));
        EXPECT_TRUE(log->saw("file checksum does not match."));
    }
}

// Our own archive with a comment appended, as any zip tool's comment option
// writes it: the end record no longer sits in the last 22 bytes.
TEST_F(ZipArchive, FindsTheEndRecordBeforeAnArchiveComment) {
    const std::vector<uint8_t> plain =
        buildZip({{"a.txt", bytesOf("alpha"), false}, {"b.bin", patternBytes(2000, 23), true}});
    // A comment may itself hold the end signature; one whose record would run
    // past the file is not the end record.
    const std::string fakeTail = std::string("PK\x05\x06", 4) + "short";
    struct Case {
        const char* label;
        std::string comment;
    };
    const Case cases[] = {
        {"one byte", "x"},
        {"text", "built for the demo, do not edit"},
        {"signature inside", "before " + fakeTail},
        {"longest", std::string(65535 - fakeTail.size(), 'c') + fakeTail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<uint8_t> bytes = plain;
        put16(bytes, bytes.size() - 2, static_cast<uint16_t>(c.comment.size()));
        bytes.insert(bytes.end(), c.comment.begin(), c.comment.end());
        Ref<CZipReader> zip = openZip(bytes);
        ASSERT_EQ(zip->getEntryCount(), 2u);
        EXPECT_EQ(readAll(zip->openFile("a.txt").get()), bytesOf("alpha"));
        EXPECT_EQ(readAll(zip->openFile("b.bin").get()), patternBytes(2000, 23));
    }
    // Without an end record anywhere the archive has no entries, and says so.
    std::vector<uint8_t> noEnd = plain;
    noEnd[noEnd.size() - 22] = 'X';
    ScopedCapture log;
    EXPECT_EQ(openZip(noEnd)->getEntryCount(), 0u);
    EXPECT_FALSE(log->lines().empty());
}

// Archives written by the usual tools, with stored and deflated entries,
// folder entries and data descriptors, open byte-exact.
bool haveTool(const char* name) {
    const std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

struct OrdinaryTools : ScratchFolder {
    void makeTree() {
        files = {{"docs/readme.txt", bytesOf("hello, archive\n")},
                 {"docs/deep/data.bin", patternBytes(50000, 11)},
                 {"noise.bin", patternBytes(7000, 12)},
                 {"empty.txt", {}}};
        for (const auto& [name, data] : files) {
            put("tree/" + name, data);
        }
    }
    void expectAllEntries(const std::string& zipPath, bool expectFolders) {
        Ref<IReadFile> file = vertix::io::createReadFile(zipPath.c_str());
        ASSERT_TRUE(file);
        Ref<CZipReader> zip(new CZipReader(file.get(), false, false));
        for (const auto& [name, data] : files) {
            SCOPED_TRACE(name);
            Ref<IReadFile> entry = zip->openFile(name.c_str());
            ASSERT_TRUE(entry);
            EXPECT_EQ(readAll(entry.get()), data);
        }
        if (expectFolders) {
            EXPECT_GE(zip->findFile("docs/"), 0);
        }
    }
    // The archive `zipName` as the Python script `script` writes it when run
    // with its path and `args`; null (with the test failed) when it cannot.
    Ref<CZipReader> zipWrittenByPython(const std::string& zipName, const std::string& script,
                                       const std::string& args = "") {
        put(zipName + ".py", bytesOf(script));
        const std::string command =
            "python3 " + path(zipName + ".py") + " " + path(zipName) + " " + args;
        if (std::system(command.c_str()) != 0) {
            ADD_FAILURE() << command;
            return nullptr;
        }
        Ref<IReadFile> file = vertix::io::createReadFile(path(zipName).c_str());
        if (!file) {
            ADD_FAILURE() << "cannot open " << path(zipName);
            return nullptr;
        }
        return Ref<CZipReader>(new CZipReader(file.get(), false, false));
    }
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
};

TEST_F(OrdinaryTools, ReadsPythonZipfileArchives) {
    if (!haveTool("python3")) {
        GTEST_SKIP() << "python3 is not installed";
    }
    makeTree();
    // The second archive is written to a stream that can't seek, so every
    // entry carries a data descriptor.
    const std::string script = path("make.py");
    const std::string text =
        "import sys, zipfile, os\n"
        "class Unseekable:\n"
        "    def __init__(self, f): self.f = f\n"
        "    def write(self, b): return self.f.write(b)\n"
        "    def flush(self): self.f.flush()\n"
        "    def tell(self): raise OSError('no tell')\n"
        "    def seekable(self): return False\n"
        "root = sys.argv[1]\n"
        "def fill(z):\n"
        "    z.writestr(zipfile.ZipInfo('docs/'), b'')\n"
        "    z.write(os.path.join(root, 'docs/readme.txt'), 'docs/readme.txt', "
        "zipfile.ZIP_STORED)\n"
        "    z.write(os.path.join(root, 'docs/deep/data.bin'), 'docs/deep/data.bin', "
        "zipfile.ZIP_DEFLATED)\n"
        "    z.write(os.path.join(root, 'noise.bin'), 'noise.bin', zipfile.ZIP_DEFLATED)\n"
        "    z.write(os.path.join(root, 'empty.txt'), 'empty.txt', zipfile.ZIP_DEFLATED)\n"
        "with zipfile.ZipFile(sys.argv[2], 'w') as z: fill(z)\n"
        "with open(sys.argv[3], 'wb') as raw:\n"
        "    with zipfile.ZipFile(Unseekable(raw), 'w') as z: fill(z)\n";
    put("make.py", bytesOf(text));
    const std::string command = "python3 " + script + " " + path("tree") + " " + path("py.zip") +
                                " " + path("py_stream.zip");
    ASSERT_EQ(std::system(command.c_str()), 0);
    expectAllEntries(path("py.zip"), true);
    expectAllEntries(path("py_stream.zip"), true);
}

TEST_F(OrdinaryTools, ReadsInfoZipArchives) {
    if (!haveTool("zip")) {
        GTEST_SKIP() << "zip is not installed";
    }
    makeTree();
    const std::string tree = path("tree");
    // Deflated with folders; stored; and written into a pipe, which can't
    // seek back, so every file entry carries a data descriptor.
    const std::string commands[] = {
        "cd " + tree + " && zip -q -r " + path("deflated.zip") + " .",
        "cd " + tree + " && zip -q -r -0 " + path("stored.zip") + " .",
        "cd " + tree + " && zip -q -r - . | cat > " + path("piped.zip"),
    };
    for (const std::string& command : commands) {
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    expectAllEntries(path("deflated.zip"), true);
    expectAllEntries(path("stored.zip"), true);
    expectAllEntries(path("piped.zip"), true);
}

// Archive comments as the usual tools write them: the end record is found
// before the comment.
TEST_F(OrdinaryTools, ReadsArchivesWithAComment) {
    const bool python = haveTool("python3");
    const bool infoZip = haveTool("zip");
    if (!python && !infoZip) {
        GTEST_SKIP() << "neither python3 nor zip is installed";
    }
    makeTree();
    if (python) {
        const std::string text =
            "import sys, zipfile, os\n"
            "root = sys.argv[1]\n"
            "with zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED) as z:\n"
            "    z.writestr(zipfile.ZipInfo('docs/'), b'')\n"
            "    for name in ['docs/readme.txt', 'docs/deep/data.bin', 'noise.bin', "
            "'empty.txt']:\n"
            "        z.write(os.path.join(root, name), name)\n"
            "    z.comment = b'level pack 7, ' + b'#' * 60000\n";
        put("comment.py", bytesOf(text));
        const std::string command =
            "python3 " + path("comment.py") + " " + path("tree") + " " + path("py_comment.zip");
        ASSERT_EQ(std::system(command.c_str()), 0);
        expectAllEntries(path("py_comment.zip"), true);
    }
    if (infoZip) {
        const std::string command =
            "cd " + path("tree") + " && zip -q -r " + path("zip_comment.zip") +
            " . && printf 'made by zip -z\\n' | zip -q -z " + path("zip_comment.zip");
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        expectAllEntries(path("zip_comment.zip"), true);
    }
}

// The entry count is an unsigned 16-bit field: up to 65,535 entries.
TEST_F(OrdinaryTools, ReadsMoreThan32767Entries) {
    if (!haveTool("python3")) {
        GTEST_SKIP() << "python3 is not installed";
    }
    const std::string text =
        "import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED) as z:\n"
        "    for i in range(40000):\n"
        "        z.writestr('e%05d' % i, b'%d' % i)\n";
    Ref<CZipReader> zip = zipWrittenByPython("many.zip", text);
    ASSERT_TRUE(zip);
    ASSERT_EQ(zip->getEntryCount(), 40000u);
    for (int i : {0, 32766, 32767, 32768, 39999}) {
        char name[16];
        std::snprintf(name, sizeof name, "e%05d", i);
        SCOPED_TRACE(name);
        Ref<IReadFile> entry = zip->openFile(name);
        ASSERT_TRUE(entry);
        EXPECT_EQ(readAll(entry.get()), bytesOf(std::to_string(i)));
    }
}

// Zeros deflate a thousandfold, within the directory's ratio check: a member
// of a megabyte claims a quarter of a gigabyte. It is refused by name before
// any block is allocated; its neighbours still open.
TEST_F(OrdinaryTools, RefusesAMemberThatWouldInflatePastTheBound) {
    if (!haveTool("python3")) {
        GTEST_SKIP() << "python3 is not installed";
    }
    const std::string text =
        "import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED, compresslevel=1) as z:\n"
        "    z.writestr('small.txt', b'kept')\n"
        "    info = zipfile.ZipInfo('area.bullet')\n"
        "    info.compress_type = zipfile.ZIP_DEFLATED\n"
        "    with z.open(info, 'w') as w:\n"
        "        left = int(sys.argv[2])\n"
        "        while left > 0:\n"
        "            n = min(left, 1 << 20)\n"
        "            w.write(bytes(n))\n"
        "            left -= n\n";
    Ref<CZipReader> zip = zipWrittenByPython(
        "bomb.zip", text, std::to_string(uint64_t{CZipReader::kMaxInflatedEntryBytes} + 1));
    ASSERT_TRUE(zip);
    ASSERT_LT(std::filesystem::file_size(path("bomb.zip")), uintmax_t{4} << 20);
    ScopedCapture log;
    EXPECT_FALSE(zip->openFile("area.bullet"));
    EXPECT_TRUE(log->saw("bomb.zip: entry area.bullet inflates to 268435457 bytes"))
        << (log->lines().empty() ? std::string() : log->lines().back());
    EXPECT_EQ(log->levels().back(), vertix::ELL_ERROR);
    EXPECT_EQ(readAll(zip->openFile("small.txt").get()), bytesOf("kept"));
}

// Each member within its own bound, the members of an archive together are
// not: the inflated blocks alive count against one budget, given back when
// the last file over a block goes. A reader's own bound refuses a member
// before it is inflated.
TEST_F(OrdinaryTools, InflatedMembersShareOneBudget) {
    if (!haveTool("python3")) {
        GTEST_SKIP() << "python3 is not installed";
    }
    const std::string text =
        "import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED, compresslevel=1) as z:\n"
        "    z.writestr('small.txt', b'kept')\n"
        "    for name in ('a.bin', 'b.bin', 'c.bin'):\n"
        "        info = zipfile.ZipInfo(name)\n"
        "        info.compress_type = zipfile.ZIP_DEFLATED\n"
        "        with z.open(info, 'w') as w:\n"
        "            for i in range(int(sys.argv[2])):\n"
        "                w.write(bytes(1 << 20))\n";
    // Three members of 50 MiB: two fit the budget of 128 MiB together, the
    // third does not.
    constexpr uint64_t kMemberBytes = uint64_t{50} << 20;
    static_assert(2 * kMemberBytes <= CZipReader::kMaxInflatedTotalBytes &&
                  3 * kMemberBytes > CZipReader::kMaxInflatedTotalBytes);
    Ref<CZipReader> zip = zipWrittenByPython("many.zip", text, std::to_string(50));
    ASSERT_TRUE(zip);
    const uint64_t before = CZipReader::getInflatedBytesHeld();
    ScopedCapture log;
    Ref<IReadFile> a = zip->openFile("a.bin");
    Ref<IReadFile> b = zip->openFile("b.bin");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(CZipReader::getInflatedBytesHeld(), before + 2 * kMemberBytes);
    EXPECT_FALSE(zip->openFile("c.bin"));
    EXPECT_TRUE(log->saw("many.zip: entry c.bin inflates to 52428800 bytes, more than the"))
        << (log->lines().empty() ? std::string() : log->lines().back());
    EXPECT_TRUE(log->saw("the inflated entries' budget of 134217728 has left; not opened"));
    // A clone keeps the block: the budget has it back only when both go.
    Ref<IReadFile> clone = a->clone(false);
    a = nullptr;
    EXPECT_FALSE(zip->openFile("c.bin"));
    clone = nullptr;
    Ref<IReadFile> c = zip->openFile("c.bin");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->getSize(), int64_t(kMemberBytes));
    b = nullptr;
    c = nullptr;
    EXPECT_EQ(CZipReader::getInflatedBytesHeld(), before);

    // The reader's bound: refused by name with both sizes, nothing inflated.
    EXPECT_FALSE(zip->openFileBounded("a.bin", 4096));
    EXPECT_TRUE(
        log->saw("many.zip: entry a.bin is 52428800 bytes, more than the 4096 its reader "
                 "takes; not opened"));
    EXPECT_EQ(CZipReader::getInflatedBytesHeld(), before);
    EXPECT_EQ(readAll(zip->openFileBounded("small.txt", 4).get()), bytesOf("kept"));
}

TEST_F(ZipArchive, FolderArchiveOpensNamesUnderItsRootOnly) {
    put("data/x.txt", bytesOf("inside"));
    put("data/sub/y.txt", bytesOf("deeper"));
    put("secret.txt", bytesOf("outside"));
    const std::string roots[] = {path("data"), path("data") + "/", path("data") + "\\"};
    for (const std::string& root : roots) {
        SCOPED_TRACE(root);
        Ref<CFolderArchive> folder(new CFolderArchive(nullptr, root.c_str(), false, false));
        EXPECT_EQ(folder->getRootPath(), path("data") + "/");
        EXPECT_EQ(folder->findFile("x.txt"), 1);
        Ref<IReadFile> file = folder->openFile("x.txt");
        ASSERT_TRUE(file);
        EXPECT_STREQ(file->getFileName(), "x.txt");
        EXPECT_EQ(readAll(file.get()), bytesOf("inside"));
        EXPECT_EQ(readAll(folder->openFile("sub/y.txt").get()), bytesOf("deeper"));
        EXPECT_FALSE(folder->openFile("missing.txt"));
        EXPECT_EQ(folder->getEntryCount(), 0u);
    }
    Ref<CFolderArchive> folder(new CFolderArchive(nullptr, path("data").c_str(), false, false));
    const std::string absolute = path("secret.txt");
    for (const char* name : {"../secret.txt", "sub/../../secret.txt", "..\\secret.txt",
                             absolute.c_str(), "\\secret.txt", "C:secret.txt", "", "sub/.."}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(folder->findFile(name), -1);
        EXPECT_FALSE(folder->openFile(name));
    }
}

}  // namespace
