// The recording stand-in of the boss HUD and the installed services.
#include "bosses/boss_hud.h"

namespace {

// Null means no HUD is installed, and BossHud then falls back to the recorder. The pointer is not
// owned: whoever installs a HUD must keep it alive until another one, or null, replaces it.
IBossHud* gInstalledHud = nullptr;
IEnemyCreators* gCreators = nullptr;

}  // namespace

void CRecordingBossHud::SetBossBarStyle(int32_t value) {
    style = value;
    log.push_back("BossBar.Style " + std::to_string(value));
}

void CRecordingBossHud::SetBossBarPercent(int32_t percent) {
    log.push_back("BossBar.Percent " + std::to_string(percent));
}

void CRecordingBossHud::ShowBossWidget(bool show) {
    log.push_back(show ? "BossWidget.Show" : "BossWidget.Hide");
}

// The direction is logged only when showing; hiding writes the same entry whatever direction is
// passed.
void CRecordingBossHud::ShowSwipeWidget(int32_t direction, bool show) {
    log.push_back(show ? "Swipe.Show " + std::to_string(direction) : std::string("Swipe.Hide"));
}

void CRecordingBossHud::ShowSaveBar(int32_t hitPoints) {
    saveBarShown = true;
    log.push_back("SaveBar.Show " + std::to_string(hitPoints));
}

void CRecordingBossHud::HideSaveBar() {
    saveBarShown = false;
    log.push_back("SaveBar.Hide");
}

// A negative countdown is left out of the entry, while zero is written: frame "a" gives
// "FellowCall a 0" for 0 and "FellowCall a" for -1. Hiding ignores both the frame and the
// countdown.
void CRecordingBossHud::FellowCallWidget(const std::string& frame, int32_t countdownMs, bool show) {
    if (!show) {
        log.push_back("FellowCall.Hide");
        return;
    }
    log.push_back("FellowCall " + frame +
                  (countdownMs >= 0 ? " " + std::to_string(countdownMs) : std::string()));
}

void CRecordingBossHud::SetSightWidget(int32_t targetId, bool shown) {
    log.push_back("Sight " + std::to_string(targetId) + (shown ? " shown" : " hidden"));
}

void CRecordingBossHud::HideSecondaryBar() {
    log.push_back("SecondaryBar.Hide");
}

void CRecordingBossHud::ShowQteArrow(int32_t timeLimitMs, int32_t direction) {
    log.push_back("QteArrow " + std::to_string(timeLimitMs) + " " + std::to_string(direction));
}

CRecordingBossHud& RecordingBossHud() {
    // Built on the first call and then shared by every caller, so the log and the bar state carry
    // over between uses.
    static CRecordingBossHud recorder;
    return recorder;
}

IBossHud& BossHud() {
    return gInstalledHud != nullptr ? *gInstalledHud : RecordingBossHud();
}

void SetBossHud(IBossHud* hud) {
    gInstalledHud = hud;
}

// Unlike BossHud there is no fallback here: the result is null until creators are set, so callers
// must check it.
IEnemyCreators* EnemyCreators() {
    return gCreators;
}

void SetEnemyCreators(IEnemyCreators* creators) {
    gCreators = creators;
}

void CRecordingBossHud::SetArrowTarget(int32_t objectId, int32_t state) {
    log.push_back("Arrow.Target " + std::to_string(objectId) + " " + std::to_string(state));
}

void CRecordingBossHud::ShowArrow(bool show) {
    log.push_back(show ? "Arrow.Show" : "Arrow.Hide");
}
