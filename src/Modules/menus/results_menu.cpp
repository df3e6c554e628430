/*
 * Shows the results of a chapter (mode 0) or an arena run (mode 1), takes a picture of the screen
 * for sharing and leaves once the hide animation ends. Movie commands arrive in OnCommand; a
 * button queues an action, the movie's FadeOut makes it pending and the next Update carries it
 * out. Online requests complete through a static function that finds its menu in the list of live
 * ones, and a waiting count kept by the menu decides when the indicator comes down.
 */
#include "results_menu.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ingame_menu_world.h"
#include "state_machine.h"
#include "swf_movie.h"
#include "system_popups.h"
#include "text_format.h"
#include "text_manager.h"
#include "ui/player/player.h"
#include "vertix/video/image.h"

namespace {

constexpr int32_t kResultsArabic = 12;

IResultsWorld gDefaultResultsWorld;
IResultsWorld* gResultsWorld = nullptr;
// The results menus alive, newest last: a request's completion finds its
// menu among them, never through a pointer it kept.
std::vector<CResultsMenu*> gLiveResults;

// Falls back to the default world, so callers never have to test for null, before SetWorld or
// after it is given null.
IResultsWorld& ResultsWorld() {
    return gResultsWorld != nullptr ? *gResultsWorld : gDefaultResultsWorld;
}

// Uses the text manager's number format when there is one, and plain digits otherwise.
std::string Grouped(int32_t value) {
    char text[32] = {0};
    if (const CTextManager* texts = CTextManager::GetInstance()) {
        texts->FormatNumber(text, sizeof(text), 0, static_cast<float>(value));
    } else {
        std::snprintf(text, sizeof(text), "%d", value);
    }
    return text;
}

const char* ResultsUiText(const char* id) {
    const CTextManager* texts = CTextManager::GetInstance();
    return texts != nullptr ? texts->GetString("UI", id) : "";
}

int32_t ResultsLanguage() {
    const CTextManager* texts = CTextManager::GetInstance();
    return texts != nullptr ? texts->GetLanguage() : 0;
}

// A path the movie lacks is skipped, so callers can name clips without checking for them first.
void SetVisible(CSwfMovie* movie, const char* path, bool visible) {
    swf::CharacterHandle clip = movie->FindCharacter(path);
    if (clip.isValid()) {
        clip.setVisible(visible);
    }
}

void SetText(CSwfMovie* movie, const char* path, const char* text) {
    swf::CharacterHandle clip = movie->FindCharacter(path);
    if (clip.isValid()) {
        clip.setText(text);
    }
}

// OnResume passes its movie unchecked, so null is accepted here; a texture that is not found
// leaves the movie's own bitmap in place.
void ReplaceBitmap(CSwfMovie* movie, const char* bitmap, const char* texture) {
    vertix::video::ITexture* found = ResultsWorld().FindTexture(texture);
    if (found != nullptr && movie != nullptr && movie->GetPlayer() != nullptr) {
        movie->GetPlayer()->replaceBitmap(bitmap, found, nullptr);
    }
}

// With the OK button: a message box without buttons could never be closed,
// and the player would be held on the results screen for good.
void ShowMessage(const char* id) {
    if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
        popups->ShowConfirmBox(ResultsUiText(id), CSystemPopupManager::ButtonsOk, nullptr, nullptr);
    }
}

// Compares addresses only and never reads through the pointer, so it can be asked about a menu
// that has already been destroyed.
bool IsLive(const CGameState* state) {
    return std::find(gLiveResults.begin(), gLiveResults.end(), state) != gLiveResults.end();
}

}  // namespace

void CResultsMenu::SetWorld(IResultsWorld* world) {
    gResultsWorld = world;
}

// Shared by all constructors and undone by the destructor, which takes the menu off the live list
// and refreshes the fog texture with false.
void CResultsMenu::Init() {
    SetScreenType(kScreenType);
    gLiveResults.push_back(this);
    IngameMenuWorld().RefreshFogOfWarTexture(true);
}

CResultsMenu::CResultsMenu() {
    Init();
}

