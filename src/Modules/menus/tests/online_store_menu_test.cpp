// The coin store on the demo's compiled coin-store screen over a recording
// store: the rows the movie is given, the bonus percents, the promotion
// countdown, the two-step close, the purchase limit and the purchase
// locations.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "../../ui/tests/compiled_screen.h"
#include "../../ui/tests/ui_fixture.h"
#include "online_store_menu.h"
#include "state_machine.h"
#include "swf_movie.h"
#include "system_popups.h"

namespace {

std::vector<std::string> gStoreTraces;

// Compiled for the first case that asks; the others get the same answer.
std::vector<uint8_t> CompileStoreScreen() {
    const uitest::CompiledScreen& screen =
        uitest::CompileScreenOnce(KQ_SCREEN_SOURCE_DIR, "Iphone5_BuyCoin");
    EXPECT_TRUE(screen.ok) << screen.error;
    return screen.bytes;
}

class Below final : public CMenuBase {
public:
    Below() { SetScreenType(4); }
    bool IsType(int32_t type) const override { return type == 4; }
    int32_t OnEnter() override { return 1; }
    void Update(int32_t) override {}
    void Render() override {}
    bool OnFirstUpdate() override { return false; }
};

OnlineStoreItem Pack(const char* key, int32_t quantity, double price, int32_t kind = 0) {
    OnlineStoreItem item;
    item.key = key;
    item.catalogueName = std::string("Pack ") + key;
    item.quantity = quantity;
    item.price = price;
    item.purchaseKind = kind;
    item.firstPrice = "$" + std::to_string(price).substr(0, 4);
    return item;
}

struct Store final : IOnlineStoreSource {
    std::vector<std::string> log;
    std::vector<OnlineStoreItem> items;
    bool promotion = false;
    int64_t secondsLeft = 0;
    bool refreshPending = false;
    bool request = false;
    int32_t location = -1;
    int64_t savedCoins = 0;
    COnlineStoreMenu* menu = nullptr;

    void RequestCatalogue() override {
        log.push_back("catalogue");
        if (menu != nullptr) {
            menu->ShowCoinOffer();
        }
    }
    std::vector<OnlineStoreItem> GetItemsOfCategory(int32_t category) override {
        log.push_back("category " + std::to_string(category));
        return items;
    }
    int32_t GetCoinsCategoryCount() override { return static_cast<int32_t>(items.size()); }
    void SetError(int32_t code) override { log.push_back("error " + std::to_string(code)); }
    bool HasPromotion(int32_t) override { return promotion; }
    int64_t GetPromotionSecondsLeft(int32_t) override { return secondsLeft; }
    bool IsCatalogueRefreshPending() override { return refreshPending; }
    void RestartRefresh() override { log.push_back("restart refresh"); }
    void SetPurchaseLocation(int32_t l) override {
        location = l;
        log.push_back("location " + std::to_string(l));
    }
    int32_t GetPurchaseLocation() override { return location; }
    void SetPreviousPurchaseLocation(int32_t l) override {
        log.push_back("previous " + std::to_string(l));
    }
    void SetStoreOpened(bool o) override { log.push_back(o ? "opened" : "closed"); }
    bool TakeStoreRequest() override {
        const bool was = request;
        request = false;
        return was;
    }
    bool HasStoreRequest() override { return request; }
    int64_t GetSavedCoins() override { return savedCoins; }
    int32_t Buy(const std::string& key) override {
        log.push_back("buy " + key);
        return 0;
    }
    int32_t GetCoins() override { return 2500; }
    std::string GetItemTitle(const std::string& key) override {
        return key == "coins_2" ? "Big chest" : "";
    }
    void PlaySound(const char* name) override { log.push_back(std::string("sound ") + name); }
    void TrackSection(const char* section, bool enter) override {
        log.push_back(std::string(enter ? "enter " : "exit ") + section);
    }
};

class OnlineStore : public uitest::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        files.files["Iphone5_BuyCoin.xxx"] = CompileStoreScreen();
        CMenuBase::SetEventManager(&events);
        COnlineStoreMenu::SetSource(&store);
        CSwfHost::SetTraceSink([](const char* line, void*) { gStoreTraces.push_back(line); },
                               nullptr);
        gStoreTraces.clear();
        Push(new Below());
    }
    void TearDown() override {
        CStateMachine::DestroyGlobal();
        CMenuBase::ScreenTrail().clear();
        COnlineStoreMenu::SetSource(nullptr);
        CMenuBase::SetEventManager(nullptr);
        CSwfHost::SetTraceSink(nullptr, nullptr);
        UiFixture::TearDown();
    }
    void Push(CMenuBase* menu) {
        CStateMachine::GetGlobal().PushState(menu);
        CMenuBase::ScreenTrail().push_back(menu);
        CStateMachine::GetGlobal().Update(0);
    }
    COnlineStoreMenu* Open() {
        menu = new COnlineStoreMenu(4);
        store.menu = menu;
        Push(menu);
        EXPECT_NE(menu->GetMovie(), nullptr);
        return menu;
    }
    std::vector<std::string> Rows() const {
        std::vector<std::string> rows;
        for (const std::string& line : gStoreTraces) {
            if (line.rfind("QJ_", 0) == 0) {
                rows.push_back(line);
            }
        }
        return rows;
    }
    swf::CharacterHandle At(const char* path) {
        swf::CharacterHandle clip = menu->GetMovie()->FindCharacter(path);
        EXPECT_TRUE(clip.isValid()) << path;
        return clip;
    }

    kqf::EventManager events;
    Store store;
    COnlineStoreMenu* menu = nullptr;
};

