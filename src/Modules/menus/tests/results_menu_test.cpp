// The results screen on the demo's compiled results screen over recording
// worlds: both faces and their texts by language, the bar-3 carry-over
// through the bar's own hide animation, the buttons' queued actions, the
// capture at the render after a touch, the share through the "LogIn"
// popup, and the completions of the social requests, which reach the
// screen through the top state only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menu_screen_fixture.h"
#include "results_menu.h"
#include "system_popups.h"
#include "vertix/video/image.h"

namespace {

// Drives the results screen from opening to closing and checks it through three views: the texts
// and visibility of its movie, the lines logged by the worlds, and the popups it raises.
// ResultsWorld supplies the outside answers, while the fixture installs it, opens either face over
// a stub state of type 3 and counts the two callbacks. A share runs from touch to render to button
// press, because the capture must exist before it can be posted. The answers to social requests
// are then sent by hand through the static CResultsMenu::OnSocialRequestDone, so a test decides
// when and in what order they arrive.
struct ResultsWorld final : IResultsWorld {
    std::vector<std::string> log;
    bool loggedIn = false;
    // Returned by both queue calls. With 0 the request counts as accepted and the screen waits for
    // an answer; a negative value is a refusal on the spot.
    int32_t queueAnswer = 0;
    vertix::video::CImage* nextShot = nullptr;
    bool readable = true;
    std::vector<size_t> photoSizes;

    int32_t PlayMusic(const char* name) override {
        log.push_back(std::string("music ") + name);
        // A fixed emitter number, so that closing the screen can be checked by the line "stop 7".
        return 7;
    }
    void StopMusic(int32_t emitter) override { log.push_back("stop " + std::to_string(emitter)); }
    vertix::video::ITexture* FindTexture(const char* name) override {
        log.push_back(std::string("texture ") + name);
        return nullptr;
    }
    vertix::video::CImage* CaptureScreen() override {
        log.push_back("capture");
        // A shot is handed out once and its reference goes with it. Clearing nextShot makes a
        // second capture return null until the test supplies another, so two captures can't share
        // one reference.
        vertix::video::CImage* shot = nextShot;
        nextShot = nullptr;
        return shot;
    }
    bool WriteImage(vertix::video::CImage* image, const std::string& path) override {
        log.push_back("write " + path);
        // No file is written; success depends only on there being an image.
        return image != nullptr;
    }
    bool ReadFile(const std::string& path, std::vector<uint8_t>& data) override {
        log.push_back("read " + path);
        // The buffer gets 64 bytes even when readable is false, so the returned flag alone tells
        // the screen that the read failed. The size comes back in photoSizes as proof that the
        // file's bytes were what got posted.
        data.assign(64, 1);
        return readable;
    }
    std::string CacheFolder() override { return "/cache"; }
    bool SaveToPhotoAlbum(const std::string& path) override {
        log.push_back("album " + path);
        return true;
    }
    bool IsLoggedIn() override { return loggedIn; }
    int32_t QueueLogIn() override {
        log.push_back("log in");
        return queueAnswer;
    }
    int32_t QueuePhotoPost(std::vector<uint8_t> photo) override {
        log.push_back("post");
        photoSizes.push_back(photo.size());
        return queueAnswer;
    }
    void ReloadAfterLogIn() override { log.push_back("reload"); }
    void ClearTutorialPopup() override { log.push_back("tutorial popup cleared"); }
};

class ResultsMenu : public menutest::MenuScreenFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        SetUpScreens({"Iphone5_Result"});
        // Must come before a results screen is pushed, since opening one already asks the world
        // for music or textures.
        CResultsMenu::SetWorld(&results);
        // Stands for the HUD under the results screen, so a closed screen shows as type 3 on top.
        Push(new menutest::StubState(3));
    }
    void TearDown() override {
        // The base teardown runs while the world is still installed, so a screen that calls it on
        // the way out still finds it. The pointer is cleared afterwards because results dies with
        // the fixture.
        MenuScreenFixture::TearDown();
        CResultsMenu::SetWorld(nullptr);
    }
    // The fixed score 12345 makes the thousands separator visible as "12,345". The state machine
    // holds the screen once it is pushed, so menu is a borrowed pointer that goes stale when the
    // screen is popped or the machine destroyed.
    CResultsMenu* OpenChapter(int32_t chapter, int32_t multiplier = 3) {
        menu = new CResultsMenu(
            12345, chapter, multiplier, 0, [this] { ++done; }, [this] { ++shared; });
        Push(menu);
        EXPECT_NE(menu->GetMovie(), nullptr);
        return menu;
    }
    // Takes the bar texts as strings, the way the arena face receives them; the screen itself has
    // to get the scores out of them.
    CResultsMenu* OpenArena(const char* bar2, const char* bar3) {
        menu = new CResultsMenu(
            "Level 4", "12 defeated", bar2, bar3, [this] { ++done; }, [this] { ++shared; });
        Push(menu);
        EXPECT_NE(menu->GetMovie(), nullptr);
        return menu;
    }
    bool Visible(const char* path) { return At(menu, path).isVisible(); }
    // Matches a whole line at any position, so it proves that something happened but not when.
    // Tests that care about order index the log instead.
    bool Logged(const std::vector<std::string>& log, const std::string& line) const {
        for (const std::string& entry : log) {
            if (entry == line) {
                return true;
            }
        }
        return false;
    }
    CSystemPopupManager& Popups() { return *CSystemPopupManager::GetInstance(); }
    // Reads the text out of the popup movie, so it shows what the player would see. It can hold an
    // old message while the box is hidden, which is why callers also check that the box is shown.
    std::string ConfirmText() {
        return Popups().GetMovie()->FindCharacter("ConfirmBoxYNL.bar._txt").getText().c_str();
    }
    void Touch() {
        kqf::TouchEvent touch{};
        touch.type = kqf::IET_TOUCHPAD_BEGAN;
        // The touch must be reported as not handled: it only arms the capture, and the event has
        // to stay available to others.
        EXPECT_FALSE(menu->OnEvent(touch));
    }
    // A capture as the driver hands it out: with one reference.
    vertix::video::CImage* NewShot() {
        auto* shot = new vertix::video::CImage(15, vertix::core::dimension2d<uint32_t>(4, 4));
        // A new image starts without a reference here, so this grab gives it the one that the
        // receiver later drops.
        shot->grab();
        return shot;
    }

    ResultsWorld results;
    CResultsMenu* menu = nullptr;
    int32_t done = 0;
    int32_t shared = 0;
};

