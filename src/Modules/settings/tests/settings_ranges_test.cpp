/*
 * Checks that numbers read from settings tables are held to the ranges of one shared list of rows,
 * and that each change prints one line. The first tests call the clamp and the range pass directly
 * on blocks built in memory. The others write XML files, or take the shipped ones, and load them,
 * since the reader applies the ranges itself. Printed captures the console around a call, so what
 * was stored and what was reported can be compared. Values have to be clamped during the load,
 * before a profile is applied or a module asks for them.
 */
#include "settings_ranges.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "kqf/console.h"
#include "param_block.h"
#include "param_group_set.h"
#include "settings_manager.h"
#include "vertix/io/file_system.h"

namespace {

namespace fs = std::filesystem;

// What the console printed while `run` ran.
template <typename Run>
std::string Printed(Run run) {
    // Both setters return the previous state, which is put back at the end so that a test leaves
    // the console as it found it. The console is pointed at stdout because that is the stream
    // gtest captures.
    const bool wasEnabled = kqf::Console::SetEnabled(true);
    FILE* previous = kqf::Console::SetOutputStream(stdout);
    ::testing::internal::CaptureStdout();
    run();
    // The text is collected before the stream is changed back; this also ends the capture, so
    // calls to Printed can follow one another but not nest.
    const std::string out = ::testing::internal::GetCapturedStdout();
    kqf::Console::SetOutputStream(previous);
    kqf::Console::SetEnabled(wasEnabled);
    return out;
}

// A row without a group is not bound to one, so a name has to be chosen to test it with; the
// lookup in the first test confirms that it leads back to the row.
const char* GroupOf(const SSettingRange& row) {
    return row.group != nullptr ? row.group : "simulator";
}

// A row without a key covers keys that have no row of their own, so this name must not be one that
// the list spells out.
const char* KeyOf(const SSettingRange& row) {
    return row.key != nullptr ? row.key : "SomeOtherValue";
}

// Every row of the table, at each extreme, set in a group of its table and
// read back after the reader has held the group to its ranges: the value
// used is inside the range (never a NaN or an infinity), a value inside it is
// kept as it is, and each value changed has its one line.
TEST(SettingRanges, EveryFieldAtItsExtremesIsReadInsideItsRange) {
    size_t count = 0;
    const SSettingRange* rows = SettingRangeRows(&count);
    ASSERT_GT(count, 2u);
    const double extremes[] = {0.0,
                               -1.0,
                               2147483647.0,
                               -2147483648.0,
                               1.0e38,
                               std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity()};
    for (size_t i = 0; i < count; ++i) {
        const SSettingRange& row = rows[i];
        SCOPED_TRACE(std::string(row.table) + " " + KeyOf(row));
        // The clamp can only return a value inside the range if the row itself is in order, so a
        // bad row stops the test before its results are judged.
        ASSERT_LE(row.min, row.max);
        ASSERT_GE(row.fallback, row.min);
        ASSERT_LE(row.fallback, row.max);
        // Compares addresses, not contents: the lookup has to reach this very row. A row hidden
        // behind another that covers the same names fails here, even if both hold the same
        // numbers.
        EXPECT_EQ(&FindSettingRange(row.table, GroupOf(row), KeyOf(row), row.type), &row);
        for (const double given : extremes) {
            SCOPED_TRACE(given);
            bool outside = false;
            const double used = ClampSetting(row, given, &outside);
            ASSERT_TRUE(std::isfinite(used));
            EXPECT_GE(used, row.min);
            EXPECT_LE(used, row.max);
            // Comparisons with a NaN are false, so a NaN counts as outside without a test of its
            // own.
            const bool inside = given >= row.min && given <= row.max;
            EXPECT_EQ(outside, !inside);
            if (inside) {
                EXPECT_EQ(used, row.type == SettingType::kInt ? std::trunc(given) : given);
            } else if (std::isnan(given)) {
                // A NaN lies on neither side of the range, so it gets the row's fallback, while
                // the infinities go to the nearer end like other numbers.
                EXPECT_EQ(used, row.fallback);
            } else {
                EXPECT_EQ(used, given < row.min ? row.min : row.max);
            }

            // The same value in a table, through the reader.
            CParamGroupSet set;
            CParamBlock& block = set.GetOrCreateGroup(GroupOf(row));
            const FixedString128 key(KeyOf(row));
            // Converting a double that does not fit an int32_t is undefined, so for int rows 1e38,
            // the infinities and the NaN are tried on the clamp alone.
            const bool representable = row.type == SettingType::kFloat ||
                                       (given >= -2147483648.0 && given <= 2147483647.0);
            if (!representable) {
                continue;
            }
            if (row.type == SettingType::kInt) {
                block.SetInt(key, static_cast<int32_t>(given));
            } else {
                block.SetFloat(key, static_cast<float>(given));
            }
            int32_t changed = -1;
            const std::string out = Printed([&] { changed = ApplySettingRanges(row.table, set); });
            // The expectation starts from what the slot holds, not from the double in the list. As
            // a float, 2147483647 becomes 2147483648, so judging the original number could give
            // another answer at the edge of a range.
            const double stored = row.type == SettingType::kInt
                                      ? static_cast<double>(static_cast<int32_t>(given))
                                      : static_cast<double>(static_cast<float>(given));
            bool storedOutside = false;
            const double expected = ClampSetting(row, stored, &storedOutside);
            // The block holds one value, so the pass reports one change or none.
            EXPECT_EQ(changed, storedOutside ? 1 : 0);
            // The key is searched with the space that follows it in the message, so a longer key
            // that begins alike does not count.
            EXPECT_EQ(out.find(std::string(KeyOf(row)) + " ") != std::string::npos, storedOutside)
                << out;
            if (row.type == SettingType::kInt) {
                int32_t value = 0;
                ASSERT_TRUE(set.FindGroup(GroupOf(row))->GetInt(key, value));
                EXPECT_EQ(value, static_cast<int32_t>(expected));
            } else {
                float value = 0.0f;
                ASSERT_TRUE(set.FindGroup(GroupOf(row))->GetFloat(key, value));
                // The clamp works in double and the slot holds a float, so the expected value is
                // narrowed the same way before an exact comparison.
                EXPECT_EQ(value, static_cast<float>(expected));
            }
        }
    }
}

// A vector's components are floats of the table like any other.
TEST(SettingRanges, AVectorsComponentsAreHeldOneByOne) {
    CParamGroupSet set;
    // One component for each outcome: a NaN that takes the fallback, a number that stays, and one
    // below the minimum.
    const float given[3] = {std::numeric_limits<float>::quiet_NaN(), 5.0f, -1.0e38f};
    set.GetOrCreateGroup("Camera").SetFloats(FixedString128("Offset"), kParamVector3d, given, 3);
    std::string out;
    // The count is of components, not of slots: one vector gives 2 here because its middle
    // component is kept.
    out = Printed([&] { EXPECT_EQ(ApplySettingRanges("CameraSettings", set), 2); });
    const uint8_t* payload = set.FindGroup("Camera")->FindPayload(FixedString128("Offset"));
    ASSERT_NE(payload, nullptr);
    float used[3];
    // The payload is raw bytes of the block, so the floats are copied out instead of being read
    // through a cast pointer.
    std::memcpy(used, payload, sizeof(used));
    EXPECT_EQ(used[0], 0.0f);
    EXPECT_EQ(used[1], 5.0f);
    EXPECT_EQ(used[2], -1.0e6f);
    EXPECT_NE(out.find("[settings] CameraSettings Camera/Offset nan is outside -1e+06 to 1e+06: "
                       "0 is used"),
              std::string::npos)
        << out;
}

class SettingsFiles : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        // The tests of this fixture share one folder name. They run one after another within the
        // process, and the folder is emptied before and after each of them.
        mDir = fs::path(tmp != nullptr ? tmp : ".") / "settings_ranges_files";
        fs::remove_all(mDir);
        fs::create_directories(mDir);
    }
    void TearDown() override { fs::remove_all(mDir); }
    vertix::Ref<vertix::io::CFileSystem> Mount(const fs::path& folder) {
        vertix::Ref<vertix::io::CFileSystem> files = vertix::io::createFileSystem(nullptr);
        // An EXPECT, because the ASSERT macros return without a value and can only stand in a
        // function that returns void.
        EXPECT_TRUE(files->addFolderArchive(folder.string().c_str(), false, false));
        return files;
    }
    fs::path mDir;
};