TEST_F(OnlineStore, AtMostSixRowsAndAPackOfAnotherKindLeavesItsSlotHidden) {
    for (int32_t i = 0; i < 7; ++i) {
        store.items.push_back(Pack(("coins_" + std::to_string(i)).c_str(), 100 * (i + 1), 1.0));
    }
    store.items[1].purchaseKind = 2;
    Open();
    const std::vector<std::string> rows = Rows();
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0], "QJ_HideAllItem()");
    // Slot 1 is skipped, the seventh pack is never listed.
    EXPECT_EQ(rows[1].rfind("QJ_UpdateItemData_IAP(0, coins_0, Pack coins_0, 100, 0, 0, ", 0), 0u)
        << rows[1];
    EXPECT_EQ(rows[2].rfind("QJ_UpdateItemData_IAP(2, coins_2, Big chest, 300, 0, 200, ", 0), 0u)
        << rows[2];
    EXPECT_NE(rows[2].find("<font face=\"PointBugPrice\" fontsize=22>$1.00</font>"),
              std::string::npos);
    EXPECT_EQ(rows[5].rfind("QJ_UpdateItemData_IAP(5, coins_5, ", 0), 0u) << rows[5];
    EXPECT_EQ(std::string(At("Tarrow_Package.title.txt_num").getText().c_str()), "2500");
    EXPECT_EQ(store.location, COnlineStoreMenu::kLocationStore);
}

// A slot shows its pack's price: the price markup goes into the slot's
// HTML field, so the field reads as the price alone (a plain field would
// show the markup); a discounted pack shows its sale price.
TEST_F(OnlineStore, EachSlotShowsItsPriceAndADiscountedPackItsSalePrice) {
    store.items.push_back(Pack("coins_0", 500, 4.99));
    OnlineStoreItem sale = Pack("coins_1", 1200, 9.99);
    sale.discount = true;
    sale.firstPrice = "$12.99";
    sale.secondPrice = "$9.99";
    store.items.push_back(sale);
    Open();
    EXPECT_EQ(std::string(At("Tarrow_Package.Item_0.txt_name").getText().c_str()),
              "Pack coins_0 x500");
    EXPECT_EQ(std::string(At("Tarrow_Package.Item_0.txt_price").getText().c_str()), "$4.99");
    EXPECT_EQ(std::string(At("Tarrow_Package.Item_1.txt_price").getText().c_str()), "$9.99");
    EXPECT_TRUE(At("Tarrow_Package.Item_1").isVisible());
    EXPECT_FALSE(At("Tarrow_Package.Item_2").isVisible());
}

struct BonusCase {
    const char* name;
    std::vector<OnlineStoreItem> items;
    std::vector<int32_t> bonus;
};

TEST(OnlineStoreBonus, PercentsAgainstTheFirstPackRoundHalfAwayFromZero) {
    OnlineStoreItem discounted = Pack("d", 550, 4.99);
    discounted.discount = true;
    discounted.bonusPercent = 40;
    const BonusCase cases[] = {
        {"the issue's example", {Pack("a", 100, 0.99), Pack("b", 550, 4.99)}, {0, 9}},
        {"a dearer pack is negative", {Pack("a", 100, 1.0), Pack("b", 100, 1.025)}, {0, -2}},
        {"exactly half rounds away", {Pack("a", 100, 1.0), Pack("b", 200, 1.6)}, {0, 25}},
        {"any promotion changes nothing", {Pack("a", 100, 0.99), discounted}, {0, 40}},
        {"another kind keeps its percent", {Pack("a", 100, 0.99), Pack("b", 550, 4.99, 1)}, {0, 0}},
        // No unit price: the pack is skipped instead of dividing by zero.
        {"a free pack", {Pack("a", 100, 0.99), Pack("b", 550, 0.0)}, {0, 0}},
        {"an empty pack", {Pack("a", 100, 0.99), Pack("b", 0, 4.99)}, {0, 0}},
        {"an empty reference", {Pack("a", 0, 0.99), Pack("b", 550, 4.99)}, {0, 0}},
    };
    for (BonusCase c : cases) {
        COnlineStoreMenu::ComputeBonusPercents(c.items);
        for (size_t i = 0; i < c.items.size(); ++i) {
            EXPECT_EQ(c.items[i].bonusPercent, c.bonus[i]) << c.name << " " << i;
        }
    }
}

