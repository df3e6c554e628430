// The main menu over the game: its buttons and panels, the first run's
// language choice, the daily awards, the news and sale badges, the
// welcome page and the promotion overlay, the cloud check at the start.
#include "game_test_fixture.h"

#include <initializer_list>

#include "loading_screen.h"

// The main menu over the game, its movie absent: commands are sent as the
// movie would send them.
class MainMenuTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        CMainMenu::ResetProcessValues();
        CLoadingScreen::LoginGivenUp() = false;
        Language() = 0;
        // The first cloud check is over unless a test says otherwise.
        mOnline->SetCloudCheck(true);
    }
    void TearDown() override {
        CMainMenu::ResetProcessValues();
        GameTest::TearDown();
    }
    int32_t& Language() {
        return static_cast<CProfileSaveSection&>(CSaveManager::GetInstance()->Section(SAVE_PROFILE))
            .languageIndex;
    }
    CMainMenu* Enter() {
        auto* menu = new CMainMenu(0);
        Top(menu);
        return menu;
    }
    // The texts of these languages are in the bundle, and no others.
    void ShipLanguages(std::initializer_list<const char*> codes) {
        const fs::path texts = mRoot / "menu_texts";
        fs::create_directories(texts);
        const std::vector<uint8_t> file = kqtools::buildLanguageFile({{"UI", {{"UI_Ok", "OK"}}}});
        for (const char* code : codes) {
            std::ofstream(texts / (std::string("text.") + code + ".lang"), std::ios::binary)
                .write(reinterpret_cast<const char*>(file.data()),
                       static_cast<std::streamsize>(file.size()));
        }
        mTextFiles = vertix::io::createFileSystem(nullptr);
        mTextFiles->addFolderArchive(texts.string().c_str(), false, false);
        CTextManager::GetInstance()->SetFileSystem(mTextFiles.get());
    }
    vertix::Ref<vertix::io::CFileSystem> mTextFiles;
    CGameState* Step() {
        CStateMachine::GetGlobal().Update(30);
        CStateMachine::GetGlobal().Update(30);
        return CStateMachine::GetGlobal().GetCurrentState();
    }
    size_t Count(const std::string& line) const {
        return static_cast<size_t>(std::count(gLines.begin(), gLines.end(), line));
    }
    // Main menus entered since the trace was last cleared. A menu that went
    // and a new one made may share an address, so the trace tells them apart.
    size_t MainMenusEntered() const {
        return static_cast<size_t>(std::count_if(
            gLines.begin(), gLines.end(),
            [](const std::string& line) { return line.rfind("MainMenu.Enter(", 0) == 0; }));
    }
};

TEST_F(MainMenuTest, AButtonMovesOnlyAfterThePanelsFadeOutAndEventsMoveAtOnce) {
    CMainMenu* menu = Enter();
    menu->OnCommand("btnPlayPressed", "mainmenu");
    EXPECT_EQ(Step(), menu);
    menu->OnCommand("FadeOut", "Daily_Awards");
    EXPECT_EQ(Step(), menu);
    menu->OnCommand("FadeOut", "mainmenu");
    CGameState* next = Step();
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(next->IsType(CLevelLoadingMenu::kScreenType));
    EXPECT_EQ(Count("MainMenu.StopMusic"), 1u);
    // The level loading made the level's HUD and began its timing.
    EXPECT_EQ(Count("CQuestManager.ResetPlayTimer"), 1u);

    menu = Enter();
    gLines.clear();
    menu->OnCommand("btnEventsPressed", "mainmenu");
    // The events hub takes the main menu's place at once.
    next = Step();
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(next->IsType(kStateEvents));
    EXPECT_EQ(MainMenusEntered(), 0u);
}

