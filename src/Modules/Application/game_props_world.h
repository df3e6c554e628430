// The game as the mission props see it: the object manager makes and finds
// the limit zones' walls and the wrecks, the motion components give the
// hero's size and scale the walls' shapes, the scene builds the zones'
// visuals, and the minimap shows the props' markers and the rings'; the
// givers' offers go by the HUD's mail.
#pragma once

class ILimitZoneHost;
class IMissionPropHost;
class IRingHost;
class IRandomQuestGiverHost;
class ILaunchPointHost;

ILimitZoneHost& GameLimitZoneHost();
IMissionPropHost& GameMissionPropHost();
IRingHost& GameRingHost();
IRandomQuestGiverHost& GameRandomQuestGiverHost();
ILaunchPointHost& GameLaunchPointHost();

// Hands the limit zones and the mission props the game's hosts.
void InstallPropHosts();
