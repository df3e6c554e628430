// The save-HP bar and the event-complete banner driven through a recording
// HUD movie: which clips they find, show, hide, stop and fill.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "event_complete_widget.h"
#include "recording_movie.h"
#include "save_hp_widget.h"
#include "text_manager.h"

namespace {

using Log = std::vector<std::string>;

// The nine clip paths of one bar layout: the widget, its bar, the failed clip and the six parts.
// The movie double answers lookups of these and files other paths under `unknown`, so a wrong path
// in the widget shows up as a non-empty `unknown`.
std::vector<std::string> SaveHpPaths(const std::string& widget) {
    std::vector<std::string> paths = {widget, widget + ".SaveHp", widget + ".SaveHp.Failed"};
    for (const char* part : {".bg", ".bgLight", ".color", ".color1", ".iconBlue", ".iconRed"}) {
        paths.push_back(widget + ".SaveHp" + part);
    }
    return paths;
}

// `movie` stands before `widget` because the widget is built with its address, and members are
// built in declared order and destroyed in reverse.
class SaveHpWidgetTest : public ::testing::Test {
protected:
    CRecordingMovie movie{SaveHpPaths("Save")};
    CSaveHpWidget widget{&movie};

    void SetUp() override {
        widget.Init();
        // Drops the "Save hide" that Init logs, so a test's log begins with its own commands.
        movie.Take();
    }
};

TEST_F(SaveHpWidgetTest, InitBindsThePlainClipsAndHidesTheWidget) {
    // A second movie and bar, because SetUp has already drained Init's commands from the fixture's
    // log.
    CRecordingMovie fresh{SaveHpPaths("Save")};
    CSaveHpWidget bar{&fresh};
    bar.Init();
    EXPECT_EQ(fresh.Take(), Log{"Save hide"});
    EXPECT_FALSE(bar.IsVisible());
    EXPECT_EQ(bar.BasePath(), "Save.SaveHp");
    EXPECT_TRUE(fresh.unknown.empty());
}

TEST_F(SaveHpWidgetTest, StartResetsTheBarAndCountsDownWhileVisible) {
    widget.Start(1000);
    // Compared in order: the widget is hidden first, the bar is rewound and its parts restored,
    // and the widget is shown last. The list needs a name because commas inside braces would split
    // the arguments of EXPECT_EQ.
    const Log expected = {"Save hide",
                          "Save.SaveHp stop 0",
                          "Save.SaveHp.Failed hide",
                          "Save.SaveHp.bg show",
                          "Save.SaveHp.bgLight show",
                          "Save.SaveHp.color show",
                          "Save.SaveHp.color1 show",
                          "Save.SaveHp.iconBlue show",
                          "Save.SaveHp.iconRed show",
                          "Save show"};
    EXPECT_EQ(movie.Take(), expected);
    EXPECT_TRUE(widget.IsVisible());
    EXPECT_TRUE(widget.WasAnimated());

    widget.Tick(100);
    widget.Tick(150);
    // 1000 - 100 - 150 leaves 750. The frame follows the time used up, on a scale of 2000: 250 *
    // 2000 / 1000 = 500.
    EXPECT_EQ(widget.Remaining(), 750);
    EXPECT_EQ(movie.At("Save.SaveHp").frame, 500);

    // A paused bar stays visible and still gets its ticks, but they take no time off it.
    widget.SetPaused(true);
    widget.Tick(300);
    EXPECT_EQ(widget.Remaining(), 750);
    EXPECT_TRUE(movie.unknown.empty());
}

TEST_F(SaveHpWidgetTest, AddNeverPassesTheTotal) {
    widget.Start(1000);
    widget.Tick(400);
    // 600 left plus 100 is 700, so the frame goes back to 300 * 2000 / 1000 = 600. No Tick comes
    // between, so Add itself has to move the bar.
    widget.Add(100);
    EXPECT_EQ(widget.Remaining(), 700);
    EXPECT_EQ(movie.At("Save.SaveHp").frame, 600);
    // 700 + 1000 is cut to the total of 1000, which puts the bar back on frame 0.
    widget.Add(1000);
    EXPECT_EQ(widget.Remaining(), 1000);
    EXPECT_EQ(movie.At("Save.SaveHp").frame, 0);
    widget.Add(INT32_MAX);  // no overflow past the total either
    EXPECT_EQ(widget.Remaining(), 1000);
}

TEST_F(SaveHpWidgetTest, RunningOutHidesTheWidgetOnce) {
    widget.Start(10);
    movie.Take();
    // A tick longer than the time left ends at 0, not at -5, and the widget hides within that same
    // tick. The log then holds the hide alone, with no further frame command for the bar.
    widget.Tick(15);
    EXPECT_EQ(widget.Remaining(), 0);
    EXPECT_TRUE(widget.IsEmpty());
    EXPECT_FALSE(widget.IsVisible());
    EXPECT_TRUE(widget.WasAnimated());
    EXPECT_EQ(movie.Take(), Log{"Save hide"});

    // Even run directly, an empty bar changes nothing.
    widget.Tick(10);
    // Tick skips Update on a hidden widget, so Update is called directly to reach the empty-bar
    // case.
    widget.Update(10);
    EXPECT_EQ(widget.Remaining(), 0);
    EXPECT_TRUE(movie.Take().empty());
}

TEST_F(SaveHpWidgetTest, FailedLookHidesTheSixPartsAndPlaysTheFailedClip) {
    widget.Start(1000);
    movie.Take();
    widget.ShowFailed();
    // The root clip comes first and the failed clip's animation starts last, after the six parts
    // are hidden. Unlike Start, this show is instant, which is why WasAnimated is false below.
    const Log expected = {"Save show",
                          "Save.SaveHp.Failed show",
                          "Save.SaveHp.bg hide",
                          "Save.SaveHp.bgLight hide",
                          "Save.SaveHp.color hide",
                          "Save.SaveHp.color1 hide",
                          "Save.SaveHp.iconBlue hide",
                          "Save.SaveHp.iconRed hide",
                          "Save.SaveHp.Failed play _start"};
    EXPECT_EQ(movie.Take(), expected);
    EXPECT_TRUE(widget.IsVisible());
    EXPECT_FALSE(widget.WasAnimated());

    // Nearly nothing has run off the bar here: it still held its full 1000. IsEmpty afterwards
    // shows that hiding also ends the run.
    widget.Hide();
    EXPECT_TRUE(widget.IsEmpty());
    EXPECT_FALSE(widget.IsVisible());
}

// A plain TEST, since the fixture's movie knows only the "Save" paths. BindClips(true) takes the
// place of Init, and a leftover lookup under "Save" would land in `unknown`.
TEST(SaveHpWidget, WrappingLayoutBindsItsOwnPaths) {
    CRecordingMovie movie{SaveHpPaths("wrapping")};
    CSaveHpWidget widget{&movie};
    widget.BindClips(true);
    widget.Start(100);
    widget.ShowFailed();
    EXPECT_EQ(widget.BasePath(), "wrapping.SaveHp");
    EXPECT_TRUE(movie.unknown.empty());
    EXPECT_TRUE(movie.At("wrapping").visible);
    EXPECT_TRUE(movie.At("wrapping.SaveHp.Failed").visible);
    // The double's clips start out visible, so a hidden part proves that a command reached the
    // clip under this layout's path.
    EXPECT_FALSE(movie.At("wrapping.SaveHp.iconRed").visible);
}

TEST(SaveHpWidget, BarFrameIsComputedInSixtyFourBits) {
    struct Row {
        int32_t total, remaining, frame;
    };
    // The rows fit (total - remaining) * 2000 / total, rounded down: 999 * 2000 / 1000 = 1998, and
    // 2 * 2000 / 3 = 1333. The last row checks the largest total: about half of it is used, which
    // gives frame 1000.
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

std::vector<std::string> BannerPaths() {
    // Three shared clips plus seven for each of the three items, 24 in all. The empty suffix in
    // the inner loop stands for the item clip itself.
    std::vector<std::string> paths = {"EventComplete", "EventComplete.txtimage.Title_en",
                                      "EventComplete.txtimage.txt_EventComplete"};
    for (int n = 0; n < 3; ++n) {
        const std::string item = "EventComplete.Item" + std::to_string(n);
        for (const char* rest : {"", ".ItemIcon", ".Event_txt._txt", ".Event_txt1._txt",
                                 ".Anim_1._txt", ".Anim_2._txt", ".Anim_3._txt"}) {
            paths.push_back(item + rest);
        }
    }
    return paths;
}

// Plays the tutorial for the banner: a test arms `pending`, and the steps the widget runs are kept
// in order in `steps`.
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

    // The movie and the tutorial come before the widget, which is built with the addresses of
    // both.
    CRecordingMovie movie{BannerPaths()};
    RecordingTutorial tutorial;
    CEventCompleteWidget widget{&movie, &tutorial};
    int32_t closed = 0;

    // Some tests call this again between two showings: Init hides the items and empties their
    // amounts, and Take drops the log so far, so nothing from the last showing is counted in the
    // next.
    void SetUp() override {
        widget.Init();
        movie.Take();
    }
    // Takes an array of exactly three rewards. The callback checks that it is handed this very
    // widget and counts the close in `closed`.
    void Show(const Reward (&rewards)[3], int32_t ms) {
        widget.ShowRewards(rewards, ms, [this](CEventCompleteWidget& w) {
            EXPECT_EQ(&w, &widget);
            ++closed;
        });
    }
    bool ItemShown(int n) { return movie.At("EventComplete.Item" + std::to_string(n)).visible; }
    std::string Text(int n, const char* rest) {
        return movie.At("EventComplete.Item" + std::to_string(n) + rest).text;
    }
};

TEST_F(EventCompleteWidgetTest, InitEmptiesTheAmountsAndHidesTheItems) {
    CRecordingMovie fresh{BannerPaths()};
    // Built without a tutorial, which the constructor allows.
    CEventCompleteWidget banner{&fresh};
    banner.Init();
    // Init touches just the first amount text and the item clip, slot by slot. The root clip gets
    // no command, and neither do the icon, the second text or the animation texts.
    const Log expected = {"EventComplete.Item0.Event_txt._txt text ''", "EventComplete.Item0 hide",
                          "EventComplete.Item1.Event_txt._txt text ''", "EventComplete.Item1 hide",
                          "EventComplete.Item2.Event_txt._txt text ''", "EventComplete.Item2 hide"};
    EXPECT_EQ(fresh.Take(), expected);
    EXPECT_TRUE(fresh.unknown.empty());
}

TEST_F(EventCompleteWidgetTest, PlacesOneTwoOrThreeItems) {
    struct Row {
        Reward rewards[3];
        bool shown[3];
    };
    // A reward counts when it has a name and a non-zero amount, and the slots depend on how many
    // are left: one goes in the middle, two go to the outer slots, three fill the row. In the
    // first row "gem" has amount 0, so "coin" stands alone in slot 1.
    const Row rows[] = {
        {{{"coin", 5, 0}, {"gem", 0, 0}, {"", 0, 0}}, {false, true, false}},
        {{{"", 7, 0}, {"gem", 2, 0}, {"", 0, 0}}, {false, true, false}},  // no name: dropped
        {{{"coin", 5, 0}, {"gem", 3, 0}, {"", 0, 0}}, {true, false, true}},
        {{{"coin", 5, 0}, {"gem", 3, 0}, {"key", 1, 0}}, {true, true, true}},
    };
    for (const Row& row : rows) {
        // Hides the items again, so a slot shown for the previous row can't pass for one shown
        // now.
        SetUp();
        Show(row.rewards, 1000);
        for (int n = 0; n < 3; ++n) {
            EXPECT_EQ(ItemShown(n), row.shown[n]) << "item " << n;
        }
        EXPECT_TRUE(widget.IsVisible());
    }
    // Three items fill the slots in their order.
    EXPECT_EQ(Text(0, ".Event_txt._txt"), "x 5");
    EXPECT_EQ(Text(1, ".Event_txt._txt"), "x 3");
    EXPECT_EQ(Text(2, ".Event_txt._txt"), "x 1");
    EXPECT_TRUE(movie.unknown.empty());
}

TEST_F(EventCompleteWidgetTest, NoRewardShowsNothing) {
    // The first entry has a name and a third value of 10 but amount 0, and is still dropped. With
    // no reward left the banner stays hidden.
    const Reward none[3] = {{"coin", 0, 10}, {"", 4, 0}, {"", 0, 0}};
    Show(none, 1000);
    EXPECT_FALSE(widget.IsVisible());
    EXPECT_FALSE(ItemShown(0) || ItemShown(1) || ItemShown(2));
}

TEST_F(EventCompleteWidgetTest, BonusTextsAndAnimation) {
    // The third value is the new total, not the difference: 150 - 100 gives "+ 50" in the three
    // animation texts, while the second text shows 150 itself.
    const Reward gain[3] = {{"coin", 100, 150}, {"", 0, 0}, {"", 0, 0}};
    Show(gain, 1000);
    for (const char* anim : {".Anim_1._txt", ".Anim_2._txt", ".Anim_3._txt"}) {
        EXPECT_EQ(Text(1, anim), "+ 50");
    }
    EXPECT_EQ(Text(1, ".Event_txt._txt"), "x 100");
    EXPECT_EQ(Text(1, ".Event_txt1._txt"), "x 150");
    // These two lines are looked for anywhere in the log, so their place among the other commands
    // is left open.
    const Log log = movie.Take();
    EXPECT_NE(std::find(log.begin(), log.end(), "EventComplete.Item1.ItemIcon stop coin"),
              log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "EventComplete.Item1 play _start"), log.end());

