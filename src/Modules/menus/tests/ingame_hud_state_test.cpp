// The in-game HUD state over a small HUD movie and a recording world: the
// movie's commands in their table's order, the menus it opens, where its
// update stops, photos, shares, coin buys, the purchase prompt's text, the
// store's purchase location and the simulated minimap press.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clip_tree_movie.h"
#include "control_btn.h"
#include "hud_manager.h"
#include "hud_widget.h"
#include "ingame_hud_screen.h"
#include "ingame_hud_state.h"
#include "kqf/event.h"
#include "state_machine.h"
#include "system_popups.h"
#include "vertix/device.h"

namespace {

using cliptree::ClipSpec;
using cliptree::ClipTreeMovie;
using hud::CIngameHudMenu;
using hud::EHudPanelCall;
using hud::SHudMenuRequest;

// A menu that is nothing but its type number: IsType is an exact comparison, and entering,
// updating and drawing do no work. The tests use 6 for a shop, 12 for a results menu and 4 for a
// menu that is neither.
class StubMenu final : public CMenuBase {
public:
    explicit StubMenu(int32_t type) { SetScreenType(type); }
    bool IsType(int32_t type) const override { return type == GetScreenType(); }
    int32_t OnEnter() override { return 1; }
    void Update(int32_t) override {}
    void Render() override {}
};

// Stands in for the game behind the HUD state. Calls that act append one line to the log, so
// comparing logs checks the calls, their arguments and their order together. Queries answer from
// plain fields that a test sets beforehand. A few setters, such as SetCaptureRequest and
// SetStoreOpened, store their value without a log line, so their effect has to be checked on the
// field.
struct RecordingWorld final : hud::IIngameHudStateWorld {
    void PlaySound(const char* name, bool firstFlag) override {
        // The suffix marks a false flag, so "sound m_map first-clear" in an expected log means
        // PlaySound("m_map", false), and a line without it means true.
        log.push_back(std::string("sound ") + name + (firstFlag ? "" : " first-clear"));
    }
    void PauseAllSounds() override { log.push_back("pause sounds"); }
    // Writes the whole request as one line, for example "menu 4 back 3 1 2 focus '' location -1":
    // request 4, return type 3, arguments 1 and 2, no focus item, location -1.
    CMenuBase* MakeMenu(const SHudMenuRequest& r) override {
        log.push_back("menu " + std::to_string(r.request) + " back " +
                      std::to_string(r.returnType) + " " + std::to_string(r.first) + " " +
                      std::to_string(r.second) + " focus '" + r.focusItem + "' location " +
                      std::to_string(r.purchaseLocation));
        // The shop gets type 6 because that is the type QueueMenu accepts as a prepared shop;
        // other requests share type 4. The world keeps no pointer to the menu it hands out.
        return new StubMenu(r.request == hud::kRequestShop ? 6 : 4);
    }
    // Kind 0 carries four numbers and other kinds carry four texts, so only the matching array is
    // printed. An empty text still gets its separating space, which is why "Time", "01:02", "",
    // "Gold" comes out with two spaces before Gold.
    CMenuBase* MakeResultsMenu(hud::SHudResults r) override {
        std::string line = "results " + std::to_string(r.kind);
        for (int32_t i = 0; i < 4; ++i) {
            line += " " + (r.kind == 0 ? std::to_string(r.values[i]) : r.texts[i]);
        }
        log.push_back(line);
        // The move must come after the line is built, since it empties r. Keeping the results lets
        // a test run the two callbacks as the menu's buttons would.
        results = std::move(r);
        // With haveResults false the call is still logged and its results kept, but the state gets
        // null and has to cope without a menu.
        return haveResults ? new StubMenu(12) : nullptr;
    }
    // The call is logged by its enum number, then its argument, then the text if there is one:
    // "panel 2 40" has a null text, while the purchase prompt's line ends with its sentence.
    void PanelCall(EHudPanelCall call, int32_t number, const char* text) override {
        log.push_back("panel " + std::to_string(static_cast<int>(call)) + " " +
                      std::to_string(number) + (text != nullptr ? std::string(" ") + text : ""));
        // The coin text is also kept as a number, so a test can check the shown balance without
        // searching the log.
        if (call == EHudPanelCall::CoinText) {
            shownCoins = number;
        }
    }
    void ClearHeroFlags(uint32_t flags) override {
        log.push_back("clear hero " + std::to_string(flags));
    }
    int32_t FreePhotos() const override { return freePhotos; }
    void SetFreePhotos(int32_t count) override { freePhotos = count; }
    int32_t PhotosLeft() const override { return photosLeft; }
    void EnterPhotoMode() override { log.push_back("enter photo"); }
    void LeavePhotoMode(bool discard) override {
        log.push_back(std::string("leave photo ") + (discard ? "discard" : "keep"));
    }
    // The returned path decides what follows: ReadFile accepts "shot.jpg" alone, so changing
    // savedPath makes a shot that was saved but cannot be read back.
    std::string SaveShot() override {
        log.push_back("save shot");
        return savedPath;
    }
    void SetCaptureRequest(bool on) override { capture = on; }
    bool HasCapturedImage() const override { return captured; }
    void ProcessCapturedPhoto() override { log.push_back("process photo"); }
    void ReportBoughtItem() override { log.push_back("report item"); }
    bool LowMemoryWarning() const override { return lowMemory; }
    bool IsDialogOpen() const override { return dialog; }
    void UpdatePlay(int32_t ms) override { log.push_back("play " + std::to_string(ms)); }
    void InjectTouch(uint16_t type, int64_t id, int32_t x, int32_t y) override {
        log.push_back("touch " + std::to_string(type) + " id " + std::to_string(id) + " at " +
                      std::to_string(x) + "," + std::to_string(y));
    }
    void OnStoreStateChange(int32_t from, int32_t to, bool flag) override {
        log.push_back("store " + std::to_string(from) + " > " + std::to_string(to) +
                      (flag ? " 1" : " 0"));
    }
    void SkipCutScene() override { log.push_back("skip cut-scene"); }
    void HudFadeIn(int32_t ms) override { log.push_back("fade in " + std::to_string(ms)); }
    int32_t Coins() const override { return coins; }
    // Texts other than the purchase prompt come back as "section:key", so an expected line such as
    // "ok box UI:UI_ServerError" names the key that was asked for and does not depend on a
    // translation.
    std::string Text(const char* section, const char* key) const override {
        if (std::string(key) == "UI_AP_PotionPurchase") {
            return purchaseFormat;
        }
        return std::string(section) + ":" + key;
    }
    bool ItemTitle(const std::string& item, std::string& titleId) const override {
        titleId = "TITLE_" + item;
        return true;
    }
    void BuyBattery() override { log.push_back("buy battery"); }
    int32_t PurchaseLocation() const override { return location; }
    // The code is both stored and logged. Two writes in a row therefore leave two lines in the
    // log, while PurchaseLocation reports just the later one.
    void SetPurchaseLocation(int32_t code) override {
        location = code;
        log.push_back("location " + std::to_string(code));
    }
    bool StoreRequestFlag() const override { return storeRequest; }
    void ClearStoreRequestFlag() override { storeRequest = false; }
    void SetStoreOpened(bool opened) override { storeOpened = opened; }
    void SetHudPurchase() override { log.push_back("hud purchase"); }
    void SetCoinShortage() override { log.push_back("shortage"); }
    void Buy(const std::string& item) override { log.push_back("buy " + item); }
    std::vector<hud::SHudCatalogueItem> CatalogueItems() const override { return catalogue; }
    bool IsLoggedIn() const override { return loggedIn; }
    // Only the size is logged, which ties the sent photo to the 1234 bytes ReadFile supplies. The
    // answer does not come from here: a test delivers it later through OnSocialRequestDone.
    int32_t SendPhotoShare(std::vector<uint8_t> photo) override {
        log.push_back("share " + std::to_string(photo.size()) + " bytes");
        return 0;
    }
    int32_t SendSocialLogIn() override {
        log.push_back("log in");
        return 0;
    }
    // A path other than "shot.jpg" fails and leaves data untouched.
    bool ReadFile(const std::string& path, std::vector<uint8_t>& data) const override {
        if (path != "shot.jpg") {
            return false;
        }
        data.assign(1234, 7);
        return true;
    }
    void TrackPause() override { log.push_back("track pause"); }
    void TrackNotEnoughResources(const char* kind, const std::string& item) override {
        log.push_back(std::string("track short ") + kind + " " + item);
    }
    void ShowWaiting() override { log.push_back("waiting"); }
    void HideWaiting() override { log.push_back("waiting off"); }
    void ShowOkBox(const std::string& text) override { log.push_back("ok box " + text); }
    void ShowCoinShortageBox(const std::string& text) override {
        log.push_back("yes-no box " + text);
    }
    void ShowLogIn() override { log.push_back("log-in popup"); }
    bool IsPhone() const override { return phone; }
    void AllowBothLandscapes() override { log.push_back("both landscapes"); }
    void AllowOnlyCurrentOrientation() override { log.push_back("current orientation"); }
    bool GiftFlag() const override { return gift; }

