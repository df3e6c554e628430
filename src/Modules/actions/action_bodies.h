// The action bodies of combat and the hero's state, sound, music and screen
// effects, quests and missions, and the HUD, registered into the base
// object's action table, and what they share.
#pragma once

#include <cstdint>
#include <string>

class CGameObject;
class IHudTipLines;
class CMainCharacter;
class IMenuService;
struct ActionServices;

// The action services of the object manager's record; null when there is
// no manager or no record.
ActionServices* GetActionServices();
// The menus of the object services, or null.
IMenuService* ActionMenus();
// The HUD's tips widget (widget 18), or null.
IHudTipLines* ActionTips();
// The localised text of a section and key; the key itself while no text
// manager exists.
std::string ActionText(const std::string& section, const std::string& key);