TEST_F(ResultsMenu, TheChapterFaceInEnglish) {
    OpenChapter(3);
    EXPECT_FALSE(Visible("Result2"));
    EXPECT_TRUE(Visible("Result"));
    // The number is a clip with one frame per chapter, so chapter 3 is checked by its frame and
    // not by a text.
    EXPECT_EQ(At(menu, "Result.Result_text0.num").getCurrentFrame(), 3);
    EXPECT_TRUE(Visible("Result.Result_text0.num"));
    EXPECT_TRUE(Visible("Result.Result_text0.txt"));
    EXPECT_FALSE(Visible("Result.Result_text0.txt_pro"));
    // English shows the artwork clips, so the written "complete" text used by other languages has
    // to stay hidden.
    EXPECT_FALSE(Visible("Result.Result_text0.txt_complete._txt"));
    EXPECT_EQ(Text(menu, "Result.Result_bar0._txt"), "12,345");
    EXPECT_EQ(Text(menu, "Result.Result_bar1._txt"), "X 3");
    EXPECT_FALSE(Visible("Result.Result_bar0_AR"));
    EXPECT_EQ(results.log[0], "music ev_m_mission_complete");
    EXPECT_TRUE(Logged(world.log, "sound sfx_ui_mission_score_screen"));
    // The resume asks for the language's loading logo.
    EXPECT_EQ(results.log.back(), "texture NA_LoadingLogo_EN.png");

    // Destroying the state machine takes the screen with it, so the pointer is dropped first. The
    // screen trail is held apart from the machine and needs its own clearing before the stack is
    // built up again.
    menu = nullptr;
    CStateMachine::DestroyGlobal();
    CMenuBase::ScreenTrail().clear();
    Push(new menutest::StubState(3));
    // Chapter 0 is the prologue: it has its own title clip, and both the number and the ordinary
    // title are hidden.
    OpenChapter(0);
    EXPECT_TRUE(Visible("Result.Result_text0.txt_pro"));
    EXPECT_FALSE(Visible("Result.Result_text0.txt"));
    EXPECT_FALSE(Visible("Result.Result_text0.num"));
}

