// The status indicators on a movie of their clips: the hit-point ring's
// one-frame walk and its band labels, the altimeter's bands, alert loop and
// mark, the life icons, the race countdown's sounds and the hammer gauge.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "clip_tree_movie.h"
#include "hud_boss_bar.h"
#include "hud_combo.h"
#include "hud_countdown.h"
#include "hud_energy_bars.h"
#include "hud_finish_prompts.h"
#include "hud_manager.h"
#include "hud_screen_movie.h"
#include "hud_status.h"
#include "hud_super_gauge.h"
#include "hud_timed_counters.h"
#include "kqf/event.h"
#include "swf_host.h"
#include "swf_movie.h"

namespace {

using cliptree::ClipSpec;
using cliptree::ClipTreeMovie;

std::vector<std::string> gStatusSounds;
int32_t gHeroPoints = 100;
int32_t gHeroMaximum = 100;
float gHeroZ = 0.0f;

const std::vector<std::pair<int32_t, std::string>> kStatusPanel = {{1, "show"}, {2, "hide"}};
// The ring's colour clips: steady frames 0, 6 and 12, transitions after.
const std::vector<std::pair<int32_t, std::string>> kBandLabels = {
    {13, "RY"}, {14, "YB"}, {15, "BY"}, {16, "YR"}, {17, "RB"}, {18, "BR"}};

std::vector<ClipSpec> StatusClips() {
    std::vector<ClipSpec> clips = {
        {"MiniMap.map_circle", 75, {}},
        {"MiniMap.map_circle.bg", 101, {}},
        {"MiniMap.map_circle.Circle_color0", 20, kBandLabels},
        {"MiniMap.map_circle.Circle_color1", 20, kBandLabels},
        {"MiniMap.hp_add", 4, {{1, "_play"}}},
        {"Altimeter", 3, kStatusPanel},
        {"Altimeter.bar.bg", 1, {}},
        {"Altimeter.bar.large", 1, {}},
        {"Altimeter.bar.mark", 6, {{1, "YB"}, {2, "RY"}, {3, "BY"}, {4, "YR"}}},
        {"Altimeter.bar.mark.mark_bg_red.redAni._txt", 1, {}},
        {"Altimeter.bar.mark.mark_bg0._txt", 1, {}},
        {"Altimeter.bar.mark.mark_bg1._txt", 1, {}},
        {"life", 3, kStatusPanel},
        {"Countdown", 60, {{1, "show"}}},
        {"hammer", 3, kStatusPanel},
        {"hammer.hammer_1", 2001, {}},
        {"hammer.hammer_1.failed", 1, {}},
        {"hammer.hammer_1.pic", 6, {{1, "gray"}, {2, "ani1"}, {4, "ani2"}}},
    };
    for (int32_t i = 0; i < CHudLifeWidget::kIcons; ++i) {
        clips.push_back({"life.icon_" + std::to_string(i), 2, {}});
    }
    for (const char* part : {"bg", "Light", "Fire"}) {
        clips.push_back({std::string("hammer.hammer_1.") + part, 1, {}});
    }
    return clips;
}

class HudStatusTest : public ::testing::Test {
protected:
    void SetUp() override {
        gStatusSounds.clear();
        gHeroPoints = gHeroMaximum = 100;
        gHeroZ = 0.0f;
        HudSoundHooks sounds;
        sounds.play = [](const char* name) { gStatusSounds.push_back(name); };
        sounds.playHeld = [](const char* name) -> int64_t {
            gStatusSounds.push_back(name);
            return 9;
        };
        sounds.stopHeld = [](int64_t sound) {
            gStatusSounds.push_back("stop " + std::to_string(sound));
        };
        SetHudSoundHooks(sounds);
        HudHeroQuery hero;
        hero.hitPoints = [](int32_t& points, int32_t& maximum) {
            points = gHeroPoints;
            maximum = gHeroMaximum;
            return true;
        };
        hero.heightCm = [](float& z) {
            z = gHeroZ;
            return true;
        };
        SetHudHeroQuery(hero);
    }
    void TearDown() override {
        manager.DestroyWidgets();
        SetHudSoundHooks(HudSoundHooks());
        SetHudHeroQuery(HudHeroQuery());
    }
    template <typename T>
    T* Widget(int32_t index) {
        auto* widget = dynamic_cast<T*>(manager.GetWidget(index));
        EXPECT_NE(widget, nullptr) << index;
        return widget;
    }