// The three values that broke a level, as a profile and a level table give
// them: the profile's pool and camera come out of the table clamped, with a
// line naming each field and the value used.
TEST_F(SettingsFiles, AProfilesHostileValuesAreClampedWhenTheTableIsRead) {
    std::ofstream(mDir / "DeviceProfile.xml") << R"(<attributes>
  <group name="ios_high"><int name="Vehicle_VehiclePoolCount" value="0"/>
    <float name="FovReductionFactorGround" value="1"/></group>
  <group name="simulator"><string name="Inherit" value="ios_high"/>
    <int name="Vehicle_VehiclePoolCount" value="2000000000"/>
    <float name="FovReductionMoveBackAmount" value="1e38"/>
    <float name="FovReductionFactorAir" value="1e39"/>
    <int name="NPC_PedestrianPoolSize" value="-1"/></group>
</attributes>)";
    std::ofstream(mDir / "LevelSettings.xml") << R"(<attributes>
  <group name="NPC"><int name="NpcSpawnInterval" value="-5"/></group>
  <group name="FogOfWar"><float name="UnitSize" value="0"/></group>
</attributes>)";
    vertix::Ref<vertix::io::CFileSystem> files = Mount(mDir);
    CSettingsManager manager(files.get());
    // Only the loads are captured. The lines must therefore come from reading the tables; the
    // profile is applied afterwards, from values that are already clamped.
    const std::string out = Printed([&] {
        manager.LoadTable("DeviceProfile", true);
        manager.LoadTable("LevelSettings", true);
    });
    manager.ApplyProfile("DeviceProfile", "simulator", "Device");
    for (const char* line :
         {"[settings] device profile simulator/Vehicle_VehiclePoolCount 2000000000 is outside 0 "
          "to 128: 128 is used",
          "[settings] device profile simulator/FovReductionMoveBackAmount 1e+38 is outside 0 to "
          "400: 400 is used",
          "[settings] device profile simulator/FovReductionFactorAir 3.40282e+38 is outside 0.5 "
          "to 1.5: 1.5 is used",
          "[settings] device profile simulator/NPC_PedestrianPoolSize -1 is outside 0 to 256: 0 "
          "is used",
          "[settings] LevelSettings NPC/NpcSpawnInterval -5 is outside 0 to 600000: 0 is used",
          "[settings] LevelSettings FogOfWar/UnitSize 0 is outside 1 to 1e+06: 1 is used"}) {
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    }
    // The defaults of -7 lie outside the ranges named above, so a missing key cannot pass for a
    // clamped one. The pool count shows the profile's own 2000000000, clamped to 128, winning over
    // the 0 it inherits.
    EXPECT_EQ(GetDeviceProfileInt(FixedString128("Vehicle_VehiclePoolCount"), -7), 128);
    EXPECT_EQ(GetDeviceProfileFloat(FixedString128("FovReductionMoveBackAmount"), -7.0f), 400.0f);
    // 1e39 is too large for a float and is read as the largest one, 3.40282e+38, as the message
    // shows; the clamp then brings it to 1.5.
    EXPECT_EQ(GetDeviceProfileFloat(FixedString128("FovReductionFactorAir"), -7.0f), 1.5f);
    // "simulator" does not set this key: the 1 comes from "ios_high" and is already inside its
    // range, so it passes through unchanged.
    EXPECT_EQ(GetDeviceProfileFloat(FixedString128("FovReductionFactorGround"), -7.0f), 1.0f);
    EXPECT_EQ(GetDeviceProfileInt(FixedString128("NPC_PedestrianPoolSize"), -7), 0);
    EXPECT_EQ(RequiredSettingInt("LevelSettings", "NPC", "NpcSpawnInterval"), 0);
}