    // Lines in call order. Frame and Command clear it before they act, and tests that call the
    // state directly clear it themselves.
    std::vector<std::string> log;
    int32_t freePhotos = 0;
    int32_t photosLeft = 0;
    bool capture = false;
    bool captured = false;
    bool lowMemory = false;
    bool dialog = false;
    int32_t coins = 0;
    // Starts at -1 so that a balance of 0 on show differs from no balance shown yet.
    int32_t shownCoins = -1;
    int32_t location = 0;
    bool storeRequest = false;
    bool storeOpened = false;
    bool loggedIn = false;
    bool phone = true;
    bool gift = false;
    std::string savedPath = "shot.jpg";
    // The prompt's three places are filled in order with the item's title, its price and the coin
    // picture. Tests replace the format to act as another translation.
    std::string purchaseFormat = "Buy %s for %s %s?";
    std::vector<hud::SHudCatalogueItem> catalogue;
    bool haveResults = true;
    hud::SHudResults results;
};

// The screen's side of the play: a hero that records what it is offered.
struct HeroTouchWorld final : IIngameHudWorld {
    // Fills in a living hero with every ability bit set and leaves the other facts as the caller
    // passed them.
    void Gather(SHudRuleFacts& facts) override {
        facts.hero = true;
        facts.abilities = ~0u;
        facts.health = 100.0f;
    }
    // Keeps the event types in the order offered, so a test can tell both that an event reached
    // the hero and that another one did not.
    void OfferTouchToHero(const kqf::CoreEvent& event) override { offered.push_back(event.type); }
    std::vector<int32_t> offered;
};

// Builds the movie from the same widget table the HUD uses, so a new row with a clip gets its clip
// here without a change to the test. Rows without a clip name are skipped, as there is nothing to
// build.
std::vector<ClipSpec> StateClips() {
    std::vector<ClipSpec> clips;
    for (int32_t i = 0; i < CHudManager::kWidgetCount; ++i) {
        if (HudWidgetRow(i).clip != nullptr) {
            clips.push_back({HudWidgetRow(i).clip, 3, {{1, "show"}, {2, "hide"}}});
        }
    }
    // The minimap's hit zone is added by hand because it sits deeper than the clips taken from the
    // table, and its labels are "normal" and "show".
    clips.push_back({"MiniMap.map.MiniMap.hitzone", 2, {{0, "normal"}, {1, "show"}}});
    return clips;
}

// Runs a real state inside the global state machine, over a small movie and the recording world.
// The state is held as a bare pointer and not deleted here: TearDown destroys the machine instead.
// The world and the movie are members, so they outlive that step, which the state needs because it
// works through pointers to both.
class IngameHudStateTest : public ::testing::Test {
protected:
    // The order matters. The world is set before the state is made and entered, so that early
    // calls reach the recorder, and the log is cleared last so that a test starts without the
    // lines of the entry.
    void SetUp() override {
        // Must be read before the first menu is made, because making it creates the manager.
        // TearDown then deletes only a manager that this test brought into being.
        hadPopups = CSystemPopupManager::GetInstance() != nullptr;
        CIngameHudMenu::SetWorld(&world);
        state = new CIngameHudMenu(&movie.movie);
        CStateMachine::GetGlobal().PushState(state);
        // A push takes effect in the machine's next update, so without this call the state would
        // not yet have entered.
        CStateMachine::GetGlobal().Update(0);
        world.log.clear();
    }
    // The machine goes first, while the world is still set, so states being torn down can still
    // call it. Only then is the pointer to the fixture's world withdrawn.
    void TearDown() override {
        CStateMachine::DestroyGlobal();
        CIngameHudMenu::SetWorld(nullptr);
        // The first menu made the popup manager; the next suite expects none.
        if (!hadPopups) {
            delete CSystemPopupManager::GetInstance();
        }
    }
    // The state's own update, outside the machine, so no pushed menu enters.
    std::vector<std::string> Frame(int32_t ms = 16) {
        // Clearing first makes the returned copy hold the lines of this one frame, so an earlier
        // command's lines cannot satisfy or spoil a comparison.
        world.log.clear();
        state->Update(ms);
        return world.log;
    }
    // Hands the state a command as the movie would, without a frame. A command that only sets a
    // request therefore shows in PendingRequest, and its menu appears in the log with the next
    // Frame.
    std::vector<std::string> Command(const char* command, const char* argument) {
        world.log.clear();
        state->OnCommand(command, argument);
        return world.log;
    }
    // Looks the widget up through the fixture's own manager. The tests show and hide widgets here
    // and expect the state to see it, and the reverse, so they rely on both managers reaching the
    // same widgets.
    CHudWidget* Widget(int32_t index) { return widgets.GetWidget(index); }

