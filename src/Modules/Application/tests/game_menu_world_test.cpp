// The worlds the game installs for the pause menu and the menus it leads
// to: the menus they make, what they answer from the game's managers, the
// maker of the main menu, and the results screen's social requests going
// to the online session on Facebook.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "birth_date_menu.h"
#include "collectibles_menu.h"
#include "events_menu.h"
#include "worlds/game_hud_world.h"
#include "worlds/game_menu_world.h"
#include "ingame_menu_world.h"
#include "later_managers.h"
#include "leaderboard_menu.h"
#include "mem_stream.h"
#include "object_manager.h"
#include "online_doubles.h"
#include "online_store_menu.h"
#include "options_menu.h"
#include "quest_manager.h"
#include "results_menu.h"
#include "shop_menu.h"
#include "skill_tree_menu.h"
#include "worlds/game_collection_world.h"
#include "social_screen.h"
#include "tutorial_manager.h"
#include "world_collection_manager.h"

namespace {

class GameMenuWorld : public ::testing::Test {
protected:
    void SetUp() override { InstallGameMenus(); }
    void TearDown() override { UninstallGameMenus(); }
};

TEST_F(GameMenuWorld, ThePauseMenusScreensComeBackToItAndTheLeaderboardStaysOut) {
    IIngameMenuWorld& world = IngameMenuWorld();
    std::unique_ptr<CMenuBase> events(world.MakeScreen(15, 0));
    ASSERT_NE(events, nullptr);
    EXPECT_EQ(static_cast<CEventsMenu*>(events.get())->ReturnType(), 4);
    std::unique_ptr<CMenuBase> store(world.MakeScreen(10, 0));
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(static_cast<COnlineStoreMenu*>(store.get())->ReturnType(), 4);
    std::unique_ptr<CMenuBase> goals(world.MakeScreen(11, 0));
    ASSERT_NE(goals, nullptr);
    EXPECT_TRUE(goals->IsType(11));
    std::unique_ptr<CMenuBase> collectibles(world.MakeScreen(16, 0));
    ASSERT_NE(collectibles, nullptr);
    EXPECT_TRUE(collectibles->IsType(CCollectiblesMenu::kScreenType));
    std::unique_ptr<CMenuBase> shop(world.MakeScreen(6, 2));
    ASSERT_NE(shop, nullptr);
    EXPECT_EQ(static_cast<CShopMenu*>(shop.get())->Tab(), 2);
    std::unique_ptr<CMenuBase> options(world.MakeScreen(5, 1));
    ASSERT_NE(options, nullptr);
    EXPECT_TRUE(options->IsType(COptionsMenu::kScreenType));
    std::unique_ptr<CMenuBase> skills(world.MakeScreen(7, 1));
    ASSERT_NE(skills, nullptr);
    EXPECT_TRUE(skills->IsType(CSkillTreeMenu::kScreenType));
    std::unique_ptr<CMenuBase> factoryOptions(
        CreateScreen(5, {ScreenArgument::Int(2), ScreenArgument::Int(0)}));
    ASSERT_NE(factoryOptions, nullptr);
    EXPECT_TRUE(factoryOptions->IsType(5));
    std::unique_ptr<CMenuBase> factorySkills(CreateScreen(7, {ScreenArgument::Int(3)}));
    ASSERT_NE(factorySkills, nullptr);
    EXPECT_TRUE(factorySkills->IsType(7));
    std::unique_ptr<CMenuBase> leaderboard(world.MakeScreen(8, 0));
    ASSERT_NE(leaderboard, nullptr);
    EXPECT_EQ(static_cast<CLeaderBoardMenu*>(leaderboard.get())->OpenedFrom(), 4);
    // The factory's leaderboard goes back to the screen it is given.
    std::unique_ptr<CMenuBase> factoryLeaderboard(CreateScreen(8, {ScreenArgument::Int(3)}));
    ASSERT_NE(factoryLeaderboard, nullptr);
    EXPECT_EQ(static_cast<CLeaderBoardMenu*>(factoryLeaderboard.get())->OpenedFrom(), 3);
    // The social screen goes back to the pause menu, or where the factory
    // says.
    std::unique_ptr<CMenuBase> social(world.MakeScreen(9, 0));
    ASSERT_NE(social, nullptr);
    EXPECT_EQ(static_cast<GS_Social*>(social.get())->OpenedFrom(), 4);
    std::unique_ptr<CMenuBase> factorySocial(CreateScreen(9, {ScreenArgument::Int(3)}));
    ASSERT_NE(factorySocial, nullptr);
    EXPECT_EQ(static_cast<GS_Social*>(factorySocial.get())->OpenedFrom(), 3);
    // The main menu comes from the game's maker.
    std::unique_ptr<CMenuBase> main(CreateScreen(2, {}));
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->IsType(2));

