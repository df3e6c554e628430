// The vehicle's sound part: when it checks, the audible distance, the four
// engine loops and who gives way, the state names, the sound text's two
// events, the horn and the chirp, and the silence of a car that leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "object_doubles.h"
#include "vehicle.h"
#include "vehicle_police.h"

namespace {

// A sound manager that starts nothing while `refuse` is set.
class RefusingSound : public RecordingSound {
public:
    using RecordingSound::RecordingSound;
    SoundEmitterHandle PlaySound(const std::string& name, const Vec3& position,
                                 const std::string& event, int32_t first, int32_t second) override {
        if (refuse) {
            log.push_back("sound.Refused " + name);
            return SoundEmitterHandle();
        }
        return RecordingSound::PlaySound(name, position, event, first, second);
    }
    bool refuse = false;
};

class VehiclePoliceTest : public ::testing::Test {
protected:
    VehiclePoliceTest() : sound(world.log) {
        EngineSoundRegistry().clear();
        world.manager->Services().sound = &sound;
        auto hero = std::make_unique<CGameObject>(70030);
        hero->id = kPlayerObjectId;
        world.manager->RegisterObject(std::move(hero));
    }
    // The objects stop their sounds as they go, while this sound lives.
    ~VehiclePoliceTest() override {
        world.manager.reset();
        EngineSoundRegistry().clear();
    }

    // A car registered under `id` at `where` whose part has the sound text,
    // an audible distance of 2000 and a horn interval of 2 s.
    CVehicle* Car(int32_t id, const Vec3& where, const std::string& text = "engine",
                  float audible = 20.0f) {
        auto car = std::make_unique<CVehicle>(30003);
        car->id = id;
        car->position = where;
        car->CreatePolicePart({text, "", audible, 4.0f});
        car->GetPolicePart()->Start();
        return static_cast<CVehicle*>(world.manager->RegisterObject(std::move(car)));
    }
    // The log since the last call.
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(world.log);
        return out;
    }
    static void Tick(CVehicle* car, int32_t ms = 101) { car->GetPolicePart()->Update(ms); }
    static bool Registered(const CVehicle* car) {
        return EngineSoundRegistry().count(car->id) != 0;
    }

    ObjectWorld world;
    RefusingSound sound;
};

TEST_F(VehiclePoliceTest, ChecksEveryHundredMillisecondsOrAfterFiftyUnits) {
    // Within 50 of the last checked point (the origin at the start).
    CVehicle* car = Car(1, Vec3(50, -50, 0));
    Tick(car, 100);
    EXPECT_TRUE(Take().empty()) << "checked before the interval";
    Tick(car, 1);
    EXPECT_EQ(Take(), std::vector<std::string>{"sound.Play engine at (50,-50,0) event 'idle' 1 1"});
    const struct {
        Vec3 to;
        int32_t ms;
        bool checks;
    } cases[] = {
        {Vec3(100, -50, 0), 16, false},        {Vec3(50, 0, 0), 16, false},
        {Vec3(100.5f, -50, 0), 16, true},      {Vec3(100.5f, -100.6f, 0), 16, true},
        {Vec3(100.5f, -100.6f, 0), 101, true}, {Vec3(100.5f, -100.6f, 0), 100, false},
    };
    for (const auto& c : cases) {
        car->position = c.to;
        Tick(car, c.ms);
        EXPECT_EQ(Take().size(), c.checks ? 1u : 0u) << c.to.x << "," << c.to.y << " " << c.ms;
        // The next case starts from a fresh check at the same point.
        car->GetPolicePart()->timeSinceCheck = 0;
        car->GetPolicePart()->lastX = car->position.x;
        car->GetPolicePart()->lastY = car->position.y;
    }
}