    RecordingWorld world;
    CHudManager widgets;
    ClipTreeMovie movie{StateClips()};
    CIngameHudMenu* state = nullptr;
    bool hadPopups = false;
};

using Log = std::vector<std::string>;

TEST_F(IngameHudStateTest, CommandsActInTheirTablesOrderAndDoneRowsStopIt) {
    // One command with the exact lines it must log and the request it must leave, where 0 means
    // none.
    struct Case {
        const char* command;
        const char* argument;
        Log log;
        int32_t request;
    };
    // The argument names the panel and selects the row: btnXPressed gives three different results
    // for RuckvaneTips, Missionfailed and Revive. Names with a leading underscore carry the sound
    // of a button whose plain name carries the action: btnAddPressed leaves request 13 in silence,
    // _btnAddPressed plays a sound and requests nothing.
    const Case cases[] = {
        {"btnskipPressed", "", {"sound ev_sfx_ui_menu_play", "skip cut-scene", "fade in 2000"}, 0},
        {"btnAddPressed", "", {}, 13},
        {"_btnAddPressed", "", {"sound ev_sfx_button_menu_buy"}, 0},
        {"btnGoPressed", "RuckvaneTips", {"sound ev_sfx_menu_select"}, 11},
        {"btnXPressed", "RuckvaneTips", {"sound ev_sfx_menu_back"}, 0},
        {"btnRetryPressed",
         "Missionfailed",
         {"sound ev_sfx_ui_menu_play", "panel 2 40", "clear hero 4096"},
         0},
        {"btnSkipPressed", "Missionfailed", {"panel 3 40", "clear hero 4096"}, 0},
        {"btnXPressed",
         "Missionfailed",
         {"sound ev_sfx_menu_back", "panel 4 40", "clear hero 4096"},
         0},
        {"btnUseRevivePressed", "Revive", {"sound ev_sfx_menu_select", "panel 5 38"}, 0},
        {"btnXPressed", "Revive", {"sound ev_sfx_menu_select", "panel 6 38"}, 0},
        {"btnNoPressed", "PurchasePop", {"sound ev_sfx_menu_back"}, 0},
        {"btnOkPressed", "ConfirmBox", {"panel 7 1"}, 0},
        {"btnCancelPressed", "ConfirmBox", {"panel 8 0"}, 0},
        {"btnClaimPressed", "Reward", {"panel 9 60"}, 0},
        {"_btnClaimPressed", "Reward", {"sound ev_sfx_menu_back"}, 0},
        {"btnPressedOpenShop", "", {}, 10},
        {"btnNotePressed", "IconSkill", {}, 6},
        {"FadeOut", "Photo0", {"panel 10 44"}, 0},
        {"btnPhotoBackPressed", "Photo1", {"leave photo keep", "panel 10 44", "panel 12 44"}, 0},
        {"btnPhotoPressed", "PhotoBtn", {"enter photo"}, 0},
        {"_btnPhotoPressed", "PhotoBtn", {"sound ev_sfx_mc_camera_draw"}, 0},
        // The menu base's own command is not passed on, and others do nothing.
        {"transFormatNumber", "Coins|1234", {}, 0},
        {"btnGoPressed", "Revive", {}, 0},
    };
    for (const Case& c : cases) {
        // Clears what the row before left, since a request stays pending until a frame takes it
        // and no frame runs in this loop. The rows otherwise share one state.
        state->SetRequest(0);
        EXPECT_EQ(Command(c.command, c.argument), c.log) << c.command << " " << c.argument;
        EXPECT_EQ(state->PendingRequest(), c.request) << c.command << " " << c.argument;
    }
    // Failed-mission items open the shop on their item.
    const char* items[][2] = {{"icon_0", "Tarrow_gene"},
                              {"icon_1", "Hyper_Potion"},
                              {"icon_2", "Nano_Structure"},
                              {"icon_9", ""}};
    // An icon that is not in the list, such as icon_9, still opens the shop but with an empty
    // focus item.
    for (const auto& item : items) {
        Command("MissFailedItemPressed", item[0]);
        EXPECT_EQ(state->PendingRequest(), 10);
        EXPECT_EQ(state->ShopFocusItem(), item[1]);
    }
    // Commands are dropped while the input cooldown runs.
    state->SetRequest(0);
    // No frame runs after this line, so no time passes and the cooldown covers both commands
    // below.
    state->SetInputCooldown(30);
    EXPECT_TRUE(Command("btnskipPressed", "").empty());
    EXPECT_TRUE(Command("btnPressedOpenShop", "").empty());
    // This is the check that counts for btnPressedOpenShop, which logs nothing even when it works;
    // its empty log above would prove little alone.
    EXPECT_EQ(state->PendingRequest(), 0);
}

TEST_F(IngameHudStateTest, TheMovieTellsTheScreenItHasScaledAndThePhotoButtonHides) {
    EXPECT_FALSE(state->GetHudScreen()->AreControlsReady());
    Command("allHudScaled", "");
    EXPECT_TRUE(state->GetHudScreen()->AreControlsReady());
    // Shown first so that the check below sees the command hide it, not a widget that was hidden
    // all along. The same goes for widget 72 further down.
    Widget(47)->Show();
    Command("btnPhotoPressed", "PhotoBtn");
    EXPECT_FALSE(Widget(47)->IsVisible());
    EXPECT_TRUE(state->IsPhotoMode());
    Widget(72)->Show();
    Command("btnNoPressed", "PurchasePop");
    EXPECT_FALSE(Widget(72)->IsVisible());
}

TEST_F(IngameHudStateTest, EachRequestOpensItsMenuOnceAndOnlyTheSocialMenuLeavesThePlayRunning) {
    struct Case {
        int32_t request;
        Log log;
        bool suspended;
    };
    // These two numbers travel to the menu of request 6 and appear in its line as "5 9".
    state->SetSkillTreeArguments(5, 9);
    // Becomes the second argument of the options menu, request 4, whose first argument is 1.
    state->SetOptionsArgument(2);
    // The expected lines are the start of the frame's log. Request 19 differs in its return type,
    // 2 where the others have 3, and request 8 is the one that leaves the state unsuspended.
    const Case cases[] = {
        {3,
         {"pause sounds", "track pause", "menu 3 back 3 0 0 focus '' location -1",
          "sound ev_sfx_ui_map_open"},
         true},
        {4, {"pause sounds", "menu 4 back 3 1 2 focus '' location -1"}, true},
        {6,
         {"pause sounds", "sound m_map first-clear", "menu 6 back 3 5 9 focus '' location -1"},
         true},
        {8, {"pause sounds", "menu 8 back 3 0 0 focus '' location -1"}, false},
        {11, {"pause sounds", "menu 11 back 3 0 0 focus '' location -1"}, true},
        {19, {"pause sounds", "menu 19 back 2 0 0 focus '' location -1"}, true},
        {7, {"pause sounds"}, true},
    };
    for (const Case& c : cases) {
        // The row before may have left the state suspended, and a suspended state's update would
        // not take the new request.
        state->Unsuspend();
        state->SetRequest(c.request);
        const Log log = Frame();
        // Cuts the log to the length of the expected lines, because a frame may go on after
        // opening a menu, as with the social menu that leaves the play running. Lines after the
        // cut are not compared.
        const Log head(log.begin(), log.begin() + static_cast<long>(c.log.size()));
        EXPECT_EQ(head, c.log) << c.request;
        EXPECT_EQ(state->IsSuspended(), c.suspended) << c.request;
        EXPECT_EQ(state->PendingRequest(), 0);
    }
    // The options argument is handed over once.
    state->Unsuspend();
    state->SetRequest(4);
    // Index 1 is the menu's line, after "pause sounds". The second argument was 2 in the loop and
    // is 0 now, while the first stays 1.
    EXPECT_EQ(Frame()[1], "menu 4 back 3 1 0 focus '' location -1");
}

TEST_F(IngameHudStateTest, AShopOnAFocusItemTakesTheFailedPanelsLocationAndTheNextOneHasNoFocus) {
    Command("MissFailedItemPressed", "icon_1");
    // Index 2 is the menu's line, after "pause sounds" and the map sound. The focus item brings
    // location 156762, the one used while the failed-mission panel shows.
    EXPECT_EQ(Frame()[2], "menu 10 back 3 0 0 focus 'Hyper_Potion' location 156762");
    state->Unsuspend();
    Command("btnPressedOpenShop", "");
    // The focus item was used up by the first shop, so this one has an empty focus and location
    // -1, meaning that no location was set.
    EXPECT_EQ(Frame()[2], "menu 10 back 3 0 0 focus '' location -1");
    // A prepared shop menu is pushed as it is.
    state->Unsuspend();
    StubMenu* shop = new StubMenu(6);
    state->QueueMenu(shop);
    EXPECT_EQ(state->PendingRequest(), 10);
    // The whole log is compared: there is no "menu" line, which shows that the prepared menu was
    // pushed and MakeMenu was not asked for another.
    EXPECT_EQ(Frame(), (Log{"pause sounds", "sound m_map first-clear"}));
    EXPECT_TRUE(state->IsSuspended());
    // May live on the stack because QueueMenu does not take a menu of type 4, as the pending
    // request of 0 shows. The shop above is made with new because the state does take it.
    StubMenu other(4);
    state->SetRequest(0);
    state->QueueMenu(&other);
    EXPECT_EQ(state->PendingRequest(), 0);
}

TEST_F(IngameHudStateTest, TheUpdateRunsThePlayOnlyWhenNothingCoversIt) {
    EXPECT_EQ(Frame(20), (Log{"play 20"}));
    // Each case covers the play in one way. The functions take the state and the world as
    // parameters because both are replaced for every row, and lambdas without captures convert to
    // plain function pointers.
    struct Case {
        const char* name;
        void (*cover)(CIngameHudMenu&, RecordingWorld&);
    };
    const Case cases[] = {
        {"suspended", [](CIngameHudMenu& s, RecordingWorld&) { s.Suspend(); }},
        {"low memory", [](CIngameHudMenu&, RecordingWorld& w) { w.lowMemory = true; }},
        {"photo mode",
         [](CIngameHudMenu& s, RecordingWorld&) { s.OnCommand("btnPhotoPressed", "PhotoBtn"); }},
        {"modal panel", [](CIngameHudMenu& s, RecordingWorld&) { s.SetModalPanelOpen(true); }},
        {"dialog", [](CIngameHudMenu&, RecordingWorld& w) { w.dialog = true; }},
    };
    for (const Case& c : cases) {
        // Each row starts afresh, so one cover cannot hide the failure of the next. The old
        // machine goes before the world is reset.
        CStateMachine::DestroyGlobal();
        // Assigns into the same object, so the pointer given to SetWorld in SetUp stays valid.
        world = RecordingWorld();
        state = new CIngameHudMenu(&movie.movie);
        CStateMachine::GetGlobal().PushState(state);
        CStateMachine::GetGlobal().Update(0);
        c.cover(*state, world);
        // A cover may log something itself, as entering photo mode does, but Frame clears that
        // first. An empty log then means that the play did not run.
        EXPECT_EQ(Frame(20), Log{}) << c.name;
    }
}

TEST_F(IngameHudStateTest, TheMiniMapButtonOpensThePauseMapOnlyWithoutAModalPanel) {
    CControlBtn* button = state->GetHudScreen()->GetControl(CIngameHudScreen::kMiniMapButton);
    // Sets the button's flag directly, so the test needs no touch and no position.
    button->pressed = true;
    state->SetModalPanelOpen(true);
    EXPECT_EQ(Frame(), Log{});
    EXPECT_EQ(state->PendingRequest(), 0);
    // The press is used up even though the panel blocked it. If it stayed set, closing the panel
    // would open the map without a new press.
    EXPECT_FALSE(button->pressed);
    state->SetModalPanelOpen(false);
    button->pressed = true;
    EXPECT_EQ(Frame()[2], "menu 3 back 3 0 0 focus '' location -1");
}

TEST_F(IngameHudStateTest, APauseHoldsTheMiniMapAndTheNextFrameReleasesIt) {
    CControlBtn* button = state->GetHudScreen()->GetControl(CIngameHudScreen::kMiniMapButton);
    swf::CharacterHandle clip = movie.movie.FindCharacter("MiniMap");
    const swf::Point at = clip.getWorldPosition();
    // Cuts the coordinates to whole numbers, because the injected touch carries integers and the
    // log line must match exactly.
    const std::string where = std::to_string(static_cast<int32_t>(at.x)) + "," +
                              std::to_string(static_cast<int32_t>(at.y));
    // A disabled button takes no simulated press, so nothing is held and there is nothing to
    // release later.
    button->enabled = false;
    state->PressMiniMap(true);
    EXPECT_FALSE(state->IsMiniMapPressHeld());
    button->enabled = true;
    button->active = true;
    world.log.clear();
    state->PressMiniMap(true);
    state->PressMiniMap(true);
    // Two calls produce one touch, since the second finds the press already held.
    EXPECT_EQ(world.log, (Log{"touch 216 id 0 at " + where}));
    // The release goes out at the same point and before the play's update in that frame, and the
    // press is no longer held afterwards.
    EXPECT_EQ(Frame(5), (Log{"touch 218 id 0 at " + where, "play 5"}));
    EXPECT_FALSE(state->IsMiniMapPressHeld());
}

TEST_F(IngameHudStateTest, TwoPressesTakeOneShotAndTheLastFreePhotoLeavesMinusOne) {
    // One free photo is enough for two presses, because the second finds a shot already under way
    // and takes nothing.
    world.freePhotos = 1;
    Command("btnPhotographyPressed", "Photo1");
    Command("btnPhotographyPressed", "Photo1");
    // Using the last free photo stores -1, not 0. A count of 0 here would mean the special case
    // for the last one was lost.
    EXPECT_EQ(world.freePhotos, -1);
    EXPECT_TRUE(world.capture);
    EXPECT_TRUE(state->IsPhotoTaken());
    // The shot finishes once the game has the captured image.
    EXPECT_EQ(Frame(), (Log{"play 16"}));
    // Until this is set a frame just runs the play. Afterwards the next frame processes the photo
    // first, then drops the capture request and the taken flag.
    world.captured = true;
    EXPECT_EQ(Frame().front(), "process photo");
    EXPECT_FALSE(world.capture);
    EXPECT_FALSE(state->IsPhotoTaken());
    // With the free photos used up the next shot buys a Battery first.
    Command("btnDeletePressed", "Photo0");
    world.photosLeft = 0;
    // With no free photo and none left, the press starts a purchase and takes no shot yet; the
    // answer decides that.
    EXPECT_EQ(Command("btnPhotographyPressed", "Photo1"), (Log{"waiting", "buy battery"}));
    EXPECT_FALSE(state->IsPhotoTaken());
}

TEST_F(IngameHudStateTest, TheBatteryAnswerTakesTheShotOrSaysWhyNot) {
    struct Case {
        int32_t code;
        bool purchase;
        Log log;
        bool taken;
        bool inProgress;
    };
    // Code 0 grants the shot whether or not it came from a purchase, but only a purchase is
    // reported as a bought item. The two failures differ in their text, and neither takes a shot.
    const Case cases[] = {
        {0, true, {"waiting off", "report item"}, true, true},
        {0, false, {"waiting off"}, true, true},
        {-20004, false, {"waiting off", "ok box UI:UI_ServerError"}, false, false},
        {-9999, false, {"waiting off", "ok box UI:UI_Request_TimeOut"}, false, false},
    };
    for (const Case& c : cases) {
        state->OnCommand("FadeOut", "Photo1");
        // With both counts at 0 the press below has to go through the purchase, which is what
        // leaves an answer to wait for.
        world.photosLeft = 0;
        world.freePhotos = 0;
        state->OnCommand("btnPhotographyPressed", "Photo1");
        world.log.clear();
        // Cleared after the press, so that a true value below can come only from the answer.
        world.capture = false;
        // Static, as a purchase callback has no state at hand; the effects checked below are still
        // those of the fixture's state.
        CIngameHudMenu::OnBatteryBought(c.code, c.purchase);
        EXPECT_EQ(world.log, c.log) << c.code;
        EXPECT_EQ(state->IsPhotoTaken(), c.taken) << c.code;
        EXPECT_EQ(world.capture, c.taken) << c.code;
        EXPECT_EQ(state->IsPhotoInProgress(), c.inProgress) << c.code;
        // A granted shot finishes with the captured image.
        world.captured = true;
        Frame();
        // Taken back so that the next row's shot does not find an image already waiting.
        world.captured = false;
        EXPECT_FALSE(state->IsPhotoTaken());
    }
}

TEST_F(IngameHudStateTest, DeletingTheLastPhotoLeavesPhotoModeAndOtherwiseReturnsToTheCamera) {
    world.photosLeft = 2;
    // With 2 photos left the command logs just the panel call and no "leave photo" line, so photo
    // mode goes on.
    EXPECT_EQ(Command("btnDeletePressed", "Photo0"), (Log{"panel 11 44"}));
    world.photosLeft = 0;
    EXPECT_EQ(Command("btnDeletePressed", "Photo0"),
              (Log{"leave photo discard", "panel 10 44", "panel 12 44"}));
    // The shot is saved before photo mode is left, and photo mode is left with "keep", where
    // deleting the last photo leaves it with "discard".
    EXPECT_EQ(Command("btnSavePressed", "Photo0"),
              (Log{"save shot", "leave photo keep", "panel 10 44", "panel 12 44"}));
}

TEST_F(IngameHudStateTest, ASharedPhotoIsSentOnceLoggedInAndACoveredHudOnlyCountsItsAnswers) {
    EXPECT_EQ(Command("btnSharePressed", "Photo0"), (Log{"log-in popup"}));
    world.log.clear();
    // An answer of 1 declines and changes nothing; 0 accepts, sends the log-in and shows the
    // waiting popup.
    CIngameHudMenu::OnShareLogInAnswer(1);
    EXPECT_TRUE(world.log.empty());
    CIngameHudMenu::OnShareLogInAnswer(0);
    EXPECT_EQ(world.log, (Log{"log in", "waiting"}));
    EXPECT_TRUE(state->IsShareInProgress());
    world.loggedIn = true;
    EXPECT_EQ(Command("btnSharePressed", "Photo0"),
              (Log{"save shot", "share 1234 bytes", "waiting"}));
    // The log-in sent above has no answer yet and counts as well, so 1 for it and 1 for the photo
    // make 2.
    EXPECT_EQ(state->PendingShares(), 2);

    // Another state on top: the answer only lowers the count.
    StubMenu* cover = new StubMenu(4);
    CStateMachine::GetGlobal().PushState(cover);
    // Lets the covering menu enter, so the HUD is no longer the current state when the answer
    // arrives.
    CStateMachine::GetGlobal().Update(0);
    world.log.clear();
    CIngameHudMenu::OnSocialRequestDone({hud::SHudSocialResult::PhotoShare, 0});
    // On the uncovered HUD this answer would show the success text. Here the count drops from 2 to
    // 1 and nothing is shown.
    EXPECT_TRUE(world.log.empty());
    EXPECT_EQ(state->PendingShares(), 1);
    CStateMachine::GetGlobal().PopState();
    CStateMachine::GetGlobal().Update(0);
    // The log-in's send and its answer.
    state->OnCommand("btnSharePressed", "Photo0");
    EXPECT_EQ(state->PendingShares(), 2);

    struct Case {
        hud::SHudSocialResult result;
        Log log;
    };
    // Two requests are outstanding when these five answers arrive. The first lowers the count to 1
    // and shows nothing, the second brings it to 0, and the rest find it at 0, where it stays and
    // does not go negative.
    const Case cases[] = {
        {{hud::SHudSocialResult::LogIn, -40004}, {}},
        {{hud::SHudSocialResult::LogIn, 5}, {"ok box UI:UI_Request_TimeOut"}},
        {{hud::SHudSocialResult::LogIn, 0, true, true}, {"ok box UI:UI_FB_Login_Bnous"}},
        {{hud::SHudSocialResult::PhotoShare, 0}, {"ok box UI:UI_Share_Success"}},
        {{hud::SHudSocialResult::PhotoShare, -1}, {"ok box UI:UI_Request_TimeOut"}},
    };
    for (const Case& c : cases) {
        world.log.clear();
        CIngameHudMenu::OnSocialRequestDone(c.result);
        Log expected = c.log;
        // The last answer outstanding takes the waiting popup away.
        if (state->PendingShares() == 0) {
            expected.insert(expected.begin(), "waiting off");
        }
        // The waiting popup goes before any message box. For the second answer the log is "waiting
        // off", then "ok box UI:UI_Request_TimeOut".
        EXPECT_EQ(world.log, expected) << c.result.code;
    }
    EXPECT_FALSE(state->IsShareInProgress());
    EXPECT_EQ(state->PendingShares(), 0);

    // A shot that cannot be read is not sent.
    world.savedPath = "gone.jpg";
    // The save is logged but the read fails, so there is no "share" line, no waiting popup and no
    // request counted.
    EXPECT_EQ(Command("btnSharePressed", "Photo0"),
              (Log{"save shot", "ok box UI:UI_Request_TimeOut"}));
    EXPECT_EQ(state->PendingShares(), 0);
}

TEST_F(IngameHudStateTest, CoinBuysCheckTheBalanceAndAShortageOffersTheStore) {
    // Hyper_Potion is listed with 120 and 80, and the buy goes by 80: 90 coins are enough below,
    // and 79 are not.
    world.catalogue = {{"Hyper_Potion", 1, 120, 80, true}, {"Tarrow_gene", 1, 50, 10, false}};
    state->LoadCatalogue();
    world.coins = 90;
    // Without a prompt before it, a yes plays its sound and buys nothing, as there is no item to
    // buy.
    EXPECT_EQ(Command("btnYesPressed", "PurchasePop"), (Log{"sound ev_sfx_ui_buy"}));
    state->PromptItemPurchase("Hyper_Potion");
    EXPECT_EQ(Command("btnYesPressed", "PurchasePop"),
              (Log{"sound ev_sfx_ui_buy", "panel 14 90", "hud purchase", "buy Hyper_Potion"}));
    // One prompt buys once: a second press (a double tap) spends nothing,
    // and neither does a yes after a no.
    EXPECT_EQ(Command("btnYesPressed", "PurchasePop"), (Log{"sound ev_sfx_ui_buy"}));
    state->PromptItemPurchase("Hyper_Potion");
    Command("btnNoPressed", "PurchasePop");
    EXPECT_EQ(Command("btnYesPressed", "PurchasePop"), (Log{"sound ev_sfx_ui_buy"}));
    // One coin below the price, the closest balance that must still fail.
    world.coins = 79;
    world.log.clear();
    state->BuyItemWithCoins("Hyper_Potion");
    // The balance is shown again before it is judged, as on a successful buy. The shortage is then
    // tracked and flagged, and the box and the store's change from 156761 to 111830 come before
    // the sound.
    EXPECT_EQ(world.log, (Log{"panel 14 79", "track short coins Hyper_Potion", "shortage",
                              "yes-no box UI:UI_SHOP_COIN_not_enough", "store 156761 > 111830 1",
                              "sound ev_sfx_menu_decrease"}));
    // 0 accepts the offer: it requests menu 13, which opens with the store's location 111830. That
    // location is used once and is back to -1 after the frame.
    CIngameHudMenu::OnCoinShortageAnswer(0);
    EXPECT_EQ(state->PendingRequest(), 13);
    EXPECT_EQ(Frame()[1], "menu 13 back 3 0 0 focus '' location 111830");
    EXPECT_EQ(state->PendingStoreLocation(), -1);
    world.log.clear();
    CIngameHudMenu::OnCoinShortageAnswer(1);
    // Declining undoes the change of location, from 111830 back to 156761, and requests no menu.
    EXPECT_EQ(world.log, (Log{"store 111830 > 156761 1"}));
    world.log.clear();
    state->BuyItemWithCoins("Unknown");
    // An item that is not in the catalogue stops before the balance is even shown.
    EXPECT_TRUE(world.log.empty());
}

TEST_F(IngameHudStateTest, ThePurchasePromptPrintsOnlyItsThreeTexts) {
    world.catalogue = {{"Hyper_Potion", 1, 120, 80, true}, {"Key", 0, 3, 0, false}};
    world.log.clear();
    state->PromptItemPurchase("Hyper_Potion");
    // The world already has items, but the state knows them only after LoadCatalogue, so the
    // prompt does nothing until then.
    EXPECT_TRUE(world.log.empty()) << "no catalogue yet";
    state->LoadCatalogue();
    state->PromptItemPurchase("Hyper_Potion");
    // The three places take the title, the price of 80 and the coin picture, in that order.
    EXPECT_EQ(world.log.back(), std::string("panel 15 72 Buy SHOP:TITLE_Hyper_Potion for 80 ") +
                                    hud::kCoinPicture + "?");
    EXPECT_EQ(state->PurchaseItem(), "Hyper_Potion");
    // A translation with other conversions is shown as it stands.
    world.purchaseFormat = "%d%n %s %s %s %s 100%%";
    state->PromptItemPurchase("Hyper_Potion");
    // Filling such a text like a printf format would read arguments that were not passed, and %n
    // would write through one. It is therefore shown unchanged, down to the doubled percent sign.
    EXPECT_EQ(world.log.back(), "panel 15 72 %d%n %s %s %s %s 100%%");
    world.purchaseFormat = "%s: %s";
    state->PromptItemPurchase("Hyper_Potion");
    // Fewer places than three are allowed: the title and the price are filled in and the coin
    // picture is dropped.
    EXPECT_EQ(world.log.back(), "panel 15 72 SHOP:TITLE_Hyper_Potion: 80");
    // A real-money item is bought at once.
    world.log.clear();
    state->PromptItemPurchase("Key");
    EXPECT_EQ(world.log.back(), "buy Key");
    world.catalogue.clear();
    state->LoadCatalogue();
    // An empty list does not count as loaded, even though a full one was loaded before.
    EXPECT_FALSE(state->IsCatalogueLoaded());
}

TEST_F(IngameHudStateTest, ThePurchaseLocationFollowsTheHudsPanels) {
    world.location = 156761;
    // The failed-mission panel is on show, and the location still does not change, because 156761
    // is left alone when nothing asks for the store.
    Widget(40)->Show();
    state->UpdatePurchaseLocation();
    EXPECT_EQ(world.location, 156761) << "the HUD's own location stays";
    struct Case {
        bool failed;
        bool revive;
        int32_t location;
    };
    // The failed-mission panel (widget 40) wins over the revive panel (widget 38) when both show;
    // with neither, the location returns to the HUD's own 156761.
    const Case cases[] = {{true, true, 156762}, {false, true, 155643}, {false, false, 156761}};
    for (const Case& c : cases) {
        // Any value other than 156761 would serve here, since the update leaves that one as it is.
        world.location = 1;
        Widget(40)->SetVisible(c.failed, false);
        Widget(38)->SetVisible(c.revive, false);
        state->UpdatePurchaseLocation();
        EXPECT_EQ(world.location, c.location);
    }
    world.location = 156761;
    world.storeRequest = true;
    world.log.clear();
    state->UpdatePurchaseLocation();
    // A store request writes 111826 and then puts 156761 back, so the log shows both writes while
    // the stored location ends where it began. The request is used up and the store marked as
    // opened.
    EXPECT_EQ(world.log, (Log{"location 111826", "location 156761"}));
    EXPECT_TRUE(world.storeOpened);
    EXPECT_FALSE(world.storeRequest);
}

TEST_F(IngameHudStateTest, ResumingAsksForTheStoreAndShowsTheCoins) {
    world.storeRequest = true;
    world.coins = 321;
    state->Suspend();
    state->OnResume();
    EXPECT_FALSE(state->IsSuspended());
    EXPECT_EQ(state->PendingRequest(), 10);
    // The recorder's balance was -1 until now, so 321 shows that resuming refreshed the coin text.
    EXPECT_EQ(world.shownCoins, 321);
    state->SetRequest(0);
    state->OpenMapAfterResume();
    EXPECT_EQ(state->PendingRequest(), 3);
    // A gift answered asks for the social menu after the store.
    world.storeRequest = true;
    world.gift = true;
    state->OnResume();
    // The store request is set too, but just one request can be pending, and the social menu's 8
    // is the one that remains.
    EXPECT_EQ(state->PendingRequest(), 8);
    // A phone turns both ways while paused and keeps its orientation in play.
    struct Case {
        bool phone;
        Log pause;
        Log resume;
    };
    // The second row is a device that is not a phone: neither pausing nor resuming may touch its
    // orientation.
    for (const Case& c :
         {Case{true, {"both landscapes"}, {"current orientation"}}, Case{false, {}, {}}}) {
        world.phone = c.phone;
        world.log.clear();
        state->OnPause();
        EXPECT_EQ(world.log, c.pause);
        world.log.clear();
        state->OnResume();
        Log orientation;
        // Resuming also logs other things, such as the coin text, so only the lines about
        // orientation are picked out for the comparison.
        for (const std::string& line : world.log) {
            if (line.find("orientation") != std::string::npos) {
                orientation.push_back(line);
            }
        }
        EXPECT_EQ(orientation, c.resume);
    }
}

}  // namespace

