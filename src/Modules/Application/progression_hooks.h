// The game's side of the progression managers: what the skills, the item
// use and the tutorial ask of the game (its worlds), the store manager as the
// item manager's store and the save game's two stock documents ("_inventory"
// the named goods, "_go" the game objects) as its stock.
#pragma once

#include <functional>
#include <string>

// Installs the worlds, the store and the stock on the managers that exist;
// the remove takes them off again. Main thread only.
void InstallProgressionHooks();
void RemoveProgressionHooks();

class CSaveManager;
class CSkillManager;
class IItemManager;
class ICombatSkills;

// The save's side of the managers: the user data's skill levels ("_sk"),
// experience ("xp"), coins and stock ("_inventory", "_go") reach the skills,
// the economy and the store; the skills section's counter is the worn suit
// and the tutorial section's bits are the completion word, replaced by
// every load (a cloud copy's too) and saved once the section has loaded.
// `reloadHeroSkills` reads the hero skills' table again before the stored
// levels apply (the device's "MCSkillData.bin" when empty).
void InstallProgressionSave(CSaveManager& save,
                            std::function<void(CSkillManager&)> reloadHeroSkills = {});

// The objects' item service over the item manager and the store; the
// level that builds the objects' services hands it to them.
IItemManager* GameHeroItems();

// The objects' combat view of the skill manager's current suit: its id, its
// factors on the hero's hits and hit points and, for any suit but the
// normal one (which keeps the hero's own model), its model.
ICombatSkills* GameCombatSkills();

// Takes the saved stock documents into the store manager, sets every
// product's owned count from them and reports the suits owned to the
// skills. Answers the number of suits; 0 without a store.
int RefreshShopItemCounts();

// Credits `amount` of the product to the saved stock its storage kind names
// and saves that at once, then brings the store's counts in step. False (and
// nothing credited) without a store, a save or a product with a server index.
bool CreditShopItem(const std::string& product, int amount);
