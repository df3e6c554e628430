// The main menu's movie holder on a movie with its "Events" area: the
// countdown texts, the shop label's place and the sale badge, frame by frame.
#include <gtest/gtest.h>

#include <string>

#include "../../ui/tests/ui_fixture.h"
#include "loading_screens.h"
#include "swf_movie.h"
#include "ui/player/player.h"

namespace {

// Each of btnEvents and btnShop holds a countdown text in "Goals_txt" and
// its label in "txt"; btnShop also holds the sale badge.
constexpr char kMainMenuMovie[] = R"(<movie rate="30" width="1136" height="640">
  <edit_text id="1" bounds="0 0 200 30" text="x"/>
  <sprite id="2" frames="1"><frame><place depth="1" id="1" name="_txt"/></frame></sprite>
  <sprite id="3" frames="1"><frame/></sprite>
  <sprite id="4" frames="1"><frame>
    <place depth="1" id="3" name="STR_UI_UI_Button_Event"/>
    <place depth="2" id="3" name="STR_UI_UI_Button_Shop"/>
  </frame></sprite>
  <sprite id="5" frames="1"><frame>
    <place depth="1" id="2" name="Goals_txt"/>
    <place depth="2" id="4" name="txt"/>
    <place depth="3" id="3" name="sale"/>
  </frame></sprite>
  <sprite id="6" frames="1"><frame>
    <place depth="1" id="5" name="btnEvents"/>
    <place depth="2" id="5" name="btnShop"/>
  </frame></sprite>
  <sprite id="7" frames="1"><frame><place depth="1" id="6" name="Events"/></frame></sprite>
  <frame><place depth="1" id="7" name="mainmenu"/></frame>
</movie>)";

class MainMenuScreen : public uitest::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        AddMovie("Iphone5_MainMenu.xxx", kMainMenuMovie);
        screen.Load();
        ASSERT_NE(screen.GetMovie(), nullptr);
    }
    void TearDown() override {
        screen.Unload();
        UiFixture::TearDown();
    }
    std::string Text(const char* path) {
        return screen.GetMovie()->FindCharacter(path).getText().c_str();
    }
    std::string Events() { return Text("mainmenu.Events.btnEvents.Goals_txt._txt"); }
    std::string Sale() { return Text("mainmenu.Events.btnShop.Goals_txt._txt"); }
    double ShopLabelY() {
        return screen.GetMovie()
            ->FindCharacter("mainmenu.Events.btnShop.txt.STR_UI_UI_Button_Shop")
            .getMember(swf::SwfString("y"))
            .toNumber();
    }
    bool Badge() {
        return screen.GetMovie()->FindCharacter("mainmenu.Events.btnShop.sale").isVisible();
    }

    CMainMenuScreen screen{nullptr};
};

TEST(MainMenuCountdown, PrintsDaysHoursMinutesAndSecondsWithTwoDigitsAtLeast) {
    const std::pair<int32_t, const char*> rows[] = {
        {86400 + 3600 + 60 + 1, "01:01:01:01"},
        {0, "00:00:00:00"},
        {100 * 86400, "100:00:00:00"},
        {59, "00:00:00:59"},
        {-5, "00:00:00:00"},
        {INT32_MAX, "24855:03:14:07"},
    };
    for (const auto& [seconds, expected] : rows) {
        char out[128];
        CMainMenuScreen::FormatCountdownText(seconds, out, sizeof out);
        EXPECT_STREQ(out, expected) << seconds;
    }
}

TEST_F(MainMenuScreen, TheEventsCountdownRunsDownToNoneAFrameAfterItEnds) {
    EXPECT_EQ(Events(), "--:--:--:--");
    EXPECT_EQ(Sale(), "");
    EXPECT_DOUBLE_EQ(ShopLabelY(), -9.0);
    screen.SetEventsCountdown(2);
    screen.Update(500);  // 1500 ms left: one whole second
    EXPECT_EQ(Events(), "00:00:00:01");
    screen.Update(600);
    EXPECT_EQ(Events(), "00:00:00:00");
    screen.Update(900);  // 0 left: still the last text
    EXPECT_EQ(Events(), "00:00:00:00");
    screen.Update(16);
    EXPECT_EQ(Events(), "--:--:--:--");
}

TEST_F(MainMenuScreen, ASaleShowsItsBadgeAndLiftsTheShopLabelUntilItIsCleared) {
    screen.SetSaleCountdown(3600);
    screen.Update(1000);
    EXPECT_EQ(Sale(), "00:00:59:59");
    EXPECT_TRUE(Badge());
    EXPECT_DOUBLE_EQ(ShopLabelY(), -21.0);
    screen.SetSaleCountdown(-1);
    screen.Update(16);
    EXPECT_EQ(Sale(), "");
    EXPECT_FALSE(Badge());
    EXPECT_DOUBLE_EQ(ShopLabelY(), -9.0);
}

TEST_F(MainMenuScreen, ACountdownPastTheIntRangeOfMillisecondsIsHeld) {
    screen.SetEventsCountdown(INT32_MAX);
    EXPECT_EQ(screen.EventsCountdownMs(), INT32_MAX);
    screen.Update(1000);
    EXPECT_EQ(Events(), "24:20:31:22");  // 2147482647 ms
}

}  // namespace

namespace {

class ResultScreen : public uitest::UiFixture {};

TEST_F(ResultScreen, LoadsTheResultsMovieOfTheDeviceClass) {
    CResultScreen missing(nullptr, 1);
    missing.Load();
    EXPECT_FALSE(missing.IsLoaded());
    EXPECT_EQ(files.opened.back(), "Iphone5_Result.xxx");
    missing.Unload();
    AddMovie("Iphone5_Result.xxx", R"(<movie width="1136" height="640" rate="30">
  <frame/>
</movie>)");
    CResultScreen screen(nullptr, 0);
    screen.Load();
    EXPECT_TRUE(screen.IsLoaded());
    screen.Unload();
}

}  // namespace
