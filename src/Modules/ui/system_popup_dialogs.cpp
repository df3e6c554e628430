// The popup manager's dialogs: what each Show fills, which buttons it
// offers and what closes it.
#include <cstdio>
#include <cstring>
#include <string>

#include "game_trace.h"
#include "swf_movie.h"
#include "system_popups.h"
#include "text_format.h"
#include "text_manager.h"
#include "ui/player/player.h"
#include "ui/script_objects/as_value.h"

// The lists are refilled in place, so a caller may pass one by reference and get fresh labels.
// Pass ButtonsRetry itself, not a copy: ShowConfirm recognises it by its address.
std::vector<PopupButton> CSystemPopupManager::ButtonsOk;
std::vector<PopupButton> CSystemPopupManager::ButtonsRetry;
std::vector<PopupButton> CSystemPopupManager::ButtonsYesNo;
std::vector<PopupButton> CSystemPopupManager::ButtonsYesNoLater;
// A running string of tags: ShowWaiting appends to it and HideWaiting cuts from its end.
std::string CSystemPopupManager::WaitingTrace;

namespace {

// Null until a source is set; a trophy tip then shows an empty name and description.
CSystemPopupManager::TrophyRecordSource gTrophyRecords = nullptr;

// Without a text manager the id itself is returned and ends up on screen.
const char* UiText(const char* id) {
    const CTextManager* texts = CTextManager::GetInstance();
    return texts != nullptr ? texts->GetString("UI", id) : id;
}

// A button's label: a language without its "UI" section would label every
// button with the loading placeholder, and a player could not tell YES from
// NO; the English word stands in.
const char* ButtonText(const char* id, const char* english) {
    const char* text = UiText(id);
    return CTextManager::IsPlaceholder(text) ? english : text;
}

// What a box puts on screen, one line of the run's log: a text id shown
// for want of its text is plain to see there (and to a test reading it).
void ShownLine(const char* kind, const char* text, const std::string& labels) {
    std::printf("[popup] %s \"%s\"%s%s\n", kind, text != nullptr ? text : "",
                labels.empty() ? "" : " with ", labels.c_str());
    // A redirected stdout is block buffered; the flush lets a reader of the log see the line at
    // once.
    std::fflush(stdout);
}

int32_t Language() {
    const CTextManager* texts = CTextManager::GetInstance();
    return texts != nullptr ? texts->GetLanguage() : 0;
}

// The waiting reasons that leave a tag in the trace, by priority.
struct WaitingTag {
    // The bit number in mWaitingReasons, not a mask.
    int32_t reason;
    const char* tag;
};
// The order is the priority, as the first match wins: reason 0 comes last and is used only when no
// other tagged reason is set. Reasons missing here, such as 5 or 12, are valid to show but leave
// no tag.
constexpr WaitingTag kWaitingTags[] = {{1, "RG_"}, {2, "RB_"},  {3, "RF_"},  {4, "RE_"},
                                       {8, "WO_"}, {9, "Buy_"}, {11, "RS_"}, {0, "NR_"}};

const char* TagOf(int32_t reason) {
    for (const WaitingTag& tag : kWaitingTags) {
        if (tag.reason == reason) {
            return tag.tag;
        }
    }
    return nullptr;
}

}  // namespace

void CSystemPopupManager::SetTrophyRecordSource(TrophyRecordSource source) {
    gTrophyRecords = source;
}

void CSystemPopupManager::RebuildButtonLists() {
    // Each entry holds the label, the result value and the highlight flag. Result values do not
    // depend on the box: 0 is OK, Retry or Yes, 1 is No, 2 is Later, and callbacks rely on these
    // numbers.
    ButtonsOk = {{ButtonText("UI_Button_OK", "OK"), 0, false}};
    ButtonsRetry = {{ButtonText("UI_Button_Retry", "Retry"), 0, false}};
    ButtonsYesNo = {{ButtonText("UI_Button_YES", "Yes"), 0, true},
                    {ButtonText("UI_Button_NO", "No"), 1, false}};
    ButtonsYesNoLater = {{ButtonText("UI_Button_YES", "Yes"), 0, true},
                         {ButtonText("UI_Button_NO", "No"), 1, false},
                         {ButtonText("UI_Button_LATER", "Later"), 2, false}};
}

