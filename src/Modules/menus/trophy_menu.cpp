/*
 * Connects the trophy movie to the trophy data. Entering creates and loads the screen, looks up
 * the header clip and writes the score. From then on the movie drives it through OnCommand: data
 * requests carry numbers joined by "_", which are split and checked before the screen answers
 * them. Closing takes three steps: the button stores a request and starts the hide animation,
 * FadeOut turns the request into the pending action, and the next Update changes the screen.
 */
#include "trophy_menu.h"

#include <cstdio>
#include <cstdlib>

#include "ingame_menu_world.h"
#include "screen_factory.h"
#include "swf_movie.h"
#include "text_manager.h"
#include "trophy_manager.h"
#include "trophy_screen.h"

CTrophyMenu::CTrophyMenu(int32_t returnTarget, int32_t second)
    : mReturnTarget(returnTarget), mSecond(second) {
    SetScreenType(kScreenType);
}

CTrophyMenu::~CTrophyMenu() = default;

CTrophyScreen* CTrophyMenu::GetTrophyScreen() const {
    // The unchecked cast relies on OnEnter having set a CTrophyScreen; a null screen stays null,
    // which callers test for.
    return static_cast<CTrophyScreen*>(GetScreen());
}

int32_t CTrophyMenu::OnEnter() {
    auto* screen = new CTrophyScreen(this);
    SetScreen(screen);
    // The screen must be loaded before GetMovie is asked for its movie. Without a movie the clip
    // handle stays invalid, and the close button then skips the animation.
    screen->Load();
    CMenuBase::OnEnter();
    if (CSwfMovie* movie = GetMovie()) {
        mTrophyClip = movie->FindCharacter("Trophy");
    }
    const CTrophyManager* trophies = CTrophyManager::GetInstance();
    SetTrophyCount(trophies != nullptr ? trophies->GetPoints() : 0);
    return 1;
}

void CTrophyMenu::OnResume() {
    // A close still pending from before the pause is dropped, so it does not fire after the
    // return.
    mPendingAction = 0;
    CMenuBase::OnResume();
}

void CTrophyMenu::Update(int32_t deltaMs) {
    CMenuBase::Update(deltaMs);
    if (mPendingAction != kActionClose) {
        return;
    }
    // Cleared before the change so one request acts once; with a target other than 2 or 4 it is
    // simply used up.
    mPendingAction = 0;
    if (mReturnTarget == 2 || mReturnTarget == 4) {
        if (CMenuBase* next = CreateScreen(mReturnTarget, {})) {
            ChangeScreen(next, true);
        }
    }
}

void CTrophyMenu::SetTrophyCount(int32_t score) {
    CSwfMovie* movie = GetMovie();
    if (movie == nullptr) {
        return;
    }
    swf::CharacterHandle field = movie->FindCharacter("Trophy.blackBar.txt_num");
    if (!field.isValid()) {
        return;
    }
    char text[32] = {0};
    if (const CTextManager* texts = CTextManager::GetInstance()) {
        texts->FormatNumber(text, sizeof(text), 0, static_cast<float>(score));
    } else {
        std::snprintf(text, sizeof(text), "%d", score);
    }
    field.setText(text);
}

std::vector<std::string> CTrophyMenu::SplitParts(const char* argument) {
    // Starting with one part means a null or empty argument gives one empty part, not none.
    // "0_4_4" gives three parts, and "1__2" gives "1", "" and "2".
    std::vector<std::string> parts(1);
    for (const char* c = argument != nullptr ? argument : ""; *c != '\0'; ++c) {
        if (*c == '_') {
            parts.emplace_back();
        } else {
            parts.back() += *c;
        }
    }
    return parts;
}

void CTrophyMenu::OnCommand(const char* command, const char* argument) {
    if (command == nullptr) {
        return;
    }
    const std::string name = command;
    IIngameMenuWorld& world = IngameMenuWorld();
    // The movie's requests are checked before they reach the screen: too
    // few parts, a category outside the table or more rows than there are
    // trophies are refused.
    auto category = [](const std::string& part, int32_t& out) {
        out = std::atoi(part.c_str());
        return out >= 0 && out < CTrophyManager::kGroupCount;
    };
    if (name == "FadeIn") {
        return;
    }
    if (name == "FadeOut") {
        // Without a stored request this sets the pending action to 0, so a fade-out that no close
        // button started changes nothing.
        mPendingAction = mCloseRequest;
        mCloseRequest = 0;
    } else if (name == "SyncTrophyItemData") {
        world.PlaySound("ev_sfx_menu_select");
        const std::vector<std::string> parts = SplitParts(argument);
        int32_t group = 0;
        if (parts.size() < 3 || !category(parts[0], group)) {
            return;
        }
        const int32_t first = std::atoi(parts[1].c_str());
        const int32_t count = std::atoi(parts[2].c_str());
        // Rows past the end of the group are allowed up to this limit; the screen sends them to
        // the movie as empty rows.
        if (count > CTrophyManager::kTrophyCount) {
            return;
        }
        if (CTrophyScreen* screen = GetTrophyScreen()) {
            screen->SyncItemBarData(group, first, count);
        }
    } else if (name == "TransAwardData") {
        world.PlaySound("ev_sfx_menu_select");
        const std::vector<std::string> parts = SplitParts(argument);
        int32_t group = 0;
        if (parts.size() < 2 || !category(parts[0], group)) {
            return;
        }
        // A row past its category would name another category's trophy.
        const int32_t row = std::atoi(parts[1].c_str());
        const CTrophyManager* trophies = CTrophyManager::GetInstance();
        if (trophies == nullptr || row < 0 || row >= trophies->GetGroupSize(group)) {
            return;
        }
        if (CTrophyScreen* screen = GetTrophyScreen()) {
            screen->SyncRewardData(group, row);
        }
    } else if (name == "btnXPressed") {
        // Only noted here; the menu stays up until the movie reports FadeOut.
        mCloseRequest = kActionClose;
        if (mTrophyClip.isValid()) {
            mTrophyClip.gotoAndPlay("hide");
        }
    } else if (name == "_btnXPressed") {
        world.PlaySound("ev_sfx_menu_back");
    } else {
        CMenuBase::OnCommand(command, argument);
    }
}