TEST_F(VehiclePoliceTest, PlaysWithinTheAudibleDistanceAndStopsBeyondIt) {
    // 20 hundreds of units: 2000 is still heard, 2000.5 is not.
    CVehicle* edge = Car(1, Vec3(2000, 0, 0));
    CVehicle* beyond = Car(2, Vec3(0, 2000.5f, 0));
    Tick(edge);
    Tick(beyond);
    EXPECT_TRUE(Registered(edge));
    EXPECT_FALSE(Registered(beyond));
    EXPECT_EQ(Take(), std::vector<std::string>{"sound.Play engine at (2000,0,0) event 'idle' 1 1"});
    edge->position = Vec3(2100, 0, 0);
    Tick(edge);
    EXPECT_EQ(Take(), std::vector<std::string>{"sound.Stop 1"});
    EXPECT_FALSE(Registered(edge));
    // No hero: nothing is checked.
    world.manager->DestroyObject(kPlayerObjectId);
    edge->position = Vec3(100, 0, 0);
    Tick(edge);
    EXPECT_TRUE(Take().empty());
}

TEST_F(VehiclePoliceTest, StateNamesAreSentOnlyWhenTheyChange) {
    EXPECT_STREQ(CVehiclePolicePart::StateName(0), "idle");
    EXPECT_STREQ(CVehiclePolicePart::StateName(1), "idle");
    EXPECT_STREQ(CVehiclePolicePart::StateName(2), "idle");
    EXPECT_STREQ(CVehiclePolicePart::StateName(3), "ride");
    EXPECT_EQ(CVehiclePolicePart::StateName(4), nullptr);
    EXPECT_EQ(CVehiclePolicePart::StateName(-1), nullptr);

    CVehicle* car = Car(1, Vec3(500, 0, 0));
    car->GetPolicePart()->SetState(1);
    Tick(car);
    Take();
    const struct {
        int32_t state;
        const char* sent;
    } steps[] = {{2, nullptr}, {3, "ride"}, {3, nullptr}, {7, nullptr},
                 {3, "ride"},  {0, "idle"}, {1, nullptr}};
    for (const auto& step : steps) {
        car->GetPolicePart()->SetState(step.state);
        Tick(car);
        std::vector<std::string> expected;
        if (step.sent != nullptr) {
            expected.push_back(std::string("sound.SendState 1 ") + step.sent);
        }
        expected.push_back("sound.SetPosition 1 (500,0,0)");
        EXPECT_EQ(Take(), expected) << "state " << step.state;
    }
}

TEST_F(VehiclePoliceTest, TheSoundTextSplitsIntoTwoEventsOnlyAtExactlyOneBar) {
    const struct {
        const char* text;
        const char* engine;
        const char* second;
    } cases[] = {
        {"engine", "engine", ""}, {"engine|siren", "engine", "siren"},
        {"a|b|c", "a|b|c", ""},   {"engine|", "engine", ""},
        {"|siren", "", "siren"},  {"", "", ""},
        {"||", "||", ""},
    };
    for (const auto& c : cases) {
        std::string engine = "x";
        std::string second = "x";
        CVehiclePolicePart::SplitSoundText(c.text, engine, second);
        EXPECT_EQ(engine, c.engine) << c.text;
        EXPECT_EQ(second, c.second) << c.text;
    }
    // The second event starts with the loop, heard as far as the loop.
    CVehicle* car = Car(1, Vec3(300, 0, 0), "engine|siren", 12.345f);
    Tick(car);
    EXPECT_EQ(Take(), (std::vector<std::string>{"sound.Play engine at (300,0,0) event 'idle' 1 1",
                                                "sound.Play siren at (300,0,0) event '' 1 0"}));
    ASSERT_EQ(car->sounds.count("siren"), 1u);
    EXPECT_EQ(car->sounds.at("siren").range, 1234.0f);
}

