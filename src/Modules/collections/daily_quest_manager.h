// The daily goal: one goal a day chosen by the game server (request 40), a
// counter of the actions the server counts for it, its stages with their
// rewards, the accepted state and the day's reset at the UTC day change and
// in the midnight window. Each stage reached pays its reward once and is
// reported to the server (request 42). The manager also builds the daily
// goals panel and answers the small queries of the menus and the mission
// protocol.
//
// One instance, made at first use and kept to the process's end. It reaches
// the game through its host (server clock, requests, texts, HUD, save) and
// the item manager's catalogue and stock. Main thread only: the requests'
// answers arrive through the online manager's finished list.
#pragma once

#include <json/value.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "reward_list.h"

struct DailyGoalStage {
    int32_t threshold = 0;
    // A catalogue item's name, "cash" for coins, empty for nothing.
    std::string rewardName;
    int32_t amount = 0;

    friend bool operator==(const DailyGoalStage&, const DailyGoalStage&) = default;
};

// A row of "DailyQuestConfig.csv": the goal id ("e" and its number), a column
// that must not be empty, a text of the panel, and the "UI" text ids of the
// goal's title, the reward panel's title and the HUD progress line.
using DailyGoalConfigRow = std::array<std::string, 6>;

// What the daily goals screen shows: four stages of the goal (a window of
// the list) on a bar with its fill.
struct DailyGoalPanel {
    std::array<bool, 4> reached{};
    std::array<int32_t, 4> thresholds{};
    std::array<int32_t, 4> amounts{};
    int32_t secondsToMidnight = 0;
    int32_t fill = 0;
    int32_t progress = 0;
    std::string header;
    std::string headerSection;
    std::string text2;
    std::string title;
    std::array<std::string, 4> rewardNames;
};

// The daily fields of the save game's progress section.
struct DailySaveFields {
    static constexpr int32_t kStageSlots = 8;
    bool accepted = false;
    int32_t dayOfYear = 0;
    // -1 for no goal.
    int32_t goalNumber = -1;
    int32_t progress = 0;
    int32_t rqi = 0;
    int32_t rrm = 0;
    // A threshold of 0 ends the list.
    std::array<int32_t, kStageSlots> thresholds{};
    // 81 for coins, 0 for a name the catalogue does not know.
    std::array<int32_t, kStageSlots> rewardIds{};
    std::array<int32_t, kStageSlots> amounts{};

    friend bool operator==(const DailySaveFields&, const DailySaveFields&) = default;
};

// What the reward panel shows of a stage paid.
struct DailyRewardNotice {
    std::string section;
    std::string titleId;
    std::string rewardName;
    int32_t amount = 0;
    int32_t threshold = 0;
    int32_t bonus = 0;
};

constexpr int32_t kDailyCoinRewardId = 81;
constexpr int32_t kDailyTrophyFirstCount = 8;
constexpr int32_t kDailyResultNoGoals = -20002;

// The game as the daily goal sees it.
class IDailyQuestHost {
public:
    using Reply = std::function<void(int32_t result, const Json::Value& answer)>;
    virtual ~IDailyQuestHost() = default;
    // Seconds since 1970 (UTC) on the server's clock.
    virtual int64_t GetServerTime() = 0;
    virtual int32_t GetChapter() = 0;
    // The events screen's daily-goal button.
    virtual void RefreshEventsButton() = 0;
    // Requests 40 and 42; each reply runs once on the main thread on a later
    // frame.
    virtual void RequestDailyGoals(int32_t chapter, Reply reply) = 0;
    virtual void ReportDailyGoalStage(Reply reply) = 0;
    virtual void AddTrophyProgress(int32_t trophy, int32_t value, bool add) = 0;
    // The text of an id, or the id itself when there is none.
    virtual std::string GetText(const std::string& section, const std::string& id) = 0;
    virtual void ShowMissionText(const std::string& text, int32_t durationMs, int32_t style) = 0;
    // The worn suit's index.
    virtual int32_t GetCurrentSuit() = 0;
    virtual void ShowRewardPanel(const DailyRewardNotice& notice) = 0;
    // Writes the fields into the progress section and saves the section.
    virtual void SaveDaily(const DailySaveFields& fields) = 0;
};