TEST_F(IngameHudStateTest, ResultsGoOverThePlayAndHoldItUntilTheyLeave) {
    int32_t firstRuns = 0;
    int32_t secondRuns = 0;
    // The two counters tell the callbacks apart: running the first once and the second twice must
    // give 1 and 2, which a swapped or shared callback would not.
    state->ShowResults(
        1200, 3, -4, 0, [&] { ++firstRuns; }, [&] { ++secondRuns; });
    EXPECT_EQ(world.log, (Log{"results 0 1200 3 -4 0"}));
    // Held at once, before the pushed menu has entered, so no frame of play can slip in between.
    EXPECT_TRUE(state->IsSuspended());
    // The menu's buttons run the state's callbacks.
    world.results.first();
    world.results.second();
    world.results.second();
    EXPECT_EQ(firstRuns, 1);
    EXPECT_EQ(secondRuns, 2);
    // The pushed menu enters over the play, whose update is held.
    CStateMachine::GetGlobal().Update(16);
    EXPECT_TRUE(CStateMachine::GetGlobal().GetCurrentState()->IsType(12));
    // Frame calls the HUD state directly although the results menu is now on top, so the empty log
    // comes from the state's own suspension.
    EXPECT_EQ(Frame(), Log{});

    state->Unsuspend();
    world.log.clear();
    // Texts go out as kind 1. Both callbacks may be null here, as nothing in this part runs them.
    state->ShowResultsTexts("Time", "01:02", "", "Gold", nullptr, nullptr);
    EXPECT_EQ(world.log, (Log{"results 1 Time 01:02  Gold"}));
    EXPECT_TRUE(state->IsSuspended());

    // Without a results menu nothing would ever resume the play.
    state->Unsuspend();
    world.haveResults = false;
    state->ShowResults(1, 2, 3, 4, nullptr, nullptr);
    // The world returned null, so no menu was pushed. A state suspended here would have nothing on
    // top to release it.
    EXPECT_FALSE(state->IsSuspended());
}

