/*
 * Tests the reader of PAK archives, which hold a 12-byte header, the entries' data and a directory
 * of 64-byte records. Archives are built in memory, in some tests damaged with put32, and given to
 * CPakArchiveReader from memory or from disk. findFile turns a name into an index, getEntry
 * describes that index, and openFile returns a file over the entry's bytes. Indices follow the
 * sorted names and not the directory, so the tests check an entry through its index but its data
 * against the list they built. The threaded tests collect results per thread and check them after
 * joining.
 */
#include "vertix/io/pak_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "archive_bytes.h"
#include "archive_fixtures.h"
#include "capturing_logger.h"
#include "test_files.h"

namespace {

using kqtools::ArchiveEntry;
using vertix::Ref;
using vertix::io::CPakArchiveReader;
using vertix::io::IReadFile;
using vertix::io::testing::bytesOf;
using vertix::io::testing::memoryFile;
using vertix::io::testing::patternBytes;
using vertix::io::testing::put32;
using vertix::io::testing::readAll;
using vertix::io::testing::ScratchFolder;
using vertix::test::ScopedCapture;

std::vector<uint8_t> buildPak(const std::vector<ArchiveEntry>& entries) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(kqtools::buildPak(entries, bytes, &error)) << error;
    return bytes;
}

Ref<CPakArchiveReader> openPak(const std::vector<uint8_t>& bytes, bool ignorePaths = false) {
    Ref<IReadFile> file = memoryFile(bytes, "test.pak");
    // The local reference to the file ends with this function, so the reader has to hold its own.
    return Ref<CPakArchiveReader>(new CPakArchiveReader(file.get(), false, ignorePaths));
}

// 56 characters fill the name field of a record completely, leaving no room for a terminating
// zero.
const std::string kLongName(56, 'n');

std::vector<ArchiveEntry> sampleEntries() {
    return {{"maps/e1/start.bsp", patternBytes(700, 1), false},
            {"Readme.txt", bytesOf("read me"), false},
            {kLongName, patternBytes(64, 2), false},
            {"empty", {}, false},
            {"/rooted", bytesOf("root"), false}};
}

struct PakArchive : ScratchFolder {};

TEST_F(PakArchive, OpensEveryEntryByteExactFromDisk) {
    const std::vector<ArchiveEntry> entries = sampleEntries();
    put("data.pak", buildPak(entries));
    Ref<IReadFile> file = vertix::io::createReadFile(path("data.pak").c_str());
    ASSERT_TRUE(file);
    Ref<CPakArchiveReader> pak(new CPakArchiveReader(file.get(), false, false));
    ASSERT_EQ(pak->getEntryCount(), entries.size());
    std::vector<Ref<IReadFile>> opened;
    for (const ArchiveEntry& entry : entries) {
        SCOPED_TRACE(entry.name);
        Ref<IReadFile> data = pak->openFile(entry.name.c_str());
        ASSERT_TRUE(data);
        EXPECT_EQ(data->getSize(), static_cast<int64_t>(entry.data.size()));
        opened.push_back(data);
    }
    // Each window reads through its own handle, in any order, and outlives
    // the reader.
    pak = nullptr;
    file = nullptr;
    for (size_t i = opened.size(); i-- > 0;) {
        EXPECT_EQ(readAll(opened[i].get()), entries[i].data);
    }
    EXPECT_STREQ(opened[0]->getFileName(), "maps/e1/start.bsp");
}

