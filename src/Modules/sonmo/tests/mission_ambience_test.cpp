/*
 * Drives the mission ambience without an engine: tables are built byte by byte, handed to
 * ReadTable, and the plays and stops that follow are caught by a recording player. A mission has
 * to be in the table before StartTension can find it, and it has to be active before
 * UpdateTensionWeight counts its radius. The weight is carried from one update to the next, so the
 * order of the calls decides the expected numbers. The last case reads the demo's own table.
 */
#include "mission_ambience.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sonmo/sonmo.h"
#include "sound_player.h"

namespace {

// Records what the mission ambience asks of the sound manager.
class RecordingPlayer : public ISoundPlayer {
public:
    // Name and position are copied because the caller's pointers need not outlive the call; of the
    // state only its absence is kept.
    struct Play {
        std::string name;
        float position[3];
        bool stateless;
        bool replace;
        bool cull;
    };
    sonmo::EmitterHandle PlaySound(const char* name, const float* position, const char* state,
                                   bool replace, bool cull) override {
        plays.push_back(
            {name, {position[0], position[1], position[2]}, state == nullptr, replace, cull});
        // The empty handle means that nothing plays, which lets a case show that a mission counts
        // as active even so.
        return sonmo::EmitterHandle();
    }
    void StopSound(sonmo::EmitterHandle& /*emitter*/) override { ++stops; }

    std::vector<Play> plays;
    int stops = 0;
};

// A table file written byte by byte, as the layout describes it.
struct TableBytes {
    std::vector<uint8_t> bytes;
    // Low byte first: 300 is written as 2C 01 00 00. The cast to unsigned keeps the shift free of
    // sign, so -7 becomes F9 FF FF FF.
    void Int(int32_t value) {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i)));
        }
    }
    // The length goes before the characters and no terminator follows, so an empty text is four
    // zero bytes.
    void Text(const std::string& text) {
        Int(static_cast<int32_t>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
    }
    void Record(int32_t x, int32_t y, int32_t z, const std::string& key, const std::string& sound,
                int32_t radius, const std::string& type) {
        Int(x);
        Int(y);
        Int(z);
        Text(key);
        Text(sound);
        Int(radius);
        Text(type);
    }
};

TEST(MissionAmbience, ReadsRecordsInFileOrderWithTheLastOfAKeyWinning) {
    TableBytes file;
    file.Int(4);
    file.Record(100, 200, 300, "a", "tension_a", 500, "zwa_tension");
    file.Record(0, 0, 0, "b", "dropped", 10, "");
    file.Record(-7, 8, -9, "b", "tension_b", 20, "zwa_other");
    file.Record(1, 2, 3, "a", "tension_a2", 600, "zwa_tension");
    RecordingPlayer player;
    CMissionAmbience ambience(&player);
    ASSERT_TRUE(ambience.ReadTable(file.bytes.data(), file.bytes.size()));
    // Four records with two keys leave two entries. For both keys the later record replaces the
    // whole earlier one, not single fields.
    ASSERT_EQ(ambience.Table().size(), 2u);
    const MissionAmbienceEntry& a = ambience.Table().at("a");
    EXPECT_EQ(a.sound, "tension_a2");
    EXPECT_EQ(a.radius, 600.0f);
    EXPECT_EQ(a.x, 1.0f);
    EXPECT_EQ(a.z, 3.0f);
    const MissionAmbienceEntry& b = ambience.Table().at("b");
    EXPECT_EQ(b.type, "zwa_other");
    EXPECT_EQ(b.y, 8.0f);

    // A count of 0 is a valid table, and reading it drops the entries of the table read before.
    TableBytes empty;
    empty.Int(0);
    EXPECT_TRUE(ambience.ReadTable(empty.bytes.data(), empty.bytes.size()));
    EXPECT_TRUE(ambience.Table().empty());
}

TEST(MissionAmbience, RefusesDamagedTablesKeepingTheWholeRecords) {
    struct Case {
        const char* what;
        int32_t count;
        int records;
        size_t cut;
        size_t kept;
    };
    // Each record here is 48 bytes, the last 15 of them its type: a length and 11 characters.
    // Cutting 12 bytes leaves three bytes of that length, and cutting 4 leaves seven of the
    // characters. A count the file cannot hold is refused before the records are taken, so nothing
    // is kept although two are whole; with a fitting count the whole records ahead of the damage
    // stay.
    const Case cases[] = {
        {"negative count", -1, 1, 0, 0},
        {"count past the file", 0x7FFFFFFF, 2, 0, 0},
        {"second record cut in its type", 2, 2, 12, 1},
        {"last record without its type", 3, 3, 4, 2},
    };
    for (const Case& c : cases) {
        TableBytes file;
        file.Int(c.count);
        for (int i = 0; i < c.records; ++i) {
            file.Record(i, i, i, "key" + std::to_string(i), "sound", 100, "zwa_tension");
        }
        file.bytes.resize(file.bytes.size() - c.cut);
        // Reading a table plays nothing, so no player is needed.
        CMissionAmbience ambience(nullptr);
        EXPECT_FALSE(ambience.ReadTable(file.bytes.data(), file.bytes.size())) << c.what;
        EXPECT_EQ(ambience.Table().size(), c.kept) << c.what;
    }
}

