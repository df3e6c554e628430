/*
 * Writes small XML tables to a temporary folder, loads them through a CSettingsManager and reads
 * the values back by group, key and table. Other tests feed a CParamGroupSet from memory to check
 * how groups are replaced, found and removed. The profile tests load a table first, then flatten a
 * chain of inherited groups into "Device", which the GetDeviceProfile functions read. Those
 * functions take no manager argument and depend on the current instance, so each test keeps its
 * manager alive while it asks and lets it go before another one is made.
 */
#include "settings_manager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "capturing_logger.h"
#include "vertix/io/file_system.h"
#include "vertix/io/memory_read_file.h"

namespace {

namespace fs = std::filesystem;

// A folder of settings files under the test's temporary directory, mounted
// in a file system of its own.
class SettingsFolder : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        // The folder carries the name of the running test, so tests of this fixture do not see
        // each other's files. Without TMPDIR it is made under the working directory.
        mDir = fs::path(tmp != nullptr ? tmp : ".") /
               ("settings_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A run that was cut short may have left files here, and a stale table would be loaded
        // like a new one.
        fs::remove_all(mDir);
        fs::create_directories(mDir);
        mFileSystem = vertix::io::createFileSystem(nullptr);
        ASSERT_TRUE(mFileSystem->addFolderArchive(mDir.string().c_str(), false, false));
    }
    void TearDown() override {
        // The mount is let go before its folder is deleted. The managers are locals of the test
        // bodies, so they are already gone at this point.
        mFileSystem = nullptr;
        fs::remove_all(mDir);
    }
    void Write(const std::string& name, const std::string& text) {
        // The stream is a temporary: it is flushed and closed at the end of this statement, so a
        // load on the next line reads the whole text. Binary mode keeps line ends as written.
        std::ofstream(mDir / name, std::ios::binary) << text;
    }

    fs::path mDir;
    vertix::Ref<vertix::io::CFileSystem> mFileSystem;
};

const FixedString128& Table(const char* name) {
    static std::map<std::string, FixedString128> names;
    // The names live as long as the process, and a std::map does not move its nodes when it grows,
    // so a reference returned earlier stays valid after further names are added.
    return names.try_emplace(name, FixedString128(name)).first->second;
}

TEST_F(SettingsFolder, ReadsGroupsKindsAndTheUngroupedGroup) {
    Write("Combat.xml", R"xml(<?xml version="1.0"?>
<attributes>
  <Int name="loose" value="3"/>
  <group name="Dock">
    <float name="MaxGrabDist" value="1500.5" range="0..5000"/>
    <int name="Count" value="5"/>
  </group>
  <Group name="Other"><int name="Count" value="9"/></Group>
  <group><int name="Lost" value="1"/></group>
  <group name="Dock"><int name="Count" value="6"/></group>
  <int name="after" value="8"/>
</attributes>)xml");
    CSettingsManager manager(mFileSystem.get());
    EXPECT_EQ(CSettingsManager::GetInstance(), &manager);
    manager.LoadTable("Combat", false);
    // The table is asked for by its file name without the extension, the same name LoadTable was
    // given.
    const FixedString128& table = Table("Combat");
    int32_t count = -1;
    // The second "Dock" replaced the first wholesale.
    EXPECT_TRUE(manager.GetInt("Dock", FixedString128("Count"), count, table));
    EXPECT_EQ(count, 6);
    float dist = 1.0f;
    // MaxGrabDist stood only in the first "Dock", so it went with that group; a merge of the two
    // would have kept it. The getter answers false and leaves the 1.0 in place.
    EXPECT_FALSE(manager.GetFloat("Dock", FixedString128("MaxGrabDist"), dist, table));
    EXPECT_EQ(dist, 1.0f);
    EXPECT_TRUE(manager.GetInt("Other", FixedString128("Count"), count, table));
    EXPECT_EQ(count, 9);
    int32_t loose = 0;
    int32_t after = 0;
    EXPECT_TRUE(manager.GetInt("__UNGROUPED__", FixedString128("loose"), loose, table));
    // "loose" stands before the groups and "after" behind them; both land in the same group, so
    // closing a group returns the reader to the ungrouped one.
    EXPECT_TRUE(manager.GetInt("__UNGROUPED__", FixedString128("after"), after, table));
    EXPECT_EQ(loose, 3);
    EXPECT_EQ(after, 8);
    // A key of another group of the same table is not found.
    EXPECT_FALSE(manager.GetInt("Other", FixedString128("loose"), loose, table));
    // A group without a name is skipped with its parameters.
    int32_t lost = 0;
    // The parameter must not leak into the ungrouped group, nor into one whose name is the empty
    // text.
    EXPECT_FALSE(manager.GetInt("__UNGROUPED__", FixedString128("Lost"), lost, table));
    EXPECT_FALSE(manager.GetInt("", FixedString128("Lost"), lost, table));
}