TEST_F(IngameHudStateTest, TheEnginesLogLinesAreNoInput) {
    kqf::EventManager events;
    // The type is handed out at run time, so it is checked to lie in the range for user events.
    // The check is an assertion because the rest of the test rests on that number.
    const int32_t logType = vertix::registerLogEventType(events);
    ASSERT_GE(logType, kqf::kFirstUserEventType);
    HeroTouchWorld hero;
    // This is the screen's own static world, apart from the state's. The hero is a local object,
    // so the pointer has to be withdrawn before the test ends.
    CIngameHudScreen::SetWorld(&hero);
    kqf::TouchEvent touch{};
    touch.type = kqf::IET_TOUCHPAD_BEGAN;
    touch.touchId = 3;
    touch.position = kqf::PackPosition(500, 300);
    kqf::EventRecord record{};
    record.event().type = static_cast<uint16_t>(logType);
    EXPECT_FALSE(state->OnEvent(record.event()));
    // A real touch goes the same way after the log event. It shows that the path to the hero
    // works, so the absence of the log type in the list means it was held back.
    state->OnEvent(touch);
    CIngameHudScreen::SetWorld(nullptr);
    EXPECT_EQ(hero.offered, (std::vector<int32_t>{kqf::IET_TOUCHPAD_BEGAN}));
}

