// The tutorial panel and the two picture popups on the demo's compiled HUD
// movie: the panel a bit selects per control scheme with its texts, the
// 600 ms grace before a goal counts, goals reported every frame, the tap
// area of the boss panel, and the popups' frozen time, pages and photos.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hud_countdown.h"
#include "hud_manager.h"
#include "hud_qte_swipe.h"
#include "hud_screen_movie.h"
#include "hud_tutorials.h"
#include "kqf/event.h"
#include "screen_source.h"
#include "swf_host.h"
#include "swf_movie.h"
#include "touch_button.h"

namespace {

// The hooks read this state at each call, so a test can change the scheme, the step, the flag or a
// control while a panel is on screen. All of it outlives a fixture and is put back in TearDown.
std::vector<std::string> gTutorLog;
int32_t gTutorScheme = 1;
int32_t gTutorStep = 0;
bool gTutorFlag65536 = false;
// Indexed by the control number the widget asks for. The tests set fields such as held directly
// instead of sending touches to the real buttons.
CControlBtn gTutorControls[20];
std::string gTutorMissingPicture;

// Runs the real widgets on the compiled movie with every outside effect turned into a line of
// gTutorLog. Tests drive time through widgets.Update and touches through Touch, then compare the
// log, the clips and the texts.
class HudTutorialsTest : public ::testing::Test {
protected:
    // The order matters: the compiled HUD and the environment are set before the movie loads, and
    // the hooks are in place before the widgets are created on that movie.
    void SetUp() override {
        hudscreen::OpenCompiledIngameHud();
        CSwfMovie::Environment environment;
        environment.screenSize = [](int32_t& w, int32_t& h) {
            w = 1136;
            h = 640;
        };
        environment.frameTimeMs = [] { return 100; };
        CSwfMovie::SetEnvironment(environment);
        HudQteHooks qte;
        qte.screenSize = [](int32_t& w, int32_t& h) {
            w = 1136;
            h = 640;
        };
        SetHudQteHooks(qte);
        HudSoundHooks sounds;
        sounds.play = [](const char* name) { gTutorLog.push_back(std::string("sound ") + name); };
        SetHudSoundHooks(sounds);
        HudTutorialHooks hooks;
        hooks.reportStep = [](int32_t step) {
            gTutorLog.push_back("step " + std::to_string(step));
        };
        hooks.currentStep = [] { return gTutorStep; };
        // Answers for the one bit 65536; a question about any other bits gets false.
        hooks.testFlags = [](int32_t bits) { return bits == 65536 && gTutorFlag65536; };
        hooks.controlScheme = [] { return gTutorScheme; };
        // Hands out pointers into the global array, so a change a test makes to a control is seen
        // at the widget's next look. An index outside 0 to 19 gives null.
        hooks.control = [](int32_t index) -> CControlBtn* {
            return index >= 0 && index < 20 ? &gTutorControls[index] : nullptr;
        };
        hooks.setHoldEvents = [](bool hold) { gTutorLog.push_back(hold ? "hold" : "release"); };
        hooks.setTimeScale = [](int32_t percent, int32_t ms, int32_t mode) {
            gTutorLog.push_back("scale " + std::to_string(percent) + " " + std::to_string(ms) +
                                " " + std::to_string(mode));
        };
        hooks.resetTimeScale = [] { gTutorLog.push_back("reset scale"); };
        // Logs the new picture first and the bitmap it replaces second, the reverse of the
        // parameter order. It returns false when the picture's name equals gTutorMissingPicture,
        // which plays the part of a file that cannot be found.
        hooks.replacePicture = [](CSwfMovie*, const char* bitmap, const char* picture) {
            gTutorLog.push_back(std::string("picture ") + picture + " for " + bitmap);
            return gTutorMissingPicture != picture;
        };
        hooks.textByIndex = [](int32_t index) {
            // Static because the hook returns a bare pointer that must outlive the call. The next
            // call overwrites the text, so a caller that keeps it has to copy it first.
            static std::string text;
            text = "text " + std::to_string(index);
            return text.c_str();
        };
        hooks.text = [](const char* section, const char* id) {
            static std::string text;
            text = std::string(section) + "/" + id;
            return text.c_str();
        };
        SetHudTutorialHooks(hooks);
        ASSERT_TRUE(movie.Load("Iphone5_Ingame.swf"));
        widgets.CreateWidgets(&movie);
        tutorial = dynamic_cast<CHudTutorialWidget*>(widgets.GetWidget(55));
        alibi = dynamic_cast<CHudTutorialAlibiWidget*>(widgets.GetWidget(53));
        photo = dynamic_cast<CHudTutorialPhotoWidget*>(widgets.GetWidget(54));
        ASSERT_NE(tutorial, nullptr);
        ASSERT_NE(alibi, nullptr);
        ASSERT_NE(photo, nullptr);
        // Creating the widgets may log too; the tests start from an empty log.
        gTutorLog.clear();
    }
    void TearDown() override {
        // The widgets go before the movie they were created on, and the hooks stay until both are
        // gone. The log is cleared last, so nothing from the teardown reaches the next test.
        widgets.DestroyWidgets();
        movie.Unload();
        SetHudTutorialHooks(HudTutorialHooks());
        SetHudQteHooks(HudQteHooks());
        SetHudSoundHooks(HudSoundHooks());
        CSwfMovie::SetEnvironment(CSwfMovie::Environment());
        CSwfHost::SetFileOpener(nullptr, nullptr);
        gTutorLog.clear();
        gTutorScheme = 1;
        gTutorStep = 0;
        gTutorFlag65536 = false;
        gTutorMissingPicture.clear();
        // A control left held would meet a goal in a later test.
        for (CControlBtn& control : gTutorControls) {
            control = CControlBtn();
        }
    }
    // Sends the touch straight to one widget, past the manager, and returns that widget's own
    // answer: true when it took the touch.
    bool Touch(CHudWidget* widget, uint16_t type, int32_t x, int32_t y, int64_t id) {
        kqf::TouchEvent event{};
        event.type = type;
        event.touchId = id;
        event.position = kqf::PackPosition(x, y);
        return widget->OnTouchIfVisible(event);
    }
    swf::CharacterHandle At(const std::string& path) { return movie.FindCharacter(path.c_str()); }
    std::string Text(const std::string& path) {
        swf::CharacterHandle field = At(path);
        return field.isValid() ? std::string(field.getText().c_str()) : "<none>";
    }
    // Picks the reported goals out of the log in their order, leaving out sounds, holds and time
    // scale entries.
    std::vector<std::string> Steps() const {
        std::vector<std::string> steps;
        for (const std::string& line : gTutorLog) {
            // Searching backwards from position 0 can match only at the start of the line, so this
            // is a prefix test.
            if (line.rfind("step ", 0) == 0) {
                steps.push_back(line);
            }
        }
        return steps;
    }