TEST_F(PakArchive, LookupFollowsThePathOption) {
    const std::vector<uint8_t> bytes = buildPak(sampleEntries());
    struct Case {
        bool ignorePaths;
        const char* name;
        bool found;
    };
    // With paths ignored, folders are cut from both the stored and the requested name, and a
    // backslash in the request works too, so other\start.bsp finds maps/e1/start.bsp. Case still
    // counts. A lone leading slash is not a folder: /rooted keeps it in both modes, and rooted is
    // not found.
    const Case cases[] = {
        {true, "start.bsp", true},
        {true, "other\\start.bsp", true},
        {true, "maps/e1/start.bsp", true},
        {false, "maps/e1/start.bsp", true},
        {false, "start.bsp", false},
        {false, "Readme.txt", true},
        {false, "readme.txt", false},
        {true, "README.TXT", false},
        {false, kLongName.c_str(), true},
        {false, "/rooted", true},
        {true, "/rooted", true},
        {true, "rooted", false},
        {false, "", false},
        {false, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        Ref<CPakArchiveReader> pak = openPak(bytes, c.ignorePaths);
        EXPECT_EQ(pak->findFile(c.name) >= 0, c.found);
        EXPECT_EQ(static_cast<bool>(pak->openFile(c.name)), c.found);
    }
    Ref<CPakArchiveReader> pak = openPak(bytes, true);
    // Ignoring paths changes only what is matched: the entry still carries its full stored name,
    // and the folder with its trailing slash.
    const auto& entry = pak->getEntry(static_cast<uint32_t>(pak->findFile("start.bsp")));
    EXPECT_EQ(entry.storedName, "maps/e1/start.bsp");
    EXPECT_EQ(entry.path, "maps/e1/");
    const auto& rooted = pak->getEntry(static_cast<uint32_t>(pak->findFile("/rooted")));
    EXPECT_EQ(rooted.path, "");
}

TEST_F(PakArchive, DirectoryLengthIsCountedInWholeRecords) {
    std::vector<uint8_t> bytes = buildPak(
        {{"a", bytesOf("1"), false}, {"b", bytesOf("2"), false}, {"c", bytesOf("3"), false}});
    // Offset 8 holds the directory length. Three records take 192 bytes; 130 / 64 leaves two whole
    // records and 2 spare bytes, which are ignored while the header keeps the raw 130.
    put32(bytes, 8, 130);
    Ref<CPakArchiveReader> pak = openPak(bytes);
    EXPECT_EQ(pak->getEntryCount(), 2u);
    EXPECT_EQ(pak->getHeader().directoryLength, 130u);
}

TEST_F(PakArchive, EmptyAndUntaggedArchivesHaveNoEntries) {
    // A valid archive without entries, a foreign tag, a file shorter than the header and an empty
    // one all end the same way: a usable reader with no entries.
    const std::vector<uint8_t> cases[] = {
        buildPak({}),
        bytesOf("PK\x03\x04 not a pak at all"),
        bytesOf("PA"),
        {},
    };
    for (const auto& bytes : cases) {
        Ref<CPakArchiveReader> pak = openPak(bytes);
        EXPECT_EQ(pak->getEntryCount(), 0u);
        EXPECT_FALSE(pak->openFile("a"));
    }
    Ref<CPakArchiveReader> none(new CPakArchiveReader(nullptr, false, false));
    EXPECT_EQ(none->getEntryCount(), 0u);
    EXPECT_FALSE(none->openFile("a"));
}

TEST_F(PakArchive, RefusesOffsetsAndLengthsOutsideTheFile) {
    const std::vector<uint8_t> good =
        buildPak({{"first", patternBytes(100, 1), false}, {"second", patternBytes(50, 2), false}});
    // The data follows the 12-byte header: first at 12 with 100 bytes, second at 112 with 50, so
    // the directory starts at 162. In a record the name takes bytes 0 to 55, the offset is at 56
    // and the length at 60.
    const size_t directory = 12 + 150;
    struct Case {
        const char* label;
        size_t at;
        uint32_t value;
        uint32_t entriesLeft;
    };
    // Header damage leaves no entries, while a bad record costs only itself. Values with the top
    // bit set are negative as int32_t: 0xFFFFFFC0 is -64. 0x7FFFFFF0 stays positive, but adding
    // first's length of 100 passes 2147483647, so a range check done with a 32-bit sum would wrap.
    // 3 * 64 claims 192 bytes where the two records take 128.
    const Case cases[] = {
        {"directory offset negative", 4, 0xFFFFFFF0u, 0},
        {"directory offset past end", 4, 0x7FFFFF00u, 0},
        {"directory length past end", 8, 0xFFFFFFC0u, 0},
        {"directory one record too long", 8, 3 * 64, 0},
        {"entry offset negative", directory + 56, 0x80000000u, 1},
        {"entry offset past end", directory + 56, 0x7FFFFFF0u, 1},
        {"entry length negative", directory + 60, 0xFFFFFFFFu, 1},
        {"entry length past end", directory + 64 + 60, 0x7FFFFFF0u, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<uint8_t> bytes = good;
        put32(bytes, c.at, c.value);
        ScopedCapture log;
        Ref<CPakArchiveReader> pak = openPak(bytes);
        EXPECT_EQ(pak->getEntryCount(), c.entriesLeft);
        ASSERT_FALSE(log->lines().empty());
        EXPECT_EQ(log->levels().back(), vertix::ELL_ERROR);
        for (uint32_t i = 0; i < pak->getEntryCount(); ++i) {
            // data() is passed as a C string, which needs lookupName to be followed by a
            // terminating zero.
            Ref<IReadFile> file = pak->openFile(pak->getEntry(i).lookupName.data());
            ASSERT_TRUE(file);
            EXPECT_EQ(readAll(file.get()).size(), static_cast<size_t>(pak->getEntry(i).length));
        }
    }
}

// Windows on one archive keep their own positions: reads, seeks and clones of
// one never move another, also when threads read them at the same time.
TEST_F(PakArchive, EntriesReadIndependentlyAcrossThreads) {
    std::vector<ArchiveEntry> entries;
    for (int i = 0; i < 8; ++i) {
        entries.push_back({"e" + std::to_string(i), patternBytes(5000 + 300 * i, i + 3), false});
    }
    put("threads.pak", buildPak(entries));
    Ref<IReadFile> file = vertix::io::createReadFile(path("threads.pak").c_str());
    ASSERT_TRUE(file);
    Ref<CPakArchiveReader> pak(new CPakArchiveReader(file.get(), false, false));
    ASSERT_EQ(pak->getEntryCount(), entries.size());

    Ref<IReadFile> first = pak->openFile("e0");
    Ref<IReadFile> second = pak->openFile("e0");
    uint8_t head[10] = {};
    ASSERT_EQ(first->read(head, sizeof(head)), 10);
    EXPECT_EQ(second->getPos(), 0);
    EXPECT_TRUE(second->seek(4990));
    uint8_t tail[20] = {};
    EXPECT_EQ(second->read(tail, sizeof(tail)), 10);
    EXPECT_EQ(first->getPos(), 10);
    EXPECT_EQ(std::vector<uint8_t>(tail, tail + 10),
              std::vector<uint8_t>(entries[0].data.end() - 10, entries[0].data.end()));
    EXPECT_FALSE(first->seek(5001));
    Ref<IReadFile> copy = first->clone(true);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->getPos(), 10);
    EXPECT_EQ(copy->getSize(), 5000);

    // Sized before the threads start: each thread writes only its own element, so no lock is
    // needed, but the outer vector must not grow meanwhile.
    std::vector<std::vector<uint8_t>> results(entries.size());
    std::vector<std::thread> readers;
    for (size_t i = 0; i < entries.size(); ++i) {
        // i is captured by value because the loop goes on changing it; the rest is captured by
        // reference and outlives the threads, which are joined below.
        readers.emplace_back([&, i] {
            Ref<IReadFile> entry = pak->openFile(entries[i].name.c_str());
            // Failure is reported through an empty result, which the comparison after the joins
            // catches, since the entries hold at least 5000 bytes.
            if (!entry) {
                return;
            }
            // Read back to front in small steps, seeking before each one.
            const int64_t size = entry->getSize();
            results[i].resize(static_cast<size_t>(size));
            for (int64_t at = size; at > 0;) {
                // For 5000 bytes this makes 51 steps of 97 and a last one of 53 that lands on
                // offset 0.
                const int64_t step = std::min<int64_t>(at, 97);
                at -= step;
                if (!entry->seek(at) ||
                    entry->read(results[i].data() + at, static_cast<uint32_t>(step)) != step) {
                    results[i].clear();
                    return;
                }
            }
        });
    }
    for (std::thread& t : readers) {
        t.join();
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(results[i], entries[i].data) << entries[i].name;
    }
}

// The entries are sorted by name only when an index is first asked for:
// threads asking at once for indices, entries and data of a fresh reader,
// one walking the directory's order and one the sorted order, all get the
// same answers.
TEST_F(PakArchive, FirstSortedLookUpsFromSeveralThreadsAgree) {
    std::vector<ArchiveEntry> entries;
    // 7919 and 1000 share no factor, so the 300 numbers are distinct (0, 919, 838, ...) and far
    // from sorted; n0 appears again only through the entry added below.
    for (int i = 0; i < 300; ++i) {
        entries.push_back(
            {"d/n" + std::to_string((i * 7919) % 1000), patternBytes(20 + i, i), false});
    }
    entries.push_back({"d/n0", bytesOf("again"), false});
    put("sort.pak", buildPak(entries));
    // A reader sorts once, so the contested first lookup needs a new reader in each round.
    for (int round = 0; round < 20; ++round) {
        Ref<IReadFile> file = vertix::io::createReadFile(path("sort.pak").c_str());
        ASSERT_TRUE(file);
        Ref<CPakArchiveReader> pak(new CPakArchiveReader(file.get(), false, true));
        ASSERT_EQ(pak->getEntryCount(), entries.size());
        std::vector<int32_t> found[4];
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                for (size_t i = 0; i < entries.size(); ++i) {
                    // Even threads go front to back and odd ones back to front, so they begin at
                    // opposite ends of the directory.
                    const size_t at = t % 2 == 0 ? i : entries.size() - 1 - i;
                    const std::string name = entries[at].name.substr(2);
                    const int32_t index = pak->findFile(name.c_str());
                    Ref<IReadFile> entry = pak->openFile(name.c_str());
                    // The index is tested first, as getEntry must not be called with -1 cast to
                    // uint32_t.
                    const bool same =
                        index >= 0 && entry &&
                        pak->getEntry(static_cast<uint32_t>(index)).lookupName == name &&
                        entry->getSize() == pak->getEntry(static_cast<uint32_t>(index)).length;
                    found[t].push_back(same ? index : -1);
                }
            });
        }
        for (std::thread& t : threads) {
            t.join();
        }
        for (size_t i = 0; i < entries.size(); ++i) {
            // Odd threads reached entry i at step size - 1 - i, so with 301 entries their answer
            // for entry 0 is the last, at 300.
            const size_t back = entries.size() - 1 - i;
            EXPECT_GE(found[0][i], 0) << entries[i].name;
            EXPECT_EQ(found[0][i], found[2][i]) << entries[i].name;
            EXPECT_EQ(found[1][back], found[0][i]) << entries[i].name;
            EXPECT_EQ(found[3][back], found[0][i]) << entries[i].name;
        }
        // The repeated name answers its first record, stored first.
        EXPECT_EQ(found[0][entries.size() - 1], found[0][0]);
        EXPECT_EQ(readAll(pak->openFile("n0").get()), entries[0].data);
    }
}

