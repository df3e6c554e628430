// The text field over the game's view: typed text copied into the caller's
// buffer and cut to it, return, placement, and the spare alert classes.
#include "GameDelegate/TextInput.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "GameDelegate/GameDelegateHost.h"
#include "platform/alert.h"
#include "platform_fixture.h"

namespace {

struct PauseHost : IGameDelegateHost {
    bool IsGamePaused() override { return paused; }
    void ResumeGame() override {
        paused = false;
        ++resumes;
    }
    bool paused = false;
    int resumes = 0;
};

class TextInputTest : public PlatformTest {
protected:
    void TearDown() override {
        TextInput::SetSharedInstance(nullptr);
        SetGameDelegateHost(nullptr);
        PlatformTest::TearDown();
    }
};

TEST_F(TextInputTest, TypingIsCutToTheBufferAndTheFieldFollows) {
    char buffer[8] = "hi";
    TextInput input(buffer, sizeof buffer, 10, 20, 200, 30, false, 3);
    EXPECT_EQ(input.Field().Text(), u"hi");
    input.Field().SetText(u"");
    input.Field().Type(u"abcdefghij");
    EXPECT_STREQ(buffer, "abcdefg");
    EXPECT_EQ(input.Field().Text(), u"abcdefg");
    input.Field().Backspace();
    EXPECT_STREQ(buffer, "abcdef");
    // Characters beyond one byte keep their low byte.
    input.Field().SetText(u"");
    input.Field().Type(u"\u0141\u00e9z");
    EXPECT_EQ(std::vector<char>(buffer, buffer + 4), (std::vector<char>{'A', '\xe9', 'z', '\0'}));
}

TEST_F(TextInputTest, ReturnCopiesTheTextAndEndsEditing) {
    char buffer[4] = "xyz";
    TextInput input(buffer, sizeof buffer, 0, 0, 100, 20, true, 4);
    input.ChangeTransform(STextInputTransform{});
    ASSERT_TRUE(input.Field().IsFirstResponder());
    EXPECT_FALSE(input.IsDone());
    input.Field().SetText(u"");
    input.Field().Return();
    EXPECT_STREQ(buffer, "");
    EXPECT_TRUE(input.IsDone());

    input.Field().SetText(u"longer");
    input.Field().Return();
    EXPECT_STREQ(buffer, "lon");
}

TEST_F(TextInputTest, TheFieldIsPlacedForItsOrientation) {
    char buffer[2] = "";
    const platform::Rect app = platform::Screen::Main().Bounds();
    TextInput right(buffer, sizeof buffer, 10, 20, 201, 31, false, 3);
    EXPECT_FLOAT_EQ(right.Transform().centerX, app.width - 20 - 15);
    EXPECT_FLOAT_EQ(right.Transform().centerY, 10 + 100);
    EXPECT_GT(right.Transform().angle, 0.0);
    TextInput left(buffer, sizeof buffer, 10, 20, 201, 31, false, 4);
    EXPECT_FLOAT_EQ(left.Transform().centerX, 20 + 15);
    EXPECT_FLOAT_EQ(left.Transform().centerY, app.height - 10 - 100);
    EXPECT_LT(left.Transform().angle, 0.0);

    left.Disable();
    left.SetOrientation(1, 10, 20, 201, 31, 320);
    // w = (201 - 31) / 2 = 85: (320 - 20 - 31 - 85, 10 + 85).
    EXPECT_FLOAT_EQ(left.Transform().translateX, 184);
    EXPECT_FLOAT_EQ(left.Transform().translateY, 95);
    EXPECT_GT(left.Transform().angle, 0.0);
    EXPECT_TRUE(left.IsEnabled());
}

TEST_F(TextInputTest, TheSharedInstanceIsReplacedAndTheAlertsWork) {
    char buffer[2] = "";
    TextInput::SetSharedInstance(new TextInput(buffer, sizeof buffer, 0, 0, 10, 10, false, 3));
    TextInput* first = TextInput::GetSharedInstance();
    TextInput::SetSharedInstance(first);
    EXPECT_EQ(TextInput::GetSharedInstance(), first);
    TextInput::SetSharedInstance(new TextInput(buffer, sizeof buffer, 0, 0, 10, 10, false, 3));
    EXPECT_NE(TextInput::GetSharedInstance(), nullptr);

    platform::SetSetting("alert.autoAnswer", "-1");
    ShowAssertFailedViewThread assertView;
    assertView.title = "Assert";
    assertView.message = "x > 0";
    assertView.show();
    ASSERT_NE(assertView.Alert(), nullptr);
    EXPECT_EQ(assertView.Alert()->ButtonTitle(0), "OK");
    EXPECT_EQ(platform::VisibleAlertTitles(), std::vector<std::string>{"Assert"});

    PauseHost host;
    SetGameDelegateHost(&host);
    ShowMessageBoxDelegate::AlertClicked(0);
    EXPECT_EQ(host.resumes, 0);
    host.paused = true;
    ShowMessageBoxDelegate::AlertClicked(0);
    EXPECT_EQ(host.resumes, 1);
}

}  // namespace
