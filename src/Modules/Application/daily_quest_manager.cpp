/*
 * Holds one server day of the daily goals in memory and answers the panel's questions about it.
 * LoadDay fills the points, milestones and text ids from the settings, LoadConfig fills a separate
 * map of goal texts, and GetView combines the day's members with the server clock into a fresh
 * view. The activated flag and the first activation live in the profile save section, which is
 * looked up anew on each use and saved right after each change. RefreshDay drives the reset and
 * has to be fed the server time. If a service is absent, the methods fall back to doing nothing,
 * false or zero.
 */
#include "daily_quest_manager.h"

#include <ctime>
#include <string>

#include "application.h"
#include "csv_table.h"
#include "game_save_sections.h"
#include "game_sound.h"
#include "game_state.h"
#include "game_trace.h"
#include "ingame_menu.h"
#include "kqf/console.h"
#include "later_screens.h"
#include "later_services.h"
#include "main_menu.h"
#include "online_manager.h"
#include "save_game.h"
#include "settings_manager.h"
#include "vertix/device.h"
#include "vertix/io/file_system.h"
#include "vertix/io/read_file.h"

namespace {

constexpr const char* kTable = "QuestConfig";
constexpr const char* kGroup = "DailyGoals";
constexpr int64_t kMaxConfigBytes = int64_t{1} << 22;

// The pointer form of the cast gives null when the section is of another type, so callers need a
// single null test for both a missing save manager and an unexpected section.
CProfileSaveSection* DailyProfile() {
    CSaveManager* save = CSaveManager::GetInstance();
    return save != nullptr ? dynamic_cast<CProfileSaveSection*>(&save->Section(SAVE_PROFILE))
                           : nullptr;
}

// Without an online manager the time is 0, which GetView turns into a full day left (86400
// seconds).
int64_t ServerNow() {
    COnlineManager* online = COnlineManager::GetInstance();
    return online != nullptr ? online->ServerTime() : 0;
}

}  // namespace

CDailyQuestManager& CDailyQuestManager::GetInstance() {
    static CDailyQuestManager manager;
    return manager;
}

void CDailyQuestManager::LoadDay() {
    CSettingsManager* settings = CSettingsManager::GetInstance();
    if (settings == nullptr) {
        return;
    }
    const FixedString128 table(kTable);
    settings->GetInt(kGroup, FixedString128("Points"), mPoints, table);
    for (int32_t i = 0; i < 4; ++i) {
        // The keys count from 1 and the arrays from 0: Milestone1, Reward1 and Icon1 land in index
        // 0.
        const std::string n = std::to_string(i + 1);
        settings->GetInt(kGroup, FixedString128(("Milestone" + n).c_str()), mNeeded[i], table);
        settings->GetInt(kGroup, FixedString128(("Reward" + n).c_str()), mRewards[i], table);
        settings->GetString(kGroup, FixedString128(("Icon" + n).c_str()), mIcons[i], table);
    }
    settings->GetString(kGroup, FixedString128("HeroIcon"), mHeroIcon, table);
    settings->GetString(kGroup, FixedString128("Title"), mTitleId, table);
    settings->GetString(kGroup, FixedString128("Description"), mDescriptionId, table);
    GameTrace("CDailyQuestManager.LoadDay(%d points)", mPoints);
}

namespace {

void StoreConfigRows(const CCsvTable& table, std::map<std::string, DailyGoalConfigRow>& config) {
    // Row 0 names the columns.
    for (int32_t row = 1; row < table.RowCount(); ++row) {
        if (table.GetCell(row, 1).empty()) {
            continue;
        }
        DailyGoalConfigRow fields;
        for (size_t column = 0; column < fields.size(); ++column) {
            fields[column] = table.GetCell(row, static_cast<int32_t>(column));
        }
        // std::move is only a cast here; the strings are moved by the assignment, after fields[0]
        // has been used as the key.
        config[fields[0]] = std::move(fields);
    }
}

}  // namespace

bool CDailyQuestManager::LoadConfig(const char* fileName) {
    // Cleared before the file is touched, so a load that fails leaves an empty table and no rows
    // of an earlier one.
    mConfig.clear();
    CApplication* app = CApplication::PeekInstance();
    vertix::CKqfDevice* device = app != nullptr ? app->GetDevice() : nullptr;
    vertix::io::CFileSystem* files = device != nullptr ? device->getFileSystem() : nullptr;
    const vertix::Ref<vertix::io::IReadFile> file =
        files != nullptr ? files->createAndOpenFile(fileName) : nullptr;
    if (!file) {
        kqf::Console::Println("[daily] cannot open %s: the goals have no texts", fileName);
        return false;
    }
    const int64_t size = file->getSize();
    // A text table of goals is small; a size past this is damage.
    if (size < 0 || size > kMaxConfigBytes) {
        kqf::Console::Println("[daily] %s is too large for a table", fileName);
        return false;
    }
    std::string text(static_cast<size_t>(size), '\0');
    // A short read counts as a failure, so a partly read table is not parsed. An empty file skips
    // the read, parses as empty text and still returns true.
    if (size > 0 && file->read(text.data(), static_cast<uint32_t>(size)) != size) {
        kqf::Console::Println("[daily] cannot read %s", fileName);
        return false;
    }
    ParseConfig(text);
    return true;
}

void CDailyQuestManager::ParseConfig(std::string_view text) {
    // Needed although LoadConfig clears too, because this method can be called directly; the new
    // text replaces the old rows instead of merging with them.
    mConfig.clear();
    CCsvTable table(",", "\r\n");
    table.Parse(text);
    StoreConfigRows(table, mConfig);
}

