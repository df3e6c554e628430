/*
 * Runs the in-game pause menu: it fills the movie's clips with game state, turns button commands
 * into actions and moves on to other screens. OnEnter loads the screen, looks up the clips and
 * slows or speeds the game timer to 1; OnResume refreshes coins, sales and countdowns. Commands
 * from the movie arrive in OnCommand, where most buttons go through Choose, which stores the
 * action and plays the "hide" animation. The movie's "FadeOut" then moves that action to
 * mPendingAction, and the next Update carries it out. A few commands write mPendingAction directly
 * and skip the animation. Game state is reached through the world object from IngameMenuWorld.
 */
#include "ingame_menu.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ingame_menu_screen.h"
#include "ingame_menu_world.h"
#include "state_machine.h"
#include "swf_movie.h"
#include "system_popups.h"
#include "text_manager.h"

namespace {

// Stands in while no world is set, so callers of IngameMenuWorld get a usable reference without a
// null test.
IIngameMenuWorld gDefaultWorld;
IIngameMenuWorld* gWorld = nullptr;

// The blur's strength, shared by every pause menu: each one starts it anew.
float gIgmBlurFactor = 0.0f;

// Values held in mChosenAction and mPendingAction. kNone means nothing is waiting, and Update
// resets the pending value to it once an action is handled.
enum Action {
    kNone = 0,
    kMainMenu = 1,
    kBackToGame = 2,
    kShow = 3,
    kOptions = 4,
    kSkills = 6,
    kCombos = 7,
    kSocial = 8,
    kShop = 10,
    kLeaderboard = 11,
    kCoinStore = 13,
    kDailyGoals = 14,
    kCollectibles = 16,
    kEvents = 17,
    kBuyFullGame = 18,
};

// Falls back to the id itself, so a missing string or text manager shows its key on screen instead
// of handing a null pointer to the popup.
const char* Text(const char* section, const char* id) {
    CTextManager* texts = CTextManager::GetInstance();
    const char* text = texts != nullptr ? texts->GetString(section, id) : nullptr;
    return text != nullptr ? text : id;
}

// An index says nothing to a player, so the fallback here is an empty text, unlike Text, which
// shows its id.
const char* TextAt(int32_t index) {
    CTextManager* texts = CTextManager::GetInstance();
    const char* text = texts != nullptr ? texts->GetStringByIndex(index) : nullptr;
    return text != nullptr ? text : "";
}

// Without a text manager the result is 0, which matches none of the language numbers tested in
// this menu, so the default text positions apply.
int32_t IngameMenuLanguage() {
    CTextManager* texts = CTextManager::GetInstance();
    return texts != nullptr ? texts->GetLanguage() : 0;
}

bool Is(const char* a, const char* b) {
    return std::strcmp(a, b) == 0;
}

// Accepts an invalid handle and does nothing, which lets callers pass a lookup result straight in
// even when the movie lacks that clip.
void SetVisible(swf::CharacterHandle clip, bool visible) {
    if (clip.isValid()) {
        clip.setVisible(visible);
    }
}

// The box gets no callback, so pressing OK runs no code of this menu; user is just handed along.
void ShowOk(const char* id, void* user) {
    if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
        popups->ShowConfirmBox(Text("UI", id), CSystemPopupManager::ButtonsOk, nullptr, user);
    }
}

}  // namespace

IIngameMenuWorld& IngameMenuWorld() {
    return gWorld != nullptr ? *gWorld : gDefaultWorld;
}

// Stores the pointer without taking ownership: the object has to outlive its use here. Passing
// null brings back the default world.
void SetIngameMenuWorld(IIngameMenuWorld* world) {
    gWorld = world;
}

float CIngameMenu::BlurFactor() {
    return gIgmBlurFactor;
}

CIngameMenu::CIngameMenu() {
    SetScreenType(kScreenType);
}

// Undoes what OnEnter did to the timer and the fog texture. If the game ran at 0.5, the menu ran
// at 1.0 and 0.5 returns here. The speed is restored on destruction, not in OnExit.
CIngameMenu::~CIngameMenu() {
    IIngameMenuWorld& world = IngameMenuWorld();
    world.SetTimerSpeed(mSavedTimeSpeed);
    world.RefreshFogOfWarTexture(false);
}

// The downcast holds because OnEnter installs a CIngameMenuScreen. Callers still test the result
// for null.
CIngameMenuScreen* CIngameMenu::GetIgmScreen() const {
    return static_cast<CIngameMenuScreen*>(GetScreen());
}