// Fills and shows either box; `system` picks the clip tree and the script functions that go with
// it. The callers set the shown flag and store the callback, so this must not be called on its
// own. It needs the popup movie to exist.
void CSystemPopupManager::ShowConfirm(bool system, const char* text,
                                      const std::vector<PopupButton>& buttons) {
    // German's "Retry" is a word too long for the label's usual place.
    const int32_t labelOffset = (&buttons == &ButtonsRetry && Language() == 2) ? -18 : -14;
    // The labels follow the current language: a global list passed in is
    // read after its rebuild.
    RebuildButtonLists();
    // A reference, not a copy: for one of the global lists it sees the labels just rebuilt, while
    // a caller's own list keeps the labels it came with.
    const std::vector<PopupButton>& shown = buttons;
    std::string labels;
    for (const PopupButton& button : shown) {
        labels += (labels.empty() ? "" : " | ") + button.label;
    }
    ShownLine(system ? "question" : "confirm box", text, labels);
    const char* root = system ? "ConfirmBoxSYS" : "ConfirmBoxYNL";
    char black[128], mask[128];
    std::snprintf(black, sizeof black, "%s.black", root);
    std::snprintf(mask, sizeof mask, "%s.Mask", root);
    Fit(root, black, mask);
    swf::CharacterHandle& clip = system ? mConfirmSys : mConfirmYnl;
    if (system || clip.isValid()) {
        clip.setVisible(true);
    }
    char path[128];
    std::snprintf(path, sizeof path, "%s.bar._txt", root);
    SetText(path, text);
    const char* style = system ? "QJ_SetBtnStye_SYS" : "QJ_SetBtnStye";
    for (size_t i = 0; i < shown.size(); ++i) {
        std::snprintf(path, sizeof path, "%s.bar.btn%d", root, static_cast<int>(i));
        swf::CharacterHandle button = mMovie->FindCharacter(path);
        if (button.isValid()) {
            // The answer is stored on the button clip as a value of its own, so a list may order
            // its buttons freely without changing what each one means.
            button.setMember(swf::SwfString("resultValue"),
                             swf::ASValue::number(shown[i].resultValue));
        }
        swf::ASValue args[2];
        args[0].setNumber(static_cast<double>(i));
        args[1].setBool(shown[i].highlighted);
        // The script gets the button's position and its highlight flag. For ButtonsYesNo the calls
        // are (0, true) and (1, false).
        mMovie->CallRoot(style, args, 2);
        std::snprintf(path, sizeof path, "%s.bar.btn%d.txt._txt", root, static_cast<int>(i));
        swf::CharacterHandle label = mMovie->FindCharacter(path);
        if (label.isValid()) {
            label.setText(shown[i].label.c_str());
            label.setMember(swf::SwfString("y"), swf::ASValue::number(labelOffset));
        }
    }
    swf::ASValue count;
    count.setNumber(static_cast<double>(shown.size()));
    // Tells the script how many buttons the list has, for example 3 for ButtonsYesNoLater.
    mMovie->CallRoot(system ? "QJ_SetBtnsNum_SYS" : "QJ_SetBtnsNum", &count, 1);
}

// There is one callback slot. A second box shown before the first is closed replaces its callback,
// and the first caller gets no answer. `user` is kept as a bare pointer and must stay valid until
// the box closes.
void CSystemPopupManager::ShowConfirmBox(const char* text, const std::vector<PopupButton>& buttons,
                                         ResultCallback callback, void* user) {
    ShowConfirm(false, text, buttons);
    mConfirmBoxShown = true;
    ResetInputs();
    mConfirmBoxCallback = callback;
    mConfirmBoxUser = user;
}

// Has its own flag, callback and clip, so a system question and a confirm box can be up together
// without mixing their answers.
void CSystemPopupManager::ShowSystemConfirm(const char* text,
                                            const std::vector<PopupButton>& buttons,
                                            ResultCallback callback, void* user) {
    ShowConfirm(true, text, buttons);
    ResetInputs();
    mSystemConfirmCallback = callback;
    mSystemConfirmUser = user;
    mSystemConfirmShown = true;
}