class DailyGoal {
public:
    // The index of the first stage above `progress`, the last stage when
    // none is, -1 without stages.
    int32_t CurrentStage(int32_t value) const;
    int32_t GoalNumber() const;
    void WriteToSave(DailySaveFields& fields) const;
    DailyGoalPanel BuildPanel(const std::map<std::string, DailyGoalConfigRow>& config) const;
    // Fill of the bar for a window starting at stage `start`.
    int32_t Fill(int32_t start) const;

    std::vector<DailyGoalStage> stages;
    int32_t progress = 0;
    std::string id;
    int32_t reportedStage = 0;
    std::array<int32_t, 4> barWidths{8, 24, 32, 36};
};

class CDailyQuestManager {
public:
    static constexpr const char* kConfigFile = "DailyQuestConfig.csv";
    // The key-map document of the stock that keeps the stages paid today,
    // written in the same save as the reward itself.
    static constexpr const char* kReceiptDocument = "_dgr";
    static constexpr int32_t kNoThreshold = 999999;
    // How long an unanswered goal request keeps the next one back.
    static constexpr int64_t kRequestWaitSeconds = 60;

    static CDailyQuestManager& GetInstance();
    CDailyQuestManager() = default;
    CDailyQuestManager(const CDailyQuestManager&) = delete;
    CDailyQuestManager& operator=(const CDailyQuestManager&) = delete;

    // Without a host the manager counts nothing and sends nothing.
    void SetHost(IDailyQuestHost* host) { mHost = host; }

    // Reads the table through the framework's file system; false (and an
    // empty table) when it cannot be opened.
    bool LoadConfig(const char* fileName = kConfigFile);
    void ParseConfig(std::string_view text);
    const DailyGoalConfigRow* FindConfig(const std::string& goalId) const;
    size_t ConfigCount() const { return mConfig.size(); }

    void CheckDay();
    void CheckMidnightReset();
    void AddProgress(int32_t n);
    void SetAccepted(bool flag);
    void Reset();
    void LoadFromSave(const DailySaveFields& fields);
    void OnDailyGoalsAnswer(int32_t code, const Json::Value& answer);
    void OnStageReported(int32_t stage, int32_t result);
    void OnEnemyDefeated(int32_t /*enemyType*/, int32_t /*count*/) {}
    void OnRandomQuestCompleted(int32_t /*kind*/) {}

    int32_t GetCount() const { return mAccepted ? 1 : 0; }
    int32_t GetRqi() const { return mRqi; }
    int32_t GetRrm() const { return mRrm; }
    bool HasGoal() const { return !mGoal.id.empty(); }
    std::string GetGoalId() const { return mGoal.id; }
    std::string GetTitle() const;
    // (progress, the current stage's threshold or 999999 without stages).
    std::pair<int32_t, int32_t> GetProgress() const;
    DailyGoalPanel GetPanel() const;
    int32_t GetSecondsToMidnight() const;
    void SetBarMarks(int32_t a, int32_t b, int32_t c);

    bool IsAnswered() const { return mAnswered; }
    // How many stage reports the server has answered this run.
    int32_t StageReportsAnswered() const { return mStageReportsAnswered; }
    const DailyGoal& Goal() const { return mGoal; }
    // A day's receipt of a stage paid ("<day>:<goal id>:<stage>").
    std::string StageReceipt(int32_t stage) const;

    static int32_t DayOfYear(int64_t serverSeconds);
    static int32_t SecondsToMidnight(int64_t serverSeconds);

private:
    void save();
    void clearDay();
    void reportStage(int32_t stage);
    void grantStageReward(int32_t stage);
    std::string itemName(int32_t id) const;
    int32_t itemId(const std::string& name) const;

    IDailyQuestHost* mHost = nullptr;
    bool mAccepted = false;
    bool mAnswered = false;
    int32_t mStageReportsAnswered = 0;
    bool mRequestOpen = false;
    int64_t mRequestSentAt = 0;
    int32_t mDayOfYear = 0;
    int32_t mRqi = 0;
    int32_t mRrm = 0;
    DailyGoal mGoal;
    std::map<std::string, DailyGoalConfigRow> mConfig;
};
