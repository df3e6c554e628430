// The shop on the demo's compiled shop screen over a recording world whose
// catalogue is a small table of entries: the list order, the rows the movie
// is given, the price markups, the coin checks and the coin-store prompt,
// the suit unlock with shards and its one save, item use answers, the
// tutorial hand-over and the way out.
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <memory>

#include "kqf/event.h"
#include "menu_screen_fixture.h"
#include "shop_menu.h"
#include "shop_test_world.h"
#include "system_popups.h"
#include "ui/script/records.h"

namespace {

using shoptest::Entry;
using shoptest::ShopWorld;

class Shop : public menutest::MenuScreenFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        SetUpScreens({"Iphone5_Shop", "Iphone5_BuyCoin", "Iphone5_Igm"});
        CShopMenu::SetWorld(&shop);
    }
    void TearDown() override {
        CShopMenu::SetWorld(nullptr);
        MenuScreenFixture::TearDown();
    }
    // The items of the table fixture: two items, two coin-priced suits and
    // one App Store suit, the buy-all package.
    void Catalogue() {
        CShopItem& serum = shop.Add(Entry("Tarrow_Serum", 0, 1, 300));
        serum.m_ownedCount = 2;
        serum.m_priority = 2;
        CShopItem& battery = shop.Add(Entry("Battery", 0, 1, 200));
        battery.m_priority = 1;
        battery.m_onSale = true;
        battery.m_salePrice = 150;
        battery.m_discountPercent = -25;
        shop.Add(Entry("Iron_suit", 2, 1, 2000));
        CShopItem& stealth = shop.Add(Entry("Stealth_suit", 2, 1, 2000));
        stealth.m_onSale = true;
        stealth.m_salePrice = 1500;
        CShopItem& store = shop.Add(Entry("Prime_suit", 2, 0, 0));
        store.m_storePriceText = "$1.99";
        CShopItem& all = shop.Add(Entry("Buy_all_suits", 5, 0, 0));
        all.m_storePriceText = "$4.99";
        all.m_storeSalePriceText = "$3.74";
        all.m_storeDiscount = true;
        all.m_storeDiscountPercent = -25;
        shop.items["Tarrow_Serum"] = {"Tarrow_Serum", "Shop_Serum_Title", "Shop_Serum_Desc", 10};
        shop.items["Battery"] = {"Battery", "Shop_Battery_Title", "Shop_Battery_Desc", 82};
        shop.items["Iron_suit_item"] = {"Iron_suit_item", "t", "d", 84};
        shop.suits["Iron_suit"] = {1, {1.0f, 0.0f, 1.0f, 0, 1.0f, 0, 0}};
        shop.suits["Stealth_suit"] = {2, {1.3f, 0.3f, 1.5f, 0, 2.0f, 0, 0}};
        shop.suits["Prime_suit"] = {3, {0.9f, 0.5f, 1.31f, 0, 1.5f, 0, 0}};
    }
    CShopMenu* Open(int32_t origin, int32_t tab, const std::string& preselect = "") {
        Push(new menutest::StubState(origin == 4 ? 4 : 2));
        menu = new CShopMenu(origin, tab, preselect);
        Push(menu);
        return menu;
    }
    bool Visible(const char* path) { return At(menu, path).isVisible(); }
    // A finger down and up on the clip's middle, then a frame.
    void Tap(const char* path) {
        swf::Rect box;
        At(menu, path).getWorldBounds(box);
        const auto x = static_cast<int16_t>((box.xMin + box.xMax) / 2);
        const auto y = static_cast<int16_t>((box.yMin + box.yMax) / 2);
        for (uint16_t type : {kqf::IET_TOUCHPAD_BEGAN, kqf::IET_TOUCHPAD_ENDED}) {
            kqf::TouchEvent touch{};
            touch.type = type;
            touch.touchId = 3;
            touch.position = kqf::PackPosition(x, y);
            menu->OnEvent(touch);
            CStateMachine::GetGlobal().Update(33);
        }
    }
    // The calls of the latest page the shop built.
    std::vector<std::string> LastPage(const char* prefix) const {
        std::vector<std::string> out;
        for (const std::string& line : traces) {
            if (line.rfind("QJ_UpdateLBItemBegin", 0) == 0) {
                out.clear();
            } else if (line.rfind(prefix, 0) == 0) {
                out.push_back(line);
            }
        }
        return out;
    }
    size_t Count(const std::string& line) const {
        size_t n = 0;
        for (const std::string& l : shop.log) {
            n += l == line;
        }
        return n;
    }
    ShopWorld shop;
    CShopMenu* menu = nullptr;
};

