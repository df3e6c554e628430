// The full-screen fade drawn over the in-game HUD: a fade-in starts black
// and clears the screen, a fade-out darkens it and leaves it black until the
// next fade-in. One fade exists, made by the game's start-up and published
// while it lives; the game's frame updates it and draws it after the
// screens.
#pragma once

#include <cstdint>

namespace vertix::video {
class IVideoDriver;
}

class CHudFade {
public:
    CHudFade();
    ~CHudFade();
    CHudFade(const CHudFade&) = delete;
    CHudFade& operator=(const CHudFade&) = delete;
    static CHudFade* GetInstance();

    // The rectangle covers the application's screen.
    void ReadScreenSize();
    void SetScreenSize(int32_t width, int32_t height) {
        mScreenWidth = width;
        mScreenHeight = height;
    }
    void StartFadeIn(int32_t ms);
    void StartFadeOut(int32_t ms);
    // Waits while the in-game menu is on top or the HUD is in photo mode.
    void Update(int32_t ms);
    // Only with the in-game HUD on top, and then every frame.
    void Render(vertix::video::IVideoDriver* driver);

    // Whether the in-game HUD is in photo mode; the game installs it.
    // Where each fade's command is recorded: the current level's command
    // screen, which the game hands over; none, nothing is recorded.
    static void SetCommandRecorder(void (*recorder)(const char* text));
    static void SetPhotoModeQuery(bool (*query)());

    bool IsRunning() const { return mRunning; }
    bool IsFadingIn() const { return mFadingIn; }
    float GetAlpha() const { return mAlpha; }
    // The fill colour, ARGB: black with the alpha byte of the fade.
    uint32_t GetColor() const { return mColor; }

private:
    int32_t mMaxAlpha = 255;
    int32_t mMinAlpha = 0;
    int32_t mScreenWidth = 0;
    int32_t mScreenHeight = 0;
    int32_t mFadeInMs = -1;
    int32_t mFadeOutMs = -1;
    float mAlpha = 0.0f;
    bool mRunning = false;
    bool mFadingIn = false;
    uint32_t mColor = 0;
};

// Start a fade of the published fader and tell the level's command text;
// a duration of 0 or less only records the text.
void HudFadeIn(CHudFade* fade, int32_t ms);
void HudFadeOut(CHudFade* fade, int32_t ms);
