// The super-energy gauge on a movie of its clips with a host that records
// what the super state asks of the hero, camera and picture: filling and
// the state's entry in order, the drain after the warm-up, the end with its
// cool-down, an owner's show or hide cutting the state short, and popups
// holding everything still.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clip_tree_movie.h"
#include "hud_manager.h"
#include "hud_super_gauge.h"

namespace {

using cliptree::ClipSpec;
using cliptree::ClipTreeMovie;

// A fake host turns the super state's calls into lines of text, so the tests can compare both what
// the gauge asked for and in which order. The fixture registers that host, builds the widgets on a
// clip movie and then drives the gauge two ways: directly through AddEnergy and SetVisible, and
// over time through the manager's Update. Results are read back from the gauge's getters, the
// clips' frames and visibility, and the host's log. Tests clear the log between phases, so a
// comparison covers one phase at a time.
struct RecordingSuperHost : IHudSuperHost {
    // Answered from a field and not logged, so asking about a popup adds nothing to the sequences
    // the tests compare.
    bool IsPopupUp() override { return popup; }
    void SpawnHeroEffect(const char* name) override { Log("effect " + std::string(name)); }
    void RaiseHeroFlags(uint32_t flags) override { Log("raise " + std::to_string(flags)); }
    void ClearHeroFlags(uint32_t flags) override { Log("clear " + std::to_string(flags)); }
    void SetHeroBodyEffect(float a, float b, float c, float d) override {
        Log("body " + Numbers({a, b, c, d}));
    }
    void ClearHeroBodyEffect() override { Log("body off"); }
    void StartHeroMaterialPulse(int32_t ms, float strength, float scale) override {
        Log("pulse " + std::to_string(ms) + " " + Numbers({strength, scale}));
    }
    void PlayHeroSlowMotion(const char* profile) override { Log("slow " + std::string(profile)); }
    void ShakeCamera(int32_t ms, float strength, float frequency, int32_t mode) override {
        Log("shake " + std::to_string(ms) + " " + Numbers({strength, frequency}) + " " +
            std::to_string(mode));
    }
    void BlendCameraFov(float degrees, int32_t ms) override {
        Log("fov " + Numbers({degrees}) + " " + std::to_string(ms));
    }
    void StartColorBlend(uint32_t first, uint32_t second, int32_t ms) override {
        char text[64];
        // The two colours are written as eight hex digits, zero-padded, and the duration in
        // decimal, which gives lines such as "colour ff876496 ffff8000 3000".
        std::snprintf(text, sizeof text, "colour %08x %08x %d", first, second, ms);
        Log(text);
    }
    void StartTimedBlend(int32_t ms, int32_t flag) override {
        Log("timed " + std::to_string(ms) + " " + std::to_string(flag));
    }
    void EnableTwist(const char* effect, float a, float b) override {
        Log("twist " + std::string(effect) + " " + Numbers({a, b}));
    }
    void RestoreNormalCompose(int32_t fadeMs) override { Log("compose " + std::to_string(fadeMs)); }
    void SetTimeScale(int32_t percent, int32_t ms, int32_t mode) override {
        Log("time " + std::to_string(percent) + " " + std::to_string(ms) + " " +
            std::to_string(mode));
    }

    // Joins the values with single spaces. %g drops trailing zeros, so {100, 100, 0.5, 1} becomes
    // "100 100 0.5 1", and the expected strings have to be written in that form.
    static std::string Numbers(std::initializer_list<float> values) {
        std::string text;
        for (float v : values) {
            char number[32];
            std::snprintf(number, sizeof number, "%s%g", text.empty() ? "" : " ", v);
            text += number;
        }
        return text;
    }
    void Log(const std::string& line) { calls.push_back(line); }

