// The game's side of the shop (IShopWorld): its entries made from the store
// manager's catalogue, coin purchases against the save, the tracking codes
// and the economy's coins. Installed with the other menus' worlds. Main
// thread only.
#pragma once

#include <cstdint>
#include <string>

class IShopWorld;

IShopWorld& GameShopWorld();
// The shop's tutorial waits at step 39 for a purchase's answer: whether the
// tutorial manager runs that step, and the answer (3 bought, 2 not) handed to
// the shop on top.
bool ShopTutorialAtStep(int32_t step);
void SetShopTutorialPurchaseResult(int32_t result);
// Buys the entry of that name the shop last listed: 0 bought, -10000 for a
// name it does not list, another negative code when refused.
int32_t GameShopBuy(const std::string& name);
// The offline offers' sale of the items row: an item of the items tab has a
// billing discount in the imported catalogue.
bool HasActiveOfflineSale();
// The store's offline catalogue of the demo ("items.json", ordered by the
// store manager's "ShopItemPriority.json"), read from the game's archives and
// imported into the store manager by the catalogue loader, which runs every
// frame; a file that is missing or damaged leaves it empty (logged). The
// store manager's refresh asks for the import again (the offline offers) and
// waits until it is done.
void StartGameCatalogue();
void UpdateGameCatalogue();
void StopGameCatalogue();
void RestartGameCatalogueImport();
bool IsGameCatalogueImportDone();
// The offline catalogue's sale end date, empty without one.
std::string GameCatalogueSaleEndDate();
void InstallGameShop();
void UninstallGameShop();