    SetUp();
    // A total below the amount gives a negative difference, 80 - 100 = -20, written without the
    // space that follows a plus sign.
    const Reward less[3] = {{"coin", 100, 80}, {"", 0, 0}, {"", 0, 0}};
    Show(less, 1000);
    EXPECT_EQ(Text(1, ".Anim_2._txt"), "-20");
    EXPECT_EQ(Text(1, ".Event_txt1._txt"), "x 80");

    SetUp();
    // A third value of 0 means no bonus: no animation plays and the second text isn't touched.
    const Reward plain[3] = {{"coin", 7, 0}, {"", 0, 0}, {"", 0, 0}};
    Show(plain, 1000);
    for (const std::string& line : movie.Take()) {
        EXPECT_EQ(line.find("play"), std::string::npos) << line;
        EXPECT_EQ(line.find("Event_txt1"), std::string::npos) << line;
    }
}

TEST_F(EventCompleteWidgetTest, TitleFollowsTheLanguageAndNumbersItsFormat) {
    CTextManager text;
    text.SetLanguage(0);
    const Reward big[3] = {{"coin", 12345, 0}, {"", 0, 0}, {"", 0, 0}};
    Show(big, 1000);
    EXPECT_TRUE(movie.At("EventComplete.txtimage.Title_en").visible);
    EXPECT_FALSE(movie.At("EventComplete.txtimage.txt_EventComplete").visible);
    // The expected digits come from the text manager's own formatter, so the test holds whatever
    // separators a language uses.
    char english[32];
    text.FormatNumber(english, sizeof(english), 0, 12345.0f);
    EXPECT_EQ(Text(1, ".Event_txt._txt"), std::string("x ") + english);

    // Any test of the other title needs a fresh showing, since the choice is checked after Show
    // and not after SetLanguage.
    text.SetLanguage(1);
    SetUp();
    Show(big, 1000);
    EXPECT_FALSE(movie.At("EventComplete.txtimage.Title_en").visible);
    EXPECT_TRUE(movie.At("EventComplete.txtimage.txt_EventComplete").visible);
}

