// The skill tutorials' run: a macro's user event starts a board, an object
// of the graph objects (no model, not the object manager's) whose graph
// enters one of the tutorial's skill steps through the graphs' tutorial
// action (659), as a story graph would: 43 the HUD's skill tip, 53 the
// pause menu's skill button, 65 the skill reminder; the boards of the map's
// second tip (22) and of the combo tip (53 again, entered with the menu
// open) run only under the pause menu. From then on the run's
// graphs reach the tutorial manager; in the other runs no graph does, so
// their fights are not held by a tutorial panel.
#pragma once

#include <cstdint>

// The macro's user events of the boards: steps 43, 53, 65, 22 and the
// combo tip's 53.
constexpr int32_t kSkillTutorialEvents[5] = {1340, 1341, 1342, 1344, 1348};

// The board's step for a user event; -1 for any other event.
int32_t SkillTutorialStepOf(int32_t eventType);
// Starts the board of the event's step, with the HUD on top; false (and
// logged) when the step is none or the game has no graph objects.
bool StartDemoSkillTutorial(int32_t eventType);