TEST_F(MainMenuTest, OnlyEventsSocialAndShopScreensAreTakenFromOutside) {
    struct Row {
        int32_t type;
        bool taken;
    };
    for (const Row row :
         {Row{kStateEvents, true}, Row{kStateFriendsMailGifts, true}, Row{kStateShopMenu, true},
          Row{kStateOptionsMenu, false}, Row{kStateDailyGoals, false}}) {
        CMainMenu* menu = Enter();
        gLines.clear();
        menu->RequestScreenChange(new CLaterMenu("Handed", row.type));
        menu->OnCommand("FadeOut", "mainmenu");
        CGameState* next = Step();
        EXPECT_EQ(Count("Handed.Enter"), row.taken ? 1u : 0u) << row.type;
        EXPECT_EQ(MainMenusEntered(), row.taken ? 1u : 0u) << row.type;
        if (!row.taken) {
            // Still the same menu: it was never let go.
            EXPECT_EQ(next, menu) << row.type;
        }
    }
}

TEST_F(MainMenuTest, TheFirstLaunchAfterInstallingStartsTheGameAtOnce) {
    mGame->firstLaunchToday = true;
    mGame->firstTime = true;
    CMainMenu* menu = Enter();
    EXPECT_EQ(menu->PendingAction(), CMainMenu::kPlay);
    CGameState* next = Step();
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(next->IsType(CLevelLoadingMenu::kScreenType));
    // With the cloud check over, first-launch-today is spent on entry.
    EXPECT_FALSE(mGame->firstLaunchToday);
}

TEST_F(MainMenuTest, TheMusicStartsOnceAndOutlivesTheMenu) {
    Enter();
    Step();
    Enter();
    Step();
    EXPECT_EQ(Count("MainMenu.Music(m_main_menu)"), 1u);
    EXPECT_TRUE(CMainMenu::MenuMusicPlaying());
}

TEST_F(MainMenuTest, TheFirstRunsLanguageChoiceIsStoredAndStartsTheGame) {
    struct Row {
        const char* code;
        int32_t index;
    };
    ShipLanguages({"en", "fr", "cn"});
    // A code outside the table stores -1, so that the chooser comes back at
    // the next start; the game starts all the same.
    for (const Row row : {Row{"sc", 8}, Row{"fr", 1}, Row{"xx", -1}}) {
        Language() = -1;
        CMainMenu* menu = Enter();
        EXPECT_TRUE(CMainMenu::LanguageChooserOpen());
        menu->OnCommand("languageBtnPressed", row.code);
        EXPECT_EQ(Language(), row.index) << row.code;
        EXPECT_FALSE(CMainMenu::LanguageChooserOpen());
        CGameState* next = Step();
        ASSERT_NE(next, nullptr);
        EXPECT_TRUE(next->IsType(CLevelLoadingMenu::kScreenType)) << row.code;
    }
    // A language whose texts the bundle lacks is not taken: the chooser
    // stays, nothing is stored and the game does not start in it.
    Language() = -1;
    CMainMenu* menu = Enter();
    menu->OnCommand("languageBtnPressed", "es");
    EXPECT_EQ(Language(), -1);
    EXPECT_TRUE(CMainMenu::LanguageChooserOpen());
    CGameState* next = Step();
    EXPECT_TRUE(next == nullptr || !next->IsType(CLevelLoadingMenu::kScreenType));
}

TEST(MainMenuPanels, TheDailyBarsSplitTenSegmentsByTheRating) {
    struct Row {
        int32_t rating, blue, red;
    };
    for (const Row row : {Row{37, 4, 6}, Row{34, 3, 7}, Row{35, 4, 6}, Row{20, 2, 8}, Row{0, 0, 10},
                          Row{100, 10, 0}, Row{-5, 0, 10}, Row{96, 10, 0}}) {
        int32_t blue = -1;
        int32_t red = -1;
        CMainMenu::DailyAwardBars(row.rating, blue, red);
        EXPECT_EQ(blue, row.blue) << row.rating;
        EXPECT_EQ(red, row.red) << row.rating;
    }
    EXPECT_EQ(CMainMenu::MeterTarget(101, 63), 63);
    EXPECT_EQ(CMainMenu::MeterTarget(60, 63), 37);
    EXPECT_EQ(CMainMenu::MeterTarget(0, 63), 0);
}