TEST_F(SettingsFolder, KeepsTheLaterValueAndTheFourLimitsOfTheTextForm) {
    Write("T.xml", R"xml(<attributes><group name="G">
    <INT name="Count" value="4"/>
    <int name="Count" value="5"/>
    <string name="Joined" value="first:second"/>
    <string name="Called" value="f(x)"/>
    <string name="Ok" value="plain text"/>
    <bool name="One" value="1"/>
    <int value="7"/>
    <int name="NoValue"/>
    <int name="Empty" value=""/>
    <float name="EmptyF" value=""/>
    <color name="Tint" value="FF102030"/>
    </group></attributes>)xml");
    CSettingsManager manager(mFileSystem.get());
    manager.LoadTable("T", false);
    const FixedString128& table = Table("T");
    int32_t count = 0;
    EXPECT_TRUE(manager.GetInt("G", FixedString128("Count"), count, table));
    // The type name is read without regard to case, so "INT" stores 4 first and the second element
    // then overwrites it with 5.
    EXPECT_EQ(count, 5);
    std::string text;
    EXPECT_TRUE(manager.GetString("G", FixedString128("Joined"), text, table));
    // The value is cut at the colon, and the text with parentheses below is not stored at all.
    EXPECT_EQ(text, "first");
    EXPECT_FALSE(manager.GetString("G", FixedString128("Called"), text, table));
    EXPECT_TRUE(manager.GetString("G", FixedString128("Ok"), text, table));
    EXPECT_EQ(text, "plain text");
    // Starts as true so that the false read for "1" is seen to come from the table and not from an
    // untouched variable.
    bool one = true;
    EXPECT_TRUE(manager.GetBool("G", FixedString128("One"), one, table));
    EXPECT_FALSE(one);
    // An element without a value attribute stores nothing, while an empty attribute stores a fixed
    // number that is not 0, as the next checks show for int and float.
    EXPECT_FALSE(manager.GetInt("G", FixedString128("NoValue"), count, table));
    EXPECT_TRUE(manager.GetInt("G", FixedString128("Empty"), count, table));
    EXPECT_EQ(count, -1414717974);
    float f = 0;
    EXPECT_TRUE(manager.GetFloat("G", FixedString128("EmptyF"), f, table));
    EXPECT_FLOAT_EQ(f, 12345.6f);
    int32_t tint = 0;
    EXPECT_TRUE(manager.GetInt("G", FixedString128("Tint"), tint, table));
    // The text FF102030 keeps its first byte on top and swaps the second with the fourth: 10 20 30
    // becomes 30 20 10. The cast is needed because the stored int is negative.
    EXPECT_EQ(static_cast<uint32_t>(tint), 0xFF302010u);
    // A text getter on an int slot answers false and leaves the variable.
    text = "default";
    EXPECT_FALSE(manager.GetString("G", FixedString128("Count"), text, table));
    EXPECT_EQ(text, "default");
    const CParamGroupSet* set = manager.FindTable(table);
    ASSERT_NE(set, nullptr);
    EXPECT_NE(std::string(set->SourceName()).find("T.xml"), std::string::npos);
}

TEST_F(SettingsFolder, ReloadReadsTheFileAgainAndAMissingFileDropsTheTable) {
    Write("R.xml", R"(<attributes><group name="G"><int name="v" value="1"/></group></attributes>)");
    CSettingsManager manager(mFileSystem.get());
    manager.LoadTable("R", false);
    const CParamGroupSet* first = manager.FindTable(Table("R"));
    ASSERT_NE(first, nullptr);
    Write("R.xml", R"(<attributes><group name="G"><int name="v" value="2"/></group></attributes>)");
    // Without the reload flag a table that is already loaded is left alone: the same set is found
    // and the value is still 1, although the file now says 2.
    manager.LoadTable("R", false);
    int32_t value = 0;
    EXPECT_EQ(manager.FindTable(Table("R")), first);
    EXPECT_TRUE(manager.GetInt("G", FixedString128("v"), value, Table("R")));
    EXPECT_EQ(value, 1);
    manager.LoadTable("R", true);
    EXPECT_TRUE(manager.GetInt("G", FixedString128("v"), value, Table("R")));
    EXPECT_EQ(value, 2);
    fs::remove(mDir / "R.xml");
    // A forced reload does not fall back on the old values when the file is gone; a pointer from
    // FindTable must not be used across this call.
    manager.LoadTable("R", true);
    EXPECT_EQ(manager.FindTable(Table("R")), nullptr);
    // 77 appears in no file, so finding it afterwards proves that the failed read did not write to
    // the variable.
    value = 77;
    EXPECT_FALSE(manager.GetInt("G", FixedString128("v"), value, Table("R")));
    EXPECT_EQ(value, 77);
    manager.LoadTable("Missing", false);
    EXPECT_EQ(manager.FindTable(Table("Missing")), nullptr);
}

