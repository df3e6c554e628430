// The screen shown while a level is made and streamed in: the loading movie
// with the language's logo and a percentage, held for at least two seconds,
// then one loading step a frame (unload the last level, make the new one,
// reload the mission files, let the level load its stages) and the hand-over
// to the next state, normally a new in-game HUD. The level reports its
// percentage through CurrentLevelLoadingMenu. What it asks of the game goes
// through ILevelLoadingHost. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "menu_base.h"

class ILevelLoadingHost {
public:
    virtual ~ILevelLoadingHost() = default;
    virtual int64_t NowMs() = 0;
    virtual bool LevelExists() = 0;
    virtual void DestroyLevel() = 0;
    // Makes the level, which publishes itself as the current one.
    virtual void CreateLevel(const std::string& name) = 0;
    // One stage of the current level; below 1 once no stage is left.
    virtual int32_t LoadLevelStep(int32_t deltaMs) = 0;
    // The quest manager's mission files and its synchronisation start.
    virtual void ReloadMissionData() = 0;
    // A new in-game HUD menu for the level, with the shop's item counts
    // refreshed and the level's timing begun.
    virtual CMenuBase* MakeHudMenu() = 0;
    // The movie's "NA_LoadingLogo.png" replaced by the picture, when found.
    virtual void ReplaceLogo(const std::string& picture) = 0;
    // "music_menu" stopped and the ambience off.
    virtual void StopMenuSounds() = 0;
    virtual void PrepareFog() = 0;
    virtual void UpdateFog(int32_t deltaMs) = 0;
    virtual void RenderFog() = 0;
    virtual int32_t LanguageIndex() = 0;
};

class CLevelLoadingMenu final : public CMenuBase {
public:
    static constexpr int32_t kScreenType = 1;
    static constexpr int32_t kMinimumMs = 2000;
    // Load into the given next state; return to the state below; load a
    // level by name into a new HUD.
    enum Mode : int32_t { kModeNext = 0, kModeReturn = 1, kModeLevel = 2 };

    // Takes `next` (may be null) in modes 0 and 2.
    CLevelLoadingMenu(CMenuBase* next, int32_t mode, bool unloadFirst);
    explicit CLevelLoadingMenu(const char* levelName);
    // Deletes a next state never handed over.
    ~CLevelLoadingMenu() override;

    bool IsType(int32_t type) const override { return type == kScreenType; }
    int32_t OnEnter() override;
    void OnResume() override;
    void Update(int32_t deltaMs) override;
    void Render() override;
    bool OnFirstUpdate() override { return false; }

    // The percentage: the second half of the boot's bar while it is shared.
    void SetProgress(int32_t percent);

    int32_t Step() const { return mStep; }
    bool Done() const { return mDone; }
    int32_t WaitLeftMs() const { return mWaitLeftMs; }
    int32_t LevelProgress() const { return mLevelProgress; }
    // The percentage last written into the movie's text (-1: none yet).
    int32_t ShownProgress() const { return mShownProgress; }

    // The host; null leaves every game call out.
    static void SetHost(ILevelLoadingHost* host);
    static CLevelLoadingMenu* Current();
    static bool& BootProgressSharesBar();

private:
    bool LoadsLevel() const { return mMode != kModeReturn && !mLevelName.empty(); }

    int32_t mMode = kModeNext;
    CMenuBase* mNext = nullptr;
    std::string mLevelName;
    int32_t mStep = 0;
    bool mDone = false;
    bool mHandedOver = false;
    bool mUnloadFirst = false;
    int32_t mLevelProgress = 0;
    int32_t mShownProgress = -1;
    int32_t mWaitLeftMs = kMinimumMs;
    int64_t mEntryMs = 0;
};