// The files modules read themselves (the texture policies, the light
// manager, the compositor, the scene manager, the trails, the factory and
// render settings, the material tables) go through the same table as they
// are read, whatever module reads them: one hostile value of each family is
// read back inside its range, with the one line that names it.
TEST_F(SettingsFiles, EveryFileAModuleReadsItselfIsHeldToItsRanges) {
    struct Case {
        const char* file;
        const char* element;  // the value's line in the file
        const char* group;
        const char* key;
        // Held as a float for int rows too; the whole numbers used there, 384 and 0, are exact in
        // a float. For a vector it is the first component.
        float used;
        const char* line;
    };
    const Case cases[] = {
        {"TexturePolicy.xml", R"(<int name="MemoryPoolSize" value="2000000000"/>)", "DefaultPolicy",
         "MemoryPoolSize", 384,
         "[settings] TexturePolicy DefaultPolicy/MemoryPoolSize 2000000000 is outside -2147483648 "
         "to 384: 384 is used"},
        {"TexturePolicyLow.xml", R"(<int name="MipmapCountToSkip" value="-1"/>)", "DefaultPolicy",
         "MipmapCountToSkip", 0,
         "[settings] TexturePolicyLow DefaultPolicy/MipmapCountToSkip -1 is outside 0 to 15: 0 is "
         "used"},
        {"TexturePolicy.xml", R"(<float name="Anisotropy" value="1e38"/>)", "Policy_UI",
         "Anisotropy", 16,
         "[settings] TexturePolicy Policy_UI/Anisotropy 1e+38 is outside 1 to 16: 16 is used"},
        {"Compositor.xml", R"(<vector2d name="TargetSize" value="1e38,64"/>)", "PP_Blur",
         "TargetSize", 4096,
         "[settings] Compositor PP_Blur/TargetSize 1e+38 is outside 1 to 4096: 4096 is used"},
        {"Compositor.xml", R"(<vector4d name="RenderSize" value="1e9,0,64,64"/>)", "PP_Final",
         "RenderSize", 32768,
         "[settings] Compositor PP_Final/RenderSize 1e+09 is outside -32768 to 32768: 32768 is "
         "used"},
        {"LightManager.xml", R"(<float name="SunIntensity" value="-5"/>)", "DayTime_06",
         "SunIntensity", 0,
         "[settings] LightManager DayTime_06/SunIntensity -5 is outside 0 to 16: 0 is used"},
        {"SceneManager.xml", R"(<float name="ClearDepth" value="-1e38"/>)", "ESNL_GENERIC",
         "ClearDepth", -1.0e6f,
         "[settings] SceneManager ESNL_GENERIC/ClearDepth -1e+38 is outside -1e+06 to 1e+06: "
         "-1e+06 is used"},
        {"BC.xml", R"(<float name="BCP_Width" value="1e37"/>)", "Trail", "BCP_Width", 1.0e6f,
         "[settings] BC Trail/BCP_Width 1e+37 is outside -1e+06 to 1e+06: 1e+06 is used"},
        {"RenderSettings.xml", R"(<float name="Gamma" value="3e38"/>)", "Shader", "Gamma", 1.0e6f,
         "[settings] RenderSettings Shader/Gamma 3e+38 is outside -1e+06 to 1e+06: 1e+06 is used"},
        {"MaterialParams.xml", R"(<vector4d name="Tint" value="-3e38,1,1,1"/>)", "Water", "Tint",
         -1.0e6f,
         "[settings] MaterialParams Water/Tint -3e+38 is outside -1e+06 to 1e+06: -1e+06 is "
         "used"},
    };
    for (const Case& c : cases) {
        // Two file names occur twice in the list. Opening the stream cuts the old file to nothing,
        // so each case reads only its own element.
        std::ofstream(mDir / c.file) << "<attributes><group name=\"" << c.group << "\">"
                                     << c.element << "</group></attributes>";
        // The folder is mounted again after each write, so a case does not depend on what an
        // earlier mount saw.
        vertix::Ref<vertix::io::CFileSystem> files = Mount(mDir);
        vertix::Ref<vertix::io::IReadFile> file = files->createAndOpenFile(c.file);
        ASSERT_NE(file, nullptr) << c.file;
        CParamGroupSet set;
        // No manager takes part: LoadFromXml alone has to apply the ranges, and the messages name
        // the table after the file without its extension.
        const std::string out = Printed([&] { set.LoadFromXml(file.get()); });
        // The line end is part of the search, so the message must stop after "is used" and not
        // merely contain the text.
        EXPECT_NE(out.find(std::string(c.line) + "\n"), std::string::npos) << c.line << "\n" << out;
        const CParamBlock* block = set.FindGroup(c.group);
        ASSERT_NE(block, nullptr) << c.file;
        const uint8_t* payload = block->FindPayload(FixedString128(c.key));
        ASSERT_NE(payload, nullptr) << c.key;
        const auto entry = block->Keys().find(FixedString128(c.key));
        ASSERT_NE(entry, block->Keys().end()) << c.key;
        // Ints and floats both take four bytes, so the stored type decides how to read them; the
        // same bytes read as the other type would give a meaningless number.
        if (block->TypeAt(entry->second) == kParamInt) {
            int32_t whole = 0;
            std::memcpy(&whole, payload, sizeof(whole));
            EXPECT_EQ(whole, static_cast<int32_t>(c.used)) << c.key;
        } else {
            float value = 0.0f;
            // For a vector this reads the first component, the one given out of range: "1e38,64"
            // must leave 4096 there.
            std::memcpy(&value, payload, sizeof(value));
            EXPECT_EQ(value, c.used) << c.key;
        }
    }
}

