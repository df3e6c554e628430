// The options screen on the demo's compiled options screen over a recording
// world: its two layouts, the volume bars and the mute, the language table,
// the hard reset's three confirmations, the credits, the way out, and the
// connectivity panel's requests and answers.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <tuple>

#include <json/reader.h>

#include "menu_screen_fixture.h"
#include "options_menu.h"
#include "options_test_world.h"
#include "system_popups.h"
#include "text_manager.h"

namespace {

constexpr const char* kMayBeUsed =
    "No answer came for this code. It may already have been used: check your coins and suits "
    "before you try it again.";

using optionstest::OptionsWorld;

class Options : public menutest::MenuScreenFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        SetUpScreens({"Iphone5_Option", "Iphone5_Trophy", "Iphone5_Igm"});
        std::vector<kqtools::TextSection> sections = menutest::EnglishTexts();
        // A credits line that is a single space is left out of the page.
        for (kqtools::TextSection& section : sections) {
            for (auto& [id, text] : section.strings) {
                if (id == "CREDITS_2") {
                    text = " ";
                }
                // A label the movie's own value would not show.
                if (id == "UI_OPTIONS_Sound") {
                    text = "Sound effects";
                }
            }
        }
        UseTexts(sections, 0);
        COptionsMenu::SetWorld(&options);
    }
    void TearDown() override {
        COptionsMenu::SetWorld(nullptr);
        MenuScreenFixture::TearDown();
    }
    COptionsMenu* Open(int32_t openedFrom, int32_t layout, int32_t credits = 0) {
        Push(new optionstest::StubScreen(openedFrom));
        menu = new COptionsMenu(openedFrom, layout, credits);
        Push(menu);
        return menu;
    }
    void Reopen(int32_t openedFrom, int32_t layout) {
        CStateMachine::DestroyGlobal();
        CMenuBase::ScreenTrail().clear();
        traces.clear();
        options.log.clear();
        Open(openedFrom, layout);
    }
    bool Visible(const char* path) { return At(menu, path).isVisible(); }
    bool Enabled(const char* path) { return At(menu, path).isEnabled(); }
    int32_t Frame(const char* path) { return At(menu, path).getCurrentFrame(); }
    bool Logged(const std::string& line) const {
        for (const std::string& l : options.log) {
            if (l == line) {
                return true;
            }
        }
        return false;
    }
    std::string Popup() {
        CSystemPopupManager* popups = CSystemPopupManager::GetInstance();
        if (!popups->IsConfirmBoxShown()) {
            return "";
        }
        return popups->GetMovie()->FindCharacter("ConfirmBoxYNL.bar._txt").getText().c_str();
    }
    static OptionsSocialAnswer Answer(int32_t opcode, int32_t result, const char* json) {
        OptionsSocialAnswer answer;
        answer.opcode = opcode;
        answer.result = result;
        Json::CharReaderBuilder builder;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        std::string error;
        EXPECT_TRUE(reader->parse(json, json + std::strlen(json), &answer.response, &error))
            << json;
        return answer;
    }
    OptionsWorld options;
    COptionsMenu* menu = nullptr;
};

