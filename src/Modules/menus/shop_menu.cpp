/*
 * Runs the shop screen: it fills the movie's rows from the world's catalogue, sells, uses and
 * equips entries, and keeps sale marks, coins and tutorial steps current. Entries arrive through
 * ResetList, which stores borrowed pointers in m_entries; RefreshRows then sends one page of them
 * to the movie between a begin and an end call. Button presses come in as text through OnCommand,
 * which acts at once or records a pending action that Update carries out as a screen change.
 * Purchases and used items go to IShopWorld, and the finished ones lead back to a rebuilt list or
 * fresh rows.
 */
#include "shop_menu.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ingame_menu.h"
#include "kqf/event.h"
#include "online_store_menu.h"
#include "state_machine.h"
#include "swf_movie.h"
#include "system_popups.h"
#include "text_format.h"
#include "text_manager.h"
#include "ui/player/player.h"

namespace {

// Null until SetWorld is called, and it may stay null. The methods test it before use and then
// skip sounds, tracking and purchases.
IShopWorld* gShopWorld = nullptr;

constexpr const char* kPriceFont = "<font face=\"PointBugPrice\" fontsize=22>";
constexpr const char* kSaleFont = "<font face='Arial Bold' color='#FF6600'>";
constexpr const char* kFontEnd = "</font>";

std::string InPriceFont(const std::string& text) {
    return kPriceFont + text + kFontEnd;
}

std::string InSaleFont(const std::string& text) {
    return kSaleFont + text + kFontEnd;
}

// Whole-number text for prices and coins: 1234.9 gives 1234, before the text manager's own
// formatting. The value is held to the int32 range before the cast, since converting a double too
// large for the integer type is undefined.
std::string ShopNumber(double value) {
    char text[32];
    // Truncated to a whole number first, as the price bars show no cents.
    const double whole = value >= 2147483647.0 ? 2147483647.0
                         : value <= -2147483648.0
                             ? -2147483648.0
                             : static_cast<double>(static_cast<int64_t>(value));
    if (CTextManager* texts = CTextManager::GetInstance()) {
        texts->FormatNumber(text, sizeof(text), 0, static_cast<float>(whole));
    } else {
        std::snprintf(text, sizeof(text), "%lld", static_cast<long long>(whole));
    }
    return text;
}

// Falls back to the id itself when the text manager or the string is absent, so the result can be
// displayed in either case.
std::string ShopText(const char* section, const char* id) {
    CTextManager* texts = CTextManager::GetInstance();
    const char* text = texts != nullptr ? texts->GetString(section, id) : nullptr;
    return text != nullptr ? text : id;
}

// A store entry the game keeps no item record of (a suit, a pack) is named
// by the shop's text "SHOP_Item_<its store name>" (each character but a
// letter or digit written "_") when the texts hold one; else by its store
// name.
std::string StoreEntryTitle(const std::string& storeName) {
    std::string id = "SHOP_Item_";
    for (char c : storeName) {
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        // A store name "Pack 1" looks up "SHOP_Item_Pack_1". Names that differ only in punctuation
        // therefore share one title.
        id += plain ? c : '_';
    }
    const CTextManager* texts = CTextManager::GetInstance();
    const char* text = texts != nullptr ? texts->GetString("SHOP", id.c_str()) : nullptr;
    // Null, the id handed back as its own text, and the loading placeholder all count as having no
    // title.
    if (text == nullptr || id == text || std::strcmp(text, "Loadingxxxxxxxx") == 0) {
        return storeName;
    }
    return text;
}

// A store text the store left unset reads as the empty name's text.
std::string FixedText(const std::string& text) {
    return text.empty() ? "FixedString is empty" : text;
}

bool IsShopArabic() {
    CTextManager* texts = CTextManager::GetInstance();
    return texts != nullptr && texts->GetLanguage() == 12;
}

// The stat bars' frames are computed in single precision and truncated
// toward zero, then held to the bar's 101 frames.
int32_t BarFrame(float value) {
    // Written as a negated comparison so that NaN, which fails every comparison, also ends at
    // frame 0 instead of reaching the integer cast.
    if (!(value >= 1.0f)) {
        return 0;
    }
    if (value >= 100.0f) {
        return 100;
    }
    return static_cast<int32_t>(value);
}

// Above the step the bar climbs from frame 80 at half the rate; `base` is
// the stat's neutral value and `step` that value plus 0.3.
int32_t StepBar(float stat, float base, float step) {
    const float over = stat - base;
    return BarFrame(over > 0.3f ? (stat - step) * 100.0f + 80.0f : over * 200.0f + 20.0f);
}

}  // namespace

std::string CShopMenu::PriceText(double value) {
    return ShopNumber(value);
}

std::string CShopMenu::InPriceFont(const std::string& text) {
    return ::InPriceFont(text);
}

std::string CShopMenu::InSaleFont(const std::string& text) {
    return ::InSaleFont(text);
}

void CShopMenu::SetWorld(IShopWorld* world) {
    gShopWorld = world;
}

IShopWorld* CShopMenu::World() {
    return gShopWorld;
}

// An item named by a menu of origin 3 gives this visit its own entry code. The name itself is kept
// until OnStoreRefreshed can look for it in a filled list.
CShopMenu::CShopMenu(int32_t origin, int32_t tab, const std::string& preselect)
    : m_tab(tab), m_preselectName(preselect), m_origin(origin) {
    SetScreenType(kScreenType);
    if (origin == 3 && !preselect.empty()) {
        SetEntryOverride(kCodeMapItem);
    }
}

CShopMenu::~CShopMenu() = default;

// Calls into the movie are dropped when none is loaded, so callers need no test of their own.
void CShopMenu::CallRoot(const char* function, const swf::ASValue* args, int32_t count) {
    if (CSwfMovie* movie = GetMovie()) {
        movie->CallRoot(function, args, count);
    }
}

void CShopMenu::CallRootNumber(const char* function, double value) {
    swf::ASValue arg = swf::ASValue::number(value);
    CallRoot(function, &arg, 1);
}

void CShopMenu::CallRootString(const char* function, const std::string& value) {
    swf::ASValue arg = swf::ASValue::string(value.c_str());
    CallRoot(function, &arg, 1);
}

// A path that the movie does not contain is ignored without any report, so a misspelt one shows
// only as a clip that does not change.
void CShopMenu::SetVisible(const char* path, bool visible) {
    if (CSwfMovie* movie = GetMovie()) {
        swf::CharacterHandle clip = movie->FindCharacter(path);
        if (clip.isValid()) {
            clip.setVisible(visible);
        }
    }
}

// Keeps the pair of codes that says where the player is and where they came from. Entering from
// code X leaves previous = X and current = kCodeShop; a notification launch leaves previous =
// kCodeNotification instead. When the shop is already current, a second claim changes nothing, so
// the previous code survives.
void CShopMenu::ClaimTrackingCode(bool onEnter) {
    IShopWorld* world = gShopWorld;
    if (world == nullptr) {
        return;
    }
    // References into the world's own values: assigning to them changes what the world reports,
    // with no call to store them back.
    int32_t& current = world->TrackingCode();
    int32_t& previous = world->PreviousTrackingCode();
    if (world->NotificationLaunch()) {
        world->SetOpenedFromNotification(true);
        if (current != kCodeNotification) {
            previous = current;
            current = kCodeNotification;
        }
        // Consumes the launch flag, so the same launch is not handled again by the next claim or
        // by Update.
        world->ClearNotificationLaunch();
        previous = kCodeNotification;
        current = kCodeShop;
        return;
    }
    // On a resume the coin store's code is left standing, while OnEnter replaces it with the
    // shop's.
    if (!onEnter && (current == kCodeCoinStore || current == kCodeShop)) {
        return;
    }
    if (current != kCodeShop) {
        previous = current;
        current = kCodeShop;
    }
}

