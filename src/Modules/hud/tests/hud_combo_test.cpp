// The combo counters on a movie of their clips: the 2200 ms clock and what
// stops it, double counting in the super state with the hero's best and
// last values, the hit burst's digits, the super highlights, and the bonus
// panel's digits, text, coin sound and lifetime.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clip_tree_movie.h"
#include "hud_combo.h"
#include "hud_countdown.h"
#include "hud_manager.h"
#include "hud_super_gauge.h"

namespace {

using cliptree::ClipSpec;
using cliptree::ClipTreeMovie;

// Feeds hits, super states and bonuses to the combo counter and the bonus panel, with the hero and
// the sound player replaced by hooks over the globals below. A hit enters through AddHits, which
// asks the hero about the super state and writes the last and best counts back. Time passes
// through manager.Update alone, so the lifetimes can be checked to a single step. The hooks are
// shared by the whole process, so the fixture installs them before the widgets are made and clears
// them after the widgets are gone.
bool gComboSuper = false;
int32_t gBestCombo = 0;
int32_t gLastCombo = 0;
// Names in the order played, so a comparison with the whole vector also catches an extra sound.
std::vector<std::string> gComboSounds;

// Tests compare these frame numbers directly: 1 means a clip was sent to "show", 2 to "hide".
const std::vector<std::pair<int32_t, std::string>> kComboPanel = {{1, "show"}, {2, "hide"}};

// Paths are dotted from the root clip. Digit clips get ten frames, one per digit, and Combo2 gets
// 70 so that frame 65, where the coin sound plays, can be reached.
std::vector<ClipSpec> ComboClips() {
    std::vector<ClipSpec> clips = {
        {"Combo", 3, kComboPanel},          {"Combo.ComboX10", 4, {}},
        {"Combo.Combo_x2", 3, kComboPanel}, {"Combo.HighLight", 3, kComboPanel},
        {"Combo.HighLight_1", 1, {}},       {"Combo.HighLight_2", 3, kComboPanel},
        {"Combo.Combo_All", 1, {}},         {"Combo.ComboFire", 1, {}},
        {"PromptEnr", 3, kComboPanel},      {"Combo2", 70, kComboPanel},
        {"Combo2._txt._txt", 1, {}},
    };
    for (const char* layer : {"comboX", "comboX_1"}) {
        for (const char* digit : {"txt_0", "txt_1"}) {
            clips.push_back({std::string("Combo.ComboX10.") + layer + "." + digit, 10, {}});
        }
    }
    // The number in the name is the power of ten: clip 0 holds the ones and clip 2 the hundreds.
    for (int32_t i = 0; i < 3; ++i) {
        clips.push_back({"Combo2.Combo_All.combo_Num_" + std::to_string(i) + ".Hit_1", 10, {}});
    }
    return clips;
}

class HudComboTest : public ::testing::Test {
protected:
    // The globals outlive a test, so they are reset first. The best combo starts at 4, which a
    // count of 3 leaves alone and a count of 9 beats.
    void SetUp() override {
        gComboSuper = false;
        gBestCombo = 4;
        gLastCombo = 0;
        gComboSounds.clear();
        HudComboHero hero;
        // Reads the global at the time of the call, so a test can switch the super state in the
        // middle of a combo.
        hero.inSuperState = [] { return gComboSuper; };
        hero.bestCombo = [] { return gBestCombo; };
        hero.setBestCombo = [](int32_t count) { gBestCombo = count; };
        hero.setLastCombo = [](int32_t count) { gLastCombo = count; };
        SetHudComboHero(hero);
        HudSoundHooks sounds;
        sounds.play = [](const char* name) { gComboSounds.push_back(name); };
        SetHudSoundHooks(sounds);
        manager.CreateWidgets(&hud.movie);
        combo = dynamic_cast<CHudComboWidget*>(manager.GetWidget(0));
        bonus = dynamic_cast<CHudComboBonusWidget*>(manager.GetWidget(62));
        ASSERT_NE(combo, nullptr);
        ASSERT_NE(bonus, nullptr);
    }
    // The widgets are destroyed with the hooks still in place; default hooks then keep later tests
    // from writing to these globals.
    void TearDown() override {
        manager.DestroyWidgets();
        SetHudComboHero(HudComboHero());
        SetHudSoundHooks(HudSoundHooks());
    }
    void Frames(int32_t count, int32_t ms) {
        for (int32_t i = 0; i < count; ++i) {
            manager.Update(ms);
        }
    }