TEST_F(OnlineStore, ThePromotionCountsDownUnwrappedHoursAndHidesAtZero) {
    EXPECT_EQ(COnlineStoreMenu::FormatCountdown(3723000), "1:02:03");
    EXPECT_EQ(COnlineStoreMenu::FormatCountdown(59000), "0:00:59");
    EXPECT_EQ(COnlineStoreMenu::FormatCountdown(360000000), "100:00:00");

    store.items.push_back(Pack("coins_0", 100, 0.99));
    store.promotion = true;
    store.secondsLeft = 2;
    store.refreshPending = true;
    Open();
    menu->Update(500);
    EXPECT_TRUE(At("Tarrow_Package.BuyCoin_time").isVisible());
    EXPECT_EQ(std::string(At("Tarrow_Package.BuyCoin_time.txt_Time").getText().c_str()), "0:00:01");
    menu->Update(1500);
    EXPECT_FALSE(At("Tarrow_Package.BuyCoin_time").isVisible());
    EXPECT_EQ(menu->PromotionMsLeft(), 0);
    menu->Update(33);
    EXPECT_FALSE(At("Tarrow_Package.BuyCoin_time").isVisible());
    int32_t restarts = 0;
    for (const std::string& line : store.log) {
        restarts += line == "restart refresh";
    }
    EXPECT_EQ(restarts, 1);

    // A promotion beyond the millisecond range stays at its largest value.
    store.secondsLeft = 3000000;
    menu->ShowCoinOffer();
    EXPECT_EQ(menu->PromotionMsLeft(), INT_MAX);
}

TEST_F(OnlineStore, ClosingArmsOnceAndPopsAfterTheHideAnimation) {
    store.items.push_back(Pack("coins_0", 100, 0.99));
    Open();
    menu->OnCommand("btnXPressed", "");
    menu->OnCommand("btnXPressed", "");
    EXPECT_EQ(menu->ArmedAction(), COnlineStoreMenu::kActionClose);
    EXPECT_EQ(menu->PendingAction(), 0);
    store.log.clear();
    for (int32_t i = 0; i < 20 && CStateMachine::GetGlobal().GetCurrentState() == menu; ++i) {
        CStateMachine::GetGlobal().Update(33);
    }
    ASSERT_TRUE(CStateMachine::GetGlobal().GetCurrentState()->IsType(4));
    int32_t exits = 0;
    for (const std::string& line : store.log) {
        exits += line == "exit online_store";
    }
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(store.log.back(), "closed");
}

TEST_F(OnlineStore, ASaveAtTheCoinLimitBuysNothing) {
    store.items.push_back(Pack("coins_0", 100, 0.99));
    Open();
    store.savedCoins = COnlineStoreMenu::kPurchaseLimit;
    menu->OnCommand("btnCashPressed", "coins_0");
    EXPECT_TRUE(CSystemPopupManager::GetInstance()->IsDialogOpen());
    EXPECT_EQ(std::count(store.log.begin(), store.log.end(), "buy coins_0"), 0);
    CSystemPopupManager::GetInstance()->CloseConfirmBox(0);
    store.savedCoins = COnlineStoreMenu::kPurchaseLimit - 1;
    menu->OnCommand("btnCashPressed", "coins_0");
    EXPECT_EQ(store.log.back(), "buy coins_0");
}

TEST_F(OnlineStore, AnOfferThatAskedForTheStoreIsTrackedBeforeTheStoreItself) {
    store.request = true;
    Open();
    const std::vector<std::string> expected = {"enter online_store", "catalogue",
                                               "error -3",           "opened",
                                               "location 111826",    "location 111829"};
    ASSERT_GE(store.log.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(store.log.begin(), store.log.begin() + 6), expected);
    // No coin packs: the movie is given nothing.
    EXPECT_TRUE(Rows().empty());
}

}  // namespace
