// The vehicle data table as table_compile writes it and as damage leaves
// it, the choice of variants, colours and animation names, and what a car
// shows of itself.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "capturing_logger.h"
#include "city_manager.h"
#include "kqtools/table_compile.h"
#include "mem_stream.h"
#include "object_doubles.h"
#include "vehicle.h"
#include "vehicle_data_table.h"
#include "vehicle_motion.h"
#include "vehicle_police.h"
#include "vertix/io/file_system.h"
#include "vertix/io/read_file.h"

namespace {

const char* const kLayout = R"(count int32
column colour1 lstring
column colour2 lstring
column colour3 lstring
column colour4 lstring
column colour5 lstring
column colour6 lstring
column model lstring
column weight int32
column police lstring
)";

std::vector<uint8_t> CompileRows(const std::string& rows) {
    kqtools::TableLayout layout;
    std::string error;
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(kqtools::ParseTableLayout(kLayout, layout, error)) << error;
    EXPECT_TRUE(kqtools::CompileTable(layout, rows, bytes, error)) << error;
    return bytes;
}

std::string Row(const std::string& model, int weight, const std::string& police = "") {
    return "\"1,0,0\" \"0,1,0\" \"0,0,1\" \"1,1\" \"2,0,0\" \"0.5,,0.5,0.5\" \"" + model + "\" " +
           std::to_string(weight) + " \"" + police + "\"\n";
}

class VehicleDataTest : public ::testing::Test {
protected:
    void TearDown() override {
        VehicleDataTable::Instance().Clear();
        CCityManager::Shutdown();
    }
    VehicleDataTable table;
};

TEST_F(VehicleDataTest, ReadsTheRowsTableCompileWrites) {
    std::vector<uint8_t> bytes = CompileRows(Row("a.bdae", 1) + Row("b.bdae", 2, "siren"));
    MemStream stream(bytes);
    ASSERT_TRUE(table.Read(stream));
    ASSERT_EQ(table.Rows().size(), 2u);
    EXPECT_EQ(table.Rows()[1].model, "b.bdae");
    EXPECT_EQ(table.Rows()[1].policeText, "siren");
    EXPECT_EQ(table.Rows()[0].colours[5], "0.5,,0.5,0.5");
    EXPECT_EQ(table.WeightSum(), 3);
}

// Each row once in table order; then by weight, both ends of a range
// included, and row 0 when r lies beyond every range.
TEST_F(VehicleDataTest, UsesEveryRowOnceThenChoosesByWeight) {
    std::vector<uint8_t> bytes = CompileRows(Row("a", 1) + Row("b", 1) + Row("c", 1));
    MemStream stream(bytes);
    ASSERT_TRUE(table.Read(stream));
    EXPECT_EQ(table.ChooseRow(2), 0);
    EXPECT_EQ(table.ChooseRow(2), 1);
    EXPECT_EQ(table.ChooseRow(2), 2);
    const struct {
        int32_t r;
        int32_t row;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(table.ChooseRow(c.r), c.row) << "r = " << c.r;
    }
    VehicleDataTable empty;
    EXPECT_EQ(empty.ChooseRow(0), -1);
}

// A count the bytes cannot hold, a text running past the end and weights
// whose sum overflows 32 bits: no giant allocation, the whole rows before the
// damage are kept, the sum stays drawable.
TEST_F(VehicleDataTest, DamagedTablesKeepTheirWholeRows) {
    std::vector<uint8_t> bytes = CompileRows(Row("a", 2147483647) + Row("b", 2147483647));
    {
        std::vector<uint8_t> huge = bytes;
        huge[0] = huge[1] = huge[2] = 0xFF;
        huge[3] = 0x7F;
        MemStream stream(huge);
        EXPECT_FALSE(table.Read(stream));
        EXPECT_EQ(table.Rows().size(), 2u);
        EXPECT_EQ(table.WeightSum(), 2147483647);
    }
    {
        std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 3);
        MemStream stream(cut);
        EXPECT_FALSE(table.Read(stream));
        ASSERT_EQ(table.Rows().size(), 1u);
        EXPECT_EQ(table.Rows()[0].model, "a");
    }
    {
        std::vector<uint8_t> negative = {0xFF, 0xFF, 0xFF, 0xFF};
        MemStream stream(negative);
        EXPECT_FALSE(table.Read(stream));
        EXPECT_TRUE(table.Empty());
    }
}

