// The game's side of the arena event mode: the world the arena manager
// reaches the tables, the hero, the level's objects, the HUD and the online
// manager through.
#pragma once

#include <cstdint>

class IArenaWorld;

// The game's arena world; it lives as long as the process.
IArenaWorld& GameArenaWorld();

// Walks the running match's engaged wave enemies toward the hero's
// formation, once a frame after the arena's own update.
void UpdateGameArenaEnemies(int32_t ms);