TEST_F(Options, EachLayoutShowsItsRootVolumesAndMuteState) {
    options.camera = 0.35f;
    Open(4, 1);
    EXPECT_TRUE(Visible("Option_1"));
    EXPECT_FALSE(Visible("Option"));
    EXPECT_EQ(Calls("QJ_SetLanguageBtn("), std::vector<std::string>{"QJ_SetLanguageBtn(en)"});
    EXPECT_EQ(Calls("QJ_SetVolume("),
              (std::vector<std::string>{
                  "QJ_SetVolume(Option_1, 0, 80)", "QJ_SetVolume(Option_1, 1, 50)",
                  "QJ_SetVolume(Option_1, 2, 100)", "QJ_SetVolume(Option_1, 3, 35)"}));
    EXPECT_FALSE(Enabled("Option_1.OptionMute.btnON"));
    EXPECT_TRUE(Enabled("Option_1.OptionMute.btnOff"));
    EXPECT_TRUE(Enabled("Option_1.Adjust_2.AdjustBar_2.btnAdd"));
    EXPECT_TRUE(Enabled("Option_1.redeembar.btnCustom"));
    EXPECT_FALSE(Enabled("connectivity.btnexcalmatory"));
    EXPECT_FALSE(Visible("Option_1.ControlBar.btnDefault"));
    // The labels speak the current language from the start.
    EXPECT_EQ(Text(menu, "Option_1.Adjust_0.AdjustBar_0.STR_UI_UI_OPTIONS_Sound"), "Sound effects");
    // The main menu's layout, muted and before the first chapter.
    options.master = 0.0f;
    options.chapter = 0;
    Reopen(2, 0);
    EXPECT_TRUE(Visible("Option"));
    EXPECT_FALSE(Visible("Option_1"));
    EXPECT_FALSE(Visible("Option.btBar"));
    EXPECT_TRUE(Visible("Option.btBar2"));
    EXPECT_EQ(Calls("QJ_SetVolume(").size(), 3u);
    EXPECT_TRUE(Enabled("Option.Adjust.OptionMute.btnON"));
    EXPECT_FALSE(Enabled("Option.Adjust.OptionMute.btnOff"));
    EXPECT_FALSE(Enabled("Option.Adjust.AdjustBar_0.btnMinus"));
    EXPECT_FALSE(Visible("Option.Adjust.AdjustBar_0.white"));
    // The redeem bar waits for the first chapter.
    Reopen(4, 1);
    EXPECT_FALSE(Enabled("Option_1.redeembar.btnCustom"));
}

TEST_F(Options, BarsStepByTenWithinTheirLimitsAndSetTheirGroups) {
    struct Case {
        const char* command;
        const char* bar;
        std::vector<std::string> log;
        const char* shown;
    };
    const Case cases[] = {
        {"_btnAddPressed",
         "AdjustBar_0",
         {"sound ev_sfx_menu_back", "volume SFX 0.90", "volume AMB 0.90",
          "volume SFX_CUTSCENE 0.90"},
         "QJ_SetVolume(Option_1, 0, 90)"},
        {"_btnMinusPressed",
         "AdjustBar_1",
         {"sound ev_sfx_menu_back", "volume MUSIC_CUTSCENE 0.40", "volume MUSIC 0.40"},
         "QJ_SetVolume(Option_1, 1, 40)"},
        // At the top the bar stays at 100.
        {"_btnAddPressed",
         "AdjustBar_2",
         {"sound ev_sfx_menu_back", "volume VO 1.00", "listener EV_VO_VOLUME_SLIDER"},
         "QJ_SetVolume(Option_1, 2, 100)"},
        // The camera bar never goes below 10.
        {"_btnMinusPressed",
         "AdjustBar_3",
         {"sound ev_sfx_menu_back", "camera 0.10"},
         "QJ_SetVolume(Option_1, 3, 10)"},
        // An unknown bar sets nothing and shows the step on bar 0.
        {"_btnAddPressed",
         "AdjustBar_7",
         {"sound ev_sfx_menu_back"},
         "QJ_SetVolume(Option_1, 0, 10)"},
        {"_btnMinusPressed", "", {"sound ev_sfx_menu_back"}, "QJ_SetVolume(Option_1, 0, 0)"},
    };
    options.camera = 0.15f;
    Open(4, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bar);
        traces.clear();
        options.log.clear();
        menu->OnCommand(c.command, c.bar);
        EXPECT_EQ(options.log, c.log);
        EXPECT_EQ(Calls("QJ_SetVolume("), std::vector<std::string>{c.shown});
    }
    EXPECT_FLOAT_EQ(options.vehicle, 0.9f);
    // The feedback-less release of the bar buttons does nothing.
    options.log.clear();
    menu->OnCommand("btnAddPressed", "AdjustBar_0");
    EXPECT_TRUE(options.log.empty());
}

