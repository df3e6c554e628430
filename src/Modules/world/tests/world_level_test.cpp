// The level side of the world: level object files written by the level
// compiler's writer and read back into objects, the sixteen load steps with
// their progress band, and unloading.
#include "world.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "class_library.h"
#include "attribute_record_factory.h"
#include "attribute_records_object.h"
#include "chase_waypoint.h"
#include "class_library.h"
#include "enemy_objects.h"
#include "fog_of_war.h"
#include "game_object.h"
#include "kqtools/box_city.h"
#include "kqtools/level_members.h"
#include "kqtools/lvc_writer.h"
#include "kqtools/objlib_source.h"
#include "level_object_file.h"
#include "mem_stream.h"
#include "memory_level_files.h"
#include "npc_car.h"
#include "object_manager.h"
#include "param_group_set.h"
#include "pedestrian_path_node.h"
#include "collectable_object.h"
#include "progression_objects.h"
#include "settings_manager.h"
#include "static_collision.h"
#include "vertix/io/file_system.h"
#include "vertix/io/memory_read_file.h"

namespace {

// A prop placed by level data, and the gun whose clear flag ends a level file.
constexpr const char* kLibrary = R"(
strings narrow
class Prop 70040
  attribute CPlacementRecord instance {
    objectId: -1 position: 0 0 0 rotation: 0 0 0 scale: 1 1 1
    active: true visible: true inGrid: true stateId: 0 trailingValue: 0
  }
end
class Gun 140004
  attribute CPlacementRecord instance {
    objectId: -1 position: 0 0 0 rotation: 0 0 0 scale: 1 1 1
    active: true visible: true inGrid: true stateId: 0 trailingValue: 0
  }
end
)";

std::string Placed(const char* cls, int32_t typeId, int32_t id, float x) {
    return std::string("class ") + cls + " " + std::to_string(typeId) +
           "\n  attribute CPlacementRecord instance {\n    objectId: " + std::to_string(id) +
           " position: " + std::to_string(x) +
           " 0 0 rotation: 0 0 0 scale: 1 1 1\n"
           "    active: true visible: true inGrid: true stateId: 0 trailingValue: 0\n  }\nend\n";
}

kqtools::ObjlibSource Parse(const std::string& text) {
    kqtools::ObjlibSource source;
    std::string error;
    EXPECT_TRUE(kqtools::ParseObjlibSource(text, source, error)) << error;
    return source;
}

std::vector<uint8_t> WriteObjects(const std::string& objects) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(kqtools::WriteLevelObjects(Parse(kLibrary), Parse(objects), bytes, error)) << error;
    return bytes;
}

std::unique_ptr<CParamGroupSet> DeviceProfile(const std::string& entries) {
    const std::string text =
        "<attributes><group name=\"Device\">" + entries + "</group></attributes>";
    auto table = std::make_unique<CParamGroupSet>();
    vertix::Ref<vertix::io::IReadFile> file(new vertix::io::CMemoryReadFile(
        text.data(), static_cast<int64_t>(text.size()), "profile.xml", false));
    table->LoadFromXml(file.get());
    return table;
}

// What the load steps asked of the game.
class CRecordingHooks : public IWorldLevelHooks {
public:
    void Sleep(int32_t ms) override { sleeps.push_back(ms); }
    void SetLoadingProgress(int32_t percent) override { shown.push_back(percent); }
    std::string GetDeviceModelName() override { return model; }
    int32_t GetStoryChapter() override { return chapter; }
    void ShowLoadingIndicator(bool on) override { indicator.push_back(on); }
    void PlaceHeroAtStart(CGameObject& hero) override { placedHero = hero.typeId; }
    void AddQuestObject(const std::string& quest, int32_t id) override {
        questObjects.push_back(quest + ":" + std::to_string(id));
    }
    void HudFadeIn(int32_t ms) override { fadeIns.push_back(ms); }
    void OfferCollectionCandidate(int32_t id) override {
        offered.push_back(id);
        offeredMade.push_back(objects != nullptr && objects->GetObject(id) != nullptr);
    }