TEST_F(Shop, EnteringFromEachOriginSetsTabsCodesAndTheRows) {
    struct Case {
        int32_t origin;
        int32_t tab;
        int32_t step;
        bool tutorial;
        int32_t code;
        std::vector<std::string> tabCalls;
        int32_t shownTab;
    };
    const Case cases[] = {
        // The main menu hides the boosters and the items buttons.
        {2, 2, 0, false, 5, {"QJ_SetTapBtn(2)", "QJ_SetTapBtnHide(1)", "QJ_SetTapBtnHide(0)"}, 2},
        {4, 2, 0, false, 111830, {"QJ_SetTapBtn(2)", "QJ_SetTapBtnHide(1)"}, 2},
        // The tutorial's step 38 opens the items tab, except from the main
        // menu, whose tab the store's answer switches as it moves to 39.
        {4, 2, 38, true, 123359, {"QJ_SetTapBtn(0)", "QJ_SetTapBtnHide(1)"}, 0},
        {2,
         2,
         38,
         true,
         123359,
         {"QJ_SetTapBtn(2)", "QJ_SetTapBtnHide(1)", "QJ_SetTapBtnHide(0)"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.origin * 100 + c.step);
        shop = ShopWorld();
        Catalogue();
        shop.code = c.code;
        shop.step = c.step;
        shop.tutorial = c.tutorial;
        shop.promotion = !c.tutorial;
        traces.clear();
        Open(c.origin, c.tab);
        std::vector<std::string> tabs;
        for (const std::string& t : traces) {
            if (t.rfind("QJ_SetTapBtn", 0) == 0) {
                tabs.push_back(t);
            }
        }
        EXPECT_EQ(tabs, c.tabCalls);
        // A tutorial at step 38 moves on to 39 with the store's answer.
        EXPECT_EQ(menu->Tab(), c.shownTab);
        EXPECT_EQ(shop.step, c.tutorial ? 39 : 0);
        EXPECT_EQ(Visible("Tutorial"), false);
        // 111830 stays current on resume; any other code gives way to the shop.
        EXPECT_EQ(shop.code, 123359);
        EXPECT_EQ(shop.previous, c.code == 123359 ? -1 : c.code);
        EXPECT_EQ(Count("catalogue"), 1u);
        EXPECT_EQ(Count("track enter inventory"), 1u);
        EXPECT_EQ(Text(menu, "Shop.blackBar.txt_num"), "1,000");
        if (!c.tutorial) {
            EXPECT_EQ(Visible("Shop.Sale_items"), c.origin != 2);
        }
        CStateMachine::DestroyGlobal();
        CMenuBase::ScreenTrail().clear();
    }
}

TEST_F(Shop, TheItemsListSortsByPriorityAndMarksPricesSalesAndUse) {
    Catalogue();
    shop.hero = true;
    shop.hp = 98.0f;
    Open(4, 0);
    const std::vector<std::string> rows = LastPage("QJ_UpdateItemData(");
    ASSERT_EQ(rows.size(), 2u);
    // Battery first by priority: on sale, locked, never usable; the sale
    // price in the sale font.
    EXPECT_EQ(rows[0],
              "QJ_UpdateItemData(0, Battery, Shop_Battery_Title, Shop_Battery_Desc, 0, 0, 1, 200, "
              "<font face='Arial Bold' color='#FF6600'>150</font>, -25, true, 1, 0, 0, false, "
              "false, false, false, Buy 1 for FixedString is empty, Owned)");
    EXPECT_EQ(rows[1],
              "QJ_UpdateItemData(1, Tarrow_Serum, Shop_Serum_Title, Shop_Serum_Desc, 0, 2, 1, "
              "300, 0, 0, false, 1, 0, 0, false, false, true, true, Buy 1 for FixedString is "
              "empty, Owned)");
    EXPECT_EQ(Calls("QJ_SetHPCanUse("), std::vector<std::string>{"QJ_SetHPCanUse(true)"});
    EXPECT_TRUE(Visible("Shop.Sale_items"));
    EXPECT_EQ(Calls("QJ_UpdateLBItemEnd(").back(), "QJ_UpdateLBItemEnd(0, 2, false, false)");
    // Each row shows its item's picture, an item without one the "?"
    // picture; the information popup shows the same.
    swf::CharacterHandle battery = At(menu, "Shop.ItemBar_Items.ItemBar.Item_0.btnRing");
    EXPECT_EQ(battery.getCurrentFrame(), battery.getFrameOfLabel("Battery"));
    EXPECT_GT(battery.getCurrentFrame(), 0);
    swf::CharacterHandle serum = At(menu, "Shop.ItemBar_Items.ItemBar.Item_1.btnRing");
    EXPECT_EQ(serum.getCurrentFrame(), serum.getFrameOfLabel("Default"));
    menu->OnCommand("btnRingPressed", "Battery");
    swf::CharacterHandle icon = At(menu, "Pop_ok.PokOkIcon.iconsuit");
    EXPECT_TRUE(Visible("Pop_ok"));
    EXPECT_EQ(icon.getCurrentFrame(), icon.getFrameOfLabel("Battery"));
}

TEST_F(Shop, TheSuitsListPutsTheNormalSuitFirstAndWrapsPricesTwice) {
    Catalogue();
    shop.suit = 2;
    shop.items.clear();
    shop.entries[3]->m_ownedCount = 1;  // Stealth_suit, worn
    shop.collections["Iron_suit"] = {"Iron_Shard", "Iron_suit_item", 70, 60, true};
    Open(2, 2);
    const std::vector<std::string> rows = LastPage("QJ_UpdateSuitData(");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0],
              "QJ_UpdateSuitData(0, , Normal suit, The suit you started with: no bonus, no "
              "weakness., 1, 0, , , 0, false, false, 0, 0, 0, false, , 1, 1, false, false, false)");
    const std::string font = "<font face=\"PointBugPrice\" fontsize=22>";
    EXPECT_EQ(rows[1], "QJ_UpdateSuitData(1, Iron_suit, Store Iron_suit, About Iron_suit, 0, 1, " +
                           font + "2,000</font>, " + font +
                           "0</font>, 0, false, false, 1, 0, 0, false, Iron_Shard, 60, 60, false, "
                           "false, true)");
    EXPECT_EQ(rows[3],
              "QJ_UpdateSuitData(3, Stealth_suit, Store Stealth_suit, About "
              "Stealth_suit, 1, 1, " +
                  font + "2,000</font>, " + font + font +
                  "1,500</font></font>, 0, true, true, 1, 0, 0, false, , 0, 50, false, "
                  "true, true)");
    // The worn suit is shown; its bars: 1.3 gives 79 in single precision.
    EXPECT_EQ(menu->ShownSuitName(), "Stealth_suit");
    EXPECT_EQ(At(menu, "Shop.Energy.Shop_Energy0").getCurrentFrame(), 79);
    EXPECT_EQ(At(menu, "Shop.Energy.Shop_Energy1").getCurrentFrame(), 100);
    EXPECT_EQ(At(menu, "Shop.Energy.Shop_Energy2").getCurrentFrame(), 80);
    EXPECT_EQ(At(menu, "Shop.Energy.Shop_Energy3").getCurrentFrame(), 100);
    menu->OnCommand("Show_SelectSuit", "Prime_suit");
    EXPECT_EQ(At(menu, "Shop.Energy.Shop_Energy0").getCurrentFrame(), 0);
    EXPECT_EQ(At(menu, "Shop.Energy.Shop_Energy3").getCurrentFrame(), 81);
    // The buy-all bar with its store reduction; one App Store suit unowned.
    EXPECT_EQ(Text(menu, "Shop.ItemBar_Suits.ShopBar.ReductionPricePercent._txt"), "-25 %");
    EXPECT_TRUE(Visible("Shop.ItemBar_Suits.ShopBar.Suits_Price"));
    EXPECT_TRUE(Visible("Shop.btnRestore"));
    EXPECT_EQ(menu->StoreSuitCount(), 1);
}

