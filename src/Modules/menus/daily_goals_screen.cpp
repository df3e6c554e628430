/*
 * Writes the daily goals into the movie's clips and runs the reset countdown. The setters look
 * their clips up by path on each call and skip those that are not found. SetCountdown arms a
 * millisecond timer; Update runs it down, redraws the text when the whole second changes and, on
 * the update after the time is used up, calls the handler shared by all screens. ShowNoGoal and
 * SetTitles write the same title and task fields, so the later of the two calls wins.
 */
#include "daily_goals_screen.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "loading_screens.h"
#include "swf_movie.h"
#include "text_manager.h"
#include "ui/player/player.h"

namespace {

// Built on first use, so a handler can be set at any point of start-up. It returns a reference
// because the setter assigns through it.
std::function<void()>& NewDayHandler() {
    static std::function<void()> handler;
    return handler;
}

}  // namespace

void CDailyGoalsScreen::SetNewDayHandler(std::function<void()> handler) {
    NewDayHandler() = std::move(handler);
}

void CDailyGoalsScreen::Load() {
    LoadMovie("%s_DailyGoals.swf");
}

void CDailyGoalsScreen::Update(int32_t deltaMs) {
    CSwfScreen::Update(deltaMs);
    if (mCountdownMs > 0) {
        // A negative step counts as 0, so time never runs backwards. With 500 ms left and a step
        // of 600 the value becomes -100 and the text shows second 0; the handler waits for the
        // next update because this branch returns.
        mCountdownMs -= deltaMs > 0 ? deltaMs : 0;
        const int32_t s = mCountdownMs / 1000;
        if (s != mSecondsShown) {
            mSecondsShown = s;
            FormatCountdown(s);
        }
        return;
    }
    if (mArmed) {
        // Disarmed before the call: the handler may lead to SetCountdown, and clearing the flag
        // afterwards would undo that new arming.
        mArmed = false;
        if (NewDayHandler()) {
            NewDayHandler()();
        }
    }
}

// Draws nothing itself; the text follows from Update. With 0 or fewer seconds the countdown counts
// as expired, and the next Update calls the handler.
void CDailyGoalsScreen::SetCountdown(int32_t seconds) {
    mArmed = true;
    // Multiplied in 64 bits and then clamped, since anything above 2147483 seconds, about 24.8
    // days, would overflow the 32-bit milliseconds.
    const int64_t ms = static_cast<int64_t>(seconds) * 1000;
    mCountdownMs =
        ms > INT32_MAX ? INT32_MAX : (ms < INT32_MIN ? INT32_MIN : static_cast<int32_t>(ms));
}

void CDailyGoalsScreen::FormatCountdown(int32_t seconds) {
    char text[128];
    // The wording comes from the main menu's formatter, so both screens show a countdown in the
    // same form.
    CMainMenuScreen::FormatCountdownText(seconds, text, sizeof text);
    if (CSwfMovie* movie = GetMovie()) {
        swf::CharacterHandle field = movie->FindCharacter("Daily_Goals.Text_Bar.title.txt_Ends");
        if (field.isValid()) {
            field.setText(text);
        }
    }
}

void CDailyGoalsScreen::ShowNoGoal(bool none) {
    CSwfMovie* movie = GetMovie();
    if (movie == nullptr) {
        return;
    }
    // So is the countdown: it counts to no goal.
    for (const char* path : {"Daily_Goals.Progress", "Daily_Goals.Text_Bar.title.txt_Ends"}) {
        // Set in both directions, so a goal that arrives later brings the hidden clips back.
        if (swf::CharacterHandle clip = movie->FindCharacter(path); clip.isValid()) {
            clip.setVisible(!none);
        }
    }
    const CTextManager* texts = CTextManager::GetInstance();
    // With a goal present the texts from SetTitles must stay, so only the visibility is touched.
    if (!none || texts == nullptr) {
        return;
    }
    if (swf::CharacterHandle title = movie->FindCharacter("Daily_Goals.Text_Bar.title.txt_Murex");
        title.isValid()) {
        title.setText(texts->GetString("LABELS", "UI_Label_DailyGoals"));
    }
    if (swf::CharacterHandle task = movie->FindCharacter("Daily_Goals.txt.txt_Defeat");
        task.isValid()) {
        task.setText(texts->GetString("UI", "UI_Daily_NoGoal"));
    }
}

void CDailyGoalsScreen::SetPortrait(const char* label) {
    CSwfMovie* movie = GetMovie();
    if (movie == nullptr || label == nullptr) {
        return;
    }
    swf::CharacterHandle portrait = movie->FindCharacter("Daily_Goals.Text_Bar.Duruduver_Icon");
    if (portrait.isValid()) {
        portrait.gotoAndStop(label);
    }
}

