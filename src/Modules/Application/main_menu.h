// The title screen the boot leads to and the game returns to between games:
// its main panel's buttons, the menu music, the first cloud check of a fresh
// install, the first run's language chooser and the deferred moves to every
// first-level screen. A move is two-phase: a button records the chosen
// action and plays the panel's "hide"; the movie's "FadeOut" makes it the
// pending action, which the next Update performs. Owned by the global state
// machine; main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "game_state.h"
#include "menu_base.h"
#include "ui/script/character_handle.h"

class CMainMenu final : public CMenuBase {
public:
    // True once the main panel has been shown in this run (the welcome
    // page and the rating prompt are asked for then).
    static bool PanelShown();
    // The store manager's tracking location of the main menu.
    static constexpr int32_t kStoreLocation = 155641;
    // The movie's title logo, replaced by the language's own where it has one.
    static constexpr const char* kTitleLogo = "NA_duruduver2logo.png";
    // The pending actions.
    enum Action : int32_t {
        kNone = 0,
        kPlay = 2,
        kOptions = 4,
        kFriends = 8,
        kShop = 10,
        kArena = 11,
        kGoals = 14,
        kEvents = 17,
        kBirthDate = 19,
    };

    explicit CMainMenu(int32_t entryMode);
    // An interrupted first cloud check is redone by the next loading screen.
    ~CMainMenu() override;

    bool IsType(int32_t type) const override { return type == kStateMainMenu; }
    int32_t OnEnter() override;
    void OnExit() override;
    void OnResume() override;
    bool OnEvent(kqf::CoreEvent& event) override;
    void Update(int32_t deltaMs) override;
    bool OnFirstUpdate() override { return false; }
    // Screens opened from outside: events, social and shop only; any other
    // screen is deleted, as nobody else owns it.
    void RequestScreenChange(CMenuBase* next) override;
    void OnCommand(const char* command, const char* argument) override;

    void SetButtonsDisabled(bool disabled);
    void ShowMainPanel();
    void HideDailyAwards();
    // The first run's language choice by its code ("en", "fr"; "sc" is read
    // as "cn" and "es" as "sp"): stored, applied, and the game starts.
    void SelectLanguage(const char* code);
    // The chooser offers only the languages whose texts the bundle holds:
    // the others' buttons are hidden.
    static void HideLanguagesWithoutTexts(CSwfMovie* movie);
    // The first check's box was closed.
    static void OnFirstCheckClosed(int32_t result, void* user);

    // Seconds from the server's clock to the next midnight UTC.
    static int64_t SecondsToNextDay(int64_t serverSeconds);
    // The two requests (the store's, offer's and shop's, and a promotion's
    // or gift's) that make the menu start the game when it resumes.
    static bool& ReturnToGameRequest(int32_t which);
    // The shop's sale badge and countdown from the store's promotions.
    void RefreshSaleBadge();
    // The store's catalogue changed.
    void OnStoreUpdated();
    bool SaleShown() const { return mSaleShown; }
    int32_t UnreadNews() const { return mUnreadNews; }

    // --- The device report ---
    using DeviceReport = std::map<std::string, std::string>;
    // The account service's description of the device: model, carrier,
    // country (lower case), the language's report code, firmware and the
    // screen's size; an empty model, carrier or country is "N/A".
    static DeviceReport BuildDeviceReport(const std::string& model, const std::string& carrier,
                                          const std::string& country, const std::string& firmware,
                                          int32_t languageIndex, int32_t width, int32_t height);
    // Sends the report when online; a sender that took it later answers
    // whether the service accepted it.
    using DeviceReportSender =
        std::function<bool(const DeviceReport& report, std::function<void(bool accepted)> done)>;
    static void SetDeviceReportSender(DeviceReportSender sender);
    void ReportDeviceInfo(int32_t languageIndex);
    // The language last reported (-1: none); the loading screen resets it.
    static int32_t& ReportedLanguage();
    // Set by a hard reset: the language choice is tracked once made.
    static bool& PendingLanguageTracking();

    // --- The panels ---
    // The daily awards: the day's bars, their texts, the reward tip and the
    // meter's target, then the panel shown.
    void ShowDailyAwards();
    // After the main panel appeared: the rating prompt, from chapter 1 on.
    void OnPanelShown();
    void ShowRatePrompt();
    static void OnRatePromptResult(int32_t result, void* user);
    int32_t MeterTargetFrame() const { return mMeterTarget; }

    // The bars' segment counts (of ten) for a rating of 0 to 100.
    static void DailyAwardBars(int32_t rating, int32_t& blue, int32_t& red);
    // The meter's frame for the red share: (frames - 1) x red / 100.
    static int32_t MeterTarget(int32_t frames, int32_t red);
    // The language index of a game code ("sc" is read as "cn", "es" as
    // "sp"); -1 for any other.
    static int32_t LanguageIndexFromCode(const char* code);
    // The code the account service knows a language index by; null out of
    // range.
    static const char* ReportCode(int32_t index);
    // The position of the language in the promotion service's list, 0 when
    // it has none.
    static int32_t PromotionLanguageIndex(int32_t index);
    // The promotion overlay's state from the "free" button: open, or closed.
    static void OnPromotionOverlayResult(bool open);
    // The chapter line from the "UI_MM_Progress" format: the percentage and
    // the chapter, the other way round in Thai, Chinese and Turkish. A
    // format that does not take two numbers is shown as it is.
    static std::string ChapterText(const char* format, int32_t language, int32_t chapter,
                                   int32_t percent);

    int32_t EntryMode() const { return mEntryMode; }
    int32_t PendingAction() const { return mPendingAction; }
    int32_t ChosenAction() const { return mChosenAction; }
    bool FirstCloudCheck() const { return mFirstCloudCheck; }

    // Process-wide values; tests reset them.
    static bool LanguageChooserOpen();
    // The first check's popup is up, and whether it is the download's
    // waiting indicator (online) or the "UI_FIRST_CHECK" box.
    static bool FirstCheckPopupShown();
    static bool FirstCheckWaiting();
    static bool MenuMusicPlaying();
    static void ResetProcessValues();

private:
    void PlayPressSound(const char* command, const char* argument);
    void HidePanel();
    bool Online();
    void RunPendingAction();
    bool FirstCheckHolds();
    void ShowChapter();
    void ShowNewsBadges();
    void ShowTitleLogo();
    void UpdateMeter();

    int32_t mEntryMode;
    int32_t mPendingAction = kNone;
    int32_t mChosenAction = kNone;
    CMenuBase* mPrepared = nullptr;
    bool mFirstCloudCheck = false;
    bool mDailyAwardDue = false;
    int32_t mDailyAwardDelay = 0;
    int32_t mMeterTarget = 0;
    int32_t mUnreadNews = 0;
    bool mNewsRefreshPending = false;
    bool mSaleShown = false;
    swf::CharacterHandle mMainPanel;
    swf::CharacterHandle mEvents;
    swf::CharacterHandle mDailyAwards;
    swf::CharacterHandle mMeter;
    swf::CharacterHandle mPop;
    swf::CharacterHandle mInfo;
    swf::CharacterHandle mMe;
};
