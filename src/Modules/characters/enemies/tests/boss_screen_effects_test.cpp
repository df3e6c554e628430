// The boss screen effects against a recording compose: the part counts each
// type needs, the tint's byte order, the timers, and the fade times used
// once.
#include <gtest/gtest.h>

#include <string>

#include "bosses/boss_screen_effects.h"
#include "enemy_world_fixture.h"

namespace {

// Swaps the effects service of the test world for one that turns compose calls into text lines,
// then checks those lines and the timer map while boss screen effects start, run and stop.
// Overridden methods and the base recorder write to the same log, so the order of calls across
// both can be compared. Start sets a timer for its type if the text has fitting parts, Update
// counts it down and ends the effect, and Stop alone leaves the timer in place. Tests that compare
// the whole log clear it just before the step they examine.
class RecordingCompose : public RecordingEffects {
public:
    using RecordingEffects::RecordingEffects;
    // std::to_string writes six decimals, so a strength of 0.5 must be expected as 0.500000.
    void EnableTwist(const std::string& technique, float strength, int32_t fadeInMs) override {
        log.push_back("twist " + technique + " " + std::to_string(strength) + " " +
                      std::to_string(fadeInMs));
    }
    void StartColorBlend(uint32_t colour, float durationMs) override {
        char text[64];
        // The colour is padded to eight hex digits, while %g drops trailing zeros: 400 stays
        // "400".
        std::snprintf(text, sizeof(text), "blend %08x %g", colour, durationMs);
        log.push_back(text);
    }
    void StartTimedBlendB(int32_t durationMs) override {
        log.push_back("blend back " + std::to_string(durationMs));
    }
    void RestoreNormalCompose(int32_t fadeMs) override {
        log.push_back("normal " + std::to_string(fadeMs));
    }
    void SetVignettingIntensity(float intensity) override {
        log.push_back("vignetting " + std::to_string(intensity));
    }
};

}  // namespace

class BossScreenEffects : public EnemyWorld {
protected:
    void SetUp() override {
        EnemyWorld::SetUp();
        // Done after the base SetUp, which builds the world whose service pointer is replaced
        // here.
        world_.manager->Services().effects = &compose_;
    }
    bool Has(const std::string& line) const {
        for (const std::string& entry : log_) {
            if (entry == line) {
                return true;
            }
        }
        return false;
    }
    TestLog log_;
    // Must stay below log_: members are built in the order of declaration, and the recorder writes
    // into that log.
    RecordingCompose compose_{log_};
};

// Poison needs exactly five parts, since four and six both fail. The blur needs at least two and
// ignores further ones. Type 7 starts nothing, whatever its text.
TEST_F(BossScreenEffects, EachTypeNeedsItsPartCount) {
    struct Case {
        int32_t type;
        const char* text;
        bool starts;
    } const cases[] = {
        {kBossScreenPoison, "1,0.5,300,2000", false},
        {kBossScreenPoison, "1,0.5,300,2000,700", true},
        {kBossScreenPoison, "1,0.5,300,2000,700,1", false},
        {kBossScreenTint, "255,10,20,30,400,100", false},
        {kBossScreenTint, "255,10,20,30,400,100,50", true},
        {kBossScreenRadialBlur, "800", false},
        {kBossScreenRadialBlur, "800,0.25", true},
        {kBossScreenRadialBlur, "800,0.25,9,9", true},
        {7, "1,2,3,4,5", false},
    };
    for (const Case& c : cases) {
        // A new object for each case, so a timer from an earlier row cannot pass for a start.
        CBossScreenEffects screen;
        log_.clear();
        screen.Start(c.type, c.text);
        EXPECT_EQ(screen.timers.count(c.type) == 1, c.starts) << c.text;
        EXPECT_EQ(!log_.empty(), c.starts) << c.text;
    }
}

TEST_F(BossScreenEffects, StartsWithTheGivenParts) {
    CBossScreenEffects screen;
    screen.Start(kBossScreenPoison, "9,0.5,300,2000,700");
    EXPECT_TRUE(Has("twist PP_Twisted1 0.500000 300"));
    // The fade-in of 300 plus the 2000 that follow; the last part, 700, is kept apart for the fade
    // when it stops.
    EXPECT_EQ(screen.timers[kBossScreenPoison], 2300);
    EXPECT_EQ(screen.poisonFadeTime, 700);
    // The colour's bytes in memory: parts 2, 3, 4, then 1.
    screen.Start(kBossScreenTint, "255,10,20,30,400,100,50");
    // Parts 10, 20, 30 and 255 are the bytes 0a 14 1e ff. Read as a little-endian number they give
    // ff1e140a.
    EXPECT_TRUE(Has("blend ff1e140a 400"));
    EXPECT_EQ(screen.timers[kBossScreenTint], 500);
    EXPECT_EQ(screen.tintFadeTime, 50);
    // Strength and duration of the blur are one number; centred on screen.
    screen.Start(kBossScreenRadialBlur, "800,0.25");
    EXPECT_TRUE(Has("effects.RadialBlur on 800.000000"));
    EXPECT_TRUE(Has("effects.RadialBlurCenter 568 320"));
    EXPECT_TRUE(Has("vignetting 0.250000"));
    EXPECT_EQ(screen.timers[kBossScreenRadialBlur], 800);
    // A restart replaces the timer.
    screen.Start(kBossScreenRadialBlur, "100,0");
    EXPECT_EQ(screen.timers[kBossScreenRadialBlur], 100);
}

