// The way-point NPC's conditions, actions and formation, and the enemy
// spawner's waves over a live object manager: the wave file from bytes
// written here, the kill thresholds, the spawn-point and budget limits.
#include "waypoint_npc.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "attribute_records_quest.h"
#include "graph_instance.h"
#include "mem_stream.h"
#include "object_components.h"
#include "object_manager.h"
#include "waypoint.h"

namespace {

// The wave texts below spell these types as numbers, so "40000, 3" asks for three grunts. Changing
// a value here means changing those texts too.
constexpr int32_t kGruntType = 40000;
constexpr int32_t kBruteType = 40001;

// The host's calls, as text; its formations are marked so the NPC's can be
// told from the default.
class HostLog final : public IWaypointHost {
public:
    // Adds nothing to the interface; its type alone lets a `dynamic_cast` tell that a formation
    // came from this host.
    class MarkedForm final : public IBattleForm {};

    // The host is installed for exactly its own lifetime. A test that declares no `HostLog` runs
    // without a host, and one that does has to create it before the calls it wants to see.
    HostLog() { SetWaypointHost(this); }
    ~HostLog() override { SetWaypointHost(nullptr); }
    void SetMiniMapMarker(int32_t objectId, int32_t kind, const std::string& name,
                          const std::string&, int32_t value) override {
        // The unnamed text parameter is not logged, so a change in it would go unnoticed by the
        // comparisons below.
        calls.push_back("marker " + std::to_string(objectId) + " " + std::to_string(kind) + " " +
                        name + " " + std::to_string(value));
    }
    void RemoveMiniMapMarker(int32_t objectId, int32_t kind, const std::string& name) override {
        calls.push_back("unmark " + std::to_string(objectId) + " " + std::to_string(kind) + " " +
                        name);
    }
    void AddQuestObject(const std::string& quest, int32_t objectId) override {
        calls.push_back("quest " + quest + " " + std::to_string(objectId));
    }
    std::unique_ptr<IBattleForm> MakeFormation() override {
        return std::make_unique<MarkedForm>();
    }
    void SetRouteStart(CGameObject& enemy, int32_t waypointId) override {
        // Logs both ids, which lets a test check that an enemy starts its route at the point it
        // was placed on.
        calls.push_back("route " + std::to_string(enemy.id) + " " + std::to_string(waypointId));
    }
    void ApplyDataProfile(CGameObject& enemy) override {
        calls.push_back("profile " + std::to_string(enemy.id));
    }
    std::vector<std::string> calls;
};

// Builds a wave file in memory: a 32-bit wave count, then for each wave five texts with a length
// in front, the kill threshold and a second value. `thresholds` needs one value per wave. Entries
// past the fifth are dropped.
std::vector<uint8_t> WaveFile(const std::vector<std::vector<std::string>>& entries,
                              const std::vector<int32_t>& thresholds) {
    MemStream out(256);
    out.WriteInt32(static_cast<int32_t>(entries.size()));
    for (size_t w = 0; w < entries.size(); ++w) {
        for (size_t e = 0; e < 5; ++e) {
            // Slots without an entry are written as a zero length with no characters, since the
            // format has five slots per wave.
            const std::string text = e < entries[w].size() ? entries[w][e] : std::string();
            out.WriteInt32(static_cast<int32_t>(text.size()));
            for (char c : text) {
                out.WriteU8(static_cast<uint8_t>(c));
            }
        }
        out.WriteInt32(thresholds[w]);
        // The same number for all waves, read back as `secondValue` to show that the reader does
        // not mix it up with the threshold.
        out.WriteInt32(99);
    }
    // Takes just the bytes written so far, so the size of the result marks the end of the file.
    return std::vector<uint8_t>(out.Data(), out.Data() + out.Position());
}

class SpawnerTest : public testing::Test {
protected:
    SpawnerTest() {
        // Enemies of the test types are plain objects.
        manager.SetFactory([](int32_t typeId) -> std::unique_ptr<CGameObjectRoot> {
            if (typeId == kGruntType || typeId == kBruteType) {
                return std::make_unique<CGameObject>(typeId);
            }
            if (typeId == CWaypointEnemySpawner::kTypeId) {
                return std::make_unique<CWaypointEnemySpawner>(typeId);
            }
            // Other types yield no object, so a wave naming one could not spawn it here.
            return nullptr;
        });
        // Three spawn points with ids 100 to 102 at x = 0, 100 and 200, so an enemy's x tells
        // which point it was given.
        for (int32_t i = 0; i < 3; ++i) {
            auto point = std::make_unique<CWaypoint>(40009);
            point->id = 100 + i;
            point->position = Vec3(100.0f * static_cast<float>(i), 0, 0);
            manager.RegisterObject(std::move(point));
        }
    }

