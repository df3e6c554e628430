// The game's side of the arena event mode: the world the arena manager
// reaches the tables, the hero, the level's objects, the HUD and the online
// manager through.
#pragma once

class IArenaWorld;

// The game's arena world; it lives as long as the process.
IArenaWorld& GameArenaWorld();
