// The skill tree on the demo's compiled skill-tree screen over a recording
// world: its openings (focus, the three tutorials, the devices), the
// information note's arguments, the purchase's coin checks and the
// coin-store prompt, the icons' refresh, the zoom gestures and the way out.
#include <gtest/gtest.h>

#include <climits>

#include "kqf/event.h"
#include "menu_screen_fixture.h"
#include "skill_tree_menu.h"
#include "skill_tree_test_world.h"
#include "system_popups.h"

namespace {

using skilltest::SkillWorld;

// Drives a real CSkillTreeMenu from both sides: what it asks of the game lands in skills.log, and
// what it calls in the movie is read back through Calls(). A test usually fills skills first, then
// calls Open, then sends commands or touches and compares the two records.
class SkillTree : public menutest::MenuScreenFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        SetUpScreens({"Iphone5_SkillTree", "Iphone5_BuyCoin", "Iphone5_Igm"});
        // The menu reaches its world through a static, so the world has to be in place before the
        // first Open.
        CSkillTreeMenu::SetWorld(&skills);
        // Skill 13 has three levels, 19 two and 2 one. A skill not listed here has 0 levels and
        // therefore no item names.
        skills.levels = {{13, 3}, {19, 2}, {2, 1}};
        // Keys are skill * 10 + level: 131 is skill 13 at level 1, 21 is skill 2 at level 1. A
        // pair left out, such as level 2 of skill 19, reads as state 0.
        skills.states = {{131, 2}, {132, 1}, {133, 0}, {191, 1}, {21, 1}};
    }
    void TearDown() override {
        // The static holds the address of this fixture's own member, which dies with the test, so
        // it is cleared on every teardown.
        CSkillTreeMenu::SetWorld(nullptr);
        MenuScreenFixture::TearDown();
    }
    // Puts a stub under the menu before the menu itself, so that a close has a state to fall back
    // to. Origin 3 gets a stub of type 3; origins 4 and 2 get one of type 2. The menu pointer is
    // replaced by the next Open, so loops read it only before they call DestroyGlobal.
    CSkillTreeMenu* Open(int32_t origin, int32_t focusSkill = -1, int32_t focusLevel = 0) {
        Push(new menutest::StubState(origin == 4 ? 2 : origin == 3 ? 3 : 2));
        menu = new CSkillTreeMenu(origin, focusSkill, focusLevel);
        Push(menu);
        return menu;
    }
    bool Visible(const char* path) { return At(menu, path).isVisible(); }
    // Matches a whole line, not a part of one. The log keeps growing from SetUp on, opening
    // included, so a test that wants only a command's own lines clears it after Open.
    bool Logged(const std::string& line) const {
        for (const std::string& l : skills.log) {
            if (l == line) {
                return true;
            }
        }
        return false;
    }
    void Touch(uint16_t type, int32_t id, int16_t x, int16_t y) {
        kqf::TouchEvent touch{};
        touch.type = type;
        touch.touchId = id;
        touch.position = kqf::PackPosition(x, y);
        menu->OnEvent(touch);
    }
    SkillWorld skills;
    CSkillTreeMenu* menu = nullptr;
};

