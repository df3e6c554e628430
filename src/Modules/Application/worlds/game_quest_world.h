// The world and HUD the game gives its quests: the hero, the object
// manager's objects, the HUD's mission text, the localised texts, the guide
// arrow, the arena and the daily quests.
#pragma once

#include <cstdint>

class CQuestManager;
class IHudTipLines;

// Installs the game's quest world on the manager; the world lives until the
// program ends.
void InstallQuestWorld(CQuestManager& quests);
// Installs the game's side of the mission flow (HUD widgets, trophies, the
// hero's hit points and the reward screens) and the reward grants' hooks.
void InstallMissionWorld(CQuestManager& quests);
// At load: the trophies a booked mission still owes (its payout cut off by
// the end of the game) are reported now.
void PayOwedMissionTrophies();

// The mission-object flag of a live object (set while the current objective
// names it); an id whose object is gone, or made anew, has none.
void SetMissionObjectFlag(int32_t id, bool on);
bool HasMissionObjectFlag(int32_t id);

// Widget 18, the quest speech bubble, as graph actions and objects reach the
// HUD's line widgets.
IHudTipLines* QuestDialogLines();

// At level creation: the manager's first set-up and the quest records of
// the level's quest file, which register the level's quests.
void LoadLevelQuestSettings();
// At level creation, after those: the random street missions' pool and
// the game's side of their generator (game_random_quests.cpp).
void LoadLevelRandomQuests(CQuestManager& quests);
// Every frame before the objects: the running street mission's engaged
// enemies close in on the hero, and the hero's fall during a running quest
// (outside the arena, which takes its own) is the quest's defeat, once a
// fall.
void UpdateGameStreetMissions(int32_t ms);