    ClipTreeMovie hud{StatusClips()};
    CHudManager manager;
};

TEST_F(HudStatusTest, TheRingWalksOneFramePerUpdateAndPlaysEachBandChange) {
    gHeroPoints = 999;
    gHeroMaximum = 1000;  // 99.9 % rounds up to the full ring
    manager.CreateWidgets(&hud.movie);
    auto* ring = Widget<CHudHpRingWidget>(21);
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(ring->IsVisible());
    EXPECT_FALSE(hud.Visible("MiniMap.hp_add"));
    EXPECT_EQ(ring->GetTargetFrame(), 74);
    // Up from the movie's frame 0 to the full ring: red, yellow at 31 %,
    // blue at 80 %, one frame an update.
    std::vector<std::pair<int32_t, int32_t>> changes;  // (ring frame, colour frame)
    int32_t colour = hud.Frame("MiniMap.map_circle.Circle_color0");
    for (int32_t i = 0; i < 74; ++i) {
        manager.Update(16);
        EXPECT_EQ(hud.Frame("MiniMap.map_circle"), i + 1);
        const int32_t now = hud.Frame("MiniMap.map_circle.Circle_color0");
        if (now != colour) {
            changes.emplace_back(i + 1, now);
            colour = now;
        }
    }
    EXPECT_EQ(hud.Frame("MiniMap.map_circle.bg"), 74);
    // 23 × 100 / 74 = 31; 60 × 100 / 74 = 81.
    const std::vector<std::pair<int32_t, int32_t>> up = {{23, 13}, {60, 14}};
    EXPECT_EQ(changes, up);
    // At rest the colour clips hold the band's steady frame.
    manager.Update(16);
    EXPECT_EQ(hud.Frame("MiniMap.map_circle.Circle_color1"), 12);
    EXPECT_EQ(ring->GetBand(), "B");

    // Outside 0..100 changes nothing; half the ring takes 37 updates down.
    ring->SetPercent(101, 0);
    ring->SetPercent(-1, 0);
    EXPECT_EQ(ring->GetTargetFrame(), 74);
    ring->SetPercent(50, 0);
    EXPECT_EQ(ring->GetTargetFrame(), 37);
    changes.clear();
    colour = 12;
    for (int32_t i = 0; i < 37; ++i) {
        manager.Update(16);
        const int32_t now = hud.Frame("MiniMap.map_circle.Circle_color0");
        if (now != colour) {
            changes.emplace_back(hud.Frame("MiniMap.map_circle"), now);
            colour = now;
        }
    }
    EXPECT_EQ(hud.Frame("MiniMap.map_circle"), 37);
    // 59 × 100 / 74 = 79: blue to yellow; 37 stays yellow.
    const std::vector<std::pair<int32_t, int32_t>> down = {{59, 15}};
    EXPECT_EQ(changes, down);
    ring->SetPercent(10, 0);
    for (int32_t i = 0; i < 30; ++i) {
        manager.Update(16);
    }
    EXPECT_EQ(hud.Frame("MiniMap.map_circle"), 7);
    EXPECT_EQ(hud.Frame("MiniMap.map_circle.Circle_color0"), 16);  // "YR"
    EXPECT_EQ(ring->GetBand(), "R");

    // A new scale redraws the background at the next update; the refill
    // flash plays once asked.
    ring->SetPercent(100, 40);
    EXPECT_EQ(ring->GetTargetFrame(), 40);
    ring->RequestRefill();
    manager.Update(16);
    EXPECT_EQ(hud.Frame("MiniMap.map_circle.bg"), 40);
    EXPECT_TRUE(hud.Visible("MiniMap.hp_add"));
    EXPECT_EQ(hud.Frame("MiniMap.hp_add"), 1);
}

TEST_F(HudStatusTest, WithoutAHeroTheRingAimsAtItsFullFrame) {
    SetHudHeroQuery(HudHeroQuery());
    manager.CreateWidgets(&hud.movie);
    EXPECT_EQ(Widget<CHudHpRingWidget>(21)->GetTargetFrame(), 74);
}

TEST_F(HudStatusTest, TheAltimeterBandsAlertAndMarkFollowTheHeight) {
    manager.CreateWidgets(&hud.movie);
    auto* altimeter = Widget<CHudAltimeterWidget>(26);
    ASSERT_NE(altimeter, nullptr);
    EXPECT_EQ(altimeter->GetIndex(), -1);
    struct Step {
        int32_t metres;
        int32_t band;
        int32_t markFrame;  // the label the mark plays, or where it stays
        std::vector<std::string> sounds;
    };
    const std::vector<Step> steps = {
        {50, 1, 0, {"ev_sfx_ui_altitude_alert_loop"}},  // from none: no label
        {100, 1, 0, {}},
        {101, 2, 1, {"stop 9"}},                        // "YB"
        {60, 1, 3, {"ev_sfx_ui_altitude_alert_loop"}},  // "BY"
        {40, 0, 4, {"stop 9"}},                         // "YR"
        {41, 1, 2, {"ev_sfx_ui_altitude_alert_loop"}},  // "RY"
        {0, 0, 4, {"stop 9"}},
        {-20, 0, 4, {}},
        {250, 2, 1, {}},
        {9000, 2, 1, {}},
    };
    for (const Step& step : steps) {
        gStatusSounds.clear();
        altimeter->SetAltitude(step.metres);
        EXPECT_EQ(altimeter->GetBand(), step.band) << step.metres;
        EXPECT_EQ(hud.Frame("Altimeter.bar.mark"), step.markFrame) << step.metres;
        EXPECT_EQ(gStatusSounds, step.sounds) << step.metres;
        EXPECT_EQ(hud.Text("Altimeter.bar.mark.mark_bg0._txt"), std::to_string(step.metres) + " M");
    }
    // Shown, it reads the hero's height in centimetres; hidden, it stops
    // the loop and no longer reads.
    altimeter->Show();
    gHeroZ = 15599.0f;  // 155.99 - 5 truncates to 150
    manager.Update(16);
    EXPECT_EQ(hud.Text("Altimeter.bar.mark.mark_bg_red.redAni._txt"), "150 M");
    altimeter->SetAltitude(70);
    gStatusSounds.clear();
    altimeter->Hide();
    EXPECT_EQ(gStatusSounds, std::vector<std::string>{"stop 9"});
    EXPECT_TRUE(altimeter->IsFinished());
    gHeroZ = 900.0f;
    altimeter->Update(16);
    EXPECT_EQ(hud.Text("Altimeter.bar.mark.mark_bg1._txt"), "70 M");
}

TEST_F(HudStatusTest, LifeIconsKeepTheLastLivesAndMarkTheLostFromTheLeft) {
    manager.CreateWidgets(&hud.movie);
    auto* life = Widget<CHudLifeWidget>(36);
    ASSERT_NE(life, nullptr);
    struct Row {
        int32_t lives;
        int32_t lost;
        const char* shown;   // per icon: 1 visible
        const char* frames;  // per icon frame
    };
    for (const Row& row :
         {Row{3, 1, "00111", "00100"}, Row{3, 0, "00111", "00000"}, Row{0, 0, "00000", "00000"},
          Row{5, 2, "11111", "11000"}, Row{3, 5, "00111", "00111"}, Row{7, 1, "11111", "00000"},
          Row{-1, 1, "11111", "00000"}}) {
        life->SetLives(row.lives);
        life->SetLost(row.lost);
        std::string shown;
        std::string frames;
        for (int32_t i = 0; i < CHudLifeWidget::kIcons; ++i) {
            const std::string icon = "life.icon_" + std::to_string(i);
            shown += hud.Visible(icon) ? '1' : '0';
            frames += std::to_string(hud.Frame(icon));
        }
        EXPECT_EQ(shown, row.shown) << row.lives << " " << row.lost;
        EXPECT_EQ(frames, row.frames) << row.lives << " " << row.lost;
    }
    EXPECT_TRUE(life->IsVisible());
    EXPECT_TRUE(hud.Visible("life"));
}

TEST_F(HudStatusTest, TheRaceCountdownCountsOnItsFramesAndHidesAtItsEnd) {
    manager.CreateWidgets(&hud.movie);
    CHudWidget* countdown = manager.GetWidget(35);
    ASSERT_NE(dynamic_cast<CHudRaceCountdownWidget*>(countdown), nullptr);
    EXPECT_FALSE(hud.Visible("Countdown"));
    countdown->Show();
    EXPECT_TRUE(hud.Visible("Countdown"));
    EXPECT_EQ(hud.Frame("Countdown"), 1);
    std::vector<std::string> expected;
    for (int32_t frame : {1, 2, 19, 38, 57, 57, 58}) {
        hud.At("Countdown").gotoAndStop(frame);
        manager.Update(16);
        if (frame == 57) {
            expected.push_back("ev_sfx_race_countdown_go");
        } else if (frame != 2 && frame != 58) {
            expected.push_back("sfx_race_countdown_3_2_1");
        }
    }
    EXPECT_EQ(gStatusSounds, expected);
    EXPECT_TRUE(countdown->IsVisible());
    hud.At("Countdown").gotoAndStop(59);
    manager.Update(16);
    EXPECT_FALSE(countdown->IsVisible());
    EXPECT_FALSE(hud.Visible("Countdown"));
}

TEST_F(HudStatusTest, TheHammerGaugeFillsOverItsTimeAndShowsItsStates) {
    manager.CreateWidgets(&hud.movie);
    auto* hammer = Widget<CHudHammerWidget>(43);
    ASSERT_NE(hammer, nullptr);
    EXPECT_FALSE(hud.Visible("hammer"));
    hammer->SetFailed(true);
    EXPECT_TRUE(hud.Visible("hammer.hammer_1.failed"));
    EXPECT_FALSE(hud.Visible("hammer.hammer_1.Fire"));
    hammer->Start(4000);
    EXPECT_TRUE(hud.Visible("hammer"));
    EXPECT_FALSE(hud.Visible("hammer.hammer_1.failed"));
    for (const char* part : {"bg", "Light", "pic", "Fire"}) {
        EXPECT_TRUE(hud.Visible(std::string("hammer.hammer_1.") + part)) << part;
    }
    for (int32_t i = 0; i < 20; ++i) {
        manager.Update(100);
    }
    EXPECT_EQ(hud.Frame("hammer.hammer_1"), 1000);
    for (int32_t i = 0; i < 19; ++i) {
        manager.Update(100);
    }
    EXPECT_EQ(hud.Frame("hammer.hammer_1"), 1950);
    manager.Update(100);
    EXPECT_EQ(hammer->GetRemaining(), 0);
    EXPECT_EQ(hud.Frame("hammer.hammer_1"), 1950);
    hammer->ShowFull();
    manager.Update(100);
    EXPECT_EQ(hud.Frame("hammer.hammer_1"), 2000);
    for (const auto& [state, frame] :
         std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {1, 2}, {2, 4}, {7, 4}}) {
        hammer->SetPicture(state);
        EXPECT_EQ(hud.Frame("hammer.hammer_1.pic"), frame) << state;
    }
    hammer->Stop();
    EXPECT_FALSE(hammer->IsVisible());
}

