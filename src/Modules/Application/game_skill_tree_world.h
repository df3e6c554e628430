// The game's side of the skill tree (ISkillTreeWorld) and of the options
// screen (IOptionsWorld): the skill manager's levels and texts, the store
// entries and coin purchases of the shop's world, the tutorial manager, the
// sound groups, the save's settings and the online services. Installed
// with the other menus' worlds. Main thread only.
#pragma once

void InstallGameSkillTree();
void UninstallGameSkillTree();
void InstallGameOptions();
void UninstallGameOptions();