// An active tutorial at step 44 centres skill 13, and at step 54 skill 19; both switch dragging
// off and move on by one step. With flag 64 set, step 44 is passed over: the tree is centred as
// usual and the step stays 44.
TEST_F(SkillTree, OpeningsCentreTheTreeOrRunTheTutorials) {
    struct Case {
        int32_t focusSkill;
        int32_t focusLevel;
        bool tutorial;
        uint32_t flags;
        int32_t step;
        std::vector<std::string> calls;
        int32_t stepAfter;
    };
    // The first case shows that a focus level without a skill is dropped: (-1, 7) becomes (0, 0).
    // The second shows that with a skill the level goes through unchanged, even at -1.
    const Case cases[] = {
        {-1, 7, false, 0, 0, {"QJ_IconsToCenter(0, 0)"}, 0},
        {1, -1, false, 0, 0, {"QJ_IconsToCenter(1, -1)"}, 0},
        {-1, 0, true, 0, 44, {"QJ_IconsToCenter(13, 1)", "QJ_EnableMouseMove(false)"}, 45},
        {-1, 0, true, 0, 54, {"QJ_IconsToCenter(19, 1)", "QJ_EnableMouseMove(false)"}, 55},
        // A finished first tutorial opens as usual.
        {-1, 0, true, 64, 44, {"QJ_IconsToCenter(0, 0)"}, 44},
    };
    for (const Case& c : cases) {
        // The trace number combines step and skill, so step 44 with skill -1 reads 4399. Both
        // cases at step 44 share that number; their expected calls tell them apart.
        SCOPED_TRACE(c.step * 100 + c.focusSkill);
        traces.clear();
        skills.log.clear();
        skills.tutorial = c.tutorial;
        skills.tutorialFlags = c.flags;
        skills.step = c.step;
        // A code other than the menu's own, so that the checks below can see it saved as the
        // previous code before the menu writes its own.
        skills.code = 5;
        Open(4, c.focusSkill, c.focusLevel);
        std::vector<std::string> calls = Calls("QJ_IconsToCenter(");
        // These calls are appended after the centring ones, so the comparison groups calls by
        // function and does not prove the order between the two functions.
        for (const std::string& line : Calls("QJ_EnableMouseMove(")) {
            calls.push_back(line);
        }
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(skills.step, c.stepAfter);
        EXPECT_EQ(skills.code, CSkillTreeMenu::kCodeSkillTree);
        EXPECT_EQ(skills.previous, 5);
        EXPECT_EQ(Text(menu, "Skill_tree.blackBar.txt_num"), "500");
        EXPECT_FALSE(Visible("Skill_tree.Note"));
        EXPECT_FALSE(Visible("Skill_tree.NoteBar"));
        // A tutorial's steps leave only its icon and the upgrade buttons
        // taking input, also when its done-flag is set.
        const bool restricted = c.step == 44 || c.step == 54;
        // The gold icon is shut off at both tutorial steps. Blue icon 8 stays open at step 44 and
        // red icon 10 at step 54, each being disabled in the other's tutorial.
        EXPECT_EQ(At(menu, "Skill_tree.Skill_Bar.Gold_Item_1").isEnabled(), !restricted);
        EXPECT_EQ(At(menu, "Skill_tree.Skill_Bar.Blue_Item_8").isEnabled(), c.step != 54);
        EXPECT_EQ(At(menu, "Skill_tree.Skill_Bar.Red_Item_10").isEnabled(), c.step != 44);
        EXPECT_TRUE(At(menu, "Skill_tree.Note.btnUpgrade").isEnabled());
        // The next case must start with an empty state stack and an empty trail, or it would open
        // on top of this one.
        CStateMachine::DestroyGlobal();
        CMenuBase::ScreenTrail().clear();
    }
}

TEST_F(SkillTree, TheReminderMovesTheSkillBarByDeviceAndATouchEndsIt) {
    const std::pair<const char*, float> devices[] = {
        {"Iphone5", -335.0f}, {"Ipad", -400.0f}, {"Iphone4", -340.0f}, {"Tv", -340.0f}};
    for (const auto& [device, y] : devices) {
        SCOPED_TRACE(device);
        // The bar's position is read straight after Open with no frame in between, so device,
        // tutorial and step must be set before it.
        skills.device = device;
        skills.tutorial = true;
        skills.step = 65;
        Open(3);
        EXPECT_EQ(At(menu, "Skill_tree.Skill_Bar").getPosition().y, y);
        EXPECT_TRUE(Visible("Tutorial_Skill4"));
        EXPECT_EQ(Text(menu, "Tutorial_Skill4.Tips._txt"),
                  "Upgrade your skills here whenever you have coins.");
        // Only the type is filled in. Touch id and position stay zero, so the reminder has to end
        // on a touch anywhere.
        kqf::TouchEvent down{};
        down.type = kqf::IET_TOUCHPAD_BEGAN;
        EXPECT_TRUE(menu->OnEvent(down));
        EXPECT_FALSE(Visible("Tutorial_Skill4"));
        EXPECT_EQ(skills.step, 66);
        CStateMachine::DestroyGlobal();
        CMenuBase::ScreenTrail().clear();
    }
}