TEST(MainMenuPanels, LanguagesHaveTheirReportCodesAndPromotionPlaces) {
    struct Row {
        const char* code;
        int32_t index;
        const char* report;
        int32_t promotion;
    };
    for (const Row row : {Row{"en", 0, "en", 0}, Row{"es", 3, "es", 4}, Row{"sp", 3, "es", 4},
                          Row{"br", 5, "pt", 8}, Row{"sc", 8, "zh", 7}, Row{"th", 11, "th", 12},
                          Row{"tc", 14, "tc", 15}}) {
        const int32_t index = CMainMenu::LanguageIndexFromCode(row.code);
        EXPECT_EQ(index, row.index) << row.code;
        EXPECT_STREQ(CMainMenu::ReportCode(index), row.report) << row.code;
        EXPECT_EQ(CMainMenu::PromotionLanguageIndex(index), row.promotion) << row.code;
    }
    EXPECT_EQ(CMainMenu::LanguageIndexFromCode("xx"), -1);
    EXPECT_EQ(CMainMenu::LanguageIndexFromCode(nullptr), -1);
    // No report code for "not chosen".
    EXPECT_EQ(CMainMenu::ReportCode(-1), nullptr);
    EXPECT_EQ(CMainMenu::PromotionLanguageIndex(-1), 0);
}

TEST(MainMenuPanels, TheChapterLineTakesItsNumbersInTheLanguagesOrder) {
    EXPECT_EQ(CMainMenu::ChapterText("%d%% of chapter %d", 0, 3, 45), "45% of chapter 3");
    // Thai, Chinese and Turkish put the chapter first.
    for (int32_t language : {11, 8, 10}) {
        EXPECT_EQ(CMainMenu::ChapterText("%d/%d", language, 3, 45), "3/45") << language;
    }
    // A translation that asks for a text where a number goes is shown as it
    // is, never formatted with the numbers.
    EXPECT_EQ(CMainMenu::ChapterText("%s of %d", 0, 3, 45), "%s of %d");
}

TEST_F(MainMenuTest, PressDownCommandsOnlyPlayTheirSounds) {
    struct Row {
        const char* command;
        const char* argument;
        std::vector<std::string> sounds;
    };
    const Row rows[] = {
        {"_btnPlayPressed", "mainmenu", {"ev_sfx_ui_menu_play", "ev_sfx_ui_main_menu_close"}},
        {"_btnshopPressed", "mainmenu", {"ev_sfx_menu_select", "ev_sfx_ui_main_menu_close"}},
        {"_btnClaimPressed", "Daily_Awards", {"ev_sfx_ui_menu_play"}},
        {"_btnFriendsPressed", "Info", {}},
        {"_btnXPressed", "Gift", {"ev_sfx_menu_select"}},
    };
    for (const Row& row : rows) {
        CMainMenu* menu = Enter();
        CGameSound* sound = CGameSound::GetInstance();
        ASSERT_NE(sound, nullptr);
        sound->ForgetInterfaceSoundsAsked();
        menu->OnCommand(row.command, row.argument);
        const std::deque<std::string>& asked = sound->InterfaceSoundsAsked();
        const std::vector<std::string> sounds(asked.begin(), asked.end());
        EXPECT_EQ(sounds, row.sounds) << row.command;
        EXPECT_EQ(menu->ChosenAction(), CMainMenu::kNone) << row.command;
        EXPECT_EQ(Step(), menu) << row.command;
    }
}