    // The HUD's requests and results.
    CGameHudStateWorld hud;
    hud::SHudMenuRequest request;
    request.request = hud::kRequestPauseMap;
    std::unique_ptr<CMenuBase> pause(hud.MakeMenu(request));
    ASSERT_NE(pause, nullptr);
    EXPECT_TRUE(pause->IsType(4));
    // The arena tips' Go opens the leaderboard over the running game.
    request.request = hud::kRequestLeaderboard;
    std::unique_ptr<CMenuBase> arenaBoard(hud.MakeMenu(request));
    ASSERT_NE(arenaBoard, nullptr);
    EXPECT_EQ(static_cast<CLeaderBoardMenu*>(arenaBoard.get())->OpenedFrom(), 3);
    // The options, the skill tree (the skill tip's) and the shop are the
    // menus themselves, not stand-ins.
    for (const auto& [kind, type] : {std::pair{hud::kRequestOptions, kStateOptionsMenu},
                                     std::pair{hud::kRequestSkillTree, kStateSkillTreeMenu},
                                     std::pair{hud::kRequestShop, kStateShopMenu}}) {
        request.request = kind;
        std::unique_ptr<CMenuBase> menu(hud.MakeMenu(request));
        ASSERT_NE(menu, nullptr) << kind;
        EXPECT_TRUE(menu->IsType(type)) << kind;
        EXPECT_EQ(menu->GetScreenType(), type) << kind;
    }
    // The social screen goes back to the play without suspending it; the
    // birth-date screen is the one the main menu pushes.
    request.request = hud::kRequestSocial;
    std::unique_ptr<CMenuBase> hudSocial(hud.MakeMenu(request));
    auto* socialMenu = dynamic_cast<GS_Social*>(hudSocial.get());
    ASSERT_NE(socialMenu, nullptr);
    EXPECT_EQ(socialMenu->OpenedFrom(), 3);
    request.request = hud::kRequestBirthDate;
    request.returnType = 2;
    std::unique_ptr<CMenuBase> birthDate(hud.MakeMenu(request));
    ASSERT_NE(dynamic_cast<CBirthDateMenu*>(birthDate.get()), nullptr);
    EXPECT_EQ(birthDate->GetScreenType(), CBirthDateMenu::kScreenType);
    request.request = 12;
    EXPECT_EQ(hud.MakeMenu(request), nullptr) << "a request without a menu";
    hud::SHudResults arena;
    arena.kind = 1;
    arena.texts[3] = "250";
    std::unique_ptr<CMenuBase> results(hud.MakeResultsMenu(arena));
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(static_cast<CResultsMenu*>(results.get())->Mode(), 1);

    UninstallGameMenus();
    EXPECT_EQ(IngameMenuWorld().MakeScreen(15, 0), nullptr) << "the default world is back";
}

// The pause menu's tutorial (its skill and lab buttons, the map's tips)
// reads the tutorial manager; without one no tutorial runs.
TEST_F(GameMenuWorld, ThePauseMenusTutorialIsTheTutorialManagers) {
    IIngameMenuWorld& world = IngameMenuWorld();
    EXPECT_FALSE(world.IsTutorialRunning());
    EXPECT_EQ(world.GetTutorialStep(), -1);
    world.AdvanceTutorial(54);
    CTutorialManager tutorial;
    tutorial.active = true;
    tutorial.step = 53;
    tutorial.flags = 0x40;
    EXPECT_TRUE(world.IsTutorialRunning());
    EXPECT_EQ(world.GetTutorialStep(), 53);
    EXPECT_TRUE(world.TestTutorialFlags(0x40));
    EXPECT_FALSE(world.TestTutorialFlags(0x80));
    // Without the game's tutorial world (no screen it drives) the step stays.
    world.AdvanceTutorial(54);
    EXPECT_EQ(world.GetTutorialStep(), 53);
}

TEST_F(GameMenuWorld, TheArenaAndChapterAnswersComeFromTheGamesManagers) {
    IIngameMenuWorld& world = IngameMenuWorld();
    EXPECT_TRUE(world.IsArenaLocked()) << "no quest manager: no chapter";
    EXPECT_FALSE(world.IsArenaRunning());
    CQuestManager quests;
    CRuckvaneManager arena;
    quests.chapter = 1;
    EXPECT_TRUE(world.IsArenaLocked());
    quests.chapter = 2;
    EXPECT_FALSE(world.IsArenaLocked());
    arena.active = true;
    EXPECT_TRUE(world.IsArenaRunning());
    const int32_t midnight = world.SecondsToUtcMidnight();
    EXPECT_GT(midnight, 0);
    EXPECT_LE(midnight, 86400);
}

