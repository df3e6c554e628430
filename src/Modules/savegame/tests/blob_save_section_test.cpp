/*
 * Checks how the blob section stores byte streams by id: the round trip, malformed streams and the
 * version check. A test either fills a section and runs Save and Load, or stores a hand-made
 * stream with writeRaw and loads that. The hand-made streams hold a count, then an id, a length
 * and that many bytes for each entry.
 */
#include "blob_save_section.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "raw_section.h"
#include "section_packing.h"

namespace {

// A missing id and an empty blob both give an empty vector, so a test for absence asks Find
// instead.
std::vector<uint8_t> blobBytes(const CBlobSaveSection& section, int32_t id) {
    const CBlobSaveSection::Entry* entry = section.Find(id);
    if (entry == nullptr) {
        return {};
    }
    const MemStream& blob = *entry->blob;
    return std::vector<uint8_t>(blob.Data(), blob.Data() + blob.Size());
}

class BlobSaveSectionTest : public SaveSectionTest {
protected:
    BlobSaveSectionTest() : SaveSectionTest("blob_section_unused") {}

    CBlobSaveSection& install() { return SaveSectionTest::install<CBlobSaveSection>(); }
    // Stores the stream `write` makes as the blob section's bytes.
    void writeRaw(std::function<void(MemStream&)> write) {
        StoreRawStream(manager, SAVE_BLOB, 0, std::move(write));
    }
};

TEST_F(BlobSaveSectionTest, ObjectStatesRoundTripInIdOrder) {
    CBlobSaveSection& section = install();
    section.FindOrCreate(30).blob->WriteInt32(0x01020304);
    section.FindOrCreate(-5).blob->WriteString("door");
    section.FindOrCreate(12);  // Nothing written: not stored.
    section.Save();
    // Saving leaves the live blob at its start.
    EXPECT_EQ(section.FindOrCreate(30).blob->Position(), 0u);

    // Load replaces what is in memory, so entry 12, created but not stored, is gone afterwards.
    section.Load();
    ASSERT_EQ(section.Entries().size(), 2u);
    EXPECT_EQ(section.Find(12), nullptr);
    EXPECT_EQ(blobBytes(section, 30), (std::vector<uint8_t>{4, 3, 2, 1}));
    MemStream& door = *section.FindOrCreate(-5).blob;
    EXPECT_EQ(door.Position(), 0u);
    EXPECT_EQ(door.ReadLengthString(), "door");
    EXPECT_EQ(section.Find(-5)->id, -5);
}

TEST_F(BlobSaveSectionTest, StreamsThatDoNotHoldTogetherLoadNoInventedData) {
    struct Case {
        const char* what;
        std::function<void(MemStream&)> write;
        std::vector<int32_t> ids;
    };
    const std::vector<Case> cases = {
        {"count beyond the bytes left",
         [](MemStream& s) {
             // A well-formed entry 7 follows, yet no id is expected: a count that cannot fit is
             // refused before any entry is read.
             s.WriteInt32(1000000);
             s.WriteInt32(7);
             s.WriteInt32(1);
             s.WriteU8(9);
         },
         {}},
        {"negative count", [](MemStream& s) { s.WriteInt32(-1); }, {}},
        {"length beyond the bytes left keeps the entries before it",
         [](MemStream& s) {
             s.WriteInt32(2);
             s.WriteInt32(7);
             s.WriteInt32(1);
             s.WriteU8(9);
             // Entry 8 claims 100 bytes with one left, which ends the load but keeps entry 7.
             s.WriteInt32(8);
             s.WriteInt32(100);
             s.WriteU8(1);
         },
         {7}},
        {"empty and negative lengths are skipped",
         [](MemStream& s) {
             // The lengths 0 and -4 take no bytes, so entry 3 is still read from the right place.
             s.WriteInt32(3);
             s.WriteInt32(1);
             s.WriteInt32(0);
             s.WriteInt32(2);
             s.WriteInt32(-4);
             s.WriteInt32(3);
             s.WriteInt32(1);
             s.WriteU8(5);
         },
         {3}},
    };
    for (const Case& c : cases) {
        writeRaw(c.write);
        CBlobSaveSection& section = install();
        // A leftover that Load must drop; if it stayed, id 99 would show up in the compared list.
        section.FindOrCreate(99).blob->WriteU8(1);
        section.Load();
        std::vector<int32_t> ids;
        for (const auto& [id, entry] : section.Entries()) {
            ids.push_back(id);
        }
        EXPECT_EQ(ids, c.ids) << c.what;
    }
}

TEST_F(BlobSaveSectionTest, OnlyVersionZeroIsRead) {
    CBlobSaveSection& section = install();
    section.FindOrCreate(1).blob->WriteU8(7);
    section.ForceWriteVersion(1);
    section.Save();
    section.Load();
    EXPECT_TRUE(section.Entries().empty());

    // The same entry loads once the version is 0 again, which shows that the version alone emptied
    // the section above.
    section.ForceWriteVersion(0);
    section.FindOrCreate(1).blob->WriteU8(7);
    section.Save();
    section.Load();
    EXPECT_EQ(blobBytes(section, 1), (std::vector<uint8_t>{7}));
}

}  // namespace