TEST_F(MainMenuTest, TheDailyAwardsClearTheirFlagAndALosingDayBringsTheFogBack) {
    struct Row {
        int32_t blue, red;
        bool fog;
    };
    for (const Row row : {Row{3, 5, true}, Row{5, 5, false}, Row{6, 2, false}}) {
        auto* quests = CQuestManager::GetInstance();
        ASSERT_NE(quests, nullptr);
        quests->blueCount = row.blue;
        quests->redCount = row.red;
        quests->dailyAwardDue = true;
        // A level's fog with ten visited squares in a row: 15 % of them is
        // one square back under the fog.
        SFogSettings settings;
        settings.rightDownX = 1000.0f;
        settings.rightDownY = 1000.0f;
        settings.unitSize = 100.0f;
        settings.gridSize = 100.0f;
        CFogOfWar fog(settings, nullptr);
        for (int32_t i = 0; i < 10; ++i) {
            fog.SetExplored(i, true);
        }
        CMainMenu* menu = Enter();
        gLines.clear();
        CGameSound::GetInstance()->ForgetInterfaceSoundsAsked();
        menu->ShowDailyAwards();
        EXPECT_FALSE(quests->dailyAwardDue);
        EXPECT_EQ(Count("CFogOfWarMap.CoverPercent(15)"), row.fog ? 1u : 0u) << row.blue;
        int32_t explored = 0;
        for (int32_t i = 0; i < 10; ++i) {
            explored += fog.IsExplored(i) ? 1 : 0;
        }
        EXPECT_EQ(explored, row.fog ? 9 : 10) << row.blue;
        const std::deque<std::string>& asked = CGameSound::GetInstance()->InterfaceSoundsAsked();
        EXPECT_EQ(std::count(asked.begin(), asked.end(), "sfx_ui_rep_meter_appear"), 1) << row.blue;
    }
}

TEST_F(MainMenuTest, TheRatePromptsAnswersMarkTheProfileAndLaterIsNotSaved) {
    auto& profile =
        static_cast<CProfileSaveSection&>(CSaveManager::GetInstance()->Section(SAVE_PROFILE));
    struct Row {
        int32_t result;
        bool saved;
    };
    for (const Row row : {Row{0, true}, Row{1, true}, Row{2, false}}) {
        profile.reviewAsked = false;
        CSaveManager::GetInstance()->Slot(SAVE_PROFILE).dirty = false;
        CMainMenu::OnRatePromptResult(row.result, nullptr);
        EXPECT_TRUE(profile.reviewAsked) << row.result;
        EXPECT_EQ(CSaveManager::GetInstance()->Slot(SAVE_PROFILE).dirty, row.saved) << row.result;
    }
}

TEST_F(MainMenuTest, ItsCountdownIsTheNearerOfTheDaysEndAndTheLeaderboardsEnd) {
    struct Row {
        int64_t leaderboardLeft;
        int32_t expectedMs;
    };
    // The server's clock stands 100 s before midnight UTC.
    const int64_t now = 86400 * 20000 + 86400 - 100;
    for (const Row row : {Row{50, 50000}, Row{500, 100000}, Row{0, 0}}) {
        mOnline->SetServerTime(now);
        mOnline->SetLeaderboardEnd(now + row.leaderboardLeft);
        CMainMenu* menu = Enter();
        auto* screen = dynamic_cast<CMainMenuScreen*>(menu->GetScreen());
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->EventsCountdownMs(), row.expectedMs) << row.leaderboardLeft;
    }
    EXPECT_EQ(CMainMenu::SecondsToNextDay(0), 86400);
    EXPECT_EQ(CMainMenu::SecondsToNextDay(86400 + 1), 86399);
    EXPECT_EQ(CMainMenu::SecondsToNextDay(-1), 1);
}

TEST_F(MainMenuTest, AReturnToGameRequestStartsTheGameWhenTheMenuResumes) {
    for (int32_t which : {0, 1}) {
        CMainMenu::ReturnToGameRequest(which) = true;
        CMainMenu* menu = Enter();
        EXPECT_EQ(menu->PendingAction(), CMainMenu::kPlay) << which;
        CMainMenu::ReturnToGameRequest(which) = false;
    }
    CMainMenu* menu = Enter();
    EXPECT_EQ(menu->PendingAction(), CMainMenu::kNone);
    // The store is told the main menu is where it is reached from.
    ASSERT_NE(CIAPManager::GetInstance(), nullptr);
    EXPECT_EQ(CIAPManager::GetInstance()->GetEntryPoint(), CMainMenu::kStoreLocation);
}

