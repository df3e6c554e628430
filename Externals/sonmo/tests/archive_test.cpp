/*
 * Checks that names looked up through mounted archives lead to exactly the bytes of the matching
 * entry, for hashed archives, zips and folders with a list of names. Archives come from the
 * writers or the zip command, go into a sandbox folder, are mounted on a FileSystemInterface and
 * are read back through ReadNamed(). The damage tests overwrite single fields of a good image, or
 * build a bad tail by hand, and expect the mount or the lookup to fail. The flags given at mount
 * decide whether directories count in the match, so a test mounts again to look up the other way.
 */
#include "sonmo/archive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sonmo/file_system.h"
#include "sound_test_support.h"

namespace {

using sonmo::ArchiveRange;
using sonmo::FileInterface;
using sonmo::FileSystemInterface;
using sonmo_test::Bytes;
using sonmo_test::SoundSandbox;
using sound_writer::ArchiveEntry;

std::string ReadNamed(FileSystemInterface& fs, const char* name) {
    FileInterface* file = fs.OpenFile(name, 6);
    if (file == nullptr) {
        return "<none>";
    }
    std::string text;
    char chunk[256];
    int64_t got = 0;
    // A read may give less than a chunk; only 0 or a negative result ends the loop, and the count
    // read, not the chunk size, is appended.
    while ((got = file->Read(chunk, 1, sizeof chunk)) > 0) {
        text.append(chunk, static_cast<size_t>(got));
    }
    fs.CloseFile(file);
    return text;
}

// Uses EXPECT because ASSERT cannot return from a function with a result. If the writer fails, the
// caller goes on with whatever bytes there are, and the writer's error is in the output.
std::vector<uint8_t> Hashed(const std::vector<ArchiveEntry>& entries,
                            const sound_writer::HashedArchiveOptions& options = {}) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(sound_writer::WriteHashedArchive(entries, options, &bytes, &error)) << error;
    return bytes;
}

void PutU32At(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    sound_writer::SetU32(bytes, at, value);
}

TEST(SonmoArchiveHash, IsMurmurHash2OverLowerCasedBytes) {
    // Reference values of MurmurHash2 from an independent implementation.
    struct Case {
        const char* text;
        uint32_t seed;
        uint32_t hash;
    };
    // The two spellings of "theme.ogg" share one seed and one hash, which shows the folding of
    // case; "a" under two seeds gives two hashes, so the seed takes part. The empty text still has
    // a hash that is not zero.
    const Case cases[] = {
        {"", 444444444u, 0x4d828a41u},
        {"a", 0u, 0x92685f5eu},
        {"a", 314159265u, 0xde2f1798u},
        {"Theme.OGG", 444444444u, 0x4d59770bu},
        {"theme.ogg", 444444444u, 0x4d59770bu},
        {"music/theme.ogg", 314159265u, 0x658d5f12u},
        {"ABC", 0u, 0x13577c9bu},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sonmo::MurmurHash2NoCase(c.text, std::strlen(c.text), c.seed), c.hash) << c.text;
    }
}