void CShopMenu::RestoreTrackingCode() {
    ClaimTrackingCode(false);
}

int32_t CShopMenu::OnEnter() {
    IShopWorld* world = gShopWorld;
    if (world != nullptr) {
        world->PlaySound("ev_sfx_ui_shop_screen");
    }
    auto* screen = new CShopScreen(this);
    // The screen has to be set and loaded before GetMovie is asked for clips further down.
    SetScreen(screen);
    screen->Load();
    CMenuBase::OnEnter();
    if (world != nullptr) {
        world->LoadCollections();
    }
    ClaimTrackingCode(true);
    // Tutorial step 38 is about buying from tab 0, so another requested tab is overridden. A shop
    // of origin 2 keeps its tab.
    if (world != nullptr && world->TutorialStep() == 38 && m_origin != 2) {
        m_tab = 0;
    }
    // Looked up once and kept, because the normal suit has no catalogue entry; UpdateListRow and
    // ShowEntryInfo take its texts from here. The ids are lookup keys, spelling included.
    m_normalSuitTitle = ShopText("SHOP", "Shop_suit_Normal_suit");
    m_normalSuitDesc = ShopText("SHOP", "Shop_suit_Nromal_suit_desc");
    CSwfMovie* movie = GetMovie();
    if (movie != nullptr) {
        m_saleBar = movie->FindCharacter("Shop.blackBar.sale");
    }
    CallRootNumber("QJ_SetTapBtn", m_tab);
    // Tab 1 goes to the hide call on each entry. Origin 2 adds tab 0, unless a preselection is
    // pending; then the loop below sends all tabs but the chosen one.
    CallRootNumber("QJ_SetTapBtnHide", 1);
    if (m_origin == 2 && !m_preselectPending) {
        CallRootNumber("QJ_SetTapBtnHide", 0);
    }
    if (m_preselectPending) {
        for (int32_t tab = 0; tab < 3; ++tab) {
            if (tab != m_tab) {
                CallRootNumber("QJ_SetTapBtnHide", tab);
            }
        }
    }
    if (m_tab == 2) {
        // The empty name stands for the normal suit, which is the preview until a worn suit's row
        // replaces it.
        ShowSuitPreview("");
    }
    if (world != nullptr) {
        // No rows are built in this method itself; they need ResetList, which OnStoreRefreshed
        // reaches through UpdateSaleMarks.
        world->RequestCatalogue(*this);
    }
    if (movie != nullptr) {
        m_rootClip = movie->FindCharacter("Shop");
        if (m_rootClip.isValid()) {
            m_rootClip.gotoAndPlay("show");
        }
    }
    if (world != nullptr) {
        world->Track("enter", "inventory");
        world->Track("enter", "online_store");
        world->Track("enter", "offline_store");
        const int32_t step = world->TutorialStep();
        // From step 38 to 41 EnableOnly is given just the first item's buy button.
        if (world->TutorialActive() && step >= 38 && step <= 41) {
            EnableOnly({"Shop.ItemBar_Items.ItemBar.Item_1.btnbuy"});
        }
    }
    char path[48];
    for (int32_t bar = 0; bar < 4; ++bar) {
        // The longest path built here has 30 characters, so 48 bytes are enough. A longer clip
        // name would be cut by snprintf and then not found.
        std::snprintf(path, sizeof(path), "Shop.Energy.Shop_Energy%d.light", bar);
        SetVisible(path, false);
    }
    return 1;
}

// Brings everything that may have changed while another screen was on top up to date: background,
// sale marks, coins and rows. The rows are rebuilt from the entries already held, without asking
// for the list again.
void CShopMenu::OnResume() {
    CMenuBase::OnResume();
    IShopWorld* world = gShopWorld;
    const bool clash = world != nullptr && world->IsClashMode();
    SetVisible("Shop.bg", !clash);
    SetVisible("Shop.bg2", clash);
    if (clash) {
        // A background that does not load leaves the bitmap as it was.
        CSwfMovie* movie = GetMovie();
        vertix::video::ITexture* texture =
            world != nullptr ? world->FindTexture("NA_QuillionusBG.png") : nullptr;
        if (texture != nullptr && movie != nullptr && movie->GetPlayer() != nullptr) {
            // Swaps the texture behind a bitmap by its name inside the movie, so that name must
            // match the one the movie uses.
            movie->GetPlayer()->replaceBitmap("NA_LeaderBoard_bg.png", texture, nullptr);
        }
    }
    m_saleActive = world != nullptr && world->IsPromotionActive(3);
    if (m_saleBar.isValid()) {
        m_saleBar.setVisible(m_saleActive);
    }
    // The items' sale mark is hidden where tab 0 is not on offer: origin 2 without a preselection,
    // or a preselection on another tab.
    if ((m_origin == 2 && !m_preselectPending) || (m_preselectPending && m_tab != 0)) {
        SetVisible("Shop.Sale_items", false);
    }
    // Forgets a request left from before the interruption, so that Update does not open the store
    // or leave on the first frame back.
    m_pendingAction = 0;
    m_coinStoreRequested = false;
    m_coins = world != nullptr ? world->GetCoins() : 0;
    OnCoinsChanged(m_coins);
    ClaimTrackingCode(false);
    RefreshRows();
}

void CShopMenu::Update(int32_t deltaMs) {
    IShopWorld* world = gShopWorld;
    // The countdown runs only during a sale and stops at 0, where this test fails. The refresh
    // below is therefore asked for once per countdown: 10 ms left and a 16 ms frame give 0 and one
    // request.
    if (m_saleActive && m_promotionMs >= 1) {
        // 64 bits, so a long frame cannot wrap the countdown.
        const int64_t left = int64_t{m_promotionMs} - deltaMs;
        m_promotionMs = left > 0 ? static_cast<int32_t>(left) : 0;
        if (m_promotionMs == 0 && world != nullptr && world->IsCatalogueRefreshPending()) {
            world->RequestStoreRefresh();
        }
    }
    UpdateTutorialState();
    CMenuBase::Update(deltaMs);
    // Commands only record an action; the screen change happens here, after the base class has
    // finished its update. The action is cleared first, so it runs once.
    if (m_pendingAction == 3 || m_pendingAction == 21) {
        m_pendingAction = 0;
        Leave();
    } else if (m_pendingAction == 13) {
        m_pendingAction = 0;
        auto* store = new COnlineStoreMenu(kScreenType);
        if (m_coinStoreRequested) {
            // Only a visit that began with the "not enough coins" box carries the coin store's
            // code. The plain add button opens the same store without it.
            store->SetEntryOverride(kCodeCoinStore);
        }
        PushScreen(store);
    }
    // A notification that arrives while the shop is open becomes the previous code; the current
    // one stays as it is.
    if (world != nullptr && world->NotificationLaunch()) {
        world->SetOpenedFromNotification(true);
        world->ClearNotificationLaunch();
        if (world->TrackingCode() != kCodeNotification) {
            world->PreviousTrackingCode() = kCodeNotification;
        }
    }
}