// The in-game browser as the promotion bridge sees it: what the menu asked
// of it, and whether it is open.
class RecordingBrowser : public promo::IInGameBrowser {
public:
    void ShowNews() override { calls.push_back("news"); }
    void ShowForum() override { calls.push_back("forum"); }
    void ShowCustomerCare() override { calls.push_back("care"); }
    void RefreshUnreadNewsNumber() override { ++refreshes; }
    bool IsInIGBrowser() override { return open; }
    void SetUnreadNewsChangedCallback(std::function<void(int32_t)> callback) override {
        told = std::move(callback);
    }
    std::vector<std::string> calls;
    int32_t refreshes = 0;
    bool open = false;
    std::function<void(int32_t)> told;
};

TEST_F(MainMenuTest, TheNewsBadgesCountAndTheBrowserHoldsTheMenu) {
    RecordingBrowser browser;
    platform::View host;
    promo::SetInGameBrowser(&browser);
    promo::InitInGameBrowser(&host);
    ASSERT_TRUE(browser.told);
    CMainMenu* menu = Enter();
    EXPECT_GE(browser.refreshes, 1);
    browser.told(3);
    Step();
    EXPECT_EQ(menu->UnreadNews(), 3);
    // A count not reported keeps the last one.
    browser.told(-1);
    Step();
    EXPECT_EQ(menu->UnreadNews(), 3);
    browser.told(0);
    Step();
    EXPECT_EQ(menu->UnreadNews(), 0);
    // While the browser is up the menu takes no command.
    browser.open = true;
    menu->OnCommand("btnEventsPressed", "mainmenu");
    EXPECT_EQ(Step(), menu);
    browser.open = false;
    gLines.clear();
    menu->OnCommand("btnEventsPressed", "mainmenu");
    CGameState* next = Step();
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(next->IsType(kStateEvents));
    promo::ResetBrowserBridgeForTests();
}

TEST_F(MainMenuTest, TheShopsSaleBadgeShowsTheCataloguesPromotions) {
    CIAPManager* store = CIAPManager::GetInstance();
    ASSERT_NE(store, nullptr);
    // A catalogue of one item; a discount (a replaced price) or a quantity
    // promotion is its group's promotion. The suits (row 2), coin packs (3)
    // and the all-suits package (5) show the badge; the store knows no end
    // date without its server, so no countdown runs.
    const auto catalogue = [](const char* entry, const char* key, const char* extra) {
        return std::string(R"({"items":[{"entry_id":")") + entry + R"(","item":")" + key +
               R"(","name":"n","description":"d","locale":"en_US=USD","quantity":500)" + extra +
               R"(,"billing_methods":[{"type":"ios","name":"ios","currency":"USD",)"
               R"("currency_symbol":"$","price":4.99,"display_price":"$4.99","content_id":"c"}]}]})";
    };
    struct Row {
        bool ready;
        std::string catalogue;
        bool sale;
    };
    const Row rows[] = {
        {false, catalogue("Coins_500_1", "coins", R"(,"replaced_quantity":400)"), false},
        {true, catalogue("Coins_500_1", "coins", ""), false},
        {true, catalogue("Coins_500_1", "coins", R"(,"replaced_quantity":400)"), true},
        {true, catalogue("Suit_Red_1", "Suit_Red", R"(,"replaced_quantity":400)"), true},
        {true, catalogue("Package_BA_1", "Package_BA", R"(,"replaced_quantity":400)"), true},
        // The boosters' group has no row of the badge.
        {true, catalogue("Booster_ATK_Tier_1_1", "Booster_ATK", R"(,"replaced_quantity":400)"),
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.catalogue);
        store->ApplyCatalogue(row.catalogue);
        store->SetState(row.ready ? 7 : 0);
        CMainMenu* menu = Enter();
        EXPECT_EQ(menu->SaleShown(), row.sale);
        auto* screen = dynamic_cast<CMainMenuScreen*>(menu->GetScreen());
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->SaleCountdownMs(), 0);
    }
    store->SetState(0);
}