TEST(SonmoHashedArchive, FindsNamesByLastComponentOrWholeNameInAnyCase) {
    SoundSandbox box;
    const std::string bin = box.Write(
        "audio.bin",
        Hashed({{"music/theme.ogg", Bytes("theme")},
                {"sfx/hit.wav", Bytes("hit!")},
                {"sfx/other/hit2.wav", Bytes("second")}},
               {.info = "built here", .infoValue1 = 7, .infoValue2 = -3, .infoFlag2 = true}));
    FileSystemInterface fs;
    ASSERT_EQ(fs.AddArchive(bin.c_str(), true, true, true), 0);
    // With directories dropped, "theme.ogg" is the only part that counts, so the next lookup
    // succeeds with a folder the archive does not have and with a backslash as separator.
    EXPECT_EQ(ReadNamed(fs, "music/Theme.OGG"), "theme");
    EXPECT_EQ(ReadNamed(fs, "elsewhere\\THEME.ogg"), "theme");
    EXPECT_EQ(ReadNamed(fs, "hit.wav"), "hit!");
    EXPECT_EQ(ReadNamed(fs, "nothing.wav"), "<none>");
    sonmo::ArchiveInfo info;
    ASSERT_TRUE(fs.GetArchiveInfoByIndex(0, &info));
    EXPECT_EQ(info.info, "built here");
    EXPECT_EQ(info.value1, 7);
    EXPECT_EQ(info.value2, -3);
    EXPECT_EQ(info.flag1, 0);
    EXPECT_EQ(info.flag2, 1);
    // One archive is mounted, so index 1 is the first one out of range.
    EXPECT_FALSE(fs.GetArchiveInfoByIndex(1, &info));

    // Kept directories: the whole-name table, so the folder must match.
    ASSERT_EQ(fs.SetArchive(bin.c_str(), true, false, true), 0);
    // The same archive now has to match on "music/theme.ogg" as a whole, still in any case. That
    // the bare name fails also shows that SetArchive() dropped the earlier mount, which would have
    // found it.
    EXPECT_EQ(ReadNamed(fs, "MUSIC/theme.ogg"), "theme");
    EXPECT_EQ(ReadNamed(fs, "theme.ogg"), "<none>");
    EXPECT_EQ(ReadNamed(fs, "sfx/other/hit2.wav"), "second");
    std::string path;
    ArchiveRange range;
    // A hit names the archive file itself plus the range of the entry in it; the size 4 is the
    // length of "hit!".
    ASSERT_TRUE(fs.FindInArchives("sfx/hit.wav", &path, &range));
    EXPECT_EQ(path, bin);
    EXPECT_EQ(range.enabled, 1);
    EXPECT_EQ(range.size, 4);
}

// The whole names differ by their folders, but both last components fold to "theme.ogg". One key
// cannot stand for two entries in that table, so the writer fails and says which table it was.
TEST(SonmoHashedArchive, WriterRefusesCollidingKeys) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(sound_writer::WriteHashedArchive(
        {{"a/theme.ogg", Bytes("1")}, {"b/THEME.ogg", Bytes("2")}}, {}, &bytes, &error));
    EXPECT_NE(error.find("last-component"), std::string::npos);
}

// Damaged headers: each is refused at mount (or its entry at lookup), never read past.
TEST(SonmoHashedArchive, RefusesTablesAndEntriesOutsideTheFile) {
    SoundSandbox box;
    const std::vector<uint8_t> good = Hashed({{"a.wav", Bytes("abcd")}});
    namespace fmt = sonmo::archive_format;
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        bool mounts;
    };
    // Each case overwrites one 32-bit field of the header. The first count is 0x07FFFFFF: times 16
    // it is 0x7FFFFFF0, still positive in 32 signed bits but far larger than the file. The second
    // count reads as -1 when taken as signed. Only the info text may be out of range without
    // stopping the mount, since no entry is found through it.
    const Case cases[] = {
        {"count near 2^31 / 16", fmt::kEntryCount, 0x7FFFFFF0u / 16, false},
        {"count of 2^32 - 1", fmt::kEntryCount, 0xFFFFFFFFu, false},
        {"table past the end", fmt::kLastComponentTable, 0x7FFFFFFFu, false},
        {"zero table offset", fmt::kLastComponentTable, 0, false},
        {"info text past the end", fmt::kInfoText, 0xFFFFFFF0u, true},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        PutU32At(bytes, c.at, c.value);
        const std::string bin = box.Write("bad.bin", bytes);
        // A new file system for each case, so a mount that worked before cannot influence the
        // result.
        FileSystemInterface fs;
        EXPECT_EQ(fs.AddArchive(bin.c_str(), true, true, true) == 0, c.mounts) << c.what;
    }
    // An entry whose data runs past the end of the file is not served.
    std::vector<uint8_t> bytes = good;
    // Only the two low bytes of the table offset are put together, which is enough while the image
    // is smaller than 65536 bytes.
    const uint32_t table = bytes[fmt::kLastComponentTable] | bytes[fmt::kLastComponentTable + 1]
                                                                 << 8;
    // The header stays intact, so the mount below still succeeds and the bad entry has to be
    // caught by the lookup.
    PutU32At(bytes, table + 8, 0x7FFFFFFFu);
    const std::string bin = box.Write("long.bin", bytes);
    FileSystemInterface fs;
    ASSERT_EQ(fs.AddArchive(bin.c_str(), true, true, true), 0);
    EXPECT_EQ(ReadNamed(fs, "a.wav"), "<none>");
    // "Zowinfo1" describes an archive and serves nothing.
    const std::string info =
        box.Write("info.bin", Hashed({{"a.wav", Bytes("x")}}, {.infoOnly = true}));
    void* handle = sonmo::GetFileCallbacks().open(info.c_str(), 6);
    ASSERT_NE(handle, nullptr);
    // The archive is built directly over an open handle instead of being mounted, so the test can
    // ask it for IsValid() and GetEntryCount(). The handle was opened here and is closed here,
    // after the last question.
    FileInterface infoFile(info.c_str(), handle);
    sonmo::HashedArchive described(&infoFile, ArchiveRange{}, false, "info");
    EXPECT_FALSE(described.IsValid());
    EXPECT_EQ(described.GetEntryCount(), 0);
    sonmo::GetFileCallbacks().close(handle);
}

