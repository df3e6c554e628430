// The game's answers to the online session's utilities (session_utilities.h):
// its screens, quests, text and store. Installed while the managers exist.
#pragma once

void InstallGameSessionFacts();
void RemoveGameSessionFacts();
