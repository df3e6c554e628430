// The class library "gol.bin" and the two tables beside it, read from files
// written by objlib_compile's writer and from bytes typed here after the
// file layout, including damaged ones.
#include <gtest/gtest.h>

#include <array>

#include <cstring>
#include <fstream>
#include <iterator>

#include "attribute_application.h"
#include "attribute_record_factory.h"
#include "attribute_records.h"
#include "class_library.h"
#include "enemy_objects.h"
#include "kqtools/binary_writer.h"
#include "kqtools/objlib_source.h"
#include "mem_stream.h"
#include "object_tables.h"

namespace {

using kqtools::ObjlibSource;

// EXPECT rather than ASSERT, because ASSERT returns from the function without a value and so only
// fits void functions. A text that does not parse is reported with the parser's message, and the
// test goes on with whatever the source holds by then.
ObjlibSource Parse(const std::string& text) {
    ObjlibSource source;
    std::string error;
    EXPECT_TRUE(kqtools::ParseObjlibSource(text, source, error)) << error;
    return source;
}

// The library belongs to the caller, so a test can load twice into the same one and see what the
// second load keeps. The stream lives only for this call.
ClassLibraryLoad Load(const std::vector<uint8_t>& bytes, ClassLibrary& library) {
    MemStream stream(bytes);
    return ReadClassLibrary(stream, library);
}

// Crate has one attribute for each of the three flags (instance, class, flag 2), so the tests can
// tell how each is read. Ball has no values line and ends in an attribute without fields, the two
// empty cases. Texts with a space are quoted.
const char* const kTwoClasses = R"(
class Crate 70010
  values 1 2 3
  attribute CPlacementRecord instance {
    objectId: 9 position: 1 2 3 rotation: 0 0 90 scale: 1 1 1
    active: true visible: true inGrid: true stateId: 4 trailingValue: 0
  }
  attribute CObjectNamesRecord class { NoneQuest NoneCondition "" "crate box" -1 }
  attribute CMotionComponentRecord flag 2 { 3 2 100 100 100 false false false false 1 0x37 }
end
class Ball 70011
  attribute CModelRecord class { ball.bdae false [ ball_a.bdae "ball b.bdae" ] true }
  attribute CAttributeRecord748293695 instance { }
end
)";

class ClassLibraryStrings : public ::testing::TestWithParam<ObjlibSource::Strings> {};

// Every way of storing texts reads back the same classes, entries and records.
TEST_P(ClassLibraryStrings, ReadsWhatTheWriterWrote) {
    // The source is parsed once in the same way for every mode; only the writer is told how to
    // store the texts. A difference between the modes therefore comes from writing or reading
    // them.
    ObjlibSource source = Parse(kTwoClasses);
    source.strings = GetParam();
    ClassLibrary library;
    const ClassLibraryLoad load = Load(kqtools::WriteClassLibrary(source), library);
    ASSERT_TRUE(load.loaded);
    EXPECT_EQ(load.classesRead, 2);
    EXPECT_TRUE(load.errors.empty());

    EXPECT_EQ(library.names.at("Crate"), 70010);
    EXPECT_EQ(library.names.at("Ball"), 70011);
    EXPECT_EQ(library.values.at(70010), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_TRUE(library.values.at(70011).empty());
    // Entries are indexed by their order in the source, so [0] is the placement, [1] the names and
    // [2] the motion record.
    const auto& crate = library.attributes.at(70010);
    ASSERT_EQ(crate.size(), 3u);
    // Flag 0 means instances carry their own values; 1 and 2 that they do not.
    EXPECT_TRUE(crate[0].instanceData);
    EXPECT_FALSE(crate[1].instanceData);
    EXPECT_FALSE(crate[2].instanceData);
    // The records are compared with those the parser made, field by field through Equals. This
    // shows that writer and reader agree with each other; the layout itself is pinned by
    // HandMadeLibrary, which does not use the writer.
    for (size_t i = 0; i < crate.size(); ++i) {
        EXPECT_EQ(crate[i].attributeId, source.classes[0].attributes[i].id);
        ASSERT_NE(crate[i].record, nullptr);
        EXPECT_TRUE(crate[i].record->Equals(*source.classes[0].attributes[i].record)) << i;
    }
    // The cast relies on the id compared in the loop: entry 1 is the names record. Its texts are
    // NoneQuest, NoneCondition, an empty one and "crate box", so the fourth also shows that an
    // empty text takes its place and does not move the next one up.
    const auto& names = static_cast<const CObjectNamesRecord&>(*crate[1].record);
    EXPECT_EQ(names.fourthName, "crate box");
    const auto& ball = library.attributes.at(70011);
    ASSERT_EQ(ball.size(), 2u);
    EXPECT_TRUE(ball[0].record->Equals(*source.classes[1].attributes[0].record));
    // A record with no fields still gives an entry that carries its id.
    EXPECT_EQ(ball[1].attributeId, 748293695);
}

INSTANTIATE_TEST_SUITE_P(Modes, ClassLibraryStrings,
                         ::testing::Values(ObjlibSource::Strings::kInline,
                                           ObjlibSource::Strings::kNarrow,
                                           ObjlibSource::Strings::kWide));

// Low byte first; the cast keeps only the lowest 8 bits. 0x474F becomes 4F 47.
void S16(std::vector<uint8_t>& out, int32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}
// The value is made unsigned before the shift, so a negative number is written as its two's
// complement bytes: -5 becomes FB FF FF FF.
void I32(std::vector<uint8_t>& out, int32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> shift));
    }
}
// Writes the float's bit pattern, not its value converted to an integer: 1.0f goes out as 00 00 80
// 3F. The copy through memcpy avoids reading a float through an integer pointer.
void F32(std::vector<uint8_t>& out, float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    I32(out, static_cast<int32_t>(bits));
}

