#include "game_object_hud.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

#include <json/reader.h>
#include <json/value.h>

#include "cutscene_manager.h"
#include "event_complete_widget.h"
#include "worlds/game_quest_world.h"
#include "hud_boss_bar.h"
#include "hud_combat_marks.h"
#include "hud_combo.h"
#include "hud_fade.h"
#include "hud_manager.h"
#include "hud_photo.h"
#include "hud_qte_swipe.h"
#include "hud_timed_counters.h"
#include "kqf/app.h"
#include "later_managers.h"
#include "system_popups.h"
#include "tutorial_manager.h"

namespace {

std::vector<CGameObjectHud*> gObjectHuds;

CHudWidget* Widget(int32_t index) {
    CHudManager* hud = CHudManager::GetInstance();
    return hud != nullptr ? hud->GetWidget(index) : nullptr;
}

template <typename T>
T* WidgetAs(int32_t index) {
    return dynamic_cast<T*>(Widget(index));
}

bool IsTableIndex(int32_t index) {
    return index >= 0 && index < IObjectHud::kWidgetCount;
}

constexpr int32_t kEventComplete = 63;
constexpr int32_t kBannerTutorialStep = CEventCompleteWidget::kTutorialStep;

// The step a filled boss gauge leaves pending for the banner's close.
class CGameBannerTutorial final : public IBannerTutorial {
public:
    bool IsBannerStepPending() const override { return GaugeTutorialPending(); }
    void ClearBannerStepPending() override { GaugeTutorialPending() = false; }
    void Update(int32_t step) override {
        if (CTutorialManager* tutorial = CTutorialManager::GetInstance()) {
            tutorial->SetStep(static_cast<uint32_t>(step));
        }
    }
};

CGameBannerTutorial gBannerTutorial;

std::unique_ptr<CHudWidget> MakeGameRow(int32_t index) {
    if (index == kEventComplete) {
        return std::make_unique<CEventCompleteWidget>(&gBannerTutorial);
    }
    return nullptr;
}

}  // namespace

bool ShowGameEventComplete(const CSystemPopupManager::QueuedNotice& notice, int32_t displayMs) {
    auto* banner = WidgetAs<CEventCompleteWidget>(kEventComplete);
    if (banner == nullptr) {
        return false;
    }
    const CEventCompleteWidget::Reward rewards[3] = {{notice.names[0], notice.first, 0},
                                                     {notice.names[1], notice.second, 0},
                                                     {notice.names[2], notice.third, 0}};
    // A notice without a reward to show leaves the banner as it is; its
    // completion then runs at once rather than never.
    const bool any = std::any_of(std::begin(rewards), std::end(rewards),
                                 [](const CEventCompleteWidget::Reward& reward) {
                                     return reward.amount != 0 && !reward.name.empty();
                                 });
    if (!any) {
        return false;
    }
    // A banner still up closes first: its notice's completion must run
    // before the next one takes the banner's place.
    if (banner->IsVisible()) {
        banner->HideAnimated(false);
    }
    CSystemPopupManager::EventCompleteCallback completion = notice.completion;
    banner->ShowRewards(rewards, displayMs, [completion](CEventCompleteWidget&) {
        if (completion != nullptr) {
            completion();
        }
    });
    return true;
}

CGameObjectHud::CGameObjectHud() {
    gObjectHuds.push_back(this);
}

CGameObjectHud::~CGameObjectHud() {
    gObjectHuds.erase(std::remove(gObjectHuds.begin(), gObjectHuds.end(), this),
                      gObjectHuds.end());
}

bool CGameObjectHud::IsWidgetShowing(int32_t widget) const {
    const CHudWidget* shown = IsTableIndex(widget) ? Widget(widget) : nullptr;
    return shown != nullptr && shown->IsVisible();
}

void CGameObjectHud::ShowWidget(int32_t widget, int32_t displayMs) {
    CHudWidget* target = IsTableIndex(widget) ? Widget(widget) : nullptr;
    if (target == nullptr) {
        return;
    }
    // The time is the panel's own where it has one: the arrow's limit and
    // the line-lost warning's countdown. Everywhere else the widget keeps
    // the time it gives itself (the aim warning's 2000 ms).
    if (widget == kSaveCountdown) {
        if (auto* countdown = dynamic_cast<CHudSaveCountdownWidget*>(target)) {
            countdown->Start(displayMs);
        } else {
            target->Show();
        }
    } else {
        if (widget == kQteArrow && displayMs > 0) {
            if (auto* arrow = dynamic_cast<CHudQteArrowWidget*>(target)) {
                arrow->timeLimit = displayMs;
            }
        }
        target->Show();
    }
    mStates[static_cast<size_t>(widget)].visible = target->IsVisible() ? 1 : 0;
    mWritten[static_cast<size_t>(widget)].visible = mStates[static_cast<size_t>(widget)].visible;
}

HudWidgetState* CGameObjectHud::GetWidgetByIndex(int32_t index) {
    if (!IsTableIndex(index) || Widget(index) == nullptr) {
        return nullptr;
    }
    if (index == kFinishMeter) {
        return &mMeter.state;
    }
    if (index == kSight) {
        return &mSight.state;
    }
    return &mStates[static_cast<size_t>(index)];
}

// Widget 18 is the quests' speech bubble: the cut-scenes' captions and the
// graphs' lines go to it.
IHudTipLines* CGameObjectHud::GetTipsWidget() {
    return QuestDialogLines();
}

