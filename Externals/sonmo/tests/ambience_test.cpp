// The ambience plug-in over packs of our writer, on a stepped clock: both
// versions' weights and distances, refused packs, the draw without recent
// repeats, the delays between one-shots and pauses that do not count.
#include "Ambiences/ambience.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "sonmo/random.h"
#include "sound_test_support.h"
#include "sound_writer/zwa_writer.h"

namespace {

using namespace sonmo_ambiences;
using sound_writer::ZwaAmbience;
using sound_writer::ZwaSound;

double gNow = 0.0;
double Clock() {
    return gNow;
}

struct Fired {
    std::string sound;
    double time;
    float x, y;
};
std::vector<Fired> gFired;
void Record(const char* sound, uint8_t flag, void* user, float x, float y, float) {
    EXPECT_EQ(flag, 7);
    EXPECT_EQ(user, &gFired);
    gFired.push_back({sound, gNow, x, y});
}

class Ambiences : public ::testing::Test {
protected:
    void SetUp() override {
        gNow = 100.0;
        gFired.clear();
        SetAmbienceClock(Clock);
        sonmo::SeedRandom(11);
    }
    void TearDown() override {
        UnloadAmbiences();
        SetAmbienceClock(nullptr);
    }
    bool LoadPack(const std::string& version, const std::vector<ZwaAmbience>& ambiences,
                  bool add = false) {
        const std::string path = box_.Write("pack" + std::to_string(packs_++) + ".zwa",
                                            sound_writer::WriteZwa(version, ambiences));
        return add ? AddAmbiences(path.c_str()) : LoadAmbiences(path.c_str());
    }
    static AmbienceParams Params(const char* name) {
        AmbienceParams params;
        params.name = name;
        params.flag = 7;
        params.callback = Record;
        params.user = &gFired;
        return params;
    }
    // Steps the clock by 10 ms and ticks until `seconds` have passed.
    static void Run(Ambience& ambience, double seconds) {
        for (double end = gNow + seconds; gNow < end;) {
            gNow += 0.01;
            ambience.Tick();
        }
    }
    static void RunUntilFired(Ambience& ambience, size_t count) {
        for (int step = 0; step < 100000 && gFired.size() < count; ++step) {
            gNow += 0.01;
            ambience.Tick();
        }
        ASSERT_EQ(gFired.size(), count);
    }
    sonmo_test::SoundSandbox box_;
    int packs_ = 0;
};

TEST_F(Ambiences, VersionsGiveWeightsAndDistances) {
    ZwaAmbience two{"amb_park", "", 0, 1, 2, 300, 900, {{"a"}, {"b"}, {"c"}}};
    ASSERT_TRUE(LoadPack("v2.0.0", {two}));
    const AmbienceFileParams& park = Registry()->at("AMB_PARK");
    ASSERT_EQ(park.sounds.size(), 3u);
    EXPECT_EQ(park.sounds.at("b").weight, 333);
    EXPECT_FLOAT_EQ(park.sounds.at("b").minDistance, 300);
    EXPECT_FLOAT_EQ(park.sounds.at("b").maxDistance, 900);
    ZwaAmbience three{"amb_pier",
                      "",
                      0,
                      1,
                      2,
                      0,
                      0,
                      {{"gull", 0.5f, 2.57f, 10, 20},
                       {"GULL", 0, 9, 0, 0},
                       {"", 0, 0, 0, 0},
                       {"wave", 0, 1, 0, 0}}};
    ASSERT_TRUE(LoadPack("v3.0.0", {three}, true));
    const AmbienceFileParams& pier = Registry()->at("amb_pier");
    EXPECT_EQ(pier.sounds.size(), 2u);  // the first "gull" stays, the empty name is nothing
    EXPECT_EQ(pier.sounds.at("gull").weight, 25);
    EXPECT_FLOAT_EQ(pier.sounds.at("gull").extraDelay, 0.5f);
    EXPECT_EQ(Registry()->count("amb_park"), 1u);  // added, not replaced
}

TEST_F(Ambiences, RefusedPacksAndNames) {
    ZwaAmbience a{"amb", "loop_first", 0, 1, 2, 0, 0, {}};
    ASSERT_TRUE(LoadPack("v3.0.0", {a}));
    ZwaAmbience again{"AMB", "loop_second", 0, 1, 2, 0, 0, {}};
    ZwaAmbience nothing{"amb_nothing", "", 0, 1, 2, 0, 0, {}};
    ASSERT_TRUE(LoadPack("v3.0.0", {again, nothing}, true));
    EXPECT_EQ(Registry()->at("amb").loopSound, "loop_first");  // the first pack wins
    EXPECT_EQ(Registry()->count("amb_nothing"), 0u);
    EXPECT_FALSE(LoadPack("v4.0.0", {a}));
    std::vector<uint8_t> tag = sound_writer::WriteZwa("v3.0.0", {a});
    tag[0] = 'Z';
    EXPECT_FALSE(LoadAmbiences(box_.Write("tag.zwa", tag).c_str()));
    std::vector<uint8_t> section = sound_writer::WriteZwa("v3.0.0", {a});
    section[14] = 'D';
    EXPECT_FALSE(LoadAmbiences(box_.Write("section.zwa", section).c_str()));
    // Counts far past the file are refused before anything is read for them.
    EXPECT_FALSE(LoadAmbiences(
        box_.Write("count.zwa", sound_writer::WriteZwa("v3.0.0", {a}, 0x7FFFFFFF)).c_str()));
    ZwaAmbience many = a;
    many.claimedSounds = 0x7FFFFFFF;
    EXPECT_FALSE(
        LoadAmbiences(box_.Write("many.zwa", sound_writer::WriteZwa("v3.0.0", {many})).c_str()));
    // A negative sound count is an empty list (found by the fuzzer: the
    // history limit below it overflowed).
    ZwaAmbience negative = a;
    negative.name = "amb_negative";
    negative.claimedSounds = 0x80000000;
    ASSERT_TRUE(LoadAmbiences(
        box_.Write("negative.zwa", sound_writer::WriteZwa("v3.0.0", {negative})).c_str()));
    EXPECT_EQ(Registry()->at("amb_negative").historySize, -1);
    EXPECT_TRUE(Registry()->at("amb_negative").sounds.empty());
    std::vector<uint8_t> cut = sound_writer::WriteZwa("v3.0.0", {a});
    cut.resize(cut.size() - 3);
    EXPECT_FALSE(LoadAmbiences(box_.Write("cut.zwa", cut).c_str()));
    EXPECT_FALSE(LoadAmbiences(box_.Path("missing.zwa").c_str()));
    Ambience unknown(Params("amb_missing"));
    EXPECT_FALSE(unknown.IsValid());
    const int32_t now = 1;
    unknown.Start(&now);
    unknown.Tick();
    EXPECT_TRUE(gFired.empty());
}

TEST_F(Ambiences, RecentSoundsStayOutOfTheDraw) {
    ZwaAmbience five{"amb5", "", 5, 0.1f, 0.2f, 0, 0, {{"a"}, {"b"}, {"c"}}};
    ZwaAmbience one{"amb1", "", 1, 0.1f, 0.2f, 0, 0, {{"a"}, {"b"}, {"c"}}};
    ZwaAmbience zero{"amb0", "", 0, 0.1f, 0.2f, 0, 0, {{"a", 0, 0}, {"b", 0, 0}, {"c", 0, 0}}};
    ASSERT_TRUE(LoadPack("v3.0.0", {five, one, zero}));
    EXPECT_EQ(Registry()->at("amb5").historySize, 2);  // held to 3 - 1
    for (const char* name : {"amb5", "amb1"}) {
        SCOPED_TRACE(name);
        gFired.clear();
        Ambience ambience(Params(name));
        ASSERT_TRUE(ambience.IsValid());
        const int32_t flag = 1;
        ambience.Start(&flag);
        Run(ambience, 20.0);
        ASSERT_GT(gFired.size(), 50u);
        for (size_t i = 1; i < gFired.size(); ++i) {
            EXPECT_NE(gFired[i].sound, gFired[i - 1].sound);
            if (std::string(name) == "amb5" && i >= 2) {
                EXPECT_NE(gFired[i].sound, gFired[i - 2].sound);
            }
        }
    }
    // With every weight 0 the draw still takes a candidate: the last one.
    gFired.clear();
    Ambience zeros(Params("amb0"));
    const int32_t flag = 1;
    zeros.Start(&flag);
    Run(zeros, 1.0);
    ASSERT_FALSE(gFired.empty());
    for (const Fired& f : gFired) {
        EXPECT_EQ(f.sound, "c");
    }
}

TEST_F(Ambiences, DelaysPlacesLoopsAndPauses) {
    ZwaAmbience city{"amb_city", "city_loop", 0, 3.0f,
                     4.0f,       0,           0, {{"horn", 0.5f, 1.0f, 100.0f, 200.0f}}};
    ASSERT_TRUE(LoadPack("v3.0.0", {city}));
    Ambience ambience(Params("amb_city"));
    const int32_t flag = 1;
    ambience.Start(&flag);
    // The loop at once, at the listener; the first one-shot at the first tick.
    ASSERT_EQ(gFired.size(), 1u);
    EXPECT_EQ(gFired[0].sound, "city_loop");
    EXPECT_FLOAT_EQ(gFired[0].x, 0.0f);
    Run(ambience, 0.01);
    ASSERT_EQ(gFired.size(), 2u);
    const float distance = std::hypot(gFired[1].x, gFired[1].y);
    EXPECT_GE(distance, 100.0f);
    EXPECT_LE(distance, 200.0f);
    // The second after [extra, extra + maximum], later ones [minimum + extra, maximum + extra].
    RunUntilFired(ambience, 3);
    const double second = gFired[2].time - gFired[1].time;
    EXPECT_GE(second, 0.5 - 0.011);
    EXPECT_LE(second, 4.5 + 0.011);
    RunUntilFired(ambience, 4);
    const double third = gFired[3].time - gFired[2].time;
    EXPECT_GE(third, 3.5 - 0.011);
    EXPECT_LE(third, 4.5 + 0.011);
    // A pause of 10 s inside the next delay (at least 3.5 s) does not count.
    const float delay = ambience.Internal()->NextDelay();
    Run(ambience, 1.0);
    ambience.Pause();
    Run(ambience, 10.0);
    EXPECT_EQ(gFired.size(), 4u);
    ambience.Resume();
    RunUntilFired(ambience, 5);
    EXPECT_NEAR(gFired[4].time - gFired[3].time - 10.0, delay, 0.03);
    // A stop silences it; a start plays the loop again.
    ambience.Stop();
    Run(ambience, 10.0);
    EXPECT_EQ(gFired.size(), 5u);
    ambience.Start(&flag);
    EXPECT_EQ(gFired.back().sound, "city_loop");
}

}  // namespace