// Every numeric value of every settings file the game ships is inside its
// range: the reader changes none of them, so the ranges cost the shipped
// game nothing.
TEST_F(SettingsFiles, NoShippedValueIsOutsideItsRange) {
    // The folder is fixed when the test is built, and the files in it are only read; the temporary
    // folder of the fixture stays empty here.
    const fs::path shipped = fs::path(KQ_DEMO_SETTINGS_DIR);
    vertix::Ref<vertix::io::CFileSystem> files = Mount(shipped);
    CSettingsManager manager(files.get());
    size_t tables = 0;
    size_t values = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(shipped)) {
        // Other files in the folder are no tables; for the rest the name without its extension is
        // the table name.
        if (entry.path().extension() != ".xml") {
            continue;
        }
        const std::string name = entry.path().stem().string();
        const std::string out = Printed([&] { manager.LoadTable(name.c_str(), true); });
        // A clamped value prints a line with this tag, so output without it means that the load
        // changed nothing.
        EXPECT_EQ(out.find("[settings]"), std::string::npos) << name << "\n" << out;
        const CParamGroupSet* set = manager.FindTable(FixedString128(name));
        // A table that did not load would print nothing either, so the silence above only counts
        // once the table is found.
        ASSERT_NE(set, nullptr) << name;
        ++tables;
        for (const auto& [group, block] : set->Groups()) {
            for (const auto& [key, offset] : block.Keys()) {
                const uint32_t type = block.TypeAt(offset);
                // Adds 1 for a numeric slot, a vector counting once whatever its size. The
                // comparison relies on the vector type numbers from 2d to 4d lying next to each
                // other.
                values += type == kParamInt || type == kParamFloat ||
                          (type >= kParamVector2d && type <= kParamVector4d);
            }
        }
    }
    // Guards against a folder with few or no tables, for which the loop would pass without having
    // checked much.
    EXPECT_GE(tables, 30u);
    // The shipped tables hold over a thousand numbers; a reader that found
    // none would pass the check above for nothing.
    EXPECT_GT(values, 1000u);
}

}  // namespace