    // Parses the waves from bytes and not by filling the structures, so these tests also pass
    // through the file reader. The manager owns the spawner afterwards.
    CWaypointEnemySpawner* Spawner(const std::vector<std::vector<std::string>>& entries,
                                   const std::vector<int32_t>& thresholds) {
        auto owned = std::make_unique<CWaypointEnemySpawner>(CWaypointEnemySpawner::kTypeId);
        owned->id = 50;
        owned->spawnPoints = {100, 101, 102};
        const std::vector<uint8_t> bytes = WaveFile(entries, thresholds);
        MemStream stream(bytes);
        // A fatal assertion needs a function returning void, and this helper returns the spawner,
        // so the non-fatal form is used.
        EXPECT_TRUE(CWaypointEnemySpawner::ReadWaves(stream, owned->waves));
        return static_cast<CWaypointEnemySpawner*>(manager.RegisterObject(std::move(owned)));
    }

    // The mark is what the spawner takes for a kill. The object itself stays in the manager, and
    // the id must belong to a live object.
    void Kill(int32_t id) { manager.GetObject(id)->scriptMarkFlag = 1; }

    int32_t CountOfType(const CWaypointEnemySpawner& spawner, int32_t typeId) {
        int32_t n = 0;
        // Looks up the ids the spawner still lists. They have to resolve, so call this before
        // enemies are removed from the manager.
        for (int32_t id : spawner.spawnedIds) {
            n += manager.GetObject(id)->typeId == typeId ? 1 : 0;
        }
        return n;
    }

    CGameObjectManager manager;
};

TEST(WaveEntry, NeedsExactlyTwoNumbers) {
    struct Case {
        const char* text;
        bool parses;
        int32_t type;
        int32_t count;
    };
    // Spaces after the comma do not matter, and stray characters after the second number are
    // ignored. A third field is refused, as is a missing number or one that does not start with
    // digits or a sign. A number too large for 32 bits is clamped to the maximum and does not fail
    // the entry.
    const Case cases[] = {
        {"40000, 2", true, 40000, 2},
        {"40000,2", true, 40000, 2},
        {"40000,2x", true, 40000, 2},
        {"40000, 2, 1", false, 0, 0},
        {"", false, 0, 0},
        {"40000", false, 0, 0},
        {",2", false, 0, 0},
        {"a,2", false, 0, 0},
        {"-5,3", true, -5, 3},
        {"99999999999,1", true, INT32_MAX, 1},
    };
    for (const Case& c : cases) {
        CWaypointEnemySpawner::Entry entry;
        EXPECT_EQ(CWaypointEnemySpawner::ParseEntry(c.text, entry), c.parses) << c.text;
        // Refused texts say nothing about what is left in `entry`, so it is looked at only after a
        // successful parse.
        if (c.parses) {
            EXPECT_EQ(entry.typeId, c.type) << c.text;
            EXPECT_EQ(entry.count, c.count) << c.text;
        }
    }
}

TEST(WaveFile, ReadsWavesAndStopsAtAShortFile) {
    // The first wave has three texts, of which "bad" is no entry. It is dropped without failing
    // the file, which leaves two entries.
    const std::vector<uint8_t> bytes = WaveFile({{"40000, 3", "bad", "40001,2"}, {"1,1"}}, {2, 0});
    MemStream whole(bytes);
    std::vector<CWaypointEnemySpawner::Wave> waves;
    ASSERT_TRUE(CWaypointEnemySpawner::ReadWaves(whole, waves));
    ASSERT_EQ(waves.size(), 2u);
    EXPECT_EQ(waves[0].entries.size(), 2u);
    EXPECT_EQ(waves[0].killThreshold, 2);
    EXPECT_EQ(waves[0].secondValue, 99);

    // Every cut keeps the whole waves before it and reads nothing past the end.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        // Cuts run from an empty file to one byte short, so a break falls inside each count,
        // length, text and threshold.
        const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<long>(cut));
        MemStream stream(part);
        std::vector<CWaypointEnemySpawner::Wave> some;
        EXPECT_FALSE(CWaypointEnemySpawner::ReadWaves(stream, some)) << cut;
        // The file holds two waves and the last byte belongs to the second, so no cut can leave
        // more than one whole wave.
        EXPECT_LE(some.size(), 1u);
    }
    // A count larger than the bytes could hold is refused before any read.
    MemStream huge(std::vector<uint8_t>{0xff, 0xff, 0xff, 0x7f});
    // In little-endian order these four bytes are 0x7fffffff, or 2147483647 waves, with nothing
    // after them.
    EXPECT_FALSE(CWaypointEnemySpawner::ReadWaves(huge, waves));
    // `waves` still holds the two from the first read: a refused count leaves the caller's list
    // alone.
    EXPECT_EQ(waves.size(), 2u);
}