TEST(ParamGroupSetXml, AStrayGroupEndKeepsTheUngroupedParameters) {
    const std::string text =
        R"xml(<attributes><int name="a" value="1"/><group name="G"></group>)xml"
        R"xml(<int name="b" value="2"/></group><int name="c" value="3"/></attributes>)xml";
    // The file is given the string's own buffer, so the string is declared first and outlives it.
    vertix::Ref<vertix::io::IReadFile> file(new vertix::io::CMemoryReadFile(
        text.data(), static_cast<int64_t>(text.size()), "stray.xml", false));
    CParamGroupSet set;
    set.LoadFromXml(file.get());
    const CParamBlock* ungrouped = set.FindGroup("__UNGROUPED__");
    ASSERT_NE(ungrouped, nullptr);
    // "b" follows a proper group end and "c" follows the stray one; both must join "a" rather than
    // replace or lose it.
    for (const char* key : {"a", "b", "c"}) {
        EXPECT_NE(ungrouped->FindOffset(FixedString128(key)), -1) << key;
    }
    EXPECT_NE(set.FindGroup("G"), nullptr);
}

TEST(ParamGroupSetXml, ReadingAgainRemovesEarlierGroups) {
    const std::string a =
        R"(<attributes><group name="A"><int name="v" value="1"/></group></attributes>)";
    const std::string b =
        R"(<attributes><group name="B"><int name="v" value="2"/></group></attributes>)";
    CParamGroupSet set;
    vertix::Ref<vertix::io::IReadFile> fileA(
        new vertix::io::CMemoryReadFile(a.data(), static_cast<int64_t>(a.size()), "a.xml", false));
    vertix::Ref<vertix::io::IReadFile> fileB(
        new vertix::io::CMemoryReadFile(b.data(), static_cast<int64_t>(b.size()), "b.xml", false));
    set.LoadFromXml(fileA.get());
    EXPECT_NE(set.FindGroup("A"), nullptr);
    set.LoadFromXml(fileB.get());
    EXPECT_EQ(set.FindGroup("A"), nullptr);
    EXPECT_NE(set.FindGroup("B"), nullptr);
    // The ungrouped group exists even though b.xml has no parameter outside a group.
    EXPECT_NE(set.FindGroup("__UNGROUPED__"), nullptr);
    EXPECT_EQ(set.SourceName(), "b.xml");
}

// Enough groups for the name index to grow several times; groups added or
// removed through the map itself are then found (or not) as the map says.
TEST(ParamGroupSetXml, FindsEveryGroupAndFollowsChangesMadeThroughTheMap) {
    std::string text = "<attributes>";
    for (int g = 0; g < 300; ++g) {
        // Each group stores its own number, so a lookup that lands on a neighbour's block shows up
        // as a wrong value and not merely as a found group.
        text += "<group name=\"group" + std::to_string(g) + "\"><int name=\"v\" value=\"" +
                std::to_string(g) + "\"/></group>";
    }
    text += "</attributes>";
    vertix::Ref<vertix::io::IReadFile> file(new vertix::io::CMemoryReadFile(
        text.data(), static_cast<int64_t>(text.size()), "many.xml", false));
    CParamGroupSet set;
    set.LoadFromXml(file.get());
    const FixedString128 v("v");
    for (int g = 0; g < 300; ++g) {
        const CParamBlock* block = set.FindGroup("group" + std::to_string(g));
        int32_t value = -1;
        ASSERT_NE(block, nullptr) << g;
        EXPECT_TRUE(block->GetInt(v, value));
        EXPECT_EQ(value, g);
    }
    EXPECT_EQ(set.FindGroup("group300"), nullptr);
    // "group" is the beginning of all 300 names, so this fails if a lookup compares less than the
    // whole name.
    EXPECT_EQ(set.FindGroup("group"), nullptr);

    // Groups() hands out the map itself, so the set is not told of these changes. A lookup must
    // still notice them: an index entry for "group7" would otherwise lead to a destroyed block.
    set.Groups().erase("group7");
    set.Groups().try_emplace("extra");
    EXPECT_EQ(set.FindGroup("group7"), nullptr);
    EXPECT_NE(set.FindGroup("extra"), nullptr);
    EXPECT_NE(set.GetOrCreateGroup("later").UsedLength(), -1);
    EXPECT_NE(set.FindGroup("later"), nullptr);
    set.Groups().clear();
    EXPECT_EQ(set.FindGroup("group8"), nullptr);
    EXPECT_EQ(set.FindGroup("later"), nullptr);

    // Reading a file again indexes what the set holds.
    vertix::Ref<vertix::io::IReadFile> again(new vertix::io::CMemoryReadFile(
        text.data(), static_cast<int64_t>(text.size()), "many.xml", false));
    // The second read starts from the file alone: the erased "group7" is back, and "extra", which
    // only the map edit made, stays away.
    set.LoadFromXml(again.get());
    EXPECT_NE(set.FindGroup("group7"), nullptr);
    EXPECT_EQ(set.FindGroup("extra"), nullptr);
}

