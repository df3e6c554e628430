// Full-screen movies from the bundle over the game. MoviePlayer plays a file
// without controls and goes when it ends (the framework's movie operation,
// through PlayMovieFile). CTNVMoviePlayer is driven by the game application:
// it opens, plays, stops and closes a movie, can lay a skip button and a
// caption over it, and reports every state change to a notifier. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/geometry.h"
#include "platform/movie_player.h"

// Events given to the notifier.
enum ETNVMovieEvent : int32_t {
    kMovieNotPlayable = 0,
    kMoviePlayable = 1,
    kMovieStopped = 2,
    kMoviePlaying = 3,
    kMoviePaused = 4,
    kMovieInterrupted = 5,
    kMovieSeekingForward = 6,
    kMovieSeekingBackward = 7,
    kMovieFinished = 9,
};

struct CTNVMoviePlayer;

class CTNVMoviePlayerNotifier {
public:
    virtual ~CTNVMoviePlayerNotifier() = default;
    virtual void OnMovieEvent(CTNVMoviePlayer* player, int32_t event) = 0;
};

// The skip button over a movie: a touch shows it for 20 ticks of 0.05 s, then
// it fades by 0.05 a tick; a touch while it shows hides it.
class SkipView {
public:
    static constexpr double kTickSeconds = 0.05;
    static constexpr double kTicksBeforeFade = 20.0;

    explicit SkipView(const platform::Rect& bounds);
    ~SkipView();
    void Touch();
    // One timer tick (the view's repeating timer calls it; tests may too).
    void Tick();
    // The button's action: stops the movie, which ends it.
    void Press();

    float Alpha() const { return alpha_; }
    bool ButtonEnabled() const { return enabled_; }
    bool TimerRunning() const { return timerRunning_; }
    const platform::Rect& ButtonFrame() const { return button_; }
    static bool skipAllowed;

private:
    platform::Rect button_;
    float alpha_ = 0.0f;
    bool enabled_ = false;
    bool timerRunning_ = false;
    double ticksBeforeFade_ = 0.0;
    std::shared_ptr<bool> alive_;
};

struct CTNVMoviePlayer {
    bool startFlag = true;
    void* reserved = nullptr;
    char fileName[128] = {};
    bool fullScreen = true;
    bool overlay = false;
    CTNVMoviePlayerNotifier* notifier = nullptr;
    void* parentView = nullptr;
    std::unique_ptr<platform::MoviePlayerController> player;

    ~CTNVMoviePlayer();
    void Start();
    // False when the file is not in the bundle.
    bool Open(CTNVMoviePlayer* self, const char* file, bool fullScreen, bool overlay);
    void Play();
    void Stop();
    void Close();

    // 1: a bare player controller; 2: a view controller's view in the parent.
    static int32_t mode;
    static double screenWidth;
    static double screenHeight;
    static platform::MoviePlayerController* CurrentPlayer();
    static SkipView* CurrentSkipView();
    static const platform::Rect* CurrentCaption();
    // The caption's frame in screen bounds of that size (halved on the
    // high-resolution sides 960, 1136 and 2048).
    static platform::Rect CaptionFrame(float width, float height);

private:
    void OnNotice(platform::MoviePlayerController& player, platform::MovieNotice notice);
};

// The framework's movie: releases the current one and plays `file` from the
// bundle; false (no current movie) when the file is not there.
bool PlayMovieFile(const char* file, bool flipped);
// The current movie's player, none when none plays.
platform::MoviePlayerController* CurrentMovieFilePlayer();
void StopMovieFile();
