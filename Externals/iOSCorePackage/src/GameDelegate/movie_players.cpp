/*
 * Plays movies from the application bundle in two independent ways. CTNVMoviePlayer opens a movie,
 * can lay a skip view and a caption frame over it, and turns the player's notices into events for
 * its notifier. PlayMovieFile keeps a single full-screen movie that is removed after it ends. The
 * current player, skip view and caption are globals shared by all CTNVMoviePlayer objects, and
 * Close clears them. In mode 1 each successful Open builds a new player, while other modes reuse
 * the one there is.
 */
#include "GameDelegate/MoviePlayers.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/bundle.h"
#include "platform/run_loop.h"
#include "platform/screen.h"

namespace {

// Borrowed from the CTNVMoviePlayer that made it; Close sets it to null before that player is
// destroyed.
platform::MoviePlayerController* gCurrentPlayer = nullptr;
std::unique_ptr<SkipView> gSkipView;
std::unique_ptr<platform::Rect> gCaption;

// Retina sides are laid out in points: halved.
float Halved(float side) {
    return side == 960.0f || side == 1136.0f || side == 2048.0f ? side / 2.0f : side;
}

// Null, an empty name, a folder and a missing file all give an empty path, and the error_code form
// keeps the check from throwing.
std::string BundleFile(const char* file) {
    if (file == nullptr || *file == '\0') {
        return std::string();
    }
    std::string path = platform::BundlePath() + "/" + file;
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) ? path : std::string();
}

int32_t PlaybackEvent(int32_t state) {
    switch (state) {
        case platform::kMoviePlaybackStopped:
            return kMovieStopped;
        case platform::kMoviePlaybackPaused:
            return kMoviePaused;
        case platform::kMoviePlaybackInterrupted:
            return kMovieInterrupted;
        case platform::kMoviePlaybackSeekingForward:
            return kMovieSeekingForward;
        case platform::kMoviePlaybackSeekingBackward:
            return kMovieSeekingBackward;
        // Any state not listed counts as playing.
        default:
            return kMoviePlaying;
    }
}

// The framework's movie: at most one.
struct MovieFile {
    std::unique_ptr<platform::MoviePlayerController> player;
    bool flipped = false;
};
std::unique_ptr<MovieFile> gMovieFile;

}  // namespace

// ---------------------------------------------------------------------------
// SkipView

bool SkipView::skipAllowed = true;

SkipView::SkipView(const platform::Rect& bounds) : alive_(std::make_shared<bool>(true)) {
    const float width = Halved(bounds.width);
    // A strip at the right edge, starting at the top: a width of 1136 is laid out as 568, so the
    // button begins at 568 - 38 = 530.
    button_ = platform::Rect{width - 38.0f, 0.0f, 38.0f, 68.0f};
}

SkipView::~SkipView() {
    *alive_ = false;
}

// Works as a toggle: a touch hides a visible button, even one half faded, and shows a hidden one
// at full strength with a new countdown.
void SkipView::Touch() {
    if (!skipAllowed) {
        return;
    }
    if (alpha_ > 0.0f) {
        alpha_ = 0.0f;
        enabled_ = false;
        return;
    }
    ticksBeforeFade_ = kTicksBeforeFade;
    alpha_ = 1.0f;
    enabled_ = true;
    // A button hidden by touch leaves the timer running, so the next touch must not add a second
    // one, which would double the speed of the fade.
    if (!timerRunning_) {
        timerRunning_ = true;
        // Close can destroy the view while the timer is pending; the flag tells the callback
        // whether `this` still exists.
        std::weak_ptr<bool> alive = alive_;
        platform::RunLoop::Main().AddTimer(kTickSeconds, true, [this, alive] {
            std::shared_ptr<bool> flag = alive.lock();
            if (flag && *flag && timerRunning_) {
                Tick();
            }
        });
    }
}

void SkipView::Tick() {
    if (!timerRunning_) {
        return;
    }
    // Counts ticks, not seconds. Once the count is used up, each tick takes 0.05 off the alpha, so
    // the fade lasts about twenty ticks and the button stays enabled until its end.
    ticksBeforeFade_ -= 1.0;
    if (ticksBeforeFade_ > 0.0) {
        return;
    }
    alpha_ -= 0.05f;
    if (alpha_ <= 0.0f) {
        alpha_ = 0.0f;
        enabled_ = false;
        timerRunning_ = false;
    }
}

void SkipView::Press() {
    if (platform::MoviePlayerController* player = CTNVMoviePlayer::CurrentPlayer()) {
        player->Stop();
    }
}

// ---------------------------------------------------------------------------
// CTNVMoviePlayer

int32_t CTNVMoviePlayer::mode = 1;
double CTNVMoviePlayer::screenWidth = 0.0;
double CTNVMoviePlayer::screenHeight = 0.0;

CTNVMoviePlayer::~CTNVMoviePlayer() {
    // The observer holds `this`, so it must be removed before the object goes.
    Close();
}

platform::MoviePlayerController* CTNVMoviePlayer::CurrentPlayer() {
    return gCurrentPlayer;
}

SkipView* CTNVMoviePlayer::CurrentSkipView() {
    return gSkipView.get();
}

const platform::Rect* CTNVMoviePlayer::CurrentCaption() {
    return gCaption.get();
}

// Takes the sides in either order. 640 by 1136 is halved to 568 by 320 and gives x 56.8, y 192,
// width 454.4 and height 128: the lower 40 per cent of the screen, with a tenth left free on each
// side.
platform::Rect CTNVMoviePlayer::CaptionFrame(float width, float height) {
    float longSide = std::max(width, height);
    float shortSide = std::min(width, height);
    // The long side tells a Retina screen: both sides are then in half points.
    if (Halved(longSide) != longSide) {
        longSide /= 2.0f;
        shortSide /= 2.0f;
    }
    return platform::Rect{longSide * 0.1f, shortSide * 0.6f, longSide * 0.8f, shortSide * 0.4f};
}