TEST_F(Shop, ScrollingStaysInsideTheListAndCountersResetPerBuild) {
    for (int i = 0; i < 12; ++i) {
        shop.Add(Entry(("Item_" + std::to_string(10 + i)).c_str(), 0, 1, 10));
    }
    Open(4, 0);
    EXPECT_EQ(Calls("QJ_UpdateLBItemEnd(").back(), "QJ_UpdateLBItemEnd(0, 12, false, true)");
    EXPECT_EQ(LastPage("QJ_UpdateItemData(").size(), 9u);
    const struct {
        const char* step;
        int32_t first;
        const char* end;
    } steps[] = {
        {"3", 3, "QJ_UpdateLBItemEnd(3, 12, true, false)"},
        {"100", 11, "QJ_UpdateLBItemEnd(11, 12, true, false)"},
        {"-2147483648", 0, "QJ_UpdateLBItemEnd(0, 12, false, true)"},
        {"junk", 0, "QJ_UpdateLBItemEnd(0, 12, false, true)"},
    };
    for (const auto& s : steps) {
        traces.clear();
        menu->OnCommand("LBItemIndexChange", s.step);
        EXPECT_EQ(menu->FirstVisible(), s.first) << s.step;
        EXPECT_EQ(Calls("QJ_UpdateLBItemEnd(").back(), s.end);
        EXPECT_EQ(LastPage("QJ_UpdateItemData(").size(),
                  static_cast<size_t>(12 - s.first < 9 ? 12 - s.first : 9));
    }
}

