// The system popups: the game's modal dialogs and notices above every
// screen (two confirm boxes, the waiting indicator, the saving bar, a
// message, the log-in prompt, the saved-data chooser, the update notice,
// the age gate, the trophy tip and a mission's reward), all clips of the one movie
// "Iphone5_Msg.swf". The first menu made creates the manager; it is never
// destroyed (tests delete theirs). It is updated inside the top menu's
// update, drawn after every state and offered input before the top screen.
// The movie's buttons report through the native "MsgFSCommand".
//
// Main thread only; nothing is locked.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ui/script/character_handle.h"

namespace kqf {
struct CoreEvent;
}
namespace swf {
struct FunctionCall;
}
class CSwfMovie;

// One button of a confirm dialog.
struct PopupButton {
    std::string label;
    int32_t resultValue = 0;
    bool highlighted = false;
};

class CSystemPopupManager {
public:
    // The game's interface sounds, which the pop-ups play by name; none
    // until the game hands its player over.
    static void SetInterfaceSoundPlayer(void (*player)(const char* name));
    using ResultCallback = void (*)(int32_t result, void* user);
    using PlainCallback = void (*)(void* user);
    using EventCompleteCallback = void (*)();

    // The button lists callers pass to the confirm dialogs; their labels
    // follow the language of the last RebuildButtonLists.
    static std::vector<PopupButton> ButtonsOk;
    static std::vector<PopupButton> ButtonsRetry;
    static std::vector<PopupButton> ButtonsYesNo;
    static std::vector<PopupButton> ButtonsYesNoLater;
    // One tag for each open waiting request, shown after "WT:" on the
    // debug overlay.
    static std::string WaitingTrace;

    // One timed entry of the notice queue.
    struct QueuedNotice {
        int32_t kind = 0;  // 0 trophy tip, 1 event-complete notice
        int32_t first = 0;
        int32_t second = 0;
        int32_t third = 0;
        uint64_t extraValue = 0;
        int32_t extraCount = 0;
        std::string names[3];
        EventCompleteCallback completion = nullptr;
        int32_t sequence = 0;
        int32_t delay = 0;
    };

    // What a trophy tip shows of a trophy: its record's text indexes and,
    // when it has a number, the threshold of each tier.
    struct TrophyTipRecord {
        int32_t nameTextIndex = -1;
        int32_t descriptionTextIndex = -1;
        bool hasNumber = false;
        int32_t thresholds[3] = {0, 0, 0};
    };
    // Where the tip finds a trophy's record (the trophy manager's); false
    // when there is none.
    using TrophyRecordSource = bool (*)(int32_t trophyId, TrophyTipRecord& record);
    static void SetTrophyRecordSource(TrophyRecordSource source);

    // Made by the first menu; publishes itself and loads the movie.
    CSystemPopupManager();
    // Tests only: the game never destroys the instance.
    virtual ~CSystemPopupManager();
    CSystemPopupManager(const CSystemPopupManager&) = delete;
    CSystemPopupManager& operator=(const CSystemPopupManager&) = delete;

    static CSystemPopupManager* GetInstance();
    // Registers "MsgFSCommand".
    static void RegisterCallback();
    static void OnMsgFSCommand(swf::FunctionCall& call);
    virtual void OnCommand(const char* command, const char* argument);

    // The countdowns use the application's frame time, not the argument.
    void Update(int32_t deltaMs);
    void Render();
    // Takes the event (and answers true) while a dialog blocks.
    bool HandleInput(const kqf::CoreEvent& event);
    bool IsDialogOpen();
    // What the game's frame asks before a world step: a waiting indicator
    // or a confirm dialog shown, or the conflict chooser or update notice
    // visible.
    bool IsShowing();

    void QueueTrophyTip(int32_t trophyId, int32_t tier);
    // How long a fired event-complete notice keeps the HUD's banner up.
    static constexpr int32_t kEventCompleteDisplayMs = 3000;
    // The HUD's event-complete banner (widget 63) as the fired notices
    // reach it: true when it took the notice, whose completion then runs
    // when the banner closes. None, or false: the notice completes at once.
    using EventCompleteShower = bool (*)(const QueuedNotice& notice, int32_t displayMs);
    static void SetEventCompleteShower(EventCompleteShower shower);
    void QueueEventComplete(const char* name1, int32_t amount1, const char* name2, int32_t amount2,
                            const char* name3, int32_t amount3, EventCompleteCallback completion,
                            uint64_t extraValue, int32_t extraCount);