TEST_F(VehiclePoliceTest, AFifthCarEvictsTheFirstFartherCarByIdOrGetsNoLoop) {
    // Ids 1 to 4 at 500, 900, 700 and 800 from the hero, each with a siren.
    const float distances[] = {500, 900, 700, 800};
    std::vector<CVehicle*> cars;
    for (int32_t i = 0; i < 4; ++i) {
        cars.push_back(Car(i + 1, Vec3(distances[i], 0, 0), "engine|siren"));
        Tick(cars.back());
    }
    ASSERT_EQ(EngineSoundRegistry().size(), 4u);
    Take();
    // A newcomer at 650: car 2 (900) is the first farther one by id, though
    // car 3 and 4 are farther too. Car 2's siren stops, and the newcomer's
    // starts with its loop.
    const SoundEmitterHandle loopOf2 = EngineSoundRegistry().at(2);
    const SoundEmitterHandle sirenOf2 = cars[1]->sounds.at("siren").emitter;
    CVehicle* newcomer = Car(5, Vec3(0, 650, 0), "engine|siren");
    Tick(newcomer);
    EXPECT_EQ(Take(), (std::vector<std::string>{"sound.Stop " + std::to_string(loopOf2.id),
                                                "sound.Stop " + std::to_string(sirenOf2.id),
                                                "sound.Play engine at (0,650,0) event 'idle' 1 1",
                                                "sound.Play siren at (0,650,0) event '' 1 0"}));
    EXPECT_EQ(cars[1]->sounds.count("siren"), 0u);
    EXPECT_EQ(newcomer->sounds.count("siren"), 1u);
    EXPECT_FALSE(Registered(cars[1]));
    EXPECT_TRUE(Registered(newcomer));
    EXPECT_EQ(EngineSoundRegistry().size(), 4u);

    // One at 950 finds every registered car nearer: no loop for it.
    CVehicle* far = Car(6, Vec3(950, 0, 0));
    Tick(far);
    EXPECT_TRUE(Take().empty());
    EXPECT_FALSE(Registered(far));

    // A car without an engine event takes no place, even when nearer.
    CVehicle* silent = Car(7, Vec3(100, 0, 0), "");
    Tick(silent);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(EngineSoundRegistry().size(), 4u);

    // An entry whose car is gone is stopped and dropped on the walk, which
    // goes on: the far car then evicts car 4 (800), not car 1.
    // (A car destroyed drops its own entry; a place is faked for one.)
    const SoundEmitterHandle loopOf4 = EngineSoundRegistry().at(4);
    world.manager->DestroyObject(2);
    EXPECT_TRUE(Take().empty()) << "car 2 was silent already";
    EngineSoundRegistry().erase(3);
    EngineSoundRegistry()[2] = SoundEmitterHandle{99};
    far->position = Vec3(0, 750, 0);
    Tick(far);
    const std::vector<std::string> log = Take();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0], "sound.Stop 99");
    EXPECT_EQ(log[1], "sound.Stop " + std::to_string(loopOf4.id));
    EXPECT_EQ(log[2].rfind("sound.Stop ", 0), 0u) << "car 4's siren";
    EXPECT_TRUE(Registered(far));
    EXPECT_TRUE(Registered(cars[0]));
    EXPECT_EQ(EngineSoundRegistry().count(2), 0u);
    EXPECT_LE(EngineSoundRegistry().size(), 4u);
}

TEST_F(VehiclePoliceTest, AFailedOrNamelessStartIsTriedAgainAtTheNextCheck) {
    CVehicle* nameless = Car(1, Vec3(100, 0, 0), "|siren");
    Tick(nameless);
    EXPECT_TRUE(Take().empty());
    EXPECT_FALSE(Registered(nameless));

    CVehicle* car = Car(2, Vec3(200, 0, 0), "engine|siren");
    sound.refuse = true;
    Tick(car);
    EXPECT_EQ(Take(), std::vector<std::string>{"sound.Refused engine"});
    EXPECT_FALSE(Registered(car));
    sound.refuse = false;
    Tick(car);
    EXPECT_TRUE(Registered(car));
    EXPECT_EQ(car->sounds.count("siren"), 1u);
}