TEST_F(Shop, CoinChecksRefuseAboveTheBalanceAndThePromptLeadsToTheCoinStore) {
    Catalogue();
    shop.coins = 300;
    Open(4, 0);
    struct Case {
        int32_t coins;
        const char* name;
        bool buys;
    };
    const Case cases[] = {
        {300, "Tarrow_Serum", true},   // equal pays
        {299, "Tarrow_Serum", false},  // one coin short
        {150, "Battery", true},        // the sale price counts while on sale
        {149, "Battery", false},
    };
    for (const Case& c : cases) {
        shop.log.clear();
        shop.coins = c.coins;
        menu->OnCommand("btnBuyPressed", c.name);
        EXPECT_EQ(Count(std::string("buy ") + c.name), c.buys ? 1u : 0u) << c.coins;
        EXPECT_EQ(Count("sound ev_sfx_menu_decrease"), c.buys ? 0u : 1u) << c.coins;
        EXPECT_EQ(menu->TutorialState(), 1);
        if (!c.buys) {
            EXPECT_EQ(shop.code, 111830);
            CSystemPopupManager::GetInstance()->CloseConfirmBox(1);
            EXPECT_EQ(shop.code, 123359);
        }
    }
    // YES: the next frame pushes the coin store, which claims 111830.
    shop.coins = 0;
    menu->OnCommand("btnBuyPressed", "Tarrow_Serum");
    CSystemPopupManager::GetInstance()->CloseConfirmBox(0);
    EXPECT_EQ(Count("coin store flag"), 1u);
    EXPECT_EQ(TopTypeAfter(2), 10);
}

