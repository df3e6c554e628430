// The game's side of the pause menu and the menus it leads to: what the
// pause menu, its map, the events hub and the collectibles ask of the
// running game (IIngameMenuWorld), the coin store's catalogue
// (IOnlineStoreSource), the link navigation's chapter and waiting popup
// (ILinkNavigationWorld), the results screen's music, capture, files and
// social requests (IResultsWorld) and the maker of the menus whose classes
// live in this library. Installed with the HUD's worlds once the managers
// exist, removed before they go. Main thread only.
#pragma once

#include <cstdint>

#include "screen_factory.h"

class CMenuBase;

// The menus of the screen types the menu library cannot make itself (the
// main menu); null for the types that have no class yet.
CMenuBase* MakeGameScreen(int32_t type, const ScreenArguments& arguments);

void InstallGameMenus();
void UninstallGameMenus();

// The results screen's world the game installs, for the tests.
class IResultsWorld;
IResultsWorld& GameResultsWorld();
