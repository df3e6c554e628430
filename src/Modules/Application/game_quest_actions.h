// The game's answers to the graphs' quest, mission and script-object
// actions: they reach the quest manager's quests by name, the hero's talk
// state and facing, the quest's target, the speech bubble (widget 18) and
// the extra-object manager's script objects, the dialogue sounds and the
// quick-time panels. What has no widget or manager of its own yet (the
// camera's dialogue framing, the interaction control, the random quests'
// starters) is traced only. One instance each for the process; main thread
// only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class CQuestService;
class IActionQuests;
class IActionMissions;
class IActionScriptObjects;
class IActionHeroCare;
class IActionTutorials;
struct ActionServices;

IActionQuests& GameActionQuests();
IActionMissions& GameActionMissions();
IActionScriptObjects& GameActionScriptObjects();
// The hero's defeat reaches the quest manager's revive and respawn.
IActionHeroCare& GameActionHeroCare();
// The graphs' tutorial steps reach the game's tutorial manager (nothing
// while there is none).
IActionTutorials& GameActionTutorials();

// Every level run's graph services the game answers itself: the HUD and its
// panels, the minimap, the named constants, the quests, missions, script
// objects, the hero's defeat and the tutorial steps. The screen, media and
// hero services stay with the level that owns them.
void InstallGameActions(ActionServices& actions);

class CGameObject;
// A quest colour of "QuestConfig" group "QuestArg" (the ints NAME + "R",
// "G" and "B") as the object's silhouette of the given size, or the
// silhouette off. A missing channel reads as 0.
void ApplyQuestColour(CGameObject& object, bool on, const std::string& name, int32_t size);

// The level objects' quest catalogue: the quest manager's quests under
// their names, an entry of its own for any other name.
std::unique_ptr<CQuestService> MakeGameQuestCatalogue();
