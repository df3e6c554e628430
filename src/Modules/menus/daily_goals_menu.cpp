/*
 * Fills the daily goals panel from the registered source on each resume and closes it in stages.
 * OnResume sets the button and calls Refresh, which copies one view of the day into the
 * CDailyGoalsScreen. A close press only records a request and starts the hide animation; the
 * movie's "FadeOut" turns the request into a pending action, and the next Update hands that to
 * Leave. The source pointer is shared by all panels and starts null, so its users test it first.
 */
#include "daily_goals_menu.h"

#include <cstring>

#include "daily_goals_screen.h"
#include "online_manager.h"
#include "swf_movie.h"
#include "ui/player/player.h"

namespace {

// Set through SetSource and not deleted here, so the object must stay alive for as long as a panel
// may use it.
IDailyGoalsSource* gSource = nullptr;

void PlayLabel(CSwfMovie* movie, const char* path, const char* label) {
    if (movie == nullptr) {
        return;
    }
    swf::CharacterHandle clip = movie->FindCharacter(path);
    if (clip.isValid()) {
        clip.gotoAndPlay(label);
    }
}

}  // namespace

void CDailyGoalsMenu::SetSource(IDailyGoalsSource* source) {
    gSource = source;
}

CDailyGoalsMenu::CDailyGoalsMenu(int32_t returnTarget) : mReturnTarget(returnTarget) {
    SetScreenType(kScreenType);
}

int32_t CDailyGoalsMenu::OnEnter() {
    auto* screen = new CDailyGoalsScreen(this);
    SetScreen(screen);
    screen->Load();
    CMenuBase::OnEnter();
    if (CSwfMovie* movie = GetMovie()) {
        swf::CharacterHandle ends = movie->FindCharacter("Daily_Goals.Text_Bar.title.txt_Ends");
        if (ends.isValid()) {
            ends.setMember(swf::SwfString("y"), swf::ASValue::number(9));
        }
    }
    return 1;
}

void CDailyGoalsMenu::OnResume() {
    mPendingAction = 0;
    CMenuBase::OnResume();
    auto* screen = static_cast<CDailyGoalsScreen*>(GetScreen());
    if (screen != nullptr && gSource != nullptr) {
        screen->SetButton(gSource->IsActivated());
    }
    Refresh();
}

void CDailyGoalsMenu::Refresh() {
    auto* screen = static_cast<CDailyGoalsScreen*>(GetScreen());
    if (gSource == nullptr || screen == nullptr) {
        return;
    }
    // The positions go in before the view is fetched, so the source already knows 8, 32 and 64
    // when it builds the view.
    gSource->SetMilestonePositions(kMilestones[0], kMilestones[1], kMilestones[2]);
    const DailyGoalsView view = gSource->GetView();
    screen->SetPortrait(view.heroIcon.c_str());
    screen->SetCountdown(view.secondsLeft);
    screen->SetTitles(view.section.c_str(), view.titleId.c_str(), view.descriptionId.c_str());
    for (int32_t i = 0; i < 4; ++i) {
        const DailyGoalsView::Milestone& m = view.milestones[i];
        screen->SetProgressIcon(i, m.points, m.icon.c_str(), m.amount, m.reached);
    }
    screen->SetProgress(view.percent, view.points);
    // Has to follow SetTitles: with an empty title id it overwrites the title and task fields
    // which that call wrote.
    screen->ShowNoGoal(view.titleId.empty());
}

void CDailyGoalsMenu::Update(int32_t deltaMs) {
    // The screen change happens here and not inside the movie's command, which only leaves the
    // action behind.
    if (mPendingAction == kActionClose) {
        mPendingAction = 0;
        Leave();
    }
    CMenuBase::Update(deltaMs);
}

void CDailyGoalsMenu::Leave() {
    mPendingAction = 0;
    // Target 3 just pops and needs no source, while 2 and 4 need it to build the next state. Other
    // values change nothing.
    switch (mReturnTarget) {
        case 4:
            if (gSource != nullptr) {
                ChangeScreen(gSource->MakePauseMenu(), true);
            }
            break;
        case 3:
            PopScreen();
            break;
        case 2:
            if (gSource != nullptr) {
                ChangeScreen(gSource->MakeMainMenu(), true);
            }
            break;
        default:
            break;
    }
}

void CDailyGoalsMenu::OnCommand(const char* command, const char* argument) {
    if (command == nullptr) {
        return;
    }
    const char* arg = argument != nullptr ? argument : "";
    if (std::strcmp(command, "FadeIn") == 0) {
        return;
    }
    if (std::strcmp(command, "FadeOut") == 0) {
        // Without an earlier close press the request is 0, which Update ignores.
        mPendingAction = mCloseRequest;
        return;
    }
    // The names with a leading underscore only play the sound; the action arrives under the same
    // name without it.
    if (std::strcmp(command, "_btnXPressed") == 0 ||
        std::strcmp(command, "_btnActivatePressed") == 0) {
        if (gSource != nullptr) {
            gSource->PlaySound("ev_sfx_menu_back");
        }
        return;
    }
    if (std::strcmp(command, "btnXPressed") == 0) {
        if (std::strcmp(arg, "Daily_Goals") == 0) {
            mCloseRequest = kActionClose;
            PlayLabel(GetMovie(), "Daily_Goals", "hide");
        }
        return;
    }
    if (std::strcmp(command, "btnActivatePressed") == 0) {
        PlayLabel(GetMovie(), "Daily_Goals.Button", "green");
        if (gSource != nullptr) {
            gSource->SetActivated(true);
            // Keeps the mark, and the save that goes with it, to the first activation.
            if (!gSource->FirstActivationDone()) {
                gSource->MarkFirstActivation();
            }
        }
        if (COnlineManager* online = COnlineManager::GetInstance()) {
            // The reply is ignored, and the sync is requested even when no source is set.
            online->RequestProgressSync([](int32_t, const Json::Value&) {});
        }
    }
}