// A library typed byte by byte after the file layout, without a dictionary:
// it starts 4F 47 03 00 and its inline texts are wide strings.
std::vector<uint8_t> HandMadeLibrary() {
    // Offsets that come out: magic 0, version 2, class count 4, class offset 8, type id 12, value
    // count 16, the value 20, attribute count 24, name length 26, name 30, the two attribute
    // entries 38 and 44, placement 50, value record 101. That is 105 bytes in all. Other tests
    // patch or cut the file at these places, so a change here must be carried over to them.
    std::vector<uint8_t> out;
    S16(out, 0x474F);
    S16(out, 3);
    I32(out, 1);
    I32(out, 12);  // the class starts right after its offset
    EXPECT_EQ(out.size(), 12u);
    I32(out, 20000);  // type id
    I32(out, 1);      // one value
    I32(out, -5);
    S16(out, 2);      // two attributes
    // The length counts bytes, not characters: "MC" is two characters of four bytes each, so 8.
    I32(out, 2 * 4);  // the class name as a wide string: byte count
    I32(out, 'M');
    I32(out, 'C');
    // The ids and flags of all attributes come first, six bytes each; the records follow
    // afterwards in the same order. An entry's record is therefore found only by reading the
    // records before it.
    I32(out, 1362553);  // placement, flag 0
    S16(out, 0);
    I32(out, 1537737633);  // a value record, flag 1
    S16(out, 1);
    I32(out, 10000000);  // the placement: 51 bytes
    // Position, rotation and scale, three floats each. With the id before them and the three flag
    // bytes and two integers after them this gives 4 + 36 + 3 + 8 = 51 bytes.
    for (float f : {1.f, 2.f, 3.f, 0.f, 0.f, 45.f, 1.f, 1.f, 1.f}) {
        F32(out, f);
    }
    out.push_back(0x80);  // any byte other than 0 is true
    out.push_back(0);
    out.push_back(1);
    I32(out, 2);
    I32(out, 0);
    I32(out, 77);  // the value record
    return out;
}

TEST(ClassLibrary, ReadsAHandMadeFileWithoutDictionary) {
    ClassLibrary library;
    const std::vector<uint8_t> bytes = HandMadeLibrary();
    // Checks the typed bytes themselves, so that a mistake in S16 shows up here and not as a
    // refused file.
    ASSERT_EQ(bytes[0], 0x4F);
    ASSERT_EQ(bytes[1], 0x47);
    const ClassLibraryLoad load = Load(bytes, library);
    ASSERT_TRUE(load.loaded);
    EXPECT_EQ(load.classesRead, 1);
    EXPECT_EQ(library.names.at("MC"), 20000);
    EXPECT_EQ(library.values.at(20000), std::vector<int32_t>{-5});
    const auto& entries = library.attributes.at(20000);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(entries[0].instanceData);
    EXPECT_FALSE(entries[1].instanceData);
    const auto& placement = static_cast<const CPlacementRecord&>(*entries[0].record);
    EXPECT_EQ(placement.objectId, 10000000);
    EXPECT_EQ(placement.rotation[2], 45.0f);
    // The bytes were 0x80 and 0: a reader that compared with 1 would get the first one wrong.
    EXPECT_TRUE(placement.active);
    EXPECT_FALSE(placement.visible);
    EXPECT_EQ(placement.stateId, 2);
    EXPECT_EQ(static_cast<const CAttributeRecord1537737633&>(*entries[1].record).value, 77);
}