// Times from the level's texts at the ends of the int range neither wrap
// when an effect's time and fade are added nor read past the range.
TEST_F(BossScreenEffects, TimesAtTheEndsOfTheRangeDoNotWrap) {
    CBossScreenEffects screen;
    screen.Start(kBossScreenPoison, "0,0,2147483647,1e3,-");
    // The first time is already the largest int. Whether 1e3 reads as 1 or 1000, the sum would
    // pass the range and has to stop at its end.
    EXPECT_EQ(screen.timers[kBossScreenPoison], 2147483647);
    screen.Start(kBossScreenTint, "0,0,0,0,-2147483648,-5,0");
    // Written as a subtraction because 2147483648 does not fit an int, so the plain negative
    // literal would have a wider type.
    EXPECT_EQ(screen.timers[kBossScreenTint], -2147483647 - 1);
    screen.Start(kBossScreenRadialBlur, "99999999999,0");
    EXPECT_EQ(screen.timers[kBossScreenRadialBlur], 2147483647);
}

TEST_F(BossScreenEffects, StopKeepsTimersAndFadesOnlyOnce) {
    CBossScreenEffects screen;
    screen.Start(kBossScreenPoison, "1,0.5,300,2000,700");
    screen.Start(kBossScreenTint, "255,10,20,30,400,100,50");
    log_.clear();
    screen.Stop(kBossScreenPoison);
    // The first stop used up the stored 700, so a repeated stop fades in 0 ms. The tint does the
    // same with its 50.
    screen.Stop(kBossScreenPoison);
    screen.Stop(kBossScreenTint);
    screen.Stop(kBossScreenTint);
    EXPECT_EQ(log_, (TestLog{"normal 700", "normal 0", "blend back 50", "blend back 0"}));
    EXPECT_EQ(screen.timers.size(), 2u);
}

TEST_F(BossScreenEffects, EffectLastsItsTimePlusAtMostOneFrame) {
    CBossScreenEffects screen;
    screen.Start(kBossScreenRadialBlur, "100,0.5");
    int32_t frames = 0;
    // The frame limit ends the loop if the timer is never removed; the test then fails instead of
    // hanging.
    while (screen.timers.count(kBossScreenRadialBlur) != 0 && frames < 100) {
        // Cleared before each frame, so only the calls of the last frame are left to compare.
        log_.clear();
        screen.Update(30);
        ++frames;
    }
    // 100, 70, 40, 10, -20: stopped in the fifth frame, 150 ms in.
    EXPECT_EQ(frames, 5);
    EXPECT_EQ(log_, (TestLog{"effects.RadialBlur off -1.000000"}));
}

TEST_F(BossScreenEffects, LevelLifetimeStopsEverything) {
    EXPECT_EQ(CBossScreenEffects::GetInstance(), nullptr);
    CBossScreenEffects* screen = CBossScreenEffects::CreateForLevel();
    ASSERT_NE(screen, nullptr);
    // A second call gives back the existing instance, so effects already running are not lost.
    EXPECT_EQ(CBossScreenEffects::CreateForLevel(), screen);
    screen->Start(kBossScreenPoison, "1,0.5,300,2000,700");
    // The poison's loop plays on the hero until the poison stops.
    EXPECT_EQ(hero_->sounds.count(CBossScreenEffects::kPoisonSound), 1u);
    log_.clear();
    CBossScreenEffects::DestroyForLevel();
    EXPECT_EQ(CBossScreenEffects::GetInstance(), nullptr);
    // All three types are stopped although only the poison was started. The tint has no stored
    // fade time and therefore goes back in 0 ms.
    EXPECT_EQ(log_, (TestLog{"normal 700", "blend back 0", "effects.RadialBlur off -1.000000"}));
    EXPECT_EQ(hero_->sounds.count(CBossScreenEffects::kPoisonSound), 0u);
    // Destroying again without an instance must do no harm.
    CBossScreenEffects::DestroyForLevel();
}