TEST_F(ResultsMenu, OtherLanguagesShowTheCheckedCompleteTextAndArabicPutsTheNumberFirst) {
    const struct {
        int32_t language;
        int32_t chapter;
        const char* complete;
        const char* multiplier;
        const char* multiplierPath;
    } cases[] = {
        {1, 3, "Chapter 3 complete!", "X 3", "Result.Result_bar1._txt"},
        {1, 0, "Prologue complete!", "X 3", "Result.Result_bar1._txt"},
        {12, 2, "Chapter 2 complete!", "3 X", "Result.Result_bar1_AR._txt"},
    };
    for (const auto& c : cases) {
        // Folds both inputs into one number for the failure output: language 12 with chapter 2
        // reads 1202, and language 1 with chapter 0 reads 100.
        SCOPED_TRACE(c.language * 100 + c.chapter);
        CStateMachine::DestroyGlobal();
        CMenuBase::ScreenTrail().clear();
        Push(new menutest::StubState(3));
        // Set before the screen opens, because the texts are checked straight after opening with
        // no update in between.
        texts->SetLanguage(c.language);
        OpenChapter(c.chapter);
        EXPECT_EQ(Text(menu, "Result.Result_text0.txt_complete._txt"), c.complete);
        // The same sentence sits in two text fields of the clip, so both must be filled or they
        // would show different words.
        EXPECT_EQ(Text(menu, "Result.Result_text0.txt_complete._txt1"), c.complete);
        EXPECT_TRUE(Visible("Result.Result_text0.txt_complete._txt"));
        EXPECT_FALSE(Visible("Result.Result_text0.txt_pro"));
        EXPECT_FALSE(Visible("Result.Result_text0.txt1"));
        EXPECT_EQ(Text(menu, c.multiplierPath), c.multiplier);
        // The right-to-left bars belong to language 12 alone. In the other cases they must be
        // hidden, or two scores would overlap.
        EXPECT_EQ(Visible("Result.Result_bar0_AR"), c.language == 12);
    }
}

// The name is computed by a static function, so no screen or world is needed. Languages without
// artwork share the English file: index 3 gives SP and 11 gives TH, but 12, Arabic, gives EN.
TEST(ResultsLogo, OnlyTheLanguagesWithALogoAskForTheirOwn) {
    const char* const expected[] = {"EN", "EN", "EN", "SP", "EN", "BR", "JP", "KR",
                                    "CN", "RU", "EN", "TH", "EN", "EN", "TC"};
    for (int32_t language = 0; language < 15; ++language) {
        EXPECT_EQ(CResultsMenu::LogoName(language),
                  std::string("NA_LoadingLogo_") + expected[language] + ".png");
    }
    // Indices on either side of the table must fall back to English and not read outside it.
    EXPECT_EQ(CResultsMenu::LogoName(-1), "NA_LoadingLogo_EN.png");
    EXPECT_EQ(CResultsMenu::LogoName(99), "NA_LoadingLogo_EN.png");
}