// Does not test whether the box is shown; callers ask IsConfirmBoxShown first, as
// CSwfMovie::CloseRefreshPopups does.
void CSystemPopupManager::CloseConfirmBox(int32_t result) {
    SetVisible("ConfirmBoxYNL", false);
    mConfirmBoxShown = false;
    // Blocking outlasts the box only when a waiting indicator is both shown and marked as kept; a
    // waiting that is merely shown does not hold it.
    mBlocking = mWaitingKept && mWaitingShown;
    // Releases the touch that pressed the button. When the close comes from inside the movie's own
    // advance, CSwfMovie puts the reset off until that advance returns.
    mMovie->ResetInput();
    if (mConfirmBoxCallback != nullptr) {
        // Comes last, after the flag and clip are cleared, so a callback that opens another box
        // does not have its state undone here.
        mConfirmBoxCallback(result, mConfirmBoxUser);
    }
}

void CSystemPopupManager::CloseSystemConfirm(int32_t result) {
    SetVisible("ConfirmBoxSYS", false);
    mSystemConfirmShown = false;
    if (mSystemConfirmCallback != nullptr) {
        mSystemConfirmCallback(result, mSystemConfirmUser);
    }
}

// Reasons form a set, not a count: showing reason 4 twice still takes one HideWaiting(4) to end
// it. The indicator stays up until the last reason is gone.
void CSystemPopupManager::ShowWaiting(int32_t reason) {
    // A reason is one bit of a 32-bit set: any other would shift past it.
    if (reason < 0 || reason > 31) {
        std::fprintf(stderr, "[ui] waiting reason %d refused (0 to 31)\n", reason);
        return;
    }
    // With reason 1 already set (0x2), showing reason 4 gives 0x12. The unsigned 1 keeps the shift
    // valid for reason 31.
    mWaitingReasons |= 1u << reason;
    AppendWaitingTag(mWaitingReasons);
    // Blanks the label: a field with a STR_ name is given a text when the movie loads.
    SetText("Waiting.STR_UI_UI_Loading", "");
    Fit("Waiting", nullptr, "Waiting.Mask");
    mWaitingShown = true;
    ResetInputs();
    if (mWaiting.isValid()) {
        mWaiting.setVisible(true);
    }
}

void CSystemPopupManager::HideWaiting(int32_t reason) {
    if (reason < 0 || reason > 31) {
        std::fprintf(stderr, "[ui] waiting reason %d refused (0 to 31)\n", reason);
        return;
    }
    // A reason not shown changes nothing. Hidden again, it would reset the
    // popups' input and drop a touch the player is making on a box beside
    // it: an answer that ends a wait it never showed (the session's profile
    // fetch) would swallow the press of a confirm box's OK, and the box
    // would stay up for good.
    if ((mWaitingReasons & (1u << reason)) == 0) {
        return;
    }
    // Must come before the bit is cleared: RemoveWaitingTag does nothing for a reason that is no
    // longer in the set.
    RemoveWaitingTag(mWaitingReasons, reason);
    mWaitingReasons &= ~(1u << reason);
    // Another reason still holds the indicator: hiding 4 from 0x12 leaves 0x2, so it stays visible
    // and input is not reset.
    if (mWaitingReasons != 0) {
        if (mWaiting.isValid() && !mWaiting.isVisible()) {
            mWaiting.setVisible(true);
        }
        return;
    }
    if (mWaiting.isValid()) {
        mWaiting.setVisible(false);
    }
    mWaitingShown = false;
    mWaitingKept = false;
    mMovie->ResetInput();
}

// Takes the whole set and appends one tag, that of its highest priority reason, which need not be
// the one just shown. For 0x12 (reasons 1 and 4) it appends "RG_", not "RE_".
void CSystemPopupManager::AppendWaitingTag(uint32_t reasons) {
    for (const WaitingTag& tag : kWaitingTags) {
        if ((reasons & (1u << tag.reason)) != 0) {
            WaitingTrace += tag.tag;
            return;
        }
    }
}

