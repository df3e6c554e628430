#include "demo_hud_panels.h"

#include <cstdlib>
#include <memory>
#include <string>

#include "hud_item_vials.h"
#include "hud_mail.h"
#include "hud_manager.h"
#include "hud_popups.h"
#include "hud_qte_catapult.h"
#include "hud_qte_circles.h"
#include "hud_qte_panels.h"
#include "hud_qte_swipe.h"
#include "hud_tutorials.h"
#include "iap_manager.h"
#include "ingame_hud_state.h"
#include "item_manager.h"
#include "kqf/console.h"
#include "main_character.h"
#include "shop_item.h"

namespace {

// The level frames at which each panel comes up; hud_panels.macro answers
// each a little later. The first waits for the HUD's fade-in to end.
constexpr int32_t kStartFrames[] = {90, 150, 320, 420, 480, 540, 620, 720, 840};

constexpr int32_t kArrowWidget = 27;
constexpr int32_t kTapWidget = 16;
constexpr int32_t kMailWidget = 29;
constexpr int32_t kPhotoWidget = 54;
constexpr int32_t kReviveWidget = 38;
constexpr int32_t kVialWidget = 73;
constexpr int32_t kPurchaseWidget = 72;
constexpr int32_t kSlotWidget = 33;
constexpr int32_t kCircleGroupWidget = 15;
constexpr int32_t kCatapultWidget = 25;
// Two circles, a second apart.
constexpr int32_t kCircleKind = 2;
constexpr unsigned kCircleSeed = 87;
// What the run's store asks for the gene vial's potion, in coins.
constexpr int32_t kGenePrice = 40;

// The arrow asks for a swipe to the right (its direction 2).
constexpr int32_t kArrowRight = 2;
constexpr int32_t kMailSender = 57;

template <typename T>
T* Widget(int32_t index) {
    CHudManager* hud = CHudManager::GetInstance();
    return hud != nullptr ? dynamic_cast<T*>(hud->GetWidget(index)) : nullptr;
}

const char* Outcome(const CHudQteWidget& panel) {
    return panel.HasSucceeded() ? "succeeded" : panel.HasFailed() ? "failed" : "finished";
}

// The demo's store catalogue sells no potion, so the run offers the gene
// vial's for coins, as a level's shop would, and the HUD reloads its copy.
void OfferGeneForCoins() {
    CIAPManager* store = CIAPManager::GetInstance();
    const CItemManager* items = CItemManager::GetInstance();
    const CItemData* gene =
        items != nullptr ? items->FindItem(FixedString128("Tarrow_gene")) : nullptr;
    if (store == nullptr || gene == nullptr) {
        return;
    }
    // The catalogue's gene is an App Store item; the offer for coins takes
    // its place, as the offline import's coin items do.
    const ShopItem* had = store->FindShopItem("Tarrow_gene");
    if (had == nullptr || had->paymentKind != 1) {
        // A coin item as the offline import makes it; the store manager's
        // files say where its stock counts.
        ShopItem item;
        item.baseName = "Tarrow_gene";
        item.entryId = "Tarrow_gene";
        item.displayName = "Tarrow gene";
        item.description = gene->GetDesc().c_str();
        item.paymentKind = 1;
        item.quantity = 1;
        item.visible = true;
        item.coinPrice = kGenePrice;
        store->AddShopItem("Tarrow_gene", item);
    }
    if (hud::CIngameHudMenu* state = hud::CIngameHudMenu::GetInstance()) {
        state->LoadCatalogue();
    }
}

// The level frame being played, for the printed lines.
int32_t gFrame = 0;

void ReviveClosed(CReviveWidget*) {
    kqf::Console::Println("[hud] frame %d: revive offer closed", gFrame);
}

}  // namespace

void CDemoHudPanels::Update(int32_t frame) {
    gFrame = frame;
    constexpr int32_t kSteps = static_cast<int32_t>(sizeof kStartFrames / sizeof kStartFrames[0]);
    if (mStep < kSteps && frame == kStartFrames[mStep]) {
        Start(mStep);
        ++mStep;
    }
    Watch();
}