TEST_F(Shop, SuitsAreBoughtOnceEquippedAndUnlockedWithShardsInOneSave) {
    Catalogue();
    shop.coins = 5000;
    shop.collections["Iron_suit"] = {"Iron_Shard", "Iron_suit_item", 60, 60, true};
    shop.save["_go"]["84"] = 60;
    Open(4, 2);
    // An App Store suit goes to the store whatever the balance.
    shop.coins = 0;
    menu->OnCommand("btnCashPressed", "Prime_suit");
    EXPECT_EQ(Count("buy Prime_suit"), 1u);
    // Get-now spends the shards and marks the suit owned, in one save; a
    // second press finds it owned and spends nothing.
    menu->OnCommand("btnGet_nowPressed", "Iron_suit");
    menu->OnCommand("btnGet_nowPressed", "Iron_suit");
    EXPECT_EQ(shop.saves, 1);
    EXPECT_EQ(shop.written["_go"]["84"].asInt(), 0);
    EXPECT_EQ(shop.written["_go"]["key_Iron_suit"].asInt(), 1);
    EXPECT_EQ(shop.collections["Iron_suit"].collected, 0);
    EXPECT_EQ(Count("sound ev_sfx_menu_decrease"), 1u);
    EXPECT_EQ(Calls("QJ_BuySuitAnimation(Iron_suit)").size(), 1u);
    // An owned suit is not bought again.
    menu->OnCommand("btnCashPressed", "Iron_suit");
    EXPECT_EQ(Count("buy Iron_suit"), 0u);
    // Equip, then back to the normal suit.
    menu->OnCommand("btnEquipPressed", "Iron_suit");
    EXPECT_EQ(shop.suit, 1);
    EXPECT_EQ(Count("suit+stats"), 1u);
    menu->OnCommand("btnEquipPressed", "");
    EXPECT_EQ(shop.suit, 0);
    EXPECT_EQ(Calls("QJ_SetSuitDefault(Iron_suit)").size(), 1u);
    // Too few shards, or no collection: nothing, no save.
    shop.collections["Stealth_suit"] = {"Earth_Shard", "Iron_suit_item", 59, 60, true};
    menu->OnCommand("btnGet_nowPressed", "Stealth_suit");
    menu->OnCommand("btnGet_nowPressed", "Prime_suit");
    EXPECT_EQ(shop.saves, 1);
}

TEST_F(Shop, ACrashBeforeTheUnlocksSaveKeepsTheShardsAndTheSuitLocked) {
    Catalogue();
    shop.collections["Iron_suit"] = {"Iron_Shard", "Iron_suit_item", 60, 60, true};
    shop.save["_go"]["84"] = 60;
    shop.written = shop.save;
    Open(4, 2);
    // The save's write is the one step that changes the stored game: a
    // failed unlock (no item record) leaves what was written untouched.
    shop.items.erase("Iron_suit_item");
    menu->OnCommand("btnGet_nowPressed", "Iron_suit");
    EXPECT_EQ(shop.saves, 0);
    EXPECT_EQ(shop.written["_go"]["84"].asInt(), 60);
    EXPECT_EQ(shop.collections["Iron_suit"].collected, 60);
    EXPECT_EQ(shop.entries[2]->m_ownedCount, 0);
}