// The argument is split at "|": skill, owned level, a text, price, sale price and an on-sale flag.
// The note shows the level after the owned one, so "13|2|..." reads "Level 3/3" with the state of
// level 3, which is 0, and "13|0|..." reads "Level 1/3" with state 2. GetSkillInfo ignores the
// text field; GetSkillInfoSP shows it.
TEST_F(SkillTree, TheNoteShowsTheNextLevelAndShortArgumentsReadAsZero) {
    Open(4);
    struct Case {
        const char* command;
        const char* argument;
        std::vector<std::string> calls;
    };
    // The refused skills include one that overflows: its twenty digits are held to the largest
    // 32-bit number, which is no skill of the tree. An empty argument gives skill 0 and is refused
    // the same way.
    const Case cases[] = {
        {"GetSkillInfo",
         "13|2|ignored|1500|20|1",
         {"QJ_ShowSkillInfo(13, Level 3/3, 0, Runner, Run %s metres, Run %s metres, 1,500, 20, "
          "true)"}},
        {"GetSkillInfo",
         "13|0|x|7|8|0",
         {"QJ_ShowSkillInfo(13, Level 1/3, 2, Runner, Run %s metres, Run %s metres, 7, 8, false)"}},
        // Missing numbers read as 0 and a missing text as empty.
        {"GetSkillInfo",
         "13",
         {"QJ_ShowSkillInfo(13, Level 1/3, 2, Runner, Run %s metres, Run %s "
          "metres, 0, 0, false)"}},
        {"GetSkillInfoSP",
         "19|0|Web Bomb|-5|+12x|1",
         {"QJ_ShowSkillInfoSP(19, 1, , , Web Bomb, -5, "
          "12, true)"}},
        {"GetSkillInfoSP", "19", {"QJ_ShowSkillInfoSP(19, 1, , , , 0, 0, false)"}},
        // A skill the tree does not have changes nothing.
        {"GetSkillInfo", "0|1|x|1|1|1", {}},
        {"GetSkillInfo", "23|1|x|1|1|1", {}},
        {"GetSkillInfoSP", "", {}},
        {"GetSkillInfo", "99999999999999999999|1", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.argument);
        traces.clear();
        // Cleared for each case because the select sound is checked too: it must sound exactly
        // when a note was shown, and an old line would hide a missing one.
        skills.log.clear();
        menu->OnCommand(c.command, c.argument);
        std::vector<std::string> calls = Calls("QJ_ShowSkillInfo");
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(Logged("sound ev_sfx_ui_select_skill"), !c.calls.empty());
    }
    // The note's upgrade button now names the shown skill.
    EXPECT_EQ(At(menu, "Skill_tree.NoteBar.Note.btnUpgrade")
                  .getMember(swf::SwfString("key"))
                  .toString()
                  .c_str(),
              std::string("19|0"));
}

TEST_F(SkillTree, ThePreviewPlaysOnlyForSkills16To22WithTheirFile) {
    // Two tables are involved: this one answers the menu's HasFile question, while files.files
    // supplies the bytes for the load. "D7.xxx" is known to the world but has no bytes here.
    skills.files = {"E7.xxx", "D7.xxx"};
    files.files["E7.xxx"] = menutest::CompileDemoScreen("Iphone5_Loading");
    Open(4);
    swf::CharacterHandle gif = At(menu, "Skill_tree.NoteBar.Note.Skill_Gif");
    const swf::Point before = gif.getPosition();
    // Skill 19 comes last, so the clip checked at the end is the one left by the request that is
    // expected to load.
    const char* const arguments[] = {"15|0|a|1|1|1", "20|0|a|1|1|1", "19|0|a|1|1|1"};
    for (const char* argument : arguments) {
        menu->OnCommand("GetSkillInfoSP", argument);
        CStateMachine::GetGlobal().Update(33);
    }
    // Loading a preview must not shift the clip the note has laid out.
    EXPECT_EQ(gif.getPosition().x, before.x);
    EXPECT_EQ(gif.getPosition().y, before.y);
    // Skill 19's preview, "E7.xxx", was loaded into the clip.
    swf::SwfArray<swf::CharacterHandle> children;
    gif.getChildren(children);
    EXPECT_GT(children.size(), 0);
}