    CSwfMovie movie;
    CHudManager widgets;
    CHudTutorialWidget* tutorial = nullptr;
    CHudTutorialAlibiWidget* alibi = nullptr;
    CHudTutorialPhotoWidget* photo = nullptr;
};

// Select is static and needs no movie, so the table covers it without the fixture. Bit 2 gives a
// different panel on schemes 1 and 0 and none on 2. Bit 2048 depends on the step: 24 and 31 lie
// just outside its range, 28 gives the first photo panel and 30 the second. The last rows are a
// bit without a panel and 3, two bits at once, which match nothing.
TEST(HudTutorialSelection, EachBitPicksItsPanelPerControlScheme) {
    struct Case {
        int32_t bit;
        int32_t scheme;
        int32_t step;
        const char* panel;  // null: none
        const char* finger;
    };
    const Case cases[] = {
        {1, 0, 0, "Tutorial.Tutorial_0", "Finger"},
        {2, 1, 0, "Tutorial.Tutorial_9", "Finger"},
        {2, 0, 0, "Tutorial.Tutorial_14", "Finger"},
        {2, 2, 0, nullptr, nullptr},
        {4, 1, 0, "Tutorial.Tutorial_1", "Finger"},
        {4, 0, 0, "Tutorial.Tutorial_21", nullptr},
        {8, 0, 0, "Tutorial.Tutorial_10", "Finger"},
        {16, 0, 0, "Tutorial.Tutorial_15", "Finger"},
        {32, 1, 0, "Tutorial.Tutorial_2", "Finger"},
        {32, -1, 0, nullptr, nullptr},
        {64, 7, 0, "Tutorial.Tutorial_19", "Finger"},
        {16384, 1, 0, "Tutorial.Tutorial_5", "Finger"},
        {2048, 1, 24, nullptr, nullptr},
        {2048, 1, 25, "Tutorial.Tutorial_17", nullptr},
        {2048, 1, 28, "Tutorial.Tutorial_Photo1", nullptr},
        {2048, 1, 30, "Tutorial.Tutorial_Photo2", nullptr},
        {2048, 1, 31, nullptr, nullptr},
        {4096, 1, 0, "Tutorial.Tutorial_bosscoming1", nullptr},
        {8192, 1, 0, "Tutorial.Tutorial_18", "FingerMove"},
        {65536, 1, 0, "Tutorial.Tutorial_13", nullptr},
        {262144, 0, 0, "Tutorial.Tutorial_10", "Finger"},
        {512, 1, 0, nullptr, nullptr},
        {3, 1, 0, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        CHudTutorialWidget::Selection selection;
        const bool selected = CHudTutorialWidget::Select(c.bit, c.scheme, c.step, selection);
        SCOPED_TRACE(std::to_string(c.bit) + " scheme " + std::to_string(c.scheme));
        EXPECT_EQ(selected, c.panel != nullptr);
        // The selection is looked at only after a success; its content after a failure is left
        // open.
        if (selected) {
            EXPECT_STREQ(selection.panel, c.panel);
            // A null finger and an empty name count as equal here.
            EXPECT_STREQ(selection.finger == nullptr ? "" : selection.finger,
                         c.finger == nullptr ? "" : c.finger);
        }
    }
}

// Every panel's finger rests on the centre of the control its hint
// teaches, so that a control moved in the movie without its panel shows up.
TEST(HudTutorialLayout, EachFingerRestsOnItsControlsCentre) {
    hudscreen::IngameScreenMovie hud;
    // The middle of the clip's bounds in world space, which does not depend on where the clip's
    // own origin lies. Bounds of 10 to 30 give 20.
    const auto centre = [&](const std::string& path) {
        swf::Rect bounds;
        hud.At(path).getWorldBounds(bounds);
        return swf::Point{(bounds.xMin + bounds.xMax) / 2, (bounds.yMin + bounds.yMax) / 2};
    };
    struct Row {
        const char* finger;
        const char* control;
    };
    // Several panels can teach the same control, so moving one control in the movie can break
    // several rows. A new panel with a finger needs its own row to be covered.
    const Row rows[] = {
        {"Tutorial.Tutorial_0.Finger", "Dpad"},
        {"Tutorial.Tutorial_18.FingerMove", "Dpad"},
        {"Tutorial.Tutorial_1.Finger", "Rbt.Far"},
        {"Tutorial.Tutorial_8.Finger", "Rbt.Far"},
        {"Tutorial.Tutorial_13.Finger", "Rbt.Far"},
        {"Tutorial.Tutorial_2.Finger", "Rbt.jump"},
        {"Tutorial.Tutorial_6.Finger", "Rbt.jump"},
        {"Tutorial.Tutorial_7.Finger", "Rbt.jump"},
        {"Tutorial.Tutorial_15.Finger", "Rbt.jump"},
        {"Tutorial.Tutorial_9.Finger", "Rbt.attack"},
        {"Tutorial.Tutorial_14.Finger", "Rbt.attack"},
        {"Tutorial.Tutorial_3.Finger", "Rbt.Counter"},
        {"Tutorial.Tutorial_10.Finger", "Rbt.Counter"},
        {"Tutorial.Tutorial_11.Finger", "Rbt.Counter"},
        {"Tutorial.Tutorial_16.Finger", "Rbt.Counter"},
        {"Tutorial.Tutorial_5.Finger", "MiniMap"},
        {"Tutorial.Tutorial_19.Finger", "Skill"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.finger);
        const swf::Point finger = centre(row.finger);
        // The controls' origins are their centres.
        const swf::Point control = hud.At(row.control).getWorldPosition();
        // One unit of slack on each axis absorbs rounding in the placed clips and still catches a
        // finger that was left behind.
        EXPECT_NEAR(finger.x, control.x, 1.0f);
        EXPECT_NEAR(finger.y, control.y, 1.0f);
    }
    // The photo mission's panel points at the camera button, a clip placed
    // by its corner.
    const swf::Point camera = centre("PhotoBtn.btnPhoto");
    const swf::Point finger = centre("Tutorial.Tutorial_17.Finger");
    EXPECT_NEAR(finger.x, camera.x, 1.0f);
    EXPECT_NEAR(finger.y, camera.y, 1.0f);
}

TEST_F(HudTutorialsTest, APanelShowsWithItsTextsAndFingerAndHidesBack) {
    // These fields are read before any Show: their texts are filled in when the widgets are
    // created.
    EXPECT_EQ(Text("Tutorial.Tutorial_0.Tips._txt"), "text 3944");
    EXPECT_EQ(Text("Tutorial.Tutorial_2.Tips._txt"), " ");
    EXPECT_EQ(Text("Tutorial.Tutorial_19.Tips._txt"), "UI/UI_TUTO_SKILL3");
    EXPECT_EQ(Text("Tutorial.Tutorial_bosscoming1.Tips._txt2"), "text 4023");
    EXPECT_FALSE(At("BlackMask").isVisible());
    // Scheme 0, bit 4: four texts and no finger.
    gTutorScheme = 0;
    // The scheme has to be set before this call, because Show picks the panel. With scheme 1 the
    // same bit would give Tutorial_1.
    tutorial->Show(4, true);
    EXPECT_TRUE(tutorial->IsVisible());
    EXPECT_TRUE(At("BlackMask").isVisible());
    EXPECT_TRUE(At("Tutorial.Tutorial_21").isVisible());
    // The current panel is 4, like the bit passed to Show, and not the 21 of the clip's name.
    // After hiding it is -1.
    EXPECT_EQ(tutorial->GetCurrentPanel(), 4);
    EXPECT_EQ(Text("Tutorial.Tutorial_21.Tips._txt"), "text 3953");
    EXPECT_EQ(Text("Tutorial.Tutorial_21.Tips1._txt"), "text 3952");
    EXPECT_EQ(Text("Tutorial.Tutorial_21.Tips2._txt"), "text 3954");
    EXPECT_EQ(Text("Tutorial.Tutorial_21.Tips3._txt"), "text 3944");
    EXPECT_EQ(gTutorLog, std::vector<std::string>{"sound ev_sfx_ui_tutorial_popup"});
    tutorial->Show(4, false);
    EXPECT_EQ(tutorial->GetCurrentPanel(), -1);
    EXPECT_FALSE(At("BlackMask").isVisible());
    EXPECT_FALSE(At("Tutorial.Tutorial_21").isVisible());
    // Bit 8 on scheme 0 takes its text at Show; its finger plays.
    tutorial->Show(8, true);
    EXPECT_EQ(Text("Tutorial.Tutorial_10.Tips._txt"), "text 3958");
    EXPECT_TRUE(At("Tutorial.Tutorial_10.Finger").isPlaying());
    tutorial->Show(8, false);
    EXPECT_FALSE(At("Tutorial.Tutorial_10.Finger").isPlaying());
    // Bit 2048 outside steps 25 to 30 only shows the mask.
    gTutorLog.clear();
    // Step 12 lies below the range, so no panel becomes current and not even the popup sound is
    // played.
    gTutorStep = 12;
    tutorial->Show(2048, true);
    EXPECT_TRUE(At("BlackMask").isVisible());
    EXPECT_EQ(tutorial->GetCurrentPanel(), -1);
    EXPECT_TRUE(gTutorLog.empty());
    // Within the range now, and shown over the bare mask without a hide in between. Step 27 still
    // belongs to the first photo panel.
    gTutorStep = 27;
    tutorial->Show(2048, true);
    EXPECT_EQ(Text("Tutorial.Tutorial_Photo1.Tips._txt"), "UI/UI_Camera_Zoom_Out");
}

TEST_F(HudTutorialsTest, AGoalCountsOnlyAfter600MsAndReportsEveryFrameItHolds) {
    tutorial->Show(8, true);
    // Held from the start: nothing during the grace.
    gTutorControls[16].held = true;
    // Six frames of 100 ms reach exactly 600, which is still inside the grace. The seventh frame
    // is the first that can report.
    for (int32_t i = 0; i < 6; ++i) {
        widgets.Update(100);
    }
    EXPECT_EQ(tutorial->GetElapsed(), 600);
    EXPECT_TRUE(Steps().empty());
    widgets.Update(100);
    widgets.Update(100);
    // One report for each of the two frames past the grace: a goal is a state checked every frame,
    // not an event sent once. Whoever receives the steps must expect repeats.
    EXPECT_EQ(Steps(), (std::vector<std::string>{"step 7", "step 7"}));
    gTutorControls[16].held = false;
    widgets.Update(100);
    EXPECT_EQ(Steps().size(), 2u);
    // Each panel's goal and its number.
    struct Case {
        int32_t bit;
        int32_t control;
        const char* step;
    };
    // The scheme is 1 throughout. Bit 4 appears twice because either control 13 or control 12
    // meets its goal, with the same step 5.
    for (const Case& c :
         {Case{256, 15, "step 19"}, Case{16384, 15, "step 36"}, Case{128, 15, "step 52"},
          Case{4, 13, "step 5"}, Case{4, 12, "step 5"}, Case{131072, 10, "step 13"}}) {
        SCOPED_TRACE(c.bit);
        // A new Show starts the grace again, so each case needs its own six frames.
        tutorial->Show(c.bit, true);
        for (int32_t i = 0; i < 6; ++i) {
            widgets.Update(100);
        }
        gTutorLog.clear();
        // The seventh frame is past the grace with no control held, which shows that time alone
        // reports nothing.
        widgets.Update(100);
        EXPECT_TRUE(Steps().empty());
        gTutorControls[c.control].held = true;
        widgets.Update(100);
        EXPECT_EQ(Steps(), std::vector<std::string>{c.step});
        // Released before the next case. Control 15 serves three cases in a row, and left held it
        // would report in the frame that expects silence.
        gTutorControls[c.control].held = false;
        tutorial->Show(c.bit, false);
    }
    // Panels the sequencer ends by its own rules report nothing.
    tutorial->Show(16, true);
    // Holding all twenty controls makes sure that no goal at all is tied to this panel, whichever
    // control it might look at. The ten frames below run to 1000 ms, well past the grace.
    for (CControlBtn& control : gTutorControls) {
        control.held = true;
    }
    gTutorLog.clear();
    for (int32_t i = 0; i < 10; ++i) {
        widgets.Update(100);
    }
    EXPECT_TRUE(Steps().empty());
}

TEST_F(HudTutorialsTest, TheBossPanelHoldsPopupsAndIsEndedByATapAnywhere) {
    tutorial->Show(4096, true);
    ASSERT_NE(tutorial->TapArea(), nullptr);
    // The hold is the first thing logged, so other popups are kept back before the panel does
    // anything else that shows in the log.
    EXPECT_EQ(gTutorLog[0], "hold");
    EXPECT_TRUE(Touch(tutorial, kqf::IET_TOUCHPAD_BEGAN, 900, 500, 1));
    EXPECT_TRUE(Touch(tutorial, kqf::IET_TOUCHPAD_ENDED, 900, 500, 1));
    gTutorLog.clear();
    // The release during the grace is not seen; the hold ends after it.
    for (int32_t i = 0; i < 6; ++i) {
        widgets.Update(100);
    }
    EXPECT_TRUE(gTutorLog.empty());
    widgets.Update(100);
    // The early tap is used up: the hold is released, but no step is reported for it.
    EXPECT_EQ(gTutorLog, std::vector<std::string>{"release"});
    gTutorLog.clear();
    EXPECT_TRUE(Touch(tutorial, kqf::IET_TOUCHPAD_BEGAN, 10, 10, 2));
    widgets.Update(100);
    EXPECT_TRUE(Touch(tutorial, kqf::IET_TOUCHPAD_ENDED, 10, 10, 2));
    widgets.Update(100);
    // The first "release" comes from the frame with the finger down, the other two entries from
    // the frame after the lift. The release is repeated each frame past the grace, while the step
    // needs a finished tap and is logged ahead of that frame's release.
    EXPECT_EQ(gTutorLog, (std::vector<std::string>{"release", "step 32", "release"}));
    // Hiding the panel deletes the tap area: touches go unanswered.
    tutorial->Show(4096, false);
    EXPECT_EQ(tutorial->TapArea(), nullptr);
    // Another panel is up, so the widget is visible and the refused touch below is due to the
    // missing tap area.
    tutorial->Show(1, true);
    EXPECT_FALSE(Touch(tutorial, kqf::IET_TOUCHPAD_BEGAN, 10, 10, 3));
}

TEST_F(HudTutorialsTest, TheFarShotPanelIsSkippedWhileItsFlagIsSet) {
    tutorial->Show(65536, true);
    // Select names Tutorial_13 for this bit, yet Tutorial_8 is on screen as well and carries the
    // text, while the text of Tutorial_13 is hidden.
    EXPECT_TRUE(At("Tutorial.Tutorial_8").isVisible());
    EXPECT_EQ(Text("Tutorial.Tutorial_8.Tips._txt"), "text 3959");
    EXPECT_FALSE(At("Tutorial.Tutorial_13.Tips._txt").isVisible());
    // Seven frames make 700 ms, so from here on the grace no longer explains a missing step.
    for (int32_t i = 0; i < 7; ++i) {
        widgets.Update(100);
    }
    gTutorFlag65536 = true;
    // This goal looks at a recent press and not at held, so the control gets a real touch:
    // enabled, with an area that contains 50,50, then one update of its own to register the press.
    gTutorControls[13].enabled = true;
    gTutorControls[13].right = 100;
    gTutorControls[13].bottom = 100;
    ASSERT_TRUE(gTutorControls[13].OnTouchBegan({50, 50}, 1));
    gTutorControls[13].Update(16);
    ASSERT_TRUE(gTutorControls[13].WasPressedRecently());
    widgets.Update(100);
    EXPECT_TRUE(Steps().empty());
    // The same press still counts one frame later, so clearing the flag is all it takes for the
    // step to be reported and the panel to go.
    gTutorFlag65536 = false;
    widgets.Update(100);
    EXPECT_EQ(Steps(), std::vector<std::string>{"step 64"});
    EXPECT_FALSE(At("Tutorial.Tutorial_8").isVisible());
}

TEST_F(HudTutorialsTest, TheAlibiStoryFreezesTimeAndItsSecondTapCloses) {
    // Without pages the text stays as it was.
    const std::string before = Text("TutorialsAlib.TutorialsAlib_txt._txt");
    alibi->Show();
    EXPECT_EQ(Text("TutorialsAlib.TutorialsAlib_txt._txt"), before);
    // Zero percent for 10000000 ms: time stands still until the widget resets the scale, which it
    // does on closing.
    EXPECT_EQ(gTutorLog, std::vector<std::string>{"scale 0 10000000 0"});
    alibi->Hide();
    // Pages are collected before Show, which then puts the first one in the text field.
    for (const char* page : {"one", "two", "three"}) {
        alibi->AddPageText(page);
    }
    gTutorLog.clear();
    alibi->Show();
    EXPECT_EQ(Text("TutorialsAlib.TutorialsAlib_txt._txt"), "one");
    // The arrow sits at 788..848 x 320..380.
    auto tapArrow = [&](int64_t id) {
        EXPECT_TRUE(Touch(alibi, kqf::IET_TOUCHPAD_BEGAN, 818, 350, id));
        widgets.Update(16);
        EXPECT_TRUE(Touch(alibi, kqf::IET_TOUCHPAD_ENDED, 818, 350, id));
        widgets.Update(16);
    };
    tapArrow(1);
    EXPECT_EQ(alibi->GetPage(), 1);
    EXPECT_EQ(Text("TutorialsAlib.TutorialsAlib_txt._txt"), "two");
    // Entry 0 is the time scale from Show; turning the page logs the picture change as entry 1.
    EXPECT_EQ(gTutorLog[1], "picture NA_Tutorials_alibi1.png for NA_Tutorials_alibi2.png");
    EXPECT_TRUE(alibi->IsVisible());
    // The second tap closes it, three pages or not.
    tapArrow(2);
    // The page "three" is never shown.
    EXPECT_FALSE(alibi->IsVisible());
    EXPECT_EQ(gTutorLog.back(), "reset scale");
    // Closing drops the page texts, so they have to be added again before the story is shown
    // another time.
    EXPECT_EQ(alibi->GetPageTextCount(), 0u);
}

TEST_F(HudTutorialsTest, ThePhotoShowsItsKindsPictureUntilATapInsideTheScreen) {
    // One kind above the valid ones and one below. The sound is played before the kind is checked,
    // so it is logged even though nothing appears and time is not frozen.
    for (int32_t kind : {7, -1}) {
        gTutorLog.clear();
        photo->ShowPhoto(kind, "nothing");
        EXPECT_EQ(gTutorLog, std::vector<std::string>{"sound ev_sfx_ui_tutorial_popup"});
        EXPECT_FALSE(photo->IsVisible());
    }
    gTutorLog.clear();
    photo->ShowPhoto(2, "a round bomb");
    EXPECT_TRUE(photo->IsVisible());
    // The picture is in place before time is frozen.
    EXPECT_EQ(gTutorLog, (std::vector<std::string>{
                             "sound ev_sfx_ui_tutorial_popup",
                             "picture NA_Tutorials_Roundbomb.png for NA_Tutorials_Undercover.png",
                             "scale 0 10000000 0"}));
    EXPECT_EQ(Text("TutorialsPhoto.TutorialsPhtot_txt._txt"), "a round bomb");
    EXPECT_EQ(photo->GetKind(), 2);
    // A press lifted off the screen is cancelled and does not close it.
    EXPECT_TRUE(Touch(photo, kqf::IET_TOUCHPAD_BEGAN, 500, 300, 1));
    // The screen is 1136 wide, so 1200 lies outside it. The widget still answers the lift, as the
    // finger was its own.
    EXPECT_TRUE(Touch(photo, kqf::IET_TOUCHPAD_ENDED, 1200, 300, 1));
    widgets.Update(16);
    EXPECT_TRUE(photo->IsVisible());
    EXPECT_TRUE(Touch(photo, kqf::IET_TOUCHPAD_BEGAN, 500, 300, 2));
    widgets.Update(16);
    EXPECT_TRUE(Touch(photo, kqf::IET_TOUCHPAD_ENDED, 500, 300, 2));
    widgets.Update(16);
    EXPECT_FALSE(photo->IsVisible());
    EXPECT_EQ(gTutorLog.back(), "reset scale");
    // A missing picture still shows, keeping the last picture and text.
    gTutorMissingPicture = "NA_Tutorials_GreyMoth.png";
    photo->ShowPhoto(6, "a moth");
    EXPECT_TRUE(photo->IsVisible());
    EXPECT_EQ(Text("TutorialsPhoto.TutorialsPhtot_txt._txt"), "a round bomb");
    // The kind stays 2 as well, so it goes with the picture on screen and not with the last
    // request.
    EXPECT_EQ(photo->GetKind(), 2);
}

}  // namespace
