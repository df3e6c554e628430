// The daily-goals movie holder on a movie with its clips: the reset
// countdown and the one new day it starts, the reward icons, the bar with
// its travelling label, the claim button and the titles.
#include <gtest/gtest.h>

#include <string>

#include "../../ui/tests/ui_fixture.h"
#include "daily_goals_screen.h"
#include "swf_movie.h"
#include "ui/player/player.h"

namespace {

// The bar's sprite writes its first frame itself and adds 100 from here, 101 in all, so that a
// percentage from 0 to 100 is also a frame index.
std::string Frames(int32_t count) {
    std::string frames;
    for (int32_t i = 0; i < count; ++i) {
        frames += "<frame/>";
    }
    return frames;
}

// The literal is split in two to insert the generated frames. The paths match those of the real
// panel as far as the holder uses them, with the four reward icons sharing one sprite, so a change
// to one icon must be checked against its neighbours.
std::string DailyGoalsMovie() {
    return std::string(R"(<movie rate="30" width="1136" height="640">
  <edit_text id="1" bounds="0 0 200 30" text="x"/>
  <sprite id="2" frames="2">
    <frame><label name="normal"/></frame><frame><label name="select"/></frame>
  </sprite>
  <sprite id="3" frames="3">
    <frame><place depth="1" id="1" name="txt_numeral"/><place depth="2" id="2" name="ItemIcon"/>
      <place depth="3" id="1" name="_txt"/><label name="normal"/></frame>
    <frame><label name="select"/></frame><frame/>
  </sprite>
  <sprite id="4" frames="1"><frame><place depth="1" id="1" name="_txt"/></frame></sprite>
  <sprite id="5" frames="1"><frame><place depth="1" id="1" name="field"/></frame></sprite>
  <sprite id="6" frames="101"><frame>
    <place depth="1" id="3" name="Progress_Icon_0"/><place depth="2" id="3" name="Progress_Icon_1"/>
    <place depth="3" id="3" name="Progress_Icon_2"/><place depth="4" id="3" name="Progress_Icon_3"/>
    <place depth="5" id="4" name="Progress_Txt"/><place depth="6" id="5" name="Light"/>
  </frame>)") +
           Frames(100) + R"(</sprite>
  <sprite id="7" frames="1"><frame>
    <place depth="1" id="1" name="txt_Ends"/><place depth="2" id="1" name="txt_Murex"/>
  </frame></sprite>
  <sprite id="8" frames="1"><frame>
    <place depth="1" id="7" name="title"/><place depth="2" id="2" name="Duruduver_Icon"/>
  </frame></sprite>
  <sprite id="9" frames="1"><frame><place depth="1" id="1" name="txt_Defeat"/></frame></sprite>
  <sprite id="10" frames="2">
    <frame><label name="red"/></frame><frame><label name="equip"/></frame>
  </sprite>
  <sprite id="11" frames="1"><frame>
    <place depth="1" id="8" name="Text_Bar"/><place depth="2" id="9" name="txt"/>
    <place depth="3" id="6" name="Progress"/><place depth="4" id="10" name="Button"/>
  </frame></sprite>
  <frame><place depth="1" id="11" name="Daily_Goals"/></frame>
</movie>)";
}

class DailyGoalsScreen : public uitest::UiFixture {
protected:
    // The movie has to be registered before Load looks for it. Without a movie the assertion ends
    // the set-up here, before the handler is installed.
    void SetUp() override {
        UiFixture::SetUp();
        AddMovie("Iphone5_DailyGoals.xxx", DailyGoalsMovie());
        screen.Load();
        ASSERT_NE(screen.GetMovie(), nullptr);
        newDays = 0;
        CDailyGoalsScreen::SetNewDayHandler([this] { ++newDays; });
    }
    // The handler is static and captures this fixture, so it is removed before the fixture goes
    // away; otherwise a later countdown would call into a dead object.
    void TearDown() override {
        CDailyGoalsScreen::SetNewDayHandler(nullptr);
        screen.Unload();
        UiFixture::TearDown();
    }
    // A missing clip fails the test with its path but does not stop it; the invalid handle is
    // still returned to the caller.
    swf::CharacterHandle At(const char* path) {
        swf::CharacterHandle clip = screen.GetMovie()->FindCharacter(path);
        EXPECT_TRUE(clip.isValid()) << path;
        return clip;
    }
    std::string Ends() { return At("Daily_Goals.Text_Bar.title.txt_Ends").getText().c_str(); }

