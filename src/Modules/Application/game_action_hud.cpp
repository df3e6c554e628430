/*
 * Passes calls made through the action interfaces on to the in-game HUD, keeping no data of its
 * own between calls. Numbered widgets are reached through HudWidget, the minimap through
 * LoadedHudScreen and then LoadedMiniMap, and the rest through free HudPanel and fade functions.
 * The receiver is looked up afresh on each call, so a missing manager, screen or widget turns a
 * widget or minimap call into a no-op, or into 0 for the countdown. The named constants are the
 * exception: they go to a global lookup that involves no HUD object.
 */
#include "game_action_hud.h"

#include "cutscene_manager.h"
#include "game_state.h"
#include "hud_boss_bar.h"
#include "hud_buttons.h"
#include "hud_combat_hooks.h"
#include "hud_combat_marks.h"
#include "hud_countdown.h"
#include "hud_fade.h"
#include "hud_manager.h"
#include "hud_minimap.h"
#include "hud_panel_hooks.h"
#include "hud_score.h"
#include "hud_sights.h"
#include "hud_status.h"
#include "hud_timed_counters.h"
#include "hud_tips.h"
#include "ingame_hud_screen.h"
#include "ingame_hud_state.h"
#include "named_enums.h"
#include "state_machine.h"

namespace {

// Each number is a slot for CHudManager::GetWidget and belongs with the class named at its
// HudWidget<T> calls. Change the two together: if the slot holds another class, the cast gives
// null and the calls silently do nothing.
constexpr int32_t kVoiceTipsWidget = 1;
constexpr int32_t kScoreWidget = 10;
constexpr int32_t kProgressWidget = 23;
constexpr int32_t kTargetArrowWidget = 32;
constexpr int32_t kCounterWidget = 36;
constexpr int32_t kSightArrowWidget = 19;
constexpr int32_t kCountdownWidget = 22;
constexpr int32_t kSkillTipsWidget = 37;
constexpr int32_t kBossBarWidget = 56;

CIngameHudScreen* LoadedHudScreen() {
    hud::CIngameHudMenu* state = hud::CIngameHudMenu::GetInstance();
    return state != nullptr ? state->GetHudScreen() : nullptr;
}

// Either step may come up empty, the screen or its minimap, and callers see one null for both. The
// pointer is fetched per call and not kept, so no caller here holds on to the minimap of an
// earlier screen.
CHudMiniMap* LoadedMiniMap() {
    CIngameHudScreen* screen = LoadedHudScreen();
    return screen != nullptr ? screen->GetMiniMap() : nullptr;
}

// The dynamic_cast checks the widget's real class, so an empty slot, a widget of another class and
// a missing manager all give null. Asking for a CHudScoreWidget in the progress bar's slot yields
// null, not a wrongly typed pointer.
template <typename T>
T* HudWidget(int32_t index) {
    CHudManager* hud = CHudManager::GetInstance();
    return hud != nullptr ? dynamic_cast<T*>(hud->GetWidget(index)) : nullptr;
}

}  // namespace

CGameActionHud& CGameActionHud::Get() {
    static CGameActionHud hud;
    return hud;
}

// Widget 32, the target arrow: the reticle follows the object, red with
// its range test in state 1, white in state 0; an unknown id hides it.
void CGameActionHud::SetArrowTarget(int32_t objectId, int32_t state) {
    if (auto* aim = HudWidget<CHudAimWidget>(kTargetArrowWidget)) {
        aim->SetTarget(objectId, state);
    }
}

// Widget 19, the sight arrow: its arrow clips, its target and border flag,
// and its extra (finger) clip.
void CGameActionHud::ShowSightArrow(bool shown) {
    if (auto* sight = HudWidget<CHudTargetSightWidget>(kSightArrowWidget)) {
        sight->SetArrowVisible(shown);
    }
}

void CGameActionHud::SetSightTarget(int32_t objectId, bool flag) {
    if (auto* sight = HudWidget<CHudTargetSightWidget>(kSightArrowWidget)) {
        sight->SetTarget(objectId, flag);
    }
}

void CGameActionHud::SetSightExtraVisible(bool shown) {
    if (auto* sight = HudWidget<CHudTargetSightWidget>(kSightArrowWidget)) {
        sight->SetFingerWanted(shown);
    }
}

void CGameActionHud::FlashMiniMapTarget(int32_t marker, int32_t list) {
    // List 0 is the hero's own marker, which never flashes.
    if (CHudMiniMap* miniMap = LoadedMiniMap(); miniMap != nullptr && list != 0) {
        miniMap->PlayTargetAnim(marker, list);
    }
}

// Shares CHudMiniMap::SetTarget with CGameActionMiniMap::SetObjectMarker; the empty strings and
// the 0 fill the two names and the value that the other call supplies.
void CGameActionHud::SetMiniMapTarget(int32_t objectId, int32_t list) {
    if (CHudMiniMap* miniMap = LoadedMiniMap()) {
        miniMap->SetTarget(objectId, list, std::string(), std::string(), 0);
    }
}