TEST(SonmoZipArchive, ReadsOurZipsWithAndWithoutTheEndTable) {
    SoundSandbox box;
    // The third entry has compression method 8, deflate in the zip format; the other two give none
    // and can be read in place.
    const std::vector<ArchiveEntry> entries = {{"Music/Theme.ogg", Bytes("theme")},
                                               {"sfx/hit.wav", Bytes("hit!")},
                                               {"packed.wav", Bytes("deflated?"), 8}};
    for (const bool endTable : {false, true}) {
        const std::string zip = box.Write(endTable ? "table.zip" : "plain.zip",
                                          sound_writer::WriteZipArchive(entries, endTable));
        FileSystemInterface fs;
        ASSERT_EQ(fs.AddArchive(zip.c_str(), true, true, true), 0);
        EXPECT_EQ(ReadNamed(fs, "MUSIC/THEME.OGG"), "theme");
        EXPECT_EQ(ReadNamed(fs, "hit.wav"), "hit!");
        // Listed but compressed: never found.
        EXPECT_EQ(ReadNamed(fs, "packed.wav"), "<none>");
        // Python's zipfile reads the same archive.
        EXPECT_EQ(
            sonmo_test::Run("python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
                            "assert z.read('sfx/hit.wav')==b'hit!'; assert "
                            "z.read('Music/Theme.ogg')==b'theme'; assert len(z.namelist())==3\" " +
                            zip),
            0);
    }
}

TEST(SonmoZipArchive, ResolvesArchivesOfTheZipCommand) {
    SoundSandbox box;
    std::filesystem::create_directory(box.Path("src"));
    std::filesystem::create_directory(box.Path("src/music"));
    // 3000 bytes need at least twelve reads of ReadNamed()'s 256-byte chunk. The repeated letter
    // also compresses well, so "zip -9" really deflates it, while "-0" stores it as it is.
    box.Write("src/music/loop.raw", std::string(3000, 'L'));
    box.Write("src/one.txt", "one");
    ASSERT_EQ(sonmo_test::Run("cd " + box.Path("src") +
                              " && zip -q -0 -X ../stored.zip music/loop.raw one.txt"),
              0);
    ASSERT_EQ(sonmo_test::Run("cd " + box.Path("src") +
                              " && zip -q -9 -X ../deflated.zip music/loop.raw"),
              0);
    FileSystemInterface fs;
    ASSERT_EQ(fs.AddArchive(box.Path("stored.zip").c_str(), false, false, true), 0);
    EXPECT_EQ(ReadNamed(fs, "music/loop.raw"), std::string(3000, 'L'));
    EXPECT_EQ(ReadNamed(fs, "one.txt"), "one");
    // Directories are kept in this mount, so the last component alone does not match.
    EXPECT_EQ(ReadNamed(fs, "loop.raw"), "<none>");
    ASSERT_EQ(fs.SetArchive(box.Path("deflated.zip").c_str(), false, true, true), 0);
    // Directories are dropped now, so the name would match; the compression is what keeps it from
    // being found.
    EXPECT_EQ(ReadNamed(fs, "loop.raw"), "<none>");
}