TEST(WelcomePage, LanguagesAreRenumberedForThePromotionServices) {
    struct Row {
        int32_t index, mapped;
    };
    for (const Row row :
         {Row{0, 0}, Row{2, 2}, Row{3, 4}, Row{4, 3}, Row{5, 8}, Row{8, 7}, Row{9, 9}, Row{10, 10},
          Row{11, 12}, Row{12, 11}, Row{13, 13}, Row{14, 15}, Row{-1, -1}, Row{15, 15}}) {
        EXPECT_EQ(MapLanguageIndex(row.index), row.mapped) << row.index;
    }
}

// The promotion screens the application delegate forwards to, recorded; the
// overlay answers as `overlayStarts` says.
struct RecordingPromotionScreens final : IPromotionScreens {
    std::vector<std::string> calls;
    std::function<void(bool)> overlayState;
    bool overlayStarts = true;
    bool LaunchOverlay(int32_t language, const char* version,
                       std::function<void(bool)> stateCallback) override {
        calls.push_back("overlay " + std::to_string(language) + " " + version +
                        (stateCallback ? " result" : ""));
        overlayState = std::move(stateCallback);
        return overlayStarts;
    }
    void LaunchWelcomeScreen(int32_t language) override {
        calls.push_back("welcome " + std::to_string(language));
    }
    void CloseWelcomeScreen() override { calls.push_back("close"); }
};

class PromotionScreensScope {
public:
    explicit PromotionScreensScope(IPromotionScreens* screens) : mPrevious(PromotionScreens()) {
        SetPromotionScreens(screens);
    }
    ~PromotionScreensScope() { SetPromotionScreens(mPrevious); }

private:
    IPromotionScreens* mPrevious;
};

TEST_F(MainMenuTest, TheMainPanelOpensTheWelcomePageOnceARunFromChapterOneOn) {
    RecordingPromotionScreens screens;
    PromotionScreensScope scope(&screens);
    auto* quests = CQuestManager::GetInstance();
    ASSERT_NE(quests, nullptr);
    quests->chapter = 0;
    CMainMenu* menu = Enter();
    CTextManager::GetInstance()->SetLanguage(3);
    menu->OnCommand("FadeIn", "mainmenu");
    EXPECT_TRUE(screens.calls.empty());
    quests->chapter = 1;
    menu->OnCommand("FadeIn", "mainmenu");
    menu->OnCommand("FadeIn", "mainmenu");
    // Spanish (game index 3) is the promotion services' 4.
    EXPECT_EQ(screens.calls, (std::vector<std::string>{"welcome 4"}));
    // The deep link "quitWS" closes it through the same control.
    CWelcomeScreenControl::Get().Close();
    EXPECT_EQ(screens.calls, (std::vector<std::string>{"welcome 4", "close"}));
    quests->chapter = 0;
    CTextManager::GetInstance()->SetLanguage(0);
}