TEST(ClassLibrary, WrongMagicOrVersionChangesNothing) {
    ClassLibrary library;
    // The library must be filled first; on an empty one "changes nothing" could not be told from
    // "was emptied".
    ASSERT_TRUE(Load(HandMadeLibrary(), library).loaded);
    // The three cases are the magic's low byte, the version's low byte (2 instead of 3) and its
    // high byte, which makes the version 0x0103. The last one would pass if only the low byte were
    // compared.
    for (const auto& [offset, value] : {std::pair<size_t, uint8_t>{0, 0x4E}, {2, 2}, {3, 1}}) {
        std::vector<uint8_t> bytes = HandMadeLibrary();
        bytes[offset] = value;
        const ClassLibraryLoad load = Load(bytes, library);
        EXPECT_FALSE(load.loaded);
        // The earlier library, names included, is left as it was.
        EXPECT_EQ(library.names.count("MC"), 1u);
        EXPECT_EQ(library.attributes.at(20000).size(), 2u);
    }
    // A file with no bytes has no magic to read and is refused in the same way.
    const std::vector<uint8_t> empty;
    EXPECT_FALSE(Load(empty, library).loaded);
}

TEST(ClassLibrary, LaterClassesAndReloadsReplaceWhatTheyName) {
    ClassLibrary library;
    Load(kqtools::WriteClassLibrary(Parse(R"(
class Old 500
  values 1
  attribute CAttributeRecord1537737633 class { 1 }
end
class Kept 600
  values 6
end
)")),
         library);
    // The same type id twice: the second's lists replace the first's. The
    // same name twice: the later type id wins.
    Load(kqtools::WriteClassLibrary(Parse(R"(
class Twice 500
  values 1
end
class Twice 500
  values 2 2
  attribute CAttributeRecord1537737633 class { 3 }
  attribute CAttributeRecord1537737633 class { 4 }
end
class Twice 700
end
)")),
         library);
    // Replaced, not appended: appending would give 1, 2, 2 from the second file alone.
    EXPECT_EQ(library.values.at(500), (std::vector<int32_t>{2, 2}));
    ASSERT_EQ(library.attributes.at(500).size(), 2u);
    // The first entry is the 3 of the second file's list, so the record with value 1 from the
    // first load is gone and the file's order is kept.
    EXPECT_EQ(
        static_cast<const CAttributeRecord1537737633&>(*library.attributes.at(500)[0].record).value,
        3);
    // The map holds one type id for each name, so after 500 and again 500 the 700 is what remains.
    // Type 500 keeps its lists but can no longer be reached by this name.
    EXPECT_EQ(library.names.at("Twice"), 700);
    // A reload empties only the name map: the class it does not name stays.
    EXPECT_EQ(library.names.count("Old"), 0u);
    // Kept has lost its name but not its lists, which are keyed by type id, as the next check
    // shows.
    EXPECT_EQ(library.names.count("Kept"), 0u);
    EXPECT_EQ(library.values.at(600), std::vector<int32_t>{6});
    // Unlike a reload, Clear also empties the maps that are keyed by type id.
    library.Clear();
    EXPECT_TRUE(library.attributes.empty());
    EXPECT_TRUE(library.values.empty());
}

TEST(ClassLibrary, UnknownRecordRefusesOnlyItsClass) {
    ObjlibSource source = Parse(kTwoClasses);
    std::vector<uint8_t> bytes = kqtools::WriteClassLibrary(source);
    // Turn the first class's second attribute id into an id no record has.
    MemStream probe(bytes);
    // Reads the file before it is patched, which shows that the refusal further down comes from
    // the changed id alone.
    ClassLibrary scratch;
    ASSERT_TRUE(ReadClassLibrary(probe, scratch).loaded);
    const int32_t names = 243371522;
    bool patched = false;
    // Every byte offset is tried, not every fourth, because the 16-bit flags and counts leave the
    // ids unaligned; memcpy reads them at any address. Writing i + 4 on the left avoids an
    // unsigned size minus 4 wrapping round on a short file. The search ends at the first hit.
    for (size_t i = 0; i + 4 <= bytes.size() && !patched; ++i) {
        int32_t value = 0;
        std::memcpy(&value, bytes.data() + i, 4);
        if (value == names) {
            const int32_t unknown = 243371523;
            std::memcpy(bytes.data() + i, &unknown, 4);
            patched = true;
        }
    }
    // Without a hit the file would still be whole, and the checks below would fail for a
    // misleading reason.
    ASSERT_TRUE(patched);
    ClassLibrary library;
    const ClassLibraryLoad load = Load(bytes, library);
    ASSERT_TRUE(load.loaded);
    // The refusal stays within Crate: the file as a whole still counts as loaded and Ball is read
    // after it.
    EXPECT_EQ(load.classesRead, 1);
    EXPECT_EQ(load.classesRefused, 1);
    ASSERT_EQ(load.errors.size(), 1u);
    // The message must name both the id and the class, since these are what someone needs to find
    // the entry in the source.
    EXPECT_NE(load.errors[0].find("unknown attribute record 243371523"), std::string::npos)
        << load.errors[0];
    EXPECT_NE(load.errors[0].find("Crate"), std::string::npos);
    // A refused class leaves nothing behind, neither entries nor a name that would lead to a type
    // id without entries.
    EXPECT_EQ(library.attributes.count(70010), 0u);
    EXPECT_EQ(library.names.count("Crate"), 0u);
    EXPECT_EQ(library.attributes.at(70011).size(), 2u);
}

// Counts and offsets are checked against the bytes that are there.
TEST(ClassLibrary, RefusesCountsAndOffsetsOutsideTheFile) {
    // The value is copied over four bytes at the offset, except for the 16-bit attribute count,
    // where it only documents the bytes set by hand below.
    struct Case {
        const char* what;
        size_t offset;
        int32_t value;
        int32_t classesRead;
    };
    // In the hand-made file: class count at 4, offset at 8, value count at
    // 16, attribute count (16 bits) at 24.
    const Case cases[] = {
        {"class count", 4, 0x7FFFFFFF, 0},      {"negative class count", 4, -1, 0},
        {"offset past the end", 8, 1 << 20, 0}, {"negative offset", 8, -8, 0},
        {"value count", 16, 0x40000000, 0},     {"negative value count", 16, -1, 0},
        {"attribute count", 24, 0xFFFF, 0},
    };
    // Every case starts from a fresh file and an empty library, so cases do not affect each other.
    // The value count 0x40000000 is there for its size in bytes: times 4 it is 0x100000000, which
    // is 0 in 32 bits, so a length check done in 32 bits would let it through.
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = HandMadeLibrary();
        // The count is only two bytes wide. Copying four would also overwrite the low half of the
        // name length at 26, and the case would no longer test the count alone.
        if (c.offset == 24) {
            bytes[24] = 0xFF;
            bytes[25] = 0xFF;
        } else {
            std::memcpy(bytes.data() + c.offset, &c.value, 4);
        }
        ClassLibrary library;
        const ClassLibraryLoad load = Load(bytes, library);
        EXPECT_EQ(load.classesRead, c.classesRead) << c.what;
        EXPECT_FALSE(load.errors.empty()) << c.what;
        EXPECT_TRUE(library.attributes.empty()) << c.what;
    }
}

TEST(ClassLibrary, AFileCutInsideARecordRefusesThatClass) {
    const std::vector<uint8_t> whole = HandMadeLibrary();
    // The first 12 bytes hold the magic, version, class count and offset. Starting at 13 keeps
    // them whole, so the class is refused and not the file. Steps of 7 cut at 13, 20, 27 and so on
    // up to 104, which lacks just the last byte of the value record.
    for (size_t size = 13; size < whole.size(); size += 7) {
        std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(size));
        ClassLibrary library;
        const ClassLibraryLoad load = Load(bytes, library);
        EXPECT_EQ(load.classesRead, 0) << size;
        EXPECT_EQ(load.classesRefused, 1) << size;
        // Also holds for the cuts in the value record, where the placement before it was complete:
        // a class is stored whole or not at all.
        EXPECT_TRUE(library.attributes.empty()) << size;
    }
}

