/*
 * Ties the daily quest manager to the game on one side and to the daily goals screen on the other.
 * The host serves the manager's needs: server time, online requests, texts, HUD and saving. The
 * source turns the manager's panel into the screen's view and carries activation back. Daily state
 * lives in the profile as one flat array, unpacked by ReadFields and packed by SaveDaily.
 * InstallDailyQuests joins these and reloads the manager from the profile whenever the section's
 * refresh listener fires.
 */
#include "worlds/game_daily_world.h"

#include <string>

#include "daily_goals_menu.h"
#include "daily_quest_manager.h"
#include "events_menu.h"
#include "game_save_sections.h"
#include "game_sound.h"
#include "game_trace.h"
#include "hud_manager.h"
#include "hud_mission_text.h"
#include "hud_rating.h"
#include "ingame_menu.h"
#include "kqf/console.h"
#include "main_menu.h"
#include "mission_protocol.h"
#include "online_manager.h"
#include "quest_manager.h"
#include "save_game.h"
#include "skill_manager.h"
#include "text_manager.h"
#include "trophy_manager.h"

namespace {

constexpr int32_t kDailyTextWidget = 4;
constexpr int32_t kRewardPanelWidget = 60;
// The progress section's daily values: day, goal, progress, rqi, rrm, then
// the stages' thresholds, reward ids and amounts.
constexpr size_t kStageValues = 5;

// Null before the save manager exists; the host and the source both test for that before touching
// the profile.
CProfileSaveSection* DailyProfileSection() {
    CSaveManager* save = CSaveManager::GetInstance();
    return save != nullptr ? &static_cast<CProfileSaveSection&>(save->Section(SAVE_PROFILE))
                           : nullptr;
}

// Inverse of SaveDaily: both use the same indices, so a change to the layout has to be made in
// both.
DailySaveFields ReadFields(const CProfileSaveSection& profile) {
    DailySaveFields fields;
    const auto& values = profile.dailyQuestValues;
    fields.accepted = profile.dailyQuestFlag;
    fields.dayOfYear = values[0];
    fields.goalNumber = values[1];
    fields.progress = values[2];
    fields.rqi = values[3];
    fields.rrm = values[4];
    // The three stage lists lie end to end after the five single values. With N stage slots,
    // thresholds start at 5, reward ids at 5 + N and amounts at 5 + 2N, so the array needs 5 + 3N
    // entries. If N were 4, stage 1 would be read from 6, 10 and 14.
    for (size_t i = 0; i < DailySaveFields::kStageSlots; ++i) {
        fields.thresholds[i] = values[kStageValues + i];
        fields.rewardIds[i] = values[kStageValues + DailySaveFields::kStageSlots + i];
        fields.amounts[i] = values[kStageValues + 2 * DailySaveFields::kStageSlots + i];
    }
    return fields;
}

class CGameDailyHost final : public IDailyQuestHost {
public:
    // Zero means there is no online manager to ask, not a real time.
    int64_t GetServerTime() override {
        const COnlineManager* online = COnlineManager::GetInstance();
        return online != nullptr ? online->ServerTime() : 0;
    }
    int32_t GetChapter() override {
        const CQuestManager* quests = CQuestManager::GetInstance();
        return quests != nullptr ? quests->GetChapter() : 0;
    }
    void RefreshEventsButton() override { CEventsMenu::OnDailyGoalsChanged(); }
    // Without an online manager the reply is dropped uncalled, so the caller cannot count on an
    // answer. The same holds for ReportDailyGoalStage.
    void RequestDailyGoals(int32_t chapter, Reply reply) override {
        if (COnlineManager* online = COnlineManager::GetInstance()) {
            online->RequestDailyGoals(chapter, std::move(reply));
        }
    }
    void ReportDailyGoalStage(Reply reply) override {
        if (COnlineManager* online = COnlineManager::GetInstance()) {
            online->ReportDailyGoalStage(std::move(reply));
        }
    }
    void AddTrophyProgress(int32_t trophy, int32_t value, bool add) override {
        if (CTrophyManager* trophies = CTrophyManager::GetInstance()) {
            trophies->AddProgress(trophy, value, add);
        }
    }
    std::string GetText(const std::string& section, const std::string& id) override {
        const CTextManager* texts = CTextManager::GetInstance();
        const char* text =
            texts != nullptr ? texts->GetString(section.c_str(), id.c_str()) : nullptr;
        // Falls back to the id when the text is not found.
        return text != nullptr ? text : id;
    }
    void ShowMissionText(const std::string& text, int32_t durationMs, int32_t style) override {
        GameTrace("daily text \"%s\" %d", text.c_str(), durationMs);
        CHudManager* hud = CHudManager::GetInstance();
        // The cast turns an absent or differently typed widget into null, and the text is then
        // only traced.
        if (auto* line = hud != nullptr
                             ? dynamic_cast<CHudMissionText*>(hud->GetWidget(kDailyTextWidget))
                             : nullptr) {
            line->Show(text, durationMs, style);
        }
    }
    int32_t GetCurrentSuit() override {
        const CSkillManager* skills = CSkillManager::GetInstance();
        return skills != nullptr ? skills->GetCurrentSuit() : 0;
    }
    void ShowRewardPanel(const DailyRewardNotice& notice) override {
        GameTrace("daily reward panel %s %d (bonus %d)", notice.rewardName.c_str(), notice.amount,
                  notice.bonus);
        kqf::Console::Println("[daily] reward panel: %s x %d at %d (bonus %d)",
                              notice.rewardName.c_str(), notice.amount, notice.threshold,
                              notice.bonus);
        CHudManager* hud = CHudManager::GetInstance();
        if (auto* panel = hud != nullptr
                              ? dynamic_cast<CHudRewardWidget*>(hud->GetWidget(kRewardPanelWidget))
                              : nullptr) {
            // Passes pointers into the notice's own strings, which stay valid only as long as the
            // notice does.
            panel->Show(notice.section.c_str(), notice.titleId.c_str(), notice.rewardName.c_str(),
                        notice.amount, notice.threshold, notice.bonus);
        }
    }
    // Packs the fields in the layout ReadFields expects and saves the profile at once; without a
    // profile the fields are discarded.
    void SaveDaily(const DailySaveFields& fields) override {
        CProfileSaveSection* profile = DailyProfileSection();
        if (profile == nullptr) {
            return;
        }
        auto& values = profile->dailyQuestValues;
        profile->dailyQuestFlag = fields.accepted;
        values[0] = fields.dayOfYear;
        values[1] = fields.goalNumber;
        values[2] = fields.progress;
        values[3] = fields.rqi;
        values[4] = fields.rrm;
        for (size_t i = 0; i < DailySaveFields::kStageSlots; ++i) {
            values[kStageValues + i] = fields.thresholds[i];
            values[kStageValues + DailySaveFields::kStageSlots + i] = fields.rewardIds[i];
            values[kStageValues + 2 * DailySaveFields::kStageSlots + i] = fields.amounts[i];
        }
        profile->Save();
    }
};

// The daily goals screen shows the manager's panel: its four window stages
// as the bar's milestones.
class CGameDailyGoalsSource final : public IDailyGoalsSource {
public:
    void SetMilestonePositions(int32_t first, int32_t second, int32_t third) override {
        CDailyQuestManager::GetInstance().SetBarMarks(first, second, third);
    }
    DailyGoalsView GetView() override {
        // Takes one copy of the panel, so all values in the view come from the same moment.
        const DailyGoalPanel panel = CDailyQuestManager::GetInstance().GetPanel();
        DailyGoalsView view;
        view.secondsLeft = panel.secondsToMidnight;
        // An empty header section is replaced by "UI", so the view always names a text section.
        view.section = panel.headerSection.empty() ? "UI" : panel.headerSection;
        view.titleId = panel.title;
        view.descriptionId = panel.header;
        // The bound is a literal, so the panel's and the view's stage arrays must each hold at
        // least four entries.
        for (size_t i = 0; i < 4; ++i) {
            view.milestones[i].points = panel.thresholds[i];
            view.milestones[i].icon = panel.rewardNames[i];
            view.milestones[i].amount = panel.amounts[i];
            view.milestones[i].reached = panel.reached[i];
        }
        view.percent = panel.fill;
        view.points = panel.progress;
        return view;
    }
    // Only a count of exactly 1 is taken as activated; InstallMissionDailyGoal hands the same
    // count to the mission.
    bool IsActivated() override { return CDailyQuestManager::GetInstance().GetCount() == 1; }
    // The two directions are not symmetric: switching on sets the accepted state, while switching
    // off resets the manager.
    void SetActivated(bool activated) override {
        CDailyQuestManager& daily = CDailyQuestManager::GetInstance();
        if (activated) {
            daily.SetAccepted(true);
        } else {
            daily.Reset();
        }
    }
    // Reads dailyGoalsFlag, which is separate from the dailyQuestFlag that SaveDaily writes, so
    // saving daily progress does not alter it. No profile counts as not done.
    bool FirstActivationDone() override {
        const CProfileSaveSection* profile = DailyProfileSection();
        return profile != nullptr && profile->dailyGoalsFlag;
    }
    void MarkFirstActivation() override {
        if (CProfileSaveSection* profile = DailyProfileSection()) {
            profile->dailyGoalsFlag = true;
            profile->Save();
        }
    }
    void PlaySound(const char* name) override {
        if (CGameSound* sound = CGameSound::GetInstance()) {
            sound->PlayInterfaceSound(name);
        }
    }
    // Each call makes a new menu and keeps no pointer to it, so its lifetime is up to the caller.
    CMenuBase* MakeMainMenu() override { return new CMainMenu(CDailyGoalsMenu::kScreenType); }
    CMenuBase* MakePauseMenu() override { return new CIngameMenu(); }
};

// Their addresses are handed out by InstallDailyQuests, so they need static storage.
CGameDailyHost gDailyHost;
CGameDailyGoalsSource gDailyGoalsSource;

}  // namespace