CResultsMenu::CResultsMenu(int32_t number, int32_t chapter, int32_t multiplier, int32_t unused,
                           Callback done, Callback share)
    : mDone(std::move(done)),
      mShare(std::move(share)),
      mNumber(number),
      mChapter(chapter),
      mMultiplier(multiplier) {
    (void)unused;
    Init();
}

// Mode 1 makes OnEnter fill the arena face. The texts are kept as given; EnterArena parses the two
// scores out of them.
CResultsMenu::CResultsMenu(std::string levelText, std::string defeatedText, std::string bar2Text,
                           std::string bar3Text, Callback done, Callback share)
    : mMode(1),
      mDone(std::move(done)),
      mShare(std::move(share)),
      mLevelText(std::move(levelText)),
      mDefeatedText(std::move(defeatedText)),
      mBar2Text(std::move(bar2Text)),
      mBar3Text(std::move(bar3Text)) {
    Init();
}

CResultsMenu::~CResultsMenu() {
    IngameMenuWorld().RefreshFogOfWarTexture(false);
    // The menu owns one reference to the captured image and gives it up here.
    if (mScreenshot != nullptr) {
        mScreenshot->drop();
    }
    gLiveResults.erase(std::remove(gLiveResults.begin(), gLiveResults.end(), this),
                       gLiveResults.end());
}

bool CResultsMenu::OnEvent(kqf::CoreEvent& event) {
    CMenuBase::OnEvent(event);
    // The picture is asked for as soon as a touch begins, so that one normally exists by the time
    // the share button's command arrives. Render does the capture.
    if (event.type == kTouchBegan) {
        mCaptureRequested = true;
        ResultsWorld().ExpectScreenCapture();
    }
    return false;
}

int32_t CResultsMenu::OnEnter() {
    auto* screen = new CResultsScreen(this, mMode);
    SetScreen(screen);
    screen->Load();
    CMenuBase::OnEnter();
    // Has to be set before EnterChapter, which chooses between artwork and text by it.
    mEnglish = ResultsLanguage() == 0;
    if (CSwfMovie* movie = GetMovie()) {
        if (mMode == 0) {
            EnterChapter(movie);
        } else {
            EnterArena(movie);
        }
        // The show animation starts only after the texts are in place, so the face does not appear
        // with its placeholder contents.
        if (mRoot.isValid()) {
            mRoot.setVisible(true);
            mRoot.gotoAndPlay("show");
        }
    }
    mPendingAction = 0;
    return 1;
}

void CResultsMenu::EnterChapter(CSwfMovie* movie) {
    IResultsWorld& world = ResultsWorld();
    mRoot = movie->FindCharacter("Result");
    SetVisible(movie, "Result2", false);
    mMusic = world.PlayMusic("ev_m_mission_complete");
    swf::CharacterHandle number = movie->FindCharacter("Result.Result_text0.num");
    if (number.isValid()) {
        number.gotoAndStop(mChapter);
    }
    // English builds the title from artwork clips: chapter 3 shows num and txt, chapter 0 shows
    // txt_pro instead. Other languages hide those clips and write one sentence into two text
    // fields.
    if (mEnglish) {
        SetVisible(movie, "Result.Result_text0.num", mChapter != 0);
        SetVisible(movie, "Result.Result_text0.txt", mChapter != 0);
        SetVisible(movie, "Result.Result_text0.txt_pro", mChapter == 0);
        SetVisible(movie, "Result.Result_text0.txt_complete._txt", false);
        SetVisible(movie, "Result.Result_text0.txt_complete._txt1", false);
    } else {
        SetVisible(movie, "Result.Result_text0.txt_complete._txt", true);
        SetVisible(movie, "Result.Result_text0.txt_complete._txt1", true);
        for (const char* path : {"Result.Result_text0.txt_pro", "Result.Result_text0.txt",
                                 "Result.Result_text0.num", "Result.Result_text0.txt1"}) {
            SetVisible(movie, path, false);
        }
        char text[256] = {0};
        if (mChapter != 0) {
            // A translated text is outside input: only its one text
            // conversion takes the chapter.
            char chapter[16];
            std::snprintf(chapter, sizeof(chapter), "%d", mChapter);
            FormatLocalisedText(text, sizeof(text), ResultsUiText("UI_ART_EC"), "s", chapter);
        } else {
            std::snprintf(text, sizeof(text), "%s", ResultsUiText("UI_ART_PC"));
        }
        SetText(movie, "Result.Result_text0.txt_complete._txt", text);
        SetText(movie, "Result.Result_text0.txt_complete._txt1", text);
    }
    // Arabic has its own pair of bars and puts the multiplier first: a multiplier of 2 reads "2 X"
    // there and "X 2" elsewhere. Both pairs are set each time so that only one is visible.
    const bool arabic = ResultsLanguage() == kResultsArabic;
    SetVisible(movie, "Result.Result_bar0", !arabic);
    SetVisible(movie, "Result.Result_bar1", !arabic);
    SetVisible(movie, "Result.Result_bar0_AR", arabic);
    SetVisible(movie, "Result.Result_bar1_AR", arabic);
    char multiplier[32];
    std::snprintf(multiplier, sizeof(multiplier), arabic ? "%d X" : "X %d", mMultiplier);
    SetText(movie, arabic ? "Result.Result_bar0_AR._txt" : "Result.Result_bar0._txt",
            Grouped(mNumber).c_str());
    SetText(movie, arabic ? "Result.Result_bar1_AR._txt" : "Result.Result_bar1._txt", multiplier);
    IngameMenuWorld().PlaySound("sfx_ui_mission_score_screen");
}

