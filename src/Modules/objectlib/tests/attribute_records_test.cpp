/*
 * Checks the attribute records and their factory against a hand-typed catalogue of field layouts.
 * One group of tests walks each type with a visitor, sends it through writer, reader and clone,
 * and looks at freshly created records. A second group feeds hand-built bytes, so that a mistake
 * shared by writer and reader still shows. The factory tests cover unknown ids, types without
 * fields and damaged input, where the state of the stream matters as much as the returned pointer.
 */
#include "attribute_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "attribute_record_factory.h"
#include "kqtools/binary_writer.h"
#include "kqtools/record_writer.h"
#include "mem_stream.h"

namespace {

// The layout of every record type, typed from the record catalogue rather
// than derived from the code: i int32, f float, b bool, c int8, s string,
// [X] a list of X, {..} a structure, N*X N of X in a row.
const std::map<int32_t, const char*> kCatalogue = {
    {1362553, "i 3*f 3*f 3*f b b b i i"},
    {243371522, "4*s i"},
    {295872624, "[s] b"},
    {1387399, "s b [s] b"},
    {748764166, "s s i s b b"},
    {231030292, "4*i b"},
    {257920253, "s s i"},
    {397182239, "3*s"},
    {916440941, "i i 3*f 4*b i i"},
    {1537737633, "i"},
    {1671943686, "i"},
    {380238348, "4*i b"},
    {1218277555, "i s"},
    {2060237304, "5*i"},
    {1727764585, "s i s i"},
    {1777348170, "s"},
    {831843957, "b"},
    {218483211, "s [{7*i f}]"},
    {153374531, "3*i s"},
    {845792715, "s s"},
    {537949566, "b"},
    {209554351, "6*i 4*f b b"},
    {1497481593, "9*i"},
    {214269991, "s f f"},
    {831119443, "6*f [{i i i}] [{i i [{s f}] i}]"},
    {834668337, "4*i"},
    {931838240, "i 8*f"},
    {731602925, "5*f"},
    {1306785732, "s s f f"},
    {832096197, "i"},
    {284586169, "9*i f i"},
    {1404869610, "i i f f b"},
    {1883161826, "i i i i f f"},
    {1358033842, "i [i] 11*i [i] [i] i i b b s s [s]"},
    {1858796842, "s s i c i i i [i] i"},
    {18183476, "s s 3*s s s i i i i [s] [s] i b b 3*i [s] i [{s s s i i i i 3*i b}]"},
    {1373196514, "i s"},
    {1530957871, "i 3*s"},
    {502238177, "4*i s b"},
    {868413700, "i"},
    {1053158155, "i"},
    {169392910, "s i [s] i"},
    {297555802, "i b i 4*c"},
    {679715598, "[{7*i f}]"},
    {1659154800, "[s]"},
    {1071800164, "i i f f"},
    {1293114948, "i i f"},
    {1304457712, "6*i"},
    {1693384758, "i b b i 4*c i"},
    {1913126020, "[i] b b i 4*c"},
    {208394006, "[{4*i s}]"},
    {919886107, "s f f f"},
    {831242931, "3*i"},
    {1475461489, "i"},
    {822547109, "i"},
    {1512623900, "i"},
    {1865131964, "i"},
    {1101809546, "[i]"},
    {1467661293, "3*i 3*f s i"},
    {1923007858, "3*f 6*{i 4*c}"},
    {145680024, "i i"},
    {37218357, "i"},
    {2002768435, "4*c f b i f f i f f b 6*f 6*b"},
    {1095415414, "i f"},
    {796885080, "i f"},
    {1340320643, "f b"},
    {665600990, "i f s"},
    {1766202263, "i f s i"},
    {1765295070, "i 4*f s f f s"},
    {2139677774, "3*f 7*i"},
    {828681849, "f f i i"},
    {718326804, "[{6*f 4*b}]"},
    {1955669699, "f f b i 4*c i 4*c i i i 8*c"},
    {718446662, "b b"},
    {1630741131, "3*f"},
    {718688061, "f f i 4*c"},
    {754141061, "s"},
    {1378227, "s"},
    {527444243, "s"},
    {1216401330, "4*i f s"},
    {1349718443, "b f b f f"},
    {748293695, ""},
    {1185989059, ""},
    {774098392, ""},
    {385664758, ""},
    {648229349, ""},
};

// Expands "3*f [{2*i s}]" to "f f f [ { i i s } ]".
void Expand(const std::string& text, size_t& at, std::vector<std::string>& out, char close) {
    // Recursive descent over one nesting level: at is shared with the caller and is left just past
    // the closing character, so the caller goes on from there.
    while (at < text.size()) {
        while (at < text.size() && text[at] == ' ') {
            ++at;
        }
        if (at >= text.size()) {
            return;
        }
        // The outermost call passes '\0', which does not occur in the layouts, so that level ends
        // only with the text.
        if (text[at] == close) {
            ++at;
            return;
        }
        int repeat = 1;
        // A count must be followed by '*', since the search for it decides where parsing resumes.
        // For "11*i" atoi stops at the star and gives 11, and at moves on to the 'i'.
        if (std::isdigit(static_cast<unsigned char>(text[at]))) {
            repeat = std::atoi(text.c_str() + at);
            at = text.find('*', at) + 1;
        }
        // The element is collected separately so that a count can repeat a whole structure: "6*{i
        // 4*c}" collects "{ i c c c c }" once and appends it six times.
        std::vector<std::string> one;
        const char c = text[at++];
        if (c == '[' || c == '{') {
            one.push_back(std::string(1, c));
            Expand(text, at, one, c == '[' ? ']' : '}');
            one.push_back(c == '[' ? "]" : "}");
        } else {
            one.push_back(std::string(1, c));
        }
        for (int i = 0; i < repeat; ++i) {
            out.insert(out.end(), one.begin(), one.end());
        }
    }
}

std::string Expanded(const std::string& text) {
    std::vector<std::string> tokens;
    size_t at = 0;
    Expand(text, at, tokens, '\0');
    std::string joined;
    for (const std::string& token : tokens) {
        // Single spaces between tokens, exactly as LayoutOf::Put joins them; the test compares the
        // two strings directly.
        joined += joined.empty() ? token : " " + token;
    }
    return joined;
}

// The layout the code walks, every list given one item.
class LayoutOf final : public IRecordFieldVisitor {
public:
    // Field names and values are ignored and nothing is written back, so only the order and kind
    // of the visited fields shape the text.
    void Int32(const char*, int32_t&) override { Put("i"); }
    void Float(const char*, float&) override { Put("f"); }
    void Bool(const char*, bool&) override { Put("b"); }
    void Int8(const char*, int8_t&) override { Put("c"); }
    void String(const char*, std::string&) override { Put("s"); }
    // One item is enough to show the element layout, and it matches Expand, which lists the
    // content of a bracket once. A list of integers becomes "[ i ]", a list of structures "[ { ...
    // } ]".
    uint64_t BeginList(const char*, uint64_t, uint64_t) override {
        Put("[");
        return 1;
    }
    void EndList() override { Put("]"); }
    void BeginItem() override { Put("{"); }
    void EndItem() override { Put("}"); }
    std::string text;

private:
    void Put(const char* token) { text += text.empty() ? token : std::string(" ") + token; }
};

// The new record is dereferenced unchecked, so typeId must be one the factory knows.
std::unique_ptr<CAttributeRecord> Filled(int32_t typeId, uint32_t seed, uint32_t listItems) {
    std::unique_ptr<CAttributeRecord> record = NewAttributeRecord(typeId);
    kqtools::FillAttributeRecord(*record, seed, listItems);
    return record;
}

TEST(AttributeRecords, EveryTypeHasItsCatalogueLayout) {
    // The loop alone would miss a type that the factory has and the catalogue lacks; the equal
    // counts close that gap. A key typed twice collapses in the map and shows up here as well.
    ASSERT_EQ(kCatalogue.size(), kAttributeRecordTypeCount);
    for (const auto& [typeId, layout] : kCatalogue) {
        std::unique_ptr<CAttributeRecord> record = NewAttributeRecord(typeId);
        ASSERT_NE(record, nullptr) << typeId;
        EXPECT_EQ(record->TypeId(), typeId);
        LayoutOf walk;
        record->Visit(walk);
        EXPECT_EQ(walk.text, Expanded(layout)) << AttributeRecordTypeName(typeId);
    }
}

// Every type written with every field used, with texts inline and through
// a dictionary, reads back equal and ends exactly where the writer stopped;
// its clone is equal and outlives it.
TEST(AttributeRecords, EveryTypeRoundTripsThroughWriterReaderAndClone) {
    for (bool dictionary : {false, true}) {
        for (int32_t typeId : AttributeRecordTypeIds()) {
            SCOPED_TRACE(std::string(AttributeRecordTypeName(typeId)) +
                         (dictionary ? " with a dictionary" : " inline"));
            std::unique_ptr<CAttributeRecord> original = Filled(typeId, 7, 3);
            kqtools::BinaryWriter out;
            if (dictionary) {
                out.BeginDictionary(false);
            }
            // Taken after BeginDictionary, so that it marks where the record itself begins in both
            // forms.
            const size_t start = out.Size();
            kqtools::WriteAttributeRecord(out, *original);
            const size_t end = out.Size();
            out.Int32(0x5A5A5A5A);  // what follows the record stays unread
            out.EndDictionary();

            MemStream stream(out.Data());
            stream.ReadDictionary();
            // Reading the optional header has to leave the stream on the record's first byte, with
            // or without a dictionary.
            ASSERT_EQ(stream.Position(), start);
            std::unique_ptr<CAttributeRecord> read = CreateAttributeRecord(typeId, stream);
            ASSERT_NE(read, nullptr);
            // Stopping short of the marker value shows that the reader consumed the record and
            // nothing after it.
            EXPECT_EQ(stream.Position(), end);
            EXPECT_FALSE(stream.Failed());
            EXPECT_TRUE(read->Equals(*original));

            std::unique_ptr<CAttributeRecord> clone = read->Clone();
            // The bytes are captured before the source is destroyed. The clone is compared only
            // afterwards, so one that still leaned on its source would be exposed.
            const std::vector<uint8_t> bytes = kqtools::AttributeRecordBytes(*read);
            read.reset();
            EXPECT_TRUE(clone->Equals(*original));
            EXPECT_EQ(kqtools::AttributeRecordBytes(*clone), bytes);

            // A differently filled record of the same type differs, unless
            // the type has no fields at all.
            const bool empty = std::string(kCatalogue.at(typeId)).empty();
            // Seed 1000 instead of 7 should change the values, which shows that Equals can also
            // answer false. For a type without fields the expectation flips, as any two such
            // records are equal.
            EXPECT_EQ(clone->Equals(*Filled(typeId, 1000, 3)), empty);
        }
    }
}

// A new record holds zeros, false and empty texts and lists, so its inline
// form is nothing but zero bytes.
TEST(AttributeRecords, NewRecordsStartEmpty) {
    for (int32_t typeId : AttributeRecordTypeIds()) {
        // Create is called on a filled record, so values carried over from it would show up as
        // nonzero bytes. The filled one is destroyed at the end of this statement, while the
        // created one lives on.
        std::unique_ptr<CAttributeRecord> made = Filled(typeId, 3, 2)->Create();
        ASSERT_EQ(made->TypeId(), typeId);
        const std::vector<uint8_t> bytes = kqtools::AttributeRecordBytes(*made);
        // A type without fields yields no bytes, and the comparison then holds as 0 == 0.
        EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), static_cast<long>(bytes.size()))
            << AttributeRecordTypeName(typeId);
    }
}