// States 2 and 3 last for one update and fall back to 0. State 1, set by a buy command, is left
// unchanged here.
void CShopMenu::UpdateTutorialState() {
    IShopWorld* world = gShopWorld;
    if (m_tutorialState == 3) {
        if (world != nullptr && world->TutorialActive() && !world->TutorialFlags(0x4000) &&
            world->TutorialStep() == 39) {
            // Both steps are completed together, which puts the tutorial at the point where
            // closing the shop is next. The close button is told through its tutorialStep member,
            // and btnXPressed later moves step 41 to 42.
            world->TutorialUpdate(40);
            world->TutorialUpdate(41);
            if (CSwfMovie* movie = GetMovie()) {
                swf::CharacterHandle close = movie->FindCharacter("Shop.btnX");
                if (close.isValid()) {
                    close.setMember("tutorialStep", swf::ASValue::number(1));
                }
            }
        }
        m_tutorialState = 0;
    } else if (m_tutorialState == 2) {
        m_tutorialState = 0;
    }
}

// Sends the three "exit" records that match OnEnter's "enter" ones, then returns by origin: 2 to a
// new main menu, 4 to a new pause menu, 3 by uncovering the screen below. Another origin changes
// no screen, so a new way into the shop needs a case here.
void CShopMenu::Leave() {
    IShopWorld* world = gShopWorld;
    if (world != nullptr) {
        world->Track("exit", "inventory");
        world->Track("exit", "online_store");
        world->Track("exit", "offline_store");
    }
    switch (m_origin) {
        case 2:
            m_pendingAction = 0;
            if (world != nullptr) {
                // When the world makes no menu the shop stays open, since there is nothing to
                // change to.
                if (CMenuBase* menu = world->MakeMainMenu()) {
                    ChangeScreen(menu, true);
                }
            }
            break;
        case 4:
            m_pendingAction = 0;
            ChangeScreen(new CIngameMenu(), true);
            break;
        case 3:
            m_pendingAction = 0;
            PopScreen();
            break;
        default:
            break;
    }
}

bool CShopMenu::OnEvent(kqf::CoreEvent& event) {
    CMenuBase::OnEvent(event);
    if (CSwfScreen* screen = GetScreen()) {
        screen->OnEvent(event);
    }
    // The type is tested before the cast, because only an event of type 101 is read as a
    // SystemEvent. Returning to the foreground syncs the inventory.
    if (event.type == 101 &&
        static_cast<kqf::SystemEvent&>(event).code == kqf::kSystemWillEnterForeground &&
        gShopWorld != nullptr) {
        gShopWorld->SyncInventory();
    }
    return false;
}

// Drops the clip handles and the borrowed entries. Clearing the list frees no item, and the count
// goes to 0 with it so that later loops see an empty list.
void CShopMenu::OnExit() {
    m_rootClip = swf::CharacterHandle();
    m_saleBar = swf::CharacterHandle();
    m_entries.clear();
    m_entryCount = 0;
    CMenuBase::OnExit();
    if (gShopWorld != nullptr) {
        gShopWorld->SetOpenedFromNotification(false);
    }
}

void CShopMenu::SetCoinText(int32_t coins) {
    if (CSwfMovie* movie = GetMovie()) {
        swf::CharacterHandle field = movie->FindCharacter("Shop.blackBar.txt_num");
        if (field.isValid()) {
            field.setText(ShopNumber(coins).c_str());
        }
    }
}

// Uses m_saleActive as a scratch value, set afresh for each mark. ResetList comes last because it
// gives the flag its lasting meaning for the open tab, where Update's countdown reads it.
void CShopMenu::UpdateSaleMarks() {
    IShopWorld* world = gShopWorld;
    if (world == nullptr) {
        return;
    }
    m_saleActive = world->IsPromotionActive(3);
    if (m_saleBar.isValid()) {
        m_saleBar.setVisible(m_saleActive);
    }
    // The suits' mark shows for a sale of kind 2 or, failing that, for promotion 5.
    m_saleActive = world->IsSaleActive(2, true);
    if (!m_saleActive) {
        m_saleActive = world->IsPromotionActive(5);
    }
    SetVisible("Shop.Sale_suits", m_saleActive);
    m_saleActive = world->IsSaleActive(3, true);
    SetVisible("Shop.blackBar.sale", m_saleActive);
    m_saleActive = world->IsSaleActive(0, false);
    if (!m_saleActive) {
        m_saleActive = world->IsSaleActive(0, true);
    }
    if (CSwfMovie* movie = GetMovie()) {
        swf::CharacterHandle items = movie->FindCharacter("Shop.bt_Items");
        // The items' mark follows its tab button: with the button missing or invisible, the mark
        // stays hidden even during a sale.
        SetVisible("Shop.Sale_items", m_saleActive && items.isValid() && items.isVisible());
    }
    m_coins = world->GetCoins();
    OnCoinsChanged(m_coins);
    ResetList(m_tab);
}

// Works only on tab 2. A suit the world does not know still reaches the screen's ShowSuit, but the
// stat bars keep their last frames.
void CShopMenu::ShowSuitPreview(const std::string& name) {
    if (m_tab != 2) {
        return;
    }
    if (auto* screen = dynamic_cast<CShopScreen*>(GetScreen())) {
        screen->ShowSuit(name);
    }
    ShopSuitInfo info;
    if (gShopWorld == nullptr || !gShopWorld->FindSuitInfo(name, info)) {
        return;
    }
    const float* s = info.stats;
    // Bars 0 to 3 read stats 0, 4, 1 and 2, in that order. Neutral is 1.0 for all but the third,
    // where it is 0.0, and each neutral stat lands on frame 20. The second bar is a straight line:
    // 1.5 gives 60 and 2.0 gives 100.
    const int32_t frames[4] = {
        StepBar(s[0], 1.0f, 1.3f),
        BarFrame(s[4] * 80.0f - 80.0f + 20.0f),
        StepBar(s[1], 0.0f, 0.3f),
        StepBar(s[2], 1.0f, 1.3f),
    };
    CSwfMovie* movie = GetMovie();
    if (movie == nullptr) {
        return;
    }
    char path[48];
    for (int32_t bar = 0; bar < 4; ++bar) {
        std::snprintf(path, sizeof(path), "Shop.Energy.Shop_Energy%d.light", bar);
        SetVisible(path, false);
        std::snprintf(path, sizeof(path), "Shop.Energy.Shop_Energy%d", bar);
        swf::CharacterHandle clip = movie->FindCharacter(path);
        if (clip.isValid()) {
            clip.gotoAndStop(frames[bar]);
        }
    }
}

// Begin, hide, rows, end: hiding first removes rows that a shorter page would leave behind.
void CShopMenu::RefreshRows() {
    CallRoot("QJ_UpdateLBItemBegin", nullptr, 0);
    CallRoot("QJ_HideAllItem", nullptr, 0);
    // The movie's scroll steps are outside input: the position stays on an
    // entry, so no row reads past the list.
    if (m_firstVisible > m_entryCount - 1) {
        m_firstVisible = m_entryCount - 1;
    }
    // An empty list makes the clamp above yield -1; this one brings it back to 0.
    if (m_firstVisible < 0) {
        m_firstVisible = 0;
    }
    // The suit counters describe the page being built: counted across
    // builds they would grow with every refresh and hide the buy-all bar
    // and the restore button while App Store suits are still unowned.
    if (m_tab == 2) {
        m_storeSuitCount = 0;
        m_ownedStoreSuitCount = 0;
        m_ownedStoreSuitCountExcept = 0;
    }
    // Entries from the scroll position to the end. With 10 entries and position 8, two rows are
    // sent and the others stay hidden.
    const int32_t n = m_entryCount - m_firstVisible;
    for (int32_t row = 0; row < n && row < kRows; ++row) {
        UpdateListRow(row);
    }
    // Has to follow the rows, because it reads the suit counters that they have just filled.
    EndListUpdate();
}

