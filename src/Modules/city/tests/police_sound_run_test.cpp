// A seeded headless run of traffic at one lit crossing with the hero
// standing by it, every car with its sound part (every third a police car
// with a siren). The sound calls of the run are those of the golden text
// (VERTIX_WRITE_GOLDEN=1 takes a new one), and never more than four engine
// loops play at once.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "attribute_records_city.h"
#include "cross_level.h"
#include "game_random.h"
#include "traffic_doubles.h"
#include "traffic_manager.h"
#include "traffic_spawn_table.h"
#include "vehicle.h"
#include "vehicle_driving.h"
#include "vehicle_fixture.h"
#include "vehicle_motion.h"
#include "vehicle_police.h"

#ifndef KQ_CITY_TEST_DATA
#define KQ_CITY_TEST_DATA "."
#endif

namespace {

// The loop steps 33 ms at a time while ms is at most 30000, which gives 909 frames, the last at
// 29997 ms. A change to either number changes the time stamps and so the golden text.
constexpr int32_t kSoundFrameMs = 33;
constexpr int32_t kSoundRunMs = 30000;

// Positions to whole units, so that the golden text does not hang on the
// last digits of a float.
std::string roundPositions(const std::string& line) {
    // Static, so the pattern is compiled once and not for each log line. It takes a sign, decimals
    // and an exponent, so 1.5e-07 is read as one number.
    static const std::regex number(R"(-?\d+(\.\d+)?(e[-+]?\d+)?)");
    const size_t open = line.find('(');
    const size_t close = line.find(')', open);
    // A line without a bracketed pair passes through unchanged.
    if (open == std::string::npos || close == std::string::npos) {
        return line;
    }
    std::string inside = line.substr(open + 1, close - open - 1);
    std::string out;
    std::sregex_iterator it(inside.begin(), inside.end(), number);
    for (; it != std::sregex_iterator(); ++it) {
        char text[32];
        // Only the numbers survive, joined again by bare commas: (699.6, 12.2, 0) becomes
        // (700,12,0). Text outside the first pair of brackets is kept as it was.
        std::snprintf(text, sizeof text, "%.0f", std::strtod(it->str().c_str(), nullptr));
        out += (out.empty() ? "" : ",") + std::string(text);
    }
    return line.substr(0, open + 1) + out + line.substr(close);
}

TEST(PoliceSoundRun, ThirtySecondsAtALitCrossing) {
    TrafficSettings settings;
    settings.deviceGroup->SetInt(FixedString128("Vehicle_BasicVehicleCount"), 12);
    // The city and the engine sound registry are global, so what an earlier test left there must
    // go before this run starts.
    CCityManager::Shutdown();
    EngineSoundRegistry().clear();
    // Both random sources are seeded, since a run that differed in any draw could not be held
    // against a fixed text.
    std::srand(1);
    SeedGameRand(11);
    CrossLevel cross("NSEW", 1200.0f, "", true);
    SetTrafficHasSemaphore(true);
    SetVehicleFullAI(true);
    CVehicleMotion::SetSpeedFactor(10.0f);
    cross.junction->cycleMs = 8000;
    cross.junction->ResetPhases();
    // Counts cars alone, as the spawn table returns before the increment. The third, sixth and
    // ninth cars made get the siren.
    int32_t made = 0;
    cross.level.world.manager->SetFactory(
        [&made](int32_t typeId) -> std::unique_ptr<CGameObjectRoot> {
            if (typeId == CTrafficSpawnTable::kTypeId) {
                return std::make_unique<CTrafficSpawnTable>();
            }
            auto car = MakeTrafficCar(typeId, 40.0f);
            // Heard within 2500; the horn waits 1.5 s.
            if (++made % 3 == 0) {
                car->CreatePolicePart({"ev_cop_engine|ev_cop_siren", "", 25.0f, 3.0f});
                car->modelFileName = CVehiclePolicePart::kChirpModel;
            } else {
                car->CreatePolicePart({"ev_car_engine", "", 25.0f, 3.0f});
            }
            return car;
        });
    auto hero = std::make_unique<CGameObject>(70030);
    hero->id = kPlayerObjectId;
    hero->position = Vec3(700, 700, 0);
    ASSERT_NE(cross.level.world.manager->RegisterObject(std::move(hero)), nullptr);
    CTrafficManager traffic;
    StartCrossTraffic(cross, traffic);
    CCityManager& city = CCityManager::GetInstance();
    TrafficView& view = CurrentTrafficView();
    view.playerPosition = Vec3(700, 700, 0);

    TestLog& log = cross.level.world.log;
    RecordingSound& sound = cross.level.world.sound;
    // Drops the lines logged during setup, so that the log and nextHandle below start from the
    // same point.
    log.clear();
    std::ostringstream trace;
    std::set<int32_t> engineHandles;
    std::set<int32_t> carsHeard;
    size_t most = 0;
    int32_t stops = 0;
    // The Play lines are not read for a handle, so handles are worked out by counting up from the
    // next id. If it is 7 and the log shows an engine, a siren and an engine, they are 7, 8 and 9,
    // and engineHandles takes 7 and 9. Each Play line must advance the count, engine or not.
    int32_t nextHandle = sound.nextId;
    for (int32_t ms = kSoundFrameMs; ms <= kSoundRunMs; ms += kSoundFrameMs) {
        // The order of these updates decides the order of the logged calls, so swapping them can
        // change the golden text.
        city.Update(kSoundFrameMs);
        cross.junction->Update(kSoundFrameMs);
        for (ITrafficVehicle* vehicle : city.ActiveVehicles()) {
            if (CVehicle* car = vehicle->AsVehicle()) {
                car->UpdateParts(kSoundFrameMs);
                car->GetPolicePart()->Update(kSoundFrameMs);
            }
        }
        for (const std::string& line : log) {
            if (line.rfind("sound.", 0) != 0) {
                continue;
            }
            trace << ms << " " << roundPositions(line) << "\n";
            if (line.rfind("sound.Play ", 0) == 0) {
                if (line.find("_engine at ") != std::string::npos) {
                    engineHandles.insert(nextHandle);
                }
                ++nextHandle;
            } else if (line.rfind("sound.Stop ", 0) == 0) {
                ++stops;
            }
        }
        log.clear();
        size_t loops = 0;
        for (int32_t handle : engineHandles) {
            // Handles are never taken out of engineHandles; one that has stopped playing just adds
            // nothing here.
            loops += sound.playing.count(handle);
        }
        EXPECT_LE(loops, 4u) << "at " << ms << " ms";
        EXPECT_LE(EngineSoundRegistry().size(), 4u) << "at " << ms << " ms";
        most = std::max(most, loops);
        for (const auto& [id, emitter] : EngineSoundRegistry()) {
            // Every registry entry must point to a sound that is still playing, so a stopped loop
            // may not keep its place.
            EXPECT_TRUE(sound.playing.count(emitter.id)) << "car " << id << " at " << ms;
            carsHeard.insert(id);
        }
    }
    // The run exercised the limit: more cars were heard than can be at once.
    EXPECT_EQ(most, 4u);
    EXPECT_GT(carsHeard.size(), 4u);
    EXPECT_GT(stops, 0);

    const std::string golden = std::string(KQ_CITY_TEST_DATA) + "/police_sound.log";
    // Only the exact value 1 rewrites the text. The temporary stream closes at the end of its
    // statement, so the read below already sees the new content.
    if (const char* write = std::getenv("VERTIX_WRITE_GOLDEN");
        write != nullptr && std::string(write) == "1") {
        std::ofstream(golden) << trace.str();
    }
    // If the file can't be opened, expected stays empty and the comparison fails for any run that
    // logged a sound.
    std::ifstream in(golden);
    std::stringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(trace.str(), expected.str());

    // These settings outlive the test, so they are put back for the tests that follow in the same
    // process.
    traffic.RemoveAllVehicles();
    EngineSoundRegistry().clear();
    CVehicleMotion::ForgetSpeedFactor();
    SetTrafficHasSemaphore(false);
    SetVehicleFullAI(false);
    CurrentTrafficView() = TrafficView();
}

}  // namespace