// Hand-made bytes, so that the reader is checked against the layout and not
// only against our writer.
TEST(AttributeRecords, PlacementTakesFiftyOneBytesWithBoolsAndValuesInPlace) {
    std::vector<uint8_t> bytes;
    // Appends the low byte first, as the stream expects: 42 becomes 2A 00 00 00.
    auto int32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto real = [&](float f) {
        // Copies the bit pattern of the float; a cast would convert the number instead.
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        int32(bits);
    };
    int32(42);
    for (float f : {1.f, 2.f, 3.f, 0.f, 90.f, -45.f, 1.f, 1.f, 2.5f})
        real(f);
    // Three bools of one byte each. 0x80 checks that any nonzero byte counts as true, not just 1.
    bytes.insert(bytes.end(), {0x80, 0x00, 0x01});
    int32(7);
    int32(0xFFFFFFFF);
    bytes.push_back(0xEE);  // the next record's first byte
    // 4 for the id, 36 for nine floats, 3 for the bools and 8 for two integers make 51, plus the
    // one foreign byte.
    ASSERT_EQ(bytes.size(), 52u);

    MemStream stream(bytes);
    auto record = CreateAttributeRecord(CPlacementRecord::kTypeId, stream);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(stream.Position(), 51u);
    const auto& placement = static_cast<const CPlacementRecord&>(*record);
    EXPECT_EQ(placement.objectId, 42);
    EXPECT_EQ(placement.position, (std::array<float, 3>{1, 2, 3}));
    EXPECT_EQ(placement.rotation, (std::array<float, 3>{0, 90, -45}));
    EXPECT_EQ(placement.scale, (std::array<float, 3>{1, 1, 2.5f}));
    EXPECT_TRUE(placement.active);  // 0x80 is true
    EXPECT_FALSE(placement.visible);
    EXPECT_TRUE(placement.inGrid);
    EXPECT_EQ(placement.stateId, 7);
    EXPECT_EQ(placement.trailingValue, -1);
}

