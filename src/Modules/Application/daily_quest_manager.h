// The daily-quest manager as the daily goals need it: the day's points and
// the four milestones with their rewards (from the settings group
// "DailyGoals" of "QuestConfig" until the quest server sends a day), the
// activated flag and the first activation kept in the profile section, the
// day's reset and the view the daily-goals panel shows. It is the panel's
// source. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "daily_goals_menu.h"

// A row of the daily-quest table: the goal id ("e" and its number), a column
// that must not be empty, a text of the goal's panel, and the "UI" text ids
// of the goal's title, the reward panel's title and the HUD progress line.
using DailyGoalConfigRow = std::array<std::string, 6>;

class CDailyQuestManager final : public IDailyGoalsSource {
public:
    static CDailyQuestManager& GetInstance();

    // Reads the day from the settings (missing entries stay 0 or empty).
    void LoadDay();
    // Reads the goal texts of "DailyQuestConfig.csv" (a header row, then one
    // row a goal; a row without its second column is left out, a later row
    // of the same id replaces an earlier one). Without the file the table
    // stays empty and the goals go without their texts.
    bool LoadConfig(const char* fileName = "DailyQuestConfig.csv");
    void ParseConfig(std::string_view text);
    // The row of a goal id, null when the table has none.
    const DailyGoalConfigRow* FindConfig(const std::string& goalId) const;
    size_t ConfigCount() const { return mConfig.size(); }
    // A new server day (by its day of the year) resets the day.
    void RefreshDay(int64_t serverSeconds);
    void ResetDay();
    int32_t Points() const { return mPoints; }
    int64_t ActivationTimeOfDay() const { return mActivationTime; }

    // IDailyGoalsSource
    void SetMilestonePositions(int32_t first, int32_t second, int32_t third) override;
    DailyGoalsView GetView() override;
    bool IsActivated() override;
    void SetActivated(bool activated) override;
    bool FirstActivationDone() override;
    void MarkFirstActivation() override;
    void PlaySound(const char* name) override;
    CMenuBase* MakeMainMenu() override;
    CMenuBase* MakePauseMenu() override;

    // The bar's place (0 to 100) of `points` for milestones at `needed`
    // points and bar segments of `segments` percent.
    static int32_t BarPercent(int32_t points, const int32_t needed[4], const int32_t segments[4]);

private:
    int32_t mPoints = 0;
    int32_t mNeeded[4] = {};
    int32_t mRewards[4] = {};
    std::string mIcons[4];
    std::string mHeroIcon;
    std::string mTitleId;
    std::string mDescriptionId;
    int32_t mSegments[4] = {8, 24, 32, 36};
    int64_t mDayOfYear = -1;
    int64_t mActivationTime = 0;
    std::map<std::string, DailyGoalConfigRow> mConfig;
};