int32_t CIngameMenu::OnEnter() {
    IIngameMenuWorld& world = IngameMenuWorld();
    // Loading has to come before the lookups below: find gives an empty handle when there is no
    // movie, and the clips cached here are not looked up again later.
    auto* screen = new CIngameMenuScreen(this);
    SetScreen(screen);
    screen->Load();
    CMenuBase::OnEnter();
    if (world.HasFogOfWarMap()) {
        world.BindFogOfWarBitmap("NA_Map.png");
    }
    CSwfMovie* movie = GetMovie();
    auto find = [movie](const char* path) {
        return movie != nullptr ? movie->FindCharacter(path) : swf::CharacterHandle();
    };
    mMenuClip = find("igm");
    mPopupClip = find("Tarrow_man_pop");
    SetVisible(find("igm.btnMe"), true);
    mNewsBadgeText = find("Tarrow_man_pop.Gift.btnNews.Icon_1._txt");
    mNewsBadge = find("Tarrow_man_pop.Gift.btnNews.Icon_1");
    mMeBadge = find("igm.btnMe.Icon_1");
    mMeBadgeText = find("igm.btnMe.Icon_1._txt");
    const int32_t language = IngameMenuLanguage();
    // For these two languages the badge numbers get their own vertical offset. The y axis of a
    // movie points down, so a more negative value sits higher.
    if (language == 7 || language == 6) {
        if (mNewsBadgeText.isValid()) {
            mNewsBadgeText.setMember(swf::SwfString("y"), swf::ASValue::number(-13.0));
        }
        if (mMeBadgeText.isValid()) {
            mMeBadgeText.setMember(swf::SwfString("y"), swf::ASValue::number(-7.0));
        }
    }
    // Both badges start hidden; Update shows them once the unread count reaches 1.
    SetVisible(mNewsBadge, false);
    SetVisible(mMeBadge, false);
    if (mMenuClip.isValid()) {
        mMenuClip.setVisible(true);
        mMenuClip.gotoAndPlay("show");
    }
    int32_t markerPercent = 0;
    const bool marker = world.GetBossGaugeMarker(markerPercent);
    screen->SetBossComingProgress(world.GetBossGaugePercent(), world.GetBossGaugeStyle());
    screen->SetBossComingMarker(marker, markerPercent);

    // The zero is sent to the world at once, so it does not keep the strength reached by an
    // earlier menu until the first Update.
    gIgmBlurFactor = 0.0f;
    world.SetBlurFactor(gIgmBlurFactor);
    // Paired with PopCompose in OnExit; the two must stay balanced.
    world.PushCompose("Compose_SmoothFilter");

    const int32_t step = world.GetTutorialStep();
    swf::CharacterHandle skill = find("igm.btnSkill");
    if (skill.isValid()) {
        // The skill button opens when flag 128 is set, during steps 53 to 59, or once side mission
        // 75 is done. Otherwise it is both disabled and moved to its "disabled" frame, since one
        // governs input and the other the look.
        if (world.TestTutorialFlags(128) || (step >= 53 && step <= 59) ||
            world.IsSideMission75Done()) {
            skill.setEnabled(1);
        } else {
            skill.setEnabled(0);
            skill.gotoAndPlay("disabled");
        }
    }
    // During a lesson the player is held to the one button it is about: back at step 20, skills at
    // 53 to 59, lab at 37 to 41. Other steps leave the buttons alone. This follows the skill check
    // above, so EnableOnly has the last word.
    if (world.IsTutorialRunning()) {
        if (step == 20) {
            swf::CharacterHandle tips = find("Tutorial.Tips._txt");
            if (tips.isValid()) {
                tips.setText(TextAt(3980));
            }
            EnableOnly({"igm.btnIgmBack"});
        } else if (step >= 53 && step <= 59) {
            EnableOnly({"igm.btnSkill"});
        } else if (step >= 37 && step <= 41) {
            EnableOnly({"igm.btnLab"});
        }
    }
    // The sale tag belongs to the add button, so it shows when that button is visible and category
    // 3 has a promotion.
    SetVisible(find("HudScore.sale"),
               find("HudScore.btnAdd_Ball").isVisible() && world.HasPromotion(3));
    // The speed must be read before it is overwritten, or the destructor would restore the menu's
    // own 1.0.
    mSavedTimeSpeed = world.GetTimerSpeed();
    world.SetTimerSpeed(1.0f);
    world.RefreshFogOfWarTexture(true);
    world.SetPurchaseLocation(kPurchaseLocation);
    return 1;
}