TEST(ObjectTables, ReadBackAndFallBackToTheFirstEntry) {
    const ObjlibSource source = Parse(R"(
number First 10 100
number Second 20 200
number Second 20 201
damage 1 2 3 4 5 6 7 8 9 10 55 12 13 14
damage 0 0 0 0 0 0 0 0 0 0 66 0 0 0
)");
    MemStream numbersStream(kqtools::WriteObjectNumbers(source));
    std::vector<ObjectNumber> numbers;
    ASSERT_TRUE(ReadObjectNumbers(numbersStream, numbers));
    ASSERT_EQ(numbers.size(), 3u);
    // Two entries have the id 20; the first in file order wins, so 200 and not 201.
    EXPECT_EQ(FindObjectNumber(numbers, 20)->value, 200);
    // An id that is not in the table gives the first entry instead of null. A caller cannot tell
    // from the pointer alone that nothing matched; it has to compare the id.
    EXPECT_EQ(FindObjectNumber(numbers, 99)->name, "First");

    MemStream damageStream(kqtools::WriteDamageInfos(source));
    std::vector<ObjectDamageInfo> damage;
    ASSERT_TRUE(ReadDamageInfos(damageStream, damage));
    ASSERT_EQ(damage.size(), 2u);
    // Column 10 is the id.
    EXPECT_EQ(FindDamageInfo(damage, 66), &damage[1]);
    // No row has 1 in column 10, so this is the fallback; the 1 in the first row's column 0 does
    // not count as an id.
    EXPECT_EQ(FindDamageInfo(damage, 1), &damage[0]);
    EXPECT_EQ(FindDamageInfo(damage, 1)->columns[13], 14);

    const std::vector<ObjectNumber> noNumbers;
    const std::vector<ObjectDamageInfo> noDamage;
    // With no entries there is no first one to fall back to, and this is when the result is null.
    EXPECT_EQ(FindObjectNumber(noNumbers, 1), nullptr);
    EXPECT_EQ(FindDamageInfo(noDamage, 1), nullptr);
}

