/*
 * Plays the tutorial manager against a fake world that writes each effect as a line of text, so a
 * test can compare what was done and in which order. The answers the manager asks for come from
 * plain fields that a test sets before it calls SetStep or Update. The tests go from single steps
 * in a table, through the menu guard and the completion word with its save format, to the tips
 * that Update starts from frame to frame. Each scenario builds its own world or manager, because
 * step, active and flags carry over between calls.
 */
#include "tutorial_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mem_stream.h"

namespace {

// Records what a step does to the world and the menus, one line a call.
class RecordingWorld : public ITutorialWorld {
public:
    // Queries such as this one answer from a field and leave no line in the log; QuestChapter is
    // the exception.
    int32_t TopMenuType() override { return top; }
    void SetTipName(const char* name) override { Log("tip " + std::string(name)); }
    void SetWorldFlag(bool on) override { Log(on ? "flag on" : "flag off"); }
    void Freeze(int32_t ms) override { Log("freeze " + std::to_string(ms)); }
    void Unfreeze() override { Log("unfreeze"); }
    void ShowPanel(uint32_t mask, bool shown) override {
        Log("panel " + std::to_string(mask) + (shown ? " on" : " off"));
    }
    void SaveTutorial() override { Log("save"); }
    void TrackEvent(const char* event) override { Log("track " + std::string(event)); }
    // Echoes the id, so an expected line such as "map 1 #3978" proves which text was asked for.
    std::string TextById(int32_t id) override { return "#" + std::to_string(id); }
    std::string Text(const char* section, const char* key) override {
        return std::string(section) + "." + key;
    }
    void SetIntroElementHidden(bool hidden) override { Log(hidden ? "intro hide" : "intro show"); }
    void SetNinthControlFlag(bool on) override { Log(on ? "ninth on" : "ninth off"); }
    void SetHudTipSwitches(bool a, bool b, bool c, const std::string& text) override {
        Log("switches " + std::to_string(a) + std::to_string(b) + std::to_string(c) + " " + text);
    }
    void SetHudMenuState(int32_t state) override { Log("hud state " + std::to_string(state)); }
    void SetHudMenuValue(int32_t value) override { Log("hud value " + std::to_string(value)); }
    void SetHudMenuTipValues(int32_t a, int32_t b) override {
        Log("hud tips " + std::to_string(a) + " " + std::to_string(b));
    }
    void SetHudMenuControl(bool on) override { Log(on ? "control on" : "control off"); }
    void ShowHudSkillTip(int32_t tip) override { Log("skill tip " + std::to_string(tip)); }
    void SetMapTip(int32_t tip, const std::string& text) override {
        Log("map " + std::to_string(tip) + " " + text);
    }
    void SetComboTip(const std::string& text) override { Log("combo " + text); }
    void SetShopTip(int32_t tip, const std::string& text) override {
        Log("shop " + std::to_string(tip) + " " + text);
    }
    void SetSkillTreeTip(int32_t tip, const std::string& text) override {
        Log("tree " + std::to_string(tip) + " " + text);
    }

    bool HasHero() override { return hero; }
    // Logged although it is a query, so a test can count how often a frame asks for the chapter.
    int32_t QuestChapter() override {
        Log("chapter");
        return chapter;
    }
    bool HeroEngaged() override { return engaged; }
    // Writes the flight flag even when the answer is false, so the caller's variable always takes
    // this world's value.
    bool TargetIsEnemy(bool& air) override {
        air = inAir;
        return enemyTarget;
    }
    bool AttackerReady() override { return attackerReady; }
    std::string HeroStateName() override { return state; }
    bool HeroKickQuery() override { return kick; }
    bool FirstMissionAllowsAvoid() override { return avoid; }

