// The game's side of the quest guide arrow: the screen, the HUD's markers
// and distance label, the scene's camera and the texts it reads.
#pragma once

class IQuestArrowServices;

IQuestArrowServices& GameArrowServices();
// The arrow reads the game from then on; uninstalled it reads nothing.
void InstallGameArrowServices();
void UninstallGameArrowServices();