// Brings the menu up to date with whatever changed while another screen was in front: arena state,
// sales, coins, collection and map lock.
void CIngameMenu::OnResume() {
    IIngameMenuWorld& world = IngameMenuWorld();
    const bool arena = world.IsArenaRunning();
    CSwfMovie* movie = GetMovie();
    auto find = [movie](const char* path) {
        return movie != nullptr ? movie->FindCharacter(path) : swf::CharacterHandle();
    };
    SetVisible(find("igm.btnMainMenu"), !arena);
    SetVisible(find("igm.btnSocial"), !arena);
    world.SetPurchaseLocation(kPurchaseLocation);
    CIngameMenuScreen* screen = GetIgmScreen();
    if (screen != nullptr && movie != nullptr) {
        // -1 stands for no countdown and is passed on unchanged when no category is on sale.
        int32_t seconds = -1;
        bool onSale = false;
        // Adds one category to the lab button's sale state and keeps the longest time left. With
        // 600 seconds in one category and 3600 in another, the countdown shows 3600. The serverToo
        // flag lets a server promotion count as well, which is asked for categories 2 and 0 but
        // not for 3 and 5.
        auto take = [&](int32_t category, bool serverToo) {
            if (!world.IsStoreReady()) {
                return;
            }
            if (!world.HasPromotion(category) &&
                !(serverToo && world.HasServerPromotion(category))) {
                return;
            }
            const int32_t left = world.GetPromotionSecondsLeft(category);
            seconds = left > seconds ? left : seconds;
            onSale = true;
        };
        take(2, true);
        take(0, true);
        take(3, false);
        take(5, false);
        SetVisible(find("igm.btnLab.sale"), onSale);
        screen->SetShopCountdown(seconds);
        screen->SetSkillCountdown(-1);
        SetVisible(find("HudScore.sale"),
                   find("HudScore.btnAdd_Ball").isVisible() && world.HasPromotion(3));
        // The two score displays exclude each other: the arena uses Hud_score2, which Update fills
        // with the arena balance, and the normal game uses HudScore with the coins.
        SetVisible(find("HudScore"), !arena);
        SetVisible(find("Hud_score2"), arena);
    }
    // Drops an action left from before the menu was covered, so it is not carried out on the next
    // Update.
    mPendingAction = kNone;
    RefreshCoins();
    // The completion is a fraction and the cast cuts off decimals: 0.257 becomes 25, not 26.
    SetCollectionBar(static_cast<int32_t>(world.GetCollectionCompletion() * 100.0f));
    // The map is locked in the arena or when there is no chapter. While locked, OnCommand ignores
    // CreateTracePoint, and any existing point is removed here so that none lingers.
    mMapLocked = arena;
    if (screen != nullptr && arena) {
        screen->RemoveTracePoint();
    }
    if (!world.HasChapter()) {
        mMapLocked = true;
        if (screen != nullptr) {
            screen->RemoveTracePoint();
        }
    }
    if (screen != nullptr) {
        const int32_t board = world.GetLeaderboardTimeLeft();
        const int32_t midnight = world.SecondsToUtcMidnight();
        // Shows whichever ends first: with 7200 seconds left on the board and 3600 to midnight
        // UTC, the countdown starts at 3600.
        screen->SetEventsCountdown(board < midnight ? board : midnight);
    }
    CMenuBase::OnResume();
    world.RefreshUnreadNews();
}

void CIngameMenu::RefreshCoins() {
    SetCoinCount(IngameMenuWorld().GetCoins());
}

void CIngameMenu::SetCoinCount(int32_t value) {
    CSwfMovie* movie = GetMovie();
    if (movie == nullptr) {
        return;
    }
    swf::CharacterHandle field = movie->FindCharacter("HudScore.Score_txt.Score_txt._txt");
    if (!field.isValid()) {
        return;
    }
    char text[32];
    // The text manager formats the number; without one, plain digits are written so the field
    // still shows the right amount.
    if (CTextManager* texts = CTextManager::GetInstance()) {
        texts->FormatNumber(text, sizeof(text), 0, static_cast<float>(value));
    } else {
        std::snprintf(text, sizeof(text), "%d", value);
    }
    field.setText(text);
}

