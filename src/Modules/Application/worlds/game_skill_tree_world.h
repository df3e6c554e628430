// The game's side of the skill tree (ISkillTreeWorld) and of the options
// screen (IOptionsWorld): the skill manager's levels and texts, the store
// entries and coin purchases of the shop's world, the tutorial manager, the
// sound groups, the save's settings and the online services. Installed
// with the other menus' worlds. Main thread only.
#pragma once

#include <cstdint>

struct COnlineResponse;
struct OptionsSocialAnswer;

void InstallGameSkillTree();
void UninstallGameSkillTree();
void InstallGameOptions();
void UninstallGameOptions();
// What the options screen is told of a session request's answer: the
// answer as it came, but a redeem answered with no JSON object fails.
OptionsSocialAnswer GameOptionsAnswerOf(int32_t opcode, const COnlineResponse& reply);