    std::vector<std::string> calls;
    bool popup = false;
};

// The full log of entering the state, compared element by element, so a call that is added,
// missing or moved fails the test.
const std::vector<std::string> kEnterSuper = {
    "effect f-bottom-spark-ground_fight_super_status_enter",
    "raise 2048",
    "colour ff876496 ffff8000 3000",
    "body 100 100 0.5 1",
    "pulse 100 100 1",
    "slow midslow",
    "shake 100 2000 30 0",
    "fov 40 400",
    "twist PP_Twisted_Super_Status 1 0",
    "time 30 1000 0",
};

class HudSuperGaugeTest : public ::testing::Test {
protected:
    // The host is set before the widgets are created, so it is in place for anything they ask of
    // it from then on. A fatal failure here makes gtest skip the test body, so the tests can use
    // gauge without checking it.
    void SetUp() override {
        CHudSuperGaugeWidget::SetHost(&host);
        manager.CreateWidgets(&hud.movie);
        gauge = dynamic_cast<CHudSuperGaugeWidget*>(manager.GetWidget(6));
        ASSERT_NE(gauge, nullptr);
    }
    // The host pointer is static while the host is a member of the fixture, so it is reset before
    // the host dies. The widgets go first, while host and movie still exist.
    void TearDown() override {
        manager.DestroyWidgets();
        CHudSuperGaugeWidget::SetHost(nullptr);
    }
    // The count matters as well as the time: the drain goes by updates, the warm-up and cool-down
    // by milliseconds.
    void Frames(int32_t count, int32_t ms) {
        for (int32_t i = 0; i < count; ++i) {
            manager.Update(ms);
        }
    }