// Fetches the tab's entries again, restarts the promotion countdown and rebuilds the page from the
// top. With category 0 empty it only flags the catalogue as missing and leaves the rows as they
// were.
void CShopMenu::ResetList(int32_t tab) {
    IShopWorld* world = gShopWorld;
    if (world == nullptr) {
        return;
    }
    if (world->GetCategoryCount(0) == 0) {
        world->SetCatalogueMissing();
        return;
    }
    auto toMs = [](int64_t seconds) {
        // Beyond about 24.8 days the time holds at the int32 limit.
        if (seconds <= 0) {
            return 0;
        }
        // The limit is tested before multiplying: 90 s becomes 90000 ms, while 2147484 s would
        // pass INT32_MAX and gives the limit instead.
        return seconds > INT32_MAX / 1000 ? INT32_MAX : static_cast<int32_t>(seconds * 1000);
    };
    if (tab == 2) {
        // The first entry of list 5 prices the buy-all bar; without one the bar keeps its last
        // content.
        std::vector<CShopItem*> packages = world->GetShopList(5);
        if (!packages.empty() && packages[0] != nullptr) {
            const CShopItem& p = *packages[0];
            // Currency 0 is priced by the store and has its own discount fields; the others use
            // the game's percentage.
            const int32_t percent =
                p.m_currency != 0 ? p.m_discountPercent : p.m_storeDiscountPercent;
            UpdateBuyAllBar(FixedText(p.m_storePriceText), FixedText(p.m_storeSalePriceText),
                            p.m_storeDiscount, percent);
        }
        m_saleActive = world->IsPromotionActive(2);
        m_promotionMs = toMs(world->GetPromotionSecondsLeft(2));
    } else if (tab == 0) {
        m_saleActive = world->HasOfflineSale();
        if (!m_saleActive) {
            m_saleActive = world->IsPromotionActive(0);
        }
        // Without a sale the old time stays in m_promotionMs, which does no harm because Update
        // ignores it while m_saleActive is false.
        if (m_saleActive) {
            m_promotionMs = toMs(world->GetPromotionSecondsLeft(0));
        }
    }
    m_entries = world->GetShopList(tab);
    m_entryCount = static_cast<int32_t>(m_entries.size());
    if (tab == 2) {
        m_storeSuitCount = 0;
        m_ownedStoreSuitCount = 0;
        m_ownedStoreSuitCountExcept = 0;
    }
    CallRootNumber("QJ_ResetList", m_tab);
    // Also puts the list back at its top and sends the rows, so ResetList needs no RefreshRows
    // call of its own.
    RefreshUseButtons();
}

