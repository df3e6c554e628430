// The manager's class library and tables loaded from files, the grid from
// the level's settings, creation by type id from the library and the quest
// data of a level's objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "attribute_records.h"
#include "capturing_logger.h"
#include "city_manager.h"
#include "city_objects.h"
#include "kqtools/objlib_source.h"
#include "kqtools/record_writer.h"
#include "mem_stream.h"
#include "object_manager.h"
#include "quest_manager.h"
#include "quest_objects.h"
#include "settings_manager.h"
#include "vertix/io/file_system.h"
#include "vertix/io/read_file.h"

namespace {

// A file system whose files lie in memory.
class ManagerFileSystem : public vertix::io::CFileSystem {
public:
    ManagerFileSystem() : vertix::io::CFileSystem(nullptr) {}
    // A name is looked up exactly as given, extension included, and one that is not in the map
    // answers null, which is how a test plays a file that does not exist. The returned file is
    // made over the map's own bytes, so an entry has to be replaced before a load and not while a
    // file on it is still open.
    vertix::Ref<vertix::io::IReadFile> createAndOpenFile(const char* name) override {
        const auto found = files.find(name);
        if (found == files.end()) {
            return nullptr;
        }
        return vertix::io::createMemoryReadFile(found->second.data(), found->second.size(), name,
                                                false);
    }
    // Tests change entries between two loads to put another library or settings file in place
    // under the same name.
    std::map<std::string, std::vector<uint8_t>> files;
};

// The fixture turns this text into three binary tables. The damage row is found under 77, its
// eleventh value, and its first column is 1, so a lookup that took the wrong column as key would
// find nothing.
const char* const kManagerLibrary = R"(
class Crate 70010
  values 4
  attribute CPlacementRecord instance { -1 10 20 30 0 0 0 1 1 1 true true true 0 0 }
  attribute CObjectNamesRecord class { NoneQuest NoneCondition "" crate -1 }
end
class PathNode 120002
  attribute CAttributeRecord284586169 class { 1 2 -1 4 5 6 -1 8 1 1.5 10 }
end
class QuestGiver 140015
  attribute CPlacementRecord instance { -1 0 0 0 0 0 0 1 1 1 true true true 0 0 }
  attribute CLevelQuestRecord instance {
    a b c d e f g 1 2 3 4 [ x ] [ y z ] 6 true false 7 8 9 [ ] 10 [ ] }
  attribute CObjectNamesRecord class { NoneQuest NoneCondition "" giver -1 }
end
number Answer 42 7
damage 1 2 3 4 5 6 7 8 9 10 77 12 13 14
)";

std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The size comes in as text and not as a number, so that a test can also send "nan" or "0.5"
// through the settings parser.
std::string GridSettings(const char* size) {
    return std::string("<?xml version=\"1.0\"?>\n<attributes><group name=\"Grid\">") +
           "<float name=\"Size\" value=\"" + size + "\"/>" +
           "<float name=\"StartX\" value=\"-10000\"/><float name=\"EndX\" value=\"10000\"/>" +
           "<float name=\"StartY\" value=\"-5000\"/><float name=\"EndY\" value=\"5000\"/>" +
           "</group></attributes>\n";
}

class ManagerLibraryTest : public ::testing::Test {
protected:
    // The members are initialised in the order of their declaration: the file system exists before
    // the reference to it and before the settings manager that takes its address.
    ManagerLibraryTest() : filesRef(new ManagerFileSystem()), files(*filesRef), settings(&files) {
        kqtools::ObjlibSource source;
        std::string error;
        // A constructor cannot use the ASSERT macros, which return from the function, so a parse
        // error is reported and construction goes on.
        EXPECT_TRUE(kqtools::ParseObjlibSource(kManagerLibrary, source, error)) << error;
        files.files["gol.bin"] = kqtools::WriteClassLibrary(source);
        files.files["GameObjectAttributeNum.bin"] = kqtools::WriteObjectNumbers(source);
        files.files["ObjDamageInfo.bin"] = kqtools::WriteDamageInfos(source);
        // The setting is static: it reaches the loads inside the managers without being passed to
        // them, and it would outlast the fixture if the destructor did not take it back.
        MemStream::SetFileSystem(&files);
    }
    // The body runs before the members are destroyed, so the static pointer is cleared while the
    // file system it names still exists.
    ~ManagerLibraryTest() override {
        MemStream::SetFileSystem(nullptr);
        // A path node's hand-over makes the city manager.
        CCityManager::Shutdown();
    }