    std::vector<int32_t> sleeps;
    std::vector<int32_t> shown;
    std::vector<bool> indicator;
    std::vector<int32_t> fadeIns;
    std::vector<std::string> questObjects;
    std::vector<int32_t> offered;
    std::vector<bool> offeredMade;
    CGameObjectManager* objects = nullptr;
    std::string model = "pc";
    int32_t chapter = 0;
    int32_t placedHero = 0;
};

class WorldLevel : public testing::Test {
protected:
    void SetUp() override {
        MemStream::SetFileSystem(fileSystem.get());
        kqtools::ObjlibSource library = Parse(kLibrary);
        std::vector<uint8_t> gol = kqtools::WriteClassLibrary(library);
        files.files["gol.bin"] = gol;
        MemStream stream(gol.data(), gol.size(), false);
        ASSERT_TRUE(ReadClassLibrary(stream, objects.Library()).loaded);
        settings.AdoptTable("DeviceProfile", DeviceProfile(""));
        // Plain objects, the gun whose flag the level file reads, and the
        // classes whose records the demo's level carries.
        objects.SetFactory([](int32_t typeId) -> std::unique_ptr<CGameObjectRoot> {
            if (typeId == 140004) {
                return std::make_unique<CNpcGun140004>(typeId);
            }
            if (typeId == CChaseWaypoint::kTypeId) {
                return std::make_unique<CChaseWaypoint>(typeId);
            }
            if (typeId == 65014) {
                return std::make_unique<CCollectableObject>(typeId);
            }
            if (typeId == 130000 || typeId == CNpcCar::kPoliceType) {
                return std::make_unique<CNpcCar>(typeId);
            }
            return std::make_unique<CGameObject>(typeId);
        });
    }
    void TearDown() override { MemStream::SetFileSystem(nullptr); }
    WorldLevel() { hooks.objects = &objects; }

    CGameObject* Object(int32_t id) { return objects.GetObject(id); }

    vertix::Ref<CLevelFiles> fileSystem{new CLevelFiles()};
    CLevelFiles& files = *fileSystem;
    CSettingsManager settings{fileSystem.get()};
    CGameObjectManager objects;
    CRecordingHooks hooks;
};

TEST_F(WorldLevel, AWrittenLevelFileCreatesEachPlacedObjectWhereItStands) {
    files.files["city.lvc"] =
        WriteObjects(Placed("Prop", 70040, 501, 100) + Placed("Prop", 70040, 502, 200));
    CWorld world("city", &hooks);
    EXPECT_EQ(world.CreateLevel("city", "Quest_A", 0), 0);
    ASSERT_NE(Object(501), nullptr);
    ASSERT_NE(Object(502), nullptr);
    EXPECT_FLOAT_EQ(Object(501)->position.x, 100.0f);
    EXPECT_FLOAT_EQ(Object(502)->position.x, 200.0f);
    EXPECT_EQ(hooks.questObjects, (std::vector<std::string>{"Quest_A:501", "Quest_A:502"}));
    // Every object is offered to the collections once it exists; which ones
    // are candidates is the collections' own test.
    EXPECT_EQ(hooks.offered, (std::vector<int32_t>{501, 502}));
    EXPECT_EQ(hooks.offeredMade, (std::vector<bool>{true, true}));

    // "NoneQuest" adds to no quest.
    hooks.questObjects.clear();
    files.files["again.lvc"] = WriteObjects(Placed("Prop", 70040, 503, 0));
    EXPECT_EQ(world.CreateLevel("again", "NoneQuest", 0), 0);
    EXPECT_TRUE(hooks.questObjects.empty());
}

