// The game's side of the combat and status widgets: what they ask of the
// world (objects, the camera's projection, the economy, the tutorial, the
// quest system), the slow-motion rate, and bridges that turn the calls the
// hero, the bosses and the graphs make through the object and boss HUD
// interfaces into the real widgets of the HUD manager. The application
// installs them once the HUD exists; every bridge does nothing while the
// HUD or its widget is missing. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "object_services.h"

// Installs the world, the time-scale query, the hero's hit points, height
// and super state, and the boss HUD bridge (which keeps the recorder's
// lines, so the traces read as before); Remove puts the empty world and
// the recorder back.
void InstallHudCombatHooks();
void RemoveHudCombatHooks();
// The in-game screen's hold on its touch controls while the reward panel
// is up (its modal-panel flag); without one the controls stay free.
void SetHudControlsBlocker(void (*blocker)(bool blocked));

// The hero's hit-point ring (widget 21).
class CHudRingBar final : public CHudBar {
public:
    void SetPercent(int32_t percent, int32_t newFullLength) override;
    void PlayHealAnimation() override;
};

// The super-energy gauge (widget 6): the fields follow the widget, at each
// credit and once a frame (SyncHudCombatBridges), so the hero's super-state
// condition sees the state end when the gauge drains.
class CHudGaugeBridge final : public CHudSuperGauge {
public:
    CHudGaugeBridge();
    ~CHudGaugeBridge() override;
    CHudGaugeBridge(const CHudGaugeBridge&) = delete;
    CHudGaugeBridge& operator=(const CHudGaugeBridge&) = delete;
    void AddEnergy(int32_t amount, int32_t unused) override;
    void Follow();
};

// The first finishing prompt (widget 12, "Up1") as the objects' HUD table
// holds it: the hero's finisher action shows and hides it by its shown
// byte and reads the taps' progress from its gauge value. Once a frame,
// after the HUD's update, a show or hide the world asked since the last
// frame reaches the widget, then the state takes the widget's shown state
// and progress.
class CHudFinishMeterBridge {
public:
    CHudFinishMeterBridge();
    ~CHudFinishMeterBridge();
    CHudFinishMeterBridge(const CHudFinishMeterBridge&) = delete;
    CHudFinishMeterBridge& operator=(const CHudFinishMeterBridge&) = delete;
    void Sync();

    HudWidgetState state;

private:
    uint8_t mWrittenVisible = 0;
};

// The grapple sight (widget 17) as the objects' HUD table holds it: shown
// while the widget is (from its Init on), and its first flag the sight
// button's pressed-this-update, the tap over the aimed dock point that the
// hero's dock aim reads. Follows the widget once a frame; without the
// widget the state is hidden and untapped.
class CHudSightBridge {
public:
    CHudSightBridge();
    ~CHudSightBridge();
    CHudSightBridge(const CHudSightBridge&) = delete;
    CHudSightBridge& operator=(const CHudSightBridge&) = delete;
    void Sync();

    HudWidgetState state;
};

// Once a frame, after the HUD's update and before the world's objects run:
// every live gauge, finishing-prompt and sight bridge follows its widget.
void SyncHudCombatBridges();

// The combo counter (widget 0).
class CHudComboBridge final : public CHudCombo {
public:
    void AddHits(int32_t count) override;
    void ShowHitNumber(int32_t number) override;
    void SetVisible(bool on, bool animated) override;
};

// The rescue fight's red bar (widget 46): a start always restarts, the
// wave's end pauses, all infected finishes and hiding closes.
class CHudEnergyBarBridge final : public CHudEnergyBar {
public:
    void Start(int32_t timeMs, bool restart) override;
    void SetSavedTotal(int32_t count) override;
    void SetInfectedTotal(int32_t count) override;
    void EndWave() override;
    void AllInfected() override;
    void Hide() override;
};

// What the menu service's fight calls reach: the combo clock's freeze, the
// gang-war counter (widget 51) and the fight-rating panel (widget 7).
void HudSetComboFrozen(bool frozen);
void HudStartGangWarCounter(int32_t timeMs, int32_t count, int32_t total);
void HudSetGangWarCount(int32_t count);
void HudShowFightRatingScore(int32_t score);
// The rating's miss bar at the frame of that result (a ring's pass grade).
void HudShowRatingMissResult(int32_t result);
void HudShowFightRatingLabel();
