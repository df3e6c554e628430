// The game's side of the store manager (`IShopHost`, src/Modules/shop): its
// files through the game's file system, the device and session facts, the
// screens and system popups, the save game's key/value section, the economy
// and trophies, and the offline offers (the import of the bundle's
// "items.json") and the coin-purchase service over the save. The game has
// no store server: the host reports the store's
// login finished in local-catalogue mode and the store unreachable, so a
// refresh builds the shop from the bundled "IapLocalData.json". Main thread
// only.
#pragma once

#include <string>

class IShopHost;

IShopHost& GameShopHost();

// Makes the store manager over the game's host unless one exists (the
// application delegate makes it at launch).
void CreateGameStore();
// The store run (--store): the store is on the services (its catalogue from
// "get_product_list", its purchases through the App Store stand-in and the
// e-commerce service) and its login follows the server session. Set before
// the game starts.
void SetGameStoreRun(bool on);
bool IsGameStoreRun();
// The coin store asks for the catalogue as it opens: in the store run, where
// the catalogue may still be on its way, it is shown the packs on the first
// frame it is the top screen with the store ready.
void RequestGameCoinOffer();
// Makes the store manager if the application delegate has not, loads its
// four data files and starts its refresh as the finished store login does.
void StartGameStore();
// Runs the store manager's frame; the first time its refresh makes the store
// ready, prints each shop tab's items in listing order and the coin balance
// as "[store]" lines.
void UpdateGameStore();
// The "[store]" lines of the shop tabs as they are now (without a line end
// each), for the log and tests.
std::string DescribeGameStoreTabs();