TEST_F(WorldLevel, FilesThatAreNotLevelObjectFilesAreRefused) {
    const std::vector<uint8_t> good = WriteObjects(Placed("Prop", 70040, 601, 0));
    // Past the 9-byte dictionary header: magic, then version.
    struct Case {
        const char* what;
        size_t offset;
        uint8_t value;
    } cases[] = {
        {"version 2", 11, 2},
        {"another magic", 9, 0x57},
    };
    CWorld world("x", &hooks);
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        bytes[c.offset] = c.value;
        files.files["bad.lvc"] = bytes;
        EXPECT_EQ(world.CreateLevel("bad", "", 0), -1) << c.what;
    }
    EXPECT_EQ(world.CreateLevel("missing", "", 0), -1);
    EXPECT_EQ(Object(601), nullptr);
}

TEST_F(WorldLevel, ALevelFileCutShortKeepsTheObjectsBeforeTheCut) {
    std::vector<uint8_t> bytes =
        WriteObjects(Placed("Prop", 70040, 701, 0) + Placed("Prop", 70040, 702, 0));
    // Without the end marker and the dictionary, the second record ends early.
    kqtools::ObjlibSource objects = Parse(Placed("Prop", 70040, 701, 0));
    objects.strings = kqtools::ObjlibSource::Strings::kInline;
    objects.classes.push_back(std::move(Parse(Placed("Prop", 70040, 702, 0)).classes[0]));
    std::string error;
    ASSERT_TRUE(kqtools::WriteLevelObjects(Parse(kLibrary), objects, bytes, error)) << error;
    bytes.resize(bytes.size() - 4 - 10);
    files.files["cut.lvc"] = bytes;
    CWorld world("cut", &hooks);
    EXPECT_EQ(world.CreateLevel("cut", "", 0), 0);
    EXPECT_NE(Object(701), nullptr);
    EXPECT_EQ(Object(702), nullptr);
}

TEST_F(WorldLevel, AGunWithItsFlagClearEndsTheLevelFile) {
    files.files["guns.lvc"] =
        WriteObjects(Placed("Prop", 70040, 801, 0) + Placed("Gun", 140004, 802, 0) +
                     Placed("Prop", 70040, 803, 0));
    CWorld world("guns", &hooks);
    EXPECT_EQ(world.CreateLevel("guns", "", 0), 0);
    EXPECT_NE(Object(801), nullptr);
    ASSERT_NE(Object(802), nullptr);
    EXPECT_EQ(Object(802)->timeBeforeSleep, 0);
    EXPECT_EQ(Object(803), nullptr);
}

TEST_F(WorldLevel, TheRemoveLevelProfileDestroysTheListedObjectsAtOnce) {
    settings.AdoptTable("DeviceProfile",
                        DeviceProfile("<int name=\"OBJ_RemoveLevel\" value=\"1\"/>"));
    files.files["rm.lvc"] =
        WriteObjects(Placed("Prop", 70040, 309305, 0) + Placed("Prop", 70040, 309380, 0) +
                     Placed("Prop", 70040, 309456, 0) + Placed("Prop", 70040, 309457, 0));
    CWorld world("rm", &hooks);
    EXPECT_EQ(world.CreateLevel("rm", "", 0), 0);
    EXPECT_EQ(Object(309305), nullptr);
    EXPECT_EQ(Object(309380), nullptr);
    EXPECT_EQ(Object(309456), nullptr);
    EXPECT_NE(Object(309457), nullptr);
}

