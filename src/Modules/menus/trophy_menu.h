// The trophy list (state type 13): the movie pages through the trophy
// categories and rows by itself and asks for the rows' data and the chosen
// trophy's reward panel by command; the header shows the trophy score.
// Opened by the options screen and the screen factory; after its hide
// animation it changes to the main menu (return target 2) or the pause
// menu (4), and stays open for any other target. Owns its CTrophyScreen.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "menu_base.h"
#include "ui/script/character_handle.h"

class CTrophyScreen;

class CTrophyMenu final : public CMenuBase {
public:
    static constexpr int32_t kScreenType = 13;
    static constexpr int32_t kActionClose = 21;

    CTrophyMenu(int32_t returnTarget, int32_t second);
    ~CTrophyMenu() override;

    bool IsType(int32_t type) const override { return type == kScreenType; }
    bool OnEvent(kqf::CoreEvent& event) override {
        CMenuBase::OnEvent(event);
        return false;
    }
    int32_t OnEnter() override;
    void Update(int32_t deltaMs) override;
    void OnResume() override;
    bool OnFirstUpdate() override { return false; }
    void OnCommand(const char* command, const char* argument) override;

    void SetTrophyCount(int32_t score);
    CTrophyScreen* GetTrophyScreen() const;

    // The argument's parts between every "_", empty ones kept.
    static std::vector<std::string> SplitParts(const char* argument);

    int32_t ReturnTarget() const { return mReturnTarget; }
    // Kept from construction; the list does not use it.
    int32_t Second() const { return mSecond; }
    int32_t PendingAction() const { return mPendingAction; }

private:
    int32_t mPendingAction = 0;
    int32_t mCloseRequest = 0;
    int32_t mReturnTarget;
    int32_t mSecond;
    swf::CharacterHandle mTrophyClip;
};
