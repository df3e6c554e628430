// The movie players on the platform's scripted player: events by state, the
// bundle lookup, reopening per mode, closing, the skip button's fade and the
// overlay's layout.
#include "GameDelegate/MoviePlayers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "platform/bundle.h"
#include "platform/settings.h"
#include "platform_fixture.h"

namespace {

// Drives CTNVMoviePlayer, SkipView and PlayMovieFile with a scripted player, whose states the
// tests inject by hand. Results are read from the recorded events, the current player and the
// button's alpha. The current player, the mode and skipAllowed are static and outlive a test, so
// the fixture starts each test in mode 2 and afterwards stops the movie and puts both values back.
struct RecordingNotifier : CTNVMoviePlayerNotifier {
    void OnMovieEvent(CTNVMoviePlayer*, int32_t event) override { events.push_back(event); }
    std::vector<int32_t> events;
};

class MoviePlayersTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        // The scripted player never decodes these files; they only have to exist for the bundle
        // lookup. "missing.m4v" is deliberately not among them, so opening it fails.
        for (const char* name : {"intro.m4v", "outro.m4v"}) {
            std::ofstream(platform::BundlePath() + "/" + name) << "placeholder";
        }
        CTNVMoviePlayer::mode = 2;
    }
    void TearDown() override {
        StopMovieFile();
        CTNVMoviePlayer::mode = 1;
        SkipView::skipAllowed = true;
        PlatformTest::TearDown();
    }
};

TEST_F(MoviePlayersTest, EveryPlayerStateBecomesItsEvent) {
    RecordingNotifier notifier;
    CTNVMoviePlayer movie;
    movie.notifier = &notifier;
    ASSERT_TRUE(movie.Open(&movie, "intro.m4v", true, false));
    platform::MoviePlayerController* player = CTNVMoviePlayer::CurrentPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->controlStyle, 0);
    EXPECT_EQ(player->scalingMode, 2);
    EXPECT_FALSE(player->usesApplicationAudioSession);

    player->InjectLoadState(platform::kMovieLoadUnknown);
    // A playable movie is first told to play: its playing event comes first.
    player->InjectLoadState(platform::kMovieLoadPlayable);
    const int32_t states[] = {platform::kMoviePlaybackPaused, platform::kMoviePlaybackInterrupted,
                              platform::kMoviePlaybackSeekingForward,
                              platform::kMoviePlaybackSeekingBackward, 42};
    for (int32_t state : states) {
        player->InjectPlaybackState(state);
    }
    player->InjectFinished();
    // Traced in order: the unknown load state gives 0; playable gives 3 and then 1; paused,
    // interrupted and the two seeks give 4, 5, 6 and 7; the unlisted state 42 falls back to 3; the
    // end gives 9.
    EXPECT_EQ(notifier.events, (std::vector<int32_t>{0, 3, 1, 4, 5, 6, 7, 3, 9}));

    // Closing goes quietly and leaves no player.
    notifier.events.clear();
    // The notifier is still attached here, so an empty list shows that Close itself sends nothing,
    // not even the end event.
    movie.Close();
    EXPECT_TRUE(notifier.events.empty());
    EXPECT_EQ(CTNVMoviePlayer::CurrentPlayer(), nullptr);
    EXPECT_EQ(movie.player, nullptr);
}

TEST_F(MoviePlayersTest, ReopeningReplacesInModeOneAndReusesInModeTwo) {
    CTNVMoviePlayer movie;
    ASSERT_TRUE(movie.Open(&movie, "intro.m4v", true, false));
    platform::MoviePlayerController* first = CTNVMoviePlayer::CurrentPlayer();
    ASSERT_TRUE(movie.Open(&movie, "outro.m4v", true, false));
    // In mode 2 the same player object is kept and only its content changes, so a pointer taken
    // before the second Open stays valid.
    EXPECT_EQ(CTNVMoviePlayer::CurrentPlayer(), first);
    EXPECT_NE(first->ContentURL().find("outro.m4v"), std::string::npos);

    CTNVMoviePlayer::mode = 1;
    RecordingNotifier notifier;
    movie.notifier = &notifier;
    ASSERT_TRUE(movie.Open(&movie, "intro.m4v", true, false));
    EXPECT_NE(CTNVMoviePlayer::CurrentPlayer(), nullptr);
    // A new player may be created at the address of the old one, so the URL and not the pointer
    // tells that the movie was replaced.
    EXPECT_NE(CTNVMoviePlayer::CurrentPlayer()->ContentURL().find("intro.m4v"), std::string::npos);
    // Mode 1 hears only the end.
    movie.Play();
    movie.Stop();
    EXPECT_EQ(notifier.events, std::vector<int32_t>{9});
    EXPECT_FALSE(movie.Open(&movie, "missing.m4v", true, false));
}