TEST_F(VehiclePoliceTest, TheHornWaitsForItsIntervalAndOnlyThePoliceModelChirps) {
    CVehicle* car = Car(1, Vec3(100, 0, 0));
    CVehiclePolicePart* part = car->GetPolicePart();
    part->Honk();
    part->Honk();
    EXPECT_EQ(Take(),
              std::vector<std::string>{"sound.Play ev_amb_car_horn at (100,0,0) event '' 1 1"});
    // Four steps of 500 ms.
    part->Update(1999);
    part->Honk();
    EXPECT_TRUE(std::none_of(world.log.begin(), world.log.end(), [](const std::string& line) {
        return line.find("horn") != std::string::npos;
    }));
    part->Update(1);
    Take();
    part->Honk();
    EXPECT_EQ(Take(),
              std::vector<std::string>{"sound.Play ev_amb_car_horn at (100,0,0) event '' 1 1"});

    const struct {
        const char* model;
        const char* event;
    } models[] = {
        {"vehicle_policecar_01.bdae", "ev_amb_cop_chirp"},
        {"vehicle_policecar_01.bdae2", "ev_amb_car_horn"},
        {"Vehicle_PoliceCar_01.bdae", "ev_amb_car_horn"},
        {"vehicle_policecar_01", "ev_amb_car_horn"},
        {"", "ev_amb_car_horn"},
    };
    int32_t id = 10;
    for (const auto& m : models) {
        CVehicle* other = Car(id++, Vec3(0, 0, 0));
        other->modelFileName = m.model;
        other->GetPolicePart()->Honk();
        EXPECT_EQ(Take(), std::vector<std::string>{std::string("sound.Play ") + m.event +
                                                   " at (0,0,0) event '' 1 1"})
            << m.model;
    }
}

// A car back in the pool, destroyed, or with its part switched off stops
// its loop and its second event and gives its loop place up; a
// switched-off part stays silent until it is on again.
TEST_F(VehiclePoliceTest, DespawnDestructionAndSwitchingOffSilenceTheCar) {
    {
        CVehicle* car = Car(3, Vec3(300, 0, 0), "engine|siren");
        Tick(car);
        ASSERT_TRUE(Registered(car));
        const SoundEmitterHandle loop = EngineSoundRegistry().at(3);
        Take();
        world.manager->DestroyObject(3);
        const std::vector<std::string> log = Take();
        EXPECT_EQ(std::count(log.begin(), log.end(), "sound.Stop " + std::to_string(loop.id)), 1)
            << "the loop stops once";
        EXPECT_EQ(log.size(), 2u) << "the loop and the siren";
        EXPECT_EQ(EngineSoundRegistry().count(3), 0u);
    }
    for (const bool despawn : {true, false}) {
        EngineSoundRegistry().clear();
        CVehicle* car = Car(despawn ? 1 : 2, Vec3(300, 0, 0), "engine|siren");
        car->active = 1;
        Tick(car);
        ASSERT_TRUE(Registered(car));
        const SoundEmitterHandle loop = EngineSoundRegistry().at(car->id);
        const SoundEmitterHandle siren = car->sounds.at("siren").emitter;
        Take();
        if (despawn) {
            car->Despawn();
        } else {
            car->GetPolicePart()->SetEnabled(false);
        }
        EXPECT_EQ(Take(), (std::vector<std::string>{"sound.Stop " + std::to_string(loop.id),
                                                    "sound.Stop " + std::to_string(siren.id)}))
            << (despawn ? "despawn" : "switched off");
        EXPECT_FALSE(Registered(car));
        EXPECT_EQ(car->GetPolicePart()->state, 0);
        if (!despawn) {
            Tick(car);
            EXPECT_TRUE(Take().empty());
            car->GetPolicePart()->SetEnabled(true);
            Tick(car);
            EXPECT_TRUE(Registered(car));
        }
    }
}

}  // namespace
