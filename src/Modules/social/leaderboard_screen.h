// The movie holder of the leaderboard and arena screen: it loads
// "<device class>_LeaderBoard.swf", writes the screen's fixed labels, runs
// the countdown to the end of the arena event (days, hours, minutes and
// seconds of two digits at least, and the event's day) and hides the two
// message boxes. Owned by CLeaderBoardMenu, which creates it on entry and
// deletes it when it leaves. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "swf_screen.h"
#include "ui/script/character_handle.h"

// True when `format` holds exactly the printf conversions of `kinds` in
// order ('d' an int, 's' a text) besides "%%": a translated text is
// outside input, and a conversion the caller does not pass would read
// past its arguments.
bool LeaderboardFormatFits(const char* format, const char* kinds);

// The "UI" text `id` formatted with one integer, or the id itself when the
// localised format does not take exactly one; at most `limit` - 1 bytes.
std::string LeaderboardFormatInt(const char* id, int32_t value, size_t limit);

class CLeaderBoardScreen final : public CSwfScreen {
public:
    explicit CLeaderBoardScreen(CMenuBase* owner) : CSwfScreen(owner) {}

    void Load() override;
    // The movie advances, then the countdown runs down.
    void Update(int32_t deltaMs) override;
    // The base's Unload releases the movie: the menu's leaving frees it.
    void RefreshTexts();

    // The countdown in milliseconds is 64-bit: seconds x 1000 in 32 bits
    // turns negative past 24.8 days and would stop it at once.
    void SetCountdown(int64_t seconds);
    void ShowTimeLeft(int64_t seconds);
    void HideConfirmBox();
    void HideMessage();

    int64_t RemainingMs() const { return mRemainingMs; }
    int64_t ShownSeconds() const { return mShownSeconds; }
    // "00" style parts of ShowTimeLeft, without the ends-in text.
    static std::string CountdownText(int64_t seconds);
    static int64_t DayNumber(int64_t seconds) { return 7 - seconds / 86400; }

private:
    void SetText(const char* path, const std::string& text);

    int64_t mRemainingMs = 0;
    int64_t mShownSeconds = 0;
    swf::CharacterHandle mConfirmBox;
    swf::CharacterHandle mMessageBox;
};