TEST(ObjectTables, RefuseImpossibleCountsAndKeepWholeEntries) {
    // The last two members are how many whole entries each reader should keep from the same bytes.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t numbers;
        size_t damage;
    };
    // Announces two entries. The first is whole: name length 1, 'A', and two integers. The second
    // claims a name of 200 bytes with only 8 left.
    std::vector<uint8_t> oneNumberCut;
    I32(oneNumberCut, 2);
    I32(oneNumberCut, 1);
    oneNumberCut.push_back('A');
    I32(oneNumberCut, 7);
    I32(oneNumberCut, 8);
    I32(oneNumberCut, 200);  // a name length that runs past the end
    I32(oneNumberCut, 0);
    I32(oneNumberCut, 0);
    // Only four bytes follow this count, so a reader that made room for the announced entries
    // before checking would ask for an enormous amount of memory.
    std::vector<uint8_t> huge;
    I32(huge, 0x7FFFFFFF);
    I32(huge, 0);
    std::vector<uint8_t> negative;
    I32(negative, -1);
    const Case cases[] = {
        {"empty file", {}, 0, 0},
        {"huge count", huge, 0, 0},
        {"negative count", negative, 0, 0},
        {"second entry cut", oneNumberCut, 1, 0},
    };
    for (const Case& c : cases) {
        MemStream numbersStream(c.bytes);
        std::vector<ObjectNumber> numbers;
        // False does not mean that the list is empty: in the last case the entry read before the
        // cut stays in it.
        EXPECT_FALSE(ReadObjectNumbers(numbersStream, numbers)) << c.what;
        EXPECT_EQ(numbers.size(), c.numbers) << c.what;
        MemStream damageStream(c.bytes);
        std::vector<ObjectDamageInfo> damage;
        // The last case holds 25 bytes after its count, not enough for one row of 14 columns, so
        // no damage entry is kept.
        EXPECT_FALSE(ReadDamageInfos(damageStream, damage)) << c.what;
        EXPECT_EQ(damage.size(), c.damage) << c.what;
    }
}

}  // namespace

