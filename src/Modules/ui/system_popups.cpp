// The popup manager's lifetime, frame, input, device fitting, native
// command table and notice queue; the dialogs are in system_popup_dialogs.cpp.
#include "system_popups.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game_trace.h"
#include "ingame_browser_bridge.h"
#include "kqf/event.h"
#include "session_utilities.h"
#include "menu_base.h"
#include "state_machine.h"
#include "swf_movie.h"
#include "ui/display/as_environment.h"
#include "ui/display/character.h"
#include "ui/script_objects/as_value.h"
#include "ui/script_objects/builtin_registry.h"
#include "ui/script_objects/player_context.h"

namespace {

// The constructor publishes the new manager here and the destructor puts the previous one back. It
// is null until a manager exists, which is why OnMsgFSCommand tests it first.
CSystemPopupManager* gInstance = nullptr;
// Held outside the manager, so a shower set once serves whichever instance fires a notice.
CSystemPopupManager::EventCompleteShower gEventCompleteShower = nullptr;

// Null stands both for a missing argument and for one that is not a string, so callers need only
// one test.
const char* TextArgumentOf(swf::FunctionCall& call, int32_t index) {
    if (index >= call.argumentCount) {
        return nullptr;
    }
    const swf::ASValue& value = call.arg(index);
    return value.isString() ? value.getString() : nullptr;
}

// A result value as the movie sends it: decimal text, missing reads 0.
int32_t ResultOf(const char* argument) {
    if (argument == nullptr) {
        return 0;
    }
    // Text that does not start with a number reads 0, and whatever follows the digits is ignored:
    // "12abc" gives 12.
    const long long value = std::strtoll(argument, nullptr, 10);
    // Clamped before the cast so an oversized value keeps its sign: "3000000000" becomes
    // 2147483647, where a bare cast would turn it into -1294967296.
    return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

namespace {

void (*gInterfaceSound)(const char* name) = nullptr;

}  // namespace

void CSystemPopupManager::SetInterfaceSoundPlayer(void (*player)(const char* name)) {
    gInterfaceSound = player;
}

// Silent until a player has been handed over, so dialogs can be used without one.
void CSystemPopupManager::PlaySound(const char* name) {
    if (gInterfaceSound != nullptr) {
        gInterfaceSound(name);
    }
}

CSystemPopupManager* CSystemPopupManager::GetInstance() {
    return gInstance;
}

// mPrevious is initialised before the body runs, so it captures the old instance before the next
// line overwrites it.
CSystemPopupManager::CSystemPopupManager() : mPrevious(gInstance) {
    gInstance = this;
    // The lists are static and shared, so only the first manager has to build them; a later one
    // keeps the labels already there.
    if (ButtonsOk.empty()) {
        RebuildButtonLists();
    }
    mMovie = new CSwfMovie();
    mMovie->Load("Iphone5_Msg.swf");
    const std::string device = GetDeviceClassName();
    // The factors are the device's screen size over the movie's 1136 by 640 stage. Any other
    // device class keeps 1 and 1.
    if (device == "Ipad") {
        mScaleX = 1024.0f / 1136.0f;
        mScaleY = 768.0f / 640.0f;
    } else if (device == "Iphone4") {
        mScaleX = 960.0f / 1136.0f;
        mScaleY = 1;
    }
    // True when the horizontal factor is the larger or equal one. The iPad has 0.90 against 1.2
    // and the Iphone4 0.85 against 1, so both are false; the default of 1 and 1 is true. Fit picks
    // its axis from this.
    mWide = mScaleX >= mScaleY;
    mConfirmSys = mMovie->FindCharacter("ConfirmBoxSYS");
    mConfirmYnl = mMovie->FindCharacter("ConfirmBoxYNL");
    mWaiting = mMovie->FindCharacter("Waiting");
    mPopTxt = mMovie->FindCharacter("PopTxt");
    mSaving = mMovie->FindCharacter("Saving");
    mTrophyTips = mMovie->FindCharacter("TrophyTips");
    if (mTrophyTips.isValid()) {
        mTrophyTips.setVisible(false);
    }
    mLogIn = mMovie->FindCharacter("LogIn");
    mConflict = mMovie->FindCharacter("ConflictPop_1");
    mWarning = mMovie->FindCharacter("Warning_0");
    mAgeGate = mMovie->FindCharacter("Age_Gating_Pop");
    // Looked up only to be hidden, so no handle to it is kept.
    swf::CharacterHandle old = mMovie->FindCharacter("DuruduVer_Pop");
    if (old.isValid()) {
        old.setVisible(false);
    }
}

// Managers have to be destroyed in the reverse order of their making, because each one holds a
// plain pointer to its predecessor and restores it.
CSystemPopupManager::~CSystemPopupManager() {
    // Handles let go of their clips before the movie's player goes.
    mTrophyTips = mLogIn = mConflict = mWarning = mAgeGate = swf::CharacterHandle();
    mConfirmSys = mConfirmYnl = mWaiting = mPopTxt = mSaving = swf::CharacterHandle();
    mMovie->Unload();
    delete mMovie;
    // A test's own manager hands the game's back.
    if (gInstance == this) {
        gInstance = mPrevious;
    }
}

// The registered function is static and finds its manager through gInstance at call time, so a
// newer manager receives the commands without registering again.
void CSystemPopupManager::RegisterCallback() {
    swf::registerNativeFunction("MsgFSCommand", OnMsgFSCommand);
}

void CSystemPopupManager::OnMsgFSCommand(swf::FunctionCall& call) {
    const char* command = TextArgumentOf(call, 0);
    // A call without a command names nothing to do.
    if (command == nullptr || gInstance == nullptr) {
        return;
    }
    // The second argument is optional; commands that need none arrive with null here.
    const char* argument = call.argumentCount >= 2 ? TextArgumentOf(call, 1) : nullptr;
    gInstance->OnCommand(command, argument);
}

// Matches the name against the known buttons and ignores an unknown one. The branches with a
// stored callback hide the clip and clear any shown flag first and call back last, so that a
// callback which opens another dialog does not have it closed again on return.
void CSystemPopupManager::OnCommand(const char* command, const char* argument) {
    const auto is = [command](const char* name) { return std::strcmp(command, name) == 0; };
    // The null test has to come first, since strcmp cannot take a null pointer. The X and Facebook
    // buttons act only when they carry this argument.
    const bool infoPop = argument != nullptr && std::strcmp(argument, "Info_pop") == 0;
    if (is("btnSYSPressed")) {
        PlaySound("ev_sfx_menu_select");
        SetVisible("ConfirmBoxSYS", false);
        mSystemConfirmShown = false;
        if (mSystemConfirmCallback != nullptr) {
            mSystemConfirmCallback(ResultOf(argument), mSystemConfirmUser);
        }
    } else if (is("btnPressed")) {
        PlaySound("ev_sfx_menu_select");
        SetVisible("ConfirmBoxYNL", false);
        mConfirmBoxShown = false;
        // Normally the box stops blocking at once. If a screen asked for "Waiting" to be kept and
        // it is still up, touches stay captured until Update works the state out again.
        mBlocking = mWaitingKept && mWaitingShown;
        mMovie->ResetInput();
        if (mConfirmBoxCallback != nullptr) {
            mConfirmBoxCallback(ResultOf(argument), mConfirmBoxUser);
        }
    } else if (is("btnXPressed")) {
        if (infoPop) {
            // The two log-in buttons differ only in the result they pass: 1 for the X, 0 for
            // Facebook.
            CloseLogIn(1);
        }
    } else if (is("btnFacebookPressed")) {
        if (infoPop) {
            CloseLogIn(0);
        }
    } else if (is("btnChooseCloudReleased") || is("btnChooseDeviceReleased")) {
        SetVisible("ConflictPop_1", false);
        // The pair is copied and cleared before the call. The callback then runs once per showing,
        // and one that opens the chooser again does not get its new registration wiped afterwards.
        ResultCallback callback = mSaveConflictCallback;
        void* user = mSaveConflictUser;
        mSaveConflictCallback = nullptr;
        mSaveConflictUser = nullptr;
        if (callback != nullptr) {
            // The result names the chosen side: 0 for the cloud, 1 for the device.
            callback(is("btnChooseCloudReleased") ? 0 : 1, user);
        }
    } else if (is("btnCustMPressed")) {
        SetVisible("Warning_0", false);
        // Taken out before the call for the same reason as the save conflict's pair.
        PlainCallback callback = mUpdateCallback;
        void* user = mUpdateUser;
        mUpdateCallback = nullptr;
        mUpdateUser = nullptr;
        if (callback != nullptr) {
            callback(user);
        }
    } else if (is("btnAcceptPressed")) {
        PlaySound("ev_sfx_menu_select");
        SetVisible("Age_Gating_Pop", false);
        mAgeGateShown = false;
        PlainCallback callback = mAgeGateCallback;
        void* user = mAgeGateUser;
        mAgeGateCallback = nullptr;
        mAgeGateUser = nullptr;
        if (callback != nullptr) {
            callback(user);
        }
    } else if (is("btnRewardPressed")) {
        PlaySound("ev_sfx_menu_select");
        CloseRewardPopup();
    } else if (is("btnTermPressed")) {
        PlaySound("ev_sfx_menu_select");
        promo::OpenTermsPage();
    } else if (is("btnEndUserPressed")) {
        PlaySound("ev_sfx_menu_select");
        promo::OpenEula();
    } else if (is("btnPrivacyPressed")) {
        PlaySound("ev_sfx_menu_select");
        promo::OpenPrivacyPage();
    }
}

// Runs the notice queue, then the tip timers, then works out mBlocking from the dialogs, and
// advances the movie last. HandleInput relies on the mBlocking left here.
void CSystemPopupManager::Update(int32_t deltaMs) {
    (void)deltaMs;
    const int32_t t = CSwfMovie::FrameTimeMs();
    const CGameState* top = CStateMachine::GetGlobal().GetCurrentState();
    const bool hudOnTop = top != nullptr && top->IsType(kStateHud);
    for (auto it = mQueue.begin(); it != mQueue.end();) {
        QueuedNotice& notice = it->second;
        // Trophy tips count down on any screen. Event-complete notices count only while the HUD is
        // the top state and events are not held, so their delay pauses under a menu and resumes
        // afterwards.
        if (notice.kind == 0 || (!mHoldEvents && hudOnTop)) {
            notice.delay -= t;
        }
        if (notice.delay <= 0) {
            // The entry is copied and erased before it fires, because a completion may queue
            // another notice. Inserting into a map leaves `it` valid, so the walk can go on.
            const QueuedNotice fired = notice;
            it = mQueue.erase(it);
            FireNotice(fired);
        } else {
            ++it;
        }
    }
    // Falls at the same rate as the tips' own delays, which keeps new tips spaced from those still
    // waiting. It stops at 0.
    if (mNextTipDelay > 0) {
        mNextTipDelay = mNextTipDelay > t ? mNextTipDelay - t : 0;
    }
    // Numbering restarts only once nothing is queued; restarting earlier could reuse a live key
    // and overwrite its notice.
    if (mQueue.empty()) {
        mNextSequence = 0;
    }
    if (mTrophyTipTimer > 0) {
        mTrophyTipTimer -= t;
        // The timer is now 0 or less, so the outer test fails on the next frame and the hide
        // animation starts once.
        if (mTrophyTipTimer < 1) {
            PlaySound("ev_sfx_popup_menu_out");
            if (mTrophyTips.isValid()) {
                mTrophyTips.gotoAndPlay("hide");
            }
        }
    }
    mBlocking = mWaitingShown || mSystemConfirmShown || mConfirmBoxShown || mPopTextShown ||
                mRewardPopupShown || mLogInShown || mAgeGate.isVisible() || mConflict.isVisible() ||
                mWarning.isVisible();
    struct Check {
        const char* path;
        bool* shown;
    };
    const Check checks[] = {{"Waiting", &mWaitingShown},
                            {"ConfirmBoxYNL", &mConfirmBoxShown},
                            {"ConfirmBoxSYS", &mSystemConfirmShown},
                            {"PopTxt", &mPopTextShown},
                            {"LogIn", &mLogInShown}};
    // Brings the flags back in line with the movie: a dialog marked as shown whose clip is no
    // longer visible loses its flag, so it cannot go on taking input unseen.
    for (const Check& check : checks) {
        if (!*check.shown) {
            continue;
        }
        swf::CharacterHandle clip = mMovie->FindCharacter(check.path);
        if (!clip.isVisible()) {
            *check.shown = false;
            mBlocking = false;
            clip.setVisible(false);
        }
    }
    mMovie->Update();
}

// A completion runs along one path only: the banner's if the shower took the notice, otherwise
// directly below.
void CSystemPopupManager::FireNotice(const QueuedNotice& notice) {
    if (notice.kind == 0) {
        ShowTrophyTip(notice.first, notice.second);
        return;
    }
    GameTrace("Popup.EventComplete(%s %d, %s %d, %s %d)", notice.names[0].c_str(), notice.first,
              notice.names[1].c_str(), notice.second, notice.names[2].c_str(), notice.third);
    // The banner calls the completion when it closes.
    if (gEventCompleteShower != nullptr && gEventCompleteShower(notice, kEventCompleteDisplayMs)) {
        return;
    }
    if (notice.completion != nullptr) {
        notice.completion();
    }
}

void CSystemPopupManager::Render() {
    GameTrace("Popup.Render");
    mMovie->Render();
}

// While blocking, the answer is true whether or not the movie used the event, which keeps touches
// from reaching the screen underneath.
bool CSystemPopupManager::HandleInput(const kqf::CoreEvent& event) {
    if (!mBlocking) {
        return false;
    }
    mMovie->HandleInput(event);
    return true;
}

// Unlike IsShowing this counts the message and the reward popup but not the waiting indicator.
// Neither counts the log-in prompt or the age gate.
bool CSystemPopupManager::IsDialogOpen() {
    return mSystemConfirmShown || mConfirmBoxShown || mPopTextShown || mRewardPopupShown ||
           mConflict.isVisible() || mWarning.isVisible();
}

bool CSystemPopupManager::IsShowing() {
    return mWaitingShown || mSystemConfirmShown || mConfirmBoxShown || mConflict.isVisible() ||
           mWarning.isVisible();
}

void CSystemPopupManager::SetEventCompleteShower(EventCompleteShower shower) {
    gEventCompleteShower = shower;
}

void CSystemPopupManager::QueueTrophyTip(int32_t trophyId, int32_t tier) {
    GameTrace("Popup.QueueTrophyTip(%d,%d)", trophyId, tier);
    QueuedNotice notice;
    notice.kind = 0;
    notice.first = trophyId;
    notice.second = tier;
    notice.sequence = mNextSequence++;
    // Tips are spaced 4000 ms apart: two queued together on an idle manager get delays 0 and 4000,
    // and a third queued 1000 ms later gets 7000.
    notice.delay = mNextTipDelay;
    mNextTipDelay += 4000;
    mQueue[notice.sequence] = notice;
}

void CSystemPopupManager::QueueEventComplete(const char* name1, int32_t amount1, const char* name2,
                                             int32_t amount2, const char* name3, int32_t amount3,
                                             EventCompleteCallback completion, uint64_t extraValue,
                                             int32_t extraCount) {
    QueuedNotice notice;
    notice.kind = 1;
    notice.first = amount1;
    notice.second = amount2;
    notice.third = amount3;
    // A std::string cannot be built from a null pointer, so an unused name becomes empty.
    notice.names[0] = name1 != nullptr ? name1 : "";
    notice.names[1] = name2 != nullptr ? name2 : "";
    notice.names[2] = name3 != nullptr ? name3 : "";
    notice.completion = completion;
    notice.extraValue = extraValue;
    notice.extraCount = extraCount;
    notice.sequence = mNextSequence++;
    notice.delay = 500;
    mQueue[notice.sequence] = notice;
}

// Does nothing for a handle without a character, so Fit may name clips the movie lacks.
void CSystemPopupManager::SetScale(swf::CharacterHandle& clip, bool horizontal, double factor) {
    swf::Character* character = clip.getCharacter();
    if (character == nullptr) {
        return;
    }
    // The runtime reads a clip's scale members in percent in AS2 movies and
    // as factors in AS3 ones; the fitting is in factors. Without the unit an
    // AS2 dialog would shrink to one hundredth.
    const swf::PlayerContext* context = character->context();
    // A clip without a context is treated as AS2, so a factor of 0.75 is written as 75.
    const double unit = context != nullptr && context->isAs3 != 0 ? 1.0 : 100.0;
    clip.setMember(swf::SwfString(horizontal ? "scaleX" : "scaleY"),
                   swf::ASValue::number(factor * unit));
}

void CSystemPopupManager::Fit(const char* root, const char* black, const char* mask) {
    // The smaller factor over the larger, so never above 1. On the iPad it is 0.901 / 1.2 = 0.751,
    // applied vertically because mWide is false.
    const double rootScale = mWide ? mScaleY / mScaleX : mScaleX / mScaleY;
    swf::CharacterHandle clip = mMovie->FindCharacter(root);
    SetScale(clip, mWide, rootScale);
    for (const char* child : {black, mask}) {
        if (child == nullptr) {
            continue;
        }
        swf::CharacterHandle part = mMovie->FindCharacter(child);
        // The inverse cancels the root's scale, so the full-screen parts still cover the screen:
        // 0.751 times 1.331 is 1 on the iPad.
        SetScale(part, mWide, 1.0 / rootScale);
    }
}

void CSystemPopupManager::SetText(const char* path, const char* text) {
    swf::CharacterHandle clip = mMovie->FindCharacter(path);
    if (clip.isValid()) {
        clip.setText(text != nullptr ? text : "");
    }
}

void CSystemPopupManager::SetVisible(const char* path, bool visible) {
    swf::CharacterHandle clip = mMovie->FindCharacter(path);
    if (clip.isValid()) {
        clip.setVisible(visible);
    }
}

// A top state that is not a menu, or a menu without a movie, is skipped; the popups' own movie is
// reset in any case.
void CSystemPopupManager::ResetInputs() {
    if (CGameState* top = CStateMachine::GetGlobal().GetCurrentState()) {
        if (auto* menu = dynamic_cast<CMenuBase*>(top)) {
            if (CSwfMovie* movie = menu->GetMovie()) {
                movie->ResetInput();
            }
        }
    }
    mMovie->ResetInput();
}
