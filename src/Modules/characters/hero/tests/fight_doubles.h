// The HUD and menus a fight reaches, for the hero's fight tests: widgets
// shown and hidden land on the widget table, trophies, the cash reply and
// the combo reward on a log; and the "MCCombatSettings" keys the fights
// read.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "hero_doubles.h"

class FightMenus : public TestMenus {
public:
    FightMenus(WidgetHud& widgets, TestLog& log) : widgets(widgets), log(log) {}
    void ShowWidget(int32_t index, bool) override { widgets.widgets[index].visible = 1; }
    void HideWidget(int32_t index, bool) override { widgets.widgets[index].visible = 0; }
    void AddTrophyProgress(int32_t trophy, int32_t value, bool add) override {
        log.push_back("trophy " + std::to_string(trophy) + " " + std::to_string(value) +
                      (add ? " add" : " set"));
    }
    WidgetHud& widgets;
    TestLog& log;
};

// With the combo counter (widget 0) the hits are counted on.
class FightHud : public WidgetHud {
public:
    explicit FightHud(TestLog& log) : log(log) {}
    CHudCombo* GetCombo() override { return &combo; }
    void HandleCashReply(const std::string& reply, int32_t code) override {
        log.push_back("hud.Cash " + std::to_string(code) + " " + reply.substr(0, reply.find('\n')));
    }
    void ShowComboReward(int32_t count, int32_t reward) override {
        log.push_back("hud.ComboReward " + std::to_string(count) + " " + std::to_string(reward));
    }
    CHudCombo combo;
    TestLog& log;
};

// Lock-on cones and distances, the switch limit, the engagement ranges and
// the enemy-found effect.
inline void AdoptFightSettings(CSettingsManager& settings) {
    auto table = std::make_unique<CParamGroupSet>();
    CParamBlock& lock = table->GetOrCreateGroup("CombatLockEnemy");
    for (const auto& [key, value] : {std::pair<const char*, float>{"LandLockAngle", 180.0f},
                                     {"AirLockAngle", 180.0f},
                                     {"AirEnemyLockAngle", 60.0f},
                                     {"LandPriorCheckDis", 600.0f},
                                     {"AirPriorCheckDis", 900.0f},
                                     {"LandChangeEnemyAngle", 60.0f},
                                     {"AirChangeEnemyAngle", 60.0f}}) {
        lock.SetFloat(FixedString128(key), value);
    }
    CParamBlock& info = table->GetOrCreateGroup("CombatInfo");
    info.SetFloat(FixedString128("ChangeLandEnemyLimitDis"), 1500.0f);
    info.SetFloat(FixedString128("LandEnemySearchRange"), 1000.0f);
    info.SetFloat(FixedString128("AirEnemySearchRange"), 2000.0f);
    CParamBlock& blur = table->GetOrCreateGroup("FindEnemyBlur");
    blur.SetInt(FixedString128("TwoBlurIntervalTimer"), 1000);
    blur.SetInt(FixedString128("SlowMotionFactor"), 30);
    blur.SetInt(FixedString128("SlowMotionTimer"), 600);
    blur.SetInt(FixedString128("BlurTimer"), 400);
    blur.SetFloat(FixedString128("BlurFactor"), 0.5f);
    settings.AdoptTable("MCCombatSettings", std::move(table));
}