IDailyQuestHost& GameDailyHost() {
    return gDailyHost;
}

IDailyGoalsSource& GameDailyGoalsSource() {
    return gDailyGoalsSource;
}

void InstallDailyQuests(CSaveManager& save) {
    // Host and source are in place before the listener is registered, so a refresh finds the
    // manager already connected.
    CDailyQuestManager::GetInstance().SetHost(&gDailyHost);
    CDailyGoalsMenu::SetSource(&gDailyGoalsSource);
    auto& profile = static_cast<CProfileSaveSection&>(save.Section(SAVE_PROFILE));
    // Holds the section by reference, so the section must outlive the listener. ReadFields runs
    // inside the lambda to pick up the values current at each refresh, not those at install time.
    profile.SetDailyQuestRefreshListener(
        [&profile] { CDailyQuestManager::GetInstance().LoadFromSave(ReadFields(profile)); });
}

void InstallMissionDailyGoal(CQuestManager& quests) {
    // The mission request has to exist already; otherwise no source is installed, and a later call
    // is needed to connect it.
    CMission* mission = quests.MissionRequest();
    if (mission == nullptr) {
        return;
    }
    // Queries the manager on each call, so the mission sees the current goal. Of the progress pair
    // only the first value is passed on.
    mission->SetDailyGoalSource([] {
        const CDailyQuestManager& daily = CDailyQuestManager::GetInstance();
        MissionDailyGoal goal;
        goal.count = daily.GetCount();
        goal.itemId = daily.GetRqi();
        goal.missionId = daily.GetRrm();
        goal.progress = daily.GetProgress().first;
        return goal;
    });
}
