#include "game_action_hud.h"

#include "game_state.h"
#include "game_trace.h"
#include "hud_fade.h"
#include "hud_manager.h"
#include "hud_minimap.h"
#include "hud_tips.h"
#include "ingame_hud_screen.h"
#include "ingame_hud_state.h"
#include "state_machine.h"

namespace {

constexpr int32_t kVoiceTipsWidget = 1;

CIngameHudScreen* LoadedHudScreen() {
    hud::CIngameHudMenu* state = hud::CIngameHudMenu::GetInstance();
    return state != nullptr ? state->GetHudScreen() : nullptr;
}

CHudMiniMap* LoadedMiniMap() {
    CIngameHudScreen* screen = LoadedHudScreen();
    return screen != nullptr ? screen->GetMiniMap() : nullptr;
}

}  // namespace

CGameActionHud& CGameActionHud::Get() {
    static CGameActionHud hud;
    return hud;
}

void CGameActionHud::SetArrowTarget(int32_t objectId, int32_t state) {
    GameTrace("ActionHud.SetArrowTarget(%d, %d)", objectId, state);
}

void CGameActionHud::ShowSightArrow(bool shown) {
    GameTrace("ActionHud.ShowSightArrow(%d)", shown ? 1 : 0);
}

void CGameActionHud::SetSightTarget(int32_t objectId, bool flag) {
    GameTrace("ActionHud.SetSightTarget(%d, %d)", objectId, flag ? 1 : 0);
}

void CGameActionHud::SetSightExtraVisible(bool shown) {
    GameTrace("ActionHud.SetSightExtraVisible(%d)", shown ? 1 : 0);
}

void CGameActionHud::FlashMiniMapTarget(int32_t marker, int32_t list) {
    // List 0 is the hero's own marker, which never flashes.
    if (CHudMiniMap* miniMap = LoadedMiniMap(); miniMap != nullptr && list != 0) {
        miniMap->PlayTargetAnim(marker, list);
    }
}

void CGameActionHud::SetMiniMapTarget(int32_t objectId, int32_t list) {
    if (CHudMiniMap* miniMap = LoadedMiniMap()) {
        miniMap->SetTarget(objectId, list, std::string(), std::string(), 0);
    }
}

void CGameActionHud::RemoveMiniMapTarget(int32_t objectId, int32_t list) {
    if (CHudMiniMap* miniMap = LoadedMiniMap()) {
        miniMap->RemoveTarget(objectId, list);
    }
}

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
    tips->ClearAdvanceRequest();
    tips->Enqueue(name, text, ms);
}

void CGameActionHud::AppendTextList(const std::string& text) {
    GameTrace("ActionHud.AppendTextList(%s)", text.c_str());
}

void CGameActionHud::SetScoreValue(int32_t value) {
    GameTrace("ActionHud.SetScoreValue(%d)", value);
}

void CGameActionHud::SetActiveHudControl(int32_t index) {
    if (CIngameHudScreen* screen = LoadedHudScreen()) {
        screen->SetActiveControl(index);
    }
}

void CGameActionHud::StartProgress() {
    GameTrace("ActionHud.StartProgress");
}

void CGameActionHud::ResetProgress(int32_t maximum) {
    GameTrace("ActionHud.ResetProgress(%d)", maximum);
}

void CGameActionHud::AddProgress(int32_t amount) {
    GameTrace("ActionHud.AddProgress(%d)", amount);
}

void CGameActionHud::SetProgressLabel(bool save) {
    GameTrace("ActionHud.SetProgressLabel(%d)", save ? 1 : 0);
}

void CGameActionHud::ShowCounter(int32_t kind) {
    GameTrace("ActionHud.ShowCounter(%d)", kind);
}

void CGameActionHud::SetCounter(int32_t count) {
    GameTrace("ActionHud.SetCounter(%d)", count);
}

void CGameActionHud::ShowSkillTips(const std::string& text, int32_t icon, int32_t kind) {
    GameTrace("ActionHud.ShowSkillTips(%s, %d, %d)", text.c_str(), icon, kind);
}

void CGameActionHud::ResetHintWidget() {
    GameTrace("ActionHud.ResetHintWidget");
}
