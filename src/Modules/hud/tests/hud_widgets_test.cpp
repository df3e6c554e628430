// The save-HP bar and the event-complete banner on a HUD movie of their
// clips: which clips they show, hide, stop and fill.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "clip_tree_movie.h"
#include "event_complete_widget.h"
#include "save_hp_widget.h"
#include "text_manager.h"

namespace {

using cliptree::ClipSpec;
using cliptree::ClipTreeMovie;

// Suffixes added to "<widget>.SaveHp", hence the leading dot. The same list builds the clips and
// drives the checks, so a part added here is covered by both.
constexpr const char* kBarParts[] = {".bg",     ".bgLight",  ".color",
                                     ".color1", ".iconBlue", ".iconRed"};

// The bar clip has one frame more than kBarFrames because both ends count: frame 0 is the full bar
// and frame kBarFrames the empty one.
std::vector<ClipSpec> SaveHpClips(const std::string& widget) {
    std::vector<ClipSpec> clips = {
        {widget, 2, {{1, "hide"}}},
        {widget + ".SaveHp", CSaveHpWidget::kBarFrames + 1, {}},
        {widget + ".SaveHp.Failed", 3, {{1, "_start"}}},
    };
    for (const char* part : kBarParts) {
        clips.push_back({widget + ".SaveHp" + part, 1, {}});
    }
    return clips;
}

class SaveHpWidgetTest : public ::testing::Test {
protected:
    ClipTreeMovie hud{SaveHpClips("Save")};
    CSaveHpWidget widget;
    // The widget is given the address of the fixture's movie. It is declared after hud and so
    // destroyed before it, which keeps that address good for the widget's whole life.
    void SetUp() override { widget.Bind(&hud.movie); }
};

TEST_F(SaveHpWidgetTest, BindHidesThePlainLayoutsClip) {
    EXPECT_FALSE(widget.IsVisible());
    EXPECT_FALSE(hud.Visible("Save"));
    EXPECT_EQ(widget.BasePath(), "Save.SaveHp");
    EXPECT_TRUE(widget.Clip().isValid());
}

TEST_F(SaveHpWidgetTest, StartResetsTheBarAndCountsDownWhileVisible) {
    widget.Start(1000);
    EXPECT_TRUE(widget.IsVisible());
    EXPECT_TRUE(hud.Visible("Save"));
    // Frame 0 is the full bar; the frame number grows as the time runs out.
    EXPECT_EQ(hud.Frame("Save.SaveHp"), 0);
    EXPECT_FALSE(hud.Visible("Save.SaveHp.Failed"));
    for (const char* part : kBarParts) {
        EXPECT_TRUE(hud.Visible(std::string("Save.SaveHp") + part)) << part;
    }
    widget.UpdateIfVisible(100);
    widget.UpdateIfVisible(150);
    // 1000 - 100 - 150 leaves 750. A quarter of the time is gone, so the bar stands at a quarter
    // of its 2000 steps, frame 500.
    EXPECT_EQ(widget.Remaining(), 750);
    EXPECT_EQ(hud.Frame("Save.SaveHp"), 500);
    widget.SetPaused(true);
    // The widget is still visible, so this update does reach it; the pause alone keeps the 300 ms
    // from being taken off.
    widget.UpdateIfVisible(300);
    EXPECT_EQ(widget.Remaining(), 750);
}

TEST_F(SaveHpWidgetTest, AddNeverPassesTheTotal) {
    widget.Start(1000);
    widget.UpdateIfVisible(400);
    widget.Add(100);
    // 600 left plus 100 gives 700. The frame is set by Add() itself, without waiting for an
    // update: 300 of 1000 used is frame 600.
    EXPECT_EQ(widget.Remaining(), 700);
    EXPECT_EQ(hud.Frame("Save.SaveHp"), 600);
    widget.Add(1000);
    // 700 + 1000 would be 1700, so the sum is cut to the total given to Start() and the bar goes
    // back to its first frame.
    EXPECT_EQ(widget.Remaining(), 1000);
    EXPECT_EQ(hud.Frame("Save.SaveHp"), 0);
    widget.Add(INT32_MAX);  // no overflow past the total either
    EXPECT_EQ(widget.Remaining(), 1000);
}

TEST_F(SaveHpWidgetTest, RunningOutPlaysTheHideOnce) {
    widget.Start(10);
    widget.UpdateIfVisible(15);
    // The step of 15 ms is longer than the 10 ms left. The rest stops at 0 rather than -5, and the
    // widget hides itself within the same update.
    EXPECT_EQ(widget.Remaining(), 0);
    EXPECT_TRUE(widget.IsEmpty());
    EXPECT_FALSE(widget.IsVisible());
    // The animated hide plays the clip's "hide"; the movie ends it.
    EXPECT_TRUE(hud.Visible("Save"));
    EXPECT_EQ(hud.Frame("Save"), 1);
    // Even run directly, an empty bar changes nothing.
    widget.Update(10);
    EXPECT_EQ(widget.Remaining(), 0);
    EXPECT_FALSE(widget.IsVisible());
}

TEST_F(SaveHpWidgetTest, FailedLookHidesTheSixPartsAndPlaysTheFailedClip) {
    widget.Start(1000);
    widget.ShowFailed();
    EXPECT_TRUE(hud.Visible("Save"));
    EXPECT_TRUE(hud.Visible("Save.SaveHp.Failed"));
    // The failed clip is sent to its "_start" label, which the fixture puts on frame 1, and left
    // playing from there.
    EXPECT_EQ(hud.Frame("Save.SaveHp.Failed"), 1);
    EXPECT_TRUE(hud.At("Save.SaveHp.Failed").isPlaying());
    for (const char* part : kBarParts) {
        EXPECT_FALSE(hud.Visible(std::string("Save.SaveHp") + part)) << part;
    }
    EXPECT_TRUE(widget.IsVisible());
    widget.Hide();
    // None of the 1000 ms has run down here, yet after Hide() the bar counts as empty. Code that
    // reads Remaining() has to do so before hiding.
    EXPECT_TRUE(widget.IsEmpty());
    EXPECT_FALSE(widget.IsVisible());
}

TEST(SaveHpWidget, WrappingLayoutBindsItsOwnPaths) {
    ClipTreeMovie hud{SaveHpClips("wrapping")};
    CSaveHpWidget widget;
    widget.Bind(&hud.movie);
    // Bind() has already taken the plain layout, whose "Save" clips this movie does not have. The
    // call with true replaces those paths, so it must come after Bind() and before Start().
    widget.BindClips(true);
    widget.Start(100);
    widget.ShowFailed();
    EXPECT_EQ(widget.BasePath(), "wrapping.SaveHp");
    EXPECT_TRUE(hud.Visible("wrapping"));
    EXPECT_TRUE(hud.Visible("wrapping.SaveHp.Failed"));
    EXPECT_FALSE(hud.Visible("wrapping.SaveHp.iconRed"));
}

// The frame is (total - remaining) × 2000 / total, rounded down. For a total of 3 with 1 left that
// is 2 × 2000 / 3 = 1333.3, so 1333; for 1000 with 1 left it is 999 × 2 = 1998.
TEST(SaveHpWidget, BarFrameIsComputedInSixtyFourBits) {
    struct Row {
        int32_t total, remaining, frame;
    };
    const Row rows[] = {
        {1000, 750, 500},
        {1000, 1000, 0},
        {1000, 1, 1998},
        {3, 1, 1333},
        {0, 0, 0},           // no run yet: no division by zero
        {2000000, 0, 2000},  // 2e6 × 2000 overflows 32 bits
        {INT32_MAX, INT32_MAX / 2, 1000},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(CSaveHpWidget::BarFrame(row.total, row.remaining), row.frame)
            << row.total << " " << row.remaining;
    }
}

// --- The event-complete banner ---

std::vector<ClipSpec> BannerClips() {
    // The two title clips are alternatives, one shown for each language setting tested below. They
    // sit beside the item clips, not inside them.
    std::vector<ClipSpec> clips = {{"EventComplete", 1, {}},
                                   {"EventComplete.txtimage.Title_en", 1, {}},
                                   {"EventComplete.txtimage.txt_EventComplete", 1, {}}};
    for (int n = 0; n < 3; ++n) {
        const std::string item = "EventComplete.Item" + std::to_string(n);
        clips.push_back({item, 3, {{1, "_start"}}});
        // The icon's frame labels are reward names: a reward called "gem" is expected to put the
        // icon on frame 2. A reward used in these tests needs its label here.
        clips.push_back({item + ".ItemIcon", 4, {{1, "coin"}, {2, "gem"}, {3, "key"}}});
        for (const char* rest : {".Event_txt._txt", ".Event_txt1._txt", ".Anim_1._txt",
                                 ".Anim_2._txt", ".Anim_3._txt"}) {
            clips.push_back({item + rest, 1, {}});
        }
    }
    return clips;
}

// A tutorial that only records. The test raises the pending flag, the banner is expected to lower
// it, and steps keeps each step number the banner passes on.
class RecordingTutorial : public IBannerTutorial {
public:
    bool IsBannerStepPending() const override { return pending; }
    void ClearBannerStepPending() override { pending = false; }
    void Update(int32_t step) override { steps.push_back(step); }
    bool pending = false;
    std::vector<int32_t> steps;
};

class EventCompleteWidgetTest : public ::testing::Test {
protected:
    using Reward = CEventCompleteWidget::Reward;
    // The order of the members matters: the banner gets pointers to the movie and the tutorial, so
    // both stand before it and are destroyed after it.
    ClipTreeMovie hud{BannerClips()};
    RecordingTutorial tutorial;
    CEventCompleteWidget widget{&tutorial};
    int32_t closed = 0;