// Cuts as many characters as the reason's tag has from the end of the trace, without comparing
// them. A reason without a tag cuts nothing.
void CSystemPopupManager::RemoveWaitingTag(uint32_t reasons, int32_t reason) {
    if (reason < 0 || reason > 31 || (reasons & (1u << reason)) == 0) {
        return;
    }
    if (const char* tag = TagOf(reason)) {
        const size_t length = std::strlen(tag);
        // The sizes are unsigned, so a trace no longer than the tag is emptied instead of letting
        // the subtraction wrap.
        WaitingTrace.erase(WaitingTrace.size() > length ? WaitingTrace.size() - length : 0);
    }
}

void CSystemPopupManager::ShowSaving() {
    // The factor is the ratio of the two scales, turned over when mWide is not set. Scales of 2.0
    // and 1.5 give 0.75 when wide and about 1.33 otherwise.
    SetScale(mSaving, mWide, mWide ? mScaleY / mScaleX : mScaleX / mScaleY);
    SetText("Saving.SavingBar.Saving_txt.STR_UI_UI_Saving", UiText("UI_Saving"));
    if (mSaving.isValid()) {
        mSaving.setVisible(true);
    }
}

// Neither this nor ShowSaving resets input or sets mBlocking, so the saving sign can come and go
// while a finger is on a box.
void CSystemPopupManager::HideSaving() {
    if (mSaving.isValid()) {
        mSaving.setVisible(false);
    }
}

void CSystemPopupManager::ShowPopText(const char* text) {
    GameTrace("Popup.ShowPopText(%s)", text != nullptr ? text : "");
    ShownLine("notice", text, "");
    Fit("PopTxt", "PopTxt.black", "PopTxt.Mask");
    mPopTextShown = true;
    SetText("PopTxt.bar._txt", text);
    ResetInputs();
    SetVisible("PopTxt", true);
}

void CSystemPopupManager::HidePopText() {
    GameTrace("Popup.HidePopText");
    SetVisible("PopTxt", false);
    mPopTextShown = false;
    mMovie->ResetInput();
    mBlocking = false;
}

// A name "Coins" with base 100 and boosted 150 gives "Coins  x 100 > 150"; boosted 0 means no
// boost and leaves "Coins  x 100". A row without a name gives an empty text whatever its amounts.
std::string CSystemPopupManager::RewardRowText(const RewardPopupRow& row) {
    if (row.name.empty()) {
        return {};
    }
    std::string text = row.name + "  x " + std::to_string(row.base);
    if (row.boosted != 0) {
        text += " > " + std::to_string(row.boosted);
    }
    return text;
}

void CSystemPopupManager::ShowRewardPopup(const std::vector<RewardPopupRow>& rows,
                                          std::function<void()> onClose) {
    constexpr const char* kRowPaths[] = {"RewardPop.bar.row0", "RewardPop.bar.row1",
                                         "RewardPop.bar.row2"};
    Fit("RewardPop", "RewardPop.black", nullptr);
    SetText("RewardPop.bar._title", UiText("UI_Reward"));
    SetText("RewardPop.bar.btnOk._txt", UiText("UI_Button_OK"));
    // All three rows are written each time, so a popup with one reward blanks what an earlier one
    // left in the other two. Rows past the third are not shown.
    for (size_t i = 0; i < 3; ++i) {
        const std::string text = i < rows.size() ? RewardRowText(rows[i]) : std::string();
        GameTrace("Popup.ShowRewardPopup row %zu \"%s\"", i, text.c_str());
        SetText(kRowPaths[i], text.c_str());
    }
    mRewardPopupShown = true;
    mRewardPopupClosed = std::move(onClose);
    mBlocking = true;
    ResetInputs();
    SetVisible("RewardPop", true);
}

