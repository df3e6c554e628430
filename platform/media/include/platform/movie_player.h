// The platform's movie player. Nothing decodes video on this host: a player
// only keeps its state and tells its observer of each change, as the device's
// player posts its notifications. Tests (or a script) drive the load and
// playback states a real movie would go through; stopping a playing movie
// ends it, as on the device.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

enum MovieLoadState : int32_t {
    kMovieLoadUnknown = 0,
    kMovieLoadPlayable = 1,
    kMovieLoadPlaythroughOK = 2,
    kMovieLoadStalled = 4,
};

enum MoviePlaybackState : int32_t {
    kMoviePlaybackStopped = 0,
    kMoviePlaybackPlaying = 1,
    kMoviePlaybackPaused = 2,
    kMoviePlaybackInterrupted = 3,
    kMoviePlaybackSeekingForward = 4,
    kMoviePlaybackSeekingBackward = 5,
};

enum class MovieNotice { kLoadStateChanged, kPlaybackStateChanged, kPlaybackFinished };

class MoviePlayerController {
public:
    using Observer = std::function<void(MoviePlayerController&, MovieNotice)>;

    explicit MoviePlayerController(std::string url) : url_(std::move(url)) {}

    void SetObserver(Observer observer) { observer_ = std::move(observer); }
    void SetContentURL(const std::string& url) { url_ = url; }
    const std::string& ContentURL() const { return url_; }

    void Play();
    void Pause();
    void Stop();
    void SetInitialPlaybackTime(double seconds) { initialTime_ = seconds; }
    double InitialPlaybackTime() const { return initialTime_; }

    int32_t LoadState() const { return loadState_; }
    int32_t PlaybackState() const { return playbackState_; }

    // What the movie does by itself: loading progress, a state change, its end.
    void InjectLoadState(int32_t state);
    void InjectPlaybackState(int32_t state);
    void InjectFinished();

    // Settings the game makes; kept for tests.
    int32_t controlStyle = 1;
    int32_t scalingMode = 1;
    bool fullscreen = false;
    bool autoplay = true;
    bool usesApplicationAudioSession = true;

private:
    void Notify(MovieNotice notice);
    void SetPlayback(int32_t state);

    std::string url_;
    Observer observer_;
    int32_t loadState_ = kMovieLoadUnknown;
    int32_t playbackState_ = kMoviePlaybackStopped;
    double initialTime_ = 0.0;
};

}  // namespace platform
