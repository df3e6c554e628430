// The daily goal in the game: the manager's host (the online session's
// clock and requests 40 and 42, the quest chapter, trophies, texts, the HUD's
// progress line and reward panel, the worn suit, the progress section's
// daily fields), the daily goals screen's source over the manager, and the
// mission protocol's view of the day's goal.
#pragma once

class CSaveManager;
class CQuestManager;
class IDailyGoalsSource;
class IDailyQuestHost;

IDailyQuestHost& GameDailyHost();
IDailyGoalsSource& GameDailyGoalsSource();

// Gives the manager its host and the progress section's daily fields after
// a reset and a load.
void InstallDailyQuests(CSaveManager& save);
// The quest manager's mission request counts the day's goal.
void InstallMissionDailyGoal(CQuestManager& quests);
