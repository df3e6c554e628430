#include "progression_hooks.h"

#include <gtest/gtest.h>
#include <json/value.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "collection_manager.h"
#include "economy.h"
#include "economy_hooks.h"
#include "worlds/game_collection_world.h"
#include "worlds/game_leaderboard_world.h"
#include "worlds/game_quest_world.h"
#include "game_save_sections.h"
#include "iap_manager.h"
#include "item_manager.h"
#include "later_managers.h"
#include "leaderboard_world.h"
#include "mem_stream.h"
#include "mission_world.h"
#include "object_services.h"
#include "ruckvane_manager.h"
#include "save_game.h"
#include "section_packing.h"
#include "shop_host.h"
#include "shop_item.h"
#include "skill_manager.h"
#include "store_products.h"
#include "state_machine.h"
#include "tutorial_manager.h"
#include "world_collection_manager.h"

namespace fs = std::filesystem;

namespace {

// What "MCSkillData.bin" gives the tests: skill 1 "WebStrike" with three
// levels, every skill not yet available.
void ReadHeroSkills(CSkillManager& skills) {
    skills.heroSkills.fill(CMCSkill{});
    for (CMCSkill& skill : skills.heroSkills) {
        skill.level = -1;
        skill.tier = 9;
        skill.levelCount = 1;
    }
    CMCSkill& web = skills.heroSkills[1];
    web.baseName = "WebStrike";
    web.levelCount = 3;
    for (int32_t j = 0; j < 3; ++j) {
        web.levelNames[j] = "WebStrike_" + std::to_string(j + 1);
    }
    skills.refreshPending = true;
}

// The store's key maps: goods keys ("_go", the skill's and item's ids) and
// the revive item's inventory key ("_inventory").
class StoreMaps final : public IShopHost {
public:
    bool ReadFile(const std::string& name, std::string& out) override {
        out = name == "ServerIndexMap.json"  ? R"({"66":"WebStrike_2","5":"Booster_Speed"})"
              : name == "IapProfileMap.json" ? R"({"Iap_item":"Nano_Structure"})"
                                             : "";
        return !out.empty();
    }
};

// The game's managers as a launch makes them, with the store's products
// and the hooks that join them to the save.
struct Managers {
    Managers() {
        quests.chapter = 1;
        store.LoadCatalogueFiles();
        store.AddShopItem("WebStrike_2", StoreProduct("WebStrike_2", 1));
        store.AddShopItem("Nano_Structure", StoreProduct("Nano_Structure", 0));
        store.AddShopItem("Booster_Speed", StoreProduct("Booster_Speed", 1));
        const char xml[] =
            "<Items><Item name=\"Booster_Speed\"><category name=\"OffLine\"/><id name=\"5\"/>"
            "<effect name=\"Booster\" num=\"30\" time=\"20000\"/>"
            "<ui icon=\"i\" title=\"T\" desc=\"D\"/></Item>"
            "<Item name=\"Shard_Red\"><category name=\"OffLine\"/><id name=\"10\"/>"
            "<effect name=\"Collectable\"/><ui icon=\"i\" title=\"T\" desc=\"D\"/></Item>"
            "</Items>";
        items.LoadItemXml(xml, sizeof(xml) - 1);
        ReadHeroSkills(skills);
        InstallEconomyListener();
        InstallProgressionHooks();
    }
    ~Managers() {
        RemoveProgressionHooks();
        CEconomy::SetListener(nullptr);
        CStateMachine::DestroyGlobal();
    }
    int32_t Owned(const char* product) { return store.FindShopItem(product)->ownedCount; }