void CSystemPopupManager::CloseRewardPopup() {
    // A repeated close stops here, so onClose runs at most once for each show.
    if (!mRewardPopupShown) {
        return;
    }
    GameTrace("Popup.CloseRewardPopup");
    SetVisible("RewardPop", false);
    mRewardPopupShown = false;
    mBlocking = false;
    mMovie->ResetInput();
    // Taken first: the close may open the next popup.
    std::function<void()> closed = std::move(mRewardPopupClosed);
    // A moved-from std::function is in an unspecified state; the assignment makes it empty for
    // certain. It must precede the call, or it would wipe the callback of a popup opened there.
    mRewardPopupClosed = nullptr;
    if (closed) {
        closed();
    }
}

// The result comes back through CloseLogIn, so `user` must stay valid until then. A second call
// before that replaces the first callback.
void CSystemPopupManager::ShowLogIn(ResultCallback callback, void* user) {
    mLogInShown = true;
    SetVisible("LogIn", true);
    Fit("LogIn", "LogIn.black", nullptr);
    SetText("LogIn.Info_pop._txt", UiText("UI_ConnectPage"));
    mMovie->ResetInput();
    mLogInCallback = callback;
    mLogInUser = user;
}

void CSystemPopupManager::CloseLogIn(int32_t result) {
    mLogInShown = false;
    SetVisible("LogIn", false);
    // Copied and cleared before the call: the callback may show the login again without losing its
    // new callback, and a second CloseLogIn has nothing left to call.
    ResultCallback callback = mLogInCallback;
    void* user = mLogInUser;
    mLogInCallback = nullptr;
    mLogInUser = nullptr;
    if (callback != nullptr) {
        callback(result, user);
    }
}

// bar1 is the local save and bar2 the cloud one. Both buttons read OK, so the titles tell the
// player which is which. Missions, coins and points arrive as finished texts and are not formatted
// here.
void CSystemPopupManager::ShowSaveConflict(const char* localMission, const char* localCoins,
                                           const char* localTrophyPoints, const char* cloudMission,
                                           const char* cloudCoins, const char* cloudTrophyPoints,
                                           ResultCallback callback, void* user) {
    SetText("ConflictPop_1.bar1.btn1.txt._txt", UiText("UI_Button_OK"));
    SetText("ConflictPop_1.bar2.btn1.txt._txt", UiText("UI_Button_OK"));
    SetText("ConflictPop_1.bar1.txt_title", UiText("UI_saved_data_select_local"));
    SetText("ConflictPop_1.bar2.txt_title", UiText("UI_saved_data_select_cloud"));
    SetText("ConflictPop_1.bar1.txt_Mission", localMission);
    SetText("ConflictPop_1.bar1.txt_TarrowCoin", localCoins);
    SetText("ConflictPop_1.bar1.txt_TrophyPoint", localTrophyPoints);
    SetText("ConflictPop_1.bar2.txt_Mission", cloudMission);
    SetText("ConflictPop_1.bar2.txt_TarrowCoin", cloudCoins);
    SetText("ConflictPop_1.bar2.txt_TrophyPoint", cloudTrophyPoints);
    SetVisible("ConflictPop_1", true);
    mMovie->ResetInput();
    mSaveConflictCallback = callback;
    mSaveConflictUser = user;
}

// A null id picks the default text, separately for title and details. The ids are looked up in the
// "UI" section.
void CSystemPopupManager::ShowUpdateTips(const char* titleId, const char* detailsId,
                                         PlainCallback callback, void* user) {
    SetText("Warning_0.Warning.btnCustM.txt.STR_UI_UI_Button_OK", UiText("UI_Button_OK"));
    SetText("Warning_0.Warning.title.STR_UI_UI_UpdateTips_Title",
            UiText(titleId != nullptr ? titleId : "UI_UpdateTips_Title"));
    // The path names a clip in the movie and must match it, even though its number differs from
    // the default text id.
    SetText("Warning_0.Warning.STR_UI_UI_Update1_Details",
            UiText(detailsId != nullptr ? detailsId : "UI_Update2_Details"));
    SetVisible("Warning_0", true);
    mMovie->ResetInput();
    mUpdateCallback = callback;
    mUpdateUser = user;
}