TEST_F(SkillTree, UpgradesCompareTheScreenPriceWithTheCoinsAndPromptWhenShort) {
    struct Case {
        double price;
        double salePrice;
        bool onSale;
        int32_t coins;
        bool bought;
    };
    // The price that counts is the one on screen. With 500 coins, 600 on sale for 400 is bought,
    // while 400 with a sale price of 600 is refused. An exact 500 is enough, and 0.9 is cut to 0,
    // so it can be bought with no coins.
    const Case cases[] = {
        {600, 0, false, 500, false},  {500, 0, false, 500, true}, {600, 400, true, 500, true},
        {400, 600, true, 500, false}, {0, 0, false, 0, true},     {0.9, 0, false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.price * 1000 + c.coins);
        skills.entries.clear();
        skills.Add("Skill_13_3", c.price, c.salePrice, c.onSale);
        skills.coins = c.coins;
        Open(4);
        // Opening logs the catalogue request, so the log is emptied before the command whose lines
        // are checked.
        skills.log.clear();
        // The argument carries the owned level 2, so the item bought is that of level 3,
        // "Skill_13_3".
        menu->OnCommand("btnUpgradePressed", "13|2");
        EXPECT_EQ(Logged("buy Skill_13_3"), c.bought);
        EXPECT_EQ(Logged("not enough coins"), !c.bought);
        EXPECT_EQ(Logged("state 156760 -> 111830"), !c.bought);
        EXPECT_EQ(CSystemPopupManager::GetInstance()->IsConfirmBoxShown(), !c.bought);
        if (!c.bought) {
            // Answer 1 declines the prompt. The state change reported when it appeared is then
            // reported in reverse, and no action stays pending that could open the coin store
            // later.
            CSystemPopupManager::GetInstance()->CloseConfirmBox(1);
            EXPECT_TRUE(Logged("state 111830 -> 156760"));
            EXPECT_EQ(menu->PendingAction(), 0);
        }
        CStateMachine::DestroyGlobal();
        CMenuBase::ScreenTrail().clear();
    }
    // A level without an entry, and a skill outside the tree, buy nothing.
    Open(4);
    skills.log.clear();
    // Only "Skill_13_3" is in the catalogue. "13|0" asks for level 1, which has no entry; "-13|2"
    // and the empty argument name no skill of the tree.
    menu->OnCommand("btnUpgradePressed", "13|0");
    menu->OnCommand("btnUpgradePressed", "-13|2");
    menu->OnCommand("btnUpgradePressed", "");
    EXPECT_TRUE(skills.log.empty());
}

TEST_F(SkillTree, AcceptingThePromptPushesTheCoinStoreWithItsCode) {
    // 900 is above the world's 500 coins, so the upgrade raises the prompt instead of buying.
    skills.Add("Skill_13_3", 900);
    Open(4);
    menu->OnCommand("btnUpgradePressed", "13|2");
    CSystemPopupManager::GetInstance()->CloseConfirmBox(0);
    EXPECT_EQ(menu->PendingAction(), 13);
    EXPECT_TRUE(menu->CoinStoreRequested());
    EXPECT_EQ(TopTypeAfter(2), 10);
    // The cast relies on the top state being a menu, which the type check just above stands for.
    auto* store = static_cast<CMenuBase*>(CStateMachine::GetGlobal().GetCurrentState());
    EXPECT_EQ(store->GetEntryOverride(), CSkillTreeMenu::kCodeCoinStore);
    // The add button opens it without the prompt's code.
    CStateMachine::DestroyGlobal();
    CMenuBase::ScreenTrail().clear();
    Open(4);
    menu->OnCommand("btnAddPressed", "");
    EXPECT_EQ(TopTypeAfter(2), 10);
    store = static_cast<CMenuBase*>(CStateMachine::GetGlobal().GetCurrentState());
    EXPECT_NE(store->GetEntryOverride(), CSkillTreeMenu::kCodeCoinStore);
}