// The fixed touch id makes successive events belong to one finger, without which a move would not
// continue the press before it.
kqf::TouchEvent HudTouch(uint16_t type, int16_t x, int16_t y) {
    kqf::TouchEvent touch{};
    touch.type = type;
    touch.touchId = 5;
    touch.position = kqf::PackPosition(x, y);
    return touch;
}

TEST_F(IngameHudStateTest, ObjectsReachTheControlsTheClockAndTheCameraDragAsAGameScreen) {
    HeroTouchWorld hero;
    CIngameHudScreen::SetWorld(&hero);
    // Sets directly what the movie's allHudScaled command would set.
    state->GetHudScreen()->SetControlsReady();
    // The rest of the test goes through the interface that objects use, so its answers are
    // compared with those of the HUD screen behind it.
    IGameScreen* screen = state;
    EXPECT_TRUE(screen->IsType(IGameScreen::kIngameHudType));
    EXPECT_EQ(screen->GetHudControl(CIngameHudScreen::kPad),
              state->GetHudScreen()->GetControl(CIngameHudScreen::kPad));
    EXPECT_EQ(screen->GetControlBtn(CIngameHudScreen::kCameraDrag),
              state->GetHudScreen()->GetControl(CIngameHudScreen::kCameraDrag));
    // Indices outside the controls, above or below, give null and do not reach past the table.
    EXPECT_EQ(screen->GetHudControl(20), nullptr);
    EXPECT_EQ(screen->GetHudControl(-1), nullptr);
    const int64_t clock = screen->GetClockMs();
    Frame(16);
    // Compared with the earlier reading because the clock has already counted since the state was
    // made; one frame adds its own 16 ms.
    EXPECT_EQ(screen->GetClockMs(), clock + 16);

    // A finger on the free screen drags the camera by its moves of the frame.
    kqf::TouchEvent touch = HudTouch(kqf::IET_TOUCHPAD_BEGAN, 600, 300);
    state->OnEvent(touch);
    // This frame takes in the press, so the next move is measured from 600, 300.
    Frame(16);
    touch = HudTouch(kqf::IET_TOUCHPAD_MOVED, 660, 270);
    state->OnEvent(touch);
    Frame(16);
    // The move is the difference from the press: 660 - 600 = 60 across and 270 - 300 = -30 down.
    EXPECT_EQ(screen->GetHudTouchInput()->DragX(), 60);
    EXPECT_EQ(screen->GetHudTouchInput()->DragY(), -30);
    Frame(16);
    EXPECT_EQ(screen->GetHudTouchInput()->cameraDrag, 0u) << "a still finger turns nothing";
    touch = HudTouch(kqf::IET_TOUCHPAD_MOVED, 650, 280);
    state->OnEvent(touch);
    // The finger has just moved by -10 and 10, which an active frame would turn into a drag. The
    // suspension comes before that frame, so the move must not reach the camera.
    state->Suspend();
    Frame(16);
    EXPECT_EQ(screen->GetHudTouchInput()->cameraDrag, 0u) << "a held play turns nothing";
    CIngameHudScreen::SetWorld(nullptr);
}
