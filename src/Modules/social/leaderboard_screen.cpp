/*
 * Text goes to the movie by clip path, looked up anew for each write, while the two box handles
 * are found once in Load and kept. SetCountdown arms the time; Update then drains it frame by
 * frame and calls ShowTimeLeft when the whole second changes. Translated formats pass
 * LeaderboardFormatFits before they reach snprintf. RefreshTexts writes the resting labels, which
 * ShowTimeLeft later overwrites on the two clips they share.
 */
#include "leaderboard_screen.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "leaderboard_util.h"

#include "swf_movie.h"
#include "text_manager.h"

using leaderboard::UiText;

namespace {

// The zero is a literal prefix, not a field width, so the caller must set `pad` just for one-digit
// values: 7 gives "07".
void AppendCountdownPart(std::string& out, int64_t value, bool pad) {
    char part[32];
    std::snprintf(part, sizeof(part), pad ? "0%lld" : "%lld", static_cast<long long>(value));
    out += part;
}

struct Label {
    const char* path;
    const char* id;
};

// In the order they are written; the day button's label is a format.
constexpr Label kLabels[] = {
    {"LeaderBoard.ItemBar.Bar.txt_You", "UI_You"},
    {"LeaderBoard.Best_Score.Item.STR_UI_UI_Arena_BestScore_MON", "UI_Arena_BestScore_MON"},
    {"LeaderBoard.Best_Score.Item.STR_UI_UI_Arena_BestScore_TUE", "UI_Arena_BestScore_TUE"},
    {"LeaderBoard.Best_Score.Item.STR_UI_UI_Arena_BestScore_WED", "UI_Arena_BestScore_WED"},
    {"LeaderBoard.Best_Score.Item.STR_UI_UI_Arena_BestScore_THU", "UI_Arena_BestScore_THU"},
    {"LeaderBoard.Best_Score.Item.STR_UI_UI_Arena_BestScore_FRI", "UI_Arena_BestScore_FRI"},
    {"LeaderBoard.Best_Score.Item.STR_UI_UI_Arena_BestScore_SAT", "UI_Arena_BestScore_SAT"},
    {"LeaderBoard.Best_Score.Item.STR_UI_UI_Arena_BestScore_SUN", "UI_Arena_BestScore_SUN"},
    {"LeaderBoard.Best_Score.Item.txt_Score", "UI_ArenaBestScore"},
    {"LeaderBoard.ItemBar.title.txt_Ends", "UI_Arena_ENDS_IN"},
    {"Reward.Reward_bar.btnAccept.txt.STR_UI_UI_Button_Accept", "UI_Button_OK"},
};

constexpr const char* kDayPath = "LeaderBoard.ItemBar.btnDay_1.txt.STR_UI_UI_Button_DAY";
// Also listed in kLabels: RefreshTexts puts the bare label here, and ShowTimeLeft replaces it with
// label and time.
constexpr const char* kEndsPath = "LeaderBoard.ItemBar.title.txt_Ends";

}  // namespace

bool LeaderboardFormatFits(const char* format, const char* kinds) {
    if (format == nullptr || kinds == nullptr) {
        return false;
    }
    const char* next = kinds;
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%') {
            continue;
        }
        ++p;
        if (*p == '%') {
            continue;
        }
        while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0') {
            ++p;
        }
        // A width or precision from the arguments ("*") takes one the caller
        // does not pass; a positional "n$" reorders them.
        while (*p >= '0' && *p <= '9') {
            ++p;
        }
        if (*p == '.') {
            ++p;
            while (*p >= '0' && *p <= '9') {
                ++p;
            }
        }
        // A format ending in a lone "%" stops here on the terminator with kind 0, so the loop
        // never steps past it. Length modifiers as in "%ld" are refused too, since the argument is
        // a plain 32-bit int.
        char kind = 0;
        if (*p == 'd' || *p == 'i') {
            kind = 'd';
        } else if (*p == 's') {
            kind = 's';
        }
        // Once `kinds` is used up, *next is the terminator and matches no kind, so a surplus
        // conversion fails here; a missing one fails at the final return.
        if (kind == 0 || *next != kind) {
            return false;
        }
        ++next;
    }
    return *next == '\0';
}