// Names of one folder share a long prefix and often agree well past it: the
// order is byte-wise whatever they share, a name that is a prefix of another
// comes first, and only a name stored exactly is found.
TEST_F(PakArchive, NamesSharingLongPrefixesSortAndLookUpByteWise) {
    const std::string folder = "textures/characters/hero_";
    const std::vector<std::string> names = {
        folder + "body_diffuse_b.png",
        folder + "body_diffuse_a.png",
        folder + "body",
        folder,
        folder + "\xc3\xa9t\xc3\xa9",
        folder + "body_diffuse_a.pn",
        folder + "Body",
        "textures/characters/heroine",
        folder + "body_diffuse_a.png2",
    };
    std::vector<ArchiveEntry> entries;
    for (size_t i = 0; i < names.size(); ++i) {
        entries.push_back({names[i], patternBytes(10 + i, static_cast<uint32_t>(i)), false});
    }
    Ref<CPakArchiveReader> pak = openPak(buildPak(entries));
    ASSERT_EQ(pak->getEntryCount(), names.size());
    // std::string orders char by unsigned value, which gives the expected result: Body before
    // body, and the name with bytes 0xC3 0xA9 after the ASCII ones under the same folder.
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    for (uint32_t i = 0; i < pak->getEntryCount(); ++i) {
        EXPECT_EQ(pak->getEntry(i).lookupName, sorted[i]) << i;
    }
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        // The index counts in sorted order while i counts in directory order, so the two must not
        // be mixed: names and data are taken with i, the entry with index.
        const int32_t index = pak->findFile(names[i].c_str());
        ASSERT_GE(index, 0);
        EXPECT_EQ(pak->getEntry(static_cast<uint32_t>(index)).storedName, names[i]);
        Ref<IReadFile> file = pak->openFile(names[i].c_str());
        ASSERT_TRUE(file);
        EXPECT_EQ(readAll(file.get()), entries[i].data);
    }
    // Near misses: a changed or added last character, a stored name cut short, bare prefixes, and
    // a name that sorts behind the others.
    for (const std::string& missing :
         {folder + "body_diffuse_c.png", folder + "body_diffuse_a.png3", folder + "bod",
          std::string("textures/characters/hero"), std::string("textures/"), std::string("z")}) {
        EXPECT_EQ(pak->findFile(missing.c_str()), -1) << missing;
    }
}

