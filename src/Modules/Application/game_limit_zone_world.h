// The game as the limit zones see it: the object manager makes and finds
// their walls, the motion components give the hero's size and scale the
// walls' shapes, and the scene builds the zones' visuals.
#pragma once

class ILimitZoneHost;

ILimitZoneHost& GameLimitZoneHost();

// Hands the zones the game's host.
void InstallLimitZones();