    // The dialogs.
    void ShowConfirmBox(const char* text, const std::vector<PopupButton>& buttons,
                        ResultCallback callback, void* user);
    void ShowSystemConfirm(const char* text, const std::vector<PopupButton>& buttons,
                           ResultCallback callback, void* user);
    void CloseConfirmBox(int32_t result);
    void CloseSystemConfirm(int32_t result);
    static void RebuildButtonLists();
    // Reasons outside 0..31 are refused (logged): they have no bit.
    void ShowWaiting(int32_t reason);
    void HideWaiting(int32_t reason);
    static void AppendWaitingTag(uint32_t reasons);
    static void RemoveWaitingTag(uint32_t reasons, int32_t reason);
    void ShowSaving();
    void HideSaving();
    void ShowPopText(const char* text);
    void HidePopText();
    void ShowLogIn(ResultCallback callback, void* user);
    void CloseLogIn(int32_t result);
    void ShowSaveConflict(const char* localMission, const char* localCoins,
                          const char* localTrophyPoints, const char* cloudMission,
                          const char* cloudCoins, const char* cloudTrophyPoints,
                          ResultCallback callback, void* user);
    void ShowUpdateTips(const char* titleId, const char* detailsId, PlainCallback callback,
                        void* user);
    void ShowAgeGate(PlainCallback callback, void* user);
    void ShowTrophyTip(int32_t trophyId, int32_t tier);
    // A mission's reward: up to three rows (name, base count, boosted count
    // or 0 when the boost changed nothing); a row without a name stays
    // empty. Its OK button closes it and then runs `onClose` once. A popup
    // shown over an open one replaces its rows and keeps its own close only.
    struct RewardPopupRow {
        std::string name;
        int32_t base = 0;
        int32_t boosted = 0;
    };
    void ShowRewardPopup(const std::vector<RewardPopupRow>& rows, std::function<void()> onClose);
    void CloseRewardPopup();
    bool IsRewardPopupShown() const { return mRewardPopupShown; }
    // The row's text as the popup shows it: "name  x base" or, boosted,
    // "name  x base > boosted"; empty for a row without a name.
    static std::string RewardRowText(const RewardPopupRow& row);

    CSwfMovie* GetMovie() const { return mMovie; }
    bool IsBlocking() const { return mBlocking; }
    void SetBlocking(bool blocking) { mBlocking = blocking; }
    void SetHoldEvents(bool hold) { mHoldEvents = hold; }
    bool IsWaitingShown() const { return mWaitingShown; }
    // Set by a screen whose entry left "Waiting" up: a confirm box closing
    // over it leaves "Waiting" taking the touches instead of releasing them
    // for a frame. Cleared when the last waiting reason goes.
    void SetWaitingKept(bool kept) { mWaitingKept = kept; }
    bool IsWaitingKept() const { return mWaitingKept; }
    bool IsSystemConfirmShown() const { return mSystemConfirmShown; }
    bool IsConfirmBoxShown() const { return mConfirmBoxShown; }
    // The save conflict's two-sided chooser waits for the player's side.
    bool IsSaveConflictShown() { return mConflict.isVisible(); }
    bool IsPopTextShown() const { return mPopTextShown; }
    bool IsLogInShown() const { return mLogInShown; }
    bool IsAgeGateShown() const { return mAgeGateShown; }
    // The update tips' box (the boot's version notes among them).
    bool IsUpdateTipsShown() { return mWarning.isVisible(); }
    uint32_t GetWaitingReasons() const { return mWaitingReasons; }
    int32_t GetTrophyTipTimer() const { return mTrophyTipTimer; }
    int32_t GetNextTipDelay() const { return mNextTipDelay; }
    float GetScaleX() const { return mScaleX; }
    float GetScaleY() const { return mScaleY; }
    bool IsWide() const { return mWide; }
    const std::map<int32_t, QueuedNotice>& GetQueue() const { return mQueue; }

private:
    // Scales a dialog's root back on the longer axis and its full-screen
    // children the other way.
    void Fit(const char* root, const char* black, const char* mask);
    static void SetScale(swf::CharacterHandle& clip, bool horizontal, double factor);
    // A sound or pack event by name, without position.
    static void PlaySound(const char* name);
    void SetText(const char* path, const char* text);
    void SetVisible(const char* path, bool visible);
    // The top screen's movie, then the popups'.
    void ResetInputs();
    void ShowConfirm(bool system, const char* text, const std::vector<PopupButton>& buttons);
    void FireNotice(const QueuedNotice& notice);

    CSwfMovie* mMovie = nullptr;
    bool mBlocking = false;
    ResultCallback mSystemConfirmCallback = nullptr;
    ResultCallback mConfirmBoxCallback = nullptr;
    ResultCallback mLogInCallback = nullptr;
    ResultCallback mSaveConflictCallback = nullptr;
    PlainCallback mUpdateCallback = nullptr;
    PlainCallback mAgeGateCallback = nullptr;
    swf::CharacterHandle mTrophyTips;
    swf::CharacterHandle mLogIn;
    swf::CharacterHandle mConflict;
    swf::CharacterHandle mWarning;
    swf::CharacterHandle mAgeGate;
    swf::CharacterHandle mConfirmSys;
    swf::CharacterHandle mConfirmYnl;
    swf::CharacterHandle mWaiting;
    swf::CharacterHandle mPopTxt;
    swf::CharacterHandle mSaving;
    void* mSystemConfirmUser = nullptr;
    void* mConfirmBoxUser = nullptr;
    void* mLogInUser = nullptr;
    void* mSaveConflictUser = nullptr;
    void* mUpdateUser = nullptr;
    void* mAgeGateUser = nullptr;
    std::map<int32_t, QueuedNotice> mQueue;
    int32_t mTrophyTipTimer = 0;
    int32_t mNextTipDelay = 0;
    int32_t mNextSequence = 0;
    bool mHoldEvents = false;
    bool mWaitingShown = false;
    bool mWaitingKept = false;
    bool mSystemConfirmShown = false;
    bool mConfirmBoxShown = false;
    bool mPopTextShown = false;
    bool mRewardPopupShown = false;
    std::function<void()> mRewardPopupClosed;
    bool mLogInShown = false;
    float mScaleX = 1;
    float mScaleY = 1;
    bool mWide = true;
    uint32_t mWaitingReasons = 0;
    bool mAgeGateShown = false;
    CSystemPopupManager* mPrevious = nullptr;
};
