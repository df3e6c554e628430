// The game's side of the promotion bridges: the language orders, the deep
// links and state ids of the welcome page, the pause hooks, and the calls
// that reach the tracking request, the overlay and the welcome screen.
#include "promotion_bridge.h"

#include "GameDelegate/GameDelegate.h"
#include "freemium_qvx.h"
#include "promo_fixture.h"
#include "send_info.h"
#include "welcome_screen.h"

namespace {

// Stands in for the game. The calls that act on it add a short text to `calls`, so a test can
// compare the whole sequence, order included. The three getters add nothing, so a query made by
// the bridge does not disturb the expected list.
struct RecordingGame : promo::IPromotionGame {
    std::string language = "en";
    bool paused = false;
    int32_t state = 0;
    std::vector<std::string> calls;
    std::string CurrentLanguageCode() override { return language; }
    bool IsGamePaused() override { return paused; }
    void PauseGame() override {
        paused = true;
        calls.push_back("pause");
    }
    void ResumeGame() override {
        paused = false;
        calls.push_back("resume");
    }
    void HideWaitingPopup() override { calls.push_back("hide 8"); }
    void CloseWelcomeScreenThroughLauncher() override { calls.push_back("close"); }
    void OpenDeepLink(int32_t index) override { calls.push_back("deep " + std::to_string(index)); }
    int32_t GetIAPStateId() override { return state; }
    // Keeps `current` alone as the state that GetIAPStateId returns next; `previous` survives only
    // in the recorded text.
    void SetIAPStateIds(int32_t current, int32_t previous) override {
        state = current;
        calls.push_back("state " + std::to_string(current) + " " + std::to_string(previous));
    }
};

class PromotionBridgeTest : public promo_test::PromoTest {
protected:
    void SetUp() override {
        PromoTest::SetUp();
        promo::sendInfoInterface::ResetForTests();
        promo::WelcomeScreen::Shared().ResetForTests();
        promo::FreemiumQVX::Shared().ResetForTests();
        // The bridges get a pointer to a member of this fixture, so TearDown has to take it back
        // before `game_` is destroyed.
        promo::SetPromotionGame(&game_);
        promo::InstallPromotionBridges();
    }
    void TearDown() override {
        promo::WelcomeScreen::Shared().ResetForTests();
        promo::FreemiumQVX::Shared().ResetForTests();
        promo::sendInfoInterface::ResetForTests();
        // PromotionScreens() is process-wide and is non-null after SetUp, so it is cleared here
        // and does not reach into the next test.
        SetPromotionScreens(nullptr);
        promo::SetPromotionGame(nullptr);
        PromoTest::TearDown();
    }
    RecordingGame game_;
};

TEST_F(PromotionBridgeTest, BothLanguageRoadsGiveThePromotionIndex) {
    // The game's own order of language codes.
    const char* gameOrder[15] = {"en", "fr", "de", "sp", "it", "br", "jp", "kr",
                                 "cn", "ru", "tr", "th", "ar", "id", "tc"};
    // One road starts from the code string and the other from the number. At index 4 the game
    // reports "it", and both must give 3.
    for (int32_t index = 0; index < 15; ++index) {
        game_.language = gameOrder[index];
        EXPECT_EQ(promo::MapLanguageIndex(index), promo::GetPromotionLanguageIndex())
            << gameOrder[index];
    }
    // Fixed pairs are needed because the loop above would also pass if both roads were wrong in
    // the same way. Indexes 3 and 4 change places and 14 becomes 15.
    struct Case {
        int32_t game;
        int32_t promotion;
    } cases[] = {{4, 3}, {14, 15}, {9, 9}, {0, 0}, {1, 1}, {2, 2}, {10, 10}, {13, 13}, {3, 4}};
    for (const Case& c : cases) {
        EXPECT_EQ(promo::MapLanguageIndex(c.game), c.promotion) << c.game;
    }
    // A code outside the list falls back to 0, the index of "en".
    game_.language = "xx";
    EXPECT_EQ(promo::GetPromotionLanguageIndex(), 0);
    EXPECT_EQ(promo::GetGameCode(), "QRD2");
}

TEST_F(PromotionBridgeTest, WelcomePageTargetsOpenScreensAndRecordTheStateId) {
    // Each row gives the target, the game's condition before the call and the exact calls
    // expected. A paused game is resumed before the deep link opens, and the state id comes last
    // with the id it replaces, here 7. An unknown name opens nothing but still records the state.
    struct Case {
        const char* target;
        bool paused;
        int32_t stateBefore;
        std::vector<std::string> calls;
    } cases[] = {
        {"Skill", true, 7, {"resume", "deep 4", "state 111828 7"}},
        {"shop_IAP_package", false, 7, {"deep 1", "state 111828 7"}},
        {"ClassicTarrow-ManSuit", false, 7, {"deep 22", "state 111828 7"}},
        {"quitWS", false, 3, {"hide 8", "close", "state 111828 3"}},
        {"Nowhere", false, 3, {"state 111828 3"}},
        // Already the welcome page's id: the previous id stays.
        {"Skill", false, promo::kWelcomeScreenStateId, {"deep 4"}},
    };
    for (const Case& c : cases) {
        game_.calls.clear();
        game_.paused = c.paused;
        game_.state = c.stateBefore;
        promo::OpenWelcomeScreenTarget(c.target);
        EXPECT_EQ(game_.calls, c.calls) << c.target;
        // This also holds for the last row, which starts at that id. There the proof that the
        // setter was skipped is the missing "state" entry in its calls.
        EXPECT_EQ(game_.state, promo::kWelcomeScreenStateId);
    }
    game_.calls.clear();
    // Null differs from an unknown name: not even the state id is recorded.
    promo::OpenWelcomeScreenTarget(nullptr);
    EXPECT_TRUE(game_.calls.empty());
}

TEST_F(PromotionBridgeTest, TheWelcomePagePausesTheGameOnceAndItsLinksReachTheGame) {
    // The page is built when the request arrives, because it has to match the link that the launch
    // has just produced.
    answer_ = [](const platform::WebRequest& request) {
        platform::WebResponse response;
        response.status = 200;
        response.body = GenuinePage(promo::WelcomeScreen::Shared().LastLink());
        (void)request;
        return response;
    };
    ASSERT_NE(PromotionScreens(), nullptr);
    PromotionScreens()->LaunchWelcomeScreen(2);
    Drain();
    EXPECT_TRUE(promo::IsWelcomeScreenShown());
    EXPECT_EQ(game_.calls, (std::vector<std::string>{"hide 8", "pause"}));
    game_.calls.clear();
    // The first launch left the fake paused, so the tap yields "resume" first. The fake's state
    // was still 0, which is why the recorded previous id is 0.
    promo::WelcomeScreen::Shared().PageView()->TapLink("goto:Skill");
    Drain();
    EXPECT_FALSE(promo::IsWelcomeScreenShown());
    EXPECT_EQ(game_.calls,
              (std::vector<std::string>{"resume", "deep 4", "state 111828 0", "hide 8"}));
}

TEST_F(PromotionBridgeTest, TheBridgesCarryTheBuildIdentity) {
    // With no scripted answer the requests stay open, and the test looks at nothing but what was
    // asked for.
    answer_ = nullptr;
    game_.language = "tc";
    promo::SendPromotionGameInfo(true);
    EXPECT_EQ(promo::sendInfoInterface::GameCode(), "QRD2");
    EXPECT_NE(promo::sendInfoInterface::AutoLoginLink().find("&QPN=70215"), std::string::npos);

    promo::OpenPromotionPushLink(true);
    promo::OpenPromotionPushLink(false);
    promo::OpenPromotionOverlayType6();
    promo::OpenPromotionOverlayType1();
    Drain();
    std::vector<std::string> categories;
    for (const platform::WebRequest& request : requests_) {
        const std::string query = promo_test::DecryptLinkData(request.url, "L1nkK3y!");
        // The tracking request is in `requests_` too, but its path has a file name after /redir/,
        // so this test lets only the redirects through.
        if (request.url.find("/redir/?data=") != std::string::npos) {
            // "tc" is position 14 in the game's order, becomes 15 for the promotion and is sent as
            // ZT.
            EXPECT_EQ(promo_test::QueryValue(query, "lg"), "ZT");
            EXPECT_EQ(promo_test::QueryValue(query, "ver"), "1.3.1e");
            // The source is joined in even when it is empty, so the two overlay calls end in a
            // bare slash, as in "UPDATE/".
            categories.push_back(promo_test::QueryValue(query, "ctg") + "/" +
                                 promo_test::QueryValue(query, "ctg_source"));
        }
    }
    // Each redirect replaces the one in flight, but every one was asked for.
    EXPECT_EQ(categories,
              (std::vector<std::string>{"PUSH_R/test", "PUSH/test", "GAME_REVIEW/", "UPDATE/"}));

    ASSERT_NE(PromotionScreens(), nullptr);
    bool opened = false;
    // The callback reports true during the launch itself and false on Quit. It holds a reference
    // to `opened`, so the overlay must be quit before this local goes away.
    EXPECT_TRUE(PromotionScreens()->LaunchOverlay(15, "1.3.1e", [&](bool on) { opened = on; }));
    EXPECT_TRUE(opened);
    promo::FreemiumQVX::Shared().Quit();
    EXPECT_FALSE(opened);
}

}  // namespace