TEST_F(WorldLevel, TheWriterRefusesObjectsTheClassLibraryCannotRead) {
    // A class that would give instance data to the record nothing consumes.
    kqtools::ObjlibSource dropping = Parse(kLibrary);
    kqtools::ObjlibSource::Class cls;
    cls.name = "Dropping";
    cls.typeId = 70041;
    kqtools::ObjlibSource::Attribute attribute;
    attribute.id = kDroppedAttributeId;
    attribute.record = NewAttributeRecord(kDroppedAttributeId);
    ASSERT_NE(attribute.record, nullptr);
    cls.attributes.push_back(std::move(attribute));
    dropping.classes.push_back(std::move(cls));
    const kqtools::ObjlibSource library = Parse(kLibrary);
    std::string placement = Placed("Prop", 70040, 1, 0);
    placement = placement.substr(placement.find('\n') + 1);
    placement.resize(placement.size() - 4);  // without "end"

    struct Case {
        const char* what;
        const kqtools::ObjlibSource* library;
        std::string objects;
    } cases[] = {
        {"unknown class", &library, Placed("Nothing", 70040, 1, 0)},
        {"other type id", &library, Placed("Prop", 70041, 1, 0)},
        {"record without consumer", &dropping, "class Dropping 70041\nend\n"},
        {"record missing", &library, "class Prop 70040\nend\n"},
        {"record too many", &library, "class Prop 70040\n" + placement + placement + "end\n"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_FALSE(kqtools::WriteLevelObjects(*c.library, Parse(c.objects), bytes, error))
            << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_TRUE(bytes.empty()) << c.what;
    }
}

TEST_F(WorldLevel, SixteenStepsLoadTheLevelWithinTheirProgressBands) {
    files.files["lvl.lvc"] = WriteObjects(Placed("Prop", 70040, 901, 0));
    CWorld world("lvl", &hooks);
    int32_t calls = 0;
    int32_t left = CWorld::kLoadSteps;
    float last = 0.0f;
    while (left > 0 && calls < 100) {
        const int32_t before = world.GetStepsLeft();
        left = world.LoadStep(16);
        ++calls;
        const float low = float(17 - before) * 6.25f;
        EXPECT_GE(world.GetProgress(), std::min(low, 100.0f)) << "call " << calls;
        EXPECT_LE(world.GetProgress(), std::min(low + 6.25f, 100.0f)) << "call " << calls;
        EXPECT_GE(world.GetProgress(), last);
        last = world.GetProgress();
    }
    EXPECT_EQ(left, 0);
    EXPECT_TRUE(world.IsLevelLoaded());
    EXPECT_FLOAT_EQ(world.GetProgress(), 100.0f);
    EXPECT_EQ(hooks.shown.back(), 100);
    // Step 9 placed the level's object, step 10 the hero and the controller.
    EXPECT_NE(Object(901), nullptr);
    EXPECT_EQ(hooks.placedHero, CWorld::kHeroTypeId);
    // 16 ms a call: step 16 finishes once its time passes 100 ms.
    EXPECT_EQ(hooks.sleeps, std::vector<int32_t>(6, 100));
    // Step 11 takes two calls; every other step one here.
    EXPECT_EQ(calls, 16 + 1 + 6);
    EXPECT_TRUE(hooks.indicator.empty());

    // Unloading lets the objects go and starts over at 16 steps.
    world.Unload();
    EXPECT_EQ(world.GetStepsLeft(), CWorld::kLoadSteps);
    EXPECT_FALSE(world.IsLevelLoaded());
    EXPECT_EQ(Object(901), nullptr);
}

TEST_F(WorldLevel, TheLastStepSleepsAtMostNineTimesAndTheLoadingBarStaysInItsBand) {
    CWorld world("none", &hooks);
    while (world.GetStepsLeft() > 1) {
        world.LoadStep(0);
    }
    hooks.sleeps.clear();
    int32_t calls = 0;
    while (world.LoadStep(0) != 0) {
        ++calls;
    }
    EXPECT_EQ(hooks.sleeps.size(), 9u);
    EXPECT_EQ(calls, 9);
    // A step that finishes at once shows the lower edge of its band.
    CWorld next("none2", &hooks);
    next.LoadStep(0);
    EXPECT_FLOAT_EQ(next.GetProgress(), 6.25f);
    next.LoadStep(100000);
    EXPECT_FLOAT_EQ(next.GetProgress(), 18.75f);
}

// The second step waits for the fog's rebuild of the explored squares, which
// only a draw into its target does: a fog without a target does not hold the
// load, one with a target holds it until it has been drawn.
TEST_F(WorldLevel, TheFogHoldsTheSecondStepOnlyWhileItHasATargetToRebuildInto) {
    SFogSettings settings;
    settings.rightDownX = 100.0f;
    settings.rightDownY = 100.0f;
    settings.gridSize = 10.0f;
    CFogOfWar fog(settings, nullptr);
    {
        CWorld world("none", &hooks);
        world.LoadStep(0);
        world.LoadStep(0);
        EXPECT_EQ(world.GetStepsLeft(), CWorld::kLoadSteps - 2);
    }
    CFogImageCanvas canvas(10, 10, 0);
    fog.SetCanvas(&canvas);
    CWorld world("none", &hooks);
    for (int32_t call = 0; call < 5; ++call) {
        world.LoadStep(0);
    }
    EXPECT_EQ(world.GetStepsLeft(), CWorld::kLoadSteps - 1);
    fog.Tick(16);
    fog.Draw(0);
    world.LoadStep(0);
    EXPECT_EQ(world.GetStepsLeft(), CWorld::kLoadSteps - 2);
    fog.SetCanvas(nullptr);
}

TEST_F(WorldLevel, TheLoadingIndicatorShowsOnlyOnTheNamedDeviceInTheFirstChapter) {
    struct Case {
        const char* model;
        int32_t chapter;
        bool shown;
    } cases[] = {{"iphone4s", 0, true}, {"iphone4s", 1, false}, {"iphone4", 0, false}};
    for (const Case& c : cases) {
        CRecordingHooks device;
        device.model = c.model;
        device.chapter = c.chapter;
        CWorld world("none", &device);
        while (world.LoadStep(50) != 0) {
        }
        EXPECT_EQ(world.GetIndicatorMs(), c.shown ? 3000 : 0) << c.model << c.chapter;
        if (!c.shown) {
            EXPECT_TRUE(device.indicator.empty());
            continue;
        }
        EXPECT_EQ(device.indicator, std::vector<bool>{true});
        // The frames take it down once its 3 seconds are over.
        world.Update(2000);
        EXPECT_EQ(device.fadeIns, std::vector<int32_t>{3000});
        world.Update(999);
        EXPECT_EQ(device.indicator.size(), 1u);
        world.Update(1);
        EXPECT_EQ(device.indicator, (std::vector<bool>{true, false}));
        EXPECT_EQ(world.GetIndicatorMs(), 0);
        world.SetStopped(true);
        world.Update(5000);
        EXPECT_EQ(device.fadeIns.size(), 1u);
    }
}

}  // namespace