// The map's trace point belongs to the quest manager when one exists: its
// guide pointer turns to each new point and lets go when the point goes.
// Without one the menu keeps a point of its own.
TEST_F(GameMenuWorld, TheTracePointIsTheQuestManagersAndTheGuidePointerFollowsIt) {
    IIngameMenuWorld& world = IngameMenuWorld();
    CGameObjectManager objects;
    {
        CQuestManager quests;
        std::vector<int32_t> guided;
        quests.guideArrow = [&guided](int32_t marker, bool) { guided.push_back(marker); };
        const int32_t first = world.SpawnMapMarker(2380.0f, 1651.0f);
        ASSERT_GE(first, 0);
        const CGameObject* point = objects.GetObject(first);
        ASSERT_NE(point, nullptr);
        EXPECT_EQ(point->typeId, 65015);
        EXPECT_FLOAT_EQ(point->position.x, 2380.0f);
        EXPECT_FLOAT_EQ(point->position.y, 1651.0f);
        EXPECT_EQ(quests.tracePointObject, first);
        const int32_t second = world.SpawnMapMarker(10.0f, 20.0f);
        ASSERT_GE(second, 0);
        EXPECT_NE(second, first);
        EXPECT_EQ(objects.GetObject(first), nullptr) << "the new point replaces the old";
        world.RemoveMapMarker();
        EXPECT_EQ(objects.GetObject(second), nullptr);
        EXPECT_EQ(quests.tracePointObject, -1);
        EXPECT_EQ(guided, (std::vector<int32_t>{first, -1, second, -1}));
    }
    const int32_t own = world.SpawnMapMarker(5.0f, 6.0f);
    ASSERT_GE(own, 0);
    ASSERT_NE(objects.GetObject(own), nullptr);
    world.RemoveMapMarker();
    EXPECT_EQ(objects.GetObject(own), nullptr);
}

// The collectibles list and the pause menu's percentage come from the world
// collections.
TEST_F(GameMenuWorld, TheCollectiblesAnswersComeFromTheWorldCollections) {
    IIngameMenuWorld& world = IngameMenuWorld();
    EXPECT_TRUE(world.GetCollectionEntries().empty());
    MemStream out(256);
    out.WriteInt32(2);
    for (int32_t index : {0, 1}) {
        for (int32_t value : {0, 0, index}) {
            out.WriteInt32(value);
        }
        out.WriteString(index == 0 ? "Papers" : "Boxes");
        out.WriteInt32(index == 0 ? 10 : 5);
        out.WriteString("P");
        out.WriteInt32(3);
        out.WriteString("C");
        out.WriteString(index == 0 ? "icon_paper" : "icon_crate");
        for (int32_t value : {0, 300, 2, 1}) {
            out.WriteInt32(value);
        }
        for (const char* text : {"DESC", "Cash", "Battery", "Shard_Red", "TITLE", "S"}) {
            out.WriteString(text);
        }
    }
    const std::vector<uint8_t> bytes(out.Data(), out.Data() + out.Position());
    MemStream table(bytes);
    CWorldCollectionManager collections(GameCollectionHost(), table);
    std::array<CollectionSlot, kCollectionSlotCount> slots{};
    slots[0] = {false, true, 5, {1, 2, 3, 4, 5}};
    slots[1] = {false, false, 5, {6, 7, 8, 9, 10}};
    collections.LoadSlots(slots);
    EXPECT_EQ(static_cast<int32_t>(world.GetCollectionCompletion() * 100.0f), 66);
    const std::vector<CollectionEntryView> entries = world.GetCollectionEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "Papers");
    EXPECT_EQ(entries[0].collected, 5);
    EXPECT_EQ(entries[0].second, 10);
    CollectionItemView item;
    ASSERT_TRUE(world.FindCollectionItem("Boxes", item));
    EXPECT_EQ(item.titleId, "TITLE");
    EXPECT_EQ(item.key, "icon_crate");
    EXPECT_FALSE(item.done);
    EXPECT_FALSE(world.FindCollectionItem("Nobody", item));
    CollectionSetView set;
    ASSERT_TRUE(world.GetCollectionSet(1, set));
    EXPECT_EQ(set.key, "icon_crate");
    EXPECT_EQ(set.titleId, "DESC");
    EXPECT_EQ(set.rewardNames[2], "Shard_Red");
    EXPECT_EQ(set.rewardAmounts[0], 300);
    EXPECT_FALSE(world.GetCollectionSet(2, set));
}

TEST_F(GameMenuWorld, TheResultsScreensRequestsGoToFacebookThroughTheOnlineSession) {
    IResultsWorld& results = GameResultsWorld();
    EXPECT_NE(results.QueuePhotoPost({1, 2, 3}), 0) << "no session at all";
    CScriptedOnlineManager online;
    EXPECT_EQ(results.QueuePhotoPost({1, 2, 3}), 0);
    EXPECT_EQ(results.QueueLogIn(), 0);
    ASSERT_EQ(online.socialRequests.size(), 2u);
    EXPECT_EQ(online.socialRequests[0].kind, ResultsSocialAnswer::kPhotoPost);
    EXPECT_EQ(online.socialRequests[0].network, 4);
    EXPECT_EQ(online.socialRequests[0].photo, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(online.socialRequests[1].kind, ResultsSocialAnswer::kLogIn);
    // Without a results screen on top the answers change nothing, but they
    // are taken.
    EXPECT_TRUE(online.AnswerSocialRequest(0, Json::Value(Json::objectValue)));
    EXPECT_TRUE(online.AnswerSocialRequest(-40004, Json::Value()));
    EXPECT_FALSE(results.IsLoggedIn());
    CSnsServerManager sns;
    sns.SetLoggedIn(4, true);
    EXPECT_TRUE(results.IsLoggedIn());
}

}  // namespace
