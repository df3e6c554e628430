// The game's host of the level-loading screen, installed at start-up.
#pragma once

class ILevelLoadingHost;

ILevelLoadingHost& GameLevelLoadingHost();