// The demo's HUD movie as the build compiles it, played by the widgets.
class HudStatusDemoMovie : public HudStatusTest {
protected:
    void SetUp() override {
        HudStatusTest::SetUp();
        // Every case plays the same movie: it is compiled for the first.
        hudscreen::OpenCompiledIngameHud();
        ASSERT_TRUE(demo.Load("Iphone5_Ingame.swf"));
        demo.Update();
        demo.Update();
        manager.CreateWidgets(&demo);
    }
    void TearDown() override {
        manager.DestroyWidgets();
        demo.Unload();
        HudStatusTest::TearDown();
    }
    swf::CharacterHandle At(const char* path) {
        swf::CharacterHandle clip = demo.FindCharacter(path);
        EXPECT_TRUE(clip.isValid()) << path;
        return clip;
    }

    CSwfMovie demo;
};

TEST_F(HudStatusDemoMovie, TheIndicatorsFindTheirFramesLabelsAndBarInTheScreen) {
    auto* ring = Widget<CHudHpRingWidget>(21);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(At("MiniMap.map_circle").getFrameCount(), 75);
    EXPECT_TRUE(At("MiniMap.map_circle").isVisible());
    ring->SetPercent(40, 0);
    for (int32_t i = 0; i < 29; ++i) {
        manager.Update(33);
    }
    EXPECT_EQ(At("MiniMap.map_circle").getCurrentFrame(), 29);
    // 23 of 74 is the first yellow frame: the colour clips ran "RY".
    EXPECT_EQ(ring->GetBand(), "Y");
    EXPECT_EQ(At("MiniMap.map_circle.Circle_color0").getFrameOfLabel("RY"), 13);

    // The mark runs down the bar's drawn height, 300 units, to 0 m.
    auto* altimeter = Widget<CHudAltimeterWidget>(26);
    ASSERT_NE(altimeter, nullptr);
    for (const auto& [metres, y] : std::vector<std::pair<int32_t, float>>{{0, 300.0f},
                                                                          {-20, 300.0f},
                                                                          {50, 240.0f},
                                                                          {101, 178.0f},
                                                                          {250, 0.0f},
                                                                          {9000, 0.0f},
                                                                          {125, 150.0f}}) {
        altimeter->SetAltitude(metres);
        EXPECT_FLOAT_EQ(At("Altimeter.bar.mark").getPosition().y, y) << metres;
    }
    EXPECT_EQ(std::string(At("Altimeter.bar.mark.mark_bg0._txt").getText().c_str()), "125 M");

    auto* life = Widget<CHudLifeWidget>(36);
    life->SetLives(3);
    life->SetLost(1);
    EXPECT_FALSE(At("life.icon_1").isVisible());
    EXPECT_TRUE(At("life.icon_2").isVisible());
    EXPECT_EQ(At("life.icon_2").getCurrentFrame(), 1);

    auto* hammer = Widget<CHudHammerWidget>(43);
    EXPECT_EQ(At("hammer.hammer_1").getFrameCount(), 2001);
    hammer->ShowFull();
    EXPECT_EQ(At("hammer.hammer_1").getCurrentFrame(), 2000);
    hammer->SetPicture(2);
    EXPECT_EQ(At("hammer.hammer_1.pic").getCurrentFrame(), 4);
}