// Sends one entry to the movie, `row` places below the scroll position. Suits and other items go
// to different movie functions with their own argument orders, so the array positions below are
// part of the movie's interface.
void CShopMenu::UpdateListRow(int32_t row) {
    // Added in 64 bits, so a large scroll position cannot wrap round to a valid-looking index.
    const int64_t index = int64_t{m_firstVisible} + row;
    if (row < 0 || index < 0 || index >= static_cast<int64_t>(m_entries.size()) ||
        m_entries[static_cast<size_t>(index)] == nullptr) {
        return;
    }
    const CShopItem& e = *m_entries[static_cast<size_t>(index)];
    IShopWorld* world = gShopWorld;
    // Rows can only switch a sale mark on. Switching it off is left to UpdateSaleMarks and
    // OnResume.
    if (e.m_currency == 1 && e.m_onSale) {
        if (m_tab == 0) {
            SetVisible("Shop.Sale_items", true);
        } else if (m_tab == 2) {
            SetVisible("Shop.Sale_suits", true);
        }
    }
    std::string title = e.m_storeName;
    std::string description = e.m_description;
    const bool suitRow = e.m_kind == 2;
    ShopItemData data;
    const bool hasData = (e.m_currency == 0 || e.m_currency == 1) && world != nullptr &&
                         world->FindItem(e.m_name, data);
    // Titles are chosen in order: the item record's text, the shop text made from the store name,
    // then the store name itself.
    if (hasData) {
        title = ShopText("SHOP", data.titleId.c_str());
        description = ShopText("SHOP", data.descId.c_str());
    } else if (!title.empty()) {
        title = StoreEntryTitle(title);
    }
    std::string price;
    std::string salePrice;
    int32_t percent = 0;
    bool onSale = false;
    // Currency 1 has numeric prices compared with the coin balance; currency 0 has ready-made
    // price texts from the store. For another value both prices stay empty.
    if (e.m_currency == 1) {
        price = ShopNumber(e.m_price);
        salePrice = ShopNumber(e.m_salePrice);
        if (e.m_onSale) {
            salePrice = suitRow ? InPriceFont(salePrice) : InSaleFont(salePrice);
        }
        percent = e.m_discountPercent;
        onSale = e.m_onSale;
    } else if (e.m_currency == 0) {
        price = FixedText(e.m_storePriceText);
        salePrice = FixedText(e.m_storeSalePriceText);
        percent = e.m_storeDiscountPercent;
        onSale = e.m_storeDiscount;
    }
    const bool arabic = IsShopArabic();
    if (suitRow) {
        bool worn = false;
        // A suit counts as worn only when it is owned and its id equals the current suit's.
        if (e.m_ownedCount >= 1 && world != nullptr) {
            ShopSuitInfo info;
            worn = world->FindSuitInfo(e.m_name, info) && info.suitId == world->GetCurrentSuit();
        }
        std::string shardText;
        int32_t progress = 0;
        int32_t required = 50;
        bool shardFlag = true;
        if (ShopCollection* c = world != nullptr ? world->FindCollection(e.m_name) : nullptr) {
            shardText = c->shardName;
            required = c->required;
            // Progress stops at the requirement, so 60 shards of 50 are sent as 50. A suit without
            // a collection is sent as 0 of 50.
            progress = c->collected < c->required ? c->collected : c->required;
            shardFlag = !c->special;
        }
        // The normal suit is no catalogue entry, so it is sent ahead of the first row as index 0
        // with an empty name. That is why the real suits are numbered row + 1.
        if (row == 0) {
            swf::ASValue normal[21];
            normal[0] = swf::ASValue::number(0);
            normal[1] = swf::ASValue::string("");
            normal[2] = swf::ASValue::string(m_normalSuitTitle.c_str());
            normal[3] = swf::ASValue::string(m_normalSuitDesc.c_str());
            normal[4] = swf::ASValue::number(1);
            normal[5] = swf::ASValue::number(0);
            normal[6] = swf::ASValue::string("");
            normal[7] = swf::ASValue::string("");
            normal[8] = swf::ASValue::number(0);
            normal[9].setBool(false);
            // Suit id 0 is the normal suit, so its row is marked as worn when no other suit is
            // set.
            normal[10].setBool(world != nullptr && world->GetCurrentSuit() == 0);
            normal[11] = swf::ASValue::number(0);
            normal[12] = swf::ASValue::number(0);
            normal[13] = swf::ASValue::number(0);
            normal[14].setBool(false);
            normal[15] = swf::ASValue::string("");
            normal[16] = swf::ASValue::number(1);
            normal[17] = swf::ASValue::number(1);
            normal[18].setBool(arabic);
            normal[19].setBool(false);
            normal[20].setBool(false);
            CallRoot("QJ_UpdateSuitData", normal, 21);
        }
        if (worn) {
            // Remembered for btnEquipPressed with an empty name, which has to say which suit is
            // being taken off.
            m_shownSuitName = e.m_name;
            ShowSuitPreview(m_shownSuitName);
        }
        // Counts only suits sold through the store. One of them is left out of the "except"
        // counter, which EndListUpdate allows for when it decides about the buy-all bar.
        if (e.m_currency == 0) {
            ++m_storeSuitCount;
            if (e.m_ownedCount >= 1 && e.m_name != "FarHorizon_Tarrow_suit") {
                ++m_ownedStoreSuitCountExcept;
            }
            if (e.m_ownedCount >= 1) {
                ++m_ownedStoreSuitCount;
            }
        }
        // Named strings instead of temporaries, so the pointers passed below stay valid through
        // CallRoot whether or not ASValue copies them.
        const std::string wrappedPrice = InPriceFont(price);
        const std::string wrappedSale = InPriceFont(salePrice);
        swf::ASValue args[21];
        args[0] = swf::ASValue::number(row + 1);
        args[1] = swf::ASValue::string(e.m_name.c_str());
        args[2] = swf::ASValue::string(title.c_str());
        args[3] = swf::ASValue::string(description.c_str());
        args[4] = swf::ASValue::number(e.m_ownedCount);
        args[5] = swf::ASValue::number(e.m_currency);
        args[6] = swf::ASValue::string(wrappedPrice.c_str());
        args[7] = swf::ASValue::string(wrappedSale.c_str());
        args[8] = swf::ASValue::number(percent);
        args[9].setBool(onSale);
        args[10].setBool(worn);
        args[11] = swf::ASValue::number(e.m_quantity);
        args[12] = swf::ASValue::number(e.m_promotedQuantity);
        args[13] = swf::ASValue::number(e.m_bonusPercent);
        args[14].setBool(e.m_quantityPromotion);
        args[15] = swf::ASValue::string(shardText.c_str());
        args[16] = swf::ASValue::number(progress);
        args[17] = swf::ASValue::number(required);
        args[18].setBool(arabic);
        args[19].setBool(shardFlag);
        args[20].setBool(true);
        CallRoot("QJ_UpdateSuitData", args, 21);
        return;
    }
    bool usable = true;
    // Decides whether the use button works: healing items when the hero is hurt or there is no
    // hero, stimulants only in clash mode, and the three names in the last branch not at all.
    // Other items stay usable.
    if (e.m_name == "Tarrow_Serum" || e.m_name == "Tarrow_gene") {
        usable = HeroBelowFullHealth(true);
    } else if (e.m_name == "Stimulant_Blue" || e.m_name == "Stimulant_Red") {
        usable = world != nullptr && world->IsClashMode();
    } else if (e.m_name == "Nano_Structure" || e.m_name == "Battery" ||
               e.m_name == "Arena_portoal_key") {
        usable = false;
    }
    bool unlocked = true;
    if (e.m_name == "Battery") {
        unlocked =
            world != nullptr && (world->TutorialFlags(0x800) || world->IsSideMission67Done());
    }
    // A promotion replaces the quantity and highlights it: 5 with a promoted 8 reads as a coloured
    // 8.
    const std::string quantity = e.m_quantityPromotion
                                     ? InSaleFont(std::to_string(e.m_promotedQuantity))
                                     : std::to_string(e.m_quantity);
    const std::string storePrice = e.m_currency == 0 ? InPriceFont(FixedText(e.m_storePriceText))
                                                     : FixedText(e.m_storePriceText);
    const std::string sentence =
        FormatBuySentence(ShopText("SHOP", "Shop_Buy_NanoStructure").c_str(), quantity, storePrice);
    const std::string owned = ShopText("SHOP", "shop_Suit_Owned");
    swf::ASValue args[20];
    args[0] = swf::ASValue::number(row);
    args[1] = swf::ASValue::string(e.m_name.c_str());
    args[2] = swf::ASValue::string(title.c_str());
    args[3] = swf::ASValue::string(description.c_str());
    args[4] = swf::ASValue::number(e.m_kind);
    args[5] = swf::ASValue::number(e.m_ownedCount);
    args[6] = swf::ASValue::number(e.m_currency);
    args[7] = swf::ASValue::string(price.c_str());
    args[8] = swf::ASValue::string(salePrice.c_str());
    args[9] = swf::ASValue::number(percent);
    args[10].setBool(onSale);
    args[11] = swf::ASValue::number(e.m_quantity);
    args[12] = swf::ASValue::number(e.m_promotedQuantity);
    args[13] = swf::ASValue::number(e.m_bonusPercent);
    args[14].setBool(e.m_quantityPromotion);
    args[15].setBool(arabic);
    // A shop of origin 2, the one that leaves for the main menu, offers no use button whatever the
    // item.
    args[16].setBool(m_origin != 2 && usable);
    args[17].setBool(unlocked);
    args[18] = swf::ASValue::string(sentence.c_str());
    args[19] = swf::ASValue::string(owned.c_str());
    CallRoot("QJ_UpdateItemData", args, 20);
}

std::string CShopMenu::FormatBuySentence(const char* format, const std::string& quantity,
                                         const std::string& price) {
    // Formatted in full, then cut to the cap at a character boundary: a cut
    // inside a UTF-8 sequence would hand the movie a broken character.
    std::vector<char> text(quantity.size() + price.size() + std::strlen(format) + 1);
    FormatLocalisedText(text.data(), text.size(), format, "ss", quantity.c_str(), price.c_str());
    size_t length = std::strlen(text.data());
    if (length > kSentenceBytes) {
        length = kSentenceBytes;
        // text[length] is the first byte to be dropped. If the cap falls between C3 and A9 of one
        // two-byte letter, A9 is a continuation byte, so the cut moves back one and C3 goes too.
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) {
            --length;
        }
    }
    return std::string(text.data(), length);
}

// Writes the regular price in either case and shows the sale price, the badge and the percentage
// only during a sale. The price fields take HTML because the text carries font tags.
void CShopMenu::UpdateBuyAllBar(const std::string& price, const std::string& salePrice, bool onSale,
                                int32_t percent) {
    CSwfMovie* movie = GetMovie();
    if (movie == nullptr) {
        return;
    }
    swf::CharacterHandle cash =
        movie->FindCharacter("Shop.ItemBar_Suits.ShopBar.btnBuyAll.txt.txt_cash");
    if (cash.isValid()) {
        cash.setHtmlText(InPriceFont(price).c_str());
    }
    SetVisible("Shop.ItemBar_Suits.ShopBar.sale", onSale);
    SetVisible("Shop.ItemBar_Suits.ShopBar.Suits_Price", onSale);
    swf::CharacterHandle sale =
        movie->FindCharacter("Shop.ItemBar_Suits.ShopBar.Suits_Price.Price.txt_Price");
    if (sale.isValid()) {
        sale.setHtmlText(InPriceFont(salePrice).c_str());
    }
    SetVisible("Shop.ItemBar_Suits.ShopBar.ReductionPricePercent", onSale);
    swf::CharacterHandle text =
        movie->FindCharacter("Shop.ItemBar_Suits.ShopBar.ReductionPricePercent._txt");
    if (text.isValid()) {
        text.setText((std::to_string(percent) + " %").c_str());
    }
}