TEST_F(MainMenuTest, TheFreeAndKqButtonsOpenThePromotionOverlay) {
    RecordingPromotionScreens screens;
    PromotionScreensScope scope(&screens);
    device_services::SetReachabilityStatusSource([] { return 1; });
    device_services::ResetCaches();
    CMainMenu* menu = Enter();
    CTextManager::GetInstance()->SetLanguage(2);
    // Online it opens the overlay in German (2 in both lists) and waits for
    // its result; "KQ" opens it from anywhere without one.
    menu->OnCommand("btnFreePressed", "Tarrow_man_pop");
    screens.overlayStarts = false;
    menu->OnCommand("btnFreePressed", "Tarrow_man_pop");
    menu->OnCommand("btnKQPressed", "mainmenu");
    EXPECT_EQ(screens.calls,
              (std::vector<std::string>{"overlay 2 1.3.1e result", "overlay 2 1.3.1e result",
                                        "overlay 2 1.3.1e"}));
    // The last launch took no callback; a result leaves the menu where it is.
    EXPECT_FALSE(screens.overlayState);
    CMainMenu::OnPromotionOverlayResult(true);
    CMainMenu::OnPromotionOverlayResult(false);
    EXPECT_EQ(CStateMachine::GetGlobal().GetCurrentState(), menu);
    device_services::SetReachabilityStatusSource(nullptr);
    device_services::ResetCaches();
    CTextManager::GetInstance()->SetLanguage(0);
}

TEST(MainMenuPanels, TheDeviceReportFillsWhatTheDeviceDoesNotSay) {
    const CMainMenu::DeviceReport full =
        CMainMenu::BuildDeviceReport("iphone5s", "Orange", "FR", "9.3", 3, 1136, 640);
    EXPECT_EQ(full, (CMainMenu::DeviceReport{{"model", "iphone5s"},
                                             {"carrier", "Orange"},
                                             {"country", "fr"},
                                             {"language", "es"},
                                             {"firmware", "9.3"},
                                             {"width", "1136"},
                                             {"height", "640"}}));
    const CMainMenu::DeviceReport empty = CMainMenu::BuildDeviceReport("", "", "", "", 5, 0, 0);
    EXPECT_EQ(empty.at("model"), "N/A");
    EXPECT_EQ(empty.at("carrier"), "N/A");
    EXPECT_EQ(empty.at("country"), "N/A");
    EXPECT_EQ(empty.at("language"), "pt");
}

TEST_F(MainMenuTest, AHardResetsLanguageTrackingIsSentOnceTheLanguageIsChosen) {
    ShipLanguages({"en", "fr", "de"});
    CMainMenu::PendingLanguageTracking() = true;
    Language() = -1;
    CMainMenu* menu = Enter();
    menu->OnCommand("languageBtnPressed", "fr");
    EXPECT_FALSE(CMainMenu::PendingLanguageTracking());
    EXPECT_EQ(mOnline->UserStateTracks(),
              (std::vector<std::string>{"after choosing/detecting language"}));
    // Chosen again, nothing more is tracked.
    Language() = -1;
    menu = Enter();
    menu->OnCommand("languageBtnPressed", "de");
    EXPECT_EQ(mOnline->UserStateTracks().size(), 1u);
}

TEST_F(MainMenuTest, TheFirstCloudCheckWaitsOnlyWhereAServerCopyMayCome) {
    struct Row {
        bool keyFile, playTimeFile, reachable;
        bool firstCheck, checkDone;
    };
    const Row rows[] = {
        // The device's own save is kept: nothing to wait for.
        {true, false, true, false, true},
        {true, true, false, false, true},
        // A fresh install waits while the network is up.
        {false, false, true, true, false},
        // An earlier install's play-time file waits even offline.
        {false, true, false, true, false},
        // Nothing on the device and no network: the check is over.
        {false, false, false, false, true},
    };
    for (const Row& row : rows) {
        const std::string folder = CSaveManager::GetInstance()->SaveFolder();
        const std::string keyFile = CSaveManager::GetInstance()->FilePath(SAVE_JSON);
        const std::string playTimeFile = CSaveManager::GetInstance()->FilePath(SAVE_PLAYTIME);
        fs::remove(keyFile);
        fs::remove(playTimeFile);
        if (row.keyFile) {
            std::ofstream(keyFile) << "{}";
        }
        if (row.playTimeFile) {
            std::ofstream(playTimeFile) << "0";
        }
        // The flags are taken when the save manager is made.
        delete CSaveManager::GetInstance();
        new CSaveManager(folder);
        mOnline->SetCloudCheck(false);
        static bool gReachable;
        gReachable = row.reachable;
        device_services::SetReachabilityStatusSource([] { return gReachable ? 1 : 0; });
        device_services::ResetCaches();
        // The device answers "reachable" for its first second without asking;
        // a clock well past it makes the menu's question reach the source.
        kqf::SetMillisecondSource([] { return int64_t{1} << 40; });
        CMainMenu* menu = Enter();
        kqf::SetMillisecondSource(nullptr);
        EXPECT_EQ(menu->FirstCloudCheck(), row.firstCheck)
            << row.keyFile << row.playTimeFile << row.reachable;
        EXPECT_EQ(mOnline->IsCloudCheckDone(), row.checkDone)
            << row.keyFile << row.playTimeFile << row.reachable;
        CStateMachine::GetGlobal().PopAll();
        CStateMachine::GetGlobal().Update(0);
    }
    device_services::SetReachabilityStatusSource(nullptr);
    device_services::ResetCaches();
}