TEST(AttributeRecords, Int8KeepsItsSignAndDictionaryTextsAreOneIndexEach) {
    kqtools::BinaryWriter out;
    out.BeginDictionary(false);
    // Written ahead of the records and used again in the list below, so the same text is stored
    // twice in the stream while "lines" comes in between.
    out.String("unused");
    const size_t start = out.Size();
    out.Int32(3);
    out.U8(1);
    out.Int32(4);
    // The extremes of a signed byte: 0xFF must come back as -1, 0x80 as -128 and 0x7F as 127.
    // Reading them as unsigned would give 255 and 128.
    for (uint8_t b : {0xFF, 0x80, 0x7F, 0x00})
        out.U8(b);
    out.String("lines");  // string; int32; list of one string; int32 (169392910)
    out.Int32(9);
    out.Int32(1);
    out.String("unused");
    out.Int32(2);
    const size_t end = out.Size();
    out.EndDictionary();

    MemStream stream(out.Data());
    stream.ReadDictionary();
    // Skips the first text, which belongs to neither record.
    ASSERT_TRUE(stream.Seek(start));
    auto ring = CreateAttributeRecord(297555802, stream);
    ASSERT_NE(ring, nullptr);
    const auto& bytes = static_cast<const CAttributeRecord297555802&>(*ring);
    EXPECT_EQ(bytes.firstValue, 3);
    EXPECT_TRUE(bytes.flag);
    EXPECT_EQ(bytes.secondValue, 4);
    EXPECT_EQ(bytes.bytes, (std::array<int8_t, 4>{-1, -128, 127, 0}));

    auto texts = CreateAttributeRecord(169392910, stream);
    ASSERT_NE(texts, nullptr);
    // The first record takes 4 + 1 + 4 + 4 = 13 bytes. The second takes 20: an index, an integer,
    // the list count, one index and an integer. Texts stored inline would end elsewhere.
    EXPECT_EQ(stream.Position(), end);  // 4 bytes per text
    const auto& record = static_cast<const CAttributeRecord169392910&>(*texts);
    EXPECT_EQ(record.text, "lines");
    EXPECT_EQ(record.firstValue, 9);
    EXPECT_EQ(record.texts, (std::vector<std::string>{"unused"}));
    EXPECT_EQ(record.secondValue, 2);
}