TEST_F(EventCompleteWidgetTest, ClosesAfterItsTimeAndCallsBackOncePerClose) {
    const Reward one[3] = {{"coin", 5, 0}, {"", 0, 0}, {"", 0, 0}};
    Show(one, 1000);
    widget.Tick(600);
    EXPECT_TRUE(widget.IsVisible());
    EXPECT_EQ(widget.TimeLeft(), 400);
    // Exactly 0 left is enough to close: 1000 - 600 - 400.
    widget.Tick(400);
    EXPECT_FALSE(widget.IsVisible());
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(widget.TimeLeft(), 0);
    widget.Tick(1000);
    // Neither a tick nor a direct Update on the closed banner may call back a second time.
    widget.Update(1000);
    EXPECT_EQ(closed, 1);

    // The same widget can be shown again. A tick of 900 overshoots the 500 and still gives one
    // close, so the count goes from 1 to 2.
    Show(one, 500);
    widget.Tick(900);
    EXPECT_EQ(closed, 2);
    EXPECT_TRUE(tutorial.steps.empty());
}

TEST_F(EventCompleteWidgetTest, DisplayTimeZeroStaysUntilHidden) {
    const Reward one[3] = {{"coin", 5, 0}, {"", 0, 0}, {"", 0, 0}};
    Show(one, 0);
    // Ten ticks add up to 1,000,000 ms, far past the other tests' times, so a 0 treated as a very
    // short or a long timer would fail here.
    for (int k = 0; k < 10; ++k) {
        widget.Tick(100000);
    }
    EXPECT_TRUE(widget.IsVisible());
    EXPECT_EQ(closed, 0);
    // The callback belongs to hiding, not to the timer: a manual Hide calls it too.
    widget.Hide();
    EXPECT_EQ(closed, 1);
}

TEST_F(EventCompleteWidgetTest, PendingTutorialStepRunsOnClose) {
    const Reward one[3] = {{"coin", 5, 0}, {"", 0, 0}, {"", 0, 0}};
    tutorial.pending = true;
    Show(one, 100);
    widget.Tick(100);
    EXPECT_EQ(tutorial.steps, std::vector<int32_t>{CEventCompleteWidget::kTutorialStep});
    // Pins the number itself, so a changed constant fails here even though the line above would
    // still agree with it.
    EXPECT_EQ(tutorial.steps[0], 31);
    EXPECT_FALSE(tutorial.pending);
    // The first close cleared the flag, so a second showing runs no further step.
    Show(one, 100);
    widget.Tick(100);
    EXPECT_EQ(tutorial.steps.size(), 1u);
}

}  // namespace