void CDemoHudPanels::Start(int32_t step) {
    switch (step) {
        case 0:
            if (auto* arrow = Widget<CHudQteArrowWidget>(kArrowWidget)) {
                arrow->forcedDirection = kArrowRight;
                arrow->timeLimit = 10000;
                arrow->Show();
                kqf::Console::Println("[hud] frame %d: qte %d shown, swipe right", gFrame,
                                      kArrowWidget);
            }
            break;
        case 1:
            if (auto* taps = Widget<CHudTapQteWidget>(kTapWidget)) {
                taps->Show();
                kqf::Console::Println("[hud] frame %d: qte %d shown, tap 20 times in 5 s", gFrame,
                                      kTapWidget);
            }
            break;
        case 2:
            if (auto* mail = Widget<CHudMailWidget>(kMailWidget)) {
                mail->AddMail(kMailSender, 0, 1, 0, "Ruckvane", "A job at the docks", "",
                              "Meet me at the crossing before the train leaves.");
                kqf::Console::Println("[hud] frame %d: mail posted by %d", gFrame, kMailSender);
            }
            break;
        case 3:
            if (auto* photo = Widget<CHudTutorialPhotoWidget>(kPhotoWidget)) {
                photo->ShowPhoto(0, "Stay out of sight and follow the courier.");
                mPhotoShown = photo->IsVisible();
                kqf::Console::Println("[hud] frame %d: tutorial photo %s", gFrame,
                                      mPhotoShown ? "shown" : "refused");
            }
            break;
        case 4:
            if (auto* revive = Widget<CReviveWidget>(kReviveWidget)) {
                revive->Show(0, ReviveClosed, nullptr, nullptr);
                kqf::Console::Println("[hud] frame %d: revive offer shown", gFrame);
            }
            break;
        case 5:
            if (auto* slot = Widget<CHudQteSlotWidget>(kSlotWidget)) {
                slot->timeLimit = 15000;
                slot->Show();
                kqf::Console::Println("[hud] frame %d: qte %d shown, swipe left and right %d times",
                                      gFrame, kSlotWidget, CHudQteSlotWidget::kRequiredSwipes);
            }
            break;
        case 6:
            if (auto* group = Widget<CHudQteCircleGroupWidget>(kCircleGroupWidget)) {
                // The group draws its places from the C library's numbers;
                // a fixed seed keeps them where the macro taps.
                std::srand(kCircleSeed);
                group->Start(kCircleKind);
                std::string places;
                for (const int32_t place : group->Places()) {
                    places += " (" + std::to_string(group->PlaceX(place)) + ", " +
                              std::to_string(group->PlaceY(place)) + ")";
                }
                kqf::Console::Println("[hud] frame %d: qte %d shown, %d circles at%s", gFrame,
                                      kCircleGroupWidget, kCircleKind, places.c_str());
            }
            break;
        case 7:
            if (auto* catapult = Widget<CHudQteCatapultWidget>(kCatapultWidget)) {
                catapult->Show();
                kqf::Console::Println("[hud] frame %d: qte %d shown, fill both bars", gFrame,
                                      kCatapultWidget);
            }
            break;
        case 8: {
            OfferGeneForCoins();
            // A hurt hero in a fight that only the run ends: the hero's own
            // frame shows the vials while it fights.
            const HudPopupHooks& hooks = GetHudPopupHooks();
            float hitPoints = 0.0f;
            float maximum = 0.0f;
            if (hooks.heroHitPoints != nullptr && hooks.addHeroHitPoints != nullptr &&
                hooks.heroHitPoints(hitPoints, maximum)) {
                hooks.addHeroHitPoints(-maximum / 2.0f);
                hooks.heroHitPoints(hitPoints, maximum);
            }
            mHitPoints = hitPoints;
            if (CMainCharacter* hero = CMainCharacter::GetInstance()) {
                hero->autoCombatExitOff = true;
                hero->EnterCombat(true);
            }
            mVialWatched = true;
            CItemManager* items = CItemManager::GetInstance();
            kqf::Console::Println(
                "[hud] frame %d: the hero fights at %d of %d hit points, %d potions owned", gFrame,
                int32_t(hitPoints), int32_t(maximum),
                items != nullptr ? items->GetOwnedCount(FixedString128("Tarrow_gene")) : 0);
            break;
        }
        default:
            break;
    }
}