TEST(SonmoZipArchive, EndTableSizesAreChecked) {
    SoundSandbox box;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool mounts;
        int32_t entries;
    };
    // Puts the end mark "ZET_" and the table size T behind `head`. Mark and size take 8 bytes
    // themselves, so T = 8 leaves no room for an entry count.
    const auto tail = [](std::vector<uint8_t> head, uint32_t size) {
        head.insert(head.end(), {'Z', 'E', 'T', '_'});
        sound_writer::PutU32(head, size);
        return head;
    };
    // Four bytes of count and the 8 of the tail make 12, so T = 12 fits the file exactly and only
    // the count of 0x7FFFFFFF is wrong.
    std::vector<uint8_t> hugeCount;
    sound_writer::PutU32(hugeCount, 0x7FFFFFFFu);
    const Case cases[] = {
        {"T = 8", tail({}, 8), false, 0},
        {"T past the file", tail({}, 0x7FFFFFFFu), false, 0},
        {"T of 2^32 - 1", tail({}, 0xFFFFFFFFu), false, 0},
        {"count beyond the table", tail(hugeCount, 12), false, 0},
        {"neither table nor header", Bytes("just some bytes"), true, 0},
    };
    // The last case has no end mark at all and still mounts, as an archive in which nothing can be
    // found.
    for (const Case& c : cases) {
        const std::string zip = box.Write("case.zip", c.bytes);
        FileSystemInterface fs;
        EXPECT_EQ(fs.AddArchive(zip.c_str(), true, true, true) == 0, c.mounts) << c.what;
    }
}

TEST(SonmoZipArchive, RangesMapEntriesIntoTheMountedRange) {
    // A zip at [1000, 1500) of its file whose entry lies at 400 with 200
    // bytes opens as [1400, 1500).
    SoundSandbox box;
    std::vector<uint8_t> zip(1000, 'p');
    std::vector<uint8_t> inner;
    sound_writer::PutU32(inner, sonmo::archive_format::kZipLocalSignature);
    // Seven zero fields of 16 bits cover version, flags, method, time, date and the two halves of
    // the CRC. Method 0 means stored, which the entry needs in order to be served.
    for (int i = 0; i < 7; ++i) {
        sound_writer::PutU16(inner, 0);
    }
    sound_writer::PutU32(inner, 200);
    sound_writer::PutU32(inner, 200);
    sound_writer::PutU16(inner, 5);
    // The extra field fills the gap to the data: 30 bytes of header, 5 of name and 365 of extra
    // make 400.
    sound_writer::PutU16(inner, 400 - 30 - 5);
    inner.insert(inner.end(), {'e', '.', 'r', 'a', 'w'});
    inner.resize(400, 0);
    inner.resize(600, 'e');
    // Only 500 of the 600 inner bytes are copied, so the entry claims 200 bytes of which 100 lie
    // in the range. The 'q' bytes that follow would show up in the text if the size were not cut
    // to the mounted range.
    zip.insert(zip.end(), inner.begin(), inner.begin() + 500);
    zip.resize(1600, 'q');
    const std::string path = box.Write("ranged.dat", zip);
    FileSystemInterface fs;
    ASSERT_EQ(fs.AddArchiveRange(path.c_str(), 1000, 500, true, true, true, "ranged"), 0);
    std::string found;
    ArchiveRange range;
    ASSERT_TRUE(fs.FindInArchives("e.raw", &found, &range));
    EXPECT_EQ(range.offset, 1400);
    EXPECT_EQ(range.size, 100);
    EXPECT_EQ(ReadNamed(fs, "e.raw"), std::string(100, 'e'));
}

TEST(SonmoFolderArchive, ResolvesListedNamesToFolderPaths) {
    SoundSandbox box;
    std::filesystem::create_directory(box.Path("voice"));
    box.Write("voice/hello.wav", "hello");
    // The null name is skipped, so three listed names make two entries.
    const char* names[] = {"hello.wav", nullptr, "sub/bye.wav"};
    sonmo::FolderArchive folder(box.Path("voice").c_str(), 3, names, false, "voice");
    EXPECT_EQ(folder.GetEntryCount(), 2);
    std::string path;
    ArchiveRange range;
    // Set beforehand to prove that Lookup() clears it: a hit in a folder is a file of its own and
    // not a range inside another. "sub/bye.wav" is never written to disk, so Lookup() resolves the
    // name without needing the file, and the path keeps the listed spelling.
    range.enabled = 1;
    ASSERT_TRUE(folder.Lookup("x/BYE.wav", &path, &range));
    EXPECT_EQ(path, box.Path("voice") + "/sub/bye.wav");
    EXPECT_EQ(range.enabled, 0);
    EXPECT_FALSE(folder.Lookup("nope.wav", &path, &range));
    FileSystemInterface fs;
    ASSERT_EQ(fs.AddFolderArchive(box.Path("voice").c_str(), 3, names, true, true), 0);
    EXPECT_EQ(ReadNamed(fs, "hello.wav"), "hello");
}

}  // namespace