// The demo's wave file as the table writer compiles it from its readable
// source.
TEST(WaveFile, ReadsTheDemoTable) {
    // Opened as binary, since text mode can translate bytes on some platforms. The directory is a
    // macro supplied by the build.
    std::ifstream in(KQ_DEMO_TABLE_DIR "/demo_waves.bin", std::ios::binary);
    ASSERT_TRUE(in.good());
    // The extra parentheses around the first iterator stop the line from being read as a function
    // declaration.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    auto file = std::make_unique<MemStream>(bytes);
    std::vector<CWaypointEnemySpawner::Wave> waves;
    ASSERT_TRUE(CWaypointEnemySpawner::ReadWaves(*file, waves));
    ASSERT_EQ(waves.size(), 2u);
    ASSERT_EQ(waves[0].entries.size(), 1u);
    EXPECT_EQ(waves[0].entries[0].typeId, 40000);
    EXPECT_EQ(waves[1].entries[1].typeId, 150002);
    EXPECT_EQ(waves[0].entries[0].count, 2);
    EXPECT_EQ(waves[0].killThreshold, 2);
    EXPECT_EQ(waves[1].entries.size(), 2u);
    // Nothing is left over, so the reader and the table writer agree on the layout to the last
    // byte.
    EXPECT_EQ(file->Remaining(), 0u);
}

TEST_F(SpawnerTest, AWaveStopsAtTheSpawnPointCount) {
    HostLog host;
    // Five enemies are asked for with three spawn points. The first entry takes them all, and the
    // two brutes are not made.
    CWaypointEnemySpawner* spawner = Spawner({{"40000, 3", "40001, 2"}}, {3});
    // The third name is the quest that the spawned enemies are reported under.
    spawner->names[2] = FixedString("Escort01");
    spawner->Update(16);
    ASSERT_EQ(spawner->spawnedIds.size(), 3u);
    EXPECT_EQ(CountOfType(*spawner, kGruntType), 3);
    // The index starts at -1, and the first update moves it to wave 0.
    EXPECT_EQ(spawner->waveIndex, 0);
    // Each enemy stands on its own spawn point, starts its route there and
    // counts for the spawner's quest.
    std::vector<std::string> expected;
    for (size_t i = 0; i < 3; ++i) {
        const int32_t enemy = spawner->spawnedIds[i];
        EXPECT_EQ(manager.GetObject(enemy)->position.x, 100.0f * i);
        expected.push_back("route " + std::to_string(enemy) + " " + std::to_string(100 + i));
        expected.push_back("quest Escort01 " + std::to_string(enemy));
    }
    // The comparison covers order as well: an enemy's route comes before its quest entry, and one
    // enemy is finished before the next.
    EXPECT_EQ(host.calls, expected);
}

// With apply profile set every spawned enemy, once it stands on its spawn
// point, is given its data profile; without it (above) none is.
TEST_F(SpawnerTest, WithApplyProfileEachSpawnedEnemyGetsItsDataProfile) {
    HostLog host;
    CWaypointEnemySpawner* spawner = Spawner({{"40000, 1", "40001, 1"}}, {2});
    spawner->applyProfile = true;
    // Switched off so that no quest lines mix with the profile calls.
    spawner->addToQuest = false;
    spawner->Update(16);
    ASSERT_EQ(spawner->spawnedIds.size(), 2u);
    std::vector<std::string> expected;
    for (size_t i = 0; i < 2; ++i) {
        const std::string enemy = std::to_string(spawner->spawnedIds[i]);
        expected.push_back("route " + enemy + " " + std::to_string(100 + i));
        // The profile follows the route start, when the enemy is already in place.
        expected.push_back("profile " + enemy);
    }
    EXPECT_EQ(host.calls, expected);
}