TEST_F(MoviePlayersTest, TheSkipButtonShowsForTwentyTicksThenFades) {
    SkipView skip(platform::Rect{0, 0, 480, 320});
    EXPECT_FLOAT_EQ(skip.ButtonFrame().x, 480 - 38);
    EXPECT_FLOAT_EQ(skip.Alpha(), 0.0f);
    skip.Touch();
    EXPECT_FLOAT_EQ(skip.Alpha(), 1.0f);
    EXPECT_TRUE(skip.ButtonEnabled());
    // The touch starts a hold of full alpha. Nineteen ticks leave it at 1; the twentieth takes the
    // first step of 0.05, down to 0.95.
    for (int i = 0; i < 19; ++i) {
        skip.Tick();
    }
    EXPECT_FLOAT_EQ(skip.Alpha(), 1.0f);
    skip.Tick();
    EXPECT_NEAR(skip.Alpha(), 0.95f, 1e-5);
    int ticks = 1;
    // The count starts at 1 for the step already taken, and 1 / 0.05 makes 20 steps. Rounding may
    // add or save one, hence the tolerance, and the bound of 100 ends the loop if the timer never
    // stops.
    while (skip.TimerRunning() && ticks < 100) {
        skip.Tick();
        ++ticks;
    }
    EXPECT_FALSE(skip.TimerRunning());
    EXPECT_FALSE(skip.ButtonEnabled());
    EXPECT_FLOAT_EQ(skip.Alpha(), 0.0f);
    EXPECT_NEAR(ticks, 20, 1);

    // A touch on the visible button hides it; the next shows it again.
    skip.Touch();
    skip.Touch();
    EXPECT_FLOAT_EQ(skip.Alpha(), 0.0f);
    skip.Touch();
    EXPECT_FLOAT_EQ(skip.Alpha(), 1.0f);

    // Set before the view is built; a touch then leaves the button hidden. The flag is static, so
    // TearDown has to allow skipping again.
    SkipView::skipAllowed = false;
    SkipView locked(platform::Rect{0, 0, 480, 320});
    locked.Touch();
    EXPECT_FLOAT_EQ(locked.Alpha(), 0.0f);
}

TEST_F(MoviePlayersTest, TheOverlayHalvesHighResolutionSides) {
    struct Row {
        float width, height;
        platform::Rect caption;
        float buttonX;
    };
    // The caption starts at 0.1 of the width and 0.6 of the height and takes 0.8 by 0.4 of them;
    // the button starts 38 from the right edge. For 1136 x 640 the halved sides are 568 x 320,
    // giving 56.8, 192, 454.4, 128 and 568 - 38 = 530. 1024 x 768 is not halved although it is
    // wider than 960, so width alone does not decide.
    const Row rows[] = {
        {480, 320, {48, 192, 384, 128}, 442},
        {960, 640, {48, 192, 384, 128}, 442},
        {1136, 640, {56.8f, 192, 454.4f, 128}, 530},
        {2048, 1536, {102.4f, 460.8f, 819.2f, 307.2f}, 986},
        {1024, 768, {102.4f, 460.8f, 819.2f, 307.2f}, 986},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.width);
        const platform::Rect caption = CTNVMoviePlayer::CaptionFrame(row.width, row.height);
        EXPECT_NEAR(caption.x, row.caption.x, 1e-3);
        EXPECT_NEAR(caption.y, row.caption.y, 1e-3);
        EXPECT_NEAR(caption.width, row.caption.width, 1e-3);
        EXPECT_NEAR(caption.height, row.caption.height, 1e-3);
        EXPECT_FLOAT_EQ(SkipView(platform::Rect{0, 0, row.width, row.height}).ButtonFrame().x,
                        row.buttonX);
    }
}

TEST_F(MoviePlayersTest, TheFrameworksMovieComesFromTheBundleAndGoesAtItsEnd) {
    EXPECT_FALSE(PlayMovieFile("missing.m4v", false));
    EXPECT_EQ(CurrentMovieFilePlayer(), nullptr);
    ASSERT_TRUE(PlayMovieFile("intro.m4v", false));
    platform::MoviePlayerController* first = CurrentMovieFilePlayer();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->controlStyle, 0);
    // The second call replaces the running movie without an explicit stop. From here on the player
    // must be fetched again, since the earlier pointer may no longer be valid.
    ASSERT_TRUE(PlayMovieFile("outro.m4v", true));
    EXPECT_NE(CurrentMovieFilePlayer()->ContentURL().find("outro.m4v"), std::string::npos);
    CurrentMovieFilePlayer()->InjectFinished();
    // Runs the pending work before looking, so the player may be released after its own finish
    // event instead of inside it.
    Drain();
    EXPECT_EQ(CurrentMovieFilePlayer(), nullptr);
}

}  // namespace