TEST_F(SkillTree, IconsAreRefreshedForLevelsWithEntriesAndAnEmptyCatalogueIsMissing) {
    skills.Add("Skill_13_1", 100);
    skills.Add("Skill_13_3", 1200.7, 900.2, true);
    skills.Add("Skill_2_1", 50);
    Open(4);
    // The calls come in order of skill and level, not in the order the entries were added, and
    // level 2 of skill 13 gets none because it has no entry. Prices lose their fractions: 1200.7
    // becomes 1200 and 900.2 becomes 900.
    EXPECT_EQ(Calls("QJ_UpdateSkillIconsState("),
              (std::vector<std::string>{"QJ_UpdateSkillIconsState(2, 1, 1, 50, 0, false)",
                                        "QJ_UpdateSkillIconsState(13, 1, 2, 100, 0, false)",
                                        "QJ_UpdateSkillIconsState(13, 3, 0, 1200, 900, true)"}));
    // Each icon shows its price, the sale price while on sale: skill 2 is
    // the second gold icon, 13 the eighth blue one.
    EXPECT_STREQ(At(menu, "Skill_tree.Skill_Bar.Gold_Item_2.price").getText().c_str(), "50");
    EXPECT_STREQ(At(menu, "Skill_tree.Skill_Bar.Blue_Item_8.price").getText().c_str(), "900");
    EXPECT_STREQ(At(menu, "Skill_tree.Skill_Bar.Red_Item_6.price").getText().c_str(), "");
    // The movie's icons ask for the level they show, the highest owned (0
    // while none is), and the note's upgrade button carries it: the game
    // looks at the level above it, never at one already owned.
    const auto member = [this](const char* path, const char* name) {
        return std::string(At(menu, path).getMember(swf::SwfString(name)).toString().c_str());
    };
    // Level 1 of skill 13 was sent with state 2 and counts as owned, giving "13|1". Level 1 of
    // skill 2 was sent with state 1 and does not, giving "2|0".
    EXPECT_EQ(member("Skill_tree.Skill_Bar.Blue_Item_8", "info"), "13|1|Blue|1300|130|1");
    EXPECT_EQ(member("Skill_tree.Skill_Bar.Gold_Item_2", "info"), "2|0|Gold|200|20|1");
    // Sends the icon's own argument back as the movie would, closing the loop from icon to note to
    // upgrade button.
    menu->OnCommand("GetSkillInfo", member("Skill_tree.Skill_Bar.Blue_Item_8", "info").c_str());
    EXPECT_EQ(member("Skill_tree.Note.btnUpgrade", "key"), "13|1");
    EXPECT_EQ(Calls("QJ_HideSkillInfo(").size(), 1u);
    EXPECT_EQ(menu->EntryCount(), 3u);
    // A catalogue without skills keeps the list it had.
    skills.entries.clear();
    // With no entries left the refresh reports the catalogue as missing and returns to the list of
    // three it already had.
    menu->OnStoreRefreshed();
    EXPECT_TRUE(Logged("catalogue missing"));
    EXPECT_EQ(menu->EntryCount(), 3u);
}

TEST_F(SkillTree, TheCloseAnimationLeavesTowardTheOrigin) {
    struct Case {
        int32_t origin;
        int32_t step;
        int32_t top;
    };
    // Origins 2 and 3 end on the stub that Open put below. Origin 4 has a stub of type 2 below it,
    // so ending on type 4 means the menu brought up that state itself.
    const Case cases[] = {
        {4, 0, 4},
        {2, 0, 2},
        {3, 0, 3},
        // The tutorials' touch steps keep the screen open.
        {4, 45, 7},
        {4, 55, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.origin * 100 + c.step);
        skills.tutorial = c.step != 0;
        // Both flags are set for every case, so it is the step alone that holds the screen open at
        // 45 and 55.
        skills.tutorialFlags = 64 | 128;
        skills.step = c.step;
        Open(c.origin);
        menu->OnCommand("FadeIn", "Skill_tree");
        menu->OnCommand("btnXPressed", "");
        // A fade-out reported for another clip must not end the screen. The menu, type 7, is still
        // on top one step later and leaves only once its own closing animation has run.
        menu->OnCommand("FadeOut", "Other");
        EXPECT_EQ(TopTypeAfter(1), 7);
        EXPECT_EQ(TopTypeAfter(12), c.top);
        CStateMachine::DestroyGlobal();
        CMenuBase::ScreenTrail().clear();
    }
}