// A second read replaces every value; a list of five read with a count of
// two holds exactly the two new items, and a count of 0 takes 4 bytes.
TEST(AttributeRecords, ReadingAgainReplacesValuesAndResizesLists) {
    // The same object is read into twice, going from five rows to two and then to none, so
    // leftovers of an earlier read would be noticed.
    CBossTemplateRecord boss;
    kqtools::FillAttributeRecord(boss, 1, 5);
    ASSERT_EQ(boss.rows.size(), 5u);

    std::unique_ptr<CAttributeRecord> two = Filled(CBossTemplateRecord::kTypeId, 500, 2);
    MemStream first(kqtools::AttributeRecordBytes(*two));
    boss.Read(first);
    // Equality with the source also covers the values of the two remaining rows, not just their
    // number.
    EXPECT_TRUE(boss.Equals(*two));
    EXPECT_EQ(boss.rows.size(), 2u);

    CBossTemplateRecord empty;
    MemStream second(kqtools::AttributeRecordBytes(empty));
    EXPECT_EQ(second.Size(), 8u);  // an empty text and a count of 0
    boss.Read(second);
    EXPECT_TRUE(boss.rows.empty());
    EXPECT_TRUE(boss.name.empty());
    EXPECT_EQ(second.Position(), 8u);
}