namespace {

std::string ReadContent(const char* name) {
    std::ifstream in(std::string(KQ_SOURCE_DIR) + "/content/demo/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A mission's level file is loaded beside the level's own objects, and an
// object whose id is already live is refused (or, for a respawn point,
// found in place of the other): no two of the level's files may place the
// same id.
TEST_F(WorldLevel, NoTwoOfTheDemoLevelsFilesPlaceTheSameId) {
    std::map<int32_t, std::string> owners;
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(KQ_SOURCE_DIR) + "/content/demo")) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("level_01_", 0) != 0 || entry.path().extension() != ".txt") {
            continue;
        }
        ++files;
        kqtools::ObjlibSource placed = Parse(ReadContent(name.c_str()));
        for (const kqtools::ObjlibSource::Class& source : placed.classes) {
            // Quest definitions place nothing.
            const auto* placement =
                source.attributes.empty()
                    ? nullptr
                    : dynamic_cast<const CPlacementRecord*>(source.attributes.front().record.get());
            if (placement == nullptr || placement->objectId < 0) {
                continue;
            }
            const auto [it, fresh] = owners.emplace(placement->objectId, name);
            EXPECT_TRUE(fresh) << "id " << placement->objectId << " is placed by " << it->second
                               << " and " << name;
        }
    }
    EXPECT_GT(files, 10u);
}