void CShopMenu::EndListUpdate() {
    swf::ASValue args[4];
    args[0] = swf::ASValue::number(m_firstVisible);
    args[1] = swf::ASValue::number(m_entryCount);
    args[2].setBool(m_firstVisible > 0);
    // True while entries remain below the page. For a list shorter than a page the right side is
    // negative, so the flag is false.
    args[3].setBool(m_firstVisible < m_entryCount - kRows);
    CallRoot("QJ_UpdateLBItemEnd", args, 4);
    if (m_tab != 2) {
        return;
    }
    // True when only the suit excluded from the counter may be missing: with 5 store suits
    // including it and the other 4 owned, 5 == 4 + 1 hides the bar, whether or not that one is
    // owned.
    if (m_storeSuitCount == m_ownedStoreSuitCountExcept + 1) {
        SetVisible("Shop.ItemBar_Suits.ItemBar.ShopBar.sale", false);
        SetVisible("Shop.ItemBar_Suits.ItemBar.ShopBar.btnBuyAll", false);
        SetVisible("Shop.ItemBar_Suits.ItemBar.ShopBar._txt", false);
        SetVisible("Shop.ItemBar_Suits.ItemBar.ShopBar.Suits_Price", false);
        SetVisible("Shop.ItemBar_Suits.ItemBar.ShopBar.ReductionPricePercent", false);
    }
    // Restore stays available until each store suit counted on this page is owned: 4 of 5 shows
    // it, 5 of 5 hides it.
    SetVisible("Shop.btnRestore", m_ownedStoreSuitCount < m_storeSuitCount);
}

// Dispatches the movie's button messages by exact name. Names that begin with an underscore only
// play a sound here; the matching name without it does the work.
void CShopMenu::OnCommand(const char* command, const char* argument) {
    if (command == nullptr) {
        return;
    }
    const std::string arg = argument != nullptr ? argument : "";
    IShopWorld* world = gShopWorld;
    auto sound = [world](const char* name) {
        if (world != nullptr) {
            world->PlaySound(name);
        }
    };
    auto is = [command](const char* name) { return std::strcmp(command, name) == 0; };
    if (is("btnRestorePressed")) {
        if (world != nullptr) {
            world->RestorePurchases();
        }
        return;
    }
    // The same OK message can come from other places, so it closes the popup only with this
    // argument. Other commands that carry it go on to the chain below.
    if (arg == "Pop_ok") {
        if (is("btnOkPressed")) {
            SetVisible("Pop_ok", false);
            return;
        }
        if (is("_btnOkPressed")) {
            sound("ev_sfx_menu_select");
            return;
        }
    }
    if (is("FadeIn")) {
    } else if (is("FadeOut")) {
        // Leaving takes several steps: btnXPressed stores 3 and plays "hide", the movie reports
        // FadeOut, the stored action becomes pending, and the next Update calls Leave. The screen
        // is thus not removed before its closing animation ends.
        m_pendingAction = m_fadeAction;
        m_fadeAction = 0;
    } else if (is("btnXPressed")) {
        if (world != nullptr && world->TutorialActive() && !world->TutorialFlags(0x4000) &&
            world->TutorialStep() == 41) {
            world->TutorialUpdate(42);
        }
        m_fadeAction = 3;
        if (m_rootClip.isValid()) {
            m_rootClip.gotoAndPlay("hide");
        }
    } else if (is("_btnXPressed")) {
        sound("ev_sfx_menu_back");
    } else if (is("btnUsePressed")) {
        UseItem(arg);
    } else if (is("_btnUsePressed") || is("_btnCashPressed") || is("_btnBuyAllPressed") ||
               is("_btnUnEquipPressed")) {
        sound("ev_sfx_menu_increase");
    } else if (is("btnBuyPressed") || is("btnbuyGPressed")) {
        BuyItem(arg);
        // Set after the attempt whether or not the purchase was refused, since BuyItem reports no
        // result.
        m_tutorialState = 1;
    } else if (is("_btnBuyPressed") || is("_btnbuyGPressed")) {
        sound("ev_sfx_ui_buy");
    } else if (is("btnCashPressed")) {
        BuySuit(arg);
    } else if (is("btnBuyAllPressed")) {
        if (world != nullptr) {
            world->Buy("Buy_all_suits");
        }
    } else if (is("btnRingPressed")) {
        ShowEntryInfo(arg);
    } else if (is("_btnRingPressed")) {
        sound("ev_sfx_menu_select");
    } else if (is("btnEquipPressed")) {
        // The normal suit's row has an empty name, so equipping it arrives without an argument and
        // is handled as taking off the suit shown last.
        if (!arg.empty()) {
            UseSuit(arg);
            m_shownSuitName = arg;
            ShowSuitPreview(arg);
        } else {
            SetDefaultSuit(m_shownSuitName);
            ShowSuitPreview("");
        }
    } else if (is("_btnEquipPressed")) {
        sound("ev_sfx_ui_button_equip");
    } else if (is("btnUnEquipPressed")) {
        SetDefaultSuit(arg);
    } else if (is("ListTapReleased")) {
        sound("ev_sfx_menu_select");
        // Text that is not a number gives 0, which opens tab 0.
        m_tab = std::atoi(arg.c_str());
        CallRootNumber("QJ_SetTapBtn", m_tab);
        ResetList(m_tab);
    } else if (is("LBItemIndexChange") || is("DoReleseItem")) {
        // The argument is a step relative to the current position, for example -1 to go up by one.
        // It is added in 64 bits and held to the int32 range; RefreshRows then keeps it within the
        // list.
        const int64_t moved = int64_t{m_firstVisible} + std::atoi(arg.c_str());
        m_firstVisible = moved < 0           ? 0
                         : moved > INT32_MAX ? INT32_MAX
                                             : static_cast<int32_t>(moved);
        RefreshRows();
    } else if (is("btnAddPressed")) {
        // Goes straight to pending without the closing animation, because the store is pushed on
        // top and the shop remains below.
        m_pendingAction = 13;
    } else if (is("_btnAddPressed") || is("_btnGet_nowPressed")) {
        sound("ev_sfx_button_menu_buy");
    } else if (is("Show_SelectSuit")) {
        sound("ev_sfx_menu_select");
        ShowSuitPreview(arg);
    } else if (is("btnGet_nowPressed")) {
        GetSuitNow(arg);
    }
}

// --- Actions on one entry ---

CShopItem* CShopMenu::FindEntry(const std::string& name) {
    for (CShopItem* entry : m_entries) {
        if (entry != nullptr && entry->m_name == name) {
            return entry;
        }
    }
    return nullptr;
}

bool CShopMenu::CoinsRefuse(const CShopItem& entry) {
    // The balance is read again: a purchase finished since the last refresh
    // may have changed it.
    if (gShopWorld != nullptr) {
        m_coins = gShopWorld->GetCoins();
    }
    const double balance = m_coins;
    // Only a price above the balance is refused: 100 coins buy an entry at 100. During a sale the
    // reduced price decides.
    return entry.m_onSale ? entry.m_salePrice > balance : entry.m_price > balance;
}

void CShopMenu::ShowNotEnoughCoins(const std::string& name) {
    IShopWorld* world = gShopWorld;
    if (world != nullptr) {
        world->Track("not_enough_coins", name);
    }
    if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
        popups->ShowConfirmBox(ShopText("UI", "UI_SHOP_COIN_not_enough").c_str(),
                               CSystemPopupManager::ButtonsYesNo,
                               &CShopMenu::OnNotEnoughCoinsClosed, nullptr);
    }
    if (world != nullptr) {
        // Reported as soon as the box is asked for; OnNotEnoughCoinsClosed reports the way back if
        // the player declines.
        world->OnStoreStateChange(kCodeShop, kCodeCoinStore);
        world->PlaySound("ev_sfx_menu_decrease");
    }
}