// What the one report of a level says is what the cars then do: a table cut
// after its first row keeps that row, and says so.
TEST_F(VehicleDataTest, TheReportSaysWhichRowsAreKept) {
    class CFiles : public vertix::io::CFileSystem {
    public:
        CFiles() : vertix::io::CFileSystem(nullptr) {}
        vertix::Ref<vertix::io::IReadFile> createAndOpenFile(const char* name) override {
            if (!present || std::string(name) != VehicleDataTable::kFileName) {
                return {};
            }
            return vertix::io::createMemoryReadFile(bytes.data(), int64_t(bytes.size()), name,
                                                    false);
        }
        bool present = true;
        std::vector<uint8_t> bytes;
    };
    vertix::Ref<CFiles> files(new CFiles());
    MemStream::SetFileSystem(files.get());
    const std::vector<uint8_t> whole = CompileRows(Row("a", 1) + Row("b", 1));
    const struct {
        const char* name;
        bool present;
        std::vector<uint8_t> bytes;
        size_t rows;
        const char* line;
    } cases[] = {
        {"missing",
         false,
         {},
         0,
         "VehicleData.bin: cannot be opened; vehicles keep their class models"},
        {"empty", true, CompileRows(""), 0,
         "VehicleData.bin: empty or damaged; vehicles keep their class models"},
        {"cut in the first row", true, std::vector<uint8_t>(whole.begin(), whole.begin() + 12), 0,
         "VehicleData.bin: empty or damaged; vehicles keep their class models"},
        {"cut in the second row", true, std::vector<uint8_t>(whole.begin(), whole.end() - 3), 1,
         "VehicleData.bin: damaged; 1 row kept"},
    };
    for (const auto& c : cases) {
        files->present = c.present;
        files->bytes = c.bytes;
        vertix::test::ScopedCapture log;
        table.Clear();
        table.Load();
        EXPECT_EQ(table.Rows().size(), c.rows) << c.name;
        EXPECT_EQ(log->linesAt(vertix::ELL_ERROR), std::vector<std::string>{c.line}) << c.name;
    }
    MemStream::SetFileSystem(nullptr);
}

// Without a readable table a car keeps its class's model (never row 0 of an
// empty table) and its variant stays unchosen.
TEST_F(VehicleDataTest, ACarWithoutATableKeepsItsClassModel) {
    CVehicle car(30003);
    ModelRecord record;
    record.fileName = "class_car.bdae";
    car.ApplyModelRecord(record);
    EXPECT_EQ(car.modelFileName, "class_car.bdae");
    EXPECT_EQ(car.variant, -1);
    car.ResetParts();
    EXPECT_FALSE(car.HasColor());
}

TEST_F(VehicleDataTest, ACarTakesItsRowsModelAndPoliceText) {
    std::vector<uint8_t> bytes = CompileRows(Row("a.bdae", 1) + Row("b.bdae", 1, "siren"));
    MemStream stream(bytes);
    ASSERT_TRUE(VehicleDataTable::Instance().Read(stream));
    CVehicle first(30003);
    CVehicle second(30003);
    ModelRecord record;
    record.fileName = "class_car.bdae";
    first.ApplyModelRecord(record);
    second.ApplyModelRecord(record);
    EXPECT_EQ(first.modelFileName, "a.bdae");
    EXPECT_EQ(second.modelFileName, "b.bdae");
    EXPECT_EQ(second.variant, 1);
    // The row's police text replaces the class's sound text.
    second.CreatePolicePart({"class_engine", "", 20.0f, 2.0f});
    EXPECT_EQ(second.GetPolicePart()->settings.soundText, "siren");
    EXPECT_EQ(second.GetPolicePart()->settings.audibleDistance, 20.0f);

    // Each spawn paints the car with one of its row's colours; the texts
    // that are not three numbers in [0, 1] leave the paint as it was.
    second.CreateDrivingPart({});
    second.CreateMotionPart({});
    const Vec3 valid[] = {Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1), Vec3(0.5f, 0.5f, 0.5f)};
    int painted = 0;
    for (int i = 0; i < 40; ++i) {
        const bool wasPainted = second.HasColor();
        const Vec3 before = second.GetColor();
        second.Spawn();
        bool known = wasPainted && second.GetColor() == before;
        for (const Vec3& c : valid) {
            known = known || (second.HasColor() && second.GetColor() == c);
        }
        EXPECT_TRUE(known || !second.HasColor());
        painted += second.HasColor() && (!wasPainted || second.GetColor() != before) ? 1 : 0;
    }
    EXPECT_GT(painted, 0);
}