// The demo's own placed objects against the demo's class library, through
// the load steps: each stands where its source puts it.
TEST_F(WorldLevel, TheDemoLevelsPlacedObjectsLoadThroughTheSteps) {
    kqtools::ObjlibSource library = Parse(ReadContent("objects.objlib"));
    kqtools::ObjlibSource placed = Parse(ReadContent("level_01_objects.txt"));
    std::vector<uint8_t> lvc;
    std::string error;
    ASSERT_TRUE(kqtools::WriteLevelObjects(library, placed, lvc, error)) << error;
    files.files["gol.bin"] = kqtools::WriteClassLibrary(library);
    files.files["level_01.lvc"] = lvc;
    // The box city's static collision, as level_compile puts it in the
    // level's archive.
    kqtools::BoxCity city;
    ASSERT_TRUE(kqtools::LoadBoxCity(KQ_SOURCE_DIR "/content/demo/box_city.txt", city, &error))
        << error;
    std::vector<kqtools::ArchiveEntry> members;
    ASSERT_TRUE(kqtools::BuildStaticCollision(city, members, &error)) << error;
    for (kqtools::ArchiveEntry& member : members) {
        files.files[member.name] = std::move(member.data);
    }
    objects.Library().Clear();
    CWorld world("level_01", &hooks);
    while (world.LoadStep(16) != 0) {
    }
    // One area per row of blocks; the street, a roof and a wall stop rays
    // where the city's source puts them (block 0 0: 1200 by 1000, 2200 high,
    // centred at 1000 1000), and the colour table comes from the archive.
    EXPECT_EQ(world.StaticCollision().GetState(), CStaticCollision::kFinished);
    EXPECT_EQ(world.StaticCollision().GetAreas().size(), 8u);
    const struct {
        vertix::core::vector3df from, to;
        float expected;
        int axis;
    } rays[] = {
        {{300, 300, 1000}, {300, 300, -1000}, 0.0f, 2},
        {{1000, 1000, 5000}, {1000, 1000, -1000}, 2200.0f, 2},
        {{100, 1000, 100}, {1000, 1000, 100}, 400.0f, 0},
        {{15000, 15000, 5000}, {15000, 15000, -1000}, -1.0f, 2},
    };
    for (const auto& ray : rays) {
        vertix::core::vector3df hit;
        vertix::core::vector3df normal;
        const bool hits = world.CollisionQueries().RayTest(ray.from, ray.to, 1, 1, hit, normal);
        ASSERT_TRUE(hits) << ray.from.x << " " << ray.from.y;
        const float at = ray.axis == 0 ? hit.x : hit.z;
        if (ray.expected >= 0.0f) {
            EXPECT_NEAR(at, ray.expected, 0.5f) << ray.from.x << " " << ray.from.y;
        } else {
            EXPECT_GE(at, 0.0f);
        }
    }
    EXPECT_EQ(world.GetPhysicsMaterialTable().at(64 | 64 << 8 | 64 << 16), 1);
    // Every placed object is made with its class's type id where its
    // placement puts it: the props, the cone trigger, the spawn group, the
    // rail and flight-path nodes, the train's cars, the helicopter, the
    // hero's spawn point, the two target dummies, the catapult, the dock
    // points (eight, of the dock run), the web pull's mission object, the
    // dock run's pull target, the chase's two waypoints, the three
    // enemies, the street fight's two gunners, crowd and wave spawner, the
    // east edge's wave spawner, the boss arena's hunter boss and the four
    // other bosses asleep in its corners, and the traffic's nine crossings,
    // 25 road nodes, 24 lights, spawn table and traffic manager, the chase's
    // police car, stolen car and three waypoints, the pavements' 18 walk
    // nodes and 6 stand spots, the arena's three sites, three anchors and
    // two hidden crates, the first quest's destination marker, the two
    // respawn points, the seven hidden mystery items, the street missions'
    // six start places, the hospital run's pull point, two hospitals, car,
    // police car and two way points, the ring course's five rings and
    // way-point, the swinging and the orbiting ring, the two launch anchors,
    // the limit zone, the damage volume, the electrical box with its prop,
    // the action box, the two swing-rule volumes and the focus trigger.
    ASSERT_EQ(placed.classes.size(), 184u);
    for (const kqtools::ObjlibSource::Class& source : placed.classes) {
        const auto* placement =
            dynamic_cast<const CPlacementRecord*>(source.attributes.front().record.get());
        ASSERT_NE(placement, nullptr) << source.name;
        // Dock points are light root objects, kept by the dock manager (or
        // the root-object owner), not game objects. The catapult placed
        // after them shows that their records are read exactly once.
        if (source.typeId == 20004) {
            continue;
        }
        // Respawn points are kept apart from the grid, for the respawn list.
        if (source.typeId == 20005 || source.typeId == 130015) {
            continue;
        }
        // Pedestrian path nodes are consumed while the level loads: no
        // object stays (their nodes go to the level's node map when a stand
        // group has looks, which this test's files do not give).
        if (source.typeId == CPedestrianNodeObject::kTypeId) {
            EXPECT_NE(CPedestrianNodeMap::Instance(), nullptr);
            EXPECT_EQ(Object(placement->objectId), nullptr) << placement->objectId;
            continue;
        }
        CGameObject* object = Object(placement->objectId);
        ASSERT_NE(object, nullptr) << source.name << " " << placement->objectId;
        EXPECT_EQ(object->typeId, source.typeId) << placement->objectId;
        // A train's cars line up behind its head at its first rail node.
        if (!object->IsTrain()) {
            EXPECT_FLOAT_EQ(object->position.x, placement->position[0]) << placement->objectId;
        }
    }
    // The hospital run's cars stand off until its set-up switches them on.
    for (int32_t car : {309971, 309972}) {
        ASSERT_NE(Object(car), nullptr) << car;
        EXPECT_EQ(Object(car)->active, 0) << car;
    }
    // Each waypoint takes its own values from its placement, in route order.
    const auto* first = dynamic_cast<const CChaseWaypoint*>(Object(309701));
    const auto* second = dynamic_cast<const CChaseWaypoint*>(Object(309702));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->nextWaypointId, 309702);
    EXPECT_EQ(first->speed, -1);
    EXPECT_EQ(first->waitTime, -1);
    EXPECT_EQ(second->nextWaypointId, -1);
    // The chase's cars wait hidden, each naming its chain's first waypoint.
    for (int32_t id : {309951, 309952}) {
        const auto* car = dynamic_cast<const CNpcCar*>(Object(id));
        ASSERT_NE(car, nullptr) << id;
        EXPECT_EQ(car->target, 309961) << id;
        EXPECT_FALSE(car->HasFlags(object_flags::kVisible)) << id;
        EXPECT_TRUE(car->Path().empty()) << id;
    }
    // The pull's mission object names the collection mission it counts for.
    const auto* pull = dynamic_cast<const CCollectableObject*>(Object(309200));
    ASSERT_NE(pull, nullptr);
    EXPECT_EQ(pull->kind, 3);
    EXPECT_EQ(pull->questName, "CollectionMission006DamageElecBox");
    EXPECT_EQ(pull->taskName, "CollectionMission006DamageElecBox_FinishMission");
    EXPECT_EQ(pull->collectionName, "CollectionMission006DamageElecBox");
    // The wave spawner counts the objective its class names.
    const CGameObject* waves = Object(309850);
    ASSERT_NE(waves, nullptr);
    EXPECT_EQ(waves->names[0].c_str(), "DemoStreetWaves");
    EXPECT_EQ(waves->names[1].c_str(), "ClearTheWaves");
    // The arena's bosses sleep until the boss fight wakes the one the level
    // settings pick: asleep, they neither fight nor draw on the seeded
    // random numbers of other runs.
    for (const int32_t id : {309900, 309901, 309902, 309903, 309904}) {
        const CGameObject* boss = Object(id);
        ASSERT_NE(boss, nullptr) << id;
        EXPECT_EQ(boss->active, 0) << id;
        EXPECT_FALSE(boss->HasFlags(object_flags::kRunGraph)) << id;
    }
}

}  // namespace
