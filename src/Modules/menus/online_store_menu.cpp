/*
 * Fills the coin store's movie and carries out what the player does in it. ShowCoinOffer reads the
 * promotion and leads through ShowCategory and ShowItems to UpdateItem, which passes one row to
 * the movie's script. Update runs the promotion's countdown and performs the closing. Closing
 * takes three stages: Close arms the action, the "FadeOut" command makes it pending, and the next
 * Update pops the screen. All game data comes from the shared source, which may be null.
 */
#include "online_store_menu.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "swf_movie.h"
#include "system_popups.h"
#include "text_manager.h"

namespace {

IOnlineStoreSource* gStoreSource = nullptr;

std::string FormatNumber(int32_t value) {
    char text[32];
    if (CTextManager* texts = CTextManager::GetInstance()) {
        texts->FormatNumber(text, sizeof(text), 0, static_cast<float>(value));
    } else {
        std::snprintf(text, sizeof(text), "%d", value);
    }
    return text;
}

std::string PriceMarkup(const std::string& price) {
    return "<font face=\"PointBugPrice\" fontsize=22>" + price + "</font>";
}

}  // namespace

void COnlineStoreMenu::SetSource(IOnlineStoreSource* source) {
    gStoreSource = source;
}

COnlineStoreMenu::COnlineStoreMenu(int32_t returnType) : mReturnType(returnType) {
    SetScreenType(kScreenType);
}

COnlineStoreMenu::~COnlineStoreMenu() = default;

int32_t COnlineStoreMenu::OnEnter() {
    auto* screen = new CBuyCoinScreen(this);
    SetScreen(screen);
    screen->Load();
    CMenuBase::OnEnter();
    if (gStoreSource != nullptr) {
        gStoreSource->TrackSection("online_store", true);
        // Only asks for the catalogue; no row is filled until ShowCoinOffer or ShowCategory is
        // called.
        gStoreSource->RequestCatalogue();
    }
    UpdatePurchaseLocation();
    mPendingAction = 0;
    if (CSwfMovie* movie = GetMovie()) {
        mPackage = movie->FindCharacter("Tarrow_Package");
        if (mPackage.isValid()) {
            mPackage.gotoAndPlay("show");
        }
        mCountdownText = movie->FindCharacter("Tarrow_Package.BuyCoin_time.txt_Time");
        mCountdown = movie->FindCharacter("Tarrow_Package.BuyCoin_time");
        // Stays hidden until UpdateCountdown has a time to show.
        if (mCountdown.isValid()) {
            mCountdown.setVisible(false);
        }
    }
    return 1;
}

void COnlineStoreMenu::OnExit() {
    CMenuBase::OnExit();
    if (gStoreSource != nullptr) {
        // Ends the opened state that UpdatePurchaseLocation or Update may have set.
        gStoreSource->SetStoreOpened(false);
    }
}

void COnlineStoreMenu::OnResume() {
    // OnEnter does not write the coin count, so this is where it first appears and where it is
    // brought up to date on a return.
    RefreshCoinCount();
    if (gStoreSource != nullptr) {
        gStoreSource->PlaySound("ev_sfx_ui_tarrow_package_window_appear");
    }
    CMenuBase::OnResume();
    UpdatePurchaseLocation();
}

void COnlineStoreMenu::RefreshCoinCount() {
    if (gStoreSource != nullptr) {
        SetCoinCount(gStoreSource->GetCoins());
    }
}

void COnlineStoreMenu::SetCoinCount(int32_t coins) {
    CSwfMovie* movie = GetMovie();
    if (movie == nullptr) {
        return;
    }
    swf::CharacterHandle field = movie->FindCharacter("Tarrow_Package.title.txt_num");
    if (field.isValid()) {
        field.setText(FormatNumber(coins).c_str());
    }
}

void COnlineStoreMenu::UpdatePurchaseLocation() {
    if (gStoreSource == nullptr) {
        return;
    }
    // kLocationStore is set last on both paths, so the source ends on it whether or not a request
    // was waiting.
    if (gStoreSource->TakeStoreRequest()) {
        gStoreSource->SetStoreOpened(true);
        gStoreSource->SetPurchaseLocation(kLocationRequested);
    }
    gStoreSource->SetPurchaseLocation(kLocationStore);
}