TEST_F(ResultsMenu, TheArenaFaceCarriesAHigherBar3ScoreIntoBar2) {
    // Set before the screen is opened, so that it comes up in a world where the arena is already
    // running.
    world.arenaRunning = true;
    OpenArena("900", "1500 points");
    EXPECT_FALSE(Visible("Result"));
    // The background is the first thing the arena face asks for, where the chapter face starts
    // with its music.
    EXPECT_EQ(results.log[0], "texture NA_QuillionusBG.png");
    EXPECT_EQ(Text(menu, "Result2.Result2bar0.txt_level"), "Level 4");
    EXPECT_EQ(Text(menu, "Result2.Result2bar1.txt_killed"), "12 defeated");
    EXPECT_EQ(Text(menu, "Result2.Result2bar2._txt"), "900");
    // The score is the number at the front of the text: "1500 points" becomes 1500 and is written
    // back as "1,500", without the word.
    EXPECT_EQ(Text(menu, "Result2.Result2bar3.Score_txt._txt"), "1,500");
    EXPECT_EQ(Text(menu, "Result2.Result2bar3.Score_txt_1._txt"), "1,500");
    EXPECT_EQ(Text(menu, "Result2.Result2_txt.txt_Quilleonns._txt_Quilleons1"), "QUILLEON'S");
    EXPECT_EQ(Text(menu, "Result2.Result2_txt.txt_Arena._txt_Arena"), "ARENA");
    EXPECT_EQ(menu->Bar3Score(), 1500);
    // Before the animation, bar 2 still holds its own 900. The higher 1500 replaces it only once
    // bar 3 has finished hiding.
    EXPECT_EQ(menu->Bar2Score(), 900);
    // The face's show animation ends in "FadeIn" "Result2", which starts
    // bar 3's hide; its "FadeOut" carries the score over.
    EXPECT_EQ(TopTypeAfter(20), CResultsMenu::kScreenType);
    EXPECT_EQ(Text(menu, "Result2.Result2bar2._txt"), "1,500");
    EXPECT_FALSE(Visible("Result2.Result2bar3"));
    // The screen and the bar both end in a "FadeOut". If the bar's were taken for the screen's,
    // the results would close by themselves during the carry-over.
    EXPECT_EQ(menu->PendingAction(), 0) << "the bar's FadeOut is not the screen's";

    // Equal scores leave bar 3 alone; Cancel does not belong to this face.
    CStateMachine::DestroyGlobal();
    CMenuBase::ScreenTrail().clear();
    Push(new menutest::StubState(3));
    // 1500 against 1500 is not higher, so no hide is started and bar 3 must still be visible after
    // the same 20 steps.
    OpenArena("1500", "1500");
    menu->OnCommand("btnCancelPressed", "Result2");
    EXPECT_EQ(TopTypeAfter(20), CResultsMenu::kScreenType);
    EXPECT_TRUE(Visible("Result2.Result2bar3"));
    EXPECT_EQ(done, 0);
}

TEST_F(ResultsMenu, OkAndCancelActAfterTheHideAnimation) {
    OpenChapter(1);
    // Lets the opening animation advance before a button is pressed.
    TopTypeAfter(10);
    menu->OnCommand("btnOkPressed", "Other");
    EXPECT_EQ(done, 0) << "a command from another clip is ignored";
    menu->OnCommand("btnOkPressed", "Result");
    // The callback runs at the press itself, while closing is only queued. That is why done is
    // already 1 here although the screen leaves the stack later.
    EXPECT_EQ(done, 1);
    EXPECT_EQ(menu->QueuedAction(), CResultsMenu::kActionClose);
    EXPECT_TRUE(Logged(results.log, "tutorial popup cleared")) << "the HUD is below";
    EXPECT_EQ(TopTypeAfter(20), 3);
    EXPECT_TRUE(Logged(results.log, "stop 7"));

    OpenChapter(1);
    TopTypeAfter(10);
    // The command with the leading underscore only plays the back sound; the one without it does
    // the work. The final count of 2 proves this, as it is one OK plus one Cancel.
    menu->OnCommand("_btnCancelPressed", "Result");
    EXPECT_EQ(world.log.back(), "sound ev_sfx_menu_back");
    menu->OnCommand("btnCancelPressed", "Result");
    // Steps until the main menu is asked for and stops there, so the finished screen isn't updated
    // further. The limit of 20 keeps a missing transition from looping forever.
    for (int32_t i = 0; i < 20 && !Logged(world.log, "main menu"); ++i) {
        CStateMachine::GetGlobal().Update(33);
    }
    EXPECT_TRUE(Logged(world.log, "main menu"));
    EXPECT_EQ(done, 2);
}

TEST_F(ResultsMenu, TheCaptureIsTheRenderAfterATouch) {
    OpenChapter(1);
    // Rendering without a touch must not capture.
    menu->Render();
    EXPECT_FALSE(Logged(results.log, "capture"));
    vertix::video::CImage* first = NewShot();
    // The second reference belongs to the test and keeps the image alive after the screen lets go.
    // The count is 2 here, 1 once the new capture replaces it, and 0 at the test's own drop, which
    // then returns true. A leaked reference would make that drop return false.
    first->grab();
    results.nextShot = first;
    Touch();
    EXPECT_TRUE(menu->CaptureRequested());
    menu->Render();
    EXPECT_FALSE(menu->CaptureRequested());
    EXPECT_EQ(menu->Screenshot(), first);
    // A new capture replaces the old and lets it go.
    results.nextShot = NewShot();
    Touch();
    menu->Render();
    EXPECT_NE(menu->Screenshot(), first);
    EXPECT_TRUE(first->drop()) << "only the test's reference was left";
}