std::string LeaderboardFormatInt(const char* id, int32_t value, size_t limit) {
    const char* format = UiText(id);
    // A limit of 0 must leave here, or limit - 1 below would wrap around.
    if (!LeaderboardFormatFits(format, "d") || limit == 0) {
        return id;
    }
    std::string out(limit, '\0');
    const int written = std::snprintf(out.data(), limit, format, value);
    // snprintf returns the length it wanted, not what it stored: 40 characters with a limit of 32
    // are cut to 31, which also drops the terminator.
    out.resize(written < 0 ? 0 : std::min(static_cast<size_t>(written), limit - 1));
    return out;
}

void CLeaderBoardScreen::Load() {
    LoadMovie("%s_LeaderBoard.swf");
    if (CSwfMovie* movie = GetMovie()) {
        mConfirmBox = movie->FindCharacter("LeaderBoard.ConfirmBox");
        mMessageBox = movie->FindCharacter("LeaderBoard.Message");
    }
}

void CLeaderBoardScreen::SetText(const char* path, const std::string& text) {
    CSwfMovie* movie = GetMovie();
    if (movie == nullptr) {
        return;
    }
    swf::CharacterHandle clip = movie->FindCharacter(path);
    if (clip.isValid()) {
        clip.setText(text.c_str());
    }
}

void CLeaderBoardScreen::RefreshTexts() {
    SetText(kDayPath, LeaderboardFormatInt("UI_Button_DAY", 1, 32));
    for (const Label& label : kLabels) {
        SetText(label.path, UiText(label.id));
    }
}

void CLeaderBoardScreen::Update(int32_t deltaMs) {
    CSwfScreen::Update(deltaMs);
    // Spent or never armed: the labels stay as they are until SetCountdown gives a positive time.
    if (mRemainingMs <= 0) {
        return;
    }
    mRemainingMs -= deltaMs;
    // A frame longer than what was left shows the zero, not a negative
    // second.
    const int64_t seconds = mRemainingMs > 0 ? mRemainingMs / 1000 : 0;
    if (seconds != mShownSeconds) {
        mShownSeconds = seconds;
        ShowTimeLeft(seconds);
    }
}

// Changes no text itself; the next Update shows the new time if its whole second differs from the
// last one shown.
void CLeaderBoardScreen::SetCountdown(int64_t seconds) {
    mRemainingMs = leaderboard::CountdownMs(seconds);
}

// Each pad limit is ten of its unit in seconds, such as 864000 for ten days. For 93784: 1 day
// leaves 7384, 2 hours leave 184, then 3 minutes and 4 seconds, so "01:02:03:04".
std::string CLeaderBoardScreen::CountdownText(int64_t s) {
    const int64_t days = s / 86400;
    const int64_t r1 = s % 86400;
    const int64_t r2 = r1 % 3600;
    std::string out;
    AppendCountdownPart(out, days, s < 864000);
    out += ':';
    AppendCountdownPart(out, r1 / 3600, r1 < 36000);
    out += ':';
    AppendCountdownPart(out, r2 / 60, r2 < 600);
    out += ':';
    AppendCountdownPart(out, r2 % 60, r2 % 60 < 10);
    return out;
}

void CLeaderBoardScreen::ShowTimeLeft(int64_t seconds) {
    std::string ends = std::string(UiText("UI_Arena_ENDS_IN")) + " " + CountdownText(seconds);
    if (ends.size() > 127) {
        ends.resize(127);
    }
    SetText(kEndsPath, ends);
    // The day counts up as time runs out: 93784 seconds left is day 6, and the last 24 hours are
    // day 7.
    const int64_t day = DayNumber(seconds);
    SetText(kDayPath,
            LeaderboardFormatInt("UI_Button_DAY",
                                 static_cast<int32_t>(day < INT32_MIN ? INT32_MIN : day), 128));
}

void CLeaderBoardScreen::HideConfirmBox() {
    // The handle stays unset when Load got no movie.
    if (mConfirmBox.isValid()) {
        mConfirmBox.setVisible(false);
    }
}

void CLeaderBoardScreen::HideMessage() {
    if (mMessageBox.isValid()) {
        mMessageBox.setVisible(false);
    }
}