void CResultsMenu::EnterArena(CSwfMovie* movie) {
    if (IngameMenuWorld().IsArenaRunning()) {
        ReplaceBitmap(movie, "NA_Skill_bg.png", "NA_QuillionusBG.png");
    }
    mRoot = movie->FindCharacter("Result2");
    SetVisible(movie, "Result", false);
    SetText(movie, "Result2.Result2bar0.txt_level", mLevelText.c_str());
    SetText(movie, "Result2.Result2bar1.txt_killed", mDefeatedText.c_str());
    SetText(movie, "Result2.Result2bar2._txt", mBar2Text.c_str());
    // Text without leading digits counts as 0. This number is shown grouped, while bar 2 shows its
    // text as it came; both numbers are compared when the movie has faded in.
    mBar3Score = std::atoi(mBar3Text.c_str());
    const std::string bar3 = Grouped(mBar3Score);
    SetText(movie, "Result2.Result2bar3.Score_txt._txt", bar3.c_str());
    SetText(movie, "Result2.Result2bar3.Score_txt_1._txt", bar3.c_str());
    mBar2Score = std::atoi(mBar2Text.c_str());
    // Fixed English, as the arena's artwork spells them.
    SetText(movie, "Result2.Result2_txt.txt_Quilleonns._txt_Quilleons", "QUILLEON'S");
    SetText(movie, "Result2.Result2_txt.txt_Quilleonns._txt_Quilleons1", "QUILLEON'S");
    SetText(movie, "Result2.Result2_txt.txt_Arena._txt_Arena", "ARENA");
    SetText(movie, "Result2.Result2_txt.txt_Arena._txt_Arena1", "ARENA");
}