TEST_F(Options, MuteSwitchesTheMasterAndTheBarsButKeepsTheGroups) {
    Open(4, 1);
    menu->OnCommand("btnOffPressed", "OptionMute");
    EXPECT_EQ(options.master, 0.0f);
    EXPECT_EQ(options.vehicle, 0.0f);
    EXPECT_FLOAT_EQ(options.groups["SFX"], 0.8f);
    EXPECT_TRUE(Enabled("Option_1.OptionMute.btnON"));
    EXPECT_FALSE(Enabled("Option_1.OptionMute.btnOff"));
    EXPECT_FALSE(Enabled("Option_1.Adjust_1.AdjustBar_1.btnAdd"));
    EXPECT_EQ(Frame("Option_1.Adjust_1.AdjustBar_1.btnAdd"),
              At(menu, "Option_1.Adjust_1.AdjustBar_1.btnAdd").getFrameOfLabel("disabled"));
    EXPECT_FALSE(Visible("Option_1.Adjust_1.AdjustBar_1.white"));
    menu->OnCommand("btnONPressed", "OptionMute");
    EXPECT_EQ(options.master, 1.0f);
    EXPECT_FLOAT_EQ(options.vehicle, 0.8f);
    EXPECT_TRUE(Enabled("Option_1.Adjust_1.AdjustBar_1.btnAdd"));
    EXPECT_TRUE(Visible("Option_1.Adjust_1.AdjustBar_1.white"));
    EXPECT_TRUE(Logged("sound ev_sfx_menu_select"));
}

TEST_F(Options, LanguageCodesFollowTheTableAndUnknownCodesChangeNothing) {
    struct Case {
        const char* code;
        int32_t index;
    };
    const Case cases[] = {{"fr", 1}, {"es", 3}, {"sc", 8}, {"de", 2},
                          {"xx", 2}, {"", 2},   {"EN", 2}};
    Open(2, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        traces.clear();
        menu->OnCommand("languageBtnPressed", c.code);
        EXPECT_EQ(options.savedLanguage, c.index);
        const bool known = COptionsMenu::LanguageIndexOf(c.code) >= 0;
        EXPECT_EQ(Calls("QJ_SetLanguageBtn(").size(), known ? 1u : 0u);
        if (known) {
            EXPECT_EQ(Calls("QJ_SetLanguageBtn(").front(),
                      std::string("QJ_SetLanguageBtn(") + c.code + ")");
        }
    }
    EXPECT_STREQ(COptionsMenu::IsoCodeOf(3), "es");
    EXPECT_STREQ(COptionsMenu::IsoCodeOf(8), "zh");
    EXPECT_STREQ(COptionsMenu::IsoCodeOf(14), "tc");
}

TEST_F(Options, ClosingTheLanguageBarTellsTheOnlineClientAndLeaves) {
    Open(4, 1);
    menu->OnCommand("btnLanguagePressed", "Option_1");
    EXPECT_TRUE(Visible("Language"));
    menu->OnCommand("btnXPressed", "LanguageBar");
    EXPECT_FALSE(Visible("Language"));
    EXPECT_EQ(options.clientLanguage, "en");
    EXPECT_TRUE(Logged("crm refresh"));
    EXPECT_TRUE(CSystemPopupManager::GetInstance()->IsWaitingShown());
    EXPECT_EQ(TopTypeAfter(1), 4);
    // Offline, the client is not told.
    options.internet = false;
    options.clientLanguage.clear();
    Reopen(4, 1);
    menu->OnCommand("btnXPressed", "LanguageBar");
    EXPECT_EQ(options.clientLanguage, "");
}

TEST_F(Options, AHardResetNeedsThreeYesAnswersAndEndsInTheLoadingScreen) {
    Open(2, 0);
    CSystemPopupManager& popups = *CSystemPopupManager::GetInstance();
    menu->OnCommand("btnResetPressed", "Option");
    CStateMachine::GetGlobal().Update(33);
    EXPECT_EQ(Popup(), "Reset the game? All progress will be lost.");
    popups.CloseConfirmBox(0);
    CStateMachine::GetGlobal().Update(33);
    EXPECT_EQ(Popup(), "Are you sure? This cannot be undone.");
    // A no at any step goes back to the start.
    popups.CloseConfirmBox(1);
    EXPECT_EQ(menu->HardResetStep(), 0);
    CStateMachine::GetGlobal().Update(33);
    EXPECT_EQ(Popup(), "");
    EXPECT_FALSE(Logged("hard reset"));
    menu->OnCommand("btnResetPressed", "Option");
    for (int32_t i = 0; i < 3; ++i) {
        CStateMachine::GetGlobal().Update(33);
        ASSERT_NE(Popup(), "") << i;
        popups.CloseConfirmBox(0);
    }
    EXPECT_FALSE(Logged("hard reset"));
    CStateMachine::GetGlobal().Update(33);
    EXPECT_TRUE(Logged("hard reset"));
    EXPECT_TRUE(Logged("text refresh"));
    EXPECT_TRUE(menu->HardResetRunning());
    EXPECT_TRUE(popups.IsWaitingShown());
    EXPECT_EQ(TopTypeAfter(3), 5);
    options.resetBusy = false;
    EXPECT_EQ(TopTypeAfter(2), 1);
    EXPECT_TRUE(Logged("after reset"));
    EXPECT_FALSE(popups.IsWaitingShown());
}

