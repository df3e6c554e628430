/*
 * Binds the main menu's clips in Load and runs its two countdowns in Update. The setters store
 * milliseconds, Update takes the frame time off them, and a text is formatted again only when its
 * whole second differs from the last one shown. Load has to come first, as it finds the text
 * handles; a handle that is not valid is skipped.
 */
#include "loading_screens.h"

#include <cstdio>

#include "swf_movie.h"
#include "ui/player/player.h"

namespace {

constexpr int32_t kSecondsPerDay = 86400;

// Milliseconds from seconds, held at the int range: a server's countdown
// is outside input.
int32_t ToMs(int32_t seconds) {
    if (seconds <= 0) {
        return 0;
    }
    const int64_t ms = static_cast<int64_t>(seconds) * 1000;
    // 2147483 seconds (about 24.8 days) still fit; from 2147484 on the result is INT32_MAX.
    return ms > INT32_MAX ? INT32_MAX : static_cast<int32_t>(ms);
}

void SetText(swf::CharacterHandle& clip, const char* text) {
    if (clip.isValid()) {
        clip.setText(text);
    }
}

void Part(char* out, size_t size, int32_t value) {
    std::snprintf(out, size, value < 10 ? "0%d" : "%d", value);
}

}  // namespace

void CLoadingSwfScreen::Load() {
    LoadMovie("%s_Loading.swf");
}

void CMainMenuScreen::Load() {
    LoadMovie("%s_MainMenu.swf");
    if (CSwfMovie* movie = GetMovie()) {
        mSaleText = movie->FindCharacter("mainmenu.Events.btnShop.Goals_txt._txt");
        mEventsText = movie->FindCharacter("mainmenu.Events.btnEvents.Goals_txt._txt");
        mEventsLabel = movie->FindCharacter("mainmenu.Events.btnEvents.txt.STR_UI_UI_Button_Event");
        mShopLabel = movie->FindCharacter("mainmenu.Events.btnShop.txt.STR_UI_UI_Button_Shop");
    }
    SetText(mEventsText, kNoCountdown);
    SetText(mSaleText, "");
    PlaceShopLabel(mShopLabel, false);
}

void CMainMenuScreen::SetEventsCountdown(int32_t seconds) {
    mEventsMs = ToMs(seconds);
}
void CMainMenuScreen::SetSaleCountdown(int32_t seconds) {
    mSaleMs = ToMs(seconds);
}

void CMainMenuScreen::FormatCountdownText(int32_t seconds, char* out, size_t size) {
    // A negative count reads as zero. 93784 seconds are 1 day, 2 hours, 3 minutes and 4 seconds:
    // "01:02:03:04".
    const int32_t s = seconds < 0 ? 0 : seconds;
    char days[16], hours[16], minutes[16], rest[16];
    Part(days, sizeof days, s / kSecondsPerDay);
    Part(hours, sizeof hours, (s % kSecondsPerDay) / 3600);
    Part(minutes, sizeof minutes, (s % 3600) / 60);
    Part(rest, sizeof rest, s % 60);
    std::snprintf(out, size, "%s:%s:%s:%s", days, hours, minutes, rest);
}

void CMainMenuScreen::FormatCountdown(int32_t seconds, swf::CharacterHandle& text) {
    char out[128];
    FormatCountdownText(seconds, out, sizeof out);
    SetText(text, out);
}

void CMainMenuScreen::PlaceShopLabel(swf::CharacterHandle& label, bool saleRunning) {
    if (label.isValid()) {
        label.setMember(swf::SwfString("y"),
                        swf::ASValue::number(saleRunning ? kShopLabelSaleY : kShopLabelPlainY));
    }
}

void CMainMenuScreen::Update(int32_t deltaMs) {
    CSwfScreen::Update(deltaMs);
    // A clock that went back counts nothing (and cannot carry a held
    // countdown past the int range).
    deltaMs = deltaMs > 0 ? deltaMs : 0;
    // The update that uses up the last milliseconds still takes the other branch; the dashes
    // follow on the next one.
    if (mEventsMs <= 0) {
        SetText(mEventsText, kNoCountdown);
    } else {
        mEventsMs -= deltaMs;
        // Division truncates, so 1999 ms show as 1 second and the last 999 ms as 0.
        const int32_t s = mEventsMs / 1000;
        if (s != mEventsShown) {
            mEventsShown = s;
            FormatCountdown(s, mEventsText);
        }
    }
    swf::CharacterHandle badge;
    if (CSwfMovie* movie = GetMovie()) {
        badge = movie->FindCharacter("mainmenu.Events.btnShop.sale");
    }
    // With no sale the plain look is restored on each update, which also clears up after a sale
    // that ran out.
    if (mSaleMs <= 0) {
        SetText(mSaleText, "");
        PlaceShopLabel(mShopLabel, false);
        if (badge.isValid()) {
            badge.setVisible(false);
        }
        return;
    }
    mSaleMs -= deltaMs;
    const int32_t s = mSaleMs / 1000;
    // Label and badge change only together with the text, so a frame within the same second ends
    // here.
    if (s == mSaleShown) {
        return;
    }
    mSaleShown = s;
    FormatCountdown(s, mSaleText);
    PlaceShopLabel(mShopLabel, true);
    if (badge.isValid()) {
        badge.setVisible(true);
    }
}