// Profiles: A inherits B, B inherits ios_high.
constexpr char kProfiles[] = R"(<attributes>
  <group name="ios_high">
    <int name="FPSLimit" value="33"/>
    <int name="Level" value="1"/>
    <bool name="EnemyShadowMapping" value="true"/>
  </group>
  <group name="B">
    <string name="Inherit" value="ios_high"/>
    <int name="Level" value="2"/>
    <float name="QJ_Ratio" value="0.5"/>
  </group>
  <group name="A">
    <string name="Inherit" value="B"/>
    <int name="Level" value="3"/>
  </group>
  <group name="Loop1"><string name="Inherit" value="Loop2"/><int name="Level" value="11"/></group>
  <group name="Loop2"><string name="Inherit" value="Loop1"/><int name="Level" value="12"/>
    <int name="Only2" value="2"/></group>
  <group name="Broken"><string name="Inherit" value="Nowhere"/><int name="Level" value="5"/></group>
  <group name="IntInherit"><int name="Inherit" value="1094795585"/><int name="Level" value="6"/></group>
  <group name="Device"><int name="FromFile" value="4"/><int name="Level" value="99"/></group>
</attributes>)";

TEST_F(SettingsFolder, ProfilesFlattenTheInheritChain) {
    Write("DeviceProfile.xml", kProfiles);
    struct Case {
        const char* profile;
        int32_t level;
        int32_t fps;
        float ratio;
    };
    // For "A" the chain is written from the farthest ancestor down: Level becomes 1, then 2, then
    // 3, while FPSLimit 33 and QJ_Ratio 0.5 come through from the groups that set them. A 0 for
    // fps or ratio is the default passed below and means that no group of the chain has the key.
    const Case cases[] = {
        {"A", 3, 33, 0.5f},             // ios_high, then B, then A
        {"UnknownPhone", 1, 33, 0.0f},  // falls back to ios_high
        {"Loop1", 11, 0, 0.0f},         // cycle back to the start
        {"Broken", 5, 0, 0.0f},         // parent missing: the chain ends
        {"IntInherit", 6, 0, 0.0f},     // a non-text Inherit names no parent
    };
    for (const Case& c : cases) {
        // A new manager for each case: ApplyProfile writes into "Device", so values of the
        // previous profile would otherwise remain there and hide a missing key.
        CSettingsManager manager(mFileSystem.get());
        manager.LoadAllTables();
        manager.ApplyProfile("DeviceProfile", c.profile, "Device");
        static const FixedString128 kLevel("Level");
        static const FixedString128 kFps("FPSLimit");
        static const FixedString128 kRatio("QJ_Ratio");
        static const FixedString128 kFromFile("FromFile");
        // The file gives "Device" a Level of 99, so this also shows that the chain overwrites what
        // the group already held.
        EXPECT_EQ(GetDeviceProfileInt(kLevel, -1), c.level) << c.profile;
        EXPECT_EQ(GetDeviceProfileInt(kFps, 0), c.fps) << c.profile;
        EXPECT_FLOAT_EQ(GetDeviceProfileFloat(kRatio, 0.0f), c.ratio) << c.profile;
        // Values the file put in "Device" stay unless a level sets them.
        EXPECT_EQ(GetDeviceProfileInt(kFromFile, 0), 4) << c.profile;
    }
    CSettingsManager manager(mFileSystem.get());
    manager.LoadTable("DeviceProfile", false);
    manager.ApplyProfile("DeviceProfile", "Loop1", "Device");
    // Only Loop2 has this key, so the cycle is cut after the parent was read, not before.
    EXPECT_EQ(GetDeviceProfileInt(FixedString128("Only2"), 0), 2);
    // Inherit is copied like other keys. Loop1 is written last, so its own parent name is the one
    // that stays.
    EXPECT_EQ(GetDeviceProfileString(FixedString128("Inherit"), ""), "Loop2");
}