// Walks the first tutorial through its steps: opening takes 44 to 45, the touch to 47, choosing
// skill 13 to 49, and the successful purchase to 50.
TEST_F(SkillTree, TutorialStepsAdvanceOnTouchSelectionAndThePurchaseAnswer) {
    skills.Add("Skill_13_2", 100);
    skills.tutorial = true;
    skills.step = 44;
    Open(4);
    kqf::TouchEvent down{};
    down.type = kqf::IET_TOUCHPAD_BEGAN;
    EXPECT_TRUE(menu->OnEvent(down));
    EXPECT_EQ(skills.step, 47);
    menu->OnCommand("GetSkillInfo", "13|1|x|1|1|1");
    EXPECT_EQ(skills.step, 49);
    // Cleared so that the single hide counted below is the one made by the purchase.
    traces.clear();
    menu->OnCommand("btnUpgradePressed", "13|1");
    EXPECT_TRUE(Logged("buy Skill_13_2"));
    EXPECT_EQ(Calls("QJ_HideSkillInfo(").size(), 1u);
    // A failed purchase shows the note and the tip again.
    menu->SetTutorialNoteState(2);
    CStateMachine::GetGlobal().Update(33);
    EXPECT_TRUE(Visible("Skill_tree.Note"));
    EXPECT_TRUE(Visible("Tutorial_Skill2"));
    EXPECT_EQ(skills.step, 49);
    menu->SetTutorialNoteState(3);
    CStateMachine::GetGlobal().Update(33);
    EXPECT_EQ(skills.step, 50);
    // Finishing undoes what the opening restricted: dragging works again and the icons outside the
    // tutorial take input.
    EXPECT_EQ(Calls("QJ_EnableMouseMove(true)").size(), 1u);
    EXPECT_TRUE(At(menu, "Skill_tree.Skill_Bar.Gold_Item_1").isEnabled());
    // A failure at another step only clears the state.
    At(menu, "Skill_tree.Note").setVisible(false);
    menu->SetTutorialNoteState(2);
    CStateMachine::GetGlobal().Update(33);
    EXPECT_FALSE(Visible("Skill_tree.Note"));
}

TEST_F(SkillTree, TwoFingersSpreadingZoomIn) {
    Open(4);
    Touch(kqf::IET_TOUCHPAD_BEGAN, 1, 400, 300);
    Touch(kqf::IET_TOUCHPAD_BEGAN, 2, 500, 300);
    // One frame passes with the fingers resting 100 apart. They then move to 300 and 600, 300
    // apart, which must read as zooming in.
    CStateMachine::GetGlobal().Update(33);
    Touch(kqf::IET_TOUCHPAD_MOVED, 1, 300, 300);
    Touch(kqf::IET_TOUCHPAD_MOVED, 2, 600, 300);
    for (int32_t i = 0; i < 3; ++i) {
        CStateMachine::GetGlobal().Update(33);
    }
    const std::vector<std::string> zoom = Calls("QJ_RoomingInOutSkillTree(");
    // An assert, because front() on an empty list is undefined.
    ASSERT_FALSE(zoom.empty());
    EXPECT_EQ(zoom.front(), "QJ_RoomingInOutSkillTree(true)");
}

// Parsing takes an optional sign and then digits up to the first other character. Without digits
// the result is 0, and a number too large stops at the 32-bit limit. A leading space is not
// skipped, unlike in atoi, so " 5" gives 0.
TEST(SkillTreeFields, NumbersAreLeadingDigitsHeldTo32Bits) {
    const std::pair<const char*, int32_t> cases[] = {
        {"12", 12},
        {"-7abc", -7},
        {"+3", 3},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"99999999999", INT32_MAX},
        {"-99999999999", INT32_MIN},
        {" 5", 0},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(CSkillTreeMenu::FieldNumber(CSkillTreeMenu::SplitFields(text), 0), value) << text;
    }
    // Empty fields are kept, the one after a trailing bar included, so later fields hold their
    // index. An index past the end reads as 0.
    const std::vector<std::string> fields = CSkillTreeMenu::SplitFields("a||b|");
    EXPECT_EQ(fields, (std::vector<std::string>{"a", "", "b", ""}));
    EXPECT_EQ(CSkillTreeMenu::FieldNumber(fields, 9), 0);
}

}  // namespace