void CTNVMoviePlayer::Start() {
    startFlag = false;
    Open(this, fileName, fullScreen, overlay);
}

bool CTNVMoviePlayer::Open(CTNVMoviePlayer*, const char* file, bool full, bool withOverlay) {
    // Checked before anything is changed, so a missing file leaves a movie that is already open as
    // it was.
    const std::string path = BundleFile(file);
    if (path.empty()) {
        std::fprintf(stderr, "[platform] movie \"%s\" is not in the bundle\n",
                     file != nullptr ? file : "");
        return false;
    }
    const std::string url = "file://" + path;
    const bool reuse = player != nullptr && mode != 1;
    if (reuse) {
        // The reused player keeps the observer it was given when it was made.
        player->SetContentURL(url);
    } else {
        if (mode == 1) {
            // Also drops the caption and the skip view, so an overlay in mode 1 is measured
            // afresh.
            Close();
        }
        player = std::make_unique<platform::MoviePlayerController>(url);
        player->scalingMode = 2;
        player->SetObserver([this](platform::MoviePlayerController& from,
                                   platform::MovieNotice notice) { OnNotice(from, notice); });
        gCurrentPlayer = player.get();
    }
    if (mode != 1) {
        player->fullscreen = full;
        player->autoplay = true;
        player->controlStyle = 0;
        player->usesApplicationAudioSession = false;
    }
    if (withOverlay) {
        const platform::Rect bounds = platform::Screen::Main().Bounds();
        // The skip view is replaced at each Open with an overlay, while an existing caption frame
        // is kept until Close.
        gSkipView = std::make_unique<SkipView>(bounds);
        if (!gCaption) {
            gCaption = std::make_unique<platform::Rect>(CaptionFrame(bounds.width, bounds.height));
        }
    }
    return true;
}

void CTNVMoviePlayer::OnNotice(platform::MoviePlayerController& from,
                               platform::MovieNotice notice) {
    // Without a notifier the notice ends here, so the Play call below is not made either.
    if (notifier == nullptr) {
        return;
    }
    // The default: a notice that is neither a load nor a playback change is reported as the end of
    // the movie.
    int32_t event = kMovieFinished;
    if (notice == platform::MovieNotice::kLoadStateChanged) {
        const bool playable = (from.LoadState() & platform::kMovieLoadPlayable) != 0;
        // Playback starts before the notifier hears that the movie is playable.
        if (playable && gCurrentPlayer != nullptr) {
            gCurrentPlayer->Play();
        }
        event = playable ? kMoviePlayable : kMovieNotPlayable;
    } else if (notice == platform::MovieNotice::kPlaybackStateChanged) {
        // Mode 1 observes only the end of the movie.
        if (mode == 1) {
            return;
        }
        event = PlaybackEvent(from.PlaybackState());
    }
    notifier->OnMovieEvent(this, event);
}

void CTNVMoviePlayer::Play() {
    if (player) {
        player->Play();
    }
}

void CTNVMoviePlayer::Stop() {
    if (player) {
        player->Stop();
    }
}

void CTNVMoviePlayer::Close() {
    // Makes a second Close harmless, such as the destructor's after an explicit one.
    if (!player) {
        return;
    }
    // The observers go first: closing reports nothing.
    player->SetObserver(nullptr);
    player->SetInitialPlaybackTime(-1.0);
    player->Pause();
    player->SetInitialPlaybackTime(-1.0);
    player->Stop();
    player->SetInitialPlaybackTime(-1.0);
    gCaption.reset();
    gSkipView.reset();
    // If another object has opened a movie since, its player stays the current one. The comparison
    // needs the pointer, so the player is released only afterwards.
    if (gCurrentPlayer == player.get()) {
        gCurrentPlayer = nullptr;
    }
    player.reset();
}

// ---------------------------------------------------------------------------
// The framework's movie

bool PlayMovieFile(const char* file, bool flipped) {
    // The earlier movie goes first, so a missing file returns false and leaves no movie at all.
    gMovieFile.reset();
    const std::string path = BundleFile(file);
    if (path.empty()) {
        return false;
    }
    auto movie = std::make_unique<MovieFile>();
    movie->flipped = flipped;
    movie->player = std::make_unique<platform::MoviePlayerController>("file://" + path);
    movie->player->controlStyle = 0;
    movie->player->usesApplicationAudioSession = false;
    movie->player->fullscreen = true;
    // Captures nothing and reaches the movie through the global. Removing the movie right here
    // would destroy the player, and this function with it, while it is still running, so the work
    // is passed to the run loop.
    movie->player->SetObserver([](platform::MoviePlayerController&, platform::MovieNotice notice) {
        if (notice == platform::MovieNotice::kPlaybackFinished) {
            // The movie goes after the notice that ended it has been handled.
            platform::RunLoop::Main().Perform([] { StopMovieFile(); });
        }
    });
    gMovieFile = std::move(movie);
    return true;
}

platform::MoviePlayerController* CurrentMovieFilePlayer() {
    // Borrowed: the pointer is valid only until StopMovieFile or the next PlayMovieFile.
    return gMovieFile ? gMovieFile->player.get() : nullptr;
}

void StopMovieFile() {
    if (gMovieFile) {
        // Removed before Stop, so that stopping cannot be reported as an end and queue another
        // StopMovieFile.
        gMovieFile->player->SetObserver(nullptr);
        gMovieFile->player->Stop();
        gMovieFile.reset();
    }
}