// From the play (the HUD or the pause menu under the options) the reset
// leaves the erased game's play: the loading screen is then the only screen,
// not one more over the old HUD. From the main menu it replaces the options.
TEST_F(Options, AHardResetFromThePlayLeavesItBeforeTheLoadingScreen) {
    for (const int32_t openedFrom : {3, 4, 2}) {
        SCOPED_TRACE(openedFrom);
        Reopen(openedFrom, openedFrom == 2 ? 0 : 1);
        const int32_t depth = CStateMachine::GetGlobal().GetDepth();
        menu->OnCommand("btnResetPressed", openedFrom == 2 ? "Option" : "Option_1");
        for (int32_t i = 0; i < 3; ++i) {
            CStateMachine::GetGlobal().Update(33);
            CSystemPopupManager::GetInstance()->CloseConfirmBox(0);
        }
        CStateMachine::GetGlobal().Update(33);
        options.resetBusy = false;
        EXPECT_EQ(TopTypeAfter(2), 1);
        EXPECT_EQ(Logged("leave play"), openedFrom != 2);
        EXPECT_EQ(CStateMachine::GetGlobal().GetDepth(), openedFrom == 2 ? depth : 1);
    }
}

TEST_F(Options, AFailedHardResetShowsTheTimeOutAndStays) {
    options.resetSucceeded = false;
    Open(2, 0);
    menu->OnCommand("btnResetPressed", "Option");
    for (int32_t i = 0; i < 3; ++i) {
        CStateMachine::GetGlobal().Update(33);
        CSystemPopupManager::GetInstance()->CloseConfirmBox(0);
    }
    CStateMachine::GetGlobal().Update(33);
    options.resetBusy = false;
    EXPECT_EQ(TopTypeAfter(2), 5);
    EXPECT_EQ(Popup(), "The request timed out. Please try again.");
    EXPECT_FALSE(Logged("after reset"));
}

TEST_F(Options, BackLeavesTowardTheOpenerAndTrophiesOpenTheTrophyList) {
    struct Case {
        int32_t openedFrom;
        const char* command;
        const char* argument;
        int32_t top;
    };
    const Case cases[] = {
        // The root's close button and the trophies leave once the hide
        // animation has sent "FadeOut".
        {4, "btnXPressed", "Option_1", 4},
        {3, "btnXPressed", "Option_1", 3},
        {2, "btnXPressed", "Option", 2},
        {2, "btnTrophyPressed", "Option", 13},
        // Sub-panels leave at once.
        {4, "btnXPressed", "connectivity", 4},
        {2, "btnOkPressed", "Warning1", 2},
        {4, "btnXPressed", "Help", 4},
        // The info panel's close button does not leave.
        {4, "btnXPressed", "Info", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.argument);
        Reopen(c.openedFrom, c.openedFrom == 2 ? 0 : 1);
        menu->OnCommand(c.command, c.argument);
        EXPECT_EQ(TopTypeAfter(12), c.top);
    }
}

