// The game's side of the HUD panels' seams: the quick-time panels, tutorial
// panels and pictures, mission text, mails, notices and the popups that
// hold play reach the game's managers through hooks the HUD library
// declares, and the game's callers (the behaviour graphs' services, the
// bosses, the in-game HUD state's panel calls) reach the panels through the
// routes below. Everything here runs on the main thread and answers quietly
// without a HUD.
#pragma once

#include <cstdint>
#include <string>

struct HudWidgetState;
struct MailNotice;
namespace hud {
enum class EHudPanelCall;
}

// Installs every hook of the panels (the tutorial, popups, mails, notices,
// mission text and sights, replacing what was installed); the
// remove puts the quiet defaults back.
void InstallHudPanelHooks();
void RemoveHudPanelHooks();
// Once a frame before the HUD's update: the store's answer to a revive
// purchase started the frame before (one item credited on success).
void UpdateHudPanelHooks();

// Copies the panels' outcomes into the widget states the graph conditions
// read: succeeded, failed and finished of each quick-time panel, the circle
// count of widget 30 and the swipe count of 33, the circle group's two
// bytes and the mail answer as widget 29's text. `stateOf` answers the
// state of a table index, or none.
using HudStateLookup = HudWidgetState* (*)(int32_t index, void* user);
void WriteHudPanelStates(HudStateLookup stateOf, void* user);

// The hero applies a consumable the HUD used (the item table's record
// gives its effect); nothing without a hero.
void HudHeroUseConsumable(const char* item, int32_t amount);

// The behaviour graphs' services.
void HudPanelSetQuickTimeValues(int32_t widget, int32_t first, int32_t second);
void HudPanelResetHintWidget();
void HudPanelAppendTextList(const std::string& text);
void HudPanelShowPromptText(const std::string& section, const std::string& key, int32_t duration);
void HudPanelShowTutorialPopup(int32_t kind, const std::string& text);
void HudPanelSetPhotoHighlight(bool on);
void HudPanelShowMissionText(const std::string& text, int32_t timeMs, int32_t mode);
void HudPanelHideMissionText();
void HudPanelPostMail(const MailNotice& notice);
void HudPanelRemoveMail(int32_t sender);
// The in-game HUD state's panel calls of these panels (revive, mission
// failed, the camera's); false for a call of another panel.
bool HandleHudPanelCall(hud::EHudPanelCall call, int32_t number, const char* text);

// The bosses' quick-time arrow (widget 27), for the boss HUD's bridge: the
// swipe widget is the arrow, display only, in the boss's direction (0
// down, 1 up, 2 right, 3 left); the quick-time arrow is judged within its
// time limit.
void HudPanelShowSwipeWidget(int32_t direction, bool show);
void HudPanelShowQteArrow(int32_t timeLimitMs, int32_t direction);