// The percentage doubles as a frame number of the bar clip, so 25 stops it at frame 25 while the
// label reads "25%". The bar and its label are checked separately, and either may be missing.
void CIngameMenu::SetCollectionBar(int32_t percent) {
    CSwfMovie* movie = GetMovie();
    if (movie == nullptr) {
        return;
    }
    swf::CharacterHandle bar = movie->FindCharacter("igm.btnStar.IgmCollectionBar");
    if (bar.isValid()) {
        bar.gotoAndStop(percent);
    }
    swf::CharacterHandle field = movie->FindCharacter("igm.btnStar.IgmCollectionBar._txt");
    if (field.isValid()) {
        char text[16];
        std::snprintf(text, sizeof(text), "%d%%", percent);
        field.setText(text);
        const int32_t language = IngameMenuLanguage();
        // These languages place the label at -6, lower than the -12 used for the rest.
        const bool low = language == 11 || language == 10 || language == 12 || language == 8 ||
                         language == 14 || language == 4;
        field.setMember(swf::SwfString("y"), swf::ASValue::number(low ? -6.0 : -12.0));
    }
}

// One frame of the menu. Order matters: displays and blur are refreshed first, then a pending
// action is carried out, then the base class and the fog advance.
void CIngameMenu::Update(int32_t deltaMs) {
    IIngameMenuWorld& world = IngameMenuWorld();
    CSwfMovie* movie = GetMovie();
    auto find = [movie](const char* path) {
        return movie != nullptr ? movie->FindCharacter(path) : swf::CharacterHandle();
    };
    swf::CharacterHandle arenaScore = find("Hud_score2");
    // The balance is rewritten each frame while the arena display is visible, so a change shows
    // without a resume.
    if (arenaScore.isValid() && arenaScore.isVisible()) {
        swf::CharacterHandle field = find("Hud_score2.Hudscore2._txt");
        if (field.isValid()) {
            char text[32];
            if (CTextManager* texts = CTextManager::GetInstance()) {
                texts->FormatNumber(text, sizeof(text), 0,
                                    static_cast<float>(world.GetArenaBalance()));
            } else {
                std::snprintf(text, sizeof(text), "%d", world.GetArenaBalance());
            }
            field.setText(text);
        }
    }
    swf::CharacterHandle lab = find("igm.btnLab");
    // OnResume sets the sale tag without looking at whether the button is enabled. This takes it
    // off a disabled button, for example one that EnableOnly turned off.
    if (lab.isValid() && !lab.isEnabled()) {
        SetVisible(find("igm.btnLab.sale"), false);
    }
    CIngameMenuScreen* screen = GetIgmScreen();
    if (world.IsTutorialRunning() && screen != nullptr) {
        const int32_t step = world.GetTutorialStep();
        if (step >= 53 && step <= 59) {
            // Shown once and left alone while visible, so the call is not repeated every frame.
            if (!find("Tutorial_3").isVisible()) {
                screen->ShowTutorial3("");
            }
        } else if (step >= 37 && step <= 41) {
            screen->ShowTutorial1(TextAt(4149));
        }
    }
    // Rises by 0.001 per millisecond, so the blur reaches its limit of 3 after three seconds. A 16
    // ms frame adds 0.016; from 2.99 that gives 3.006, which the clamp below brings back to 3.
    if (gIgmBlurFactor < 3.0f) {
        gIgmBlurFactor += static_cast<float>(deltaMs) * 0.001f;
    }
    if (gIgmBlurFactor > 3.0f) {
        gIgmBlurFactor = 3.0f;
    }
    world.SetBlurFactor(gIgmBlurFactor);

    // The player may have read news in the browser, so the unread count is fetched again once it
    // has closed. Clearing the flag keeps this to one request per visit.
    if (mNewsOpened && !world.IsInGameBrowserShown()) {
        world.RefreshUnreadNews();
        mNewsOpened = false;
    }
    mUnreadNews = world.GetUnreadNewsCount();
    if (mUnreadNews >= 1) {
        char count[16];
        std::snprintf(count, sizeof(count), "%d", mUnreadNews);
        // Visibility is changed just when it differs from what is wanted, while the count text
        // below is written every frame.
        for (swf::CharacterHandle* badge : {&mMeBadge, &mNewsBadge}) {
            if (badge->isValid() && !badge->isVisible()) {
                badge->setVisible(true);
            }
        }
        for (swf::CharacterHandle* text : {&mMeBadgeText, &mNewsBadgeText}) {
            if (text->isValid()) {
                text->setText(count);
            }
        }
    } else {
        for (swf::CharacterHandle* badge : {&mMeBadge, &mNewsBadge}) {
            if (badge->isValid() && badge->isVisible()) {
                badge->setVisible(false);
            }
        }
    }
    if (!world.IsMapMusicPlaying()) {
        world.StartMapMusic();
    }
    // Handled apart from the other actions because it ends the frame: the pending value is cleared
    // first and no member is touched after ReturnToMainMenu, nor do the base update and fog run.
    if (mPendingAction == kMainMenu) {
        world.StopMapMusic();
        mPendingAction = kNone;
        world.ReturnToMainMenu();
        return;
    }
    CarryOutPending();
    CMenuBase::Update(deltaMs);
    if (world.HasFogOfWarMap()) {
        world.UpdateFogOfWar(deltaMs);
    }
}