void COnlineStoreMenu::ShowCoinOffer() {
    if (gStoreSource == nullptr) {
        return;
    }
    // With no coin category the error is set and the earlier items, promotion and time are left as
    // they were.
    if (gStoreSource->GetCoinsCategoryCount() == 0) {
        gStoreSource->SetError(-3);
        return;
    }
    mPromotion = gStoreSource->HasPromotion(kCoinCategory);
    if (mPromotion) {
        // Beyond about 24.8 days the milliseconds stay at the largest value
        // instead of wrapping to a negative time.
        const int64_t seconds = gStoreSource->GetPromotionSecondsLeft(kCoinCategory);
        // 3600 seconds become 3600000 ms; 2147483 seconds is the last value that is multiplied.
        const int64_t ms = seconds > INT32_MAX / 1000 ? int64_t{INT32_MAX} : seconds * 1000;
        mPromotionMs = ms < INT32_MIN ? INT32_MIN : static_cast<int32_t>(ms);
    }
    ShowCategory(kCoinCategory);
}

// Compares each pack's unit price with that of the first pack. If the first holds 100 for 1.00 and
// another 1200 for 10.00, the unit prices are 0.01 and about 0.00833, which gives a bonus of 20
// percent. The order of the items therefore matters: the first one is the yardstick and keeps its
// own bonusPercent.
void COnlineStoreMenu::ComputeBonusPercents(std::vector<OnlineStoreItem>& items) {
    if (items.empty()) {
        return;
    }
    for (const OnlineStoreItem& item : items) {
        // One discounted or promoted item is enough to leave the whole list with the percentages
        // it came with.
        if (item.discount || item.quantityPromotion) {
            return;
        }
    }
    const OnlineStoreItem& reference = items[0];
    // A pack without a price or a quantity has no unit price to compare.
    if (reference.purchaseKind != 0 || reference.quantity == 0 || reference.price == 0.0) {
        return;
    }
    const double referenceUnit = reference.price / reference.quantity;
    for (size_t i = 1; i < items.size(); ++i) {
        OnlineStoreItem& item = items[i];
        if (item.purchaseKind != 0 || item.quantity == 0 || item.price == 0.0) {
            continue;
        }
        const double unit = item.price / item.quantity;
        const double bonus = referenceUnit / unit * 100.0 - 100.0;
        // The cast cuts off the fraction, so half a percent is added away from zero first: 12.6
        // becomes 13 and -12.6 becomes -13.
        item.bonusPercent = static_cast<int32_t>(bonus > 0.0 ? bonus + 0.5 : bonus - 0.5);
    }
}

void COnlineStoreMenu::ShowCategory(int32_t category) {
    if (gStoreSource == nullptr) {
        return;
    }
    mItems = gStoreSource->GetItemsOfCategory(category);
    // Worked out over the full list, before the rows are limited to kMaxRows.
    ComputeBonusPercents(mItems);
    const int32_t count = static_cast<int32_t>(mItems.size());
    ShowItems(count < kMaxRows ? count : kMaxRows);
}

void COnlineStoreMenu::ShowItems(int32_t count) {
    if (CSwfMovie* movie = GetMovie()) {
        // Clears the rows of the previous list first; otherwise going from three items to two
        // would leave the third on show.
        movie->CallRoot("QJ_HideAllItem", nullptr, 0);
    }
    for (int32_t slot = 0; slot < count; ++slot) {
        UpdateItem(slot);
    }
}

void COnlineStoreMenu::UpdateItem(int32_t slot) {
    CSwfMovie* movie = GetMovie();
    if (movie == nullptr || slot < 0 || static_cast<size_t>(slot) >= mItems.size()) {
        return;
    }
    const OnlineStoreItem& item = mItems[static_cast<size_t>(slot)];
    // Such an item is not sent to the movie, yet its slot number is not given to the next item.
    if (item.purchaseKind != 0) {
        return;
    }
    std::string name = gStoreSource != nullptr ? gStoreSource->GetItemTitle(item.key) : "";
    // An item without a title from the source falls back to its catalogue name.
    if (name.empty()) {
        name = item.catalogueName;
    }
    CTextManager* texts = CTextManager::GetInstance();
    const bool arabic = texts != nullptr && texts->GetLanguage() == 12;
    // The script function takes its arguments by position, so order and count here must change
    // together with the movie.
    swf::ASValue args[12];
    args[0] = swf::ASValue::number(slot);
    args[1] = swf::ASValue::string(item.key.c_str());
    args[2] = swf::ASValue::string(name.c_str());
    args[3] = swf::ASValue::string(FormatNumber(item.quantity).c_str());
    args[4] = swf::ASValue::string(FormatNumber(item.promotedQuantity).c_str());
    args[5] = swf::ASValue::number(item.bonusPercent);
    args[6].setBool(item.quantityPromotion);
    args[7].setBool(item.discount);
    args[8] = swf::ASValue::string(PriceMarkup(item.firstPrice).c_str());
    args[9] = swf::ASValue::string(PriceMarkup(item.secondPrice).c_str());
    args[10] = swf::ASValue::number(item.discountPercent);
    args[11].setBool(arabic);
    movie->CallRoot("QJ_UpdateItemData_IAP", args, 12);
}

