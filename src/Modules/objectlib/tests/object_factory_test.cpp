// Objects made by type id and configured from their class's attribute list,
// with the class defaults or with their own values from an instance stream.
#include <gtest/gtest.h>

#include <typeinfo>

#include "attribute_application.h"
#include "boss_murex.h"
#include "infection_wave.h"
#include "attribute_record_factory.h"
#include "attribute_records.h"
#include "city_manager.h"
#include "city_objects.h"
#include "vehicle_driving.h"
#include "traffic_light.h"
#include "traffic_manager.h"
#include "traffic_spawn_table.h"
#include "enemy_objects.h"
#include "mission_objects.h"
#include "wave_spawner.h"
#include "kqtools/binary_writer.h"
#include "kqtools/objlib_source.h"
#include "motion_component.h"
#include "kqtools/record_writer.h"
#include "ambient_train.h"
#include "hero_library_objects.h"
#include "spawn_group.h"
#include "limit_zone.h"
#include "mission_prop.h"
#include "trigger_volumes.h"
#include "waypoint_ring.h"
#include "launch_point.h"
#include "random_quest_giver.h"
#include "mem_stream.h"
#include "model_objects.h"
#include "motion_component.h"
#include "combat.h"
#include "object_component_factory.h"
#include "object_type_table.h"
#include "progression_objects.h"
#include "waypoint.h"
#include "missile.h"
#include "projectile.h"
#include "skill_projectile.h"
#include "quest_objects.h"
#include "road_network.h"
#include "dock_point.h"

