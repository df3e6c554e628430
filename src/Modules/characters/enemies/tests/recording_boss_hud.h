// The boss HUD of the bosses' tests: every call kept as a line of text and
// the save bar's shown state, as a HUD would hold it.
#pragma once

#include <string>
#include <vector>

#include "bosses/boss_hud.h"

// Turns HUD calls into lines of text in one shared log, in call order, so a test can compare exact
// strings and their sequence. The style and the save bar's shown flag are also kept as plain
// state, and code that asks about the bar gets the answer its own earlier calls produced.
class CRecordingBossHud : public IBossHud {
public:
    void SetBossBarStyle(int32_t value) override {
        style = value;
        log.push_back("BossBar.Style " + std::to_string(value));
    }
    void SetBossBarPercent(int32_t percent) override {
        log.push_back("BossBar.Percent " + std::to_string(percent));
    }
    void ShowBossWidget(bool show) override {
        log.push_back(show ? "BossWidget.Show" : "BossWidget.Hide");
    }
    void ShowSwipeWidget(int32_t direction, bool show) override {
        // Hiding drops the direction: (3, true) logs "Swipe.Show 3", (3, false) just "Swipe.Hide".
        log.push_back(show ? "Swipe.Show " + std::to_string(direction) : std::string("Swipe.Hide"));
    }
    void ShowSaveBar(int32_t hitPoints) override {
        saveBarShown = true;
        log.push_back("SaveBar.Show " + std::to_string(hitPoints));
    }
    void HideSaveBar() override {
        saveBarShown = false;
        log.push_back("SaveBar.Hide");
    }
    // The query leaves no line, so polling it doesn't disturb the logged sequence.
    bool IsSaveBarShown() const override { return saveBarShown; }
    void FellowCallWidget(const std::string& frame, int32_t countdownMs, bool show) override {
        if (!show) {
            log.push_back("FellowCall.Hide");
            return;
        }
        // A negative countdown is left out of the text, while zero is kept: frame "a" gives
        // "FellowCall a" for -1 and "FellowCall a 0" for 0.
        log.push_back("FellowCall " + frame +
                      (countdownMs >= 0 ? " " + std::to_string(countdownMs) : std::string()));
    }
    void SetArrowTarget(int32_t objectId, int32_t state) override {
        log.push_back("Arrow.Target " + std::to_string(objectId) + " " + std::to_string(state));
    }
    void ShowArrow(bool show) override { log.push_back(show ? "Arrow.Show" : "Arrow.Hide"); }
    void SetSightWidget(int32_t targetId, bool shown) override {
        log.push_back("Sight " + std::to_string(targetId) + (shown ? " shown" : " hidden"));
    }
    void HideSecondaryBar() override { log.push_back("SecondaryBar.Hide"); }
    void ShowQteArrow(int32_t timeLimitMs, int32_t direction) override {
        log.push_back("QteArrow " + std::to_string(timeLimitMs) + " " + std::to_string(direction));
    }

    std::vector<std::string> log;
    bool saveBarShown = false;
    int32_t style = 0;
};

// The tests' recorder, installed as the bosses' HUD whenever it is asked for.
inline CRecordingBossHud& RecordingBossHud() {
    // One instance lasts for the whole process, so its log, style and flag carry over between
    // callers until reset.
    static CRecordingBossHud recorder;
    // Runs on every call, not just the first, so the recorder takes over again if another HUD was
    // set in between.
    SetBossHud(&recorder);
    return recorder;
}