TEST(AttributeRecordFactory, UnknownIdsMakeNothingAndReadNothing) {
    const std::vector<uint8_t> bytes(64, 1);
    // Besides the extremes, these are direct neighbours of real ids: one above the smallest and
    // the largest in the catalogue, and one below 1378227 and 916440941. A lookup that settles for
    // the nearest entry would fail here.
    for (int32_t typeId : {0, -1, INT_MIN, INT_MAX, 1362554, 1378226, 2139677775, 916440940}) {
        MemStream stream(bytes);
        EXPECT_EQ(CreateAttributeRecord(typeId, stream), nullptr) << typeId;
        // The stream holds 64 readable bytes, so an unmoved position means that nothing was tried.
        // An unknown id must also leave the stream usable, unlike a damaged record.
        EXPECT_EQ(stream.Position(), 0u);
        EXPECT_FALSE(stream.Failed());
        EXPECT_EQ(AttributeRecordTypeName(typeId), nullptr);
    }
}

TEST(AttributeRecordFactory, EmptyTypesTakeNoBytesAndEachCallMakesItsOwnRecord) {
    const std::vector<uint8_t> bytes(8, 0);
    MemStream stream(bytes);
    auto a = CreateAttributeRecord(748293695, stream);
    auto b = CreateAttributeRecord(748293695, stream);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Even without any fields the two calls must not hand out one shared object; the second record
    // is used again after the first is gone.
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(stream.Position(), 0u);
    a.reset();
    EXPECT_EQ(b->TypeId(), 748293695);

    EXPECT_EQ(AttributeRecordTypeByName("CPlacementRecord"), 1362553);
    EXPECT_STREQ(AttributeRecordTypeName(1671943686), "CAttributeRecord1671943686");
    // 0 serves as the "no such name" answer, which works because 0 is not a record id, as the test
    // of unknown ids confirms.
    EXPECT_EQ(AttributeRecordTypeByName("CNoSuchRecord"), 0);
}

// Damaged data never reads past the bytes or allocates for a count the
// bytes cannot hold: the stream fails and the factory answers nothing.
TEST(AttributeRecordFactory, DamagedRecordsFailTheStream) {
    struct Case {
        const char* what;
        int32_t typeId;
        std::vector<uint8_t> bytes;
    };
    // Each entry breaks one length or count. The placement lacks the last of its 51 bytes, and the
    // count of 3 is followed by only two integers. The text of 0x40 = 64 characters has just 4
    // bytes behind it.
    const Case cases[] = {
        {"placement cut short", 1362553, std::vector<uint8_t>(50, 0)},
        {"negative list count", 1101809546, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"count beyond the bytes", 1101809546, {3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}},
        {"huge count of texts", 1659154800, {0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0}},
        {"huge text length", 18183476, std::vector<uint8_t>(100, 0x7F)},
        {"huge count of structures", 679715598,
         [] {
             // After the count 36 bytes remain, enough for one whole row, so the count has to be
             // weighed against all the rows it claims.
             std::vector<uint8_t> v = {0, 0, 0x10, 0};  // 2^20 rows of 32 bytes
             v.resize(40, 1);
             return v;
         }()},
        {"text longer than the data", 754141061, {0x40, 0, 0, 0, 'a', 0, 0, 0}},
        {"nested list beyond the bytes", 831119443,
         [] {
             // The outer counts are valid here and only the innermost one is not, which shows that
             // the check also applies inside a list item. No bytes follow the claimed 65535
             // entries.
             std::vector<uint8_t> v(24, 0);                // six floats
             v.insert(v.end(), {0, 0, 0, 0, 1, 0, 0, 0});  // no triples, one group
             v.insert(v.end(), {1, 0, 0, 0, 2, 0, 0, 0});  // its two values
             v.insert(v.end(), {0xFF, 0xFF, 0x00, 0x00});  // 65535 entries
             return v;
         }()},
    };
    for (const Case& c : cases) {
        MemStream stream(c.bytes);
        EXPECT_EQ(CreateAttributeRecord(c.typeId, stream), nullptr) << c.what;
        // A null result alone would look like an unknown id; the failed stream tells damaged data
        // apart from that.
        EXPECT_TRUE(stream.ReadFailed()) << c.what;
        EXPECT_LE(stream.Position(), stream.Size()) << c.what;
    }
}

}  // namespace