    void SetUp() override { widget.Bind(&hud.movie); }
    // Taking the array by reference fixes its length at three, so unused places must be written
    // out as empty rewards. The callback captures the fixture, checks that the banner passes
    // itself, and counts the closes.
    void Show(const Reward (&rewards)[3], int32_t ms) {
        widget.ShowRewards(rewards, ms, [this](CEventCompleteWidget& w) {
            EXPECT_EQ(&w, &widget);
            ++closed;
        });
    }
    // With no second argument this is the path of the item clip itself; otherwise rest must begin
    // with its own dot.
    std::string Item(int n, const char* rest = "") {
        return "EventComplete.Item" + std::to_string(n) + rest;
    }
    bool ItemShown(int n) { return hud.Visible(Item(n)); }
    std::string Text(int n, const char* rest) { return hud.Text(Item(n, rest)); }
};

TEST_F(EventCompleteWidgetTest, BindEmptiesTheAmountsAndHidesTheItems) {
    for (int n = 0; n < 3; ++n) {
        EXPECT_FALSE(ItemShown(n)) << n;
        EXPECT_EQ(Text(n, ".Event_txt._txt"), "") << n;
    }
    EXPECT_TRUE(widget.Clip().isValid());
}

TEST_F(EventCompleteWidgetTest, PlacesOneTwoOrThreeItems) {
    struct Row {
        Reward rewards[3];
        bool shown[3];
    };
    // The slots depend on how many rewards are left after dropping those without a name or an
    // amount: one goes to the middle, two go to the outer slots, three fill all. In the first row
    // "coin" is dropped for lacking a name or amount only if its own entry fails, so compare each
    // entry with its row.
    const Row rows[] = {
        {{{"coin", 5, 0}, {"gem", 0, 0}, {"", 0, 0}}, {false, true, false}},
        {{{"", 7, 0}, {"gem", 2, 0}, {"", 0, 0}}, {false, true, false}},  // no name: dropped
        {{{"coin", 5, 0}, {"gem", 3, 0}, {"", 0, 0}}, {true, false, true}},
        {{{"coin", 5, 0}, {"gem", 3, 0}, {"key", 1, 0}}, {true, true, true}},
    };
    for (const Row& row : rows) {
        // Binding again hides all three items, so slots shown for the previous row cannot leak
        // into this one.
        widget.Bind(&hud.movie);
        Show(row.rewards, 1000);
        for (int n = 0; n < 3; ++n) {
            EXPECT_EQ(ItemShown(n), row.shown[n]) << "item " << n;
        }
        EXPECT_TRUE(widget.IsVisible());
    }
    // Three items fill the slots in their order, their icons at their names.
    EXPECT_EQ(Text(0, ".Event_txt._txt"), "x 5");
    EXPECT_EQ(Text(1, ".Event_txt._txt"), "x 3");
    EXPECT_EQ(Text(2, ".Event_txt._txt"), "x 1");
    EXPECT_EQ(hud.Frame(Item(0, ".ItemIcon")), 1);
    EXPECT_EQ(hud.Frame(Item(1, ".ItemIcon")), 2);
    EXPECT_EQ(hud.Frame(Item(2, ".ItemIcon")), 3);
}

TEST_F(EventCompleteWidgetTest, NoRewardShowsNothing) {
    // A second amount does not save a reward whose first is zero: "coin" with 0 and 10 is dropped
    // just like the unnamed entry with 4.
    const Reward none[3] = {{"coin", 0, 10}, {"", 4, 0}, {"", 0, 0}};
    Show(none, 1000);
    EXPECT_FALSE(widget.IsVisible());
    EXPECT_FALSE(ItemShown(0) || ItemShown(1) || ItemShown(2));
}

TEST_F(EventCompleteWidgetTest, BonusTextsAndAnimation) {
    // The third value is the new total, not the gain. The animated texts show the difference, 150
    // - 100 = "+ 50", while the two plain texts show both totals.
    const Reward gain[3] = {{"coin", 100, 150}, {"", 0, 0}, {"", 0, 0}};
    Show(gain, 1000);
    for (const char* anim : {".Anim_1._txt", ".Anim_2._txt", ".Anim_3._txt"}) {
        EXPECT_EQ(Text(1, anim), "+ 50");
    }
    EXPECT_EQ(Text(1, ".Event_txt._txt"), "x 100");
    EXPECT_EQ(Text(1, ".Event_txt1._txt"), "x 150");
    EXPECT_EQ(hud.Frame(Item(1)), 1);
    EXPECT_TRUE(hud.At(Item(1)).isPlaying());

    const Reward less[3] = {{"coin", 100, 80}, {"", 0, 0}, {"", 0, 0}};
    Show(less, 1000);
    // 80 - 100 is -20. A loss is written without the space that follows the plus sign of a gain.
    EXPECT_EQ(Text(1, ".Anim_2._txt"), "-20");
    EXPECT_EQ(Text(1, ".Event_txt1._txt"), "x 80");

    // Without a bonus the item neither plays nor writes its second amount.
    ClipTreeMovie fresh{BannerClips()};
    // A second movie and banner are needed, since the first item is already playing and its texts
    // are filled by the two shows above. This banner also runs without a tutorial or a close
    // callback.
    CEventCompleteWidget plain;
    plain.Bind(&fresh.movie);
    const Reward seven[3] = {{"coin", 7, 0}, {"", 0, 0}, {"", 0, 0}};
    plain.ShowRewards(seven, 1000, nullptr);
    EXPECT_FALSE(fresh.At("EventComplete.Item1").isPlaying());
    EXPECT_EQ(fresh.Frame("EventComplete.Item1"), 0);
    EXPECT_EQ(fresh.Text("EventComplete.Item1.Event_txt1._txt"), "");
}

TEST_F(EventCompleteWidgetTest, TitleFollowsTheLanguageAndNumbersItsFormat) {
    // The banner is not handed this object, yet it follows SetLanguage(), so the setting reaches
    // it through state they share. Each language is set before Show() and the title is checked
    // after it.
    CTextManager text;
    text.SetLanguage(0);
    const Reward big[3] = {{"coin", 12345, 0}, {"", 0, 0}, {"", 0, 0}};
    Show(big, 1000);
    EXPECT_TRUE(hud.Visible("EventComplete.txtimage.Title_en"));
    EXPECT_FALSE(hud.Visible("EventComplete.txtimage.txt_EventComplete"));
    char english[32];
    // The expected number comes from the formatter itself, so the test holds whatever separators
    // the language uses.
    text.FormatNumber(english, sizeof(english), 0, 12345.0f);
    EXPECT_EQ(Text(1, ".Event_txt._txt"), std::string("x ") + english);

    text.SetLanguage(1);
    Show(big, 1000);
    EXPECT_FALSE(hud.Visible("EventComplete.txtimage.Title_en"));
    EXPECT_TRUE(hud.Visible("EventComplete.txtimage.txt_EventComplete"));
}

TEST_F(EventCompleteWidgetTest, ClosesAfterItsTimeAndCallsBackOncePerClose) {
    const Reward one[3] = {{"coin", 5, 0}, {"", 0, 0}, {"", 0, 0}};
    Show(one, 1000);
    widget.UpdateIfVisible(600);
    EXPECT_TRUE(widget.IsVisible());
    EXPECT_EQ(widget.TimeLeft(), 400);
    // 1000 - 600 leaves 400, and this step uses up exactly that. Reaching zero is enough to close;
    // the time need not go below it.
    widget.UpdateIfVisible(400);
    EXPECT_FALSE(widget.IsVisible());
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(widget.TimeLeft(), 0);
    widget.UpdateIfVisible(1000);
    // Called directly, the update passes the visibility check by, and a banner that is already
    // closed must still not call back again.
    widget.Update(1000);
    EXPECT_EQ(closed, 1);

    Show(one, 500);
    // A new Show() arms the callback again, and an overshoot of 400 ms still counts as one close.
    widget.UpdateIfVisible(900);
    EXPECT_EQ(closed, 2);
    EXPECT_TRUE(tutorial.steps.empty());
}

TEST_F(EventCompleteWidgetTest, DisplayTimeZeroStaysUntilHidden) {
    const Reward one[3] = {{"coin", 5, 0}, {"", 0, 0}, {"", 0, 0}};
    // Zero means no time limit, not "close at once": a million milliseconds pass in the loop and
    // the banner stays. The callback is tied to hiding rather than to the timer, so the Hide()
    // below triggers it as well.
    Show(one, 0);
    for (int k = 0; k < 10; ++k) {
        widget.UpdateIfVisible(100000);
    }
    EXPECT_TRUE(widget.IsVisible());
    EXPECT_EQ(closed, 0);
    widget.Hide();
    EXPECT_EQ(closed, 1);
}

TEST_F(EventCompleteWidgetTest, PendingTutorialStepRunsOnClose) {
    const Reward one[3] = {{"coin", 5, 0}, {"", 0, 0}, {"", 0, 0}};
    tutorial.pending = true;
    Show(one, 100);
    widget.UpdateIfVisible(100);
    EXPECT_EQ(tutorial.steps, std::vector<int32_t>{CEventCompleteWidget::kTutorialStep});
    EXPECT_FALSE(tutorial.pending);
    Show(one, 100);
    widget.UpdateIfVisible(100);
    // The first close cleared the pending flag, so the second close adds no step.
    EXPECT_EQ(tutorial.steps.size(), 1u);
}

}  // namespace