TEST_F(MainMenuTest, AnOnlineFreshInstallHoldsEveryMoveWhileItsProfileDownloads) {
    mOnline->SetCloudCheck(false);
    mOnline->SetLogin(3);
    device_services::SetReachabilityStatusSource([] { return 1; });
    device_services::ResetCaches();
    CMainMenu* menu = Enter();
    ASSERT_TRUE(menu->FirstCloudCheck());
    menu->OnCommand("btnEventsPressed", "mainmenu");
    EXPECT_EQ(Step(), menu);
    // The login has not got far: the profile's download is waited for,
    // once.
    EXPECT_TRUE(CMainMenu::FirstCheckPopupShown());
    EXPECT_TRUE(CMainMenu::FirstCheckWaiting());
    EXPECT_EQ(std::count_if(
                  gLines.begin(), gLines.end(),
                  [](const std::string& line) { return line.rfind("Popup.ShowPopText(", 0) == 0; }),
              1);
    mOnline->SetLogin(ONLINE_LOGIN_STATE_LOGGED_IN);
    EXPECT_EQ(Step(), menu);
    EXPECT_FALSE(CMainMenu::FirstCheckPopupShown());
    mOnline->SetCloudCheck(true);
    CGameState* next = Step();
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(next->IsType(kStateEvents));
    device_services::SetReachabilityStatusSource(nullptr);
    device_services::ResetCaches();
}

// A network on which no server answered the boot's log-in brings no server
// copy either: the menu says the progress could not be checked instead of
// waiting for the download for good, and once that box is closed it goes on.
TEST_F(MainMenuTest, AFreshInstallWhoseBootGotNoLoginDoesNotWaitForAProfile) {
    mOnline->SetCloudCheck(false);
    mOnline->SetLogin(0);
    device_services::SetReachabilityStatusSource([] { return 1; });
    device_services::ResetCaches();
    CLoadingScreen::LoginGivenUp() = true;
    CMainMenu* menu = Enter();
    ASSERT_TRUE(menu->FirstCloudCheck());
    menu->OnCommand("btnEventsPressed", "mainmenu");
    EXPECT_EQ(Step(), menu);
    // The box with its OK, not the download's waiting text.
    EXPECT_TRUE(CMainMenu::FirstCheckPopupShown());
    EXPECT_FALSE(CMainMenu::FirstCheckWaiting());
    EXPECT_EQ(std::count_if(
                  gLines.begin(), gLines.end(),
                  [](const std::string& line) { return line.rfind("Popup.ShowPopText(", 0) == 0; }),
              0);
    CMainMenu::OnFirstCheckClosed(0, nullptr);
    EXPECT_FALSE(menu->FirstCloudCheck());
    menu->OnCommand("btnEventsPressed", "mainmenu");
    CGameState* next = Step();
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(next->IsType(kStateEvents));
    CLoadingScreen::LoginGivenUp() = false;
    device_services::SetReachabilityStatusSource(nullptr);
    device_services::ResetCaches();
}

