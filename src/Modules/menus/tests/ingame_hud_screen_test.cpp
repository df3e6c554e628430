// The in-game HUD screen on a movie of the HUD's clips: what loading leaves
// shown and hidden, the controls' table, the saved layout, updates before and
// after "allHudScaled", the control rules as a table over the play's facts,
// the routing of touches, the turning arrows and the scratch area.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "../../ui/tests/compiled_screen.h"
#include "clip_tree_movie.h"
#include "hud_buttons.h"
#include "hud_manager.h"
#include "ingame_hud_screen.h"
#include "ingame_hud_state.h"
#include "kqf/event.h"
#include "param_group_set.h"
#include "screen_source.h"
#include "settings_manager.h"
#include "state_machine.h"
#include "swf_host.h"
#include "system_popups.h"
#include "touch_button.h"
#include "ui/script/host.h"
#include "ui/script_objects/builtin_registry.h"
#include "virtual_pad.h"

namespace {

using cliptree::ClipSpec;
using cliptree::ClipTreeMovie;

// Runs the HUD screen without the game: most tests load it on a clip tree made from the paths
// listed here, set the facts in a TestWorld, call Update or OnEvent, then read back active flags,
// clip visibility and the calls the world recorded. The fixture installs that world before each
// test and unloads the screen before removing it. Control rules run only after SetControlsReady,
// so tests of them call it first. The last tests use the demo's compiled HUD movie instead, served
// from memory through process-wide hooks that each of them must put back.
std::vector<ClipSpec> HudClips() {
    std::vector<ClipSpec> clips;
    for (int32_t i = 0; i < CHudManager::kWidgetCount; ++i) {
        for (const char* clip : {HudWidgetRow(i).clip, HudWidgetRow(i).secondClip}) {
            if (clip != nullptr) {
                clips.push_back({clip, 3, {{1, "show"}, {2, "hide"}}});
            }
        }
    }
    for (const char* path : {"Rbt.Mutual.hitzone",
                             "NextCondition.hitzone",
                             "Rbt.Survey.Icon.hitzone",
                             "Rbt.Manual.Icon.hitzone",
                             "Rbt.Catapult.hitzone",
                             "Rbt.InteractCatapult.Icon.hitzone",
                             "Rbt.CatapultBack.hitzone",
                             "Dpad.move.hitzone",
                             "Rbt.Pull.hitzone",
                             "Rbt.attack.hitzone",
                             "Rbt.jump.hitzone",
                             "Rbt.Near.hitzone",
                             "Rbt.Far.hitzone",
                             "Rbt.Fire.hitzone",
                             "MiniMap.map.MiniMap.hitzone",
                             "Rbt.Counter.hitzone",
                             "Rbt.punsh.Icon.hitzone",
                             "Arrow_Turning.Arrow_Turning0.Arrow_Left",
                             "Arrow_Turning.Arrow_Turning1.Arrow_Left",
                             "Note.IconShop",
                             "Note.MiniTips_New",
                             "Note.IconSkill",
                             "Exclamation",
                             "RateBar",
                             "Point"}) {
        clips.push_back({path, 2, {{0, "normal"}, {1, "show"}}});
    }
    return clips;
}

// Stands in for the game: answers come from fields a test sets, and what the screen asks it to do
// is counted or written down as text.
struct TestWorld final : IIngameHudWorld {
    void Gather(SHudRuleFacts& out) override { out = facts; }
    void PlaySound(const char* name) override { sounds.push_back(name); }
    void OfferTouchToHero(const kqf::CoreEvent&) override { ++heroTouches; }
    int32_t SavedControlScheme() const override { return scheme; }
    bool IsLayoutApplyPending() const override { return apply; }
    // Only type 20 has a saved place. For any other type centre is left untouched, so a control
    // that moves without an entry can be told apart.
    bool FindLayoutEntry(int32_t type, TouchPoint& centre) const override {
        if (type != 20) {
            return false;
        }
        centre = TouchPoint{300, 200};
        return true;
    }
    // Clears the request, which lets a test see that the screen carried the layout through.
    void FinishLayoutApply() override { apply = false; }
    // Differs from the 33 that the tests pass to Update, so a logged time shows which clock it
    // came from.
    int32_t LastFrameTimeMs() const override { return 40; }
    // Zero is a real answer, a clock standing still, so the mark for "not set" has to be negative.
    int32_t MovieFrameTimeMs() const override {
        return movieMs >= 0 ? movieMs : IIngameHudWorld::MovieFrameTimeMs();
    }
    // The key is 32 bits wide here although a touch id has 64; the scratch test counts on the
    // upper half being dropped.
    void BeginScratch(int32_t x, int32_t y, uint32_t key) override {
        scratches.push_back("begin " + std::to_string(x) + "," + std::to_string(y) + " " +
                            std::to_string(key));
    }
    void EndScratch(int32_t x, int32_t y, uint32_t key) override {
        scratches.push_back("end " + std::to_string(x) + "," + std::to_string(y) + " " +
                            std::to_string(key));
    }