    // The settings manager holds a counted reference to its file system.
    vertix::Ref<ManagerFileSystem> filesRef;
    ManagerFileSystem& files;
    // Declared last and so destroyed first, while filesRef still holds the file system.
    CSettingsManager settings;
};

TEST_F(ManagerLibraryTest, LoadsTheLibraryTheTablesAndTheGrid) {
    // The settings table has to be in place before the manager loads; the manager is not handed
    // the settings manager.
    files.files["LevelSettings.xml"] = Bytes(GridSettings("2500.9"));
    settings.LoadTable("LevelSettings", true);
    CGameObjectManager manager;
    manager.LoadClassLibrary();
    manager.LoadTables();
    EXPECT_EQ(manager.GetTypeIdByName("Crate"), 70010);
    EXPECT_EQ(manager.GetTypeIdByName("Nobody"), -1);
    EXPECT_EQ(manager.GetClassName(120002), "PathNode");
    EXPECT_EQ(manager.GetClassName(5), "");
    EXPECT_EQ(manager.FindByKey(42)->value, 7);
    EXPECT_EQ(manager.FindByKey(1)->name, "Answer");
    EXPECT_EQ(manager.FindDamageInfo(77)->columns[0], 1);
    // The cell size is truncated toward zero.
    EXPECT_EQ(manager.Grid().cellSize, 2500);
    EXPECT_EQ(manager.Grid().minX, -10000.0f);
    EXPECT_EQ(manager.Grid().maxY, 5000.0f);
    // After clearing, a name that was known answers -1, the same as a name the library does not
    // have.
    manager.ClearClassLibrary();
    EXPECT_EQ(manager.GetTypeIdByName("Crate"), -1);
}

TEST_F(ManagerLibraryTest, MissingFilesAndSettingsLeaveDefaults) {
    // Removes the three tables the fixture put in; no settings table was loaded either.
    files.files.clear();
    CGameObjectManager manager;
    // The default is asked from the manager and not written here as a number, so the test holds
    // whatever the default is.
    const int32_t cellSize = manager.Grid().cellSize;
    manager.LoadClassLibrary();
    manager.LoadTables();
    EXPECT_EQ(manager.FindByKey(1), nullptr);
    EXPECT_EQ(manager.FindDamageInfo(1), nullptr);
    EXPECT_TRUE(manager.Library().attributes.empty());
    EXPECT_EQ(manager.Grid().cellSize, cellSize);
}

// A library of another kind or version leaves the one loaded as it was, and
// one error line says which file and why.
TEST_F(ManagerLibraryTest, AForeignLibraryIsRefusedWithOneLine) {
    CGameObjectManager manager;
    // A good library goes in first; without it, a library left as it was could not be told from an
    // empty one.
    manager.LoadClassLibrary();
    ASSERT_EQ(manager.GetTypeIdByName("Crate"), 70010);
    const std::vector<uint8_t> good = files.files["gol.bin"];
    // The words are little-endian: 4F 47 is the magic 0x474F and 03 00 is version 3.
    const uint8_t header[] = {0x4F, 0x47, 0x03, 0x00};
    // The header is searched for instead of taken at a fixed offset. If it is not found, the
    // offset equals the size and the assertion below ends the test before a byte is patched.
    const auto at =
        size_t(std::search(good.begin(), good.end(), header, header + 4) - good.begin());
    ASSERT_LT(at, good.size());
    std::vector<uint8_t> magic = good;
    // 'X' is 0x58 and replaces the low byte, so 0x474F becomes 0x4758, the number in the expected
    // line.
    magic[at] = 'X';
    std::vector<uint8_t> version = good;
    // Two bytes past the magic lies the low byte of the version, so 3 becomes 4 while the magic
    // stays right.
    version[at + 2] = 4;
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* line;
    } cases[] = {
        {"magic", magic,
         "gol.bin: magic 0x4758 is not a class library's (0x474F); the class library is left as "
         "it was"},
        {"version", version,
         "gol.bin: version 4, this game reads version 3; the class library is left as it was"},
        {"short",
         {0x4F, 0x47},
         "gol.bin: shorter than its header; the class library is left as it was"},
    };
    for (const auto& c : cases) {
        files.files["gol.bin"] = c.bytes;
        // A new capture in each round holds the lines of that load alone, and comparing the whole
        // list makes a second error line fail too.
        vertix::test::ScopedCapture log;
        manager.LoadClassLibrary();
        EXPECT_EQ(log->linesAt(vertix::ELL_ERROR), std::vector<std::string>{c.line}) << c.name;
        EXPECT_EQ(manager.GetTypeIdByName("Crate"), 70010) << c.name;
    }
}