// The listed languages share the English logo, as does a missing code: "fr" gives
// "NA_LoadingLogo_EN.png". Any other code is kept and only put in capitals.
std::string CResultsMenu::LogoName(int32_t language) {
    const char* code = GetLanguageCode(language);
    std::string upper = code != nullptr ? code : "en";
    for (const char* plain : {"fr", "de", "it", "tr", "ar", "id"}) {
        if (upper == plain) {
            upper = "en";
        }
    }
    for (char& c : upper) {
        // The cast to unsigned char is needed because toupper is undefined for negative values
        // other than EOF.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return "NA_LoadingLogo_" + upper + ".png";
}

void CResultsMenu::OnResume() {
    CMenuBase::OnResume();
    ReplaceBitmap(GetMovie(), "NA_duruduver2logo.png", LogoName(ResultsLanguage()).c_str());
}

// The pending action is cleared before it runs, so it is carried out once. Waiting for Update also
// keeps the screen from being popped inside the movie's own command callback.
void CResultsMenu::Update(int32_t deltaMs) {
    if (mPendingAction == kActionMainMenu) {
        mPendingAction = 0;
        IngameMenuWorld().ReturnToMainMenu();
    } else if (mPendingAction == kActionClose) {
        mPendingAction = 0;
        PopScreen();
    }
    CMenuBase::Update(deltaMs);
}

void CResultsMenu::Render() {
    CMenuBase::Render();
    // The capture follows the base class's Render, so that this frame has been drawn by then. The
    // request is cleared first: a failed capture is not retried until the next touch, and the
    // earlier picture is kept.
    if (!mCaptureRequested) {
        return;
    }
    mCaptureRequested = false;
    vertix::video::CImage* shot = ResultsWorld().CaptureScreen();
    if (shot == nullptr) {
        return;
    }
    // The old picture is dropped only when a new one has arrived, so the menu holds at most one.
    if (mScreenshot != nullptr) {
        mScreenshot->drop();
    }
    mScreenshot = shot;
}

// The done callback runs at once, but the action only waits in mQueuedAction. The hide animation's
// FadeOut command moves it to mPendingAction.
void CResultsMenu::ChooseAction(int32_t action) {
    if (mDone) {
        mDone();
    }
    mQueuedAction = action;
    if (mRoot.isValid()) {
        mRoot.gotoAndPlay("hide");
    }
}

void CResultsMenu::OnCommand(const char* command, const char* argument) {
    if (command == nullptr) {
        return;
    }
    const std::string name = command;
    const std::string from = argument != nullptr ? argument : "";
    // Buttons count only when they come from one of the two root clips.
    const bool face = from == "Result" || from == "Result2";
    IResultsWorld& world = ResultsWorld();
    if (name == "FadeIn") {
        // A bar 3 score above bar 2's is moved into bar 2. With 900 in bar 2 and 1200 in bar 3,
        // bar 3 plays its hide animation, and its FadeOut then writes 1200 into bar 2. Equal or
        // lower scores leave both bars alone.
        if (from == "Result2" && mBar3Score > mBar2Score) {
            if (CSwfMovie* movie = GetMovie()) {
                swf::CharacterHandle bar = movie->FindCharacter("Result2.Result2bar3");
                if (bar.isValid()) {
                    bar.gotoAndPlay("hide");
                }
            }
        }
    } else if (name == "FadeOut") {
        if (from == "Result2bar3") {
            if (CSwfMovie* movie = GetMovie()) {
                SetText(movie, "Result2.Result2bar2._txt", Grouped(mBar3Score).c_str());
            }
        } else {
            // A FadeOut from anything but bar 3 means the face itself has gone, so the music stops
            // and the queued action is released to Update.
            world.StopMusic(mMusic);
            mPendingAction = mQueuedAction;
            mQueuedAction = 0;
        }
    } else if (name == "btnOkPressed" && face) {
        ChooseAction(kActionClose);
        CStateMachine& states = CStateMachine::GetGlobal();
        // ChooseAction has only queued the close, so this menu is still on the stack and the state
        // under the top one is at depth minus 2.
        CGameState* below = states.GetStateAt(states.GetDepth() - 2);
        if (below != nullptr && below->IsType(3)) {
            world.ClearTutorialPopup();
        }
    } else if (name == "btnCancelPressed" && from == "Result") {
        ChooseAction(kActionMainMenu);
    } else if (name == "btnSharePressed" && face) {
        // Names with a leading underscore only play the button's sound; the ones without it carry
        // out the action.
        Share();
    } else if ((name == "_btnOkPressed" || name == "_btnSharePressed") && face) {
        IngameMenuWorld().PlaySound("ev_sfx_menu_select");
    } else if (name == "_btnCancelPressed" && from == "Result") {
        IngameMenuWorld().PlaySound("ev_sfx_menu_back");
    }
}

// Counts requests under way. Two requests raise it to 2; the first answer leaves 1 and the
// indicator stays, the second reaches 0 and hides it. A surplus answer is held at 0, so it cannot
// upset the next request's count.
void CResultsMenu::SetWaiting(int32_t change) {
    mWaitingCount += change;
    CSystemPopupManager* popups = CSystemPopupManager::GetInstance();
    if (change > 0) {
        if (popups != nullptr) {
            popups->ShowWaiting(0);
        }
    } else if (mWaitingCount <= 0) {
        mWaitingCount = 0;
        if (popups != nullptr) {
            popups->HideWaiting(0);
        }
    }
}

// The share callback runs only for a player who is logged in. Logging in from here does not go on
// to post the photo; the player presses share again.
void CResultsMenu::Share() {
    IResultsWorld& world = ResultsWorld();
    if (world.IsLoggedIn()) {
        if (mShare) {
            mShare();
        }
        SharePhoto();
        return;
    }
    if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
        popups->ShowLogIn(&CResultsMenu::OnLogInChoice, this);
    }
}

