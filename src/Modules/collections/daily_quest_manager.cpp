/*
 * Takes one daily goal from the server's answer to the paid reward. CheckDay notices a new day and
 * requests the goal, OnDailyGoalsAnswer builds a DailyGoal from the JSON, and AddProgress moves
 * the counter, pays the stages it passes, saves, and then reports them. Those methods share mGoal
 * and the accepted and answered flags; save() writes the accepted flag and the goal to the host,
 * and LoadFromSave restores them. The host must be set first, and the saved fields loaded before
 * CheckDay runs. The rest parses the goal table and computes the four-stage window and bar fill of
 * the panel.
 */
#include "daily_quest_manager.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "collection_manager.h"
#include "csv_table.h"
#include "fixed_string128.h"
#include "item_manager.h"
#include "kqf/console.h"
#include "mem_stream.h"
#include "reward_grants.h"
#include "text_format.h"

namespace {

constexpr const char* kUiSection = "UI";
constexpr const char* kCash = "cash";
constexpr int32_t kProgressLineMs = 3000;
constexpr int32_t kProgressLineStyle = 4;
constexpr int32_t kProgressLineBytes = 256;
constexpr int32_t kDailyRewardMode = 1;
constexpr int32_t kDropBonusSuit = 6;
// A day's goal has a handful of stages; a longer list is a damaged answer.
constexpr Json::ArrayIndex kMaxStages = 1000;
// A goal table is a few lines; a size past this is damage.
constexpr int64_t kMaxConfigBytes = int64_t{1} << 22;

// Saturates instead of wrapping: a sum of 2147483648 made in 64 bits comes back as 2147483647.
int32_t Clamp32(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Numbers of the server's answer as integers: anything that is no number
// reads 0, a boolean 0 or 1.
int32_t AnswerInt(const Json::Value& value) {
    if (value.isBool()) {
        return value.asBool() ? 1 : 0;
    }
    if (value.isInt64()) {
        return Clamp32(value.asInt64());
    }
    // Reached only by values too large for a signed 64-bit integer, so the 32-bit maximum is the
    // nearest result.
    if (value.isUInt64()) {
        return INT32_MAX;
    }
    if (value.isDouble()) {
        const double d = value.asDouble();
        // NaN passes through std::clamp unchanged, and casting it to an integer is undefined.
        if (std::isnan(d)) {
            return 0;
        }
        // The clamp comes before the cast because casting an out-of-range double is undefined. 2.9
        // gives 2, -2.9 gives -2 and 1e12 gives INT32_MAX.
        return static_cast<int32_t>(
            std::clamp(std::trunc(d), double{INT32_MIN}, double{INT32_MAX}));
    }
    return 0;
}

// Lets callers chain lookups through damaged JSON: a wrong type or a missing name gives one shared
// null value instead of a failed assertion in jsoncpp. The result refers into `object`, so for a
// temporary it must be copied within the same expression.
const Json::Value& Member(const Json::Value& object, const char* name) {
    static const Json::Value kNull;
    return object.isObject() && object.isMember(name) ? object[name] : kNull;
}

// A decimal number of the whole text, else 0 (`ok` false).
int32_t DecimalNumber(const std::string& text, bool* ok = nullptr) {
    if (ok != nullptr) {
        *ok = false;
    }
    // Twenty characters hold the longest 64-bit value, a minus sign and 19 digits.
    if (text.empty() || text.size() > 20) {
        return 0;
    }
    // strtoll sets errno on overflow but does not clear it on success, so a stale value would
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // The end pointer must reach the last character: "12" gives 12, while "12a" gives 0 with `ok`
    // left false.
    if (errno != 0 || end != text.c_str() + text.size()) {
        return 0;
    }
    if (ok != nullptr) {
        *ok = true;
    }
    return Clamp32(value);
}

// The % operator keeps the sign of its left side, so a time before 1970 is shifted into the day:
// -1 becomes 86399.
int64_t SecondOfDay(int64_t serverSeconds) {
    const int64_t second = serverSeconds % 86400;
    return second < 0 ? second + 86400 : second;
}

// While a stage's reward is granted the stock's writes are kept here, so that
// the reward and the receipt of its stage reach the save in one write.
class CStagedStock final : public IItemStock {
public:
    // Works on a copy of the real key map. Writes made through this object change only keyMap, and
    // the real stock sees them when grantStageReward hands that map back.
    explicit CStagedStock(IItemStock& real) : keyMap(real.GetKeyMap()) {
        // grantStageReward indexes keyMap by name, which jsoncpp refuses on an array or a plain
        // value.
        if (!keyMap.isObject()) {
            keyMap = Json::Value(Json::objectValue);
        }
    }
    Json::Value GetKeyMap() override { return keyMap; }
    void ReplaceKeyMap(const Json::Value& replacement) override { keyMap = replacement; }

    Json::Value keyMap;
};

}  // namespace

// A threshold counts as passed once the value equals it. With thresholds 5, 10 and 20, a value of
// 4 gives 0, 5 gives 1 and 12 gives 2.
int32_t DailyGoal::CurrentStage(int32_t value) const {
    if (stages.empty()) {
        return -1;
    }
    for (size_t i = 0; i < stages.size(); ++i) {
        if (stages[i].threshold > value) {
            return static_cast<int32_t>(i);
        }
    }
    return static_cast<int32_t>(stages.size()) - 1;
}

// Drops the id's first character and reads the rest: "e12" gives 12, and "e12x" gives 0. An empty
// id gives -1, which LoadFromSave turns back into an empty id.
int32_t DailyGoal::GoalNumber() const {
    if (id.empty()) {
        return -1;
    }
    return DecimalNumber(id.substr(1));
}

// Adds the full widths of the segments before the current stage to the part of its own segment
// that is done. With thresholds 10, 20, 40 and 80, the default widths, progress 30 and start 0,
// the current stage is 2: the base is 8 + 24 = 32, half of the way from 20 to 40 adds 16 of 32,
// and the fill is 48.
int32_t DailyGoal::Fill(int32_t start) const {
    const int32_t cur = CurrentStage(progress);
    if (cur < 0) {
        return 0;
    }
    // Widths other than the screen's can ask for a segment outside the bar.
    const int32_t k = std::clamp(cur - start, 0, 3);
    int64_t base = 0;
    for (int32_t i = 0; i < k; ++i) {
        base += barWidths[static_cast<size_t>(i)];
    }
    // The first stage is measured from 0, the later ones from the threshold before them. 64-bit
    // values keep the difference from overflowing when the thresholds have opposite signs.
    const int64_t low = cur == 0 ? 0 : stages[static_cast<size_t>(cur - 1)].threshold;
    const int64_t high = stages[static_cast<size_t>(cur)].threshold;
    // Two neighbouring stages with the same threshold give 0 here, and the fraction is then taken
    // as 0 rather than divided.
    const float divisor = static_cast<float>(high - low);
    const float fraction =
        divisor != 0.0f ? static_cast<float>(int64_t{progress} - low) / divisor : 0.0f;
    const float part = fraction * static_cast<float>(barWidths[static_cast<size_t>(k)]);
    // Bounds the float so that the cast to an integer stays defined when the progress lies far
    // outside its segment.
    const float clamped = std::isfinite(part) ? std::clamp(part, -1e9f, 1e9f) : 0.0f;
    return Clamp32(base + static_cast<int64_t>(clamped));
}

// Picks four neighbouring stages and their fill. Fewer than four stages return a default panel,
// with even the progress left at 0. Windows step by three, so neighbours share a stage: 0 to 3,
// then 3 to 6.
DailyGoalPanel DailyGoal::BuildPanel(
    const std::map<std::string, DailyGoalConfigRow>& config) const {
    DailyGoalPanel panel;
    const int32_t n = static_cast<int32_t>(stages.size());
    if (n < 4) {
        return panel;
    }
    panel.progress = progress;
    panel.header = "jobHead";
    panel.headerSection = kUiSection;
    if (const auto row = config.find(id); row != config.end()) {
        panel.text2 = row->second[2];
        panel.title = row->second[3];
    }
    const int32_t cur = CurrentStage(progress);
    // CurrentStage stays on the last index whether or not its threshold is met, so this flag tells
    // a finished goal from one still in its last stage.
    const bool past = progress >= stages[static_cast<size_t>(n - 1)].threshold;
    int32_t w = 0;
    // From here on the window is the last four stages: with ten stages, a current stage of 6 or
    // more starts it at 6.
    if (cur >= n - 4) {
        w = n - 4;
        panel.fill = past ? 100 : Fill(w);
    } else {
        // Stages 1 to 3 map to a window starting at 0, stages 4 to 6 to one starting at 3.
        const int32_t g = cur == 0 ? 0 : 3 * ((cur - 1) / 3);
        // Only a list whose thresholds are out of order gets here: the last one is met while an
        // earlier one is still above the progress.
        if (past) {
            w = g + 3;
            panel.fill = 100;
        } else {
            const int32_t f = Fill(g);
            // Past 80 the window moves on before its last stage is reached. With the default
            // widths and stage 3 half done, the fill is 64 + 18 = 82, so the window starts at 3
            // and the fill restarts at 4.
            if (f <= 80) {
                w = g;
                panel.fill = f;
            } else {
                w = g + 3;
                panel.fill = Fill(g + 3);
            }
        }
    }
    // A window past the list's end cannot start: the last four stages are
    // the last window. A negative progress (a damaged answer or save) puts
    // the fill below the bar.
    w = std::clamp(w, 0, n - 4);
    panel.fill = std::clamp(panel.fill, 0, 100);
    for (int32_t k = 0; k < 4; ++k) {
        const DailyGoalStage& stage = stages[static_cast<size_t>(w + k)];
        // Marks the stages before the current one: with the window at 3 and current stage 5, the
        // first two are reached.
        panel.reached[static_cast<size_t>(k)] = cur - w > k;
        panel.thresholds[static_cast<size_t>(k)] = stage.threshold;
        panel.amounts[static_cast<size_t>(k)] = stage.amount;
        panel.rewardNames[static_cast<size_t>(k)] = stage.rewardName;
    }
    return panel;
}

CDailyQuestManager& CDailyQuestManager::GetInstance() {
    static CDailyQuestManager manager;
    return manager;
}

bool CDailyQuestManager::LoadConfig(const char* fileName) {
    mConfig.clear();
    const std::shared_ptr<MemStream> file = MemStream::OpenFile(fileName, false);
    if (!file) {
        kqf::Console::Println("[daily] cannot open %s: the goals have no texts", fileName);
        return false;
    }
    // The table was cleared above, so this refusal leaves it empty too, not holding the earlier
    // rows.
    if (static_cast<int64_t>(file->Size()) > kMaxConfigBytes) {
        kqf::Console::Println("[daily] %s is too large for a table", fileName);
        return false;
    }
    // The view points into the file's buffer. `file` keeps that buffer alive through the call, and
    // ParseConfig stores copies of the cells.
    ParseConfig(std::string_view(reinterpret_cast<const char*>(file->Data()),
                                 static_cast<size_t>(file->Size())));
    return true;
}

void CDailyQuestManager::ParseConfig(std::string_view text) {
    mConfig.clear();
    CCsvTable table(",", "\r\n");
    table.Parse(text);
    // Row 0 names the columns.
    for (int32_t row = 1; row < table.RowCount(); ++row) {
        if (table.GetCell(row, 1).empty()) {
            continue;
        }
        DailyGoalConfigRow fields;
        for (size_t column = 0; column < fields.size(); ++column) {
            fields[column] = table.GetCell(row, static_cast<int32_t>(column));
        }
        // The key is copied from fields[0] before the assignment moves the row. A repeated goal id
        // replaces the earlier row.
        mConfig[fields[0]] = std::move(fields);
    }
}

const DailyGoalConfigRow* CDailyQuestManager::FindConfig(const std::string& goalId) const {
    const auto found = mConfig.find(goalId);
    return found != mConfig.end() ? &found->second : nullptr;
}

// Counts from 0 in UTC, so 1 January is 0. A time that gmtime_r cannot convert also gives 0.
int32_t CDailyQuestManager::DayOfYear(int64_t serverSeconds) {
    const time_t t = static_cast<time_t>(serverSeconds);
    std::tm day{};
    if (gmtime_r(&t, &day) == nullptr) {
        return 0;
    }
    return day.tm_yday;
}

// Ranges from 1 to 86400; exactly at midnight it is 86400, a full day, not 0.
int32_t CDailyQuestManager::SecondsToMidnight(int64_t serverSeconds) {
    return static_cast<int32_t>(86400 - SecondOfDay(serverSeconds));
}

// Keeps the goal's id and stages. Clearing mAnswered is what makes the next CheckDay ask the
// server again.
void CDailyQuestManager::clearDay() {
    mAccepted = false;
    mAnswered = false;
    mGoal.progress = 0;
}

void CDailyQuestManager::save() {
    if (mHost == nullptr) {
        return;
    }
    DailySaveFields fields;
    fields.accepted = mAccepted;
    fields.dayOfYear = mDayOfYear;
    fields.rqi = mRqi;
    fields.rrm = mRrm;
    mGoal.WriteToSave(fields);
    mHost->SaveDaily(fields);
}

// Fills only the goal's part; save() sets the accepted flag, the day, rqi and rrm.
void DailyGoal::WriteToSave(DailySaveFields& fields) const {
    fields.progress = progress;
    fields.goalNumber = GoalNumber();
    // The unused slots must be 0, because LoadFromSave stops at the first threshold of 0.
    fields.thresholds.fill(0);
    fields.rewardIds.fill(0);
    fields.amounts.fill(0);
    const CItemManager* items = CItemManager::GetInstance();
    // Stages past the eighth are not stored, so a goal restored from the save holds eight at most.
    const size_t count = std::min<size_t>(stages.size(), DailySaveFields::kStageSlots);
    for (size_t i = 0; i < count; ++i) {
        const DailyGoalStage& stage = stages[i];
        fields.thresholds[i] = stage.threshold;
        int32_t rewardId = 0;
        // "cash" is matched before the catalogue is asked and stored as 81; itemName maps 81 back
        // to it.
        if (stage.rewardName == kCash) {
            rewardId = kDailyCoinRewardId;
        } else if (items != nullptr && !stage.rewardName.empty()) {
            const CItemData* item = items->FindItem(FixedString128(stage.rewardName.c_str()));
            rewardId = item != nullptr ? item->GetId() : 0;
        }
        fields.rewardIds[i] = rewardId;
        fields.amounts[i] = stage.amount;
    }
}

std::string CDailyQuestManager::itemName(int32_t id) const {
    if (id == kDailyCoinRewardId) {
        return kCash;
    }
    const CItemManager* items = CItemManager::GetInstance();
    const CItemData* item = items != nullptr ? items->FindItemById(id) : nullptr;
    return item != nullptr ? std::string(item->nameText) : std::string();
}

// Leaves mAnswered alone, so a restored goal does not stop CheckDay from asking the server. Call
// it before CheckDay: with mDayOfYear still 0, any day but 1 January would look new, and a cleared
// state would be saved over the stored one.
void CDailyQuestManager::LoadFromSave(const DailySaveFields& fields) {
    mAccepted = fields.accepted;
    mDayOfYear = fields.dayOfYear;
    mGoal.id = fields.goalNumber == -1 ? std::string() : "e" + std::to_string(fields.goalNumber);
    mGoal.progress = fields.progress;
    mGoal.stages.clear();
    for (size_t i = 0; i < DailySaveFields::kStageSlots && fields.thresholds[i] != 0; ++i) {
        mGoal.stages.push_back(
            {fields.thresholds[i], itemName(fields.rewardIds[i]), fields.amounts[i]});
    }
}

void CDailyQuestManager::CheckDay() {
    if (mHost == nullptr) {
        return;
    }
    const int32_t day = DayOfYear(mHost->GetServerTime());
    // Compares for difference, not order, so a server clock that moves back to another day resets
    // as well.
    if (day != mDayOfYear) {
        // Set before save(), so the new day is stored with the cleared state and the next start
        // does not reset again.
        mDayOfYear = day;
        clearDay();
        save();
    }
    mHost->RefreshEventsButton();
    // One request at a time: the events screen asks on every visit. A request
    // whose answer never came (its session was replaced) stops blocking after
    // a while.
    const int64_t now = mHost->GetServerTime();
    // A request sent at second 1000 holds others back through 1059. If the clock has moved to
    // before the sending time, the difference is negative and the request no longer blocks.
    const bool waiting =
        mRequestOpen && now - mRequestSentAt >= 0 && now - mRequestSentAt < kRequestWaitSeconds;
    if (!mAnswered && !waiting) {
        mRequestOpen = true;
        mRequestSentAt = now;
        kqf::Console::Println("[daily] request 40 (chapter %d)", mHost->GetChapter());
        // The reply captures `this`, so a manager must outlive its requests; the one from
        // GetInstance lasts until the process ends. The reply reopens the way for requests
        // whatever the result, so an answer without a goal can be followed by another try.
        mHost->RequestDailyGoals(mHost->GetChapter(),
                                 [this](int32_t code, const Json::Value& answer) {
                                     mRequestOpen = false;
                                     OnDailyGoalsAnswer(code, answer);
                                 });
    }
}

void CDailyQuestManager::CheckMidnightReset() {
    if (mHost == nullptr) {
        return;
    }
    const int64_t second = SecondOfDay(mHost->GetServerTime());
    // From 00:02:00 to 00:02:09 UTC, both ends included.
    if (second >= 120 && second <= 129) {
        // The window lasts ten seconds of frames; the section is written
        // only when the check changes what it holds.
        const bool saved = mAccepted || mGoal.progress != 0;
        // Both values tested for `saved` are zeroed here, so the test has to come first. mAnswered
        // falls too, and CheckDay will request the goal again.
        clearDay();
        if (saved) {
            save();
        }
    }
}

void CDailyQuestManager::OnDailyGoalsAnswer(int32_t code, const Json::Value& answer) {
    const Json::Value& goals = Member(answer, "dailyGoals");
    // A failure code, a missing member or an empty container leaves the held goal as it is and
    // does not set mAnswered, so a later CheckDay can ask again.
    if (code != 0 || goals.isNull() || ((goals.isObject() || goals.isArray()) && goals.empty())) {
        kqf::Console::Println("[daily] request 40: no goal today (%d)", code);
        if (mHost != nullptr) {
            mHost->RefreshEventsButton();
        }
        return;
    }
    DailyGoal goal;
    goal.progress = AnswerInt(Member(answer, "score"));
    const Json::Value& id = Member(answer, "id");
    if (id.isString()) {
        goal.id = id.asString();
    } else if (id.isNumeric() || id.isBool()) {
        goal.id = std::to_string(AnswerInt(id));
    }
    const Json::Value& event = Member(goals, "evt");
    const int32_t rqi = AnswerInt(Member(event, "rqi"));
    const int32_t rrm = AnswerInt(Member(event, "rrm"));
    const Json::Value& phases = Member(goals, "phs");
    if (phases.isArray()) {
        // The limit counts stages kept, not phases read. Phases without rewards are skipped, so a
        // stage's index can be lower than its phase's index.
        for (Json::ArrayIndex i = 0; i < phases.size() && goal.stages.size() < kMaxStages; ++i) {
            const Json::Value& rewards = Member(phases[i], "rws");
            if (!rewards.isObject() || rewards.empty()) {
                continue;
            }
            // Member names come in ascending text order: "12" before "81".
            const std::string first = rewards.getMemberNames().front();
            bool number = false;
            const int32_t rewardId = DecimalNumber(first, &number);
            DailyGoalStage stage;
            stage.threshold = AnswerInt(Member(phases[i], "con"));
            // An id that is not a number or not in the catalogue leaves the name empty: the stage
            // keeps its threshold but has no item to grant.
            stage.rewardName = first == "81" ? kCash : number ? itemName(rewardId) : std::string();
            stage.amount = AnswerInt(rewards[first]);
            goal.stages.push_back(std::move(stage));
        }
    }
    mAnswered = true;
    mRqi = rqi;
    mRrm = rrm;
    // An answer with the id already held changes only rqi, rrm and the answered flag. The local
    // progress, stages and accepted state stay, and the score and stages just read are dropped.
    if (goal.id != mGoal.id) {
        mAccepted = false;
        // The widths were set through SetBarMarks and are not in the answer; without this copy the
        // move would put the defaults back.
        goal.barWidths = mGoal.barWidths;
        mGoal = std::move(goal);
    }
    kqf::Console::Println("[daily] goal %s: %zu stages, progress %d", mGoal.id.c_str(),
                          mGoal.stages.size(), mGoal.progress);
    if (mHost != nullptr) {
        mHost->RefreshEventsButton();
    }
}

void CDailyQuestManager::SetAccepted(bool flag) {
    mAccepted = flag;
    save();
}

// mDayOfYear stays, so the next CheckDay sees no day change, but it does request the goal again.
void CDailyQuestManager::Reset() {
    clearDay();
    save();
}

// Counts only while the goal is accepted. The host check here also covers grantStageReward and
// reportStage, which use mHost without testing it.
void CDailyQuestManager::AddProgress(int32_t n) {
    if (!mAccepted || mHost == nullptr) {
        return;
    }
    // Tested before the addition, so the trophy counts the first step from 0 and not the later
    // ones.
    if (mGoal.progress == 0) {
        mHost->AddTrophyProgress(kDailyTrophyFirstCount, 1, true);
    }
    const int32_t oldStage = mGoal.CurrentStage(mGoal.progress);
    // Added in 64 bits, so a large step stops at the 32-bit limit instead of overflowing.
    mGoal.progress = Clamp32(int64_t{mGoal.progress} + n);
    const int32_t newStage = mGoal.CurrentStage(mGoal.progress);
    // A goal without a table row shows no HUD line but still counts and pays.
    if (const DailyGoalConfigRow* row = FindConfig(mGoal.id)) {
        const std::string& base = (*row)[5];
        std::string format = mHost->GetText(kUiSection, base);
        if (mGoal.progress < 2) {
            const std::string singleId = base + "_Single";
            std::string single = mHost->GetText(kUiSection, singleId);
            // GetText returns the id itself when there is no text, so equality means there is no
            // singular form and the general one stays.
            if (single != singleId) {
                format = std::move(single);
            }
        }
        char text[kProgressLineBytes];
        FormatLocalisedText(text, sizeof text, format.c_str(), "d", mGoal.progress);
        kqf::Console::Println("[daily] progress %d: \"%s\"", mGoal.progress, text);
        mHost->ShowMissionText(text, kProgressLineMs, kProgressLineStyle);
    }
    // A stage pays in the frame that reaches it, before the progress is
    // saved: its receipt goes into the same write as the reward, so a game
    // ended before the progress was stored pays nothing twice when the
    // stage is reached again, and no answer of the server pays it again.
    std::vector<int32_t> reported;
    // One step can pass several stages: with thresholds 5, 10 and 20, going from 4 to 11 moves the
    // index from 0 to 2 and pays stages 0 and 1. Without stages both indices are -1 and the loop
    // does not run; a negative step pays nothing.
    for (int32_t s = std::max(oldStage, 0); s < newStage; ++s) {
        mGoal.reportedStage = s;
        grantStageReward(s);
        reported.push_back(s);
    }
    save();
    // The reports wait until the grants and the save are done, so the server hears of a stage only
    // after its reward was handled here.
    for (const int32_t s : reported) {
        reportStage(s);
    }
}

// The day is counted from 1970, not from New Year, so the same date a year later has another
// receipt. Server time 172805 is day 2, and stage 0 of goal e12 gives "2:e12:0". grantStageReward
// relies on the day standing before the first colon.
std::string CDailyQuestManager::StageReceipt(int32_t stage) const {
    const int64_t day = mHost != nullptr ? mHost->GetServerTime() / 86400 : 0;
    return std::to_string(day) + ":" + mGoal.id + ":" + std::to_string(stage);
}

void CDailyQuestManager::reportStage(int32_t stage) {
    kqf::Console::Println("[daily] stage %d reached: request 42", stage);
    mHost->ReportDailyGoalStage(
        [this, stage](int32_t result, const Json::Value&) { OnStageReported(stage, result); });
}

void CDailyQuestManager::OnStageReported(int32_t stage, int32_t result) {
    // The stage was paid when it was reached; the server's answer, whatever
    // it is and however often it comes, pays nothing more.
    kqf::Console::Println("[daily] stage %d report answered (%d)", stage, result);
    ++mStageReportsAnswered;
}

// 0 stands for no item: an empty name, an unknown one or no item manager.
int32_t CDailyQuestManager::itemId(const std::string& name) const {
    const CItemManager* items = CItemManager::GetInstance();
    const CItemData* item =
        items != nullptr && !name.empty() ? items->FindItem(FixedString128(name.c_str())) : nullptr;
    return item != nullptr ? item->GetId() : 0;
}

// Works out the reward, looks for a receipt, shows the panel, then grants. The receipt is checked
// before the panel, so a stage paid already shows nothing.
void CDailyQuestManager::grantStageReward(int32_t s) {
    if (s < 0 || static_cast<size_t>(s) >= mGoal.stages.size()) {
        return;
    }
    const DailyGoalStage& stage = mGoal.stages[static_cast<size_t>(s)];
    // A reward of 0 or less from the server grants nothing: it would take
    // from the wallet or the items it claims to give.
    if (stage.amount <= 0) {
        kqf::Console::Println("[daily] stage %d of %s pays nothing (amount %d)", s,
                              mGoal.id.c_str(), stage.amount);
        return;
    }
    RewardList list;
    if (stage.rewardName == kCash) {
        list.push_back({kDailyCoinRewardId, stage.amount, std::string()});
    } else if (const int32_t id = itemId(stage.rewardName); id != 0) {
        list.push_back({id, stage.amount, std::string()});
    }
    // The suit is read at the moment of payment, so the one worn when the stage is reached decides
    // the boost.
    const bool boosted = mHost->GetCurrentSuit() == kDropBonusSuit;
    RewardList boostedList;
    if (boosted) {
        boostedList =
            CCollectionManager::ApplyDailyDropBonus(CCollectionManager::GetDropTuning(), list);
    }
    const std::string receipt = StageReceipt(s);
    CItemManager* items = CItemManager::GetInstance();
    IItemStock* stock = items != nullptr ? items->Stock() : nullptr;
    // GetKeyMap returns a temporary and Member a reference into it; the conditional copies the
    // document before the temporary ends.
    Json::Value receipts =
        stock != nullptr ? Member(stock->GetKeyMap(), kReceiptDocument) : Json::Value();
    if (receipts.isObject() && receipts.isMember(receipt)) {
        kqf::Console::Println("[daily] stage %d of %s was paid already", s, mGoal.id.c_str());
        return;
    }

    DailyRewardNotice notice;
    notice.section = kUiSection;
    if (const DailyGoalConfigRow* row = FindConfig(mGoal.id)) {
        notice.titleId = (*row)[4];
    }
    notice.rewardName = stage.rewardName;
    notice.amount = stage.amount;
    notice.threshold = stage.threshold;
    // Carries the whole boosted count of the first reward, not the amount added; 0 means no boost.
    notice.bonus = boosted && !boostedList.empty() ? boostedList.front().count : 0;
    mHost->ShowRewardPanel(notice);

    // Falls back to the plain list when the boost returns nothing.
    RewardList& granted = boosted && !boostedList.empty() ? boostedList : list;
    kqf::Console::Println("[daily] stage %d pays %d x %d (bonus %d)", s,
                          granted.empty() ? 0 : granted.front().id,
                          granted.empty() ? 0 : granted.front().count, notice.bonus);
    // Without a stock there is no place for a receipt, so the reward is granted directly.
    if (stock == nullptr) {
        GrantRewards(GetRewardTally(), kDailyRewardMode, granted, 1, nullptr);
        return;
    }
    CStagedStock staged(*stock);
    // `staged` lives on this stack frame, so the real stock must be put back before the function
    // returns.
    items->SetStock(&staged);
    GrantRewards(GetRewardTally(), kDailyRewardMode, granted, 1, nullptr);
    items->SetStock(stock);
    // Only today's receipts are kept: a later day has receipts of its own.
    Json::Value kept(Json::objectValue);
    // The prefix keeps its colon: "2:" matches the receipts of day 2 but not those of day 20.
    const std::string today = receipt.substr(0, receipt.find(':') + 1);
    if (receipts.isObject()) {
        for (const std::string& name : receipts.getMemberNames()) {
            if (name.compare(0, today.size(), today) == 0) {
                kept[name] = 1;
            }
        }
    }
    kept[receipt] = 1;
    // Added after the grant, to the map the grant has already changed, so the one replacement
    // below carries both reward and receipt.
    staged.keyMap[kReceiptDocument] = std::move(kept);
    stock->ReplaceKeyMap(staged.keyMap);
}

std::string CDailyQuestManager::GetTitle() const {
    const DailyGoalConfigRow* row = FindConfig(mGoal.id);
    if (row == nullptr || mHost == nullptr) {
        return std::string();
    }
    return mHost->GetText(kUiSection, (*row)[3]);
}

std::pair<int32_t, int32_t> CDailyQuestManager::GetProgress() const {
    const int32_t cur = mGoal.CurrentStage(mGoal.progress);
    return {mGoal.progress,
            cur < 0 ? kNoThreshold : mGoal.stages[static_cast<size_t>(cur)].threshold};
}

// The countdown is filled in even when the goal has too few stages for a window.
DailyGoalPanel CDailyQuestManager::GetPanel() const {
    DailyGoalPanel panel = mGoal.BuildPanel(mConfig);
    panel.secondsToMidnight = GetSecondsToMidnight();
    return panel;
}

// Without a host the time counts as 0, which gives a full day, 86400.
int32_t CDailyQuestManager::GetSecondsToMidnight() const {
    return SecondsToMidnight(mHost != nullptr ? mHost->GetServerTime() : 0);
}

// The arguments are positions on a bar of 100, in ascending order; the widths are the gaps between
// them. Marks 8, 32 and 64 give 8, 24, 32 and 36, the default widths.
void CDailyQuestManager::SetBarMarks(int32_t a, int32_t b, int32_t c) {
    mGoal.barWidths = {a, b - a, c - b, 100 - c};
}