TEST(VehicleColour, OnlyThreeNumbersInTheUnitRangeMakeAColour) {
    const struct {
        const char* text;
        bool ok;
        Vec3 colour;
    } cases[] = {
        {"1,0,0", true, Vec3(1, 0, 0)},
        {"0.25,0.5,0.75", true, Vec3(0.25f, 0.5f, 0.75f)},
        {"0.5,,0.5,,,0.5", true, Vec3(0.5f, 0.5f, 0.5f)},
        {",1,1,1,", true, Vec3(1, 1, 1)},
        {"1,0", false, Vec3()},
        {"1,0,0,0", false, Vec3()},
        {"1.5,0,0", false, Vec3()},
        {"-0.1,0,0", false, Vec3()},
        {"nan,0,0", false, Vec3()},
        {"", false, Vec3()},
    };
    for (const auto& c : cases) {
        Vec3 colour(-1, -1, -1);
        EXPECT_EQ(CVehicle::ParseColour(c.text, colour), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(colour, c.colour) << c.text;
        } else {
            EXPECT_EQ(colour, Vec3(-1, -1, -1)) << c.text;
        }
    }
}

// The first ".bdae" and all after it become "_anim.bdae"; a name without it
// is the animation file itself; long names are kept whole.
TEST(VehicleAnimation, FileNameFollowsTheModel) {
    const std::string longName = std::string(100, 'x') + ".bdae";
    const struct {
        std::string model;
        std::string animation;
    } cases[] = {
        {"box_car.bdae", "box_car_anim.bdae"},
        {"car.bdae.old", "car_anim.bdae"},
        {"car.bdae_2.bdae", "car_anim.bdae"},
        {"car", "car"},
        {longName, std::string(100, 'x') + "_anim.bdae"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CVehicle::AnimationFileOf(c.model), c.animation) << c.model;
    }
}

// In front at a dot product of 0 or more; with no camera nothing is; a
// camera looking at its own position sees every car rather than comparing
// a NaN.
TEST(VehicleView, InFrontOfTheCamera) {
    ObjectWorld world;
    RecordingCamera& camera = world.camera;
    CVehicle car(30003);
    camera.position = Vec3(0, 0, 0);
    camera.target = Vec3(0, 100, 0);
    const struct {
        Vec3 position;
        bool inFront;
    } cases[] = {{Vec3(0, 500, 0), true}, {Vec3(500, 0, 0), true}, {Vec3(0, -1, 0), false}};
    for (const auto& c : cases) {
        car.position = c.position;
        car.UpdateInFrontFlag();
        EXPECT_EQ(car.inFront, c.inFront) << c.position.x << "," << c.position.y;
    }
    EXPECT_FALSE(car.IsVisible());
    camera.target = camera.position;
    car.UpdateInFrontFlag();
    EXPECT_TRUE(car.inFront);
    world.manager->Services().camera = nullptr;
    car.UpdateInFrontFlag();
    EXPECT_FALSE(car.inFront);
    CCityManager::Shutdown();
}

// Wheel and shadow nodes are found below the model whatever their case;
// a missing one is skipped by every wheel operation.
TEST(VehicleModel, FindsItsNodesIgnoringCase) {
    SceneNodeRef root = MakeNode("car");
    SceneNodeRef body = MakeNode("body");
    root->addChild(body.get(), true);
    const char* const names[] = {"WHEEL01", "Wheel02", "wheel03", "Shadow"};
    for (const char* name : names) {
        SceneNodeRef node = MakeNode(name);
        body->addChild(node.get(), true);
    }
    CVehicle car(30003);
    car.sceneNode = root;
    car.FindModelNodes();
    EXPECT_EQ(car.modelNode, root);
    ASSERT_NE(car.wheels[0], nullptr);
    EXPECT_STREQ(car.wheels[1]->getName(), "Wheel02");
    EXPECT_NE(car.wheels[2], nullptr);
    EXPECT_EQ(car.wheels[3], nullptr);
    ASSERT_NE(car.shadow, nullptr);
    const vertix::core::quaternion turn(0.0f, 0.0f, 0.70710677f, 0.70710677f);
    car.SetWheelRotations(turn, vertix::core::quaternion());
    car.SetWheelsVisible(false);
    EXPECT_FALSE(car.wheels[0]->isVisible());
    EXPECT_EQ(car.GetLodLevel(), 0);
    CCityManager::Shutdown();
}

TEST(VehicleParts, PartsAreFoundOnlyOnVehicles) {
    CVehicle car(30005);
    car.CreateMotionPart({});
    CGameObject plain(20000);
    EXPECT_EQ(CVehicle::GetMotionPartOf(&car), car.GetMotionPart());
    EXPECT_EQ(CVehicle::GetDrivingPartOf(&car), nullptr);
    EXPECT_EQ(CVehicle::GetMotionPartOf(&plain), nullptr);
    EXPECT_EQ(CVehicle::GetPolicePartOf(nullptr), nullptr);
    EXPECT_FALSE(car.HasDriveObjects());
    // The driving part is linked to its car and switches it to state 1.
    car.CreateDrivingPart({});
    EXPECT_TRUE(car.HasDriveObjects());
    EXPECT_EQ(car.stateId, 1);
    CCityManager::Shutdown();
}

}  // namespace