TEST_F(HudStatusDemoMovie, TheRaceCountdownPlaysItsNumbersAndGoThenHides) {
    CHudWidget* countdown = manager.GetWidget(35);
    countdown->Show();
    EXPECT_TRUE(At("Countdown").isVisible());
    for (int32_t i = 0; i < 100 && countdown->IsVisible(); ++i) {
        manager.Update(33);
        demo.Update();
    }
    const std::vector<std::string> expected = {
        "sfx_race_countdown_3_2_1", "sfx_race_countdown_3_2_1", "sfx_race_countdown_3_2_1",
        "ev_sfx_race_countdown_go"};
    EXPECT_EQ(gStatusSounds, expected);
    EXPECT_FALSE(countdown->IsVisible());
    EXPECT_FALSE(At("Countdown").isVisible());
}

TEST_F(HudStatusDemoMovie, TheSuperGaugeHasAFrameForAFullGauge) {
    auto* gauge = Widget<CHudSuperGaugeWidget>(6);
    ASSERT_NE(gauge, nullptr);
    gauge->AddEnergy(1000);
    manager.Update(33);
    EXPECT_EQ(At("PromptEnr.Enr").getCurrentFrame(), 101);
    EXPECT_TRUE(At("PromptEnr.Enr.ColorLight").isVisible());
}