namespace {

// The demo's library as the build compiled it: a crate and a ball, each with
// a character body in group 1 against mask 0x37.
TEST(ClassLibrary, TheDemoLibraryHasItsCrateAndBall) {
    std::ifstream in(std::string(KQ_DEMO_OBJECTS_DIR) + "/gol.bin", std::ios::binary);
    // Stops here if the build's file is missing; an empty byte list would otherwise fail later
    // with a less clear message.
    ASSERT_TRUE(in.good());
    // Stream buffer iterators take every byte as it is, whitespace included. The extra parentheses
    // around the first argument keep the line from being read as a function declaration.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    ClassLibrary library;
    const ClassLibraryLoad load = Load(bytes, library);
    ASSERT_TRUE(load.loaded);
    EXPECT_TRUE(load.errors.empty());
    for (const char* name : {"DemoCrate", "DemoBall"}) {
        // Looked up before at() is used, so a missing class fails with its name and not with an
        // exception.
        ASSERT_EQ(library.names.count(name), 1u) << name;
        const auto& entries = library.attributes.at(library.names.at(name));
        const CMotionComponentRecord* motion = nullptr;
        for (const ClassAttributeEntry& entry : entries) {
            // The id tells which record type the base pointer really refers to; the cast is valid
            // only after this comparison. The pointer is borrowed from the library, which outlives
            // the loop.
            if (entry.attributeId == CMotionComponentRecord::kTypeId) {
                motion = static_cast<const CMotionComponentRecord*>(entry.record.get());
            }
        }
        ASSERT_NE(motion, nullptr) << name;
        EXPECT_EQ(motion->bodyKind, 3) << name;
        EXPECT_EQ(motion->collisionGroup, 1);
        EXPECT_EQ(motion->collisionMask, 0x37);
    }
    // The props and the target dummy carry a hittable combat record: hit
    // points, team, alert group and radius as the source gives them.
    struct CombatRow {
        const char* name;
        std::array<int32_t, 4> values;
    };
    for (const CombatRow& row : {CombatRow{"DemoCrate", {120, 3, -1, 0}},
                                 CombatRow{"DemoBall", {40, 3, -1, 0}},
                                 CombatRow{"DemoTargetDummy", {400, 2, 1, 1500}}}) {
        ASSERT_EQ(library.names.count(row.name), 1u) << row.name;
        const CCombatRecord* combat = nullptr;
        for (const ClassAttributeEntry& entry : library.attributes.at(library.names.at(row.name))) {
            if (entry.attributeId == CCombatRecord::kTypeId) {
                combat = static_cast<const CCombatRecord*>(entry.record.get());
            }
        }
        ASSERT_NE(combat, nullptr) << row.name;
        EXPECT_EQ(combat->values, row.values) << row.name;
        EXPECT_TRUE(combat->Hittable()) << row.name;
    }
}

}  // namespace

namespace {

// The demo's three enemy classes carry the enemy payloads as the source
// writes them, and applying them gives the enemy its detect and leash
// ranges, its formation values and its graph.
TEST(ClassLibrary, TheDemoEnemiesCarryTheirPayloads) {
    std::ifstream in(std::string(KQ_DEMO_OBJECTS_DIR) + "/gol.bin", std::ios::binary);
    ASSERT_TRUE(in.good());
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    ClassLibrary library;
    ASSERT_TRUE(Load(bytes, library).loaded);
    // Holds only what differs between the three classes; the ranges checked below are the same for
    // all of them.
    struct EnemyRow {
        const char* name;
        int32_t typeId;
        int32_t guardPoints;
        bool stuns;
    };
    for (const EnemyRow& row : {EnemyRow{"DemoStreetEnemy", 40000, 0, true},
                                EnemyRow{"DemoGuardedEnemy", 150005, 3, true},
                                EnemyRow{"DemoHeavyEnemy", 80000, 0, false}}) {
        ASSERT_EQ(library.names.count(row.name), 1u) << row.name;
        const int32_t classId = library.names.at(row.name);
        // The enemy is made directly with the row's type id, without an object manager. The class
        // id found by name only selects which attribute list is applied to it.
        CEnemy enemy(row.typeId);
        ApplyClassAttributes(enemy, library.attributes.at(classId), nullptr);
        EXPECT_EQ(enemy.detectRange, 1500) << row.name;
        EXPECT_EQ(enemy.detectHeight, 400) << row.name;
        EXPECT_EQ(enemy.leashRange, 4000) << row.name;
        EXPECT_EQ(enemy.leashHeight, 1000) << row.name;
        EXPECT_EQ(enemy.guardPoints, row.guardPoints) << row.name;
        EXPECT_EQ(enemy.stunEnabled, row.stuns) << row.name;
        EXPECT_EQ(enemy.faction, 0) << row.name;
        // Applying the attributes sets the enemy's values but does not put it into a formation.
        EXPECT_EQ(enemy.formation, nullptr) << row.name;
        EXPECT_FALSE(enemy.pickRandomVariant) << row.name;
    }
}

}  // namespace
