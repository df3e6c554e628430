// The quest speech bubble on the demo's compiled HUD movie: voice lengths,
// the dialogue range, which speaker shows, the timers' two-frame start and
// pause, KeepOnlySpeaker, the bubble's size and the timers left behind.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "hud_manager.h"
#include "hud_quest_dialog.h"
#include "hud_screen_movie.h"
#include "hud_texts.h"
#include "swf_movie.h"

namespace {

// The world as the dialog sees it through its hooks. The hooks read this state when they are
// called, so a test can move the hero or start a cutscene between two updates. SetUp replaces it
// with a fresh value, which keeps one test's distances and voices out of the next.
struct DialogWorld {
    std::map<int32_t, float> distances;
    bool heroFlag1 = false;
    bool heroExists = true;
    int32_t talkState = 0;
    bool cutscene = false;
    bool hasRange = false;
    int32_t range = 0;
    std::vector<std::string> voices;
    std::vector<int64_t> stopped;
};
DialogWorld gDialog;

HudQuestDialogHooks DialogHooks() {
    HudQuestDialogHooks hooks;
    hooks.heroFlag1 = [] { return gDialog.heroFlag1; };
    hooks.heroTalkState = [] { return gDialog.talkState; };
    hooks.cutsceneActive = [] { return gDialog.cutscene; };
    // An id with no entry stands for an object that is gone: the hook returns false and leaves
    // distance untouched. Distances are in hundredths of a metre, so 500 is 5 m.
    hooks.objectDistance = [](int32_t id, float& distance) {
        auto it = gDialog.distances.find(id);
        if (it == gDialog.distances.end()) {
            return false;
        }
        distance = it->second;
        return true;
    };
    // The position is filled in either way; only the return value says whether there is a hero.
    hooks.heroPosition = [](float position[3]) {
        position[0] = position[1] = position[2] = 0;
        return gDialog.heroExists;
    };
    // The handle is the number of voices logged so far, so the first voice gets 1. Clearing the
    // list restarts the numbering, which matters when reading the stopped list.
    hooks.playVoice = [](const char* name, const float*) {
        gDialog.voices.push_back(name);
        return static_cast<int64_t>(gDialog.voices.size());
    };
    hooks.stopVoice = [](int64_t voice) { gDialog.stopped.push_back(voice); };
    // The value is written even when no setting exists, so the returned flag decides whether it
    // counts.
    hooks.rangeSetting = [](int32_t& metres) {
        metres = gDialog.range;
        return gDialog.hasRange;
    };
    return hooks;
}

// A line's length takes three lookups: the line id gives its text in QUEST and its voice in VOICE,
// and the voice name gives whole seconds in VOICE_LEN. Len39 leads to vo_39 and then to "39", a
// show time of 39000 ms. Voices without a VOICE_LEN entry, such as vo_giver_1, leave the caller's
// show time alone.
const std::vector<kqtools::TextSection> kDialogTexts = {
    {"QUEST",
     {{"Giver_1", "Seen the lights over the bridge?"},
      {"Giver_2", "They come back every night."},
      {"Other_1", "Keep walking."},
      {"Hero_1", "I will take a look."},
      {"Script_1", "Everyone, to the roof!"},
      {"Len40", "forty"},
      {"Len0", "zero"},
      {"LenNaN", "nan"},
      {"Len1", "one"},
      {"Len39", "thirty-nine"}}},
    {"VOICE",
     {{"Giver_1", "vo_giver_1"},
      {"Hero_1", "vo_hero_1"},
      {"Script_1", "vo_script_1"},
      {"Other_1", "vo_other_1"},
      {"Len40", "vo_40"},
      {"Len0", "vo_0"},
      {"LenNaN", "vo_nan"},
      {"Len1", "vo_1"},
      {"Len39", "vo_39"}}},
    {"VOICE_LEN",
     {{"vo_40", "40"}, {"vo_0", "0"}, {"vo_nan", "soon"}, {"vo_1", "1"}, {"vo_39", "39"}}},
};

// Binds the dialog to the real screen movie and then updates it directly, so the manager and the
// movie's own frames play no part in the timing. The screen is declared before the widget manager
// and is therefore destroyed after it.
class HudQuestDialogTest : public ::testing::Test {
protected:
    // Hooks and texts must be in place before Bind, because creating the widgets already reads the
    // range setting.
    void SetUp() override {
        gDialog = DialogWorld();
        SetHudQuestDialogHooks(DialogHooks());
        texts = std::make_unique<hudtexts::HudTexts>(kDialogTexts, 0);
        Bind();
    }
    // The widgets go first, while the texts and hooks they use are still there.
    void TearDown() override {
        widgets.DestroyWidgets();
        texts.reset();
        SetHudQuestDialogHooks(HudQuestDialogHooks());
    }
    // Can be called again within a test to pick up a changed setting. Creating the widgets anew
    // makes the old pointer unusable, so the dialog is looked up again each time.
    void Bind() {
        widgets.CreateWidgets(&screen.movie);
        dialog = dynamic_cast<CHudQuestDialog*>(widgets.GetWidget(18));
        ASSERT_NE(dialog, nullptr);
    }
    void Step(int32_t frames, int32_t ms = 100) {
        for (int32_t i = 0; i < frames; ++i) {
            dialog->Update(ms);
        }
    }
    std::string Shown() { return screen.Text("txt_living._txt"); }
    bool BubbleVisible() { return screen.Visible("txt_living.livingBG"); }