// Result 0 is the yes button. The box carries no pointer to the shop, so the menu on top is looked
// up now; if that is no longer a shop, none is touched. The store itself is opened by the shop's
// next Update.
void CShopMenu::OnNotEnoughCoinsClosed(int32_t result, void*) {
    IShopWorld* world = gShopWorld;
    if (result != 0) {
        if (world != nullptr) {
            world->OnStoreStateChange(kCodeCoinStore, kCodeShop);
        }
        return;
    }
    CGameState* top = CStateMachine::GetGlobal().GetCurrentState();
    if (top != nullptr && top->IsType(kScreenType)) {
        auto* shop = static_cast<CShopMenu*>(top);
        shop->m_coinStoreRequested = true;
        shop->m_pendingAction = 13;
    }
    if (world != nullptr) {
        world->SetCoinStoreRequested();
    }
}

// Starts a request whose answer comes to OnUseItemDone. Every check comes before the waiting
// indicator is shown, because the answer is what hides it again.
void CShopMenu::UseItem(const std::string& name) {
    CShopItem* entry = FindEntry(name);
    IShopWorld* world = gShopWorld;
    if (entry == nullptr || world == nullptr) {
        return;
    }
    if (entry->m_ownedCount <= 0) {
        world->Track("resource_empty", name);
        world->PlaySound("ev_sfx_menu_decrease");
        return;
    }
    ShopItemData item;
    if (!world->FindItem(name, item)) {
        // The use request names the item record; without one nothing is spent.
        std::fprintf(stderr, "[shop] no item record for \"%s\": not used\n", name.c_str());
        return;
    }
    if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
        popups->ShowWaiting(0);
    }
    world->UseItem(item, *this);
}

// Only currency 1 is checked against the balance; entries priced by the store go directly to Buy.
void CShopMenu::BuyItem(const std::string& name) {
    CShopItem* entry = FindEntry(name);
    if (entry == nullptr || gShopWorld == nullptr) {
        return;
    }
    if (entry->m_currency == 1 && CoinsRefuse(*entry)) {
        ShowNotEnoughCoins(name);
        return;
    }
    gShopWorld->Buy(name);
    CallRootString("QJ_BuyItemAnimation", name);
    // Reloads the coins and the list, so the entry found above should not be used after this call.
    UpdateSaleMarks();
}

void CShopMenu::BuySuit(const std::string& name) {
    CShopItem* entry = FindEntry(name);
    if (entry == nullptr || gShopWorld == nullptr) {
        return;
    }
    // A suit can be owned once, unlike the items in BuyItem, so a second purchase is refused
    // before the price is looked at.
    if (entry->m_ownedCount >= 1) {
        gShopWorld->PlaySound("ev_sfx_menu_decrease");
        return;
    }
    if (entry->m_currency == 1 && CoinsRefuse(*entry)) {
        ShowNotEnoughCoins(name);
        return;
    }
    gShopWorld->Buy(name);
    CallRootString("QJ_BuySuitAnimation", name);
    UpdateSaleMarks();
}

// An empty name is the normal suit's row, described by the text cached in OnEnter. For other
// entries the localised text of the item record wins over the catalogue's description.
void CShopMenu::ShowEntryInfo(const std::string& name) {
    if (name.empty()) {
        ShowItemPopup(m_normalSuitDesc.c_str(), "");
        return;
    }
    CShopItem* entry = FindEntry(name);
    if (entry == nullptr) {
        return;
    }
    std::string text = entry->m_description;
    ShopItemData item;
    if (gShopWorld != nullptr && gShopWorld->FindItem(name, item)) {
        text = ShopText("SHOP", item.descId.c_str());
    }
    ShowItemPopup(text.c_str(), entry->m_name.c_str());
}

void CShopMenu::SetDefaultSuit(const std::string& name) {
    IShopWorld* world = gShopWorld;
    if (world == nullptr) {
        return;
    }
    // The ownership check applies only when the name is in the list. An empty or unlisted name
    // passes, so the normal suit can still be restored.
    if (CShopItem* entry = FindEntry(name); entry != nullptr && entry->m_ownedCount <= 0) {
        world->PlaySound("ev_sfx_menu_decrease");
        return;
    }
    world->SetCurrentSuit(0);
    world->ApplySuit(false);
    CallRootString("QJ_SetSuitDefault", name);
}

void CShopMenu::UseSuit(const std::string& name) {
    CShopItem* entry = FindEntry(name);
    IShopWorld* world = gShopWorld;
    if (entry == nullptr || world == nullptr) {
        return;
    }
    if (entry->m_ownedCount <= 0) {
        world->Track("resource_empty", name);
        world->PlaySound("ev_sfx_menu_decrease");
        return;
    }
    ShopItemData item;
    // A missing item record does not stop the suit from being worn; it only leaves the "item_use"
    // record out.
    const bool hasItem = world->FindItem(name, item);
    ShopSuitInfo info;
    world->FindSuitInfo(name, info);
    world->SetCurrentSuit(info.suitId);
    world->ApplySuit(true);
    if (hasItem) {
        world->Track("item_use", item.name);
    }
    CallRootString("QJ_UseSuitAnimation", name);
}

// Unlocks a suit with collected shards instead of a payment. All refusals come before the first
// write, so a refused attempt changes neither the save nor the lists.
void CShopMenu::GetSuitNow(const std::string& name) {
    CShopItem* entry = FindEntry(name);
    IShopWorld* world = gShopWorld;
    if (entry == nullptr || world == nullptr) {
        return;
    }
    if (entry->m_ownedCount >= 1) {
        world->PlaySound("ev_sfx_menu_decrease");
        return;
    }
    ShopCollection* collection = world->FindCollection(entry->m_name);
    if (collection == nullptr) {
        std::fprintf(stderr, "[shop] no shard collection for \"%s\": not unlocked\n", name.c_str());
        return;
    }
    const int32_t collected = collection->collected;
    const int32_t required = collection->required;
    if (collected < required) {
        return;
    }
    ShopItemData item;
    // This is the record of the shard item named by the collection, not of the suit. Its id is the
    // key under which the remaining shards are saved.
    if (!world->FindItem(collection->itemName, item)) {
        std::fprintf(stderr, "[shop] no item record for \"%s\": not unlocked\n",
                     collection->itemName.c_str());
        return;
    }
    // Every value is set before the one save, so a crash before it keeps
    // the shards and the suit locked, and after it both have changed.
    const int32_t left = collected - required;
    Json::Value go = world->GetSaveValue("_go");
    // A save without this section, or with another type there, starts from an empty object,
    // because a member cannot be set on a JSON number or string.
    if (!go.isObject()) {
        go = Json::Value(Json::objectValue);
    }
    go[std::to_string(item.id)] = left;
    // Ownership is saved by currency: a suit sold for coins goes into "_go" beside the shard
    // count, a store suit into "_inventory" below.
    if (entry->m_currency == 1) {
        const std::string key = world->GetItemSaveKey(*entry);
        if (!key.empty()) {
            go[key] = 1;
        }
    }
    world->SetSaveValue("_go", go);
    Json::Value inventory;
    if (entry->m_currency == 0) {
        inventory = world->GetSaveValue("_inventory");
        if (!inventory.isObject()) {
            inventory = Json::Value(Json::objectValue);
        }
        inventory[world->GetProductSaveKey(entry->m_name)] = 1;
        world->SetSaveValue("_inventory", inventory);
    }
    world->SaveJson();
    // The copies in memory change only after the save has been written, and before the list is
    // rebuilt from them.
    entry->m_ownedCount = 1;
    collection->collected = left;
    // Passes on the documents just saved; the inventory goes along only when it was changed,
    // otherwise null.
    world->SetItemCountDocuments(go, entry->m_currency == 0 ? &inventory : nullptr);
    CallRootString("QJ_BuySuitAnimation", name);
    UpdateSaleMarks();
}