TEST_F(Options, TheCreditsPageSkipsSingleSpacesAndClosingItLeaves) {
    EXPECT_EQ(COptionsMenu::CreditsText(),
              "<b>VELD2</b><br>Version 1.3.1e<br><br><b>Made by</b><br>The VELD2 team<br>"
              "<b>Fonts</b><br>DejaVu and Amiri<br>Thank you for playing!");
    // A translation that asks for more than the version is shown as it is.
    std::vector<kqtools::TextSection> sections = menutest::EnglishTexts();
    for (kqtools::TextSection& section : sections) {
        for (auto& [id, text] : section.strings) {
            text = id == "CREDITS_Version" ? "Version %s of %s %n" : id == "CREDITS_2" ? " " : text;
        }
    }
    UseTexts(sections, 0);
    EXPECT_EQ(COptionsMenu::CreditsText().substr(0, 40),
              "<b>VELD2</b><br>Version %s of %s %n<b>Ma");
    Open(3, 1, 1);
    EXPECT_TRUE(Visible("OpitonAbout"));
    EXPECT_FALSE(Visible("Option_1"));
    EXPECT_EQ(Calls("initAbout(").size(), 1u);
    menu->OnCommand("btnXPressed", "OpitonAbout");
    EXPECT_EQ(TopTypeAfter(2), 3);
}

TEST_F(Options, CustomControlsAreStoredByIdAndLinksNeedTheInternet) {
    Open(4, 1);
    menu->OnCommand("SyncCustomSaveBtn", "11_100_-200");
    menu->OnCommand("SyncCustomSaveBtn", "99_5_6");
    menu->OnCommand("SyncCustomSaveBtn", "12_7");
    menu->OnCommand("SyncCustomSaveControlRight", "1");
    EXPECT_EQ(options.controls.records[1].x, 100);
    EXPECT_EQ(options.controls.records[1].y, -200);
    EXPECT_EQ(options.controls.records[0].x, 5);
    EXPECT_EQ(options.controls.records[3].x, 30);
    EXPECT_TRUE(options.controls.rightHanded);
    menu->OnCommand("SyncCustomSaveControlRight", "junk");
    EXPECT_FALSE(options.controls.rightHanded);
    menu->OnCommand("DoCustomSaveBtn", "");
    EXPECT_TRUE(Logged("write controls"));
    traces.clear();
    menu->OnCommand("btnCustomPressed", "Option_1");
    EXPECT_TRUE(Visible("Hud"));
    EXPECT_FALSE(Visible("Option_1"));
    EXPECT_EQ(Calls("SyncBtnPos(").size(), 5u);
    EXPECT_EQ(Calls("SyncBtnPos(").front(), "SyncBtnPos(16, 5, 6)");
    menu->OnCommand("btnResetPressed", "Hud");
    EXPECT_EQ(Calls("SyncBtnInitPos(").size(), 5u);
    EXPECT_EQ(menu->HardResetStep(), 0);
    menu->OnCommand("btnTermsPressed", "Option_1");
    EXPECT_TRUE(Logged("terms"));
    options.internet = false;
    menu->OnCommand("btnForumsPressed", "Option_1");
    EXPECT_FALSE(Logged("forum"));
    EXPECT_EQ(Popup(), "No internet connection.");
}

// The editor draws the five controls where the game's layout has them; what
// the player moved is what SAVE stores, by control id, with the hand; and
// LEFT/RIGHT puts the defaults the game sends after it on the other side.
TEST_F(Options, TheControlsEditorPlacesSavesAndMirrorsTheFiveControls) {
    const int32_t ids[] = {16, 11, 10, 12, 13};
    for (int32_t i = 0; i < 5; ++i) {
        options.controls.records[i] = {900 + i, 400 + i, 800 + i, 500 + i, ids[i]};
    }
    options.controls.rightHanded = false;
    Open(4, 1);
    menu->OnCommand("btnCustomPressed", "Option_1");
    for (int32_t i = 0; i < 5; ++i) {
        const std::string clip = "Hud.Ctrl_" + std::to_string(ids[i]);
        SCOPED_TRACE(clip);
        const swf::Point at = At(menu, clip.c_str()).getPosition();
        EXPECT_EQ(at.x, 900.0f + i);
        EXPECT_EQ(at.y, 400.0f + i);
    }
    // The jump control dragged to the left.
    At(menu, "Hud.Ctrl_11").setPosition(300.5f, 250.0f);
    options.log.clear();
    menu->OnCommand("btnSavePressed", "Hud");
    EXPECT_EQ(options.controls.records[1].x, 300);
    EXPECT_EQ(options.controls.records[1].y, 250);
    EXPECT_EQ(options.controls.records[0].x, 900);
    EXPECT_EQ(options.controls.records[4].y, 404);
    // The attack control stands right of the middle: the right hand.
    EXPECT_TRUE(options.controls.rightHanded);
    EXPECT_TRUE(Logged("write controls"));
    menu->OnCommand("btnL_RPressed", "Hud");
    EXPECT_EQ(At(menu, "Hud.Ctrl_16").getPosition().x, 1136.0f - 800.0f);
    EXPECT_EQ(At(menu, "Hud.Ctrl_16").getPosition().y, 500.0f);
    menu->OnCommand("btnSavePressed", "Hud");
    EXPECT_FALSE(options.controls.rightHanded);
    EXPECT_EQ(options.controls.records[0].x, 336);
    // RESET in the left hand keeps the defaults on the left.
    menu->OnCommand("btnResetPressed", "Hud");
    EXPECT_EQ(At(menu, "Hud.Ctrl_13").getPosition().x, 1136.0f - 804.0f);
}