// Names are filed by a hash: names crafted to land in one place of the table,
// and names stored twice, must still each be found, in order, with their
// data, and a missing name that lands there too must not.
TEST_F(PakArchive, CollidingAndRepeatedNamesAreFound) {
    // 400 entries file into a table of 1,024 places.
    constexpr uint64_t kPlaces = 1024;
    // Masking with 1023 equals taking the hash modulo 1024, because the table size is a power of
    // two.
    const uint64_t place = vertix::io::detail::hashName("c0") & (kPlaces - 1);
    std::vector<std::string> names;
    std::string missing;
    // Tries c0, c1, ... and keeps those that share c0's place: the first 398 become entries, and
    // the 399th stays out as the missing name and ends the loop. With the two copies of twice that
    // makes 400.
    for (uint32_t i = 0; missing.empty(); ++i) {
        std::string name = "c" + std::to_string(i);
        if ((vertix::io::detail::hashName(name) & (kPlaces - 1)) != place) {
            continue;
        }
        if (names.size() < 398) {
            names.push_back(name);
        } else {
            missing = name;
        }
    }
    std::vector<ArchiveEntry> entries;
    for (size_t i = 0; i < names.size(); ++i) {
        entries.push_back({names[i], patternBytes(8 + i % 50, static_cast<uint32_t>(i)), false});
    }
    entries.push_back({"twice", bytesOf("first"), false});
    entries.push_back({"twice", bytesOf("other"), false});
    Ref<CPakArchiveReader> pak = openPak(buildPak(entries));
    ASSERT_EQ(pak->getEntryCount(), entries.size());
    for (uint32_t i = 1; i < pak->getEntryCount(); ++i) {
        EXPECT_LE(pak->getEntry(i - 1).lookupName, pak->getEntry(i).lookupName) << i;
    }
    for (size_t i = 0; i < names.size(); ++i) {
        const int32_t index = pak->findFile(names[i].c_str());
        Ref<IReadFile> file = pak->openFile(names[i].c_str());
        ASSERT_TRUE(index >= 0 && file) << names[i];
        EXPECT_EQ(pak->getEntry(static_cast<uint32_t>(index)).storedName, names[i]);
        EXPECT_EQ(readAll(file.get()), entries[i].data) << names[i];
    }
    // This name falls on the same place as the stored ones, so only comparing names can reject it.
    EXPECT_EQ(pak->findFile(missing.c_str()), -1);
    // Of a name stored twice, the first in the directory answers.
    Ref<IReadFile> twice = pak->openFile("twice");
    ASSERT_TRUE(twice);
    EXPECT_EQ(readAll(twice.get()), bytesOf("first"));

    // Walked in its order, each name answers its own entry, and a name stored
    // twice always the first of the two, whatever was asked for before it.
    for (uint32_t i = 0; i < pak->getEntryCount(); ++i) {
        const std::string_view name = pak->getEntry(i).lookupName;
        // twice sorts behind the names starting with c, so its copies are 398 and 399, and both
        // answer 398. Since openFile gave the first copy's data, equal names must keep their
        // directory order when sorted.
        const uint32_t first = name == "twice" ? pak->getEntryCount() - 2 : i;
        EXPECT_EQ(pak->findFile(name.data()), static_cast<int32_t>(first)) << name << " " << i;
    }
    EXPECT_EQ(pak->findFile("twice"), static_cast<int32_t>(pak->getEntryCount() - 2));
}