// --- Selection, item use and tutorial tips ---

void CShopMenu::OnStoreRefreshed() {
    IShopWorld* world = gShopWorld;
    if (world == nullptr) {
        return;
    }
    if (world->GetCategoryCount(0) < 1) {
        world->SetCatalogueMissing();
        return;
    }
    // Fills m_entries through ResetList, so it has to run before the search for the preselected
    // item.
    UpdateSaleMarks();
    if (world->TutorialActive() && !world->TutorialFlags(0x4000) && world->TutorialStep() == 38) {
        world->TutorialUpdate(39);
        m_tab = 0;
    }
    m_selectedIndex = -1;
    if (m_preselectName.empty()) {
        return;
    }
    for (int32_t i = 0; i < m_entryCount && static_cast<size_t>(i) < m_entries.size(); ++i) {
        if (m_entries[static_cast<size_t>(i)] != nullptr &&
            m_entries[static_cast<size_t>(i)]->m_name == m_preselectName) {
            // On tab 2 the normal suit takes index 0, so the suit at position 3 is selected as 4.
            // Elsewhere the position is used unchanged.
            m_selectedIndex = i + (m_tab == 2 ? 1 : 0);
            CallRootNumber("QJ_SelectItem", m_selectedIndex);
            SetNavTarget(-1);
            break;
        }
    }
    // Forgotten even when nothing matched, so a later refresh does not move the player's
    // selection.
    m_preselectName.clear();
    SetNavTarget(-1);
}

void CShopMenu::ShowItemPopup(const char* text, const char* icon) {
    SetVisible("Pop_ok", true);
    CSwfMovie* movie = GetMovie();
    if (movie == nullptr) {
        return;
    }
    swf::CharacterHandle iconClip = movie->FindCharacter("Pop_ok.PokOkIcon.iconsuit");
    if (iconClip.isValid()) {
        // The entry's name doubles as the frame label of the icon; an empty or null one shows
        // "Default".
        iconClip.gotoAndStop(icon != nullptr && icon[0] != '\0' ? icon : "Default");
    }
    swf::CharacterHandle field = movie->FindCharacter("Pop_ok.bar._txt");
    if (field.isValid()) {
        field.setText(text != nullptr ? text : "");
    }
}

// Hides the indicator before anything can return. The entry comes back only if the item was really
// used, and null covers a failed request as well as a product the store does not list.
CShopItem* CShopMenu::ApplyUseAnswer(int32_t result, const ShopItemData& item, int32_t amount) {
    if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
        popups->HideWaiting(0);
    }
    IShopWorld* world = gShopWorld;
    if (result != 0 || world == nullptr) {
        return nullptr;
    }
    CShopItem* e = world->FindStoreProduct(item);
    if (e == nullptr) {
        std::fprintf(stderr, "[shop] no store entry for \"%s\"\n", item.name.c_str());
        return nullptr;
    }
    if (e->m_ownedCount < amount) {
        world->Track("resource_empty", e->m_name);
    }
    world->UseConsumable(item);
    // Trophy 28 counts used items apart from these two names.
    if (e->m_name != "Nano_Structure" && e->m_name != "Battery") {
        world->AddTrophyProgress(28, 1);
    }
    return e;
}

void CShopMenu::OnUseItemDone(int32_t result, const ShopItemData& item, int32_t amount) {
    // The waiting indicator belongs to the request, so it goes whatever is
    // on top, and so does a used item's effect: the item is spent. The
    // screen's own answer (a failure box, the animation) only while the
    // shop is on top.
    CShopItem* e = ApplyUseAnswer(result, item, amount);
    CGameState* top = CStateMachine::GetGlobal().GetCurrentState();
    if (top != this || !IsType(kScreenType)) {
        return;
    }
    if (result != 0) {
        // Only -20004 is reported as a server error; other failures read as a timeout.
        const std::string text =
            ShopText("UI", result == -20004 ? "UI_ServerError" : "UI_Request_TimeOut");
        if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
            popups->ShowConfirmBox(text.c_str(), CSystemPopupManager::ButtonsOk, nullptr, nullptr);
        }
        return;
    }
    if (e == nullptr) {
        return;
    }
    m_selectedIndex = -1;
    // Copied before the rows are rebuilt, so the animation call does not rely on the entry
    // afterwards.
    const std::string name = e->m_name;
    RefreshUseButtons();
    CallRootString("QJ_UseItemAnimation", name);
}

// `noHero` is the answer when there is no hero to measure: the rows pass true and allow healing
// items, while QJ_SetHPCanUse gets false. Below 99 percent counts as hurt, so 98 of 100 is true
// and 99.5 of 100 is false.
bool CShopMenu::HeroBelowFullHealth(bool noHero) {
    float hp = 0.0f;
    float maxHp = 0.0f;
    if (gShopWorld == nullptr || !gShopWorld->GetHeroHealth(hp, maxHp)) {
        return noHero;
    }
    return hp / maxHp < 0.99f;
}

void CShopMenu::RefreshUseButtons() {
    // The two flags are sent before the rows, and only where items can be used: on tab 0, and for
    // origin 2 only with a preselection pending.
    if (m_tab == 0 && (m_preselectPending || m_origin != 2)) {
        swf::ASValue clash;
        clash.setBool(gShopWorld != nullptr && gShopWorld->IsClashMode());
        CallRoot("QJ_SetClashModeCanUse", &clash, 1);
        swf::ASValue hp;
        hp.setBool(HeroBelowFullHealth(false));
        CallRoot("QJ_SetHPCanUse", &hp, 1);
    }
    // Each call returns the list to its top, also after an item was used; RefreshRows alone keeps
    // the position.
    m_firstVisible = 0;
    RefreshRows();
}

// Shows the clip even if its text field is missing, and a null text empties the field. It stays up
// until HideTutorialTip; the "Tutorial_X" pair below works on a separate clip, so both tips can be
// visible together.
void CShopMenu::ShowTutorialTip(const char* text) {
    SetVisible("Tutorial", true);
    if (CSwfMovie* movie = GetMovie()) {
        swf::CharacterHandle field = movie->FindCharacter("Tutorial.Tips._txt");
        if (field.isValid()) {
            field.setText(text != nullptr ? text : "");
        }
    }
}

void CShopMenu::ShowTutorialTipX(const char* text) {
    SetVisible("Tutorial_X", true);
    if (CSwfMovie* movie = GetMovie()) {
        swf::CharacterHandle field = movie->FindCharacter("Tutorial_X.Tips._txt");
        if (field.isValid()) {
            field.setText(text != nullptr ? text : "");
        }
    }
}

void CShopMenu::HideTutorialTip() {
    SetVisible("Tutorial", false);
}

void CShopMenu::HideTutorialTipX() {
    SetVisible("Tutorial_X", false);
}
