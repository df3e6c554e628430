// The game as the way-points and their walkers see it: the minimap's
// markers, the quest service that counts spawned enemies, the enemies'
// formations and route starts, and the scripted movement state's view of
// the way-point NPCs, enemies, way-points and the quest cars.
#pragma once

#include <cstdint>

class IWaypointHost;

// What the hero keeps for scripted moves, beside the hero: the flag a
// scripted move sets as it ends, and the treasure box the hero heads for
// ("mc_moveto_treasure_box"), -1 for none.
struct HeroScriptedMoves {
    bool arrived = false;
    int32_t treasureBoxId = -1;
};
HeroScriptedMoves& GameHeroScriptedMoves();

IWaypointHost& GameWaypointHost();

// Hands the way-point characters their host, the scripted movement state
// its route hooks and the gunman states the gun enemies' searches. Called
// once at start-up, after the quest manager.
void InstallWaypointHosts();