    void Log(const std::string& line) { log.push_back(line); }
    // Type 3 is one of the menus SetStep accepts, so steps run unless a test changes it.
    int32_t top = 3;
    bool hero = true;
    int32_t chapter = 0;
    bool engaged = false;
    bool enemyTarget = false;
    bool inAir = false;
    bool attackerReady = false;
    std::string state;
    bool kick = false;
    bool avoid = false;
    std::vector<std::string> log;
};

using Log = std::vector<std::string>;

// One row of the table: the completion word before the step, the exact calls expected, and the
// state the manager is left in.
struct StepCase {
    uint32_t step;
    uint32_t flagsBefore;
    Log expected;
    int32_t stepAfter;  // -1: unchanged from the 99 the case starts with
    bool activeAfter;
    uint32_t flagsAfter;
};

// The step table as it is played: what each step does, and which steps
// skip, store nothing, or do nothing.
TEST(TutorialSteps, EachStepDrivesTheWorldAsTabled) {
    // The order inside a row matters. Step 11 saves last, after the panel is hidden, while step 30
    // saves first and then unfreezes. Panel masks are logged in decimal, so "panel 131072" is the
    // mask 0x20000. Rows 2 and 41 with their bit already set expect an empty log and the old step.
    // Row 39 stores its step but stays inactive, since a shop tip does not mark the manager
    // active.
    const StepCase cases[] = {
        {0, 0, {"panel 1 on", "intro hide", "ninth on"}, 0, true, 0},
        {1, 0, {"panel 1 off", "ninth off", "save"}, 1, false, 0x1},
        {2, 0, {"tip TeachReadyFight", "panel 2 on", "freeze 50000", "flag on"}, 2, true, 0},
        {2, 0x2, {}, 99, false, 0x2},
        {3,
         0,
         {"tip TeachReadyFightFinish", "flag off", "unfreeze", "panel 2 off", "save"},
         3,
         false,
         0x2},
        {4, 0, {"tip TeachBattle", "panel 4 on", "freeze 10000000", "flag on"}, 4, true, 0},
        {10, 0, {"tip TeachSwing", "panel 32 on", "flag on"}, 10, true, 0},
        {11,
         0,
         {"tip TeachSwingFinish", "flag off", "panel 32 off", "intro show", "save"},
         11,
         false,
         0x20},
        {12,
         0,
         {"tip TeachSkyReadyFight", "panel 131072 on", "freeze 50000", "flag on"},
         12,
         true,
         0},
        {14, 0, {}, 99, false, 0},
        {15, 0, {}, 99, false, 0},
        {18, 0, {"panel 256 on", "freeze 10000000", "track TUTORIAL_COMPLETE"}, 18, true, 0},
        {20, 0, {"map 1 #3978"}, 20, true, 0},
        {21, 0, {"save", "map 1 "}, 21, false, 0x200},
        {24, 0, {"switches 010 #3979", "hud state 3"}, 99, false, 0},
        {25, 0, {"panel 2048 on", "freeze 10000000", "control off"}, 25, true, 0},
        {30, 0, {"save", "unfreeze", "panel 2048 off"}, 30, false, 0x800},
        {39, 0, {"shop 1 #4150"}, 39, false, 0},
        {41, 0x4000, {}, 99, false, 0x4000},
        {43, 0, {"hud value 2000", "skill tip 13", "panel 64 on", "freeze 10000000"}, 43, true, 0},
        {47, 0, {"tree 2 UI.UI_TUTO_SKILL3"}, 47, false, 0},
        {49, 0, {"tree 3 UI.UI_TUTO_SKILL2"}, 49, false, 0},
        {50, 0, {"save", "tree 3 ", "skill tip 0"}, 50, false, 0x40},
        {53, 0, {"combo Combo Tutorial"}, 53, false, 0},
        {59, 0, {"tree 4 UI.UI_TUTO_SKILL2"}, 59, false, 0},
        {65, 0, {"hud tips 17 1", "hud state 6"}, 65, true, 0},
        {66, 0, {"save"}, 66, false, 0x80000},
        {67, 0, {}, 99, false, 0},
    };
    for (const StepCase& c : cases) {
        RecordingWorld world;
        CTutorialManager tutorial;
        tutorial.SetWorld(&world);
        tutorial.flags = c.flagsBefore;
        // No step stores 99, so finding it afterwards means the call returned before storing its
        // number. The initial -1 is replaced to show that an earlier step survives too.
        tutorial.step = 99;
        tutorial.SetStep(c.step);
        // Comparing the whole vector also catches an extra call or a changed order, not just a
        // missing line.
        EXPECT_EQ(world.log, c.expected) << "step " << c.step;
        EXPECT_EQ(tutorial.GetStep(), c.stepAfter) << "step " << c.step;
        EXPECT_EQ(tutorial.IsActive(), c.activeAfter) << "step " << c.step;
        EXPECT_EQ(tutorial.flags, c.flagsAfter) << "step " << c.step;
    }
}

// Step 3 suits this test because it has no completion check: if it ran at all it would log calls,
// store 3 and set bit 0x2. An untouched log, step and word therefore show that the menu check
// comes before everything else.
TEST(TutorialSteps, AStepIsIgnoredWholeUnlessADrivenMenuIsOnTop) {
    for (const int32_t top : {-1, 0, 2, 5, 8, 12}) {
        RecordingWorld world;
        world.top = top;
        CTutorialManager tutorial;
        tutorial.SetWorld(&world);
        tutorial.SetStep(3);
        EXPECT_TRUE(world.log.empty()) << top;
        EXPECT_EQ(tutorial.GetStep(), -1) << top;
        EXPECT_EQ(tutorial.flags, 0u) << top;
    }
    // The four accepted menu types; the bit 0x2 shows that the step ran to its end.
    for (const int32_t top : {3, 4, 6, 7}) {
        RecordingWorld world;
        world.top = top;
        CTutorialManager tutorial;
        tutorial.SetWorld(&world);
        tutorial.SetStep(3);
        EXPECT_EQ(tutorial.flags, 0x2u) << top;
    }
}

TEST(TutorialFlags, ClearingTakesOnlyTheMasksBitsAndSavesOnlyAChange) {
    RecordingWorld world;
    CTutorialManager tutorial;
    tutorial.SetWorld(&world);
    tutorial.SetFlags(0x1);
    EXPECT_EQ(world.log, Log{"save"});
    // 0x3 on 0x1 clears 0x1 and leaves 0x2 unset.
    tutorial.ClearFlags(0x3);
    EXPECT_EQ(tutorial.flags, 0u);
    EXPECT_EQ(world.log.size(), 2u);
    // Bit 0x4 is not set, so nothing changes and the log stays at two saves.
    tutorial.ClearFlags(0x4);
    EXPECT_EQ(world.log.size(), 2u);
    // Sets 0x10 and 0x20 together and makes the third save. TestFlags then needs just one common
    // bit to answer true.
    tutorial.SetFlags(0x30);
    EXPECT_TRUE(tutorial.TestFlags(0x10));
    EXPECT_FALSE(tutorial.TestFlags(0x40));
    tutorial.ResetFlags();
    EXPECT_EQ(tutorial.flags, 0u);
    EXPECT_EQ(world.log.size(), 3u);  // a reset saves nothing by itself
}

// No world is attached here: saving and loading the word touch only the stream and the flags.
TEST(TutorialFlags, TheWordLoadsOnlyWithAChapterAndASkippedLoadChangesNothing) {
    CTutorialManager tutorial;
    tutorial.flags = 0x123;
    MemStream out(8);
    tutorial.SaveWord(out);
    // A copy of the written bytes, so each case can read the same word from a fresh stream.
    const std::vector<uint8_t> bytes(out.Data(), out.Data() + out.Size());
    struct Case {
        bool chapter;
        bool skipped;
        uint32_t before;
        uint32_t after;
    };
    // In order: the word 0x123 is loaded, a missing chapter turns 7 into 0, and a skipped load
    // keeps 7.
    const Case cases[] = {{true, false, 0, 0x123}, {false, false, 7, 0}, {true, true, 7, 7}};
    for (const Case& c : cases) {
        CTutorialManager loaded;
        loaded.flags = c.before;
        MemStream in(bytes);
        loaded.LoadWord(in, c.chapter, c.skipped);
        EXPECT_EQ(loaded.flags, c.after);
    }
    CTutorialManager shortWord;
    shortWord.flags = 5;
    // Two bytes are too few for an int32, so the read fails and the old 5 becomes 0 instead of
    // staying or being half replaced.
    MemStream empty(std::vector<uint8_t>{1, 2});
    shortWord.LoadWord(empty, true, false);
    EXPECT_EQ(shortWord.flags, 0u);
}

// One manager is carried through the whole chain, with the ending steps set by hand between
// frames. Each ending step clears active and sets its bit, which lets the next Update look at the
// following tip.
TEST(TutorialUpdate, ThePrologueStartsTheFightTipsInOrderOnePerFrame) {
    RecordingWorld world;
    CTutorialManager tutorial;
    tutorial.SetWorld(&world);
    world.engaged = true;
    world.enemyTarget = true;
    tutorial.Update(33);
    EXPECT_EQ(tutorial.GetStep(), 2);
    EXPECT_TRUE(tutorial.IsActive());
    // Ends the first tip and leaves 3 as the current step, which the battle tip requires.
    tutorial.SetStep(3);
    // The battle tip waits for an attack; the kick state needs the query.
    world.state = "ground_fight_enter_kicking_to_end";
    tutorial.Update(33);
    EXPECT_EQ(tutorial.GetStep(), 3);
    world.kick = true;
    tutorial.Update(33);
    EXPECT_EQ(tutorial.GetStep(), 4);
    // Sets bit 0x4, so the battle tip is over and the avoid tip is the next that can start.
    tutorial.SetStep(5);
    world.avoid = true;
    tutorial.Update(33);
    EXPECT_EQ(tutorial.GetStep(), 6);
    tutorial.SetStep(7);
    // The sky tip wants a flying target.
    tutorial.Update(33);
    EXPECT_EQ(tutorial.GetStep(), 7);
    // The hero is still engaged with an enemy from the start of the test, so flight is the one
    // condition that was lacking.
    world.inAir = true;
    tutorial.Update(33);
    EXPECT_EQ(tutorial.GetStep(), 12);
}

TEST(TutorialUpdate, OutsideThePrologueOrWithoutAHeroNoTipStarts) {
    struct Case {
        bool hero;
        int32_t chapter;
    };
    // Chapter 1 is past the prologue and -1 means no quest manager. The last case has the right
    // chapter but no hero, so Update returns before it asks for the chapter.
    for (const Case c : {Case{true, 1}, Case{true, -1}, Case{false, 0}}) {
        RecordingWorld world;
        world.hero = c.hero;
        world.chapter = c.chapter;
        // The fight conditions hold in each case, so only the hero or the chapter can be what
        // stops the tips.
        world.engaged = world.enemyTarget = world.avoid = true;
        CTutorialManager tutorial;
        tutorial.SetWorld(&world);
        tutorial.Update(33);
        EXPECT_EQ(tutorial.GetStep(), -1);
        // The first check ends the frame: the chapter is asked once.
        EXPECT_EQ(world.log.size(), c.hero ? 1u : 0u);
    }
}

}  // namespace