    SHudRuleFacts facts;
    // The movie's time; below 0 the movie holder's.
    int32_t movieMs = -1;
    int32_t scheme = 0;
    bool apply = false;
    int32_t heroTouches = 0;
    std::vector<std::string> sounds;
    std::vector<std::string> scratches;
};

// Logs its calls in order and answers a touch with the given flag, logging it either way. It keeps
// a reference to the caller's vector, so that vector must live for as long as the widget is
// updated or touched.
struct LoggingWidget : CHudWidget {
    explicit LoggingWidget(std::vector<std::string>& log, bool takes) : log(log), takes(takes) {}
    void Update(int32_t ms) override { log.push_back("update " + std::to_string(ms)); }
    bool OnTouch(const kqf::CoreEvent&) override {
        log.push_back("touch");
        return takes;
    }
    std::vector<std::string>& log;
    bool takes;
};

// Fields not named here are zero. Events of one finger must share an id, so the default 7 ties a
// test's began and ended events together.
kqf::TouchEvent Touch(uint16_t type, int16_t x, int16_t y, int64_t id = 7) {
    kqf::TouchEvent touch{};
    touch.type = type;
    touch.touchId = id;
    touch.position = kqf::PackPosition(x, y);
    return touch;
}

// A hero on foot, able to do everything, with enemies about.
SHudRuleFacts PlayingHero() {
    // The status keeps its default, which is not combat; a test that wants a fight sets
    // kHudStatusInCombat on top.
    SHudRuleFacts f;
    f.hero = true;
    f.health = 100.0f;
    f.abilities = kHudAbilityCameraDrag | kHudAbilityMove | kHudAbilityJump | kHudAbilityAttack;
    f.engagedEnemies = true;
    f.firstMissionCondition = true;
    return f;
}

class IngameHudScreenTest : public ::testing::Test {
protected:
    void SetUp() override { CIngameHudScreen::SetWorld(&world); }
    void TearDown() override {
        // Unloading comes before the world is taken away, so the screen still has one while it
        // lets go of its clips.
        screen.Unload();
        CIngameHudScreen::SetWorld(nullptr);
    }
    // Reads every control without a null check, so it may be called only between LoadOn and
    // Unload.
    std::set<int32_t> ActiveControls() {
        std::set<int32_t> on;
        for (int32_t i = 0; i < CIngameHudScreen::kControlCount; ++i) {
            if (screen.GetControl(i)->active) {
                on.insert(i);
            }
        }
        return on;
    }