    ClipTreeMovie hud{ComboClips()};
    CHudManager manager;
    CHudComboWidget* combo = nullptr;
    CHudComboBonusWidget* bonus = nullptr;
};

TEST_F(HudComboTest, HitsCountForTheHeroAndTheClockEndsTheComboAfter2200Ms) {
    EXPECT_FALSE(combo->IsVisible());
    EXPECT_FALSE(hud.Visible("Combo.ComboFire"));
    combo->AddHits(2);
    EXPECT_TRUE(combo->IsVisible());
    EXPECT_TRUE(hud.Visible("Combo.Combo_All"));
    EXPECT_FALSE(hud.Visible("Combo.Combo_x2"));
    combo->AddHits(1);
    EXPECT_EQ(combo->GetCount(), 3);
    // The last count is written after every hit, while the best one changes only when beaten.
    EXPECT_EQ(gLastCombo, 3);
    EXPECT_EQ(gBestCombo, 4);  // still the better one
    // In the super state a 3-hit attack adds 6 and lights the highlight.
    gComboSuper = true;
    // 3 + 2 * 3 = 9.
    combo->AddHits(3);
    EXPECT_EQ(combo->GetCount(), 9);
    EXPECT_EQ(gBestCombo, 9);
    EXPECT_TRUE(hud.Visible("Combo.HighLight"));
    EXPECT_EQ(hud.Frame("Combo.HighLight"), 1);
    // Each hit restarts the clock; a finishing move freezes it.
    Frames(21, 100);
    // 2100 ms since the last hit, 100 short of the end.
    EXPECT_TRUE(combo->IsVisible());
    combo->SetFrozen(true);
    // 5000 frozen ms add nothing, and thawing does not restart the clock: it resumes at 2100, so a
    // single update of 100 ends the combo.
    Frames(50, 100);
    EXPECT_TRUE(combo->IsVisible());
    combo->SetFrozen(false);
    manager.Update(100);
    EXPECT_FALSE(combo->IsVisible());
    EXPECT_EQ(combo->GetCount(), 0);
    // The next hit starts from 0, also after a hide by something else.
    gComboSuper = false;
    combo->AddHits(5);
    // Hidden with a count of 5; the next hit must give 1, not 6.
    combo->SetVisible(false, true);
    combo->AddHits(1);
    EXPECT_EQ(combo->GetCount(), 1);
}

TEST_F(HudComboTest, HidingTheCounterHidesTheSuperGauge) {
    auto* gauge = dynamic_cast<CHudSuperGaugeWidget*>(manager.GetWidget(6));
    ASSERT_NE(gauge, nullptr);
    gauge->AddEnergy(100);
    combo->AddHits(1);
    // Fatal, because the check at the end would mean nothing if the gauge had never been shown.
    ASSERT_TRUE(gauge->IsVisible());
    combo->SetVisible(false, true);
    EXPECT_FALSE(gauge->IsVisible());
}

TEST_F(HudComboTest, TheHitBurstParksBothLayersOnItsDigits) {
    // 25 splits into 2 and 5, and 7 keeps a leading zero. The values run on one widget without a
    // reset, so each burst must overwrite both digits of the one before.
    for (const auto& [value, tens, ones] :
         std::vector<std::tuple<int32_t, int32_t, int32_t>>{{7, 0, 7}, {25, 2, 5}, {10, 1, 0}}) {
        combo->ShowHitBurst(value);
        for (const char* layer : {"comboX", "comboX_1"}) {
            const std::string base = std::string("Combo.ComboX10.") + layer;
            EXPECT_EQ(hud.Frame(base + ".txt_0"), tens) << value;
            EXPECT_EQ(hud.Frame(base + ".txt_1"), ones) << value;
        }
        EXPECT_TRUE(hud.Visible("Combo.ComboX10"));
        EXPECT_EQ(hud.Frame("Combo.ComboX10"), 1);
    }
}

TEST_F(HudComboTest, TheSuperHighlightsComeAndGoWithTheirSound) {
    combo->EnterSuperCombo();
    EXPECT_EQ(gComboSounds, std::vector<std::string>{"ev_sfx_ui_super_combo"});
    for (const char* clip : {"Combo.Combo_x2", "Combo.HighLight", "Combo.HighLight_2"}) {
        EXPECT_TRUE(hud.Visible(clip)) << clip;
        EXPECT_EQ(hud.Frame(clip), 1) << clip;
    }
    combo->LeaveSuperCombo();
    // The x2 clip leaves through its "hide" frame, while the three highlights are switched off at
    // once.
    EXPECT_EQ(hud.Frame("Combo.Combo_x2"), 2);
    for (const char* clip : {"Combo.HighLight", "Combo.HighLight_1", "Combo.HighLight_2"}) {
        EXPECT_FALSE(hud.Visible(clip)) << clip;
    }
}

TEST_F(HudComboTest, TheBonusPanelShowsItsDigitsAndLives4500Ms) {
    struct Row {
        int32_t count;
        const char* shown;  // hundreds, tens, ones
        const char* frames;
    };
    // Leading zeros are hidden and inner ones stay: 5 shows one digit, 40 shows two with a zero in
    // the ones, and 305 shows all three. The frames are set for hidden digits too.
    for (const Row& row : {Row{5, "001", "005"}, Row{40, "011", "040"}, Row{305, "111", "305"}}) {
        bonus->Show(row.count, row.count / 2);
        std::string shown;
        std::string frames;
        // Counts down so that the strings read hundreds, tens, ones, like the rows.
        for (int32_t i = 2; i >= 0; --i) {
            const std::string digit = "Combo2.Combo_All.combo_Num_" + std::to_string(i) + ".Hit_1";
            shown += hud.Visible(digit) ? '1' : '0';
            frames += std::to_string(hud.Frame(digit));
        }
        EXPECT_EQ(shown, row.shown) << row.count;
        EXPECT_EQ(frames, row.frames) << row.count;
        // The text shows the second argument of Show, halved as an integer: 5 gives "X 2" and 305
        // gives "X 152".
        EXPECT_EQ(hud.Text("Combo2._txt._txt"), "X " + std::to_string(row.count / 2));
    }
    // The coin sound on every update that finds the panel on frame 65.
    hud.At("Combo2").gotoAndStop(65);
    Frames(2, 100);
    EXPECT_EQ(gComboSounds, std::vector<std::string>(2, std::string("ev_sfx_ui_coin_popup")));
    // 2 + 42 updates make 4400 ms; the next one reaches 4500, closes the panel and clears the
    // bonus.
    Frames(42, 100);
    EXPECT_TRUE(bonus->IsVisible());
    manager.Update(100);
    EXPECT_FALSE(bonus->IsVisible());
    EXPECT_EQ(bonus->GetBonus(), 0);
}

}  // namespace
