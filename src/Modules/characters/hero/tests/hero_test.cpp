// The hero object: its three combat tables as our table writer makes them
// from the demo's sources and as damaged bytes give them, the hit points it
// starts with, its registration as the current hero, the camera mode it
// installs, its ability, flag and sense-icon queries and its Init.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "attribute_records.h"
#include "binary_format.h"
#include "camera_mode_stack.h"
#include "combat.h"
#include "game_camera.h"
#include "kqtools/table_compile.h"
#include "main_character.h"
#include "mem_stream.h"
#include "menu_service.h"
#include "object_manager.h"
#include "platform_bridge.h"
#include "quest_service.h"
#include "scene_file_fixture.h"
#include "vertix/scene/empty_scene_node.h"

namespace {

// Opens in binary mode so the text reaches the table writer with its line ends untouched. A
// missing file fails the calling test through the empty-text check, but the caller still gets an
// empty string and runs on.
std::string ReadSource(const std::string& path) {
    std::ifstream in(std::string(KQ_SOURCE_DIR "/") + path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_FALSE(text.str().empty()) << path;
    return text.str();
}

// The table `name` written by table_compile's writer from its layout and a
// source of rows (the demo's own when `rows` is null).
std::vector<uint8_t> WriteTable(const std::string& name, const char* rows = nullptr) {
    kqtools::TableLayout layout;
    std::string error;
    // The checks here are EXPECT and not ASSERT because gtest's fatal checks return without a
    // value, which a function returning a vector cannot do. After a failure the caller still gets
    // whatever bytes there are.
    EXPECT_TRUE(kqtools::ParseTableLayout(
        ReadSource("tools/table_compile/layouts/" + name + ".layout"), layout, error))
        << error;
    std::vector<uint8_t> bytes;
    const std::string source =
        rows != nullptr ? std::string(rows) : ReadSource("content/demo/tables/" + name + ".table");
    EXPECT_TRUE(kqtools::CompileTable(layout, source, bytes, error)) << error;
    return bytes;
}

// Appends the lowest byte first, whatever the machine's own order: 2 becomes 02 00 00 00. The
// damaged-table cases patch single bytes and count on this order.
void Put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}

// A text is its length and then its characters, with no closing zero, so "hurt" takes 4 + 4 = 8
// bytes.
void PutText(std::vector<uint8_t>& out, const std::string& text) {
    Put32(out, static_cast<uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

// A hurt row in file form: int, int, text, int, text, int.
void PutHurtRow(std::vector<uint8_t>& out, int32_t key) {
    Put32(out, static_cast<uint32_t>(-1));
    Put32(out, static_cast<uint32_t>(-1));
    PutText(out, "hurt");
    Put32(out, static_cast<uint32_t>(-150));
    PutText(out, "ev");
    // The key is read back as hitKind, which lets a test tell which row survived. The whole row
    // takes 4 + 4 + 8 + 4 + 6 + 4 = 30 bytes, and the byte offsets in the damaged-table cases
    // depend on that.
    Put32(out, static_cast<uint32_t>(key));
}

TEST(HeroTables, DemoTablesReadBackThroughTheWriter) {
    std::vector<uint8_t> bytes = WriteTable("MCCombatInfo");
    MemStream combat(bytes);
    std::vector<MCCombatInfo> infos;
    std::string error;
    ASSERT_TRUE(ReadCombatInfos(combat, "MCCombatInfo.bin", infos, error)) << error;
    ASSERT_EQ(infos.size(), 15u);
    // Nothing may be left over: if writer and reader disagreed on the width of a column, the
    // stream would end early or late even where the first rows looked right.
    EXPECT_EQ(combat.Remaining(), 0u);
    const MCCombatInfo& kick = infos[1];
    EXPECT_EQ(kick.name, "kick_02");
    // The masked columns come back as written.
    EXPECT_EQ(kick.comboHits, 1);
    EXPECT_EQ(kick.arc, 90);
    EXPECT_EQ(kick.damage, 45);
    EXPECT_EQ(kick.range, 220);
    EXPECT_EQ(kick.fovValues, "0|8|0");
    EXPECT_EQ(kick.boneName, "Bip001");
    EXPECT_EQ(kick.combatId, 1002);
    EXPECT_EQ(kick.cameraAnimName, "cam_kick");
    EXPECT_EQ(kick.reactionFactor, 2);
    EXPECT_EQ(infos[2].moveParam, 600);
    EXPECT_EQ(infos[2].leftLineBone, "Bip001_L_Hand");
    // The damage column is not stored in the clear: 4 (count) + 4 + 8 (name)
    // + 3 ints + 2 masked ints + 1 int put it at byte 40 of the first row.
    const uint32_t storedDamage = uint32_t(bytes[40]) | uint32_t(bytes[41]) << 8 |
                                  uint32_t(bytes[42]) << 16 | uint32_t(bytes[43]) << 24;
    // The first row's damage is 30 and the mask is applied by exclusive or. Applying the same mask
    // again on reading gives 30 back.
    EXPECT_EQ(storedDamage, 30u ^ binary_format::kFieldMask);

    std::vector<uint8_t> hurtBytes = WriteTable("MCCombatHurtInfo");
    MemStream hurt(hurtBytes);
    std::vector<MCCombatHurtInfo> hurts;
    ASSERT_TRUE(ReadCombatHurtInfos(hurt, "MCCombatHurtInfo.bin", hurts, error)) << error;
    ASSERT_EQ(hurts.size(), 3u);
    EXPECT_EQ(hurts[1].clipName, "hurt_launch");
    EXPECT_EQ(hurts[2].speed, -450);
    EXPECT_EQ(hurts[2].hitKind, 3);

    std::vector<uint8_t> effectBytes = WriteTable("MCHurtEnemyEffect");
    MemStream effect(effectBytes);
    std::vector<MCHurtEnemyEffect> effects;
    ASSERT_TRUE(ReadHurtEnemyEffects(effect, "MCHurtEnemyEffect.bin", effects, error)) << error;
    ASSERT_EQ(effects.size(), 3u);
    EXPECT_EQ(effects[2].className, "DemoTargetDummy");
    // The effect texts count from zero, so index 46 is the 47th, as the crate's "crate_hit_47"
    // shows. Checking so late a column catches a slip in any of the texts before it.
    EXPECT_EQ(effects[2].effects[46], "h_spark-hit_sparks");
    EXPECT_EQ(effects[0].effects[46], "crate_hit_47");
    EXPECT_EQ(effects[0].className, "DemoCrate");
    // An empty text still takes its place in the row. If it were dropped, the later columns would
    // move up by one and value would not read 2.
    EXPECT_EQ(effects[1].effects[1], "");
    EXPECT_EQ(effects[1].value, 2);
}

TEST(HeroTables, AMaskedColumnStoredAsTheMaskReadsZero) {
    // The first row of the demo table with its stored damage replaced by the
    // mask itself.
    std::vector<uint8_t> bytes = WriteTable("MCCombatInfo");
    for (int i = 0; i < 4; ++i) {
        // Writes the mask lowest byte first over bytes 40 to 43, where the first row keeps its
        // damage. Mask xor mask is 0, so a stored value that looks large must read as zero.
        bytes[40 + i] = static_cast<uint8_t>(binary_format::kFieldMask >> (8 * i));
    }
    MemStream stream(bytes);
    std::vector<MCCombatInfo> infos;
    std::string error;
    ASSERT_TRUE(ReadCombatInfos(stream, "MCCombatInfo.bin", infos, error)) << error;
    EXPECT_EQ(infos[0].damage, 0);
    EXPECT_EQ(infos[0].arc, 60);
}

TEST(HeroTables, DamagedTablesAreRefusedWithTheFileNamed) {
    std::vector<uint8_t> twoRows;
    Put32(twoRows, 2);
    PutHurtRow(twoRows, 1);
    // The count takes 4 bytes and the row 30, so the second row starts at byte 34.
    const size_t firstRowEnd = twoRows.size();
    PutHurtRow(twoRows, 2);

    // kept is how many records must remain in the output after the refusal, and says is a piece of
    // text the error must contain. Records are numbered from zero in the errors, so "record 1" is
    // the second row.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        size_t kept;
        const char* says;
    };
    std::vector<Case> cases;
    // With no bytes at all the count itself cannot be read, and that is reported in the same way
    // as a bad count.
    cases.push_back({"empty file", {}, 0, "record count"});
    {
        std::vector<uint8_t> b;
        Put32(b, static_cast<uint32_t>(-1));
        cases.push_back({"negative count", b, 0, "record count"});
    }
    {
        std::vector<uint8_t> b = twoRows;
        // The bytes FF FF FF 0F make a positive number, so a test for a negative count lets it
        // through. It has to be measured against the bytes that are there.
        b[0] = 0xFF;
        b[1] = 0xFF;
        b[2] = 0xFF;
        b[3] = 0x0F;  // 268 million rows in a few dozen bytes
        cases.push_back({"count beyond the bytes", b, 0, "record count"});
    }
    // Of the 64 bytes 61 remain, so the cut falls inside the second row's last integer. The first
    // row is whole and is kept.
    cases.push_back({"cut in the second row",
                     std::vector<uint8_t>(twoRows.begin(), twoRows.end() - 3), 1, "record 1"});
    {
        std::vector<uint8_t> b = twoRows;
        // The first row's clip length, made negative.
        b[12] = 0xFE;
        b[13] = 0xFF;
        b[14] = 0xFF;
        b[15] = 0xFF;
        cases.push_back({"negative text length", b, 0, "record 0"});
    }
    {
        std::vector<uint8_t> b = twoRows;
        // The second row's clip length runs far past the end.
        const size_t at = firstRowEnd + 8;
        b[at] = 0xFF;
        b[at + 1] = 0xFF;
        b[at + 2] = 0xFF;
        b[at + 3] = 0x7F;
        cases.push_back({"overlong text length", b, 1, "record 1"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemStream stream(c.bytes);
        std::vector<MCCombatHurtInfo> out;
        std::string error;
        // A refusal does not empty the output: the rows read before the damage stay in it. A
        // caller that wants all or nothing has to look at the result and not at the vector.
        EXPECT_FALSE(ReadCombatHurtInfos(stream, "MCCombatHurtInfo.bin", out, error));
        EXPECT_EQ(out.size(), c.kept);
        EXPECT_NE(error.find("MCCombatHurtInfo.bin"), std::string::npos) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        if (c.kept == 1) {
            EXPECT_EQ(out[0].hitKind, 1);
        }
    }
}

TEST(HeroTables, LookupsFallBackToTheFirstRecordAndSkipAnEmptyTable) {
    // With an empty table there is no first record to fall back to, so the answer is null and
    // callers must be ready for it.
    EXPECT_EQ(FindCombatInfoIn({}, 1001), nullptr);
    EXPECT_EQ(FindCombatHurtInfoIn({}, 1), nullptr);
    std::vector<MCCombatInfo> infos(3);
    infos[0].combatId = 5;
    infos[1].combatId = 7;
    infos[2].combatId = 7;
    // Two records carry the id 7 and the earlier one wins. The comparison is by address: the
    // lookups return a pointer into the vector they were given, not to a copy, so it is good only
    // while that vector keeps its storage.
    EXPECT_EQ(FindCombatInfoIn(infos, 7), &infos[1]);
    EXPECT_EQ(FindCombatInfoIn(infos, 99), &infos[0]);
    std::vector<MCCombatHurtInfo> hurts(2);
    hurts[1].hitKind = 3;
    EXPECT_EQ(FindCombatHurtInfoIn(hurts, 3), &hurts[1]);
    EXPECT_EQ(FindCombatHurtInfoIn(hurts, 4), &hurts[0]);
}

TEST(HeroHitPoints, StartFromTheSaveOnlyInAChapter) {
    // The rows place the limit for a restart between 1.0, which gives 0.3 * 1000 = 300, and 1.1,
    // which is kept. A negative save takes the same way as 1.0, and a save of 5000 is cut to the
    // maximum.
    struct Row {
        float saved, maxHp;
        bool chapter;
        float expected;
    } rows[] = {
        {500.0f, 1000.0f, false, 1000.0f},  // outside a chapter: always full
        {1.0f, 1000.0f, false, 1000.0f},
        {1.0f, 1000.0f, true, 300.0f},  // nearly dead restarts at 30 %
        {1.1f, 1000.0f, true, 1.1f},    // 1.1 is kept
        {-5.0f, 1000.0f, true, 300.0f},
        {640.0f, 1000.0f, true, 640.0f},
        {5000.0f, 1000.0f, true, 1000.0f},  // never above the maximum
    };
    for (const Row& row : rows) {
        EXPECT_FLOAT_EQ(StartingHeroHitPoints(row.saved, row.maxHp, row.chapter), row.expected)
            << row.saved << " of " << row.maxHp << (row.chapter ? " in a chapter" : "");
    }
}

// A camera mode that counts how often it leaves the stack.
class CountingMode : public ICameraMode {
public:
    void Update(SCameraState&, int32_t, int32_t) override {}
    void OnLeave() override { ++leaves; }
    // Fills both outputs with fixed values, no offset and z as up, so whoever asks for the view
    // never reads unset floats.
    void GetView(const float[3], SCameraState&, float offset[3], float up[3]) override {
        offset[0] = offset[1] = offset[2] = 0.0f;
        up[0] = up[1] = 0.0f;
        up[2] = 1.0f;
    }
    int leaves = 0;
};

class FixedArena : public ICombatSkills {
public:
    bool IsSkillOwned(int32_t) const override { return false; }
    float GetSkillValue(int32_t) const override { return 0.0f; }
    float SuitHitPointFactor() const override { return suitFactor; }
    // The ability query asks for this on each call, so a test may switch arena after the hero is
    // made. suitFactor is used while Init runs and must be set before MakeHero.
    bool IsArenaEventActive() const override { return arena; }
    bool arena = false;
    float suitFactor = 1.0f;
};

class RecordingMenus : public IMenuService {
public:
    CControlBtn* GetIngameHudControl(int32_t index) override {
        // Index 10 is the one control that exists. The null for the others lets a test ask for a
        // missing button.
        return index == 10 ? &attack : nullptr;
    }
    CControlBtn attack;
};

// The hero made by the object manager as the game makes it: a combat
// component from its class record, then Init, with the tables in the
// archives of a memory file system.
class HeroObjectTest : public ::testing::Test {
protected:
    HeroObjectTest() : stack(nullptr) {
        manager.SetFactory([](int32_t typeId) -> std::unique_ptr<CGameObjectRoot> {
            if (typeId == 20000) {
                return std::make_unique<CMainCharacter>(typeId);
            }
            return std::make_unique<CGameObject>(typeId);
        });
        // The services are plain pointers to the fixture's members and must be in place before
        // MakeHero, since the hero's Init already uses the quests, the skills, the camera and the
        // mode stack.
        manager.Services().quests = &quests;
        manager.Services().combatSkills = &arena;
        manager.Services().cameraModes = &stack;
        manager.Services().menus = &menus;
        manager.Services().gameCamera = &camera;
        // The first value, 1000, is the maximum the hit-point tests build on, before the suit's
        // factor is applied.
        record.values = {1000, 1, -1, 0};
        record.flag = true;
        files = vertix::Ref<vertix::collada::test::CMemoryFileSystem>(
            new vertix::collada::test::CMemoryFileSystem());
        files->add("MCCombatInfo.bin", WriteTable("MCCombatInfo"));
        files->add("MCCombatHurtInfo.bin", WriteTable("MCCombatHurtInfo"));
        files->add("MCHurtEnemyEffect.bin", WriteTable("MCHurtEnemyEffect"));
        MemStream::SetFileSystem(files.get());
    }
    ~HeroObjectTest() override {
        // The objects must go while the services still live. Members are destroyed in reverse
        // order of declaration, so manager, declared first, goes last, and a hero it still held
        // would then take its camera mode off a stack that no longer exists.
        manager.DestroyAllObjects();
        manager.FlushDeadObjects();
        // The file system is set for the class and not for one stream, so without this reset it
        // would carry over into the next test.
        MemStream::SetFileSystem(nullptr);
    }

    // The manager owns the hero, and the returned pointer is good only until the hero is destroyed
    // and flushed. Chapter, suit factor and file system have to be set before the call, because
    // Init reads them once.
    CMainCharacter* MakeHero() {
        ObjectClassRecords records;
        const CCombatRecord* classRecord = &record;
        // Captures a pointer to the fixture's record, which outlives the objects made from it. The
        // component reads its record before it is handed over.
        records.components = [classRecord](CGameObject& owner) {
            std::vector<std::unique_ptr<CObjectComponent>> components;
            auto combat = std::make_unique<CCharacterCombat>(&owner, classRecord);
            combat->ReadRecord(nullptr);
            components.push_back(std::move(combat));
            return components;
        };
        // The cast gives null both when no object was made and when it is not a hero, which is why
        // the tests assert on the result before using it.
        return dynamic_cast<CMainCharacter*>(manager.CreateObject(20000, records));
    }
    static float Hp(const CMainCharacter& hero) {
        // The cast is unchecked. It holds because MakeHero gives the hero a CCharacterCombat as
        // its combat component.
        return static_cast<const CCharacterCombat&>(*hero.combat).hp;
    }

    CGameObjectManager manager;
    CQuestService quests;
    FixedArena arena;
    CCameraModeStack stack;
    RecordingMenus menus;
    CRecordingGameCamera camera;
    CCombatRecord record;
    vertix::Ref<vertix::collada::test::CMemoryFileSystem> files;
};

TEST_F(HeroObjectTest, InitReadsTheTablesAndStartsAtFullHitPointsOutsideAChapter) {
    CMainCharacter* hero = MakeHero();
    ASSERT_NE(hero, nullptr);
    ASSERT_EQ(hero->combatInfos.size(), 15u);
    EXPECT_EQ(hero->combatHurtInfos.size(), 3u);
    EXPECT_EQ(hero->hurtEnemyEffects.size(), 3u);
    EXPECT_EQ(hero->FindCombatInfo(1003)->name, "uppercut_03");
    // No record has the id 4242, so the lookup falls back to the first row, punch_01.
    EXPECT_EQ(hero->FindCombatInfo(4242)->name, "punch_01");
    EXPECT_EQ(hero->FindCombatHurtInfo(2)->clipName, "hurt_launch");
    EXPECT_FLOAT_EQ(Hp(*hero), 1000.0f);
    EXPECT_EQ(hero->counterSwipeDir, 4);
    EXPECT_TRUE(hero->battleStats.battleStatF);
    EXPECT_EQ(hero->stateFlags, 0u);
    ASSERT_NE(hero->formation, nullptr);
    EXPECT_EQ(hero->formation->leader, hero);
}

TEST_F(HeroObjectTest, InAChapterTheHeroStartsWithTheSavedHitPoints) {
    quests.chapter = 2;
    // No save manager: the new save's 200.
    CMainCharacter* hero = MakeHero();
    ASSERT_NE(hero, nullptr);
    EXPECT_FLOAT_EQ(Hp(*hero), 200.0f);
}

TEST_F(HeroObjectTest, SavedHitPointsAreTakenAfterTheComponentsSetTheMaximum) {
    // The base Init raises the maximum to the suit's 1500; the saved 200 is
    // set after it, not scaled with it.
    quests.chapter = 1;
    arena.suitFactor = 1.5f;
    CMainCharacter* hero = MakeHero();
    ASSERT_NE(hero, nullptr);
    const auto& combat = static_cast<const CCharacterCombat&>(*hero->combat);
    // The raised maximum is 1000 * 1.5 = 1500. Had the saved 200 been set first and scaled along,
    // hp would be 300.
    EXPECT_FLOAT_EQ(combat.maxHp, 1500.0f);
    EXPECT_FLOAT_EQ(combat.hp, 200.0f);
}

TEST_F(HeroObjectTest, MissingTablesLeaveThemEmptyAndLookupsSkip) {
    // Takes away the archives the fixture installed, before the hero is made. Missing tables do
    // not stop Init: the hero is still created, with empty lists.
    MemStream::SetFileSystem(nullptr);
    CMainCharacter* hero = MakeHero();
    ASSERT_NE(hero, nullptr);
    EXPECT_TRUE(hero->combatInfos.empty());
    EXPECT_EQ(hero->FindCombatInfo(1001), nullptr);
    EXPECT_EQ(hero->FindCombatHurtInfo(1), nullptr);
}

TEST_F(HeroObjectTest, TheCurrentHeroIsTheLastConstructedUntilItIsDestroyed) {
    EXPECT_EQ(CMainCharacter::GetInstance(), nullptr);
    CMainCharacter* first = MakeHero();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(CMainCharacter::GetInstance(), first);
    {
        // Built directly, outside the manager and without Init: the constructor alone makes it the
        // current hero.
        CMainCharacter second(20000);
        EXPECT_EQ(CMainCharacter::GetInstance(), &second);
        const int32_t firstId = first->id;
        manager.DestroyObject(firstId);
        manager.FlushDeadObjects();
        // The first hero's end does not clear the one that replaced it.
        EXPECT_EQ(CMainCharacter::GetInstance(), &second);
    }
    // The second hero's destructor ran at the end of the block and cleared the registration. It
    // does not go back to an earlier hero.
    EXPECT_EQ(CMainCharacter::GetInstance(), nullptr);
}

TEST_F(HeroObjectTest, TheHeroInstallsItsCameraModeAndTakesItAlong) {
    CountingMode previous;
    stack.PushMode(&previous);
    CMainCharacter* hero = MakeHero();
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(camera.Calls(), std::vector<std::string>{"SetupModes()"});
    // The hero's mode replaces the previous one and does not just cover it: the earlier mode is
    // told once that it leaves, and at the end of the test no mode remains on the stack.
    EXPECT_EQ(previous.leaves, 1);
    EXPECT_TRUE(stack.IsTopMode(hero->cameraMode.get()));
    // Behind the hero along its facing, above it.
    hero->SetPosition(Vec3(1000.0f, 0.0f, 0.0f));
    hero->forward = Vec3(1.0f, 0.0f, 0.0f);
    // The position and facing were changed after Init, so the expected values show that the mode
    // reads the hero anew at each update. Facing along x, the camera moves back on x only.
    stack.Update(16);
    EXPECT_FLOAT_EQ(stack.State().position[0], 1000.0f - CMainCharacter::kCameraDistance);
    EXPECT_FLOAT_EQ(stack.State().position[1], 0.0f);
    EXPECT_FLOAT_EQ(stack.State().position[2],
                    CMainCharacter::kCameraLookHeight + CMainCharacter::kCameraHeight);
    manager.DestroyAllObjects();
    manager.FlushDeadObjects();
    EXPECT_EQ(stack.ModeCount(), 0u);
}

TEST_F(HeroObjectTest, TheTouchButtonCoversTheLandscapeScreen) {
    CMainCharacter* hero = MakeHero();
    ASSERT_NE(hero, nullptr);
    ASSERT_NE(hero->screenTouch, nullptr);
    int32_t larger = 0;
    int32_t smaller = 0;
    GetScreenSizeLandscape(larger, smaller);
    EXPECT_GE(larger, smaller);
    EXPECT_GT(smaller, 0);
    const CControlBtn& area = *hero->screenTouch;
    EXPECT_EQ(area.left, 0);
    EXPECT_EQ(area.top, 0);
    EXPECT_EQ(area.right, larger);
    EXPECT_EQ(area.bottom, smaller);
    EXPECT_TRUE(area.Contains({0, 0}));
    // Touch positions are 16-bit, so the width plus one has to fit that type. One past the right
    // edge is the nearest point this test requires to be outside.
    EXPECT_FALSE(area.Contains({static_cast<int16_t>(larger + 1), 0}));
    EXPECT_EQ(hero->screenTouch->enabled, 1);
    EXPECT_EQ(hero->screenTouch->active, 1);
}

TEST_F(HeroObjectTest, AbilitiesFollowQuestMasksUnlessTheArenaRuns) {
    CMainCharacter* hero = MakeHero();
    ASSERT_NE(hero, nullptr);
    // A reference into the service's own quests, so the changes made in the loop are what the hero
    // sees on the next query.
    QuestState& quest = quests.quests["Q1"];
    quest.forbiddenAbilities = 0x400;
    quest.forcedAbilities = 0x10;
    // The rows fix which rule wins. 0x20 is refused even with every bit set. A running quest
    // overrules the hero's mask both ways: 0x400 is refused with all bits set, and 0x10 is granted
    // with a mask of 0. While the arena event is active, the mask decides alone.
    struct Row {
        const char* name;
        bool running, arena;
        uint32_t heroMask, asked;
        bool expected;
    } rows[] = {
        {"0x20 never, all bits set", false, false, 0xFFFFFFFFu, 0x20, false},
        {"0x20 never, even forced", true, false, 0xFFFFFFFFu, 0x20, false},
        {"no quest: the hero's mask", false, false, 0x400, 0x400, true},
        {"forbidden by a running quest", true, false, 0xFFFFFFFFu, 0x400, false},
        {"forced by a running quest", true, false, 0, 0x10, true},
        {"neither: the hero's mask", true, false, 0, 0x1, false},
        {"arena: forbidden ignored", true, true, 0x400, 0x400, true},
        {"arena: forced ignored", true, true, 0, 0x10, false},
    };
    for (const Row& row : rows) {
        quest.running = row.running;
        arena.arena = row.arena;
        hero->abilityMask = row.heroMask;
        EXPECT_EQ(hero->IsAbilityEnabled(row.asked), row.expected) << row.name;
    }
}

TEST_F(HeroObjectTest, FlagBitEightAnswersOnlyItsOwner) {
    CMainCharacter* hero = MakeHero();
    ASSERT_NE(hero, nullptr);
    // A query for exactly 8 needs the bit set and an id that is the owner's or -1, which stands
    // for no particular asker.
    hero->stateFlags = 0x8 | 0x1;
    hero->flagOwnerId = 77;
    EXPECT_FALSE(hero->TestFlags(8, 78));  // set, but owned by another
    EXPECT_TRUE(hero->TestFlags(8, 77));
    EXPECT_TRUE(hero->TestFlags(8, -1));
    EXPECT_TRUE(hero->TestFlags(9, 78));  // not exactly 8: the owner does not count
    // With bit 8 clear, neither -1 nor the right owner helps: the owner can only narrow the
    // answer.
    hero->stateFlags = 0x1;
    EXPECT_FALSE(hero->TestFlags(8, -1));
    EXPECT_FALSE(hero->TestFlags(8, 77));
    hero->ResetFlagOwner();
    EXPECT_EQ(hero->flagOwnerId, -1);
}

TEST_F(HeroObjectTest, SenseIconsShowOneAtATimeAndAnyKindSetsTheCountdown) {
    CMainCharacter* hero = MakeHero();
    ASSERT_NE(hero, nullptr);
    // Taken by reference so that the hero's own slots receive the nodes. Each starts hidden, so a
    // later '1' can only come from the call under test.
    for (SceneNodeRef& icon : hero->senseIcons) {
        icon = SceneNodeRef(new vertix::scene::CEmptySceneNode(-1));
        icon->setVisible(false);
    }
    auto shown = [hero] {
        std::string out;
        for (const SceneNodeRef& icon : hero->senseIcons) {
            out += icon->isVisible() ? '1' : '0';
        }
        return out;
    };
    hero->ShowSenseIcon(2, -1);
    EXPECT_EQ(shown(), "0010");
    EXPECT_EQ(hero->senseIconTimeMs, -1);
    // Kind 5 matches none of the four icons. The one shown before is still hidden and the
    // countdown still starts.
    hero->ShowSenseIcon(5, 1000);
    EXPECT_EQ(shown(), "0000");
    EXPECT_EQ(hero->senseIconTimeMs, 1000);
    hero->ShowSenseIcon(0, 300);
    // Hiding clears the icons but leaves the countdown at 300.
    hero->HideSenseIcons();
    EXPECT_EQ(shown(), "0000");
    EXPECT_EQ(hero->senseIconTimeMs, 300);
}

TEST_F(HeroObjectTest, ItemEffectsAndHudControlsAnswerInRange) {
    CMainCharacter* hero = MakeHero();
    ASSERT_NE(hero, nullptr);
    // The switch alone is not enough: the effect counts as active only with time left as well.
    hero->itemEffectOn[7] = 1;
    hero->itemEffectTimeLeft[7] = 0;
    EXPECT_FALSE(hero->IsItemEffectActive(7));
    hero->itemEffectTimeLeft[7] = 10;
    EXPECT_TRUE(hero->IsItemEffectActive(7));
    EXPECT_FALSE(hero->IsItemEffectActive(12));
    EXPECT_FALSE(hero->IsItemEffectActive(-1));

    EXPECT_FALSE(hero->IsHudControlPressed(10));
    menus.attack.pressed = 1;
    // Still held, with no release time set, so there is no recent release to report.
    EXPECT_FALSE(hero->IsHudControlReleasedRecently(10));
    // A short press released 10 ms ago.
    CControlBtn::SetClock([]() -> uint64_t { return 5000; });
    menus.attack.releaseTime = 4990;
    EXPECT_TRUE(hero->IsHudControlPressed(10));
    EXPECT_TRUE(hero->IsHudControlReleasedRecently(10));
    // The clock belongs to the class and would stay at 5000 for later tests. The checks in between
    // are not fatal, so this line is reached even when one fails.
    CControlBtn::SetClock(nullptr);
    EXPECT_FALSE(hero->IsHudControlPressed(11));  // no such control
    // Without a menu service the lookup must answer null and not go through the missing pointer.
    manager.Services().menus = nullptr;
    EXPECT_EQ(hero->GetHudControlButton(10), nullptr);
}

}  // namespace