TEST_F(Options, TheConnectivityPanelShowsTheStateAndQueuesOneRequestAPress) {
    options.messaging = false;
    Open(4, 1);
    menu->OnCommand("btnexcalmatoryPressed", "Option_1");
    EXPECT_TRUE(Visible("connectivity"));
    EXPECT_FALSE(Visible("Option_1"));
    EXPECT_EQ(Frame("connectivity.Btfacebook"), 1);
    EXPECT_FALSE(Visible("connectivity.btnlogout"));
    EXPECT_EQ(Text(menu, "connectivity.Text.txt_Note"),
              "Connect to share your progress with your friends.");
    EXPECT_TRUE(Enabled("connectivity.Bar_0.btnON"));
    EXPECT_FALSE(Enabled("connectivity.Bar_0.btnOff"));
    menu->OnCommand("btnONPressed", "Bar_0");
    EXPECT_TRUE(options.messaging);
    EXPECT_FALSE(Enabled("connectivity.Bar_0.btnON"));
    // Offline, no request.
    options.internet = false;
    menu->OnCommand("btnFacebookPressed", "connectivity");
    EXPECT_FALSE(Logged("login"));
    EXPECT_EQ(Popup(), "No internet connection.");
    CSystemPopupManager::GetInstance()->CloseConfirmBox(0);
    options.internet = true;
    menu->OnCommand("btnFacebookPressed", "connectivity");
    EXPECT_TRUE(Logged("login"));
    EXPECT_TRUE(options.socialInProgress);
    EXPECT_EQ(menu->WaitingCount(), 1);
    // The login answer: connected, with the player's picture asked for.
    options.facebook = true;
    COptionsMenu::OnSocialRequestDone(Answer(96, 0, "{}"));
    EXPECT_EQ(menu->WaitingCount(), 0);
    EXPECT_FALSE(options.socialInProgress);
    EXPECT_FALSE(CSystemPopupManager::GetInstance()->IsWaitingShown());
    EXPECT_EQ(Frame("connectivity.Btfacebook"), 0);
    EXPECT_TRUE(Visible("connectivity.btnlogout"));
    EXPECT_EQ(Text(menu, "connectivity.btnlogout.txt.STR_UI_UI_Button_Log_out"), "Log out");
    EXPECT_TRUE(Logged("texture facebook_1234.jpg"));
    menu->OnCommand("btnlogoutPressed", "connectivity");
    EXPECT_TRUE(Logged("logout"));
    COptionsMenu::OnSocialRequestDone(Answer(77, 0, "null"));
    EXPECT_EQ(Frame("connectivity.Btfacebook"), 1);
    EXPECT_TRUE(Logged("friends refresh 0"));
}