TEST_F(ResultsMenu, ShareWhileLoggedInPostsTheLatestCaptureAndWaitsForEveryRequest) {
    results.loggedIn = true;
    OpenChapter(1);
    menu->OnCommand("btnSharePressed", "Result");
    // The share callback runs even though there is no picture to send, so it reports the press and
    // not a successful post.
    EXPECT_EQ(shared, 1);
    EXPECT_FALSE(Logged(results.log, "post")) << "no capture yet: nothing to post";

    results.nextShot = NewShot();
    Touch();
    menu->Render();
    // Drops the lines from opening and capturing, so that indices 0 to 3 below are exactly the
    // steps of the first share.
    results.log.clear();
    menu->OnCommand("btnSharePressed", "Result");
    // A second press without a new touch reuses the stored capture, so a share must not use it up.
    // Each press posts its own 64 bytes and adds one to the waiting count.
    menu->OnCommand("btnSharePressed", "Result");
    EXPECT_EQ(results.log[0], "write /cache/Photo_ShareResult_Temp.png");
    EXPECT_EQ(results.log[1], "album /cache/Photo_ShareResult_Temp.png");
    EXPECT_EQ(results.log[2], "read /cache/Photo_ShareResult_Temp.png");
    EXPECT_EQ(results.log[3], "post");
    EXPECT_EQ(results.photoSizes, (std::vector<size_t>{64, 64}));
    EXPECT_EQ(menu->WaitingCount(), 2);
    EXPECT_TRUE(Popups().IsWaitingShown());

    ResultsSocialAnswer answer;
    answer.opcode = ResultsSocialAnswer::kPhotoPost;
    CResultsMenu::OnSocialRequestDone(answer);
    // One of two answers is in, so the count is 1 and the indicator must stay. It comes down with
    // the second answer, when the count reaches 0.
    EXPECT_TRUE(Popups().IsWaitingShown());
    CResultsMenu::OnSocialRequestDone(answer);
    EXPECT_FALSE(Popups().IsWaitingShown());
    EXPECT_EQ(menu->WaitingCount(), 0);
    EXPECT_TRUE(Popups().IsConfirmBoxShown());
    EXPECT_EQ(ConfirmText(), "Your results were shared.");

    // A file that cannot be read back ends the share silently.
    results.readable = false;
    menu->OnCommand("btnSharePressed", "Result2");
    EXPECT_EQ(menu->WaitingCount(), 0);
}

// The offline session refuses a post at once and never answers it: the
// share ends with the failure text, and nothing waits for an answer.
TEST_F(ResultsMenu, APostRefusedAtOnceShowsTheFailureAndWaitsForNothing) {
    results.loggedIn = true;
    // A negative value makes the world refuse at the queue call. It has to be set before the
    // press, because no later answer will carry the error.
    results.queueAnswer = -10007;
    OpenChapter(1);
    results.nextShot = NewShot();
    Touch();
    menu->Render();
    menu->OnCommand("btnSharePressed", "Result");
    // The world logs the post before it returns its refusal, so this line shows that the request
    // was tried and not skipped.
    EXPECT_TRUE(Logged(results.log, "post"));
    EXPECT_EQ(menu->WaitingCount(), 0);
    EXPECT_FALSE(Popups().IsWaitingShown());
    ASSERT_TRUE(Popups().IsConfirmBoxShown());
    EXPECT_EQ(ConfirmText(), "The request timed out. Please try again.");
    // The message has its OK button, and the button closes it.
    swf::CharacterHandle ok = Popups().GetMovie()->FindCharacter("ConfirmBoxYNL.bar.btn0");
    // Stops the test when the button is missing, since the checks after it would ask an invalid
    // handle.
    ASSERT_TRUE(ok.isValid());
    EXPECT_TRUE(ok.isVisible());
    Popups().CloseConfirmBox(0);
    EXPECT_FALSE(Popups().IsConfirmBoxShown());
}

