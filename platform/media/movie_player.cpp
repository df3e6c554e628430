/*
 * Turns playback calls and injected events into state changes and tells the observer of them on
 * the calling thread, before the call returns. A playback state set again to its present value is
 * not reported.
 */
#include "platform/movie_player.h"

namespace platform {

void MoviePlayerController::Notify(MovieNotice notice) {
    // A copy: the observer may close the player it is told about.
    Observer observer = observer_;
    if (observer) {
        observer(*this, notice);
    }
}

void MoviePlayerController::SetPlayback(int32_t state) {
    if (playbackState_ != state) {
        playbackState_ = state;
        Notify(MovieNotice::kPlaybackStateChanged);
    }
}

void MoviePlayerController::Play() {
    SetPlayback(kMoviePlaybackPlaying);
}

void MoviePlayerController::Pause() {
    SetPlayback(kMoviePlaybackPaused);
}

void MoviePlayerController::Stop() {
    // Read before SetPlayback overwrites it: a playing movie reports kPlaybackStateChanged, then
    // kPlaybackFinished, while a stopped one reports nothing.
    const bool wasRunning = playbackState_ != kMoviePlaybackStopped;
    SetPlayback(kMoviePlaybackStopped);
    if (wasRunning) {
        Notify(MovieNotice::kPlaybackFinished);
    }
}

void MoviePlayerController::InjectLoadState(int32_t state) {
    loadState_ = state;
    Notify(MovieNotice::kLoadStateChanged);
}

void MoviePlayerController::InjectPlaybackState(int32_t state) {
    SetPlayback(state);
}

void MoviePlayerController::InjectFinished() {
    // Set directly, so the observer hears only kPlaybackFinished.
    playbackState_ = kMoviePlaybackStopped;
    Notify(MovieNotice::kPlaybackFinished);
}

}  // namespace platform