TEST_F(HudStatusDemoMovie, TheFinishingPromptsRunOnTheScreensClips) {
    const auto touch = [this](uint16_t type, int16_t x, int16_t y) {
        kqf::TouchEvent event{};
        event.type = type;
        event.touchId = 1;
        event.position = kqf::PackPosition(x, y);
        manager.OnTouch(event);
    };
    auto* tap = Widget<CHudFinishTapWidget>(12);
    ASSERT_NE(tap, nullptr);
    tap->Show();
    for (int32_t i = 0; i < 4; ++i) {
        touch(kqf::IET_TOUCHPAD_BEGAN, 0, 0);
        manager.Update(33);
        demo.Update();
        touch(kqf::IET_TOUCHPAD_ENDED, 0, 0);
        manager.Update(33);
        demo.Update();
    }
    EXPECT_EQ(tap->GetValue(), 100);
    EXPECT_EQ(std::string(At("Up1.UpClick.UpTxt_yellow.yellow._txt").getText().c_str()), "+200% ");
    EXPECT_TRUE(At("Up1.UpHp1.UpBom").isVisible());
    tap->Hide();

    // The swipe counts only strokes that cross the arrow's middle upward.
    auto* swipe = Widget<CHudFinishSwipeWidget>(11);
    ASSERT_NE(swipe, nullptr);
    swipe->Show();
    touch(kqf::IET_TOUCHPAD_BEGAN, 500, 630);
    touch(kqf::IET_TOUCHPAD_ENDED, 500, 20);
    touch(kqf::IET_TOUCHPAD_BEGAN, 500, 60);
    touch(kqf::IET_TOUCHPAD_ENDED, 500, 10);
    EXPECT_EQ(swipe->GetValue(), 10);
    EXPECT_EQ(At("Up.UpHp").getFrameCount(), 101);
}