IHudTipLines* CGameObjectHud::GetTipsWidgetByIndex(int32_t index) {
    return index == kQuestDialog ? QuestDialogLines() : nullptr;
}

void CGameObjectHud::HandleCashReply(const std::string& reply, int32_t code) {
    CHudManager* hud = CHudManager::GetInstance();
    Json::Value object;
    Json::Reader reader;
    // A reply that is no JSON object changes nothing (the manager asks for
    // both members).
    if (hud == nullptr || !reader.parse(reply, object, false)) {
        return;
    }
    hud->OnCashResult(code, object);
}

void CGameObjectHud::ShowComboReward(int32_t count, int32_t reward) {
    if (auto* bonus = WidgetAs<CHudComboBonusWidget>(kComboBonus)) {
        bonus->Show(count, reward);
    }
}

bool CGameObjectHud::IsFading() const {
    const CHudFade* fade = CHudFade::GetInstance();
    return fade != nullptr && fade->IsRunning();
}

void CGameObjectHud::HideMinimapLead() {
    if (CHudWidget* lead = Widget(kMiniMapLead)) {
        lead->Hide();
    }
}

void CGameObjectHud::ShowMinimapLead() {
    if (CHudWidget* lead = Widget(kMiniMapLead)) {
        lead->Show();
    }
}

void CGameObjectHud::ShowBossBar(int32_t style, int32_t percent) {
    if (auto* bar = WidgetAs<CHudBossHealthWidget>(kBossBar)) {
        bar->SetType(style);
        bar->SetHealth(percent);
        if (!bar->IsVisible()) {
            bar->Show();
        }
    }
}

void CGameObjectHud::HideBossBar() {
    if (auto* bar = WidgetAs<CHudBossHealthWidget>(kBossBar)) {
        bar->Hide();
    }
}

bool CGameObjectHud::IsCutscenePlaying() const {
    const CCutsceneManager* cutscenes = CCutsceneManager::GetInstance();
    return cutscenes != nullptr && cutscenes->IsPlaying();
}

void CGameObjectHud::ApplyRequests(int32_t index) {
    CHudWidget* widget = Widget(index);
    HudWidgetState& state = mStates[static_cast<size_t>(index)];
    const Written& written = mWritten[static_cast<size_t>(index)];
    if (index == kHurtFlash) {
        // The hero writes the low-health hold every frame; the flash holds
        // (and is shown again) while it is set.
        if (auto* flash = dynamic_cast<CHudHurtWidget*>(widget)) {
            flash->SetLowHealth(state.widgetFlagA != 0);
        }
        return;
    }
    if (index == kAim && state.widgetFlagA != written.flagA) {
        // The catapult's aim: the reticle at the screen's centre while it
        // aims, gone when it ends.
        if (auto* aim = dynamic_cast<CHudAimWidget*>(widget)) {
            if (state.widgetFlagA != 0) {
                int32_t width = 0;
                int32_t height = 0;
                if (kqf::App* app = kqf::App::GetInstance()) {
                    app->GetScreenSize(width, height, 0);
                }
                aim->ShowAnimated(true);
                aim->SetFixedPosition(true, width / 2, height / 2);
            } else {
                aim->SetFixedPosition(false, 0, 0);
            }
            return;
        }
    }
    if (index == kPhoto && state.visible != written.visible) {
        // The camera page opens with the film left, its delete button off
        // while the batteries are fixed; closed, the page leaves with it.
        if (auto* photo = dynamic_cast<CHudPhotoWidget*>(widget)) {
            if (state.visible != 0) {
                photo->EnterCameraMode(state.widgetValue);
                photo->SetDeleteDisabled(state.widgetFlagA != 0);
            } else {
                photo->ExitCameraMode();
                photo->Hide();
            }
            return;
        }
    }
    if (state.visible != written.visible) {
        if (state.visible != 0) {
            widget->Show();
        } else {
            widget->Hide();
        }
    }
}

void CGameObjectHud::Sync() {
    CHudManager* hud = CHudManager::GetInstance();
    for (int32_t index = 0; index < kWidgetCount; ++index) {
        CHudWidget* widget = hud != nullptr ? hud->GetWidget(index) : nullptr;
        HudWidgetState& state = mStates[static_cast<size_t>(index)];
        Written& written = mWritten[static_cast<size_t>(index)];
        if (widget == nullptr) {
            // A later HUD starts from its widgets, not from the last one's.
            state = HudWidgetState{};
            written = Written{};
            continue;
        }
        if (index != kFinishMeter && index != kSight) {
            ApplyRequests(index);
        }
        state.visible = widget->IsVisible() ? 1 : 0;
        if (index == kSaveBar) {
            if (const auto* bar = dynamic_cast<const CHudSaveWrapBarWidget*>(widget)) {
                state.gaugeValue = bar->GetRemaining();
                state.gaugeMax = bar->GetTotal();
            }
        }
        written.visible = state.visible;
        written.flagA = state.widgetFlagA;
    }
}

void SyncGameObjectHuds() {
    for (CGameObjectHud* hud : gObjectHuds) {
        hud->Sync();
    }
}

void InstallGameHudRows() {
    CHudManager::SetRowMaker(&MakeGameRow);
    CSystemPopupManager::SetEventCompleteShower(&ShowGameEventComplete);
}

void RemoveGameHudRows() {
    CHudManager::SetRowMaker(nullptr);
    CSystemPopupManager::SetEventCompleteShower(nullptr);
}
