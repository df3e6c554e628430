/*
 * Takes a birth date from the movie's picker and sends it to the server until it is accepted, then
 * closes the menu. The movie speaks through OnCommand: "SetBirthDay" stores the date, and the OK
 * button sends the one stored last, so the two must come in that order. Update drives the resends
 * from the menu's own clock. Closing takes three steps: success plays "hide" and sets
 * mChosenAction, the movie's "FadeOut" moves that to mPendingAction, and the next Update pops the
 * screen.
 */
#include "birth_date_menu.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "online_manager.h"
#include "swf_movie.h"
#include "system_popups.h"
#include "ui/player/player.h"

namespace {

// The waiting popup's owner while the date travels.
constexpr int32_t kWaitingOwner = 0;

void ShowWaiting(bool shown) {
    if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
        shown ? popups->ShowWaiting(kWaitingOwner) : popups->HideWaiting(kWaitingOwner);
    }
}

// A decimal number held at the int range, 0 when the part has none.
int32_t ReadPart(const char* begin, const char* end) {
    // The part is copied out because it ends at a '-' or at the text's end, while strtoll needs a
    // terminated string.
    char part[32];
    const size_t length = static_cast<size_t>(end - begin);
    if (length == 0) {
        return 0;
    }
    // A longer part is a number past any range: its first digits say which
    // edge it is held at.
    const size_t kept = length < sizeof(part) - 1 ? length : sizeof(part) - 1;
    std::memcpy(part, begin, kept);
    part[kept] = '\0';
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would be
    // mistaken for a new one.
    errno = 0;
    const long long value = std::strtoll(part, nullptr, 10);
    if (errno == ERANGE || value > INT32_MAX || kept < length) {
        return value < 0 ? INT32_MIN : INT32_MAX;
    }
    // Parts from ParseBirthDay never hold a minus sign, since it splits at each '-'; the lower
    // edge matters only to another caller.
    return value < INT32_MIN ? INT32_MIN : static_cast<int32_t>(value);
}

}  // namespace

void CBirthDateScreen::Load() {
    LoadMovie("%s_BrithDate.swf");
}

int32_t CBirthDateMenu::OnEnter() {
    auto* screen = new CBirthDateScreen(this);
    SetScreen(screen);
    screen->Load();
    CMenuBase::OnEnter();
    mPendingAction = 0;
    if (CSwfMovie* movie = GetMovie()) {
        mDialog = movie->FindCharacter("BrithDate");
        mBar = movie->FindCharacter("BrithDate.BAR");
        mPlayNow = movie->FindCharacter("BrithDate.PlayNow");
        mHelp = movie->FindCharacter("BrithDate.Help");
    }
    // The parts are set before the dialog plays "show", so it opens on the picker with the help
    // page hidden.
    Show(mBar, true);
    Show(mPlayNow, false);
    Show(mHelp, false);
    Show(mDialog, true, "show");
    return 1;
}

void CBirthDateMenu::Show(swf::CharacterHandle& clip, bool shown, const char* label) {
    if (!clip.isValid()) {
        return;
    }
    clip.setVisible(shown);
    if (label != nullptr) {
        clip.gotoAndPlay(label);
    }
}

void CBirthDateMenu::Update(int32_t deltaMs) {
    // Negative steps are dropped, so the clock that paces the resends never runs backwards.
    mClockMs += deltaMs > 0 ? deltaMs : 0;
    mRequest.Update(mClockMs);
    if (mPendingAction == kActionPop) {
        mPendingAction = 0;
        PopScreen();
    }
    CMenuBase::Update(deltaMs);
}

void CBirthDateMenu::ParseBirthDay(const char* text, int32_t& year, int32_t& month, int32_t& day) {
    int32_t parts[3] = {0, 0, 0};
    const char* begin = text != nullptr ? text : "";
    for (int32_t index = 0; index < 3; ++index) {
        const char* end = std::strchr(begin, '-');
        if (end == nullptr) {
            end = begin + std::strlen(begin);
        }
        // "2014-3-6" gives 2014, 3 and 6. "2014--6" has an empty middle part and gives month 0,
        // "2014-3" leaves the day at 0, and anything after a third '-' is ignored.
        parts[index] = ReadPart(begin, end);
        if (*end == '\0') {
            break;
        }
        begin = end + 1;
    }
    year = parts[0];
    month = parts[1];
    day = parts[2];
}

void CBirthDateMenu::OnCommand(const char* command, const char* argument) {
    if (command == nullptr) {
        return;
    }
    const char* arg = argument != nullptr ? argument : "";
    if (std::strcmp(command, "FadeOut") == 0) {
        // A fade-out that no accepted date has led to copies 0 and closes nothing.
        mPendingAction = mChosenAction;
        mChosenAction = 0;
    }
    if (std::strcmp(command, "SetBirthDay") == 0) {
        ParseBirthDay(arg, mYear, mMonth, mDay);
    }
    if (std::strcmp(arg, "BrithDate") == 0 && std::strcmp(command, "btnOkRPressed") == 0) {
        // The date is copied into the sender, so a resend carries the date as it was when OK was
        // pressed, even if "SetBirthDay" arrives meanwhile.
        const int32_t year = mYear;
        const int32_t month = mMonth;
        const int32_t day = mDay;
        // A refused date is sent again from a later update, the waiting
        // popup up meanwhile, with a growing pause rather than on every
        // frame.
        mRequest.Start(
            [year, month, day](COnlineManager::ResultCompletion done) {
                ShowWaiting(true);
                if (COnlineManager* online = COnlineManager::GetInstance()) {
                    online->SendBirthday(year, month, day, std::move(done));
                } else {
                    // Being without an online manager is reported through the same completion as a
                    // server answer.
                    done(ONLINE_RESULT_OFFLINE);
                }
            },
            [this] { OnBirthdaySent(0); }, mClockMs);
    }
    if (std::strcmp(arg, "BrithDate") == 0 && std::strcmp(command, "btnHelpPressed") == 0) {
        Show(mBar, false);
        Show(mPlayNow, false);
        Show(mHelp, true, "show");
    }
    if (std::strcmp(arg, "Help") == 0 && std::strcmp(command, "btnOkPressed") == 0) {
        ShowDatePicker();
    }
}

void CBirthDateMenu::ShowDatePicker() {
    Show(mBar, true);
    Show(mPlayNow, false);
    Show(mHelp, false);
    if (CSwfMovie* movie = GetMovie()) {
        // The picker goes back to its fixed starting date, not to the stored one; mYear, mMonth
        // and mDay keep their values until the movie sends a new date.
        const swf::ASValue args[3] = {swf::ASValue::number(kPickerYear),
                                      swf::ASValue::number(kPickerMonth),
                                      swf::ASValue::number(kPickerDay)};
        movie->CallRoot("QJ_Birth_setDate", args, 3);
    }
    // Played only after the date is set, so the bar does not animate in with the old one.
    if (mBar.isValid()) {
        mBar.gotoAndPlay("show");
    }
}

void CBirthDateMenu::OnBirthdaySent(int32_t result) {
    if (result != 0) {
        ShowWaiting(true);
        return;
    }
    ShowWaiting(false);
    if (mDialog.isValid()) {
        mDialog.gotoAndPlay("hide");
    }
    // Set as chosen rather than pending, so that the "hide" animation can finish before the screen
    // is popped.
    mChosenAction = kActionPop;
}
