/*
 * Writes node records with the kqtools writer and reads them back through CreateGraphNodeRecord,
 * which picks the class for the type and fills it from a MemStream. The tests compare the fields
 * that come back, the class chosen and the place where the stream stands afterwards, because a
 * record read too short or too long would misalign whatever follows it. Input that does not fit
 * (an unknown type, cut bytes, an oversized count, another type word) has to give a null record.
 */
#include "graph_node_records.h"

#include <gtest/gtest.h>

#include "kqtools/graph_writer.h"

namespace {

// The record opens with its type word, so bytes 0 to 3 hold node.type and everything else starts
// at offset 4.
std::vector<uint8_t> RecordBytes(const kqtools::GraphNodeSource& node) {
    kqtools::BinaryWriter out;
    kqtools::WriteGraphNode(out, node);
    return out.Take();
}

// The type is peeked, not read, because CreateGraphNodeRecord starts at the type word itself and
// checks it against the type it is asked for.
std::unique_ptr<CGraphNodeData> ReadRecord(std::vector<uint8_t>& bytes, MemStream* keep = nullptr) {
    MemStream stream(bytes.data(), bytes.size(), false);
    auto record = CreateGraphNodeRecord(stream.PeekInt32(), stream);
    if (keep != nullptr) {
        keep->Seek(stream.Position());
    }
    return record;
}

TEST(GraphNodeRecords, ReadsHeaderCommonBodyAndExtras) {
    kqtools::GraphNodeSource node;
    node.type = 38;
    node.subGraphKind = 3;
    node.subGraphFile = "Sub.graphml";
    node.label = "attack";
    node.subGraphVariable = "SubVar";
    // A transition is a list plus one closing number. The reader joins the two with the closing
    // number last, so {{1}, 4} comes back as {1, 4}.
    node.transitions = {{{1}, 4}, {{6, 1, 2, 40, 0}, -1}};
    node.animation = "run";
    node.blendTimeMs = 150;
    node.forceRestart = 1;
    node.loop = 1;
    node.actionParams[0] = 7;
    node.actionParams[1] = -8;
    node.actionParams[2] = 9;
    node.actionId = 120;
    node.speed = 3.5f;
    node.actionText = "a,b";
    node.extraValues = {1, 2, 3, 4, 5};
    node.extraText = "tail";
    std::vector<uint8_t> bytes = RecordBytes(node);
    bytes.push_back(0xAB);  // a byte that belongs to the next record
    MemStream stream(bytes.data(), bytes.size(), false);
    auto record = CreateGraphNodeRecord(38, stream);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(stream.Remaining(), 1u);
    auto* typed = dynamic_cast<CGraphNodeType38*>(record.get());
    ASSERT_NE(typed, nullptr);
    EXPECT_NE(dynamic_cast<CGraphNodeType32*>(record.get()), nullptr);
    EXPECT_EQ(typed->subGraphKind, 3);
    EXPECT_EQ(typed->subGraphFile, "Sub.graphml");
    EXPECT_EQ(typed->label, "attack");
    EXPECT_EQ(typed->subGraphVariable, "SubVar");
    ASSERT_EQ(typed->transitions.size(), 2u);
    EXPECT_EQ(typed->transitions[0], (std::vector<int32_t>{1, 4}));
    EXPECT_EQ(typed->transitions[1], (std::vector<int32_t>{6, 1, 2, 40, 0, -1}));
    EXPECT_EQ(typed->animation, "run");
    EXPECT_EQ(typed->blendTimeMs, 150);
    // The record's fields count from 1 and the source array from 0, so actionParam2 is
    // actionParams[1]. The negative value shows that the sign survives.
    EXPECT_EQ(typed->actionParam2, -8);
    EXPECT_EQ(typed->actionId, 120);
    EXPECT_EQ(typed->speed, 3.5f);
    EXPECT_EQ(typed->actionText, "a,b");
    EXPECT_EQ(typed->ExtraValueCount(), 5);
    EXPECT_EQ(typed->ExtraValue(4), 5);
    ASSERT_NE(typed->ExtraText(), nullptr);
    EXPECT_EQ(*typed->ExtraText(), "tail");
}

TEST(GraphNodeRecords, EqualBytesOfTypesOneAndTwoAreDifferentClasses) {
    kqtools::GraphNodeSource node;
    node.type = 1;
    std::vector<uint8_t> one = RecordBytes(node);
    node.type = 2;
    std::vector<uint8_t> two = RecordBytes(node);
    // Apart from the type word the bytes are the same.
    EXPECT_TRUE(std::equal(one.begin() + 4, one.end(), two.begin() + 4));
    auto first = ReadRecord(one);
    auto second = ReadRecord(two);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // typeid on a reference to a polymorphic object names its exact class. A dynamic_cast to
    // CGraphNodeCommon would not do here, as it also succeeds for derived classes.
    const CGraphNodeData& firstRecord = *first;
    EXPECT_EQ(typeid(firstRecord), typeid(CGraphNodeCommon));
    EXPECT_EQ(dynamic_cast<CGraphNodeType2*>(first.get()), nullptr);
    EXPECT_NE(dynamic_cast<CGraphNodeType2*>(second.get()), nullptr);
    // 18 and 38 share the fields of 32 and derive from it, but are not each other.
    CGraphNodeType18 eighteen;
    // The casts start from the base pointer so that they are decided at run time, the way a caller
    // holding a factory result would ask.
    EXPECT_NE(dynamic_cast<CGraphNodeType32*>(static_cast<CGraphNodeData*>(&eighteen)), nullptr);
    EXPECT_EQ(dynamic_cast<CGraphNodeType38*>(static_cast<CGraphNodeData*>(&eighteen)), nullptr);
}

// Each type consumes exactly its header, common body and extras: a record
// written for the type is read to its last byte and no further.
TEST(GraphNodeRecords, EveryTypeConsumesItsOwnExtent) {
    for (int32_t type = 1; type <= 66; ++type) {
        kqtools::GraphNodeSource node;
        node.type = type;
        // Value i is 11 + i, so the last of n values is 10 + n: with 5 values, ExtraValue(4) is
        // 15.
        node.extraValues = {11, 12, 13, 14, 15, 16};
        node.extraText = "x";
        std::vector<uint8_t> bytes = RecordBytes(node);
        const size_t extent = bytes.size();
        // The 8 filler bytes let a reader that goes too far succeed and end past the extent, where
        // the position check catches it.
        bytes.resize(extent + 8, 0x5A);
        MemStream stream(bytes.data(), bytes.size(), false);
        auto record = CreateGraphNodeRecord(type, stream);
        ASSERT_NE(record, nullptr) << type;
        EXPECT_EQ(stream.Position(), extent) << type;
        auto* common = dynamic_cast<CGraphNodeCommon*>(record.get());
        ASSERT_NE(common, nullptr);
        EXPECT_EQ(common->ExtraValueCount(), graph_node_format::ExtraValueCount(type));
        if (common->ExtraValueCount() > 0) {
            EXPECT_EQ(common->ExtraValue(common->ExtraValueCount() - 1),
                      10 + common->ExtraValueCount())
                << type;
        }
    }
    // Type 21: 6 values after the body, the sixth read.
    kqtools::GraphNodeSource node;
    node.type = 21;
    node.extraValues = {1, 2, 3, 4, 5, 6};
    std::vector<uint8_t> bytes = RecordBytes(node);
    auto record = ReadRecord(bytes);
    ASSERT_NE(dynamic_cast<CGraphNodeType21*>(record.get()), nullptr);
    EXPECT_EQ(dynamic_cast<CGraphNodeType21*>(record.get())->values[5], 6);
}

TEST(GraphNodeRecords, UnknownTypesAndTruncatedRecordsGiveNone) {
    kqtools::GraphNodeSource node;
    node.type = 20;
    node.transitions = {{{4, 1}, 0}};
    std::vector<uint8_t> bytes = RecordBytes(node);
    // 0 and 67 lie just outside the valid range of 1 to 66. Such a type is turned down before a
    // byte is consumed.
    for (int32_t type : {0, 67, -1}) {
        MemStream stream(bytes.data(), bytes.size(), false);
        EXPECT_EQ(CreateGraphNodeRecord(type, stream), nullptr) << type;
        EXPECT_EQ(stream.Position(), 0u) << type;
    }
    // Every cut of the record short of its end is refused.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        // Cut 0 is an empty stream, in which even the type word is missing.
        MemStream stream(bytes.data(), cut, false);
        EXPECT_EQ(CreateGraphNodeRecord(20, stream), nullptr) << cut;
    }
    // A transition count far beyond the data is refused before it is allocated.
    std::vector<uint8_t> huge = RecordBytes(kqtools::GraphNodeSource{});
    // The four bytes, low byte first, make the count 0x7FFFFFFF, or 2147483647. It is positive, so
    // a test for negative counts alone would let it through.
    huge[4 + 4 + 12] = 0xFF;
    huge[4 + 4 + 12 + 1] = 0xFF;
    huge[4 + 4 + 12 + 2] = 0xFF;
    huge[4 + 4 + 12 + 3] = 0x7F;
    MemStream stream(huge.data(), huge.size(), false);
    EXPECT_EQ(CreateGraphNodeRecord(1, stream), nullptr);
    // A record that says another type than the one asked for is refused.
    MemStream mismatch(bytes.data(), bytes.size(), false);
    // The bytes still hold the type 20 record from above, complete and readable as type 20.
    EXPECT_EQ(CreateGraphNodeRecord(21, mismatch), nullptr);
}

}  // namespace