std::string COnlineStoreMenu::FormatCountdown(int32_t ms) {
    // Hours are not wrapped into days: 3725000 ms give "1:02:05" and 90000000 ms give "25:00:00".
    const int32_t hours = ms / 3600000;
    const int32_t minutes = (ms / 60000) % 60;
    const int32_t seconds = (ms / 1000) % 60;
    char text[32];
    std::snprintf(text, sizeof(text), "%d:%d%d:%d%d", hours, minutes / 10, minutes % 10,
                  seconds / 10, seconds % 10);
    return text;
}

void COnlineStoreMenu::UpdateCountdown(int32_t ms) {
    if (mCountdown.isValid() && !mCountdown.isVisible()) {
        mCountdown.setVisible(true);
    }
    if (mCountdownText.isValid()) {
        mCountdownText.setText(FormatCountdown(ms).c_str());
    }
}

void COnlineStoreMenu::Update(int32_t deltaMs) {
    // The lower bound makes the expiry branch run once for a promotion, so RestartRefresh is not
    // called again on every frame.
    if (mPromotion && mPromotionMs >= 1) {
        mPromotionMs -= deltaMs;
        if (mPromotionMs > 0) {
            UpdateCountdown(mPromotionMs);
        } else {
            // Held at exactly 0, because the check further down compares with 0 and an overshoot
            // would be negative.
            mPromotionMs = 0;
            if (mCountdown.isValid()) {
                mCountdown.setVisible(false);
            }
            if (gStoreSource != nullptr && gStoreSource->IsCatalogueRefreshPending()) {
                gStoreSource->RestartRefresh();
            }
        }
    }
    if ((!mPromotion || mPromotionMs == 0) && mCountdown.isValid()) {
        mCountdown.setVisible(false);
    }
    if (mPendingAction == kActionClose) {
        // Cleared before the pop so that the close is carried out once; the return leaves out the
        // base update for a screen that is going away.
        mPendingAction = 0;
        if (gStoreSource != nullptr) {
            gStoreSource->TrackSection("online_store", false);
        }
        PopScreen();
        return;
    }
    CMenuBase::Update(deltaMs);
    // A request that arrives while the store is already open is taken here. The current location
    // is left alone, and the request is noted as the previous one unless it is already current.
    if (gStoreSource != nullptr && gStoreSource->HasStoreRequest()) {
        gStoreSource->SetStoreOpened(true);
        gStoreSource->TakeStoreRequest();
        if (gStoreSource->GetPurchaseLocation() != kLocationRequested) {
            gStoreSource->SetPreviousPurchaseLocation(kLocationRequested);
        }
    }
}

void COnlineStoreMenu::Close() {
    // Nothing closes yet: the action waits for "FadeOut", which lets the hide animation play
    // first.
    mArmedAction = kActionClose;
    if (mPackage.isValid()) {
        mPackage.gotoAndPlay("hide");
    }
}

void COnlineStoreMenu::OnCommand(const char* command, const char* argument) {
    if (command == nullptr) {
        return;
    }
    if (std::strcmp(command, "FadeOut") == 0) {
        // With nothing armed this stores 0, which Update ignores.
        mPendingAction = mArmedAction;
        mArmedAction = 0;
    } else if (std::strcmp(command, "btnXPressed") == 0 ||
               std::strcmp(command, "btnOkPressed") == 0) {
        // The commands without a leading underscore act; those with one only play a sound.
        Close();
    } else if (std::strcmp(command, "_btnXPressed") == 0) {
        if (gStoreSource != nullptr) {
            gStoreSource->PlaySound("ev_sfx_menu_back");
        }
    } else if (std::strcmp(command, "_btnCashPressed") == 0) {
        if (gStoreSource != nullptr) {
            gStoreSource->PlaySound("ev_sfx_ui_buy");
        }
    } else if (std::strcmp(command, "btnCashPressed") == 0) {
        if (gStoreSource == nullptr) {
            return;
        }
        // Tests the saved coins, not the count shown in the title, and a balance equal to the
        // limit is already refused.
        if (gStoreSource->GetSavedCoins() >= kPurchaseLimit) {
            if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
                CTextManager* texts = CTextManager::GetInstance();
                // Without a text manager or a translation the popup shows the text's key.
                const char* text =
                    texts != nullptr ? texts->GetString("UI", "UI_Purchase_limit") : nullptr;
                popups->ShowConfirmBox(text != nullptr ? text : "UI_Purchase_limit",
                                       CSystemPopupManager::ButtonsOk, nullptr, nullptr);
            }
            return;
        }
        gStoreSource->Buy(argument != nullptr ? argument : "");
    }
}
