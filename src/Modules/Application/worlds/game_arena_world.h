// The game's side of the arena event mode: the world the arena manager
// reaches the tables, the hero, the level's objects, the HUD and the online
// manager through.
#pragma once

#include <cstdint>

class IArenaWorld;

// The game's arena world; it lives as long as the process.
IArenaWorld& GameArenaWorld();

// Once a frame after the arena's own update: tells of the hero's fall in a
// running match and walks its engaged wave enemies toward the hero's
// formation.
void UpdateGameArenaEnemies(int32_t ms);
class CEnemy;
// An engaged enemy whose graph runs walks to its key point, or runs at its
// target while it holds the attack token (no enemy state walks the
// navigation mesh yet); false for any other enemy.
bool MoveEngagedEnemy(CEnemy& enemy, int32_t ms);