// An entry of an archive on disk names itself after the archive, keeps that
// name when it is renamed, and reads asynchronously within its own range.
TEST_F(PakArchive, DiskEntryNamesAndAsynchronousReads) {
    const std::vector<uint8_t> data = patternBytes(300, 9);
    put("named.pak", buildPak({{"sounds/step.wav", data, false}, {"other", bytesOf("x"), false}}));
    Ref<IReadFile> archive = vertix::io::createReadFile(path("named.pak").c_str());
    ASSERT_TRUE(archive);
    Ref<CPakArchiveReader> pak(new CPakArchiveReader(archive.get(), false, false));
    Ref<IReadFile> entry = pak->openFile("sounds/step.wav");
    ASSERT_TRUE(entry);
    const std::string full = std::string(archive->getFullPath()) + "/sounds/step.wav";
    EXPECT_STREQ(entry->getFileName(), "sounds/step.wav");
    // Renaming affects the file name alone: the full path still ends in the stored name, and a
    // clone takes over both.
    entry->setFileName("renamed");
    EXPECT_STREQ(entry->getFileName(), "renamed");
    EXPECT_EQ(entry->getFullPath(), full);
    Ref<IReadFile> copy = entry->clone(false);
    ASSERT_TRUE(copy);
    EXPECT_STREQ(copy->getFileName(), "renamed");
    EXPECT_EQ(copy->getFullPath(), full);

    struct Result {
        int32_t bytes = -1;
        bool error = false;
        IReadFile* file = nullptr;
    } result;
    auto done = [](int32_t bytes, bool error, IReadFile* file, void* user) {
        *static_cast<Result*>(user) = Result{bytes, error, file};
    };
    uint8_t buffer[64] = {};
    // Requests 64 bytes at 290 of 300 and gets 10. The completion has run when the call returns,
    // so result can be read at once.
    ASSERT_TRUE(entry->readAsyncAt(buffer, sizeof(buffer), 290, done, &result));
    EXPECT_EQ(result.bytes, 10);
    EXPECT_FALSE(result.error) << "the entry's end is no read error";
    EXPECT_EQ(result.file, entry.get());
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 10),
              std::vector<uint8_t>(data.end() - 10, data.end()));
    // The read moves the entry to 290 + 10 = 300, where a further request is refused with false,
    // as is a negative offset; the clone stays at 0.
    EXPECT_EQ(entry->getPos(), 300);
    EXPECT_FALSE(entry->readAsyncAt(buffer, sizeof(buffer), 300, done, &result));
    EXPECT_FALSE(entry->readAsyncAt(buffer, sizeof(buffer), -1, done, &result));
    EXPECT_EQ(copy->getPos(), 0);
}

TEST(PakWriter, RefusesNamesThatDoNotFit) {
    std::vector<uint8_t> bytes;
    std::string error;
    // 57 characters are one more than a record's name field holds, and the message must name the
    // limit of 56.
    EXPECT_FALSE(kqtools::buildPak({{std::string(57, 'x'), {}, false}}, bytes, &error));
    EXPECT_NE(error.find("56"), std::string::npos);
}

}  // namespace