TEST_F(ResultsMenu, LoggedOutShareAsksThroughTheLogInPopup) {
    OpenChapter(1);
    menu->OnCommand("btnSharePressed", "Result");
    EXPECT_TRUE(Popups().IsLogInShown());
    // With nobody logged in, the press only opens the question. The share callback has not run,
    // unlike in the logged-in case.
    EXPECT_EQ(shared, 0);
    // Button 1 declines and must queue nothing; button 0, further down, accepts and queues the
    // login. The popup has to open again after a refusal.
    Popups().CloseLogIn(1);
    EXPECT_FALSE(Logged(results.log, "log in"));
    menu->OnCommand("btnSharePressed", "Result");
    Popups().CloseLogIn(0);
    EXPECT_TRUE(Logged(results.log, "log in"));
    EXPECT_EQ(menu->WaitingCount(), 1);

    // Each row is one login answer. A code of -40004 ends silently, while -3 shows the failure
    // text. With code 0, a first login with a reward shows the bonus message and no reload has
    // happened when the call returns; the same answer without the reward reloads at once and shows
    // nothing.
    const struct {
        int32_t code;
        bool first;
        bool reward;
        bool reload;
        const char* message;
        bool reloaded;
    } cases[] = {
        {-40004, false, false, false, nullptr, false},
        {-3, false, false, false, "The request timed out. Please try again.", false},
        {0, true, true, true, "Thanks for logging in with Facebook: enjoy your bonus!", false},
        {0, true, false, true, nullptr, true},
        {0, false, false, false, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        results.log.clear();
        // A box left over from the row before would be mistaken for this row's message, most of
        // all in rows that expect none.
        if (Popups().IsConfirmBoxShown()) {
            Popups().CloseConfirmBox(0);
        }
        ResultsSocialAnswer answer;
        answer.opcode = ResultsSocialAnswer::kLogIn;
        answer.code = c.code;
        answer.isFirst = c.first;
        answer.isReward = c.reward;
        answer.isNeedReload = c.reload;
        // Only one login was queued, so the first row brings the count down and the later answers
        // arrive with nothing outstanding. They must still be handled, and the indicator must stay
        // hidden.
        CResultsMenu::OnSocialRequestDone(answer);
        EXPECT_EQ(Popups().IsConfirmBoxShown(), c.message != nullptr);
        if (c.message != nullptr) {
            EXPECT_EQ(ConfirmText(), c.message);
        }
        EXPECT_EQ(Logged(results.log, "reload"), c.reloaded);
        EXPECT_FALSE(Popups().IsWaitingShown());
    }
}

TEST_F(ResultsMenu, ACompletionBehindAnotherScreenOnlyLowersTheWaiting) {
    results.loggedIn = true;
    OpenChapter(1);
    results.nextShot = NewShot();
    Touch();
    menu->Render();
    menu->OnCommand("btnSharePressed", "Result");
    ASSERT_EQ(menu->WaitingCount(), 1);
    // Covers the results screen without removing it, so menu remains valid and its count can still
    // be read after the answer.
    Push(new menutest::StubState(9));
    ResultsSocialAnswer answer;
    answer.opcode = ResultsSocialAnswer::kPhotoPost;
    CResultsMenu::OnSocialRequestDone(answer);
    EXPECT_EQ(menu->WaitingCount(), 0);
    EXPECT_FALSE(Popups().IsWaitingShown());
    // The result text is withheld because the player is now on another screen; only the
    // bookkeeping is done.
    EXPECT_FALSE(Popups().IsConfirmBoxShown());

    // With the screen gone the indicator still comes down.
    Popups().ShowWaiting(0);
    CStateMachine::DestroyGlobal();
    CMenuBase::ScreenTrail().clear();
    menu = nullptr;
    // The handler is static and now finds no state on the stack, so it must not rely on a results
    // screen to lower the indicator.
    CResultsMenu::OnSocialRequestDone(answer);
    EXPECT_FALSE(Popups().IsWaitingShown());
    EXPECT_FALSE(Popups().IsConfirmBoxShown());
}

}  // namespace
