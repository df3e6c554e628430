/*
 * Checks the readable text of records in three ways: every listed type is filled, printed and
 * parsed back; hand-written texts are read with and without labels; and texts that do not fit are
 * refused with a fitting error. The casts to concrete record classes rest on the type id each text
 * was parsed with.
 */
#include "kqtools/record_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "attribute_record_factory.h"
#include "attribute_records.h"
#include "mem_stream.h"

namespace {

TEST(RecordText, EveryTypePrintsAndParsesBackEqual) {
    for (int32_t typeId : AttributeRecordTypeIds()) {
        std::unique_ptr<CAttributeRecord> record = NewAttributeRecord(typeId);
        // Two items per list make the text carry item boundaries, and the running count gives
        // neighbouring numbers different values.
        kqtools::FillAttributeRecord(*record, 11, 2);
        const std::string text = kqtools::FormatAttributeRecord(*record);
        std::string error;
        std::unique_ptr<CAttributeRecord> parsed =
            kqtools::ParseAttributeRecord(typeId, text, error);
        ASSERT_NE(parsed, nullptr) << AttributeRecordTypeName(typeId) << ": " << error << "\n"
                                   << text;
        EXPECT_TRUE(parsed->Equals(*record)) << text;
    }
}

TEST(RecordText, ReadsHandWrittenRecordsWithAndWithoutLabels) {
    std::string error;
    // Mixes the notations: commas beside spaces, a comment up to the line break, 1 for true and
    // hex. The final -1 has no label and goes to the field after stateId.
    auto placement = kqtools::ParseAttributeRecord(
        kqtools::ParseAttributeRecordType("CPlacementRecord"),
        "objectId: 7 position: 0, 0, 500.5  # above the ground\n"
        "rotation: 0 0 90 scale: 1 1 1 active: true visible: 1 inGrid: false stateId: 0x10 -1",
        error);
    ASSERT_NE(placement, nullptr) << error;
    const auto& p = static_cast<const CPlacementRecord&>(*placement);
    EXPECT_EQ(p.objectId, 7);
    EXPECT_EQ(p.position[2], 500.5f);
    EXPECT_EQ(p.rotation[2], 90.0f);
    EXPECT_TRUE(p.active);
    EXPECT_TRUE(p.visible);
    EXPECT_FALSE(p.inGrid);
    EXPECT_EQ(p.stateId, 16);
    EXPECT_EQ(p.trailingValue, -1);

    // Order alone decides the field here, since nothing is labelled. Lists come with plain items,
    // empty and as structures of eleven values each.
    auto quest = kqtools::ParseAttributeRecord(
        18183476,
        R"(a b "c d" e f g "say \"hi\"" 1 2 3 4 [x y] [] 5 true false 6 7 8 [z] 9
           [ {p q r 1 2 3 4 5 6 7 true} {s t u 0 0 0 0 0 0 0 false} ])",
        error);
    ASSERT_NE(quest, nullptr) << error;
    const auto& q = static_cast<const CLevelQuestRecord&>(*quest);
    EXPECT_EQ(q.texts[0], "c d");
    EXPECT_EQ(q.finishTextId, "say \"hi\"");
    EXPECT_EQ(q.prerequisites, (std::vector<std::string>{"x", "y"}));
    EXPECT_TRUE(q.secondNames.empty());
    EXPECT_EQ(q.kind, 5);
    ASSERT_EQ(q.objectives.size(), 2u);
    EXPECT_EQ(q.objectives[0].furtherValues[2], 7);
    EXPECT_TRUE(q.objectives[0].flag);
    EXPECT_EQ(q.objectives[1].objectiveName, "s");

    // An int8 given as 0 to 255 keeps its bit pattern.
    auto bytes = kqtools::ParseAttributeRecord(297555802, "1 true 2 255 128 -1 127", error);
    ASSERT_NE(bytes, nullptr) << error;
    EXPECT_EQ(static_cast<const CAttributeRecord297555802&>(*bytes).bytes,
              (std::array<int8_t, 4>{-1, -128, -1, 127}));
}

TEST(RecordText, RefusesTextsThatDoNotFitTheRecord) {
    // The error text is only looked for inside the message, so a case may leave out the line
    // prefix or the ending.
    struct Case {
        int32_t typeId;
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {1362553, "1 2 3", "line 1: the record ends where position"},
        {37218357, "1 2", "line 1: '2' is more than the record holds"},
        {37218357, "\n\nvalue: 1.5", "line 3: '1.5' is not a 32-bit whole number for value"},
        {37218357, "2147483648", "is not a 32-bit whole number"},
        {145680024, "firstValue: 1 thirdValue: 2", "found 'thirdValue:' where secondValue comes"},
        {1101809546, "[1 2", "the list of values is not closed"},
        {1101809546, "1 2", "expected a list in [ ] for values"},
        {718326804, "[ 1 2 ]", "expected a structure in { }"},
        {297555802, "1 true 2 256 0 0 0", "'256' is not a byte"},
        {537949566, "yes", "'yes' is not true or false for flag"},
        {754141061, "\"open", "unterminated text"},
        {12345, "", "no record type 12345"},
    };
    for (const Case& c : cases) {
        // A new string each time, since a parse that succeeds leaves error untouched and an old
        // message could match.
        std::string error;
        EXPECT_EQ(kqtools::ParseAttributeRecord(c.typeId, c.text, error), nullptr) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " -> " << error;
    }
    EXPECT_EQ(kqtools::ParseAttributeRecordType("916440941"), 916440941);
    // Well formed as a number but no known type, so the answer is 0.
    EXPECT_EQ(kqtools::ParseAttributeRecordType("916440942"), 0);
    EXPECT_EQ(kqtools::ParseAttributeRecordType("CTrainRecord"), 1883161826);
}

}  // namespace