std::vector<std::string> gDemoTraces;

TEST_F(HudStatusDemoMovie, TheComboCounterHandsItsCountToTheMoviesScript) {
    CSwfHost::SetTraceSink([](const char* line, void*) { gDemoTraces.push_back(line); }, nullptr);
    auto* combo = Widget<CHudComboWidget>(0);
    ASSERT_NE(combo, nullptr);
    combo->AddHits(3);
    Widget<CHudSuperGaugeWidget>(6)->AddEnergy(1000);
    combo->AddHits(2);
    CSwfHost::SetTraceSink(nullptr, nullptr);
    const std::vector<std::string> expected = {"showCombo(3, false)", "showCombo(5, true)"};
    EXPECT_EQ(gDemoTraces, expected);
    EXPECT_TRUE(At("Combo.Combo_x2").isVisible());
    Widget<CHudComboBonusWidget>(62)->Show(305, 152);
    EXPECT_EQ(At("Combo2.Combo_All.combo_Num_1.Hit_1").getCurrentFrame(), 0);
    EXPECT_EQ(std::string(At("Combo2._txt._txt").getText().c_str()), "X 152");
}

TEST_F(HudStatusDemoMovie, TheBossBarsAndArenaBannersFindTheirFramesAndFields) {
    auto* bar = Widget<CHudBossHealthWidget>(56);
    ASSERT_NE(bar, nullptr);
    bar->SetType(1);
    bar->SetHealth(10);
    EXPECT_EQ(bar->GetTargetFrame(), 208);
    EXPECT_EQ(At("BossBloodBud.BloodBud").getFrameCount(), 219);
    bar->SetType(8);
    EXPECT_TRUE(At("BossBloodBud7").isVisible());
    bar->SetShield(10);
    EXPECT_EQ(bar->GetTargetFrame(), 90);
    manager.Update(33);
    EXPECT_EQ(At("BossBloodBud7.BloodBud").getCurrentFrame(), 1);

    Widget<CHudArenaBannerWidget>(48)->ShowText("Wave 3");
    for (const char* field :
         {"Pro_boss.txt._txt1", "Pro_boss.txt._txt2", "Pro_boss.txt1._txt1", "Pro_boss.txt1._txt2",
          "Pro_boss.txt2._txt1", "Pro_boss.txt2._txt2"}) {
        EXPECT_EQ(std::string(At(field).getText().c_str()), "Wave 3") << field;
    }
    // Without a text manager the translated word is empty: a blank, then
    // the level and stage.
    Widget<CHudArenaLevelWidget>(49)->ShowLevel(3, 2);
    EXPECT_EQ(std::string(At("Pro_Level.txt2._txt2").getText().c_str()), " 3-2");
}

