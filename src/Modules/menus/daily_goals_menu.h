// The daily goals panel: the day's progress bar with its four reward
// milestones, today's points, the time left in the day and the activate
// button, filled from the daily-quest manager on every resume. It closes
// through its hide animation and goes back to where it was opened from.
// What it reads and asks of the game goes through IDailyGoalsSource. Main
// thread only.
#pragma once

#include <cstdint>
#include <string>

#include "menu_base.h"

struct DailyGoalsView {
    struct Milestone {
        int32_t points = 0;
        std::string icon;
        int32_t amount = 0;
        bool reached = false;
    };
    std::string heroIcon;
    int32_t secondsLeft = 0;
    std::string section;
    std::string titleId;
    std::string descriptionId;
    Milestone milestones[4];
    int32_t percent = 0;
    int32_t points = 0;
};

class IDailyGoalsSource {
public:
    virtual ~IDailyGoalsSource() = default;
    virtual void SetMilestonePositions(int32_t first, int32_t second, int32_t third) = 0;
    virtual DailyGoalsView GetView() = 0;
    virtual bool IsActivated() = 0;
    virtual void SetActivated(bool activated) = 0;
    // The save section's first-activation byte; marking it saves the section.
    virtual bool FirstActivationDone() = 0;
    virtual void MarkFirstActivation() = 0;
    virtual void PlaySound(const char* name) = 0;
    // New states for the return targets 2 (main menu) and 4 (pause menu).
    virtual CMenuBase* MakeMainMenu() = 0;
    virtual CMenuBase* MakePauseMenu() = 0;
};

class CDailyGoalsMenu final : public CMenuBase {
public:
    static constexpr int32_t kScreenType = 11;
    static constexpr int32_t kActionClose = 21;
    // The milestones' places on the bar, in percent (the fourth is 100).
    static constexpr int32_t kMilestones[3] = {8, 32, 64};

    explicit CDailyGoalsMenu(int32_t returnTarget);
    bool IsType(int32_t type) const override { return type == kScreenType; }
    int32_t OnEnter() override;
    void OnResume() override;
    void Update(int32_t deltaMs) override;
    void OnCommand(const char* command, const char* argument) override;
    bool OnFirstUpdate() override { return false; }
    bool OnEvent(kqf::CoreEvent& event) override {
        CMenuBase::OnEvent(event);
        return false;
    }

    void Refresh();
    void Leave();

    int32_t ReturnTarget() const { return mReturnTarget; }
    int32_t CloseRequest() const { return mCloseRequest; }
    int32_t PendingAction() const { return mPendingAction; }

    static void SetSource(IDailyGoalsSource* source);

private:
    int32_t mReturnTarget;
    int32_t mCloseRequest = 0;
    int32_t mPendingAction = 0;
};