// Carries out the waiting action and clears it, so that it runs once. With kNone it falls to the
// default case and changes nothing.
void CIngameMenu::CarryOutPending() {
    IIngameMenuWorld& world = IngameMenuWorld();
    const int32_t action = mPendingAction;
    // A screen that does not exist yet leaves the menu where it is.
    auto change = [this, &world](int32_t type, int32_t tab) {
        if (CMenuBase* next = world.MakeScreen(type, tab)) {
            ChangeScreen(next, true);
        }
    };
    switch (action) {
        // The music stops here, after Update's check that restarts silent map music, so this frame
        // does not start it again.
        case kBackToGame:
            world.StopMapMusic();
            mPendingAction = kNone;
            PopScreen();
            break;
        case kShow:
            mPendingAction = kNone;
            if (mMenuClip.isValid()) {
                mMenuClip.setVisible(true);
                mMenuClip.gotoAndPlay("show");
            }
            break;
        case kOptions:
            mPendingAction = kNone;
            change(kStateOptionsMenu, 1);
            break;
        case kSkills:
            mPendingAction = kNone;
            // Skills and combos are two tabs of the same screen: 0 opens skills, 1 opens combos.
            change(kStateSkillTreeMenu, 0);
            world.PlaySound("ev_sfx_menu_skills");
            break;
        case kCombos:
            mPendingAction = kNone;
            change(kStateSkillTreeMenu, 1);
            break;
        case kSocial:
            mPendingAction = kNone;
            change(kStateFriendsMailGifts, 0);
            break;
        case kShop:
            // Runs even if the shop screen cannot be made, because the notes are hidden before
            // change is tried.
            world.HideHudShopNotes();
            mPendingAction = kNone;
            change(kStateShopMenu, 2);
            break;
        case kLeaderboard:
            change(kStateLeaderboardArena, 0);
            mPendingAction = kNone;
            break;
        // Pushed over this menu instead of replacing it, as are the collectibles. Both are
        // requested without the "hide" animation, so the menu's clip has not been played away
        // underneath. The call goes through this class's PushScreen, which closes an open question
        // first.
        case kCoinStore:
            mPendingAction = kNone;
            if (CMenuBase* next = world.MakeScreen(kStateStoreOffer, 0)) {
                PushScreen(next);
            }
            break;
        case kDailyGoals:
            mPendingAction = kNone;
            change(kStateDailyGoals, 0);
            break;
        case kCollectibles:
            mPendingAction = kNone;
            if (CMenuBase* next = world.MakeScreen(16, 0)) {
                PushScreen(next);
            }
            break;
        case kEvents:
            mPendingAction = kNone;
            change(kStateEvents, 0);
            break;
        default:
            mPendingAction = kNone;
            break;
    }
}

void CIngameMenu::Render() {
    IIngameMenuWorld& world = IngameMenuWorld();
    if (world.HasFogOfWarMap()) {
        world.RenderFogOfWar();
    }
    CMenuBase::Render();
}

void CIngameMenu::OnExit() {
    IngameMenuWorld().PopCompose();
    // After this the handle is invalid, so a late Choose plays no animation on a movie that is
    // being left.
    mMenuClip = swf::CharacterHandle();
    CMenuBase::OnExit();
    // A question still open would outlast the menu it asks about. It is closed with 1, which
    // differs from the 0 that means going to the main menu.
    if (mMainMenuQuestion) {
        if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
            popups->CloseConfirmBox(1);
        }
    }
}

// Closes the main menu question before another screen covers it, then pushes as the base class
// does.
void CIngameMenu::PushScreen(CMenuBase* next) {
    if (mMainMenuQuestion) {
        if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
            popups->CloseConfirmBox(1);
        }
    }
    CMenuBase::PushScreen(next);
}