TEST_F(ManagerLibraryTest, ACellSizeBelowOneIsRefused) {
    // The texts fail in different ways: 0.5 would truncate to a cell size of 0, and nan compares
    // false with every number, so a plain size < 1 check would let it through.
    for (const char* size : {"0", "0.5", "-100", "nan"}) {
        files.files["LevelSettings.xml"] = Bytes(GridSettings(size));
        settings.LoadTable("LevelSettings", true);
        CGameObjectManager manager;
        const int32_t cellSize = manager.Grid().cellSize;
        // The cell count is compared as well, so a refused size may not leave the grid changed in
        // part.
        const int32_t cells = manager.Grid().CellCount();
        manager.LoadTables();
        EXPECT_EQ(manager.Grid().cellSize, cellSize) << size;
        EXPECT_EQ(manager.Grid().CellCount(), cells) << size;
    }
}

TEST_F(ManagerLibraryTest, CreatesByTypeIdWithTheClassRecords) {
    CGameObjectManager manager;
    manager.LoadClassLibrary();
    CGameObject* crate = manager.CreateObject(70010);
    ASSERT_NE(crate, nullptr);
    EXPECT_EQ(crate->typeId, 70010);
    // The class's placement starts with the id -1 and goes on with the position 10 20 30; no
    // stream is given, so these class values are used.
    EXPECT_EQ(crate->position, Vec3(10, 20, 30));
    EXPECT_EQ(crate->names[3].c_str(), "crate");

    // A path node kept after loading reads its node record: the ids that
    // are not -1, the kind and the stand-group index.
    manager.SetLevelLoaded(true);
    // The cast gives null both when no object was made and when it is of another class, so one
    // assertion covers the two.
    auto* node = dynamic_cast<CPedestrianNodeObject*>(manager.CreateObject(120002));
    ASSERT_NE(node, nullptr);
    // The record reads 1 2 -1 4 5, then 6 -1 8, then 1 1.5 10. The five links lose their -1 and
    // leave 1 2 4 5, the three extra ids leave 6 8, the kind is 1 and the last value is the index
    // 10.
    EXPECT_EQ(node->Node().links, (std::vector<int32_t>{1, 2, 4, 5}));
    EXPECT_EQ(node->Node().extraIds, (std::vector<int32_t>{6, 8}));
    EXPECT_EQ(node->Node().kind, 1);
    EXPECT_EQ(node->Node().groupIndex, 10);

    // A type id without a class gets its constructor defaults only.
    CGameObject* plain = manager.CreateObject(70099);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->position, Vec3());
}

TEST_F(ManagerLibraryTest, QuestDataOfALevelObjectIsReadWholeAndARandomOneFilesNothing) {
    CGameObjectManager manager;
    manager.LoadClassLibrary();
    std::string error;
    const auto placement =
        kqtools::ParseAttributeRecord(1362553, "5 0 0 0 0 0 0 1 1 1 true true true 0 0", error);
    // The value after the two bracketed lists is the kind, here 3; the class's own record has 6 in
    // that place.
    const auto quest = kqtools::ParseAttributeRecord(
        18183476, "a b c d e f g 1 2 3 4 [ ] [ ] 3 false false 0 0 0 [ ] 0 [ ]", error);
    ASSERT_NE(quest, nullptr) << error;
    std::vector<uint8_t> bytes = kqtools::AttributeRecordBytes(*placement);
    const std::vector<uint8_t> questBytes = kqtools::AttributeRecordBytes(*quest);
    // The class lists the placement before the quest record, and the stream has to carry them in
    // the same order.
    bytes.insert(bytes.end(), questBytes.begin(), questBytes.end());
    MemStream stream(bytes);
    CQuestManager quests;
    manager.ReadQuestInstanceData(140015, stream);
    // The end position shows that both records were read to the last byte although nothing is
    // filed.
    EXPECT_EQ(stream.Position(), bytes.size());
    // A random quest (kind 3) of the level data files nothing: the street
    // missions come from their own definition file.
    EXPECT_EQ(quests.FindQuest(FixedString("a")), nullptr);

    // A type without quest data reads nothing.
    MemStream other(bytes);
    // The library has no class 120001, so the same bytes stay untouched.
    manager.ReadQuestInstanceData(120001, other);
    EXPECT_EQ(other.Position(), 0u);
}

}  // namespace
