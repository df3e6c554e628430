// The game as the way-points and their walkers see it: the minimap's
// markers, the quest service that counts spawned enemies, the enemies'
// formations and route starts, and the scripted movement state's view of
// the way-point NPCs, enemies, way-points and the quest cars.
#pragma once

class IWaypointHost;

IWaypointHost& GameWaypointHost();

// Hands the way-point characters their host, the scripted movement state
// its route hooks and the gunman states the gun enemies' searches. Called
// once at start-up, after the quest manager.
void InstallWaypointHosts();
