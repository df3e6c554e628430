/*
 * Fills attribute records by hand, applies them to prop setups and checks what each setup keeps.
 * Apply answers true for a record the setup takes and false for one that belongs to another prop.
 * Depending on the record, a list is appended, filtered or copied.
 */
#include "prop_record_consumers.h"

#include <gtest/gtest.h>

#include "attribute_records.h"

namespace {

TEST(PropRecordConsumers, RingChallengeCopiesKeepsAndAppends) {
    CRingChallengeSetup ring;
    CAttributeRecord169392910 names;
    names.text = "Rings";
    names.firstValue = 3;
    names.secondValue = 4;
    names.texts = {"a", "b"};
    ASSERT_TRUE(ring.Apply(names));
    // A second record adds its texts after the earlier ones instead of replacing them.
    names.texts = {"c"};
    ASSERT_TRUE(ring.Apply(names));
    EXPECT_EQ(ring.texts, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(ring.text, "Rings");

    CAttributeRecord1913126020 ids;
    // Only ids above zero are kept, so both 0 and -2 drop out.
    ids.values = {5, 0, -2, 7};
    ASSERT_TRUE(ring.Apply(ids));
    EXPECT_EQ(ring.ringIds, (std::vector<int32_t>{5, 7}));

    CAttributeRecord679715598 rows;
    rows.rows.resize(2);
    rows.rows[1].factor = 1.5f;
    ASSERT_TRUE(ring.Apply(rows));
    rows.rows.clear();  // the kept copy is the ring's own
    ASSERT_EQ(ring.rows.rows.size(), 2u);
    EXPECT_EQ(ring.rows.rows[1].factor, 1.5f);

    CAttributeRecord1693384758 values;
    values.firstValue = 1;
    values.secondValue = 2;
    values.thirdValue = 3;
    values.firstFlag = true;
    ASSERT_TRUE(ring.Apply(values));
    EXPECT_EQ(ring.ringValues, (std::array<int32_t, 3>{1, 2, 3}));
    EXPECT_TRUE(ring.ringFlag);

    // Another prop's record is not the ring's.
    EXPECT_FALSE(ring.Apply(CAttributeRecord822547109()));
}

TEST(PropRecordConsumers, WaypointsSkipMinusOneAndMissionKindsOutsideFiveSelectNone) {
    CWaypointNpcSetup npc;
    CAttributeRecord502238177 record;
    // -1 marks an unused entry. The others keep their order.
    record.waypoints = {4, -1, 9, -1};
    record.text = "route";
    record.flag = true;
    ASSERT_TRUE(npc.Apply(record));
    EXPECT_EQ(npc.waypoints, (std::vector<int32_t>{4, 9}));
    EXPECT_TRUE(npc.flag);
    EXPECT_EQ(npc.markerKind, -1);

    struct Case {
        int32_t kind;
        int32_t mission;
    };
    // 0 and 4 are the ends of the accepted range. 5 and -1 are still applied and kept in kind, but
    // mission becomes -1.
    for (const Case& c : {Case{0, 0}, Case{4, 4}, Case{5, -1}, Case{-1, -1}}) {
        // A new setup for each case, so no mission is left from the one before.
        CCollectionMissionSetup mission;
        CAttributeRecord1373196514 kind;
        kind.kind = c.kind;
        kind.text = "gems";
        ASSERT_TRUE(mission.Apply(kind));
        EXPECT_EQ(mission.mission, c.mission) << c.kind;
        EXPECT_EQ(mission.kind, c.kind);
        EXPECT_EQ(mission.text, "gems");
    }

    CElectricalBoxSetup box;
    CAttributeRecord1101809546 list;
    list.values = {1, 2};
    ASSERT_TRUE(box.Apply(list));
    // Applying the same record twice doubles the list, as duplicates are not removed.
    ASSERT_TRUE(box.Apply(list));
    EXPECT_EQ(box.values, (std::vector<int32_t>{1, 2, 1, 2}));
    EXPECT_FALSE(box.Apply(CPlacementRecord()));

    CLimitZoneSetup zone;
    CAttributeRecord919886107 area;
    area.text = "zone";
    area.floats = {1, 2, 3};
    ASSERT_TRUE(zone.Apply(area));
    EXPECT_EQ(zone.floats, (std::array<float, 3>{1, 2, 3}));
    EXPECT_EQ(zone.text, "zone");
}

}  // namespace