// Not part of IActionHud's overrides, so callers need the CGameActionHud object itself, as Get
// returns it.
void CGameActionHud::StopMiniMapTargetAnimation(int32_t objectId, int32_t list) {
    if (CHudMiniMap* miniMap = LoadedMiniMap()) {
        miniMap->StopTargetAnim(objectId, list);
    }
}

void CGameActionHud::RemoveMiniMapTarget(int32_t objectId, int32_t list) {
    if (CHudMiniMap* miniMap = LoadedMiniMap()) {
        miniMap->RemoveTarget(objectId, list);
    }
}

// Asks the state machine's stack, not the loaded screen. The two are separate tests, so true here
// does not promise that LoadedHudScreen returns a screen.
bool CGameActionHud::IsInGameHudOnStack() const {
    return CStateMachine::GetGlobal().HasState(kStateHud);
}

void CGameActionHud::FadeIn(int32_t ms) {
    HudFadeIn(CHudFade::GetInstance(), ms);
}

void CGameActionHud::FadeOut(int32_t ms) {
    HudFadeOut(CHudFade::GetInstance(), ms);
}

void CGameActionHud::ShowDialogueLine(const std::string& name, const std::string& text,
                                      int32_t ms) {
    CHudManager* widgets = CHudManager::GetInstance();
    auto* tips = widgets != nullptr
                     ? dynamic_cast<CHudTipsWidget*>(widgets->GetWidget(kVoiceTipsWidget))
                     : nullptr;
    if (tips == nullptr) {
        return;
    }
    // Has to come before Enqueue: an advance request left from an earlier line would otherwise
    // still be pending when the new line is queued.
    tips->ClearAdvanceRequest();
    tips->Enqueue(name, text, ms);
}

// Widget 53, the alibi pictures' text pages.
void CGameActionHud::AppendTextList(const std::string& text) {
    HudPanelAppendTextList(text);
}

// The in-game HUD screen's score counter is widget 10's number: shown
// with the value written (it hides itself after its ten seconds).
void CGameActionHud::SetScoreValue(int32_t value) {
    if (auto* score = HudWidget<CHudScoreWidget>(kScoreWidget)) {
        // A counter already on screen is not shown a second time; only its number changes. Going
        // from 100 to 150 while it is up calls just SetCoinText(150).
        if (!score->IsVisible()) {
            score->Show();
        }
        score->SetCoinText(value);
    }
}

void CGameActionHud::SetActiveHudControl(int32_t index) {
    if (CIngameHudScreen* screen = LoadedHudScreen()) {
        screen->SetActiveControl(index);
    }
}

// Widget 23, the progress bar.
void CGameActionHud::StartProgress() {
    if (auto* bar = HudWidget<CHudSaveWrapBarWidget>(kProgressWidget)) {
        bar->Start();
    }
}

// Only the maximum is given here; later AddProgress calls pass amounts to add, not totals. The
// running amount is the widget's to keep, as nothing of it is stored in this class.
void CGameActionHud::ResetProgress(int32_t maximum) {
    if (auto* bar = HudWidget<CHudSaveWrapBarWidget>(kProgressWidget)) {
        bar->Reset(maximum);
    }
}

void CGameActionHud::AddProgress(int32_t amount) {
    if (auto* bar = HudWidget<CHudSaveWrapBarWidget>(kProgressWidget)) {
        bar->Add(amount);
    }
}

void CGameActionHud::SetProgressLabel(bool save) {
    if (auto* bar = HudWidget<CHudSaveWrapBarWidget>(kProgressWidget)) {
        bar->SetLabel(save);
    }
}

// Widget 36, the counter panel: its kind is the number of icons, its count
// the icons marked.
void CGameActionHud::ShowCounter(int32_t kind) {
    if (auto* counter = HudWidget<CHudLifeWidget>(kCounterWidget)) {
        counter->SetLives(kind);
    }
}

// The count is of icons marked as lost, not of those left: ShowCounter(5) followed by
// SetCounter(2) reaches the widget as five lives with two lost.
void CGameActionHud::SetCounter(int32_t count) {
    if (auto* counter = HudWidget<CHudLifeWidget>(kCounterWidget)) {
        counter->SetLost(count);
    }
}

// Widget 37 shows the tip's text with the skill its tap opens in the skill
// tree (a tip already up is kept).
void CGameActionHud::ShowSkillTips(const std::string& text, int32_t icon, int32_t kind) {
    if (auto* tips = HudWidget<CHudSkillTipWidget>(kSkillTipsWidget)) {
        tips->SetTip(text.c_str(), icon, kind);
    }
}

// Widget 15, the circle group.
void CGameActionHud::ResetHintWidget() {
    HudPanelResetHintWidget();
}