void CDemoHudPanels::Watch() {
    if (auto* arrow = Widget<CHudQteArrowWidget>(kArrowWidget);
        arrow != nullptr && !mArrowReported && arrow->IsFinished()) {
        mArrowReported = true;
        kqf::Console::Println("[hud] frame %d: qte %d %s", gFrame, kArrowWidget, Outcome(*arrow));
    }
    if (auto* taps = Widget<CHudTapQteWidget>(kTapWidget);
        taps != nullptr && !mTapReported && taps->IsFinished()) {
        mTapReported = true;
        kqf::Console::Println("[hud] frame %d: qte %d %s", gFrame, kTapWidget, Outcome(*taps));
    }
    if (auto* mail = Widget<CHudMailWidget>(kMailWidget);
        mail != nullptr && !mMailReported && !mail->GetAnswer().empty()) {
        mMailReported = true;
        kqf::Console::Println("[hud] frame %d: mail answer %s", gFrame, mail->GetAnswer().c_str());
    }
    if (auto* slot = Widget<CHudQteSlotWidget>(kSlotWidget);
        slot != nullptr && !mSlotReported && mStep > 5 && slot->IsFinished()) {
        mSlotReported = true;
        kqf::Console::Println("[hud] frame %d: qte %d %s after %d swipes", gFrame, kSlotWidget,
                              Outcome(*slot), slot->GetCount() - 1);
    }
    if (auto* group = Widget<CHudQteCircleGroupWidget>(kCircleGroupWidget);
        group != nullptr && !mCirclesReported && mStep > 6 && group->IsFinished()) {
        mCirclesReported = true;
        std::string ratings;
        for (int32_t slot = 0; slot < CHudQteCircleGroupWidget::kCircleCount; ++slot) {
            const CHudQteCircleWidget* circle = group->Circle(slot);
            if (circle != nullptr && circle->IsFinished()) {
                ratings += circle->GetRating() == CHudQteCircleWidget::kExcellent ? " excellent"
                           : circle->GetRating() == CHudQteCircleWidget::kGood    ? " good"
                                                                                  : " missed";
            }
        }
        kqf::Console::Println("[hud] frame %d: qte %d %s:%s", gFrame, kCircleGroupWidget,
                              group->IsSucceeded() ? "succeeded"
                              : group->IsFailed()  ? "failed"
                                                   : "finished",
                              ratings.c_str());
    }
    if (auto* catapult = Widget<CHudQteCatapultWidget>(kCatapultWidget);
        catapult != nullptr && !mCatapultReported && mStep > 7 && catapult->IsFinished()) {
        mCatapultReported = true;
        kqf::Console::Println("[hud] frame %d: qte %d %s, bars %d and %d", gFrame, kCatapultWidget,
                              Outcome(*catapult), catapult->GetValue(0), catapult->GetValue(1));
    }
    if (auto* photo = Widget<CHudTutorialPhotoWidget>(kPhotoWidget);
        photo != nullptr && mPhotoShown && !photo->IsVisible()) {
        mPhotoShown = false;
        kqf::Console::Println("[hud] frame %d: tutorial photo closed", gFrame);
    }
    if (auto* purchase = Widget<CPurchasePopWidget>(kPurchaseWidget); purchase != nullptr) {
        if (!mPurchaseShown && purchase->IsVisible()) {
            mPurchaseShown = true;
            kqf::Console::Println("[hud] frame %d: purchase offered", gFrame);
        } else if (mPurchaseShown && !purchase->IsVisible()) {
            mPurchaseShown = false;
            kqf::Console::Println("[hud] frame %d: purchase popup closed", gFrame);
        }
    }
    if (auto* vial = Widget<CHudItemVialWidget>(kVialWidget);
        vial != nullptr && mVialWatched && !mVialShown && vial->IsVisible()) {
        mVialShown = true;
        kqf::Console::Println("[hud] frame %d: vial %d shown", gFrame, kVialWidget);
    }
    if (mVialShown) {
        const HudPopupHooks& hooks = GetHudPopupHooks();
        float hitPoints = 0.0f;
        float maximum = 0.0f;
        if (hooks.heroHitPoints != nullptr && hooks.heroHitPoints(hitPoints, maximum) &&
            int32_t(hitPoints) != int32_t(mHitPoints)) {
            kqf::Console::Println("[hud] frame %d: the hero's hit points %d -> %d", gFrame,
                                  int32_t(mHitPoints), int32_t(hitPoints));
            mHitPoints = hitPoints;
        }
    }
    if (auto* vial = Widget<CHudItemVialWidget>(kVialWidget);
        vial != nullptr && mVialShown && !vial->IsVisible()) {
        mVialShown = false;
        kqf::Console::Println("[hud] frame %d: vial %d hidden", gFrame, kVialWidget);
    }
}
