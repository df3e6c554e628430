// The game's side of the progression managers: what the skills, the item
// use and the tutorial ask of the game (its worlds), the store manager as the
// item manager's store and the save game's two stock documents ("_inventory"
// the named goods, "_go" the game objects) as its stock.
#pragma once

#include <string>

// Installs the worlds, the store and the stock on the managers that exist;
// the remove takes them off again. Main thread only.
void InstallProgressionHooks();
void RemoveProgressionHooks();

// Once the save game has loaded: the tutorials it records as finished join
// the tutorial manager's bits (a tutorial finished before stays finished),
// and from then on every change of the bits is saved. Each frame before the
// tutorial's update; nothing after the first time.
void SyncTutorialWithSave();

// Takes the saved stock documents into the store manager, sets every
// product's owned count from them and reports the suits owned to the
// skills. Answers the number of suits; 0 without a store.
int RefreshShopItemCounts();

// Credits `amount` of the product to the saved stock its storage kind names
// and saves that at once, then brings the store's counts in step. False (and
// nothing credited) without a store, a save or a product with a server index.
bool CreditShopItem(const std::string& product, int amount);