// --- The panels ---

CGameActionPanels& CGameActionPanels::Get() {
    static CGameActionPanels panels;
    return panels;
}

void CGameActionPanels::ShowMissionText(const std::string& text, int32_t timeMs, int32_t mode) {
    HudPanelShowMissionText(text, timeMs, mode);
}

void CGameActionPanels::HideMissionText() {
    HudPanelHideMissionText();
}

void CGameActionPanels::StopCutscene() {
    // The pointer is tested before IsPlaying, and Skip runs only while a cut-scene plays, so a
    // call at any other time has no effect.
    if (CCutsceneManager* cutscenes = CCutsceneManager::GetInstance();
        cutscenes != nullptr && cutscenes->IsPlaying()) {
        cutscenes->Skip();
    }
}

// A result of 0 does not tell a missing widget from a countdown that itself reports 0 remaining.
int32_t CGameActionPanels::CountdownRemaining() const {
    const auto* countdown = HudWidget<CHudCountdown>(kCountdownWidget);
    return countdown != nullptr ? countdown->GetRemaining() : 0;
}

void CGameActionPanels::ShowRatingMissBar(int32_t frame) {
    HudShowRatingMissResult(frame);
}

void CGameActionPanels::SetPhotoHighlight(bool on) {
    HudPanelSetPhotoHighlight(on);
}

void CGameActionPanels::SetBossBarStyle(int32_t style) {
    if (auto* bar = HudWidget<CHudBossHealthWidget>(kBossBarWidget)) {
        bar->SetType(style);
    }
}

void CGameActionPanels::SetQuickTimeValues(int32_t widget, int32_t first, int32_t second) {
    HudPanelSetQuickTimeValues(widget, first, second);
}

void CGameActionPanels::ShowMiniMapArea(int32_t area, const vertix::core::vector3df& centre,
                                        int32_t radius, int32_t value) {
    CHudMiniMap* miniMap = LoadedMiniMap();
    if (miniMap == nullptr) {
        return;
    }
    // The area number picks the shape, and other numbers do nothing. With radius 500 and value
    // 300, area 1 shows a circle of 500 and drops the 300, while area 2 shows a box 500 wide and
    // 300 high.
    if (area == 1) {
        miniMap->ShowCircleMask(centre, radius);
    } else if (area == 2) {
        miniMap->ShowBoxMask(centre, radius, value);
    }
}

// Takes the same area number that ShowMiniMapArea was given: hiding area 1 calls only the circle's
// hide and makes no call for the box.
void CGameActionPanels::HideMiniMapArea(int32_t area) {
    CHudMiniMap* miniMap = LoadedMiniMap();
    if (miniMap == nullptr) {
        return;
    }
    if (area == 1) {
        miniMap->HideCircleMask();
    } else if (area == 2) {
        miniMap->HideBoxMask();
    }
}

void CGameActionPanels::SetTrackedTarget(int32_t objectId, int32_t mode, bool mainLine) {
    if (CHudMiniMap* miniMap = LoadedMiniMap()) {
        miniMap->SetGuideTarget(objectId, mode, mainLine ? 1 : 0);
    }
}

void CGameActionPanels::ClearTrackedTarget() {
    if (CHudMiniMap* miniMap = LoadedMiniMap()) {
        miniMap->ClearGuideTarget();
    }
}

// The quest name is accepted for the interface and takes no part: object id and kind alone pick
// the marker, the same pair SetObjectMarker passes when it sets one.
void CGameActionPanels::RemoveMiniMapMarker(int32_t objectId, int32_t kind,
                                            const std::string& /*quest*/) {
    if (CHudMiniMap* miniMap = LoadedMiniMap()) {
        miniMap->RemoveTarget(objectId, kind);
    }
}

void CGameActionPanels::SetMiniMapLight(bool on) {
    if (CHudMiniMap* miniMap = LoadedMiniMap()) {
        on ? miniMap->ShowLight() : miniMap->HideLight();
    }
}

// --- The minimap's markers ---

CGameActionMiniMap& CGameActionMiniMap::Get() {
    static CGameActionMiniMap miniMap;
    return miniMap;
}

void CGameActionMiniMap::SetObjectMarker(int32_t objectId, int32_t kind, const std::string& name,
                                         const std::string& secondName, int32_t value) {
    if (CHudMiniMap* miniMap = LoadedMiniMap()) {
        miniMap->SetTarget(objectId, kind, name, secondName, value);
    }
}

// --- The named constants ---

CGameActionConstants& CGameActionConstants::Get() {
    static CGameActionConstants constants;
    return constants;
}

int32_t CGameActionConstants::GetEnumValue(const std::string& enumeration,
                                           const std::string& name) {
    // The leading :: is essential. Without it the name finds this member first, the C strings
    // convert back to std::string, and the method calls itself without end.
    return ::GetEnumValue(enumeration.c_str(), name.c_str());
}