void CSystemPopupManager::ShowAgeGate(PlainCallback callback, void* user) {
    const CTextManager* texts = CTextManager::GetInstance();
    // These texts come from the "PUB" section, not from "UI" as in the other dialogs, hence a
    // lookup of its own.
    const auto pub = [texts](const char* id) {
        return texts != nullptr ? texts->GetString("PUB", id) : id;
    };
    static constexpr const char* kContent = "Age_Gating_Pop.Age_Gating_Content.";
    // Pairs each clip with its text. The title is given an empty text, which clears whatever the
    // field held.
    const struct {
        const char* clip;
        const char* text;
    } fields[] = {
        {"btnAccept.txt.STR_UI_UI_Button_Accept", pub("STR_AGE_GATING_ACCEPT")},
        {"title.STR_UI_UI_Disclaimer_Title", ""},
        {"STR_UI_UI_Disclaimer_Details", pub("STR_AGE_GATING_DISCLAIMER_ACCEPT_GOOGLE")},
        {"btnTerm.txt.STR_UI_UI_Button_TERMS_OF_USE", pub("STR_AGE_GATING_TERMS_OF_USE")},
        {"btnEndUser.txt.STR_UI_UI_Button_END_USER_LICENSE",
         pub("STR_AGE_GATING_END_USER_LICENSE")},
        {"btnPrivacy.txt.STR_UI_UI_Button_PRIVACY_POLICY", pub("STR_AGE_GATING_PRIVACY_POLICY")},
    };
    for (const auto& field : fields) {
        const std::string path = std::string(kContent) + field.clip;
        SetText(path.c_str(), field.text);
    }
    SetVisible("Age_Gating_Pop", true);
    mMovie->ResetInput();
    mAgeGateCallback = callback;
    mAgeGateUser = user;
    mAgeGateShown = true;
}

// Shows the tip even when no record is found: the script then gets the tier with an empty name and
// description.
void CSystemPopupManager::ShowTrophyTip(int32_t trophyId, int32_t tier) {
    PlaySound("ev_sfx_popup_menu_in");
    // Set anew by each tip, so one that follows closely gets the full span and not the rest of the
    // last one.
    mTrophyTipTimer = 3000;
    if (mTrophyTips.isValid()) {
        mTrophyTips.setVisible(true);
        mTrophyTips.gotoAndPlay("show");
    }
    TrophyTipRecord record;
    // Without a source the call is skipped, and `record` is read only when `found` is true.
    const bool found = gTrophyRecords != nullptr && gTrophyRecords(trophyId, record);
    const CTextManager* texts = CTextManager::GetInstance();
    const auto byIndex = [texts](int32_t index) {
        return texts != nullptr ? texts->GetStringByIndex(index) : "";
    };
    std::string description = found ? byIndex(record.descriptionTextIndex) : "";
    // The tier indexes the thresholds, so only 0 to 2 may pass. With another tier the description
    // stays as the translation has it, its conversion unfilled.
    if (found && record.hasNumber && tier >= 0 && tier <= 2) {
        char number[64] = "";
        if (texts != nullptr) {
            // The threshold goes through a float, which holds whole numbers exactly up to
            // 16777216.
            texts->FormatNumber(number, sizeof number, 0,
                                static_cast<float>(record.thresholds[tier]));
        } else {
            std::snprintf(number, sizeof number, "%d", record.thresholds[tier]);
        }
        // A translation is outside input: only a text whose one conversion
        // is the number's text is used as a format.
        char text[1001];
        // The number is passed as text, so a translation must hold "%s" and not "%d": "Win %s
        // races" with "50" gives "Win 50 races".
        FormatLocalisedText(text, sizeof text, description.c_str(), "s", number);
        description = text;
    }
    swf::ASValue args[3];
    args[0].setNumber(tier);
    args[1].setString(found ? byIndex(record.nameTextIndex) : "");
    args[2].setString(description.c_str());
    // The script expects this order: tier, name, description. The tier is passed on unchecked.
    mMovie->CallRoot("SyncTrophyData", args, 3);
    for (swf::ASValue& arg : args) {
        // CallRoot drops the references of its result but not those of its arguments, so they are
        // released here.
        arg.dropRefs();
    }
}