TEST_F(Shop, UseAnswersHideTheWaitingAndTakeEffectWhateverIsOnTop) {
    Catalogue();
    shop.hero = true;
    shop.hp = 50.0f;
    shop.entries[1]->m_ownedCount = 1;  // Battery
    Open(4, 0);
    CSystemPopupManager& popups = *CSystemPopupManager::GetInstance();
    const struct {
        const char* name;
        int32_t result;
        bool trophy;
        const char* text;
    } cases[] = {
        {"Tarrow_Serum", 0, true, nullptr},
        {"Battery", 0, false, nullptr},
        {"Tarrow_Serum", -20004, false, "The server could not answer. Please try again."},
        {"Tarrow_Serum", -1, false, "The request timed out. Please try again."},
    };
    for (const auto& c : cases) {
        shop.log.clear();
        traces.clear();
        menu->OnCommand("btnUsePressed", c.name);
        ASSERT_NE(shop.waitingUse, nullptr);
        EXPECT_TRUE(popups.IsShowing());
        menu->OnUseItemDone(c.result, shop.items[c.name], 1);
        EXPECT_EQ(Count("trophy 28 +1"), c.trophy ? 1u : 0u) << c.name;
        EXPECT_EQ(Calls("QJ_UseItemAnimation(").size(), c.result == 0 ? 1u : 0u);
        if (c.text != nullptr) {
            EXPECT_EQ(popups.GetMovie()->FindCharacter("ConfirmBoxYNL.bar._txt").getText().c_str(),
                      std::string(c.text));
            popups.CloseConfirmBox(0);
        }
    }
    // Behind another screen the item, spent on the server, still takes
    // effect (once); the shop's own answer waits: no animation, no box.
    menu->OnCommand("btnUsePressed", "Tarrow_Serum");
    Push(new menutest::StubState(10));
    shop.log.clear();
    traces.clear();
    menu->OnUseItemDone(0, shop.items["Tarrow_Serum"], 1);
    EXPECT_EQ(Count("consume Tarrow_Serum"), 1u);
    EXPECT_EQ(Count("trophy 28 +1"), 1u);
    EXPECT_TRUE(Calls("QJ_UseItemAnimation(").empty());
    EXPECT_FALSE(popups.IsShowing());
    shop.log.clear();
    menu->OnUseItemDone(-20004, shop.items["Tarrow_Serum"], 1);
    EXPECT_TRUE(shop.log.empty()) << "a failure behind another screen changes nothing";
    EXPECT_FALSE(popups.IsShowing());
    // Nothing owned: refused with the sound.
    CStateMachine::GetGlobal().PopState();
    CStateMachine::GetGlobal().Update(0);
    shop.entries[0]->m_ownedCount = 0;
    menu->OnCommand("btnUsePressed", "Tarrow_Serum");
    EXPECT_EQ(Count("sound ev_sfx_menu_decrease"), 1u);
}

TEST_F(Shop, PreselectionTutorialTipsAndTheWayOut) {
    Catalogue();
    Open(4, 2, "Stealth_suit");
    EXPECT_EQ(Calls("QJ_SelectItem("), std::vector<std::string>{"QJ_SelectItem(3)"});
    menu->OnStoreRefreshed();
    EXPECT_EQ(Calls("QJ_SelectItem(").size(), 1u);
    menu->ShowTutorialTip("Tap Buy");
    EXPECT_TRUE(Visible("Tutorial"));
    EXPECT_EQ(Text(menu, "Tutorial.Tips._txt"), "Tap Buy");
    menu->HideTutorialTip();
    menu->ShowTutorialTipX(nullptr);
    EXPECT_FALSE(Visible("Tutorial"));
    EXPECT_TRUE(Visible("Tutorial_X"));
    // A purchase answered during step 39 walks the tutorial to 41.
    shop.tutorial = true;
    shop.step = 39;
    menu->SetTutorialState(3);
    CStateMachine::GetGlobal().Update(33);
    EXPECT_EQ(shop.step, 41);
    // FadeOut without the close button does nothing; the close button
    // ends step 41 and the hide animation's FadeOut leaves for the pause menu.
    menu->OnCommand("FadeOut", "Shop");
    EXPECT_EQ(menu->PendingAction(), 0);
    Tap("Shop.btnX");
    EXPECT_EQ(shop.step, 42);
    EXPECT_EQ(TopTypeAfter(10), 4);
    EXPECT_EQ(Count("track exit offline_store"), 1u);
}