TEST_F(SpawnerTest, TheBudgetEndsSpawning) {
    CWaypointEnemySpawner* spawner = Spawner({{"40000, 3"}}, {3});
    // A budget of 2 is below both the wave's three enemies and the three spawn points, so it is
    // the limit that takes effect. It drops by one per enemy and ends at 0.
    spawner->budget = 2;
    spawner->Update(16);
    EXPECT_EQ(spawner->spawnedIds.size(), 2u);
    EXPECT_EQ(spawner->budget, 0);
}

TEST_F(SpawnerTest, NextWaveFollowsTheThresholdAndTheSpawnerExpires) {
    // Two kills out of three start the second wave; its own threshold of 0 is followed by no
    // further wave.
    CWaypointEnemySpawner* spawner = Spawner({{"40000, 3"}, {"40001, 1"}}, {2, 0});
    spawner->Update(16);
    ASSERT_EQ(spawner->spawnedIds.size(), 3u);
    // A copy, because the spawner's list changes as enemies die and a new wave arrives.
    const std::vector<int32_t> first = spawner->spawnedIds;
    Kill(first[0]);
    spawner->Update(16);
    EXPECT_EQ(spawner->killed, 1);
    EXPECT_EQ(spawner->waveIndex, 0);
    // The second kill starts wave 1 while the third grunt still lives.
    Kill(first[1]);
    spawner->Update(16);
    EXPECT_EQ(spawner->waveIndex, 1);
    // The count starts over with the wave, so kills from wave 0 do not count towards wave 1.
    EXPECT_EQ(spawner->killed, 0);
    // The surviving grunt stays on the list next to the new brute; starting a wave does not drop
    // living enemies.
    EXPECT_EQ(CountOfType(*spawner, kGruntType), 1);
    EXPECT_EQ(CountOfType(*spawner, kBruteType), 1);
    // The last wave is out but its enemies are alive, so the spawner must not expire yet.
    EXPECT_EQ(spawner->timeBeforeSleep, -1);

    // The last wave's enemies gone (one removed from the manager): expired.
    for (int32_t id : std::vector<int32_t>(spawner->spawnedIds)) {
        manager.DestroyObject(id);
    }
    // No flush comes before this update, so a destroyed enemy counts as gone at once.
    spawner->Update(16);
    EXPECT_TRUE(spawner->spawnedIds.empty());
    EXPECT_EQ(spawner->timeBeforeSleep, 0);
}

TEST_F(SpawnerTest, TwoKillsInOneFrameStillStartTheNextWave) {
    // Both kills are counted in one update, taking the count from 0 to 2 past the threshold of 1.
    // A check for equality instead of "at least" would miss the wave.
    CWaypointEnemySpawner* spawner = Spawner({{"40000, 3"}, {"40001, 1"}}, {1, 0});
    spawner->Update(16);
    Kill(spawner->spawnedIds[0]);
    Kill(spawner->spawnedIds[1]);
    spawner->Update(16);
    EXPECT_EQ(spawner->waveIndex, 1);
    EXPECT_EQ(CountOfType(*spawner, kBruteType), 1);
}

TEST_F(SpawnerTest, WithoutWavesOrWhileInactiveNothingSpawns) {
    auto none = std::make_unique<CWaypointEnemySpawner>(CWaypointEnemySpawner::kTypeId);
    none->id = 60;
    // The name "None" stands for no wave file, and `Init` leaves the wave list empty.
    none->waveFileName = "None";
    none->Init();
    CWaypointEnemySpawner* spawner =
        static_cast<CWaypointEnemySpawner*>(manager.RegisterObject(std::move(none)));
    spawner->active = 0;
    spawner->Update(16);
    // While inactive the spawner does not even begin, so the index keeps its starting value.
    EXPECT_EQ(spawner->waveIndex, -1);
    spawner->active = 1;
    spawner->Update(16);
    EXPECT_TRUE(spawner->waves.empty());
    // Once active with no waves there is nothing to wait for, and it expires on that update.
    EXPECT_EQ(spawner->timeBeforeSleep, 0);
}

