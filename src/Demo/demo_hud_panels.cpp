#include "demo_hud_panels.h"

#include "hud_item_vials.h"
#include "hud_mail.h"
#include "hud_manager.h"
#include "hud_popups.h"
#include "hud_qte_panels.h"
#include "hud_qte_swipe.h"
#include "hud_tutorials.h"
#include "item_manager.h"
#include "kqf/console.h"

namespace {

// The level frames at which each panel comes up; hud_panels.macro answers
// each a little later. The first waits for the HUD's fade-in to end.
constexpr int32_t kStartFrames[] = {90, 150, 320, 420, 480, 540};

constexpr int32_t kArrowWidget = 27;
constexpr int32_t kTapWidget = 16;
constexpr int32_t kMailWidget = 29;
constexpr int32_t kPhotoWidget = 54;
constexpr int32_t kReviveWidget = 38;
constexpr int32_t kVialWidget = 73;
constexpr int32_t kPurchaseWidget = 72;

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
            if (auto* vial = Widget<CHudItemVialWidget>(kVialWidget)) {
                // A hurt hero, so that the vial has something to heal.
                const HudPopupHooks& hooks = GetHudPopupHooks();
                float hitPoints = 0.0f;
                float maximum = 0.0f;
                if (hooks.heroHitPoints != nullptr && hooks.addHeroHitPoints != nullptr &&
                    hooks.heroHitPoints(hitPoints, maximum)) {
                    hooks.addHeroHitPoints(-maximum / 2.0f);
                    hooks.heroHitPoints(hitPoints, maximum);
                }
                mHitPoints = hitPoints;
                vial->Show();
                mVialShown = vial->IsVisible();
                CItemManager* items = CItemManager::GetInstance();
                kqf::Console::Println(
                    "[hud] frame %d: vial %d shown, %d owned, the hero at %d of %d hit points",
                    gFrame, kVialWidget,
                    items != nullptr ? items->GetOwnedCount(FixedString128("Tarrow_gene")) : 0,
                    int32_t(hitPoints), int32_t(maximum));
            }
            break;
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