// Returns true when the event is used up. The tutorial tap comes first, then the swallowed keys,
// then the screen; the base class sees what is left, and its result does not alter the false
// returned.
bool CIngameMenu::OnEvent(kqf::CoreEvent& event) {
    IIngameMenuWorld& world = IngameMenuWorld();
    // At step 20 every new touch drives the lesson and does not reach the buttons, as long as flag
    // 512 is not set.
    if (world.IsTutorialRunning() && !world.TestTutorialFlags(512) &&
        world.GetTutorialStep() == 20 && event.type == kqf::IET_TOUCHPAD_BEGAN) {
        OnTutorialTap();
        return true;
    }
    if (event.type == kqf::IET_KEY_RELEASED) {
        const int32_t key = static_cast<kqf::KeyEvent&>(event).keyCode;
        // The release of these keys is swallowed, so neither the screen nor the base class reacts
        // to it.
        if (key == 4 || key == 54 || key == 55) {
            return true;
        }
    }
    if (CSwfScreen* screen = GetScreen()) {
        if (screen->OnEvent(event)) {
            return true;
        }
    }
    CMenuBase::OnEvent(event);
    return false;
}

// Walks through two taps. The first finds a count of 0 and shows Tutorial_2 with texts 4152 and
// 4153. The second finds 1, swaps back to the Tutorial clip and advances to step 21, which the
// step 20 test in OnEvent no longer matches.
void CIngameMenu::OnTutorialTap() {
    const int32_t taps = mTutorialTaps;
    mTutorialTaps = taps + 1;
    CSwfMovie* movie = GetMovie();
    auto find = [movie](const char* path) {
        return movie != nullptr ? movie->FindCharacter(path) : swf::CharacterHandle();
    };
    if (taps == 1) {
        SetVisible(find("Tutorial_2"), false);
        SetVisible(find("Tutorial"), true);
        IngameMenuWorld().AdvanceTutorial(21);
        return;
    }
    SetVisible(find("Tips"), false);
    SetVisible(find("Tutorial_2"), true);
    swf::CharacterHandle first = find("Tutorial_2.Tips._txt");
    if (first.isValid()) {
        first.setText(TextAt(4152));
    }
    swf::CharacterHandle second = find("Tutorial_2.Tips._txt1");
    if (second.isValid()) {
        second.setText(TextAt(4153));
    }
}

// The menu is looked up on top of the state machine instead of being passed as user data, so an
// answer that comes when another state is on top is dropped. The type test is what makes the cast
// valid.
void CIngameMenu::OnQuestionAnswer(int32_t result, void* /*user*/) {
    CGameState* top = CStateMachine::GetGlobal().GetCurrentState();
    if (top != nullptr && top->IsType(kScreenType)) {
        static_cast<CIngameMenu*>(top)->OnBackToMainMenuAnswer(result);
    }
}

void CIngameMenu::OnBackToMainMenuAnswer(int32_t button) {
    CGameState* top = CStateMachine::GetGlobal().GetCurrentState();
    if (top == nullptr || !top->IsType(kScreenType)) {
        return;
    }
    mMainMenuQuestion = false;
    // 0 is the yes answer; any other just ends the question. The saved speed becomes 1 because the
    // destructor would otherwise carry a slowed or sped-up game into the main menu.
    if (button == 0) {
        mSavedTimeSpeed = 1.0f;
        Choose(kMainMenu);
    }
}

// user is the menu given to LaunchPromotionOverlay. The popup closes if the overlay returned no
// text; with a text it stays open.
void CIngameMenu::OnOverlayClosed(const char* text, void* user) {
    auto* menu = static_cast<CIngameMenu*>(user);
    if (menu != nullptr && (text == nullptr || text[0] == '\0')) {
        menu->HidePopup();
    }
}

// Does not act yet: the choice waits for the movie to report "FadeOut". A second choice made
// before then replaces the first.
void CIngameMenu::Choose(int32_t action) {
    mChosenAction = action;
    if (mMenuClip.isValid()) {
        mMenuClip.gotoAndPlay("hide");
    }
}

// Skipped for a popup that is already hidden, which would otherwise play its closing animation for
// nothing.
void CIngameMenu::HidePopup() {
    if (mPopupClip.isValid() && mPopupClip.isVisible()) {
        mPopupClip.gotoAndPlay("hide");
    }
}

// Tells the player about a missing connection itself, so callers can simply stop on false.
bool CIngameMenu::CheckInternet() {
    if (IngameMenuWorld().IsInternetReachable()) {
        return true;
    }
    ShowOk("UI_No_Internet", this);
    return false;
}