TEST_F(SpawnerTest, SetupRecordAndCloneCarryTheState) {
    CWaypointEnemySpawner* source = Spawner({{"40000, 1"}}, {1});
    CAttributeRecord502238177 setup;
    // Entries of -1 are empty slots and are skipped. The valid ids are added after the three
    // points the spawner already has.
    setup.waypoints = {7, -1, 8, -1};
    setup.text = "demo_waves.bin";
    // The record's flag ends up in `applyProfile`, which the copy is checked for below.
    setup.flag = true;
    ASSERT_TRUE(source->ApplySpawnerRecord(setup));
    EXPECT_EQ(source->spawnPoints, (std::vector<int32_t>{100, 101, 102, 7, 8}));
    source->position = Vec3(5, 6, 7);
    // Set to a value other than -1, so the check on the copy shows that a clone starts with the
    // default budget and not with the source's.
    source->budget = 4;
    source->spareValue = 9;
    const int32_t copyId = CWaypointEnemySpawner::CloneFrom(*source);
    auto* copy = dynamic_cast<CWaypointEnemySpawner*>(manager.GetObject(copyId));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->spawnPoints, source->spawnPoints);
    // One wave, as parsed by the helper. The record's file name is carried along, but its waves
    // are not loaded by applying the record.
    EXPECT_EQ(copy->waves.size(), 1u);
    EXPECT_EQ(copy->waveFileName, "demo_waves.bin");
    EXPECT_TRUE(copy->applyProfile);
    EXPECT_EQ(copy->spareValue, 9);
    EXPECT_EQ(copy->budget, -1);
    EXPECT_EQ(copy->position.z, 7.0f);
}

TEST(WaypointNpc, ConditionsMarkerAndFormation) {
    CGameObjectManager manager;
    // Without a host the NPC still gets a formation, one handing out no
    // tokens.
    {
        // Runs in its own scope before a host is installed, so the default formation is the one
        // under test.
        CWaypointNpc bare(65010);
        bare.Init();
        ASSERT_NE(bare.formation, nullptr);
        // The formation points back at its NPC, so neither may be used after the NPC is gone.
        EXPECT_EQ(bare.formation->leader, &bare);
    }
    HostLog host;
    auto owned = std::make_unique<CWaypointNpc>(65010);
    owned->id = 77;
    owned->names[0] = FixedString("Escort");
    // Two record types with one number each: this one sets the way point where the route starts,
    // the next one the marker kind that shows up as 3 in the log.
    CAttributeRecord868413700 start;
    start.value = 12;
    CAttributeRecord1053158155 kind;
    kind.value = 3;
    EXPECT_TRUE(owned->ApplyNpcRecord(start));
    EXPECT_TRUE(owned->ApplyNpcRecord(kind));
    // `Init` comes after the host is installed and the records are applied, so it takes its
    // formation from the host and sees the final values.
    owned->Init();
    CWaypointNpc* npc = static_cast<CWaypointNpc*>(manager.RegisterObject(std::move(owned)));
    // The game's formation, bound to the NPC.
    EXPECT_NE(dynamic_cast<HostLog::MarkedForm*>(npc->formation.get()), nullptr);
    EXPECT_EQ(npc->formation->leader, npc);
    EXPECT_EQ(npc->startWaypointId, 12);
    EXPECT_TRUE(npc->IsWaypointFollower());
    EXPECT_FALSE(npc->BlocksContacts());
    // A character coming down on the NPC is recorded, not stood on quietly.
    EXPECT_FALSE(npc->AcceptsUpwardContact());

    CGraphState* noState = nullptr;
    npc->ExecuteAction(noState, CWaypointNpc::kShowMarkerAction, 0, 0, 0, std::string());
    // Showing the marker twice logs one line, because a marker already up is not placed again.
    npc->ExecuteAction(noState, CWaypointNpc::kShowMarkerAction, 0, 0, 0, std::string());
    npc->ExecuteAction(noState, CWaypointNpc::kRemoveMarkerAction, 0, 0, 0, std::string());
    EXPECT_EQ(host.calls, (std::vector<std::string>{"marker 77 3 Escort 0", "unmark 77 3 Escort"}));

    // Conditions 412 to 415 read the route and the states' flags.
    CGraphState state(nullptr);
    // Two of the four flags are set, so a condition that read its neighbour's flag would give the
    // wrong answer.
    npc->routeFinished = true;
    npc->flag414 = true;
    EXPECT_EQ(npc->EvaluateCondition(state, 412, {}), 1);
    EXPECT_EQ(npc->EvaluateCondition(state, 413, {}), 0);
    EXPECT_EQ(npc->EvaluateCondition(state, 414, {}), 1);
    EXPECT_EQ(npc->EvaluateCondition(state, 415, {}), 0);
    // Set beforehand to show that starting a route clears it together with `routeFinished`, so
    // nothing of the old route answers for the new one.
    npc->flag4 = true;
    npc->BeginRoute(250);
    EXPECT_FALSE(npc->routeFinished);
    EXPECT_FALSE(npc->flag4);
    EXPECT_EQ(npc->routeSpeed, 250);
}

}  // namespace