// The pointer leads into the map, so it must not be kept across LoadConfig or ParseConfig, which
// both clear it.
const DailyGoalConfigRow* CDailyQuestManager::FindConfig(const std::string& goalId) const {
    const auto found = mConfig.find(goalId);
    return found != mConfig.end() ? &found->second : nullptr;
}

void CDailyQuestManager::RefreshDay(int64_t serverSeconds) {
    const time_t t = static_cast<time_t>(serverSeconds);
    std::tm day{};
    if (gmtime_r(&t, &day) == nullptr) {
        return;
    }
    // Packs year and day into one number that differs for each date, as a day of the year stays
    // below 400. For 31 December 2023 it is 123 * 400 + 364 = 49564, for 1 January 2024 it is 124
    // * 400 + 0 = 49600.
    const int64_t dayOfYear = static_cast<int64_t>(day.tm_year) * 400 + day.tm_yday;
    // mDayOfYear starts at -1, so the first call only records the day and keeps the points already
    // loaded.
    if (mDayOfYear >= 0 && dayOfYear != mDayOfYear) {
        ResetDay();
    }
    mDayOfYear = dayOfYear;
}

// The milestones, rewards and texts stay as loaded, and so does dailyGoalsFlag: the first
// activation outlives the day.
void CDailyQuestManager::ResetDay() {
    GameTrace("CDailyQuestManager.ResetDay");
    mPoints = 0;
    if (CProfileSaveSection* profile = DailyProfile()) {
        profile->dailyQuestFlag = false;
        profile->dailyQuestValues[0] = 0;
        profile->Save();
    }
}

// Turns positions along the bar into segment widths that add up to 100. Positions 8, 32 and 64
// give 8, 24, 32 and 36, the same as the default segments.
void CDailyQuestManager::SetMilestonePositions(int32_t first, int32_t second, int32_t third) {
    mSegments[0] = first;
    mSegments[1] = second - first;
    mSegments[2] = third - second;
    mSegments[3] = 100 - third;
}

// Adds the full width of each milestone passed, then a share of the segment the points are in.
// With needed 10, 20, 30, 40 and segments 8, 24, 32, 36, 15 points give 8 + 24 * 5 / 10 = 20.
// Points beyond the last milestone give 100.
int32_t CDailyQuestManager::BarPercent(int32_t points, const int32_t needed[4],
                                       const int32_t segments[4]) {
    int64_t start = 0;
    int64_t placed = 0;
    for (int32_t i = 0; i < 4; ++i) {
        const int64_t end = needed[i];
        if (points <= end) {
            const int64_t span = end - start;
            const int64_t into = points - start;
            // The span test avoids a division by zero when two milestones need the same points,
            // and the 64-bit operands keep the product from overflowing.
            placed += span > 0 && into > 0 ? segments[i] * into / span : 0;
            return static_cast<int32_t>(placed < 0 ? 0 : (placed > 100 ? 100 : placed));
        }
        placed += segments[i];
        start = end;
    }
    return 100;
}

DailyGoalsView CDailyQuestManager::GetView() {
    DailyGoalsView view;
    view.heroIcon = mHeroIcon;
    const int64_t now = ServerNow();
    const int64_t second = now % 86400;
    // The remainder of a negative time is negative in C++, hence the added day. The result runs
    // from 86400 at midnight down to 1.
    view.secondsLeft = static_cast<int32_t>(86400 - (second < 0 ? second + 86400 : second));
    view.section = "UI";
    view.titleId = mTitleId;
    view.descriptionId = mDescriptionId;
    for (int32_t i = 0; i < 4; ++i) {
        view.milestones[i].points = mNeeded[i];
        view.milestones[i].icon = mIcons[i];
        view.milestones[i].amount = mRewards[i];
        view.milestones[i].reached = mPoints >= mNeeded[i];
    }
    view.points = mPoints;
    view.percent = BarPercent(mPoints, mNeeded, mSegments);
    return view;
}

bool CDailyQuestManager::IsActivated() {
    CProfileSaveSection* profile = DailyProfile();
    return profile != nullptr && profile->dailyQuestFlag;
}

void CDailyQuestManager::SetActivated(bool activated) {
    // Only switching on records a time of day; switching off keeps the last one.
    if (activated) {
        const int64_t now = ServerNow() % 86400;
        mActivationTime = now < 0 ? now + 86400 : now;
    }
    if (CProfileSaveSection* profile = DailyProfile()) {
        profile->dailyQuestFlag = activated;
        profile->dailyQuestValues[0] = mPoints;
        profile->Save();
    }
}

bool CDailyQuestManager::FirstActivationDone() {
    CProfileSaveSection* profile = DailyProfile();
    return profile != nullptr && profile->dailyGoalsFlag;
}

void CDailyQuestManager::MarkFirstActivation() {
    if (CProfileSaveSection* profile = DailyProfile()) {
        profile->dailyGoalsFlag = true;
        profile->Save();
    }
}

void CDailyQuestManager::PlaySound(const char* name) {
    if (CGameSound* sound = CGameSound::GetInstance()) {
        sound->PlayInterfaceSound(name);
    }
}

// Neither this menu nor the pause menu is stored here, so the manager doesn't delete them.
CMenuBase* CDailyQuestManager::MakeMainMenu() {
    return new CMainMenu(CDailyGoalsMenu::kScreenType);
}

CMenuBase* CDailyQuestManager::MakePauseMenu() {
    return new CIngameMenu();
}
