/*
 * Round-trips the flags, counter, position and social sections through their slots in the manager,
 * without files or ticks. A test either lets a section save and load itself, or stores a
 * hand-written stream under a chosen version and installs a fresh section to load it. The second
 * way produces what a section would not write itself: a later version, a cut stream or a false
 * count. What the loads leave in the fields shows which are gated by version and which keep their
 * defaults.
 */
#include "plain_save_sections.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "raw_section.h"

namespace {

class PlainSaveSectionsTest : public SaveSectionTest {
protected:
    PlainSaveSectionsTest() : SaveSectionTest("plain_sections_unused") {}
};

TEST_F(PlainSaveSectionsTest, FlagsKeepTheFourthFlagBehindVersionOne) {
    for (int32_t version : {0, 1}) {
        auto& section = install<CFlagsSaveSection>();
        section.ForceWriteVersion(version);
        section.flags = {true, false, true, true};
        section.Save();
        // All flags go to false first, so the three that return true come from the stream. At
        // version 0 the fourth stays false although it was set when saved.
        section.flags = {};
        section.Load();
        EXPECT_EQ(section.flags, (std::array<bool, 4>{true, false, true, version >= 1})) << version;
    }
}

TEST_F(PlainSaveSectionsTest, CounterOnlyReadsVersionZeroAndKeepsItsFields) {
    auto& section = install<CCounterSaveSection>();
    section.flag = true;
    section.value = -77;
    section.Save();
    section.flag = false;
    section.value = 0;
    section.Load();
    EXPECT_TRUE(section.flag);
    EXPECT_EQ(section.value, -77);

    // A later version, or a cut stream, leaves the fields as they were.
    StoreRawStream(manager, SAVE_COUNTER, 1, [](MemStream& s) {
        s.WriteBool(false);
        s.WriteInt32(5);
    });
    // Installing replaces the raw section but leaves the slot's stream in place, so this section
    // loads what the raw one wrote.
    auto& later = install<CCounterSaveSection>();
    later.value = 3;
    later.Load();
    EXPECT_EQ(later.value, 3);
    // Only the flag is stored, without the value that should follow it.
    StoreRawStream(manager, SAVE_COUNTER, 0, [](MemStream& s) { s.WriteBool(false); });
    auto& cut = install<CCounterSaveSection>();
    cut.value = 4;
    cut.Load();
    EXPECT_EQ(cut.value, 4);
}

TEST_F(PlainSaveSectionsTest, PositionRoundTripsAndACutStreamKeepsTheDefault) {
    auto& section = install<CPositionSaveSection>();
    section.x = 1.5f;
    section.y = -2.25f;
    section.z = 1e6f;
    section.Save();
    section.Clear();
    EXPECT_EQ(section.x, CPositionSaveSection::kDefaultX);
    section.Load();
    EXPECT_EQ(section.x, 1.5f);
    EXPECT_EQ(section.y, -2.25f);
    EXPECT_EQ(section.z, 1e6f);

    StoreRawStream(manager, SAVE_POSITION, 0, [](MemStream& s) {
        // Two floats of three. x and y could be read, yet they must keep their defaults too: a
        // position is taken whole or not at all.
        s.WriteFloat(1.0f);
        s.WriteFloat(2.0f);
    });
    auto& cut = install<CPositionSaveSection>();
    cut.Load();
    EXPECT_EQ(cut.x, CPositionSaveSection::kDefaultX);
    EXPECT_EQ(cut.y, CPositionSaveSection::kDefaultY);
    EXPECT_EQ(cut.z, CPositionSaveSection::kDefaultZ);
}

TEST_F(PlainSaveSectionsTest, SocialListsFollowTheirVersionGate) {
    for (int32_t version : {0, 1}) {
        auto& section = install<CSocialSaveSection>();
        section.ForceWriteVersion(version);
        // The empty name is a real entry and has to survive the round trip as one.
        section.listA = {"ann", ""};
        section.listB = {"bob"};
        section.counter = 6;
        section.Save();
        // The test does not clear the fields before this load. At version 0 listB must still come
        // back empty and counter 0, so old values may not linger when the stream lacks them.
        section.Load();
        EXPECT_EQ(section.listA, (std::vector<std::string>{"ann", ""})) << version;
        EXPECT_EQ(section.listB,
                  version >= 1 ? std::vector<std::string>{"bob"} : std::vector<std::string>{})
            << version;
        EXPECT_EQ(section.counter, version >= 1 ? 6 : 0) << version;
    }
}

TEST_F(PlainSaveSectionsTest, SocialCountsAreCheckedAgainstTheBytesLeft) {
    struct Case {
        const char* what;
        std::function<void(MemStream&)> write;
        std::vector<std::string> listA;
    };
    const std::vector<Case> cases = {
        {"count beyond the bytes left",
         [](MemStream& s) {
             // Trusting this count would reserve room for fifty million names where the stream
             // holds one.
             s.WriteInt32(50000000);
             s.WriteString("x");
         },
         {}},
        {"negative count", [](MemStream& s) { s.WriteInt32(-3); }, {}},
        {"name cut short",
         [](MemStream& s) {
             s.WriteInt32(2);
             s.WriteString("ok");
             // The second name claims 40 bytes while 4 follow. The name read before it is kept;
             // the fields after it stay at their defaults.
             s.WriteInt32(40);
             s.WriteInt32(0);
         },
         {"ok"}},
    };
    for (const Case& c : cases) {
        StoreRawStream(manager, SAVE_SOCIAL, 1, c.write);
        auto& section = install<CSocialSaveSection>();
        section.Load();
        EXPECT_EQ(section.listA, c.listA) << c.what;
        EXPECT_TRUE(section.listB.empty()) << c.what;
        EXPECT_EQ(section.counter, 0) << c.what;
    }
}

}  // namespace