    CDailyGoalsScreen screen{nullptr};
    int newDays = 0;
};

TEST_F(DailyGoalsScreen, TheCountdownRunsOutAndStartsOneNewDay) {
    // SetCountdown takes seconds and Update takes milliseconds, so three steps of 1000 bring 3
    // down to 0.
    screen.SetCountdown(3);
    screen.Update(1000);
    EXPECT_EQ(Ends(), "00:00:00:02");
    screen.Update(1000);
    EXPECT_EQ(Ends(), "00:00:00:01");
    screen.Update(1000);
    EXPECT_EQ(Ends(), "00:00:00:00");
    // Reaching zero does not start the day by itself. The next update does, and the one after it
    // must not start another.
    EXPECT_EQ(newDays, 0);
    screen.Update(16);
    screen.Update(16);
    EXPECT_EQ(newDays, 1);
    // Set again, it is armed again.
    screen.SetCountdown(0);
    screen.Update(16);
    EXPECT_EQ(newDays, 2);
}

TEST_F(DailyGoalsScreen, IconsBarLabelAndButtonShowTheGoal) {
    // The icon at index 2 gets the numeral 64, the frame labelled "select" (index 1) and the
    // amount "x 5"; the last argument moves its ItemIcon to frame 1. Icon 1 is read afterwards to
    // show that the neighbours stay as they were.
    screen.SetProgressIcon(2, 64, "select", 5, true);
    EXPECT_EQ(At("Daily_Goals.Progress.Progress_Icon_2").getCurrentFrame(), 1);
    EXPECT_STREQ(At("Daily_Goals.Progress.Progress_Icon_2.txt_numeral").getText().c_str(), "64");
    EXPECT_STREQ(At("Daily_Goals.Progress.Progress_Icon_2._txt").getText().c_str(), "x 5");
    EXPECT_EQ(At("Daily_Goals.Progress.Progress_Icon_2.ItemIcon").getCurrentFrame(), 1);
    EXPECT_EQ(At("Daily_Goals.Progress.Progress_Icon_1").getCurrentFrame(), 0);

    swf::CharacterHandle light = At("Daily_Goals.Progress.Light");
    // A known position for the light gives the label a fixed centre to be measured from.
    light.setMember(swf::SwfString("x"), swf::ASValue::number(100));
    const double width = light.getMember(swf::SwfString("width")).toNumber();
    // With a width of 0 the label would be expected at 100 for each percentage, and the loop would
    // prove nothing about its travel.
    ASSERT_GT(width, 0.0);
    // The label sits on the light at 50 percent, 0.3 of its width to the right at 80 and half its
    // width to the left at 0. Going from 80 back to 0 also shows that the bar can shrink.
    for (int32_t percent : {50, 80, 0}) {
        screen.SetProgress(percent, percent * 2);
        EXPECT_EQ(At("Daily_Goals.Progress").getCurrentFrame(), percent);
        EXPECT_NEAR(
            At("Daily_Goals.Progress.Progress_Txt").getMember(swf::SwfString("x")).toNumber(),
            100 + (percent - 50) * 0.01 * width, 0.05)
            << percent;
        // The label shows the second argument, the points, and not the percentage: 100, 160 and 0
        // here.
        EXPECT_EQ(std::string(At("Daily_Goals.Progress.Progress_Txt._txt").getText().c_str()),
                  std::to_string(percent * 2));
    }
    screen.SetButton(true);
    EXPECT_EQ(At("Daily_Goals.Button").getCurrentFrame(), 1);
    screen.SetButton(false);
    EXPECT_EQ(At("Daily_Goals.Button").getCurrentFrame(), 0);
}

TEST_F(DailyGoalsScreen, TitlesNotFoundLeaveTheirFieldsEmpty) {
    UseTexts({{"UI", {{"UI_Daily_Title", "Daily goals"}}}}, 0);
    screen.SetTitles("UI", "UI_Daily_Title", "UI_Daily_Missing");
    EXPECT_STREQ(At("Daily_Goals.Text_Bar.title.txt_Murex").getText().c_str(), "Daily goals");
    EXPECT_STREQ(At("Daily_Goals.txt.txt_Defeat").getText().c_str(), "");
    // The id exists but its section does not. The heading set just before must be emptied, not
    // left standing.
    screen.SetTitles("NOPE", "UI_Daily_Title", "UI_Daily_Title");
    EXPECT_STREQ(At("Daily_Goals.Text_Bar.title.txt_Murex").getText().c_str(), "");
}

}  // namespace