    // Each entry gives a clip's path, its number of frames and its labelled frames. Frames count
    // from 0, so the 102 frames of PromptEnr.Enr reach 101, the frame of a full gauge.
    ClipTreeMovie hud{{{"PromptEnr", 3, {{1, "show"}, {2, "hide"}}},
                       {"PromptEnr.Enr", 102, {}},
                       {"PromptEnr.Enr.ColorLight", 4, {}},
                       {"PromptEnr.Enr.color", 1, {}},
                       {"DisarmBomb", 1, {}},
                       {"Combo", 3, {{1, "show"}, {2, "hide"}}},
                       {"Combo.Combo_x2", 3, {{1, "show"}, {2, "hide"}}},
                       {"Combo.HighLight", 3, {{1, "show"}}}}};
    CHudManager manager;
    RecordingSuperHost host;
    CHudSuperGaugeWidget* gauge = nullptr;
};

TEST_F(HudSuperGaugeTest, AFullGaugeEntersTheSuperStateInOrderInTheSameCall) {
    EXPECT_FALSE(hud.Visible("DisarmBomb"));
    EXPECT_FALSE(gauge->IsVisible());
    // One point below full: the gauge appears, but the host hears nothing yet.
    gauge->AddEnergy(999);
    EXPECT_TRUE(gauge->IsVisible());
    EXPECT_TRUE(hud.Visible("PromptEnr.Enr.color"));
    EXPECT_FALSE(hud.Visible("PromptEnr.Enr.ColorLight"));
    EXPECT_TRUE(host.calls.empty());
    manager.Update(16);
    // The frame is energy / 10 + 1 in whole numbers: 999 gives 99 + 1 = 100.
    EXPECT_EQ(hud.Frame("PromptEnr.Enr"), 100);
    // 999 + 5 would be 1004; the energy stops at 1000 and the state starts inside this call,
    // without an update.
    gauge->AddEnergy(5);
    EXPECT_EQ(gauge->GetEnergy(), 1000);
    EXPECT_TRUE(gauge->IsSuperActive());
    EXPECT_EQ(host.calls, kEnterSuper);
    // The combo counter shows the state.
    EXPECT_TRUE(hud.Visible("Combo.Combo_x2"));
    EXPECT_EQ(hud.Frame("Combo.Combo_x2"), 1);
    EXPECT_FALSE(hud.Visible("PromptEnr.Enr.color"));
    EXPECT_TRUE(hud.Visible("PromptEnr.Enr.ColorLight"));
    // Energy during the state is ignored.
    gauge->AddEnergy(-500);
    EXPECT_EQ(gauge->GetEnergy(), 1000);
}

TEST_F(HudSuperGaugeTest, TheStateDrainsPerUpdateAfterTheWarmUpAndCoolsDownBeforeHiding) {
    gauge->AddEnergy(1000);
    host.calls.clear();
    // Within the first 1000 ms after showing nothing drains.
    Frames(10, 100);
    EXPECT_EQ(gauge->GetEnergy(), 1000);
    EXPECT_EQ(hud.Frame("PromptEnr.Enr"), 101);
    // Then 2 points an update at any frame time: 500 updates empty it. The
    // colour blend returns 2000 ms into the drain.
    Frames(19, 100);
    // 19 updates take 2 points each, 38 in all. They add up to 1900 ms of drain, just short of the
    // colour blend's return.
    EXPECT_EQ(gauge->GetEnergy(), 1000 - 38);
    EXPECT_TRUE(host.calls.empty());
    manager.Update(100);
    EXPECT_EQ(host.calls, std::vector<std::string>{"timed 3000 0"});
    host.calls.clear();
    // The 20 updates so far left 960 points; 479 more take 958, leaving 2 for the update that ends
    // the state.
    Frames(479, 1);
    EXPECT_TRUE(gauge->IsSuperActive());
    EXPECT_EQ(gauge->GetEnergy(), 2);
    manager.Update(1);
    EXPECT_FALSE(gauge->IsSuperActive());
    const std::vector<std::string> leave = {"clear 2048", "body off", "timed 3000 1", "compose 0"};
    EXPECT_EQ(host.calls, leave);
    EXPECT_TRUE(hud.Visible("PromptEnr.Enr.color"));
    EXPECT_FALSE(hud.Visible("PromptEnr.Enr.ColorLight"));
    EXPECT_EQ(hud.Frame("PromptEnr.Enr"), 1);
    // 2000 ms of cool-down, then the first update hides it.
    EXPECT_EQ(gauge->GetCoolDown(), 2000);
    // 1900 of the 2000 ms pass here. The next update brings the cool-down to 0 with the gauge
    // still shown, and the one after hides it.
    Frames(19, 100);
    EXPECT_TRUE(gauge->IsVisible());
    manager.Update(100);
    EXPECT_EQ(gauge->GetCoolDown(), 0);
    EXPECT_TRUE(gauge->IsVisible());
    manager.Update(100);
    EXPECT_FALSE(gauge->IsVisible());
}

TEST_F(HudSuperGaugeTest, ShowingOrHidingDuringTheStateEndsItAndEmptiesTheGauge) {
    // Both arguments must end the state, even true on a gauge that is already shown.
    for (bool visible : {false, true}) {
        // Puts both passes on the same footing, hidden and empty, since the first one would
        // otherwise hand its result to the second.
        gauge->SetVisible(false, false);
        gauge->AddEnergy(1000);
        ASSERT_TRUE(gauge->IsSuperActive());
        host.calls.clear();
        gauge->SetVisible(visible, false);
        // Cut short, the state sends its timed blend before the body effect goes off and with flag
        // 0; running out, it sends it after, with flag 1.
        const std::vector<std::string> cut = {"clear 2048", "timed 3000 0", "body off",
                                              "compose 0"};
        EXPECT_EQ(host.calls, cut) << visible;
        EXPECT_EQ(hud.Frame("Combo.Combo_x2"), 2) << visible;  // "hide"
        EXPECT_FALSE(gauge->IsSuperActive());
        EXPECT_EQ(gauge->GetEnergy(), 0);
        EXPECT_EQ(gauge->GetCoolDown(), 0);
    }
    // Shown and empty, the next hit adds to nothing.
    gauge->AddEnergy(30);
    EXPECT_EQ(gauge->GetEnergy(), 30);
}

TEST_F(HudSuperGaugeTest, APopupHoldsTheWarmUpTheDrainAndTheFrame) {
    gauge->AddEnergy(1000);
    Frames(10, 100);
    manager.Update(100);
    EXPECT_EQ(gauge->GetEnergy(), 998);
    host.popup = true;
    // Frame 7 is a marker that does not match 998 points, so finding it unchanged shows that the
    // updates under the popup did not write the frame.
    hud.At("PromptEnr.Enr").gotoAndStop(7);
    Frames(50, 100);
    EXPECT_EQ(gauge->GetEnergy(), 998);
    EXPECT_EQ(hud.Frame("PromptEnr.Enr"), 7);
    host.popup = false;
    manager.Update(100);
    // The drain resumes where it stopped, with one step of 2 and no catching up for the 5000 ms
    // held.
    EXPECT_EQ(gauge->GetEnergy(), 996);
    EXPECT_EQ(hud.Frame("PromptEnr.Enr"), 100);
}

TEST_F(HudSuperGaugeTest, AHitDuringTheCoolDownKeepsTheGaugeShown) {
    gauge->AddEnergy(1000);
    Frames(10, 100);
    Frames(500, 16);
    ASSERT_FALSE(gauge->IsSuperActive());
    // Uses 500 of the 2000 ms of cool-down, so the hit lands with the gauge still shown.
    Frames(5, 100);
    gauge->AddEnergy(40);
    // 3000 ms is well past the 1500 that were left, so the gauge would be hidden by now without
    // the hit. 40 points show as frame 40 / 10 + 1 = 5.
    Frames(30, 100);
    EXPECT_TRUE(gauge->IsVisible());
    EXPECT_EQ(gauge->GetEnergy(), 40);
    EXPECT_EQ(hud.Frame("PromptEnr.Enr"), 5);
}

}  // namespace