TEST_F(HudStatusDemoMovie, TheRedBarPrintsItsCountsAndHasItsFullFrame) {
    auto* bar = Widget<CHudEnergyBarWidget>(46);
    ASSERT_NE(bar, nullptr);
    bar->Start(30000);
    // Before any infected count the line reads -1; the translated words
    // are empty without a text manager.
    EXPECT_EQ(std::string(At("GrooveRed.Groove_Red.txtAni._txt1").getText().c_str()), ": 0");
    EXPECT_EQ(std::string(At("GrooveRed.Groove_Red.txtAni._txt2").getText().c_str()), ": -1");
    bar->SetInfectedCount(4);
    bar->SetSaveCount(2);
    EXPECT_EQ(std::string(At("GrooveRed.Groove_Red.txtAni._txt2").getText().c_str()), ": 4");
    EXPECT_EQ(std::string(At("GrooveRed.Groove_Red.txtAni._txt1").getText().c_str()), ": 2");
    EXPECT_EQ(At("GrooveRed.Groove_Red").getFrameCount(), 2001);
    manager.Update(29999);
    EXPECT_EQ(At("GrooveRed.Groove_Red").getCurrentFrame(), 1999);
}

TEST_F(HudStatusDemoMovie, TheKillCounterPrintsItsCountAndClock) {
    auto* kills = Widget<CHudKillCounterWidget>(51);
    ASSERT_NE(kills, nullptr);
    const auto text = [this](const char* path) { return std::string(At(path).getText().c_str()); };
    kills->Start(65000, 2, 8);
    EXPECT_EQ(text("KillBud.time.txt_time"), ": 01:05");
    EXPECT_EQ(text("KillBud.kill.txt_Defeat"), ": 2/8");
    // The kill text follows at the next update.
    kills->SetKills(3);
    EXPECT_EQ(text("KillBud.kill.txt_Defeat"), ": 2/8");
    manager.Update(1000);
    EXPECT_EQ(text("KillBud.kill.txt_Defeat"), ": 3/8");
    EXPECT_EQ(text("KillBud.time.txt_time"), ": 01:04");
    // From 100 minutes up the minutes read 99 while the seconds run.
    kills->Start(6083000, 0, 1);
    EXPECT_EQ(text("KillBud.time.txt_time"), ": 99:23");
    EXPECT_EQ(At("Save.SaveHp").getFrameCount(), 2001);
}

}  // namespace