namespace {

// Every type id the table names.
const int32_t kNamedTypeIds[] = {
    20000,  20001,  20004,  20005,  130015, 20006,  20013,  20014,  20015,  20016,  20020,  20021,
    20025,  65001,  20007,  20008,  20009,  20012,  20010,  20011,  20018,  20019,  20022,  20024,
    30000,  30001,  30002,  30003,  30005,  30004,  30006,  40036,  40037,  40038,  40039,  40040,
    30007,  30008,  40000,  40007,  40008,  40010,  40011,  40012,  50002,  80000,  130007, 150000,
    150001, 150005, 150006, 150007, 150009, 150011, 40002,  40003,  40005,  40006,  40009,  40013,
    40014,  40015,  40016,  40017,  40019,  40035,  40049,  40050,  40051,  40052,  40020,  40058,
    40059,  40060,  40061,  40062,  40021,  40022,  40031,  40034,  40045,  40046,  40047,  40048,
    40023,  40025,  40026,  40027,  40029,  40053,  40054,  40055,  40056,  40057,  50008,  50009,
    40028,  40030,  40032,  40033,  40041,  40042,  40043,  40044,  120013, 120014, 50000,  50003,
    50004,  65000,  65005,  65006,  65007,  65012,  65013,  65017,  130002, 130005, 130006, 65008,
    140000, 140002, 140017, 65010,  65018,  120005, 120015, 120016, 120017, 130003, 130010, 130011,
    130018, 130019, 130020, 140001, 65014,  140018, 180001, 80001,  100000, 120000, 120001, 120003,
    120002, 120019, 120020, 130000, 130008, 130014, 130016, 130012, 140004, 140008, 140014, 140015,
    140024, 140023, 150002, 150003, 150008, 150004, 150010, 170000, 170001, 170002};

TEST(TypeIdFactory, EveryNamedTypeIdMakesItsOwnClassWithThatId) {
    // Adding or removing an id stops the build until this number is changed with it.
    static_assert(std::size(kNamedTypeIds) == 166);
    for (int32_t typeId : kNamedTypeIds) {
        std::unique_ptr<CGameObjectRoot> object = MakeObjectOfType(typeId);
        ASSERT_NE(object, nullptr) << typeId;
        EXPECT_EQ(object->typeId, typeId);
        // The factory sets the type id but no object id. The -1 stands until a placement record
        // supplies one, as the 7 does in the tests below.
        EXPECT_EQ(object->id, -1);
        // Applied to a reference to a polymorphic class, typeid answers the class that was really
        // made and not the root class of the reference.
        const CGameObjectRoot& made = *object;
        // The plain class is what an unknown id yields, as the first rows of the next test show,
        // so finding it here would mean that the table does not know the id.
        EXPECT_NE(typeid(made), typeid(CGameObject)) << typeId;
    }
}

TEST(TypeIdFactory, ClassesOfTheTable) {
    struct Row {
        int32_t typeId;
        // A std::type_info cannot be copied, so the row refers to it; the objects that typeid
        // returns live until the program ends.
        const std::type_info& type;
    };
    // The ids 12345, 0 and -1 are not in the table and give the plain game object instead of null.
    // One class may stand behind several ids, as CBossMurex does for 30006, 36 and 40 of the 40000
    // range.
    const Row rows[] = {
        {12345, typeid(CGameObject)},
        {0, typeid(CGameObject)},
        {-1, typeid(CGameObject)},
        {30006, typeid(CBossMurex)},
        {40036, typeid(CBossMurex)},
        {40040, typeid(CBossMurex)},
        {30007, typeid(CBossMurexProjectile)},
        {170000, typeid(CInfectableBystander)},
        {20004, typeid(CDockPoint)},
        {20007, typeid(CMovingDockPoint)},
        {30000, typeid(CRoadNode)},
        {30001, typeid(CRoadCrossing)},
        {120002, typeid(CPedestrianNodeObject)},
        {130016, typeid(CNpcCar)},
        {30005, typeid(CWheeledVehicle)},
        {120003, typeid(CPedestrian)},
        {120000, typeid(CTrafficLight)},
        {40009, typeid(CWaypoint)},
        {40021, typeid(CEntryWaypoint)},
        {40028, typeid(CWaypointBranch)},
        {50003, typeid(CRoutePoint)},
        {20001, typeid(CPassiveMarker)},
        {65001, typeid(CStaticProp)},
        {20008, typeid(CActionBox)},
        {20012, typeid(CSwingRuleVolume)},
        {140023, typeid(CDamageVolume)},
        {170002, typeid(CCameraFocusTrigger)},
        {65008, typeid(CMissionProp)},
        {140000, typeid(CMissionProp)},
        {40014, typeid(CLimitZone)},
        {40023, typeid(CLimitZoneWall)},
        {140008, typeid(CWaypointRing)},
        {20024, typeid(CLaunchPoint)},
        {140015, typeid(CRandomQuestGiver)},
        {140024, typeid(CRandomQuestGiver)},
        {30008, typeid(CAmbientTrain)},
        {20011, typeid(CConeTrigger)},
        {50000, typeid(CLineShot)},
        {40006, typeid(CMissile)},
        {40016, typeid(CElectricBall)},
        {50004, typeid(CSkillProjectile)},
    };
    for (const Row& row : rows) {
        std::unique_ptr<CGameObjectRoot> object = MakeObjectOfType(row.typeId);
        const CGameObjectRoot& made = *object;
        // The match is exact: an object of a derived class would fail here, where a dynamic_cast
        // would accept it.
        EXPECT_EQ(typeid(made), row.type) << row.typeId;
        EXPECT_EQ(object->typeId, row.typeId);
    }
    // The root objects are not game objects; the wave spawner 80001 sends 5
    // waves of 4.
    EXPECT_EQ(dynamic_cast<CGameObject*>(MakeObjectOfType(20004).get()), nullptr);
    // The object is kept in a variable because the spawner is used over several statements; in the
    // checks written on one line the temporary lives just until the end of the statement.
    auto made = MakeObjectOfType(80001);
    auto* spawner = dynamic_cast<CWaveSpawner*>(made.get());
    ASSERT_NE(spawner, nullptr);
    EXPECT_EQ(spawner->wavesLeft, 5);
    EXPECT_EQ(spawner->enemiesPerWave, 4);
    // The mission objects keep their class records as the NPC guns do.
    EXPECT_NE(dynamic_cast<CFlagObject*>(MakeObjectOfType(140004).get()), nullptr);
    EXPECT_NE(dynamic_cast<CHeroAnimationOverride*>(MakeObjectOfType(140014).get()), nullptr);
}

// A class's attribute list from a readable source.
std::vector<ClassAttributeEntry> Entries(const std::string& attributes) {
    // The attribute lines are wrapped in a class of their own so that the ordinary parser can read
    // them. The parsed records are then moved into the entry type that ApplyClassAttributes takes.
    kqtools::ObjlibSource source;
    std::string error;
    const bool parsed =
        kqtools::ParseObjlibSource("class Test 1\n" + attributes + "\nend\n", source, error);
    // This function returns a value, which rules out the ASSERT macros. If a failed parse left no
    // class, at(0) below throws instead of reading past the end.
    EXPECT_TRUE(parsed) << error;
    std::vector<ClassAttributeEntry> entries;
    for (auto& attribute : source.classes.at(0).attributes) {
        ClassAttributeEntry entry;
        entry.attributeId = attribute.id;
        // Flag 0 marks a record with instance data, whose own values lie in the object's stream.
        // For the others the class's record is used and the stream is not touched.
        entry.instanceData = attribute.flag == 0;
        // The entries own the records from here on and must outlive an object that keeps a pointer
        // to one, as the combat component does in the first test below.
        entry.record = std::move(attribute.record);
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<uint8_t> RecordBytes(int32_t typeId, const std::string& text) {
    std::string error;
    // The type id chooses the layout and the text gives the values in order. The bytes returned
    // have the form of one record in an instance stream.
    std::unique_ptr<CAttributeRecord> record = kqtools::ParseAttributeRecord(typeId, text, error);
    EXPECT_NE(record, nullptr) << error;
    return kqtools::AttributeRecordBytes(*record);
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& part : parts) {
        // The parts follow one another with no separator or length between them, so their order
        // has to be that of the instance attributes in the class.
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// The two placements differ in id, position, third flag and the number after the flags, so the
// object shows which one was applied: -1, 10 20 30, false and 0 from the class against 7, 100 200
// 300, true and 5 from the stream.
const char* const kPlacementDefault = "{ -1  10 20 30  0 0 0  1 1 1  true true false 0 0 }";
const char* const kPlacementOwn = "7 100 200 300 0 0 0 1 1 1 true true true 5 0";

TEST(ApplyAttributes, OwnPlacementFromTheStreamAndCombatFromTheClass) {
    const auto entries =
        Entries(std::string("attribute CPlacementRecord instance ") + kPlacementDefault +
                "\nattribute CCombatRecord class { 1 2 3 4 true }");
    const std::vector<uint8_t> own = RecordBytes(1362553, kPlacementOwn);
    // The id takes 4 bytes, the nine floats 36, the three flags 3 and the last two numbers 8,
    // which makes 51.
    ASSERT_EQ(own.size(), 51u);
    // The two bytes behind the placement belong to no record; a reader that went too far would
    // leave the position beyond 51.
    const std::vector<uint8_t> bytes = Concat({own, {0xAB, 0xCD}});
    MemStream stream(bytes);
    CGameObject object(70010);
    ApplyClassAttributes(object, entries, &stream);
    // The stream ends exactly after the placement.
    EXPECT_EQ(stream.Position(), 51u);
    EXPECT_EQ(object.id, 7);
    EXPECT_EQ(object.position, Vec3(100, 200, 300));
    EXPECT_EQ(object.stateId, 5);
    EXPECT_TRUE(object.HasFlags(object_flags::kGridFiled));
    auto* combat = dynamic_cast<CCharacterCombat*>(object.combat.get());
    ASSERT_NE(combat, nullptr);
    // The component points at the class's own record and not at a copy, so the entries have to
    // live longer than the object. They do, because they are declared before it and destroyed
    // after it.
    EXPECT_EQ(combat->Record(), entries[1].record.get());
}

TEST(ApplyAttributes, ClassDefaultsWithoutAStream) {
    const auto entries =
        Entries(std::string("attribute CPlacementRecord instance ") + kPlacementDefault +
                "\nattribute CObjectNamesRecord class { Q C quest fourth 12 }");
    CGameObject object(70010);
    // Without a stream, a record marked instance falls back to the values of the class instead of
    // being left out.
    ApplyClassAttributes(object, entries, nullptr);
    EXPECT_EQ(object.position, Vec3(10, 20, 30));
    EXPECT_FALSE(object.HasFlags(object_flags::kGridFiled));
    // In Q C quest fourth 12 the third text lands in names[2], counted from 0, and the last value
    // is the group id.
    EXPECT_EQ(object.names[2].c_str(), "quest");
    EXPECT_EQ(object.groupId, 12);
}

TEST(ApplyAttributes, ClassWithoutInstanceDataReadsNothing) {
    const auto entries = Entries(
        "attribute CObjectNamesRecord class { Q C quest fourth 12 }\n"
        "attribute CAttributeRecord1923007858 class { 1 2 3  {1 1 1 1 1} {2 2 2 2 2} {3 3 3 3 3}"
        " {4 4 4 4 4} {5 5 5 5 5} {6 6 6 6 6} }");
    // The filler would show if it were read: four bytes of 0x11 make 286331153, not the class's
    // group 12, and the position would have moved.
    const std::vector<uint8_t> bytes(64, 0x11);
    MemStream stream(bytes);
    CGameObject object(70010);
    ApplyClassAttributes(object, entries, &stream);
    EXPECT_EQ(stream.Position(), 0u);
    EXPECT_EQ(object.groupId, 12);
}

TEST(ApplyAttributes, DroppedRecordIsSkippedInTheStream) {
    const auto entries = Entries(
        "attribute CAttributeRecord1923007858 instance { 0 0 0  {0 0 0 0 0} {0 0 0 0 0} "
        "{0 0 0 0 0} {0 0 0 0 0} {0 0 0 0 0} {0 0 0 0 0} }\n"
        "attribute CPlacementRecord instance " +
        std::string(kPlacementDefault));
    // The object makes no use of this record, yet its bytes have to be read to reach the placement
    // behind it. Its layout is three numbers and six groups of five.
    const std::vector<uint8_t> dropped =
        RecordBytes(1923007858,
                    "9 9 9  {1 1 1 1 1} {2 2 2 2 2} {3 3 3 3 3} {4 4 4 4 4} "
                    "{5 5 5 5 5} {6 6 6 6 6}");
    const std::vector<uint8_t> bytes = Concat({dropped, RecordBytes(1362553, kPlacementOwn)});
    MemStream stream(bytes);
    CGameObject object(70010);
    ApplyClassAttributes(object, entries, &stream);
    EXPECT_EQ(stream.Position(), bytes.size());
    EXPECT_EQ(object.id, 7);
}

TEST(ApplyAttributes, RecordsWithoutConsumerKeepTheStreamInStep) {
    // A kept-only record with instance data is read and dropped, so the
    // placement after it is still found.
    const auto entries = Entries(
        "attribute CAttributeRecord145680024 instance { 1 2 }\n"
        "attribute CPlacementRecord instance " +
        std::string(kPlacementDefault));
    // Were the first record left unread, the placement would start at the wrong byte and the id
    // would not come out as 7. The end position also shows that neither record was read too far.
    const std::vector<uint8_t> bytes =
        Concat({RecordBytes(145680024, "5 6"), RecordBytes(1362553, kPlacementOwn)});
    MemStream stream(bytes);
    CGameObject object(70010);
    ApplyClassAttributes(object, entries, &stream);
    EXPECT_EQ(stream.Position(), bytes.size());
    EXPECT_EQ(object.id, 7);
}

TEST(ApplyAttributes, ACutStreamLeavesTheRestToTheClassDefaults) {
    const auto entries =
        Entries(std::string("attribute CPlacementRecord instance ") + kPlacementDefault +
                "\nattribute CObjectNamesRecord instance { Q C classquest fourth 12 }");
    std::vector<uint8_t> bytes = RecordBytes(1362553, kPlacementOwn);
    // Thirty of the 51 bytes still hold the id and the position whole, 4 + 12 bytes, and end
    // inside the seventh float. The id nevertheless stays -1, so a placement that cannot be read
    // to its end is dropped as a whole and not applied in part.
    bytes.resize(30);
    MemStream stream(bytes);
    CGameObject object(70010);
    ApplyClassAttributes(object, entries, &stream);
    // The damaged placement is not applied; the names come from the class.
    EXPECT_EQ(object.id, -1);
    EXPECT_EQ(object.names[2].c_str(), "classquest");
}

TEST(ApplyAttributes, AnimationKindChoosesTheComponent) {
    // Of the three kinds just 1 gives the blending component. For 0 and 2 there is still an
    // animation component, but of another class.
    for (const auto& [kind, blend] : {std::pair{1, true}, {0, false}, {2, false}}) {
        const auto entries = Entries("attribute CAnimationComponentRecord class { anim.bdae idle " +
                                     std::to_string(kind) + " }");
        CGameObject object(70010);
        ApplyClassAttributes(object, entries, nullptr);
        ASSERT_NE(object.animation, nullptr);
        EXPECT_EQ(dynamic_cast<CBlendAnimationComponent*>(object.animation.get()) != nullptr, blend)
            << kind;
        ASSERT_NE(object.animation->GetRecord(), nullptr);
        EXPECT_EQ(object.animation->GetRecord()->clipName, "idle");
    }
}

TEST(ApplyAttributes, ComponentsReadTheirOwnRecordsFromTheStream) {
    const auto entries = Entries(
        "attribute CSoundComponentRecord instance { a b c }\n"
        "attribute CMotionComponentRecord instance { 3 2 1 1 1 false false false false 1 2 }");
    // The stream's values differ from the class's a b c and size 1 1 1, so the "x" and the 30
    // checked below can come from the stream alone.
    const std::vector<uint8_t> bytes =
        Concat({RecordBytes(397182239, "x y z"),
                RecordBytes(916440941, "3 2 10 20 30 true false true false 0x10001 0x30037")});
    MemStream stream(bytes);
    CGameObject object(70010);
    ApplyClassAttributes(object, entries, &stream);
    EXPECT_EQ(stream.Position(), bytes.size());
    auto* sound = dynamic_cast<CSoundComponent*>(object.cutscene.get());
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->Record()->sounds[0], "x");
    ASSERT_NE(object.motion, nullptr);
    // The instance's own copy is in use, and only the low 16 bits of group
    // and mask are used.
    EXPECT_TRUE(object.motion->ownsRecord);
    EXPECT_EQ(object.motion->record->size[2], 30.0f);
    // 0x10001 and 0x30037 have bits set above the low 16; without them 0x0001 and 0x0037 are left.
    EXPECT_EQ(object.motion->savedGroup, 0x0001);
    EXPECT_EQ(object.motion->savedMask, 0x0037);
    // The class's record has its four flags false, so the two flags found set here go back to the
    // stream's true false true false.
    EXPECT_TRUE(object.HasFlags(object_flags::kOwnCollisionGroup));
    EXPECT_FALSE(object.HasFlags(object_flags::kOwnCollisionMask));
    EXPECT_TRUE(object.HasFlags(object_flags::kLimitedCollisionMask));
}

TEST(ApplyAttributes, ClassRecordsReachTheirClassesOnly) {
    // One list with records for three classes is applied in turn to a vehicle, a traffic light and
    // a waypoint branch. Each takes the record meant for it and passes over the other two.
    const auto entries = Entries(
        "attribute CAttributeRecord931838240 class { 2 1 2 3 4 5 6 7 8 }\n"
        "attribute CAttributeRecord832096197 class { 42 }\n"
        "attribute CAttributeRecord1913126020 class { [ 5 -1 0 7 ] false false 0 0 0 0 0 }");
    auto vehicle = MakeObjectOfType(30003);
    ApplyClassAttributes(*vehicle, entries, nullptr);
    // A dynamic_cast to a reference throws std::bad_cast for the wrong class, so there is no null
    // to check afterwards.
    auto& wheeled = dynamic_cast<CWheeledVehicle&>(*vehicle);
    ASSERT_NE(wheeled.driving, nullptr);
    // The first value is the segment count, which the car forces to 4; the
    // eighth float is the ninth value.
    EXPECT_EQ(wheeled.driving->settings.segmentCount, 4);
    // Behind the leading 2 the record holds the floats 1 to 8; the detection range is the seventh
    // of them.
    EXPECT_EQ(wheeled.driving->settings.detectionRange, 7.0f);
    EXPECT_EQ(wheeled.driving->settings.ninth, 8.0f);
    EXPECT_EQ(wheeled.stateId, 1);

    // A record of another class changes nothing and does not crash.
    auto light = MakeObjectOfType(120000);
    ApplyClassAttributes(*light, entries, nullptr);
    EXPECT_EQ(dynamic_cast<CTrafficLight&>(*light).GetLightState(), 42);
    // The list that leaves the vehicle in state 1 leaves the light in state 0.
    EXPECT_EQ(dynamic_cast<CTrafficLight&>(*light).stateId, 0);

    auto ring = MakeObjectOfType(40028);
    ApplyClassAttributes(*ring, entries, nullptr);
    // Of the ids 5 -1 0 7 both the -1 and the 0 are dropped, so 0 does not count as an id here.
    // The others keep their order.
    EXPECT_EQ(dynamic_cast<CWaypointBranch&>(*ring).candidates, (std::vector<int32_t>{5, 7}));

    // A dock point is not a CGameObject, as the table test shows, so applying records has to work
    // for objects of the root class too.
    auto root = MakeObjectOfType(20004);
    ApplyClassAttributes(*root, Entries("attribute CAttributeRecord1537737633 class { 9 }"),
                         nullptr);
    EXPECT_EQ(dynamic_cast<CDockPoint&>(*root).dockKind, 9);
}

TEST(ApplyAttributes, TrafficSpawnTableTakesItsRecordOnce) {
    // The six leading numbers are settings of the table itself. The first list has one entry, 7 70
    // 700, and the second one group, which nests its own list of models and weights between the 30
    // and the 300.
    const auto first = Entries(
        "attribute CAttributeRecord831119443 class { 1 2 3 4 5 6 [ { 7 70 700 } ] "
        "[ { 3 30 [ { car.bdae 0.5 } ] 300 } ] }");
    // If this record replaced the first one, the radius would become 9; if the two were merged,
    // the settings would still change. The checks below expect the first record's values
    // throughout.
    const auto second =
        Entries("attribute CAttributeRecord831119443 class { 9 9 9 9 9 9 [ ] [ ] }");
    auto object = MakeObjectOfType(30004);
    auto& table = dynamic_cast<CTrafficSpawnTable&>(*object);
    ApplyClassAttributes(table, first, nullptr);
    ApplyClassAttributes(table, second, nullptr);
    EXPECT_EQ(table.nearRadius, 1.0f);
    EXPECT_EQ(table.viewAngle, 5.0f);
    // In the entry 7 70 700 the 7 is the key and the 70 is the count.
    EXPECT_EQ(table.GetCount(7), 70);
    EXPECT_EQ(table.kindWeights.at(3), 0.5f);
    // The models lie two levels deep, first under 3 and then under 300, the last number of the
    // group, while the weight 0.5 is found under the 3 directly.
    EXPECT_EQ(table.kindModels.at(3).at(300).at(0).first, "car.bdae");

    // The traffic manager keeps its four settings ids.
    auto manager = MakeObjectOfType(30002);
    ApplyClassAttributes(*manager, Entries("attribute CAttributeRecord834668337 class { 5 6 7 8 }"),
                         nullptr);
    const auto& traffic = dynamic_cast<CTrafficManager&>(*manager);
    // The settings are optional, so they are checked before they are read; index 3 is the fourth
    // id, 8.
    ASSERT_TRUE(traffic.settingsRecord.has_value());
    EXPECT_EQ((*traffic.settingsRecord)[3], 8);
}

}  // namespace

namespace {

// Each class-side consumer, reached through the dispatch from its record.
TEST(ApplyAttributes, EachClassConsumerTakesItsRecordsValues) {
    auto enemy = MakeObjectOfType(40013);  // a boss, which is an enemy
    // A boss takes seven records in one pass. Most values in them rise by position, so a shifted
    // field shows at once: the fourth formation value is 4 and the fifth of the plain values is 5.
    ApplyClassAttributes(
        *enemy,
        Entries("attribute CAttributeRecord1671943686 class { 9 }\n"
                "attribute CAttributeRecord380238348 class { 1 2 3 4 true }\n"
                "attribute CAttributeRecord1218277555 class { 5 text }\n"
                "attribute CAttributeRecord2060237304 class { 1 2 3 4 5 }\n"
                "attribute CAttributeRecord1727764585 class { hand 2 \"\" 3 }\n"
                "attribute CAttributeRecord831843957 class { true }\n"
                "attribute CBossTemplateRecord class { t [ { 1 2 3 4 5 6 7 0.5 } ] }"),
        nullptr);
    auto& boss = dynamic_cast<CBoss&>(*enemy);
    EXPECT_EQ(boss.valueOverride, 9);
    EXPECT_EQ(boss.formationValues[3], 4);
    EXPECT_NE(boss.formation, nullptr);
    EXPECT_EQ(boss.text, "text");
    EXPECT_EQ(boss.values[4], 5);
    // The record hand 2 "" 3 is two pairs of a name and a value. The first fills slot 0; the
    // second has no name, so its 3 is not stored and slot 1 keeps 0.
    EXPECT_EQ(boss.attachments[0].nodeName, "hand");
    // A pair with an empty name is skipped.
    EXPECT_EQ(boss.attachments[1].value, 0);
    EXPECT_TRUE(boss.pickRandomVariant);
    ASSERT_EQ(boss.templateSteps.size(), 1u);
    // A step is seven whole numbers and a float, here 1 to 7 and 0.5, so index 6 is the 7.
    EXPECT_EQ(boss.templateSteps[0].values[6], 7);
    EXPECT_EQ(boss.templateSteps[0].value, 0.5f);

    auto gun = MakeObjectOfType(20018);
    ApplyClassAttributes(*gun,
                         Entries("attribute CAttributeRecord845792715 class { a b }\n"
                                 "attribute CAttributeRecord537949566 class { true }"),
                         nullptr);
    EXPECT_EQ(dynamic_cast<CNpcGun&>(*gun).texts[1], "b");
    EXPECT_TRUE(dynamic_cast<CNpcGun&>(*gun).gunFlag);

    // Kept records: the first application stays.
    // The road node's record: five links, the associated object, median, road
    // and lane widths, the fourth value, two flags; the first one is kept.
    const auto roadRecords = Entries(
        "attribute CAttributeRecord209554351 class { 1 2 3 4 5 6 1 2 3 4 true false }\n"
        "attribute CAttributeRecord209554351 class { 9 9 9 9 9 9 9 9 9 9 false true }");
    auto road = MakeObjectOfType(30000);
    // Both records arrive in one call and differ in each value, so a field taken from the second
    // would show as a 9 or as a turned flag.
    ApplyClassAttributes(*road, roadRecords, nullptr);
    const RoadNodeRecord* roadRecord = dynamic_cast<CRoadNode&>(*road).record.get();
    ASSERT_NE(roadRecord, nullptr);
    EXPECT_EQ(roadRecord->linkIds, (std::array<int32_t, 5>{1, 2, 3, 4, 5}));
    EXPECT_EQ(roadRecord->associatedId, 6);
    EXPECT_EQ(roadRecord->medianWidth, 1.0f);
    EXPECT_EQ(roadRecord->laneWidth, 3.0f);
    EXPECT_EQ(roadRecord->fourthValue, 4.0f);
    EXPECT_TRUE(roadRecord->flagA);
    EXPECT_FALSE(roadRecord->flagB);

    auto crossing = MakeObjectOfType(30001);
    // The record holds eight ids and then the cycle time. The second one is all zeros, so if it
    // won, both the id at index 7 and the time would be 0 instead of 8 and 9.
    ApplyClassAttributes(
        *crossing,
        Entries("attribute CAttributeRecord1497481593 class { 1 2 3 4 5 6 7 8 9 }\n"
                "attribute CAttributeRecord1497481593 class { 0 0 0 0 0 0 0 0 0 }"),
        nullptr);
    auto& kept = dynamic_cast<CRoadCrossing&>(*crossing);
    EXPECT_EQ(kept.stateId, 1);
    ASSERT_NE(kept.record, nullptr);
    EXPECT_EQ(kept.record->ids[7], 8);
    EXPECT_EQ(kept.record->cycleSeconds, 9);

    // The record type that gives a crossing its ids and its cycle time is held here as nine plain
    // values, so index 8 is the 9. What a record means depends on the class that takes it, and a
    // change to its layout touches both classes.
    auto valueObject = MakeObjectOfType(20010);
    ApplyClassAttributes(
        *valueObject,
        Entries("attribute CAttributeRecord1497481593 class { 1 2 3 4 5 6 7 8 9 }\n"
                "attribute CAttributeRecord214269991 class { label 1.5 2.5 }"),
        nullptr);
    auto& values = dynamic_cast<CValueObject&>(*valueObject);
    EXPECT_EQ(values.stateId, 1);
    EXPECT_EQ(values.objectValues->at(8), 9);
    EXPECT_EQ(values.textValue, 2.5f);

    // The four values go to four fields in their order: 1, 9000, 3 and the texture name.
    auto bystanderObject = MakeObjectOfType(170001);
    ApplyClassAttributes(*bystanderObject,
                         Entries("attribute CAttributeRecord153374531 class { 1 9000 3 sick.png }"),
                         nullptr);
    const auto& bystander = dynamic_cast<CInfectableBystander&>(*bystanderObject);
    EXPECT_EQ(bystander.uncounted, 1);
    EXPECT_EQ(bystander.infectionTimer, 9000);
    EXPECT_EQ(bystander.secondTimer, 3);
    EXPECT_EQ(bystander.infectedTexture, "sick.png");

    auto quest = MakeObjectOfType(65005);
    ApplyClassAttributes(*quest,
                         Entries("attribute CQuestObjectRecord class { Q1 second 1 1 2 3 4 "
                                 "[ 5 6 ] 7 }"),
                         nullptr);
    // The first text of the quest record goes to names[2], the same slot that a names record fills
    // with its third text.
    EXPECT_EQ(quest->names[2].c_str(), "Q1");
    EXPECT_EQ(dynamic_cast<CQuestObject&>(*quest).list, (std::vector<int32_t>{5, 6}));

    auto helicopter = MakeObjectOfType(120019);
    ApplyClassAttributes(
        *helicopter, Entries("attribute CHeliPathRecord class { 11 12 1.5 2.5 true }"), nullptr);
    // The record starts with 11 12, and the second of the two is the end node.
    EXPECT_EQ(dynamic_cast<CPathHelicopter&>(*helicopter).path->endNodeId, 12);

    auto cone = MakeObjectOfType(20011);
    ApplyClassAttributes(*cone,
                         Entries("attribute CAttributeRecord1467661293 class { 1 2 3 0.5 1 2 "
                                 "cone 4 }"),
                         nullptr);
    // Counted from 0, the required level is the value at index 2, the text is at index 6, and
    // value7 is the last one, at index 7.
    const auto& trigger = dynamic_cast<CConeTrigger&>(*cone);
    EXPECT_EQ(trigger.text, "cone");
    EXPECT_EQ(trigger.requiredLevel, 3);
    EXPECT_EQ(trigger.maxDistance, 1.0f);
    EXPECT_EQ(trigger.value7, 4);
}

// The mission props take their own records and no other prop's.
TEST(TypeIdFactory, TheMissionPropsTakeTheirOwnRecords) {
    // These records are filled in code and handed straight to ApplyAttributeRecord, so neither a
    // class list nor a stream takes part. The answer tells what became of a record: kApplied when
    // the object took it, kNoConsumer when its class has no use for it.
    CAttributeRecord919886107 visual;
    visual.text = "vfx_cage";
    visual.floats = {2.0f, 3.0f, 4.0f};
    CAttributeRecord208394006 list;
    list.entries.resize(2);
    list.entries[0].values = {17, 1, 2, 3};
    list.entries[0].text = "a";
    list.entries[1].values = {900, 0, 0, 0};
    CAttributeRecord1475461489 damage;
    damage.value = 12;
    CAttributeRecord831242931 focus;
    focus.values = {5, 2, 700};
    CAttributeRecord1512623900 target;
    target.value = 77;
    CAttributeRecord1101809546 linked;
    linked.values = {8, 9};

    auto zone = MakeObjectOfType(40014);
    ASSERT_EQ(ApplyAttributeRecord(*zone, visual), RecordUse::kApplied);
    // Having no use for a record is an ordinary answer and not an error. Class lists may hold such
    // records, as the lists applied to several classes above do.
    EXPECT_EQ(ApplyAttributeRecord(*zone, damage), RecordUse::kNoConsumer);
    // A static_cast does not check the class. It rests on the table giving CLimitZone for 40014,
    // which the test ClassesOfTheTable checks; the same goes for the casts below.
    EXPECT_EQ(static_cast<CLimitZone&>(*zone).visualName, "vfx_cage");
    EXPECT_EQ(static_cast<CLimitZone&>(*zone).visualBaseSize, Vec3(2, 3, 4));

    auto volume = MakeObjectOfType(140023);
    ASSERT_EQ(ApplyAttributeRecord(*volume, list), RecordUse::kApplied);
    ASSERT_EQ(ApplyAttributeRecord(*volume, damage), RecordUse::kApplied);
    auto& v = static_cast<CDamageVolume&>(*volume);
    // Two entries become two actions in the same order. The first one's 17 1 2 3 is split into the
    // action id 17 and the parameters after it, of which the last is 3.
    ASSERT_EQ(v.actions.size(), 2u);
    EXPECT_EQ(v.actions[0].actionId, 17);
    EXPECT_EQ(v.actions[0].param3, 3);
    EXPECT_EQ(v.actions[0].text, "a");
    EXPECT_EQ(v.damage, 12);
    auto box = MakeObjectOfType(20008);
    // The damage record that the damage volume has just taken finds no consumer in an action box,
    // so the two classes are told apart.
    EXPECT_EQ(ApplyAttributeRecord(*box, damage), RecordUse::kNoConsumer);

    auto trigger = MakeObjectOfType(170002);
    ASSERT_EQ(ApplyAttributeRecord(*trigger, focus), RecordUse::kApplied);
    // The values 5 2 700 are, in this order, the target, the count and the duration in
    // milliseconds.
    EXPECT_EQ(static_cast<CCameraFocusTrigger&>(*trigger).targetId, 5);
    EXPECT_EQ(static_cast<CCameraFocusTrigger&>(*trigger).count, 2);
    EXPECT_EQ(static_cast<CCameraFocusTrigger&>(*trigger).durationMs, 700);

    auto prop = MakeObjectOfType(140017);
    ASSERT_EQ(ApplyAttributeRecord(*prop, target), RecordUse::kApplied);
    ASSERT_EQ(ApplyAttributeRecord(*prop, linked), RecordUse::kApplied);
    // The ids are added to those already there, so 8 9 applied twice gives 8 9 8 9. This differs
    // from the road node and the spawn table, which stay with their first record, and it means
    // that applying a list again to the same object changes it.
    ASSERT_EQ(ApplyAttributeRecord(*prop, linked), RecordUse::kApplied);  // appended
    EXPECT_EQ(static_cast<CMissionProp&>(*prop).GetTargetRef(), 77);
    EXPECT_EQ(static_cast<CMissionProp&>(*prop).linkedIds, (std::vector<int32_t>{8, 9, 8, 9}));
    // The limit zone took this same visual record at the start of the test; a mission prop has no
    // use for it.
    EXPECT_EQ(ApplyAttributeRecord(*prop, visual), RecordUse::kNoConsumer);
}

}  // namespace