    TestWorld world;
    ClipTreeMovie hud{HudClips()};
    // The screen is never handed this manager; loading has to find it by itself and give it the
    // movie, which the first test checks.
    CHudManager widgets;
    // Declared last so that it is destroyed first, while the widgets, the movie and the world
    // still exist.
    CIngameHudScreen screen{nullptr};
};

TEST_F(IngameHudScreenTest, LoadingBuildsTheControlsWidgetsAndHidesItsClips) {
    // Shown by hand first, so the check below proves that loading hides it.
    hud.At("Skip").setVisible(true);
    screen.LoadOn(&hud.movie);
    // A control's type equals its index except for the six plain buttons 2, 3, 5, 6, 7 and 18,
    // which share type 20.
    const int32_t types[CIngameHudScreen::kControlCount] = {0,  1,  20, 20, 4,  20, 20, 20, 8,  9,
                                                            10, 11, 12, 13, 14, 15, 16, 17, 20, 19};
    for (int32_t i = 0; i < CIngameHudScreen::kControlCount; ++i) {
        ASSERT_NE(screen.GetControl(i), nullptr) << i;
        EXPECT_EQ(screen.GetControl(i)->GetType(), types[i]) << i;
        EXPECT_FALSE(screen.GetControl(i)->active) << i;
    }
    // One below the range, the first index past its end, and the extreme negative value must all
    // give null.
    for (int32_t index : {-1, 20, INT32_MIN}) {
        EXPECT_EQ(screen.GetControl(index), nullptr) << index;
    }
    // The type number alone doesn't prove the class, so the controls with behaviour of their own
    // are also checked by cast.
    auto* pad = dynamic_cast<CVirtualPad*>(screen.GetControl(8));
    ASSERT_NE(pad, nullptr);
    EXPECT_FALSE(pad->showBaseWhenIdle);
    EXPECT_NE(dynamic_cast<CJumpTouchButton*>(screen.GetControl(11)), nullptr);
    EXPECT_NE(dynamic_cast<CCounterButton*>(screen.GetControl(16)), nullptr);
    // The tap area covers the screen.
    EXPECT_EQ(screen.GetControl(4)->right - screen.GetControl(4)->left, 1136);
    for (const char* hidden :
         {"Skip", "NextCondition", "Note.IconShop", "RateBar", "BossBloodBud", "Rbt.jump", "Dpad",
          "Arrow_Turning.Arrow_Turning0", "Arrow_Turning.Arrow_Turning1",
          "Arrow_Turning.Arrow_Turning0.Arrow_Left", "MiniMap.map"}) {
        EXPECT_FALSE(hud.Visible(hidden)) << hidden;
    }
    // The arrows' parent stays shown while both arrows are hidden, so turning one on takes only
    // that arrow's clip.
    EXPECT_TRUE(hud.Visible("Arrow_Turning"));
    // The counter button shows its root again when it binds.
    EXPECT_TRUE(hud.Visible("Rbt.Counter"));
    EXPECT_FALSE(screen.GetMiniMap()->IsActive());
    EXPECT_EQ(widgets.GetMovie(), &hud.movie);
    ASSERT_NE(widgets.GetWidget(73), nullptr);
    // Unloading empties both the manager's widgets and the screen's controls. TearDown unloads
    // once more, so a second call must do no harm.
    screen.Unload();
    EXPECT_EQ(widgets.GetWidget(0), nullptr);
    EXPECT_EQ(screen.GetControl(0), nullptr);
}

TEST_F(IngameHudScreenTest, TheSixPlainButtonsShareOneSavedCentre) {
    screen.LoadOn(&hud.movie);
    // The layout is looked up by type, so the single entry for type 20 moves six buttons.
    // SetControlsReady has not been called: a saved layout is applied even while the control rules
    // still wait.
    world.apply = true;
    screen.Update(33);
    EXPECT_FALSE(world.apply);
    for (int32_t i : {2, 3, 5, 6, 7, 18}) {
        EXPECT_EQ(screen.GetControl(i)->centre.x, 300) << i;
        EXPECT_EQ(screen.GetControl(i)->centre.y, 200) << i;
    }
    // Type 10 has no saved entry, so this control keeps the place it was loaded with.
    EXPECT_NE(screen.GetControl(10)->centre.x, 300);
}

TEST_F(IngameHudScreenTest, NothingIsRuledOrUpdatedBeforeTheMovieIsScaled) {
    screen.LoadOn(&hud.movie);
    std::vector<std::string> log;
    // Takes the place of the widget loading put in slot 0. It is shown next, so that being hidden
    // can't be the reason its log stays empty.
    widgets.InstallWidget(0, std::make_unique<LoggingWidget>(log, true));
    widgets.GetWidget(0)->Show();
    world.facts = PlayingHero();
    screen.Update(33);
    EXPECT_TRUE(ActiveControls().empty());
    EXPECT_TRUE(log.empty());
    kqf::TouchEvent touch = Touch(kqf::IET_TOUCHPAD_BEGAN, 100, 100);
    // Touches are not held back as updates are: the shown widget logs this one, and the hero is
    // offered it too.
    EXPECT_TRUE(screen.OnEvent(touch));
    EXPECT_EQ(world.heroTouches, 1);
    screen.SetControlsReady();
    screen.Update(33);
    // The widgets run on the application's frame time, not the screen's.
    EXPECT_EQ(log, (std::vector<std::string>{"touch", "update 40"}));
    EXPECT_EQ(ActiveControls(), (std::set<int32_t>{8, 10, 11, 15, 19}));
    EXPECT_TRUE(screen.GetMiniMap()->IsActive());
    EXPECT_TRUE(hud.Visible("MiniMap.map"));
}

TEST_F(IngameHudScreenTest, TheControlRulesFollowThePlay) {
    // The adjusters capture nothing, so they convert to plain function pointers. Each one changes
    // a fresh PlayingHero, which makes the first row the baseline for the others.
    struct Row {
        const char* name;
        void (*adjust)(SHudRuleFacts&);
        std::set<int32_t> active;
    };
    // Combat trades 10 and 11 for 12 and 13 and adds 16. A fade or another camera takes away only
    // 15, an interaction adds 0 and a manual target adds 3. Control 19 outlasts even the hero's
    // death, but not a dialog, a cut-scene, the tutorial step or a missing hero.
    const Row rows[] = {
        {"on foot", [](SHudRuleFacts&) {}, {8, 10, 11, 15, 19}},
        {"fighting",
         [](SHudRuleFacts& f) { f.status = kHudStatusInCombat; },
         {8, 12, 13, 15, 16, 19}},
        {"fighting without the first mission",
         [](SHudRuleFacts& f) {
             // Without the first mission's condition only 16 drops out of the combat set.
             f.status = kHudStatusInCombat;
             f.firstMissionCondition = false;
         },
         {8, 12, 13, 15, 19}},
        {"fighting while the tips speak",
         [](SHudRuleFacts& f) {
             // Tips leave 12 as the one combat button; the pad, 8, goes as well.
             f.status = kHudStatusInCombat;
             f.tips = true;
         },
         {12, 19}},
        {"fighting under a dialog",
         [](SHudRuleFacts& f) {
             // A dialog clears the whole set, the camera drag area included.
             f.status = kHudStatusInCombat;
             f.dialogOpen = true;
         },
         {}},
        {"a cut-scene",
         [](SHudRuleFacts& f) {
             f.status = kHudStatusInCombat;
             f.cutscene = true;
         },
         {}},
        {"the boss on its first stage",
         [](SHudRuleFacts& f) {
             // Compared with plain combat, 12 and 16 go while 13 stays.
             f.status = kHudStatusInCombat;
             f.target = true;
             f.targetType = 40013;
             f.encounterMode = 1;
         },
         {8, 13, 15, 19}},
        {"a target high in the air",
         [](SHudRuleFacts& f) {
             // Other facts lead to the same set as the boss row: 12 and 16 go.
             f.status = kHudStatusInCombat;
             f.target = true;
             f.targetType = 40022;
             f.targetHeight = 150.0f;
             f.targetCombatant = true;
             f.targetInAir = true;
         },
         {8, 13, 15, 19}},
        {"the second control scheme",
         [](SHudRuleFacts& f) {
             // The scheme comes from the gathered facts; the world's own scheme field stays 0
             // here. Under it 12 and 13 go but 16 stays.
             f.status = kHudStatusInCombat;
             f.savedScheme = 1;
         },
         {8, 15, 16, 19}},
        {"a dead hero", [](SHudRuleFacts& f) { f.health = 0.0f; }, {19}},
        {"the tutorial's step 35",
         [](SHudRuleFacts& f) {
             // The step overrides the usual rules and leaves 10 and 15, without even the pad or
             // the camera drag area.
             f.tutorial = true;
             f.tutorialStep = 35;
         },
         {10, 15}},
        {"a fade", [](SHudRuleFacts& f) { f.fadeRunning = true; }, {8, 10, 11, 19}},
        {"another camera", [](SHudRuleFacts& f) { f.playerCameraActive = false; }, {8, 10, 11, 19}},
        {"an interaction",
         [](SHudRuleFacts& f) { f.status = kHudStatusInteraction; },
         {0, 8, 10, 11, 15, 19}},
        {"a manual interaction target",
         [](SHudRuleFacts& f) { f.manualTarget = 12; },
         {3, 8, 10, 11, 15, 19}},
        {"no hero", [](SHudRuleFacts& f) { f = SHudRuleFacts(); }, {}},
    };
    screen.LoadOn(&hud.movie);
    screen.SetControlsReady();
    for (const Row& row : rows) {
        // Clears what the row before left active, so each row is judged on a single update from an
        // empty set.
        screen.HideAllControls();
        world.facts = PlayingHero();
        row.adjust(world.facts);
        screen.Update(33);
        EXPECT_EQ(ActiveControls(), row.active) << row.name;
    }
    // An interaction brings the active control in with its sound.
    EXPECT_NE(std::find(world.sounds.begin(), world.sounds.end(), "ev_sfx_ui_interaction"),
              world.sounds.end());
}

TEST_F(IngameHudScreenTest, ACutSceneShowsTheSkipButtonOnlyWhenItMaySkip) {
    screen.LoadOn(&hud.movie);
    screen.SetControlsReady();
    // Shown beforehand, so the check after the update proves that the cut-scene hides it.
    widgets.GetWidget(65)->Show();
    world.facts = PlayingHero();
    // Whether the scene may be skipped is left at its default, and the first check relies on that
    // default being yes.
    world.facts.cutscene = true;
    screen.Update(33);
    EXPECT_TRUE(widgets.GetWidget(66)->IsVisible());
    EXPECT_FALSE(widgets.GetWidget(65)->IsVisible());
    EXPECT_FALSE(hud.Visible("Note"));
    EXPECT_FALSE(hud.Visible("MiniMap.SkillState"));
    world.facts.cutsceneSkippable = false;
    screen.Update(33);
    EXPECT_FALSE(widgets.GetWidget(66)->IsVisible());
    world.facts.cutscene = false;
    // The update before has already hidden this widget. Showing it again makes the next check
    // prove that it is also hidden when no cut-scene runs.
    widgets.GetWidget(66)->Show();
    screen.Update(33);
    EXPECT_FALSE(widgets.GetWidget(66)->IsVisible());
    EXPECT_TRUE(hud.Visible("Note"));
    EXPECT_TRUE(hud.Visible("MiniMap.SkillState"));
    // Speaking tips hide the coin counter and the notes.
    widgets.GetWidget(10)->Show();
    world.facts.tips = true;
    screen.Update(33);
    EXPECT_FALSE(widgets.GetWidget(10)->IsVisible());
    EXPECT_FALSE(hud.Visible("Note"));
}

TEST_F(IngameHudScreenTest, UnderADialogAWidgetStillTakesATouchButNoControlDoes) {
    screen.LoadOn(&hud.movie);
    screen.SetControlsReady();
    world.facts = PlayingHero();
    screen.Update(33);
    // The camera drag area takes any touch while active.
    kqf::TouchEvent touch = Touch(kqf::IET_TOUCHPAD_BEGAN, 600, 300);
    EXPECT_TRUE(screen.OnEvent(touch));
    kqf::TouchEvent up = Touch(kqf::IET_TOUCHPAD_ENDED, 600, 300);
    // Lifts the finger, so no control still holds it when the dialog opens.
    screen.OnEvent(up);
    // No Update follows before the next touch, so the refusal has to come from OnEvent reading the
    // facts anew, not from controls switched off by an update.
    world.facts.dialogOpen = true;
    EXPECT_FALSE(screen.OnEvent(touch));
    std::vector<std::string> log;
    // The same touch that was just refused is taken once a shown widget wants it, so widgets are
    // asked even under a dialog.
    widgets.InstallWidget(3, std::make_unique<LoggingWidget>(log, true));
    widgets.GetWidget(3)->Show();
    EXPECT_TRUE(screen.OnEvent(touch));
    EXPECT_EQ(log, (std::vector<std::string>{"touch"}));
}

TEST_F(IngameHudScreenTest, AFingerDraggedOffJumpPressesTheCameraDragArea) {
    screen.LoadOn(&hud.movie);
    screen.SetControlsReady();
    world.facts = PlayingHero();
    screen.Update(33);
    ASSERT_TRUE(screen.GetControl(11)->active);
    // Only the jump button's enlarged area covers (10, 10).
    kqf::TouchEvent down = Touch(kqf::IET_TOUCHPAD_BEGAN, 10, 10, 4);
    EXPECT_TRUE(screen.OnEvent(down));
    EXPECT_TRUE(screen.GetControl(11)->held);
    // This one move does both halves of the handover: it leaves the jump button's area, which
    // releases the button, and presses control 19 with the same finger id, 4. No second began
    // event is needed.
    kqf::TouchEvent drag = Touch(kqf::IET_TOUCHPAD_MOVED, 60, 60, 4);
    EXPECT_TRUE(screen.OnEvent(drag));
    EXPECT_FALSE(screen.GetControl(11)->held);
    EXPECT_TRUE(screen.GetControl(19)->held);
    EXPECT_EQ(screen.GetControl(19)->touchId, 4);
}

TEST_F(IngameHudScreenTest, TheTurningArrowsStandAtAFifthOfTheScreen) {
    screen.LoadOn(&hud.movie);
    screen.SetControlsReady();
    // Enabling and choosing a mode are separate steps; the clips are checked only after an Update
    // has followed both.
    screen.EnableTurningArrows();
    screen.SetTurningArrowMode(2);
    screen.Update(33);
    // Mode 2 puts the arrows at four fifths of the width: 1136 * 4 / 5 is 908.8, cut to 908. The
    // height is half of 640.
    EXPECT_FLOAT_EQ(hud.At("Arrow_Turning").getPosition().x, 908.0f);
    EXPECT_FLOAT_EQ(hud.At("Arrow_Turning").getPosition().y, 320.0f);
    EXPECT_TRUE(hud.Visible("Arrow_Turning.Arrow_Turning1"));
    EXPECT_FALSE(hud.Visible("Arrow_Turning.Arrow_Turning0"));
    // Mode 1 uses the other side, 1136 / 5 = 227.2 cut to 227, and the other arrow clip.
    screen.SetTurningArrowMode(1);
    screen.Update(33);
    EXPECT_FLOAT_EQ(hud.At("Arrow_Turning").getPosition().x, 227.0f);
    EXPECT_TRUE(hud.Visible("Arrow_Turning.Arrow_Turning0"));
    // Turning the arrows off also sets the mode back to 0, so enabling them again needs a new
    // mode.
    screen.DisableTurningArrows();
    screen.Update(33);
    EXPECT_EQ(screen.GetTurningArrowMode(), 0);
    EXPECT_FALSE(hud.Visible("Arrow_Turning.Arrow_Turning0"));
    // Notes by kind; other kinds change nothing.
    screen.SetNoteVisible(3, true);
    EXPECT_TRUE(hud.Visible("Exclamation"));
    screen.SetNoteVisible(1, true);
    EXPECT_TRUE(hud.Visible("Note.MiniTips_New"));
    // Hiding with an unknown kind is the telling case: if it fell through to a known note,
    // "Exclamation" would go out.
    screen.SetNoteVisible(9, false);
    EXPECT_TRUE(hud.Visible("Exclamation"));
}

TEST_F(IngameHudScreenTest, TheScratchAreaIsTheLowerRightQuarterWhileTheHeroFights) {
    screen.LoadOn(&hud.movie);
    // The left edge is half of 1136, but the top, 428, lies below the middle of the screen at 320.
    // The area exists right after loading, without SetControlsReady or an Update.
    const CControlBtn& area = screen.GetScratchPoint()->Area();
    EXPECT_EQ(area.left, 568);
    EXPECT_EQ(area.top, 428);
    EXPECT_EQ(area.right, 1136);
    EXPECT_EQ(area.bottom, 640);
    // The far corner itself counts as inside. The id needs 33 bits, and its lower 32 bits are the
    // 5 recorded below.
    kqf::TouchEvent corner = Touch(kqf::IET_TOUCHPAD_BEGAN, 1136, 640, 0x100000005);
    world.facts = PlayingHero();
    screen.OnEvent(corner);
    EXPECT_TRUE(world.scratches.empty());
    // The same touch now starts a scratch with no Update between, so the status is read when the
    // event arrives.
    world.facts.status = kHudStatusInCombat;
    screen.OnEvent(corner);
    // x is 560, left of the area's edge at 568, so this end is not passed on. The next one, at
    // (600, 500), is inside and is.
    kqf::TouchEvent outside = Touch(kqf::IET_TOUCHPAD_ENDED, 560, 500, 0x100000005);
    screen.OnEvent(outside);
    kqf::TouchEvent inside = Touch(kqf::IET_TOUCHPAD_ENDED, 600, 500, 0x100000005);
    screen.OnEvent(inside);
    EXPECT_EQ(world.scratches, (std::vector<std::string>{"begin 1136,640 5", "end 600,500 5"}));
    // The clip stands where the scratch began; the end at 600 did not move it.
    EXPECT_FLOAT_EQ(hud.At("Point").getPosition().x, 1136.0f);
}

TEST(IngameHudCutScenes, OnlyTheTextTrueKeepsACutSceneFromBeingSkipped) {
    // With no settings manager made here yet, a cut-scene counts as skippable.
    EXPECT_TRUE(IsCutSceneSkippable("demo_crate"));
    // Existing is enough for this manager to be found; it is not passed to the function.
    CSettingsManager settings;
    auto config = std::make_unique<CParamGroupSet>();
    CParamBlock& skip = config->GetOrCreateGroup("CutSceneSkipState");
    // Only the lower-case string "true" blocks skipping. The upper-case text and the boolean set
    // below do not, though both look like a yes.
    skip.SetString(FixedString128("intro"), "true");
    skip.SetString(FixedString128("outro"), "false");
    skip.SetString(FixedString128("loud"), "TRUE");
    skip.SetBool(FixedString128("flag"), true);
    settings.AdoptTable("CutSceneConfig", std::move(config));
    struct Case {
        const char* name;
        bool skippable;
    };
    // A name without an entry and a null name both fall back to skippable.
    for (const Case& c : {Case{"intro", false}, Case{"outro", true}, Case{"loud", true},
                          Case{"flag", true}, Case{"missing", true}, Case{nullptr, true}}) {
        EXPECT_EQ(IsCutSceneSkippable(c.name), c.skippable) << (c.name ? c.name : "null");
    }
}

// Global because the file openers capture nothing and can reach the bytes only this way. It stays
// empty until a compile succeeds.
std::vector<uint8_t> gDemoHud;

// Compiles the demo's HUD screen source into the movie the host opens as
// "Iphone5_Ingame.xxx"; false with the compiler's error. The source is
// compiled by the first caller only; later ones get the same answer.
bool CompileDemoHud(kqtools::ScreenMovie& source, std::string& error) {
    const uitest::CompiledScreen& screen =
        uitest::CompileScreenOnce(KQ_SCREEN_SOURCE_DIR, "Iphone5_Ingame", {KQ_SCREEN_PICTURE_DIR});
    // Both are filled even when compiling failed, so the caller has an error text to print.
    source = screen.source;
    error = screen.error;
    if (!screen.ok) {
        return false;
    }
    gDemoHud = screen.bytes;
    return true;
}

// Sets the file opener and the movie environment for the whole process. A caller has to reset both
// at its end, or later tests would go on getting this movie, stage size and clock.
void ServeDemoHud() {
    CSwfHost::SetFileOpener(
        [](const char* path, const char*, void*) -> swf::HostFile* {
            // Compares the text, not the pointers; any other path gets null, as for a file that
            // isn't there.
            return std::string(path) == "Iphone5_Ingame.xxx" ? swf::openMemoryFile(gDemoHud)
                                                             : nullptr;
        },
        nullptr);
    CSwfMovie::Environment environment;
    environment.screenSize = [](int32_t& w, int32_t& h) {
        w = 1136;
        h = 640;
    };
    environment.frameTimeMs = [] { return 33; };
    CSwfMovie::SetEnvironment(environment);
}

// The movie's first frame says it has scaled while the state loads it; the
// state is the first menu to enter, so nothing has registered the command
// natives before.
TEST(IngameHudDemoMovie, TheFirstMenuToEnterHearsItsMovieScale) {
    kqtools::ScreenMovie source;
    std::string error;
    ASSERT_TRUE(CompileDemoHud(source, error)) << error;
    ServeDemoHud();
    // Earlier tests in the same process may have left the native registered, and with it in place
    // the case described above would not be tested.
    swf::removeBuiltinMethod(0, "FScommand");
    kqf::EventManager events;
    // The manager is a local of this test, so the pointer is cleared again before it goes out of
    // scope.
    CMenuBase::SetEventManager(&events);
    const bool hadPopups = CSystemPopupManager::GetInstance() != nullptr;
    // Handed to the state machine and not deleted here; the pointer is used only until
    // DestroyGlobal.
    auto* state = new hud::CIngameHudMenu();
    CStateMachine::GetGlobal().PushState(state);
    // A pushed state is entered by the machine's update, so one is needed before the screen can be
    // asked for. With 0 milliseconds passed, readiness has to come from loading itself.
    CStateMachine::GetGlobal().Update(0);
    ASSERT_NE(state->GetHudScreen(), nullptr);
    EXPECT_TRUE(state->GetHudScreen()->AreControlsReady());
    // The machine goes while the event manager, the environment and the opener are still in place,
    // since tearing down the menu may need them.
    CStateMachine::DestroyGlobal();
    CMenuBase::SetEventManager(nullptr);
    // The first menu made the popup manager; the next suite expects none.
    if (!hadPopups) {
        delete CSystemPopupManager::GetInstance();
    }
    CSwfMovie::SetEnvironment(CSwfMovie::Environment());
    CSwfHost::SetFileOpener(nullptr, nullptr);
}

TEST(IngameHudDemoMovie, EveryWidgetAndControlFindsItsClipsOnTheStage) {
    kqtools::ScreenMovie source;
    std::string error;
    ASSERT_TRUE(CompileDemoHud(source, error)) << error;
    EXPECT_NE(source.movieSource.find("name=\"NA_FineWords.png\""), std::string::npos);
    EXPECT_NE(source.movieSource.find("name=\"NA_Map.png\""), std::string::npos);
    CSwfHost::SetFileOpener(
        [](const char* path, const char*, void*) -> swf::HostFile* {
            return std::string(path) == "Iphone5_Ingame.xxx" ? swf::openMemoryFile(gDemoHud)
                                                             : nullptr;
        },
        nullptr);
    CSwfMovie::Environment environment;
    environment.screenSize = [](int32_t& w, int32_t& h) {
        w = 1136;
        h = 640;
    };
    environment.frameTimeMs = [] { return 33; };
    CSwfMovie::SetEnvironment(environment);
    {
        // These objects live in an inner block, so they are gone before the environment and the
        // opener are reset below.
        CSwfMovie movie;
        // The movie is asked for as ".swf" while the opener answers only to ".xxx", so loading
        // works only because the host changes the ending.
        ASSERT_TRUE(movie.Load("Iphone5_Ingame.swf"));
        CHudManager widgets;
        CIngameHudScreen screen(nullptr);
        screen.LoadOn(&movie);
        for (int32_t i = 0; i < CHudManager::kWidgetCount; ++i) {
            // The mail notifier and the photo widget bind only their
            // panels, so the movie is asked for the row's clip itself.
            if (HudWidgetRow(i).clip != nullptr) {
                EXPECT_TRUE(movie.FindCharacter(HudWidgetRow(i).clip).isValid()) << i;
            }
        }
        for (int32_t i = 0; i < CIngameHudScreen::kControlCount; ++i) {
            // Controls of other classes have no hit zone to ask for and are passed over by the
            // cast.
            if (auto* button = dynamic_cast<CTouchButton*>(screen.GetControl(i))) {
                // Control 17 is left out, so this loop says nothing about its hit zone.
                if (i == 17) {
                    continue;
                }
                EXPECT_TRUE(button->HitZone().isValid()) << i;
            }
        }
        // Most places follow a grid of 128 pixels: 688, 816 and 944 across, 304, 432 and 560 down.
        // The pad, 8, and control 14 stand off it.
        struct Centre {
            int32_t control;
            int32_t x, y;
        };
        // The attack and near-attack buttons share a place, as do the jump
        // and far-attack buttons: each pair is never active together.
        for (const Centre& c :
             {Centre{8, 160, 512}, Centre{10, 944, 560}, Centre{11, 816, 560}, Centre{12, 944, 560},
              Centre{13, 816, 560}, Centre{16, 944, 432}, Centre{5, 816, 432}, Centre{7, 688, 432},
              Centre{9, 944, 304}, Centre{14, 1070, 432}}) {
            EXPECT_EQ(screen.GetControl(c.control)->centre.x, c.x) << c.control;
            EXPECT_EQ(screen.GetControl(c.control)->centre.y, c.y) << c.control;
        }
        // Every control's clip and hit zone lie on the 1136 x 640 stage the
        // HUD is shown on, so no button is drawn or touched below the picture.
        for (int32_t i = 0; i < CIngameHudScreen::kControlCount; ++i) {
            auto* button = dynamic_cast<CTouchButton*>(screen.GetControl(i));
            // Missing hit zones were reported by the loop above, for all but 17, so they are only
            // skipped here.
            if (button == nullptr || !button->HitZone().isValid()) {
                continue;
            }
            swf::Rect bounds;
            // World bounds include the transforms of all parent clips, so they can be compared
            // with the stage directly.
            button->HitZone().getWorldBounds(bounds);
            EXPECT_GE(bounds.xMin, 0.0f) << i;
            EXPECT_GE(bounds.yMin, 0.0f) << i;
            EXPECT_LE(bounds.xMax, 1136.0f) << i;
            EXPECT_LE(bounds.yMax, 640.0f) << i;
        }
        // The screen lets go of its clips before the movie that holds them is unloaded.
        screen.Unload();
        movie.Unload();
    }
    CSwfMovie::SetEnvironment(CSwfMovie::Environment());
    CSwfHost::SetFileOpener(nullptr, nullptr);
}

// A panel hidden while the world's clock stands still (the movie holder's
// frame time is 0, as under a tutorial tip's freeze) plays its hide on the
// time the game gives the HUD movie: with none it would stay drawn.
TEST(IngameHudDemoMovie, APanelHiddenUnderAFrozenWorldLeavesTheScreen) {
    kqtools::ScreenMovie source;
    std::string error;
    ASSERT_TRUE(CompileDemoHud(source, error)) << error;
    ServeDemoHud();
    // Differs from the environment ServeDemoHud set only in its frame time of 0. It is installed
    // after LoadOn, so loading still runs on 33 milliseconds a frame.
    CSwfMovie::Environment frozen;
    frozen.screenSize = [](int32_t& w, int32_t& h) {
        w = 1136;
        h = 640;
    };
    frozen.frameTimeMs = [] { return 0; };
    TestWorld world;
    CIngameHudScreen::SetWorld(&world);
    {
        CSwfMovie movie;
        ASSERT_TRUE(movie.Load("Iphone5_Ingame.swf"));
        CHudManager widgets;
        CIngameHudScreen screen(nullptr);
        screen.LoadOn(&movie);
        CSwfMovie::SetEnvironment(frozen);
        CHudWidget* prompt = widgets.GetWidget(72);
        ASSERT_NE(prompt, nullptr);
        swf::CharacterHandle clip = movie.FindCharacter("PurchasePop");
        ASSERT_TRUE(clip.isValid());
        // From here each update gives the movie 33 milliseconds although Update is passed 0 and
        // the environment's clock stands still, so five updates make 165.
        world.movieMs = 33;
        prompt->Show();
        for (int32_t i = 0; i < 5; ++i) {
            screen.Update(0);
        }
        EXPECT_TRUE(clip.isVisible());
        prompt->Hide();
        // The counter-check: with no movie time the hide makes no progress, and the clip is still
        // drawn after five updates.
        world.movieMs = 0;
        for (int32_t i = 0; i < 5; ++i) {
            screen.Update(0);
        }
        EXPECT_TRUE(clip.isVisible());
        // Nothing but the movie's time changes, and the hide begun earlier now plays to its end
        // without a second call to Hide.
        world.movieMs = 33;
        for (int32_t i = 0; i < 5; ++i) {
            screen.Update(0);
        }
        EXPECT_FALSE(clip.isVisible());
        screen.Unload();
        movie.Unload();
    }
    // The world is a local of this test, so the screen class must forget it before it is
    // destroyed.
    CIngameHudScreen::SetWorld(nullptr);
    CSwfMovie::SetEnvironment(CSwfMovie::Environment());
    CSwfHost::SetFileOpener(nullptr, nullptr);
}

}  // namespace