TEST(MissionAmbience, OnlyTensionMissionsPlayOnceAtTheirSpotUntilStopped) {
    TableBytes file;
    file.Int(2);
    file.Record(100, -200, 300, "side", "amb_tension_loop", 500, "zwa_tension");
    file.Record(0, 0, 0, "race", "ev_race", 500, "zwa_race");
    RecordingPlayer player;
    CMissionAmbience ambience(&player);
    ASSERT_TRUE(ambience.ReadTable(file.bytes.data(), file.bytes.size()));

    // Four starts give one play: the second finds the mission active, the race has another type
    // than zwa_tension, and the last key is not in the table.
    ambience.StartTension("side");
    ambience.StartTension("side");
    ambience.StartTension("race");
    ambience.StartTension("unknown");
    ASSERT_EQ(player.plays.size(), 1u);
    const RecordingPlayer::Play& play = player.plays[0];
    EXPECT_EQ(play.name, "amb_tension_loop");
    EXPECT_EQ(play.position[0], 100.0f);
    EXPECT_EQ(play.position[1], -200.0f);
    EXPECT_EQ(play.position[2], 300.0f);
    EXPECT_TRUE(play.stateless);
    EXPECT_TRUE(play.replace);
    EXPECT_FALSE(play.cull);
    // The empty handle the player answered keeps the mission active.
    EXPECT_TRUE(ambience.IsActive("side"));
    EXPECT_FALSE(ambience.IsActive("race"));

    // The race never became active, so its stop must not reach the player.
    ambience.StopSound("race");
    EXPECT_EQ(player.stops, 0);
    ambience.StopSound("side");
    EXPECT_EQ(player.stops, 1);
    EXPECT_FALSE(ambience.IsActive("side"));
    ambience.StartTension("side");
    EXPECT_EQ(player.plays.size(), 2u);
}

TEST(MissionAmbience, WeightRisesStrictlyInsideTheRadiusAndFallsOutside) {
    TableBytes file;
    file.Int(2);
    file.Record(0, 0, 0, "far", "s", 100, "zwa_tension");
    file.Record(1000, 0, 0, "near", "s", 300, "zwa_tension");
    RecordingPlayer player;
    CMissionAmbience ambience(&player);
    ASSERT_TRUE(ambience.ReadTable(file.bytes.data(), file.bytes.size()));
    // The first point is about 173 from the mission at x = 1000, inside its radius of 300. The
    // second is exactly 300 away, and the edge counts as outside.
    const float inside[3] = {1100.0f, 100.0f, 100.0f};
    const float edge[3] = {1000.0f, 300.0f, 0.0f};
    // Not active yet: nothing raises the weight.
    EXPECT_EQ(ambience.UpdateTensionWeight(inside), 0.0f);
    ambience.StartTension("far");
    ambience.StartTension("near");
    EXPECT_EQ(ambience.UpdateTensionWeight(edge), 0.0f);
    // Inside, an update covers a tenth of the way to 1: 0.1, then 0.1 + 0.9 * 0.1 = 0.19, then
    // 0.271. The other active mission is out of reach and does not hold the weight back.
    const float rising[] = {0.1f, 0.19f, 0.271f, 0.3439f};
    for (const float expected : rising) {
        EXPECT_NEAR(ambience.UpdateTensionWeight(inside), expected, 1e-6f);
    }
    EXPECT_NEAR(ambience.UpdateTensionWeight(edge), 0.3439f * 0.9f, 1e-6f);
    // A stopped mission no longer counts, so the same point now lets the weight fall by a second
    // factor of 0.9, to 0.81 of its peak.
    ambience.StopSound("near");
    EXPECT_NEAR(ambience.UpdateTensionWeight(inside), 0.3439f * 0.81f, 1e-6f);
}

TEST(MissionAmbience, ReadsTheDemoTable) {
    std::FILE* file = std::fopen(KQ_DEMO_TABLE_DIR "/MissionAmbiant.bin", "rb");
    ASSERT_NE(file, nullptr);
    // The buffer is 65536 bytes and then shrinks to what was read, because the table is judged by
    // its exact size. A larger table would arrive cut off.
    std::vector<uint8_t> bytes(1 << 16);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
    CMissionAmbience ambience(nullptr);
    ASSERT_TRUE(ambience.ReadTable(bytes.data(), bytes.size()));
    EXPECT_EQ(ambience.Table().size(), 3u);
    EXPECT_EQ(ambience.Table().count("side_plaza_race"), 0u);
    const MissionAmbienceEntry& park = ambience.Table().at("side_park_thugs");
    EXPECT_EQ(park.x, -25000.0f);
    EXPECT_EQ(park.z, 1500.0f);
    EXPECT_EQ(park.radius, 6000.0f);
    EXPECT_EQ(park.type, "zwa_tension");
}

}  // namespace
