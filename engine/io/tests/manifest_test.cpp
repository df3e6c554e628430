/*
 * Checks that a scrambled checksum manifest, loaded with the right key, decides which files may be
 * opened. The fixture writes the manifest and two side lists, loadChecksumManifest feeds them into
 * the checksum list of kqf::FileStream, and createReadFile then compares a listed file's contents
 * with the value held there. That list is static state shared by the whole process, so the fixture
 * empties it around each test. Some tests bypass the helper, for instance to plant malformed
 * numbers in hand-built manifest text.
 */
#include "vertix/io/checksum_manifest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive_fixtures.h"
#include "capturing_logger.h"
#include "kqf/file_stream.h"
#include "test_files.h"
#include "vertix/io/archive_format.h"

namespace {

using kqtools::ManifestRecord;
using vertix::Ref;
using vertix::io::IReadFile;
using vertix::io::testing::bytesOf;
using vertix::io::testing::memoryFile;
using vertix::io::testing::patternBytes;
using vertix::io::testing::ScratchFolder;

constexpr int32_t kKey = 0x1F2E3D4C;

struct ChecksumManifest : ScratchFolder {
    void SetUp() override {
        ScratchFolder::SetUp();
        kqf::FileStream::ClearCrcList();
    }
    void TearDown() override {
        // Empties the list while the folder still exists, so no path under it stays listed for a
        // later test in the same process.
        kqf::FileStream::ClearCrcList();
        ScratchFolder::TearDown();
    }
    // Writes the manifest and its two lists under `name`.
    void writeManifest(const std::string& name, const std::vector<std::string>& verified,
                       const std::vector<ManifestRecord>& records,
                       const std::vector<ManifestRecord>& dynamic = {}, int32_t key = kKey) {
        put(name, kqtools::buildManifest(records, key));
        // loadChecksumManifest is given only the manifest's path, so both side lists must sit
        // beside it under these suffixes.
        put(name + ".crc", bytesOf(kqtools::buildCrcList(verified)));
        put(name + ".dyn.crc", bytesOf(kqtools::buildDynamicCrcList(dynamic)));
    }
    int32_t crcOf(const std::vector<uint8_t>& data) {
        return kqtools::fileChecksum(data.data(), data.size());
    }
    bool opens(const std::string& file) {
        return static_cast<bool>(vertix::io::createReadFile(file.c_str()));
    }
};

TEST(ManifestScrambler, RoundTripsAndDependsOnTheKey) {
    std::vector<uint8_t> plain = patternBytes(1000, 3);
    std::vector<uint8_t> data = plain;
    vertix::io::format::scrambleManifest(data.data(), data.size(), kKey, true);
    EXPECT_NE(data, plain);
    std::vector<uint8_t> wrongKey = data;
    vertix::io::format::scrambleManifest(wrongKey.data(), wrongKey.size(), kKey + 1, false);
    EXPECT_NE(wrongKey, plain);
    vertix::io::format::scrambleManifest(data.data(), data.size(), kKey, false);
    EXPECT_EQ(data, plain);
}

// Covers the pairings of list and manifest: a matches its record, b differs from it, missing is
// listed without a record and is refused, and empty is also listed without one yet opens. unlisted
// has a wrong record, 12345, but as it is not on the list it is not checked, and the record does
// not add it.
TEST_F(ChecksumManifest, VerifiesListedFilesAgainstTheManifest) {
    const std::vector<uint8_t> good = patternBytes(500, 1);
    put("a.bin", good);
    put("b.bin", bytesOf("changed after the manifest was made"));
    put("unlisted.bin", bytesOf("never verified"));
    put("missing_record.bin", bytesOf("content"));
    put("empty.bin", {});
    const std::string a = path("a.bin"), b = path("b.bin"), unlisted = path("unlisted.bin");
    const std::string missing = path("missing_record.bin"), empty = path("empty.bin");
    writeManifest("m", {a, b, missing, empty},
                  {{a, crcOf(good)}, {b, crcOf(bytesOf("original"))}, {unlisted, 12345}});

    vertix::test::ScopedCapture log;
    EXPECT_TRUE(vertix::io::loadChecksumManifest(path("m").c_str(), kKey));
    EXPECT_TRUE(opens(a));
    EXPECT_FALSE(opens(b));
    EXPECT_FALSE(opens(missing));
    EXPECT_TRUE(opens(empty));
    EXPECT_TRUE(opens(unlisted));
    EXPECT_FALSE(kqf::FileStream::IsCrcListed(unlisted.c_str()));
    ASSERT_FALSE(log->lines().empty());
    // The opens after missing succeed and must log nothing, so its refusal stays the last line.
    EXPECT_EQ(log->lines().back(), "Cannot open file " + missing);
}

TEST_F(ChecksumManifest, DynamicListCarriesItsOwnChecksums) {
    const std::vector<uint8_t> save = bytesOf("save game");
    put("save.bin", save);
    const std::string file = path("save.bin");
    writeManifest("m", {}, {}, {{file, crcOf(save)}});
    EXPECT_TRUE(vertix::io::loadChecksumManifest(path("m").c_str(), kKey));
    EXPECT_TRUE(kqf::FileStream::IsCrcListed(file.c_str()));
    EXPECT_TRUE(opens(file));
    // Replaces the contents without reloading anything: the refusal shows that an open compares
    // the file as it is now, not a result kept from the earlier open.
    put("save.bin", bytesOf("tampered"));
    EXPECT_FALSE(opens(file));
}

TEST_F(ChecksumManifest, RefusesWrongKeysAndDamagedManifests) {
    const std::vector<uint8_t> data = bytesOf("data");
    put("a.bin", data);
    const std::string a = path("a.bin");
    writeManifest("m", {a}, {{a, crcOf(data)}});
    EXPECT_FALSE(vertix::io::loadChecksumManifest(path("m").c_str(), kKey ^ 0x100));
    // The lists were loaded all the same; the manifest's value was not.
    EXPECT_TRUE(kqf::FileStream::IsCrcListed(a.c_str()));
    // a is now listed without a value from the manifest, which counts as a mismatch rather than as
    // unchecked.
    EXPECT_FALSE(opens(a));

    std::vector<uint8_t> damaged = kqtools::buildManifest({{a, crcOf(data)}}, kKey);
    damaged.back() ^= 0x20;
    put("damaged", damaged);
    EXPECT_FALSE(vertix::io::loadChecksumManifest(path("damaged").c_str(), kKey));
    put("short", bytesOf("c|-|3"));
    EXPECT_FALSE(vertix::io::loadChecksumManifest(path("short").c_str(), kKey));
    EXPECT_FALSE(vertix::io::loadChecksumManifest(path("absent").c_str(), kKey));
    EXPECT_FALSE(vertix::io::applyChecksumManifest(nullptr, kKey));

    EXPECT_TRUE(vertix::io::loadChecksumManifest(path("m").c_str(), kKey));
    EXPECT_TRUE(opens(a));
}

TEST_F(ChecksumManifest, MarkerOnlyManifestChangesNothing) {
    // Writes no side lists, so their absence must not make the load fail.
    put("m", kqtools::buildManifest({}, kKey));
    EXPECT_TRUE(vertix::io::loadChecksumManifest(path("m").c_str(), kKey));
    EXPECT_FALSE(kqf::FileStream::IsCrcListed(path("m").c_str()));
}

TEST_F(ChecksumManifest, ReadingStopsAtTheFirstBadChecksum) {
    const std::vector<uint8_t> data = bytesOf("payload");
    put("a.bin", data);
    put("b.bin", data);
    put("c.bin", data);
    const std::string a = path("a.bin"), b = path("b.bin"), c = path("c.bin");
    put("list", bytesOf(kqtools::buildCrcList({a, b, c})));
    ASSERT_TRUE(kqf::FileStream::LoadCrcList(path("list").c_str(), false));
    const int32_t crc = crcOf(data);
    // The first is one above the largest int32_t, 2147483647; the others have trailing text or a
    // sign without digits.
    const std::string cases[] = {"2147483648", "12x", "-", "+"};
    for (const std::string& bad : cases) {
        SCOPED_TRACE(bad);
        std::string text = "crc " + a + " " + std::to_string(crc) + "\ncrc " + b + " " + bad +
                           "\ncrc " + c + " " + std::to_string(crc) + "\n" +
                           vertix::io::format::kManifestEndMarker;
        std::vector<uint8_t> bytes(text.begin(), text.end());
        vertix::io::format::scrambleManifest(bytes.data(), bytes.size(), kKey, true);
        // Resets a and c so that a value applied in the previous round cannot pass for this one's.
        // This relies on 0 not being the checksum of the payload.
        kqf::FileStream::SetCrc(a.c_str(), 0, false);
        kqf::FileStream::SetCrc(c.c_str(), 0, false);
        // A malformed number does not make the call fail: it still returns true, with a's record
        // applied and c's, though well formed, never reached.
        EXPECT_TRUE(vertix::io::applyChecksumManifest(memoryFile(bytes, "m").get(), kKey));
        EXPECT_TRUE(opens(a));
        EXPECT_FALSE(opens(c));
    }
    // The extremes of the signed range are accepted, and an incomplete last
    // record is ignored.
    std::string text = "t " + a + " -2147483648\nt " + b + " " + std::to_string(crc) + "\nt " + c +
                       "\n" + vertix::io::format::kManifestEndMarker;
    std::vector<uint8_t> bytes(text.begin(), text.end());
    vertix::io::format::scrambleManifest(bytes.data(), bytes.size(), kKey, true);
    EXPECT_TRUE(vertix::io::applyChecksumManifest(memoryFile(bytes, "m").get(), kKey));
    // a opened before this manifest, so its refusal shows that -2147483648 was stored, and b
    // opening shows that reading went on past it.
    EXPECT_FALSE(opens(a));
    EXPECT_TRUE(opens(b));
}

}  // namespace
