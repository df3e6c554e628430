// The game's side of the quest guide arrow: the screen, the HUD's markers
// and distance label, the scene's camera and the texts it reads.
#pragma once

class IQuestArrowServices;

IQuestArrowServices& GameArrowServices();
// The arrow reads the game from then on; uninstalled it reads nothing.
void InstallGameArrowServices();
void UninstallGameArrowServices();
// Writes the running quest's target and its arrow icon into the in-game
// screen on top (a side mission's icon is 1, any other quest's 0); nothing
// without that screen.
void PublishQuestTargetToHud();
