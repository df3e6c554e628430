/*
 * Drives the loading screen as a step machine that OnEnter prepares and Update advances. OnEnter
 * notes the entry time and, for a named level, has the host make the next state; Update then waits
 * out the minimum time, does one step a call and gives the next state away once. The host, the
 * current menu and the bar flag are shared by all instances. The host has to be set before
 * OnEnter, or no HUD is made; without it the steps still run through, but do no game work.
 */
#include "level_loading_menu.h"

#include <cstdio>

#include "boot_sequence.h"
#include "kqf/console.h"
#include "loading_screens.h"
#include "swf_movie.h"

namespace {

ILevelLoadingHost* gHost = nullptr;
CLevelLoadingMenu* gCurrent = nullptr;
bool gSharesBar = true;

}  // namespace

void CLevelLoadingMenu::SetHost(ILevelLoadingHost* host) {
    gHost = host;
}
CLevelLoadingMenu* CLevelLoadingMenu::Current() {
    return gCurrent;
}
bool& CLevelLoadingMenu::BootProgressSharesBar() {
    return gSharesBar;
}

CLevelLoadingMenu::CLevelLoadingMenu(CMenuBase* next, int32_t mode, bool unloadFirst)
    : mMode(mode), mNext(next), mUnloadFirst(unloadFirst) {
    SetScreenType(kScreenType);
    gCurrent = this;
}

// A null name becomes an empty one, for which LoadsLevel() is false: no HUD is made and no level
// is created or loaded.
CLevelLoadingMenu::CLevelLoadingMenu(const char* levelName)
    : mMode(kModeLevel), mLevelName(levelName != nullptr ? levelName : ""), mUnloadFirst(true) {
    SetScreenType(kScreenType);
    gCurrent = this;
}

CLevelLoadingMenu::~CLevelLoadingMenu() {
    // In kModeReturn `mNext` is neither used nor owned, so it stays with the caller.
    if (mMode != kModeReturn && !mHandedOver) {
        delete mNext;
    }
    // A newer menu may have registered itself before this one is destroyed; its entry must stay.
    if (gCurrent == this) {
        gCurrent = nullptr;
    }
}

int32_t CLevelLoadingMenu::OnEnter() {
    auto* screen = new CLoadingSwfScreen(this);
    SetScreen(screen);
    screen->Load();
    const int32_t result = CMenuBase::OnEnter();
    mWaitLeftMs = kMinimumMs;
    mEntryMs = gHost != nullptr ? gHost->NowMs() : 0;
    if (LoadsLevel() && gHost != nullptr) {
        // A next state given with a level name would otherwise be lost.
        CMenuBase* hud = gHost->MakeHudMenu();
        // The host may return the very object already held, which must not be deleted.
        if (hud != mNext) {
            delete mNext;
        }
        mNext = hud;
    }
    if (gHost != nullptr) {
        gHost->PrepareFog();
    }
    SetProgress(0);
    return result;
}

void CLevelLoadingMenu::OnResume() {
    CMenuBase::OnResume();
    if (gHost == nullptr) {
        return;
    }
    gHost->ReplaceLogo(CBootSequence::LoadingLogoName(gHost->LanguageIndex()));
    gHost->StopMenuSounds();
}

void CLevelLoadingMenu::SetProgress(int32_t percent) {
    // While the bar is shared, 0 shows as 50, 37 as 68 (37 / 2 = 18) and 100 as 100. The input is
    // not clamped.
    const int32_t shown = gSharesBar ? percent / 2 + 50 : percent;
    mShownProgress = shown;
    CSwfMovie* movie = GetMovie();
    if (movie == nullptr) {
        return;
    }
    swf::CharacterHandle text = movie->FindCharacter("Loading.Loading._txt");
    if (text.isValid()) {
        char line[32];
        std::snprintf(line, sizeof line, "%d %%", shown);
        text.setText(line);
    }
}

void CLevelLoadingMenu::Update(int32_t deltaMs) {
    // Without a host the wait counts as just over, so the steps begin with the first update.
    const int64_t now = gHost != nullptr ? gHost->NowMs() : mEntryMs + kMinimumMs;
    const int64_t left = kMinimumMs - (now - mEntryMs);
    // Clamped in 64 bits before the cast. 500 ms after entry 1500 are left; 5000 ms after it the
    // result is held at -1; a clock set back gives at most 2000.
    mWaitLeftMs = static_cast<int32_t>(left < -1 ? -1 : (left > kMinimumMs ? kMinimumMs : left));
    CMenuBase::Update(deltaMs);
    if (mWaitLeftMs > 0) {
        return;
    }
    if (!mDone) {
        // One case a call, so at least six updates pass before the hand-over, which follows in the
        // same call that sets mDone.
        switch (mStep) {
            case 0:
                if (mUnloadFirst && gHost != nullptr && gHost->LevelExists()) {
                    gHost->DestroyLevel();
                }
                mStep = 1;
                break;
            case 1:
                if (LoadsLevel() && gHost != nullptr) {
                    gHost->CreateLevel(mLevelName);
                }
                mStep = 2;
                break;
            case 2:
                if (gHost != nullptr) {
                    gHost->ReloadMissionData();
                }
                mStep = 3;
                break;
            case 3:
                // Stays on this step while the level returns 1 or more; with no level to load it
                // moves on at once.
                if (LoadsLevel() && gHost != nullptr && gHost->LevelExists()) {
                    mLevelProgress = gHost->LoadLevelStep(deltaMs);
                    if (mLevelProgress < 1) {
                        mStep = 4;
                    }
                } else {
                    mStep = 4;
                }
                break;
            case 4:
                mStep = 5;
                break;
            default:
                mDone = true;
                break;
        }
    }
    // The hand-over happens once: the machine applies it later, and the
    // next state is no longer this menu's to give.
    if (mDone && !mHandedOver) {
        mHandedOver = true;
        if (mMode == kModeReturn) {
            PopScreen();
        } else if (mNext != nullptr) {
            ChangeScreen(mNext, true);
        } else {
            kqf::Console::Println("[ui] level loading done without a next state");
        }
    }
    if (gHost != nullptr) {
        gHost->UpdateFog(deltaMs);
    }
}

void CLevelLoadingMenu::Render() {
    CMenuBase::Render();
    if (gHost != nullptr) {
        gHost->RenderFog();
    }
}