void CResultsMenu::OnLogInChoice(int32_t choice, void* user) {
    // The popup answers while this menu is on top; a menu gone meanwhile
    // is not touched.
    if (choice != 0 || !IsLive(static_cast<CResultsMenu*>(user))) {
        return;
    }
    auto* menu = static_cast<CResultsMenu*>(user);
    // A result of 0 means the request was queued and will be answered, so only then is the waiting
    // count raised.
    if (ResultsWorld().QueueLogIn() == 0) {
        menu->SetWaiting(1);
    }
}

// The picture goes to a file in the cache folder first, and both the album and the post take it
// from there. With no picture yet, or when writing or reading the file fails, the share ends
// without a message.
void CResultsMenu::SharePhoto() {
    if (mScreenshot == nullptr) {
        return;
    }
    IResultsWorld& world = ResultsWorld();
    const std::string path = world.CacheFolder() + "/" + kPhotoName;
    if (!world.WriteImage(mScreenshot, path)) {
        return;
    }
    // Saved to the album without asking, as the player's share has always
    // done.
    world.SaveToPhotoAlbum(path);
    std::vector<uint8_t> photo;
    if (!world.ReadFile(path, photo)) {
        return;
    }
    // A post the session refuses at once (offline) never completes: it is
    // a failed post, and the player is told so as for any other.
    if (world.QueuePhotoPost(std::move(photo)) == 0) {
        SetWaiting(1);
    } else {
        ShowMessage("UI_Request_TimeOut");
    }
}

void CResultsMenu::OnSocialRequestDone(const ResultsSocialAnswer& answer) {
    // The photo's bytes went with the request and are freed with it. The
    // waiting indicator comes down with the last request whatever is on
    // top; the messages only show over the results screen itself.
    CGameState* top = CStateMachine::GetGlobal().GetCurrentState();
    // The top state is cast only after it is found among the live menus, since it may be some
    // other screen. If it is, the newest live menu's count is lowered instead, and with none alive
    // the indicator is hidden directly.
    CResultsMenu* menu = IsLive(top) ? static_cast<CResultsMenu*>(top) : nullptr;
    if (menu == nullptr && !gLiveResults.empty()) {
        gLiveResults.back()->SetWaiting(-1);
    } else if (menu != nullptr) {
        menu->SetWaiting(-1);
    } else if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
        popups->HideWaiting(0);
    }
    if (menu == nullptr || !top->IsType(kScreenType)) {
        return;
    }
    if (answer.opcode == ResultsSocialAnswer::kLogIn) {
        // This code ends the login quietly, while every other nonzero code shows the time-out
        // message.
        if (answer.code == -40004) {
            return;
        }
        if (answer.code != 0) {
            ShowMessage("UI_Request_TimeOut");
        } else if (answer.isFirst && answer.isReward) {
            ShowMessage("UI_FB_Login_Bnous");
        } else if (answer.isNeedReload) {
            ResultsWorld().ReloadAfterLogIn();
        }
    } else if (answer.opcode == ResultsSocialAnswer::kPhotoPost) {
        ShowMessage(answer.code == 0 ? "UI_Share_Success" : "UI_Request_TimeOut");
    }
}