void CDailyGoalsScreen::SetTitles(const char* section, const char* titleId, const char* taskId) {
    CSwfMovie* movie = GetMovie();
    if (movie == nullptr) {
        return;
    }
    const CTextManager* texts = CTextManager::GetInstance();
    // Each failure yields an empty string instead of null, so the field is cleared and keeps no
    // text from an earlier goal.
    const auto text = [&](const char* id) -> const char* {
        if (texts == nullptr || section == nullptr || id == nullptr) {
            return "";
        }
        // The text manager answers a missing text with its identifier, or
        // with its placeholder when the section is missing.
        const char* found = texts->GetString(section, id);
        if (found == nullptr || std::strcmp(found, id) == 0 ||
            std::strcmp(found, "Loadingxxxxxxxx") == 0) {
            return "";
        }
        return found;
    };
    swf::CharacterHandle title = movie->FindCharacter("Daily_Goals.Text_Bar.title.txt_Murex");
    swf::CharacterHandle task = movie->FindCharacter("Daily_Goals.txt.txt_Defeat");
    if (title.isValid()) {
        title.setText(text(titleId));
    }
    if (task.isValid()) {
        task.setText(text(taskId));
    }
}

void CDailyGoalsScreen::SetProgressIcon(int32_t index, int32_t number, const char* itemLabel,
                                        int32_t count, bool selected) {
    CSwfMovie* movie = GetMovie();
    if (movie == nullptr || movie->GetPlayer() == nullptr) {
        return;
    }
    const std::string path = "Daily_Goals.Progress.Progress_Icon_" + std::to_string(index);
    swf::CharacterHandle icon = movie->FindCharacter(path.c_str());
    if (!icon.isValid()) {
        return;
    }
    icon.gotoAndStop(selected ? "select" : "normal");
    swf::Player* player = movie->GetPlayer();
    // The three children are searched by name inside this icon, because all the icons use the same
    // child names. Each is optional and is filled on its own.
    swf::CharacterHandle numeral = player->findCharacterHandle("txt_numeral", icon);
    swf::CharacterHandle item = player->findCharacterHandle("ItemIcon", icon);
    swf::CharacterHandle amount = player->findCharacterHandle("_txt", icon);
    if (numeral.isValid()) {
        numeral.setText(std::to_string(number).c_str());
    }
    // A null label leaves the item picture on its current frame.
    if (item.isValid() && itemLabel != nullptr) {
        item.gotoAndStop(itemLabel);
    }
    if (amount.isValid()) {
        amount.setText(("x " + std::to_string(count)).c_str());
    }
}

void CDailyGoalsScreen::SetProgress(int32_t percent, int32_t value) {
    CSwfMovie* movie = GetMovie();
    if (movie == nullptr) {
        return;
    }
    swf::CharacterHandle label = movie->FindCharacter("Daily_Goals.Progress.Progress_Txt._txt");
    if (label.isValid()) {
        label.setText(std::to_string(value).c_str());
    }
    swf::CharacterHandle bar = movie->FindCharacter("Daily_Goals.Progress");
    if (bar.isValid()) {
        // The percentage itself is the frame number, so the caller must pass a value the bar has a
        // frame for.
        bar.gotoAndStop(percent);
    }
    swf::CharacterHandle light = movie->FindCharacter("Daily_Goals.Progress.Light");
    swf::CharacterHandle travelling = movie->FindCharacter("Daily_Goals.Progress.Progress_Txt");
    if (!light.isValid() || !travelling.isValid()) {
        return;
    }
    // Read after the bar has moved to its new frame, because the light is a child of the bar.
    const float x = static_cast<float>(light.getMember(swf::SwfString("x")).toNumber());
    const float width = static_cast<float>(light.getMember(swf::SwfString("width")).toNumber());
    // The light's x stands for 50 percent. With x 100 and width 200, 75 percent gives 100 + 25 *
    // 0.01 * 200 = 150, and 0 percent gives 0.
    const float placed = x + static_cast<float>(percent - 50) * 0.01f * width;
    travelling.setMember(swf::SwfString("x"), swf::ASValue::number(placed));
}

void CDailyGoalsScreen::SetButton(bool claimed) {
    CSwfMovie* movie = GetMovie();
    if (movie == nullptr) {
        return;
    }
    swf::CharacterHandle button = movie->FindCharacter("Daily_Goals.Button");
    if (button.isValid()) {
        // The menu passes the source's activated state here on resume; the "green" label is played
        // by the menu itself on a press.
        button.gotoAndStop(claimed ? "equip" : "red");
    }
}