    hudscreen::IngameScreenMovie screen;
    std::unique_ptr<hudtexts::HudTexts> texts;
    CHudManager widgets;
    CHudQuestDialog* dialog = nullptr;
};

TEST_F(HudQuestDialogTest, InitBindsTheBubbleEmptyAndVisibleWithTheRangeSetting) {
    EXPECT_TRUE(dialog->IsEnabled());
    EXPECT_TRUE(dialog->IsVisible());
    EXPECT_EQ(Shown(), "");
    EXPECT_FALSE(BubbleVisible());
    EXPECT_EQ(dialog->Range(), CHudQuestDialog::kDefaultRange);
    gDialog.hasRange = true;
    gDialog.range = 12;
    // The range is read when the widgets are created, so the new setting shows only after another
    // bind.
    Bind();
    EXPECT_EQ(dialog->Range(), 12);
}

// Lengths from 1 to 39 replace the requested 2500 ms; 40, 0, a word and a missing voice all leave
// it. The pause is the caller's in every case.
TEST_F(HudQuestDialogTest, AVoiceOfOneToThirtyNineSecondsSetsTheShowTime) {
    const struct {
        const char* id;
        int32_t showMs;
    } cases[] = {{"Len40", 2500}, {"Len0", 2500},   {"LenNaN", 2500},
                 {"Len1", 1000},  {"Len39", 39000}, {"NoVoice", 2500}};
    for (const auto& c : cases) {
        dialog->AddLine(7, "QUEST", c.id, 2500, 300);
        const CHudQuestDialog::Line& line = dialog->Speakers().at(7).lines.back();
        EXPECT_EQ(line.showMs, c.showMs) << c.id;
        EXPECT_EQ(line.pauseMs, 300) << c.id;
    }
    // Every call appended a line, even NoVoice, which has no text either. With no update run, the
    // speaker is still inactive.
    EXPECT_EQ(dialog->Speakers().at(7).lines.size(), std::size(cases));
    EXPECT_FALSE(dialog->Speakers().at(7).active);
}

// Traces two lines through the timer. The first update activates the speaker and creates its
// timer, and the second shows the text.
TEST_F(HudQuestDialogTest, TheLineStartsOnTheSecondUpdateAndTheNextAfterThePause) {
    // A walker's waypoint line: 2500 ms, then 1000 ms of silence.
    gDialog.distances[5] = 500;
    dialog->AddLine(5, "QUEST", "Giver_2", 2500, 1000);
    dialog->AddLine(5, "QUEST", "Other_1", 2500, 1000);
    Step(1);
    EXPECT_TRUE(dialog->Speakers().at(5).active);
    EXPECT_EQ(dialog->Timers().count(5), 1u);
    EXPECT_EQ(Shown(), "");
    Step(1);
    EXPECT_EQ(Shown(), "They come back every night.");
    EXPECT_TRUE(BubbleVisible());
    EXPECT_EQ(dialog->CurrentSpeaker(), 5);
    // 25 updates of 100 ms run the show time out; the text stays meanwhile.
    Step(25);
    EXPECT_EQ(Shown(), "They come back every night.");
    // The show time reached its end on the 25th update; the 26th clears the text and already uses
    // up the first 100 ms of the pause.
    Step(1);
    EXPECT_EQ(Shown(), "");
    EXPECT_FALSE(BubbleVisible());
    // The pause's last 900 ms: the next line waits until it is over.
    Step(9);
    EXPECT_EQ(Shown(), "");
    // The spoken line has left the queue, so the one remaining is Other_1.
    EXPECT_EQ(dialog->Speakers().at(5).lines.size(), 1u);
    // The next line appears 36 updates after the first: 25 of show time, 10 of pause and one to
    // start it.
    Step(1);
    EXPECT_EQ(Shown(), "Keep walking.");
}

// Speakers are queued in the order 9, 5, 3, so a win for 5 comes from its key and not from who was
// queued first. Number 3 is lower still, but out of range.
TEST_F(HudQuestDialogTest, OnlyTheLowestCharacterInRangeSpeaksAndTheRangeTruncates) {
    gDialog.distances[9] = 1000;
    gDialog.distances[5] = 3090;  // 30.9 m counts as 30
    gDialog.distances[3] = 3100;  // 31 m is out
    dialog->AddLine(9, "QUEST", "Other_1", 500, 0);
    dialog->AddLine(5, "QUEST", "Giver_1", 500, 0);
    dialog->AddLine(3, "QUEST", "Giver_2", 500, 0);
    dialog->AddLine(77, "QUEST", "Giver_2", 500, 0);  // its object is gone
    Step(2);
    EXPECT_EQ(dialog->CurrentSpeaker(), 5);
    EXPECT_EQ(Shown(), "Seen the lights over the bridge?");
    EXPECT_EQ(gDialog.voices, std::vector<std::string>{"vo_giver_1"});
    EXPECT_TRUE(dialog->Speakers().at(9).active);
    // Being in range is enough to activate a speaker and run its timer; holding the bubble is a
    // separate matter, and without it no voice plays.
    EXPECT_TRUE(dialog->Timers().at(9).running);  // runs silently
    EXPECT_FALSE(dialog->Timers().at(9).shown);
    EXPECT_FALSE(dialog->Speakers().at(3).active);
    EXPECT_FALSE(dialog->Speakers().at(77).active);
    // A speaker stays active when the hero walks away; its lines run out.
    gDialog.distances[5] = 9000;
    // Range is only checked to activate a speaker. Both 500 ms lines are used up within these ten
    // updates, also that of 9, whose timer ran beside the one of 5.
    Step(10);
    EXPECT_EQ(dialog->Speakers().count(5), 0u);
    EXPECT_EQ(dialog->Speakers().count(9), 0u);
    // A speaker that never became active keeps its line in the queue.
    EXPECT_EQ(dialog->Speakers().at(77).lines.size(), 1u);
}

// Runs the same three speakers twice, first with the scripted lines merely queued and then with
// them started.
TEST_F(HudQuestDialogTest, AnActiveScriptedConversationSilencesCharactersButNotTheHero) {
    // While the hero talks the hero's flag keeps the other speakers.
    gDialog.heroFlag1 = true;
    gDialog.talkState = 2;
    gDialog.distances[5] = 500;
    dialog->AddLine(5, "QUEST", "Giver_1", 500, 0);
    dialog->AddScriptedLine("QUEST", "Script_1", 500, 0);
    dialog->AddHeroLine("QUEST", "Hero_1", 500, 0);
    // Idle means not started: a scripted line is already waiting here.
    EXPECT_TRUE(dialog->IsScriptedIdle());
    Step(2);
    // The scripted lines wait for their start; the character speaks.
    EXPECT_FALSE(dialog->Speakers().at(CHudQuestDialog::kScriptedKey).active);
    EXPECT_EQ(gDialog.voices, (std::vector<std::string>{"vo_hero_1", "vo_giver_1"}));
    dialog->ClearAll();
    // Two voices were played, the hero's as 1 and the character's as 2; the clear stops only the
    // later one.
    EXPECT_EQ(gDialog.stopped, std::vector<int64_t>{2});
    gDialog.voices.clear();

    dialog->AddLine(5, "QUEST", "Giver_1", 500, 0);
    dialog->AddScriptedLine("QUEST", "Script_1", 500, 0);
    dialog->AddHeroLine("QUEST", "Hero_1", 500, 0);
    dialog->StartScripted();
    EXPECT_FALSE(dialog->IsScriptedIdle());
    // StartScripted activates the speaker itself, before any update has run.
    EXPECT_TRUE(dialog->IsAnySpeakerActive());
    Step(2);
    EXPECT_EQ(gDialog.voices, (std::vector<std::string>{"vo_hero_1", "vo_script_1"}));
    // The character's timer exists and runs, but its line is not shown and its voice is absent
    // from the list above.
    EXPECT_FALSE(dialog->Timers().at(5).shown);
    // The hero's line started in the same update, yet the scripted text is the one left in the
    // bubble.
    EXPECT_EQ(Shown(), "Everyone, to the roof!");
}

// Covers both ways the other speakers are dropped: by a direct call, and by the update when the
// hero's flag is set.
TEST_F(HudQuestDialogTest, KeepOnlySpeakerLeavesALoneHeroLineAndClearsOtherwise) {
    gDialog.heroFlag1 = true;
    dialog->AddHeroLine("QUEST", "Hero_1", 5000, 0);
    Step(2);
    ASSERT_EQ(Shown(), "I will take a look.");
    // The hero's flag asks for this every update: a lone hero line stays.
    dialog->KeepOnlySpeaker(CHudQuestDialog::kHeroKey);
    EXPECT_EQ(Shown(), "I will take a look.");
    EXPECT_TRUE(BubbleVisible());

    dialog->AddLine(5, "QUEST", "Giver_1", 500, 0);
    // A second speaker that is only queued is enough to end the exception for a lone hero line:
    // the bubble is emptied and 5 removed, while the hero's own entry stays.
    dialog->KeepOnlySpeaker(CHudQuestDialog::kHeroKey);
    EXPECT_EQ(Shown(), "");
    EXPECT_FALSE(BubbleVisible());
    EXPECT_EQ(dialog->Speakers().count(5), 0u);
    EXPECT_EQ(dialog->Speakers().count(CHudQuestDialog::kHeroKey), 1u);

    // Outside a talk and a cutscene the update itself drops the others.
    gDialog.distances[5] = 500;
    dialog->AddLine(5, "QUEST", "Giver_1", 500, 0);
    // The character is 5 m away and would otherwise be activated, so its removal comes from the
    // flag. With the cutscene on, the same line survives the same update.
    Step(1);
    EXPECT_EQ(dialog->Speakers().count(5), 0u);
    gDialog.cutscene = true;
    dialog->AddLine(5, "QUEST", "Giver_1", 500, 0);
    Step(1);
    EXPECT_EQ(dialog->Speakers().count(5), 1u);
}

TEST_F(HudQuestDialogTest, TheBubbleIsAFifthLargerThanItsText) {
    // ShowLine writes the bubble at once, without the queue or a timer.
    dialog->ShowLine({"QUEST", "Giver_1", 1000, 0});
    swf::CharacterHandle text = screen.At("txt_living._txt");
    swf::CharacterHandle background = screen.At("txt_living.livingBG");
    const double width = text.getMember(swf::SwfString("textWidth")).toNumber();
    const double height = text.getMember(swf::SwfString("textHeight")).toNumber();
    ASSERT_GT(width, 0);
    ASSERT_GT(height, 0);
    // The movie reports a clip's size in whole pixels, so the bubble lands
    // within a pixel of its share.
    EXPECT_NEAR(background.getMember(swf::SwfString("width")).toNumber(), width * 1.2, 1.0);
    EXPECT_NEAR(background.getMember(swf::SwfString("height")).toNumber(), height * 1.2, 1.0);
    // Rules out an unscaled bubble: for a very narrow text the one pixel of tolerance above would
    // accept the text's own width.
    EXPECT_GT(background.getMember(swf::SwfString("width")).toNumber(), width + 1);
    // Without a hero no voice plays; a missing text shows an empty bubble.
    gDialog.heroExists = false;
    dialog->ShowLine({"NOSECTION", "", 1000, 0});
    EXPECT_EQ(gDialog.voices, std::vector<std::string>{"vo_giver_1"});
}

TEST_F(HudQuestDialogTest, TimersOutliveTheirSpeakersUntilAClear) {
    gDialog.distances[5] = 500;
    dialog->AddLine(5, "QUEST", "Giver_1", 100, 100);
    // The four updates activate the speaker, show the line, run out its 100 ms and clear it. The
    // empty speaker is removed only by the fifth.
    Step(4);
    EXPECT_EQ(dialog->Speakers().at(5).lines.size(), 0u);
    Step(1);
    EXPECT_EQ(dialog->Speakers().count(5), 0u);
    ASSERT_EQ(dialog->Timers().count(5), 1u);
    EXPECT_FALSE(dialog->Timers().at(5).running);
    // A speaker queued again starts at once from the timer it left.
    dialog->AddLine(5, "QUEST", "Giver_2", 100, 100);
    // One update is enough here, where a new speaker needs two, because the timer left behind
    // spares the update that creates it.
    Step(1);
    EXPECT_EQ(Shown(), "They come back every night.");
    // Unlike the normal end of a speaker, a clear removes the timers as well.
    dialog->ClearAll();
    EXPECT_TRUE(dialog->Speakers().empty());
    EXPECT_TRUE(dialog->Timers().empty());
    EXPECT_EQ(Shown(), "");
}

}  // namespace