// Points are credited when whole and positive; a suit through the store,
// and the info panel says "added" only for what was granted.
TEST_F(Options, RedeemAnswersCreditWholePositivePointsAndGrantableSuitsOnly) {
    struct Case {
        int32_t result;
        const char* json;
        int32_t wallet;
        size_t infos;
        const char* popup;
        const char* grant = nullptr;  // the grant asked of the store
    };
    const Case cases[] = {
        {0, R"({"Tarrowpoint": 50})", 50, 1, ""},
        {0, R"({"Tarrowpoint": 0})", 0, 0, ""},
        {0, R"({"Tarrowpoint": -5})", 0, 0, ""},
        {0, R"({"Tarrowpoint": 2.5})", 0, 0, ""},
        {0, R"({"Tarrowpoint": "50"})", 0, 0, ""},
        {0, R"({"Tarrowpoint": 99999999999})", 0, 0, ""},
        {0, R"({"Tarrowpoint": 0, "Suit": "Iron_suit"})", 0, 1, "",
         "grant Iron_suit for VELD-2026"},
        // A suit the store cannot grant is not announced as added.
        {0, R"({"Suit": "Suit_Unknown"})", 0, 0, "", "grant Suit_Unknown for VELD-2026"},
        {0, R"({"Tarrowpoint": 50, "Suit": "Suit_Unknown"})", 50, 1, "",
         "grant Suit_Unknown for VELD-2026"},
        {0, R"({"Suit": ""})", 0, 0, ""},
        {0, R"({"Suit": 5})", 0, 0, ""},
        {0, R"([1, 2])", 0, 0, ""},
        {0, R"("text")", 0, 0, ""},
        // A failed redeem credits nothing. The server spends a code on its
        // first ask and the redemption is sent once, so a lost answer (a
        // cut transfer, a 5xx, a 408) may hide a spent code: never "timed
        // out"; a spent code says so.
        {-3, R"({"Tarrowpoint": 50})", 0, 0, kMayBeUsed},
        {503, R"({"Tarrowpoint": 50})", 0, 0, kMayBeUsed},
        {408, "{}", 0, 0, kMayBeUsed},
        {-100008, "null", 0, 0, kMayBeUsed},
        {410, R"({"error": "used"})", 0, 0, "This code has already been used."},
        {404, R"({"error": "no coupon"})", 0, 0, "This code cannot be redeemed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        Reopen(4, 1);
        options.wallet = 0;
        menu->OnCommand("btnEnterPressed", "redeembar");
        EXPECT_TRUE(Visible("Enter"));
        At(menu, "Enter.bg._txt").setText("VELD-2026");
        menu->OnCommand("btnRedeemPressed", "bg");
        EXPECT_TRUE(Logged("redeem VELD-2026"));
        EXPECT_FALSE(Visible("Enter"));
        EXPECT_EQ(Text(menu, "Enter.bg._txt"), "");
        traces.clear();
        options.log.clear();
        OptionsSocialAnswer answer = Answer(76, c.result, c.json);
        answer.code = "VELD-2026";
        COptionsMenu::OnSocialRequestDone(answer);
        EXPECT_EQ(options.wallet, c.wallet);
        size_t grants = 0;
        for (const std::string& line : options.log) {
            grants += line.rfind("grant ", 0) == 0 ? 1 : 0;
        }
        EXPECT_EQ(grants, c.grant != nullptr ? 1u : 0u);
        if (c.grant != nullptr) {
            EXPECT_TRUE(Logged(c.grant));
        }
        const std::vector<std::string> infos = Calls("QJ_ShowInfo(");
        EXPECT_EQ(infos.size(), c.infos);
        if (!infos.empty()) {
            EXPECT_EQ(infos.front(), "QJ_ShowInfo(Your reward has been added to your account.)");
        }
        EXPECT_EQ(Popup(), c.popup);
        if (CSystemPopupManager::GetInstance()->IsConfirmBoxShown()) {
            CSystemPopupManager::GetInstance()->CloseConfirmBox(0);
        }
    }
}

// The server has consumed a code redeemed under another screen: its points
// are credited at once, once; only the info panel waits for the options.
TEST_F(Options, ARedeemAnsweredUnderAnotherScreenIsCreditedAndOnlyItsInfoWaits) {
    Open(4, 1);
    menu->OnCommand("btnFacebookPressed", "connectivity");
    menu->OnCommand("btnRedeemPressed", "bg");
    EXPECT_EQ(menu->WaitingCount(), 2);
    CMenuBase* cover = new optionstest::StubScreen(9);
    CStateMachine::GetGlobal().PushState(cover);
    CStateMachine::GetGlobal().Update(0);
    traces.clear();
    COptionsMenu::OnSocialRequestDone(Answer(76, 0, R"({"Tarrowpoint": 50})"));
    EXPECT_EQ(menu->WaitingCount(), 1);
    EXPECT_TRUE(CSystemPopupManager::GetInstance()->IsWaitingShown());
    EXPECT_EQ(options.wallet, 50);
    EXPECT_TRUE(Calls("QJ_ShowInfo(").empty());
    COptionsMenu::OnSocialRequestDone(Answer(96, -1, "{}"));
    EXPECT_EQ(menu->WaitingCount(), 0);
    EXPECT_FALSE(CSystemPopupManager::GetInstance()->IsWaitingShown());
    EXPECT_EQ(Popup(), "");
    // A failed answer under the cover credits nothing.
    COptionsMenu::OnSocialRequestDone(Answer(76, -3, R"({"Tarrowpoint": 50})"));
    EXPECT_EQ(options.wallet, 50);
    CStateMachine::GetGlobal().PopState();
    CStateMachine::GetGlobal().Update(0);
    menu->Update(0);
    menu->Update(0);
    EXPECT_EQ(Calls("QJ_ShowInfo(").size(), 1u);
    EXPECT_EQ(options.wallet, 50);
}

TEST_F(Options, AnAnswerBeforeTheRequestReturnsStillEndsTheWaiting) {
    options.failAtOnce = true;
    Open(4, 1);
    menu->OnCommand("btnFacebookPressed", "connectivity");
    EXPECT_EQ(menu->WaitingCount(), 0);
    EXPECT_FALSE(CSystemPopupManager::GetInstance()->IsWaitingShown());
    EXPECT_EQ(Popup(), "The request timed out. Please try again.");
    CSystemPopupManager::GetInstance()->CloseConfirmBox(0);
    menu->OnCommand("btnRedeemPressed", "bg");
    EXPECT_EQ(menu->WaitingCount(), 0);
    EXPECT_FALSE(CSystemPopupManager::GetInstance()->IsWaitingShown());
}

TEST_F(Options, ALoginThatAsksForAReloadRestartsByOpener) {
    struct Case {
        int32_t openedFrom;
        const char* json;
        bool logOut;
        bool restart;
        int32_t top;
    };
    const Case cases[] = {
        {2, R"({"isNeedReload": true})", true, false, 1},
        {4, R"({"isNeedReload": true})", true, true, 5},
        {3, R"({"isNeedReload": true})", true, true, 5},
        // A first login's reward message wins over the reload.
        {2, R"({"isFirst": true, "isReward": true, "isNeedReload": true})", false, false, 5},
        {2, R"({"isNeedReload": "yes"})", false, false, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.openedFrom * 1000 + static_cast<int32_t>(std::strlen(c.json)));
        Reopen(c.openedFrom, c.openedFrom == 2 ? 0 : 1);
        COptionsMenu::OnSocialRequestDone(Answer(96, 0, c.json));
        EXPECT_EQ(Logged("log out for reload"), c.logOut);
        EXPECT_EQ(Logged("restart"), c.restart);
        EXPECT_EQ(TopTypeAfter(1), c.top);
        if (CSystemPopupManager::GetInstance()->IsConfirmBoxShown()) {
            CSystemPopupManager::GetInstance()->CloseConfirmBox(0);
        }
    }
}

TEST_F(Options, TheGameCenterRowFollowsTheLogin) {
    Open(4, 1);
    CStateMachine::GetGlobal().Update(33);
    EXPECT_EQ(Frame("connectivity.GameCenter"), 1);
    EXPECT_TRUE(Visible("connectivity.Connect_txt"));
    options.gameCenter = true;
    CStateMachine::GetGlobal().Update(33);
    EXPECT_EQ(Frame("connectivity.GameCenter"), 0);
    EXPECT_FALSE(Visible("connectivity.Connect_txt"));
}

TEST(OptionsPicture, OnlyPlainUserIdsNameAPicture) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"facebook:1234", "1234", "facebook_1234.jpg"},
        {"fb:a:b_c-D", "a_b-D", "fb_a_b_c-D.jpg"},
        {"facebook:", "", ""},
        {"facebook:../../x", "../../x", ""},
        {"facebook:a b", "a b", ""},
        {"facebook:a%00", "a\xC3\xA9", ""},
    };
    for (const auto& [credential, uid, name] : cases) {
        EXPECT_EQ(COptionsMenu::PictureName(credential, uid), name) << uid;
    }
}

}  // namespace