TEST_F(SettingsFolder, WithoutAProfileEveryDeviceKeyKeepsItsDefault) {
    Write(
        "DeviceProfile.xml",
        R"(<attributes><group name="phone"><int name="FPSLimit" value="3"/></group></attributes>)");
    CSettingsManager manager(mFileSystem.get());
    manager.LoadAllTables();
    manager.ApplyProfile("DeviceProfile", "other", "Device");
    // The file has neither "other" nor "ios_high" to fall back on, so nothing is copied and the
    // target group is not even made.
    EXPECT_EQ(manager.FindBlock("Device", Table("DeviceProfile")), nullptr);
    EXPECT_EQ(GetDeviceProfileInt(FixedString128("FPSLimit"), 0), 0);
    EXPECT_EQ(GetDeviceProfileString(FixedString128("TexturePolicy"), "TexturePolicy.xml"),
              "TexturePolicy.xml");
    EXPECT_TRUE(GetDeviceProfileBool(FixedString128("Phys_MultiThreaded"), true));
    EXPECT_FLOAT_EQ(GetDeviceProfileFloat(FixedString128("FovReductionMoveBackAmount"), 80.0f),
                    80.0f);
}

TEST(SettingsManager, InstanceIsClearedAndTablesMadeByApplyProfile) {
    {
        // The inner block ends the manager's life before the checks that follow it, which need its
        // destructor to have cleared the instance.
        CSettingsManager manager;
        // No file system: nothing loads, but a profile on a missing table
        // makes an empty entry and writes nothing.
        manager.LoadAllTables();
        manager.ApplyProfile("DeviceProfile", "x", "Device");
        ASSERT_NE(manager.FindTable(FixedString128("DeviceProfile")), nullptr);
        EXPECT_EQ(manager.FindBlock("Device", FixedString128("DeviceProfile")), nullptr);
    }
    EXPECT_EQ(CSettingsManager::GetInstance(), nullptr);
    // With no manager there is no profile to ask, and the caller's 17 comes back.
    EXPECT_EQ(GetDeviceProfileInt(FixedString128("FPSLimit"), 17), 17);
}

// A key the device profile lacks is named once, with the caller's default
// kept; a key it has is never named; without a manager nothing is said.
TEST_F(SettingsFolder, AMissingDeviceKeyIsNamedOnce) {
    Write(
        "DeviceProfile.xml",
        R"(<attributes><group name="Device"><int name="FPSLimit" value="3"/></group></attributes>)");
    vertix::Ref<vertix::test::CapturingLogger> logger(new vertix::test::CapturingLogger());
    vertix::setLogger(logger.get());
    {
        // The manager lives in a block of its own so that the request after it is made with the
        // logger still set but no instance left.
        CSettingsManager manager(mFileSystem.get());
        manager.LoadAllTables();
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(GetDeviceProfileInt(FixedString128("FPSLimit"), 0), 3);
            // These key names are used by no other test here, so their single warning cannot have
            // been spent earlier in the process.
            EXPECT_EQ(GetDeviceProfileInt(FixedString128("WarnOnceMissingA"), 7), 7);
            EXPECT_EQ(GetDeviceProfileString(FixedString128("WarnOnceMissingB"), "x"), "x");
        }
    }
    EXPECT_EQ(GetDeviceProfileBool(FixedString128("WarnOnceMissingC"), true), true);
    vertix::setLogger(nullptr);
    const std::vector<std::string> warnings = logger->linesAt(vertix::ELL_WARNING);
    // Three rounds ask for two missing keys, six requests in all, yet leave two lines; "FPSLimit"
    // and the request without a manager add none.
    ASSERT_EQ(warnings.size(), 2u) << logger->all();
    EXPECT_NE(warnings[0].find("\"WarnOnceMissingA\""), std::string::npos);
    EXPECT_NE(warnings[1].find("\"WarnOnceMissingB\""), std::string::npos);
}

}  // namespace
