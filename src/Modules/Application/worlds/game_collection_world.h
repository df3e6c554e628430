// The world collections in the game: the manager made with the game as its
// host (trophies, texts, HUD, quests, minimap, save slots, world objects
// and the hero), and the profile section's collection lists kept in step
// with it.
#pragma once

class CSaveManager;
class IWorldCollectionHost;

// The game as the world collections see it.
IWorldCollectionHost& GameCollectionHost();

// Makes the game's world collection manager (it reads "WorldCollection.bin").
void CreateWorldCollections();
// The profile section hands its five collection lists to the manager after
// a reset and a load; a reset also clears the shard counts.
void InstallCollectionSave(CSaveManager& save);