    CQuestManager quests;
    CEconomy economy;
    CSkillManager skills;
    CTutorialManager tutorial;
    StoreMaps maps;
    CIAPManager store{maps};
    CItemManager items;
};

// A launch's save: the sections, the wallet and the progression wiring, the
// own files read and the first ticks run.
struct Launch {
    explicit Launch(const fs::path& folder) : save(folder.string()) {
        InstallGameSections(save);
        InstallEconomySave(save);
        InstallProgressionSave(save, &ReadHeroSkills);
        InstallCollectionSave(save);
        save.SetClock([] { return int64_t{1700000000}; });
        save.SetDecisionTaken(true);
        save.ReloadOwnFiles();
        Tick(4);
    }
    void Tick(int n) {
        for (int i = 0; i < n; ++i) {
            save.Update(16);
        }
    }
    CSaveJsonSection& Json() { return save.JsonSection(); }
    CSaveManager save;
};

fs::path Folder(const char* name) {
    const char* tmp = std::getenv("TMPDIR");
    const fs::path folder = fs::path(tmp != nullptr ? tmp : ".") / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// The device the saves are bound to.
class ProgressionSave : public testing::Test {
protected:
    void SetUp() override {
        constexpr uint8_t kDevice[16] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3};
        SetSaveDeviceIdentity(kDevice);
    }
    void TearDown() override { ClearSaveDeviceIdentity(); }
};

// The progress one game makes, as the save's master copies and the
// managers hold it.
void MakeProgress(Managers& m, Launch& launch) {
    Json::Value levels(Json::objectValue);
    levels["66"] = 1;
    launch.Json().SetValue("_sk", levels);
    launch.Json().SetValue("xp", 340);
    // The player is in chapter 1: the chapter comes back through the user
    // data, and with it the tutorial's word counts.
    launch.Json().SetValue("_ca", "ch1");
    Json::Value inventory = launch.Json().GetValue("_inventory");
    inventory["coins"] = 450;
    inventory["Iap_item"] = 3;
    launch.Json().SetValue("_inventory", inventory);
    Json::Value objects(Json::objectValue);
    objects["5"] = 2;
    launch.Json().SetValue("_go", objects);
    launch.Json().Save();
    m.skills.SetCurrentSuit(3);
    launch.save.Section(SAVE_SKILLS).Save();
    m.tutorial.SetFlags(0x6);
    // The quest section is the quest manager's own two values.
    m.quests.savedStartPoint = 5;
    m.quests.lastRandomPlace = 2;
    launch.save.Section(SAVE_QUEST).Save();
}

struct Progress {
    int32_t webStrike;
    int32_t xp;
    int32_t coins;
    int32_t revives;
    int32_t boosters;
    int32_t suit;
    uint32_t tutorial;
};

Progress Read(Managers& m) {
    return {m.skills.heroSkills[1].level,
            m.economy.GetXP(),
            m.economy.GetCoins(),
            m.Owned("Nano_Structure"),
            m.Owned("Booster_Speed"),
            m.skills.GetCurrentSuit(),
            m.tutorial.flags};
}

// A save written, the game restarted: the skill levels, experience, coins,
// stock, worn suit and tutorials come back through the user data and the
// two sections, and the start-up's two deliveries count nothing twice.
TEST_F(ProgressionSave, ARestartedGameGetsBackWhatTheLastOneSaved) {
    const fs::path folder = Folder("progression_save_restart");
    {
        Managers m;
        Launch launch(folder);
        // A new game: the defaults of the key-value document.
        EXPECT_EQ(m.economy.GetCoins(), 700);
        EXPECT_EQ(m.Owned("Nano_Structure"), 5);
        EXPECT_EQ(m.skills.GetCurrentSuit(), 0);
        MakeProgress(m, launch);
        launch.Tick(4);
    }
    {
        Managers m;
        Launch launch(folder);
        const Progress back = Read(m);
        EXPECT_EQ(back.webStrike, 2);
        EXPECT_TRUE(m.skills.heroSkills[1].owned);
        EXPECT_EQ(back.xp, 340);
        EXPECT_EQ(back.coins, 450);
        EXPECT_EQ(back.revives, 3);
        EXPECT_EQ(back.boosters, 2);
        EXPECT_EQ(back.suit, 3);
        EXPECT_EQ(back.tutorial, 0x6u);
        EXPECT_EQ(m.quests.savedStartPoint, 5);
        EXPECT_EQ(m.quests.lastRandomPlace, 2);
        // The gain of the load reached the quests' tally once, not once per
        // delivery of the user data.
        EXPECT_EQ(m.quests.coinTotal, 450);

        // A cloud copy taken after start-up replaces the tutorial's word
        // (the tutorial finished since is not in it) and the skills again.
        const Json::Value cloud = launch.Json().ToJson();
        m.tutorial.SetFlags(0x10);
        m.skills.SetCurrentSuit(5);
        launch.save.Section(SAVE_SKILLS).Save();
        launch.Tick(2);
        launch.save.SetPendingServerDocument(cloud);
        launch.Tick(1);
        launch.save.RequestSync();
        launch.Tick(4);
        EXPECT_EQ(m.tutorial.flags, 0x6u);
        EXPECT_EQ(m.skills.GetCurrentSuit(), 3);
        EXPECT_EQ(m.skills.heroSkills[1].level, 2);
    }
    fs::remove_all(folder);
}

// A special mission's payout stores the whole game, and a hero's restored
// hit points the skills: a game that stops right after (no tick of the
// payout's later steps) starts again with what the managers held then, and
// the coins the mission's reply had booked are there once.
TEST_F(ProgressionSave, AMissionPayoutsSavesComeBackAfterACrash) {
    const fs::path folder = Folder("mission_payout_save");
    {
        Managers m;
        Launch launch(folder);
        InstallMissionWorld(m.quests);
        Json::Value inventory = launch.Json().GetValue("_inventory");
        inventory["coins"] = 1200;
        launch.Json().SetValue("_inventory", inventory);
        launch.Json().Save();
        m.skills.SetCurrentSuit(4);
        m.quests.savedStartPoint = 312021;
        m.quests.MissionWorld().SaveGame();
        launch.Tick(1);
        m.quests.SetMissionWorld(nullptr);
    }
    {
        Managers m;
        Launch launch(folder);
        EXPECT_EQ(m.skills.GetCurrentSuit(), 4);
        EXPECT_EQ(m.quests.savedStartPoint, 312021);
        EXPECT_EQ(m.economy.GetCoins(), 1200) << "booked once, not raised by the save";
        InstallMissionWorld(m.quests);
        m.skills.SetCurrentSuit(2);
        m.quests.savedStartPoint = 7;
        m.quests.MissionWorld().SaveSkills();
        launch.Tick(1);
        m.quests.SetMissionWorld(nullptr);
    }
    {
        Managers m;
        Launch launch(folder);
        EXPECT_EQ(m.skills.GetCurrentSuit(), 2);
        EXPECT_EQ(m.quests.savedStartPoint, 312021) << "the skills alone were stored";
        EXPECT_EQ(m.economy.GetCoins(), 1200);
    }
    fs::remove_all(folder);
}

// A reward box of the leaderboard screen is credited through the game's
// grants: its coins reach "_inventory" and its booster the goods of "_go",
// and both come back after a restart.
TEST_F(ProgressionSave, ALeaderboardRewardBoxReachesTheSavedCoinsAndGoods) {
    const fs::path folder = Folder("progression_save_leaderboard");
    InstallGameLeaderboard();
    {
        Managers m;
        Launch launch(folder);
        ASSERT_NE(LeaderboardWorld(), nullptr);
        EXPECT_EQ(m.economy.GetCoins(), 700);
        EXPECT_EQ(m.Owned("Booster_Speed"), 0);
        EXPECT_FALSE(launch.Json().GetValue("_go").isMember("5"));
        EXPECT_EQ(launch.Json().GetValue("_inventory")["coins"].asInt(), 700);
        LeaderboardWorld()->GrantRewards(2, {{81, 30}, {5, 2}});
        EXPECT_EQ(m.Owned("Booster_Speed"), 2);
        launch.Tick(4);
        EXPECT_EQ(launch.Json().GetValue("_inventory")["coins"].asInt(), 730);
        EXPECT_EQ(launch.Json().GetValue("_go")["5"].asInt(), 2);
    }
    {
        Managers m;
        Launch launch(folder);
        EXPECT_EQ(m.economy.GetCoins(), 730);
        EXPECT_EQ(m.Owned("Booster_Speed"), 2);
    }
    UninstallGameLeaderboard();
    fs::remove_all(folder);
}

// The arena's gift document waits in the save until the leaderboard
// credits it: a restart before that keeps it, and a crash after the credit,
// before or after any tick, finds it either still waiting and uncredited or
// credited and gone, never both.
TEST_F(ProgressionSave, AnArenaGiftWaitsInTheSaveAndIsCreditedOnceAcrossRestarts) {
    const fs::path folder = Folder("progression_save_arena_gifts");
    Json::Value document;
    document["gifts"]["5"] = 2;
    {
        Managers m;
        Launch launch(folder);
        InstallGameLeaderboard();
        QueueArenaGifts(document);
        launch.Tick(4);
    }
    // Handed to a screen, then the game stops before the box was shown.
    for (int launchNo = 0; launchNo < 2; ++launchNo) {
        Managers m;
        Launch launch(folder);
        InstallGameLeaderboard();
        Json::Value popped;
        ASSERT_TRUE(LeaderboardWorld()->PopPendingGift(popped)) << launchNo;
        EXPECT_EQ(popped, document);
        EXPECT_FALSE(LeaderboardWorld()->PopPendingGift(popped)) << "handed out once a launch";
        EXPECT_EQ(m.Owned("Booster_Speed"), 0);
    }
    std::vector<fs::path> copies;
    {
        Managers m;
        Launch launch(folder);
        InstallGameLeaderboard();
        Json::Value popped;
        ASSERT_TRUE(LeaderboardWorld()->PopPendingGift(popped));
        LeaderboardWorld()->CreditPendingGift(3, {{5, 2}});
        EXPECT_EQ(m.Owned("Booster_Speed"), 2);
        for (int step = 0; step < 4; ++step) {
            const fs::path copy =
                Folder(("progression_save_arena_gifts_" + std::to_string(step)).c_str());
            fs::copy(folder, copy,
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing);
            copies.push_back(copy);
            launch.Tick(1);
        }
    }
    copies.push_back(folder);
    for (size_t i = 0; i < copies.size(); ++i) {
        SCOPED_TRACE("crash before tick " + std::to_string(i));
        Managers m;
        Launch launch(copies[i]);
        InstallGameLeaderboard();
        Json::Value popped;
        const bool waiting = LeaderboardWorld()->PopPendingGift(popped);
        const int32_t owned = m.Owned("Booster_Speed");
        EXPECT_TRUE((waiting && owned == 0) || (!waiting && owned == 2)) << waiting << owned;
        if (i + 1 == copies.size()) {
            EXPECT_FALSE(waiting);
            EXPECT_EQ(owned, 2);
            EXPECT_EQ(launch.Json().GetValue("_go")["5"].asInt(), 2);
        }
        if (copies[i] != folder) {
            fs::remove_all(copies[i]);
        }
    }
    UninstallGameLeaderboard();
    fs::remove_all(folder);
}

// The leaderboard's gift boxes go into the save in one write made when the
// reply arrives (a copy of the folder taken then, a kill, keeps all three),
// each is credited from there in a later write of its own with its id, and
// a reply repeated in a later start (the server sending a box again) or
// while boxes wait credits nothing twice: a kill before or after each
// credit's write finds every box either waiting and uncredited or credited
// and gone.
TEST_F(ProgressionSave, GiftBoxesAreSavedOnArrivalAndEachCreditedOnceByItsId) {
    const fs::path folder = Folder("progression_save_gift_boxes");
    Json::Value boxes(Json::arrayValue);
    for (const char* id : {"b1", "b2", "b3"}) {
        Json::Value box;
        box["box"] = id;
        box["weekly"] = true;
        box["gifts"]["81"] = 50;
        box["box_gifts"]["5"] = 1;
        boxes.append(box);
    }
    const auto waiting = [](std::vector<std::string>& ids) {
        ids.clear();
        Json::Value popped;
        while (LeaderboardWorld()->PopPendingGift(popped)) {
            ids.push_back(popped["box"].asString());
        }
    };
    std::vector<std::string> ids;
    const fs::path arrived = Folder("progression_save_gift_boxes_arrived");
    const fs::path beforeCredit = Folder("progression_save_gift_boxes_before_credit");
    {
        Managers m;
        Launch launch(folder);
        InstallGameLeaderboard();
        LeaderboardWorld()->QueueGiftBoxes(boxes);
        // No tick: the write was made at once.
        fs::copy(folder, arrived,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        Json::Value popped;
        ASSERT_TRUE(LeaderboardWorld()->PopPendingGift(popped));
        EXPECT_EQ(popped["box"].asString(), "b1");
        LeaderboardWorld()->CreditPendingGift(2, {{81, 50}, {5, 1}});
        EXPECT_EQ(m.economy.GetCoins(), 750);
        fs::copy(folder, beforeCredit,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        launch.Tick(4);
        // The same reply again while two boxes wait: nothing more is kept.
        LeaderboardWorld()->QueueGiftBoxes(boxes);
        launch.Tick(4);
    }
    for (const fs::path& copy : {arrived, beforeCredit}) {
        SCOPED_TRACE(copy.string());
        Managers m;
        Launch launch(copy);
        InstallGameLeaderboard();
        waiting(ids);
        EXPECT_EQ(ids, (std::vector<std::string>{"b1", "b2", "b3"}));
        EXPECT_EQ(m.economy.GetCoins(), 700);
        EXPECT_EQ(m.Owned("Booster_Speed"), 0);
        fs::remove_all(copy);
    }
    // The game ended with b2 and b3 waiting: the next start has them, and
    // the server's reply repeated then (all three boxes) adds none.
    {
        Managers m;
        Launch launch(folder);
        InstallGameLeaderboard();
        EXPECT_EQ(m.economy.GetCoins(), 750);
        EXPECT_EQ(m.Owned("Booster_Speed"), 1);
        LeaderboardWorld()->QueueGiftBoxes(boxes);
        waiting(ids);
        EXPECT_EQ(ids, (std::vector<std::string>{"b2", "b3"}));
        LeaderboardWorld()->CreditPendingGift(2, {{81, 50}, {5, 1}});
        LeaderboardWorld()->CreditPendingGift(2, {{81, 50}, {5, 1}});
        launch.Tick(4);
        Json::Value credited(Json::arrayValue);
        for (const char* id : {"b1", "b2", "b3"}) {
            credited.append(id);
        }
        EXPECT_EQ(launch.Json().GetValue(kCreditedGiftBoxes), credited);
    }
    {
        Managers m;
        Launch launch(folder);
        InstallGameLeaderboard();
        LeaderboardWorld()->QueueGiftBoxes(boxes);
        waiting(ids);
        EXPECT_TRUE(ids.empty());
        EXPECT_EQ(m.economy.GetCoins(), 850);
        EXPECT_EQ(m.Owned("Booster_Speed"), 3);
        EXPECT_EQ(launch.Json().GetValue("_inventory")["coins"].asInt(), 850);
    }
    UninstallGameLeaderboard();
    fs::remove_all(folder);
}

// Arena tables that unlock one enemy in chapter 1: a match starts only on
// tables with something to fight.
struct SOneEnemyArena : IArenaWorld {
    bool LoadTable(const char* fileName, CCsvTable& table) override {
        const std::string name = fileName;
        if (name == kRuckvaneUnlockFile) {
            std::string text;
            for (int row = 0; row < 59; ++row) {
                text += row == 58 ? "x,thug\n" : "x,\n";
            }
            table.Parse(text);
        } else if (name == kRuckvaneEnemyFile) {
            table.Parse("Key,Template,Total HP,Base DMG,Difficulty\nthug,150001,100,10,10\n");
        }
        return true;
    }
    int32_t StoryChapter() override { return 1; }
};

// The leaderboard's entry marks the first arena entry in the profile
// section, which the next launch reads back; the arena mode keeps whether
// a key was spent and where the run was started; the bonus suit's reward
// bonus raises the one item a list holds by one.
TEST_F(ProgressionSave, TheArenaEntrysFlagsReachTheSaveAndTheArenaMode) {
    const fs::path folder = Folder("progression_save_arena_entry");
    InstallGameLeaderboard();
    {
        Managers m;
        Launch launch(folder);
        ASSERT_NE(LeaderboardWorld(), nullptr);
        EXPECT_FALSE(LeaderboardWorld()->FirstArenaEntryDone());
        LeaderboardWorld()->MarkFirstArenaEntry();
        EXPECT_TRUE(LeaderboardWorld()->FirstArenaEntryDone());
        launch.Tick(4);
    }
    {
        Managers m;
        Launch launch(folder);
        EXPECT_TRUE(LeaderboardWorld()->FirstArenaEntryDone());
        SOneEnemyArena tables;
        CRuckvaneManager arena(&tables);
        LeaderboardWorld()->SetKeySpent(1);
        EXPECT_TRUE(arena.IsKeySpent());
        LeaderboardWorld()->SetKeySpent(0);
        EXPECT_FALSE(arena.IsKeySpent());
        LeaderboardWorld()->StartRunInGame();
        EXPECT_TRUE(arena.IsActive());
        EXPECT_TRUE(arena.IsStartedInGame());
        LeaderboardWorld()->EndRunInGame();
        LeaderboardWorld()->SetStartPending();
        EXPECT_TRUE(arena.IsStartRequested());
        EXPECT_FALSE(arena.IsStartedInGame());
        EXPECT_EQ(LeaderboardWorld()->ApplyRewardBonus({{5, 2}}), (LeaderboardCredit{{5, 3}}));
        EXPECT_EQ(LeaderboardWorld()->ApplyRewardBonus({{99, 4}}), (LeaderboardCredit{{99, 4}}))
            << "an id without an item is no bonus candidate";
    }
    UninstallGameLeaderboard();
    fs::remove_all(folder);
}

// The cloud copy waits to be reconciled: the player kept the local copy (it
// must go up as the server's), held the uploads, or the server's copy waits.
// The stored flags outlive a restart; a failed upload keeps the flag, a
// successful one clears it. The leaderboard sees it as play status bit 1
// and skips the gift request meanwhile.
TEST_F(ProgressionSave, TheSyncPendingFlagLastsUntilTheCloudCopyIsReconciled) {
    const fs::path folder = Folder("progression_save_sync_pending");
    InstallGameLeaderboard();
    ASSERT_NE(LeaderboardWorld(), nullptr);
    const auto pending = [](Launch& launch) {
        const bool saved = launch.save.IsSyncPending();
        EXPECT_EQ(LeaderboardWorld()->IsSyncPending(), saved);
        EXPECT_EQ((LeaderboardWorld()->GetPlayStatus() & 2) != 0, saved);
        return saved;
    };
    {
        Managers m;
        Launch launch(folder);
        EXPECT_FALSE(pending(launch)) << "a new game has nothing to reconcile";
        launch.save.KeepLocalCopy(nullptr);
        EXPECT_TRUE(pending(launch));
    }
    {
        Managers m;
        Launch launch(folder);
        EXPECT_TRUE(pending(launch)) << "kept across the restart";
        launch.save.OnUploadDone(-1, Json::Value());
        EXPECT_TRUE(pending(launch)) << "a failed upload reconciles nothing";
        launch.save.OnUploadDone(0, Json::Value());
        EXPECT_FALSE(pending(launch));
    }
    {
        Managers m;
        Launch launch(folder);
        EXPECT_FALSE(pending(launch)) << "the upload's clearing was saved";
        launch.Json().UploadHold = true;
        launch.Json().Save();
        EXPECT_TRUE(pending(launch));
        launch.Tick(4);
    }
    {
        Managers m;
        Launch launch(folder);
        EXPECT_TRUE(pending(launch)) << "held uploads are kept across the restart";
        launch.Json().UploadHold = false;
        launch.Json().Save();
        EXPECT_FALSE(pending(launch));
        Json::Value server = launch.Json().ToJson();
        server["xp"] = 900;
        launch.save.SetPendingServerDocument(server);
        EXPECT_TRUE(pending(launch)) << "the server's copy waits for the next tick";
        launch.Tick(1);
        EXPECT_FALSE(pending(launch));
        EXPECT_EQ(launch.Json().GetValue("xp").asInt(), 900);
    }
    UninstallGameLeaderboard();
    fs::remove_all(folder);
}

// The process dies after any tick of the save that writes the progress: the
// next launch finds each value either as it was or as it was made, never
// lost or damaged, and the last copy has all of it.
TEST_F(ProgressionSave, ACrashBetweenTheSavesStepsLosesNothing) {
    const fs::path folder = Folder("progression_save_crash");
    const Progress before{-1, 0, 700, 5, 0, 0, 0};
    const Progress made{2, 340, 450, 3, 2, 3, 0x6};
    std::vector<fs::path> copies;
    {
        Managers m;
        Launch launch(folder);
        MakeProgress(m, launch);
        for (int step = 0; step < 5; ++step) {
            const fs::path copy =
                Folder(("progression_save_crash_" + std::to_string(step)).c_str());
            fs::copy(folder, copy,
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing);
            copies.push_back(copy);
            launch.Tick(1);
        }
    }
    for (size_t i = 0; i < copies.size(); ++i) {
        SCOPED_TRACE("crash before tick " + std::to_string(i));
        Managers m;
        Launch launch(copies[i]);
        const Progress got = Read(m);
        EXPECT_TRUE(got.webStrike == before.webStrike || got.webStrike == made.webStrike);
        EXPECT_TRUE(got.xp == before.xp || got.xp == made.xp);
        EXPECT_TRUE(got.coins == before.coins || got.coins == made.coins);
        EXPECT_TRUE(got.revives == before.revives || got.revives == made.revives);
        EXPECT_TRUE(got.boosters == before.boosters || got.boosters == made.boosters);
        EXPECT_TRUE(got.suit == before.suit || got.suit == made.suit);
        EXPECT_TRUE(got.tutorial == before.tutorial || got.tutorial == made.tutorial);
        if (i + 1 == copies.size()) {
            EXPECT_EQ(got.webStrike, made.webStrike);
            EXPECT_EQ(got.coins, made.coins);
            EXPECT_EQ(got.suit, made.suit);
            EXPECT_EQ(got.tutorial, made.tutorial);
        }
        fs::remove_all(copies[i]);
    }
    fs::remove_all(folder);
}

// The objects' item service answers from the item manager's catalogue and
// the store's owned counts; an item the store does not sell has no entry.
TEST_F(ProgressionSave, TheHerosItemServiceIsTheItemManagerOverTheStore) {
    Managers m;
    m.store.FindShopItem("Booster_Speed")->ownedCount = 4;
    IItemManager& service = *GameHeroItems();
    const CItemData* booster = service.FindItem("Booster_Speed");
    ASSERT_NE(booster, nullptr);
    EXPECT_EQ(booster->GetNum(), 30);
    EXPECT_EQ(service.FindItem("Battery"), nullptr);
    int32_t held = -1;
    EXPECT_TRUE(service.FindItemEntry("Booster_Speed", held));
    EXPECT_EQ(held, 4);
    held = -1;
    EXPECT_FALSE(service.FindItemEntry("Battery", held));
    EXPECT_EQ(held, -1);
}

// Three collection missions as "WorldCollection.bin" lays them out.
std::vector<uint8_t> ThreeCollections() {
    MemStream out(256);
    out.WriteInt32(3);
    for (int32_t index = 0; index < 3; ++index) {
        for (int32_t value : {0, 0, index}) {
            out.WriteInt32(value);
        }
        out.WriteString("Set" + std::to_string(index));
        out.WriteInt32(4);
        out.WriteString("P");
        out.WriteInt32(3);
        for (const char* text : {"C", "icon"}) {
            out.WriteString(text);
        }
        for (int32_t value : {0, 0, 0, 0}) {
            out.WriteInt32(value);
        }
        for (const char* text : {"D", "Cash", "", "", "T", "S"}) {
            out.WriteString(text);
        }
    }
    return std::vector<uint8_t>(out.Data(), out.Data() + out.Position());
}

// The shards' counts follow the save's game objects, and a collection's
// finds and start come back from the profile section after a restart; a new
// game clears both.
TEST_F(ProgressionSave, ShardsAndCollectionFindsComeBackFromTheSave) {
    const fs::path folder = Folder("progression_save_collections");
    CCollectionManager::DestroyInstance();
    CCollectionManager::GetInstance()->LoadShardListText(
        "name,required,target\r\nShard_Red,30,Suit_Red\r\nShard_Lost,5,Suit_X\r\n");
    const std::vector<uint8_t> bytes = ThreeCollections();
    {
        Managers m;
        MemStream table(bytes);
        CWorldCollectionManager collections(GameCollectionHost(), table);
        Launch launch(folder);
        Json::Value objects = launch.Json().GetValue("_go");
        objects["10"] = 4;
        launch.Json().SetValue("_go", objects);
        launch.Json().Save();
        collections.FindEntry("Set2")->SetActive(true);
        collections.OnItemCollected("Set2", 2, 701, "Q", "T");
        collections.OnItemCollected("Set2", 2, 702, "Q", "T");
        launch.Tick(4);
    }
    CCollectionManager& shards = *CCollectionManager::GetInstance();
    shards.ResetCounts();
    {
        Managers m;
        MemStream table(bytes);
        CWorldCollectionManager collections(GameCollectionHost(), table);
        Launch launch(folder);
        EXPECT_EQ(shards.FindByName("Shard_Red")->GetCount(), 4);
        EXPECT_EQ(shards.FindByName("Shard_Lost")->GetCount(), 0);
        const WorldCollectionEntry& set = *collections.FindEntry("Set2");
        EXPECT_TRUE(set.IsActive());
        EXPECT_FALSE(set.completed);
        EXPECT_EQ(set.count, 2);
        EXPECT_EQ(set.collected, (std::vector<int32_t>{701, 702}));
        EXPECT_FALSE(collections.FindEntry("Set0")->IsActive());

        launch.save.Section(SAVE_PROFILE).Reset();
        EXPECT_EQ(set.count, 0);
        EXPECT_FALSE(set.IsActive());
        EXPECT_EQ(shards.GetTotalCollected(), 0);
    }
    CCollectionManager::DestroyInstance();
    fs::remove_all(folder);
}

}  // namespace