TEST_F(Shop, TouchesOnTheMovieBuyChangeTabsAndLeave) {
    Catalogue();
    Open(4, 0);
    TopTypeAfter(20);
    Tap("Shop.ItemBar_Items.ItemBar.Item_1.btnbuy");
    EXPECT_EQ(Count("buy Tarrow_Serum"), 1u);
    EXPECT_EQ(Count("sound ev_sfx_ui_buy"), 1u);
    // The suits tab's button shows its list, whose rows carry their suits
    // below the normal suit's row 0.
    Tap("Shop.bt_Suits");
    EXPECT_EQ(menu->Tab(), 2);
    EXPECT_FALSE(Visible("Shop.ItemBar_Items"));
    EXPECT_TRUE(Visible("Shop.ItemBar_Suits"));
    Tap("Shop.ItemBar_Suits.ItemBar.Item_2.btnCash");
    EXPECT_EQ(Count("buy Prime_suit"), 1u);
    // The close button's hide animation ends in "FadeOut", which leaves.
    Tap("Shop.btnX");
    EXPECT_EQ(TopTypeAfter(10), 4);
}

TEST_F(Shop, TheBuySentenceIsCutAtAWholeCharacter) {
    const std::string quantity(254, 'x');
    const std::string sentence = CShopMenu::FormatBuySentence("%s%s", quantity, "\xC3\xA9\xC3\xA9");
    EXPECT_EQ(sentence, quantity);
    EXPECT_EQ(CShopMenu::FormatBuySentence("%d %s", "1", "2"), "%d %s");
    EXPECT_EQ(CShopMenu::FormatBuySentence("Buy %s for %s", "3", "$1").size(), 12u);
}

}  // namespace

namespace {

TEST_F(Shop, StoreCodesAreClaimedInTheirTwoForms) {
    Catalogue();
    shop.code = 5;
    shop.launch = true;
    Open(4, 2);
    // A notification launch: 111826 goes before the shop's 123359.
    EXPECT_EQ(shop.code, 123359);
    EXPECT_EQ(shop.previous, 111826);
    EXPECT_FALSE(shop.launch);
    EXPECT_EQ(Count("from notification"), 1u);
    const struct {
        int32_t code;
        int32_t current;
        int32_t previous;
    } cases[] = {
        {111830, 111830, 111826},  // the coin store's code stays on resume
        {123359, 123359, 111826},
        {7, 123359, 7},
    };
    for (const auto& c : cases) {
        shop.code = c.code;
        shop.previous = 111826;
        menu->OnPromoNotification();
        EXPECT_EQ(shop.code, c.current) << c.code;
        EXPECT_EQ(shop.previous, c.previous) << c.code;
    }
}

TEST_F(Shop, ThePromotionCountdownRefreshesTheStoreOnceAndSaturates) {
    Catalogue();
    shop.promotion = true;
    shop.promotionSeconds = 1;
    shop.refreshPending = true;
    Open(4, 2);
    EXPECT_EQ(menu->PromotionMs(), 1000);
    for (int32_t i = 0; i < 5; ++i) {
        CStateMachine::GetGlobal().Update(600);
    }
    EXPECT_EQ(menu->PromotionMs(), 0);
    EXPECT_EQ(Count("store refresh"), 1u);
    // A promotion beyond about 24.8 days holds at the int32 limit.
    shop.promotionSeconds = INT64_MAX;
    menu->ResetList(2);
    EXPECT_EQ(menu->PromotionMs(), INT32_MAX);
    shop.promotionSeconds = 3000000;
    menu->ResetList(2);
    EXPECT_EQ(menu->PromotionMs(), INT32_MAX);
    // No catalogue: the list and the sale state stay, the store is asked.
    shop.coinsCategory = 0;
    shop.promotionSeconds = 5;
    menu->ResetList(2);
    EXPECT_EQ(menu->PromotionMs(), INT32_MAX);
    EXPECT_EQ(Count("catalogue missing"), 1u);
}

}  // namespace