// Receives the movie's commands. The argument names the clip that sent them, and the order of
// tests matters: btnXPressed from "Gift" closes the popup, while the same command from elsewhere
// leaves the menu, so the clip tests come first. Names with a leading underscore mainly play the
// sound for their button.
void CIngameMenu::OnCommand(const char* command, const char* argument) {
    if (command == nullptr) {
        return;
    }
    IIngameMenuWorld& world = IngameMenuWorld();
    const char* arg = argument != nullptr ? argument : "";
    CIngameMenuScreen* screen = GetIgmScreen();

    if (Is(command, "FadeIn")) {
        return;
    }
    // The "hide" animation has finished, so the choice is handed to Update. Clearing it means a
    // further "FadeOut" does not repeat it.
    if (Is(command, "FadeOut")) {
        mPendingAction = mChosenAction;
        mChosenAction = kNone;
        return;
    }
    if (Is(command, "btnBuyFullGamePressed")) {
        mPendingAction = kBuyFullGame;
        return;
    }
    if (Is(command, "btnEventsPressed")) {
        if (world.CanLeaveForEvents()) {
            mPendingAction = kEvents;
        } else {
            ShowOk("UI_EnterArena", nullptr);
        }
        return;
    }
    if (Is(command, "PointInMapPressed")) {
        world.PlaySound("ev_sfx_mission_select_in");
        if (screen != nullptr) {
            screen->ShowGoBar(arg);
        }
        return;
    }
    if (Is(command, "NonePointInMapPressed")) {
        if (screen != nullptr) {
            screen->HideGoBar();
        }
        return;
    }
    if (Is(command, "CreateTracePoint")) {
        if (mMapLocked) {
            return;
        }
        // Exactly two numbers joined by "|": anything else would place the
        // point at a coordinate the movie never sent.
        const char* bar = std::strchr(arg, '|');
        if (bar == nullptr || std::strchr(bar + 1, '|') != nullptr) {
            return;
        }
        // Copied so that the number ends in a terminator and the test on end can demand that all
        // of it was read. "120.5|64" gives x 120.5 and y 64, while "12a|3", "|5", "5|" and "1|2|3"
        // are turned down, all before the sound plays.
        const std::string first(arg, bar);
        char* end = nullptr;
        const double x = std::strtod(first.c_str(), &end);
        if (first.empty() || *end != '\0') {
            return;
        }
        const double y = std::strtod(bar + 1, &end);
        if (bar[1] == '\0' || *end != '\0') {
            return;
        }
        world.PlaySound("ev_sfx_ui_map_place_checkpoint");
        if (screen != nullptr) {
            screen->CreateTracePoint(static_cast<float>(x), static_cast<float>(y));
        }
        return;
    }
    if (Is(command, "TracePointPressed")) {
        if (screen != nullptr) {
            screen->RemoveTracePoint();
        }
        return;
    }
    if (Is(arg, "Gift")) {
        if (Is(command, "btnXPressed")) {
            HidePopup();
        } else if (Is(command, "_btnXPressed")) {
            world.PlaySound("ev_sfx_menu_select");
        }
        return;
    }
    if (Is(arg, "Tarrow_man_pop")) {
        if (Is(command, "btnNewsPressed") || Is(command, "btnForumPressed") ||
            Is(command, "btnSupportPressed") || Is(command, "btnFreePressed")) {
            // Each of these four buttons needs a connection; their underscore companions below do
            // not and stay outside this check.
            if (!CheckInternet()) {
                return;
            }
            ResetScreenInput();
            if (Is(command, "btnNewsPressed")) {
                world.OpenNews();
                HidePopup();
                // Makes Update fetch the unread count again once the browser is no longer shown.
                mNewsOpened = true;
            } else if (Is(command, "btnForumPressed")) {
                world.OpenForum();
                HidePopup();
            } else if (Is(command, "btnSupportPressed")) {
                world.OpenCustomerCare();
                HidePopup();
            } else if (!world.LaunchPromotionOverlay(kOverlayVersion, OnOverlayClosed, this)) {
                HidePopup();
            }
        } else if (Is(command, "_btnNewsPressed") || Is(command, "_btnForumPressed") ||
                   Is(command, "_btnSupportPressed") || Is(command, "_btnFreePressed")) {
            world.PlaySound("ev_sfx_menu_select");
        }
        return;
    }

    if (Is(command, "btnXPressed") || Is(command, "btnIgmBackPressed")) {
        world.PlaySound("ev_sfx_ui_map_close");
        if (CSwfMovie* movie = GetMovie()) {
            swf::CharacterHandle close = movie->FindCharacter("igm.btnX");
            if (close.isValid()) {
                // Stops further presses on the close button while the "hide" animation runs.
                close.setEnabled(0);
            }
        }
        // Pressing the button a lesson waits for moves it one step on, here from 22 to 23. The lab
        // (37 to 38) and skill (53 to 54) buttons do the same, each unless its own flag is already
        // set.
        if (world.IsTutorialRunning() && !world.TestTutorialFlags(1024) &&
            world.GetTutorialStep() == 22) {
            world.AdvanceTutorial(23);
        }
        Choose(kBackToGame);
    } else if (Is(command, "_btnXPressed")) {
        world.PlaySound("ev_sfx_ui_map_close");
    } else if (Is(command, "btnMePressed")) {
        ResetScreenInput();
        if (mPopupClip.isValid()) {
            if (!mPopupClip.isVisible()) {
                mPopupClip.setVisible(true);
            }
            mPopupClip.gotoAndPlay("show");
        }
    } else if (Is(command, "_btnMePressed")) {
        world.PlaySound("ev_sfx_ui_menu_play");
    } else if (Is(command, "btnOptionPressed")) {
        Choose(kOptions);
    } else if (Is(command, "btnMainMenuPressed")) {
        // Marks the question as open, so PushScreen and OnExit know there is a box to close.
        mMainMenuQuestion = true;
        if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
            popups->ShowConfirmBox(Text("UI", "UI_BackToMM"), CSystemPopupManager::ButtonsYesNo,
                                   OnQuestionAnswer, nullptr);
        }
    } else if (Is(command, "btnLabPressed")) {
        if (world.IsTutorialRunning() && !world.TestTutorialFlags(16384) &&
            world.GetTutorialStep() == 37) {
            world.AdvanceTutorial(38);
        }
        Choose(kShop);
    } else if (Is(command, "btnSkillPressed")) {
        if (world.IsTutorialRunning() && !world.TestTutorialFlags(128) &&
            world.GetTutorialStep() == 53) {
            world.AdvanceTutorial(54);
        }
        Choose(kSkills);
    } else if (Is(command, "btnComboPressed")) {
        Choose(kCombos);
    } else if (Is(command, "btnSocialPressed")) {
        Choose(kSocial);
    } else if (Is(command, "btnStarPressed")) {
        // Set directly, as for btnGo and btnAdd, so the next Update acts without waiting for
        // "FadeOut".
        mPendingAction = kCollectibles;
    } else if (Is(command, "btnTargetPressed")) {
        Choose(kDailyGoals);
    } else if (Is(command, "btnCustMPressed")) {
        if (CheckInternet()) {
            world.OpenCustomerCare();
        }
    } else if (Is(command, "btnAbandonPressed")) {
        if (screen != nullptr) {
            screen->OnAbandonPressed();
        }
    } else if (Is(command, "btnRetryPressed")) {
        if (screen != nullptr) {
            screen->OnRetryPressed();
        }
    } else if (Is(command, "btnGoPressed")) {
        mPendingAction = kLeaderboard;
        world.PlaySound("ev_sfx_menu_select");
    } else if (Is(command, "btnAddPressed")) {
        mPendingAction = kCoinStore;
    } else if (Is(command, "_btnAddPressed")) {
        world.PlaySound("ev_sfx_button_menu_buy");
    } else if (command[0] == '_') {
        // Buttons whose companion plays the common select sound. Companions with a sound of their
        // own are matched earlier. An underscore name not listed is ignored and does not reach the
        // base class.
        static const char* const kCompanions[] = {
            "_btnOptionPressed",      "_btnMainMenuPressed", "_btnLabPressed",
            "_btnSkillPressed",       "_btnComboPressed",    "_btnSocialPressed",
            "_btnStarPressed",        "_btnTargetPressed",   "_btnCustMPressed",
            "_btnAbandonPressed",     "_btnRetryPressed",    "_btnGoPressed",
            "_btnBuyFullGamePressed", "_btnEventsPressed"};
        for (const char* companion : kCompanions) {
            if (Is(command, companion)) {
                world.PlaySound("ev_sfx_menu_select");
                break;
            }
        }
    } else {
        // Hands over the original argument, which may be null, and not the empty text used in its
        // place above.
        CMenuBase::OnCommand(command, argument);
    }
}
